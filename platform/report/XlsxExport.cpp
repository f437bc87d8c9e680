// The XLSX export of prepared pages, written with libxlsxwriter.

#include "report/GridLayout.h"
#include "report/Report.h"
#include "report/ReportError.h"
#include "report/ReportExport.h"
#include "report/TextLayout.h"
#include "xlsx/Columns.h"
#include "xlsx/OpenWorkbook.h"
#include "xlsx/ReplaceOnCommit.h"
#include "xlsx/SheetName.h"
#include "xlsx/TableWriter.h"
#include "xlsx/XlsxError.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <cmath>

namespace harkel {

namespace {

constexpr double kPixelsPerMm = 96.0 / 25.4;
constexpr double kPointsPerMm = 72.0 / 25.4;
// The most manual page breaks one sheet may hold.
constexpr int kMaxPageBreaks = 1023;
// The highest row a sheet may have: 409 points, in millimetres.
constexpr double kMaxRowHeightMm = 409.0 / kPointsPerMm;

// The most significant digits a spreadsheet keeps of a number: it shows
// and computes with 15, so a longer figure would turn into another.
constexpr int kSheetDigits = 15;

// The number a numeric object shows ("1,234.50", "-7"), read back from its
// text; false for a text that holds anything more, and for a figure of
// more significant digits than a sheet keeps (it is written as the text
// shown, so that every digit stays).
bool ShownNumber(const QString &text, double &value)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,3}(,?[0-9]{3})*(\\.[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return false;
    static const QRegularExpression notDigit(QStringLiteral("[^0-9]")), edgeZeros(QStringLiteral("^0+|0+$"));
    if (QString(trimmed).remove(notDigit).remove(edgeZeros).size() > kSheetDigits)
        return false;
    bool ok = false;
    value = QString(trimmed).remove(u',').toDouble(&ok);
    return ok && std::isfinite(value);
}

// The sheet's number format for an object's mask, with the decimals and the
// grouping that the report shows: "#,##0.00" and "%2.2n" both give
// "#,##0.00", "%.1f" gives "0.0".
QString SheetNumberFormat(const QString &mask)
{
    int decimals = 0;
    bool grouping = false;
    const qsizetype dot = mask.indexOf(u'.');
    if (mask.startsWith(u'%')) {
        qsizetype end = dot + 1;
        while (dot >= 0 && end < mask.size() && mask[end].isDigit())
            ++end;
        if (dot >= 0)
            decimals = mask.mid(dot + 1, end - dot - 1).toInt();
        grouping = mask.endsWith(u'n');
    } else {
        if (dot >= 0)
            decimals =
                int(std::count_if(mask.begin() + dot + 1, mask.end(), [](QChar c) { return c == u'0' || c == u'#'; }));
        grouping = mask.contains(u',');
    }
    decimals = qBound(0, decimals, 12);
    QString format = grouping ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        format += u'.' + QString(decimals, u'0');
    return format;
}

uint8_t BorderStyle(double widthMm)
{
    if (widthMm <= 0)
        return LXW_BORDER_NONE;
    if (widthMm <= 0.35)
        return LXW_BORDER_THIN;
    if (widthMm <= 0.75)
        return LXW_BORDER_MEDIUM;
    return LXW_BORDER_THICK;
}

lxw_color_t Rgb(const QColor &color)
{
    return lxw_color_t(color.rgb() & 0xFFFFFF);
}

struct CellBorders {
    GridLine top, bottom, left, right;
};

// One format per distinct look, made on first use.
class FormatCache {
public:
    explicit FormatCache(lxw_workbook *wb) : m_wb(wb) {}

    lxw_format *get(const PreparedItem *item, const QString &numberFormat, const CellBorders &b)
    {
        QString key = numberFormat;
        for (const GridLine &line : {b.top, b.bottom, b.left, b.right})
            key += QStringLiteral("|%1:%2").arg(BorderStyle(line.width)).arg(Rgb(line.color));
        if (item)
            // The family goes last: a "%" in it must not meet a place
            // still waiting for its value.
            key += QStringLiteral("|%1|%2%3%4|%5|%6|%7|%8%9|")
                       .arg(item->fontSize)
                       .arg(item->bold)
                       .arg(item->italic)
                       .arg(item->underline)
                       .arg(Rgb(item->color))
                       .arg(item->fill.isValid() ? qint64(Rgb(item->fill)) : -1)
                       .arg(item->alignment)
                       .arg(item->rightToLeft)
                       .arg(item->wordWrap) +
                   (item->shrinkToFit ? QStringLiteral("shrink|") : QString()) + item->fontFamily;
        if (lxw_format *found = m_formats.value(key))
            return found;
        lxw_format *f = workbook_add_format(m_wb);
        if (item)
            style(f, *item);
        if (!numberFormat.isEmpty())
            format_set_num_format(f, numberFormat.toUtf8().constData());
        border(b.top, format_set_top, format_set_top_color, f);
        border(b.bottom, format_set_bottom, format_set_bottom_color, f);
        border(b.left, format_set_left, format_set_left_color, f);
        border(b.right, format_set_right, format_set_right_color, f);
        m_formats.insert(key, f);
        return f;
    }

private:
    static void border(const GridLine &line, void (*set)(lxw_format *, uint8_t),
                       void (*setColor)(lxw_format *, lxw_color_t), lxw_format *f)
    {
        if (!line.isSet())
            return;
        set(f, BorderStyle(line.width));
        setColor(f, Rgb(line.color));
    }

    static void style(lxw_format *f, const PreparedItem &item)
    {
        format_set_font_name(f, item.fontFamily.toUtf8().constData());
        format_set_font_size(f, reporttext::itemPointSize(item));
        if (item.bold)
            format_set_bold(f);
        if (item.italic)
            format_set_italic(f);
        if (item.underline)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        format_set_font_color(f, Rgb(item.color));
        if (item.fill.isValid() && item.fill.alpha() > 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, Rgb(item.fill));
        }
        switch (item.alignment & Qt::AlignHorizontal_Mask) {
        case Qt::AlignLeft:
            format_set_align(f, LXW_ALIGN_LEFT);
            break;
        case Qt::AlignHCenter:
            format_set_align(f, LXW_ALIGN_CENTER);
            break;
        case Qt::AlignJustify:
            format_set_align(f, LXW_ALIGN_JUSTIFY);
            break;
        default:
            format_set_align(f, LXW_ALIGN_RIGHT);
            break;
        }
        switch (item.alignment & Qt::AlignVertical_Mask) {
        case Qt::AlignTop:
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
            break;
        case Qt::AlignBottom:
            format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM);
            break;
        default:
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
            break;
        }
        // A figure is shrunk to its cell's width by the spreadsheet, never
        // wrapped (nor shown as "###").
        if (item.shrinkToFit)
            format_set_shrink(f);
        else if (item.wordWrap || item.text.contains(u'\n'))
            format_set_text_wrap(f);
        format_set_reading_order(f, item.rightToLeft ? 2 : 1);
    }

    lxw_workbook *m_wb;
    QHash<QString, lxw_format *> m_formats;
};

class SheetWriter {
public:
    SheetWriter(Report &report, lxw_workbook *wb, lxw_worksheet *ws, const QString &fileName,
                const QList<double> &columns, bool rightToLeft)
        : m_report(report), m_prepared(report.prepared()), m_ws(ws), m_fileName(fileName), m_columns(columns),
          m_rightToLeft(rightToLeft), m_formats(wb)
    {
        const int count = int(columns.size()) - 1;
        for (int c = 0; c < count; ++c)
            check(worksheet_set_column_pixels(
                m_ws, sheetColumn(c), sheetColumn(c),
                uint32_t(qMax(1L, std::lround((columns[c + 1] - columns[c]) * kPixelsPerMm))), nullptr));
    }

    // Writes one page below the rows written so far.
    void page(const PreparedPage &page, const GridLayout &layout)
    {
        const PageCells cells = LayOutPage(page, layout, m_columns);
        const PageGrid &grid = cells.grid;
        if (grid.rowCount() > 0)
            m_tallestPage = qMax(m_tallestPage, grid.rows.last() - grid.rows.first());
        if (m_row + grid.rowCount() > xlsx::kMaxRows)
            throw xlsx::XlsxError(xlsx::msg::tooManyRows(xlsx::kMaxRows));
        for (int r = 0; r < grid.rowCount(); ++r)
            check(worksheet_set_row(m_ws, lxw_row_t(m_row + r), (grid.rows[r + 1] - grid.rows[r]) * kPointsPerMm,
                                    nullptr));
        for (int i = 0; i < page.items.size(); ++i) {
            if (grid.spans.at(i).ownsCells)
                owned(page, cells, i);
            if (page.items.at(i).kind == ObjectKind::Picture)
                picture(page.items.at(i), grid);
        }
        // Free cells that carry lines.
        for (int r = 0; r < grid.rowCount(); ++r)
            for (int c = 0; c < grid.columnCount(); ++c)
                if (grid.ownerAt(r, c) < 0 && cells.borders.any(r, c))
                    check(worksheet_write_blank(m_ws, lxw_row_t(m_row + r), sheetColumn(c),
                                                m_formats.get(nullptr, {}, bordersOf(cells.borders, r, c, r, c))));
        m_row += grid.rowCount();
    }

    qint64 rowsWritten() const { return m_row; }
    // The height of the tallest page's rows, millimetres.
    double tallestPage() const { return m_tallestPage; }

private:
    lxw_col_t sheetColumn(int column) const
    {
        return lxw_col_t(m_rightToLeft ? int(m_columns.size()) - 2 - column : column);
    }

    // The lines around a span of cells, read at its corners.
    static CellBorders bordersOf(const GridBorders &b, int r0, int c0, int r1, int c1)
    {
        return {b.top(r0, c0), b.bottom(r1, c0), b.left(r0, c0), b.right(r0, c1)};
    }

    void owned(const PreparedPage &page, const PageCells &cells, int index)
    {
        const GridSpan &span = cells.grid.spans.at(index);
        const PreparedItem &item = page.items.at(index);
        QStringList texts;
        for (int i : cells.contentOf(index)) {
            const PreparedItem &part = page.items.at(i);
            if (part.kind == ObjectKind::Text && !part.text.isEmpty())
                texts << part.text;
        }
        const QString text = texts.join(u'\n');
        // The sheet's limit holds for the text as written, its underscores
        // escaped.
        const QString written = xlsx::EscapeCellText(text);
        if (written.size() > xlsx::kMaxCellText)
            throw ReportError(
                QStringLiteral("متن شیء «%1» بلندتر از آن است که در یک خانه اکسل جا شود.").arg(item.name));

        double number = 0;
        QString numberFormat;
        const TextObject *object = item.kind == ObjectKind::Text ? textObject(item.name) : nullptr;
        const bool numeric =
            texts.size() == 1 && object && object->format == DisplayFormat::Numeric && ShownNumber(text, number);
        if (numeric)
            numberFormat = SheetNumberFormat(object->formatMask);

        const int r0 = span.row, r1 = span.row + span.rowSpan - 1;
        const int c0 = span.column, c1 = span.column + span.columnSpan - 1;
        lxw_format *format = m_formats.get(item.kind == ObjectKind::Text ? &item : nullptr, numberFormat,
                                           bordersOf(cells.borders, r0, c0, r1, c1));
        const lxw_row_t row = lxw_row_t(m_row + r0);
        const lxw_row_t lastRow = lxw_row_t(m_row + r1);
        const lxw_col_t first = qMin(sheetColumn(c0), sheetColumn(c1));
        const lxw_col_t last = qMax(sheetColumn(c0), sheetColumn(c1));
        if (row != lastRow || first != last)
            check(worksheet_merge_range(m_ws, row, first, lastRow, last, "", format));
        if (numeric)
            check(worksheet_write_number(m_ws, row, first, number, format));
        else if (!text.isEmpty())
            check(worksheet_write_string(m_ws, row, first, written.toUtf8().constData(), format));
        else if (row == lastRow && first == last)
            check(worksheet_write_blank(m_ws, row, first, format));
    }

    // A picture floats over the cells of its rectangle, scaled to it. In a
    // right-to-left sheet the anchor is its right edge, counted from the
    // right as the sheet is.
    void picture(const PreparedItem &item, const PageGrid &grid)
    {
        if (item.imageIndex < 0 || item.imageIndex >= m_prepared.images.size())
            return;
        QImage image = m_prepared.images.at(item.imageIndex);
        if (image.isNull() || grid.rowCount() == 0 || grid.columnCount() == 0)
            return;
        image.setDotsPerMeterX(3780); // 96 dots per inch: the sheet's own pixels
        image.setDotsPerMeterY(3780);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return;

        const QRectF rect = PictureRect(item, image);
        const double xScale = rect.width() * kPixelsPerMm / image.width();
        const double yScale = rect.height() * kPixelsPerMm / image.height();
        const int row = qMin(GridLayout::edgeIndex(grid.rows, rect.top()), grid.rowCount() - 1);
        lxw_image_options options{};
        options.y_offset = int32_t(qMax(0.0, (rect.top() - grid.rows[row]) * kPixelsPerMm));
        const int lastColumn = int(m_columns.size()) - 2;
        int column;
        if (m_rightToLeft) {
            column = qBound(0, GridLayout::edgeIndex(m_columns, rect.right() - 1e-6), lastColumn);
            options.x_offset = int32_t(qMax(0.0, (m_columns[column + 1] - rect.right()) * kPixelsPerMm));
        } else {
            column = qBound(0, GridLayout::edgeIndex(m_columns, rect.left()), lastColumn);
            options.x_offset = int32_t(qMax(0.0, (rect.left() - m_columns[column]) * kPixelsPerMm));
        }
        options.x_scale = xScale;
        options.y_scale = yScale;
        const QByteArray description = item.name.toUtf8();
        options.description = const_cast<char *>(description.constData());
        check(worksheet_insert_image_buffer_opt(m_ws, lxw_row_t(m_row + row), sheetColumn(column),
                                                reinterpret_cast<const unsigned char *>(png.constData()),
                                                size_t(png.size()), &options));
    }

    const TextObject *textObject(const QString &name)
    {
        auto found = m_objects.constFind(name);
        if (found == m_objects.constEnd())
            found = m_objects.insert(name, m_report.findObjectAs<TextObject>(name));
        return *found;
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            throw xlsx::XlsxError(xlsx::msg::writeFailed(m_fileName, QString::fromUtf8(lxw_strerror(error))));
    }

    Report &m_report;
    const PreparedReport &m_prepared;
    lxw_worksheet *m_ws;
    const QString &m_fileName;
    const QList<double> &m_columns;
    bool m_rightToLeft;
    FormatCache m_formats;
    QHash<QString, const TextObject *> m_objects;
    qint64 m_row = 0;
    double m_tallestPage = 0;
};

// The sheet's paper index of a page size (millimetres, either orientation):
// A3, A4, A5, B5 (JIS), letter and legal; 0 (the printer's own) for any other.
int PaperIndex(const QSizeF &size)
{
    struct Paper {
        double shortSide, longSide;
        int index;
    };
    static const Paper papers[] = {{297, 420, 8},  {210, 297, 9},     {148, 210, 11},
                                   {182, 257, 13}, {215.9, 279.4, 1}, {215.9, 355.6, 5}};
    const double shortSide = qMin(size.width(), size.height());
    const double longSide = qMax(size.width(), size.height());
    for (const Paper &p : papers)
        if (std::fabs(p.shortSide - shortSide) < 1 && std::fabs(p.longSide - longSide) < 1)
            return p.index;
    return 0;
}

// Printed, the sheet gives the report's pages: its paper, orientation and
// margins, and a scale at which the columns fit the paper's width and the
// tallest page its height. The scale is fixed rather than "fit to one page
// wide", which would make the spreadsheet drop the page breaks.
void SetUpPrinting(lxw_worksheet *ws, const PreparedPage &page, double sheetWidthMm, double tallestPageMm)
{
    const QSizeF size = page.size;
    worksheet_set_paper(ws, uint8_t(PaperIndex(size)));
    if (size.width() > size.height())
        worksheet_set_landscape(ws);
    else
        worksheet_set_portrait(ws);
    const QMarginsF &m = page.margins;
    worksheet_set_margins(ws, m.left() / 25.4, m.right() / 25.4, m.top() / 25.4, m.bottom() / 25.4);
    const double printableWidth = size.width() - m.left() - m.right();
    const double printableHeight = size.height() - m.top() - m.bottom();
    double fit = 1;
    if (sheetWidthMm > 0)
        fit = qMin(fit, printableWidth / sheetWidthMm);
    if (tallestPageMm > 0)
        fit = qMin(fit, printableHeight / tallestPageMm);
    // A little room for the spreadsheet's rounding of widths and heights.
    const int scale = qBound(10, int(std::floor(fit * 99)), 100);
    worksheet_set_print_scale(ws, uint16_t(scale));
}

// Whether most texts of the pages run right to left.
bool MostlyRightToLeft(const PreparedReport &prepared, const QList<int> &pages)
{
    qint64 balance = 0;
    for (int p : pages)
        for (const PreparedItem &item : prepared.pages.at(p).items)
            if (item.kind == ObjectKind::Text && !item.text.trimmed().isEmpty())
                balance += item.rightToLeft ? 1 : -1;
    return balance >= 0;
}

void WriteWorkbook(Report &report, const QString &fileName, const QList<int> &pages, bool stopsWhenCancelled)
{
    const PreparedReport &prepared = report.prepared();
    const GridLayout layout(GridLayout::kDefaultTolerance, kMaxRowHeightMm);
    QList<GridObject> all;
    for (int p : pages)
        all += GridObjectsOf(prepared.pages.at(p));
    const QList<double> columns = layout.columnEdges(all);
    if (columns.size() - 1 > xlsx::kMaxColumns)
        throw xlsx::XlsxError(xlsx::msg::tooManyColumns(xlsx::kMaxColumns));

    xlsx::ReplaceOnCommit target(fileName);
    const QByteArray path = QFile::encodeName(target.temporaryPath());
    xlsx::OpenWorkbook wb(workbook_new(path.constData()));
    if (!wb.get())
        throw xlsx::XlsxError(xlsx::msg::cannotCreate(fileName));
    const QByteArray sheetName = xlsx::CleanSheetName(report.reportName).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb.get(), sheetName.constData());
    if (!ws)
        throw xlsx::XlsxError(xlsx::msg::cannotCreate(fileName));
    const bool rightToLeft = MostlyRightToLeft(prepared, pages);
    if (rightToLeft)
        worksheet_right_to_left(ws);
    worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);

    SheetWriter sheet(report, wb.get(), ws, fileName, columns, rightToLeft);
    std::vector<lxw_row_t> breaks;
    int done = 0;
    for (int p : pages) {
        sheet.page(prepared.pages.at(p), layout);
        if (sheet.rowsWritten() > 0 && breaks.size() < size_t(kMaxPageBreaks) &&
            (breaks.empty() || breaks.back() != lxw_row_t(sheet.rowsWritten())))
            breaks.push_back(lxw_row_t(sheet.rowsWritten()));
        report.reportExportProgress(++done);
        if (stopsWhenCancelled && report.terminated())
            return; // cancelled: the temporary file goes, nothing replaces the target
    }
    if (!pages.isEmpty()) {
        // A width is stored in characters of the default font (seven pixels
        // and five of padding). Spreadsheets read it differently: one adds
        // the padding again, another measures the character wider (by 5 %
        // in one measured). The widest reading is the one that must fit.
        constexpr double kPadding = 5, kCharacter = 7, kWidestCharacter = 7.5;
        double sheetWidth = 0;
        for (qsizetype c = 0; c + 1 < columns.size(); ++c) {
            const double pixels = qMax(1L, std::lround((columns[c + 1] - columns[c]) * kPixelsPerMm));
            const double characters = qMax(0.0, pixels - kPadding) / kCharacter;
            sheetWidth += (characters * kWidestCharacter + 2 * kPadding) / kPixelsPerMm;
        }
        SetUpPrinting(ws, prepared.pages.at(pages.first()), sheetWidth, sheet.tallestPage());
    }
    if (!breaks.empty())
        breaks.pop_back(); // none after the last page
    if (!breaks.empty()) {
        breaks.push_back(0);
        worksheet_set_h_pagebreaks(ws, breaks.data());
    }
    const lxw_error closed = wb.close();
    if (closed != LXW_NO_ERROR)
        throw xlsx::XlsxError(xlsx::msg::writeFailed(fileName, QString::fromUtf8(lxw_strerror(closed))));
    target.commit();
}

} // namespace

void ExportToXlsx(Report &report, const QString &fileName, const QString &pageRange, bool stopsWhenCancelled)
{
    const QList<int> pages = ParsePageRange(pageRange, report.prepared().pageCount());
    try {
        WriteWorkbook(report, fileName, pages, stopsWhenCancelled);
    } catch (const xlsx::XlsxError &e) {
        throw ReportError(e.message());
    }
}

void XlsxExportFilter::exportReport(Report &report)
{
    ExportToXlsx(report, fileName, pageRange, stopsWhenCancelled);
}

} // namespace harkel
