#pragma once

// The channel over TCP, with TLS unless switched off. Blocking: every call
// waits on the socket in the calling thread, bounded by a per-call time-out,
// and answers server callbacks from the same read loop. Without a pinned
// certificate the server is not authenticated (the traffic is still
// encrypted). Any failure of the connection closes the channel.
//
// With a session cache the channel offers the TLS session of the last
// connection to the same server (and the same pinned certificate), so that a
// reconnecting client resumes it instead of doing a full handshake. A session
// is kept only from a connection whose server passed the certificate check,
// and a resumed session carries the certificate of that check.

#include "rpc/RpcChannel.h"
#include "rpc/RpcFrame.h"

#include <QSslCertificate>

#include <QHash>

#include <memory>
#include <mutex>
#include <optional>

class QSslSocket;

namespace harkel::rpc {

// The TLS sessions of earlier connections, by server. Shared by the channels
// of one client; safe to use from several threads.
class TlsSessionCache {
public:
    QByteArray session(const QString &key) const;
    void store(const QString &key, const QByteArray &session);
    void forget(const QString &key);

private:
    mutable std::mutex m_mutex;
    QHash<QString, QByteArray> m_sessions;
};

struct TcpRpcChannelOptions {
    bool tls = true;
    QSslCertificate pinnedCertificate;             // null: accept any server certificate
    std::shared_ptr<TlsSessionCache> sessionCache; // null: a full handshake on every connection
    int connectTimeoutMs = 10000;
    int callTimeoutMs = 30000;
};

class TcpRpcChannel : public IRpcChannel {
public:
    TcpRpcChannel();
    explicit TcpRpcChannel(TcpRpcChannelOptions options);
    ~TcpRpcChannel() override;
    TcpRpcChannel(const TcpRpcChannel &) = delete;
    TcpRpcChannel &operator=(const TcpRpcChannel &) = delete;

    // Connects (and completes the TLS handshake). Throws RpcConnectionError.
    void open(const QString &host, quint16 port);
    void close();
    bool isOpen() const;
    // Whether the channel can carry another session: open, no call cut
    // short, and nothing from the server since the last reply (not even its
    // closing). Looks at the socket without waiting.
    bool isReusable();

    void setCallTimeout(int ms) { m_options.callTimeoutMs = ms; }
    // Where ChannelPool keeps the channel between cycles (its endpoint's key).
    void setPoolKey(const QString &key) { m_poolKey = key; }
    const QString &poolKey() const { return m_poolKey; }
    int callTimeout() const { return m_options.callTimeoutMs; }

    RpcJson request(const QString &method, const RpcJson &params, const RpcCallback &onCallback = {}) override;

    // Starts a fresh session on this open channel with its next request
    // instead of a $connect round trip of its own: that request carries the
    // handshake's parameters as its member "session", which the server takes
    // as a $connect just before it. For a kept connection whose next request
    // may be sent twice (the cycle's re-validation): when the connection
    // turns out lost at that request (RpcConnectionLostError: not timed out,
    // no unreadable reply), the channel connects anew, with $connect, and
    // sends the request once more; RpcReconnectError when no new connection
    // is made.
    void startSessionWithNextRequest(const QString &user, const QString &password, const QString &appName,
                                     const QString &context = {});

private:
    RpcJson send(const QString &method, const RpcJson &params, const RpcCallback &onCallback, const RpcJson *session);
    // What a failure throws: RpcConnectionError, RpcConnectionLostError or
    // RpcTimeoutError.
    enum class Failure { NotConnected, Lost, TimedOut };
    // Closes the channel and throws the failure's error with message.
    [[noreturn]] void fail(const QString &message, Failure failure = Failure::NotConnected);
    // Fails with what, the Persian sentence for the socket's error and the
    // platform's text of it.
    [[noreturn]] void failOnSocket(const QString &what, Failure failure = Failure::NotConnected);
    // The message as a frame; throws RpcError when it is too long to send.
    static QByteArray frameOf(const RpcJson &message);
    void writeFrame(const QByteArray &frame, qint64 deadlineMs);
    void answerCallback(const RpcJson &message, const RpcCallback &onCallback, qint64 deadlineMs);
    // Keeps the connection's session, once the server has been checked.
    void keepSession();

    TcpRpcChannelOptions m_options;
    std::unique_ptr<QSslSocket> m_socket;
    FrameReader m_reader;
    qint64 m_nextId = 1;
    bool m_inCall = false; // a request is out and its reply not yet read
    QString m_host;
    quint16 m_port = 0;
    QString m_poolKey;
    std::optional<RpcJson> m_pendingSession; // the $connect parameters the next request carries
    QString m_sessionKey;                    // set once the server has passed the check
};

} // namespace harkel::rpc
