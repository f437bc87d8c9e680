#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace harkel {

struct MailAttachment {
    QString fileName; // the name the recipient sees, without folders
    QByteArray data;
};

// Everything one message is made of. The date, the message id and the MIME
// boundary are inputs, so the same message always gives the same bytes.
struct MailMessage {
    QString fromAddress;
    QString fromName;
    QStringList to; // addresses, already checked
    QString subject;
    QString body; // the signature, when wanted, already appended
    QList<MailAttachment> attachments;
    QDateTime date;
    QString messageId;   // without the angle brackets
    QByteArray boundary; // used only when there are attachments
};

// The body with the signature under the usual "-- " separator line, when it
// is asked for and not empty.
QString ComposeMailBody(const QString &body, const QString &signature, bool addSignature);

// The message as sent over SMTP: CRLF line ends, subject and sender name as
// RFC 2047 UTF-8 encoded words, the body as base64 UTF-8 plain text, and each
// attachment base64 with its file name in RFC 2231 form when it is not plain
// ASCII.
QByteArray BuildMimeMessage(const MailMessage &message);

// Helpers of the builder, public so that they can be tested on their own.
QByteArray EncodeHeaderWords(const QString &text);           // RFC 2047, folded
QByteArray EncodeFileNameParameter(const QString &fileName); // filename= or filename*N*=
QByteArray FormatMailDate(const QDateTime &date);            // RFC 5322 date

} // namespace harkel
