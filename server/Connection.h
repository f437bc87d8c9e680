#pragma once

// One client connection, served on its own thread with blocking socket calls:
// TLS handshake, then frames in, replies out, until the client leaves, the
// connection idles too long, its place is taken or the server stops. A bad
// frame length gets an error reply and closes this connection only.
//
// What one connection may cost is bounded: one call is in flight at a time
// and the next request is not read while a reply is unsent; only the bytes
// the current frame still needs are taken from the socket, and a frame
// whose header announces more than the session may send is refused before
// its body is read (small before the login). A client that takes none of
// its reply for a few seconds is dropped.
//
// A client may keep the connection for its next cycle: the handshake that
// starts that cycle puts the connection back in a new one's state (counted
// against its address, small frames) until it logs in again, and closes it
// when its address has no room, as a new connection would be refused.

#include "ConnectionSlots.h"
#include "Dispatcher.h"
#include "rpc/RpcFrame.h"

#include <QDeadlineTimer>

#include <memory>

class QSslSocket;

namespace harkel::server {

struct ServerContext;

class Connection {
public:
    // The listener has given the connection its place among the others.
    Connection(ServerContext &context, qintptr socketDescriptor, std::shared_ptr<ConnectionSlot> slot);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    void run();

private:
    enum class Wait { Frame, Closed, TimedOut };
    bool handshake(QSslSocket &socket);
    // Waits for the next whole frame until the deadline; polls the stop flag.
    Wait nextFrame(QSslSocket &socket, QByteArray &payload, const QDeadlineTimer &deadline);
    // Takes the user's large-call turn before the body of a large frame is
    // read; false when the connection is to end meanwhile.
    bool takeLargeCallTurn();
    void leaveLargeCallTurn();
    bool send(QSslSocket &socket, const QByteArray &payload);
    // Counts the connection against the session's passport and user; throws
    // MethodError when either holds its cap.
    void bindSession(const QString &passport, const QString &userId);
    // Waits with the connection idle, so that a newcomer may take its place
    // meanwhile (Session::pause); false when one did or the server stops.
    bool pause(qint64 ms);
    // A handshake on a kept connection; false when it is to close.
    bool restartSession();
    rpc::RpcJson sendCallback(QSslSocket &socket, const rpc::RpcJson &argument);
    // The server stops or another connection took this one's place.
    bool abandoned() const;

    ServerContext &m_context;
    qintptr m_descriptor;
    std::shared_ptr<ConnectionSlot> m_slot;
    rpc::FrameReader m_reader;
    Session m_session;
    qint64 m_nextCallbackId = 1;
    bool m_badFrame = false;
    bool m_loggedIn = false;
    QString m_largeCallUser; // whose large-call turn this connection holds
};

} // namespace harkel::server
