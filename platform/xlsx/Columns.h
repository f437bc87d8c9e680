#pragma once

#include <QString>

namespace harkel::xlsx {

// What a written column holds and how its cells are formatted.
enum class ColumnType {
    String,   // text
    BigInt,   // 64-bit integer, "#,###,##0"; beyond 2^53 written as text
    Float,    // "#,###,##0.00"
    Currency, // the money amount, "ريال #,###,##0.00"
    Boolean,  // a TRUE/FALSE cell
    Date,     // a date cell, "yyyy/mm/dd"
    DateTime, // a date cell with its time of day
};

// The column type of a field's type word ("int64", "real", "currency",
// "datetime", "string", "boolean"), compared without regard to case.
// "datetime" gives String: those fields travel as Jalali texts. Any other
// word, the empty one included, gives String.
ColumnType ExportColumnTypeOf(const QString &typeWord);

// The spreadsheet letters of a 1-based column number (bijective base 26):
// 1 → A, 26 → Z, 27 → AA, 703 → AAA; 0 and below give the empty text.
QString ColumnLetters(int column);

// The 1-based column number of upper- or lower-case letters; 0 when the text
// is empty, holds anything but letters, or passes the last column (XFD).
int ColumnNumber(QStringView letters);

// How many columns and rows one sheet can hold.
inline constexpr int kMaxColumns = 16384;
inline constexpr qint64 kMaxRows = 1048576;

} // namespace harkel::xlsx
