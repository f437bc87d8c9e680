#pragma once

#include "variant/Error.h"

#include <QString>
#include <QStringList>

namespace harkel {

// How the connection to the mail server is protected. The client settings
// name the value by its text (EncryptionName); a text that names none of
// them means TryTLS.
enum class TEncryptionOfConnection {
    TryTLS,      // "TryTLS": smtp://, STARTTLS when the server offers it
    StartTLS,    // "StartTLS": smtp://, STARTTLS required
    ImplicitTLS, // "ImplicitTLS": smtps://, TLS from the first byte
};

QString EncryptionName(TEncryptionOfConnection encryption);
TEncryptionOfConnection EncryptionFromName(const QString &name);

// Raised by TMailSender::Send; the message is the Persian text for the user,
// with the transfer library's detail on a second line where there is one.
class MailError : public Error {
public:
    using Error::Error;
};

// The mail sender: holds the server's e-mail settings and sends one message
// at a time. Created with no owner and freed by its creator.
class TMailSender {
public:
    TMailSender() = default;

    QString Host;
    int Port = 0; // 0: 465 for ImplicitTLS, 25 otherwise
    QString UserName;
    QString Password; // used only when UserName is set
    QString FromAddr;
    QString FromName;
    TEncryptionOfConnection Encryption = TEncryptionOfConnection::TryTLS;
    QString Signature;
    int Timeout = 20000; // milliseconds (0: 20000) for the connect, each reply and a stalled transfer
    QString CharSet = QStringLiteral("UTF-8"); // kept for the settings; messages are always UTF-8
    // Certificates are always verified; a PEM file of extra trusted
    // authorities may be named here (a server's own self-signed one).
    QString CAFile;

    // True when the text is one plain address (local@domain.tld, ASCII, no
    // blanks, no display name).
    bool IsValidEmail(const QString &address) const;

    // Sends one message to the recipients (separated by ";" or ","), with the
    // files attached and the signature appended when asked. Returns only when
    // the server has accepted the message; raises MailError otherwise. The
    // transfer runs on a worker thread while this thread's event loop runs.
    void Send(const QString &recipients, const QString &subject, const QString &body,
              const QStringList &attachmentFiles, bool addSignature);

    // The recipient text split on ";" and ",", each item trimmed, empty
    // items dropped.
    static QStringList SplitRecipients(const QString &recipients);
};

} // namespace harkel
