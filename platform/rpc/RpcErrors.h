#pragma once

// The exceptions of the wire protocol and the error codes that travel in
// JSON-RPC error replies.

#include "variant/Error.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QLoggingCategory>

namespace harkel::rpc {

// The wire protocol's log. What made a reply unreadable, and the reply
// itself, are written here; the user is only told that it could not be read.
Q_DECLARE_LOGGING_CATEGORY(lcRpc)

namespace ErrorCode {
constexpr int ParseError = -32700;     // the frame is not JSON
constexpr int InvalidRequest = -32600; // not a JSON-RPC request, or a refused frame
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602; // wrong parameter count or type
constexpr int InternalError = -32603;
constexpr int ServerError = -32000;    // the method raised an error
constexpr int NotImplemented = -32001; // the server does not offer this method yet
constexpr int NotValidated = -32002;   // the session holds no valid passport
constexpr int NotConnected = -32003;   // no $connect handshake yet
constexpr int NotAdmitted = -32004;    // $connect named another transport account than the server's
} // namespace ErrorCode

class RpcError : public Error {
public:
    using Error::Error;
};

// The server answered with an error; its code and message are kept.
class RpcServerError : public RpcError {
public:
    RpcServerError(int code, const QString &message) : RpcError(message), m_code(code) {}
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// The connection could not be made, was lost, or timed out. The channel is
// closed afterwards.
class RpcConnectionError : public RpcError {
public:
    using RpcError::RpcError;
};

// The connection was found closed or reset by the other end (or no longer
// open) while a request was sent or its reply awaited. Only this failure
// means that a kept connection was gone before its new session began.
class RpcConnectionLostError : public RpcConnectionError {
public:
    using RpcConnectionError::RpcConnectionError;
};

// A kept connection turned out gone as its new session began, and no new
// connection could be made in its place; the message says why.
class RpcReconnectError : public RpcConnectionError {
public:
    using RpcConnectionError::RpcConnectionError;
};

// The call did not finish within its time-out.
class RpcTimeoutError : public RpcConnectionError {
public:
    using RpcConnectionError::RpcConnectionError;
};

// The server's reply could not be read: not JSON, not a JSON-RPC reply, or
// values that do not fit the method's signature.
class RpcProtocolError : public RpcConnectionError {
public:
    using RpcConnectionError::RpcConnectionError;
};

// The text a user sees for a reply that could not be read.
QString unreadableReplyText();

// Writes what was wrong with a reply and (the start of) the reply to the log,
// then throws RpcProtocolError with unreadableReplyText().
[[noreturn]] void throwUnreadableReply(const QString &detail, const QByteArray &reply = {});

// The Persian sentence for the socket and TLS errors a user meets most:
// refused, timed out, host not found, closed by the server and a failed
// handshake; empty for the others.
QString socketErrorSentence(QAbstractSocket::SocketError error);

// "<what>: <sentence> (<platform's text>)"; without a sentence for the error,
// "<what>: <platform's text>".
QString socketFailureText(const QString &what, QAbstractSocket::SocketError error, const QString &platformText);

// The text of a server error that came without one of its own.
QString serverErrorWithoutText(int code);

} // namespace harkel::rpc
