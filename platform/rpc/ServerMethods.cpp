/*
 * Builds the method signature table once, from the HARKEL_ZT_SERVER_METHODS list, and answers
 * lookups by name or number. It also flattens the table into per-parameter rows and checks JSON
 * values against wire types. The table lives in a function-local static, so the span and pointers
 * handed out stay valid after the first call, and its initialisation is done once even across
 * threads. The base64 check mirrors what decoding with aborting on errors accepts, without
 * decoding.
 */
#include "rpc/ServerMethods.h"

#include "rpc/ServerMethodTable.h"

#include <limits>

namespace harkel::rpc {

QString serverClassName()
{
    return QStringLiteral("TZTServerMethods");
}

QString MethodSignature::wireName() const
{
    return serverClassName() + QLatin1Char('.') + name;
}

int MethodSignature::inOutCount() const
{
    int count = 0;
    for (const ParamSignature &p : params)
        count += p.direction == Direction::InOut ? 1 : 0;
    return count;
}

namespace {

std::vector<MethodSignature> buildTable()
{
    std::vector<MethodSignature> table;
    // The list holds 84 rows, numbered 1 to 84 in order.
    table.reserve(84);
    // Ordinals are numbered from 0 in listed order, and the result later takes the next one.
    // Example: DeleteDoc has three parameters at ordinals 0 to 2, so its result sits at 3.
    auto add = [&table](int number, const char *name, WireType result, std::vector<ParamSignature> params) {
        for (size_t i = 0; i < params.size(); ++i)
            params[i].ordinal = static_cast<int>(i);
        table.push_back({number, QString::fromLatin1(name), result, std::move(params)});
    };
#define HARKEL_ROW_IN(T, N) ParamSignature{0, QStringLiteral(#N), WireType::T, Direction::In}
#define HARKEL_ROW_IO(T, N)                                                                                            \
    ParamSignature                                                                                                     \
    {                                                                                                                  \
        0, QStringLiteral(#N), WireType::T, Direction::InOut                                                           \
    }
// Each X row becomes one add call. A row with no parameters, such as GetOrganizationLogo, expands
// to an empty initialiser list.
#define HARKEL_ROW(NUM, NAME, R, ...) add(NUM, #NAME, WireType::R, {__VA_ARGS__});
    HARKEL_ZT_SERVER_METHODS(HARKEL_ROW, HARKEL_ROW_IN, HARKEL_ROW_IO)
#undef HARKEL_ROW
#undef HARKEL_ROW_IN
#undef HARKEL_ROW_IO
    return table;
}

const std::vector<MethodSignature> &table()
{
    static const std::vector<MethodSignature> t = buildTable();
    return t;
}

} // namespace

std::span<const MethodSignature> serverMethods()
{
    return table();
}

const MethodSignature *findServerMethod(const QString &name)
{
    // Matching is exact and case-sensitive, and the class prefix is optional. The search is linear
    // over the table.
    QStringView bare(name);
    const QString prefix = serverClassName() + QLatin1Char('.');
    if (bare.startsWith(prefix))
        bare = bare.mid(prefix.size());
    for (const MethodSignature &m : table()) {
        if (m.name == bare)
            return &m;
    }
    return nullptr;
}

const MethodSignature &serverMethod(int number)
{
    // number is 1-based and relies on each row's number equalling its position. 0, or anything
    // above the table size, makes at() throw std::out_of_range.
    return table().at(static_cast<size_t>(number - 1));
}

std::vector<SignatureRow> signatureRows()
{
    std::vector<SignatureRow> rows;
    for (const MethodSignature &m : table()) {
        for (const ParamSignature &p : m.params)
            rows.push_back({m.name, p.ordinal, false, p.type, p.direction});
        if (m.result != WireType::None)
            rows.push_back({m.name, m.resultOrdinal(), true, m.result, Direction::Result});
    }
    return rows;
}

QString wireTypeName(WireType type)
{
    switch (type) {
    case WireType::None:
        return QStringLiteral("None");
    case WireType::S:
        return QStringLiteral("S");
    case WireType::I32:
        return QStringLiteral("I32");
    case WireType::I64:
        return QStringLiteral("I64");
    case WireType::B:
        return QStringLiteral("B");
    case WireType::Stream:
        return QStringLiteral("Stream");
    case WireType::Callback:
        return QStringLiteral("Callback");
    case WireType::Dataset:
        return QStringLiteral("Dataset");
    case WireType::Object:
        return QStringLiteral("Object");
    }
    // Reached only for a value outside the enumerators; it gives an empty string.
    return {};
}

bool isBase64(const QByteArray &text)
{
    // As QByteArray::fromBase64 with AbortOnBase64DecodingErrors reads it:
    // the standard alphabet, and at most two '=' only at the end of a text
    // whose length is then a multiple of four.
    qsizetype padding = 0;
    // Example: "QQ==" has length 4 and padding 2, so it passes. "QQ=" fails because its length is
    // not a multiple of 4. "Q=Q=" fails at the Q after an '='. Empty text passes.
    for (const char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0)
            return false;
        const bool digit =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!digit)
            return false;
    }
    return padding <= 2 && (padding == 0 || text.size() % 4 == 0);
}

bool fitsWireType(WireType type, const RpcJson &value)
{
    switch (type) {
    case WireType::None:
        return value.is_null();
    case WireType::S:
        return value.is_string();
    case WireType::I32: {
        // Unsigned is tested first because is_number_integer is true for unsigned values too, and
        // reading a large unsigned as int64 would wrap. Example: 3000000000 is stored unsigned and
        // is refused, being above 2147483647.
        if (value.is_number_unsigned())
            return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<qint32>::max());
        if (!value.is_number_integer())
            return false;
        const auto v = value.get<std::int64_t>();
        return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
    }
    case WireType::I64:
        if (value.is_number_unsigned())
            return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
        return value.is_number_integer();
    case WireType::B:
        return value.is_boolean();
    case WireType::Stream: {
        if (!value.is_string())
            return false;
        const std::string &text = value.get_ref<const std::string &>();
        // fromRawData wraps the string's bytes without copying; the JSON string outlives the
        // check.
        return isBase64(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    }
    case WireType::Callback:
        return value.is_null() || value.is_boolean();
    case WireType::Dataset:
        // The contains tests run before the [] reads, so only present keys are read.
        return value.is_object() && value.contains("fields") && value["fields"].is_array() && value.contains("rows") &&
               value["rows"].is_array();
    case WireType::Object:
        return true;
    }
    return false;
}

QStringList datasetProviders()
{
    return {QStringLiteral("dspDoc"), QStringLiteral("dspRep"), QStringLiteral("dspRepFilter"),
            QStringLiteral("dspLog"), QStringLiteral("dspTable4Export")};
}

// Every member is written as a JSON string, the form fromJson reads back.
RpcJson TBatchProgressReport::toJson() const
{
    return RpcJson{{"Count", toStd(Count)},
                   {"SerialID", toStd(SerialID)},
                   {"Result", toStd(Result)},
                   {"ErrorMessage", toStd(ErrorMessage)}};
}

TBatchProgressReport TBatchProgressReport::fromJson(const RpcJson &json)
{
    // A non-object gives four empty texts rather than an error.
    auto text = [&json](const char *key) {
        if (!json.is_object())
            return QString();
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
    };
    return {text("Count"), text("SerialID"), text("Result"), text("ErrorMessage")};
}

} // namespace harkel::rpc
