#pragma once

// One client connection, served on its own thread with blocking socket calls:
// TLS handshake, then frames in, replies out, until the client leaves, the
// connection idles too long or the server stops. A bad frame length gets an
// error reply and closes this connection only. Until its session has logged
// in, the connection counts against its address's quota and its frames are
// kept small; a client that keeps the connection for its next cycle starts
// that cycle with a $connect (or a request carrying its parameters), which
// puts it back in that state.

#include "Dispatcher.h"
#include "rpc/RpcFrame.h"

#include <QDeadlineTimer>

class QSslSocket;

namespace harkel::server {

struct ServerContext;

class Connection {
public:
    // The listener has counted the connection against the address's quota.
    Connection(ServerContext &context, qintptr socketDescriptor, QString quotaAddress);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    void run();

    // The longest frame before the session has logged in.
    static constexpr quint32 kMaxFrameBeforeLogin = 1024 * 1024;

private:
    enum class Wait { Frame, Closed, TimedOut };
    // Waits for the next whole frame until the deadline; polls the stop flag.
    Wait nextFrame(QSslSocket &socket, QByteArray &payload, const QDeadlineTimer &deadline);
    bool send(QSslSocket &socket, const QByteArray &payload);
    // Once logged in, the connection leaves its address's quota.
    void noteLogin();
    // A $connect on a kept connection: until it logs in again, the
    // connection counts against its address's quota and its frames are kept
    // small, as a new one's. False when the address holds its quota: the
    // connection is then closed, as a new one would be refused.
    bool startCycle();
    void leaveQuota();
    rpc::RpcJson sendCallback(QSslSocket &socket, const rpc::RpcJson &argument);

    ServerContext &m_context;
    qintptr m_descriptor;
    rpc::FrameReader m_reader;
    Session m_session;
    qint64 m_nextCallbackId = 1;
    bool m_badFrame = false;
    QString m_quotaAddress;
    bool m_inQuota = true;
};

} // namespace harkel::server
