// JPEG pages read with libjpeg a row at a time. libjpeg shrinks the picture
// by eighths while it decodes it, cuts the columns beside the part and
// passes over the rows above it without drawing them, so the picture is
// never held whole; a progressive JPEG is the exception, whose coefficients
// libjpeg gathers whole (two bytes a sample: three a pixel for colour whose
// chroma is halved each way, six for full chroma) before it gives its first
// row. libjpeg reports errors through a handler that must not return: it
// jumps back (longjmp) into the call that failed, which sets its jump point
// in a frame of its own that holds nothing with a destructor and turns the
// jump into a LoadError. Damaged data that libjpeg decodes on with made-up
// pixels is such an error too.
//
// libjpeg reads the bytes through a source of our own. Past the last byte
// it hands libjpeg an end marker, since a photo often lacks its own and
// libjpeg's bit reader reads ahead of what it needs: the picture is refused
// only when libjpeg then needed data that was not there (bits of a block,
// a restart marker, more than the marker handed, a scan of a progressive
// picture's coefficients), and shows as it would with its marker otherwise.

#include "docviewer/PictureReader.h"

#include "docviewer/PageSource.h"
#include "docviewer/RowScaler.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <vector>

#include <jpeglib.h>

// After jpeglib.h, whose configuration names the arithmetic decoder's
// messages.
#include <jerror.h>

namespace harkel::docviewer {

namespace {

// The most libjpeg may hold for one picture (a progressive JPEG's
// coefficients): past it the picture is refused for want of memory.
constexpr long MaxJpegMemory = 512L * 1024 * 1024;
// The columns decoded beside a part cut out of a picture: more than its
// colours' blocks reach.
constexpr int CropMargin = 16;
// The most scans a progressive JPEG may have: encoders write about ten, and
// a script refining every coefficient bit by bit a few hundred.
constexpr int MaxScans = 1000;
// What reading a scan costs for each block of 8 x 8 samples it covers, in
// samples (PictureInfo::work): even a scan that says nothing of a block
// (one run of end-of-band codes over the whole picture) costs that much.
constexpr qint64 ScanBlockWork = 2;
// The bytes handed to libjpeg at a time.
constexpr qsizetype SourcePiece = 64 * 1024;

// libjpeg's warnings for data it could not decode, whose pixels it made up:
// a segment of coded data ends early, a code is not in the table, a restart
// marker is lost (and the file ends early, which our source reports
// itself). Others (bytes to pass over before a
// marker, which phones write, an unknown version) lose nothing.
bool PixelsMadeUp(int Code)
{
    switch (Code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        return true;
    default:
        return false;
    }
}

// One decoding of the file, from its first byte. Every scan libjpeg reads
// adds its work to the picture's own, and a picture whose scans take it past
// MaxPageWork, or that has more than MaxScans of them, is refused as soon as
// libjpeg starts the scan that does it.
class JpegFile {
public:
    JpegFile(const QByteArray &Bytes, qint64 Work) : m_bytes(Bytes), m_work(Work)
    {
        m_jpeg.err = jpeg_std_error(&m_errors);
        m_errors.error_exit = OnError;
        m_errors.emit_message = OnMessage;
        m_errors.output_message = [](j_common_ptr) {};
        m_progress.progress_monitor = OnProgress;
        m_source.init_source = [](j_decompress_ptr) {};
        m_source.fill_input_buffer = FillInput;
        m_source.skip_input_data = SkipInput;
        m_source.resync_to_restart = jpeg_resync_to_restart;
        m_source.term_source = [](j_decompress_ptr) {};
        // The handlers find the file from the decoder (which keeps it when
        // it is created, and the error handler before).
        m_jpeg.client_data = this;
        Create();
        m_jpeg.progress = &m_progress;
    }
    ~JpegFile() { jpeg_destroy_decompress(&m_jpeg); }
    JpegFile(const JpegFile &) = delete;
    JpegFile &operator=(const JpegFile &) = delete;

    void ReadHeader()
    {
        if (setjmp(m_jump))
            Fail();
        m_jpeg.src = &m_source;
        jpeg_read_header(&m_jpeg, TRUE);
    }

    // Starts decoding at Eighths / 8 of the picture's size, as grey or RGB
    // (a CMYK picture as CMYK, which the caller turns to RGB).
    void Start(int Eighths)
    {
        if (setjmp(m_jump))
            Fail();
        m_jpeg.scale_num = unsigned(Eighths);
        m_jpeg.scale_denom = 8;
        switch (m_jpeg.jpeg_color_space) {
        case JCS_GRAYSCALE:
            m_jpeg.out_color_space = JCS_GRAYSCALE;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            m_jpeg.out_color_space = JCS_CMYK;
            break;
        default:
            m_jpeg.out_color_space = JCS_RGB;
            break;
        }
        jpeg_start_decompress(&m_jpeg);
        // A picture of several scans has been read through (to its end
        // marker, or ours); when the file lacked its own, every scan it
        // declares must have come.
        if (m_ended && jpeg_input_complete(&m_jpeg) && !EveryScanRead()) {
            m_jpeg.err->msg_code = JWRN_JPEG_EOF;
            Fail();
        }
    }

    // Rows hold only the columns from X, Width wide; libjpeg widens both to
    // whole blocks.
    void Crop(JDIMENSION &X, JDIMENSION &Width)
    {
        if (setjmp(m_jump))
            Fail();
        jpeg_crop_scanline(&m_jpeg, &X, &Width);
    }

    void Skip(JDIMENSION Rows)
    {
        if (setjmp(m_jump))
            Fail();
        SkipRows(&m_jpeg, Rows);
    }

    // False when no row came (the bytes in memory never run out, so it
    // does not happen).
    bool ReadRow(uchar *Row)
    {
        if (setjmp(m_jump))
            Fail();
        JSAMPROW rows[] = {Row};
        return jpeg_read_scanlines(&m_jpeg, rows, 1) == 1;
    }

    const jpeg_decompress_struct &operator*() const { return m_jpeg; }
    [[noreturn]] void Fail(const QString &Reason = {}) const
    {
        if (!Reason.isEmpty())
            throw LoadError(PictureError(Reason));
        if (m_tooMuchWork)
            throw LoadError(
                PictureTooLargeError(QSize(int(m_jpeg.image_width), int(m_jpeg.image_height)), m_scans - 1));
        const int code = m_jpeg.err->msg_code;
        if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)
            throw LoadError(PictureMemoryError());
        char message[JMSG_LENGTH_MAX] = {};
        m_jpeg.err->format_message(reinterpret_cast<j_common_ptr>(const_cast<jpeg_decompress_struct *>(&m_jpeg)),
                                   message);
        throw LoadError(PictureError(QString::fromUtf8(message)));
    }

private:
    void Create()
    {
        if (setjmp(m_jump))
            Fail();
        jpeg_create_decompress(&m_jpeg);
        m_jpeg.mem->max_memory_to_use = MaxJpegMemory;
    }

    // Skips the rows; out of the frame that sets the jump point, whose
    // variables must not change after it.
    static void SkipRows(j_decompress_ptr Jpeg, JDIMENSION Rows)
    {
        while (Rows > 0) {
            const JDIMENSION skipped = jpeg_skip_scanlines(Jpeg, Rows);
            if (skipped == 0)
                break;
            Rows -= skipped;
        }
    }

    // Every component has had its scans, and a progressive picture every
    // bit of every coefficient (libjpeg notes the last bit each has had).
    bool EveryScanRead() const
    {
        if (!m_jpeg.progressive_mode)
            return m_components == (1U << m_jpeg.num_components) - 1;
        for (int c = 0; c < m_jpeg.num_components; ++c)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (m_jpeg.coef_bits[c][k] != 0)
                    return false;
        return true;
    }

    static JpegFile &Of(j_common_ptr Jpeg) { return *static_cast<JpegFile *>(Jpeg->client_data); }
    static JpegFile &Of(j_decompress_ptr Jpeg) { return Of(reinterpret_cast<j_common_ptr>(Jpeg)); }
    // Errors, and warnings for pixels made up, jump back into the call
    // that failed. Pixels made up once the file has ended are for want of
    // its end.
    [[noreturn]] static void OnError(j_common_ptr Jpeg) { std::longjmp(Of(Jpeg).m_jump, 1); }
    static void OnMessage(j_common_ptr Jpeg, int Level)
    {
        if (Level < 0 && PixelsMadeUp(Jpeg->err->msg_code)) {
            if (Of(Jpeg).m_ended)
                Jpeg->err->msg_code = JWRN_JPEG_EOF;
            OnError(Jpeg);
        }
    }
    // The file's bytes a piece at a time, then an end marker; libjpeg
    // asking for more than that marker is reading past the end of the file.
    static boolean FillInput(j_decompress_ptr Jpeg)
    {
        JpegFile &file = Of(Jpeg);
        if (file.m_at < file.m_bytes.size()) {
            const qsizetype piece = std::min(SourcePiece, file.m_bytes.size() - file.m_at);
            file.m_source.next_input_byte = reinterpret_cast<const JOCTET *>(file.m_bytes.constData() + file.m_at);
            file.m_source.bytes_in_buffer = size_t(piece);
            file.m_at += piece;
            return TRUE;
        }
        if (!file.m_ended) {
            static const JOCTET end[] = {0xFF, JPEG_EOI};
            file.m_ended = true;
            file.m_source.next_input_byte = end;
            file.m_source.bytes_in_buffer = sizeof end;
            return TRUE;
        }
        Jpeg->err->msg_code = JWRN_JPEG_EOF;
        OnError(reinterpret_cast<j_common_ptr>(Jpeg));
    }
    static void SkipInput(j_decompress_ptr Jpeg, long Count)
    {
        JpegFile &file = Of(Jpeg);
        if (Count <= 0)
            return;
        if (size_t(Count) <= file.m_source.bytes_in_buffer) {
            file.m_source.next_input_byte += Count;
            file.m_source.bytes_in_buffer -= size_t(Count);
            return;
        }
        // Past the piece handed: on in the file (past the marker of our
        // own, the next read fails).
        const qsizetype rest = qsizetype(Count) - qsizetype(file.m_source.bytes_in_buffer);
        file.m_source.bytes_in_buffer = 0;
        if (!file.m_ended)
            file.m_at = std::min(file.m_bytes.size(), file.m_at + rest);
    }
    static void OnProgress(j_common_ptr Jpeg)
    {
        JpegFile &file = Of(Jpeg);
        const jpeg_decompress_struct &jpeg = file.m_jpeg;
        if (jpeg.input_scan_number == file.m_scan)
            return;
        file.m_scan = jpeg.input_scan_number;
        ++file.m_scans;
        for (int i = 0; i < jpeg.comps_in_scan; ++i)
            file.m_components |= 1U << jpeg.cur_comp_info[i]->component_index;
        for (int i = 0; i < jpeg.comps_in_scan; ++i)
            file.m_work += qint64(jpeg.cur_comp_info[i]->width_in_blocks) * jpeg.cur_comp_info[i]->height_in_blocks *
                           ScanBlockWork;
        if (file.m_scans > MaxScans || file.m_work > MaxPageWork) {
            file.m_tooMuchWork = true;
            OnError(Jpeg);
        }
    }

    const QByteArray &m_bytes;
    jpeg_error_mgr m_errors{};
    jpeg_progress_mgr m_progress{};
    jpeg_source_mgr m_source{};
    qsizetype m_at = 0;        // the next byte handed to libjpeg
    bool m_ended = false;      // the end marker of our own handed
    unsigned m_components = 0; // a bit for each component a scan has held
    std::jmp_buf m_jump{};
    jpeg_decompress_struct m_jpeg{};
    qint64 m_work;   // of the picture's rows, and of the scans read
    int m_scan = 0;  // libjpeg's number of the scan read last
    int m_scans = 0; // the scans read
    bool m_tooMuchWork = false;
};

// A decoded CMYK row as RGB, as Adobe's programs store CMYK JPEGs (the ink
// inverted) and as Qt reads them.
const uchar *CmykToRgb(const uchar *Row, int Width, std::vector<uchar> &Out)
{
    for (int x = 0; x < Width; ++x) {
        const uchar *pixel = Row + size_t(x) * 4;
        const int k = pixel[3];
        for (int c = 0; c < 3; ++c)
            Out[size_t(x) * 3 + size_t(c)] = uchar(k * pixel[c] / 255);
    }
    return Out.data();
}

class JpegReader : public PictureReader {
public:
    explicit JpegReader(const QByteArray &Bytes) : m_bytes(Bytes)
    {
        JpegFile file(m_bytes, 0);
        file.ReadHeader();
        m_info.size = QSize(int((*file).image_width), int((*file).image_height));
        if (m_info.size.isEmpty())
            file.Fail(QStringLiteral("ImageWidth, ImageHeight"));
        // Its rows; the work of its scans is counted as libjpeg reads them
        // (a JPEG is drawn shrunk by libjpeg, at the cost of its coded
        // blocks rather than of its pixels).
        m_info.work = DecodeWork(0, m_info.size.height());
        if ((*file).X_density > 0 && (*file).Y_density > 0) {
            if ((*file).density_unit == 1)
                m_info.dotsPerInch = QSizeF((*file).X_density, (*file).Y_density);
            else if ((*file).density_unit == 2)
                m_info.dotsPerInch = QSizeF((*file).X_density * 2.54, (*file).Y_density * 2.54);
        }
        // The orientation of a photo (its EXIF data), as Qt reads it.
        QBuffer buffer;
        buffer.setData(m_bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        m_info.turn = reader.transformation();
    }

    int PageCount() const override { return 1; }
    PictureInfo Info(int) const override { return m_info; }

    void ReadBands(int, QRect Source, QSize Size, int BandRows, const BandSink &Take) const override
    {
        JpegFile file(m_bytes, m_info.work);
        file.ReadHeader();
        // The fewest eighths of the picture that give the part at least
        // twice the pixels drawn each way (or all it has), so that each
        // pixel drawn is a mean of several decoded.
        const auto atLeast = [](qint64 Drawn, qint64 Stored) { return int((16 * Drawn + Stored - 1) / Stored); };
        const int eighths =
            std::clamp(std::max(atLeast(Size.width(), Source.width()), atLeast(Size.height(), Source.height())), 1, 8);
        file.Start(eighths);
        // The part in the picture as decoded: each decoded pixel stands for
        // 8 / eighths stored ones (the last of a row or a column for fewer,
        // where the picture ends inside a block).
        const QRectF span(QPointF(Source.topLeft()) * eighths / 8.0, QSizeF(Source.size()) * eighths / 8.0);
        const qint64 decodedWidth = (*file).output_width;
        const QRect part = span.toAlignedRect() & QRect(0, 0, int(decodedWidth), int((*file).output_height));
        // The columns decoded: the part's, with a margin, since libjpeg
        // draws a column at the edge of what it decodes from the colours
        // of one side only.
        const int first = std::max(0, part.left() - CropMargin);
        const int end = int(std::min<qint64>(decodedWidth, part.right() + 1 + CropMargin));
        JDIMENSION left = JDIMENSION(first);
        JDIMENSION columns = JDIMENSION(end - first);
        if (columns < decodedWidth)
            file.Crop(left, columns);
        else
            left = 0;
        const bool cmyk = (*file).out_color_space == JCS_CMYK;
        const int components = (*file).output_components;
        RowScaler scaler(part.translated(-int(left), 0), Size, cmyk ? 3 : components, BandRows, Take,
                         span.translated(-double(left), 0));
        file.Skip(JDIMENSION(part.top()));
        std::vector<uchar> row(size_t(columns) * size_t(components));
        std::vector<uchar> rgb(cmyk ? size_t(columns) * 3 : 0);
        for (int y = part.top(); y <= part.bottom(); ++y) {
            if (!file.ReadRow(row.data()))
                file.Fail(QStringLiteral("JPEG"));
            scaler.AddRow(y, cmyk ? CmykToRgb(row.data(), int(columns), rgb) : row.data());
        }
        scaler.Finish();
    }

private:
    QByteArray m_bytes;
    PictureInfo m_info;
};

} // namespace

std::unique_ptr<PictureReader> OpenJpegReader(const QByteArray &Bytes)
{
    return std::make_unique<JpegReader>(Bytes);
}

} // namespace harkel::docviewer
