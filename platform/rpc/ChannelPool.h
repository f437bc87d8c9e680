#pragma once

// The connections a client keeps from one connection cycle to the next. A
// cycle takes a kept connection to the same server, made with the same
// pinned certificate and transport account, and starts a fresh session on it
// (a $connect, or the session's parameters carried by its first request);
// the server forgets everything of the cycle before, so the cycle goes on as
// on a new connection (its passport is re-validated, its call sent once).
// Only a connection that turns out dead while the session starts is
// replaced. At the end of the cycle the connection comes back here, unless
// it cannot carry another session.
//
// A kept connection closes after an idle time (a few seconds; the server
// releases its thread), when its thread ends or the application object is
// destroyed; at most a few are kept per server. A socket belongs to the
// thread that made it, so every thread keeps its own connections: the
// program's are the main thread's. The idle ones close by a timer where the
// thread runs an event loop, otherwise on the thread's next use of its pool.

#include "rpc/TcpRpcChannel.h"

#include <QDeadlineTimer>
#include <QString>

#include <memory>
#include <vector>

class QTimer;

namespace harkel::rpc {

// Where a cycle connects: the server, the transport account its $connect
// names, and the channel's options (whether TLS is on and the pinned
// certificate tell connections apart; the time-outs are the caller's).
struct ChannelEndpoint {
    QString host;
    quint16 port = 0;
    QString user;
    QString password;
    TcpRpcChannelOptions options;

    // Connections are kept and handed out by this key.
    QString key() const;
};

class ChannelPool {
public:
    // The calling thread's pool; null once the thread's pool is gone (as the
    // thread ends).
    static ChannelPool *local();

    // How long a connection is kept unused (default kDefaultIdleMs; 0 keeps
    // none), for every thread's pool.
    static void setIdleTimeout(int ms);
    static int idleTimeout();
    static constexpr int kDefaultIdleMs = 5000;
    // Connections kept per key at most.
    static constexpr int kMaxPerKey = 4;

    ~ChannelPool();
    ChannelPool(const ChannelPool &) = delete;
    ChannelPool &operator=(const ChannelPool &) = delete;

    // How a kept connection starts its fresh session: with a $connect round
    // trip (a new connection always does), or with its next request, when
    // that request may be sent twice (TcpRpcChannel::startSessionWithNextRequest).
    enum class SessionStart { Connect, WithNextRequest };

    // A channel to the endpoint with a fresh session for the endpoint's
    // account, appName and context: a kept one that is still alive, else a
    // new one with its $connect done. A kept one found gone at its $connect
    // (RpcConnectionLostError) is closed and the next tried; any other
    // failure of that $connect is thrown. Throws what TcpRpcChannel::open and
    // IRpcChannel::connectSession throw for a new connection.
    std::unique_ptr<TcpRpcChannel> acquire(const ChannelEndpoint &endpoint, const QString &appName,
                                           const QString &context, SessionStart start = SessionStart::Connect);
    // A new connection to the endpoint with its $connect done, to be kept
    // by the pool at its end. Throws what TcpRpcChannel::open and
    // IRpcChannel::connectSession throw.
    static std::unique_ptr<TcpRpcChannel> connectNew(const ChannelEndpoint &endpoint, const QString &appName,
                                                     const QString &context);
    // Takes a channel acquire gave back at the end of its cycle. It is
    // closed instead when it cannot carry another session or its endpoint
    // holds kMaxPerKey already.
    void release(std::unique_ptr<TcpRpcChannel> channel);
    // Closes every kept connection.
    void clear();
    // The connections kept now (idle ones not yet closed included).
    int size() const { return static_cast<int>(m_kept.size()); }

private:
    ChannelPool() = default;

    struct Kept {
        QString key;
        std::unique_ptr<TcpRpcChannel> channel;
        QDeadlineTimer expiry;
    };

    // Closes the connections whose idle time is over; sets the timer for the
    // next one.
    void closeIdle();
    void scheduleIdleClose();
    // Makes sure the pool is emptied while the application object is still
    // there, when this is its thread.
    void closeBeforeApplicationEnds();

    std::vector<Kept> m_kept; // oldest first
    std::unique_ptr<QTimer> m_timer;
    bool m_closesWithApplication = false;
};

} // namespace harkel::rpc
