#include "Connection.h"

#include "RequestLimits.h"
#include "ServerContext.h"
#include "rpc/RpcErrors.h"
#include "variant/Error.h"

#include <QSslSocket>
#include <QThread>
#include <QtEndian>

#include <malloc.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harkel::server {

using rpc::RpcJson;

namespace {

constexpr int kPollMs = 100;
constexpr int kCallbackTimeoutMs = 30000;
// What the kernel buffers of a client's requests and of the replies it has
// not taken yet: a client that sends on without reading waits there, not in
// the server's memory, and the kernel's own memory per connection stays
// small.
constexpr int kSocketBuffer = 64 * 1024;
// A reply goes to the socket in pieces of this size, so it is not copied
// whole into the TLS layer's buffers.
constexpr qsizetype kSendPiece = 256 * 1024;

// Marks the connection as in a call while alive.
class BusyScope {
public:
    BusyScope(ConnectionSlots &table, ConnectionSlot &slot) : m_table(table), m_slot(slot)
    {
        m_table.setBusy(m_slot, true);
    }
    ~BusyScope() { m_table.setBusy(m_slot, false); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    ConnectionSlots &m_table;
    ConnectionSlot &m_slot;
};

QString tooManyText(ConnectionSlots::Bind refusal, int cap)
{
    return refusal == ConnectionSlots::Bind::UserFull
               ? QStringLiteral("تعداد اتصال‌های هم‌زمان این کاربر به سرور "
                                "به حد مجاز (%1) رسیده است.")
                     .arg(cap)
               : QStringLiteral("تعداد اتصال‌های هم‌زمان این نشست به سرور "
                                "به حد مجاز (%1) رسیده است.")
                     .arg(cap);
}

} // namespace

Connection::Connection(ServerContext &context, qintptr socketDescriptor, std::shared_ptr<ConnectionSlot> slot)
    : m_context(context), m_descriptor(socketDescriptor), m_slot(std::move(slot))
{
    m_reader.setMaxLength(kMaxFrameBeforeLogin);
    m_session.bind = [this](const QString &passport, const QString &userId) { bindSession(passport, userId); };
    m_session.restart = [this] { return restartSession(); };
    m_session.pause = [this](qint64 ms) { return pause(ms); };
}

Connection::~Connection()
{
    leaveLargeCallTurn();
    m_context.connectionSlots.release(*m_slot);
}

bool Connection::abandoned() const
{
    return m_context.stopping || m_slot->dropped();
}

void Connection::bindSession(const QString &passport, const QString &userId)
{
    const ConnectionSlots::Bind bound = m_context.connectionSlots.bind(*m_slot, passport, userId);
    if (bound != ConnectionSlots::Bind::Bound)
        throw MethodError(rpc::ErrorCode::ServerError,
                          tooManyText(bound, bound == ConnectionSlots::Bind::UserFull
                                                 ? m_context.options.maxConnectionsPerUser
                                                 : m_context.options.maxConnectionsPerPassport));
    if (!m_loggedIn) {
        m_loggedIn = true;
        QSqlDatabase db = m_context.database.connection();
        m_reader.setMaxLength(maxFrameAfterLogin(m_context.options, attachmentLimitKB(db)));
    }
}

bool Connection::handshake(QSslSocket &socket)
{
    const TicketScope tickets(m_context.ticketKeys);
    socket.setSslConfiguration(m_context.tls);
    socket.startServerEncryption();
    const QDeadlineTimer deadline(m_context.options.handshakeTimeoutMs);
    while (!socket.isEncrypted()) {
        if (abandoned() || deadline.hasExpired() || socket.state() != QAbstractSocket::ConnectedState)
            return false;
        socket.waitForEncrypted(static_cast<int>(qMin<qint64>(kPollMs, qMax<qint64>(1, deadline.remainingTime()))));
    }
    return true;
}

bool Connection::takeLargeCallTurn()
{
    if (!m_largeCallUser.isEmpty() || !m_session.validated || m_reader.announcedLength() <= kLargeFrame)
        return true;
    if (!m_context.largeCalls.enter(m_session.userId, [this] { return !abandoned(); }))
        return false;
    m_largeCallUser = m_session.userId;
    return true;
}

void Connection::leaveLargeCallTurn()
{
    if (m_largeCallUser.isEmpty())
        return;
    m_context.largeCalls.leave(m_largeCallUser);
    m_largeCallUser.clear();
}

bool Connection::pause(qint64 ms)
{
    m_context.connectionSlots.setBusy(*m_slot, false);
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !abandoned())
        QThread::msleep(static_cast<unsigned long>(qBound<qint64>(qint64(1), deadline.remainingTime(), qint64(20))));
    m_context.connectionSlots.setBusy(*m_slot, true);
    return !abandoned();
}

bool Connection::restartSession()
{
    m_loggedIn = false;
    m_reader.setMaxLength(kMaxFrameBeforeLogin);
    return m_context.connectionSlots.unbind(*m_slot);
}

Connection::Wait Connection::nextFrame(QSslSocket &socket, QByteArray &payload, const QDeadlineTimer &deadline)
{
    QDeadlineTimer partialDeadline(m_context.options.partialFrameTimeoutMs);
    for (;;) {
        // Only what this frame still needs: what follows it stays in the
        // socket until this one is answered.
        const qsizetype missing = m_reader.missing();
        if (missing > 0 && socket.bytesAvailable() > 0) {
            if (m_reader.hasPartial() && !takeLargeCallTurn())
                return Wait::Closed;
            m_reader.append(socket.read(qMin(missing, socket.bytesAvailable())));
        }
        switch (m_reader.next(payload)) {
        case rpc::FrameReader::Status::Frame:
            return Wait::Frame;
        case rpc::FrameReader::Status::BadLength:
            m_badFrame = true;
            return Wait::Closed;
        case rpc::FrameReader::Status::NeedMore:
            break;
        }
        if (abandoned())
            return Wait::Closed;
        if (!m_reader.hasPartial())
            partialDeadline.setRemainingTime(m_context.options.partialFrameTimeoutMs);
        if (deadline.hasExpired() || (m_reader.hasPartial() && partialDeadline.hasExpired()))
            return Wait::TimedOut;
        if (socket.bytesAvailable() > 0)
            continue;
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
    char header[rpc::kFrameHeaderSize];
    qToBigEndian(static_cast<quint32>(payload.size()), header);
    socket.write(header, rpc::kFrameHeaderSize);
    // Written without a wait that reads: while a reply is unsent, nothing
    // more is taken from the client. A client that takes nothing for the
    // reply time-out is dropped.
    qsizetype offset = 0;
    qint64 left = -1;
    QDeadlineTimer stalled(m_context.options.replyTimeoutMs);
    for (;;) {
        if (offset < payload.size() && socket.bytesToWrite() < kSendPiece) {
            const qsizetype piece = qMin(kSendPiece, payload.size() - offset);
            socket.write(payload.constData() + offset, piece);
            offset += piece;
        }
        socket.flush();
        const qint64 now = socket.bytesToWrite() + socket.encryptedBytesToWrite() + (payload.size() - offset);
        if (now == 0)
            return true;
        if (socket.state() != QAbstractSocket::ConnectedState || abandoned())
            return false;
        if (now != left) {
            left = now;
            stalled.setRemainingTime(m_context.options.replyTimeoutMs);
        } else if (stalled.hasExpired()) {
            return false;
        }
        pollfd writable{static_cast<int>(socket.socketDescriptor()), POLLOUT, 0};
        ::poll(&writable, 1, kPollMs);
    }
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
    const int buffer = kSocketBuffer;
    ::setsockopt(static_cast<int>(m_descriptor), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    ::setsockopt(static_cast<int>(m_descriptor), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    m_session.peer = socket.peerAddress().toString();
    if (!handshake(socket)) {
        socket.abort();
        return;
    }

    const CallbackSender callback = [this, &socket](const RpcJson &argument) { return sendCallback(socket, argument); };
    for (;;) {
        QByteArray payload;
        const Wait wait = nextFrame(socket, payload, QDeadlineTimer(m_context.options.idleTimeoutMs));
        // A connection whose place was taken serves nothing more, also a
        // request that came just before.
        if (wait != Wait::Frame || abandoned())
            break;
        const qsizetype requestSize = payload.size();
        // In a call, a connection not logged in keeps its place. Its reply
        // ends the call: once the client can read it, the connection is idle
        // again, so that what the client does next meets it as such.
        std::optional<BusyScope> busy(std::in_place, m_context.connectionSlots, *m_slot);
        DispatchReply reply = m_context.dispatcher.handleFrame(m_session, payload, callback);
        payload = QByteArray();
        if (reply.close)
            break;
        if (reply.none) {
            leaveLargeCallTurn();
            continue;
        }
        QByteArray bytes = reply.raw.isEmpty() ? rpc::dumpJson(reply.message) : reply.raw;
        reply = {};
        busy.reset();
        const bool sent = send(socket, bytes);
        leaveLargeCallTurn();
        // A large call leaves freed memory with the allocator: handed back,
        // a burst of them does not keep the server large.
        if (qMax(requestSize, bytes.size()) > kTrimAfterBytes) {
            bytes = QByteArray();
            ::malloc_trim(0);
        }
        if (!sent) {
            // Its reply stalled or the client went: nothing more to say.
            socket.abort();
            return;
        }
    }
    if (m_badFrame) {
        send(socket, rpc::dumpJson(Dispatcher::errorReply(
                         nullptr, rpc::ErrorCode::InvalidRequest,
                         QStringLiteral("frame length %1 is outside 1 to %2 bytes%3; closing the connection")
                             .arg(m_reader.badLength())
                             .arg(m_reader.maxLength())
                             .arg(m_loggedIn ? QString() : QStringLiteral(" before login")))));
    }
    if (socket.state() != QAbstractSocket::ConnectedState || abandoned()) {
        // The client has gone, or is to go at once: nothing to close gracefully.
        socket.abort();
        return;
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
}

} // namespace harkel::server
