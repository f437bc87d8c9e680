/*
 * Runs a read-only, server-backed table. Open sends the named parameters as a JSON object to the
 * channel's openDataset call and turns every reply cell into a Variant checked against its
 * column's type. It then keeps the columns and rows in memory, with a cursor that the navigation
 * methods move and that each TField reads through. Type names map to field types through one table
 * in both directions. Malformed or out-of-range reply values throw DataSetError instead of being
 * coerced.
 */
#include "dataset/ClientDataSet.h"

#include "rpc/RpcErrors.h"

#include <cmath>
#include <limits>

namespace harkel::dataset {

namespace {

struct TypeName {
    TFieldType type;
    const char *name;
};

// FieldTypeFromName and FieldTypeName both scan this table. A type that is missing from it, such
// as ftUnknown, maps to "unknown".
constexpr TypeName kTypeNames[] = {
    {TFieldType::ftString, "string"},     {TFieldType::ftInteger, "integer"},   {TFieldType::ftLargeint, "largeint"},
    {TFieldType::ftFloat, "float"},       {TFieldType::ftCurrency, "currency"}, {TFieldType::ftBoolean, "boolean"},
    {TFieldType::ftDateTime, "datetime"}, {TFieldType::ftMemo, "memo"},         {TFieldType::ftBlob, "blob"},
};

[[noreturn]] void badValue(const QString &field)
{
    throw DataSetError(QStringLiteral("اطلاعات بازگشتی از سرور با نوع ستون «%1» سازگار نیست.").arg(field));
}

[[noreturn]] void tooLarge(const TField &field, const QString &value)
{
    static const QString text =
        QStringLiteral("مقدار %1 در ستون «%2» اطلاعات بازگشتی از سرور ") +
        QStringLiteral("بیرون از محدوده‌ای است که برنامه نگه می‌دارد.");
    throw DataSetError(text.arg(value, field.FieldName()));
}

// A JSON integer as its number; one past the signed 64-bit range does not fit.
qint64 integerOf(const TField &field, const rpc::RpcJson &v)
{
    // A JSON integer above the signed 64-bit maximum, such as 9223372036854775808, is refused.
    // Every other integer fits qint64.
    if (v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        tooLarge(field, QString::number(v.get<quint64>()));
    return v.get<qint64>();
}

// An amount exactly as the reply gives it: a JSON integer as whole units, a
// fraction by its double's own value. One that the currency does not hold
// is refused, never wrapped or rounded into another figure.
Currency currencyOf(const TField &field, const rpc::RpcJson &v)
{
    // A VariantError raised by either Currency conversion is turned into the range error, quoting
    // the reply's integer text or the double's text.
    try {
        if (v.is_number_integer())
            return Currency::fromInteger(integerOf(field, v));
        return Currency::fromDouble(v.get<double>());
    } catch (const VariantError &) {
        tooLarge(field, v.is_number_integer() ? QString::fromStdString(v.dump()) : Variant(v.get<double>()).toString());
    }
}

// A cell of the reply as the field's type.
Variant cellFromJson(const TField &field, const rpc::RpcJson &v)
{
    // A JSON null is accepted for a column of any type.
    if (v.is_null())
        return Variant::null();
    switch (field.DataType()) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
        // Integer columns take only JSON integers; a value given as a float is refused instead of
        // truncated.
        if (!v.is_number_integer())
            badValue(field.FieldName());
        return Variant::fromInteger(integerOf(field, v),
                                    field.DataType() == TFieldType::ftInteger ? varInteger : varInt64);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime: {
        if (!v.is_number())
            badValue(field.FieldName());
        const double d = v.get<double>();
        // NaN and infinities are refused before the value reaches a date or currency.
        if (!std::isfinite(d))
            badValue(field.FieldName());
        if (field.DataType() == TFieldType::ftDateTime)
            return Variant::fromDateTime(d);
        if (field.DataType() == TFieldType::ftCurrency)
            return Variant(currencyOf(field, v));
        return Variant(d);
    }
    case TFieldType::ftBoolean:
        if (!v.is_boolean())
            badValue(field.FieldName());
        return Variant(v.get<bool>());
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftBlob:
    // Columns whose type name is not in the table are read as text.
    case TFieldType::ftUnknown:
        if (!v.is_string())
            badValue(field.FieldName());
        return Variant(rpc::fromStd(v.get<std::string>()));
    }
    // Reached only for a type value outside the cases above.
    badValue(field.FieldName());
}

rpc::RpcJson paramToJson(const TParam &p)
{
    const Variant &v = p.Value();
    // Empty and null values both go to the server as JSON null, whatever the parameter's type.
    if (v.isEmptyOrNull())
        return nullptr;
    switch (p.DataType()) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
        return v.toInt64();
    case TFieldType::ftFloat:
    case TFieldType::ftDateTime:
        return v.toDouble();
    case TFieldType::ftCurrency:
        // Currency goes out as a double, so the server sees the amount's floating-point value.
        return v.toCurrency().toDouble();
    case TFieldType::ftBoolean:
        return v.toBool();
    default:
        return rpc::toStd(v.toString());
    }
}

} // namespace

TFieldType FieldTypeFromName(const QString &name)
{
    for (const TypeName &t : kTypeNames) {
        // Matches case-insensitively, so "Integer" gives ftInteger; an unlisted name gives
        // ftUnknown.
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return t.type;
    }
    return TFieldType::ftUnknown;
}

QString FieldTypeName(TFieldType type)
{
    for (const TypeName &t : kTypeNames) {
        if (t.type == type)
            return QLatin1String(t.name);
    }
    return QStringLiteral("unknown");
}

void TParam::SetValue(const Variant &value)
{
    // Empty and null are both stored as null. Any other value is converted to the parameter's type
    // when it is set, not when it is sent.
    if (value.isEmptyOrNull()) {
        FValue = Variant::null();
        return;
    }
    switch (FDataType) {
    case TFieldType::ftInteger:
        FValue = value.asType(varInteger);
        break;
    case TFieldType::ftLargeint:
        FValue = value.asType(varInt64);
        break;
    case TFieldType::ftFloat:
        FValue = value.asType(varDouble);
        break;
    case TFieldType::ftCurrency:
        FValue = value.asType(varCurrency);
        break;
    case TFieldType::ftDateTime:
        FValue = value.asType(varDate);
        break;
    case TFieldType::ftBoolean:
        FValue = value.asType(varBoolean);
        break;
    default:
        FValue = Variant(value.toString());
        break;
    }
}

Variant TField::Value() const
{
    // Gives null with no dataset or no rows; otherwise it reads the column at the dataset's
    // current record.
    if (!FDataSet || FDataSet->IsEmpty())
        return Variant::null();
    return FDataSet->CellValue(FDataSet->RecNo() - 1, FIndex);
}

QString TField::AsString() const
{
    const Variant v = Value();
    return v.isEmptyOrNull() ? QString() : v.toString();
}

ClientDataSet::ClientDataSet(QObject *parent) : QObject(parent)
{
}

ClientDataSet::~ClientDataSet() = default;

TParam &ClientDataSet::CreateParam(const QString &name, TFieldType type)
{
    // Names are compared without case, so "Id" and "ID" clash. Each parameter lives on the heap,
    // so the returned reference survives later additions.
    if (FindParam(name))
        throw DataSetError(QStringLiteral("پارامتر «%1» تکراری است.").arg(name));
    FParams.push_back(std::make_unique<TParam>(name, type));
    return *FParams.back();
}

TParam *ClientDataSet::FindParam(const QString &name)
{
    for (const auto &p : FParams) {
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    }
    return nullptr;
}

TParam &ClientDataSet::ParamByName(const QString &name)
{
    if (TParam *p = FindParam(name))
        return *p;
    throw DataSetError(QStringLiteral("پارامتر «%1» یافت نشد.").arg(name));
}

void ClientDataSet::Open()
{
    // Opening an open dataset does nothing and sends no new request.
    if (FActive)
        return;
    // Runs before the channel is looked up, so the hook can still change parameters or the
    // provider.
    if (FBeforeOpen)
        FBeforeOpen(*this);
    rpc::IRpcChannel *channel = FRemoteServer ? FRemoteServer() : nullptr;
    if (!channel)
        throw DataSetError(QStringLiteral("ارتباط با سرور برقرار نیست."));
    rpc::RpcJson params = rpc::RpcJson::object();
    for (const auto &p : FParams)
        params[rpc::toStd(p->Name())] = paramToJson(*p);
    const rpc::RpcDataset reply = channel->openDataset(FProviderName, params);

    // Columns and rows are built in locals and stored only once every cell has converted. A throw
    // on any bad cell therefore leaves the dataset closed and its previous fields in place.
    std::vector<std::unique_ptr<TField>> fields;
    for (const rpc::RpcField &f : reply.fields) {
        for (const auto &known : fields) {
            // Reply column names must be unique without regard to case.
            if (known->FieldName().compare(f.name, Qt::CaseInsensitive) == 0)
                throw DataSetError(QStringLiteral("ستون «%1» در پاسخ سرور تکراری است.").arg(f.name));
        }
        auto field = std::make_unique<TField>(f.name, FieldTypeFromName(f.type), f.size);
        // Keep the labels given to stored definitions of the same name.
        if (TField *old = FindField(f.name))
            field->SetDisplayLabel(old->FDisplayLabel);
        // A field's index is its column position in every row.
        field->FIndex = static_cast<int>(fields.size());
        field->FDataSet = this;
        fields.push_back(std::move(field));
    }
    std::vector<std::vector<Variant>> rows;
    rows.reserve(reply.rows.size());
    for (const auto &r : reply.rows) {
        std::vector<Variant> row;
        row.reserve(r.size());
        for (size_t i = 0; i < r.size(); ++i)
            row.push_back(cellFromJson(*fields[i], r[i]));
        rows.push_back(std::move(row));
    }
    FFields = std::move(fields);
    FRows = std::move(rows);
    FActive = true;
    // The cursor starts at the first record; Eof is true at once when the reply has no rows.
    FRecNo = 0;
    FEof = FRows.empty();
    emit activeChanged(true);
}

void ClientDataSet::Close()
{
    if (!FActive)
        return;
    FActive = false;
    FRows.clear();
    // With stored definitions, fields outlive the close, so their labels carry over to the next
    // Open.
    if (!FStoreDefs)
        FFields.clear();
    FRecNo = 0;
    FEof = true;
    emit activeChanged(false);
    if (FAfterClose)
        FAfterClose(*this);
}

TField *ClientDataSet::FindField(const QString &name) const
{
    for (const auto &f : FFields) {
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

TField &ClientDataSet::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name))
        return *f;
    throw DataSetError(QStringLiteral("ستون «%1» یافت نشد.").arg(name));
}

void ClientDataSet::checkActive() const
{
    if (!FActive)
        throw DataSetError(QStringLiteral("مجموعه داده باز نیست."));
}

void ClientDataSet::SetRecNo(int recNo)
{
    checkActive();
    // Record numbers run from 1 to RecordCount and are kept zero-based, so an empty dataset
    // refuses every number.
    if (recNo < 1 || recNo > RecordCount())
        throw DataSetError(QStringLiteral("شماره رکورد %1 خارج از محدوده است.").arg(recNo));
    FRecNo = recNo - 1;
    FEof = false;
    emit recordChanged();
}

void ClientDataSet::First()
{
    checkActive();
    FRecNo = 0;
    FEof = FRows.empty();
    emit recordChanged();
}

void ClientDataSet::Next()
{
    checkActive();
    // At the last record the cursor stays put and only Eof is set. recordChanged is emitted either
    // way.
    if (FRecNo + 1 < RecordCount())
        ++FRecNo;
    else
        FEof = true;
    emit recordChanged();
}

Variant ClientDataSet::CellValue(int row, int column) const
{
    // Out-of-range coordinates give null instead of throwing.
    if (row < 0 || row >= RecordCount() || column < 0 || column >= static_cast<int>(FFields.size()))
        return Variant::null();
    return FRows[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

} // namespace harkel::dataset
