#include "documents/ImportDM.h"

#include "core/OrvelUtils.h"
#include "core/Prompter.h"
#include "variant/Money.h"
#include "xlsx/Columns.h"
#include "xlsx/TableWriter.h"
#include "xlsx/WorkbookReader.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace harkel {

namespace {

const QString kNoFileName = QStringLiteral("نام فایل مشخص نشده است.");
const QString kDuplicateColumn = QStringLiteral("فیلد %1 بیش از یک بار وجود دارد. در ستون های %2 و %3");
const QString kMissingField = QStringLiteral("فیلد %1 در فایل ورودی وجود ندارد.");
const QString kSheetFallback = QStringLiteral("در فایل اکسل صفحه %1 پیدا نشد. به همین دلیل از صفحه اول استفاده شد.");
const QString kNoSerialColumn =
    QStringLiteral("ستون %1 در فایل ورودی وجود ندارد. به همین دلیل همه رکوردها به عنوان سند جدید ثبت خواهند شد.");
const QString kExtraColumns = QStringLiteral("فایل ورودی تعدادی فیلد اضافه دارد که استفاده نخواهد شد.");
const QString kInvalidDate = QStringLiteral("خطا در مقدار ورودی فیلد %1 - %2 باید یک تاریخ شمسی معتبر باشد");
const QString kConvertError = QStringLiteral("خطا در مقدار ورودی فیلد %1 - متن خطا: %2");
const QString kNoResult = QStringLiteral("خطا در مقدار ورودی فیلد %1 - سلول %2 فرمولی است که مقدار محاسبه شده ندارد");
const QString kErrorCell = QStringLiteral("خطا در مقدار ورودی فیلد %1 - سلول %2 مقدار خطا (%3) دارد");
const QString kMergedCell =
    QStringLiteral("خطا در مقدار ورودی فیلد %1 - سلول %2 در محدوده ادغام شده %3 است و مقداری ندارد");
const QString kDuplicateSerial =
    QStringLiteral("خطا در مقدار ورودی فیلد _SerialID - سند %1 پیش از این در سطر %2 آمده است");
const QString kNoRows = QStringLiteral("در فایل ورودی هیچ سطری برای دریافت وجود ندارد.");
const QString kHeaderChanged =
    QStringLiteral("فایل ورودی پس از بررسی ساختار تغییر کرده است. دوباره فایل را انتخاب کنید.");
const QString kReserveError = QStringLiteral("خطای رزرو سند. شخص دیگری درحال ویرایش این سند است.");
// The server locks only stored documents: a lock refused while nobody holds
// the document means there is no such document.
const QString kNoDocument = QStringLiteral("سند شماره %1 از نوع «%2» وجود ندارد.");
const QString kStopped = QStringLiteral("عملیات به درخواست کاربر لغو شد.");
const QString kNothingToWrite = QStringLiteral("هیچ سندی با مشخصات مورد نظر برای استخراج وجود ندارد.");
const QString kExportFailed = QStringLiteral("استخراج انجام نشد");

const QString kImportSerialID = QStringLiteral("_IMPORT_SERIALID");
const QString kMessKey = QStringLiteral("_MESS");
const QString kSerialID = QStringLiteral("_SerialID");
const QString kSerialIDKey = QStringLiteral("_SERIALID");
const QString kDateTime = QStringLiteral("datetime");
const QString kLfCr = QStringLiteral("\n\r");

// A row's messages as its "_MESS" cell holds them: the texts that are not
// empty, one a line. A workbook cell breaks its lines at a line feed alone;
// a carriage return would be written as "_x000D_".
QString RowMessages(const QStringList &texts)
{
    QStringList lines = texts;
    lines.removeAll(QString());
    return lines.join(u'\n');
}

// The years the form's date picker shows; a stored date outside them could
// not be opened.
constexpr qint32 kFirstPickerYear = 1277;
constexpr qint32 kLastPickerYear = 1435;

// The invalid-date marker of an in-memory row.
constexpr TDateTime kInvalidDateMarker = 1;

struct FieldLine {
    QString name;
    QString type;
};

FieldLine SplitLine(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return {line, QString()};
    return {line.left(eq), line.mid(eq + 1)};
}

bool IsDateType(const QString &type)
{
    return type.compare(kDateTime, Qt::CaseInsensitive) == 0;
}

// Any failure inside an importer operation reaches the caller as
// EFileImporterError with its own message.
template <typename F>
auto Guarded(F f) -> decltype(f())
{
    try {
        return f();
    } catch (const EFileImporterError &) {
        throw;
    } catch (const std::exception &) {
        throw EFileImporterError(CurrentExceptionText());
    }
}

// Sets a flag for a scope.
class BusyScope {
public:
    BusyScope(bool &busy, bool &stop) : m_busy(busy), m_stop(stop)
    {
        m_busy = true;
        m_stop = false;
    }
    ~BusyScope()
    {
        m_busy = false;
        m_stop = false;
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &m_busy;
    bool &m_stop;
};

// The data module's confirmation handler for the life of the scope; the
// previous one comes back afterwards, also on an exception.
class ConfirmScope {
public:
    ConfirmScope(TdmMain &module, TOnConfirmEvent handler) : m_module(module), m_previous(module.OnConfirm())
    {
        m_module.SetOnConfirm(std::move(handler));
    }
    ~ConfirmScope() { m_module.SetOnConfirm(std::move(m_previous)); }
    ConfirmScope(const ConfirmScope &) = delete;
    ConfirmScope &operator=(const ConfirmScope &) = delete;

private:
    TdmMain &m_module;
    TOnConfirmEvent m_previous;
};

// What one pass over a sheet found: its header columns (row 1) and the
// number of data rows.
struct SheetScan {
    QList<QPair<QString, int>> map;
    qint32 dataRows = 0;
};

SheetScan ScanSheet(xlsx::WorkbookReader &reader, int sheet)
{
    SheetScan scan;
    reader.readSheet(sheet, [&](const xlsx::Row &row) {
        if (row.number == 1) {
            for (const xlsx::Cell &cell : row.cells) {
                if (cell.text.trimmed().isEmpty())
                    continue;
                scan.map.append({cell.text.toUpper(), cell.column});
            }
        } else if (scan.dataRows < std::numeric_limits<qint32>::max()) {
            ++scan.dataRows;
        }
        return true;
    });
    return scan;
}

// A merged range of cells, "A1:C2".
struct MergedRange {
    QString text;
    int firstColumn = 0;
    qint64 firstRow = 0;
    int lastColumn = 0;
    qint64 lastRow = 0;

    bool holds(int column, qint64 row) const
    {
        return column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow;
    }
};

bool SplitCellRef(QStringView ref, int &column, qint64 &row)
{
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter())
        ++i;
    column = xlsx::ColumnNumber(ref.left(i));
    bool ok = false;
    row = ref.mid(i).toLongLong(&ok);
    return column > 0 && ok && row > 0;
}

QList<MergedRange> ParseRanges(const QStringList &texts)
{
    QList<MergedRange> ranges;
    for (const QString &text : texts) {
        MergedRange r;
        r.text = text;
        const qsizetype colon = text.indexOf(u':');
        if (colon < 0 || !SplitCellRef(QStringView(text).left(colon), r.firstColumn, r.firstRow) ||
            !SplitCellRef(QStringView(text).mid(colon + 1), r.lastColumn, r.lastRow))
            continue;
        ranges.append(r);
    }
    return ranges;
}

// The date a form's picker can hold, from a day count; nothing for day 0
// (no date, or a time of day alone) and for days outside the picker's years.
std::optional<TDateTime> PickerDate(qint64 day)
{
    if (day <= 0 || day > std::numeric_limits<qint32>::max())
        return std::nullopt;
    detail::DateParts parts;
    if (!detail::SplitDateText(DayToJalaliText(qint32(day), false), parts))
        return std::nullopt;
    if (parts.year < kFirstPickerYear || parts.year > kLastPickerYear)
        return std::nullopt;
    return TDateTime(day);
}

// The date of a cell of a date field: a date cell by its day number, a text
// as a Jalali date.
std::optional<TDateTime> CellDate(const xlsx::Cell *cell)
{
    if (!cell)
        return std::nullopt;
    if (cell->isDate)
        return PickerDate(qint64(std::floor(cell->number)));
    if (cell->kind != xlsx::CellKind::Text || !IsValidJalaliText(cell->text))
        return std::nullopt;
    return PickerDate(JalaliTextToDay(cell->text));
}

// Whether a cell is a number (not a date) without a fraction.
bool IsWholeNumberCell(const xlsx::Cell *cell)
{
    return cell && cell->kind == xlsx::CellKind::Number && !cell->isDate && std::trunc(cell->number) == cell->number;
}

// Whether a row's "_SERIALID" names a stored document to overwrite.
bool IsExistingSerial(const Variant *serial)
{
    return serial && !serial->isEmptyOrNull() && serial->toInt64() != 0;
}

} // namespace

TdmImport::TdmImport(TdmMain &Module, QObject *parent) : QObject(parent), FModule(Module)
{
    ResetStageData(TImportStage::isImSourceFile);
}

TdmImport::~TdmImport() = default;

void TdmImport::ResetStageData(TImportStage Stage)
{
    const int stage = int(Stage);
    if (stage == 0) {
        FFileName.clear();
        FFieldsNameAndType.clear();
        FFormType.clear();
        Map.clear();
        FMess.clear();
        FSheetIndex = -1;
        FDocCategory = TDocCategory::dcTemp;
        FFileErrorLevel = 2;
        FImportStage = TImportStage::isImSourceFile;
        FTotalFileRec = 0;
    }
    if (stage <= 1) {
        FCheckDocsResultCount = {};
        FImportedDocs.clear();
        FRowNumbers.clear();
        FReadOk = false;
    }
    if (stage <= 2)
        FSaveResultCount = {};
    if (stage <= 3) {
        RepFileName.clear();
        FReportOk = false;
    }
}

void TdmImport::RaiseStart(const TOnStartProgress &Event, qint32 Max)
{
    if (Event)
        Event(this, Max);
}

void TdmImport::RaiseProgress(const TOnProgress &Event, qint32 Position)
{
    if (Event)
        Event(this, Position);
}

void TdmImport::RaiseFinish(const TOnFinishProgress &Event)
{
    if (Event)
        Event(this);
}

bool TdmImport::CanGoNextStage()
{
    switch (FImportStage) {
    case TImportStage::isImSourceFile:
        if (FFileName.trimmed().isEmpty())
            FMess = kNoFileName;
        return FFileErrorLevel < 2;
    case TImportStage::isImToMemory:
        // A failed read keeps its message and no rows: nothing to save.
        if (!FReadOk)
            return false;
        FMess.clear();
        return true;
    case TImportStage::isImSave:
        FMess.clear();
        return true;
    case TImportStage::isImReport:
        if (RepFileName.isEmpty()) {
            FMess = kNoFileName;
            return false;
        }
        return FReportOk;
    case TImportStage::isFinish:
        FMess.clear();
        return false;
    }
    return false;
}

bool TdmImport::GoNextStage()
{
    return Guarded([&] {
        if (FBusy || !CanGoNextStage())
            return false;
        // A stop asked for by a handler of this call holds from here on.
        BusyScope busy(FBusy, FStopRequested);
        FImportStage = TImportStage(int(FImportStage) + 1);
        ResetStageData(FImportStage);
        bool result = true;
        switch (FImportStage) {
        case TImportStage::isImToMemory:
            RaiseStart(FOnStartNextImportStage, FTotalFileRec);
            result = ReadToMemory();
            break;
        case TImportStage::isImSave:
            RaiseStart(FOnStartNextImportStage, qint32(FImportedDocs.size()));
            result = SaveAll();
            break;
        default:
            RaiseStart(FOnStartNextImportStage, 0);
            break;
        }
        RaiseFinish(FOnFinishNextImportStage);
        return result;
    });
}

bool TdmImport::GoPreStage()
{
    if (FBusy)
        return false;
    if (FImportStage > TImportStage::isImSourceFile)
        FImportStage = TImportStage(int(FImportStage) - 1);
    return true;
}

void TdmImport::GoToFirstStage()
{
    if (FBusy)
        return;
    FImportStage = TImportStage::isImSourceFile;
    ResetStageData(TImportStage::isImSourceFile);
}

bool TdmImport::Import(const QString &FormType, TDocCategory DocCategory, const QStringList &FieldsNameAndType,
                       const QString &FileName, qint64 CurrentZTDocID)
{
    return Guarded([&] {
        if (FBusy)
            return false;
        FMess.clear();
        FFormType = FormType;
        FDocCategory = DocCategory;
        FFieldsNameAndType = FieldsNameAndType;
        FFileName = FileName;
        CurrentZTDoclID = CurrentZTDocID;
        Map.clear();
        FSheetIndex = -1;
        FTotalFileRec = 0;
        if (FileName.trimmed().isEmpty()) {
            FFileErrorLevel = 2;
            FMess = kNoFileName;
            return true;
        }
        try {
            FFileErrorLevel = CheckFileStructure();
        } catch (const Error &e) {
            // A file that is no workbook, is damaged or passes the reader's
            // caps: nothing of an earlier file may stand.
            Map.clear();
            FSheetIndex = -1;
            FTotalFileRec = 0;
            FFileErrorLevel = 2;
            FMess = e.message();
        }
        return FFileErrorLevel == 0;
    });
}

qint32 TdmImport::CheckFileStructure()
{
    QStringList messages;
    qint32 level = 0;
    auto add = [&](qint32 at, const QString &message) {
        messages.append(message);
        level = at;
    };
    Map.clear();
    xlsx::WorkbookReader reader(FFileName);
    const QString docSheet = QStringLiteral("DOC") + FFormType;
    int sheet = reader.findSheet(docSheet);
    SheetScan scan;
    if (sheet >= 0)
        scan = ScanSheet(reader, sheet);
    const bool firstSheet = sheet < 0 || scan.map.isEmpty();
    if (firstSheet) {
        sheet = 0;
        try {
            scan = ScanSheet(reader, sheet);
        } catch (const Error &e) {
            add(2, e.message());
            FMess = messages.join(u'\n');
            return level;
        }
    }
    Map = scan.map;
    FSheetIndex = sheet;

    for (qsizetype i = 0; i < Map.size(); ++i)
        for (qsizetype j = i + 1; j < Map.size(); ++j)
            if (Map[i].first.compare(Map[j].first, Qt::CaseInsensitive) == 0)
                add(2, kDuplicateColumn.arg(Map[i].first, xlsx::ColumnLetters(Map[i].second),
                                            xlsx::ColumnLetters(Map[j].second)));

    auto inMap = [&](const QString &name) {
        for (const MapLine &line : std::as_const(Map))
            if (line.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    for (const QString &line : std::as_const(FFieldsNameAndType)) {
        const QString name = SplitLine(line).name;
        if (!inMap(name))
            add(2, kMissingField.arg(name));
    }

    if (level == 0) {
        if (firstSheet)
            add(1, kSheetFallback.arg(QStringLiteral("Doc") + FFormType));
        if (!inMap(kSerialID)) {
            add(1, kNoSerialColumn.arg(kSerialID));
        } else {
            bool listed = false;
            for (const QString &line : std::as_const(FFieldsNameAndType))
                listed = listed || SplitLine(line).name.compare(kSerialID, Qt::CaseInsensitive) == 0;
            if (!listed)
                FFieldsNameAndType.append(kSerialIDKey + QStringLiteral("=int64"));
        }
        if (Map.size() > FFieldsNameAndType.size())
            add(1, kExtraColumns);
    }
    FTotalFileRec = scan.dataRows;
    FMess = messages.join(u'\n');
    return level;
}

bool TdmImport::ReadToMemory()
{
    FMess.clear();
    // The columns to read: the fields, in the field list's order.
    struct Column {
        QString name; // the form's spelling
        QString key;  // upper-cased
        QString type;
        TVarType varType;
        int column;
        bool serial;
    };
    std::vector<Column> columns;
    int lastColumn = 0;
    for (const QString &line : std::as_const(FFieldsNameAndType)) {
        const FieldLine field = SplitLine(line);
        for (const MapLine &m : std::as_const(Map)) {
            if (m.first.compare(field.name, Qt::CaseInsensitive) != 0)
                continue;
            columns.push_back({field.name, field.name.toUpper(), field.type, TypeNameToVarType(field.type), m.second,
                               field.name.compare(kSerialID, Qt::CaseInsensitive) == 0});
            lastColumn = std::max(lastColumn, m.second);
            break;
        }
    }

    // Every row holds the same entries in the same order: the marker, the
    // messages, then the fields. A row is a copy of this shape, sharing its
    // key index, with its values set by position.
    constexpr qsizetype kMarkerAt = 0;
    constexpr qsizetype kMessAt = 1;
    constexpr qsizetype kFirstFieldAt = 2;
    std::optional<TDocFields> shape;
    // A row's messages by the position of their field among the columns:
    // one at most per field, joined in that order into "_MESS".
    using Messages = std::vector<std::pair<qsizetype, QString>>;
    const auto joined = [](const Messages &messages) {
        QStringList texts;
        for (const auto &m : messages)
            texts << m.second;
        return RowMessages(texts);
    };
    // The rows that lack a field cell, which a merged range may hide. The
    // ranges follow the rows in the sheet, so these rows are looked at again
    // once the whole sheet has been read.
    struct Gap {
        qsizetype doc;
        qint64 rowNo;
        size_t firstColumn, columnCount;   // in gapColumns: positions among the columns
        size_t firstMessage, messageCount; // in gapMessages: the row's messages as read
    };
    std::vector<Gap> gaps;
    std::vector<qsizetype> gapColumns;
    Messages gapMessages;

    try {
        xlsx::WorkbookReader reader(FFileName);
        if (FSheetIndex < 0 || FSheetIndex >= reader.sheetNames().size())
            throw Error(kHeaderChanged);
        QHash<qint64, qint64> serialRows;
        // The header's texts as the workbook writes them, by column.
        QHash<int, QString> headerTexts;
        std::vector<const xlsx::Cell *> cells(size_t(lastColumn) + 1, nullptr);
        Messages messages;
        std::vector<qsizetype> missing;
        bool headerSeen = false;
        const QStringList ranges = reader.readSheet(FSheetIndex, [&](const xlsx::Row &row) {
            if (!headerSeen) {
                headerSeen = true;
                QList<MapLine> header;
                if (row.number == 1)
                    for (const xlsx::Cell &cell : row.cells)
                        if (!cell.text.trimmed().isEmpty()) {
                            header.append({cell.text.toUpper(), cell.column});
                            headerTexts.insert(cell.column, cell.text.trimmed());
                        }
                if (header != Map)
                    throw Error(kHeaderChanged);
                if (row.number == 1)
                    return true;
            }
            std::fill(cells.begin(), cells.end(), nullptr);
            for (const xlsx::Cell &cell : row.cells) {
                if (cell.column <= lastColumn)
                    cells[size_t(cell.column)] = &cell;
            }
            bool any = false;
            for (const Column &c : columns)
                any = any || cells[size_t(c.column)];
            // A row with nothing in any field column is no document.
            if (!any)
                return true;

            if (!shape) {
                shape.emplace();
                shape->Add(kImportSerialID, Variant(qint64(0)));
                shape->Add(kMessKey, Variant(QString()));
                for (const Column &c : columns)
                    shape->Add(c.key, Variant());
            }
            TDocFields doc = *shape;
            messages.clear();
            missing.clear();
            for (qsizetype i = 0; i < qsizetype(columns.size()); ++i) {
                const Column &c = columns[size_t(i)];
                const xlsx::Cell *cell = cells[size_t(c.column)];
                const auto ref = [&] { return xlsx::ColumnLetters(c.column) + QString::number(row.number); };
                const auto fail = [&](const QString &message) { messages.emplace_back(i, message); };
                if (!cell)
                    missing.push_back(i);
                Variant value;
                if (cell && cell->uncalculated) {
                    fail(kNoResult.arg(c.name, ref()));
                    value = Variant::null();
                } else if (cell && cell->kind == xlsx::CellKind::Error) {
                    fail(kErrorCell.arg(c.name, ref(), cell->text));
                    value = Variant::null();
                } else if (IsDateType(c.type)) {
                    if (const std::optional<TDateTime> date = CellDate(cell)) {
                        value = Variant::fromDateTime(*date);
                    } else {
                        // The field by its column, as the workbook names it,
                        // and by its caption.
                        const QString column = headerTexts.value(c.column, c.name);
                        const QString caption = FFieldCaptions.value(c.name);
                        fail(kInvalidDate.arg(column, caption.isEmpty() ? column : caption));
                        value = Variant::fromDateTime(kInvalidDateMarker);
                    }
                } else if (c.serial && (!cell || cell->text.trimmed().isEmpty())) {
                    value = Variant(qint64(0));
                } else {
                    const QString text = cell ? cell->text : QString();
                    try {
                        // A whole number beyond the money edit's range could
                        // be stored, but no form could open it: it is refused
                        // as too large in its digits, however it is written.
                        // A whole number cell is read as the double it holds,
                        // whose text past 1e16 is in exponent form or rounded
                        // ("9223372036854776000"); any other cell as its text,
                        // so that a fraction stays no integer.
                        if (c.varType == varInt64)
                            value =
                                Variant(MoneyAmount(IsWholeNumberCell(cell) ? Variant(cell->number) : Variant(text)));
                        else
                            value = Variant(text).asType(c.varType);
                    } catch (const Error &e) {
                        fail(kConvertError.arg(c.name, e.message()));
                        value = Variant::null();
                    }
                }
                if (c.serial && value.type() == varInt64 && value.toInt64() != 0) {
                    const qint64 id = value.toInt64();
                    if (const auto earlier = serialRows.constFind(id); earlier != serialRows.cend())
                        fail(kDuplicateSerial.arg(id).arg(*earlier));
                    else
                        serialRows.insert(id, row.number);
                }
                doc.ValueAt(kFirstFieldAt + i) = std::move(value);
            }

            if (!messages.empty()) {
                doc.ValueAt(kMarkerAt) = Variant(qint64(-2));
                doc.ValueAt(kMessAt) = Variant(joined(messages));
                ++FCheckDocsResultCount.ErrorDocs;
            } else if (IsExistingSerial(doc.Find(kSerialIDKey))) {
                ++FCheckDocsResultCount.ExistedDocs;
            } else {
                ++FCheckDocsResultCount.NewDocs;
            }
            if (!missing.empty()) {
                gaps.push_back({FImportedDocs.size(), row.number, gapColumns.size(), missing.size(), gapMessages.size(),
                                messages.size()});
                gapColumns.insert(gapColumns.end(), missing.begin(), missing.end());
                gapMessages.insert(gapMessages.end(), messages.begin(), messages.end());
            }
            FImportedDocs.append(std::move(doc));
            FRowNumbers.append(row.number);
            RaiseProgress(FOnProgressNextImportStage, qint32(FImportedDocs.size()));
            if (FStopRequested)
                throw Error(kStopped);
            return true;
        });

        // A missing field cell hidden in a merged range (not its first cell)
        // is an error of its own: it takes the place of what the empty cell
        // gave.
        const QList<MergedRange> merged = ParseRanges(ranges);
        for (const Gap &gap : gaps) {
            if (merged.isEmpty())
                break;
            Messages rowMessages(gapMessages.begin() + qsizetype(gap.firstMessage),
                                 gapMessages.begin() + qsizetype(gap.firstMessage + gap.messageCount));
            TDocFields &doc = FImportedDocs[gap.doc];
            bool hidden = false;
            for (size_t g = gap.firstColumn; g < gap.firstColumn + gap.columnCount; ++g) {
                const qsizetype i = gapColumns[g];
                const int column = columns[size_t(i)].column;
                for (const MergedRange &r : merged) {
                    if (!r.holds(column, gap.rowNo) || (column == r.firstColumn && gap.rowNo == r.firstRow))
                        continue;
                    std::erase_if(rowMessages, [i](const auto &m) { return m.first == i; });
                    rowMessages.emplace_back(
                        i, kMergedCell.arg(columns[size_t(i)].name,
                                           xlsx::ColumnLetters(column) + QString::number(gap.rowNo), r.text));
                    doc.ValueAt(kFirstFieldAt + i) = Variant::null();
                    hidden = true;
                    break;
                }
            }
            if (!hidden)
                continue;
            if (doc.ValueAt(kMarkerAt).toInt64() == 0) {
                if (IsExistingSerial(doc.Find(kSerialIDKey)))
                    --FCheckDocsResultCount.ExistedDocs;
                else
                    --FCheckDocsResultCount.NewDocs;
                ++FCheckDocsResultCount.ErrorDocs;
            }
            std::stable_sort(rowMessages.begin(), rowMessages.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            doc.ValueAt(kMarkerAt) = Variant(qint64(-2));
            doc.ValueAt(kMessAt) = Variant(joined(rowMessages));
        }
        if (!headerSeen)
            throw Error(kHeaderChanged);
        if (FImportedDocs.isEmpty())
            throw Error(kNoRows);
        FReadOk = true;
        return true;
    } catch (const std::exception &e) {
        // Rows of a read that did not end are no basis for a save.
        FMess = dynamic_cast<const Error *>(&e) ? static_cast<const Error &>(e).message() : QString::fromUtf8(e.what());
        FCheckDocsResultCount = {};
        FImportedDocs.clear();
        FRowNumbers.clear();
        FReadOk = false;
        return false;
    }
}

bool TdmImport::SaveDocs()
{
    return Guarded([&] {
        if (FBusy)
            return false;
        BusyScope busy(FBusy, FStopRequested);
        return SaveAll();
    });
}

bool TdmImport::SaveAll()
{
    bool result = true;
    FMess.clear();
    ConfirmScope confirm(FModule, [this](QObject *, TErrorLevel Kind, const QString &Mess, bool &Allow) {
        ConsistencyErrorLevel = Kind;
        ConsistencyErrorMess = Mess;
        if (Kind == TErrorLevel::elWarning)
            Allow = true;
    });

    // The fields a document is sent with: the form's own spelling, without
    // the SerialID column.
    QList<QPair<QString, QString>> fields;
    for (const QString &line : std::as_const(FFieldsNameAndType)) {
        const QString name = SplitLine(line).name;
        if (name.compare(kSerialID, Qt::CaseInsensitive) != 0)
            fields.append({name, name.toUpper()});
    }

    auto count = [&](const TDocFields &row) {
        if (row.Items(kImportSerialID).toInt64() > 0)
            ++FSaveResultCount.SavedDocs;
        else
            ++FSaveResultCount.NotSavedDocs;
    };
    // Ends the stage at row `from`: the rows not tried get -1 and the reason.
    auto endAt = [&](qsizetype from, const QString &reason) {
        for (qsizetype j = from; j < FImportedDocs.size(); ++j) {
            TDocFields &row = FImportedDocs[j];
            if (row.Items(kImportSerialID).toInt64() == 0) {
                *row.Find(kImportSerialID) = Variant(qint64(-1));
                *row.Find(kMessKey) = Variant(reason);
            }
            count(row);
        }
        result = false;
        FMess = reason;
    };

    qsizetype handled = 0;
    try {
        for (qsizetype i = 0; i < FImportedDocs.size(); ++i) {
            TDocFields &row = FImportedDocs[i];
            // Rows with input errors, and rows an earlier save already sent,
            // are not sent (again).
            if (row.Items(kImportSerialID).toInt64() == 0) {
                ConsistencyErrorLevel = TErrorLevel::elNone;
                ConsistencyErrorMess.clear();
                TDocFields df;
                for (const auto &[name, key] : std::as_const(fields))
                    df.Add(name, row.Items(key));
                qint64 serialID = 0;
                if (const Variant *serial = row.Find(kSerialIDKey); serial && !serial->isEmptyOrNull())
                    serialID = serial->toInt64();
                qint64 newID = -1;
                QString errorMessage;
                if (serialID != 0) {
                    if (FModule.LockDoc(FFormType, serialID)) {
                        try {
                            newID = FModule.ImportDoc(serialID, FFormType, FDocCategory, df, errorMessage);
                        } catch (...) {
                            FModule.UnLockDocAll(CurrentZTDoclID);
                            throw;
                        }
                        FModule.UnLockDocAll(CurrentZTDoclID);
                    } else if (FModule.IsDocLock(FFormType, serialID)) {
                        errorMessage = kReserveError;
                    } else {
                        errorMessage = kNoDocument.arg(serialID).arg(FFormType);
                    }
                } else {
                    newID = FModule.ImportDoc(0, FFormType, FDocCategory, df, errorMessage);
                }
                if (newID <= 0)
                    newID = -1;
                *row.Find(kImportSerialID) = Variant(newID);
                *row.Find(kMessKey) = Variant(ConsistencyErrorLevel < TErrorLevel::elWarning
                                                  ? errorMessage
                                                  : RowMessages({ConsistencyErrorMess, errorMessage}));
            }
            count(row);
            handled = i + 1;
            RaiseProgress(FOnProgressNextImportStage, qint32(i + 1));
            if (FStopRequested && handled < FImportedDocs.size()) {
                endAt(handled, kStopped);
                return result;
            }
        }
    } catch (const std::exception &) {
        endAt(handled, CurrentExceptionText());
    }
    return result;
}

bool TdmImport::SaveReports(const QString &FileName)
{
    return Guarded([&] {
        if (FBusy)
            return false;
        BusyScope busy(FBusy, FStopRequested);
        bool result = false;
        FMess.clear();
        FReportOk = false;
        RepFileName = FileName;

        QList<xlsx::TableColumn> columns = {
            {kImportSerialID, QStringLiteral("نتیجه"), xlsx::ColumnType::BigInt},
            {kMessKey, QStringLiteral("پیغام"), xlsx::ColumnType::String},
        };
        QSet<QString> dateKeys;
        for (const QString &line : std::as_const(FFieldsNameAndType)) {
            const FieldLine field = SplitLine(line);
            columns.append({field.name, field.name, xlsx::ExportColumnTypeOf(field.type)});
            if (IsDateType(field.type))
                dateKeys.insert(field.name.toUpper());
        }
        QStringList names;
        for (const xlsx::TableColumn &c : std::as_const(columns))
            names.append(c.name);

        const qint64 rows = FImportedDocs.size();
        RaiseStart(FOnStartSaveReport, qint32(rows));
        try {
            RaiseProgress(FOnProgressSaveReport, 0);
            if (rows == 0) {
                FMess = kNothingToWrite;
            } else {
                xlsx::CustomTableSource source(
                    columns, [rows](qint64 recordNo) { return recordNo >= rows; },
                    [this](qint64 recordNo) { RaiseProgress(FOnProgressSaveReport, qint32(recordNo)); },
                    [this, &dateKeys](qint64 recordNo, const xlsx::TableColumn &column) -> Variant {
                        const QString key = column.name.toUpper();
                        const Variant *value = FImportedDocs.at(recordNo).Find(key);
                        if (!value)
                            return {};
                        if (dateKeys.contains(key) && !value->isEmptyOrNull()) {
                            const TDateTime date = value->toDateTime();
                            if (date == kInvalidDateMarker)
                                return Variant(QString());
                            return Variant(DateTimeToJalaliText(date, true));
                        }
                        // The result is always written: a text past what a
                        // cell holds, such as the messages of a row of many
                        // refused long values, keeps its beginning.
                        if (IsStringVarType(value->type() & varTypeMask))
                            return Variant(xlsx::FitCellText(value->toString()));
                        return *value;
                    });
                xlsx::TableWriterOptions options;
                options.fileName = WithSuffix(FileName, QStringLiteral("xlsx"));
                options.sheetName = QStringLiteral("Doc") + FFormType;
                options.exportedFields = names;
                xlsx::TableWriter(options).write(source);
                result = true;
                FReportOk = true;
            }
        } catch (const std::exception &) {
            FMess = CurrentExceptionText();
        }
        RaiseFinish(FOnFinishSaveReport);
        return result;
    });
}

bool TdmImport::SaveSampleFile(const QString &FormType, const QStringList &FieldsNameAndType, const QString &FileName)
{
    // Written from its own copy of the list: the import in hand keeps its
    // field list, with the SerialID line its check may have added.
    try {
        QList<xlsx::TableColumn> columns;
        QStringList names;
        for (const QString &line : FieldsNameAndType) {
            const FieldLine field = SplitLine(line);
            if (field.name.compare(kSerialID, Qt::CaseInsensitive) == 0)
                continue;
            columns.append({field.name, field.name, xlsx::ExportColumnTypeOf(field.type)});
            names.append(field.name);
        }
        columns.append({kSerialID, kSerialID, xlsx::ColumnType::BigInt});
        names.append(kSerialID);
        xlsx::CustomTableSource source(
            columns, [](qint64) { return true; }, nullptr, [](qint64, const xlsx::TableColumn &) { return Variant(); });
        xlsx::TableWriterOptions options;
        options.fileName = WithSuffix(FileName, QStringLiteral("xlsx"));
        options.sheetName = QStringLiteral("Doc") + FormType;
        options.exportedFields = names;
        xlsx::TableWriter(options).write(source);
        return true;
    } catch (const std::exception &) {
        FMess = CurrentExceptionText() + kLfCr + kExportFailed;
    }
    return false;
}

} // namespace harkel
