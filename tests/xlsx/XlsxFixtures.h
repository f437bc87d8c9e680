#pragma once

#include "xlsx/WorkbookReader.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace harkel::test {

using Part = QPair<QString, QByteArray>;

// The parts zipped into a package, deflated, in the given order.
QByteArray ZipParts(const QList<Part> &parts);

// A hand-made workbook of one sheet "Data": the sheet's XML (the content of
// its sheetData element) and, when given, the shared strings (the content of
// sst), the cell formats (the content of styleSheet) and the workbookPr
// element.
struct SheetFixture {
    QByteArray sheetData;
    QByteArray sharedStrings;
    QByteArray styles;
    QByteArray workbookPr;
};
QList<Part> OneSheetWorkbook(const SheetFixture &fixture);

// Every row of a sheet.
QList<xlsx::Row> ReadRows(xlsx::WorkbookReader &reader, int sheet = 0);
// The rows of the first sheet of a workbook held in memory.
QList<xlsx::Row> ReadRows(const QByteArray &workbook);

// The bytes of a part of a workbook file.
QByteArray PartOf(const QString &workbookFile, const QString &partName);

// Debian's python3 with openpyxl, or empty when it is not installed.
QString PythonWithOpenpyxl();
// Runs a python script with arguments; returns its standard output and
// fails the current test on a non-zero exit.
QByteArray RunPython(const QString &python, const QByteArray &script, const QStringList &args);

} // namespace harkel::test
