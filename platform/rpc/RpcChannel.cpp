/*
 * Builds the shared calls of IRpcChannel on its one virtual request. call names a server-class
 * method and checks the reply's shape, while connectSession, ping and openDataset send the
 * $connect, $ping and $dataset.open requests. requestMessage gives implementations the JSON-RPC
 * envelope they send, with the call token while one is set. RpcDataset converts to and from its
 * wire form, and reply checks fail through throwUnreadableReply.
 */
#include "rpc/RpcChannel.h"

#include "rpc/RpcErrors.h"
#include "rpc/ServerMethods.h"

namespace harkel::rpc {

RpcCallResult IRpcChannel::call(const QString &method, const RpcJson &params, const RpcCallback &onCallback)
{
    // The method goes out qualified by the server class, so "Open" is requested as
    // serverClassName() + ".Open".
    const RpcJson result = request(serverClassName() + QLatin1Char('.') + method, params, onCallback);
    // throwUnreadableReply never returns, so the reads below only see an object with "return" and
    // an "io" array.
    if (!result.is_object() || !result.contains("return") || !result.contains("io") || !result.at("io").is_array())
        throwUnreadableReply(QStringLiteral("the reply of %1 lacks \"return\" or \"io\"").arg(method),
                             dumpJson(result));
    RpcCallResult out;
    out.returnValue = result.at("return");
    // The values are copied in the array's order, which is the ordinal order of the in-out
    // parameters.
    for (const RpcJson &v : result.at("io"))
        out.io.push_back(v);
    return out;
}

RpcJson IRpcChannel::connectSession(const QString &user, const QString &password, const QString &appName,
                                    const QString &context)
{
    // The account's password travels as a plain parameter of this request, beside the protocol
    // version.
    return request(QStringLiteral("$connect"), RpcJson{{"protocol", kProtocolVersion},
                                                       {"context", toStd(context)},
                                                       {"user", toStd(user)},
                                                       {"password", toStd(password)},
                                                       {"appName", toStd(appName)}});
}

void IRpcChannel::ping()
{
    request(QStringLiteral("$ping"), RpcJson::object());
}

RpcDataset IRpcChannel::openDataset(const QString &provider, const RpcJson &params)
{
    return RpcDataset::fromJson(
        request(QStringLiteral("$dataset.open"), RpcJson{{"provider", toStd(provider)}, {"params", params}}));
}

RpcJson IRpcChannel::requestMessage(qint64 id, const QString &method, const RpcJson &params) const
{
    RpcJson message{{"jsonrpc", "2.0"}, {"id", id}, {"method", toStd(method)}, {"params", params}};
    // The member is added only for a non-empty token, so after CallTokenScope ends no "token" is
    // sent.
    if (!m_callToken.isEmpty())
        message["token"] = toStd(m_callToken);
    return message;
}

RpcJson RpcDataset::toJson() const
{
    RpcJson f = RpcJson::array();
    for (const RpcField &field : fields)
        f.push_back({{"name", toStd(field.name)}, {"type", toStd(field.type)}, {"size", field.size}});
    RpcJson r = RpcJson::array();
    for (const auto &row : rows)
        r.push_back(RpcJson(row));
    return {{"fields", std::move(f)}, {"rows", std::move(r)}};
}

RpcDataset RpcDataset::fromJson(const RpcJson &json)
{
    // Once this check passes, the loops below read "fields" and "rows" with at().
    if (!fitsWireType(WireType::Dataset, json))
        throwUnreadableReply(QStringLiteral("not a dataset"), dumpJson(json));
    RpcDataset out;
    for (const RpcJson &f : json.at("fields")) {
        if (!f.is_object() || !f.contains("name") || !f.at("name").is_string() || !f.contains("type") ||
            !f.at("type").is_string() || !f.contains("size") || !fitsWireType(WireType::I64, f.at("size")))
            throwUnreadableReply(QStringLiteral("a dataset field needs name, type and size"), dumpJson(f));
        out.fields.push_back({fromStd(f.at("name").get<std::string>()), fromStd(f.at("type").get<std::string>()),
                              f.at("size").get<qint64>()});
    }
    for (const RpcJson &r : json.at("rows")) {
        // Each row needs exactly one value per field: with three fields, a row of two values
        // throws.
        if (!r.is_array() || r.size() != out.fields.size())
            throwUnreadableReply(QStringLiteral("a dataset row does not match its fields"), dumpJson(r));
        // Row values are taken as they are, not checked against their field's type.
        out.rows.emplace_back(r.begin(), r.end());
    }
    return out;
}

} // namespace harkel::rpc
