/*
 * Tracks the widest content of each column in characters and turns it into a sheet width; the
 * static helpers count the characters of grouped numbers.
 */
#include "xlsx/ColumnWidths.h"

#include <algorithm>
#include <cmath>

namespace harkel::xlsx {

void ColumnWidths::fitText(int column, const QString &text)
{
    if (!text.contains(QLatin1Char('\n'))) {
        // Each line's length is capped at 1000 before it counts.
        fitChars(column, int(std::min<qsizetype>(text.size(), 1000)));
        return;
    }
    for (QStringView line : QStringView(text).split(QLatin1Char('\n')))
        fitChars(column, int(std::min<qsizetype>(line.size(), 1000)));
}

double ColumnWidths::width(int column) const
{
    // Example: 10 characters give 10 × 1.1 + 2 = 13; an empty column gives 2, raised to the
    // minimum of 6.
    return std::clamp(m_chars.at(column) * 1.1 + 2.0, 6.0, 255.0);
}

int ColumnWidths::groupedIntegerChars(qint64 value)
{
    int digits = 1;
    // Negating in unsigned arithmetic keeps the smallest qint64 from overflowing.
    quint64 u = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    while (u >= 10) {
        u /= 10;
        ++digits;
    }
    // Example: -1234567 has 7 digits, (7 − 1) / 3 = 2 commas and a sign, so 10 characters:
    // "-1,234,567".
    return digits + (digits - 1) / 3 + (value < 0 ? 1 : 0);
}

int ColumnWidths::groupedFixedChars(double value)
{
    const double whole = std::fabs(value);
    // NaN, infinities and values too large for qint64 all fail this test and get a fixed 30.
    if (!(whole < 9.2e18))
        return 30;
    // Example: -1234.5 takes 1234 (5 with its comma), + 3 for the point and two decimals, + 1 for
    // the sign: 9, as in "-1,234.50".
    return groupedIntegerChars(qint64(whole)) + 3 + (value < 0 ? 1 : 0);
}

} // namespace harkel::xlsx
