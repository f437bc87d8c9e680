/*
 * Sends one e-mail through libcurl's SMTP support. Send first validates the recipients, the sender
 * and the host. It then reads every attachment into memory and builds the whole MIME text with
 * BuildMimeMessage. That buffer is fed to libcurl by ReadUpload, with the SMTP envelope, the TLS
 * mode and the time-outs taken from the sender's fields. The transfer runs through
 * RunOffMainThread. A libcurl failure code becomes a MailError whose first line is the text chosen
 * by FailureText and whose second line is libcurl's detail.
 */
#include "zandol/MailSender.h"

#include "text/FarsiText.h"
#include "transfer/CurlEasy.h"
#include "transfer/Worker.h"
#include "zandol/MimeMessage.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cstring>

namespace harkel {

namespace {

// The texts shown to the user.
const QString kNoRecipient = QStringLiteral("نشانی گیرنده نامه خالی است.");
const QString kBadRecipient = QStringLiteral("نشانی گیرنده نامه معتبر نیست: ");
const QString kBadSender = QStringLiteral("نشانی فرستنده نامه معتبر نیست: ");
const QString kNoHost = QStringLiteral("نشانی سرور پست الکترونیکی تنظیم نشده است.");
const QString kAttachmentUnreadable = QStringLiteral("فایل ضمیمه خوانده نشد: ");
const QString kCannotConnect = QStringLiteral("اتصال به سرور پست الکترونیکی برقرار نشد.");
const QString kLoginDenied = QStringLiteral("سرور پست الکترونیکی نام کاربری یا رمز عبور را نپذیرفت.");
const QString kTimedOut = QStringLiteral("سرور پست الکترونیکی در زمان مقرر پاسخ نداد.");
const QString kNoTls = QStringLiteral("سرور پست الکترونیکی ارتباط رمزنگاری شده را نمی پذیرد.");
const QString kBadCertificate = QStringLiteral("گواهی سرور پست الکترونیکی پذیرفته نشد.");
const QString kTlsFailed = QStringLiteral("ارتباط امن با سرور پست الکترونیکی برقرار نشد.");
const QString kRecipientRejected = QStringLiteral("سرور پست الکترونیکی گیرنده نامه را نپذیرفت.");
const QString kSenderRejected = QStringLiteral("سرور پست الکترونیکی فرستنده نامه را نپذیرفت.");
const QString kConnectionLost = QStringLiteral("ارتباط با سرور پست الکترونیکی قطع شد.");
const QString kSendFailed = QStringLiteral("ارسال نامه الکترونیکی ناموفق بود.");

struct NameOf {
    TEncryptionOfConnection value;
    const char *name;
};
constexpr NameOf kEncryptionNames[] = {
    {TEncryptionOfConnection::TryTLS, "TryTLS"},
    {TEncryptionOfConnection::StartTLS, "StartTLS"},
    {TEncryptionOfConnection::ImplicitTLS, "ImplicitTLS"},
};

// Several libcurl codes share one user text. CURLE_SEND_ERROR is told apart by the start of
// libcurl's detail, and any code not listed gets kSendFailed.
QString FailureText(CURLcode code, const QString &detail)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return kCannotConnect;
    case CURLE_LOGIN_DENIED:
        return kLoginDenied;
    case CURLE_OPERATION_TIMEDOUT:
        return kTimedOut;
    case CURLE_USE_SSL_FAILED:
        return kNoTls;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return kBadCertificate;
    case CURLE_SSL_CONNECT_ERROR:
        return kTlsFailed;
    case CURLE_SEND_ERROR:
        // libcurl reports a refused envelope with this code too.
        if (detail.startsWith(QStringLiteral("RCPT failed")))
            return kRecipientRejected;
        if (detail.startsWith(QStringLiteral("MAIL failed")))
            return kSenderRejected;
        return kConnectionLost;
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return kConnectionLost;
    default:
        return kSendFailed;
    }
}

// Feeds the message to libcurl.
struct Upload {
    QByteArray data;
    qsizetype offset = 0;
};

// Copies as much of the remaining message as the buffer holds and advances the offset. For
// example, with 10 bytes and offset 8, a call copies 2; the next call returns 0, which libcurl
// takes as the end of the upload.
size_t ReadUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<Upload *>(user);
    const size_t room = size * count;
    const size_t left = static_cast<size_t>(upload->data.size() - upload->offset);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, upload->data.constData() + upload->offset, n);
    upload->offset += static_cast<qsizetype>(n);
    return n;
}

// Owns the recipient list and frees it on every exit path. A failed append throws while leaving
// the list built so far intact, so nothing leaks.
struct SList {
    curl_slist *list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void append(const QByteArray &item)
    {
        curl_slist *next = curl_slist_append(list, item.constData());
        if (!next)
            throw std::bad_alloc();
        list = next;
    }
};

// Rounds milliseconds up to whole seconds, with at least 1: 1500 gives 2, and 1 gives 1.
long Seconds(int milliseconds)
{
    return std::max(1L, (static_cast<long>(milliseconds) + 999) / 1000);
}

} // namespace

// A value missing from the table falls back to the first name, "TryTLS".
QString EncryptionName(TEncryptionOfConnection encryption)
{
    for (const NameOf &entry : kEncryptionNames) {
        if (entry.value == encryption)
            return QString::fromLatin1(entry.name);
    }
    return QString::fromLatin1(kEncryptionNames[0].name);
}

// Matching ignores surrounding blanks and case, so " starttls " gives StartTLS; any unmatched text
// gives TryTLS.
TEncryptionOfConnection EncryptionFromName(const QString &name)
{
    const QString trimmed = name.trimmed();
    for (const NameOf &entry : kEncryptionNames) {
        if (trimmed.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.value;
    }
    return TEncryptionOfConnection::TryTLS;
}

bool TMailSender::IsValidEmail(const QString &address) const
{
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
                       "@([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+[A-Za-z]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    // A whole address over 254 characters fails, and so does a local part over 64 characters, as
    // measured by the position of the first '@'.
    if (address.size() > 254 || address.indexOf(QLatin1Char('@')) > 64)
        return false;
    return pattern.match(address).hasMatch();
}

QStringList TMailSender::SplitRecipients(const QString &recipients)
{
    QStringList out;
    for (const QString &item : recipients.split(QRegularExpression(QStringLiteral("[;,]")))) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            out += trimmed;
    }
    return out;
}

void TMailSender::Send(const QString &recipients, const QString &subject, const QString &body,
                       const QStringList &attachmentFiles, bool addSignature)
{
    // All addresses and the host are checked before any attachment is read or any connection is
    // made.
    const QStringList to = SplitRecipients(recipients);
    if (to.isEmpty())
        throw MailError(kNoRecipient);
    for (const QString &address : to) {
        if (!IsValidEmail(address))
            throw MailError(kBadRecipient + address);
    }
    if (!IsValidEmail(FromAddr))
        throw MailError(kBadSender + FromAddr);
    if (Host.trimmed().isEmpty())
        throw MailError(kNoHost);

    MailMessage message;
    message.fromAddress = FromAddr;
    message.fromName = FromName;
    message.to = to;
    message.subject = subject;
    message.body = ComposeMailBody(body, Signature, addSignature);
    for (const QString &path : attachmentFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw MailError(kAttachmentUnreadable + LeftToRightIsolate(path));
        // Each attachment is read whole into memory. A read that fails part-way is caught by the
        // error check rather than sent as a short file.
        MailAttachment attachment{QFileInfo(path).fileName(), file.readAll()};
        if (file.error() != QFileDevice::NoError)
            throw MailError(kAttachmentUnreadable + LeftToRightIsolate(path));
        message.attachments += attachment;
    }
    message.date = QDateTime::currentDateTime();
    // One UUID serves both the Message-ID, whose domain is the sender's domain, and the multipart
    // boundary.
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    message.messageId = unique + QLatin1Char('@') + FromAddr.section(QLatin1Char('@'), 1);
    message.boundary = "=_part_" + unique.toLatin1();

    Upload upload{BuildMimeMessage(message)};

    const bool implicitTls = Encryption == TEncryptionOfConnection::ImplicitTLS;
    QUrl url;
    url.setScheme(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(Host.trimmed());
    // A port of 0 or less picks 465 for ImplicitTLS and 25 otherwise.
    url.setPort(Port > 0 ? Port : (implicitTls ? 465 : 25));
    const QByteArray urlText = url.toEncoded();
    const QByteArray mailFrom = '<' + FromAddr.toLatin1() + '>';
    // These byte arrays and the recipient list are locals that outlive perform(). libcurl keeps
    // the recipient list as given rather than copying it, so it must stay alive until the transfer
    // ends.
    const QByteArray user = UserName.toUtf8();
    const QByteArray password = Password.toUtf8();
    const QByteArray caFile = CAFile.toLocal8Bit();
    // A time-out that is not set (0 or less) means the usual 20 seconds.
    const int timeout = Timeout > 0 ? Timeout : 20000;
    // The connect time-out is at least one second: a Timeout of 300 gives 1000 ms for the connect
    // and 1 s for each reply.
    const long timeoutMs = std::max(1000, timeout);

    CurlEasy curl;
    CURL *h = curl.handle();
    SList rcpt;
    for (const QString &address : to)
        rcpt.append('<' + address.toLatin1() + '>');
    curl_easy_setopt(h, CURLOPT_URL, urlText.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // TryTLS lets the session continue in plain text when the server offers no STARTTLS. StartTLS
    // and ImplicitTLS both demand TLS, so a server without it fails with CURLE_USE_SSL_FAILED.
    curl_easy_setopt(h, CURLOPT_USE_SSL,
                     Encryption == TEncryptionOfConnection::TryTLS ? CURLUSESSL_TRY : CURLUSESSL_ALL);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.list);
    // Credentials are set only with a user name, so a password alone is never sent.
    if (!UserName.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    }
    if (!CAFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // No limit on the whole transfer, so large attachments go through on a
    // slow line; a connection that stalls is given up instead.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, Seconds(timeout));
    // The transfer is abandoned when it moves under 1 byte per second for the whole time-out.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, Seconds(timeout));
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    // The exact size of the MIME text is given to libcurl together with ReadUpload and its Upload
    // state.
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));

    CURLcode code = CURLE_OK;
    // The lambda captures the handle and code by reference. The locals it uses stay valid because
    // Send continues only after the lambda has run.
    RunOffMainThread([&] { code = curl.perform(); });
    if (code != CURLE_OK) {
        const QString detail = curl.detail(code);
        throw MailError(FailureText(code, detail) + QLatin1Char('\n') + detail);
    }
}

} // namespace harkel
