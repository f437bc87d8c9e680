#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace harkel {

// The settings the server sends after login: e-mail, the organisation's
// title and logo, and the largest attachment in kilobytes (0: no limit).
// The logo is kept as the image file's bytes, read from the server's stream;
// the screens turn it into a picture.
class TClientSetting {
public:
    const QString &EmailEncryptionOfConnection() const { return FEmailEncryptionOfConnection; }
    void SetEmailEncryptionOfConnection(const QString &v) { FEmailEncryptionOfConnection = v; }
    const QString &EmailFromAddr() const { return FEmailFromAddr; }
    void SetEmailFromAddr(const QString &v) { FEmailFromAddr = v; }
    const QString &EmailFromName() const { return FEmailFromName; }
    void SetEmailFromName(const QString &v) { FEmailFromName = v; }
    const QString &EmailHost() const { return FEmailHost; }
    void SetEmailHost(const QString &v) { FEmailHost = v; }
    const QString &EmailPassword() const { return FEmailPassword; }
    void SetEmailPassword(const QString &v) { FEmailPassword = v; }
    qint32 EmailPort() const { return FEmailPort; }
    void SetEmailPort(qint32 v) { FEmailPort = v; }
    QStringList &EmailSignature() { return FEmailSignature; }
    const QStringList &EmailSignature() const { return FEmailSignature; }
    qint32 EmailTimeOut() const { return FEmailTimeOut; }
    void SetEmailTimeOut(qint32 v) { FEmailTimeOut = v; }
    const QString &EmailUserName() const { return FEmailUserName; }
    void SetEmailUserName(const QString &v) { FEmailUserName = v; }
    const QByteArray &OrganizationLogo() const { return FOrganizationLogo; }
    void SetOrganizationLogo(const QByteArray &v) { FOrganizationLogo = v; }
    const QString &OrganizationTitle() const { return FOrganizationTitle; }
    void SetOrganizationTitle(const QString &v) { FOrganizationTitle = v; }
    qint64 MaxDocAttachSize() const { return FMaxDocAttachSize; }
    void SetMaxDocAttachSize(qint64 v) { FMaxDocAttachSize = v; }

private:
    QString FEmailEncryptionOfConnection;
    QString FEmailFromAddr;
    QString FEmailFromName;
    QString FEmailHost;
    QString FEmailPassword;
    qint32 FEmailPort = 0;
    QStringList FEmailSignature;
    qint32 FEmailTimeOut = 0;
    QString FEmailUserName;
    QByteArray FOrganizationLogo;
    QString FOrganizationTitle;
    qint64 FMaxDocAttachSize = 0;
};

} // namespace harkel
