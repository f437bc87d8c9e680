#pragma once

// The exceptions of the wire protocol and the error codes that travel in
// JSON-RPC error replies.

#include "variant/Error.h"

namespace harkel::rpc {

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

} // namespace harkel::rpc
