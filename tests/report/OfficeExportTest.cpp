// The XLSX and DOCX exports of prepared pages, read back by readers that
// did not write them: the workbook layer's reader (and openpyxl when Debian's
// python3-openpyxl is installed) for XLSX, python-docx (Debian's
// python3-docx) for DOCX.

#include "FigureReport.h"
#include "SampleReport.h"

#include "TempDir.h"
#include "report/ReportError.h"
#include "report/ReportExport.h"
#include "report/ReportFonts.h"
#include "xlsx/Columns.h"
#include "xlsx/WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::test::FigureReport;
using harkel::test::SampleReport;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// /usr/bin/python3 when it imports the module, else empty.
QString PythonWith(const char *module)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QStringLiteral("import %1").arg(QLatin1String(module))});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return python;
}

QStringList RunPython(const QString &python, const char *script, const QStringList &args)
{
    QProcess p;
    p.start(python, QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    p.waitForFinished(120000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
}

struct Merge {
    int firstRow, firstColumn, lastRow, lastColumn; // 1-based
};

Merge ParseMerge(const QString &ref)
{
    static const QRegularExpression re(QStringLiteral("^([A-Z]+)([0-9]+):([A-Z]+)([0-9]+)$"));
    const QRegularExpressionMatch m = re.match(ref);
    EXPECT_TRUE(m.hasMatch()) << ref.toStdString();
    return {m.captured(2).toInt(), xlsx::ColumnNumber(m.captured(1)), m.captured(4).toInt(),
            xlsx::ColumnNumber(m.captured(3))};
}

// Every cell of the first sheet, by row; its merged ranges into merged when
// given.
QList<xlsx::Row> ReadRows(xlsx::WorkbookReader &reader, QStringList *merged = nullptr)
{
    QList<xlsx::Row> rows;
    const QStringList ranges = reader.readSheet(0, [&](const xlsx::Row &row) {
        rows.append(row);
        return true;
    });
    if (merged)
        *merged = ranges;
    return rows;
}

const xlsx::Cell *FindText(const QList<xlsx::Row> &rows, const QString &text, qint64 *rowNumber = nullptr)
{
    for (const xlsx::Row &row : rows)
        for (const xlsx::Cell &cell : row.cells)
            if (cell.kind == xlsx::CellKind::Text && cell.text == text) {
                if (rowNumber)
                    *rowNumber = row.number;
                return &cell;
            }
    return nullptr;
}

QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

class OfficeExport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sample.report->prepare()); }
    SampleReport sample;
    test::TempDir dir;
};

TEST_F(OfficeExport, XlsxCellsNumbersAndMerges)
{
    Report &report = *sample.report;
    const int pageCount = report.prepared().pageCount();
    ASSERT_GT(pageCount, 3);
    int progressed = 0;
    QObject::connect(&report, &Report::progress,
                     [&](ProgressKind kind, int) { progressed += kind == ProgressKind::Exporting; });
    const QString file = dir.filePath(QStringLiteral("sales.xlsx"));
    XlsxExportFilter filter;
    filter.fileName = file;
    filter.pageRange = QStringLiteral("1-3");
    filter.exportReport(report);
    EXPECT_EQ(progressed, 3);
    EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("sales.xlsx")}); // no temporary left

    xlsx::WorkbookReader reader(file);
    EXPECT_EQ(reader.sheetNames(), QStringList{QStringLiteral("Sales")});
    QStringList refs;
    const QList<xlsx::Row> rows = ReadRows(reader, &refs);
    EXPECT_TRUE(FindText(rows, U("گزارش فروش مناطق")));
    EXPECT_TRUE(FindText(rows, U("تاریخ صدور: 1405/09/21")));
    EXPECT_TRUE(FindText(rows, SampleReport::regionName(0)));
    for (int page = 1; page <= 3; ++page)
        EXPECT_TRUE(FindText(rows, U("صفحه %1 از %2").arg(page).arg(pageCount))) << page;
    EXPECT_FALSE(FindText(rows, U("صفحه 4 از %1").arg(pageCount)));

    // Each sale's amount sits in its customer's row as a number.
    int sales = 0;
    for (const xlsx::Row &row : rows) {
        int customer = 0;
        const xlsx::Cell *amount = nullptr;
        for (const xlsx::Cell &cell : row.cells) {
            if (cell.kind == xlsx::CellKind::Text && cell.text.startsWith(U("مشتری شماره ")))
                customer = cell.text.mid(12).toInt();
            if (cell.kind == xlsx::CellKind::Number && !cell.isDate && cell.number > 1e-9 && !amount)
                amount = &cell;
        }
        if (!customer)
            continue;
        ++sales;
        ASSERT_TRUE(amount) << customer;
        EXPECT_EQ(amount->number, double(SampleReport::amount(customer - 1))) << customer;
    }
    EXPECT_GT(sales, 60);

    // Merged ranges never overlap, and the heading is the first cell of one.
    ASSERT_FALSE(refs.isEmpty());
    QList<Merge> merges;
    for (const QString &ref : refs)
        merges.append(ParseMerge(ref));
    for (int i = 0; i < merges.size(); ++i)
        for (int j = i + 1; j < merges.size(); ++j) {
            const Merge &a = merges[i], &b = merges[j];
            const bool apart = a.lastRow < b.firstRow || b.lastRow < a.firstRow || a.lastColumn < b.firstColumn ||
                               b.lastColumn < a.firstColumn;
            EXPECT_TRUE(apart) << refs[i].toStdString() << " " << refs[j].toStdString();
        }
    qint64 headingRow = 0;
    const xlsx::Cell *heading = FindText(rows, U("گزارش فروش مناطق"), &headingRow);
    ASSERT_TRUE(heading);
    const bool headingMerged = std::any_of(merges.begin(), merges.end(), [&](const Merge &m) {
        return m.firstRow == headingRow && m.firstColumn == heading->column && m.lastColumn > m.firstColumn;
    });
    EXPECT_TRUE(headingMerged);
}

// What our reader does not see: the sheet's direction, the picture, the
// number format and the page breaks between the report's pages.
TEST_F(OfficeExport, XlsxSheetSettingsSeenByOpenpyxl)
{
    const QString python = PythonWith("openpyxl");
    if (python.isEmpty())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    const QString file = dir.filePath(QStringLiteral("sales.xlsx"));
    ExportToXlsx(*sample.report, file, QStringLiteral("1-3"));
    const QStringList out = RunPython(python, R"(
import sys, zipfile, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
media = [n for n in zipfile.ZipFile(sys.argv[1]).namelist() if n.startswith("xl/media/")]
print(ws.sheet_view.rightToLeft, len(media), len(ws.row_breaks.brk))
formats = set()
for row in ws.iter_rows():
    for c in row:
        if isinstance(c.value, (int, float)):
            formats.add(c.number_format)
print(sorted(formats))
)",
                                      {file});
    ASSERT_GE(out.size(), 2);
    EXPECT_EQ(out[0], QStringLiteral("True 1 2"));
    EXPECT_EQ(out[1], QStringLiteral("['#,##0']"));
}

TEST_F(OfficeExport, DocxTablesTextsAndSectionsReadByPythonDocx)
{
    const QString python = PythonWith("docx");
    if (python.isEmpty())
        GTEST_SKIP() << "python3-docx is not installed";
    Report &report = *sample.report;
    const int pageCount = report.prepared().pageCount();
    const QString file = dir.filePath(QStringLiteral("sales.docx"));
    DocxExportFilter filter;
    filter.fileName = file;
    filter.pageRange = QStringLiteral("1-2");
    filter.exportReport(report);
    EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("sales.docx")});

    const QStringList out = RunPython(python, R"(
import sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
print(len(d.tables), len(d.sections), len(d.inline_shapes))
print(" ".join("%dx%d" % (round(s.page_width.mm), round(s.page_height.mm)) for s in d.sections))
body = d.element.body
def count(tag, **attrs):
    n = 0
    for e in body.iter(qn(tag)):
        if all(e.get(qn("w:" + k)) == v for k, v in attrs.items()):
            n += 1
    return n
print(count("w:bidi") > 0, count("w:rtl") > 0, count("w:rFonts", cs="Tahoma") > 0, count("w:szCs", val="32") > 0,
      count("w:gridSpan") > 0, count("w:vMerge", val="restart") > 0,
      count("w:trHeight") == count("w:trHeight", hRule="exact"))
# A merged cell comes back once per grid column it spans. The set holds the
# cell elements themselves: lxml makes a new proxy for an element no one
# holds, so remembering only id() could match a different, later cell.
for t in d.tables:
    seen, texts = set(), []
    for row in t.rows:
        for c in row.cells:
            if c._tc in seen:
                continue
            seen.add(c._tc)
            if c.text:
                texts.append(c.text)
    print("|".join(texts))
)",
                                      {file});
    ASSERT_GE(out.size(), 5);
    EXPECT_EQ(out[0], QStringLiteral("2 2 1"));
    EXPECT_EQ(out[1], QStringLiteral("210x297 210x297"));
    EXPECT_EQ(out[2], QStringLiteral("True True True True True True True"));
    const QStringList first = out[3].split(u'|');
    const QStringList second = out[4].split(u'|');
    EXPECT_TRUE(first.contains(U("گزارش فروش مناطق"))) << out[3].toStdString();
    EXPECT_TRUE(first.contains(U("مشتری شماره 1")));
    EXPECT_TRUE(first.contains(QStringLiteral("1")));
    EXPECT_TRUE(first.contains(U("صفحه 1 از %1").arg(pageCount)));
    EXPECT_FALSE(second.contains(U("گزارش فروش مناطق")));
    EXPECT_TRUE(second.contains(U("صفحه 2 از %1").arg(pageCount)));
    // The rows of the second page continue where the first stopped.
    const qsizetype lastOnFirst =
        std::count_if(first.begin(), first.end(), [](const QString &t) { return t.startsWith(U("مشتری شماره ")); });
    EXPECT_TRUE(second.contains(U("مشتری شماره %1").arg(lastOnFirst + 1))) << out[4].toStdString();
}

// Printed, the workbook gives the report's pages: the report's paper,
// orientation and margins, a scale that fits the widest columns and the
// tallest page into the printable area, and a break where each page ends.
struct PageSetupCase {
    const char *name;
    bool landscape;
    double paperWidth, paperHeight; // as the template gives them
    double margin;
    int paperSize; // the sheet's paper index
};

class XlsxPageSetup : public ::testing::TestWithParam<PageSetupCase> {};

TEST_P(XlsxPageSetup, PrintsLikeTheReport)
{
    const QString python = PythonWith("openpyxl");
    if (python.isEmpty())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    const PageSetupCase &c = GetParam();
    SampleReport sample;
    ReportPage &page = sample.report->pages.front();
    page.landscape = c.landscape;
    page.paperWidth = c.paperWidth;
    page.paperHeight = c.paperHeight;
    page.marginLeft = page.marginRight = page.marginTop = page.marginBottom = c.margin;
    ASSERT_TRUE(sample.report->prepare());
    const PreparedReport &prepared = sample.report->prepared();
    test::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("sales.xlsx"));
    ExportToXlsx(*sample.report, file, QStringLiteral("1-6"));

    // The rows each page took, from the row breaks; printed, every page's
    // rows and the columns fit the printable area at the sheet's scale.
    const QStringList out = RunPython(python, R"(
import sys, openpyxl
from openpyxl.utils import get_column_letter
ws = openpyxl.load_workbook(sys.argv[1]).active
ps, m = ws.page_setup, ws.page_margins
print(ps.paperSize, ps.orientation, ps.scale, ws.sheet_properties.pageSetUpPr is None or not ws.sheet_properties.pageSetUpPr.fitToPage)
print("%.2f %.2f %.2f %.2f" % (m.left * 25.4, m.right * 25.4, m.top * 25.4, m.bottom * 25.4))
breaks = [b.id for b in ws.row_breaks.brk]
print(" ".join(str(b) for b in breaks))
scale = int(ps.scale or 100) / 100.0
# A column's width counts characters of seven pixels; one spreadsheet reads
# the padding as included, another adds five pixels: the larger must fit.
width = sum(round(ws.column_dimensions[get_column_letter(i)].width * 7) + 5 for i in range(1, ws.max_column + 1))
print("%.1f" % (width * scale * 25.4 / 96))
edges = [0] + breaks + [ws.max_row]
print(" ".join("%.1f" % (sum(ws.row_dimensions[r].height or 15 for r in range(a + 1, b + 1)) * scale * 25.4 / 72)
               for a, b in zip(edges, edges[1:])))
)",
                                      {file});
    ASSERT_GE(out.size(), 5);
    const QStringList setup = out[0].split(u' ');
    ASSERT_EQ(setup.size(), 4) << out[0].toStdString();
    EXPECT_EQ(setup[0], QString::number(c.paperSize));
    EXPECT_EQ(setup[1], c.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    EXPECT_LE(setup[2].toInt(), 100);
    EXPECT_GE(setup[2].toInt(), 10);
    EXPECT_EQ(setup[3], QStringLiteral("True")) << "fitting to pages would drop the page breaks";
    const QString margin = QString::number(c.margin, 'f', 2);
    EXPECT_EQ(out[1], QStringList(4, margin).join(u' '));
    EXPECT_EQ(out[2].split(u' ').size(), 5) << "a break after each of the first five pages";
    const QSizeF size = prepared.pages.first().size;
    EXPECT_LE(out[3].toDouble(), size.width() - 2 * c.margin + 0.5);
    for (const QString &height : out[4].split(u' '))
        EXPECT_LE(height.toDouble(), size.height() - 2 * c.margin + 0.5) << out[4].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Papers, XlsxPageSetup,
                         ::testing::Values(PageSetupCase{"A4Portrait", false, 210, 297, 10, 9},
                                           PageSetupCase{"A4Landscape", true, 210, 297, 15, 9},
                                           PageSetupCase{"A5", false, 148, 210, 8, 11},
                                           PageSetupCase{"Letter", false, 215.9, 279.4, 12.7, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// Tables run right to left, as their paragraphs do: a word processor shows
// the first cell of a row at the right, so a row begins with the report's
// rightmost column (the row number) and ends with its leftmost (the amount).
TEST_F(OfficeExport, DocxTablesRunRightToLeft)
{
    const QString python = PythonWith("docx");
    if (python.isEmpty())
        GTEST_SKIP() << "python3-docx is not installed";
    const QString file = dir.filePath(QStringLiteral("sales.docx"));
    ExportToDocx(*sample.report, file, QStringLiteral("1-2"));
    const QStringList out = RunPython(python, R"(
import sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
print(all(t._tbl.tblPr.find(qn("w:bidiVisual")) is not None for t in d.tables), len(d.tables))
for t in d.tables:
    for row in t.rows:
        cells, seen = [], set()
        for c in row.cells:
            if c._tc not in seen and c.text:
                seen.add(c._tc)
                cells.append(c.text)
        if any(x == "مشتری شماره 27" for x in cells):
            print("|".join(cells))
)",
                                      {file});
    ASSERT_GE(out.size(), 2);
    EXPECT_EQ(out[0], QStringLiteral("True 2"));
    EXPECT_EQ(out[1], U("27|مشتری شماره 27|963"));
}

// Items whose fonts differ keep their own fonts in the workbook, also when a
// family name holds a "%".
TEST(OfficeExportXlsx, EachFontKeepsItsOwnFormat)
{
    const QString python = PythonWith("openpyxl");
    if (python.isEmpty())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    test::TempDir dir;
    Report report;
    PreparedItem first;
    first.rect = QRectF(20, 20, 60, 12);
    first.text = QStringLiteral("first");
    first.fontFamily = QStringLiteral("F%2");
    first.fontSize = 10;
    PreparedItem second = first;
    second.rect = QRectF(100, 20, 60, 12);
    second.text = QStringLiteral("second");
    second.fontFamily = QStringLiteral("F10");
    report.prepared().pages = {PreparedPage{QSizeF(210, 297), {first, second}}};
    const QString file = dir.filePath(QStringLiteral("fonts.xlsx"));
    ExportToXlsx(report, file);

    const QStringList out = RunPython(python, R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(" ".join(sorted("%s=%s" % (c.value, c.font.name) for row in ws.iter_rows() for c in row if c.value)))
)",
                                      {file});
    ASSERT_GE(out.size(), 1);
    EXPECT_EQ(out[0], QStringLiteral("first=F%2 second=F10"));
}

// Each page is its own section of the page's size and orientation; a page
// without objects has no table; line breaks, tabs and left-to-right texts
// keep their form.
TEST(OfficeExportDocx, SectionPerPageSizeAndTextForms)
{
    const QString python = PythonWith("docx");
    if (python.isEmpty())
        GTEST_SKIP() << "python3-docx is not installed";
    test::TempDir dir;
    Report report;
    PreparedItem persian;
    persian.rect = QRectF(20, 20, 80, 12);
    persian.text = U("سطر اول\nسطر\tدوم");
    PreparedItem latin = persian;
    latin.rect = QRectF(110, 20, 60, 12);
    latin.text = QStringLiteral("Total & <sum>");
    latin.rightToLeft = false;
    latin.alignment = Qt::AlignLeft | Qt::AlignTop;
    report.prepared().pages = {PreparedPage{QSizeF(210, 297), {persian, latin}},
                               PreparedPage{QSizeF(210, 148), {latin}}, PreparedPage{QSizeF(148, 210), {}}};
    const QString file = dir.filePath(QStringLiteral("forms.docx"));
    ExportToDocx(report, file);

    const QStringList out = RunPython(python, R"(
import sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
print(len(d.tables), " ".join("%dx%d:%s" % (round(s.page_width.mm), round(s.page_height.mm), s.orientation)
                               for s in d.sections))
for t in d.tables:
    for row in t.rows:
        for c in row.cells:
            for p in c.paragraphs:
                if p.text:
                    bidi = p._p.pPr.find(qn("w:bidi")) is not None
                    print(repr(p.text), bidi, p._p.pPr.find(qn("w:jc")).get(qn("w:val")))
)",
                                      {file});
    ASSERT_GE(out.size(), 4);
    EXPECT_EQ(out[0], QStringLiteral("2 210x297:PORTRAIT (0) 210x148:LANDSCAPE (1) 148x210:PORTRAIT (0)"));
    // A row's cells from the right: the Latin text stands right of the Persian.
    EXPECT_EQ(out[1], QStringLiteral("'Total & <sum>' False left"));
    EXPECT_EQ(out[2], U("'سطر اول\\nسطر\\tدوم' True left"));
    EXPECT_EQ(out[3], QStringLiteral("'Total & <sum>' False left"));
}

// A write that fails leaves nothing under the user's name and no temporary
// file, and an earlier file of that name stays as it was; the message is
// Persian and names the file.
TEST_F(OfficeExport, FailedWritesLeaveNoFile)
{
    using Exporter = void (*)(Report &, const QString &, const QString &, bool);
    const struct {
        const char *format;
        Exporter exporter;
    } formats[] = {{"xlsx", &ExportToXlsx},
                   {"docx", &ExportToDocx},
                   {"pdf", [](Report &report, const QString &fileName, const QString &pageRange, bool) {
                        PdfOptions options;
                        options.pageRange = pageRange;
                        ExportToPdf(report, fileName, options);
                    }}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.format);
        const QString name = QStringLiteral("report.%1").arg(QLatin1String(f.format));

        // A folder that does not exist.
        const QString missing = dir.filePath(QStringLiteral("missing/") + name);
        try {
            f.exporter(*sample.report, missing, {}, true);
            ADD_FAILURE() << "no error";
        } catch (const ReportError &e) {
            EXPECT_TRUE(e.message().contains(missing)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(U("ساخته نشد"))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(missing));

        // A folder where the file should be.
        const QString folder = dir.filePath(QStringLiteral("folder-") + name);
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_THROW(f.exporter(*sample.report, folder, {}, true), ReportError);
        EXPECT_TRUE(QFileInfo(folder).isDir());

        // A page range that is not one: nothing is started.
        const QString target = dir.writeFile(name, "earlier file");
        EXPECT_THROW(f.exporter(*sample.report, target, QStringLiteral("3-1"), true), ReportError);

        // Cancelled after the first page: the earlier file stays.
        Report &report = *sample.report;
        const QMetaObject::Connection cancel =
            QObject::connect(&report, &Report::progress, [&](ProgressKind kind, int) {
                if (kind == ProgressKind::Exporting)
                    report.setTerminated(true);
            });
        f.exporter(report, target, {}, true);
        QObject::disconnect(cancel);
        report.setTerminated(false);
        EXPECT_EQ(dir.readFile(name), QByteArray("earlier file"));
        EXPECT_EQ(FilesIn(dir.path()), QStringList{name});
        QFile::remove(target);
    }
}

// A text too long for a workbook cell fails the XLSX export in the middle of
// the writing; the earlier file stays.
TEST(OfficeExportFailure, XlsxCellTooLongKeepsTheEarlierFile)
{
    test::TempDir dir;
    Report report;
    PreparedPage page;
    page.size = QSizeF(210, 297);
    PreparedItem item;
    item.name = QStringLiteral("Memo");
    item.rect = QRectF(10, 10, 100, 10);
    // Too long as it is, and too long only once its underscores are
    // escaped for the sheet.
    for (const QString &text : {QString(40000, u'ب'), QString(32760, u'ب') + QStringLiteral("_x0041_")}) {
        item.text = text;
        page.items = {item};
        report.prepared().pages = {page};
        const QString target = dir.writeFile(QStringLiteral("memo.xlsx"), "earlier file");
        try {
            ExportToXlsx(report, target);
            ADD_FAILURE() << "no error";
        } catch (const ReportError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Memo"))) << e.message().toStdString();
        }
    }
    EXPECT_EQ(dir.readFile(QStringLiteral("memo.xlsx")), QByteArray("earlier file"));
    EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("memo.xlsx")});
}

// Texts that overlap share one cell instead of being lost, and a numeric
// object whose text holds more than its number stays a text.
TEST(OfficeExportCells, OverlapsJoinAndOnlyPlainNumbersBecomeNumbers)
{
    test::TempDir dir;
    Report report;
    ReportPage &design = report.addPage(QStringLiteral("Page1"));
    Band &band = design.addBand(BandType::MasterData, QStringLiteral("Data"), 20);
    for (const char *name : {"Total", "Labelled"}) {
        TextObject *t = band.add<TextObject>(QLatin1String(name), QRectF());
        t->format = DisplayFormat::Numeric;
        t->formatMask = QStringLiteral("%2.2n");
    }
    PreparedPage page;
    page.size = QSizeF(210, 297);
    PreparedItem total;
    total.name = QStringLiteral("Total");
    total.rect = QRectF(10, 10, 40, 8);
    total.text = QStringLiteral("-1,234,567.50");
    PreparedItem labelled = total;
    labelled.name = QStringLiteral("Labelled");
    labelled.rect = QRectF(60, 10, 40, 8);
    labelled.text = U("جمع: 12.00");
    PreparedItem under = labelled;
    under.name = QStringLiteral("Note");
    under.rect = QRectF(62, 11, 30, 5);
    under.text = U("یادداشت");
    page.items = {total, labelled, under};
    report.prepared().pages = {page};

    const QString file = dir.filePath(QStringLiteral("cells.xlsx"));
    ExportToXlsx(report, file);
    xlsx::WorkbookReader reader(file);
    const QList<xlsx::Row> rows = ReadRows(reader);
    QStringList texts;
    QList<double> numbers;
    for (const xlsx::Row &row : rows)
        for (const xlsx::Cell &cell : row.cells) {
            if (cell.kind == xlsx::CellKind::Number)
                numbers << cell.number;
            else
                texts << cell.text;
        }
    EXPECT_EQ(numbers, QList<double>{-1234567.5});
    EXPECT_EQ(texts, QStringList{U("جمع: 12.00\nیادداشت")});
}

} // namespace

namespace {

// Texts that XML cannot hold as they are (control characters, surrogates
// without their pair, the noncharacters U+FFFE and U+FFFF) still give files
// that other readers open: the workbook keeps every XML character and the
// escapes, the document drops the controls; a lone surrogate is U+FFFD.
TEST(OfficeExportTexts, CharactersXmlCannotHoldGiveFilesOtherReadersOpen)
{
    const QString openpyxl = PythonWith("openpyxl");
    const QString pydocx = PythonWith("docx");
    if (openpyxl.isEmpty() || pydocx.isEmpty())
        GTEST_SKIP() << "python3-openpyxl or python3-docx is not installed";
    test::TempDir dir;
    Report report;
    PreparedItem item;
    item.name = QStringLiteral("Memo");
    item.rect = QRectF(10, 10, 100, 10);
    QString text = QStringLiteral("a\x01"
                                  "b]]>c\r\nd\x7F"
                                  "e");
    text += QChar(0xD800);
    text += QStringLiteral("f");
    text += QChar(0xDC00);
    text += QChar(0xFFFE);
    text += QStringLiteral("g_x0041_h");
    text += QString::fromUcs4(U"\U0001F600");
    item.text = text;
    report.prepared().pages = {PreparedPage{QSizeF(210, 297), {item}}};
    const QString xlsxFile = dir.filePath(QStringLiteral("memo.xlsx"));
    const QString docxFile = dir.filePath(QStringLiteral("memo.docx"));
    ExportToXlsx(report, xlsxFile);
    ExportToDocx(report, docxFile);

    const QString replaced = QString(QChar::ReplacementCharacter);
    xlsx::WorkbookReader reader(xlsxFile);
    const QList<xlsx::Row> rows = ReadRows(reader);
    ASSERT_EQ(rows.size(), 1);
    ASSERT_EQ(rows[0].cells.size(), 1);
    EXPECT_EQ(rows[0].cells[0].text, QStringLiteral("a\x01"
                                                    "b]]>c\r\nd\x7F"
                                                    "e") +
                                         replaced + u'f' + replaced + replaced + QStringLiteral("g_x0041_h") +
                                         QString::fromUcs4(U"\U0001F600"));
    const QStringList x = RunPython(openpyxl, R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(ascii([c.value for row in ws.iter_rows() for c in row if c.value]))
)",
                                    {xlsxFile});
    EXPECT_TRUE(x.value(0).contains(QStringLiteral("b]]>c"))) << x.join(u'\n').toStdString();
    const QStringList d = RunPython(pydocx, R"(
import sys, docx
d = docx.Document(sys.argv[1])
print(ascii([c.text for t in d.tables for row in t.rows for c in row.cells if c.text]))
)",
                                    {docxFile});
    EXPECT_EQ(d.value(0), QStringLiteral("['ab]]>c\\nd\\x7fe\\ufffdf\\ufffd g_x0041_h\\U0001f600']"));
}

} // namespace

namespace {

// A workbook row is at most 409 points high: a page whose objects leave a
// tall gap (the page footer at the bottom of a short page) or that holds a
// tall object gets more rows, the tall object merged over them.
TEST(OfficeExportCells, TallGapsAndObjectsStayWithinTheRowHeightLimit)
{
    const QString python = PythonWith("openpyxl");
    if (python.isEmpty())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    test::TempDir dir;
    Report report;
    PreparedItem top;
    top.name = QStringLiteral("Top");
    top.text = U("سرصفحه");
    top.rect = QRectF(10, 10, 100, 8);
    PreparedItem bottom = top;
    bottom.name = QStringLiteral("Bottom");
    bottom.text = U("پاصفحه");
    bottom.rect = QRectF(10, 280, 100, 8);
    PreparedItem tall = top;
    tall.name = QStringLiteral("Tall");
    tall.text = U("بلند");
    tall.rect = QRectF(120, 10, 50, 278);
    report.prepared().pages = {PreparedPage{QSizeF(210, 297), {top, bottom, tall}}};
    const QString file = dir.filePath(QStringLiteral("tall.xlsx"));
    ExportToXlsx(report, file);

    xlsx::WorkbookReader reader(file);
    const QList<xlsx::Row> rows = ReadRows(reader);
    EXPECT_TRUE(FindText(rows, U("سرصفحه")));
    EXPECT_TRUE(FindText(rows, U("پاصفحه")));
    const QStringList out = RunPython(python, R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
heights = [d.height for d in ws.row_dimensions.values() if d.height]
print(max(heights) <= 409, round(sum(heights) * 25.4 / 72))
print(ws.max_row > 3, any(r.min_row == 1 and r.max_row == ws.max_row for r in ws.merged_cells.ranges))
)",
                                      {file});
    ASSERT_GE(out.size(), 2);
    EXPECT_EQ(out[0], QStringLiteral("True 278")); // 10 mm to 288 mm
    // The tall text is one merged range over every row.
    EXPECT_EQ(out[1], QStringLiteral("True True"));
}

// Large figures in cells the size of the balance report's amount columns,
// exported to a workbook and a document.
class FigureExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallReportFontSubstitutions(); }
    void SetUp() override { ASSERT_TRUE(figures.report->prepare()); }
    FigureReport figures;
    test::TempDir dir;
};

// Each figure's cell holds it whole, and is set to shrink the figure to the
// cell's width rather than wrap it (a spreadsheet shows "###" for a number
// wider than its cell). A number of up to 15 significant digits is the
// number shown; a longer one, whose last digits a spreadsheet would not
// keep, is the text shown.
TEST_F(FigureExport, XlsxCellsHoldEachFigureWholeAndShrinkIt)
{
    const QString python = PythonWith("openpyxl");
    if (python.isEmpty())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    const QString file = dir.filePath(QStringLiteral("figures.xlsx"));
    ExportToXlsx(*figures.report, file);
    const QStringList out = RunPython(python, R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            kind = "text" if isinstance(c.value, str) else "number"
            print("%s\t%s\t%s\t%s" % (kind, c.value if kind == "text" else repr(float(c.value)),
                                      bool(c.alignment.shrink_to_fit), bool(c.alignment.wrap_text)))
)",
                                      {file});
    QHash<QString, QString> cells; // each cell's kind and what it shows: its settings
    for (const QString &line : out) {
        const QStringList parts = line.split(u'\t');
        if (parts.size() != 4)
            continue;
        QString shown = parts[1];
        if (parts[0] == u"number")
            shown = QString::number(parts[1].toDouble(), 'f', 0);
        cells.insert(parts[0] + u' ' + shown, parts[2] + u' ' + parts[3]);
    }
    for (const FigureReport::Shown &figure : figures.shown()) {
        SCOPED_TRACE(figure.text.toStdString());
        static const QRegularExpression notDigit(QStringLiteral("[^0-9]")), edgeZeros(QStringLiteral("^0+|0+$"));
        const bool asNumber = figure.numeric && QString(figure.text).remove(notDigit).remove(edgeZeros).size() <= 15;
        const QString shown =
            asNumber ? QStringLiteral("number ") + QString::number(QString(figure.text).remove(u',').toDouble(), 'f', 0)
                     : QStringLiteral("text ") + figure.text;
        ASSERT_TRUE(cells.contains(shown)) << out.join(u'\n').toStdString();
        EXPECT_EQ(cells.value(shown), QStringLiteral("True False")) << "shrink, wrap";
    }
}

// Each figure is one paragraph of its cell, whole, in a size at which it
// fits the cell's width even in a wider font than the report's: a word
// processor draws the family in a font of its own (DejaVu Sans, the widest
// met, draws figures about a fifth wider).
TEST_F(FigureExport, DocxCellsHoldEachFigureWholeInASizeThatFits)
{
    const QString python = PythonWith("docx");
    if (python.isEmpty())
        GTEST_SKIP() << "python3-docx is not installed";
    const QString file = dir.filePath(QStringLiteral("figures.docx"));
    ExportToDocx(*figures.report, file);
    const QStringList out = RunPython(python, R"(
import sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
for t in d.tables:
    for row in t.rows:
        for c in row.cells:
            if not c.text:
                continue
            sizes = [r._r.rPr.find(qn("w:szCs")).get(qn("w:val")) for p in c.paragraphs for r in p.runs]
            breaks = len(c._tc.findall(".//" + qn("w:br")))
            print("%s\t%d\t%d\t%s\t%s" % (c.text, len(c.paragraphs), breaks, ",".join(sizes),
                                          c._tc.tcPr.find(qn("w:tcW")).get(qn("w:w"))))
)",
                                      {file});
    QHash<QString, QStringList> cells;
    for (const QString &line : out) {
        const QStringList parts = line.split(u'\t');
        if (parts.size() == 5)
            cells.insert(parts[0], parts.mid(1));
    }
    QFont wide(QStringLiteral("DejaVu Sans"));
    wide.setBold(true);
    const bool haveWide = QFontInfo(wide).family() == u"DejaVu Sans";
    for (const FigureReport::Shown &figure : figures.shown()) {
        SCOPED_TRACE(figure.text.toStdString());
        ASSERT_TRUE(cells.contains(figure.text)) << out.join(u'\n').toStdString();
        const QStringList cell = cells.value(figure.text);
        EXPECT_EQ(cell[0], QStringLiteral("1")) << "paragraphs";
        EXPECT_EQ(cell[1], QStringLiteral("0")) << "line breaks";
        ASSERT_FALSE(cell[2].contains(u',')) << "one run";
        const double points = cell[2].toDouble() / 2;
        const double cellMm = cell[3].toDouble() / 1440 * 25.4;
        EXPECT_NEAR(cellMm, FigureReport::kCellWidth, 0.1);
        if (figure.text.size() <= 5) {
            EXPECT_EQ(points, 9) << "a figure that fits keeps its size";
        }
        if (haveWide) {
            // Measured large and scaled, clear of the rounding of small sizes.
            wide.setPointSizeF(100);
            const double drawnMm = QFontMetricsF(wide).horizontalAdvance(figure.text) * points / 100 / 96 * 25.4;
            EXPECT_LT(drawnMm, cellMm) << points << " pt";
        }
    }
}

} // namespace
