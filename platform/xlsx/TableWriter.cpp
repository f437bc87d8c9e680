/*
 * Exports the records of a TableSource to one worksheet of a new XLSX workbook through
 * libxlsxwriter in its constant-memory mode, where rows are written strictly in increasing order.
 * write() first picks the source's column indexes with ChooseColumns, then opens the workbook on
 * ReplaceOnCommit's temporary path and builds one Formats set that every cell shares. A
 * SheetWriter then takes row 0 for optional captions and one row per record. It tries each value
 * in its column's typed form, falls back to text, and widens its ColumnWidths as it goes. Every
 * library error code passes through check and becomes an XlsxError, and the temporary file
 * replaces the target only after the workbook closes cleanly.
 */
#include "xlsx/TableWriter.h"

#include "xlsx/ColumnWidths.h"
#include "xlsx/OpenWorkbook.h"
#include "xlsx/ReplaceOnCommit.h"
#include "xlsx/SheetName.h"
#include "xlsx/XlsxError.h"

#include "text/Shortened.h"

#include <QFile>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <cmath>

namespace harkel::xlsx {

namespace {

// The largest integer that a double holds exactly.
constexpr qint64 kMaxExactInteger = qint64(1) << 53;
// TDateTime of 1900-03-01: from here on a sheet's day number equals ours.
constexpr double kFirstSheetDate = 61.0;

// Groups libxlsxwriter error codes by cause (memory, the output file, the temporary file, zipping)
// into one Persian sentence each. Any other code gets a generic text carrying its number and
// lxw_strerror's description.
QString LibraryErrorText(lxw_error error)
{
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QString::fromUtf16(u"حافظه کافی نیست.");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QString::fromUtf16(u"فایل ساخته نشد. مسیر و دسترسی نوشتن را بررسی کنید.");
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QString::fromUtf16(u"فایل موقت ساخته یا خوانده نشد. فضای خالی دیسک را بررسی کنید.");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QString::fromUtf16(
            u"فشرده‌سازی فایل انجام نشد. فضای خالی دیسک را بررسی کنید.");
    default:
        return QString::fromUtf16(u"خطای %1 در نوشتن کارپوشه (%2).")
            .arg(int(error))
            .arg(QString::fromUtf8(lxw_strerror(error)));
    }
}

// The cell formats of the one sheet, all created before any cell is written. The pointers come
// from workbook_add_format and belong to the workbook, so they stay valid until it is closed.
struct Formats {
    lxw_format *caption = nullptr;
    lxw_format *text = nullptr;
    lxw_format *integer = nullptr;
    lxw_format *fixed = nullptr;
    lxw_format *currency = nullptr;
    lxw_format *date = nullptr;
    lxw_format *dateTime = nullptr;

    explicit Formats(lxw_workbook *wb)
    {
        caption = workbook_add_format(wb);
        format_set_bold(caption);
        format_set_font_name(caption, "Arial");
        format_set_bg_color(caption, 0xC0DCC0);
        format_set_pattern(caption, LXW_PATTERN_SOLID);
        text = data(wb, nullptr);
        integer = data(wb, "#,###,##0");
        fixed = data(wb, "#,###,##0.00");
        // The currency symbol is quoted so that the number format shows it as literal text.
        currency = data(wb, "\"ريال\" #,###,##0.00");
        date = data(wb, "yyyy/mm/dd");
        dateTime = data(wb, "yyyy/mm/dd hh:mm:ss AM/PM");
    }

    // Every data format uses Tahoma. A null numberFormat keeps the general format, which text and
    // boolean cells use.
    static lxw_format *data(lxw_workbook *wb, const char *numberFormat)
    {
        lxw_format *f = workbook_add_format(wb);
        format_set_font_name(f, "Tahoma");
        if (numberFormat)
            format_set_num_format(f, numberFormat);
        return f;
    }
};

// Holds references to the Formats and the file name rather than copies. In write() both live on
// the stack longer than the SheetWriter.
class SheetWriter {
public:
    SheetWriter(lxw_worksheet *ws, const Formats &formats, const QString &fileName, int columns)
        : m_ws(ws), m_formats(formats), m_fileName(fileName), m_widths(columns)
    {
    }

    ColumnWidths &widths() { return m_widths; }

    void caption(lxw_col_t col, const QString &text)
    {
        // Captions always go to row 0, and their widths count toward the column's fitted width.
        check(worksheet_write_string(m_ws, 0, col, EscapeCellText(text).toUtf8().constData(), m_formats.caption));
        m_widths.fitText(col, text);
    }

    // An empty or null value leaves the cell blank and its width untouched. A VariantError from a
    // conversion counts the same as a value the type cannot hold, so the value is written as text.
    // For example, "abc" in a BigInt column is written as the text "abc".
    void cell(lxw_row_t row, lxw_col_t col, const TableColumn &column, const Variant &v, qint64 recordNo)
    {
        if (v.isEmptyOrNull())
            return;
        bool written = false;
        try {
            written = typed(row, col, column.type, v);
        } catch (const VariantError &) {
        }
        if (!written)
            text(row, col, column, v.toString(), recordNo);
    }

private:
    // Writes a value of the column's own type; false when the cell cannot
    // hold it as that type, and it is to be written as text.
    bool typed(lxw_row_t row, lxw_col_t col, ColumnType type, const Variant &v)
    {
        switch (type) {
        case ColumnType::String:
            return false;
        case ColumnType::BigInt: {
            const qint64 i = v.toInt64();
            // Example: 9007199254740993 (2^53 + 1) would round to 9007199254740992 as a double, so
            // it is written as text instead.
            if (i > kMaxExactInteger || i < -kMaxExactInteger) {
                return false;
            }
            check(worksheet_write_number(m_ws, row, col, double(i), m_formats.integer));
            m_widths.fitChars(col, ColumnWidths::groupedIntegerChars(i));
            return true;
        }
        case ColumnType::Float: {
            const double d = v.toDouble();
            // NaN and the infinities go to text through Variant::toString.
            if (!std::isfinite(d)) {
                return false;
            }
            check(worksheet_write_number(m_ws, row, col, d, m_formats.fixed));
            m_widths.fitChars(col, ColumnWidths::groupedFixedChars(d));
            return true;
        }
        case ColumnType::Currency: {
            const double d = v.toCurrency().toDouble();
            check(worksheet_write_number(m_ws, row, col, d, m_formats.currency));
            m_widths.fitChars(col, ColumnWidths::groupedFixedChars(d) + 5);
            return true;
        }
        case ColumnType::Boolean:
            check(worksheet_write_boolean(m_ws, row, col, v.toBool() ? 1 : 0, m_formats.text));
            m_widths.fitChars(col, 5);
            return true;
        case ColumnType::Date:
        case ColumnType::DateTime: {
            const double d = v.toDateTime();
            // Written as !(d >= …) so that NaN also fails and goes to text. A day number below 61,
            // for example 60.5, is written as text because the sheet's day count differs from ours
            // there.
            if (!(d >= kFirstSheetDate) || !IsDateTimeInRange(d)) {
                return false;
            }
            const bool withTime = type == ColumnType::DateTime;
            check(worksheet_write_number(m_ws, row, col, d, withTime ? m_formats.dateTime : m_formats.date));
            // 22 and 10 are the lengths of "yyyy/mm/dd hh:mm:ss AM" and "yyyy/mm/dd".
            m_widths.fitChars(col, withTime ? 22 : 10);
            return true;
        }
        }
        // Reached only by a type value outside the cases above; such a value is written as text.
        return false;
    }

    void text(lxw_row_t row, lxw_col_t col, const TableColumn &column, const QString &value, qint64 recordNo)
    {
        // The limit is checked on the unescaped text. The message names the caption, or the name
        // when there is no caption, together with the 1-based record number.
        if (value.size() > kMaxCellText)
            throw XlsxError(msg::stringTooLong(column.caption.isEmpty() ? column.name : column.caption, recordNo));
        check(worksheet_write_string(m_ws, row, col, EscapeCellText(value).toUtf8().constData(), m_formats.text));
        m_widths.fitText(col, value);
    }

    // A nonzero library code becomes an XlsxError that names the target file, not the temporary
    // path.
    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            throw XlsxError(msg::writeFailed(m_fileName, LibraryErrorText(error)));
    }

    lxw_worksheet *m_ws;
    const Formats &m_formats;
    const QString &m_fileName;
    // Sized to the number of chosen columns. Index c is the sheet column, not the source column.
    ColumnWidths m_widths;
};

// The source's column indexes to write, in the order of the exported fields.
QList<int> ChooseColumns(const QList<TableColumn> &columns, const QStringList &exportedFields)
{
    QList<int> chosen;
    if (exportedFields.isEmpty()) {
        for (int i = 0; i < columns.size(); ++i)
            chosen.append(i);
    } else {
        // The search is linear and the first case-insensitive match wins. A field listed twice is
        // written twice.
        for (const QString &field : exportedFields) {
            int found = -1;
            for (int i = 0; i < columns.size() && found < 0; ++i)
                if (columns.at(i).name.compare(field, Qt::CaseInsensitive) == 0)
                    found = i;
            if (found < 0)
                throw XlsxError(msg::unknownField(field));
            chosen.append(found);
        }
    }
    // Applies to both branches, so a source with more than kMaxColumns columns also fails when no
    // fields are listed.
    if (chosen.size() > kMaxColumns)
        throw XlsxError(msg::tooManyColumns(kMaxColumns));
    return chosen;
}

} // namespace

QString EscapeCellText(const QString &text)
{
    // The noncharacters U+FFFE and U+FFFF and a surrogate without its pair
    // are no XML characters and have no UTF-8 form: U+FFFD stands for them
    // (and only then does the expression below match at all).
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out.at(i).unicode();
        // A valid surrogate pair is stepped over as one unit, so neither half is replaced.
        if (QChar::isHighSurrogate(u) && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (QChar::isSurrogate(u) || u == 0xFFFE || u == 0xFFFF)
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    // A text without "_x" cannot contain an escape, so the expression is not run.
    if (!out.contains(u"_x", Qt::CaseInsensitive))
        return out;
    // The lookahead matches only the underscore, so only that character is replaced. Example:
    // "_x0041_" becomes "_x005F_x0041_", which DecodeCellEscapes turns back into "_x0041_".
    static const QRegularExpression escape(QStringLiteral("_(?=[xX][0-9A-Fa-f]{4}_)"));
    out.replace(escape, QStringLiteral("_x005F_"));
    return out;
}

QString FitCellText(const QString &text)
{
    // A text of exactly kMaxCellText characters is returned unchanged. A longer one is passed to
    // Shortened with one less than the limit.
    return text.size() <= kMaxCellText ? text : Shortened(text, kMaxCellText - 1);
}

qint64 TableWriter::write(TableSource &source)
{
    const QList<TableColumn> columns = source.columns();
    // Columns are chosen before any file exists, so an unknown field or too many columns fails
    // without touching the disk.
    const QList<int> chosen = ChooseColumns(columns, m_options.exportedFields);

    // All writing goes to target.temporaryPath(); the target file itself is left alone until
    // commit().
    ReplaceOnCommit target(m_options.fileName);
    lxw_workbook_options libraryOptions{};
    libraryOptions.constant_memory = LXW_TRUE;
    // The path is encoded to the local 8-bit file-name form that the C library expects.
    const QByteArray path = QFile::encodeName(target.temporaryPath());
    OpenWorkbook wb(workbook_new_opt(path.constData(), &libraryOptions));
    if (!wb.get())
        throw XlsxError(msg::cannotCreate(m_options.fileName));
    const QByteArray sheetName = CleanSheetName(m_options.sheetName).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb.get(), sheetName.constData());
    // A null worksheet is reported as a parameter validation error.
    if (!ws)
        throw XlsxError(msg::writeFailed(m_options.fileName, LibraryErrorText(LXW_ERROR_PARAMETER_VALIDATION)));
    if (m_options.rightToLeft)
        worksheet_right_to_left(ws);

    const Formats formats(wb.get());
    SheetWriter sheet(ws, formats, m_options.fileName, int(chosen.size()));
    lxw_row_t row = 0;
    // With captions, records start at row 1; without them, at row 0.
    if (m_options.captionRow) {
        for (int c = 0; c < chosen.size(); ++c) {
            const TableColumn &column = columns.at(chosen.at(c));
            sheet.caption(lxw_col_t(c), column.caption.isEmpty() ? column.name : column.caption);
        }
        ++row;
    }

    qint64 records = 0;
    while (!source.atEnd()) {
        // Checked before each record is written, so at most kMaxRows rows (0 to kMaxRows - 1),
        // including the caption row, are used.
        if (row >= kMaxRows)
            throw XlsxError(msg::tooManyRows(kMaxRows));
        // Counted before the cells are written so that a too-long text is reported with this
        // record's 1-based number.
        ++records;
        for (int c = 0; c < chosen.size(); ++c) {
            const int index = chosen.at(c);
            sheet.cell(row, lxw_col_t(c), columns.at(index), source.value(index), records);
        }
        ++row;
        if (m_options.progress)
            m_options.progress(records);
        source.next();
    }

    // Widths are set after the last record because only then is each column's widest value known.
    if (m_options.fitColumnWidths)
        for (int c = 0; c < chosen.size(); ++c)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), sheet.widths().width(c), nullptr);

    // Most library errors surface here, when the workbook is assembled and zipped.
    const lxw_error closed = wb.close();
    if (closed != LXW_NO_ERROR)
        throw XlsxError(msg::writeFailed(m_options.fileName, LibraryErrorText(closed)));
    // Reached only when everything above has succeeded, so any thrown error leaves the target as
    // it was.
    target.commit();
    return records;
}

} // namespace harkel::xlsx
