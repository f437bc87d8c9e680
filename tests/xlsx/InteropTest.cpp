// Our writer's workbooks read by independent readers (openpyxl, xlsx2csv),
// and workbooks of an independent writer (openpyxl) read by our reader.
// Each case is skipped when Debian's package is not installed.

#include "XlsxFixtures.h"

#include "TempDir.h"
#include "xlsx/TableWriter.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace harkel;
using namespace harkel::test;
using namespace harkel::xlsx;

namespace {

QString U(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// A table of every column type, written with the usual options.
QString WriteSample(const TempDir &dir)
{
    // Columns without a caption use their name as header text, as the 'Rate' read back below
    // shows.
    const QList<TableColumn> columns = {{QStringLiteral("_SerialID"), U(u"شماره"), ColumnType::BigInt},
                                        {QStringLiteral("Title"), U(u"عنوان"), ColumnType::String},
                                        {QStringLiteral("Rate"), {}, ColumnType::Float},
                                        {QStringLiteral("Amount"), {}, ColumnType::Currency},
                                        {QStringLiteral("Ok"), {}, ColumnType::Boolean},
                                        {QStringLiteral("Day"), {}, ColumnType::Date}};
    // Currency::fromScaled(15000) reads back as 1.5. (1 << 53) + 1 must come back whole, and the
    // empty Variant must come back as an empty cell.
    const QList<QList<Variant>> rows = {
        {Variant(qint64(7)), Variant(U(u"سند  فروش")), Variant(2.25), Variant(Currency::fromScaled(15000)),
         Variant(true), Variant::fromDateTime(45371)},
        {Variant((qint64(1) << 53) + 1), Variant(QStringLiteral("a_b")), Variant(-0.5), Variant(), Variant(false),
         Variant::fromDateTime(45372.5)},
    };
    // Rows end when n reaches the row count. Values are looked up by the asked column's name,
    // which finds its place in the row.
    CustomTableSource source(
        columns, [&](qint64 n) { return n >= rows.size(); }, {},
        [&](qint64 n, const TableColumn &c) {
            for (int i = 0; i < columns.size(); ++i)
                if (columns.at(i).name == c.name)
                    return rows.at(n).at(i);
            return Variant();
        });
    TableWriterOptions options;
    options.fileName = dir.filePath(QStringLiteral("ours.xlsx"));
    options.sheetName = QStringLiteral("DocSales");
    TableWriter(options).write(source);
    return options.fileName;
}

TEST(InteropTest, OpenpyxlReadsOurWorkbook)
{
    // An empty result means no Python with openpyxl was found, so the test is skipped.
    const QString python = PythonWithOpenpyxl();
    if (python.isEmpty())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    TempDir dir;
    const QString file = WriteSample(dir);
    // Prints the title and right-to-left flag, each row's values as repr, three number formats,
    // the header and body fonts with the header fill, and whether B is wider than E.
    const QByteArray out = RunPython(python, R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
print(ws.title, ws.sheet_view.rightToLeft)
for row in ws.iter_rows(values_only=True):
    print("|".join(repr(v) for v in row))
print(ws["A2"].number_format, ws["C2"].number_format, ws["F2"].number_format)
print(ws["A1"].font.b, ws["A1"].font.name, ws["A1"].fill.fgColor.rgb, ws["A2"].font.name)
print(ws.column_dimensions["B"].width > ws.column_dimensions["E"].width)
)",
                                     {file});
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
    // The output ends with a newline, so splitting gives an empty last element after the seven
    // lines.
    ASSERT_GE(lines.size(), 7) << out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("DocSales True"));
    EXPECT_EQ(lines[1], U(u"'شماره'|'عنوان'|'Rate'|'Amount'|'Ok'|'Day'"));
    // Serial 45371 reads as 2024-03-20 at midnight, and 45372.5 below as the next day at noon.
    EXPECT_EQ(lines[2], U(u"7|'سند  فروش'|2.25|1.5|True|datetime.datetime(2024, 3, 20, 0, 0)"));
    EXPECT_EQ(lines[3],
              QStringLiteral("'9007199254740993'|'a_b'|-0.5|None|False|datetime.datetime(2024, 3, 21, 12, 0)"));
    EXPECT_EQ(lines[4], QStringLiteral("#,###,##0 #,###,##0.00 yyyy/mm/dd"));
    // The header is bold Arial with a fill; body cells use Tahoma.
    EXPECT_EQ(lines[5], QStringLiteral("True Arial FFC0DCC0 Tahoma"));
    EXPECT_EQ(lines[6], QStringLiteral("True"));
}

TEST(InteropTest, Xlsx2csvReadsOurWorkbook)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/xlsx2csv")))
        GTEST_SKIP() << "xlsx2csv is not installed";
    TempDir dir;
    const QString file = WriteSample(dir);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/xlsx2csv"), {file});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString csv = QString::fromUtf8(p.readAllStandardOutput());
    // SkipEmptyParts drops the trailing empty line, leaving the header and two rows.
    const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << csv.toStdString();
    EXPECT_EQ(lines[0], U(u"شماره,عنوان,Rate,Amount,Ok,Day"));
    // Only the start of each line is checked.
    EXPECT_TRUE(lines[1].startsWith(U(u"7,سند  فروش,2.25,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("9007199254740993,a_b,"))) << lines[2].toStdString();
}

TEST(InteropTest, WeReadOpenpyxlWorkbooks)
{
    const QString python = PythonWithOpenpyxl();
    if (python.isEmpty())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    TempDir dir;
    const QString file = dir.filePath(QStringLiteral("theirs.xlsx"));
    const QString file1904 = dir.filePath(QStringLiteral("theirs1904.xlsx"));
    // Writes two workbooks that differ only in epoch, the second using 1904 dates. Each has a
    // "Summary" sheet first, then "DocSales" with a header, three rows and an uncached formula in
    // D3.
    RunPython(python, R"(
import sys, datetime, openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
for path, epoch in ((sys.argv[1], None), (sys.argv[2], CALENDAR_MAC_1904)):
    wb = openpyxl.Workbook()
    if epoch:
        wb.epoch = epoch
    first = wb.active
    first.title = "Summary"
    first["B2"] = "first sheet"
    ws = wb.create_sheet("DocSales")
    ws.append(["_SerialID", "Title", "DocDate"])
    ws.append([12, "  spaced  ", "1403/01/01"])
    ws.append([13.5, "\u0633\u0646\u062f \u0641\u0631\u0648\u0634", datetime.datetime(2024, 3, 20, 18, 0)])
    ws.append([None, True, datetime.date(2000, 1, 2)])
    ws["D3"] = "=A2+1"
    wb.save(path)
)",
              {file, file1904});

    for (const QString &path : {file, file1904}) {
        SCOPED_TRACE(path.toStdString());
        WorkbookReader reader(path);
        EXPECT_EQ(reader.sheetNames(), (QStringList{QStringLiteral("Summary"), QStringLiteral("DocSales")}));
        // True only for the workbook written with the 1904 epoch.
        EXPECT_EQ(reader.uses1904Dates(), path == file1904);
        // The lower-case name finds "DocSales", which is the second sheet.
        const int sheet = reader.findSheet(QStringLiteral("docsales"));
        ASSERT_EQ(sheet, 1);
        const QList<Row> rows = ReadRows(reader, sheet);
        ASSERT_EQ(rows.size(), 4);
        QStringList texts;
        // Each cell becomes "A2:text", marked "date " or "formula ". Blank cells such as A4 are
        // absent.
        for (const Row &r : rows)
            for (const Cell &c : r.cells)
                texts.append(QStringLiteral("%1%2:%3%4")
                                 .arg(ColumnLetters(c.column))
                                 .arg(r.number)
                                 .arg(c.isDate         ? QStringLiteral("date ")
                                      : c.uncalculated ? QStringLiteral("formula ")
                                                       : QString(),
                                      c.text));
        // openpyxl keeps no cached value for the formula.
        EXPECT_EQ(texts, (QStringList{QStringLiteral("A1:_SerialID"), QStringLiteral("B1:Title"),
                                      QStringLiteral("C1:DocDate"), QStringLiteral("A2:12"),
                                      QStringLiteral("B2:  spaced  "), QStringLiteral("C2:1403/01/01"),
                                      QStringLiteral("A3:13.5"), QStringLiteral("B3:") + U(u"سند فروش"),
                                      QStringLiteral("C3:date 2024/03/20 18:00:00"), QStringLiteral("D3:formula "),
                                      QStringLiteral("B4:True"), QStringLiteral("C4:date 2000/01/02")}));
        // Both files give 45371.75, so the reader returns serials on the same basis whatever the
        // workbook's epoch.
        EXPECT_DOUBLE_EQ(rows[2].cells[2].number, 45371.75);
    }
}

} // namespace
