/*
 * Implements the client side of the server's remote methods. toWire overloads turn argument types
 * into JSON values. fromWire overloads check that a reply value has the expected shape before
 * converting it, and throw an unreadable-reply error through misfit otherwise. checkReply checks a
 * reply's in-out count and that a method without a result returned null. The macros at the end
 * expand the method list HARKEL_ZT_SERVER_METHODS into one member definition per method; each
 * forwards the method's number and its wrapped parameters to Call.
 */
#include "core/ZTServerMethodsClient.h"

#include "rpc/RpcErrors.h"

#include <limits>

namespace harkel {

namespace proxy {

using rpc::fromStd;
using rpc::RpcJson;
using rpc::toStd;

namespace {

[[noreturn]] void misfit(const char *expected, const RpcJson &v)
{
    // The error names the kind of value expected and carries a dump of the value received.
    rpc::throwUnreadableReply(QStringLiteral("expected a %1 value").arg(QLatin1String(expected)), rpc::dumpJson(v));
}

} // namespace

RpcJson toWire(const QString &v)
{
    return toStd(v);
}
RpcJson toWire(qint32 v)
{
    // 32-bit values are widened, so every integer goes on the wire as a 64-bit one.
    return static_cast<std::int64_t>(v);
}
RpcJson toWire(qint64 v)
{
    return static_cast<std::int64_t>(v);
}
RpcJson toWire(bool v)
{
    return v;
}
RpcJson toWire(const QByteArray &v)
{
    // Byte arrays travel as base64 text; the fromWire overload for QByteArray decodes them.
    const QByteArray b64 = v.toBase64();
    return std::string(b64.constData(), static_cast<size_t>(b64.size()));
}
RpcJson toWire(const rpc::RpcDataset &v)
{
    return v.toJson();
}
RpcJson toWire(const RpcJson &v)
{
    return v;
}

void fromWire(const RpcJson &v, QString &out)
{
    if (!v.is_string())
        misfit("text", v);
    out = fromStd(v.get<std::string>());
}
void fromWire(const RpcJson &v, qint32 &out)
{
    if (!rpc::fitsWireType(rpc::WireType::I32, v))
        misfit("32-bit integer", v);
    // The value is narrowed only after fitsWireType has accepted it as I32.
    out = static_cast<qint32>(v.get<std::int64_t>());
}
void fromWire(const RpcJson &v, qint64 &out)
{
    if (!rpc::fitsWireType(rpc::WireType::I64, v))
        misfit("64-bit integer", v);
    out = v.get<std::int64_t>();
}
void fromWire(const RpcJson &v, bool &out)
{
    if (!v.is_boolean())
        misfit("Boolean", v);
    out = v.get<bool>();
}
void fromWire(const RpcJson &v, QByteArray &out)
{
    if (!rpc::fitsWireType(rpc::WireType::Stream, v))
        misfit("base64 stream", v);
    // The Stream check above ensures the value is a string before a reference to it is taken.
    const std::string &text = v.get_ref<const std::string &>();
    out = QByteArray::fromBase64(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

void checkReply(const rpc::MethodSignature &method, const rpc::RpcCallResult &reply)
{
    // The reply needs one io entry per in-out parameter. For two InOut parameters and one entry,
    // the error reads "1 in-out values for NAME, expected 2".
    if (reply.io.size() != static_cast<size_t>(method.inOutCount()))
        rpc::throwUnreadableReply(
            QStringLiteral("%1 in-out values for %2, expected %3")
                .arg(QString::number(reply.io.size()), method.name, QString::number(method.inOutCount())));
    // A method without a result must reply with null.
    if (method.result == rpc::WireType::None && !reply.returnValue.is_null())
        rpc::throwUnreadableReply(QStringLiteral("%1 has no result").arg(method.name),
                                  rpc::dumpJson(reply.returnValue));
}

} // namespace proxy

// Each parameter becomes a tuple (direction, type, name); a for-each over the
// tuples writes both the parameter list and the argument list of the call.
#define HARKEL_PARENS ()
// Each level rescans its argument four more times. Each rescan moves the for-each on by one tuple,
// so these levels cap how many parameters a method may have.
#define HARKEL_EXPAND(...) HARKEL_EXPAND3(HARKEL_EXPAND3(HARKEL_EXPAND3(HARKEL_EXPAND3(__VA_ARGS__))))
#define HARKEL_EXPAND3(...) HARKEL_EXPAND2(HARKEL_EXPAND2(HARKEL_EXPAND2(HARKEL_EXPAND2(__VA_ARGS__))))
#define HARKEL_EXPAND2(...) HARKEL_EXPAND1(HARKEL_EXPAND1(HARKEL_EXPAND1(HARKEL_EXPAND1(__VA_ARGS__))))
#define HARKEL_EXPAND1(...) __VA_ARGS__
#define HARKEL_FOR_EACH(macro, ...) __VA_OPT__(HARKEL_EXPAND(HARKEL_FOR_EACH_HELPER(macro, __VA_ARGS__)))
// The macro is applied to the first tuple, and the call on the rest is left as
// HARKEL_FOR_EACH_AGAIN followed by the unexpanded parentheses. The recursion therefore happens on
// the next rescan and is not blocked as self-reference. The results are separated by commas.
#define HARKEL_FOR_EACH_HELPER(macro, a1, ...)                                                                         \
    macro a1 __VA_OPT__(, HARKEL_FOR_EACH_AGAIN HARKEL_PARENS(macro, __VA_ARGS__))
#define HARKEL_FOR_EACH_AGAIN() HARKEL_FOR_EACH_HELPER

// The method list wraps each parameter in one of these. The tuple's first element then picks
// DECL_In or DECL_InOut by token pasting.
#define HARKEL_PROXY_TUPLE_IN(T, N) (In, T, N)
#define HARKEL_PROXY_TUPLE_IO(T, N) (InOut, T, N)
#define HARKEL_PROXY_DECL(D, T, N) HARKEL_PROXY_DECL_##D(T, N)
#define HARKEL_PROXY_DECL_In(T, N) const proxy::Cpp<rpc::WireType::T>::type &N
// In-out parameters are taken by plain reference, the only form through which a value can come
// back to the caller.
#define HARKEL_PROXY_DECL_InOut(T, N) proxy::Cpp<rpc::WireType::T>::type &N
// Each argument is wrapped, brace-initialised from its name, in proxy::In or proxy::InOut for its
// wire type.
#define HARKEL_PROXY_ARG(D, T, N)                                                                                      \
    proxy::D<rpc::WireType::T>                                                                                         \
    {                                                                                                                  \
        N                                                                                                              \
    }
// NUM is passed to Call ahead of the arguments. The return type is the C++ type that Cpp maps to
// the result wire type R.
#define HARKEL_PROXY_DEF(NUM, NAME, R, ...)                                                                            \
    proxy::Cpp<rpc::WireType::R>::type TZTServerMethodsClient::NAME(HARKEL_FOR_EACH(HARKEL_PROXY_DECL, __VA_ARGS__))   \
    {                                                                                                                  \
        return Call<rpc::WireType::R>(NUM __VA_OPT__(, HARKEL_FOR_EACH(HARKEL_PROXY_ARG, __VA_ARGS__)));               \
    }

// Defines one member function for each method of the list.
HARKEL_ZT_SERVER_METHODS(HARKEL_PROXY_DEF, HARKEL_PROXY_TUPLE_IN, HARKEL_PROXY_TUPLE_IO)

} // namespace harkel
