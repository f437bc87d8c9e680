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
};

// A photo's kind of detail: gradients, edges and fine texture, so that
// every coefficient of many blocks is coded.
void PhotoRow(const JpegShape &Shape, int Y, uchar *Row)
{
    const int channels = Shape.colour ? 3 : 1;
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
