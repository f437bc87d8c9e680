/*
 * Reads an XLSX package in two stages. Construction loads everything a sheet read needs: the
 * workbook part found through the package relationships, each sheet's name and resolved part path,
 * the 1904 date flag, a per-style date flag list, and the shared strings. readSheet later streams
 * a single sheet through ReadSheetXml with those shared tables. All state lives in Impl. When the
 * reader is built from a file name, Impl also owns the open QFile, so the file stays open for the
 * reader's whole life.
 */
#include "xlsx/WorkbookReader.h"

#include "xlsx/SheetName.h"
#include "xlsx/SheetXml.h"
#include "xlsx/XlsxError.h"
#include "xlsx/XmlParts.h"

#include <QFile>

namespace harkel::xlsx {

using detail::PartXml;

namespace {

// name is as the workbook gives it; part is the sheet's path, already resolved inside the package.
struct SheetEntry {
    QString name;
    QString part;
};

} // namespace

// dateStyles is indexed by cell style index and sharedStrings by shared string index, as the
// sheet's cells reference them.
struct WorkbookReader::Impl {
    QFile file;
    std::unique_ptr<ZipPackage> package;
    QList<SheetEntry> sheets;
    bool date1904 = false;
    QList<bool> dateStyles;
    QStringList sharedStrings;

    void load(QIODevice *device, const QString &displayName, ReadLimits limits);
    void readWorkbook(const QString &workbookPart, const QList<detail::Relationship> &relationships);
    QStringList readSheet(const SheetEntry &sheet, const RowHandler &onRow);
};

void WorkbookReader::Impl::load(QIODevice *device, const QString &displayName, ReadLimits limits)
{
    package = std::make_unique<ZipPackage>(device, displayName, limits);
    // An empty source part reads the package-level relationships. Without an officeDocument
    // relationship the conventional path is tried.
    QString workbookPart =
        detail::TargetOfType(detail::ReadRelationships(*package, {}), QStringLiteral("officeDocument"));
    if (workbookPart.isEmpty())
        workbookPart = QStringLiteral("xl/workbook.xml");
    if (!package->contains(workbookPart))
        throw XlsxError(msg::notAWorkbook(displayName));
    const QList<detail::Relationship> relationships = detail::ReadRelationships(*package, workbookPart);
    readWorkbook(workbookPart, relationships);

    // Keeps the trailing slash, so "xl/workbook.xml" gives "xl/". A path without a slash gives an
    // empty folder.
    const QString folder = workbookPart.left(workbookPart.lastIndexOf(QLatin1Char('/')) + 1);
    QString styles = detail::TargetOfType(relationships, QStringLiteral("styles"));
    if (styles.isEmpty())
        styles = folder + QStringLiteral("styles.xml");
    QString strings = detail::TargetOfType(relationships, QStringLiteral("sharedStrings"));
    if (strings.isEmpty())
        strings = folder + QStringLiteral("sharedStrings.xml");
    // A missing styles or shared strings part yields an empty list rather than an error.
    dateStyles = detail::ReadDateStyles(*package, styles);
    sharedStrings = detail::ReadSharedStrings(*package, strings);
}

void WorkbookReader::Impl::readWorkbook(const QString &workbookPart, const QList<detail::Relationship> &relationships)
{
    PartXml part(*package, workbookPart);
    QXmlStreamReader &xml = part.xml();
    // The first start element must be workbook; anything else is not a workbook.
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
            // Both "1" and "true" in any case turn on the 1904 date system; any other value, or no
            // attribute, leaves it off.
            date1904 = v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0;
        } else if (xml.name() == u"sheet") {
            QString name;
            QString id;
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                // The name is the attribute without a namespace; the id is the namespaced one
                // (r:id), which is looked up in the workbook's relationships.
                if (a.name() == u"name" && a.namespaceUri().isEmpty())
                    name = a.value().toString();
                else if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                    id = a.value().toString();
            }
            QString target;
            // When several relationships share an id, the last one wins.
            for (const detail::Relationship &r : relationships)
                if (r.id == id)
                    target = r.target;
            if (target.isEmpty())
                throw XlsxError(msg::missingPart(package->displayName(), name));
            sheets.append({name, target});
        }
    }
    part.finish();
    // A workbook without any sheet is rejected as not a workbook.
    if (sheets.isEmpty())
        throw XlsxError(msg::notAWorkbook(package->displayName()));
}

QStringList WorkbookReader::Impl::readSheet(const SheetEntry &sheet, const RowHandler &onRow)
{
    return detail::ReadSheetXml(*package, sheet.part, {sheet.name, sharedStrings, dateStyles, date1904}, onRow);
}

WorkbookReader::WorkbookReader(const QString &fileName, ReadLimits limits) : d(std::make_unique<Impl>())
{
    d->file.setFileName(fileName);
    if (!d->file.open(QIODevice::ReadOnly))
        throw XlsxError(msg::cannotOpen(fileName));
    // The file name doubles as the display name used in messages.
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
    // Both the name as given and the cleaned name are tried, so a sheet written under a name that
    // CleanSheetName changed is still found.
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

QStringList WorkbookReader::readSheet(int index, const RowHandler &onRow)
{
    if (index < 0 || index >= d->sheets.size())
        throw XlsxError(msg::noSuchSheet(QString::number(index + 1)));
    return d->readSheet(d->sheets.at(index), onRow);
}

} // namespace harkel::xlsx
