// PNG pages read with libpng a row at a time. libpng reports errors by
// longjmp: every call that may fail sets its jump point in a frame of its
// own that holds nothing with a destructor, and turns the jump into a
// LoadError.

#include "docviewer/PictureReader.h"

#include "docviewer/PageSource.h"
#include "docviewer/RowScaler.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <memory>
#include <vector>

namespace harkel::docviewer {

namespace {

// Below this many stored pixels an interlaced part is gathered whole and
// then shrunk smoothly; above it, each pixel drawn takes one stored pixel.
constexpr qint64 InterlacedWholePixels = 4 * 1024 * 1024;
// The most an interlaced picture drawn in bands gathers.
constexpr double InterlacedGatherBytes = 32 * 1024 * 1024;

// What decoding costs, in the units of PictureInfo::work (about three
// nanoseconds each), measured on the viewer's own drawing: a byte of a row
// as libpng decodes it, and a pixel expanded to 8-bit samples, laid on
// white and shrunk, by the channels it is expanded to (grey, grey and
// alpha, RGB, RGBA), in sixteenths of a unit. An interlaced picture's
// pixels are placed one by one besides, and count twice.
constexpr qint64 ByteCost = 1;
constexpr qint64 PixelCost[] = {12, 32, 17, 38};

// One decoding of the file, from its first byte.
class PngFile {
public:
    explicit PngFile(const QByteArray &Bytes) : m_bytes(Bytes)
    {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
        if (m_png)
            m_info = png_create_info_struct(m_png);
        if (!m_png || !m_info)
            throw LoadError(PictureMemoryError());
        png_set_read_fn(m_png, this, OnRead);
    }
    ~PngFile() { png_destroy_read_struct(&m_png, &m_info, nullptr); }
    PngFile(const PngFile &) = delete;
    PngFile &operator=(const PngFile &) = delete;

    // Reads the header. libpng's own limits on the picture's size (a
    // million pixels each way) are lifted: the reader holds one row, and
    // refuses a picture wider than it takes with its own reason.
    void ReadHeader()
    {
        if (setjmp(png_jmpbuf(m_png)))
            Fail();
        png_set_user_limits(m_png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        png_read_info(m_png, m_info);
    }

    // Reads the header and asks for rows of 8-bit samples (Expand).
    void Begin()
    {
        ReadHeader();
        Expand();
    }
    // Asks for rows of 8-bit grey, grey and alpha, RGB or RGBA, once the
    // header is read.
    void Expand()
    {
        if (setjmp(png_jmpbuf(m_png)))
            Fail();
        png_set_expand(m_png);
        png_set_strip_16(m_png);
        png_read_update_info(m_png, m_info);
    }

    void ReadRow(uchar *Row)
    {
        if (setjmp(png_jmpbuf(m_png)))
            Fail();
        png_read_row(m_png, Row, nullptr);
    }

    QSize Size() const { return {int(png_get_image_width(m_png, m_info)), int(png_get_image_height(m_png, m_info))}; }
    // The channels of a row as read: as stored before Begin, after it as
    // expanded.
    int Channels() const { return png_get_channels(m_png, m_info); }
    int BitDepth() const { return png_get_bit_depth(m_png, m_info); }
    bool Interlaced() const { return png_get_interlace_type(m_png, m_info) != PNG_INTERLACE_NONE; }
    // Whether the picture has colours (RGB or a palette), not grey.
    bool Colour() const { return png_get_color_type(m_png, m_info) & PNG_COLOR_MASK_COLOR; }
    QSizeF DotsPerInch() const
    {
        png_uint_32 x = 0;
        png_uint_32 y = 0;
        int unit = 0;
        if (!png_get_pHYs(m_png, m_info, &x, &y, &unit) || unit != PNG_RESOLUTION_METER || x == 0 || y == 0)
            return {};
        return {x * 0.0254, y * 0.0254};
    }

private:
    [[noreturn]] void Fail() const { throw LoadError(PictureError(m_error)); }

    static void OnError(png_structp Png, png_const_charp Message)
    {
        static_cast<PngFile *>(png_get_error_ptr(Png))->m_error = QString::fromUtf8(Message);
        png_longjmp(Png, 1);
    }
    static void OnWarning(png_structp, png_const_charp) {}
    static void OnRead(png_structp Png, png_bytep Data, png_size_t Length)
    {
        auto *file = static_cast<PngFile *>(png_get_io_ptr(Png));
        if (qsizetype(Length) > file->m_bytes.size() - file->m_at)
            png_error(Png, "the file ends too soon");
        std::copy_n(file->m_bytes.constData() + file->m_at, Length, Data);
        file->m_at += qsizetype(Length);
    }

    const QByteArray &m_bytes;
    qsizetype m_at = 0;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    QString m_error;
};

// A decoded row (grey, grey and alpha, RGB or RGBA) as grey or RGB on white.
const uchar *OnWhite(const uchar *Row, int Width, int Channels, std::vector<uchar> &Out)
{
    if (Channels == 1 || Channels == 3)
        return Row;
    const int colours = Channels - 1;
    for (int x = 0; x < Width; ++x) {
        const uchar *pixel = Row + size_t(x) * size_t(Channels);
        const int alpha = pixel[colours];
        for (int c = 0; c < colours; ++c)
            Out[size_t(x) * size_t(colours) + size_t(c)] = uchar((pixel[c] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
    return Out.data();
}

class PngReader : public PictureReader {
public:
    explicit PngReader(const QByteArray &Bytes) : m_bytes(Bytes)
    {
        PngFile file(m_bytes);
        file.ReadHeader();
        m_info.size = file.Size();
        if (m_info.size.width() > MaxPictureWidth)
            throw LoadError(PictureTooWideError());
        m_info.dotsPerInch = file.DotsPerInch();
        // A stored pixel's bits, then the channels it is expanded to.
        m_pixelBits = file.Channels() * file.BitDepth();
        file.Expand();
        m_pixelCost = PixelCost[std::clamp(file.Channels(), 1, 4) - 1];
        m_info.work = Work(QRect(QPoint(0, 0), m_info.size), file.Interlaced());
    }

    int PageCount() const override { return 1; }
    PictureInfo Info(int) const override { return m_info; }

    void ReadBands(int, QRect Source, QSize Size, int BandRows, const BandSink &Take) const override
    {
        PngFile file(m_bytes);
        file.Begin();
        const int width = m_info.size.width();
        const int channels = file.Channels();
        const int colours = channels >= 3 ? 3 : 1;
        std::vector<uchar> row(size_t(width) * size_t(channels));
        std::vector<uchar> onWhite(size_t(width) * size_t(colours));
        WorkMeter meter(m_info.size, WorkReport());
        if (file.Interlaced()) {
            ReadInterlacedBands(file, Source, Size, BandRows, Take, row, onWhite, meter);
            return;
        }
        RowScaler scaler(Source, Size, colours, BandRows, Take);
        const qint64 rowWork = RowCost(width).Work();
        for (int y = 0; y <= Source.bottom(); ++y) {
            meter.Spend(rowWork);
            file.ReadRow(row.data());
            // A row above the part is decoded only to reach the part.
            if (y >= Source.top())
                scaler.AddRow(y, OnWhite(row.data(), width, channels, onWhite));
        }
        scaler.Finish();
    }

private:
    // The work of decoding a row of the width (of a pass, of an interlaced
    // picture), its bytes as decoded and its pixels (each placed too, of an
    // interlaced picture).
    struct Cost {
        double bytes = 0;
        double pixels = 0; // each of its cost
        double rows = 0;
        qint64 Work() const { return WorkOf(bytes * ByteCost + pixels, rows * RowWork); }
    };
    Cost RowCost(png_uint_32 Width, bool Interlaced = false) const
    {
        // The row's bytes and its filter's.
        return {std::floor((double(Width) * m_pixelBits + 7) / 8) + 1,
                double(Width) * double(m_pixelCost) * (Interlaced ? 2 : 1), 1};
    }

    // The work of decoding the picture as far as the part's last row: every
    // row above it, or every row of every pass of an interlaced one (where
    // a pass has columns), read once.
    qint64 Work(QRect Source, bool Interlaced) const
    {
        const auto width = png_uint_32(m_info.size.width());
        if (!Interlaced) {
            const Cost row = RowCost(width);
            const double rows = double(Source.bottom()) + 1;
            return Cost{row.bytes * rows, row.pixels * rows, rows}.Work();
        }
        Cost cost;
        const auto height = png_uint_32(m_info.size.height());
        for (int pass = 0; pass < 7; ++pass) {
            const png_uint_32 columns = PNG_PASS_COLS(width, pass);
            if (columns == 0)
                continue;
            const Cost row = RowCost(columns, true);
            const double rows = double(PNG_PASS_ROWS(height, pass));
            cost.bytes += row.bytes * rows;
            cost.pixels += row.pixels * rows;
            cost.rows += rows;
        }
        return cost.Work();
    }

    // An interlaced picture comes whole only after its last pass, so it is
    // gathered whole from one reading of the file: at the size drawn, or,
    // when that takes more than InterlacedGatherBytes (a large picture
    // printed), at the most pixels that fit in it, each band then scaled to
    // the size drawn. Reading it again for each part would decode the whole
    // file each time.
    void ReadInterlacedBands(PngFile &File, QRect Source, QSize Size, int BandRows, const BandSink &Take,
                             std::vector<uchar> &Row, std::vector<uchar> &OnWhiteRow, WorkMeter &Meter) const
    {
        // The bytes of a pixel gathered: grey, or RGB32.
        const double pixelBytes = File.Channels() >= 3 ? 4 : 1;
        const double fit = std::sqrt(InterlacedGatherBytes / (double(Size.width()) * Size.height() * pixelBytes));
        const QSize gathered =
            fit >= 1 ? Size : QSize(std::max(1, int(Size.width() * fit)), std::max(1, int(Size.height() * fit)));
        const QImage image = ReadInterlaced(File, Source, gathered, Row, OnWhiteRow, Meter);
        for (int top = 0; top < Size.height(); top += BandRows) {
            const int rows = std::min(BandRows, Size.height() - top);
            if (gathered == Size) {
                Take(rows == Size.height() ? image : image.copy(0, top, Size.width(), rows), top);
                continue;
            }
            // The gathered rows the band's rows fall in.
            const int first = int(qint64(top) * gathered.height() / Size.height());
            const int last = int((qint64(top + rows) * gathered.height() + Size.height() - 1) / Size.height());
            const QImage band = image.copy(0, first, gathered.width(), std::max(1, last - first))
                                    .scaled(QSize(Size.width(), rows), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (band.isNull())
                throw LoadError(PictureMemoryError());
            Take(band, top);
        }
    }

    // Interlaced rows come pass after pass, each a sparse grid of the
    // picture: their pixels are placed where they fall in the part.
    QImage ReadInterlaced(PngFile &File, QRect Source, QSize Size, std::vector<uchar> &Row,
                          std::vector<uchar> &OnWhiteRow, WorkMeter &Meter) const
    {
        const int channels = File.Channels();
        const int colours = channels >= 3 ? 3 : 1;
        const QSize gathered = qint64(Source.width()) * Source.height() <= InterlacedWholePixels ? Source.size() : Size;
        QImage image(gathered, colours == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        if (image.isNull())
            throw LoadError(PictureMemoryError());
        image.fill(Qt::white);
        const QSize size = m_info.size;
        for (int pass = 0; pass < 7; ++pass) {
            const int rows = int(PNG_PASS_ROWS(png_uint_32(size.height()), pass));
            const int columns = int(PNG_PASS_COLS(png_uint_32(size.width()), pass));
            if (rows == 0 || columns == 0)
                continue;
            const qint64 rowWork = RowCost(png_uint_32(columns), true).Work();
            for (int i = 0; i < rows; ++i) {
                Meter.Spend(rowWork);
                File.ReadRow(Row.data());
                const int y = int(PNG_ROW_FROM_PASS_ROW(png_uint_32(i), pass));
                if (y < Source.top() || y > Source.bottom())
                    continue;
                const uchar *pixels = OnWhite(Row.data(), columns, channels, OnWhiteRow);
                uchar *line = image.scanLine(int(qint64(y - Source.top()) * gathered.height() / Source.height()));
                for (int k = 0; k < columns; ++k) {
                    const int x = int(PNG_COL_FROM_PASS_COL(png_uint_32(k), pass));
                    if (x < Source.left() || x > Source.right())
                        continue;
                    const int to = int(qint64(x - Source.left()) * gathered.width() / Source.width());
                    const uchar *pixel = pixels + size_t(k) * size_t(colours);
                    if (colours == 1)
                        line[to] = pixel[0];
                    else
                        reinterpret_cast<QRgb *>(line)[to] = qRgb(pixel[0], pixel[1], pixel[2]);
                }
            }
        }
        return gathered == Size ? image : image.scaled(Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    QByteArray m_bytes;
    PictureInfo m_info;
    // A stored pixel's bits, and the cost of a pixel expanded (PixelCost).
    int m_pixelBits = 8;
    qint64 m_pixelCost = PixelCost[0];
};

} // namespace

std::unique_ptr<PictureReader> OpenPngReader(const QByteArray &Bytes)
{
    return std::make_unique<PngReader>(Bytes);
}

} // namespace harkel::docviewer
