/*
 * Writes documents and server tables to workbooks through an IExportGateway, either one passed in
 * or the program's data module. XlsxExport fetches the section's whole list unfiltered. It then
 * lets a DocumentSource walk that list lazily as the table writer pulls rows: each row is filtered
 * locally with PassesFilter, passing rows are loaded one at a time, and their cells go through
 * ExportCellValue. Table2XlsxExport checks the table name, has the gateway prepare the table's
 * dataset, and streams it to a file in the folder. Both runs mark the module busy through
 * ExportRun and report StartExport, ProgressExport and FinishExport. They call StopPoint, which
 * throws once Stop was asked.
 */
#include "documents/ExportDM.h"

#include "admin/AdminGateways.h"
#include "core/OrvelUtils.h"
#include "core/Prompter.h"
#include "core/dmMain.h"
#include "dataset/ClientDataSet.h"
#include "variant/Error.h"
#include "xlsx/Columns.h"
#include "xlsx/DataSetTableSource.h"
#include "xlsx/TableWriter.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <cmath>
#include <exception>
#include <optional>

namespace harkel {

// Set by the first TdmExport constructed and cleared only by that one's destructor; later
// instances leave it alone.
TdmExport *dmExport = nullptr;

namespace {

// Names of the five fixed columns; Value matches them case-insensitively before any form field, so
// a form field spelled the same way gets the fixed value instead.
const QString kSerialID = QStringLiteral("_SerialID");
const QString kSaveDate = QStringLiteral("_SaveDate");
const QString kDocNo = QStringLiteral("_DocNo");
const QString kDocDate = QStringLiteral("_DocDate");
const QString kRevoked = QStringLiteral("_Revoked");

// The program's data module, read at each call.
class ProgramExportGateway final : public IExportGateway {
public:
    void GetDocList(const QString &FormType, TDocCategory DocCategory, const TDocFields &Filter, TDocList &DocList,
                    QString &ErrorMessage) override
    {
        Dm().GetDocList(FormType, DocCategory, Filter, DocList, ErrorMessage);
    }
    qint64 GetDoc(qint64 SerialID, const QString &FormType, TDocCategory DocCategory, TNavAction NavAction,
                  TDocData &DocData, qint64 &ZTDocID, QString &ErrorMessage, bool LockDoc) override
    {
        return Dm().GetDoc(SerialID, FormType, DocCategory, NavAction, DocData, ZTDocID, ErrorMessage, LockDoc);
    }
    bool SetTable4Export(const QString &TableName, QString &ErrorMessage) override
    {
        return Dm().SetTable4Export(TableName, ErrorMessage);
    }
    dataset::ClientDataSet &Table4Export() override { return Dm().cdsTable4Export; }

private:
    static TdmMain &Dm() { return GatewayDataModule(nullptr); }
};

// A function-local static built on first use and shared by every TdmExport made without its own
// gateway.
ProgramExportGateway &ProgramGatewayForExport()
{
    static ProgramExportGateway gateway;
    return gateway;
}

// The day count of a date-time; nothing when the value is no date.
std::optional<qint64> DayOf(const Variant &Value)
{
    try {
        // toDateTime may throw Error for a value that is no date; the catch below turns that into
        // nothing.
        const double v = Value.toDateTime();
        // NaN or infinity is rejected before the cast, which would otherwise have no defined
        // qint64 result.
        if (!std::isfinite(v))
            return std::nullopt;
        // Truncation toward zero drops the time of day: 45000.75 gives day 45000, and -1.5 gives
        // -1.
        return qint64(std::trunc(v));
    } catch (const Error &) {
        return std::nullopt;
    }
}

// A whole number of a filter value or a document number; nothing when it
// does not read as one.
std::optional<qint64> WholeNumber(const Variant &Value)
{
    if (Value.isEmptyOrNull())
        return std::nullopt;
    // The text is passed through LatinDigits and trimmed before parsing, so " 42 " reads as 42.
    const QString text = LatinDigits(Value.toString()).trimmed();
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (ok)
        return n;
    // When the text does not parse, the variant's own toInt64 is tried; an Error from it means the
    // value does not read.
    try {
        return Value.toInt64();
    } catch (const Error &) {
        return std::nullopt;
    }
}

// A file name of one part: no folder separators, no "." or "..", no
// control characters.
bool IsPlainFileName(const QString &Name)
{
    // Blank or whitespace-only names are refused along with the two dot names.
    if (Name.trimmed().isEmpty() || Name == u"." || Name == u"..")
        return false;
    // Both separators are refused on every platform, together with C0 controls, DEL and any other
    // Unicode control character.
    for (const QChar c : Name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f ||
            c.category() == QChar::Other_Control)
            return false;
    return true;
}

// Whether the value lies within the bounds the two keys set (whole days for
// dates), both ends included. A value that does not read fails a set bound.
template <typename Read>
bool WithinBounds(const TDocFields &Filter, const QString &FromKey, const QString &ToKey, Read read,
                  const std::optional<qint64> &Value)
{
    // From is checked before To; a key absent from the filter adds no bound.
    for (const QString &key : {FromKey, ToKey}) {
        const Variant *bound = Filter.Find(key);
        if (!bound)
            continue;
        const std::optional<qint64> limit = read(*bound);
        // A set bound whose own value does not read fails the row too, not only a row value that
        // does not read.
        if (!Value || !limit)
            return false;
        // Both ends are inclusive: with a From bound of 10, a value of 10 passes and 9 fails.
        if (key == FromKey ? *Value < *limit : *Value > *limit)
            return false;
    }
    return true;
}

} // namespace

QString ExportFailure(const QString &Reason)
{
    // The reason, then "\n\r", then the NotDone text.
    return Reason + QStringLiteral("\n\r") + ExportText::NotDone;
}

bool PassesFilter(const TDocListItem &Row, const TDocFields &Filter)
{
    // Only the presence of "ExportRevoked" is checked; its value is never read.
    if (Row.State == TDocState::dsRevoked && !Filter.ContainsKey(QStringLiteral("ExportRevoked")))
        return false;
    const auto day = [](const Variant &v) { return DayOf(v); };
    // The four pairs are checked in order and the first failure ends the test. SerialID always
    // reads, while a DocNo like "A-12" reads as nothing, so it fails any set DocNo bound but
    // passes when none is set.
    return WithinBounds(Filter, QStringLiteral("SaveDateFrom"), QStringLiteral("SaveDateTo"), day,
                        DayOf(Variant::fromDateTime(Row.SaveDate))) &&
           WithinBounds(Filter, QStringLiteral("DocDateFrom"), QStringLiteral("DocDateTo"), day,
                        DayOf(Variant::fromDateTime(Row.DocDate))) &&
           WithinBounds(Filter, QStringLiteral("SerialIDFrom"), QStringLiteral("SerialIDTo"), WholeNumber,
                        std::optional<qint64>(Row.SerialID)) &&
           WithinBounds(Filter, QStringLiteral("DocNoFrom"), QStringLiteral("DocNoTo"), WholeNumber,
                        WholeNumber(Variant(Row.DocNo)));
}

Variant ExportCellValue(const Variant &Value, bool DateColumn)
{
    // Empty or null values are returned unchanged, in any column.
    if (Value.isEmptyOrNull())
        return Value;
    // Outside a date column, only a value whose variant type is varDate is formatted.
    if (!DateColumn && (Value.type() & varTypeMask) != varDate)
        return Value;
    const std::optional<qint64> day = DayOf(Value);
    // A value in a date column that does not read as a date is written unchanged.
    if (!day)
        return Value; // not a date after all: written as it is
    // A day count of 0 becomes an empty Variant, so such a date leaves the cell empty.
    if (*day == 0)
        return {};
    // Only the whole day count is formatted, so any time of day is dropped.
    return Variant(DateTimeToJalaliText(TDateTime(*day), true));
}

// The rows of a document export: the section's list walked in order, each
// row that passes the filter loaded from the server; rows that do not load
// are counted and left out.
class TdmExport::DocumentSource {
public:
    // FFormType, FFilter and FList are held by reference, so the caller's objects must outlive the
    // source; XlsxExport keeps them on its stack for the whole write.
    DocumentSource(TdmExport &Module, const QString &FormType, TDocCategory DocCategory, const TDocFields &Filter,
                   const TDocList &List)
        : FModule(Module), FFormType(FormType), FDocCategory(DocCategory), FFilter(Filter), FList(List)
    {
    }

    // Looks for the first document on the first call.
    bool AtEnd()
    {
        // Nothing is loaded at construction; the first AtEnd runs Next, which starts from index 0
        // because FRecNo begins at -1.
        if (!FStarted) {
            FStarted = true;
            Next();
        }
        // Next leaves FRecNo at the list size once no further row loads, which is what ends the
        // table.
        return FRecNo >= FList.size();
    }

    // Moves to the next row that passes the filter and loads.
    void Next()
    {
        while (++FRecNo < FList.size()) {
            // Checked before every row, so a Stop throws out through the table writer within one
            // row.
            FModule.StopPoint();
            const TDocListItem &row = FList.at(FRecNo);
            bool counts = false;
            if (PassesFilter(row, FFilter)) {
                // Cleared so fields of the previously loaded document cannot carry into this one.
                FDoc.Clear();
                qint64 lock = -1;
                QString error;
                // A row counts only when GetDoc returns the requested SerialID; the document is
                // fetched without a lock, and the lock id it hands back is ignored.
                counts = FModule.Gateway().GetDoc(row.SerialID, FFormType, FDocCategory, TNavAction::naGoto, FDoc, lock,
                                                  error, false) == row.SerialID;
                if (counts) {
                    ++FLoaded;
                    IndexFields();
                } else {
                    // Each failed serial is kept for the warning, but only the first error text is
                    // kept.
                    FFailed.append(QString::number(row.SerialID));
                    if (FFirstError.isEmpty())
                        FFirstError = error;
                }
            }
            // Progress is reported for every row examined, filtered out or not, so its positions
            // run over the whole list to match StartExport's maximum.
            FModule.ProgressExport(qint32(FRecNo));
            if (counts)
                return;
        }
        // A stop asked at the last row's progress still leaves no file.
        FModule.StopPoint();
    }

    // The two fixed date columns always go through ExportCellValue as dates. Any other name is
    // looked up upper-cased, and a field the document lacks gives an empty Variant.
    Variant Value(const QString &Column, bool DateColumn) const
    {
        if (SameText(Column, kSerialID))
            return Variant(FDoc.SerialID());
        if (SameText(Column, kSaveDate))
            return ExportCellValue(Variant::fromDateTime(FDoc.SaveDate()), true);
        if (SameText(Column, kDocNo))
            return Variant(FDoc.DocNo());
        if (SameText(Column, kDocDate))
            return ExportCellValue(Variant::fromDateTime(FDoc.DocDate()), true);
        if (SameText(Column, kRevoked))
            return Variant(FDoc.State() == TDocState::dsRevoked);
        // A document keeps its form's spelling of a field name.
        const auto found = FFields.constFind(Column.toUpper());
        return found == FFields.cend() ? Variant() : ExportCellValue(*found, DateColumn);
    }

    qint64 Loaded() const { return FLoaded; }
    const QStringList &Failed() const { return FFailed; }
    const QString &FirstError() const { return FFirstError; }

private:
    void IndexFields()
    {
        // Rebuilt for each loaded document. Names that differ only in case collapse to one key,
        // and the later value overwrites the earlier one.
        FFields.clear();
        for (const auto &[key, value] : FDoc.DocFields())
            FFields.insert(key.toUpper(), value);
    }

    TdmExport &FModule;
    const QString &FFormType;
    TDocCategory FDocCategory;
    const TDocFields &FFilter;
    const TDocList &FList;
    TDocData FDoc;
    QHash<QString, Variant> FFields;
    qsizetype FRecNo = -1;
    bool FStarted = false;
    qint64 FLoaded = 0;
    QStringList FFailed;
    QString FFirstError;
};

TdmExport::TdmExport(QObject *Owner, IExportGateway *Gateway) : QObject(Owner), FGateway(Gateway)
{
    if (!dmExport)
        dmExport = this;
    setObjectName(QStringLiteral("dmExport"));
}

TdmExport::~TdmExport()
{
    if (dmExport == this)
        dmExport = nullptr;
}

IExportGateway &TdmExport::Gateway()
{
    // Without a gateway given at construction, the shared program gateway is used.
    return FGateway ? *FGateway : ProgramGatewayForExport();
}

void TdmExport::StopPoint() const
{
    // Throws an Error carrying the Stopped text, so the running export unwinds from the point
    // where it checks.
    if (FStopRequested)
        throw Error(ExportText::Stopped);
}

void TdmExport::StartExport(qint32 Max)
{
    if (OnStartExport)
        OnStartExport(this, Max);
}

void TdmExport::ProgressExport(qint32 Position)
{
    if (OnProgressExport)
        OnProgressExport(this, Position);
}

void TdmExport::FinishExport()
{
    if (OnFinishExport)
        OnFinishExport(this);
}

namespace {

// Marks the module busy for one export and clears a stop asked before it.
class ExportRun {
public:
    // Clears a stop asked before this run, so a stale Stop cannot cancel a new export. The
    // destructor resets the busy flag on every exit, including a throw.
    ExportRun(bool &Exporting, bool &StopRequested) : FExporting(Exporting)
    {
        FExporting = true;
        StopRequested = false;
    }
    ~ExportRun() { FExporting = false; }
    ExportRun(const ExportRun &) = delete;
    ExportRun &operator=(const ExportRun &) = delete;

private:
    bool &FExporting;
};

QString MessageOf(const std::exception &e)
{
    // An Error's own message is preferred; any other exception's what() is read as UTF-8.
    if (const auto *error = dynamic_cast<const Error *>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

} // namespace

bool TdmExport::XlsxExport(const QString &FormType, TDocCategory DocCategory, const QStringList &FieldsNameAndType,
                           const TDocFields &Filter, const QString &FileName, QString &ErrorMessage)
{
    ExportRun run(FExporting, FStopRequested);
    ErrorMessage.clear();

    // The five fixed columns always come first, followed by the form's fields in the order given.
    QList<xlsx::TableColumn> columns = {
        {kSerialID, ExportText::SerialIDCaption, xlsx::ExportColumnTypeOf(QStringLiteral("int64"))},
        {kSaveDate, ExportText::SaveDateCaption, xlsx::ExportColumnTypeOf(QStringLiteral("datetime"))},
        {kDocNo, ExportText::DocNoCaption, xlsx::ExportColumnTypeOf(QStringLiteral("string"))},
        {kDocDate, ExportText::DocDateCaption, xlsx::ExportColumnTypeOf(QStringLiteral("datetime"))},
        {kRevoked, ExportText::RevokedCaption, xlsx::ExportColumnTypeOf(QStringLiteral("boolean"))},
    };
    QSet<QString> dateColumns; // upper-cased names of "datetime" fields
    for (const QString &line : FieldsNameAndType) {
        // Each line is "Name=Type": "Amount=int64" gives name Amount and type int64. A line
        // without '=' is all name, with an empty type.
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq < 0 ? line : line.left(eq);
        const QString type = eq < 0 ? QString() : line.mid(eq + 1);
        // The field name serves as both column key and caption.
        columns.append({name, name, xlsx::ExportColumnTypeOf(type)});
        if (SameText(type.trimmed(), QStringLiteral("datetime")))
            dateColumns.insert(name.toUpper());
    }

    TDocList list;
    QString listError;
    try {
        // The list is asked for with an empty filter; the export's own filter is applied row by
        // row by DocumentSource.
        Gateway().GetDocList(FormType, DocCategory, TDocFields(), list, listError);
    } catch (const std::exception &e) {
        listError = MessageOf(e);
    }
    // Any error text means failure, even if some list arrived; no StartExport has been sent yet,
    // so no FinishExport is sent either.
    if (!listError.isEmpty()) {
        ErrorMessage = ExportFailure(listError);
        return false;
    }

    bool result = false;
    // The maximum is the full list size, because progress positions count filtered-out rows as
    // well.
    StartExport(qint32(list.size()));
    try {
        DocumentSource documents(*this, FormType, DocCategory, Filter, list);
        // The callbacks capture documents and dateColumns by reference; both live until the writer
        // returns inside this block.
        xlsx::CustomTableSource source(
            columns, [&](qint64) { return documents.AtEnd(); }, [&](qint64) { documents.Next(); },
            [&](qint64, const xlsx::TableColumn &column) {
                return documents.Value(column.name, dateColumns.contains(column.name.toUpper()));
            });
        // This first atEnd loads the first passing document. If there is none, NoDocument is
        // reported when no load failed; otherwise the first load error is reported.
        if (source.atEnd()) {
            ErrorMessage =
                ExportFailure(documents.Failed().isEmpty() ? ExportText::NoDocument : documents.FirstError());
        } else {
            xlsx::TableWriterOptions options;
            options.fileName = WithSuffix(FileName, QStringLiteral("xlsx"));
            options.sheetName = QStringLiteral("Doc") + FormType;
            xlsx::TableWriter(options).write(source);
            result = true;
            // A partial export still returns true, with a warning naming each document that failed
            // to load and giving the first error.
            if (!documents.Failed().isEmpty())
                ErrorMessage = ExportText::SomeNotLoaded.arg(documents.Failed().size())
                                   .arg(documents.Failed().join(QStringLiteral("، "))) +
                               QStringLiteral("\n\r") + documents.FirstError();
        }
    } catch (const std::exception &e) {
        // Any throw, a stop included, ends the run as false with the failure text.
        ErrorMessage = ExportFailure(MessageOf(e));
        result = false;
    }
    // Reached on success and on failure alike, so the listener always sees the run end.
    FinishExport();
    return result;
}

bool TdmExport::Table2XlsxExport(const QString &TableName, const QString &DirName, QString &ErrorMessage)
{
    ExportRun run(FExporting, FStopRequested);
    ErrorMessage.clear();
    // The name becomes part of the output path, so "../x" or "a/b" is refused before the gateway
    // is touched.
    if (!IsPlainFileName(TableName)) {
        ErrorMessage = ExportFailure(ExportText::BadTableName.arg(LeftToRightIsolate(TableName)));
        return false;
    }
    IExportGateway &gateway = Gateway();
    dataset::ClientDataSet &table = gateway.Table4Export();
    QString error;
    bool prepared = false;
    try {
        // A throw while preparing the table is treated like a false return, using the exception's
        // message.
        prepared = gateway.SetTable4Export(TableName, error);
    } catch (const std::exception &e) {
        error = MessageOf(e);
    }
    if (!prepared) {
        ErrorMessage = ExportFailure(error);
        return false;
    }

    bool result = false;
    try {
        // Opened before StartExport so that RecordCount can give the meter its maximum.
        table.Open();
        StartExport(qint32(table.RecordCount()));
        xlsx::DataSetTableSource source(table);
        xlsx::TableWriterOptions options;
        options.fileName = QDir(DirName).filePath(TableName + QStringLiteral(".xlsx"));
        options.sheetName = TableName;
        // Each record written is reported, and a stop is checked after it.
        options.progress = [this](qint64 recordNo) {
            ProgressExport(qint32(recordNo));
            StopPoint();
        };
        xlsx::TableWriter(options).write(source);
        result = true;
    } catch (const std::exception &e) {
        ErrorMessage = ExportFailure(MessageOf(e));
    }
    try {
        // Close is always attempted after the write, whether it succeeded or not.
        table.Close();
    } catch (const std::exception &) {
        // Closing only disconnects; the export's result stands.
    }
    FinishExport();
    return result;
}

} // namespace harkel
