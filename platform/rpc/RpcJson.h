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

// How deep arrays and objects may nest in what is read. Copying, comparing
// and writing a value recurse once per level, so deeper input could exhaust
// the stack; the protocol's own messages stay within a handful of levels.
constexpr int kMaxJsonDepth = 256;

// Whether arrays and objects in the text open more than limit levels deep
// (brackets inside strings do not count). Does not check that the text is JSON.
bool nestsDeeperThan(const QByteArray &bytes, int limit);

// Whether the text holds more than limit values: counted from the commas
// and opening brackets outside strings, so without building anything.
// Does not check that the text is JSON.
bool holdsMoreValuesThan(const QByteArray &bytes, qsizetype limit);

// Parses the bytes; false (value untouched) when they are not one JSON value
// or nest deeper than kMaxJsonDepth.
bool parseJson(const QByteArray &bytes, RpcJson &value);

} // namespace harkel::rpc
