/*
 * Loads the server's TLS certificate and private key from two PEM files, and creates a self-signed
 * EC P-256 pair with OpenSSL when either file is absent. ensureSelfSignedIdentity checks that both
 * files exist. When one is missing, createSelfSigned builds, signs and PEM-encodes the pair in
 * memory and stores each file through writePrivateFile. Both paths then finish in loadTlsIdentity,
 * so a created pair is read back exactly like a configured one. OpenSSL objects are held in
 * OsslPtr, so they are freed on every path, including a throw, and every failure is thrown as an
 * Error with the same prefix.
 */
#include "Certificate.h"

#include "variant/Error.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace harkel::server {

namespace {

// Frees the object with the given OpenSSL function when it leaves scope; the lambda inside
// decltype needs C++20.
template <typename T, void (*Free)(T *)>
using OsslPtr = std::unique_ptr<T, decltype([](T *p) { Free(p); })>;

// Every failure in this file ends here; it never returns, so callers need no value after it.
[[noreturn]] void fail(const QString &what)
{
    throw Error(QStringLiteral("TLS certificate: ") + what);
}

QByteArray readAll(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(file, f.errorString()));
    return f.readAll();
}

// Writes the file readable by its owner only from its first byte: a new
// temporary file made with that mode, renamed over the old one when whole.
void writePrivateFile(const QString &file, const QByteArray &bytes)
{
    const QString temporary = file + QStringLiteral(".new");
    // The NewOnly open fails when the temporary already exists, so a leftover from an interrupted
    // run is removed first.
    QFile::remove(temporary);
    QFile f(temporary);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(bytes) != bytes.size() || !f.flush()) {
        // The error text is taken before close and remove, which could replace it.
        const QString error = f.errorString();
        f.close();
        QFile::remove(temporary);
        fail(QStringLiteral("cannot write %1: %2").arg(file, error));
    }
    f.close();
    // ::rename is used because QFile::rename refuses to overwrite an existing target; on POSIX the
    // swap is a single step, so a reader sees either the old file or the whole new one.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(file).constData()) != 0) {
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        fail(QStringLiteral("cannot write %1: %2").arg(file, error));
    }
}

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    // The pointer is into the BIO's own buffer; QByteArray(data, size) copies it, so the result
    // outlives the BIO.
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

void createSelfSigned(const QString &certFile, const QString &keyFile)
{
    OsslPtr<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    if (!key)
        fail(QStringLiteral("key generation failed"));
    OsslPtr<X509, X509_free> cert(X509_new());
    if (!cert)
        fail(QStringLiteral("out of memory"));
    // The version field is zero-based: 2 means an X.509 v3 certificate.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the random 128-bit serial positive when it is DER-encoded as an
    // INTEGER.
    serial[0] &= 0x7f;
    OsslPtr<BIGNUM, BN_free> bn(BN_bin2bn(serial, sizeof serial, nullptr));
    BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
    // notBefore is one hour in the past, so peers whose clocks lag slightly accept the certificate
    // at once.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60 * 60);
    // 10 * 365 * 24 * 60 * 60 = 315,360,000 seconds, with leap days ignored.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 60 * 60);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("ztserver"), -1, -1,
                               0);
    // Making the issuer the same name as the subject is what marks the certificate as self-signed.
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        fail(QStringLiteral("signing failed"));

    OsslPtr<BIO, BIO_free_all> keyBio(BIO_new(BIO_s_mem()));
    OsslPtr<BIO, BIO_free_all> certBio(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ||
        !PEM_write_bio_X509(certBio.get(), cert.get()))
        fail(QStringLiteral("PEM encoding failed"));
    writePrivateFile(keyFile, bioBytes(keyBio.get()));
    writePrivateFile(certFile, bioBytes(certBio.get()));
}

} // namespace

TlsIdentity loadTlsIdentity(const QString &certFile, const QString &keyFile)
{
    TlsIdentity identity;
    identity.certificate = QSslCertificate(readAll(certFile), QSsl::Pem);
    if (identity.certificate.isNull())
        fail(QStringLiteral("%1 holds no PEM certificate").arg(certFile));
    const QByteArray keyPem = readAll(keyFile);
    // QSslKey must be told the algorithm and comes out null when it does not match, so each
    // algorithm is tried in turn and the first key that parses is returned.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa, QSsl::Dsa}) {
        identity.key = QSslKey(keyPem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!identity.key.isNull())
            return identity;
    }
    fail(QStringLiteral("%1 holds no PEM private key").arg(keyFile));
}

TlsIdentity ensureSelfSignedIdentity(const QString &certFile, const QString &keyFile)
{
    // Only existence is checked: an existing pair that cannot be parsed is not recreated, and
    // loadTlsIdentity throws instead.
    if (!QFileInfo::exists(certFile) || !QFileInfo::exists(keyFile))
        createSelfSigned(certFile, keyFile);
    return loadTlsIdentity(certFile, keyFile);
}

} // namespace harkel::server
