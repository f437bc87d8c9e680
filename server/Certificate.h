#pragma once

// The server's TLS identity: the configured certificate and key, or a
// self-signed pair that is created with OpenSSL on first start and kept.

#include <QSslCertificate>
#include <QSslKey>

namespace harkel::server {

struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

// Loads the pair; throws harkel::Error when a file cannot be read or parsed.
TlsIdentity loadTlsIdentity(const QString &certFile, const QString &keyFile);

// Creates a self-signed certificate (EC P-256, ten years, CN "ztserver") with
// its key in the two files unless both exist, then loads them.
TlsIdentity ensureSelfSignedIdentity(const QString &certFile, const QString &keyFile);

} // namespace harkel::server
