/*
 * Builds the raw text of a mail message with CRLF line ends. BuildMimeMessage writes the headers:
 * non-ASCII names and subjects go through encoded words, and the date is formatted in English with
 * a numeric zone. The body is a base64 UTF-8 text part. Without attachments it is the whole
 * message. Otherwise it is the first part of a multipart/mixed message, followed by one base64
 * part per attachment. Those parts are typed by file extension and carry an RFC 2231 file name
 * when the name is not plain.
 */
#include "zandol/MimeMessage.h"

#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTimeZone>

#include <string_view>

namespace harkel {

namespace {

const QByteArray CRLF = QByteArrayLiteral("\r\n");

// Base64 in lines of 76 characters, each ended by CRLF.
QByteArray Base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    // Reserves room for the output. For example, 100 bytes encode to 136 characters, which are
    // written as a line of 76 and a line of 60, each ended by CRLF. Empty data gives empty output.
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        out += encoded.mid(i, 76);
        out += CRLF;
    }
    return out;
}

// Lines ended by CRLF whatever the text used.
QString CanonicalLineEnds(QString text)
{
    // CRLF is collapsed first so that it is not doubled, then a lone CR becomes LF, and only then
    // is every LF widened to CRLF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

bool IsPlainHeaderText(const QString &text)
{
    if (text.size() > 60)
        return false;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    // Text containing "=?" is encoded even when it is plain ASCII, so that it cannot be read as an
    // encoded word.
    return !text.contains(QStringLiteral("=?"));
}

// A character allowed unencoded in an RFC 2231 value.
bool IsAttributeChar(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
}

QString HeaderSafe(const QString &text)
{
    QString out = text;
    // Each run of CR, LF or tab becomes one space, so the value cannot break onto a new header
    // line.
    out.replace(QRegularExpression(QStringLiteral("[\\r\\n\\t]+")), QStringLiteral(" "));
    return out;
}

QByteArray MimeTypeOf(const QString &fileName)
{
    // Only the extension is consulted; an unknown or default type becomes
    // application/octet-stream.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return "application/octet-stream";
    return type.name().toLatin1();
}

} // namespace

QString ComposeMailBody(const QString &body, const QString &signature, bool addSignature)
{
    if (!addSignature || signature.trimmed().isEmpty())
        return body;
    QString out = body;
    if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
        out += QLatin1Char('\n');
    // Adds the "-- " separator line. For example, body "Hi" with signature "S" gives "Hi\n\n--
    // \nS".
    return out + QStringLiteral("\n-- \n") + signature;
}

QByteArray EncodeHeaderWords(const QString &rawText)
{
    const QString text = HeaderSafe(rawText);
    if (IsPlainHeaderText(text))
        return text.toLatin1();
    // Each encoded word holds at most 36 bytes (48 base64 characters), so
    // that a header line stays within 78 characters, and never splits a character.
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one unit, so a character outside the BMP is never split
        // between two words.
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        // For example, 20 two-byte letters give one word of 36 bytes (18 letters) and one of 4
        // bytes. The words are joined by CRLF and a space, which folds the header.
        if (chunk.size() + bytes.size() > 36) {
            words += chunk;
            chunk.clear();
        }
        chunk += bytes;
        i += len;
    }
    if (!chunk.isEmpty() || words.isEmpty())
        words += chunk;
    QByteArray out;
    for (const QByteArray &word : words) {
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + word.toBase64() + "?=";
    }
    return out;
}

QByteArray EncodeFileNameParameter(const QString &fileName)
{
    const QString name = HeaderSafe(fileName);
    // A name is quoted as is only when it is 1 to 60 printable ASCII characters with no quote or
    // backslash.
    bool plain = !name.isEmpty() && name.size() <= 60;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || c == QLatin1Char('"') || c == QLatin1Char('\\'))
            plain = false;
    }
    if (plain)
        return "filename=\"" + name.toLatin1() + '"';

    // RFC 2231: percent-encoded UTF-8, cut into numbered pieces of at most
    // 54 characters, never inside a %XX triple.
    QList<QByteArray> pieces;
    QByteArray piece;
    for (char c : name.toUtf8()) {
        QByteArray unit;
        if (IsAttributeChar(c))
            unit = QByteArray(1, c);
        else
            unit = '%' + QByteArray::number(static_cast<unsigned char>(c), 16).toUpper().rightJustified(2, '0');
        // A byte outside the attribute set is written as %XX (a space becomes %20), and a piece is
        // cut before a unit that would push it over 54 characters. An empty name still yields one
        // empty piece.
        if (piece.size() + unit.size() > 54) {
            pieces += piece;
            piece.clear();
        }
        piece += unit;
    }
    pieces += piece;
    QByteArray out;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i)
            out += ";\r\n ";
        // Only the first piece carries the UTF-8'' charset prefix, and every piece is numbered
        // from 0.
        out += "filename*" + QByteArray::number(i) + "*=" + (i == 0 ? "UTF-8''" : "") + pieces.at(i);
    }
    return out;
}

QByteArray FormatMailDate(const QDateTime &date)
{
    const QLocale c = QLocale::c();
    // The offset is in minutes: +3:30 gives 210 and "+0330", and -1:30 gives "-0130". The C locale
    // keeps day and month names in English.
    const int offset = date.offsetFromUtc() / 60;
    const int absOffset = offset < 0 ? -offset : offset;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(absOffset / 60, 2, 10, QLatin1Char('0'))
                             .arg(absOffset % 60, 2, 10, QLatin1Char('0'));
    return (c.toString(date, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

QByteArray BuildMimeMessage(const MailMessage &message)
{
    QByteArray out;
    const QByteArray from = message.fromAddress.toLatin1();
    out += "From: ";
    if (!message.fromName.trimmed().isEmpty())
        out += EncodeHeaderWords(message.fromName) + " <" + from + ">";
    else
        out += from;
    out += CRLF;
    out += "To: " + message.to.join(QStringLiteral(",\r\n ")).toLatin1() + CRLF;
    out += "Subject: " + EncodeHeaderWords(message.subject) + CRLF;
    out += "Date: " + FormatMailDate(message.date) + CRLF;
    out += "Message-ID: <" + message.messageId.toLatin1() + ">" + CRLF;
    out += "MIME-Version: 1.0" + CRLF;

    const QByteArray bodyBytes = CanonicalLineEnds(message.body).toUtf8();
    const QByteArray textHeaders = "Content-Type: text/plain; charset=UTF-8\r\n"
                                   "Content-Transfer-Encoding: base64\r\n";
    if (message.attachments.isEmpty()) {
        out += textHeaders + CRLF + Base64Lines(bodyBytes);
        return out;
    }

    const QByteArray &boundary = message.boundary;
    // The boundary starts with "=_", and '_' never occurs in base64, so no encoded line can match
    // a boundary line.
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + CRLF + CRLF;
    out += "This is a multi-part message in MIME format." + CRLF;
    out += "--" + boundary + CRLF + textHeaders + CRLF + Base64Lines(bodyBytes);
    for (const MailAttachment &attachment : message.attachments) {
        out += "--" + boundary + CRLF;
        out += "Content-Type: " + MimeTypeOf(attachment.fileName) + CRLF;
        out += "Content-Transfer-Encoding: base64" + CRLF;
        out += "Content-Disposition: attachment;\r\n " + EncodeFileNameParameter(attachment.fileName) + CRLF;
        out += CRLF + Base64Lines(attachment.data);
    }
    // The closing boundary has two trailing hyphens, which end the multipart body.
    out += "--" + boundary + "--" + CRLF;
    return out;
}

} // namespace harkel
