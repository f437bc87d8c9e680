// Arbitrary bytes as an attached scan: a PNG when the first byte is a PNG's,
// else a TIFF. Opened, then its pages (the first few and the last) drawn as
// the viewer and the printer draw them: whole, fitted to a window and at
// zoom steps, and in parts around the screen at a high zoom. Anything may
// be refused with LoadError; nothing may crash, hang, leak or allocate by
// the picture's declared size (scripts/fuzz runs it with a malloc limit).
//
// Reading a page costs the stored rows above the part drawn: a page whose
// stored pixels pass a budget is drawn only in its top rows, through the
// reader, so that a tiny file declaring a huge page stays a quick run.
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

void DrawPage(const PageSource &Source, int Page)
{
    const QSizeF points = Source.PageSizePoints(Page);
    if (!(points.width() > 0 && points.height() > 0))
        std::abort();
    // Fitted to the window, as the printer's small page, and at zoom steps.
    const QSize fitted = points.scaled(QSizeF(Window), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    Check(Source.Render(Page, fitted), fitted);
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
    const std::unique_ptr<PictureReader> reader =
        Bytes.startsWith(char(0x89)) ? OpenPngReader(Bytes) : OpenTiffReader(Bytes);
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
    for (const int page : pages) {
        try {
            if (source && small(page))
                DrawPage(*source, page);
            else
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
