#pragma once

#include <QString>

namespace harkel::xlsx {

// The longest sheet name a workbook may hold, in UTF-16 units.
inline constexpr int kMaxSheetNameLength = 31;

// A sheet name as a workbook can hold it: each of []:*?/\ and every control
// character becomes "_", apostrophes at either end are dropped, the result is
// cut to 31 UTF-16 units (never inside a surrogate pair), and an empty name
// becomes "Sheet1". The writer names its sheet with it and the reader looks a
// wanted name up through it, so a long or odd name written is found again.
QString CleanSheetName(const QString &name);

} // namespace harkel::xlsx
