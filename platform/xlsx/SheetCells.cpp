/*
 * Turns worksheet XML events into typed cells. start and end follow the nesting through flags for
 * row, cell, inline string and phonetic runs; text collects bytes only while a value is being
 * captured; the close of a cell decodes that text by its t attribute and style into a Cell
 * appended to the current row. A closed row holding any cells goes to the row handler, whose false
 * answer stops the reading. Merged ranges are gathered only outside rows, and malformed
 * references, indexes or values throw XlsxError naming the cell.
 */
#include "xlsx/SheetCells.h"

#include "variant/DateTime.h"
#include "xlsx/Columns.h"
#include "xlsx/XlsxError.h"
#include "xlsx/XmlParts.h"

#include <QDate>

#include <charconv>
#include <cmath>

namespace harkel::xlsx::detail {

namespace {

// Integral values below this print as whole numbers; every double there
// that is integral has at most 16 digits.
constexpr double kWholeNumberLimit = 1e16;

QString NumberText(double value)
{
    // Whole values under the limit go through qint64 so they print as plain digits; everything
    // else prints in the shortest form that reads back to the same double.
    if (value == std::trunc(value) && std::fabs(value) < kWholeNumberLimit)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A sheet's day number as a TDateTime. In the 1900 system the sheet counts a
// 29 February 1900 that never was, so its days before 1 March are one behind
// ours; a value below 1 is a time of day alone and stays as it is. The 1904
// system counts from 1904-01-01, day 1462 of ours.
double SheetDateToDateTime(double serial, bool date1904)
{
    // Example: serial 0 in the 1904 system becomes day 1462, 1 January 1904.
    if (date1904)
        return serial + 1462.0;
    // Example: serial 59 (28 February 1900) becomes day 60; serial 60, the day that never was,
    // becomes 61, the same 1 March as serial 61.
    if (serial >= 1.0 && serial < 61.0)
        return serial + 1.0;
    return serial;
}

// Fills from the right so the value is zero-padded to width; the widths used here are 2 and 4,
// within the 8-unit buffer.
void AppendDigits(QString &out, int value, int width)
{
    char16_t digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out.append(QStringView(digits, width));
}

// Before day 0 the whole days count back and the fraction is still the
// time of day (-1.25 is 29 December 1899, 06:00), as TDateTime has it.
QString DateText(double value)
{
    const double day = std::trunc(value);
    qint64 days = qint64(day);
    // The fraction is taken by its absolute value, so a negative day's time still counts forward
    // from midnight.
    qint64 secondOfDay = std::llround(std::fabs(value - day) * 86400.0);
    // Rounding can reach a whole day, as 23:59:59.6 rounds to 86400; that second carries into the
    // day, away from zero in the direction the day count runs.
    if (secondOfDay >= 86400) {
        secondOfDay -= 86400;
        days += value < 0 ? -1 : 1;
    }
    // Day 0 of TDateTime is 30 December 1899.
    const QDate date = QDate(1899, 12, 30).addDays(days);
    QString text;
    text.reserve(19);
    AppendDigits(text, date.year(), 4);
    text.append(u'/');
    AppendDigits(text, date.month(), 2);
    text.append(u'/');
    AppendDigits(text, date.day(), 2);
    // A value at exact midnight prints as a date alone.
    if (secondOfDay != 0) {
        text.append(u' ');
        AppendDigits(text, int(secondOfDay / 3600), 2);
        text.append(u':');
        AppendDigits(text, int(secondOfDay / 60 % 60), 2);
        text.append(u':');
        AppendDigits(text, int(secondOfDay % 60), 2);
    }
    return text;
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

template <typename T>
bool ParseInteger(std::string_view s, T &out)
{
    s = Trimmed(s);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole trimmed text must be the number: "12 " passes, while "12a" and "+12" fail, since
    // from_chars takes no plus sign.
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// "AB12" → column 28, with the row checked; 0 when malformed.
int ColumnOfReference(std::string_view ref)
{
    size_t letters = 0;
    int column = 0;
    while (letters < ref.size() &&
           ((ref[letters] >= 'A' && ref[letters] <= 'Z') || (ref[letters] >= 'a' && ref[letters] <= 'z'))) {
        // OR-ing 0x20 lowers an ASCII letter so both cases count alike; checking after each letter
        // stops a long run of letters from overflowing.
        column = column * 26 + ((ref[letters] | 0x20) - 'a' + 1);
        if (column > kMaxColumns)
            return 0;
        ++letters;
    }
    qint64 row = 0;
    const std::string_view digits = ref.substr(letters);
    // The first-digit test refuses a sign or a space that the parse would otherwise allow; the row
    // must lie in 1..kMaxRows.
    if (letters == 0 || digits.empty() || digits.front() < '0' || digits.front() > '9' || !ParseInteger(digits, row) ||
        row < 1 || row > kMaxRows)
        return 0;
    return column;
}

} // namespace

// Only references are kept, so the context and the handler must outlive this object.
SheetCells::SheetCells(const SheetContext &context, const WorkbookReader::RowHandler &onRow)
    : m_context(context), m_onRow(onRow)
{
}

SheetCells::CellType SheetCells::CellTypeOf(const std::optional<std::string_view> &t)
{
    // A missing t means a number, as "n" does; any unlisted word maps to Unknown, which finishCell
    // rejects.
    if (!t)
        return CellType::Number;
    const std::string_view v = *t;
    if (v == "n")
        return CellType::Number;
    if (v == "s")
        return CellType::Shared;
    if (v == "str")
        return CellType::FormulaText;
    if (v == "inlineStr")
        return CellType::InlineText;
    if (v == "b")
        return CellType::Boolean;
    if (v == "e")
        return CellType::Error;
    if (v == "d")
        return CellType::Date;
    return CellType::Unknown;
}

void SheetCells::start(std::string_view name, const CellAttributes &a)
{
    if (name == "c") {
        // Cells outside a row are ignored entirely.
        if (!m_inRow)
            return;
        m_inCell = true;
        // Per-cell state is reset so nothing of the previous cell carries into this one.
        m_hasValue = false;
        m_hasFormula = false;
        m_text.clear();
        if (a.r) {
            m_ref.assign(*a.r);
            // An explicit reference sets the column, and later cells without one continue counting
            // from it.
            m_column = ColumnOfReference(m_ref);
            if (m_column == 0)
                throw XlsxError(msg::badCellReference(m_context.sheetName, QString::fromUtf8(m_ref)));
        } else {
            m_ref.clear();
            // Without r the cell takes the column after the previous cell's.
            if (++m_column > kMaxColumns)
                throw XlsxError(msg::badCellReference(m_context.sheetName, cellRef()));
        }
        // The raw type word is kept only for the error message of an unknown type.
        if (a.t)
            m_typeText.assign(*a.t);
        else
            m_typeText.clear();
        m_type = CellTypeOf(a.t);
        // A missing or unparsable style means no style, so no date formatting applies.
        if (!a.s || !ParseInteger(*a.s, m_style))
            m_style = -1;
    } else if (name == "v") {
        if (m_inCell) {
            // A second v in the same cell restarts the text and so replaces the first.
            m_text.clear();
            m_capture = true;
        }
    } else if (name == "f") {
        // An f met inside an inline string is not this cell's formula.
        if (m_inCell && !m_inIs)
            m_hasFormula = true;
    } else if (name == "is") {
        if (m_inCell) {
            m_text.clear();
            m_inIs = true;
        }
    } else if (name == "t") {
        // Text inside phonetic runs is skipped, so only the base text of the inline string is
        // captured; its t runs are concatenated.
        if (m_inIs && m_phonetic == 0)
            m_capture = true;
    } else if (name == "rPh") {
        ++m_phonetic;
    } else if (name == "mergeCell") {
        // Merged ranges are taken only outside rows; the ranges follow the rows in a sheet.
        if (a.ref && !m_inRow)
            m_merged.append(QString::fromUtf8(a.ref->data(), qsizetype(a.ref->size())));
    } else if (name == "row") {
        if (!a.r) {
            // A row without r takes the number after the previous row's.
            ++m_row.number;
        } else if (!ParseInteger(*a.r, m_row.number) || m_row.number < 1) {
            throw XlsxError(
                msg::badCellReference(m_context.sheetName, QString::fromUtf8(a.r->data(), qsizetype(a.r->size()))));
        }
        if (m_row.number > kMaxRows)
            throw XlsxError(msg::badCellReference(m_context.sheetName, QString::number(m_row.number)));
        m_row.cells.clear();
        // Columns restart so that cells without r in this row count from A.
        m_column = 0;
        m_inRow = true;
    }
}

bool SheetCells::end(std::string_view name)
{
    if (name == "v") {
        // A value counts as present only when its v closes while capture is on.
        if (m_inCell && m_capture) {
            m_capture = false;
            m_hasValue = true;
        }
    } else if (name == "t") {
        if (m_inIs)
            m_capture = false;
    } else if (name == "rPh") {
        --m_phonetic;
    } else if (name == "is") {
        // Closing an inline string marks a value even when it had no t, so an empty inline string
        // yields empty text.
        if (m_inIs) {
            m_inIs = false;
            m_hasValue = true;
        }
    } else if (name == "c") {
        if (m_inCell) {
            // finishCell runs before the flags clear, while the cell's state is still whole.
            finishCell();
            m_inCell = false;
            m_capture = false;
        }
    } else if (name == "row") {
        m_inRow = false;
        // A row whose cells all lacked both value and formula is never delivered, though its
        // number still counts for the rows without r that follow.
        if (!m_row.cells.isEmpty()) {
            ++m_delivered;
            try {
                return m_onRow(m_row);
            } catch (...) {
                // The flag lets ScanSheet pass the handler's own exceptions on, while cell errors
                // make it fall back to expat.
                m_handlerFailed = true;
                throw;
            }
        }
    }
    return true;
}

QString SheetCells::cellRef() const
{
    // Prefers the cell's own r text; otherwise the reference is rebuilt from the column and row
    // counters.
    return m_ref.empty() ? ColumnLetters(m_column) + QString::number(m_row.number) : QString::fromUtf8(m_ref);
}

void SheetCells::badValue(const QString &value) const
{
    throw XlsxError(msg::badCellValue(m_context.sheetName, cellRef(), value));
}

void SheetCells::finishCell()
{
    const bool text = m_type == CellType::FormulaText || m_type == CellType::InlineText;
    // An empty value of a non-text cell is no value; with a formula it is a
    // formula that was never calculated.
    const bool noValue = !m_hasValue || (m_text.empty() && !text);
    // A cell with neither a value nor a formula is left out of the row.
    if (noValue && !m_hasFormula)
        return;
    // A row holds at most one cell per column; more (a reference
    // repeated) would only fill memory.
    if (m_row.cells.size() >= kMaxColumns)
        throw XlsxError(msg::badCellReference(m_context.sheetName, cellRef()));
    Cell cell;
    cell.column = m_column;
    // A formula without a calculated value becomes an empty cell marked uncalculated.
    if (noValue) {
        cell.uncalculated = true;
        m_row.cells.append(std::move(cell));
        return;
    }
    switch (m_type) {
    case CellType::Shared: {
        qsizetype index = -1;
        // The value is a zero-based index into the workbook's shared string table and must lie
        // inside it.
        if (!ParseInteger(m_text, index) || index < 0 || index >= m_context.sharedStrings.size())
            throw XlsxError(msg::badSharedString(m_context.sheetName, cellRef()));
        cell.text = m_context.sharedStrings.at(index);
        break;
    }
    case CellType::FormulaText:
    case CellType::InlineText:
        cell.text = DecodeCellEscapes(QString::fromUtf8(m_text.data(), qsizetype(m_text.size())));
        break;
    case CellType::Boolean: {
        const std::string_view v = Trimmed(m_text);
        // Only 1/0 and true/false in all-lower or all-upper case are accepted; badValue throws on
        // anything else.
        if (v == "1" || v == "true" || v == "TRUE")
            cell.number = 1;
        else if (!(v == "0" || v == "false" || v == "FALSE"))
            badValue(QString::fromUtf8(m_text));
        cell.kind = CellKind::Boolean;
        cell.text = cell.number ? QStringLiteral("True") : QStringLiteral("False");
        break;
    }
    case CellType::Error:
        cell.kind = CellKind::Error;
        cell.text = QString::fromUtf8(m_text);
        break;
    case CellType::Date: {
        TDateTime dt = 0;
        // A d cell holds date text, which must parse as a whole after trimming.
        if (!TryParseDateTimeText(QString::fromUtf8(Trimmed(m_text)), dt))
            badValue(QString::fromUtf8(m_text));
        cell.kind = CellKind::Number;
        cell.isDate = true;
        cell.number = dt;
        cell.text = DateText(dt);
        break;
    }
    case CellType::Number: {
        const std::string_view v = Trimmed(m_text);
        double number = 0;
        // A leading '+' is skipped because from_chars refuses it; a lone "+" is kept and fails.
        const char *begin = v.data() + (v.size() > 1 && v.front() == '+' ? 1 : 0);
        const auto [end, ec] = std::from_chars(begin, v.data() + v.size(), number);
        // The whole trimmed text must parse; from_chars would accept "inf" and "nan", so
        // non-finite results are refused here.
        if (ec != std::errc() || end != v.data() + v.size() || v.empty() || !std::isfinite(number))
            badValue(QString::fromUtf8(m_text));
        cell.kind = CellKind::Number;
        cell.number = number;
        // A number becomes a date only under a style index marked as a date style and when it is
        // not negative; a date IsDateTimeInRange rejects stays a plain number.
        if (m_style >= 0 && m_style < m_context.dateStyles.size() && m_context.dateStyles.at(m_style) && number >= 0) {
            const double dt = SheetDateToDateTime(number, m_context.date1904);
            if (IsDateTimeInRange(dt)) {
                cell.isDate = true;
                cell.number = dt;
                cell.text = DateText(dt);
            }
        }
        if (!cell.isDate)
            cell.text = NumberText(number);
        break;
    }
    case CellType::Unknown:
        // badValue throws, so an unknown type never reaches the append below.
        badValue(QString::fromUtf8(m_typeText));
    }
    m_row.cells.append(std::move(cell));
}

} // namespace harkel::xlsx::detail
