/*
 * Writes TIFF and PNG files by hand in which every strip, tile or row is the same, so a picture of
 * any size takes few bytes. ShapedTiff works out the decoded size of one strip or tile from the
 * shape and stores it once, raw or through ZlibOf. Every unit's offset and byte count point at
 * that one copy, in the directory TiffOf lays out after it. CodedTiff instead has libtiff write
 * and compress a real file in a temporary directory and reads it back. ShapedPng builds one
 * filtered row for each interlace pass and has ZlibOf compress runs of them.
 */
#include "PictureSamples.h"

#include "AttachSamples.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QtEndian>

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <vector>

namespace harkel::test {

namespace {

// A directory entry: its tag, type (3 SHORT, 4 LONG) and values.
struct Entry {
    quint16 tag;
    quint16 type;
    // Each value is written in 2 bytes for type 3 and in 4 for any other; values that fit in four
    // bytes go inside the entry.
    QList<quint32> values;
};

QByteArray Little(quint32 Value, int Size)
{
    // Size is 2 or 4; for 2 only Value's low 16 bits are kept.
    QByteArray bytes(Size, '\0');
    if (Size == 2)
        qToLittleEndian(quint16(Value), bytes.data());
    else
        qToLittleEndian(Value, bytes.data());
    return bytes;
}

// The TIFF of the entries (in the order of their tags), their values past
// four bytes after Data, which begins at byte 8.
QByteArray TiffOf(const QByteArray &Data, const QList<Entry> &Entries)
{
    // "II" marks little-endian order, followed by 42; the next four bytes are the directory's
    // offset, patched once its place is known.
    QByteArray bytes("II*\0", 4);
    bytes += Little(0, 4);
    // Data begins at byte 8, which is why ShapedTiff gives 8 as every unit's offset.
    bytes += Data;
    QList<quint32> at;
    for (const Entry &e : Entries) {
        const int size = e.type == 3 ? 2 : 4;
        // Inline entries get a 0 in at, so at's index keeps matching Entries' index.
        if (e.values.size() * size <= 4) {
            at << 0;
            continue;
        }
        // Values placed outside the directory start on an even byte, as TIFF offsets must.
        if (bytes.size() % 2)
            bytes.append('\0');
        at << quint32(bytes.size());
        for (const quint32 v : e.values)
            bytes += Little(v, size);
    }
    if (bytes.size() % 2)
        bytes.append('\0');
    // Writes the directory's offset into bytes 4 to 7, now that every out-of-line value is placed.
    qToLittleEndian(quint32(bytes.size()), bytes.data() + 4);
    bytes += Little(quint32(Entries.size()), 2);
    for (qsizetype i = 0; i < Entries.size(); ++i) {
        const Entry &e = Entries.at(i);
        const int size = e.type == 3 ? 2 : 4;
        bytes += Little(e.tag, 2) + Little(e.type, 2) + Little(quint32(e.values.size()), 4);
        if (e.values.size() * size <= 4) {
            QByteArray inline4;
            for (const quint32 v : e.values)
                inline4 += Little(v, size);
            // Inline values are padded with zeros to four bytes: one SHORT 8 becomes 08 00 00 00.
            bytes += inline4.leftJustified(4, '\0');
        } else {
            bytes += Little(at.at(i), 4);
        }
    }
    // A next-directory offset of 0 ends the file at one page.
    bytes += Little(0, 4);
    return bytes;
}

} // namespace

QByteArray ShapedTiff(const TiffShape &Shape)
{
    const bool tiled = !Shape.tile.isEmpty();
    const qint64 width = Shape.size.width();
    const qint64 height = Shape.size.height();
    const qint64 unitWidth = tiled ? Shape.tile.width() : width;
    // In strips the unit is rowsPerStrip rows, or the whole height as one strip when that is 0.
    const qint64 unitRows = tiled ? Shape.tile.height() : Shape.rowsPerStrip > 0 ? Shape.rowsPerStrip : height;
    // Rounds up: width 128 in 32-wide tiles gives 4 across, and 96 rows in 16-row units give 6
    // down, 24 units; planar pages have that many for each sample.
    const qint64 across = (width + unitWidth - 1) / unitWidth;
    const qint64 down = (height + unitRows - 1) / unitRows;
    const qint64 units = across * down * (Shape.planar ? Shape.samples : 1);
    // The bytes of one unit decoded.
    qint64 unitBytes = 0;
    if (Shape.photometric == 6 && !Shape.subsampling.isEmpty() && !Shape.planar) {
        const qint64 h = Shape.subsampling.width();
        const qint64 v = Shape.subsampling.height();
        // A subsampled chunky unit stores blocks of h × v luma samples and two chroma samples; a
        // 128 × 16 strip at 2 × 2 and 8 bits is 64 × 8 × 6 = 3072 bytes.
        unitBytes = (unitWidth + h - 1) / h * ((unitRows + v - 1) / v) * (h * v + 2) * Shape.bits / 8;
    } else {
        const qint64 samples = Shape.planar ? 1 : Shape.samples;
        // Each row is padded to whole bytes: 128 pixels of 1 bit give 16 bytes a row.
        unitBytes = (unitWidth * samples * Shape.bits + 7) / 8 * unitRows;
    }
    const qint64 stored = std::min<qint64>(unitBytes, 256LL * 1024 * 1024);
    // Compression 1 stores the bytes raw; any other value stores the zlib stream of value
    // repeated.
    const QByteArray unit = Shape.compression == 1 ? QByteArray(stored, char(Shape.value))
                                                   : ZlibOf({{QByteArray(1, char(Shape.value)), stored}});
    // The stored size is the byte count of every unit, since each unit points at the same bytes.
    const auto count = quint32(unit.size());
    // Entries are listed by ascending tag, and TiffOf writes them in the order given.
    QList<Entry> entries{
        {256, 4, {quint32(width)}},
        {257, 4, {quint32(height)}},
        {258, 3, QList<quint32>(Shape.samples, quint32(Shape.bits))},
        {259, 3, {quint32(Shape.compression)}},
        {262, 3, {quint32(Shape.photometric)}},
    };
    if (!tiled)
        entries.append({273, 4, QList<quint32>(units, 8)});
    entries.append({277, 3, {quint32(Shape.samples)}});
    if (!tiled) {
        entries.append({278, 4, {quint32(unitRows)}});
        entries.append({279, 4, QList<quint32>(units, count)});
    }
    // PlanarConfiguration: 2 for a plane per sample, 1 for samples side by side.
    entries.append({284, 3, {Shape.planar ? 2U : 1U}});
    if (Shape.photometric == 3) {
        QList<quint32> map;
        // ColorMap holds three tables of 2^bits entries each: 768 at 8 bits. Multiplying by 257
        // widens 8 bits to 16, so value 128 gives 32896.
        for (int i = 0; i < 3 << Shape.bits; ++i)
            map << quint32(Shape.value * 257);
        entries.append({320, 3, map});
    }
    if (tiled) {
        entries.append({322, 4, {quint32(unitWidth)}});
        entries.append({323, 4, {quint32(unitRows)}});
        entries.append({324, 4, QList<quint32>(units, 8)});
        entries.append({325, 4, QList<quint32>(units, count)});
    }
    if (Shape.extra >= 0)
        entries.append({338, 3, {quint32(Shape.extra)}});
    if (!Shape.subsampling.isEmpty())
        entries.append({530, 3, {quint32(Shape.subsampling.width()), quint32(Shape.subsampling.height())}});
    return TiffOf(unit, entries);
}

QByteArray CodedTiff(QSize Size, QSize Tile, bool Colour, int Compression, int Value)
{
    // libtiff writes to a file, so the file goes in a temporary directory, which is removed with
    // dir after the file is read back.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("coded.tif"));
    TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif)
        return {};
    const int samples = Colour ? 3 : 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(Size.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(Size.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(Compression));
    // Colour JPEG is stored as YCbCr; JPEGCOLORMODE_RGB has libtiff take RGB input and convert it.
    if (Colour && Compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, Colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    }
    const bool tiled = !Tile.isEmpty();
    if (tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(Tile.width()));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(Tile.height()));
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
    }
    const QSize unit = tiled ? Tile : QSize(Size.width(), 16);
    // One buffer the size of a full unit, written again for every strip or tile.
    const std::vector<uchar> data(size_t(unit.width()) * size_t(unit.height()) * size_t(samples), uchar(Value));
    const int units = int(tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif));
    bool written = true;
    for (int i = 0; i < units; ++i) {
        // The last strip holds the rows left.
        const tmsize_t size =
            tiled ? tmsize_t(data.size()) : tmsize_t(std::min(16, Size.height() - i * 16)) * Size.width() * samples;
        // For strips the size is min(16, rows left): a height of 100 gives 7 strips, the last of 4
        // rows.
        auto *bytes = const_cast<uchar *>(data.data());
        // Once a write fails, written stays false and the && skips the writes after it.
        written = written && (tiled ? TIFFWriteEncodedTile(tif, uint32_t(i), bytes, size)
                                    : TIFFWriteEncodedStrip(tif, uint32_t(i), bytes, size)) >= 0;
    }
    // Closing writes the directory and flushes the file before it is read back.
    TIFFClose(tif);
    QFile file(path);
    if (!written || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray ShapedPng(const PngShape &Shape)
{
    const auto width = png_uint_32(Shape.size.width());
    const auto height = png_uint_32(Shape.size.height());
    // Channels by colour type: 2 has three, 4 has two, 6 has four, and 0 and 3 have one.
    const int channels = Shape.colourType == 2 ? 3 : Shape.colourType == 4 ? 2 : Shape.colourType == 6 ? 4 : 1;
    const bool alpha = Shape.colourType == 4 || Shape.colourType == 6;
    // A pixel of whole bytes (or, below eight bits, a byte of pixels).
    QByteArray pixel;
    // Below 8 bits one byte is repeated along the row; palette pixels use index 0.
    if (Shape.bits < 8) {
        pixel = QByteArray(1, Shape.colourType == 3 ? '\0' : char(Shape.value));
    } else {
        // 16-bit samples repeat the byte in both halves; the last channel of types 4 and 6 is
        // alpha, set to 0xff, opaque.
        for (int c = 0; c < channels; ++c)
            pixel += QByteArray(Shape.bits / 8, alpha && c == channels - 1 ? char(0xff) : char(Shape.value));
        if (Shape.colourType == 3)
            pixel = QByteArray(1, '\0');
    }
    QList<Run> rows;
    for (int pass = 0; pass < (Shape.interlaced ? 7 : 1); ++pass) {
        // libpng's macros give each pass's rows and columns; passes with none hold no rows in the
        // data and are skipped.
        const qint64 count = Shape.interlaced ? PNG_PASS_ROWS(height, pass) : height;
        const qint64 columns = Shape.interlaced ? PNG_PASS_COLS(width, pass) : width;
        if (count == 0 || columns == 0)
            continue;
        // Row bytes are rounded up: 64 columns of 4-bit grey take 32 bytes.
        const qint64 rowBytes = (columns * channels * Shape.bits + 7) / 8;
        const QByteArray row = Shape.bits < 8 ? QByteArray(rowBytes, pixel.at(0)) : pixel.repeated(columns);
        // The leading 0 is filter type None; each run is that row repeated count times.
        rows.append({QByteArray(1, '\0') + row, count});
    }
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = char(Shape.bits);
    header[9] = char(Shape.colourType);
    // Bytes 10 and 11, compression and filter method, stay 0, the only methods PNG defines.
    header[12] = Shape.interlaced ? 1 : 0;
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header);
    if (Shape.colourType == 3)
        png += PngChunk("PLTE", QByteArray(3 << std::min(Shape.bits, 8), char(Shape.value)));
    return png + PngChunk("IDAT", ZlibOf(rows)) + PngChunk("IEND", {});
}

} // namespace harkel::test
