#pragma once

// The server: listens on its own thread and serves every connection on a
// thread of its own. Used by the ztserver program and, in a thread, by tests.

#include "ServerOptions.h"

#include <QSslCertificate>

#include <memory>

class QThread;

namespace harkel::server {

struct ServerContext;
class Dispatcher;
class Listener;
class Sweeper;

class ZtServer {
public:
    explicit ZtServer(ServerOptions options);
    ~ZtServer();
    ZtServer(const ZtServer &) = delete;
    ZtServer &operator=(const ZtServer &) = delete;

    // Opens the database, loads or creates the certificate, applies the
    // configured faults and starts listening. Throws harkel::Error.
    void start();
    // Stops listening, closes every connection and waits for their threads.
    void stop();

    quint16 port() const { return m_port; }
    QSslCertificate certificate() const;
    Dispatcher &dispatcher();
    ServerContext &context() { return *m_context; }
    int activeConnections() const;

private:
    std::unique_ptr<ServerContext> m_context;
    QThread *m_thread = nullptr;
    Listener *m_listener = nullptr;
    quint16 m_port = 0;
    std::unique_ptr<Sweeper> m_sweeper;
    bool m_started = false; // the database is open
};

} // namespace harkel::server
