/*
 * Turns RpcJson values into compact bytes and back. Before nlohmann's recursive parser sees the
 * bytes, parseJson scans the text and refuses nesting that is too deep. anyOutsideStrings is the
 * one scanner behind both the depth test and the value-count test.
 */
#include "rpc/RpcJson.h"

namespace harkel::rpc {

QByteArray dumpJson(const RpcJson &value)
{
    // An indent of -1 gives compact text. The replace handler swaps invalid UTF-8 for a
    // replacement character instead of throwing.
    const std::string text = value.dump(-1, ' ', false, RpcJson::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {

// Hands visit every byte of the JSON text outside its strings (their quotes
// included in neither); true as soon as visit says so.
template <typename Visit>
bool anyOutsideStrings(const QByteArray &bytes, Visit visit)
{
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            // Escapes are tracked so that \" inside a string does not end it.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (visit(c)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool nestsDeeperThan(const QByteArray &bytes, int limit)
{
    int depth = 0;
    return anyOutsideStrings(bytes, [&](char c) {
        // Example: "[[1]]" with limit 1 gives depth 2 at the second '[', which answers true.
        if (c == '[' || c == '{')
            return ++depth > limit;
        if (c == ']' || c == '}')
            --depth;
        return false;
    });
}

bool holdsMoreValuesThan(const QByteArray &bytes, qsizetype limit)
{
    // The count starts at 1 for the top-level value. Example: "[1,2]" counts 1, then 2 at '[',
    // then 3 at ',' for the array and its two members. A limit below 1 answers true at once.
    qsizetype values = 1;
    return values > limit ||
           anyOutsideStrings(bytes, [&](char c) { return (c == ',' || c == '[' || c == '{') && ++values > limit; });
}

bool parseJson(const QByteArray &bytes, RpcJson &value)
{
    if (nestsDeeperThan(bytes, kMaxJsonDepth))
        return false;
    // With exceptions off, malformed input yields a discarded value instead of throwing. The depth
    // check above runs first so the parser never recurses past kMaxJsonDepth.
    RpcJson parsed = RpcJson::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        return false;
    // value is assigned only on success, so callers keep their old value on false.
    value = std::move(parsed);
    return true;
}

} // namespace harkel::rpc
