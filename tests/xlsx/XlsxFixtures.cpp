/*
 * Builds small xlsx packages in memory, reads their rows back, and runs python3 as a second
 * opinion for workbook tests. OneSheetWorkbook turns a SheetFixture into an ordered list of (part
 * name, bytes), and ZipParts packs that list into archive bytes. The ReadRows overload for bytes
 * wraps those bytes in a QBuffer for a WorkbookReader, then collects the rows through the overload
 * that takes a reader. PartOf pulls one part out of a workbook file on disk. PythonWithOpenpyxl
 * checks for an interpreter that can import openpyxl, and RunPython runs a script with it.
 */
#include "XlsxFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>

#include "xlsx/ZipPackage.h"
#include "xlsx/ZipWriter.h"

#include <gtest/gtest.h>

namespace harkel::test {

QByteArray ZipParts(const QList<Part> &parts)
{
    // The buffer is opened for read and write, and the writer writes straight into it.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    xlsx::ZipWriter zip(&buffer);
    for (const Part &part : parts)
        zip.add(part.first, part.second);
    // close() comes before buffer.data(), so anything the writer emits on closing is part of the
    // returned bytes.
    zip.close();
    return buffer.data();
}

QList<Part> OneSheetWorkbook(const SheetFixture &f)
{
    // These namespace URIs are spliced into several parts below: the spreadsheet namespace for
    // element names, and the relationships namespace for r:id and the relationship Type values.
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QList<Part> parts;
    // The content-types part is an empty Types element; the fixture declares no overrides or
    // defaults.
    parts.append({QStringLiteral("[Content_Types].xml"),
                  "<?xml version=\"1.0\"?><Types "
                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"});
    // The package-level relationship rId1 points the reader at xl/workbook.xml.
    parts.append({QStringLiteral("_rels/.rels"),
                  "<?xml version=\"1.0\"?><Relationships "
                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                  "Id=\"rId1\" Type=\"" +
                      rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    // workbookPr is pasted in verbatim before sheets, so an unset field adds nothing. The single
    // sheet's r:id rId1 is resolved through xl/_rels/workbook.xml.rels, built next.
    parts.append({QStringLiteral("xl/workbook.xml"), "<?xml version=\"1.0\"?><workbook xmlns=\"" + main +
                                                         "\" xmlns:r=\"" + rel + "\">" + f.workbookPr +
                                                         "<sheets><sheet name=\"Data\" sheetId=\"1\" "
                                                         "r:id=\"rId1\"/></sheets></workbook>"});
    // The worksheet relationship is always rId1. rId2 and rId3 are added only when their fixture
    // fields are non-null.
    QByteArray rels = "<?xml version=\"1.0\"?><Relationships "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"" +
                      rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    // isNull, not isEmpty, decides this. A default QByteArray leaves the part out, but an
    // explicitly empty one still produces an sst with no content.
    if (!f.sharedStrings.isNull())
        rels += "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    if (!f.styles.isNull())
        rels += "<Relationship Id=\"rId3\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/>";
    rels += "</Relationships>";
    parts.append({QStringLiteral("xl/_rels/workbook.xml.rels"), rels});
    parts.append({QStringLiteral("xl/worksheets/sheet1.xml"), "<?xml version=\"1.0\"?><worksheet xmlns=\"" + main +
                                                                  "\"><sheetData>" + f.sheetData +
                                                                  "</sheetData></worksheet>"});
    // This uses the same test as the relationship above, so a shared-strings part exists exactly
    // when rId2 refers to it; the styles part below pairs with rId3 in the same way.
    if (!f.sharedStrings.isNull())
        parts.append({QStringLiteral("xl/sharedStrings.xml"),
                      "<?xml version=\"1.0\"?><sst xmlns=\"" + main + "\">" + f.sharedStrings + "</sst>"});
    if (!f.styles.isNull())
        parts.append({QStringLiteral("xl/styles.xml"),
                      "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + main + "\">" + f.styles + "</styleSheet>"});
    return parts;
}

QList<xlsx::Row> ReadRows(xlsx::WorkbookReader &reader, int sheet)
{
    QList<xlsx::Row> rows;
    // The callback appends each row and returns true every time, so reading is never cut short.
    reader.readSheet(sheet, [&](const xlsx::Row &row) {
        rows.append(row);
        return true;
    });
    return rows;
}

QList<xlsx::Row> ReadRows(const QByteArray &workbook)
{
    // QBuffer takes a non-const QByteArray pointer, so the const input is copied first. The buffer
    // and the reader are both locals and outlive the whole read.
    QByteArray bytes = workbook;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    xlsx::WorkbookReader reader(&buffer, QStringLiteral("fixture.xlsx"));
    // This uses the default sheet index 0.
    return ReadRows(reader);
}

QByteArray PartOf(const QString &workbookFile, const QString &partName)
{
    QFile file(workbookFile);
    // A file that cannot be opened yields an empty QByteArray rather than a test failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    xlsx::ZipPackage package(&file, workbookFile, {});
    return package.open(partName)->readAll();
}

QString PythonWithOpenpyxl()
{
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess p;
    // Runs `python3 -c "import openpyxl"`. Python exits non-zero if the import fails.
    p.start(python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    // A run that takes longer than 30 s, crashes or exits non-zero all count as "not available",
    // and the function returns an empty string.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return python;
}

QByteArray RunPython(const QString &python, const QByteArray &script, const QStringList &args)
{
    QProcess p;
    // The script goes in as the -c argument, so the entries of args become the script's
    // sys.argv[1:].
    p.start(python, QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    // The wait of up to 120 s is not checked. The exit code alone decides the expectation.
    p.waitForFinished(120000);
    // EXPECT_EQ does not abort, so the caller still receives whatever stdout was produced, and
    // stderr is attached to the failure message.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

} // namespace harkel::test
