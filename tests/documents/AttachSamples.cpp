/*
 * Builds sample documents as bytes for tests, and runs the docviewer code on them. PDFs come from
 * QPdfWriter or from hand-written objects. PNG, TIFF and JPEG pictures are either assembled by
 * hand (chunks, strip or tile directories, and zlib streams whose repeated chunks are copied
 * rather than compressed again) or written through libpng, libtiff and libjpeg into memory.
 * libtiff goes through TiffFile's procedures, and libjpeg through WriteJpeg's setup and row
 * callbacks. ScanRow and ScanPixels paint every ScanPage, so its PNG, TIFF and JPEG show one
 * picture, and further helpers damage or reshape what was written.
 */
#include "AttachSamples.h"
#include "PdfSamples.h"

#include "docviewer/DocumentPrinter.h"
#include "docviewer/PageSource.h"
#include "docviewer/PictureReader.h"

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QtEndian>

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <functional>
#include <vector>

namespace harkel::test {

// Writes at 72 dpi so one device unit is a point. Each page gets a frame inset 10 points and its
// 1-based number centred in 48-point text.
QByteArray SamplePdf(const QList<QSizeF> &PagePoints)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // The first page's size must be set before the painter opens the writer, because opening it
    // begins page one.
    writer.setPageSize(QPageSize(PagePoints.value(0), QPageSize::Point));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < PagePoints.size(); ++i) {
        if (i > 0) {
            // A later page's size is set before newPage so that the new page takes it.
            writer.setPageSize(QPageSize(PagePoints.at(i), QPageSize::Point));
            writer.newPage();
        }
        QFont font = painter.font();
        font.setPointSize(48);
        painter.setFont(font);
        painter.drawRect(QRectF(QPointF(10, 10), PagePoints.at(i) - QSizeF(20, 20)));
        painter.drawText(QRectF(QPointF(0, 0), PagePoints.at(i)), Qt::AlignCenter,
                         QStringLiteral("صفحه %1").arg(i + 1));
    }
    painter.end();
    return bytes;
}

// Count A4 pages, sized in points.
QByteArray SamplePdf(int Count)
{
    return SamplePdf(QList<QSizeF>(Count, QPageSize(QPageSize::A4).size(QPageSize::Point)));
}

// A one-page PDF whose content stream fills the page blue and then draws a red square a tenth of
// the width on a side, centred; for a 200 by 100 page the square is 20 wide and starts at (90,
// 40).
QByteArray TinyPdf(QSizeF PagePoints)
{
    const double w = PagePoints.width();
    const double h = PagePoints.height();
    const double side = w / 10;
    const QByteArray content = QStringLiteral("0 0 1 rg 0 0 %1 %2 re f 1 0 0 rg %3 %4 %5 %5 re f")
                                   .arg(w)
                                   .arg(h)
                                   .arg((w - side) / 2)
                                   .arg((h - side) / 2)
                                   .arg(side)
                                   .toLatin1();
    // The objects refer to one another as 2, 3 and 4, matching their places in the list counted
    // from 1.
    return PdfOfObjects(
        "%PDF-1.4\n",
        {
            "<</Type/Catalog/Pages 2 0 R>>",
            "<</Type/Pages/Kids[3 0 R]/Count 1>>",
            QStringLiteral("<</Type/Page/Parent 2 0 R/MediaBox[0 0 %1 %2]/Contents 4 0 R>>").arg(w).arg(h).toLatin1(),
            "<</Length " + QByteArray::number(content.size()) + ">>stream\n" + content + "\nendstream",
        });
}

// A chunk is the data's big-endian length, the type, the data, then a CRC-32 over the type and
// data only, which is why the sum skips the first four bytes.
QByteArray PngChunk(const QByteArray &Type, const QByteArray &Data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(Data.size()), chunk.data());
    chunk += Type + Data;
    const auto crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(chunk.constData() + 4), uInt(chunk.size() - 4)));
    QByteArray sum(4, '\0');
    qToBigEndian(crc, sum.data());
    return chunk + sum;
}

// Each run is compressed in chunks of about a megabyte, each ended by a
// full flush, after which the compressor starts afresh: every chunk after
// the first compresses to the same bytes, which are copied rather than
// compressed again. The stream's checksum is that of the bytes it stands
// for.
QByteArray ZlibOf(const QList<Run> &Runs)
{
    z_stream z{};
    deflateInit(&z, 9);
    // Feeds In and drains the output 64 KiB at a time until deflate leaves room in the buffer,
    // meaning it has emitted everything this flush asks for.
    const auto compress = [&](const QByteArray &In, int Flush) {
        QByteArray out;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(In.constData()));
        z.avail_in = uInt(In.size());
        char buffer[64 * 1024];
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, Flush);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
        return out;
    };
    QByteArray stream;
    uLong sum = adler32(0, nullptr, 0);
    for (const Run &run : Runs) {
        // Units in one chunk of about 1 MiB, and at least one for a larger unit. For a 3-byte
        // unit: 349525 units a chunk; a run of 1000000 gives 2 chunks and 300950 units left over.
        const qint64 perChunk = std::max<qint64>(1, (1 << 20) / run.unit.size());
        const QByteArray chunk = run.unit.repeated(perChunk);
        const qint64 chunks = run.count / perChunk;
        if (chunks > 0)
            stream += compress(chunk, Z_FULL_FLUSH);
        if (chunks > 1)
            stream += compress(chunk, Z_FULL_FLUSH).repeated(chunks - 1);
        // Leftover units that don't fill a chunk are compressed on their own.
        if (run.count % perChunk)
            stream += compress(run.unit.repeated(run.count % perChunk), Z_FULL_FLUSH);
        // The unit's checksum over Count repeats, doubling.
        uLong power = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(run.unit.constData()),
                              uInt(run.unit.size()));
        z_off_t powerLength = run.unit.size();
        // Binary exponentiation: power is the checksum of 2^k units and is folded into sum for
        // each set bit of count; for count 5 that is 1 unit, then 4. The order doesn't matter
        // within a run, since every piece is the same unit.
        for (qint64 n = run.count; n > 0; n >>= 1) {
            if (n & 1)
                sum = adler32_combine(sum, power, powerLength);
            power = adler32_combine(power, power, powerLength);
            powerLength *= 2;
        }
    }
    // The finish adds zlib's own trailer, but that checksum covers only bytes actually fed, not
    // the copied chunks, so its last four bytes are dropped for sum.
    stream += compress({}, Z_FINISH).chopped(4);
    deflateEnd(&z);
    QByteArray checksum(4, '\0');
    qToBigEndian(quint32(sum), checksum.data());
    return stream + checksum;
}

// A blue picture with a yellow ellipse inset by a sixth of each side, encoded by Qt in Format.
QByteArray SampleImage(QSize Size, const char *Format)
{
    QImage image(Size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QPainter painter(&image);
    painter.setBrush(QColor(250, 200, 40));
    painter.drawEllipse(
        QRect(QPoint(0, 0), Size).adjusted(Size.width() / 6, Size.height() / 6, -Size.width() / 6, -Size.height() / 6));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, Format);
    return bytes;
}

namespace {

// Little-endian, as the "II" header of the TIFFs below requires.
void Append16(QByteArray &Bytes, quint16 Value)
{
    char raw[2];
    qToLittleEndian(Value, raw);
    Bytes.append(raw, 2);
}

void Append32(QByteArray &Bytes, quint32 Value)
{
    char raw[4];
    qToLittleEndian(Value, raw);
    Bytes.append(raw, 4);
}

// A grey 8-bit page of a TIFF in one strip, stored with the compression
// (1 none, 8 Deflate).
struct StripPage {
    QSize size;
    // Written to tag 259 as it stands; strip must already be in that compression.
    quint16 compression;
    QByteArray strip;
};

// A TIFF of the pages written by hand: little-endian header, then per page
// its strip followed by its directory (9 entries, the sixth the strip's
// offset); each directory links to the next page's.
QByteArray StripTiff(const QList<StripPage> &Pages)
{
    // Byte order mark and 42, then four bytes for the first directory's offset, patched once it is
    // known.
    QByteArray bytes("II*\0", 4);
    // Where the offset of the next directory is to be written: first the header's, then each
    // directory's link.
    qsizetype link = bytes.size();
    Append32(bytes, 0);
    for (const StripPage &page : Pages) {
        const auto stripAt = quint32(bytes.size());
        bytes += page.strip;
        // Pads so the directory that follows starts on an even offset.
        if (bytes.size() % 2)
            bytes.append('\0');
        // Points the previous link at the directory written next.
        qToLittleEndian(quint32(bytes.size()), bytes.data() + link);
        struct Entry {
            quint16 tag, type;
            quint32 value;
        };
        const Entry entries[] = {
            {256, 4, quint32(page.size.width())},  // ImageWidth
            {257, 4, quint32(page.size.height())}, // ImageLength
            {258, 3, 8},                           // BitsPerSample
            {259, 3, page.compression},            // Compression
            {262, 3, 1},                           // Photometric: black is zero
            {273, 4, stripAt},                     // StripOffsets
            {277, 3, 1},                           // SamplesPerPixel
            {278, 4, quint32(page.size.height())}, // RowsPerStrip
            {279, 4, quint32(page.strip.size())},  // StripByteCounts
        };
        Append16(bytes, quint16(std::size(entries)));
        for (const Entry &e : entries) {
            Append16(bytes, e.tag);
            Append16(bytes, e.type);
            // Each entry holds one value; a SHORT fills the first two bytes of the four-byte
            // field, followed by two zero bytes.
            Append32(bytes, 1);
            if (e.type == 3) {
                Append16(bytes, quint16(e.value));
                Append16(bytes, 0);
            } else {
                Append32(bytes, e.value);
            }
        }
        // The last page's link stays 0, which ends the chain; with no pages the header's offset
        // stays 0.
        link = bytes.size();
        Append32(bytes, 0);
    }
    return bytes;
}

} // namespace

// Uncompressed pages, each one flat shade 40 + 60 i: 40, 100, 160, 220, then wrapping in char (280
// becomes 24).
QByteArray SampleTiff(const QList<QSize> &PageSizes)
{
    QList<StripPage> pages;
    for (qsizetype i = 0; i < PageSizes.size(); ++i) {
        const QSize size = PageSizes.at(i);
        pages.append({size, 1, QByteArray(qsizetype(size.width()) * size.height(), char(40 + 60 * i))});
    }
    return StripTiff(pages);
}

namespace {

// A grey 8-bit TIFF of one page stored in tiles of the size, compressed as
// the code says: tile i holds Blobs[TileBlob[i]]. The directory and the
// tiles' offsets and byte counts come first, then the blobs, the last one
// last.
QByteArray TiledTiff(QSize Size, QSize Tile, quint16 Compression, const QList<QByteArray> &Blobs,
                     const QList<int> &TileBlob)
{
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    const auto tiles = quint32(TileBlob.size());
    // The directory sits right after the eight-byte header.
    const quint32 directory = 8;
    const quint32 entryCount = 10;
    // After the entry count, ten 12-byte entries and the next-directory link: 8 + 2 + 120 + 4 =
    // 134. With 4 tiles the counts start at 150 and the blobs at 166.
    const quint32 offsetsAt = directory + 2 + entryCount * 12 + 4;
    const quint32 countsAt = offsetsAt + 4 * tiles;
    // Offset of each blob; tiles naming the same blob share its bytes.
    QList<quint32> blobAt;
    quint32 at = countsAt + 4 * tiles;
    for (const QByteArray &blob : Blobs) {
        blobAt << at;
        at += quint32(blob.size());
    }
    // A single value fits in the entry itself, so one tile's offset and byte count are written
    // inline instead of pointed to.
    const bool one = tiles == 1;
    const Entry entries[entryCount] = {
        {256, 4, 1, quint32(Size.width())},                                               // ImageWidth
        {257, 4, 1, quint32(Size.height())},                                              // ImageLength
        {258, 3, 1, 8},                                                                   // BitsPerSample
        {259, 3, 1, Compression},                                                         // Compression
        {262, 3, 1, 1},                                                                   // Photometric: black is zero
        {277, 3, 1, 1},                                                                   // SamplesPerPixel
        {322, 4, 1, quint32(Tile.width())},                                               // TileWidth
        {323, 4, 1, quint32(Tile.height())},                                              // TileLength
        {324, 4, tiles, one ? blobAt.value(TileBlob.value(0)) : offsetsAt},               // TileOffsets
        {325, 4, tiles, one ? quint32(Blobs.value(TileBlob.value(0)).size()) : countsAt}, // TileByteCounts
    };
    QByteArray bytes("II*\0", 4);
    Append32(bytes, directory);
    Append16(bytes, quint16(entryCount));
    for (const Entry &e : entries) {
        Append16(bytes, e.tag);
        Append16(bytes, e.type);
        Append32(bytes, e.count);
        if (e.type == 3) {
            Append16(bytes, quint16(e.value));
            Append16(bytes, 0);
        } else {
            Append32(bytes, e.value);
        }
    }
    // No next directory.
    Append32(bytes, 0);
    for (const int blob : TileBlob)
        Append32(bytes, blobAt.at(blob));
    for (const int blob : TileBlob)
        Append32(bytes, quint32(Blobs.at(blob).size()));
    for (const QByteArray &blob : Blobs)
        bytes += blob;
    return bytes;
}

// Tiles across times tiles down, both rounded up: 100 by 50 with 32 by 32 tiles gives 4 times 2 =
// 8.
qsizetype TileCount(QSize Size, QSize Tile)
{
    const auto across = (qsizetype(Size.width()) + Tile.width() - 1) / Tile.width();
    return across * ((qsizetype(Size.height()) + Tile.height() - 1) / Tile.height());
}

} // namespace

// Every tile is a full, uncompressed tile-sized blob, edge tiles included, in shade 40 + 60 i
// wrapped to a char.
QByteArray SampleTiledTiff(QSize Size, QSize Tile)
{
    QList<QByteArray> blobs;
    QList<int> tileBlob;
    for (int i = 0; i < int(TileCount(Size, Tile)); ++i) {
        blobs << QByteArray(qsizetype(Tile.width()) * Tile.height(), char(40 + 60 * i));
        tileBlob << i;
    }
    return TiledTiff(Size, Tile, 1, blobs, tileBlob);
}

QByteArray SameTilesTiff(QSize Size, QSize Tile, int Shade)
{
    // Deflate is zlib's stream: qCompress's, after its four bytes of length.
    const QByteArray tile = qCompress(QByteArray(qsizetype(Tile.width()) * Tile.height(), char(Shade)), 9).mid(4);
    // One Deflate blob serves every tile, so a large picture costs a single tile's bytes.
    return TiledTiff(Size, Tile, 8, {tile}, QList<int>(TileCount(Size, Tile), 0));
}

namespace {

// Row Y of the page: white paper, the dark square, and below it lines of
// "text" (short dark runs) across the middle of the page.
void ScanRow(const ScanPage &Page, int Y, uchar *Row)
{
    const int w = Page.size.width();
    const int h = Page.size.height();
    std::fill(Row, Row + w, uchar(255));
    // The square covers rows and columns from a tenth to three tenths of the page.
    if (Y >= h / 10 && Y < h * 3 / 10)
        std::fill(Row + w / 10, Row + w * 3 / 10, uchar(Page.shade));
    // Text lines lie between 2/5 and 9/10 of the height, in the first third of each period (at
    // least 8 rows; 20 for a 1400-row page). Every fifth period-wide block stays blank as a word
    // gap, and the (x*7+Y*3)%11 pattern darkens 6 residues of each 11.
    const int period = std::max(8, h / 70);
    if (Y >= h * 2 / 5 && Y < h * 9 / 10 && Y % period < period / 3)
        for (int x = w / 10; x < w * 9 / 10; ++x)
            if ((x / period) % 5 != 4 && (x * 7 + Y * 3) % 11 < 6)
                Row[x] = 30;
}

// Row Y of the page as its file holds it: grey, or RGB with the square
// blue (the rest grey as it is); Grey is a row of room for the grey row.
void ScanPixels(const ScanPage &Page, int Y, uchar *Grey, uchar *Row)
{
    if (!Page.colour) {
        ScanRow(Page, Y, Row);
        return;
    }
    ScanRow(Page, Y, Grey);
    const int w = Page.size.width();
    const int h = Page.size.height();
    const bool inSquare = Y >= h / 10 && Y < h * 3 / 10;
    for (int x = 0; x < w; ++x) {
        const bool blue = inSquare && x >= w / 10 && x < w * 3 / 10;
        // Red and green copy the grey, and blue is 255 inside the square, so the square becomes
        // (shade, shade, 255).
        Row[size_t(x) * 3] = Grey[x];
        Row[size_t(x) * 3 + 1] = Grey[x];
        Row[size_t(x) * 3 + 2] = blue ? uchar(255) : Grey[x];
    }
}

// libpng's write callback; its io pointer is the QByteArray handed to png_set_write_fn.
void WritePngBytes(png_structp Png, png_bytep Data, png_size_t Length)
{
    static_cast<QByteArray *>(png_get_io_ptr(Png))->append(reinterpret_cast<const char *>(Data), qsizetype(Length));
}

// libtiff's file procedures over a growing byte array.
struct TiffFile {
    QByteArray bytes;
    // Current position; a seek may leave it past the end.
    qint64 at = 0;
};

tmsize_t TiffRead(thandle_t File, void *Data, tmsize_t Size)
{
    auto *file = static_cast<TiffFile *>(File);
    // Reads stop at the end of the array and return 0 at or past it.
    const qint64 n = std::clamp<qint64>(file->bytes.size() - file->at, 0, Size);
    std::copy_n(file->bytes.constData() + file->at, n, static_cast<char *>(Data));
    file->at += n;
    return tmsize_t(n);
}

tmsize_t TiffWrite(thandle_t File, void *Data, tmsize_t Size)
{
    auto *file = static_cast<TiffFile *>(File);
    // Writing past the end grows the array to take the data.
    if (file->at + Size > file->bytes.size())
        file->bytes.resize(file->at + Size);
    std::copy_n(static_cast<const char *>(Data), Size, file->bytes.data() + file->at);
    file->at += Size;
    return Size;
}

toff_t TiffSeek(thandle_t File, toff_t Offset, int Whence)
{
    auto *file = static_cast<TiffFile *>(File);
    // Any Whence other than SEEK_CUR or SEEK_END counts from the start.
    const qint64 base = Whence == SEEK_CUR ? file->at : Whence == SEEK_END ? file->bytes.size() : 0;
    file->at = base + qint64(Offset);
    return toff_t(file->at);
}

int TiffClose(thandle_t)
{
    // Nothing to release: the bytes stay in the caller's TiffFile.
    return 0;
}

toff_t TiffSize(thandle_t File)
{
    return toff_t(static_cast<TiffFile *>(File)->bytes.size());
}

} // namespace

QByteArray ScanPng(const ScanPage &Page, int Dpi)
{
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const int channels = Page.colour ? 3 : 1;
    std::vector<uchar> grey(size_t(Page.size.width()));
    std::vector<uchar> row(size_t(Page.size.width()) * channels);
    // libpng jumps back here on an error; the structs are destroyed and an empty array is
    // returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, WritePngBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(Page.size.width()), png_uint_32(Page.size.height()), 8,
                 Page.colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 Page.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (Dpi > 0) {
        // pHYs is in pixels per metre: 300 dpi gives 300 / 0.0254, rounded to 11811.
        const auto perMetre = png_uint_32(std::lround(Dpi / 0.0254));
        png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // Each pass takes the whole rows and writes its own pixels of them.
    const int passes = png_set_interlace_handling(png);
    for (int y = 0; y < Page.size.height() * passes; ++y) {
        ScanPixels(Page, y % Page.size.height(), grey.data(), row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

QByteArray ScanTiff(const QList<ScanPage> &Pages, int Dpi)
{
    TiffFile file;
    // libtiff writes through the TiffFile procedures into file.bytes.
    TIFF *tif =
        TIFFClientOpen("scan.tif", "w", &file, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, nullptr, nullptr);
    if (!tif)
        return {};
    // Pages are written grey from ScanRow, so a colour page's blue square does not appear here.
    for (qsizetype i = 0; i < Pages.size(); ++i) {
        const ScanPage &page = Pages.at(i);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(i), uint16_t(Pages.size()));
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.size.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.size.height()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        // 16 rows a strip: a 100-row page has 7 strips, the last holding 4 rows.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
        if (page.turned)
            TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_RIGHTTOP));
        if (Dpi > 0) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(Dpi));
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(Dpi));
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        std::vector<uchar> row(size_t(page.size.width()));
        for (int y = 0; y < page.size.height(); ++y) {
            ScanRow(page, y, row.data());
            if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0) {
                TIFFClose(tif);
                return {};
            }
        }
        // Ends this page's directory; the next page's fields go into a fresh one.
        if (!TIFFWriteDirectory(tif)) {
            TIFFClose(tif);
            return {};
        }
    }
    TIFFClose(tif);
    return file.bytes;
}

namespace {

// A JPEG written a row at a time by libjpeg: Set sets the compressor up
// past its defaults and the quality, Row(y, pixels) fills row y of the
// picture, Components bytes a pixel of the colour space.
QByteArray WriteJpeg(QSize Size, J_COLOR_SPACE Colours, int Components, int Quality,
                     const std::function<void(jpeg_compress_struct &)> &Set,
                     const std::function<void(int, uchar *)> &Row)
{
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    // libjpeg's standard error manager ends the program on a fatal error rather than returning.
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    // jpeg_mem_dest allocates the output with malloc, hence the std::free below.
    jpeg_mem_dest(&jpeg, &buffer, &size);
    jpeg.image_width = JDIMENSION(Size.width());
    jpeg.image_height = JDIMENSION(Size.height());
    jpeg.input_components = Components;
    jpeg.in_color_space = Colours;
    // The defaults depend on in_color_space, so it is set first; quality and Set come after, since
    // the defaults would overwrite them.
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, Quality, TRUE);
    Set(jpeg);
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<uchar> row(size_t(Size.width()) * size_t(Components));
    for (int y = 0; y < Size.height(); ++y) {
        Row(y, row.data());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    // The bytes are copied out before the compressor and its buffer are released.
    const QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    jpeg_destroy_compress(&jpeg);
    std::free(buffer);
    return bytes;
}

// Sets the resolution (JFIF's, none when 0) and a progressive picture's
// scans.
std::function<void(jpeg_compress_struct &)> Density(int Dpi, bool Progressive)
{
    return [=](jpeg_compress_struct &Jpeg) {
        if (Dpi > 0) {
            // JFIF's unit 1 is dots per inch.
            Jpeg.density_unit = 1;
            Jpeg.X_density = UINT16(Dpi);
            Jpeg.Y_density = UINT16(Dpi);
        }
        if (Progressive)
            jpeg_simple_progression(&Jpeg);
    };
}

} // namespace

QByteArray ScanJpeg(const ScanPage &Page, int Dpi, bool Progressive)
{
    // Scratch row for ScanPixels, kept alive for the whole write.
    std::vector<uchar> grey(size_t(Page.size.width()));
    return WriteJpeg(Page.size, Page.colour ? JCS_RGB : JCS_GRAYSCALE, Page.colour ? 3 : 1, 85,
                     Density(Dpi, Progressive), [&](int Y, uchar *Row) { ScanPixels(Page, Y, grey.data(), Row); });
}

QByteArray CmykJpeg(const QImage &Picture)
{
    // The picture's red, green and blue go straight in as C, M and Y, and K ramps across from 200
    // at the left edge: x = w/2 gives 227.
    return WriteJpeg(Picture.size(), JCS_CMYK, 4, 95, Density(0, false), [&](int Y, uchar *Row) {
        for (int x = 0; x < Picture.width(); ++x) {
            const QRgb pixel = Picture.pixel(x, Y);
            const uchar cmyk[] = {uchar(qRed(pixel)), uchar(qGreen(pixel)), uchar(qBlue(pixel)),
                                  uchar(200 + x * 55 / Picture.width())};
            std::copy(std::begin(cmyk), std::end(cmyk), Row + size_t(x) * 4);
        }
    });
}

QByteArray DamageTiffStrip(QByteArray Tiff, int Page, int Strip)
{
    // Tiff is taken by value, so only the copy is damaged.
    TiffFile file{Tiff, 0};
    TIFF *tif =
        TIFFClientOpen("scan.tif", "r", &file, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, nullptr, nullptr);
    if (!tif)
        return {};
    uint64_t *offsets = nullptr;
    const bool found = TIFFSetDirectory(tif, tdir_t(Page)) && Strip < int(TIFFNumberOfStrips(tif)) &&
                       TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) && offsets;
    // The offset is read before TIFFClose, since the array belongs to the TIFF handle.
    const qsizetype at = found ? qsizetype(offsets[Strip]) : -1;
    TIFFClose(tif);
    // An empty array is returned when the page or strip doesn't exist or the strip starts too near
    // the end.
    if (at < 0 || at + 2 > Tiff.size())
        return {};
    // The strip's first two bytes become 0xFF 0xFF, leaving its data undecodable as written.
    Tiff[at] = char(0xff);
    Tiff[at + 1] = char(0xff);
    return Tiff;
}

QByteArray PlainPng(QSize Size, int Shade, bool Interlaced)
{
    const auto width = png_uint_32(Size.width());
    const auto height = png_uint_32(Size.height());
    QList<Run> rows;
    // Each row: filter 0 (none), then its pixels; an interlaced picture's
    // passes one after the other, the rows of each as wide as its columns.
    for (int pass = 0; pass < (Interlaced ? 7 : 1); ++pass) {
        // A pass a small picture gives no pixels is left out, since such a pass has no rows and no
        // filter bytes.
        const qint64 count = Interlaced ? PNG_PASS_ROWS(height, pass) : height;
        const qint64 columns = Interlaced ? PNG_PASS_COLS(width, pass) : width;
        if (count > 0 && columns > 0)
            rows.append({QByteArray(1, '\0') + QByteArray(columns, char(Shade)), count});
    }
    // Width, height, bit depth at 8, colour type 0 (grey) at 9, compression and filter 0, and
    // interlace at 12.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = 8;                   // bits a sample; grey
    header[12] = Interlaced ? 1 : 0; // Adam7
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", ZlibOf(rows)) +
           PngChunk("IEND", {});
}

QByteArray PlainTiff(QSize Size, int Pages)
{
    QList<StripPage> pages;
    for (int i = 0; i < Pages; ++i)
        pages.append({Size, 8, ZlibOf({{QByteArray(Size.width(), char(PlainTiffShade(i))), qint64(Size.height())}})});
    return StripTiff(pages);
}

QByteArray FaxTiff(QSize Size)
{
    TiffFile file;
    TIFF *tif =
        TIFFClientOpen("fax.tif", "w", &file, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, nullptr, nullptr);
    if (!tif)
        return {};
    const int w = Size.width();
    const int h = Size.height();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0F);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0F);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // A bit a pixel, the first the highest; 1 is black.
    std::vector<uchar> white(size_t(w + 7) / 8, 0);
    std::vector<uchar> square = white;
    for (int x = w / 10; x < w * 3 / 10; ++x)
        square[size_t(x) / 8] |= uchar(0x80 >> (x % 8));
    for (int y = 0; y < h; ++y) {
        std::vector<uchar> &row = y >= h / 10 && y < h * 3 / 10 ? square : white;
        if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0) {
            TIFFClose(tif);
            return {};
        }
    }
    TIFFClose(tif);
    return file.bytes;
}

QByteArray ManyScansJpeg(QSize Size, int Scans)
{
    // Written in libjpeg's scans for a grey picture: a DC scan, then the
    // first AC scan, which is repeated.
    const QByteArray written = WriteJpeg(Size, JCS_GRAYSCALE, 1, 85, Density(0, true),
                                         [&](int, uchar *Row) { std::fill(Row, Row + Size.width(), uchar(128)); });
    // The start of each scan: its SOS marker, found by walking the segments
    // before it and the entropy-coded data after it (where 0xFF is followed
    // by 0 or a restart marker).
    QList<qsizetype> scans;
    // Starts after the two-byte SOI, expecting each position reached to hold a marker.
    qsizetype at = 2;
    while (at + 3 < written.size()) {
        const auto marker = uchar(written.at(at + 1));
        if (marker == 0xDA) {
            scans << at;
            // Skips the SOS header by its length, then steps over the entropy-coded data to the
            // next real marker.
            at += 2 + (uchar(written.at(at + 2)) << 8 | uchar(written.at(at + 3)));
            while (at + 1 < written.size() && !(uchar(written.at(at)) == 0xFF && written.at(at + 1) != 0 &&
                                                (uchar(written.at(at + 1)) < 0xD0 || uchar(written.at(at + 1)) > 0xD7)))
                ++at;
        } else if (marker == 0xD9) {
            break;
        } else {
            at += 2 + (uchar(written.at(at + 2)) << 8 | uchar(written.at(at + 3)));
        }
    }
    // Needs the DC scan and at least two more, and asks for at least two scans.
    if (scans.size() < 3 || Scans < 2)
        return {};
    const QByteArray acScan = written.mid(scans.at(1), scans.at(2) - scans.at(1));
    // Keeps the headers and the DC scan, repeats the first AC scan Scans - 1 times and closes with
    // EOI. Scans = 5 gives the DC scan plus four copies.
    return written.left(scans.at(1)) + acScan.repeated(Scans - 1) + QByteArray("\xFF\xD9", 2);
}

namespace {

// A row of the shape's picture (ShapedJpeg).
void PhotoRow(const JpegShape &Shape, int Y, uchar *Row)
{
    const int channels = Shape.colour ? 3 : 1;
    // A plain shape is flat mid grey in every channel.
    if (Shape.plain) {
        std::fill(Row, Row + Shape.size.width() * channels, uchar(128));
        return;
    }
    for (int x = 0; x < Shape.size.width(); ++x) {
        const unsigned hash = unsigned(x * 7919 + Y * 104729) * 2654435761U;
        for (int c = 0; c < channels; ++c) {
            // A horizontal ramp, steeper for each later channel, averaged with a vertical one:
            // width 256, x = 128, Y = 0 and c = 0 gives 63.
            int v =
                (x * (c + 1) * 255 / std::max(1, Shape.size.width()) + Y * 255 / std::max(1, Shape.size.height())) / 2;
            // In 13 by 9 blocks, channel ((x/13 + Y/9) % 5) is inverted; values 3 and 4 invert
            // none.
            if ((x / 13 + Y / 9) % 5 == c)
                v = 255 - v;
            // The hash's byte c adds noise from -16 to 15 before clamping.
            v += int((hash >> (8 * c)) & 31) - 16;
            Row[x * channels + c] = uchar(std::clamp(v, 0, 255));
        }
    }
}

// Sets the compressor's scans, sampling, coding and restart interval.
void Shape(jpeg_compress_struct &Jpeg, const JpegShape &Shape, std::vector<jpeg_scan_info> &Scans)
{
    // Only the first component's sampling is raised, so lumaSampling 2 subsamples the colour
    // components against it.
    if (Shape.colour) {
        Jpeg.comp_info[0].h_samp_factor = Shape.lumaSampling;
        Jpeg.comp_info[0].v_samp_factor = Shape.lumaSampling;
    }
    Jpeg.arith_code = Shape.arithmetic ? TRUE : FALSE;
    // Huffman table optimisation is asked for only when arithmetic coding is off.
    Jpeg.optimize_coding = Shape.arithmetic ? FALSE : TRUE;
    Jpeg.restart_in_rows = Shape.restartRows;
    if (Shape.progressive)
        jpeg_simple_progression(&Jpeg);
    QList<JpegScan> scans = Shape.scans;
    // One full-spectrum scan for each component, after any given ones.
    if (Shape.componentScans)
        for (int c = 0; c < Jpeg.num_components; ++c)
            scans.append({c, 0, 63, 0, 0});
    // With no scans listed, libjpeg's own scans stand (sequential, or the simple progression).
    if (scans.isEmpty())
        return;
    Scans.clear();
    for (const JpegScan &s : scans) {
        jpeg_scan_info scan{};
        // A negative component means one interleaved scan of all components.
        scan.comps_in_scan = s.component < 0 ? Jpeg.num_components : 1;
        for (int i = 0; i < scan.comps_in_scan; ++i)
            scan.component_index[i] = s.component < 0 ? i : s.component;
        scan.Ss = s.ss;
        scan.Se = s.se;
        scan.Ah = s.ah;
        scan.Al = s.al;
        Scans.push_back(scan);
    }
    // scan_info points into the caller's vector, which must outlive the compression.
    Jpeg.scan_info = Scans.data();
    Jpeg.num_scans = int(Scans.size());
}

} // namespace

QByteArray ShapedJpeg(const JpegShape &S, int Quality)
{
    // Lives until WriteJpeg returns, because the compressor reads these scans as it writes.
    std::vector<jpeg_scan_info> scans;
    return WriteJpeg(
        S.size, S.colour ? JCS_RGB : JCS_GRAYSCALE, S.colour ? 3 : 1, Quality,
        [&](jpeg_compress_struct &Jpeg) { Shape(Jpeg, S, scans); }, [&](int Y, uchar *Row) { PhotoRow(S, Y, Row); });
}

QByteArray DeclaringSize(QByteArray Jpeg, QSize Size)
{
    // Walks the marker segments by their lengths, starting after SOI.
    for (qsizetype at = 2; at + 9 < Jpeg.size();) {
        const auto marker = uchar(Jpeg.at(at + 1));
        // Frame markers are C0 to CF, except C4, C8 and CC.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Height and then width follow the segment's length and precision bytes; the coded
            // data is left as it was, so the header's size no longer matches it.
            Jpeg[at + 5] = char(Size.height() >> 8);
            Jpeg[at + 6] = char(Size.height() & 0xFF);
            Jpeg[at + 7] = char(Size.width() >> 8);
            Jpeg[at + 8] = char(Size.width() & 0xFF);
            return Jpeg;
        }
        at += 2 + (uchar(Jpeg.at(at + 2)) << 8 | uchar(Jpeg.at(at + 3)));
    }
    // No frame was found.
    return {};
}

QList<JpegScan> RefiningScript(int Bits)
{
    // A DC scan of all components first, then for each coefficient k of component 0 a first scan
    // at Al = Bits and Bits refining scans, each one bit lower. Bits = 2 gives 1 + 63 × 3 = 190
    // scans.
    QList<JpegScan> scans{{-1, 0, 0, 0, 0}};
    for (int k = 1; k < 64; ++k) {
        scans.append({0, k, k, 0, Bits});
        for (int bit = Bits; bit > 0; --bit)
            scans.append({0, k, k, bit, bit - 1});
    }
    return scans;
}

// LoadError's message, or an empty string when the bytes load.
QString LoadFailure(const QByteArray &Bytes)
{
    try {
        docviewer::LoadPageSource(Bytes);
    } catch (const docviewer::LoadError &e) {
        return e.message();
    }
    return {};
}

QString PrintFailure(const QByteArray &Bytes, const QString &File, const docviewer::PdfLimits &Limits,
                     const QString &Pages)
{
    // Prints into a PDF at File with the given limits and page selection, and returns the Error's
    // message or an empty string.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(File);
    docviewer::DocumentPrinter documentPrinter;
    documentPrinter.Limits = Limits;
    try {
        documentPrinter.Print(Bytes, printer, Pages);
    } catch (const Error &e) {
        return e.message();
    }
    return {};
}

std::unique_ptr<docviewer::PictureReader> OpenPicture(const QByteArray &Bytes)
{
    // Bytes starting with PNG's signature go to the PNG reader; anything else goes to the TIFF
    // reader.
    return Bytes.startsWith("\x89PNG") ? docviewer::OpenPngReader(Bytes) : docviewer::OpenTiffReader(Bytes);
}

} // namespace harkel::test
