#include "rpc/RpcJson.h"

namespace harkel::rpc {

QByteArray dumpJson(const RpcJson &value)
{
    const std::string text = value.dump(-1, ' ', false, RpcJson::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

bool parseJson(const QByteArray &bytes, RpcJson &value)
{
    RpcJson parsed = RpcJson::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        return false;
    value = std::move(parsed);
    return true;
}

} // namespace harkel::rpc
