// The DOCX export of prepared pages: WordprocessingML written by hand and
// zipped with minizip.

#include "report/GridLayout.h"
#include "report/Report.h"
#include "report/ReportError.h"
#include "report/ReportExport.h"
#include "report/TextLayout.h"
#include "text/FarsiText.h"
#include "xlsx/ReplaceOnCommit.h"
#include "xlsx/XlsxError.h"
#include "xlsx/ZipWriter.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QXmlStreamWriter>

#include <cmath>
#include <functional>

namespace harkel {

namespace {

// Millimetres to twips, at 1440 twips and 25.4 mm to the inch; 10 mm is about 393.7 twips, which
// Twips rounds to 394.
constexpr double kTwipsPerMm = 1440.0 / 25.4;
// DrawingML extents are in English Metric Units, 36000 to the millimetre, so a 50 mm picture side
// is written as 1800000.
constexpr double kEmuPerMm = 36000.0;
// Points per millimetre, used to turn a border's width in mm into the eighths of a point that w:sz
// takes.
constexpr double kPointsPerMm = 72.0 / 25.4;
// Room below a page's table for the paragraph that closes its section.
constexpr double kClosingRoomMm = 2.0;
// A word processor draws a family in a font of its own: the widest met
// (DejaVu Sans, where Tahoma is missing) draws figures up to a fifth wider
// than the report's font. A text that shrinks to fit is sized for that.
constexpr double kWidestReaderFont = 1.25;

// These are bound to the w: and r: prefixes on the root element; kImageRelType is the type of
// every picture relationship in document.xml.rels.
const QString kWordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kRelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kImageRelType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image");

// Rounds to the nearest whole twip, as WordprocessingML lengths are integers; an A4 width of 210
// mm gives 11906.
int Twips(double mm)
{
    return int(std::lround(mm * kTwipsPerMm));
}

// Returned as text because every use goes straight into an attribute; llround keeps large extents
// from overflowing an int.
QString Emu(double mm)
{
    return QString::number(std::llround(mm * kEmuPerMm));
}

QString Hex(const QColor &color)
{
    // Only the low 24 bits of the RGB value are kept, so alpha is dropped; the value is padded to
    // six upper-case digits, and pure red gives "FF0000".
    return QStringLiteral("%1").arg(color.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// The text without the characters XML 1.0 cannot hold: control characters
// go, the noncharacters U+FFFE and U+FFFF become spaces and a surrogate
// without its pair becomes U+FFFD, which the XML writer would otherwise
// turn into a broken document.
QString XmlSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // A well-formed surrogate pair is copied whole, and the index is advanced past its low
        // half so that half is not seen again as a lone surrogate.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += text.at(i);
            out += text.at(++i);
        } else if (QChar::isSurrogate(u)) {
            out += QChar(QChar::ReplacementCharacter);
        } else if (u >= 0x20 || u == u'\t' || u == u'\n') {
            out += (u == 0xFFFE || u == 0xFFFF) ? QChar(u' ') : QChar(u);
        }
    }
    return out;
}

// One PNG part of the package, with the relationship id that a drawing's a:blip names in r:embed.
struct PictureFile {
    QString relationshipId;
    QString partName; // "media/image1.png", relative to word/
    QByteArray png;
};

// word/document.xml, page by page.
class DocumentXml {
public:
    // m_bytes is declared before m_xml, so the buffer exists when the writer is built on its
    // address; the root and body opened here stay open until finish(), so every page() call must
    // come before it.
    explicit DocumentXml(const PreparedReport &prepared) : m_prepared(prepared), m_xml(&m_bytes)
    {
        m_xml.writeStartDocument(QStringLiteral("1.0"), true);
        m_xml.writeStartElement(QStringLiteral("w:document"));
        m_xml.writeAttribute(QStringLiteral("xmlns:w"), kWordNs);
        m_xml.writeAttribute(QStringLiteral("xmlns:r"), kRelNs);
        m_xml.writeAttribute(QStringLiteral("xmlns:wp"),
                             QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"));
        m_xml.writeAttribute(QStringLiteral("xmlns:a"),
                             QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main"));
        m_xml.writeAttribute(QStringLiteral("xmlns:pic"),
                             QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture"));
        m_xml.writeStartElement(QStringLiteral("w:body"));
    }

    // Lays the page out on its grid and writes a table only when the grid has both rows and
    // columns; an empty page gets just the closing paragraph and its section.
    void page(const PreparedPage &page, bool last)
    {
        const PageCells cells = LayOutPage(page, m_layout);
        const PageGrid &grid = cells.grid;
        if (grid.rowCount() > 0 && grid.columnCount() > 0)
            table(page, cells);
        // The paragraph after the table: it closes the page's section, and
        // keeps a table from ending the document.
        emptyParagraph([&] {
            // On every page but the last the section properties go inside the closing paragraph's
            // pPr, which ends a section there; the last page's sectPr is written straight into the
            // body after that paragraph, as the body's final section.
            if (!last)
                section(page, grid);
        });
        if (last)
            section(page, grid);
    }

    // Closes body and document and returns everything written; it must be called once, after the
    // last page.
    QByteArray finish()
    {
        m_xml.writeEndElement(); // body
        m_xml.writeEndElement(); // document
        m_xml.writeEndDocument();
        return m_bytes;
    }
    // Whether the XML writer met something it could not write; its output
    // is then no document.
    bool failed() const { return m_xml.hasError(); }

    // Filled while pages are written, so it is complete only after the last page.
    const QList<PictureFile> &pictures() const { return m_pictures; }

private:
    using Attributes = QList<std::pair<QString, QString>>;

    // Writes an empty element and then its attributes in the order given.
    void element(const QString &name, const Attributes &attributes)
    {
        m_xml.writeEmptyElement(name);
        for (const auto &[key, value] : attributes)
            m_xml.writeAttribute(key, value);
    }

    // The page's size and orientation, with margins that put the table where
    // the page had its objects.
    void section(const PreparedPage &page, const PageGrid &grid)
    {
        const QSizeF size = page.size;
        // A page with no grid keeps 10 mm on every side.
        double top = 10, left = 10, right = 10, bottom = 10;
        // Otherwise the margins are the grid's outer edges; the bottom one leaves kClosingRoomMm
        // for the closing paragraph. On an A4 page whose last row edge is at 280 mm the bottom
        // margin is 297 − 280 − 2 = 15 mm; qMax keeps an edge past the page from giving a negative
        // margin.
        if (grid.rowCount() > 0 && grid.columnCount() > 0) {
            top = qMax(0.0, grid.rows.first());
            left = qMax(0.0, grid.columns.first());
            right = qMax(0.0, size.width() - grid.columns.last());
            bottom = qMax(0.0, size.height() - grid.rows.last() - kClosingRoomMm);
        }
        m_xml.writeStartElement(QStringLiteral("w:sectPr"));
        Attributes pageSize = {{QStringLiteral("w:w"), QString::number(Twips(size.width()))},
                               {QStringLiteral("w:h"), QString::number(Twips(size.height()))}};
        // A page wider than it is high is marked landscape; the width and height are written as
        // they are.
        if (size.width() > size.height())
            pageSize.append({QStringLiteral("w:orient"), QStringLiteral("landscape")});
        element(QStringLiteral("w:pgSz"), pageSize);
        // Header and footer distances are zero since the export writes neither.
        element(QStringLiteral("w:pgMar"), {{QStringLiteral("w:top"), QString::number(Twips(top))},
                                            {QStringLiteral("w:right"), QString::number(Twips(right))},
                                            {QStringLiteral("w:bottom"), QString::number(Twips(bottom))},
                                            {QStringLiteral("w:left"), QString::number(Twips(left))},
                                            {QStringLiteral("w:header"), QStringLiteral("0")},
                                            {QStringLiteral("w:footer"), QStringLiteral("0")},
                                            {QStringLiteral("w:gutter"), QStringLiteral("0")}});
        m_xml.writeEndElement();
    }

    // Widths and heights in whole twips, rounded at the edges so that the
    // rounding never adds up.
    static int length(const QList<double> &edges, int from, int count)
    {
        // Subtracting rounded edges makes consecutive lengths sum to the rounded total: with edges
        // 0, 10.3 and 20.6 mm the columns are 584 and 1168 − 584 = 584 twips, and their sum is
        // exactly Twips(20.6).
        return Twips(edges[from + count]) - Twips(edges[from]);
    }

    void table(const PreparedPage &page, const PageCells &cells)
    {
        const PageGrid &grid = cells.grid;
        m_xml.writeStartElement(QStringLiteral("w:tbl"));
        m_xml.writeStartElement(QStringLiteral("w:tblPr"));
        // The table runs right to left: its first grid column and the first
        // cell of each row are at the right. Sides are written as the
        // table's start (right) and end (left).
        m_xml.writeEmptyElement(QStringLiteral("w:bidiVisual"));
        // The table's width runs from the grid's first column edge to its last.
        element(QStringLiteral("w:tblW"),
                {{QStringLiteral("w:w"), QString::number(length(grid.columns, 0, grid.columnCount()))},
                 {QStringLiteral("w:type"), QStringLiteral("dxa")}});
        // No indent, so the table starts exactly at the margin that section() set to the grid's
        // edge.
        element(QStringLiteral("w:tblInd"),
                {{QStringLiteral("w:w"), QStringLiteral("0")}, {QStringLiteral("w:type"), QStringLiteral("dxa")}});
        // A fixed layout keeps the written column widths instead of letting the word processor fit
        // them to the content.
        element(QStringLiteral("w:tblLayout"), {{QStringLiteral("w:type"), QStringLiteral("fixed")}});
        m_xml.writeStartElement(QStringLiteral("w:tblCellMar"));
        // Zero cell margins give the content the full cell width, which the shrink-to-fit sizing
        // in text() counts on.
        for (const char *side : {"w:top", "w:left", "w:bottom", "w:right"})
            element(QLatin1String(side),
                    {{QStringLiteral("w:w"), QStringLiteral("0")}, {QStringLiteral("w:type"), QStringLiteral("dxa")}});
        m_xml.writeEndElement();
        // A look of "0000" turns off the conditional formatting a table style would otherwise
        // apply to header rows, banding and the like.
        element(QStringLiteral("w:tblLook"), {{QStringLiteral("w:val"), QStringLiteral("0000")}});
        m_xml.writeEndElement(); // tblPr
        m_xml.writeStartElement(QStringLiteral("w:tblGrid"));
        // The grid's columns are numbered from the page's left edge, while the bidiVisual table's
        // first column is at the right, so the widths are written from the last column down to the
        // first.
        for (int c = grid.columnCount() - 1; c >= 0; --c)
            element(QStringLiteral("w:gridCol"),
                    {{QStringLiteral("w:w"), QString::number(length(grid.columns, c, 1))}});
        m_xml.writeEndElement();

        for (int r = 0; r < grid.rowCount(); ++r) {
            m_xml.writeStartElement(QStringLiteral("w:tr"));
            m_xml.writeStartElement(QStringLiteral("w:trPr"));
            // cantSplit keeps each row on one page, and the exact height holds each row to its
            // grid height however much its content needs.
            m_xml.writeEmptyElement(QStringLiteral("w:cantSplit"));
            element(QStringLiteral("w:trHeight"), {{QStringLiteral("w:val"), QString::number(length(grid.rows, r, 1))},
                                                   {QStringLiteral("w:hRule"), QStringLiteral("exact")}});
            m_xml.writeEndElement();
            // From the rightmost column to the leftmost.
            for (int c = grid.columnCount() - 1; c >= 0;) {
                // A free column takes one cell and steps c by one; an owned column writes the
                // whole span once and jumps to the column left of the span's first. A span at
                // column 2 with columnSpan 3 met at c = 4 gives one cell with gridSpan 3, and c
                // becomes 1.
                const int owner = grid.ownerAt(r, c);
                if (owner < 0) {
                    cell(page, cells, r, c, 1, -1, false);
                    --c;
                } else {
                    const GridSpan &span = grid.spans.at(owner);
                    // Rows below the span's first row are written as continuations of its vertical
                    // merge.
                    cell(page, cells, r, span.column, span.columnSpan, owner, r != span.row);
                    c = span.column - 1;
                }
            }
            m_xml.writeEndElement(); // tr
        }
        m_xml.writeEndElement(); // tbl
    }

    // One table cell: a free cell (owner -1), the first row of an object's
    // span, or a row below it that continues the vertical merge.
    void cell(const PreparedPage &page, const PageCells &cells, int row, int column, int columnSpan, int owner,
              bool continued)
    {
        const PageGrid &grid = cells.grid;
        // Only an owned cell has an item and a span; a free cell passes owner −1 and gets neither.
        const PreparedItem *item = owner >= 0 ? &page.items.at(owner) : nullptr;
        const GridSpan *span = owner >= 0 ? &grid.spans.at(owner) : nullptr;
        m_xml.writeStartElement(QStringLiteral("w:tc"));
        m_xml.writeStartElement(QStringLiteral("w:tcPr"));
        // The cell width covers all the columns of its span, matching the gridSpan written next.
        element(QStringLiteral("w:tcW"),
                {{QStringLiteral("w:w"), QString::number(length(grid.columns, column, columnSpan))},
                 {QStringLiteral("w:type"), QStringLiteral("dxa")}});
        if (columnSpan > 1)
            element(QStringLiteral("w:gridSpan"), {{QStringLiteral("w:val"), QString::number(columnSpan)}});
        // A vertical merge is marked only for spans taller than one row: the first row restarts
        // it, and every later row continues it with a bare vMerge.
        if (span && span->rowSpan > 1) {
            if (continued)
                m_xml.writeEmptyElement(QStringLiteral("w:vMerge"));
            else
                element(QStringLiteral("w:vMerge"), {{QStringLiteral("w:val"), QStringLiteral("restart")}});
        }
        // The borders of a span are read at its corners, as the lines of the
        // page run along whole sides of the objects.
        const GridBorders &b = cells.borders;
        const int last = column + columnSpan - 1;
        const int lastRow = span ? span->row + span->rowSpan - 1 : row;
        const int firstRow = span ? span->row : row;
        // The top border is taken only on the span's first row and the bottom only on its last, so
        // a merged cell shows no lines between its rows; left is read at the leftmost column and
        // right at the last one.
        const GridLine top = row == firstRow ? b.top(row, column) : GridLine{};
        const GridLine bottom = row == lastRow ? b.bottom(row, column) : GridLine{};
        const GridLine left = b.left(row, column);
        const GridLine right = b.right(row, last);
        if (top.isSet() || bottom.isSet() || left.isSet() || right.isSet()) {
            m_xml.writeStartElement(QStringLiteral("w:tcBorders"));
            // In the right-to-left table "left" is the start side, which is
            // the right one on the page, and "right" the end.
            border(QStringLiteral("w:top"), top);
            // The page's right line goes on the start side and its left line on the end side.
            border(QStringLiteral("w:left"), right);
            border(QStringLiteral("w:bottom"), bottom);
            border(QStringLiteral("w:right"), left);
            m_xml.writeEndElement();
        }
        // Shading is written only for a text item whose fill is valid and not fully transparent;
        // pictures and free cells get none.
        if (item && item->kind == ObjectKind::Text && item->fill.isValid() && item->fill.alpha() > 0)
            element(QStringLiteral("w:shd"), {{QStringLiteral("w:val"), QStringLiteral("clear")},
                                              {QStringLiteral("w:color"), QStringLiteral("auto")},
                                              {QStringLiteral("w:fill"), Hex(item->fill)}});
        // Centred by default, for pictures and free cells too; a text item moves to the top or
        // bottom only when its alignment asks for it.
        QString vAlign = QStringLiteral("center");
        if (item && item->kind == ObjectKind::Text) {
            if (item->alignment & Qt::AlignTop)
                vAlign = QStringLiteral("top");
            else if (item->alignment & Qt::AlignBottom)
                vAlign = QStringLiteral("bottom");
        }
        element(QStringLiteral("w:vAlign"), {{QStringLiteral("w:val"), vAlign}});
        m_xml.writeEndElement(); // tcPr

        bool wrote = false;
        // Content is written only in a span's first row; contentOf lists the items placed in this
        // cell, and text items with empty text are passed over.
        if (item && !continued) {
            for (int i : cells.contentOf(owner)) {
                const PreparedItem &part = page.items.at(i);
                if (part.kind == ObjectKind::Text && !part.text.isEmpty())
                    wrote |= text(part);
                else if (part.kind == ObjectKind::Picture)
                    wrote |= picture(part);
            }
        }
        // A cell that received no paragraph gets an empty one, as a table cell must hold at least
        // one.
        if (!wrote)
            emptyParagraph();
        m_xml.writeEndElement(); // tc
    }

    void border(const QString &side, const GridLine &line)
    {
        if (!line.isSet())
            return;
        // Eighths of a point, bounded to 2–96, that is ¼ pt to 12 pt; a 0.3 mm line gives 0.3 ×
        // 2.835 × 8 ≈ 6.8, written as 7.
        const int eighths = qBound(2, int(std::lround(line.width * kPointsPerMm * 8)), 96);
        element(side, {{QStringLiteral("w:val"), QStringLiteral("single")},
                       {QStringLiteral("w:sz"), QString::number(eighths)},
                       {QStringLiteral("w:space"), QStringLiteral("0")},
                       {QStringLiteral("w:color"), Hex(line.color)}});
    }

    // A paragraph one point high with nothing in it; inPr writes more of its
    // properties (a section break).
    void emptyParagraph(const std::function<void()> &inPr = {})
    {
        // A line of exactly 20 twentieths of a point and a mark of 2 half points make the
        // paragraph 1 pt high; inPr runs after rPr, because a sectPr follows the run properties
        // inside pPr.
        m_xml.writeStartElement(QStringLiteral("w:p"));
        m_xml.writeStartElement(QStringLiteral("w:pPr"));
        element(QStringLiteral("w:spacing"), {{QStringLiteral("w:before"), QStringLiteral("0")},
                                              {QStringLiteral("w:after"), QStringLiteral("0")},
                                              {QStringLiteral("w:line"), QStringLiteral("20")},
                                              {QStringLiteral("w:lineRule"), QStringLiteral("exact")}});
        m_xml.writeStartElement(QStringLiteral("w:rPr"));
        element(QStringLiteral("w:sz"), {{QStringLiteral("w:val"), QStringLiteral("2")}});
        m_xml.writeEndElement(); // rPr
        if (inPr)
            inPr();
        m_xml.writeEndElement(); // pPr
        m_xml.writeEndElement(); // p
    }

    void paragraphStart(bool rightToLeft, const QString &jc)
    {
        // Leaves the paragraph open: the caller writes its run and closes it; spacing is single
        // (240, auto) with nothing before or after.
        m_xml.writeStartElement(QStringLiteral("w:p"));
        m_xml.writeStartElement(QStringLiteral("w:pPr"));
        if (rightToLeft)
            m_xml.writeEmptyElement(QStringLiteral("w:bidi"));
        element(QStringLiteral("w:spacing"), {{QStringLiteral("w:before"), QStringLiteral("0")},
                                              {QStringLiteral("w:after"), QStringLiteral("0")},
                                              {QStringLiteral("w:line"), QStringLiteral("240")},
                                              {QStringLiteral("w:lineRule"), QStringLiteral("auto")}});
        element(QStringLiteral("w:jc"), {{QStringLiteral("w:val"), jc}});
        m_xml.writeEndElement();
    }

    // The paragraph alignment of an item's absolute alignment. In a
    // right-to-left paragraph the word processor reads "left" and "right" as
    // the paragraph's start and end, so they swap there.
    static QString justification(const PreparedItem &item)
    {
        // The default branch takes AlignRight and also an alignment with no horizontal flag, so
        // both end up on the right; a right-to-left item aligned left is written as "right".
        switch (item.alignment & Qt::AlignHorizontal_Mask) {
        case Qt::AlignHCenter:
            return QStringLiteral("center");
        case Qt::AlignJustify:
            return QStringLiteral("both");
        case Qt::AlignLeft:
            return item.rightToLeft ? QStringLiteral("right") : QStringLiteral("left");
        default:
            return item.rightToLeft ? QStringLiteral("left") : QStringLiteral("right");
        }
    }

    // pointSize: the size the run is written in.
    void runProperties(const PreparedItem &item, double pointSize)
    {
        m_xml.writeStartElement(QStringLiteral("w:rPr"));
        // An empty family falls back to Tahoma; one family fills all four script slots so Latin
        // and complex-script text are drawn in the same font.
        const QString family = item.fontFamily.isEmpty() ? QStringLiteral("Tahoma") : XmlSafe(item.fontFamily);
        element(QStringLiteral("w:rFonts"), {{QStringLiteral("w:ascii"), family},
                                             {QStringLiteral("w:hAnsi"), family},
                                             {QStringLiteral("w:eastAsia"), family},
                                             {QStringLiteral("w:cs"), family}});
        // Bold and italic are also set for complex scripts (bCs, iCs), which Persian runs use in
        // place of b and i.
        if (item.bold) {
            m_xml.writeEmptyElement(QStringLiteral("w:b"));
            m_xml.writeEmptyElement(QStringLiteral("w:bCs"));
        }
        if (item.italic) {
            m_xml.writeEmptyElement(QStringLiteral("w:i"));
            m_xml.writeEmptyElement(QStringLiteral("w:iCs"));
        }
        element(QStringLiteral("w:color"), {{QStringLiteral("w:val"), Hex(item.color)}});
        // Sizes are in half points, no smaller than 2 (1 pt); 9.5 pt is written as 19 and 9.3 pt
        // as 19 too.
        const QString halfPoints = QString::number(qMax(2L, std::lround(pointSize * 2)));
        element(QStringLiteral("w:sz"), {{QStringLiteral("w:val"), halfPoints}});
        element(QStringLiteral("w:szCs"), {{QStringLiteral("w:val"), halfPoints}});
        if (item.underline)
            element(QStringLiteral("w:u"), {{QStringLiteral("w:val"), QStringLiteral("single")}});
        // A right-to-left run is marked rtl and tagged with the fa-IR bidi language.
        if (item.rightToLeft) {
            m_xml.writeEmptyElement(QStringLiteral("w:rtl"));
            element(QStringLiteral("w:lang"), {{QStringLiteral("w:bidi"), QStringLiteral("fa-IR")}});
        }
        m_xml.writeEndElement();
    }

    bool text(const PreparedItem &item)
    {
        paragraphStart(item.rightToLeft, justification(item));
        m_xml.writeStartElement(QStringLiteral("w:r"));
        // The cells have no margins; a size in whole half points, rounded
        // down so that a shrunk text still fits.
        double pointSize = reporttext::itemPointSize(item);
        // The fitted size is computed for the width divided by kWidestReaderFont and floored to a
        // half point: a fitted 8.7 pt becomes floor(17.4) / 2 = 8.5, and the run takes the smaller
        // of that and the item's own size.
        if (item.shrinkToFit)
            pointSize =
                qMin(pointSize,
                     std::floor(reporttext::fittedPointSize(item, item.rect.width() / kWidestReaderFont) * 2) / 2);
        runProperties(item, pointSize);
        // All lines and tab pieces go into one run: each newline becomes a w:br and each tab a
        // w:tab, and an empty piece writes no w:t but keeps its separators; preserve keeps leading
        // and trailing spaces.
        const QStringList lines = XmlSafe(item.text).split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                m_xml.writeEmptyElement(QStringLiteral("w:br"));
            const QStringList pieces = lines.at(i).split(u'\t');
            for (int j = 0; j < pieces.size(); ++j) {
                if (j > 0)
                    m_xml.writeEmptyElement(QStringLiteral("w:tab"));
                if (pieces.at(j).isEmpty())
                    continue;
                m_xml.writeStartElement(QStringLiteral("w:t"));
                m_xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                m_xml.writeCharacters(pieces.at(j));
                m_xml.writeEndElement();
            }
        }
        m_xml.writeEndElement(); // r
        m_xml.writeEndElement(); // p
        // Always true, even when XmlSafe left nothing, since a paragraph has been written either
        // way.
        return true;
    }

    // The picture's file, written once however often the picture is used.
    const PictureFile *pictureFile(int imageIndex)
    {
        // An image already written returns its existing file, so using it twice adds no second
        // part.
        if (const int known = m_pictureOfImage.value(imageIndex, -1); known >= 0)
            return &m_pictures.at(known);
        const QImage &image = m_prepared.images.at(imageIndex);
        PictureFile file;
        QBuffer buffer(&file.png);
        buffer.open(QIODevice::WriteOnly);
        // A null image or a failed PNG encoding returns null and records nothing, so a later use
        // of the same image tries again.
        if (image.isNull() || !image.save(&buffer, "PNG"))
            return nullptr;
        // Numbers follow the count of files already kept: the first distinct image gets rIdImage1
        // and media/image1.png.
        const int number = int(m_pictures.size()) + 1;
        file.relationshipId = QStringLiteral("rIdImage%1").arg(number);
        file.partName = QStringLiteral("media/image%1.png").arg(number);
        m_pictureOfImage.insert(imageIndex, int(m_pictures.size()));
        m_pictures.append(file);
        // Points into m_pictures; picture() uses it right away, before any other file is appended.
        return &m_pictures.last();
    }

    bool picture(const PreparedItem &item)
    {
        // An index outside the prepared images, or an image that yields no file, writes nothing
        // and returns false, leaving the cell to an empty paragraph.
        if (item.imageIndex < 0 || item.imageIndex >= m_prepared.images.size())
            return false;
        const QImage &image = m_prepared.images.at(item.imageIndex);
        const PictureFile *file = pictureFile(item.imageIndex);
        if (!file)
            return false;
        // Only the width and height of PictureRect are used; the picture sits inline, centred in
        // its own paragraph.
        const QRectF rect = PictureRect(item, image);
        const QString cx = Emu(rect.width()), cy = Emu(rect.height());
        // m_drawingId rises by one per drawing, so every docPr id is distinct within the document
        // even when one image appears several times.
        const QString id = QString::number(++m_drawingId);
        const QString name = item.name.isEmpty() ? QStringLiteral("Picture %1").arg(id) : item.name;

        paragraphStart(false, QStringLiteral("center"));
        m_xml.writeStartElement(QStringLiteral("w:r"));
        m_xml.writeStartElement(QStringLiteral("w:drawing"));
        m_xml.writeStartElement(QStringLiteral("wp:inline"));
        for (const char *d : {"distT", "distB", "distL", "distR"})
            m_xml.writeAttribute(QLatin1String(d), QStringLiteral("0"));
        element(QStringLiteral("wp:extent"), {{QStringLiteral("cx"), cx}, {QStringLiteral("cy"), cy}});
        element(QStringLiteral("wp:docPr"), {{QStringLiteral("id"), id}, {QStringLiteral("name"), XmlSafe(name)}});
        m_xml.writeStartElement(QStringLiteral("a:graphic"));
        m_xml.writeStartElement(QStringLiteral("a:graphicData"));
        m_xml.writeAttribute(QStringLiteral("uri"),
                             QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture"));
        m_xml.writeStartElement(QStringLiteral("pic:pic"));
        m_xml.writeStartElement(QStringLiteral("pic:nvPicPr"));
        element(QStringLiteral("pic:cNvPr"),
                {{QStringLiteral("id"), id}, {QStringLiteral("name"), file->partName.mid(6)}});
        m_xml.writeEmptyElement(QStringLiteral("pic:cNvPicPr"));
        m_xml.writeEndElement();
        m_xml.writeStartElement(QStringLiteral("pic:blipFill"));
        // r:embed names the relationship that DocumentRelationships writes for this file.
        element(QStringLiteral("a:blip"), {{QStringLiteral("r:embed"), file->relationshipId}});
        m_xml.writeStartElement(QStringLiteral("a:stretch"));
        m_xml.writeEmptyElement(QStringLiteral("a:fillRect"));
        m_xml.writeEndElement();
        m_xml.writeEndElement(); // blipFill
        m_xml.writeStartElement(QStringLiteral("pic:spPr"));
        m_xml.writeStartElement(QStringLiteral("a:xfrm"));
        element(QStringLiteral("a:off"),
                {{QStringLiteral("x"), QStringLiteral("0")}, {QStringLiteral("y"), QStringLiteral("0")}});
        element(QStringLiteral("a:ext"), {{QStringLiteral("cx"), cx}, {QStringLiteral("cy"), cy}});
        m_xml.writeEndElement();
        m_xml.writeStartElement(QStringLiteral("a:prstGeom"));
        m_xml.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
        m_xml.writeEmptyElement(QStringLiteral("a:avLst"));
        m_xml.writeEndElement();
        m_xml.writeEndElement(); // spPr
        m_xml.writeEndElement(); // pic
        m_xml.writeEndElement(); // graphicData
        m_xml.writeEndElement(); // graphic
        m_xml.writeEndElement(); // inline
        m_xml.writeEndElement(); // drawing
        m_xml.writeEndElement(); // r
        m_xml.writeEndElement(); // p
        return true;
    }

    const PreparedReport &m_prepared;
    const GridLayout m_layout;
    QByteArray m_bytes;
    QXmlStreamWriter m_xml;
    QList<PictureFile> m_pictures;
    QHash<int, int> m_pictureOfImage;
    int m_drawingId = 0;
};

QByteArray ContentTypes()
{
    // Defaults by extension cover the relationship, XML and PNG parts; only the main document part
    // needs its own override.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Default Extension=\"png\" ContentType=\"image/png\"/>"
           "<Override PartName=\"/word/document.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
           "</Types>";
}

QByteArray PackageRelationships()
{
    // The package's single relationship, pointing at the main document part.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
           "Target=\"word/document.xml\"/>"
           "</Relationships>";
}

// One image relationship per picture file, with targets relative to word/; with no pictures the
// element is written empty.
QByteArray DocumentRelationships(const QList<PictureFile> &pictures)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("Relationships"));
    xml.writeDefaultNamespace(QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships"));
    for (const PictureFile &p : pictures) {
        xml.writeEmptyElement(QStringLiteral("Relationship"));
        xml.writeAttribute(QStringLiteral("Id"), p.relationshipId);
        xml.writeAttribute(QStringLiteral("Type"), kImageRelType);
        xml.writeAttribute(QStringLiteral("Target"), p.partName);
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

QString WriteFailed(const QString &fileName, const QString &detail)
{
    // An error message built from the file name and a detail line.
    return QStringLiteral("نوشتن فایل ورد «%1» انجام نشد: %2").arg(LeftToRightIsolate(fileName), detail);
}

void WriteDocument(Report &report, const QString &fileName, const QList<int> &pages, bool stopsWhenCancelled)
{
    const PreparedReport &prepared = report.prepared();
    xlsx::ReplaceOnCommit target(fileName);
    DocumentXml document(prepared);
    int done = 0;
    for (int i = 0; i < pages.size(); ++i) {
        // The last page listed is the one whose section goes directly into the body.
        document.page(prepared.pages.at(pages.at(i)), i == pages.size() - 1);
        // Progress is reported after each page with the count of pages done so far.
        report.reportExportProgress(++done);
        if (stopsWhenCancelled && report.terminated())
            return; // cancelled: the temporary file goes, nothing replaces the target
    }
    if (pages.isEmpty())
        document.page(PreparedPage{QSizeF(210, 297), {}}, true);
    const QByteArray body = document.finish();
    // The writer's error is checked before the file is created, so a failed document leaves no
    // temporary file behind.
    if (document.failed())
        throw ReportError(WriteFailed(fileName, QStringLiteral("متن گزارش در فایل ورد نوشتنی نیست.")));

    QFile file(target.temporaryPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ReportError(xlsx::msg::cannotCreate(fileName));
    try {
        xlsx::ZipWriter zip(&file);
        // Content types first, then relationships, the document, its relationships and the picture
        // parts.
        zip.add(QStringLiteral("[Content_Types].xml"), ContentTypes());
        zip.add(QStringLiteral("_rels/.rels"), PackageRelationships());
        zip.add(QStringLiteral("word/document.xml"), body);
        zip.add(QStringLiteral("word/_rels/document.xml.rels"), DocumentRelationships(document.pictures()));
        for (const PictureFile &p : document.pictures())
            zip.add(QStringLiteral("word/") + p.partName, p.png);
        zip.close();
    } catch (const xlsx::XlsxError &e) {
        // ZipWriter errors are rethrown as ReportError carrying the file name.
        throw ReportError(WriteFailed(fileName, e.message()));
    }
    // A failed flush or a device error stops the export before commit, so the target stays as it
    // was.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        throw ReportError(WriteFailed(fileName, file.errorString()));
    file.close();
    // The target is replaced only here, after the zip has been closed and flushed.
    target.commit();
}

} // namespace

void ExportToDocx(Report &report, const QString &fileName, const QString &pageRange, bool stopsWhenCancelled)
{
    // The page range is resolved against the prepared page count; any XlsxError that escapes
    // WriteDocument is rethrown as a ReportError with the same message.
    const QList<int> pages = ParsePageRange(pageRange, report.prepared().pageCount());
    try {
        WriteDocument(report, fileName, pages, stopsWhenCancelled);
    } catch (const xlsx::XlsxError &e) {
        throw ReportError(e.message());
    }
}

void DocxExportFilter::exportReport(Report &report)
{
    // The filter forwards its own file name, page range and cancellation setting.
    ExportToDocx(report, fileName, pageRange, stopsWhenCancelled);
}

} // namespace harkel
