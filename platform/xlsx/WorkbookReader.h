#pragma once

#include "xlsx/ZipPackage.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace harkel::xlsx {

enum class CellKind { Text, Number, Boolean, Error };

// One cell that holds a value. Cells without a value are not delivered.
//  - Text: shared, inline and formula strings; text is the string.
//  - Number: number is the value and text its shortest C-locale form. A date
//    (a number with a date format, or a cell of date type) has isDate set,
//    number as a TDateTime (days since 1899-12-30, whichever date system the
//    workbook uses) and text as "yyyy/MM/dd", with " HH:mm:ss" when it has a
//    time of day.
//  - Boolean: number 1 or 0, text "True" or "False".
//  - Error: text is the error ("#DIV/0!").
// A formula cell gives its cached value. A formula cell without one (never
// calculated, as libraries that write formulas leave them) is delivered as
// an empty Text cell with uncalculated set, so that it is not taken for an
// empty cell.
struct Cell {
    int column = 0; // 1-based
    CellKind kind = CellKind::Text;
    QString text;
    double number = 0;
    bool isDate = false;
    bool uncalculated = false;
};

struct Row {
    qint64 number = 0; // 1-based
    QList<Cell> cells; // in the sheet's order
};

// Reads the sheets of an XLSX workbook. Everything is checked as untrusted:
// a file that is not a workbook, a damaged or truncated one, one over the
// caps of ReadLimits, one with a document type declaration, and a cell whose
// value does not fit its type all raise XlsxError with a Persian message;
// nothing crashes.
class WorkbookReader {
public:
    explicit WorkbookReader(const QString &fileName, ReadLimits limits = {});
    // Reads from a device that stays open and alive as long as the reader.
    WorkbookReader(QIODevice *device, const QString &displayName, ReadLimits limits = {});
    ~WorkbookReader();
    WorkbookReader(const WorkbookReader &) = delete;
    WorkbookReader &operator=(const WorkbookReader &) = delete;

    // Sheet names in the workbook's order.
    QStringList sheetNames() const;
    // The index of a sheet by name without regard to case, the name cleaned
    // as the writer cleans it; -1 when there is none.
    int findSheet(const QString &name) const;
    bool uses1904Dates() const;

    // Called once per row that holds a value, in order; returning false stops.
    using RowHandler = std::function<bool(const Row &row)>;
    // Reads the rows of the sheet at index in one pass; returns the sheet's
    // merged ranges, which follow the rows, as the sheet gives them ("A1:C2",
    // in its order), when the handler did not stop it. Throws XlsxError.
    QStringList readSheet(int index, const RowHandler &onRow);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace harkel::xlsx
