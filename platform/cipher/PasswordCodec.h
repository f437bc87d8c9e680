#pragma once

// A password-keyed AES-256 codec for small files, byte-compatible with the
// settings files the program has always written.
//
// Key: SHA-1 of the password's bytes (20 bytes), extended to 32 bytes by
// repeating its first 12 bytes.
//
// Cipher text: 8 random nonce bytes in the clear, then a body exactly as long
// as the plain text. The initial vector is the nonce followed by 8 zero bytes.
// - a plain text shorter than one block: AES in 8-bit CFB;
// - a whole number of blocks: CBC without padding;
// - otherwise (n blocks, the last r < 16 bytes long): CBC over the first
//   n-2 blocks; then, with CV the chaining value before block n-1,
//   C' = E(P[n-1] xor CV) and X = E((P[n] || C'[r..15]) xor CV); the body
//   ends with X followed by C'[0..r-1].

#include <QByteArray>
#include <QString>

namespace harkel {

// How a password turns into the bytes that are hashed. Files of older
// versions were keyed with the UTF-16LE bytes, newer ones with the 8-bit
// bytes (the password is ASCII; other characters are taken as UTF-8).
enum class PasswordEncoding { Ascii, Utf16LE };

class PasswordCodec {
public:
    static constexpr int kNonceSize = 8;
    static constexpr int kBlockSize = 16;
    static constexpr int kKeySize = 32;

    // The password's bytes in the given encoding.
    static QByteArray PasswordBytes(const QString &password, PasswordEncoding encoding);
    // The 32-byte AES key of a password.
    static QByteArray DeriveKey(const QString &password, PasswordEncoding encoding);

    PasswordCodec(const QString &password, PasswordEncoding encoding);

    // Encrypts with a fresh random nonce.
    QByteArray Encrypt(const QByteArray &plain) const;
    // Encrypts with the given 8-byte nonce (fixed nonces are for tests).
    QByteArray EncryptWithNonce(const QByteArray &plain, const QByteArray &nonce) const;
    // Decrypts a cipher text. Throws harkel::Error when it is shorter than
    // the nonce. Any longer text decrypts; callers recognise a wrong key by
    // the plain text they expect.
    QByteArray Decrypt(const QByteArray &cipher) const;

private:
    QByteArray m_key;
};

} // namespace harkel
