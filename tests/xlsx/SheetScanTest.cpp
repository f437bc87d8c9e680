// The worksheet scanner against expat: on every sheet the scanner reads to
// its end, both give the same rows; on every sheet it leaves to expat, the
// rows it handed over are the first rows expat gives. Hand-made sheets cover
// each construct, generated ones mix them, and damaged copies of those check
// that the scanner never takes what expat refuses.

#include "XlsxFixtures.h"

#include "TempDir.h"
#include "xlsx/Columns.h"
#include "xlsx/SheetXml.h"
#include "xlsx/TableWriter.h"
#include "xlsx/XlsxError.h"
#include "xlsx/XmlParts.h"
#include "xlsx/ZipPackage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace harkel;
using namespace harkel::test;
using namespace harkel::xlsx;
using detail::ExpatResult;
using detail::ScanResult;

namespace {

// The SpreadsheetML main namespace, spliced into the hand-made and generated worksheets.
const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Turns a UTF-16 literal into a QString for the Persian texts.
QString U(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// A device that hands out its bytes a few at a time, so that every token
// of a sheet gets cut at a buffer's end somewhere.
class TrickleDevice : public QIODevice {
public:
    // The seed fixes the sequence of read sizes, so a failing case can be reproduced. The device
    // opens itself read-only.
    TrickleDevice(QByteArray data, quint32 seed) : m_data(std::move(data)), m_rng(seed) { open(ReadOnly); }
    // Sequential, so a reader can neither seek back nor rely on a size and must take data as it
    // arrives.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *out, qint64 maxSize) override
    {
        // Returns -1 once every byte is handed out, which QIODevice treats as the end of the data.
        if (m_at >= m_data.size())
            return -1;
        // Hands out 1 to 7 bytes, since the upper bound of bounded is exclusive, and never more
        // than was asked for or is left. With 3 bytes left and a draw of 5, 3 are copied.
        const qint64 n = std::min({maxSize, qint64(m_rng.bounded(1, 8)), m_data.size() - m_at});
        std::memcpy(out, m_data.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    // Writing is refused; the device is opened read-only anyway.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    QRandomGenerator m_rng;
    qint64 m_at = 0;
};

// One line per cell, every field of it.
QStringList Dump(const QList<Row> &rows)
{
    // Prints each cell with its row and column, kind and isDate as integers, the number with 17
    // significant digits so distinct doubles print differently, and the text in brackets.
    // Comparing two such lists shows which cell differs.
    QStringList out;
    for (const Row &r : rows)
        for (const Cell &c : r.cells)
            out.append(QStringLiteral("%1/%2 k%3 d%4 n%5 [%6]")
                           .arg(r.number)
                           .arg(c.column)
                           .arg(int(c.kind))
                           .arg(int(c.isDate))
                           .arg(c.number, 0, 'g', 17)
                           .arg(c.text));
    return out;
}

struct Read {
    // The rows the handler received, in delivery order.
    QList<Row> rows;
    QString error; // a cell's error, for expat
    // Filled only by WithExpat.
    ExpatResult expat;
    // Filled only by WithScanner.
    ScanResult scan;
};

const QStringList &SharedStrings()
{
    // Three entries, so shared-string indexes 0 to 2 are valid and 3 is past the table, as one
    // fallback case needs. The third entry is empty.
    static const QStringList strings = {QStringLiteral("shared"), U(u"سند"), QString()};
    return strings;
}

const QList<bool> &DateStyles()
{
    // Style 0 is not a date and style 1 is; any higher s is past this list.
    static const QList<bool> styles = {false, true};
    return styles;
}

Read WithExpat(const QByteArray &xml)
{
    Read read;
    // QBuffer wraps a writable QByteArray, so the XML is copied first.
    QByteArray bytes = xml;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Both parsers get the same sheet name, shared strings and date styles, so their rows can be
    // compared field by field.
    const detail::SheetContext context{QStringLiteral("Data"), SharedStrings(), DateStyles(), false};
    // A content error from expat arrives as XlsxError. It is kept in read.error, so the agreement
    // check can see it instead of the test aborting.
    try {
        read.expat = detail::ParseSheetWithExpat(buffer, context, [&](const Row &row) {
            read.rows.append(row);
            // Returning true asks for every row.
            return true;
        });
    } catch (const XlsxError &e) {
        read.error = e.message();
    }
    return read;
}

Read WithScanner(QIODevice &device)
{
    Read read;
    const detail::SheetContext context{QStringLiteral("Data"), SharedStrings(), DateStyles(), false};
    // For content it cannot take, the scanner returns Fallback instead of throwing, as the
    // wrong-cell-content case shows, so no try is needed.
    read.scan = detail::ScanSheet(device, context, [&](const Row &row) {
        read.rows.append(row);
        return true;
    });
    return read;
}

Read WithScanner(const QByteArray &xml)
{
    // Wraps a copy of the bytes in a QBuffer and reads it through the device overload.
    QByteArray bytes = xml;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return WithScanner(buffer);
}

// The scanner's promise on any input: what it reads whole, expat reads to
// the same rows; what it leaves, it left after rows expat gives first.
// Returns whether the scanner read the input whole.
bool ExpectAgreement(const QByteArray &xml, const Read &scanned)
{
    // Runs expat on the same bytes to compare against.
    const Read expat = WithExpat(xml);
    // The count the scanner reports must equal the rows the handler actually received.
    EXPECT_EQ(scanned.rows.size(), scanned.scan.rowsDelivered);
    // A Done scanner is only right if expat also finishes without error, with the same cells and
    // merged ranges. The XML is printed on failure so the case can be read.
    if (scanned.scan.outcome == ScanResult::Done) {
        EXPECT_EQ(expat.expat.outcome, ExpatResult::Done) << expat.expat.error.toStdString() << "\n"
                                                          << xml.toStdString();
        EXPECT_TRUE(expat.error.isEmpty()) << expat.error.toStdString();
        EXPECT_EQ(Dump(scanned.rows), Dump(expat.rows)) << xml.toStdString();
        EXPECT_EQ(scanned.scan.mergedRanges, expat.expat.mergedRanges) << xml.toStdString();
        return true;
    }
    // Otherwise the scanner must have fallen back, and the rows it handed over must be exactly
    // expat's first ones. Expat can then go on after them without losing or repeating a row.
    EXPECT_EQ(scanned.scan.outcome, ScanResult::Fallback);
    EXPECT_LE(scanned.rows.size(), expat.rows.size()) << xml.toStdString();
    EXPECT_EQ(Dump(scanned.rows), Dump(expat.rows.mid(0, scanned.rows.size()))) << xml.toStdString();
    return false;
}

// Wraps sheetData content in a worksheet root in the main namespace, after the given declaration;
// an empty declaration gives a document without one.
QByteArray Worksheet(const QByteArray &sheetData, const QByteArray &declaration = "<?xml version=\"1.0\"?>")
{
    return declaration + "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + sheetData + "</sheetData></worksheet>";
}

TEST(SheetScanTest, ScannerReadsEveryConstructOfPlainSheetsAsExpatDoes)
{
    // The merged ranges follow the rows; only a mergeCell's own ref counts.
    const QByteArray merged =
        "<worksheet xmlns=\"" + kMain +
        "\"><dimension ref=\"A1:C2\"/><sheetData><row><c><v>1</v></c></row></sheetData><mergeCells count=\"3\">"
        "<mergeCell ref=\"A1:C1\"/><x:mergeCell xmlns:x=\"" +
        kMain +
        "\" ref=' B2 : &#67;3'/><mergeCell/><mergeCell x:ref=\"Z9:Z10\" ref=\"D4:E5\"/></mergeCells></worksheet>";
    // Every case here is XML that the scanner must read to its end while agreeing with expat.
    const struct {
        const char *name;
        QByteArray xml;
    } cases[] = {
        {"values of every type",
         Worksheet("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" t=\"str\"><f>X</f><v>ab_x0020_</v></c>"
                   "<c r=\"C2\" t=\"b\"><v>1</v></c><c r=\"D2\" t=\"e\"><v>#DIV/0!</v></c><c r=\"E2\"><v>-12.5</v></c>"
                   "<c r=\"F2\" t=\"n\"><v> 3 </v></c><c r=\"G2\" t=\"d\"><v>2024-03-20T10:30:00</v></c>"
                   "<c r=\"H2\" s=\"1\"><v>45371.5</v></c><c r=\"I2\"><f>NOW()</f></c><c r=\"J2\"><v></v></c>"
                   "<c r=\"K2\" s=\"0\"/><c r=\"L2\" t=\"s\"><v>2</v></c></row>")},
        {"rows and cells without references",
         Worksheet("<row><c><v>1</v></c><c><v>2</v></c><c r=\"E1\"><v>5</v></c><c><v>6</v></c></row>"
                   "<row r=\"4\"><c><v>41</v></c></row><row><c><v>51</v></c></row><row r=\"7\"></row><row/>"
                   "<row><c r=\"b9\"><v>92</v></c></row>")},
        {"inline strings with rich runs, phonetic runs and kept spaces",
         Worksheet("<row><c t=\"inlineStr\"><is><r><rPr><b/><sz val=\"11\"/></rPr><t>bold</t></r><r><t "
                   "xml:space=\"preserve\"> and </t></r><r><t>rest</t></r><rPh sb=\"0\" eb=\"1\"><t>PH</t></rPh>"
                   "<phoneticPr fontId=\"1\"/></is></c><c t=\"inlineStr\"><is><t xml:space=\"preserve\">  two  "
                   "</t></is></c><c t=\"inlineStr\"><is><t/></is></c><c t=\"inlineStr\"><is/></c></row>")},
        {"entities, character references and cell escapes",
         Worksheet("<row><c t=\"inlineStr\"><is><t>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos; &#65;&#x627;&#x1F600;"
                   "&#x0000041;_x000D__x0041_x_x41_</t></is></c><c t=\"str\"><v>&#9;&#10;&#13;</v></c>"
                   "<c r=\"&#67;1\" t=\"&#x73;\"><v>&#48;</v></c></row>")},
        {"line ends in text and in attribute values",
         Worksheet("<row><c t=\"inlineStr\"><is><t>a\r\nb\rc\nd\r\r\ne</t></is></c>"
                   "<c t=\"inlineStr\"><is><t><![CDATA[x\r\ny\rz]]></t></is></c>"
                   "<c r=\"C1\" t='inlineStr'\r\n\ts=\"1\"\r><is><t>x</t></is></c></row>"
                   "<row r=\"\n2\t\"><c r=\"A2\"><v>2</v></c></row>")},
        {"CDATA, comments and their neighbours",
         Worksheet("<!-- a comment --><row><!----><c><!-- in a cell --><v><![CDATA[1]]><!-- x -->2<![CDATA[]]></v>"
                   "</c><c t=\"inlineStr\"><is><t><![CDATA[<b>&amp;</b> ]] ]]]]><![CDATA[>]]></t></is></c>"
                   "<c t=\"str\"><v>]</v></c><c t=\"str\"><v>]]</v></c><c t=\"str\"><v>]>]]&gt;</v></c></row>"
                   "<!-- - - -> -->")},
        {"namespace prefixes and attributes in any order with either quote",
         "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n<x:worksheet xmlns:x=\"" + kMain +
             "\" xmlns:r=\"rel\"><x:sheetData><x:row x:r=\"9\" r='3' spans=\"1:2\"><x:c t='n' s=\"1\" r='B3'>"
             "<x:v>45000</x:v></x:c><x:c s = '0' r = \"C3\" ><x:v >7</x:v ></x:c ><c r:t=\"s\" r=\"D3\"><v>8</v>"
             "</c><x:c t=\"inlineStr\"><x:is><x:t>p</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>\n"},
        {"Persian text and every UTF-8 length",
         Worksheet("<row><c t=\"inlineStr\"><is><t>" + U(u"سند فروش ۱۴۰۳ — €").toUtf8() +
                   "\xF0\x9F\x98\x80\xEF\xBF\xBD\xC2\xA0\xE2\x80\x8F</t></is></c>"
                   "<c t=\"inlineStr\" foo=\"" +
                   U(u"ویژگی").toUtf8() + "\"><is><t>x</t></is></c></row>")},
        {"a byte order mark, no declaration and white space around the root",
         "\xEF\xBB\xBF<worksheet>\n<sheetData><row><c><v>1</v></c></row></sheetData></worksheet>\n\r\n\t "},
        {"declarations the scanner takes",
         Worksheet("<row><c><v>1</v></c></row>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")},
        {"elements outside sheetData and unknown ones",
         Worksheet("<row><c><v>1</v><extLst><ext uri=\"x\"><v>9</v></ext></extLst></c><foo><c><v>2</v></c></foo>"
                   "</row><v>3</v><t>4</t>",
                   "")},
        {"merged ranges after the rows", merged},
        {"an empty sheet", Worksheet("")},
        {"an empty root", "<worksheet/>"},
    };
    // Each case is read whole and checked against expat. It is then read again through
    // TrickleDevice with three seeds, so every token is split across reads somewhere and must
    // still give the same rows and ranges.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Read scanned = WithScanner(c.xml);
        EXPECT_EQ(scanned.scan.outcome, ScanResult::Done);
        EXPECT_TRUE(ExpectAgreement(c.xml, scanned));
        // Fed a few bytes at a time, the scanner reads the same.
        for (quint32 seed = 1; seed <= 3; ++seed) {
            TrickleDevice trickle(c.xml, seed);
            const Read trickled = WithScanner(trickle);
            EXPECT_EQ(Dump(trickled.rows), Dump(scanned.rows));
            EXPECT_EQ(trickled.scan.mergedRanges, scanned.scan.mergedRanges);
        }
    }
    // Spot checks that the cases say what they mean to.
    const Read lineEnds = WithScanner(Worksheet("<row><c t=\"inlineStr\"><is><t>a\r\nb\rc</t></is></c>"
                                                "<c r=\"B1\" t=\"str\"><v>&#13;</v></c></row>"));
    ASSERT_EQ(lineEnds.rows.size(), 1);
    // Raw CR LF and a lone CR in text become LF, as XML line-end handling requires, while the
    // character reference &#13; keeps a real CR.
    EXPECT_EQ(lineEnds.rows[0].cells[0].text, QStringLiteral("a\nb\nc"));
    EXPECT_EQ(lineEnds.rows[0].cells[1].text, QStringLiteral("\r"));
    // In the merged case, a mergeCell may carry a prefix, single quotes and a character reference
    // (&#67; gives C), and the spaces inside its ref are kept as written. A mergeCell without ref
    // adds nothing, and of two ref attributes only the unprefixed one counts.
    EXPECT_EQ(WithScanner(merged).scan.mergedRanges,
              (QStringList{QStringLiteral("A1:C1"), QStringLiteral(" B2 : C3"), QStringLiteral("D4:E5")}));
}

TEST(SheetScanTest, ScannerLeavesToExpatWhatItDoesNotProveSound)
{
    // A row the scanner can deliver before it meets the construct under test, so rowsFirst shows
    // the handing over stops there and not earlier.
    const QByteArray rowOne = "<row><c><v>1</v></c></row>";
    const struct {
        const char *name;
        QByteArray xml;
        qint64 rowsFirst; // rows the scanner hands over before it leaves
    } cases[] = {
        {"a document type declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY e \"x\">]><worksheet><sheetData>" + rowOne +
             "</sheetData></worksheet>",
         0},
        {"a processing instruction after a row", Worksheet(rowOne + "<?pi x?>" + rowOne), 1},
        {"another encoding", Worksheet(rowOne, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), 0},
        {"a declaration not at the start", " " + Worksheet(rowOne), 0},
        {"version 1.1", Worksheet(rowOne, "<?xml version=\"1.1\"?>"), 0},
        {"an unknown entity", Worksheet(rowOne + "<row><c t=\"str\"><v>&nbsp;</v></c></row>"), 1},
        {"an entity in an attribute", Worksheet(rowOne + "<row><c r=\"&x;\"><v>1</v></c></row>"), 1},
        {"a reference to no character", Worksheet(rowOne + "<row><c t=\"str\"><v>&#0;</v></c></row>"), 1},
        {"a reference with an upper-case X", Worksheet("<row><c t=\"str\"><v>&#X41;</v></c></row>"), 0},
        {"a C1 control", Worksheet("<row><c t=\"str\"><v>\xC2\x85</v></c></row>"), 0},
        {"an element named beyond ASCII", Worksheet(rowOne + "<row><\xD8\xB3/></row>"), 1},
        {"mismatched tags", Worksheet(rowOne + "<row><c><v>2</c></v></row>"), 1},
        {"a duplicate attribute", Worksheet(rowOne + "<row r=\"2\" r=\"3\"><c><v>2</v></c></row>"), 1},
        {"attributes without space between", Worksheet("<row><c r=\"A1\"t=\"n\"><v>2</v></c></row>"), 0},
        {"\"]]>\" in text", Worksheet("<row><c t=\"str\"><v>a]]>b</v></c></row>"), 0},
        {"\"--\" in a comment", Worksheet(rowOne + "<!-- a -- b -->"), 1},
        {"a comment ending \"--->\"", Worksheet(rowOne + "<!-- a --->"), 1},
        {"\"<\" in an attribute value", Worksheet("<row r=\"<\"></row>"), 0},
        {"malformed UTF-8", Worksheet(rowOne + "<row><c t=\"str\"><v>\xD8</v></c></row>"), 1},
        {"an overlong form", Worksheet("<row><c t=\"str\"><v>\xC0\xAF</v></c></row>"), 0},
        {"a surrogate", Worksheet("<row><c t=\"str\"><v>\xED\xA0\x80</v></c></row>"), 0},
        {"U+FFFE", Worksheet("<row><c t=\"str\"><v>\xEF\xBF\xBE</v></c></row>"), 0},
        {"a NUL", Worksheet(QByteArray("<row><c t=\"str\"><v>a") + '\0' + "b</v></c></row>"), 0},
        {"text after the root", Worksheet(rowOne) + "x", 1},
        {"a second root", Worksheet(rowOne) + "<worksheet/>", 1},
        {"a cut document", Worksheet(rowOne + rowOne).chopped(20), 2},
        {"nothing at all", "", 0},
        {"a CDATA section outside the root", "<![CDATA[x]]>" + Worksheet(rowOne), 0},
        {"wrong cell content", Worksheet(rowOne + "<row><c r=\"B2\"><v>abc</v></c></row>" + rowOne), 1},
        {"a shared string past the table", Worksheet(rowOne + "<row><c t=\"s\"><v>3</v></c></row>"), 1},
        {"a row past the last", Worksheet(rowOne + "<row r=\"1048577\"/>"), 1},
        {"a text run past the scanner's cap",
         Worksheet(rowOne + "<row><c t=\"str\"><v>" + QByteArray(5 * 1024 * 1024, 'a') + "</v></c></row>"), 1},
    };
    // Each case must end in Fallback with exactly rowsFirst rows delivered. The agreement check
    // then holds those rows against expat's first rows, whether expat reads on or fails.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Read scanned = WithScanner(c.xml);
        EXPECT_EQ(scanned.scan.outcome, ScanResult::Fallback);
        EXPECT_EQ(scanned.scan.rowsDelivered, c.rowsFirst);
        ExpectAgreement(c.xml, scanned);
    }
}

// A sheet of random rows that uses every construct the scanner takes, in
// random spellings.
QByteArray GeneratedSheet(QRandomGenerator &rng, int rows)
{
    // Returns one of the given strings, chosen uniformly by rng.
    const auto pick = [&](std::initializer_list<const char *> options) {
        return QByteArray(*(options.begin() + rng.bounded(int(options.size()))));
    };
    // One sheet in three puts the x: prefix on every SpreadsheetML element, bound to the main
    // namespace on the root.
    const QByteArray p = rng.bounded(3) == 0 ? "x:" : "";
    // Empty is listed twice, so two draws in five add no white space.
    const auto space = [&] { return pick({"", "", " ", "\n", "\r\n\t"}); };
    // Wraps a value in double or single quotes, the same on both sides.
    const auto quote = [&](const QByteArray &v) {
        const QByteArray q = pick({"\"", "'"});
        return q + v + q;
    };
    // Up to five pieces of cell text, mixing plain and multi-byte UTF-8, entities, character
    // references, raw line ends, whole and partial _x escapes, lone and doubled brackets, CDATA
    // and comments.
    const auto text = [&] {
        QByteArray t;
        for (int i = rng.bounded(6); i > 0; --i)
            t += pick({"a", " ", "\xD8\xB3\xD9\x86\xD8\xAF", "&amp;", "&lt;", "&#x627;", "&#1604;", "\r\n", "\r",
                       "_x0041_", "_x00", "]", "]]", "\xF0\x9F\x98\x80", "<![CDATA[<&]]>", "<!-- c -->", "\t", " >"});
        return t;
    };
    // The document opens with no declaration, a UTF-8 declaration, or a byte order mark followed
    // by a declaration.
    QByteArray out = pick(
        {"", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n", "\xEF\xBB\xBF<?xml version='1.0'?>"});
    out += "<" + p + "worksheet xmlns" + (p.isEmpty() ? "" : ":x") + "=\"" + kMain + "\"><" + p + "sheetData>";
    // Row numbers rise by 1 or 2 each row, leaving gaps. One row in four omits r, and one in three
    // carries spans.
    qint64 rowNumber = 0;
    for (int r = 0; r < rows; ++r) {
        rowNumber += rng.bounded(1, 3);
        out += "<" + p + "row";
        if (rng.bounded(4) != 0)
            out += " r=" + quote(QByteArray::number(rowNumber));
        if (rng.bounded(3) == 0)
            out += " spans=" + quote("1:3");
        out += space() + ">";
        // Columns rise by 1 or 2 within a row; -1 marks that the current cell has no reference.
        int column = 0;
        // Zero to five cells a row.
        for (int c = rng.bounded(0, 6); c > 0; --c) {
            column += rng.bounded(1, 3);
            QList<QByteArray> attributes;
            if (rng.bounded(4) != 0)
                attributes.append("r=" + quote(ColumnLetters(column).toLatin1() + QByteArray::number(rowNumber)));
            else
                column = -1; // unknown from here on
            QByteArray value;
            // There are seven cell kinds: a shared string with index 0 to 2, and a rich inline
            // string with a phonetic run. Then a formula string whose cached text comes from
            // text(), and a Boolean. Then a number with style 0 to 2, where 2 is past DateStyles.
            // Last, a number in an odd spelling, and a formula without a value or an empty cell.
            switch (rng.bounded(7)) {
            case 0:
                attributes.append("t=" + quote("s"));
                value = "<" + p + "v>" + QByteArray::number(rng.bounded(3)) + "</" + p + "v>";
                break;
            case 1:
                attributes.append("t=" + quote("inlineStr"));
                value = "<" + p + "is><" + p + "r><" + p + "rPr><" + p + "b/></" + p + "rPr><" + p +
                        "t xml:space=\"preserve\">" + text() + "</" + p + "t></" + p + "r><" + p + "rPh><" + p +
                        "t>ph</" + p + "t></" + p + "rPh><" + p + "t>" + text() + "</" + p + "t></" + p + "is>";
                break;
            case 2:
                attributes.append("t=" + quote("str"));
                value = "<" + p + "f>A1</" + p + "f><" + p + "v>" + text() + "</" + p + "v>";
                break;
            case 3:
                attributes.append("t=" + quote("b"));
                value = "<" + p + "v>" + pick({"0", "1", "true"}) + "</" + p + "v>";
                break;
            case 4:
                attributes.append("s=" + quote(QByteArray::number(rng.bounded(3))));
                value = "<" + p + "v>" + QByteArray::number(rng.bounded(40000, 50000)) + "." +
                        QByteArray::number(rng.bounded(100)) + "</" + p + "v>";
                break;
            case 5:
                // An exponent, a negative zero, a plus sign, surrounding blanks, CDATA and a
                // character reference all spell numbers that both parsers must accept.
                value = "<" + p + "v>" + pick({"1e3", "-0", "+5", " 7 ", "<![CDATA[12]]>", "1&#48;"}) + "</" + p + "v>";
                break;
            default:
                value = rng.bounded(2) ? QByteArray("<" + p + "f>NOW()</" + p + "f>") : QByteArray();
                break;
            }
            // One cell in three gets an extra attribute. Its value holds entities, line ends,
            // "]]>", ">" and "/>", which are legal inside a quoted value and must not end the tag.
            if (rng.bounded(3) == 0)
                attributes.append("x:foo=" + quote(pick({"", "&quot;", "a b", "\r\n", "&#x627;]]>", "/>"}) +
                                                   pick({"", "\xD8\xB3", "&amp;&lt;", ">\t"})));
            // The attribute order is shuffled, so r, t and s can appear in any position.
            std::shuffle(attributes.begin(), attributes.end(), rng);
            out += "<" + p + "c";
            for (const QByteArray &a : attributes)
                out += " " + space() + a + space();
            // A cell without content is written either self-closed or as an empty pair, and end
            // tags may have white space before ">".
            out += value.isEmpty() && rng.bounded(2) ? QByteArray("/>") : ">" + value + "</" + p + "c" + space() + ">";
            if (column < 0)
                break; // cells after one without a reference would need to follow its column
        }
        out += "</" + p + "row>";
        // One row in ten is followed by a comment.
        if (rng.bounded(10) == 0)
            out += "<!-- between rows -->";
    }
    // A pageMargins element follows sheetData, and optional white space or a comment follows the
    // root.
    out += "</" + p + "sheetData><" + p + "pageMargins left=\"0.7\" right='0.7'/></" + p + "worksheet>" +
           pick({"", "\n", "<!-- end -->"});
    return out;
}

TEST(SheetScanTest, GeneratedSheetsReadTheSameWithBothAndDamagedOnesNeverDisagree)
{
    // A fixed seed, so the 300 sheets and their damage are the same on every run.
    QRandomGenerator rng(20240320);
    int whole = 0;
    int damagedWhole = 0;
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        const QByteArray xml = GeneratedSheet(rng, rng.bounded(1, 12));
        const Read scanned = WithScanner(xml);
        // Generated sheets use only constructs the scanner takes, so it must read each of them
        // whole.
        ASSERT_EQ(scanned.scan.outcome, ScanResult::Done) << xml.toStdString();
        ExpectAgreement(xml, scanned);
        ++whole;
        // The trickle seed changes with each sheet, which spreads the cut points.
        TrickleDevice trickle(xml, quint32(i));
        EXPECT_EQ(Dump(WithScanner(trickle).rows), Dump(scanned.rows));

        // A byte changed, removed or doubled anywhere.
        for (int k = 0; k < 8; ++k) {
            // Eight damaged copies per sheet: one byte at a random position is replaced by a byte
            // from kBytes, removed, or doubled.
            QByteArray damaged = xml;
            const qsizetype at = rng.bounded(damaged.size());
            // The NUL is appended on its own because a char literal ends at its first NUL. The
            // other entries are markup characters, line-end bytes, and bytes that break or start
            // multi-byte UTF-8.
            static const QByteArray kBytes = QByteArray("<>&;\"'/=!?[]-: \r\x80\xD8\xFFxa1") + '\0';
            switch (rng.bounded(3)) {
            case 0:
                damaged[at] = kBytes.at(rng.bounded(kBytes.size()));
                break;
            case 1:
                damaged.remove(at, 1);
                break;
            default:
                damaged.insert(at, damaged.at(at));
                break;
            }
            // Whether a damaged copy still reads whole or not, the scanner must agree with expat;
            // the copies it reads whole are counted.
            if (ExpectAgreement(damaged, WithScanner(damaged)))
                ++damagedWhole;
        }
    }
    // Every sheet gets past the ASSERT above, so the counter shows the loop ran to its end.
    EXPECT_EQ(whole, 300);
    // Many damaged sheets are still sound XML with the same cells, or with
    // other ones; the scanner must have taken a fair share of them.
    EXPECT_GT(damagedWhole, 100);
}

TEST(SheetScanTest, LargeSheetCrossesTheBufferManyTimes)
{
    QRandomGenerator rng(7);
    // 20000 generated rows give more than 2 MiB, so the scanner's buffer is refilled many times
    // and tokens fall across its edges.
    const QByteArray xml = GeneratedSheet(rng, 20000);
    ASSERT_GT(xml.size(), 2 * 1024 * 1024);
    const Read scanned = WithScanner(xml);
    EXPECT_EQ(scanned.scan.outcome, ScanResult::Done);
    EXPECT_TRUE(ExpectAgreement(xml, scanned));
}

// The worksheets of workbooks that writers made: the fuzzing seeds (one
// from openpyxl) and one of our own table writer, each with its own shared
// strings and styles.
TEST(SheetScanTest, WorksheetsOfRealWritersReadTheSameWithBoth)
{
    // A temporary directory for the workbook written below.
    TempDir dir;
    QStringList files;
    // Collects every .xlsx in the directory compiled in as HARKEL_XLSX_SEEDS; at least three must
    // be there.
    for (const QString &name : QDir(QStringLiteral(HARKEL_XLSX_SEEDS)).entryList({QStringLiteral("*.xlsx")}))
        files.append(QStringLiteral(HARKEL_XLSX_SEEDS "/") + name);
    ASSERT_GE(files.size(), 3);
    files.append(dir.filePath(QStringLiteral("ours.xlsx")));
    QRandomGenerator rng(5);
    QList<QList<Variant>> rows;
    // 200 rows of five types: a 64-bit integer, and text with markup characters, a literal _x0041_
    // and CR LF. Then a float, a Boolean, and a date-time serial that advances by a day every
    // seven rows, since r/7.0 adds a seventh each row.
    for (int r = 0; r < 200; ++r)
        rows.append({Variant(qint64(r)), Variant(U(u"سند <&> _x0041_ \r\n") + QString::number(r)),
                     Variant(rng.bounded(1e6)), Variant(r % 2 == 0), Variant::fromDateTime(45000 + r / 7.0)});
    const QList<TableColumn> columns = {{QStringLiteral("N"), {}, ColumnType::BigInt},
                                        {QStringLiteral("Text"), {}, ColumnType::String},
                                        {QStringLiteral("F"), {}, ColumnType::Float},
                                        {QStringLiteral("B"), {}, ColumnType::Boolean},
                                        {QStringLiteral("D"), {}, ColumnType::DateTime}};
    // The source ends once n reaches the row count. Each value is looked up by matching the
    // column's name to its position in columns.
    CustomTableSource source(
        columns, [&](qint64 n) { return n >= rows.size(); }, {},
        [&](qint64 n, const TableColumn &c) {
            for (int i = 0; i < columns.size(); ++i)
                if (columns.at(i).name == c.name)
                    return rows.at(n).at(i);
            return Variant();
        });
    TableWriterOptions options;
    options.fileName = files.last();
    options.sheetName = QStringLiteral("Ours");
    // Writes the table into the last file of the list, so it is read just like the seed files.
    TableWriter(options).write(source);

    for (const QString &fileName : files) {
        SCOPED_TRACE(fileName.toStdString());
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The context is built from each file's own shared strings and date styles, so both
        // parsers decode its sheet alike.
        ZipPackage package(&file, fileName, {});
        const QStringList strings = detail::ReadSharedStrings(package, QStringLiteral("xl/sharedStrings.xml"));
        const QList<bool> styles = detail::ReadDateStyles(package, QStringLiteral("xl/styles.xml"));
        const detail::SheetContext context{QStringLiteral("Sheet"), strings, styles, false};
        // Reads the whole first worksheet part, so each parser gets its own buffer over the same
        // bytes.
        const QByteArray xml = package.open(QStringLiteral("xl/worksheets/sheet1.xml"))->readAll();
        // A generic lambda: parse is called with a fresh buffer and a handler that collects rows,
        // and the rows come back as a Dump list.
        const auto read = [&](auto parse) {
            QByteArray bytes = xml;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QList<Row> out;
            parse(buffer, [&](const Row &row) {
                out.append(row);
                return true;
            });
            return Dump(out);
        };
        detail::ScanResult scan;
        const QStringList scanned =
            read([&](QIODevice &d, const WorkbookReader::RowHandler &on) { scan = detail::ScanSheet(d, context, on); });
        detail::ExpatResult expat;
        const QStringList parsed = read([&](QIODevice &d, const WorkbookReader::RowHandler &on) {
            expat = detail::ParseSheetWithExpat(d, context, on);
        });
        // The output of real writers must be read whole by both the scanner and expat, give rows,
        // and give identical dumps.
        EXPECT_EQ(scan.outcome, ScanResult::Done);
        EXPECT_EQ(expat.outcome, ExpatResult::Done);
        EXPECT_FALSE(scanned.isEmpty());
        EXPECT_EQ(scanned, parsed);
    }
}

// Through the workbook: where expat takes over, every row still comes once,
// and errors are expat's own.
TEST(SheetScanTest, WorkbookReadingGoesOnWithExpatWhereTheScannerStops)
{
    // Fifty rows, each with a value equal to its row number.
    QByteArray rows;
    for (int r = 1; r <= 50; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" +
                QByteArray::number(r) + "</v></c></row>";
    // A processing instruction before row 31 makes the scanner hand over rows 1 to 30 and leave
    // the rest to expat, which reads the sheet again from its start.
    const QByteArray withInstruction =
        rows.left(rows.indexOf("<row r=\"31\"")) + "<?pi?>" + rows.mid(rows.indexOf("<row r=\"31\""));
    QList<Part> parts = OneSheetWorkbook({withInstruction, {}, {}, {}});
    // Part 4 is the worksheet. At over 1000 bytes, a second counting of it would overrun the 16
    // bytes of slack below.
    const qsizetype sheetSize = parts[4].second.size();
    qint64 total = 0;
    for (const Part &part : parts)
        total += part.second.size();
    // Just enough budget for one reading of every part: the second reading
    // of the sheet is not counted again.
    QByteArray bytes = ZipParts(parts);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The unpacked-byte cap is the sum of all part sizes plus 16 bytes.
    WorkbookReader reader(&buffer, QStringLiteral("pi.xlsx"), ReadLimits{total + 16, 100});
    ASSERT_GT(sheetSize, 1000);
    const QList<Row> read = ReadRows(reader);
    // Each of the 50 rows arrives once and in order: expat does not repeat the 30 rows the scanner
    // gave.
    ASSERT_EQ(read.size(), 50);
    for (int r = 0; r < 50; ++r)
        EXPECT_EQ(read[r].cells[0].number, r + 1);

    // An error after rows the scanner handed over is expat's, with its place.
    QList<Part> broken = OneSheetWorkbook({rows + "<row><c><v>1</v></c></rowx>", {}, {}, {}});
    QByteArray brokenBytes = ZipParts(broken);
    QBuffer brokenBuffer(&brokenBytes);
    brokenBuffer.open(QIODevice::ReadOnly);
    WorkbookReader brokenReader(&brokenBuffer, QStringLiteral("broken.xlsx"));
    int seen = 0;
    try {
        // The handler always returns true and counts every row delivered before the error.
        brokenReader.readSheet(0, [&](const Row &) { return ++seen > 0; });
        FAIL() << "no error";
    } catch (const XlsxError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("xl/worksheets/sheet1.xml"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("mismatched tag"))) << e.message().toStdString();
    }
    // All 50 well-formed rows arrive before the error is raised.
    EXPECT_EQ(seen, 50);

    // The handler's own exception passes through; expat does not read again.
    QByteArray goodBytes = ZipParts(OneSheetWorkbook({rows, {}, {}, {}}));
    QBuffer goodBuffer(&goodBytes);
    goodBuffer.open(QIODevice::ReadOnly);
    WorkbookReader goodReader(&goodBuffer, QStringLiteral("good.xlsx"));
    seen = 0;
    // A handler that throws on its tenth row. The exception must reach the caller as it is, not as
    // an XlsxError or a fallback.
    EXPECT_THROW(goodReader.readSheet(0,
                                      [&](const Row &) -> bool {
                                          if (++seen == 10)
                                              throw std::runtime_error("handler");
                                          return true;
                                      }),
                 std::runtime_error);
    // Exactly ten calls, so expat did not read the sheet again after the exception.
    EXPECT_EQ(seen, 10);
}

} // namespace
