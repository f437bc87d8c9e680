/*
 * A blocking JSON-RPC client over TCP or TLS. open connects, optionally pinning the server
 * certificate and resuming a cached TLS session. request sends one call and reads frames until its
 * own reply arrives, answering server callbacks on the way; socket and protocol errors close the
 * socket and throw typed RpcErrors. TlsSessionCache can be shared by channels under its mutex, and
 * close stores the newest ticket in it. startSessionWithNextRequest attaches session parameters to
 * the next request, which reconnects once if the kept connection turns out to be lost.
 */
#include "rpc/TcpRpcChannel.h"

#include "rpc/RpcErrors.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QSslSocket>

namespace harkel::rpc {

namespace {

QString connectionLost()
{
    return QStringLiteral("ارتباط با سرور قطع شد");
}

int remaining(const QDeadlineTimer &deadline)
{
    // Negative remaining times become 0, and the value is narrowed to the int that the socket wait
    // calls take.
    return static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
}

// The cache's key: the server as given and the certificate it must show.
QString sessionKey(const QString &host, quint16 port, const QSslCertificate &pinned)
{
    // Example: host "srv", port 443 and no pinned certificate give "srv:443/". Different pinned
    // certificates give separate entries.
    return host + QLatin1Char(':') + QString::number(port) + QLatin1Char('/') +
           QString::fromLatin1(pinned.isNull() ? QByteArray() : pinned.digest(QCryptographicHash::Sha256).toHex());
}

} // namespace

QByteArray TlsSessionCache::session(const QString &key) const
{
    const std::lock_guard lock(m_mutex);
    return m_sessions.value(key);
}

void TlsSessionCache::store(const QString &key, const QByteArray &session)
{
    const std::lock_guard lock(m_mutex);
    m_sessions.insert(key, session);
}

void TlsSessionCache::forget(const QString &key)
{
    const std::lock_guard lock(m_mutex);
    m_sessions.remove(key);
}

TcpRpcChannel::TcpRpcChannel() : TcpRpcChannel(TcpRpcChannelOptions())
{
}

TcpRpcChannel::TcpRpcChannel(TcpRpcChannelOptions options) : m_options(std::move(options))
{
}

TcpRpcChannel::~TcpRpcChannel()
{
    close();
}

bool TcpRpcChannel::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool TcpRpcChannel::isReusable()
{
    // A channel is not reusable while a call was cut short or unread bytes wait, since those bytes
    // would be taken as the next reply.
    if (!isOpen() || m_inCall || m_reader.hasPartial() || m_socket->bytesAvailable() > 0)
        return false;
    // Takes in what has arrived meanwhile: a closed connection shows only
    // once the socket has looked.
    m_socket->waitForReadyRead(0);
    return isOpen() && m_socket->bytesAvailable() == 0;
}

void TcpRpcChannel::keepSession()
{
    // m_sessionKey is set only by a TLS open that passed the pin check, so nothing is stored
    // otherwise.
    if (!m_options.sessionCache || m_sessionKey.isEmpty() || !m_socket || !m_socket->isEncrypted())
        return;
    const QByteArray session = m_socket->sslConfiguration().sessionTicket();
    if (!session.isEmpty())
        m_options.sessionCache->store(m_sessionKey, session);
}

void TcpRpcChannel::close()
{
    if (!m_socket)
        return;
    // A session ticket of TLS 1.3 arrives after the handshake, with the
    // first reply: the newest one is kept as the connection ends.
    keepSession();
    m_sessionKey.clear();
    // keepSession runs before abort because the ticket is read from the live socket.
    m_socket->abort();
    m_socket.reset();
    m_reader.clear();
    m_inCall = false;
    m_pendingSession.reset();
}

void TcpRpcChannel::fail(const QString &message, Failure failure)
{
    // close first, so each failure leaves the channel closed whatever is thrown. NotConnected
    // falls through to RpcConnectionError.
    close();
    switch (failure) {
    case Failure::Lost:
        throw RpcConnectionLostError(message);
    case Failure::TimedOut:
        throw RpcTimeoutError(message);
    case Failure::NotConnected:
        break;
    }
    throw RpcConnectionError(message);
}

void TcpRpcChannel::failOnSocket(const QString &what, Failure failure)
{
    // The socket's error is read here, before fail closes and releases it.
    fail(socketFailureText(what, m_socket->error(), m_socket->errorString()), failure);
}

void TcpRpcChannel::open(const QString &host, quint16 port)
{
    close();
    m_host = host;
    m_port = port;
    m_socket = std::make_unique<QSslSocket>();
    // One deadline covers both the TCP connect and the TLS handshake.
    const QDeadlineTimer deadline(m_options.connectTimeoutMs);
    // The server as the user typed it; no text of it is taken for a place
    // of QString::arg.
    const QString where = host + QLatin1Char(':') + QString::number(port);
    const QString notConnected = QStringLiteral("اتصال به سرور %1 برقرار نشد").arg(where);
    if (m_options.tls) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setProtocol(QSsl::TlsV1_2OrLater);
        // Authentication, when wanted, is done below against the pinned
        // certificate, not against the system's authorities.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        // No authority list is needed then, and not loading the system's
        // saves a good part of every handshake.
        config.setCaCertificates({});
        const QString key = sessionKey(host, port, m_options.pinnedCertificate);
        if (m_options.sessionCache) {
            // Session persistence must be on for Qt to use and export session tickets.
            config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
            config.setSessionTicket(m_options.sessionCache->session(key));
        }
        m_socket->setSslConfiguration(config);
        m_socket->connectToHostEncrypted(host, port);
        if (!m_socket->waitForEncrypted(remaining(deadline)))
            failOnSocket(notConnected);
        // Turns off Nagle's delay so small request frames leave at once.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // A resumed session shows the certificate of the handshake it
        // resumes, which passed this check when it was made.
        if (!m_options.pinnedCertificate.isNull() && m_socket->peerCertificate() != m_options.pinnedCertificate) {
            // The cached session is dropped so the next open does a full handshake and check
            // instead of resuming.
            if (m_options.sessionCache)
                m_options.sessionCache->forget(key);
            fail(QStringLiteral("گواهی سرور %1 با گواهی تعیین شده یکی نیست.").arg(where));
        }
        // The session is kept as the connection closes (keepSession).
        m_sessionKey = key;
    } else {
        m_socket->connectToHost(host, port);
        if (!m_socket->waitForConnected(remaining(deadline)))
            failOnSocket(notConnected);
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
}

QByteArray TcpRpcChannel::frameOf(const RpcJson &message)
{
    const QByteArray payload = dumpJson(message);
    // Checked here so an oversized request throws RpcError rather than the length_error of
    // encodeFrame. dump never yields an empty payload.
    if (static_cast<quint64>(payload.size()) > kMaxFrameSize)
        throw RpcError(QStringLiteral("درخواست بزرگتر از حد مجاز است."));
    return encodeFrame(payload);
}

void TcpRpcChannel::writeFrame(const QByteArray &frame, qint64 deadlineMs)
{
    m_socket->write(frame);
    // Hands the frame to the system at once; only what it does not take
    // yet is waited for.
    m_socket->flush();
    const QDeadlineTimer deadline(deadlineMs);
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(remaining(deadline))) {
            // A timed-out deadline throws RpcTimeoutError; any other write failure counts as a
            // lost connection.
            if (deadline.hasExpired())
                fail(QStringLiteral("ارسال درخواست به سرور در زمان مقرر انجام نشد."), Failure::TimedOut);
            failOnSocket(connectionLost(), Failure::Lost);
        }
    }
}

void TcpRpcChannel::answerCallback(const RpcJson &message, const RpcCallback &onCallback, qint64 deadlineMs)
{
    // The reply echoes the server's id so the server can match it to its callback.
    RpcJson reply{{"jsonrpc", "2.0"}, {"id", message.at("id")}};
    if (!onCallback) {
        reply["error"] = {{"code", ErrorCode::MethodNotFound}, {"message", "no callback for this call"}};
    } else {
        const RpcJson &params = message.contains("params") ? message.at("params") : RpcJson();
        // Example: params [x] hands x to the callback; params that are not a non-empty array are
        // passed as they are.
        const RpcJson argument = params.is_array() && !params.empty() ? params.at(0) : params;
        try {
            reply["result"] = onCallback(argument);
        } catch (const std::exception &e) {
            // A callback exception becomes an error reply, so the server's call goes on and this
            // one keeps reading.
            reply["error"] = {{"code", ErrorCode::InternalError}, {"message", e.what()}};
        }
    }
    writeFrame(frameOf(reply), deadlineMs);
}

void TcpRpcChannel::startSessionWithNextRequest(const QString &user, const QString &password, const QString &appName,
                                                const QString &context)
{
    m_pendingSession = sessionParams(user, password, appName, context);
}

RpcJson TcpRpcChannel::request(const QString &method, const RpcJson &params, const RpcCallback &onCallback)
{
    // A $connect carries no session of its own, and any pending session is dropped with it.
    if (!m_pendingSession || method == QStringLiteral("$connect")) {
        m_pendingSession.reset();
        return send(method, params, onCallback, nullptr);
    }
    // The session is taken out before sending, so a failed call does not attach it to later
    // requests.
    const RpcJson session = std::move(*m_pendingSession);
    m_pendingSession.reset();
    try {
        return send(method, params, onCallback, &session);
    } catch (const RpcConnectionLostError &) {
        // The kept connection was gone: a new one, with a $connect of its
        // own, and the request once more.
    }
    // Any failure while reconnecting or during $connect closes the channel and surfaces as
    // RpcReconnectError.
    try {
        open(m_host, m_port);
        send(QStringLiteral("$connect"), session, {}, nullptr);
    } catch (const RpcError &e) {
        close();
        throw RpcReconnectError(e.message());
    }
    // The retry goes out plain, because the $connect above has already carried the session.
    return send(method, params, onCallback, nullptr);
}

RpcJson TcpRpcChannel::send(const QString &method, const RpcJson &params, const RpcCallback &onCallback,
                            const RpcJson *session)
{
    if (!isOpen())
        fail(QStringLiteral("ارتباط با سرور برقرار نیست."), Failure::Lost);
    const QDeadlineTimer deadline(m_options.callTimeoutMs);
    // Ids rise by one per call on this channel; the reply must carry the same one.
    const qint64 id = m_nextId++;
    RpcJson message = requestMessage(id, method, params);
    if (session)
        message["session"] = *session;
    const QByteArray frame = frameOf(message);
    // Cleared once the reply has been read, so a call cut short by an
    // exception leaves a channel that cannot be kept.
    m_inCall = true;
    writeFrame(frame, deadline.remainingTime());

    for (;;) {
        // Whatever has arrived is taken in before each attempt to cut a frame.
        m_reader.append(m_socket->readAll());
        QByteArray payload;
        switch (m_reader.next(payload)) {
        case FrameReader::Status::BadLength: {
            const quint32 length = m_reader.badLength();
            close();
            // A refused length cannot be skipped over, so the connection is dropped.
            throwUnreadableReply(QStringLiteral("frame length %1").arg(length));
        }
        case FrameReader::Status::NeedMore:
            if (!m_socket->waitForReadyRead(remaining(deadline))) {
                if (deadline.hasExpired())
                    fail(QStringLiteral("پاسخ سرور به %1 در زمان مقرر نرسید.").arg(method), Failure::TimedOut);
                // A wait that fails before the deadline is fatal only once the socket is
                // disconnected with nothing left to read; otherwise the loop reads again.
                if (m_socket->state() != QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0)
                    failOnSocket(connectionLost(), Failure::Lost);
            }
            continue;
        case FrameReader::Status::Frame:
            break;
        }

        RpcJson message;
        if (!parseJson(payload, message) || !message.is_object() || !message.contains("id")) {
            close();
            throwUnreadableReply(QStringLiteral("not a JSON-RPC message"), payload);
        }
        // A message with a method is a server callback, not the reply; it is answered and reading
        // continues.
        if (message.contains("method")) {
            // A callback of the server inside this call.
            answerCallback(message, onCallback, deadline.remainingTime());
            continue;
        }
        if (message.at("id") != RpcJson(id)) {
            close();
            throwUnreadableReply(QStringLiteral("a reply to another request than %1").arg(id), payload);
        }
        if (message.contains("error")) {
            const RpcJson &error = message.at("error");
            // A missing or non-integer code is reported as InternalError.
            const int code = error.is_object() && error.contains("code") && error.at("code").is_number_integer()
                                 ? error.at("code").get<int>()
                                 : ErrorCode::InternalError;
            const QString text = error.is_object() && error.contains("message") && error.at("message").is_string()
                                     ? fromStd(error.at("message").get<std::string>())
                                     : QString();
            // A server error leaves the connection open and reusable, unlike the protocol errors
            // above, which close it.
            m_inCall = false;
            throw RpcServerError(code, text.trimmed().isEmpty() ? serverErrorWithoutText(code) : text);
        }
        if (!message.contains("result")) {
            close();
            throwUnreadableReply(QStringLiteral("neither a result nor an error"), payload);
        }
        m_inCall = false;
        return message.at("result");
    }
}

} // namespace harkel::rpc
