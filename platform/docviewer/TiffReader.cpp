// TIFF pages read with libtiff a few rows at a time, over the bytes in
// memory. libtiff's RGBA reader converts every kind of page (bilevel, grey,
// palette, RGB, CMYK, YCbCr, any bit depth) to RGBA. Each strip and each
// tile is decoded at most once a drawing where it fits the memory a
// drawing takes (Layout), and the work of decoding is counted from
// libtiff's own sizes (every sample and bit, every plane), at open and as
// it is done.

#include "docviewer/PictureReader.h"

#include "docviewer/PageSource.h"
#include "docviewer/RowScaler.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace harkel::docviewer {

namespace {

// The most one allocation of libtiff may take, against damaged or hostile
// sizes in a file.
constexpr tmsize_t MaxTiffAllocation = 64 * 1024 * 1024;

QImageIOHandler::Transformations TurnOf(uint16_t Orientation)
{
    using H = QImageIOHandler;
    switch (Orientation) {
    case ORIENTATION_TOPRIGHT:
        return H::TransformationMirror;
    case ORIENTATION_BOTRIGHT:
        return H::TransformationRotate180;
    case ORIENTATION_BOTLEFT:
        return H::TransformationFlip;
    case ORIENTATION_LEFTTOP:
        return H::TransformationFlipAndRotate90;
    case ORIENTATION_RIGHTTOP:
        return H::TransformationRotate90;
    case ORIENTATION_RIGHTBOT:
        return H::TransformationMirrorAndRotate90;
    case ORIENTATION_LEFTBOT:
        return H::TransformationRotate270;
    default:
        return H::TransformationNone;
    }
}

// The bytes as libtiff's file, mapped: strips are read in place.
struct MemoryFile {
    const QByteArray &bytes;
    toff_t at = 0;
    QString error; // libtiff's last error
};

tmsize_t FileRead(thandle_t File, void *Data, tmsize_t Size)
{
    auto *file = static_cast<MemoryFile *>(File);
    const toff_t size = toff_t(file->bytes.size());
    const tmsize_t n = file->at >= size ? 0 : tmsize_t(std::min<toff_t>(size - file->at, toff_t(Size)));
    std::copy_n(file->bytes.constData() + file->at, n, static_cast<char *>(Data));
    file->at += toff_t(n);
    return n;
}

tmsize_t FileWrite(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t FileSeek(thandle_t File, toff_t Offset, int Whence)
{
    auto *file = static_cast<MemoryFile *>(File);
    const toff_t base = Whence == SEEK_CUR ? file->at : Whence == SEEK_END ? toff_t(file->bytes.size()) : 0;
    file->at = base + Offset;
    return file->at;
}

int FileClose(thandle_t)
{
    return 0;
}

toff_t FileSize(thandle_t File)
{
    return toff_t(static_cast<MemoryFile *>(File)->bytes.size());
}

int FileMap(thandle_t File, void **Base, toff_t *Size)
{
    auto *file = static_cast<MemoryFile *>(File);
    *Base = const_cast<char *>(file->bytes.constData());
    *Size = toff_t(file->bytes.size());
    return 1;
}

void FileUnmap(thandle_t, void *, toff_t)
{
}

int OnError(TIFF *, void *File, const char *, const char *Format, va_list Arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, Format, Arguments);
    static_cast<MemoryFile *>(File)->error = QString::fromUtf8(text);
    return 1;
}

int OnWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

// One opening of the file.
class TiffFile {
public:
    explicit TiffFile(const QByteArray &Bytes) : m_file{Bytes, 0, {}}
    {
        TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, MaxTiffAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &m_file);
        TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &m_file);
        m_tiff = TIFFClientOpenExt("attachment.tif", "r", &m_file, FileRead, FileWrite, FileSeek, FileClose, FileSize,
                                   FileMap, FileUnmap, options);
        TIFFOpenOptionsFree(options);
        if (!m_tiff)
            Fail();
    }
    ~TiffFile()
    {
        if (m_tiff)
            TIFFClose(m_tiff);
    }
    TiffFile(const TiffFile &) = delete;
    TiffFile &operator=(const TiffFile &) = delete;

    TIFF *operator*() const { return m_tiff; }
    [[noreturn]] void Fail(const QString &Reason = {}) const
    {
        const QString detail = !Reason.isEmpty() ? Reason : m_file.error;
        throw LoadError(PictureError(detail.isEmpty() ? QStringLiteral("TIFF") : detail));
    }

private:
    MemoryFile m_file;
    TIFF *m_tiff = nullptr;
};

// libtiff's RGBA reader set up for the page, giving rows in the order they
// are stored (the page's orientation is applied by the caller). Its
// conversion (put) turns decoded samples of any kind to RGBA pixels; the
// strips and tiles are decoded by the reader itself.
class RgbaPage {
public:
    explicit RgbaPage(const TiffFile &File)
    {
        char message[1024] = {};
        // Stopping at a strip or tile that cannot be read: otherwise it is
        // drawn with the pixels last read, as if it were whole.
        const int stopOnError = 1;
        if (!TIFFRGBAImageOK(*File, message) || !TIFFRGBAImageBegin(&m_image, *File, stopOnError, message))
            File.Fail(QString::fromUtf8(message));
        m_image.req_orientation = m_image.orientation;
    }
    ~RgbaPage() { TIFFRGBAImageEnd(&m_image); }
    RgbaPage(const RgbaPage &) = delete;
    RgbaPage &operator=(const RgbaPage &) = delete;

    TIFFRGBAImage *operator->() { return &m_image; }
    TIFFRGBAImage *get() { return &m_image; }
    // Whether its conversion gives alpha as stored rather than
    // premultiplied: libtiff premultiplies unassociated alpha in every
    // routine but that of 8-bit grey and alpha side by side.
    bool StraightAlpha() const
    {
        return m_image.alpha == EXTRASAMPLE_UNASSALPHA && m_image.isContig && m_image.bitspersample == 8 &&
               m_image.samplesperpixel == 2 &&
               (m_image.photometric == PHOTOMETRIC_MINISBLACK || m_image.photometric == PHOTOMETRIC_MINISWHITE);
    }

private:
    TIFFRGBAImage m_image{};
};

// RGBA pixels (red in the low byte, alpha premultiplied, or Straight) as
// grey or RGB on white paper.
void OnWhite(const uint32_t *Pixels, int Width, int Colours, bool Straight, uchar *Out)
{
    for (int x = 0; x < Width; ++x) {
        const uint32_t pixel = Pixels[x];
        const int alpha = int(TIFFGetA(pixel));
        const int paper = 255 - alpha;
        const auto onPaper = [&](uint32_t Ink) {
            const int ink = Straight ? (int(Ink) * alpha + 127) / 255 : int(Ink);
            return uchar(std::min(255, ink + paper));
        };
        if (Colours == 1) {
            Out[x] = onPaper(TIFFGetR(pixel));
        } else {
            Out[size_t(x) * 3] = onPaper(TIFFGetR(pixel));
            Out[size_t(x) * 3 + 1] = onPaper(TIFFGetG(pixel));
            Out[size_t(x) * 3 + 2] = onPaper(TIFFGetB(pixel));
        }
    }
}

// What decoding costs, in the units of PictureInfo::work (about three
// nanoseconds each), measured on the viewer's own drawing: a byte libtiff
// decodes (by the codec: a fax's codes take longer a byte than Deflate's),
// and a pixel turned to RGBA by libtiff, laid on white and shrunk (grey, in
// colour, and from subsampled YCbCr), in sixteenths of a unit; a call into
// the decoder for a strip or tile.
constexpr qint64 ByteCost = 4;
constexpr qint64 FaxByteCost = 16;
constexpr qint64 OtherByteCost = 16;
constexpr qint64 GreyPixelCost = 14;
constexpr qint64 ColourPixelCost = 17;
constexpr qint64 SubsampledPixelCost = 36;
constexpr qint64 UnitWork = 256;

// Work to be done, counted as it is done or all at once.
struct Cost {
    double bytes = 0;  // decoded by libtiff, each of its cost
    double pixels = 0; // converted and shrunk, each of its cost
    double rows = 0;   // converted, a part of a strip or tile at a time
    double units = 0;  // strips and tiles decoded, each plane and each time
    Cost &operator+=(const Cost &Other)
    {
        bytes += Other.bytes;
        pixels += Other.pixels;
        rows += Other.rows;
        units += Other.units;
        return *this;
    }
    Cost operator*(double Times) const { return {bytes * Times, pixels * Times, rows * Times, units * Times}; }
    // In the units of PictureInfo::work; past what a count holds, it is
    // past any bound.
    qint64 Work() const { return WorkOf(bytes + pixels, rows * RowWork + units * UnitWork); }
};

// The most a part of the page converted at once (a pass over a row of
// strips or tiles, as grey or RGB) may take.
constexpr qint64 MaxPassBytes = 32 * 1024 * 1024;

// How a page is read, from libtiff's own sizes once its RGBA reader is set
// up (which may have libjpeg give RGB for JPEG-compressed YCbCr).
//
// A page of contiguous samples in strips, not subsampled, is read a row at
// a time (TIFFReadScanline): libtiff decodes each strip from its start as
// far as the rows read, once. Any other page (tiled, planes apart, YCbCr
// subsampled) is read in units, each strip or tile decoded whole (with
// TIFFReadEncodedStrip and TIFFReadEncodedTile) and converted by libtiff's
// put routine: a row of units is converted in passes of rows, each as wide
// as the units that the part crosses and at most MaxPassBytes. A unit taller
// than a pass is decoded again for each pass, from its start to the pass's
// last row, and each such decoding is counted.
class Layout {
public:
    Layout(TIFF *Tiff, TIFFRGBAImage *Rgba, QSize Size, int Colours, const TiffFile &File) : m_size(Size)
    {
        m_tiled = TIFFIsTiled(Tiff);
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(Tiff, TIFFTAG_COMPRESSION, &compression);
        // Codecs that decode a strip or tile only as far as asked, and what
        // a byte of theirs costs.
        switch (compression) {
        case COMPRESSION_NONE:
        case COMPRESSION_LZW:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_PACKBITS:
            m_streams = true;
            m_byteCost = ByteCost;
            break;
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTRLEW:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
            m_streams = true;
            m_byteCost = FaxByteCost;
            break;
        case COMPRESSION_JPEG:
        case COMPRESSION_LZMA:
        case COMPRESSION_ZSTD:
            m_streams = true;
            m_byteCost = OtherByteCost;
            break;
        default:
            m_streams = false;
            m_byteCost = OtherByteCost;
        }
        if (Rgba->photometric == PHOTOMETRIC_YCBCR) {
            uint16_t across = 1;
            uint16_t down = 1;
            TIFFGetFieldDefaulted(Tiff, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
            if ((across != 1 && across != 2 && across != 4) || (down != 1 && down != 2 && down != 4))
                File.Fail(QStringLiteral("YCbCrSubsampling"));
            m_block = down;
        }
        if (m_tiled) {
            uint32_t width = 0;
            uint32_t length = 0;
            TIFFGetField(Tiff, TIFFTAG_TILEWIDTH, &width);
            TIFFGetField(Tiff, TIFFTAG_TILELENGTH, &length);
            if (width == 0 || length == 0)
                File.Fail(QStringLiteral("TileWidth, TileLength"));
            m_unit = QSize(int(std::min<uint32_t>(width, INT_MAX)), int(std::min<uint32_t>(length, INT_MAX)));
            m_blockBytes = qint64(std::min<uint64_t>(TIFFVTileSize64(Tiff, m_block), uint64_t(INT64_MAX / 4)));
        } else {
            uint32_t rows = 0;
            TIFFGetFieldDefaulted(Tiff, TIFFTAG_ROWSPERSTRIP, &rows);
            if (rows == 0)
                File.Fail(QStringLiteral("RowsPerStrip"));
            m_unit = QSize(Size.width(), int(std::min<qint64>(rows, Size.height())));
            m_blockBytes = qint64(std::min<uint64_t>(TIFFVStripSize64(Tiff, m_block), uint64_t(INT64_MAX / 4)));
            m_scanlines = Rgba->isContig && Rgba->photometric != PHOTOMETRIC_YCBCR;
        }
        if (m_blockBytes <= 0)
            File.Fail();
        // The planes libtiff's put routine takes: the colours' and alpha's
        // (CMYK's black counts as its alpha).
        const bool grey = Rgba->photometric == PHOTOMETRIC_MINISBLACK || Rgba->photometric == PHOTOMETRIC_MINISWHITE ||
                          Rgba->photometric == PHOTOMETRIC_PALETTE;
        m_colourPlanes = grey ? 1 : 3;
        m_pixelCost = Rgba->photometric == PHOTOMETRIC_YCBCR ? SubsampledPixelCost
                      : Colours == 1                         ? GreyPixelCost
                                                             : ColourPixelCost;
        m_planes = Rgba->isContig ? 1 : m_colourPlanes + (Rgba->alpha ? 1 : 0);
        if (m_scanlines) {
            // A row as stored is held whole: no larger than libtiff itself
            // may take at once, whatever the file says it holds.
            if (m_blockBytes > MaxTiffAllocation)
                throw LoadError(PictureMemoryError());
            return;
        }
        // The units of a row, each plane, are held whole as they are
        // decoded: no larger than libtiff itself may take at once.
        if (BlocksOf(m_unit.height()) > MaxTiffAllocation / m_blockBytes / m_planes)
            throw LoadError(PictureMemoryError());
        const qint64 across = UnitsAcross(0, Size.width() - 1) * qint64(m_unit.width());
        const qint64 fit = std::max<qint64>(MaxPassBytes / (across * Colours) / m_block, 1) * m_block;
        m_passRows = int(std::min<qint64>(fit, BlocksOf(std::min(m_unit.height(), Size.height())) * m_block));
    }

    // The work of decoding the part through, as ReadBands counts it.
    qint64 Work(QRect Source) const
    {
        Cost cost;
        if (m_scanlines) {
            const qint64 first = Source.top() - Source.top() % m_unit.height();
            const qint64 rows = qint64(Source.bottom()) + 1 - first;
            const qint64 strips = qint64(Source.bottom()) / m_unit.height() - first / m_unit.height() + 1;
            cost.bytes = double(rows) * double(m_blockBytes) * double(m_byteCost);
            cost.pixels = double(rows) * m_size.width() * double(m_pixelCost);
            cost.rows = double(rows);
            cost.units = double(strips);
            return cost.Work();
        }
        // Every row of units alike but the last, which may be shorter.
        const qint64 unitRows = (qint64(m_size.height()) + m_unit.height() - 1) / m_unit.height();
        const qint64 across = UnitsAcross(Source.left(), Source.right());
        const int lastRows = int(m_size.height() - (unitRows - 1) * m_unit.height());
        cost += UnitRowCost(m_unit.height()) * double(unitRows - 1);
        cost += UnitRowCost(lastRows);
        return (cost * double(across)).Work();
    }

    bool Scanlines() const { return m_scanlines; }
    // The work of a row read as stored; the first of its strip read calls
    // into the decoder for the strip.
    Cost RowCost(bool FirstOfStrip) const
    {
        return {double(m_blockBytes) * double(m_byteCost), double(m_size.width()) * double(m_pixelCost), 1,
                FirstOfStrip ? 1.0 : 0};
    }
    bool Tiled() const { return m_tiled; }
    QSize Unit() const { return m_unit; }
    int Block() const { return m_block; }
    int Planes() const { return m_planes; }
    int ColourPlanes() const { return m_colourPlanes; }
    int PassRows() const { return m_passRows; }
    qint64 BlockBytes() const { return m_blockBytes; }
    // The decoded bytes of the unit's first Rows rows, one plane.
    qint64 Bytes(qint64 Rows) const { return BlocksOf(Rows) * m_blockBytes; }
    // The rows decoded for a pass that ends at row End of a unit of Rows
    // rows of the page.
    qint64 DecodedRows(qint64 End, qint64 Rows) const { return m_streams ? End : m_tiled ? m_unit.height() : Rows; }
    // The most rows of a unit decoded at once: those of the page it holds,
    // or the whole unit where libtiff decodes it whole.
    qint64 MostDecodedRows() const
    {
        const qint64 rows = std::min(m_unit.height(), m_size.height());
        return DecodedRows(rows, rows);
    }
    // The work of one pass over a unit, rows [Begin, End) of a unit of Rows
    // rows of the page.
    Cost PassCost(qint64 Begin, qint64 End, qint64 Rows) const
    {
        return {double(m_planes) * double(Bytes(DecodedRows(End, Rows))) * double(m_byteCost),
                double(m_unit.width()) * double(End - Begin) * double(m_pixelCost), double(End - Begin),
                double(m_planes)};
    }
    // The units across the columns from Left to Right.
    qint64 UnitsAcross(qint64 Left, qint64 Right) const
    {
        return m_tiled ? Right / m_unit.width() - Left / m_unit.width() + 1 : 1;
    }

private:
    qint64 BlocksOf(qint64 Rows) const { return (Rows + m_block - 1) / m_block; }

    // One unit of a row of units whose units hold Rows rows of the page,
    // read through in passes: those before the last end at P, 2P, ... rows
    // (P the pass's rows), and each decodes the unit that far, or whole.
    Cost UnitRowCost(int Rows) const
    {
        const double passes = double((Rows + m_passRows - 1) / m_passRows);
        Cost cost{0, double(m_unit.width()) * Rows * double(m_pixelCost), double(Rows), m_planes * passes};
        if (m_streams)
            cost.bytes = m_planes * (double(m_blockBytes) * double(m_passRows / m_block) * passes * (passes - 1) / 2 +
                                     double(Bytes(Rows)));
        else
            cost.bytes = m_planes * passes * double(Bytes(DecodedRows(Rows, Rows)));
        cost.bytes *= double(m_byteCost);
        return cost;
    }

    QSize m_size;
    bool m_tiled = false;
    bool m_scanlines = false;
    bool m_streams = false;
    QSize m_unit;
    int m_block = 1;
    qint64 m_blockBytes = 0;
    int m_planes = 1;
    int m_colourPlanes = 1;
    qint64 m_byteCost = ByteCost;
    qint64 m_pixelCost = GreyPixelCost;
    int m_passRows = 1;
};

class TiffReader : public PictureReader {
public:
    explicit TiffReader(const QByteArray &Bytes) : m_bytes(Bytes)
    {
        const TiffFile file(m_bytes);
        do {
            uint32_t width = 0;
            uint32_t height = 0;
            TIFFGetField(*file, TIFFTAG_IMAGEWIDTH, &width);
            TIFFGetField(*file, TIFFTAG_IMAGELENGTH, &height);
            if (width == 0 || height == 0 || height > uint32_t(INT_MAX))
                file.Fail(QStringLiteral("ImageWidth, ImageLength"));
            if (width > uint32_t(MaxPictureWidth))
                throw LoadError(PictureTooWideError());
            Page page;
            page.info.size = QSize(int(width), int(height));
            uint16_t orientation = ORIENTATION_TOPLEFT;
            TIFFGetFieldDefaulted(*file, TIFFTAG_ORIENTATION, &orientation);
            page.info.turn = TurnOf(orientation);
            page.info.dotsPerInch = DotsPerInch(*file);
            uint16_t photometric = PHOTOMETRIC_MINISBLACK;
            TIFFGetFieldDefaulted(*file, TIFFTAG_PHOTOMETRIC, &photometric);
            page.grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
            {
                RgbaPage rgba(file);
                const Layout layout(*file, rgba.get(), page.info.size, page.grey ? 1 : 3, file);
                page.info.work = layout.Work(QRect(QPoint(0, 0), page.info.size));
            }
            m_pages.push_back(page);
        } while (TIFFReadDirectory(*file));
    }

    int PageCount() const override { return int(m_pages.size()); }
    PictureInfo Info(int Page) const override { return m_pages.at(size_t(Page)).info; }

    void ReadBands(int Page, QRect Source, QSize Size, int BandRows, const BandSink &Take) const override
    {
        const TiffFile file(m_bytes);
        if (!TIFFSetDirectory(*file, tdir_t(Page)))
            file.Fail();
        RgbaPage rgba(file);
        const PictureInfo &info = m_pages.at(size_t(Page)).info;
        const int colours = m_pages.at(size_t(Page)).grey ? 1 : 3;
        const Layout layout(*file, rgba.get(), info.size, colours, file);
        WorkMeter meter(info.size, WorkReport());
        RowScaler scaler(Source, Size, colours, BandRows, Take);
        if (layout.Scanlines())
            ReadRows(file, rgba, layout, Source, colours, meter, scaler);
        else
            ReadUnits(file, rgba, layout, Source, colours, meter, scaler);
        scaler.Finish();
    }

private:
    struct Page {
        PictureInfo info;
        bool grey = false;
    };

    // Row by row, from the start of the strip that holds the part's first
    // row: libtiff decodes a strip only as far as the rows read.
    static void ReadRows(const TiffFile &File, RgbaPage &Rgba, const Layout &Layout, QRect Source, int Colours,
                         WorkMeter &Meter, RowScaler &Scaler)
    {
        const int width = int(Rgba->width);
        const int stripRows = Layout.Unit().height();
        const int first = Source.top() - Source.top() % stripRows;
        std::vector<uchar> stored(static_cast<size_t>(Layout.BlockBytes()));
        std::vector<uint32_t> pixels(static_cast<size_t>(width));
        std::vector<uchar> row(size_t(width) * size_t(Colours));
        for (int y = first; y <= Source.bottom(); ++y) {
            Meter.Spend(Layout.RowCost(y == first || y % stripRows == 0).Work());
            if (TIFFReadScanline(*File, stored.data(), uint32_t(y), 0) < 0)
                File.Fail();
            // A row above the part is decoded only to reach the part.
            if (y < Source.top())
                continue;
            Rgba->put.contig(Rgba.get(), pixels.data(), 0, 0, uint32_t(width), 1, 0, 0, stored.data());
            OnWhite(pixels.data(), width, Colours, Rgba.StraightAlpha(), row.data());
            Scaler.AddRow(y, row.data());
        }
    }

    // A row of strips or tiles at a time, in passes of rows: each unit the
    // part crosses is decoded (each of its planes) as far as the pass
    // reaches and converted into the pass's rows, which then go to the
    // scaler.
    static void ReadUnits(const TiffFile &File, RgbaPage &Rgba, const Layout &Layout, QRect Source, int Colours,
                          WorkMeter &Meter, RowScaler &Scaler)
    {
        const QSize unit = Layout.Unit();
        const int block = Layout.Block();
        const qint64 height = Rgba->height;
        const qint64 firstColumn = Layout.Tiled() ? Source.left() - Source.left() % unit.width() : 0;
        const qint64 across = Layout.UnitsAcross(Source.left(), Source.right());
        // The pass's columns, from firstColumn: the units' whole width.
        const qint64 passWidth = across * unit.width();
        const int passRows = Layout.PassRows();
        std::vector<std::vector<uchar>> planes(size_t(Layout.Planes()));
        for (std::vector<uchar> &plane : planes)
            plane.resize(size_t(Layout.Bytes(Layout.MostDecodedRows())));
        std::vector<uint32_t> pixels(size_t(unit.width()) * size_t(block));
        std::vector<uchar> pass(size_t(passWidth) * size_t(passRows) * size_t(Colours));
        for (qint64 top = Source.top() - Source.top() % unit.height(); top <= Source.bottom(); top += unit.height()) {
            const qint64 rows = std::min<qint64>(unit.height(), height - top);
            const qint64 from = std::max<qint64>(Source.top(), top) - top;
            const qint64 to = std::min<qint64>(Source.bottom(), top + rows - 1) - top;
            for (qint64 begin = from - from % passRows; begin <= to; begin += passRows) {
                const qint64 end = std::min<qint64>(begin + passRows, rows);
                for (qint64 i = 0; i < across; ++i) {
                    const qint64 left = firstColumn + i * unit.width();
                    Meter.Spend(Layout.PassCost(begin, end, rows).Work());
                    DecodeUnit(File, Layout, uint32_t(left), uint32_t(top), Layout.DecodedRows(end, rows), planes);
                    // Converted a block of rows at a time, as the put
                    // routine takes subsampled samples.
                    const int columns = int(std::min<qint64>(unit.width(), Rgba->width - left));
                    for (qint64 y = begin; y < end; y += block) {
                        const int blockRows = int(std::min<qint64>(block, end - y));
                        const size_t at = size_t(Layout.Bytes(y));
                        if (Rgba->isContig) {
                            Rgba->put.contig(Rgba.get(), pixels.data(), 0, 0, uint32_t(unit.width()),
                                             uint32_t(blockRows), 0, 0, planes[0].data() + at);
                        } else {
                            uchar *red = planes[0].data() + at;
                            uchar *green = Layout.ColourPlanes() > 1 ? planes[1].data() + at : red;
                            uchar *blue = Layout.ColourPlanes() > 1 ? planes[2].data() + at : red;
                            uchar *alpha = planes.size() > size_t(Layout.ColourPlanes())
                                               ? planes[size_t(Layout.ColourPlanes())].data() + at
                                               : nullptr;
                            Rgba->put.separate(Rgba.get(), pixels.data(), 0, 0, uint32_t(unit.width()),
                                               uint32_t(blockRows), 0, 0, red, green, blue, alpha);
                        }
                        for (int k = 0; k < blockRows; ++k)
                            OnWhite(pixels.data() + size_t(k) * size_t(unit.width()), columns, Colours,
                                    Rgba.StraightAlpha(),
                                    pass.data() +
                                        (size_t(y - begin + k) * size_t(passWidth) + size_t(i * unit.width())) *
                                            size_t(Colours));
                    }
                }
                for (qint64 y = std::max(begin, from); y < std::min(end, to + 1); ++y)
                    Scaler.AddRow(int(top + y), pass.data() + size_t(y - begin) * size_t(passWidth) * size_t(Colours),
                                  int(firstColumn));
            }
        }
    }

    // Decodes the first Rows rows of the strip or tile at the column and row,
    // each plane the put routine takes.
    static void DecodeUnit(const TiffFile &File, const Layout &Layout, uint32_t Left, uint32_t Top, qint64 Rows,
                           std::vector<std::vector<uchar>> &Planes)
    {
        const tmsize_t size = tmsize_t(Layout.Bytes(Rows));
        for (size_t p = 0; p < Planes.size(); ++p) {
            const auto sample = uint16_t(p);
            const tmsize_t read =
                Layout.Tiled()
                    ? TIFFReadEncodedTile(*File, TIFFComputeTile(*File, Left, Top, 0, sample), Planes[p].data(), size)
                    : TIFFReadEncodedStrip(*File, TIFFComputeStrip(*File, Top, sample), Planes[p].data(), size);
            if (read < 0)
                File.Fail();
        }
    }

    static QSizeF DotsPerInch(TIFF *Tiff)
    {
        float x = 0;
        float y = 0;
        uint16_t unit = RESUNIT_INCH;
        if (!TIFFGetField(Tiff, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(Tiff, TIFFTAG_YRESOLUTION, &y) || x <= 0 ||
            y <= 0)
            return {};
        TIFFGetFieldDefaulted(Tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit == RESUNIT_CENTIMETER)
            return {x * 2.54, y * 2.54};
        if (unit == RESUNIT_INCH)
            return {x, y};
        return {};
    }

    QByteArray m_bytes;
    std::vector<Page> m_pages;
};

} // namespace

std::unique_ptr<PictureReader> OpenTiffReader(const QByteArray &Bytes)
{
    return std::make_unique<TiffReader>(Bytes);
}

} // namespace harkel::docviewer
