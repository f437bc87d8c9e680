#pragma once

// A client dataset: the rows of one of the server's dataset providers, read
// whole over the channel's "$dataset.open" and kept in memory. It has named
// parameters (matched without regard to case), typed fields with display
// labels, a cursor (First/Next/Eof/RecNo) and before-open and after-close
// hooks. The channel is asked for at open time, after the before-open hook
// has run, so the hook may connect first.

#include "rpc/RpcChannel.h"
#include "variant/Error.h"
#include "variant/Variant.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace harkel::dataset {

enum class TFieldType {
    ftUnknown,
    ftString,
    ftInteger,
    ftLargeint,
    ftFloat,
    ftCurrency,
    ftBoolean,
    ftDateTime,
    ftMemo,
    ftBlob
};

// The field type of a wire type name ("string", "integer", …); ftUnknown for others.
TFieldType FieldTypeFromName(const QString &name);
QString FieldTypeName(TFieldType type);

// Raised for a misuse of the dataset (closed, unknown field or parameter) and
// for a reply that does not fit the fields. Its text is Persian.
class DataSetError : public Error {
public:
    using Error::Error;
};

class TParam {
public:
    TParam(QString name, TFieldType type) : FName(std::move(name)), FDataType(type) {}
    const QString &Name() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    const Variant &Value() const { return FValue; }
    // Converts to the parameter's type; throws VariantError when it cannot.
    void SetValue(const Variant &value);
    void Clear() { FValue = Variant::null(); }

private:
    QString FName;
    TFieldType FDataType;
    Variant FValue = Variant::null();
};

class TField {
public:
    TField(QString name, TFieldType type, qint64 size) : FFieldName(std::move(name)), FDataType(type), FSize(size) {}
    const QString &FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    qint64 Size() const { return FSize; }
    // The column title; the field name until set.
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString &label) { FDisplayLabel = label; }
    int Index() const { return FIndex; }

    // The value in the current record; null on an empty dataset.
    Variant Value() const;
    bool IsNull() const { return Value().isEmptyOrNull(); }
    QString AsString() const;

private:
    friend class ClientDataSet;
    QString FFieldName;
    TFieldType FDataType;
    qint64 FSize;
    QString FDisplayLabel;
    int FIndex = -1;
    const class ClientDataSet *FDataSet = nullptr;
};

class ClientDataSet : public QObject {
    Q_OBJECT
public:
    using Hook = std::function<void(ClientDataSet &)>;
    // Gives the channel to open through; null when there is none.
    using ChannelSource = std::function<rpc::IRpcChannel *()>;

    explicit ClientDataSet(QObject *parent = nullptr);
    ~ClientDataSet() override;

    const QString &ProviderName() const { return FProviderName; }
    void SetProviderName(const QString &name) { FProviderName = name; }
    void SetRemoteServer(ChannelSource source) { FRemoteServer = std::move(source); }
    void SetBeforeOpen(Hook hook) { FBeforeOpen = std::move(hook); }
    void SetAfterClose(Hook hook) { FAfterClose = std::move(hook); }

    // Keeps the field definitions of the last open after a close.
    bool StoreDefs() const { return FStoreDefs; }
    void SetStoreDefs(bool value) { FStoreDefs = value; }

    // Parameters, in declaration order.
    TParam &CreateParam(const QString &name, TFieldType type);
    TParam *FindParam(const QString &name);
    TParam &ParamByName(const QString &name); // throws DataSetError when missing
    const std::vector<std::unique_ptr<TParam>> &Params() const { return FParams; }
    void ClearParams() { FParams.clear(); }

    // Runs the before-open hook, fetches the rows and moves to the first one.
    // A failure leaves the dataset closed and reaches the caller (connection
    // and server errors as the channel raises them, DataSetError for a reply
    // that does not fit). Opening an open dataset does nothing.
    void Open();
    // Drops the rows (and the fields unless StoreDefs), then runs the
    // after-close hook. Closing a closed dataset does nothing.
    void Close();
    bool Active() const { return FActive; }

    const std::vector<std::unique_ptr<TField>> &Fields() const { return FFields; }
    TField *FindField(const QString &name) const;
    TField &FieldByName(const QString &name) const; // throws DataSetError when missing

    int RecordCount() const { return static_cast<int>(FRows.size()); }
    // 1-based number of the current record; 0 on an empty or closed dataset.
    int RecNo() const { return FRows.empty() ? 0 : FRecNo + 1; }
    void SetRecNo(int recNo);
    void First();
    void Next();
    bool Eof() const { return FEof; }
    bool IsEmpty() const { return FRows.empty(); }

    // The value of a cell; null outside the rows.
    Variant CellValue(int row, int column) const;

signals:
    void activeChanged(bool active);
    void recordChanged();

private:
    void checkActive() const;

    QString FProviderName;
    ChannelSource FRemoteServer;
    Hook FBeforeOpen;
    Hook FAfterClose;
    bool FStoreDefs = false;
    bool FActive = false;
    std::vector<std::unique_ptr<TParam>> FParams;
    std::vector<std::unique_ptr<TField>> FFields;
    std::vector<std::vector<Variant>> FRows;
    int FRecNo = 0;
    bool FEof = true;
};

} // namespace harkel::dataset
