#pragma once

#include "xlsx/WorkbookReader.h"
#include "xlsx/ZipPackage.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace harkel::xlsx::detail {

// What the cells of a sheet refer to.
struct SheetContext {
    QString sheetName;
    const QStringList &sharedStrings;
    const QList<bool> &dateStyles;
    bool date1904 = false;
};

// Reads the rows of a worksheet part and hands each row that holds a value to
// onRow until it returns false. Worksheets are by far the largest parts, so
// they are parsed with expat, which reads them several times faster than
// Qt's stream reader; the same rules hold: a document type declaration is
// refused, malformed XML names the part, wrong cell content names the cell.
void ReadSheetXml(ZipPackage &package, const QString &partName, const SheetContext &context,
                  const WorkbookReader::RowHandler &onRow);

} // namespace harkel::xlsx::detail
