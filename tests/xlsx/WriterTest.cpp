// The table writer, read back by our reader and checked in the package's
// own parts where the reader does not look (formats, widths, direction).

#include "XlsxFixtures.h"

#include "TempDir.h"
#include "xlsx/TableWriter.h"
#include "xlsx/XlsxError.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace harkel;
using namespace harkel::test;
using namespace harkel::xlsx;

namespace {

// Builds a QString from a UTF-16 literal, so the Persian captions and expected messages can be
// written inline as u"" literals.
QString U(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// A custom source over rows held in memory.
struct Table {
    QList<TableColumn> columns;
    QList<QList<Variant>> rows;
    // Counts calls to the source's advance callback; the progress test expects one call per row.
    int nextCalls = 0;
    qint64 failAt = -1; // the record whose values raise

    // Wraps the rows in a CustomTableSource with three lambdas: an end test that is true once
    // recordNo reaches rows.size(), an advance that only counts, and a value lookup. The lambdas
    // capture this, so the Table must stay alive and in place while the source is used.
    CustomTableSource source()
    {
        return CustomTableSource(
            columns, [this](qint64 recordNo) { return recordNo >= rows.size(); }, [this](qint64) { ++nextCalls; },
            [this](qint64 recordNo, const TableColumn &column) {
                // Record numbers index rows from 0, so failAt = 2 raises on the third row. The
                // default of -1 matches no index.
                if (recordNo == failAt)
                    throw std::runtime_error("source failed");
                // Finds the column by exact name and uses its position in columns as the index
                // into the row. A name not in columns gives an empty Variant.
                for (int i = 0; i < columns.size(); ++i)
                    if (columns.at(i).name == column.name)
                        return rows.at(recordNo).at(i);
                return Variant();
            });
    }
};

Table Sample()
{
    Table t;
    // Rate, Amount, Day and Stamp have no caption, so the caption row shows their names instead.
    t.columns = {{QStringLiteral("_SerialID"), U(u"شماره ثبت ماشینی"), ColumnType::BigInt},
                 {QStringLiteral("Title"), U(u"عنوان"), ColumnType::String},
                 {QStringLiteral("Rate"), {}, ColumnType::Float},
                 {QStringLiteral("Amount"), {}, ColumnType::Currency},
                 {QStringLiteral("_Revoked"), U(u"باطله"), ColumnType::Boolean},
                 {QStringLiteral("Day"), {}, ColumnType::Date},
                 {QStringLiteral("Stamp"), {}, ColumnType::DateTime}};
    // 2^53 + 1 = 9007199254740993 is the first integer a double cannot hold exactly, so the writer
    // must keep it as text.
    const qint64 big = (qint64(1) << 53) + 1;
    // Row one holds a value of each column's own type. Row two holds edge cases: a big integer,
    // escape-like text, NaN, empty, serial day 10 and null. Row three holds mistyped values. Some
    // of these convert: "12.5" to currency and "1" to boolean. Others do not: "abc" and "x". The
    // serial 45371 reads back as 2024/03/20, and 45371.75 adds three quarters of a day, 18:00.
    t.rows = {
        {Variant(qint64(12)), Variant(U(u"سند فروش")), Variant(2.5), Variant(Currency::fromScaled(123456789)),
         Variant(false), Variant::fromDateTime(45371), Variant::fromDateTime(45371.75)},
        {Variant(big), Variant(QStringLiteral("_x0041_ stays")), Variant(std::nan("")), Variant(), Variant(true),
         Variant::fromDateTime(10), Variant::null()},
        {Variant(QStringLiteral("abc")), Variant(QStringLiteral(" two\nlines ")), Variant(-1e300),
         Variant(QStringLiteral("12.5")), Variant(QStringLiteral("1")), Variant(QStringLiteral("x")), Variant()},
    };
    return t;
}

// Options with a file name and, optionally, a few fields set.
TableWriterOptions Options(const QString &fileName, const std::function<void(TableWriterOptions &)> &set = {})
{
    TableWriterOptions o;
    o.fileName = fileName;
    if (set)
        set(o);
    return o;
}

// An empty fileName defaults to out.xlsx in dir. The path is returned so the caller can reopen it.
// Exceptions from write reach the caller unchanged.
QString Write(Table &t, TableWriterOptions options, const TempDir &dir)
{
    if (options.fileName.isEmpty())
        options.fileName = dir.filePath(QStringLiteral("out.xlsx"));
    auto source = t.source();
    TableWriter(options).write(source);
    return options.fileName;
}

// Renders each stored cell as column letters, a colon, "date " when the reader flagged a date,
// then the text. Cells left unwritten are absent, so skipped letters (no D or G in row two) show
// which values produced no cell.
QStringList CellTexts(const Row &row)
{
    QStringList out;
    for (const Cell &c : row.cells)
        out.append(QStringLiteral("%1:%2%3").arg(ColumnLetters(c.column),
                                                 c.isDate ? QStringLiteral("date ") : QString(), c.text));
    return out;
}

TEST(WriterTest, TypedCellsReadBackAsWritten)
{
    TempDir dir;
    Table t = Sample();
    const QString file = Write(t, Options({}, [](auto &o) { o.sheetName = QStringLiteral("DocSales"); }), dir);
    WorkbookReader reader(file);
    ASSERT_EQ(reader.sheetNames(), QStringList{QStringLiteral("DocSales")});
    const QList<Row> rows = ReadRows(reader);
    // One caption row plus the three records.
    ASSERT_EQ(rows.size(), 4);
    // Captions, the name where there is none.
    EXPECT_EQ(CellTexts(rows[0]),
              (QStringList{QStringLiteral("A:") + U(u"شماره ثبت ماشینی"), QStringLiteral("B:") + U(u"عنوان"),
                           QStringLiteral("C:Rate"), QStringLiteral("D:Amount"), QStringLiteral("E:") + U(u"باطله"),
                           QStringLiteral("F:Day"), QStringLiteral("G:Stamp")}));
    EXPECT_EQ(CellTexts(rows[1]),
              (QStringList{QStringLiteral("A:12"), QStringLiteral("B:") + U(u"سند فروش"), QStringLiteral("C:2.5"),
                           QStringLiteral("D:12345.6789"), QStringLiteral("E:False"),
                           QStringLiteral("F:date 2024/03/20"), QStringLiteral("G:date 2024/03/20 18:00:00")}));
    // Past 2^53 an integer is text; a NaN is text; a date before March 1900
    // is text; empty and null leave no cell; an escape-like text is kept.
    EXPECT_EQ(CellTexts(rows[2]),
              (QStringList{QStringLiteral("A:9007199254740993"), QStringLiteral("B:_x0041_ stays"),
                           QStringLiteral("C:nan"), QStringLiteral("E:True"), QStringLiteral("F:1900-01-09")}));
    // The text alone cannot tell a text cell from a number cell, so the kind is checked as well.
    EXPECT_EQ(rows[2].cells[0].kind, CellKind::Text);
    // Values that do not convert to the column's type are written as text;
    // those that do are written typed.
    EXPECT_EQ(CellTexts(rows[3]),
              (QStringList{QStringLiteral("A:abc"), QStringLiteral("B: two\nlines "), QStringLiteral("C:-1e+300"),
                           QStringLiteral("D:12.5"), QStringLiteral("E:True"), QStringLiteral("F:x")}));
    // "-1e+300" and "12.5" would read the same from text cells; the kinds show the conversions
    // really happened.
    EXPECT_EQ(rows[3].cells[2].kind, CellKind::Number);
    EXPECT_EQ(rows[3].cells[3].kind, CellKind::Number);
    EXPECT_EQ(rows[3].cells[4].kind, CellKind::Boolean);
}

TEST(WriterTest, SheetIsRightToLeftWithFittedWidthsAndTheFixedFormats)
{
    TempDir dir;
    Table t = Sample();
    // Three Latin letters and forty others make 43 characters, past the 31-character sheet-name
    // limit. The stored name is cut to 31, yet findSheet still accepts the full name.
    const QString longName = U(u"Doc") + QString(40, QChar(u'ب'));
    const QString file = Write(t, Options({}, [&](auto &o) { o.sheetName = longName; }), dir);

    WorkbookReader reader(file);
    EXPECT_EQ(reader.sheetNames().at(0).size(), 31);
    EXPECT_EQ(reader.findSheet(longName), 0);

    const QByteArray sheet = PartOf(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains("rightToLeft=\"1\""));
    // One width per column, wider for the longer contents.
    QList<double> widths;
    qsizetype at = 0;
    // Scans the raw XML for each width="…" attribute. Adding 7 skips the text width=" and the
    // value runs up to the next quote.
    while ((at = sheet.indexOf("width=\"", at)) >= 0) {
        at += 7;
        widths.append(sheet.mid(at, sheet.indexOf('"', at) - at).toDouble());
    }
    ASSERT_EQ(widths.size(), 7);
    EXPECT_GT(widths[0], widths[4]); // "شماره ثبت ماشینی" and 9007199254740993 against "False"
    EXPECT_GT(widths[6], widths[5]); // a date with its time against a date
    for (double w : widths)
        EXPECT_TRUE(w >= 6 && w <= 255) << w;

    const QByteArray styles = PartOf(file, QStringLiteral("xl/styles.xml"));
    // Each piece is checked only as a substring of styles.xml, not as a particular style entry.
    for (const char *piece : {"<b/>", "Arial", "Tahoma", "FFC0DCC0", "#,###,##0", "#,###,##0.00", "yyyy/mm/dd"})
        EXPECT_TRUE(styles.contains(piece)) << piece;
    EXPECT_TRUE(QString::fromUtf8(styles).contains(U(u"ريال")));

    // Without the options: left to right, no caption row, default widths.
    Table plain = Sample();
    const QString second = Write(plain,
                                 Options(dir.filePath(QStringLiteral("plain.xlsx")),
                                         [](auto &o) {
                                             o.captionRow = false;
                                             o.rightToLeft = false;
                                             o.fitColumnWidths = false;
                                         }),
                                 dir);
    const QByteArray plainSheet = PartOf(second, QStringLiteral("xl/worksheets/sheet1.xml"));
    // With rightToLeft off, no attribute is written; with fitting off, no <cols> element is
    // written.
    EXPECT_FALSE(plainSheet.contains("rightToLeft"));
    EXPECT_FALSE(plainSheet.contains("<cols>"));
    WorkbookReader plainReader(second);
    // With no caption row, the first row read is the first record.
    EXPECT_EQ(ReadRows(plainReader).at(0).cells.at(0).text, QStringLiteral("12"));
}

TEST(WriterTest, ExportedFieldsChooseAndOrderTheColumns)
{
    TempDir dir;
    Table t = Sample();
    const QString file = Write(t,
                               Options({},
                                       [](auto &o) {
                                           // The names differ in case from "Title" and "_SerialID"
                                           // and are still found. Their order sets the sheet's
                                           // column order: Title in A, _SerialID in B.
                                           o.exportedFields = {QStringLiteral("title"), QStringLiteral("_SERIALID")};
                                           o.captionRow = false;
                                       }),
                               dir);
    WorkbookReader reader(file);
    EXPECT_EQ(CellTexts(ReadRows(reader).at(0)),
              (QStringList{QStringLiteral("A:") + U(u"سند فروش"), QStringLiteral("B:12")}));

    const QString missing = dir.filePath(QStringLiteral("missing.xlsx"));
    try {
        // An unknown field is reported as an XlsxError, and the file check after the catch shows
        // that no file was created.
        Write(t, Options(missing, [](auto &o) { o.exportedFields = {QStringLiteral("Nope")}; }), dir);
        FAIL() << "no error";
    } catch (const XlsxError &e) {
        EXPECT_EQ(e.message(), U(u"فیلد «Nope» در اطلاعات استخراج وجود ندارد."));
    }
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(WriterTest, ProgressCountsEveryRecordAndAnEmptySourceGivesTheCaptions)
{
    TempDir dir;
    Table t = Sample();
    QList<qint64> seen;
    auto source = t.source();
    const TableWriterOptions options = Options(dir.filePath(QStringLiteral("p.xlsx")),
                                               [&](auto &o) { o.progress = [&](qint64 n) { seen.append(n); }; });
    // write returns the number of records written. progress is called once per record with the
    // running count.
    EXPECT_EQ(TableWriter(options).write(source), 3);
    EXPECT_EQ(seen, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(t.nextCalls, 3);

    // With no rows, the end test is true at record 0, leaving only the caption row with all seven
    // captions.
    t.rows.clear();
    const QString empty = Write(t, Options(dir.filePath(QStringLiteral("empty.xlsx"))), dir);
    WorkbookReader reader(empty);
    const QList<Row> rows = ReadRows(reader);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].cells.size(), 7);
}

// Every failure leaves the file that was there as it was, and no temporary
// file beside it.
TEST(WriterTest, FailuresLeaveTheTargetAsItWas)
{
    TempDir dir;
    // The target starts with non-workbook bytes, so any overwrite or partial write would show in
    // the comparison below.
    const QString target = dir.writeFile(QStringLiteral("book.xlsx"), "the old workbook");

    struct Case {
        const char *name;
        std::function<void(Table &)> spoil;
        QString message; // empty: not an XlsxError
    };
    // Messages count records from 1, so the row at index 2 is "record 3". The length 32768 is one
    // over the 32767 limit. The "%2" caption must appear as written in the message, not be taken
    // as a placeholder. The failing source throws std::runtime_error, so its expected message is
    // empty.
    const Case cases[] = {
        {"a text over the cell limit", [](Table &t) { t.rows[2][1] = Variant(QString(32768, QLatin1Char('x'))); },
         U(u"متن ستون «عنوان» در رکورد 3 از ۳۲۷۶۷ نویسه بیشتر است و در اکسل جا "
           u"نمی‌شود.")},
        {"a long text under a caption with \"%\"",
         [](Table &t) {
             t.columns[1].caption = QStringLiteral("A%2");
             t.rows[2][1] = Variant(QString(32768, QLatin1Char('x')));
         },
         U(u"متن ستون «A%2» در رکورد 3 از ۳۲۷۶۷ نویسه بیشتر است و در اکسل جا "
           u"نمی‌شود.")},
        {"a source that fails midway", [](Table &t) { t.failAt = 2; }, QString()},
    };
    for (const Case &c : cases) {
        Table t = Sample();
        c.spoil(t);
        try {
            Write(t, Options(target), dir);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const XlsxError &e) {
            EXPECT_EQ(e.message(), c.message) << c.name;
        } catch (const std::exception &) {
            EXPECT_TRUE(c.message.isEmpty()) << c.name;
        }
        EXPECT_EQ(dir.readFile(QStringLiteral("book.xlsx")), QByteArray("the old workbook")) << c.name;
        // Hidden files are listed too, so a dot-named temporary file left beside the target would
        // also fail the check.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("book.xlsx")})
            << c.name;
    }

    // A successful write replaces the old file and keeps its permissions.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // This write should replace the file that the failure cases left untouched.
    Table t = Sample();
    Write(t, Options(target), dir);
    WorkbookReader reader(target);
    EXPECT_EQ(ReadRows(reader).size(), 4);
    // Group read, set on the old file, survives the replacement, and read for others is not added.
    EXPECT_TRUE(QFile::permissions(target) & QFile::ReadGroup);
    EXPECT_FALSE(QFile::permissions(target) & QFile::ReadOther);
}

TEST(WriterTest, UnwritableTargetIsReported)
{
    Table t = Sample();
    auto source = t.source();
    try {
        // The parent directory does not exist, so the output file cannot be created.
        TableWriter(Options(QStringLiteral("/nonexistent/dir/book.xlsx"))).write(source);
        FAIL() << "no error";
    } catch (const XlsxError &e) {
        // The path is wrapped in U+2066 and U+2069 isolate marks, so the left-to-right path keeps
        // its order inside the right-to-left message.
        EXPECT_EQ(e.message(),
                  U(u"فایل «\u2066/nonexistent/dir/book.xlsx\u2069» ساخته نشد. مسیر و دسترسی نوشتن را بررسی کنید."));
    }
}

} // namespace
