#pragma once

// The channel to the application server: one request at a time, answered
// synchronously. Implementations: TcpRpcChannel (TLS over TCP) and, in tests,
// fakes.

#include "rpc/RpcJson.h"

#include <QString>

#include <functional>
#include <vector>

namespace harkel::rpc {

// Answers a server callback that arrives while a call is pending: gets the
// callback's argument, returns the answer sent back to the server.
using RpcCallback = std::function<RpcJson(const RpcJson &argument)>;

// The outcome of a server-method call: its result (null without one) and the
// values of its in-out parameters in ordinal order.
struct RpcCallResult {
    RpcJson returnValue;
    std::vector<RpcJson> io;
};

// A dataset as it crosses the wire: field definitions and rows of values.
struct RpcField {
    QString name;
    QString type;
    qint64 size = 0;
};

struct RpcDataset {
    std::vector<RpcField> fields;
    std::vector<std::vector<RpcJson>> rows;

    RpcJson toJson() const;
    // Throws RpcProtocolError when the value is not a dataset.
    static RpcDataset fromJson(const RpcJson &json);
};

class IRpcChannel {
public:
    virtual ~IRpcChannel() = default;

    // Sends one JSON-RPC request and returns its result. Callbacks that the
    // server sends meanwhile go to onCallback (refused when it is empty).
    // Throws RpcServerError for an error reply, RpcConnectionError (and its
    // kinds) when the channel fails.
    virtual RpcJson request(const QString &method, const RpcJson &params, const RpcCallback &onCallback = {}) = 0;

    // Calls the server method "TZTServerMethods.<method>" with its parameters
    // in ordinal order.
    RpcCallResult call(const QString &method, const RpcJson &params, const RpcCallback &onCallback = {});

    // Handshake and keep-alive.
    RpcJson connectSession(const QString &user, const QString &password, const QString &appName,
                           const QString &context = {});
    void ping();

    // Opens one of the server's dataset providers.
    RpcDataset openDataset(const QString &provider, const RpcJson &params = RpcJson::object());

    // A token sent beside the parameters of the requests made while it is
    // set (the request's member "token"), so that the server can tell a call
    // sent again after its reply was lost from a new one. Empty: none.
    void setCallToken(const QString &token) { m_callToken = token; }
    const QString &callToken() const { return m_callToken; }

protected:
    // The JSON-RPC request object of a call, with the call token when one is
    // set.
    RpcJson requestMessage(qint64 id, const QString &method, const RpcJson &params) const;

private:
    QString m_callToken;
};

// Sets a channel's call token for the life of the scope.
class CallTokenScope {
public:
    CallTokenScope(IRpcChannel &channel, const QString &token) : m_channel(channel) { channel.setCallToken(token); }
    ~CallTokenScope() { m_channel.setCallToken({}); }
    CallTokenScope(const CallTokenScope &) = delete;
    CallTokenScope &operator=(const CallTokenScope &) = delete;

private:
    IRpcChannel &m_channel;
};

// The longest call token a server takes.
constexpr int kMaxCallTokenLength = 64;

// The protocol version sent with $connect.
constexpr int kProtocolVersion = 1;

} // namespace harkel::rpc
