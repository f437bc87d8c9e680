// PNG pages read with libpng a row at a time. libpng reports errors by
// longjmp: every call that may fail sets its jump point in a frame of its
// own that holds nothing with a destructor, and turns the jump into a
// LoadError.

#include "docviewer/PictureReader.h"

#include "docviewer/PageSource.h"
#include "docviewer/RowScaler.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <vector>

namespace harkel::docviewer {

namespace {

// Below this many stored pixels an interlaced part is gathered whole and
// then shrunk smoothly; above it, each pixel drawn takes one stored pixel.
constexpr qint64 InterlacedWholePixels = 4 * 1024 * 1024;
// The most an interlaced picture drawn in bands gathers for one reading.
constexpr qint64 InterlacedChunkBytes = 32 * 1024 * 1024;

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

    // Reads the header and asks for rows of 8-bit grey, grey and alpha,
    // RGB or RGBA.
    void Begin()
    {
        ReadHeader();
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
    int Channels() const { return png_get_channels(m_png, m_info); }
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
        m_info.work = Work(file);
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
        if (file.Interlaced()) {
            ReadInterlacedBands(file, Source, Size, BandRows, Take, row, onWhite);
            return;
        }
        RowScaler scaler(Source, Size, colours, BandRows, Take);
        for (int y = 0; y <= Source.bottom(); ++y) {
            file.ReadRow(row.data());
            // A row above the part is decoded only to reach the part.
            if (y >= Source.top())
                scaler.AddRow(y, OnWhite(row.data(), width, channels, onWhite));
        }
        scaler.Finish();
    }

private:
    // The work of decoding the picture through: its samples, and its rows,
    // of every pass of an interlaced one (where a pass has columns), whose
    // samples are placed one by one and count twice.
    static qint64 Work(const PngFile &File)
    {
        const QSize size = File.Size();
        const auto width = png_uint_32(size.width());
        const auto height = png_uint_32(size.height());
        qint64 samples = qint64(width) * height * (File.Colour() ? 3 : 1);
        qint64 rows = height;
        if (File.Interlaced()) {
            samples *= 2;
            rows = 0;
            for (int pass = 0; pass < 7; ++pass)
                if (PNG_PASS_COLS(width, pass) > 0)
                    rows += PNG_PASS_ROWS(height, pass);
        }
        return DecodeWork(samples, rows);
    }

    // An interlaced picture comes whole only after its last pass: each band
    // is gathered from a reading of the whole file, a chunk of several
    // bands at once so that the readings stay few.
    void ReadInterlacedBands(PngFile &File, QRect Source, QSize Size, int BandRows, const BandSink &Take,
                             std::vector<uchar> &Row, std::vector<uchar> &OnWhiteRow) const
    {
        const int chunk = int(std::clamp<qint64>(InterlacedChunkBytes / (qint64(Size.width()) * 4), BandRows,
                                                 std::max(BandRows, Size.height())));
        std::unique_ptr<PngFile> again;
        for (int top = 0; top < Size.height(); top += chunk) {
            const int rows = std::min(chunk, Size.height() - top);
            // The stored rows that the rows drawn [top, top + rows) take
            // their pixels from.
            const auto storedRow = [&](qint64 Drawn) {
                return Source.top() + int((Drawn * Source.height() + Size.height() - 1) / Size.height());
            };
            const int first = storedRow(top);
            const QRect part(Source.left(), first, Source.width(), storedRow(top + rows) - first);
            PngFile *file = &File;
            if (top > 0) {
                again = std::make_unique<PngFile>(m_bytes);
                again->Begin();
                file = again.get();
            }
            const QImage image = ReadInterlaced(*file, part, QSize(Size.width(), rows), Row, OnWhiteRow);
            for (int at = 0; at < rows; at += BandRows)
                Take(rows <= BandRows ? image : image.copy(0, at, Size.width(), std::min(BandRows, rows - at)),
                     top + at);
        }
    }

    // Interlaced rows come pass after pass, each a sparse grid of the
    // picture: their pixels are placed where they fall in the part.
    QImage ReadInterlaced(PngFile &File, QRect Source, QSize Size, std::vector<uchar> &Row,
                          std::vector<uchar> &OnWhiteRow) const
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
            for (int i = 0; i < rows; ++i) {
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
};

} // namespace

std::unique_ptr<PictureReader> OpenPngReader(const QByteArray &Bytes)
{
    return std::make_unique<PngReader>(Bytes);
}

} // namespace harkel::docviewer
