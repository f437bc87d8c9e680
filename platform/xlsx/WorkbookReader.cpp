#include "xlsx/WorkbookReader.h"

#include "variant/DateTime.h"
#include "xlsx/Columns.h"
#include "xlsx/SheetName.h"
#include "xlsx/XlsxError.h"
#include "xlsx/XmlParts.h"

#include <QFile>

#include <cmath>

namespace harkel::xlsx {

using detail::PartXml;

namespace {

struct SheetEntry {
    QString name;
    QString part;
};

// Integral values below this print as whole numbers; every double there
// that is integral has at most 16 digits.
constexpr double kWholeNumberLimit = 1e16;

QString NumberText(double value)
{
    if (value == std::trunc(value) && std::fabs(value) < kWholeNumberLimit)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A sheet's day number as a TDateTime. In the 1900 system the sheet counts a
// 29 February 1900 that never was, so its days before 1 March are one behind
// ours; a value below 1 is a time of day alone and stays as it is. The 1904
// system counts from 1904-01-01, day 1462 of ours.
double SheetDateToDateTime(double serial, bool date1904)
{
    if (date1904)
        return serial + 1462.0;
    if (serial >= 1.0 && serial < 61.0)
        return serial + 1.0;
    return serial;
}

QString DateText(double value)
{
    const qint64 seconds = std::llround(value * 86400.0);
    const qint64 days = seconds / 86400;
    const qint64 secondOfDay = seconds % 86400;
    const QDate date = QDate(1899, 12, 30).addDays(days);
    QString text = QString::asprintf("%04d/%02d/%02d", date.year(), date.month(), date.day());
    if (secondOfDay != 0)
        text += QString::asprintf(" %02d:%02d:%02d", int(secondOfDay / 3600), int(secondOfDay / 60 % 60),
                                  int(secondOfDay % 60));
    return text;
}

// "AB12" → column 28 (the row part is checked, not returned); 0 when the
// reference is malformed.
int ColumnOfReference(QStringView ref)
{
    qsizetype letters = 0;
    while (letters < ref.size() && ref.at(letters).isLetter())
        ++letters;
    const QStringView digits = ref.mid(letters);
    if (digits.isEmpty() || digits.size() > 7)
        return 0;
    qint64 row = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
        row = row * 10 + (c.unicode() - u'0');
    }
    if (row < 1 || row > kMaxRows)
        return 0;
    return ColumnNumber(ref.left(letters));
}

} // namespace

struct WorkbookReader::Impl {
    QFile file;
    std::unique_ptr<ZipPackage> package;
    QList<SheetEntry> sheets;
    bool date1904 = false;
    QList<bool> dateStyles;
    QStringList sharedStrings;

    void load(QIODevice *device, const QString &displayName, ReadLimits limits);
    void readWorkbook(const QString &workbookPart, const QList<detail::Relationship> &relationships);
    void readSheet(const SheetEntry &sheet, const RowHandler &onRow);
};

void WorkbookReader::Impl::load(QIODevice *device, const QString &displayName, ReadLimits limits)
{
    package = std::make_unique<ZipPackage>(device, displayName, limits);
    QString workbookPart =
        detail::TargetOfType(detail::ReadRelationships(*package, {}), QStringLiteral("officeDocument"));
    if (workbookPart.isEmpty())
        workbookPart = QStringLiteral("xl/workbook.xml");
    if (!package->contains(workbookPart))
        throw XlsxError(msg::notAWorkbook(displayName));
    const QList<detail::Relationship> relationships = detail::ReadRelationships(*package, workbookPart);
    readWorkbook(workbookPart, relationships);

    const QString folder = workbookPart.left(workbookPart.lastIndexOf(QLatin1Char('/')) + 1);
    QString styles = detail::TargetOfType(relationships, QStringLiteral("styles"));
    if (styles.isEmpty())
        styles = folder + QStringLiteral("styles.xml");
    QString strings = detail::TargetOfType(relationships, QStringLiteral("sharedStrings"));
    if (strings.isEmpty())
        strings = folder + QStringLiteral("sharedStrings.xml");
    dateStyles = detail::ReadDateStyles(*package, styles);
    sharedStrings = detail::ReadSharedStrings(*package, strings);
}

void WorkbookReader::Impl::readWorkbook(const QString &workbookPart, const QList<detail::Relationship> &relationships)
{
    PartXml part(*package, workbookPart);
    QXmlStreamReader &xml = part.xml();
    bool root = true;
    while (part.next() != QXmlStreamReader::EndDocument) {
        if (xml.tokenType() != QXmlStreamReader::StartElement)
            continue;
        if (root) {
            if (xml.name() != u"workbook")
                throw XlsxError(msg::notAWorkbook(package->displayName()));
            root = false;
        } else if (xml.name() == u"workbookPr") {
            const QStringView v = xml.attributes().value(QLatin1String("date1904"));
            date1904 = v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0;
        } else if (xml.name() == u"sheet") {
            QString name;
            QString id;
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                if (a.name() == u"name" && a.namespaceUri().isEmpty())
                    name = a.value().toString();
                else if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                    id = a.value().toString();
            }
            QString target;
            for (const detail::Relationship &r : relationships)
                if (r.id == id)
                    target = r.target;
            if (target.isEmpty())
                throw XlsxError(msg::missingPart(package->displayName(), name));
            sheets.append({name, target});
        }
    }
    part.finish();
    if (sheets.isEmpty())
        throw XlsxError(msg::notAWorkbook(package->displayName()));
}

void WorkbookReader::Impl::readSheet(const SheetEntry &sheet, const RowHandler &onRow)
{
    PartXml part(*package, sheet.part);
    QXmlStreamReader &xml = part.xml();

    Row row;
    bool inRow = false;
    int column = 0;
    QString ref;
    QString type;
    int style = -1;
    QString value;
    bool hasValue = false;
    bool inlineText = false;

    const auto cellRef = [&] { return ref.isEmpty() ? ColumnLetters(column) + QString::number(row.number) : ref; };
    const auto finishCell = [&] {
        // An empty value of a non-text cell is no value (a formula that was
        // never calculated).
        if (!hasValue || (value.isEmpty() && type != u"str" && type != u"inlineStr"))
            return;
        Cell cell;
        cell.column = column;
        if (type == u"s") {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            if (!ok || index < 0 || index >= sharedStrings.size())
                throw XlsxError(msg::badSharedString(sheet.name, cellRef()));
            cell.text = sharedStrings.at(index);
        } else if (type == u"inlineStr" || type == u"str") {
            cell.text = inlineText ? value : detail::DecodeCellEscapes(value);
        } else if (type == u"b") {
            const QString v = value.trimmed();
            if (v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0)
                cell.number = 1;
            else if (!(v == u"0" || v.compare(u"false", Qt::CaseInsensitive) == 0))
                throw XlsxError(msg::badCellValue(sheet.name, cellRef(), value));
            cell.kind = CellKind::Boolean;
            cell.text = cell.number ? QStringLiteral("True") : QStringLiteral("False");
        } else if (type == u"e") {
            cell.kind = CellKind::Error;
            cell.text = value;
        } else if (type == u"d") {
            TDateTime dt = 0;
            if (!TryParseDateTimeText(value.trimmed(), dt))
                throw XlsxError(msg::badCellValue(sheet.name, cellRef(), value));
            cell.kind = CellKind::Number;
            cell.isDate = true;
            cell.number = dt;
            cell.text = DateText(dt);
        } else if (type.isEmpty() || type == u"n") {
            bool ok = false;
            const double number = QStringView(value).trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(number))
                throw XlsxError(msg::badCellValue(sheet.name, cellRef(), value));
            cell.kind = CellKind::Number;
            cell.number = number;
            if (style >= 0 && style < dateStyles.size() && dateStyles.at(style) && number >= 0) {
                const double dt = SheetDateToDateTime(number, date1904);
                if (IsDateTimeInRange(dt)) {
                    cell.isDate = true;
                    cell.number = dt;
                    cell.text = DateText(dt);
                }
            }
            if (!cell.isDate)
                cell.text = NumberText(number);
        } else {
            throw XlsxError(msg::badCellValue(sheet.name, cellRef(), type));
        }
        row.cells.append(std::move(cell));
    };

    while (part.next() != QXmlStreamReader::EndDocument) {
        const QXmlStreamReader::TokenType token = xml.tokenType();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == u"c" && inRow) {
                const QXmlStreamAttributes a = xml.attributes();
                ref = a.value(QLatin1String("r")).toString();
                if (ref.isEmpty()) {
                    ++column;
                    if (column > kMaxColumns)
                        throw XlsxError(msg::badCellReference(sheet.name, cellRef()));
                } else {
                    column = ColumnOfReference(ref);
                    if (column == 0)
                        throw XlsxError(msg::badCellReference(sheet.name, ref));
                }
                type = a.value(QLatin1String("t")).toString();
                const QStringView s = a.value(QLatin1String("s"));
                style = s.isEmpty() ? -1 : s.toInt();
                hasValue = false;
                inlineText = false;
                value.clear();
            } else if (name == u"v") {
                value = part.elementText();
                hasValue = true;
            } else if (name == u"is") {
                value = detail::ReadStringItem(part);
                hasValue = true;
                inlineText = true;
            } else if (name == u"row") {
                const QStringView r = xml.attributes().value(QLatin1String("r"));
                if (r.isEmpty()) {
                    ++row.number;
                } else {
                    bool ok = false;
                    row.number = r.toLongLong(&ok);
                    if (!ok || row.number < 1 || row.number > kMaxRows)
                        throw XlsxError(msg::badCellReference(sheet.name, r.toString()));
                }
                if (row.number > kMaxRows)
                    throw XlsxError(msg::badCellReference(sheet.name, QString::number(row.number)));
                row.cells.clear();
                column = 0;
                inRow = true;
            } else if (name != u"worksheet" && name != u"sheetData") {
                part.skipElement();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = xml.name();
            if (name == u"c" && inRow) {
                finishCell();
                hasValue = false;
            } else if (name == u"row") {
                inRow = false;
                if (!row.cells.isEmpty() && !onRow(row))
                    return;
            }
        }
    }
    part.finish();
}

WorkbookReader::WorkbookReader(const QString &fileName, ReadLimits limits) : d(std::make_unique<Impl>())
{
    d->file.setFileName(fileName);
    if (!d->file.open(QIODevice::ReadOnly))
        throw XlsxError(msg::cannotOpen(fileName));
    d->load(&d->file, fileName, limits);
}

WorkbookReader::WorkbookReader(QIODevice *device, const QString &displayName, ReadLimits limits)
    : d(std::make_unique<Impl>())
{
    d->load(device, displayName, limits);
}

WorkbookReader::~WorkbookReader() = default;

QStringList WorkbookReader::sheetNames() const
{
    QStringList names;
    for (const SheetEntry &s : d->sheets)
        names.append(s.name);
    return names;
}

int WorkbookReader::findSheet(const QString &name) const
{
    const QString cleaned = CleanSheetName(name);
    for (int i = 0; i < d->sheets.size(); ++i) {
        const QString &have = d->sheets.at(i).name;
        if (have.compare(name, Qt::CaseInsensitive) == 0 || have.compare(cleaned, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool WorkbookReader::uses1904Dates() const
{
    return d->date1904;
}

void WorkbookReader::readSheet(int index, const RowHandler &onRow)
{
    if (index < 0 || index >= d->sheets.size())
        throw XlsxError(msg::noSuchSheet(QString::number(index + 1)));
    d->readSheet(d->sheets.at(index), onRow);
}

} // namespace harkel::xlsx
