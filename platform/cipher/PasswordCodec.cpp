/*
 * Implements the header's codec with OpenSSL. Every block operation goes through Run, which runs
 * one OpenSSL cipher with padding turned off. Encrypt and Decrypt pick CFB-8, plain CBC or CBC
 * with cipher-text stealing by the body's length, and the stealing branches call the ECB helpers
 * in mirrored order. Any OpenSSL failure becomes harkel::Error with the shared failure text.
 */
#include "cipher/PasswordCodec.h"

#include "variant/Error.h"

#include <QCryptographicHash>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace harkel {

namespace {

const QString kCipherFailure = QString::fromUtf8("خطا در رمزگذاری یا رمزگشایی فایل تنظیمات.");
const QString kTooShort = QString::fromUtf8(
    "فایل تنظیمات ناقص است: کوتاه‌تر از آن است که رمزگشایی شود.");

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char *Bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// Runs one OpenSSL cipher without padding over the whole input.
QByteArray Run(const EVP_CIPHER *cipher, const QByteArray &key, const QByteArray &iv, bool encrypt,
               const QByteArray &input)
{
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // An empty IV is passed as null; the ECB helpers rely on this, since ECB takes no IV.
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), cipher, nullptr, Bytes(key), iv.isEmpty() ? nullptr : Bytes(iv),
                          encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        throw Error(kCipherFailure);
    // Leaves room for one extra block, since OpenSSL's update may write up to a block more than
    // its input. The result is then cut back to what update and final actually wrote, which with
    // padding off is the input length.
    QByteArray out(input.size() + PasswordCodec::kBlockSize, Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    if (EVP_CipherUpdate(ctx.get(), dst, &written, Bytes(input), static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), dst + written, &tail) != 1)
        throw Error(kCipherFailure);
    out.truncate(written + tail);
    return out;
}

// The loop runs over a's length only, so b must be at least as long; at every call here both are
// 16 bytes.
QByteArray Xor(const QByteArray &a, const QByteArray &b)
{
    QByteArray out(a);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(out[i] ^ b[i]);
    return out;
}

QByteArray EncryptBlock(const QByteArray &key, const QByteArray &block)
{
    return Run(EVP_aes_256_ecb(), key, {}, true, block);
}

QByteArray DecryptBlock(const QByteArray &key, const QByteArray &block)
{
    return Run(EVP_aes_256_ecb(), key, {}, false, block);
}

QByteArray InitialVector(const QByteArray &nonce)
{
    // The 8 nonce bytes followed by 8 zero bytes make the 16-byte IV.
    return nonce + QByteArray(PasswordCodec::kBlockSize - PasswordCodec::kNonceSize, '\0');
}

} // namespace

QByteArray PasswordCodec::PasswordBytes(const QString &password, PasswordEncoding encoding)
{
    if (encoding == PasswordEncoding::Ascii)
        return password.toUtf8();
    QByteArray bytes;
    bytes.reserve(password.size() * 2);
    for (QChar c : password) {
        // Writes the low byte first, so 'A' (U+0041) becomes 41 00. Each UTF-16 code unit is
        // written on its own, so a character outside the BMP gives both of its surrogates.
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

QByteArray PasswordCodec::DeriveKey(const QString &password, PasswordEncoding encoding)
{
    const QByteArray hash = QCryptographicHash::hash(PasswordBytes(password, encoding), QCryptographicHash::Sha1);
    // SHA-1 gives 20 bytes, so left(12) appends the hash's first 12 bytes and the key comes to 32.
    return hash + hash.left(kKeySize - hash.size());
}

PasswordCodec::PasswordCodec(const QString &password, PasswordEncoding encoding) : m_key(DeriveKey(password, encoding))
{
}

QByteArray PasswordCodec::Encrypt(const QByteArray &plain) const
{
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    // A failure of the random source throws rather than encrypting with an unfilled nonce.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), kNonceSize) != 1)
        throw Error(kCipherFailure);
    return EncryptWithNonce(plain, nonce);
}

QByteArray PasswordCodec::EncryptWithNonce(const QByteArray &plain, const QByteArray &nonce) const
{
    if (nonce.size() != kNonceSize)
        throw Error(kCipherFailure);
    const QByteArray iv = InitialVector(nonce);
    const qsizetype size = plain.size();
    if (size < kBlockSize)
        return nonce + Run(EVP_aes_256_cfb8(), m_key, iv, true, plain);
    const qsizetype tail = size % kBlockSize;
    if (tail == 0)
        return nonce + Run(EVP_aes_256_cbc(), m_key, iv, true, plain);

    // The last two blocks: a full one and a short one of `tail` bytes.
    const qsizetype head = size - tail - kBlockSize;
    // For 37 bytes: tail is 5 and head is 16. CBC covers bytes 0–15, and chain is that cipher
    // block. Stolen encrypts bytes 16–31; last is bytes 32–36 plus stolen[5..15]. The body is 16 +
    // 16 + 5 = 37 bytes.
    QByteArray body = Run(EVP_aes_256_cbc(), m_key, iv, true, plain.left(head));
    // With under two full blocks (20 bytes gives head 0), there is no CBC output, so the IV serves
    // as the chaining value.
    const QByteArray chain = head ? body.right(kBlockSize) : iv;
    const QByteArray stolen = EncryptBlock(m_key, Xor(plain.mid(head, kBlockSize), chain));
    const QByteArray last = plain.mid(head + kBlockSize) + stolen.mid(tail);
    body += EncryptBlock(m_key, Xor(last, chain));
    body += stolen.left(tail);
    return nonce + body;
}

QByteArray PasswordCodec::Decrypt(const QByteArray &cipher) const
{
    // Exactly 8 bytes passes and decrypts to an empty plain text through the CFB branch.
    if (cipher.size() < kNonceSize)
        throw Error(kTooShort);
    const QByteArray iv = InitialVector(cipher.left(kNonceSize));
    const QByteArray body = cipher.mid(kNonceSize);
    const qsizetype size = body.size();
    if (size < kBlockSize)
        return Run(EVP_aes_256_cfb8(), m_key, iv, false, body);
    const qsizetype tail = size % kBlockSize;
    if (tail == 0)
        return Run(EVP_aes_256_cbc(), m_key, iv, false, body);

    const qsizetype head = size - tail - kBlockSize;
    QByteArray plain = Run(EVP_aes_256_cbc(), m_key, iv, false, body.left(head));
    // Takes the cipher block just before the stolen pair, which is the same chaining value that
    // encryption used.
    const QByteArray chain = head ? body.mid(head - kBlockSize, kBlockSize) : iv;
    // X decrypts to the short last block followed by the end of C'.
    const QByteArray lastAndRest = Xor(DecryptBlock(m_key, body.mid(head, kBlockSize)), chain);
    // Rebuilds C' from its r bytes kept at the body's end and the 16−r bytes recovered in
    // lastAndRest. D(C') xor chain then gives the next-to-last plain block.
    const QByteArray stolen = body.mid(head + kBlockSize) + lastAndRest.mid(tail);
    plain += Xor(DecryptBlock(m_key, stolen), chain);
    plain += lastAndRest.left(tail);
    return plain;
}

} // namespace harkel
