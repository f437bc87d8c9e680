// The reader against workbooks hand-made as XML, one feature at a time, and
// against hostile files.

#include "XlsxFixtures.h"

#include "xlsx/Columns.h"
#include "xlsx/XlsxError.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace harkel;
using namespace harkel::test;
using xlsx::CellKind;
using xlsx::Row;
using xlsx::WorkbookReader;
using xlsx::XlsxError;

namespace {

// The namespace URIs of the SpreadsheetML main schema, office relationships and package
// relationships. They are spliced into the root elements of the hand-made parts so the reader sees
// properly namespaced XML.
const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const QByteArray kPackageRel = "http://schemas.openxmlformats.org/package/2006/relationships";

// Builds a QString from a null-terminated UTF-16 literal, so the Persian expected messages can be
// written inline.
QString U(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// The Persian message of the error a workbook raises when read in full.
QString ReadError(const QByteArray &workbook, xlsx::ReadLimits limits = {})
{
    // QBuffer needs a QByteArray it can point at, so it wraps a copy; the caller's workbook is
    // left as it was.
    QByteArray bytes = workbook;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Both opening the package in the constructor and reading the rows can throw, so both sit
    // inside the try. Only XlsxError is caught, and any other exception still ends the test.
    try {
        WorkbookReader reader(&buffer, QStringLiteral("in.xlsx"), limits);
        ReadRows(reader);
    } catch (const XlsxError &e) {
        return e.message();
    }
    // An empty string means the whole read went through, which lets a test assert that a good file
    // gives no error at all.
    return {};
}

// Turns bare sheetData XML into a complete zipped one-sheet workbook, with the other three fixture
// fields left empty.
QByteArray Sheet(const QByteArray &sheetData)
{
    return ZipParts(OneSheetWorkbook({sheetData, {}, {}, {}}));
}

TEST(ReaderTest, SheetsComeInWorkbookOrderAndAreFoundByNameWithoutCase)
{
    // The workbook lists its sheets in another order than their parts; one
    // target is absolute, one relative with dot segments, and the workbook
    // part itself is not in the usual place.
    const QByteArray sheet = "<worksheet xmlns=\"" + kMain + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>";
    // The package relationships point at book/main.xml. The workbook's relative targets resolve
    // against book/, so "sheets/three.xml" and "./sheets/../sheets/two.xml" both land under
    // book/sheets. The second sheet is stored as BOOK/Sheets/TWO.xml, so finding it needs part
    // names to match without regard to case. The external hyperlink relationship is not a
    // worksheet and must add no sheet.
    const QList<Part> parts = {
        {QStringLiteral("_rels/.rels"), "<Relationships xmlns=\"" + kPackageRel + "\"><Relationship Id=\"r1\" Type=\"" +
                                            kRel + "/officeDocument\" Target=\"/book/main.xml\"/></Relationships>"},
        {QStringLiteral("book/main.xml"),
         "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
             "\"><sheets><sheet name=\"Second\" sheetId=\"2\" r:id=\"b\"/><sheet name=\"DocSales\" sheetId=\"1\" "
             "r:id=\"a\"/><sheet name=\"Doc012345678901234567890123456\" sheetId=\"3\" "
             "r:id=\"c\"/></sheets></workbook>"},
        {QStringLiteral("book/_rels/main.xml.rels"),
         "<Relationships xmlns=\"" + kPackageRel + "\"><Relationship Id=\"a\" Type=\"" + kRel +
             "/worksheet\" Target=\"/book/sheets/one.xml\"/><Relationship Id=\"b\" Type=\"" + kRel +
             "/worksheet\" Target=\"./sheets/../sheets/two.xml\"/><Relationship Id=\"c\" Type=\"" + kRel +
             "/worksheet\" Target=\"sheets/three.xml\"/><Relationship Id=\"x\" Type=\"" + kRel +
             "/hyperlink\" Target=\"http://example.invalid/\" TargetMode=\"External\"/></Relationships>"},
        {QStringLiteral("book/sheets/one.xml"), sheet + "1</v></c></row></sheetData></worksheet>"},
        {QStringLiteral("BOOK/Sheets/TWO.xml"), sheet + "2</v></c></row></sheetData></worksheet>"},
        {QStringLiteral("book/sheets/three.xml"), sheet + "3</v></c></row></sheetData></worksheet>"},
    };
    QByteArray bytes = ZipParts(parts);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    WorkbookReader reader(&buffer, QStringLiteral("order.xlsx"));

    // Names come in the order of the sheet elements in the workbook, not by sheetId or part:
    // sheetIds 2, 1, 3 put Second first.
    EXPECT_EQ(reader.sheetNames(), (QStringList{QStringLiteral("Second"), QStringLiteral("DocSales"),
                                                QStringLiteral("Doc012345678901234567890123456")}));
    // findSheet gives the zero-based position in that order, or -1 when no name matches.
    EXPECT_EQ(reader.findSheet(QStringLiteral("DOCSALES")), 1);
    EXPECT_EQ(reader.findSheet(QStringLiteral("second")), 0);
    EXPECT_EQ(reader.findSheet(QStringLiteral("Missing")), -1);
    // A wanted name is cleaned and cut as the writer does it.
    EXPECT_EQ(reader.findSheet(QStringLiteral("DOC012345678901234567890123456'and more")), 2);
    // Each sheet reads the value in its own part: Second points at two.xml (2), DocSales at
    // one.xml (1) and the third at three.xml (3), hence 2, 1, 3.
    for (int i = 0; i < 3; ++i) {
        const QList<Row> rows = ReadRows(reader, i);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].cells[0].number, QList<int>({2, 1, 3}).at(i));
    }
    // Index 3 is one past the three sheets, so it must raise XlsxError instead of reading
    // anything.
    EXPECT_THROW(reader.readSheet(3, [](const Row &) { return true; }), XlsxError);
}

TEST(ReaderTest, SharedStringsWithRichRunsSpacesAndEscapes)
{
    SheetFixture f;
    // Each si entry covers one case. Rich runs join their t texts, while the rPh phonetic run and
    // phoneticPr are dropped. xml:space="preserve" keeps the outer blanks. _x000D_ and _x0009_
    // decode to CR and tab. _x005F_ decodes to an underscore, so the _x0041_ after it stays
    // literal. _x41_, with two hex digits, stays as it is. The last entry is an empty t.
    f.sharedStrings = "<si><t>plain</t></si>"
                      "<si><r><rPr><b/><sz val=\"11\"/></rPr><t>bold</t></r><r><t xml:space=\"preserve\"> and "
                      "</t></r><r><t>rest</t></r><rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh>"
                      "<phoneticPr fontId=\"1\"/></si>"
                      "<si><t xml:space=\"preserve\">  lead and trail  </t></si>"
                      "<si><t>a_x000D_b_x0009_c_x005F_x0041_d_x41_</t></si>"
                      "<si><t>" +
                      U(u"سند &amp; حساب").toUtf8() + "</t></si><si><t/></si>";
    // One cell per shared-string index, 0 to 5 in column order, so the texts line up with the si
    // entries.
    f.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                  "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"s\"><v>4</v></c>"
                  "<c r=\"F1\" t=\"s\"><v>5</v></c></row>";
    const QList<Row> rows = ReadRows(ZipParts(OneSheetWorkbook(f)));
    ASSERT_EQ(rows.size(), 1);
    QStringList texts;
    for (const auto &c : rows[0].cells) {
        EXPECT_EQ(c.kind, CellKind::Text);
        texts.append(c.text);
    }
    // The XML entity &amp; in the Persian entry comes out as one ampersand, and the empty t gives
    // a null QString.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("plain"), QStringLiteral("bold and rest"),
                                  QStringLiteral("  lead and trail  "), QStringLiteral("a\rb\tc_x0041_d_x41_"),
                                  U(u"سند & حساب"), QString()}));
}

TEST(ReaderTest, CellTypesAndFormulaCachedValues)
{
    SheetFixture f;
    f.sharedStrings = "<si><t>shared</t></si>";
    // Columns A to P cover every cell type: shared, inline and formula strings, Booleans, errors,
    // plain and explicit numbers, an ISO date, and formulas with a missing or empty cached value.
    f.sheetData = "<row r=\"2\">"
                  "<c r=\"A2\" t=\"s\"><v>0</v></c>"
                  "<c r=\"B2\" t=\"str\"><f>CONCAT(\"a\",\"b\")</f><v>ab_x0020_</v></c>"
                  "<c r=\"C2\" t=\"inlineStr\"><is><r><t>in</t></r><r><t xml:space=\"preserve\">line </t></r></is></c>"
                  "<c r=\"D2\" t=\"b\"><v>1</v></c>"
                  "<c r=\"E2\" t=\"b\"><f>1=2</f><v>0</v></c>"
                  "<c r=\"F2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
                  "<c r=\"G2\"><v>-12.5</v></c>"
                  "<c r=\"H2\" t=\"n\"><f>SUM(1,2)</f><v>3</v></c>"
                  "<c r=\"I2\" t=\"d\"><v>2024-03-20T10:30:00</v></c>"
                  "<c r=\"J2\"><v>1E+21</v></c>"
                  "<c r=\"K2\"><f>NOW()</f></c>" // no cached value: a cell that says so
                  "<c r=\"L2\"><f>NOW()</f><v></v></c>"
                  "<c r=\"M2\" s=\"0\"/>" // style only: no cell
                  "<c r=\"N2\"><v>9007199254740993</v></c>"
                  "<c r=\"O2\" t=\"str\"><f>T(\"\")</f><v></v></c>" // an empty text result is a value
                  "<c r=\"P2\" t=\"str\"><f>T(\"\")</f></c>"
                  "</row>";
    const QList<Row> rows = ReadRows(ZipParts(OneSheetWorkbook(f)));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].number, 2);
    const auto &c = rows[0].cells;
    // The expected fields of each produced cell. uncalculated defaults to false, so only formula
    // cells without a usable cached value set it.
    const struct {
        int column;
        CellKind kind;
        const char *text;
        double number;
        bool isDate;
        bool uncalculated = false;
    } want[] = {
        {1, CellKind::Text, "shared", 0, false},
        {2, CellKind::Text, "ab ", 0, false},
        {3, CellKind::Text, "inline ", 0, false},
        {4, CellKind::Boolean, "True", 1, false},
        {5, CellKind::Boolean, "False", 0, false},
        {6, CellKind::Error, "#DIV/0!", 0, false},
        {7, CellKind::Number, "-12.5", -12.5, false},
        {8, CellKind::Number, "3", 3, false},
        {9, CellKind::Number, "2024/03/20 10:30:00", 45371.4375, true},
        {10, CellKind::Number, "1e+21", 1e21, false},
        {11, CellKind::Text, "", 0, false, true},
        {12, CellKind::Text, "", 0, false, true},
        {14, CellKind::Number, "9007199254740992", 9007199254740992.0, false},
        {15, CellKind::Text, "", 0, false, false},
        {16, CellKind::Text, "", 0, false, true},
    };
    // Column 13 is absent from the list: M2 carries only a style and gives no cell, so 15 cells
    // come back from 16 elements.
    ASSERT_EQ(c.size(), std::size(want));
    // The date's number is its serial day: 10:30 is 10.5 of 24 hours, or 0.4375 of a day, added to
    // 45371. N2 holds 2^53+1, which no double can represent, so it reads as 2^53 =
    // 9007199254740992, and its text shows that rounded value.
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c[i].column, want[i].column);
        EXPECT_EQ(c[i].kind, want[i].kind);
        EXPECT_EQ(c[i].text, QLatin1String(want[i].text));
        EXPECT_DOUBLE_EQ(c[i].number, want[i].number);
        EXPECT_EQ(c[i].isDate, want[i].isDate);
        EXPECT_EQ(c[i].uncalculated, want[i].uncalculated);
    }
}

TEST(ReaderTest, RowsAndCellsWithoutReferencesFollowTheirNeighbours)
{
    // A row without r takes the number after the previous row: none before gives 1, after row 4
    // gives 5, after the empty row 7 gives 8. A cell without r takes the column after the previous
    // cell, so the cell after E1 lands in F.
    const QList<Row> rows = ReadRows(Sheet("<row><c><v>1</v></c><c><v>2</v></c><c r=\"E1\"><v>5</v></c><c><v>6</v></c>"
                                           "</row><row r=\"4\"><c><v>41</v></c></row><row><c><v>51</v></c></row>"
                                           "<row r=\"7\"></row><row><c r=\"B8\"><v>82</v></c></row>"));
    QStringList seen;
    // ColumnLetters turns the one-based column back into letters, so each cell prints as a
    // reference such as B8.
    for (const Row &r : rows)
        for (const auto &c : r.cells)
            seen.append(QStringLiteral("%1%2=%3").arg(xlsx::ColumnLetters(c.column)).arg(r.number).arg(c.text));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("A1=1"), QStringLiteral("B1=2"), QStringLiteral("E1=5"),
                                 QStringLiteral("F1=6"), QStringLiteral("A4=41"), QStringLiteral("A5=51"),
                                 QStringLiteral("B8=82")}));
}

TEST(ReaderTest, DateStylesAreRecognisedInBothDateSystems)
{
    SheetFixture f;
    // Cell formats: 0 general, 1 built-in 14, 2 custom date, 3 custom with a
    // locale tag, 4 a number with quoted and escaped letters, 5 a red
    // number, 6 an elapsed time, 7 built-in 4 (#,##0.00), 8 text, 9 custom
    // ids reused by a differential format (ignored).
    f.styles = "<numFmts count=\"5\"><numFmt numFmtId=\"164\" formatCode=\"yyyy/mm/dd;@\"/>"
               "<numFmt numFmtId=\"165\" formatCode=\"[$-409]d\\-mmm\\-yy;@\"/>"
               "<numFmt numFmtId=\"166\" formatCode=\"&quot;Day &quot;0\\h_)\"/>"
               "<numFmt numFmtId=\"167\" formatCode=\"[Red]#,##0.00;[Blue]dd\"/>"
               "<numFmt numFmtId=\"168\" formatCode=\"[h]:mm\"/></numFmts>"
               "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
               "<cellXfs count=\"9\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
               "<xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"167\"/>"
               "<xf numFmtId=\"168\"/><xf numFmtId=\"4\"/><xf numFmtId=\"49\"/></cellXfs>"
               "<dxfs count=\"1\"><dxf><numFmt numFmtId=\"169\" formatCode=\"yyyy\"/></dxf></dxfs>";
    // C1 at 45371.75 shows a time: three quarters of a day is 18:00. G1, under the elapsed [h]:mm
    // format, reads serial 1.5 as day one at noon. L1 names style 99, past the nine cellXfs, and
    // stays a plain number.
    f.sheetData = "<row r=\"1\"><c r=\"A1\"><v>45371</v></c><c r=\"B1\" s=\"1\"><v>45371</v></c>"
                  "<c r=\"C1\" s=\"2\"><v>45371.75</v></c><c r=\"D1\" s=\"3\"><v>45371</v></c>"
                  "<c r=\"E1\" s=\"4\"><v>45371</v></c><c r=\"F1\" s=\"5\"><v>45371</v></c>"
                  "<c r=\"G1\" s=\"6\"><v>1.5</v></c><c r=\"H1\" s=\"7\"><v>45371</v></c>"
                  "<c r=\"I1\" s=\"8\"><v>45371</v></c><c r=\"J1\" s=\"1\"><v>59</v></c>"
                  "<c r=\"K1\" s=\"1\"><v>61</v></c><c r=\"L1\" s=\"99\"><v>45371</v></c></row>";
    QList<Row> rows = ReadRows(ZipParts(OneSheetWorkbook(f)));
    ASSERT_EQ(rows.size(), 1);
    QStringList texts;
    for (const auto &c : rows[0].cells)
        texts.append(c.isDate ? QStringLiteral("date ") + c.text : c.text);
    EXPECT_EQ(
        texts,
        (QStringList{QStringLiteral("45371"), QStringLiteral("date 2024/03/20"),
                     QStringLiteral("date 2024/03/20 18:00:00"), QStringLiteral("date 2024/03/20"),
                     QStringLiteral("45371"), QStringLiteral("45371"), QStringLiteral("date 1900/01/01 12:00:00"),
                     QStringLiteral("45371"), QStringLiteral("45371"),
                     // The sheet's 1900 calendar has a 29 February before day 60.
                     QStringLiteral("date 1900/02/28"), QStringLiteral("date 1900/03/01"), QStringLiteral("45371")}));
    // The number keeps the serial as written, even when the text shows a date.
    EXPECT_DOUBLE_EQ(rows[0].cells[1].number, 45371);

    // Under the 1904 system the reader moves the serial into the 1900 count by 1462 days. The
    // number becomes 45371 + 1462 = 46833, and the text moves by that many days.
    f.workbookPr = "<workbookPr date1904=\"1\"/>";
    rows = ReadRows(ZipParts(OneSheetWorkbook(f)));
    EXPECT_EQ(rows[0].cells[1].text, QStringLiteral("2028/03/21"));
    EXPECT_DOUBLE_EQ(rows[0].cells[1].number, 45371 + 1462);
}

// Date cells before 1899-12-30 keep their time of day: the day counts back,
// the time of day runs forward as in every other day.
TEST(ReaderTest, DateCellsBeforeTheEpochKeepTheirTimeOfDay)
{
    // Two cells carry a time and one only a day. The day count goes negative while the fraction
    // still adds forward, so 06:30:15 survives the trip to a serial and back, and a value without
    // a time gives a text without one.
    const QList<Row> rows = ReadRows(Sheet("<row><c t=\"d\"><v>1800-01-02T12:00:00</v></c>"
                                           "<c t=\"d\"><v>1899-12-29T06:30:15</v></c>"
                                           "<c t=\"d\"><v>1899-12-29</v></c></row>"));
    ASSERT_EQ(rows.size(), 1);
    QStringList texts;
    for (const auto &c : rows[0].cells)
        texts.append(c.text);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("1800/01/02 12:00:00"), QStringLiteral("1899/12/29 06:30:15"),
                                  QStringLiteral("1899/12/29")}));
}

TEST(ReaderTest, HandlerCanStopTheRead)
{
    // Three rows, so a stop after two shows it came from the handler and not from the end of the
    // data.
    QByteArray bytes = Sheet("<row><c><v>1</v></c></row><row><c><v>2</v></c></row><row><c><v>3</v></c></row>");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    WorkbookReader reader(&buffer, QStringLiteral("stop.xlsx"));
    int seen = 0;
    // The handler returns whether to go on. The first call gives 1 < 2, true; the second gives 2 <
    // 2, false, and no third call follows.
    reader.readSheet(0, [&](const Row &) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
    // The sheet reads again from its start.
    EXPECT_EQ(ReadRows(reader).size(), 3);
}

TEST(ReaderTest, WrongCellContentIsReportedWithTheCell)
{
    // Each case pairs a sheet fragment with the exact Persian message, which names the cell
    // reference or the offending text and the sheet Data.
    const struct {
        const char *name;
        QByteArray sheetData;
        const char16_t *message;
    } cases[] = {
        {"text in a number cell", "<row r=\"3\"><c r=\"B3\"><v>abc</v></c></row>",
         u"مقدار «abc» در خانه B3 صفحه «Data» با نوع خانه سازگار نیست."},
        {"infinity in a number cell", "<row r=\"3\"><c r=\"B3\"><v>inf</v></c></row>",
         u"مقدار «inf» در خانه B3 صفحه «Data» با نوع خانه سازگار نیست."},
        {"a Boolean of 2", "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>2</v></c></row>",
         u"مقدار «2» در خانه A1 صفحه «Data» با نوع خانه سازگار نیست."},
        {"a date cell that is no date", "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>soon</v></c></row>",
         u"مقدار «soon» در خانه A1 صفحه «Data» با نوع خانه سازگار نیست."},
        {"an unknown type", "<row r=\"1\"><c r=\"A1\" t=\"zz\"><v>1</v></c></row>",
         u"مقدار «zz» در خانه A1 صفحه «Data» با نوع خانه سازگار نیست."},
        {"a shared string past the table", "<row r=\"1\"><c r=\"C1\" t=\"s\"><v>7</v></c></row>",
         u"خانه C1 در صفحه «Data» به متنی اشاره دارد که در فایل نیست."},
        {"a column past XFD", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>",
         u"نشانی خانه «XFE1» در صفحه «Data» نامعتبر است."},
        {"a row past the last", "<row r=\"1048577\"><c><v>1</v></c></row>",
         u"نشانی خانه «1048577» در صفحه «Data» نامعتبر است."},
        {"more cells in a row than there are columns",
         QByteArray("<row r=\"1\">") + QByteArray("<c r=\"A1\"><v>1</v></c>").repeated(16385) + "</row>",
         u"نشانی خانه «A1» در صفحه «Data» نامعتبر است."},
        {"a reference without a row", "<row r=\"1\"><c r=\"A\"><v>1</v></c></row>",
         u"نشانی خانه «A» در صفحه «Data» نامعتبر است."},
    };
    // 16385 cells exceed the 16384 columns up to XFD, and row 1048577 is one past the last row,
    // 1048576. Both are reported as an invalid address, quoting the text that overflowed.
    for (const auto &c : cases)
        EXPECT_EQ(ReadError(Sheet(c.sheetData)), U(c.message)) << c.name;
}

TEST(ReaderTest, HostileAndBrokenFilesGiveClearErrors)
{
    // A minimal sheet that reads cleanly; it is also the source of the truncated copies below.
    const QByteArray good = Sheet("<row><c><v>1</v></c></row>");
    ASSERT_EQ(ReadError(good), QString());

    // A DTD anywhere, here with an entity that would expand a billion times.
    QList<Part> dtd = OneSheetWorkbook({"<row><c><v>1</v></c></row>", {}, {}, {}});
    // Part 4 of the fixture list is the worksheet. Its text is replaced by a document with an
    // internal DTD and nested entities, which must be refused outright instead of expanded.
    dtd[4].second = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
                    "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]><worksheet xmlns=\"" +
                    kMain +
                    "\"><sheetData><row><c t=\"inlineStr\"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>";
    // U+2066 and U+2069 are the Unicode left-to-right isolate marks. They keep the Latin file name
    // readable inside the right-to-left message.
    const QString dtdRefused = U(u"فایل اکسل «\u2066in.xlsx\u2069» تعریف نوع سند (DTD) دارد و پذیرفته "
                                 u"نمی‌شود.");
    EXPECT_EQ(ReadError(ZipParts(dtd)), dtdRefused);
    // The small parts have their own parser; a DTD there is refused too.
    QList<Part> dtdInStrings = OneSheetWorkbook({"<row><c t=\"s\"><v>0</v></c></row>", "<si><t>a</t></si>", {}, {}});
    // Part 5 holds the shared strings. Here it carries an external DTD reference and gets the same
    // refusal, so the smaller parts' parser also lets no DOCTYPE through.
    dtdInStrings[5].second = "<?xml version=\"1.0\"?><!DOCTYPE sst SYSTEM \"file:///etc/passwd\"><sst xmlns=\"" +
                             kMain + "\"><si><t>a</t></si></sst>";
    EXPECT_EQ(ReadError(ZipParts(dtdInStrings)), dtdRefused);

    // Plain text, an empty buffer and a zip without a workbook part all give the same
    // not-a-workbook message.
    EXPECT_EQ(ReadError("this is plain text, not a workbook"),
              U(u"فایل «\u2066in.xlsx\u2069» یک کارپوشه اکسل (xlsx) نیست."));
    EXPECT_EQ(ReadError(QByteArray()), U(u"فایل «\u2066in.xlsx\u2069» یک کارپوشه اکسل (xlsx) نیست."));
    // A zip without a workbook in it.
    EXPECT_EQ(ReadError(ZipParts({{QStringLiteral("readme.txt"), "hello"}})),
              U(u"فایل «\u2066in.xlsx\u2069» یک کارپوشه اکسل (xlsx) نیست."));
    // Cut anywhere, the file is damaged; never a crash.
    for (qsizetype cut : {good.size() / 4, good.size() / 2, good.size() - 30})
        EXPECT_EQ(ReadError(good.left(cut)), U(u"فایل اکسل «\u2066in.xlsx\u2069» آسیب دیده است و خوانده نشد.")) << cut;

    // A part whose bytes were changed after packing fails its checksum.
    QList<Part> stored = OneSheetWorkbook({"<row><c><v>1</v></c></row>", {}, {}, {}});
    // The same one-sheet workbook, packed so the byte change below lands in a part whose stored
    // checksum matches its original bytes.
    QByteArray flipped = ZipParts(stored);
    // The name follows the 30-byte fixed local header. A search for the local header signature
    // started 40 bytes before the name's first occurrence therefore meets this entry's own
    // signature.
    const qsizetype at = flipped.indexOf("PK\x03\x04", flipped.indexOf("xl/worksheets/sheet1.xml") - 40);
    ASSERT_GT(at, 0);
    // 30 skips the fixed header and 24 the name xl/worksheets/sheet1.xml, so with no extra field
    // the change falls five bytes into the entry's data. XOR with 0x55 always alters the byte.
    flipped[at + 30 + 24 + 5] = char(flipped[at + 30 + 24 + 5] ^ 0x55);
    // Only a non-empty error is required here, whatever its wording.
    EXPECT_FALSE(ReadError(flipped).isEmpty());

    // Broken XML names the part.
    QList<Part> broken = OneSheetWorkbook({"<row><c><v>1</v></c></row>", {}, {}, {}});
    // The c element is never closed, so the sheet is malformed XML. The message must contain the
    // part's name so the damage can be located.
    broken[4].second = "<worksheet><sheetData><row><c><v>1</v></row>";
    EXPECT_TRUE(ReadError(ZipParts(broken)).contains(QStringLiteral("xl/worksheets/sheet1.xml")));
}

TEST(ReaderTest, ZipBombsAndEntryFloodsStopAtTheCaps)
{
    // 8 MiB of one repeated row packs into a few kilobytes.
    QByteArray rows;
    // Appends the same inline-string row until the data passes 8 MiB. The repetition deflates so
    // well that the zip stays under 200 KiB.
    while (rows.size() < 8 * 1024 * 1024)
        rows += "<row><c t=\"inlineStr\"><is><t>aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa</t></is></c></row>";
    const QByteArray bomb = Sheet(rows);
    ASSERT_LT(bomb.size(), 200 * 1024);
    const QString tooLarge = U(u"حجم باز شده فایل اکسل «\u2066in.xlsx\u2069» بیش از حد مجاز است و خوانده نشد.");
    // The first ReadLimits field caps the unpacked bytes: 1 MiB is far below the sheet and fails
    // with the size message, while 9 MiB covers it. The second field, 100, caps the entries and is
    // not reached.
    EXPECT_EQ(ReadError(bomb, {1024 * 1024, 100}), tooLarge);
    EXPECT_EQ(ReadError(bomb, {9 * 1024 * 1024, 100}), QString());

    QList<Part> flood = OneSheetWorkbook({"<row><c><v>1</v></c></row>", {}, {}, {}});
    // Twenty extra one-byte entries push the entry count past the cap of 10 given below, while the
    // unpacked size stays far under 1 MiB.
    for (int i = 0; i < 20; ++i)
        flood.append({QStringLiteral("junk/%1").arg(i), "x"});
    EXPECT_EQ(ReadError(ZipParts(flood), {1024 * 1024, 10}),
              U(u"فایل اکسل «\u2066in.xlsx\u2069» بیش از حد مجاز جزء دارد و خوانده نشد."));
}

TEST(ReaderTest, MissingFileIsReported)
{
    try {
        // A path that cannot be opened must throw from the constructor, so reaching the next line
        // fails the test.
        WorkbookReader reader(QStringLiteral("/nonexistent/dir/book.xlsx"));
        FAIL() << "no error";
    } catch (const XlsxError &e) {
        // The path is wrapped in the same isolate marks as every other file name in the messages.
        EXPECT_EQ(e.message(), U(u"فایل «\u2066/nonexistent/dir/book.xlsx\u2069» باز نشد."));
    }
}

} // namespace
