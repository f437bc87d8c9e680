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
#include <cstring>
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

// The work of decoding a JPEG, in the units of PictureInfo::work, as
// libjpeg does it, measured on pictures larger than the processor's caches
// (a progressive picture's coefficients held whole are read and written by
// every scan): every scan reads every block of 8 x 8 samples it covers, at
// a cost that depends on the kind of scan (measured on the blocks that cost
// the most for the fewest bytes: runs of end-of-band codes, or a block's
// last coefficient alone), and every byte of coded data costs as much as
// the densest blocks take a byte; the frame's blocks are made into pixels
// once more (a progressive picture's smoothed while its coefficients are
// coarse), and each row decoded costs its samples.
//
// A block of a scan of a sequential picture, each way of coding.
constexpr qint64 SequentialHuffmanWork = 3;
constexpr qint64 SequentialArithmeticWork = 70;
// A block of a progressive picture's scan: of its DC coefficient, first or
// refined; of a band of AC coefficients, first or refined, for the block
// and, in quarters, for each coefficient of the band.
struct ProgressiveWork {
    qint64 dcFirst, dcRefine, acFirst, acFirstQuarters, acRefine, acRefineQuarters;
};
constexpr ProgressiveWork HuffmanScanWork{11, 3, 2, 0, 10, 1};
constexpr ProgressiveWork ArithmeticScanWork{11, 3, 3, 4, 10, 8};
// A byte of coded data: of a sequential picture, of a progressive one (in
// which a byte may end the bands of many blocks), arithmetic-coded.
constexpr qint64 SequentialByteWork = 4;
constexpr qint64 ProgressiveByteWork = 14;
constexpr qint64 ArithmeticByteWork = 80;
// A block of the frame, made into pixels.
constexpr qint64 SequentialBlockWork = 4;
constexpr qint64 ProgressiveBlockWork = 40;

// A scan as libjpeg reads it.
struct ScanShape {
    qint64 blocks = 0; // that it covers
    int ss = 0, se = 63, ah = 0;
};

qint64 ScanWork(const jpeg_decompress_struct &Jpeg, const ScanShape &Scan)
{
    qint64 perBlock = 0;
    if (!Jpeg.progressive_mode) {
        perBlock = Jpeg.arith_code ? SequentialArithmeticWork : SequentialHuffmanWork;
    } else {
        const ProgressiveWork &work = Jpeg.arith_code ? ArithmeticScanWork : HuffmanScanWork;
        const qint64 band = std::clamp(Scan.se - Scan.ss + 1, 1, DCTSIZE2);
        if (Scan.ss == 0)
            perBlock = Scan.ah == 0 ? work.dcFirst : work.dcRefine;
        else if (Scan.ah == 0)
            perBlock = work.acFirst + (work.acFirstQuarters * band + 3) / 4;
        else
            perBlock = work.acRefine + (work.acRefineQuarters * band + 3) / 4;
    }
    return Scan.blocks * perBlock;
}

qint64 ByteWork(const jpeg_decompress_struct &Jpeg)
{
    if (Jpeg.arith_code)
        return ArithmeticByteWork;
    return Jpeg.progressive_mode ? ProgressiveByteWork : SequentialByteWork;
}

// The frame's blocks made into pixels.
qint64 FrameWork(const jpeg_decompress_struct &Jpeg)
{
    qint64 blocks = 0;
    for (int c = 0; c < Jpeg.num_components; ++c)
        blocks += qint64(Jpeg.comp_info[c].width_in_blocks) * Jpeg.comp_info[c].height_in_blocks;
    return blocks * (Jpeg.progressive_mode ? ProgressiveBlockWork : SequentialBlockWork);
}

// The samples libjpeg gives for a pixel decoded.
int OutputComponents(const jpeg_decompress_struct &Jpeg)
{
    switch (Jpeg.jpeg_color_space) {
    case JCS_GRAYSCALE:
        return 1;
    case JCS_CMYK:
    case JCS_YCCK:
        return 4;
    default:
        return 3;
    }
}

// The scans the file declares, read from their headers without decoding
// them (the coded data after each passed over up to the next marker, as
// libjpeg finds it), with the decoder's frame, read by libjpeg, for the
// components' blocks. Stops at the end marker, or where the bytes no
// longer hold a marker segment, or past MaxScans.
QList<ScanShape> DeclaredScans(const QByteArray &Bytes, const jpeg_decompress_struct &Jpeg)
{
    const auto byte = [&](qsizetype At) { return At < Bytes.size() ? uchar(Bytes.at(At)) : 0; };
    const auto length = [&](qsizetype At) { return qsizetype(byte(At) << 8 | byte(At + 1)); };
    QList<ScanShape> scans;
    qsizetype at = 2;
    while (at + 1 < Bytes.size()) {
        if (byte(at) != 0xFF) {
            ++at; // libjpeg passes over bytes before a marker
            continue;
        }
        const uchar marker = byte(at + 1);
        if (marker == 0xFF) {
            ++at; // fill bytes
            continue;
        }
        if (marker == JPEG_EOI)
            break;
        if (marker == 0x01 || (marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7)) {
            at += 2;
            continue;
        }
        if (at + 4 > Bytes.size())
            break;
        const qsizetype segment = length(at + 2);
        if (segment < 2 || at + 2 + segment > Bytes.size())
            break;
        if (marker == 0xDA) {
            // Ns, then (component id, tables) for each, then Ss, Se, Ah/Al.
            const int count = byte(at + 4);
            ScanShape scan;
            if (count == 1) {
                // (The largest of the components of that id.)
                for (int c = 0; c < Jpeg.num_components; ++c)
                    if (Jpeg.comp_info[c].component_id == byte(at + 5))
                        scan.blocks = std::max(scan.blocks, qint64(Jpeg.comp_info[c].width_in_blocks) *
                                                                Jpeg.comp_info[c].height_in_blocks);
            } else {
                qint64 perUnit = 0;
                for (int i = 0; i < count; ++i)
                    for (int c = 0; c < Jpeg.num_components; ++c)
                        if (Jpeg.comp_info[c].component_id == byte(at + 5 + 2 * i))
                            perUnit += qint64(Jpeg.comp_info[c].h_samp_factor) * Jpeg.comp_info[c].v_samp_factor;
                const qint64 unitWidth = qint64(Jpeg.max_h_samp_factor) * DCTSIZE;
                const qint64 unitHeight = qint64(Jpeg.max_v_samp_factor) * DCTSIZE;
                scan.blocks = (Jpeg.image_width + unitWidth - 1) / unitWidth *
                              ((Jpeg.image_height + unitHeight - 1) / unitHeight) * perUnit;
            }
            const qsizetype bands = at + 5 + 2 * count;
            scan.ss = byte(bands);
            scan.se = byte(bands + 1);
            scan.ah = byte(bands + 2) >> 4;
            scans.append(scan);
            if (scans.size() > MaxScans)
                break;
            // The coded data: up to a marker other than a restart marker
            // (0xFF 0 is a 0xFF of the data).
            at += 2 + segment;
            for (;;) {
                const auto *data = reinterpret_cast<const uchar *>(Bytes.constData());
                const void *mark =
                    at < Bytes.size() ? std::memchr(data + at, 0xFF, size_t(Bytes.size() - at)) : nullptr;
                at = mark ? static_cast<const uchar *>(mark) - data : Bytes.size();
                const uchar next = byte(at + 1);
                if (at + 1 >= Bytes.size() || (next != 0 && next != 0xFF && (next < JPEG_RST0 || next > JPEG_RST0 + 7)))
                    break;
                ++at;
            }
            continue;
        }
        at += 2 + segment;
    }
    return scans;
}

// The bytes handed to libjpeg at a time.
constexpr qsizetype SourcePiece = 64 * 1024;

// libjpeg's warnings for data it could not decode, whose pixels it made up:
// a segment of coded data ends early, a code is not in the table, a restart
// marker is lost (and the file ends early, which our source reports
// itself). Others (bytes to pass over before a marker, which phones write,
// an unknown version) lose nothing.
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

// One decoding of the file, from its first byte. The work libjpeg does is
// counted on the meter as it does it (the frame's blocks as it starts, each
// scan as it begins, the bytes as it takes them, each row as it gives it),
// and the decoding is stopped once the count passes the bound, or the scans
// pass MaxScans.
class JpegFile {
public:
    explicit JpegFile(const QByteArray &Bytes, WorkMeter *Meter = nullptr) : m_bytes(Bytes), m_meter(Meter)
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
        Spend(reinterpret_cast<j_common_ptr>(&m_jpeg), FrameWork(m_jpeg));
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
        if (jpeg_read_scanlines(&m_jpeg, rows, 1) != 1)
            return false;
        Spend(reinterpret_cast<j_common_ptr>(&m_jpeg),
              DecodeWork(qint64(m_jpeg.output_width) * m_jpeg.output_components, 1));
        return true;
    }

    const jpeg_decompress_struct &operator*() const { return m_jpeg; }
    [[noreturn]] void Fail(const QString &Reason = {}) const
    {
        if (!Reason.isEmpty())
            throw LoadError(PictureError(Reason));
        if (m_tooMuchWork)
            throw LoadError(PictureTooLargeError(QSize(int(m_jpeg.image_width), int(m_jpeg.image_height)),
                                                 std::max(0, m_scans - 1)));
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
            Spend(reinterpret_cast<j_common_ptr>(Jpeg), piece * ByteWork(*Jpeg));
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
    // Counts the work; past the bound (or past MaxScans), stops the
    // decoding.
    static void Spend(j_common_ptr Jpeg, qint64 Work)
    {
        JpegFile &file = Of(Jpeg);
        if (file.m_meter)
            file.m_meter->Add(Work);
        if (file.m_scans > MaxScans || (file.m_meter && file.m_meter->Over())) {
            file.m_tooMuchWork = true;
            OnError(Jpeg);
        }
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
        Spend(Jpeg, ScanWork(jpeg, {qint64(jpeg.MCUs_per_row) * jpeg.MCU_rows_in_scan * jpeg.blocks_in_MCU, jpeg.Ss,
                                    jpeg.Se, jpeg.Ah}));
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
    WorkMeter *m_meter; // none: the work is not counted
    int m_scan = 0;     // libjpeg's number of the scan read last
    int m_scans = 0;    // the scans read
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
        JpegFile file(m_bytes);
        file.ReadHeader();
        m_info.size = QSize(int((*file).image_width), int((*file).image_height));
        if (m_info.size.isEmpty())
            file.Fail(QStringLiteral("ImageWidth, ImageHeight"));
        m_info.work = MostWork(*file);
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

    // The most work one decoding may take: every scan the file declares,
    // every byte, the frame, and the picture decoded whole at its full
    // size (as a printer may ask). Past MaxPageWork, or past MaxScans, the
    // picture is refused, naming the scans that fit within the bound when
    // it is they that pass it.
    qint64 MostWork(const jpeg_decompress_struct &Jpeg) const
    {
        const QList<ScanShape> scans = DeclaredScans(m_bytes, Jpeg);
        if (scans.size() > MaxScans)
            throw LoadError(PictureTooLargeError(m_info.size, MaxScans));
        const qint64 height = m_info.size.height();
        qint64 work = FrameWork(Jpeg) + qint64(m_bytes.size()) * ByteWork(Jpeg) +
                      DecodeWork(qint64(m_info.size.width()) * height * OutputComponents(Jpeg), height);
        if (work > MaxPageWork)
            throw LoadError(PictureTooLargeError(m_info.size));
        for (qsizetype i = 0; i < scans.size(); ++i) {
            work += ScanWork(Jpeg, scans.at(i));
            if (work > MaxPageWork)
                throw LoadError(PictureTooLargeError(m_info.size, int(i)));
        }
        return work;
    }

    int PageCount() const override { return 1; }
    PictureInfo Info(int) const override { return m_info; }

    void ReadBands(int, QRect Source, QSize Size, int BandRows, const BandSink &Take) const override
    {
        WorkMeter meter(m_info.size, WorkReport());
        JpegFile file(m_bytes, &meter);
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
