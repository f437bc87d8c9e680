#pragma once

// The client-side proxy of the application server's class: one typed method
// per server method, generated from the shared signature table. Each call
// sends the parameters in ordinal order over the channel, writes the in-out
// values back into the caller's variables and returns the result. It adds no
// logic of its own and catches nothing: server errors and connection errors
// reach the caller as exceptions (rpc::RpcServerError, rpc::RpcConnectionError).
// Every integer crosses the wire as a 64-bit JSON integer.

#include "rpc/RpcChannel.h"
#include "rpc/ServerMethodTable.h"
#include "rpc/ServerMethods.h"

#include <QByteArray>
#include <QString>

#include <type_traits>

namespace harkel {

namespace proxy {

using rpc::WireType;

template <WireType T>
struct Cpp;
template <>
struct Cpp<WireType::S> {
    using type = QString;
};
template <>
struct Cpp<WireType::I32> {
    using type = qint32;
};
template <>
struct Cpp<WireType::I64> {
    using type = qint64;
};
template <>
struct Cpp<WireType::B> {
    using type = bool;
};
template <>
struct Cpp<WireType::Stream> {
    using type = QByteArray;
};
template <>
struct Cpp<WireType::Callback> {
    using type = rpc::RpcCallback;
};
template <>
struct Cpp<WireType::Dataset> {
    using type = rpc::RpcDataset;
};
template <>
struct Cpp<WireType::Object> {
    using type = rpc::RpcJson; // null when absent
};
template <>
struct Cpp<WireType::None> {
    using type = void;
};

template <WireType T>
struct In {
    const typename Cpp<T>::type &value;
};
template <WireType T>
struct InOut {
    typename Cpp<T>::type &value;
};
template <typename A>
struct IsInOut : std::false_type {
};
template <WireType T>
struct IsInOut<InOut<T>> : std::true_type {
};

rpc::RpcJson toWire(const QString &v);
rpc::RpcJson toWire(qint32 v);
rpc::RpcJson toWire(qint64 v);
rpc::RpcJson toWire(bool v);
rpc::RpcJson toWire(const QByteArray &v);
rpc::RpcJson toWire(const rpc::RpcDataset &v);
rpc::RpcJson toWire(const rpc::RpcJson &v);

// Read a reply value; throw rpc::RpcProtocolError when it does not fit.
void fromWire(const rpc::RpcJson &v, QString &out);
void fromWire(const rpc::RpcJson &v, qint32 &out);
void fromWire(const rpc::RpcJson &v, qint64 &out);
void fromWire(const rpc::RpcJson &v, bool &out);
void fromWire(const rpc::RpcJson &v, QByteArray &out);

void checkReply(const rpc::MethodSignature &method, const rpc::RpcCallResult &reply);

} // namespace proxy

class TZTServerMethodsClient {
public:
    // The channel must be open and stay so while the proxy is used.
    explicit TZTServerMethodsClient(rpc::IRpcChannel &channel) : FChannel(channel) {}

#define HARKEL_PROXY_IN(T, N) const proxy::Cpp<rpc::WireType::T>::type &N
#define HARKEL_PROXY_IO(T, N) proxy::Cpp<rpc::WireType::T>::type &N
#define HARKEL_PROXY_DECL(NUM, NAME, R, ...) proxy::Cpp<rpc::WireType::R>::type NAME(__VA_ARGS__);
    HARKEL_ZT_SERVER_METHODS(HARKEL_PROXY_DECL, HARKEL_PROXY_IN, HARKEL_PROXY_IO)
#undef HARKEL_PROXY_DECL
#undef HARKEL_PROXY_IN
#undef HARKEL_PROXY_IO

private:
    template <rpc::WireType R, typename... Args>
    typename proxy::Cpp<R>::type Call(int number, Args... args);

    rpc::IRpcChannel &FChannel;
};

template <rpc::WireType R, typename... Args>
typename proxy::Cpp<R>::type TZTServerMethodsClient::Call(int number, Args... args)
{
    const rpc::MethodSignature &method = rpc::serverMethod(number);
    rpc::RpcJson params = rpc::RpcJson::array();
    rpc::RpcCallback onCallback;
    auto put = [&](const auto &arg) {
        using A = std::decay_t<decltype(arg)>;
        if constexpr (std::is_same_v<A, proxy::In<rpc::WireType::Callback>>) {
            onCallback = arg.value;
            params.push_back(arg.value ? rpc::RpcJson(true) : rpc::RpcJson());
        } else {
            params.push_back(proxy::toWire(arg.value));
        }
    };
    (put(args), ...);
    (void)put;

    const rpc::RpcCallResult reply = FChannel.call(method.name, params, onCallback);
    proxy::checkReply(method, reply);

    size_t io = 0;
    auto take = [&](auto &arg) {
        if constexpr (proxy::IsInOut<std::decay_t<decltype(arg)>>::value)
            proxy::fromWire(reply.io.at(io++), arg.value);
    };
    (take(args), ...);
    (void)take;

    if constexpr (R != rpc::WireType::None) {
        typename proxy::Cpp<R>::type result{};
        proxy::fromWire(reply.returnValue, result);
        return result;
    }
}

} // namespace harkel
