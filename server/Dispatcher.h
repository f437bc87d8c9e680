#pragma once

// Turns one request frame into its reply: JSON-RPC checks, the handshake and
// keep-alive, the session check, parameter checks against the shared
// signature table, injected faults, and the method's handler. Methods without
// a handler answer "not implemented". Transport-free, so tests call it
// directly.

#include "rpc/RpcJson.h"
#include "rpc/ServerMethods.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

namespace harkel::server {

struct ServerContext;

// One connection's state. A client may keep its connection from one
// connection cycle to the next: every handshake ($connect, or a request
// carrying its parameters as "session") starts the session afresh
// (startCycle), so nothing of an earlier cycle but the connection is left.
struct Session {
    // Forgets everything of the cycle before: the handshake, the passport
    // and its user, the chosen export table. The client's address stays.
    // What the connection carrying the session gave it stays.
    void startCycle()
    {
        Session fresh;
        fresh.peer = std::move(peer);
        fresh.bind = std::move(bind);
        fresh.restart = std::move(restart);
        fresh.pause = std::move(pause);
        *this = std::move(fresh);
    }

    bool connected = false; // $connect done
    QString appName;
    QString passport;
    bool validated = false; // the passport is bound to a user
    QString userId;
    QString userName;
    QString peer;        // the client's address
    QString exportTable; // the table SetTable4Export chose for dspTable4Export
    QString callToken;   // the token sent beside the request being answered; empty without one
    // Counts the connection against a passport the session is bound to and
    // its user; throws MethodError when either has no room left. Empty
    // where no connection carries the session.
    std::function<void(const QString &passport, const QString &userId)> bind;
    // Puts the connection back in a new one's state at a handshake; false
    // when it has no room as such and is to close. Empty where no
    // connection carries the session.
    std::function<bool()> restart;
    // Waits the milliseconds with the connection idle, so that a newcomer
    // may take its place meanwhile; false when one did or the server stops,
    // and the call is to end unanswered. Empty where no connection carries
    // the session: a plain wait.
    std::function<bool(qint64 ms)> pause;
};

// Sends a callback to the client inside the pending call and returns its
// answer; throws harkel::Error when the client does not answer.
using CallbackSender = std::function<rpc::RpcJson(const rpc::RpcJson &argument)>;

// A server method being answered. Handlers read the parameters, write in-out
// values back into args and set result.
struct MethodCall {
    const rpc::MethodSignature &method;
    rpc::RpcJson args; // array in ordinal order, checked against the signature
    rpc::RpcJson result;
    Session &session;
    ServerContext &context;
    CallbackSender callback;

    QString text(int ordinal) const;
    qint64 integer(int ordinal) const;
    bool boolean(int ordinal) const;
    void set(int ordinal, rpc::RpcJson value) { args[static_cast<size_t>(ordinal)] = std::move(value); }
    void setText(int ordinal, const QString &value) { set(ordinal, rpc::toStd(value)); }
};

// An error a handler raises to answer with a JSON-RPC error of its choice.
class MethodError : public std::runtime_error {
public:
    MethodError(int code, const QString &message)
        : std::runtime_error(message.toStdString()), m_code(code), m_message(message)
    {
    }
    int code() const noexcept { return m_code; }
    const QString &message() const noexcept { return m_message; }

private:
    int m_code;
    QString m_message;
};

using MethodHandler = std::function<void(MethodCall &)>;

// Answers "$dataset.open" for one provider on a validated session: gets the
// request's parameters, returns the dataset (rpc::RpcDataset::toJson form).
using DatasetProvider = std::function<rpc::RpcJson(Session &, ServerContext &, const rpc::RpcJson &params)>;

struct DispatchReply {
    rpc::RpcJson message; // the reply, unless raw is set
    QByteArray raw;       // bytes to send as they stand (an injected malformed reply)
    bool none = false;    // nothing to send
    bool close = false;   // close the connection without a reply
};

class Dispatcher {
public:
    explicit Dispatcher(ServerContext &context) : m_context(context) {}

    // Installs the handler of a server method of the table; throws
    // std::invalid_argument for a name that is not in it.
    void setHandler(const QString &method, MethodHandler handler);
    bool hasHandler(const QString &method) const;
    // Installs a dataset provider; throws std::invalid_argument for a name
    // that is not one of the protocol's providers.
    void setDatasetProvider(const QString &provider, DatasetProvider handler);
    bool hasDatasetProvider(const QString &provider) const;

    DispatchReply handleFrame(Session &session, const QByteArray &payload, const CallbackSender &callback);
    DispatchReply handle(Session &session, const rpc::RpcJson &request, const CallbackSender &callback);

    static rpc::RpcJson errorReply(const rpc::RpcJson &id, int code, const QString &message);

private:
    // The reply to a request that has passed the JSON-RPC checks, after the
    // handshake it carries, if any.
    DispatchReply answer(Session &session, const rpc::RpcJson &id, const QString &method, const rpc::RpcJson &params,
                         const rpc::RpcJson *handshake, const CallbackSender &callback);
    rpc::RpcJson callMethod(Session &session, const rpc::MethodSignature &method, const rpc::RpcJson &params,
                            const CallbackSender &callback, QByteArray &raw);
    rpc::RpcJson connect(Session &session, const rpc::RpcJson &params);
    rpc::RpcJson openDataset(Session &session, const rpc::RpcJson &params);
    rpc::RpcJson setFault(const rpc::RpcJson &params);

    ServerContext &m_context;
    mutable std::mutex m_mutex;
    QHash<QString, MethodHandler> m_handlers;
    QHash<QString, DatasetProvider> m_providers;
};

} // namespace harkel::server
