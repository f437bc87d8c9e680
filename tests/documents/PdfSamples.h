#pragma once

// PDFs written by hand for the PDF page helper's tests and benchmarks: a
// small writer of objects and streams, the smallest files that ask QtPdf for
// the most work (nested forms, a stream of fills, a huge 1-bit picture), and
// real documents' kin (a dense drawing, pages of text).

#include <QByteArray>
#include <QList>
#include <QSizeF>

namespace harkel::test {

// Writes a PDF object by object: the catalogue and the page tree are its
// first two, the pages' objects are added in order.
class PdfWriter {
public:
    PdfWriter();
    // Adds the object (its body, without "n 0 obj"); gives its number.
    int Add(const QByteArray &Body);
    // Adds a stream of the data with the dictionary's other entries;
    // Flate-compressed when Data is given compressed already (Deflate).
    int AddStream(const QByteArray &Entries, const QByteArray &Data, bool Compressed = false);
    // Adds a page of the size whose content is the stream, with the resources.
    void AddPage(QSizeF Points, int Contents, const QByteArray &Resources = "<<>>");
    QByteArray Finish() const;

private:
    QList<QByteArray> m_objects;
    QList<int> m_pages;
};

// A PDF of the objects (numbered from 1, the catalogue first) after the
// header line ("%PDF-1.5\n"), with their cross-reference table.
QByteArray PdfOfObjects(const QByteArray &Header, const QList<QByteArray> &Objects);

// The zlib stream of Size bytes of the pattern repeated, made a piece at a
// time (a file of gigabytes of zeros in a few hundred kilobytes), at the
// compression level (zlib's, 9 the best).
QByteArray Deflate(const QByteArray &Pattern, qint64 Size, int Level = 9);

// The US Letter page the samples draw on.
inline constexpr QSizeF LetterPoints(612, 792);

// A blue page: the page that follows a costly one in the samples.
void AddBluePage(PdfWriter &Writer);

// A page that draws a form that draws the next one Fanout times, Depth
// levels deep: Fanout^Depth small squares.
void AddNestedFormsPage(PdfWriter &Writer, int Fanout, int Depth);
// A page whose content stream fills the page Fills times (Flate).
void AddFillsPage(PdfWriter &Writer, int Fills);
// A page that draws a 1-bit picture of Side x Side pixels, all black (Flate).
void AddHugeBitmapPage(PdfWriter &Writer, int Side);
// A page of Strokes short lines in many colours, spread over the page
// (Flate, the picture a survey or a plan is).
void AddDenseDrawingPage(PdfWriter &Writer, int Strokes);

// The PDF of one page made by Add, then a blue page.
template <typename Add>
QByteArray CostlyThenBlue(Add AddPage)
{
    PdfWriter writer;
    AddPage(writer);
    AddBluePage(writer);
    return writer.Finish();
}

// A PDF of Pages A4 pages of lines of text, as QPdfWriter writes one; the
// first line of each page says its number.
QByteArray TextPdf(int Pages);

} // namespace harkel::test
