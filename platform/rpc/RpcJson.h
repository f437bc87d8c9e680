#pragma once

// JSON values of the wire protocol and their conversion to and from bytes.
// nlohmann-json keeps integer and fraction literals apart, so 64-bit integers
// cross exactly.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

namespace harkel::rpc {

using RpcJson = nlohmann::ordered_json;

inline std::string toStd(const QString &text)
{
    return text.toStdString();
}

inline QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

// Compact UTF-8 text of the value; invalid UTF-8 inside strings is replaced.
QByteArray dumpJson(const RpcJson &value);

// Parses the bytes; false (value untouched) when they are not one JSON value.
bool parseJson(const QByteArray &bytes, RpcJson &value);

} // namespace harkel::rpc
