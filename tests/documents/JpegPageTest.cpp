// JPEG pages: what decoding one costs (the work counted from what the file
// declares as it is opened, and as libjpeg decodes it), and photos that
// lack their end marker. The JPEGs are written here by libjpeg's own
// encoder, in every kind of scan it writes.

#include "AttachSamples.h"
#include "TempDir.h"

#include "docviewer/DocumentPrinter.h"
#include "docviewer/PageSource.h"
#include "docviewer/PictureReader.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

using namespace harkel;
using namespace harkel::docviewer;
using namespace harkel::test;

namespace {

// One scan of a progressive script: the components (all of them, or the
// one given), its band of coefficients and its bits.
struct ScanOf {
    int component = -1; // -1: every component, interleaved
    int ss = 0, se = 0, ah = 0, al = 0;
};

// How a JPEG is written.
struct JpegShape {
    QSize size;
    bool colour = false;
    int lumaSampling = 2; // of a colour picture, each way: 2 halves the chroma (4:2:0), 1 keeps it (4:4:4)
    bool progressive = false;
    bool arithmetic = false;
    int restartRows = 0;         // a restart marker every so many rows of blocks
    QList<ScanOf> scans = {};    // a script of its own; else libjpeg's
    bool componentScans = false; // sequential, each component in a scan of its own
    bool plain = false;          // of one shade: no coefficient but the first of a block
};

// A photo's kind of detail (or one shade): gradients, edges and fine texture, so that
// every coefficient of many blocks is coded.
void PhotoRow(const JpegShape &Shape, int Y, uchar *Row)
{
    const int channels = Shape.colour ? 3 : 1;
    if (Shape.plain) {
        std::fill(Row, Row + Shape.size.width() * channels, uchar(128));
        return;
    }
    for (int x = 0; x < Shape.size.width(); ++x) {
        const unsigned hash = unsigned(x * 7919 + Y * 104729) * 2654435761U;
        for (int c = 0; c < channels; ++c) {
            int v =
                (x * (c + 1) * 255 / std::max(1, Shape.size.width()) + Y * 255 / std::max(1, Shape.size.height())) / 2;
            if ((x / 13 + Y / 9) % 5 == c)
                v = 255 - v;
            v += int((hash >> (8 * c)) & 31) - 16;
            Row[x * channels + c] = uchar(std::clamp(v, 0, 255));
        }
    }
}

// Sets the compressor's scans, sampling, coding and restart interval.
void Shape(jpeg_compress_struct &Jpeg, const JpegShape &Shape, std::vector<jpeg_scan_info> &Scans)
{
    if (Shape.colour) {
        Jpeg.comp_info[0].h_samp_factor = Shape.lumaSampling;
        Jpeg.comp_info[0].v_samp_factor = Shape.lumaSampling;
    }
    Jpeg.arith_code = Shape.arithmetic ? TRUE : FALSE;
    Jpeg.optimize_coding = Shape.arithmetic ? FALSE : TRUE;
    Jpeg.restart_in_rows = Shape.restartRows;
    if (Shape.progressive)
        jpeg_simple_progression(&Jpeg);
    QList<ScanOf> scans = Shape.scans;
    if (Shape.componentScans)
        for (int c = 0; c < Jpeg.num_components; ++c)
            scans.append({c, 0, 63, 0, 0});
    if (scans.isEmpty())
        return;
    Scans.clear();
    for (const ScanOf &s : scans) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = s.component < 0 ? Jpeg.num_components : 1;
        for (int i = 0; i < scan.comps_in_scan; ++i)
            scan.component_index[i] = s.component < 0 ? i : s.component;
        scan.Ss = s.ss;
        scan.Se = s.se;
        scan.Ah = s.ah;
        scan.Al = s.al;
        Scans.push_back(scan);
    }
    Jpeg.scan_info = Scans.data();
    Jpeg.num_scans = int(Scans.size());
}

QByteArray Finish(jpeg_compress_struct &Jpeg, unsigned char *&Buffer, const unsigned long &Size)
{
    jpeg_finish_compress(&Jpeg);
    const QByteArray bytes(reinterpret_cast<const char *>(Buffer), qsizetype(Size));
    jpeg_destroy_compress(&Jpeg);
    std::free(Buffer);
    return bytes;
}

// A JPEG of the shape written a row at a time from its pixels (a photo's,
// or one shade).
QByteArray PhotoJpeg(const JpegShape &S, int Quality = 90)
{
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_mem_dest(&jpeg, &buffer, &size);
    jpeg.image_width = JDIMENSION(S.size.width());
    jpeg.image_height = JDIMENSION(S.size.height());
    jpeg.input_components = S.colour ? 3 : 1;
    jpeg.in_color_space = S.colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, Quality, TRUE);
    std::vector<jpeg_scan_info> scans;
    Shape(jpeg, S, scans);
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<uchar> row(size_t(S.size.width()) * (S.colour ? 3 : 1));
    for (int y = 0; y < S.size.height(); ++y) {
        PhotoRow(S, y, row.data());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    return Finish(jpeg, buffer, size);
}

// The page drawn whole at its size, as the printer draws it: a band at a
// time onto the painter.
QImage Printed(const PageSource &Source)
{
    const QSize pixels = Source.PagePixels(0);
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    Source.DrawPage(0, pixels, painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    return image;
}

// The message loading the bytes fails with; empty when they load.
QString LoadFailure(const QByteArray &Bytes)
{
    try {
        LoadPageSource(Bytes);
    } catch (const LoadError &e) {
        return e.message();
    }
    return {};
}

// Prints the bytes to the PDF file; the message it fails with, empty when
// it prints.
QString PrintFailure(const QByteArray &Bytes, const QString &File)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(File);
    try {
        DocumentPrinter().Print(Bytes, printer, QString());
    } catch (const Error &e) {
        return e.message();
    }
    return {};
}

} // namespace

// A photo whose end marker is lost (the last two bytes of the file) holds
// every coded bit of its picture: it shows, and prints, exactly as the
// sound photo, whatever its kind. Its scans cut, or a scan of a
// progressive picture (or of one component) left out with the marker, it
// is refused as a file that ends early, and is not printed.
TEST(JpegPageTest, APhotoWithoutItsEndMarkerShowsAsTheSoundOne)
{
    const QSize size(328, 248); // not whole blocks either way
    const struct {
        const char *name;
        JpegShape shape;
    } kinds[] = {
        {"baseline colour", {.size = size, .colour = true}},
        {"baseline grey", {.size = size}},
        {"baseline colour, full chroma", {.size = size, .colour = true, .lumaSampling = 1}},
        {"progressive colour", {.size = size, .colour = true, .progressive = true}},
        {"progressive grey", {.size = size, .progressive = true}},
        {"restart interval colour", {.size = size, .colour = true, .restartRows = 1}},
        {"restart interval grey", {.size = size, .restartRows = 2}},
        {"progressive with restart interval", {.size = size, .colour = true, .progressive = true, .restartRows = 1}},
        {"arithmetic colour", {.size = size, .colour = true, .arithmetic = true}},
        {"arithmetic progressive grey", {.size = size, .progressive = true, .arithmetic = true}},
        {"each component in a scan", {.size = size, .colour = true, .lumaSampling = 1, .componentScans = true}},
    };
    TempDir dir;
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        const QByteArray sound = PhotoJpeg(k.shape);
        ASSERT_TRUE(sound.endsWith(QByteArray("\xFF\xD9", 2)));
        const QByteArray cut = sound.left(sound.size() - 2);
        ASSERT_EQ(LoadFailure(cut), QString());
        const std::unique_ptr<PageSource> shown = LoadPageSource(cut);
        const std::unique_ptr<PageSource> original = LoadPageSource(sound);
        for (const QSize at : {size, size / 3}) {
            EXPECT_EQ(shown->Render(0, at), original->Render(0, at)) << at.width();
        }
        EXPECT_EQ(Printed(*shown), Printed(*original));
        EXPECT_EQ(PrintFailure(cut, file), QString());
        EXPECT_TRUE(QFileInfo::exists(file));
        QFile::remove(file);
    }

    // Without the last scan (a progressive picture's last bits; a
    // component): cut where it begins.
    const auto lastScan = [](const QByteArray &Jpeg) { return Jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2)); };
    const QByteArray progressive = PhotoJpeg({.size = size, .colour = true, .progressive = true});
    const QByteArray components = PhotoJpeg({.size = size, .colour = true, .lumaSampling = 1, .componentScans = true});
    const QByteArray grey = PhotoJpeg({.size = size});
    const struct {
        const char *name;
        QByteArray bytes;
    } refused[] = {
        {"progressive without its last scan", progressive.left(lastScan(progressive))},
        {"a component's scan left out", components.left(lastScan(components))},
        {"progressive cut in its last scan", progressive.left(lastScan(progressive) + 40)},
        {"grey cut in its middle", grey.left(grey.size() / 2)},
    };
    const QString reason = PictureError(QStringLiteral("Premature end of JPEG file"));
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadFailure(c.bytes), reason);
        EXPECT_EQ(PrintFailure(c.bytes, file), reason);
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

namespace {

// The JPEG with its frame declaring the size instead of its own: the
// smallest file of a picture that size, whose coded data is that of the
// smaller one.
QByteArray Declaring(QByteArray Jpeg, QSize Size)
{
    for (qsizetype at = 2; at + 9 < Jpeg.size();) {
        const auto marker = uchar(Jpeg.at(at + 1));
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            Jpeg[at + 5] = char(Size.height() >> 8);
            Jpeg[at + 6] = char(Size.height() & 0xFF);
            Jpeg[at + 7] = char(Size.width() >> 8);
            Jpeg[at + 8] = char(Size.width() & 0xFF);
            return Jpeg;
        }
        at += 2 + (uchar(Jpeg.at(at + 2)) << 8 | uchar(Jpeg.at(at + 3)));
    }
    return {};
}

// A progressive script that refines each AC coefficient alone, bit by bit
// from the bit given: 1 + 63 * (1 + Bits) scans.
QList<ScanOf> RefiningScript(int Bits)
{
    QList<ScanOf> scans{{-1, 0, 0, 0, 0}};
    for (int k = 1; k < 64; ++k) {
        scans.append({0, k, k, 0, Bits});
        for (int bit = Bits; bit > 0; --bit)
            scans.append({0, k, k, bit, bit - 1});
    }
    return scans;
}

} // namespace

// Every kind of JPEG scan (sequential or progressive, a first scan or a
// refinement, Huffman or arithmetic coding, grey or colour, its chroma
// halved or not), in its smallest file: one of a shade or a photo's
// detail. The work a decoding counts as libjpeg does it stays within the
// bound and within the work the reader promised when it opened the file,
// drawn small (as the viewer opens and draws it) or at its own size (as it
// prints); a file that declares more than the bound is refused as it is
// opened, whatever its bytes, the scans that fit named when they pass it.
TEST(JpegPageTest, TheWorkOfEveryKindOfScanIsCountedAsLibjpegDoesIt)
{
    const QSize small(1000, 750);
    const QSize grey8000(8000, 8000);
    const QList<ScanOf> dcAcRefined{
        {-1, 0, 0, 0, 1}, {0, 1, 63, 0, 2}, {0, 1, 63, 2, 1}, {-1, 0, 0, 1, 0}, {0, 1, 63, 1, 0}};
    const struct {
        const char *name;
        QByteArray bytes;
        QSize refused = {}; // of the picture refused as too large; empty when it shows
        int scans = 0;      // the most scans the reason may name as fitting (0: it names none)
    } cases[] = {
        {"baseline grey", PhotoJpeg({.size = small})},
        {"baseline colour 4:2:0", PhotoJpeg({.size = small, .colour = true})},
        {"baseline colour 4:4:4, one shade",
         PhotoJpeg({.size = small, .colour = true, .lumaSampling = 1, .plain = true})},
        {"baseline, a scan each component", PhotoJpeg({.size = small, .colour = true, .componentScans = true})},
        {"baseline with restart markers", PhotoJpeg({.size = small, .colour = true, .restartRows = 1})},
        {"arithmetic grey", PhotoJpeg({.size = small, .arithmetic = true})},
        {"arithmetic colour 4:4:4", PhotoJpeg({.size = small, .colour = true, .lumaSampling = 1, .arithmetic = true})},
        {"progressive grey", PhotoJpeg({.size = small, .progressive = true})},
        {"progressive colour", PhotoJpeg({.size = small, .colour = true, .progressive = true})},
        {"progressive, refined", PhotoJpeg({.size = small, .progressive = true, .scans = dcAcRefined})},
        {"progressive, each coefficient refined bit by bit",
         PhotoJpeg({.size = small, .progressive = true, .scans = RefiningScript(3)})},
        {"arithmetic progressive colour",
         PhotoJpeg({.size = small, .colour = true, .progressive = true, .arithmetic = true})},
        {"arithmetic progressive, refined",
         PhotoJpeg({.size = small, .progressive = true, .arithmetic = true, .scans = dcAcRefined})},
        // Pictures of one shade whose coded data is a few bytes for any size.
        {"arithmetic baseline 65500 x 65500, 4:4:4",
         Declaring(
             PhotoJpeg({.size = QSize(64, 64), .colour = true, .lumaSampling = 1, .arithmetic = true, .plain = true}),
             QSize(65500, 65500)),
         QSize(65500, 65500)},
        {"progressive 8000 x 8000 of 253 scans, each coefficient refined",
         Declaring(PhotoJpeg({.size = QSize(64, 64), .progressive = true, .scans = RefiningScript(3), .plain = true}),
                   grey8000),
         grey8000, 252},
        {"arithmetic progressive 8000 x 8000 of 253 scans",
         Declaring(PhotoJpeg({.size = QSize(64, 64),
                              .progressive = true,
                              .arithmetic = true,
                              .scans = RefiningScript(3),
                              .plain = true}),
                   grey8000),
         grey8000, 252},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        std::unique_ptr<PictureReader> reader;
        QString refused;
        try {
            reader = OpenJpegReader(c.bytes);
        } catch (const LoadError &e) {
            refused = e.message();
        }
        if (!c.refused.isEmpty()) {
            ASSERT_FALSE(reader) << "opened";
            bool named = refused == PictureTooLargeError(c.refused);
            for (int scans = 1; scans <= c.scans; ++scans)
                named = named || refused == PictureTooLargeError(c.refused, scans);
            EXPECT_TRUE(named) << refused.toStdString();
            continue;
        }
        ASSERT_TRUE(reader) << refused.toStdString();
        const PictureInfo info = reader->Info(0);
        EXPECT_LE(info.work, MaxPageWork);
        const QRect whole(QPoint(0, 0), info.size);
        for (const QSize drawn : {QSize(64, 48), info.size / 3, info.size}) {
            SCOPED_TRACE(drawn.width());
            const QImage image = reader->Read(0, whole, drawn);
            EXPECT_EQ(image.size(), drawn);
            EXPECT_GT(reader->LastWork(), 0);
            EXPECT_LE(reader->LastWork(), info.work);
        }
    }
}
