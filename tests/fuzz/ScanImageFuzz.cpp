// Arbitrary bytes as an attached scan or photo: a PNG or a JPEG when the
// first byte is a PNG's or a JPEG's, else a TIFF. Opened, then its pages
// (the first few and the last) drawn as the viewer and the printer draw
// them: whole, fitted to a window and at zoom steps, in parts around the
// screen at a high zoom, and a band of rows at a time. Anything may be
// refused with LoadError; nothing may crash, hang, leak or allocate by the
// picture's declared size (scripts/fuzz runs it with a malloc limit) but
// for a progressive JPEG, whose coefficients libjpeg holds whole, within
// the reader's own limit.
//
// Reading a page costs the stored rows above the part drawn: a page whose
// stored pixels pass a budget is drawn only in its top rows, through the
// reader, so that a tiny file declaring a huge page stays a quick run. A
// progressive JPEG past the budget is only opened: any row of it costs the
// whole picture's coefficients, which libjpeg holds up to its own limit.
//
// libpng refuses a PNG chunk whose checksum is wrong, as nearly every
// mutation makes it: the checksums are set right before the bytes are read,
// so that what is inside the chunks is tried.

#include "docviewer/PageSource.h"
#include "docviewer/PictureReader.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace harkel::docviewer;

namespace {

// Stored pixels one page may cost to draw.
constexpr qint64 PixelBudget = 4 * 1024 * 1024;
// The viewer's window, and the largest page drawn whole here (the viewer
// draws up to 8 megapixels whole; fewer keep each run quick).
const QSize Window(600, 700);
constexpr qint64 WholePagePixels = 1024 * 1024;
// Pages drawn: the first few and the last.
constexpr int FirstPages = 3;

void Check(const QImage &Image, QSize Expected)
{
    if (!Image.isNull() && Image.size() != Expected)
        std::abort();
}

// The page drawn at the zoom (percent) of the viewer at 96 dots per inch;
// empty when it would pass what a widget may be.
QSize AtZoom(QSizeF Points, double Percent)
{
    const QSizeF pixels = Points * (96.0 / 72.0) * (Percent / 100.0);
    if (!(pixels.width() < 16777215 && pixels.height() < 16777215))
        return {};
    return QSize(std::max(1, int(std::lround(pixels.width()))), std::max(1, int(std::lround(pixels.height()))));
}

// The page read a few rows at a time, as the printer reads it: every band
// as wide as the page drawn, in order, and together as tall.
void ReadInBands(const PictureReader &Reader, int Page, QSize Size)
{
    const QSize stored = Reader.Info(Page).size;
    const QSize drawn = Size.boundedTo(stored).expandedTo(QSize(1, 1));
    constexpr int BandRows = 5;
    int next = 0;
    Reader.ReadBands(Page, QRect(QPoint(0, 0), stored), drawn, BandRows, [&](const QImage &Band, int Top) {
        if (Top != next || Band.width() != drawn.width() || Band.height() < 1 || Band.height() > BandRows)
            std::abort();
        next += Band.height();
    });
    if (next != drawn.height())
        std::abort();
}

void DrawPage(const PageSource &Source, const PictureReader &Reader, int Page)
{
    const QSizeF points = Source.PageSizePoints(Page);
    if (!(points.width() > 0 && points.height() > 0))
        std::abort();
    // Fitted to the window, as the printer's small page, and at zoom steps.
    const QSize fitted = points.scaled(QSizeF(Window), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    Check(Source.Render(Page, fitted), fitted);
    ReadInBands(Reader, Page, fitted);
    for (const double percent : {10.0, 100.0, 400.0}) {
        const QSize size = AtZoom(points, percent);
        if (size.isEmpty())
            continue;
        if (qint64(size.width()) * size.height() <= WholePagePixels) {
            Check(Source.Render(Page, size), size);
            continue;
        }
        // Only the window's part: at the centre and at the far corner.
        const QRect page(QPoint(0, 0), size);
        QRect centre(QPoint(0, 0), Window);
        centre.moveCenter(page.center());
        const QRect corner = QRect(QPoint(size.width() - Window.width(), size.height() - Window.height()), Window);
        for (const QRect &part : {centre & page, corner & page})
            if (!part.isEmpty())
                Check(Source.RenderPart(Page, size, part), part.size());
    }
}

// The top rows of a page too large to draw whole, read by the reader.
void DrawTop(const PictureReader &Reader, int Page)
{
    const QSize stored = Reader.Info(Page).size;
    if (stored.isEmpty())
        std::abort();
    const int rows = int(std::clamp<qint64>(PixelBudget / stored.width(), 1, stored.height()));
    const QRect top(0, 0, stored.width(), rows);
    const QSize small = top.size().boundedTo(QSize(256, 256));
    Check(Reader.Read(Page, top, small), small);
    const QRect right(stored.width() - std::min(stored.width(), 300), 0, std::min(stored.width(), 300), rows);
    const QSize clip = right.size().boundedTo(QSize(300, 300));
    Check(Reader.Read(Page, right, clip), clip);
}

// Whether the bytes are a progressive JPEG: its first frame header (SOFn
// marker) says so. Bytes between segments are passed over, as libjpeg
// passes over them.
bool ProgressiveJpeg(const QByteArray &Bytes)
{
    const auto byte = [&](qsizetype At) { return At < Bytes.size() ? uchar(Bytes.at(At)) : uchar(0); };
    qsizetype at = 2;
    while (at + 1 < Bytes.size()) {
        const uchar marker = byte(at + 1);
        if (byte(at) != 0xFF || marker == 0xFF || marker == 0x00) {
            ++at;
        } else if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2; // a marker without a segment
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        } else {
            at += 2 + (byte(at + 2) << 8 | byte(at + 3));
        }
    }
    return false;
}

// Sets the checksum of every whole chunk of a PNG.
void MendChecksums(QByteArray &Bytes)
{
    qsizetype at = 8;
    while (Bytes.size() - at >= 12) {
        const auto *at4 = reinterpret_cast<const uchar *>(Bytes.constData() + at);
        const qint64 length = qint64(at4[0]) << 24 | at4[1] << 16 | at4[2] << 8 | at4[3];
        if (length > Bytes.size() - at - 12)
            return;
        const uLong crc = crc32(0, at4 + 4, uInt(4 + length));
        uchar *end = reinterpret_cast<uchar *>(Bytes.data()) + at + 8 + length;
        end[0] = uchar(crc >> 24);
        end[1] = uchar(crc >> 16);
        end[2] = uchar(crc >> 8);
        end[3] = uchar(crc);
        at += 12 + length;
    }
}

void Draw(const QByteArray &Bytes)
{
    const std::unique_ptr<PictureReader> reader = Bytes.startsWith(char(0x89))   ? OpenPngReader(Bytes)
                                                  : Bytes.startsWith(char(0xFF)) ? OpenJpegReader(Bytes)
                                                                                 : OpenTiffReader(Bytes);
    const int count = reader->PageCount();
    std::vector<int> pages;
    for (int page = 0; page < std::min(count, FirstPages); ++page)
        pages.push_back(page);
    if (count > FirstPages)
        pages.push_back(count - 1);
    const auto small = [&](int Page) {
        const QSize size = reader->Info(Page).size;
        return qint64(size.width()) * size.height() <= PixelBudget;
    };
    // The viewer reads the first page through when it opens the file.
    std::unique_ptr<PageSource> source;
    if (count > 0 && small(0))
        source = LoadPageSource(Bytes);
    const bool progressive = Bytes.startsWith(char(0xFF)) && ProgressiveJpeg(Bytes);
    for (const int page : pages) {
        try {
            if (source && small(page))
                DrawPage(*source, *reader, page);
            else if (!progressive)
                DrawTop(*reader, page);
        } catch (const LoadError &) {
            // A damaged page after the first: the others are still drawn.
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.startsWith(char(0x89)))
        MendChecksums(bytes);
    try {
        Draw(bytes);
    } catch (const LoadError &e) {
        if (e.message().isEmpty())
            std::abort();
    }
    return 0;
}
