#pragma once

// One client connection, served on its own thread with blocking socket calls:
// TLS handshake, then frames in, replies out, until the client leaves, the
// connection idles too long or the server stops. A bad frame length gets an
// error reply and closes this connection only.

#include "Dispatcher.h"
#include "rpc/RpcFrame.h"

#include <QDeadlineTimer>

class QSslSocket;

namespace harkel::server {

struct ServerContext;

class Connection {
public:
    Connection(ServerContext &context, qintptr socketDescriptor);
    void run();

private:
    enum class Wait { Frame, Closed, TimedOut };
    // Waits for the next whole frame until the deadline; polls the stop flag.
    Wait nextFrame(QSslSocket &socket, QByteArray &payload, const QDeadlineTimer &deadline);
    bool send(QSslSocket &socket, const QByteArray &payload);
    rpc::RpcJson sendCallback(QSslSocket &socket, const rpc::RpcJson &argument);

    ServerContext &m_context;
    qintptr m_descriptor;
    rpc::FrameReader m_reader;
    Session m_session;
    qint64 m_nextCallbackId = 1;
    bool m_badFrame = false;
};

} // namespace harkel::server
