/*
 * Builds small PDF files by hand for the tests. PdfWriter collects object bodies and numbers each
 * by its place in its list. Objects 1 and 2 are kept for the catalogue and the page tree, which
 * Finish writes once every page is known. PdfOfObjects then lays the objects out with their byte
 * offsets in an xref table and a trailer. Deflate compresses a pattern repeated to any size, a
 * megabyte-sized piece at a time, and the Add…Page helpers put one content stream and its page on
 * a writer. TextPdf instead draws text through QPdfWriter.
 */
#include "PdfSamples.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <zlib.h>

#include <stdexcept>

namespace harkel::test {

PdfWriter::PdfWriter()
{
    // Two empty places so the first added object gets number 3; Finish overwrites them, and every
    // page names 2 as its parent.
    m_objects << QByteArray() << QByteArray(); // the catalogue and the page tree, at the end
}

int PdfWriter::Add(const QByteArray &Body)
{
    m_objects << Body;
    // Objects are numbered from 1 by position, so the size after appending is the new number: the
    // first Add after construction returns 3.
    return int(m_objects.size());
}

int PdfWriter::AddStream(const QByteArray &Entries, const QByteArray &Data, bool Compressed)
{
    // /Length is Data's size as given, compressed or not. Entries is spliced in bare, so it holds
    // keys and values without their own << >>.
    return Add("<<" + Entries + (Compressed ? "/Filter/FlateDecode" : "") + "/Length " +
               QByteArray::number(Data.size()) + ">>stream\n" + Data + "\nendstream");
}

void PdfWriter::AddPage(QSizeF Points, int Contents, const QByteArray &Resources)
{
    // The page's number, as Add returns it, goes into the Kids that Finish writes; its Parent is
    // always object 2.
    m_pages << Add("<</Type/Page/Parent 2 0 R/MediaBox[0 0 " + QByteArray::number(Points.width()) + " " +
                   QByteArray::number(Points.height()) + "]/Resources" + Resources + "/Contents " +
                   QByteArray::number(Contents) + " 0 R>>");
}

QByteArray PdfWriter::Finish() const
{
    // Works on a copy, so Finish stays const and may be called again after more pages are added.
    QList<QByteArray> objects = m_objects;
    objects[0] = "<</Type/Catalog/Pages 2 0 R>>";
    QByteArray kids;
    for (const int page : m_pages)
        kids += QByteArray::number(page) + " 0 R ";
    // Kids follow the order of AddPage calls: pages 4 and 6 give "/Kids[4 0 R 6 0 R ]/Count 2".
    objects[1] = "<</Type/Pages/Kids[" + kids + "]/Count " + QByteArray::number(m_pages.size()) + ">>";
    return PdfOfObjects("%PDF-1.5\n", objects);
}

QByteArray PdfOfObjects(const QByteArray &Header, const QList<QByteArray> &Objects)
{
    QByteArray bytes = Header;
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < Objects.size(); ++i) {
        // The offset of each "n 0 obj" from the file's start, taken before it is appended, for its
        // xref entry.
        offsets << bytes.size();
        bytes += QByteArray::number(i + 1) + " 0 obj" + Objects[i] + "endobj\n";
    }
    const qsizetype xref = bytes.size();
    // The table starts at the free object 0 (generation 65535), so its count and /Size are one
    // more than the objects: three objects give "0 4".
    bytes += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        bytes += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // /Root is object 1, so Objects must hold the catalogue first; startxref is the byte offset of
    // "xref".
    bytes += "trailer<</Size " + QByteArray::number(offsets.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
             QByteArray::number(xref) + "\n%%EOF\n";
    return bytes;
}

QByteArray Deflate(const QByteArray &Pattern, qint64 Size, int Level)
{
    // A piece of whole patterns of about a megabyte.
    const qint64 repeats = std::max<qint64>(1, (1 << 20) / Pattern.size());
    const QByteArray piece = Pattern.repeated(repeats);
    z_stream stream{};
    if (deflateInit(&stream, Level) != Z_OK)
        throw std::runtime_error("deflateInit");
    QByteArray out;
    QByteArray buffer(1 << 16, '\0');
    qint64 left = Size;
    int flush = Z_NO_FLUSH;
    do {
        // Every round but the last takes a whole piece, a whole number of patterns, so the output
        // stays the pattern repeated. A 17-byte pattern gives 61680 repeats, a piece of 1048560
        // bytes.
        const qint64 take = std::min<qint64>(left, piece.size());
        left -= take;
        // Z_FINISH goes only with the last piece; with Size 0 the first round takes nothing and
        // finishes at once, giving an empty zlib stream.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
        stream.avail_in = uInt(take);
        // Drains the output while deflate fills the whole 64 KiB buffer; a buffer left partly
        // empty means this piece's input is consumed.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.constData(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

void AddBluePage(PdfWriter &Writer)
{
    // Sets the fill colour to blue and fills a rectangle the size of the Letter page.
    Writer.AddPage(LetterPoints, Writer.AddStream({}, "0 0 1 rg 0 0 612 792 re f"));
}

void AddNestedFormsPage(PdfWriter &Writer, int Fanout, int Depth)
{
    // From the innermost form out: a square, then forms of Fanout of the
    // one inside, each moved and made smaller.
    int inner = Writer.AddStream("/Type/XObject/Subtype/Form/BBox[0 0 1 1]", "0 0 0.8 0.8 re f");
    // Depth − 1 forms wrap the square, and the page draws the outermost Fanout times, so the
    // square is drawn Fanout^Depth times: Fanout 4, Depth 3 gives 64.
    for (int level = 1; level < Depth; ++level) {
        QByteArray content;
        for (int i = 0; i < Fanout; ++i)
            content += "q 0.25 0 0 0.25 " + QByteArray::number(0.75 * i / Fanout) + " " +
                       QByteArray::number(0.75 * (Fanout - 1 - i) / Fanout) + " cm /X Do Q\n";
        // Each form names the one made just before as /X in its own resources, so the page needs
        // to name only the outermost.
        inner = Writer.AddStream("/Type/XObject/Subtype/Form/BBox[0 0 1 1]/Resources<</XObject<</X " +
                                     QByteArray::number(inner) + " 0 R>>>>",
                                 content);
    }
    // The page's content draws the outermost form Fanout times, as each form does.
    QByteArray content = "0 0.5 0 rg\n";
    for (int i = 0; i < Fanout; ++i)
        content += "q 300 0 0 300 " + QByteArray::number(300.0 * i / Fanout) + " " +
                   QByteArray::number(400.0 * i / Fanout) + " cm /X Do Q\n";
    Writer.AddPage(LetterPoints, Writer.AddStream({}, content),
                   "<</XObject<</X " + QByteArray::number(inner) + " 0 R>>>>");
}

void AddFillsPage(PdfWriter &Writer, int Fills)
{
    const QByteArray fill = "0 0 612 792 re f\n";
    // The 17-byte fill repeated Fills times, so Fills 1000000 is 17000000 bytes of content before
    // compression.
    Writer.AddPage(LetterPoints, Writer.AddStream({}, Deflate(fill, qint64(fill.size()) * Fills), true));
}

void AddHugeBitmapPage(PdfWriter &Writer, int Side)
{
    // Rows of 1-bit samples are padded to whole bytes: Side 10 gives 2 bytes a row. All the bytes
    // are zero, which in DeviceGray is black.
    const qint64 rowBytes = (qint64(Side) + 7) / 8;
    const int image = Writer.AddStream("/Type/XObject/Subtype/Image/Width " + QByteArray::number(Side) + "/Height " +
                                           QByteArray::number(Side) + "/ColorSpace/DeviceGray/BitsPerComponent 1",
                                       Deflate(QByteArray(1, '\0'), rowBytes * Side), true);
    // The image's unit square is scaled to the whole 612 x 792 page.
    Writer.AddPage(LetterPoints, Writer.AddStream({}, "q 612 0 0 792 0 0 cm /I Do Q"),
                   "<</XObject<</I " + QByteArray::number(image) + " 0 R>>>>");
}

void AddDenseDrawingPage(PdfWriter &Writer, int Strokes)
{
    // Lines of a few points, in a colour of their own, as a plan's are:
    // spread evenly by a fixed sequence, so the file is the same each time.
    QByteArray content = "0.2 w\n";
    // A fixed seed and a linear congruential step; next returns the top 24 bits, whose three low
    // bytes give the red, green and blue.
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < Strokes; ++i) {
        // Starts lie in 6 to 605 across and 6 to 785 up; each end is within 4 points of its start.
        const int x = int(next() % 600) + 6;
        const int y = int(next() % 780) + 6;
        const quint32 colour = next();
        content += QByteArray::number((colour & 0xff) / 255.0, 'f', 1) + " " +
                   QByteArray::number((colour >> 8 & 0xff) / 255.0, 'f', 1) + " " +
                   QByteArray::number((colour >> 16 & 0xff) / 255.0, 'f', 1) + " RG " + QByteArray::number(x) + " " +
                   QByteArray::number(y) + " m " + QByteArray::number(x + int(next() % 9) - 4) + " " +
                   QByteArray::number(y + int(next() % 9) - 4) + " l S\n";
    }
    // With Size the content's length, Deflate compresses the content exactly once.
    Writer.AddPage(LetterPoints, Writer.AddStream({}, Deflate(content, content.size(), Z_DEFAULT_COMPRESSION), true));
}

QByteArray TextPdf(int Pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    QPainter painter(&writer);
    QFont font(QStringLiteral("Noto Sans"));
    font.setPointSizeF(11);
    painter.setFont(font);
    const int lineHeight = painter.fontMetrics().lineSpacing();
    // At 300 dpi the viewport is in device pixels, so the 200-pixel margins are two thirds of an
    // inch.
    const QRect page = painter.viewport().adjusted(200, 200, -200, -200);
    for (int number = 1; number <= Pages; ++number) {
        if (number > 1)
            writer.newPage();
        painter.drawText(page.left(), page.top() + lineHeight, QStringLiteral("Page %1").arg(number));
        // The body starts three line heights below the top, leaving a gap under the page's heading
        // line.
        for (int y = page.top() + 3 * lineHeight, line = 0; y < page.bottom(); y += lineHeight, ++line)
            painter.drawText(page.left(), y,
                             QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog, "
                                            "and the account's balance is carried to the next page.")
                                 .arg(line)
                                 .arg(number));
    }
    // Ends the painter so the PDF is complete in bytes before it is copied out; the painter's
    // destructor would run only after the return value is made.
    painter.end();
    return bytes;
}

} // namespace harkel::test
