/*
 * Builds the user-facing Persian texts for wire failures and the log path for unreadable replies.
 * throwUnreadableReply writes the detail and the start of the raw reply to the harkel.rpc log. It
 * then throws RpcProtocolError with only the general text. socketFailureText joins a caller's
 * label with the sentence socketErrorSentence picks and the platform's own text, choosing its form
 * by which of those is empty.
 */
#include "rpc/RpcErrors.h"

namespace harkel::rpc {

Q_LOGGING_CATEGORY(lcRpc, "harkel.rpc")

namespace {

// A reply is logged up to this many bytes; its size is always given.
constexpr qsizetype kLoggedReplyBytes = 4096;

} // namespace

QString unreadableReplyText()
{
    return QStringLiteral("پاسخ سرور قابل خواندن نیست؛ شرح آن در گزارش برنامه نوشته شد.");
}

void throwUnreadableReply(const QString &detail, const QByteArray &reply)
{
    qCWarning(lcRpc).noquote() << "unreadable server reply:" << detail;
    // An empty reply logs only the detail. A longer one logs its full size but only its first 4096
    // bytes.
    if (!reply.isEmpty())
        qCWarning(lcRpc).noquote() << "the reply (" << reply.size()
                                   << "bytes):" << QString::fromUtf8(reply.left(kLoggedReplyBytes));
    throw RpcProtocolError(unreadableReplyText());
}

QString socketErrorSentence(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("سرور اتصال را نپذیرفت؛ نشانی و درگاه سرور را بررسی کنید.");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("سرور در زمان مقرر پاسخ نداد.");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("نشانی سرور پیدا نشد؛ نام سرور را بررسی کنید.");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("سرور ارتباط را بست.");
    case QAbstractSocket::SslHandshakeFailedError:
        return QStringLiteral("ارتباط امن (TLS) با سرور برقرار نشد.");
    // Any other error gets no sentence, so socketFailureText falls back to the platform's text
    // alone.
    default:
        return {};
    }
}

QString socketFailureText(const QString &what, QAbstractSocket::SocketError error, const QString &platformText)
{
    const QString sentence = socketErrorSentence(error);
    // With no sentence this gives "what: platformText". A refusal with no platform text gives
    // "what: sentence". With both it gives "what: sentence (platformText)".
    if (sentence.isEmpty())
        return what + QStringLiteral(": ") + platformText;
    if (platformText.isEmpty())
        return what + QStringLiteral(": ") + sentence;
    return what + QStringLiteral(": ") + sentence + QStringLiteral(" (") + platformText + QLatin1Char(')');
}

QString serverErrorWithoutText(int code)
{
    // The code is put into the text, so a reply with code -32000 and no message shows "-32000".
    return QStringLiteral("سرور خطایی گزارش کرد و شرحی برای آن نفرستاد (کد %1).").arg(code);
}

} // namespace harkel::rpc
