#include "rpc/RpcJson.h"

namespace harkel::rpc {

QByteArray dumpJson(const RpcJson &value)
{
    const std::string text = value.dump(-1, ' ', false, RpcJson::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

bool nestsDeeperThan(const QByteArray &bytes, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

bool holdsMoreValuesThan(const QByteArray &bytes, qsizetype limit)
{
    qsizetype values = 1;
    if (values > limit)
        return true;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if ((c == ',' || c == '[' || c == '{') && ++values > limit)
            return true;
    }
    return false;
}

bool parseJson(const QByteArray &bytes, RpcJson &value)
{
    if (nestsDeeperThan(bytes, kMaxJsonDepth))
        return false;
    RpcJson parsed = RpcJson::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        return false;
    value = std::move(parsed);
    return true;
}

} // namespace harkel::rpc
