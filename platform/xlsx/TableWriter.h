#pragma once

#include "xlsx/TableSource.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace harkel::xlsx {

// The most characters one cell may hold.
inline constexpr qsizetype kMaxCellText = 32767;

struct TableWriterOptions {
    QString fileName;
    // Cleaned and cut with CleanSheetName.
    QString sheetName;
    // The names of the columns to write, in this order, compared without
    // regard to case; empty writes every column of the source in its order.
    QStringList exportedFields;
    // A first row of column captions: bold Arial on light green.
    bool captionRow = true;
    bool rightToLeft = true;
    // Column widths fitted to the captions and values written.
    bool fitColumnWidths = true;
    // Called after each written record with its 1-based number.
    std::function<void(qint64 recordNo)> progress;
};

// Writes one sheet of a table source to an XLSX workbook. Data cells are in
// Tahoma; integers show as "#,###,##0", floats as "#,###,##0.00", money as
// "ريال #,###,##0.00", dates as "yyyy/mm/dd". An integer beyond 2^53, which a
// cell's double cannot hold exactly, is written as text, as is a value that
// does not convert to its column's type and a date before 1900-03-01.
// Text that reads like a cell escape ("_x0041_") is escaped itself so that it
// reads back unchanged.
//
// The workbook is written under a temporary name and renamed over the target
// only when complete. Every failure, of the writing library (most surface
// when the workbook is closed), of a text over the cell limit, or of the
// source, leaves the target as it was; the library's and ours raise XlsxError.
class TableWriter {
public:
    explicit TableWriter(TableWriterOptions options) : m_options(std::move(options)) {}
    // Returns the number of records written.
    qint64 write(TableSource &source);

private:
    TableWriterOptions m_options;
};

// A text as a workbook cell must hold it: an underscore that would start an
// "_xHHHH_" escape is written as "_x005F_", so the text reads back as it
// was.
QString EscapeCellText(const QString &text);

// A text as a cell can take it: one longer than kMaxCellText characters is
// cut to that many, the last of them "…". For a workbook that is better
// written with the beginning of a text than not written at all.
QString FitCellText(const QString &text);

} // namespace harkel::xlsx
