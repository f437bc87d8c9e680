#pragma once

// The signature table of the application server's methods, its dataset
// providers and the record of the batch-progress callback. Both the client
// proxy and the server's dispatcher use it.

#include "rpc/RpcJson.h"

#include <QString>
#include <QStringList>

#include <span>
#include <vector>

namespace harkel::rpc {

enum class WireType { None, S, I32, I64, B, Stream, Callback, Dataset, Object };
enum class Direction { In, InOut, Result };

// The class name that prefixes every method on the wire.
QString serverClassName();

struct ParamSignature {
    int ordinal;
    QString name;
    WireType type;
    Direction direction;
};

struct MethodSignature {
    int number; // 1-based position in the table
    QString name;
    WireType result;
    std::vector<ParamSignature> params; // in ordinal order, without the result

    // "TZTServerMethods." + name.
    QString wireName() const;
    int resultOrdinal() const { return static_cast<int>(params.size()); }
    int inOutCount() const;
};

// All 84 methods in table order.
std::span<const MethodSignature> serverMethods();
// The method named (without or with the class prefix); nullptr when unknown.
const MethodSignature *findServerMethod(const QString &name);
const MethodSignature &serverMethod(int number);

// One row per parameter and result: (method, ordinal, kind, type, direction).
struct SignatureRow {
    QString method;
    int ordinal;
    bool isResult;
    WireType type;
    Direction direction;
};
std::vector<SignatureRow> signatureRows();

QString wireTypeName(WireType type);

// Whether the JSON value is a valid wire value of the type: S a string, I32 an
// integer within 32 bits, I64 any integer within 64 bits, B a Boolean, Stream
// a base64 string, Callback true or null, Dataset an object with "fields" and
// "rows", Object anything.
bool fitsWireType(WireType type, const RpcJson &value);
// Whether the text is base64 that decodes without error, found without
// decoding it.
bool isBase64(const QByteArray &text);

// The dataset providers of the server class.
QStringList datasetProviders();

// One progress report of the batch journal save. The server sends it as a
// JSON object of texts; the client answers true to go on, false to stop.
struct TBatchProgressReport {
    QString Count;
    QString SerialID;
    QString Result;
    QString ErrorMessage;

    RpcJson toJson() const;
    // Members that are missing or not texts read as empty.
    static TBatchProgressReport fromJson(const RpcJson &json);
    // "True" in any case means the document was saved.
    bool saved() const { return Result.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0; }
};

} // namespace harkel::rpc
