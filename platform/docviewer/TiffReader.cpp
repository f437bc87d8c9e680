// TIFF pages read with libtiff a few rows at a time, over the bytes in
// memory. libtiff's RGBA reader converts every kind of page (bilevel, grey,
// palette, RGB, CMYK, YCbCr, any bit depth) to RGBA: rows of pages stored
// in strips are read one by one and converted by it; tiled pages, and those
// whose samples lie in separate planes, are read by it a band at a time.

#include "docviewer/PictureReader.h"

#include "docviewer/PageSource.h"
#include "docviewer/RowScaler.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <vector>

namespace harkel::docviewer {

namespace {

// The most one allocation of libtiff may take, against damaged or hostile
// sizes in a file.
constexpr tmsize_t MaxTiffAllocation = 64 * 1024 * 1024;
// The most a band of RGBA rows may take, when a page is read in bands.
constexpr qint64 MaxBandBytes = 16 * 1024 * 1024;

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
// are stored (the page's orientation is applied by the caller).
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

private:
    TIFFRGBAImage m_image{};
};

// RGBA pixels (red in the low byte, alpha premultiplied) as grey or RGB on
// white paper.
void OnWhite(const uint32_t *Pixels, int Width, int Colours, uchar *Out)
{
    for (int x = 0; x < Width; ++x) {
        const uint32_t pixel = Pixels[x];
        const int paper = 255 - int(TIFFGetA(pixel));
        if (Colours == 1) {
            Out[x] = uchar(std::min(255, int(TIFFGetR(pixel)) + paper));
        } else {
            Out[size_t(x) * 3] = uchar(std::min(255, int(TIFFGetR(pixel)) + paper));
            Out[size_t(x) * 3 + 1] = uchar(std::min(255, int(TIFFGetG(pixel)) + paper));
            Out[size_t(x) * 3 + 2] = uchar(std::min(255, int(TIFFGetB(pixel)) + paper));
        }
    }
}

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
            char message[1024] = {};
            if (!TIFFRGBAImageOK(*file, message))
                file.Fail(QString::fromUtf8(message));
            Page page;
            page.info.size = QSize(int(width), int(height));
            uint16_t orientation = ORIENTATION_TOPLEFT;
            TIFFGetFieldDefaulted(*file, TIFFTAG_ORIENTATION, &orientation);
            page.info.turn = TurnOf(orientation);
            page.info.dotsPerInch = DotsPerInch(*file);
            uint16_t photometric = PHOTOMETRIC_MINISBLACK;
            TIFFGetFieldDefaulted(*file, TIFFTAG_PHOTOMETRIC, &photometric);
            page.grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
            page.info.work = Work(*file, page.info.size, page.grey ? 1 : 3);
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
        const int width = m_pages.at(size_t(Page)).info.size.width();
        const int colours = m_pages.at(size_t(Page)).grey ? 1 : 3;
        RowScaler scaler(Source, Size, colours, BandRows, Take);
        std::vector<uchar> row(size_t(width) * size_t(colours));
        if (!TIFFIsTiled(*file) && rgba->isContig && rgba->photometric != PHOTOMETRIC_YCBCR) {
            // Row by row, from the start of the strip that holds the part's
            // first row (a strip is decoded from its start): libtiff decodes
            // a strip only as far as the rows read.
            uint32_t stripRows = 1;
            TIFFGetFieldDefaulted(*file, TIFFTAG_ROWSPERSTRIP, &stripRows);
            const int first = Source.top() - int(Source.top() % std::max<uint32_t>(stripRows, 1));
            // A row as stored is held whole: no larger than libtiff itself
            // may take at once, whatever the file says it holds.
            const tmsize_t storedRow = TIFFScanlineSize(*file);
            if (storedRow <= 0)
                file.Fail();
            if (storedRow > MaxTiffAllocation)
                throw LoadError(PictureMemoryError());
            std::vector<uchar> stored(static_cast<size_t>(storedRow));
            std::vector<uint32_t> pixels(static_cast<size_t>(width));
            for (int y = first; y <= Source.bottom(); ++y) {
                if (TIFFReadScanline(*file, stored.data(), uint32_t(y), 0) < 0)
                    file.Fail();
                // A row above the part is decoded only to reach the part.
                if (y < Source.top())
                    continue;
                rgba->put.contig(rgba.get(), pixels.data(), 0, 0, uint32_t(width), 1, 0, 0, stored.data());
                OnWhite(pixels.data(), width, colours, row.data());
                scaler.AddRow(y, row.data());
            }
        } else {
            // A band of whole strips or tiles at a time.
            uint32_t unit = 1;
            if (TIFFIsTiled(*file))
                TIFFGetField(*file, TIFFTAG_TILELENGTH, &unit);
            else
                TIFFGetFieldDefaulted(*file, TIFFTAG_ROWSPERSTRIP, &unit);
            // As many whole strips or tiles as fit, or fewer rows of a huge one.
            const qint64 unitRows = std::max<qint64>(unit, 1);
            const qint64 fit = std::max<qint64>(1, MaxBandBytes / (qint64(width) * 4));
            const int band = int(unitRows <= fit ? unitRows * (fit / unitRows) : fit);
            std::vector<uint32_t> pixels(size_t(width) * size_t(band));
            // The band's top counts past the last row of a page as tall as
            // an int allows.
            for (qint64 top = Source.top() - Source.top() % band; top <= Source.bottom(); top += band) {
                const int rows = int(std::min<qint64>(band, qint64(rgba->height) - top));
                rgba->row_offset = int(top);
                rgba->col_offset = 0;
                if (!TIFFRGBAImageGet(rgba.get(), pixels.data(), uint32_t(width), uint32_t(rows)))
                    file.Fail();
                for (int i = 0; i < rows; ++i) {
                    OnWhite(pixels.data() + size_t(i) * size_t(width), width, colours, row.data());
                    scaler.AddRow(int(top) + i, row.data());
                }
            }
        }
        scaler.Finish();
    }

private:
    struct Page {
        PictureInfo info;
        bool grey = false;
    };

    // The work of decoding the page through: its samples (of a tiled page's
    // whole tiles) and its rows.
    static qint64 Work(TIFF *Tiff, QSize Size, int Colours)
    {
        qint64 width = Size.width();
        qint64 height = Size.height();
        uint32_t tileWidth = 0;
        uint32_t tileLength = 0;
        if (TIFFIsTiled(Tiff) && TIFFGetField(Tiff, TIFFTAG_TILEWIDTH, &tileWidth) &&
            TIFFGetField(Tiff, TIFFTAG_TILELENGTH, &tileLength) && tileWidth > 0 && tileLength > 0) {
            width = (width + tileWidth - 1) / tileWidth * tileWidth;
            height = (height + tileLength - 1) / tileLength * tileLength;
        }
        // Past what a 64-bit count holds, it is past any bound.
        if (width > MaxPageWork || height > MaxPageWork)
            return std::numeric_limits<qint64>::max();
        return DecodeWork(width * height * Colours, Size.height());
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
