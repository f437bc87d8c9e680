#include "Connection.h"

#include "ServerContext.h"
#include "rpc/RpcErrors.h"
#include "variant/Error.h"

#include <QSslSocket>

#include <unistd.h>

namespace harkel::server {

using rpc::RpcJson;

namespace {

constexpr int kPollMs = 100;
constexpr int kCallbackTimeoutMs = 30000;
constexpr int kWriteTimeoutMs = 30000;

} // namespace

Connection::Connection(ServerContext &context, qintptr socketDescriptor, QString quotaAddress)
    : m_context(context), m_descriptor(socketDescriptor), m_quotaAddress(std::move(quotaAddress))
{
    m_reader.setMaxLength(kMaxFrameBeforeLogin);
}

Connection::~Connection()
{
    leaveQuota();
}

void Connection::leaveQuota()
{
    if (!m_inQuota)
        return;
    m_inQuota = false;
    m_context.anonymousConnections.give(m_quotaAddress);
}

void Connection::noteLogin()
{
    if (!m_session.validated || !m_inQuota)
        return;
    leaveQuota();
    m_reader.setMaxLength(rpc::kMaxFrameSize);
}

bool Connection::startCycle()
{
    m_reader.setMaxLength(kMaxFrameBeforeLogin);
    if (m_inQuota)
        return true;
    m_inQuota = m_context.anonymousConnections.take(m_quotaAddress);
    return m_inQuota;
}

Connection::Wait Connection::nextFrame(QSslSocket &socket, QByteArray &payload, const QDeadlineTimer &deadline)
{
    QDeadlineTimer partialDeadline(m_context.options.partialFrameTimeoutMs);
    for (;;) {
        m_reader.append(socket.readAll());
        switch (m_reader.next(payload)) {
        case rpc::FrameReader::Status::Frame:
            return Wait::Frame;
        case rpc::FrameReader::Status::BadLength:
            m_badFrame = true;
            return Wait::Closed;
        case rpc::FrameReader::Status::NeedMore:
            break;
        }
        if (m_context.stopping)
            return Wait::Closed;
        if (!m_reader.hasPartial())
            partialDeadline.setRemainingTime(m_context.options.partialFrameTimeoutMs);
        if (deadline.hasExpired() || (m_reader.hasPartial() && partialDeadline.hasExpired()))
            return Wait::TimedOut;
        if (!socket.waitForReadyRead(kPollMs) && socket.state() != QAbstractSocket::ConnectedState &&
            socket.bytesAvailable() == 0)
            return Wait::Closed;
    }
}

bool Connection::send(QSslSocket &socket, const QByteArray &payload)
{
    if (static_cast<quint64>(payload.size()) > rpc::kMaxFrameSize)
        return send(socket, rpc::dumpJson(Dispatcher::errorReply(nullptr, rpc::ErrorCode::InternalError,
                                                                 QStringLiteral("the reply exceeds 64 MiB"))));
    socket.write(rpc::encodeFrame(payload));
    const QDeadlineTimer deadline(kWriteTimeoutMs);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    return true;
}

RpcJson Connection::sendCallback(QSslSocket &socket, const RpcJson &argument)
{
    const std::string id = "cb-" + std::to_string(m_nextCallbackId++);
    const RpcJson request{
        {"jsonrpc", "2.0"}, {"id", id}, {"method", "$callback"}, {"params", RpcJson::array({argument})}};
    if (!send(socket, rpc::dumpJson(request)))
        throw Error(QStringLiteral("the client left during a callback"));
    const QDeadlineTimer deadline(kCallbackTimeoutMs);
    for (;;) {
        QByteArray payload;
        switch (nextFrame(socket, payload, deadline)) {
        case Wait::Closed:
            throw Error(QStringLiteral("the client left during a callback"));
        case Wait::TimedOut:
            throw Error(QStringLiteral("the client did not answer the callback in time"));
        case Wait::Frame:
            break;
        }
        RpcJson message;
        if (!rpc::parseJson(payload, message) || !message.is_object())
            throw Error(QStringLiteral("the client's answer to a callback is not JSON"));
        if (message.contains("method")) {
            // Only one call may be in flight per connection.
            send(socket,
                 rpc::dumpJson(Dispatcher::errorReply(message.value("id", RpcJson()), rpc::ErrorCode::InvalidRequest,
                                                      QStringLiteral("a call is already in flight"))));
            continue;
        }
        if (message.value("id", RpcJson()) != RpcJson(id))
            continue;
        if (message.contains("error"))
            throw Error(QStringLiteral("the client refused the callback: %1")
                            .arg(QString::fromUtf8(rpc::dumpJson(message.at("error")))));
        return message.value("result", RpcJson());
    }
}

void Connection::run()
{
    QSslSocket socket;
    if (!socket.setSocketDescriptor(m_descriptor)) {
        ::close(static_cast<int>(m_descriptor));
        return;
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_session.peer = socket.peerAddress().toString();
    {
        const TicketScope tickets(m_context.ticketKeys);
        socket.setSslConfiguration(m_context.tls);
        socket.startServerEncryption();
        if (!socket.waitForEncrypted(m_context.options.handshakeTimeoutMs)) {
            socket.abort();
            return;
        }
    }

    const CallbackSender callback = [this, &socket](const RpcJson &argument) { return sendCallback(socket, argument); };
    for (;;) {
        QByteArray payload;
        const Wait wait = nextFrame(socket, payload, QDeadlineTimer(m_context.options.idleTimeoutMs));
        if (wait != Wait::Frame)
            break;
        const DispatchReply reply = m_context.dispatcher.handleFrame(m_session, payload, callback);
        if (reply.newCycle && !startCycle())
            break;
        noteLogin();
        if (reply.none)
            continue;
        if (!send(socket, reply.raw.isEmpty() ? rpc::dumpJson(reply.message) : reply.raw))
            break;
    }
    if (m_badFrame) {
        send(socket, rpc::dumpJson(Dispatcher::errorReply(
                         nullptr, rpc::ErrorCode::InvalidRequest,
                         QStringLiteral("frame length %1 is outside 1 to %2 bytes%3; closing the connection")
                             .arg(m_reader.badLength())
                             .arg(m_reader.maxLength())
                             .arg(m_inQuota ? QStringLiteral(" before login") : QString()))));
    }
    if (socket.state() != QAbstractSocket::ConnectedState) {
        // The client has gone: nothing to close gracefully.
        socket.abort();
        return;
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
}

} // namespace harkel::server
