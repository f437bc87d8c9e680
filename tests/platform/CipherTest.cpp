/*
 * Tests the password codec, which derives a key from a password in one of two encodings, encrypts
 * with a nonce placed in front of the cipher text, and decrypts it back. Inputs shorter than one
 * block must match OpenSSL's AES-256 CFB8, and block-aligned inputs must match AES-256 CBC without
 * padding. Both use the derived key and an IV made of the nonce followed by eight zero bytes.
 * Uneven lengths are checked by round trips, by tail sensitivity and against golden files.
 * Malformed input must throw Error.
 */
#include "cipher/PasswordCodec.h"
#include "variant/Error.h"

#include <QFile>

#include <gtest/gtest.h>

#include <openssl/evp.h>

using namespace harkel;

namespace {

const QString kPassword = QStringLiteral("k9Cv4Yw6Oc0Yd3Xt0Gi");
// The fixed eight-byte nonce makes encryption reproducible, so the output can be compared with
// OpenSSL and with the golden files.
const QByteArray kNonce = QByteArray::fromHex("0102030405060708");

// Fills deterministic bytes (i*37+11) mod 256. Index 0 gives 11 and index 1 gives 48. Because 37
// is odd the map is a bijection on bytes, so up to 256 bytes no two are equal.
QByteArray Pattern(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>(i * 37 + 11);
    return data;
}

// OpenSSL's own chaining modes, as an oracle for the short and round cases.
QByteArray OpenSsl(const EVP_CIPHER *cipher, const QByteArray &key, const QByteArray &iv, const QByteArray &plain)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       reinterpret_cast<const unsigned char *>(iv.constData()));
    // Padding is off, so the output has the input's length, as the codec's cipher part does. The
    // 16 spare bytes only leave room for the final call.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    QByteArray out(plain.size() + 16, '\0');
    int n = 0;
    int tail = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
                      reinterpret_cast<const unsigned char *>(plain.constData()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    // Keeps only the bytes that Update and Final reported.
    out.truncate(n + tail);
    return out;
}

// Reads a file from the test data directory. If it cannot be opened the expectation fails and
// readAll gives an empty array.
QByteArray ReadData(const char *name)
{
    QFile file(QStringLiteral(HARKEL_PLATFORM_TEST_DATA "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TEST(PasswordCodecTest, KeysOfBothPasswordEncodings)
{
    // SHA-1 of the password's ASCII and UTF-16LE bytes (sha1sum), then its
    // first 12 bytes again.
    EXPECT_EQ(PasswordCodec::DeriveKey(kPassword, PasswordEncoding::Ascii).toHex(),
              QByteArray("a2c8ba27a59423ffb7fdab3ab963c9384b8ffb6a"
                         "a2c8ba27a59423ffb7fdab3a"));
    EXPECT_EQ(PasswordCodec::DeriveKey(kPassword, PasswordEncoding::Utf16LE).toHex(),
              QByteArray("fb2b4ed574ef83343e52cdf241183c79d3841714"
                         "fb2b4ed574ef83343e52cdf2"));
    EXPECT_EQ(PasswordCodec::PasswordBytes(QStringLiteral("Ab"), PasswordEncoding::Utf16LE), QByteArray("A\0b\0", 4));
}

TEST(PasswordCodecTest, ShortAndRoundTextsMatchOpenSslModes)
{
    // The key is 32 bytes, the 20 of SHA-1 followed by its first 12 again, as the previous test
    // shows, which fits AES-256.
    const QByteArray key = PasswordCodec::DeriveKey(kPassword, PasswordEncoding::Ascii);
    // The IV is the 8 nonce bytes plus 8 zeros, 16 bytes or one AES block.
    const QByteArray iv = kNonce + QByteArray(8, '\0');
    const PasswordCodec codec(kPassword, PasswordEncoding::Ascii);
    // Lengths below one block go through CFB8.
    for (qsizetype size : {1, 5, 15}) {
        const QByteArray plain = Pattern(size);
        EXPECT_EQ(codec.EncryptWithNonce(plain, kNonce), kNonce + OpenSsl(EVP_aes_256_cfb8(), key, iv, plain)) << size;
    }
    // Whole multiples of 16 go through CBC.
    for (qsizetype size : {16, 32, 160}) {
        const QByteArray plain = Pattern(size);
        EXPECT_EQ(codec.EncryptWithNonce(plain, kNonce), kNonce + OpenSsl(EVP_aes_256_cbc(), key, iv, plain)) << size;
    }
}

TEST(PasswordCodecTest, RoundTripsEveryLengthUpToHundred)
{
    for (PasswordEncoding encoding : {PasswordEncoding::Ascii, PasswordEncoding::Utf16LE}) {
        const PasswordCodec codec(kPassword, encoding);
        for (qsizetype size = 0; size <= 100; ++size) {
            const QByteArray plain = Pattern(size);
            const QByteArray cipher = codec.Encrypt(plain);
            // No padding is added: the output is exactly the nonce plus the plain length, and for
            // size 0 it is only the nonce.
            ASSERT_EQ(cipher.size(), size + PasswordCodec::kNonceSize) << size;
            EXPECT_EQ(codec.Decrypt(cipher), plain) << size;
        }
    }
}

TEST(PasswordCodecTest, StolenTailChangesWithEveryPlainByte)
{
    // In the uneven case every byte of the last two blocks must reach the
    // cipher text; flipping one plain byte changes the output.
    const PasswordCodec codec(kPassword, PasswordEncoding::Ascii);
    // 37 bytes is two full blocks plus 5, so bytes 16 to 36 form the last full block and the short
    // tail.
    const QByteArray plain = Pattern(37);
    const QByteArray base = codec.EncryptWithNonce(plain, kNonce);
    for (qsizetype i = 16; i < plain.size(); ++i) {
        QByteArray changed = plain;
        changed[i] = static_cast<char>(changed[i] ^ 1);
        EXPECT_NE(codec.EncryptWithNonce(changed, kNonce), base) << i;
    }
}

TEST(PasswordCodecTest, GoldenFilesFromIndependentImplementation)
{
    // Made by data/make_cipher_golden.py with a fixed nonce.
    const QByteArray plain = ReadData("settings-plain.txt");
    // A remainder of 13 guarantees that the golden files exercise the uneven-length path.
    ASSERT_EQ(plain.size() % PasswordCodec::kBlockSize, 13);
    const struct {
        PasswordEncoding encoding;
        const char *file;
    } cases[] = {{PasswordEncoding::Ascii, "settings-ascii.bin"}, {PasswordEncoding::Utf16LE, "settings-utf16.bin"}};
    for (const auto &c : cases) {
        const PasswordCodec codec(kPassword, c.encoding);
        const QByteArray golden = ReadData(c.file);
        EXPECT_EQ(codec.EncryptWithNonce(plain, kNonce), golden) << c.file;
        EXPECT_EQ(codec.Decrypt(golden), plain) << c.file;
    }
}

TEST(PasswordCodecTest, BadInput)
{
    const PasswordCodec codec(kPassword, PasswordEncoding::Ascii);
    try {
        // Seven bytes is one short of the eight-byte nonce.
        codec.Decrypt(QByteArray("1234567"));
        FAIL() << "a text shorter than the nonce decrypted";
    } catch (const Error &e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    // A text of exactly the nonce's length decrypts to an empty plain text.
    EXPECT_TRUE(codec.Decrypt(kNonce).isEmpty());
    // A nonce of the wrong length is refused.
    EXPECT_THROW(codec.EncryptWithNonce(QByteArray("x"), QByteArray("short")), Error);
    // Two encryptions of one text differ by their random nonce.
    EXPECT_NE(codec.Encrypt(QByteArray("same")), codec.Encrypt(QByteArray("same")));
}

} // namespace
