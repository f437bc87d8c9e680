#pragma once

#include "xlsx/SheetCells.h"
#include "xlsx/WorkbookReader.h"
#include "xlsx/ZipPackage.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

namespace harkel::xlsx::detail {

// Reads the rows of a worksheet part and hands each row that holds a value to
// onRow until it returns false; returns the part's merged ranges when it was
// read to its end (nothing when onRow stopped it). A document type
// declaration is refused, malformed XML names the part, wrong cell content
// names the cell.
//
// Worksheets are by far the largest parts. They are read first by
// ScanSheet, a scanner of its own that reads the plain XML worksheets are
// written in several times faster than a general parser; whatever it does
// not take for sound (a declaration, a processing instruction, an unknown
// entity, names beyond ASCII, malformed XML or wrong cell content) sends the
// part to expat from its start, the rows already handed over skipped, so
// every error and every file the scanner leaves comes out exactly as expat
// reads it.
QStringList ReadSheetXml(ZipPackage &package, const QString &partName, const SheetContext &context,
                         const WorkbookReader::RowHandler &onRow);

// How expat's reading of a worksheet ended.
struct ExpatResult {
    enum Outcome { Done, Stopped, Doctype, Failed } outcome = Done;
    QString error;            // for Failed: expat's error and its line and column
    QStringList mergedRanges; // for Done
};
// Reads a worksheet's XML from the device with expat. Wrong cell content
// and the handler's own exceptions are thrown.
ExpatResult ParseSheetWithExpat(QIODevice &part, const SheetContext &context, const WorkbookReader::RowHandler &onRow);

// How the scanner's reading of a worksheet ended. With Fallback, the rows
// handed over so far (rowsDelivered) are the first rows expat gives for the
// same XML, and the rest is for expat to read.
struct ScanResult {
    enum Outcome { Done, Stopped, Fallback } outcome = Done;
    qint64 rowsDelivered = 0;
    QStringList mergedRanges; // for Done
};
// Reads a worksheet's XML from the device with the scanner. Only the
// handler's own exceptions are thrown.
ScanResult ScanSheet(QIODevice &part, const SheetContext &context, const WorkbookReader::RowHandler &onRow);

} // namespace harkel::xlsx::detail
