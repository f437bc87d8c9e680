// The document viewer and printer: kinds told by their first bytes, pages,
// navigation and zoom of every kind, damaged bytes refused, and printing at
// each page's own size, read back from a PDF printer's file.

#include "AttachSamples.h"
#include "PdfImages.h"
#include "TempDir.h"

#include "docviewer/DocumentKind.h"
#include "docviewer/DocumentPrinter.h"
#include "docviewer/DocumentViewer.h"
#include "docviewer/PageSource.h"
#include "docviewer/PictureReader.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtEndian>

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <limits>
#include <stdexcept>

using namespace harkel;
using namespace harkel::docviewer;
using namespace harkel::test;

namespace {

struct Sample {
    const char *name;
    std::function<QByteArray()> bytes;
    DocumentKind kind;
    int pages;
};

const QSizeF A4 = QPageSize(QPageSize::A4).size(QPageSize::Point);

const Sample Samples[] = {
    {"pdf", [] { return SamplePdf(4); }, DocumentKind::Pdf, 4},
    {"png", [] { return SampleImage(QSize(300, 200), "PNG"); }, DocumentKind::Png, 1},
    {"jpeg", [] { return SampleImage(QSize(200, 300), "JPEG"); }, DocumentKind::Jpeg, 1},
    {"tiff",
     [] {
         return SampleTiff({QSize(120, 160), QSize(160, 120), QSize(80, 80)});
     },
     DocumentKind::Tiff, 3},
};

class DocViewerSample : public ::testing::TestWithParam<Sample> {};

TEST_P(DocViewerSample, ShowsEveryPageAndZooms)
{
    const Sample &sample = GetParam();
    const QByteArray bytes = sample.bytes();
    EXPECT_EQ(DetectDocumentKind(bytes), sample.kind);

    DocumentViewer viewer;
    viewer.resize(600, 700);
    viewer.show();
    QSignalSpy pages(&viewer, &DocumentViewer::PageChanged);
    viewer.Load(bytes);
    ASSERT_TRUE(viewer.IsLoaded());
    EXPECT_EQ(viewer.PageCount(), sample.pages);
    EXPECT_EQ(viewer.CurrentPage(), 0);

    // Navigation stays within the document.
    viewer.PreviousPage();
    EXPECT_EQ(viewer.CurrentPage(), 0);
    viewer.LastPage();
    EXPECT_EQ(viewer.CurrentPage(), sample.pages - 1);
    viewer.NextPage();
    EXPECT_EQ(viewer.CurrentPage(), sample.pages - 1);
    viewer.GoToPage(sample.pages);
    EXPECT_EQ(viewer.CurrentPage(), sample.pages - 1);
    viewer.FirstPage();
    viewer.NextPage();
    EXPECT_EQ(viewer.CurrentPage(), std::min(1, sample.pages - 1));
    viewer.GoToPage(sample.pages - 1);
    EXPECT_EQ(viewer.CurrentPage(), sample.pages - 1);
    EXPECT_EQ(pages.last().at(0).toInt(), sample.pages - 1);

    // Zoom: whole page fits the window, page width fills its width, actual
    // size and typed percentages (kept within the range), steps in and out.
    QWidget *page = viewer.widget();
    const QSize view = viewer.maximumViewportSize();
    viewer.WholePage();
    EXPECT_LE(page->width(), view.width());
    EXPECT_LE(page->height(), view.height());
    EXPECT_TRUE(page->width() > view.width() * 0.8 || page->height() > view.height() * 0.8);
    viewer.PageWidth();
    EXPECT_LE(page->width(), view.width());
    EXPECT_GT(page->width(), view.width() * 0.8);
    viewer.ActualSize();
    EXPECT_EQ(viewer.ZoomPercent(), 100);
    const QSize actual = page->size();
    viewer.SetZoomPercent(250);
    EXPECT_EQ(viewer.ZoomPercent(), 250);
    EXPECT_NEAR(page->width(), actual.width() * 2.5, 2);
    viewer.ZoomIn();
    EXPECT_EQ(viewer.ZoomPercent(), 300);
    viewer.ZoomOut();
    viewer.ZoomOut();
    EXPECT_EQ(viewer.ZoomPercent(), 150);
    EXPECT_FALSE(page->grab().isNull());
    viewer.SetZoomPercent(3);
    EXPECT_EQ(viewer.ZoomPercent(), DocumentViewer::MinZoomPercent);
    viewer.SetZoomPercent(100000);
    EXPECT_EQ(viewer.ZoomPercent(), DocumentViewer::MaxZoomPercent);

    viewer.Close();
    EXPECT_FALSE(viewer.IsLoaded());
    EXPECT_EQ(viewer.PageCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DocViewerSample, ::testing::ValuesIn(Samples),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DocViewerTest, TellsTheKindFromTheBytesNotTheName)
{
    EXPECT_EQ(DetectDocumentKind(QByteArray("MM\0*\0\0\0\x08", 8)), DocumentKind::Tiff);
    EXPECT_EQ(DetectDocumentKind(QByteArray("GIF89a")), DocumentKind::Unknown);
    EXPECT_EQ(DetectDocumentKind(QByteArray()), DocumentKind::Unknown);
}

// A grey PNG's header, for the size, and the start of its pixels.
QByteArray PngHeader(QSize Size)
{
    QByteArray header(13, '\0');
    qToBigEndian(quint32(Size.width()), header.data());
    qToBigEndian(quint32(Size.height()), header.data() + 4);
    header[8] = 8; // bits a sample; grey, no interlacing
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", QByteArray(16, '\0'));
}

TEST(DocViewerTest, DamagedBytesAreALoadFailureAndShowNothing)
{
    const QByteArray pdf = SamplePdf(2);
    const QByteArray png = SampleImage(QSize(50, 50), "PNG");
    const QByteArray jpeg = SampleImage(QSize(50, 50), "JPEG");
    const QByteArray tiff = SampleTiff({QSize(40, 40), QSize(40, 40)});
    const struct {
        const char *name;
        QByteArray bytes;
        QString message; // when the program says why in its own words
    } cases[] = {
        {"pdf header, then noise", QByteArray("%PDF-1.4\n") + QByteArray(2000, 'x'), {}},
        {"pdf cut short", pdf.left(40), {}},
        {"png signature, then noise", png.left(8) + QByteArray(300, '\x07'), {}},
        {"jpeg cut after its header", jpeg.left(20), {}},
        {"tiff cut within its first page", tiff.left(100), {}},
        {"tiff header only", QByteArray("II*\0\xff\xff\xff\x00", 8), {}},
        // A row of the picture is held whole: past a million pixels it is refused.
        {"tiff a million and one pixels wide", SampleTiff({QSize(1000001, 1)}), PictureTooWideError()},
        {"png a million and one pixels wide", PngHeader(QSize(1000001, 1)), PictureTooWideError()},
        {"png as wide as a png may be", PngHeader(QSize(0x7fffffff, 1)), PictureTooWideError()},
        {"not a document", QByteArray("plain text"), {}},
        {"nothing", QByteArray(), {}},
    };
    const QByteArray large = SampleImage(QSize(900, 600), "PNG");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentViewer viewer;
        viewer.resize(200, 150);
        viewer.show();
        viewer.ActualSize();
        viewer.Load(large);
        ASSERT_GT(viewer.verticalScrollBar()->maximum(), 0);
        try {
            viewer.Load(c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const LoadError &e) {
            EXPECT_FALSE(e.message().isEmpty());
            if (!c.message.isEmpty()) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
        EXPECT_FALSE(viewer.IsLoaded());
        EXPECT_EQ(viewer.PageCount(), 0);
        EXPECT_EQ(viewer.CurrentPage(), -1);
        // Nothing to scroll to.
        EXPECT_EQ(viewer.horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(viewer.verticalScrollBar()->maximum(), 0);
    }
}

// The largest difference of one colour channel between two pictures of one
// size, and the mean difference per channel.
std::pair<int, double> Difference(const QImage &A, const QImage &B)
{
    int largest = 0;
    double sum = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
            const QRgb a = A.pixel(x, y);
            const QRgb b = B.pixel(x, y);
            for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                largest = std::max(largest, std::abs(d));
                sum += std::abs(d);
            }
        }
    return {largest, sum / (3.0 * A.width() * A.height())};
}

// A part of a page is drawn as that part of the whole page drawn at the
// same size: at the corners, inside and along the edges.
TEST(DocViewerTest, APartIsDrawnAsTheWholePageShowsIt)
{
    const struct {
        const char *name;
        QByteArray bytes;
        QSize pageSize;
        int largest; // of a channel's difference
        double mean; // of the channels' differences
    } cases[] = {
        {"pdf", SamplePdf(1), QSize(1190, 1684), 2, 0.1},
        // A picture's whole page is scaled smoothly, a part by the painter.
        {"png", SampleImage(QSize(300, 200), "PNG"), QSize(900, 600), 8, 0.5},
        // A JPEG's part is cut out while it is decoded: its colours at the
        // cut differ a little.
        {"jpeg", SampleImage(QSize(300, 200), "JPEG"), QSize(900, 600), 24, 0.5},
    };
    for (const auto &c : cases) {
        const std::unique_ptr<PageSource> source = LoadPageSource(c.bytes);
        const QImage whole = source->Render(0, c.pageSize);
        ASSERT_EQ(whole.size(), c.pageSize) << c.name;
        for (const QRect part : {QRect(0, 0, 300, 200), QRect(401, 333, 257, 190),
                                 QRect(c.pageSize.width() - 120, c.pageSize.height() - 90, 120, 90)}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(part.x()) + "," + std::to_string(part.y()));
            const QImage drawn = source->RenderPart(0, c.pageSize, part);
            ASSERT_EQ(drawn.size(), part.size());
            const auto [largest, mean] = Difference(drawn, whole.copy(part));
            EXPECT_LE(largest, c.largest);
            EXPECT_LE(mean, c.mean);
        }
    }
}

// A page of 14400 points square, at every zoom up to the largest: the
// viewer draws what is on screen (the red centre, the blue corner), never
// the whole page at once.
TEST(DocViewerTest, AHugePageShowsWhatIsOnScreenAtEveryZoom)
{
    const QByteArray tiny = TinyPdf(QSizeF(14400, 14400));
    EXPECT_LT(tiny.size(), 700);
    DocumentViewer viewer;
    viewer.resize(600, 500);
    viewer.show();
    viewer.Load(tiny);
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    for (const int zoom : {DocumentViewer::MaxZoomPercent, 400, 100}) {
        SCOPED_TRACE(zoom);
        viewer.SetZoomPercent(zoom);
        EXPECT_GT(viewer.widget()->width(), 19000);
        QScrollBar *h = viewer.horizontalScrollBar();
        QScrollBar *v = viewer.verticalScrollBar();
        h->setValue((h->maximum() + h->minimum()) / 2);
        v->setValue((v->maximum() + v->minimum()) / 2);
        QImage shown = viewer.viewport()->grab().toImage();
        EXPECT_EQ(shown.pixelColor(shown.rect().center()), red);
        h->setValue(h->minimum());
        v->setValue(v->minimum());
        shown = viewer.viewport()->grab().toImage();
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), blue);
        h->setValue(h->maximum());
        v->setValue(v->maximum());
        shown = viewer.viewport()->grab().toImage();
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), blue);
    }
}

// A document loaded in place of another whose first page has the same size
// shows its own page, not the last one's drawing nor a blank one.
TEST(DocViewerTest, ADocumentLoadedOverAnotherOfTheSameSizeShowsItsOwnPage)
{
    const auto plain = [](const QColor &Colour) {
        QImage image(QSize(300, 200), QImage::Format_RGB32);
        image.fill(Colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    DocumentViewer viewer;
    viewer.resize(600, 500);
    viewer.show();
    viewer.ActualSize();
    for (const QColor &colour : {QColor(0, 0, 255), QColor(0, 160, 0)}) {
        SCOPED_TRACE(colour.name().toStdString());
        viewer.Load(plain(colour));
        const QImage shown = viewer.viewport()->grab().toImage();
        EXPECT_EQ(shown.pixelColor(shown.rect().center()), colour);
    }
}

// Scans as a scanner makes them: an A4 page at 600 dpi, larger than a
// picture decoded whole at its own size may be. Each is shown at its size
// and at a high zoom, and its pages turn.
struct LargeScan {
    const char *name;
    QList<ScanPage> pages;
    bool tiff;
    QByteArray Bytes() const { return tiff ? ScanTiff(pages, ScanDpi) : ScanPng(pages.value(0), ScanDpi); }
    static constexpr int ScanDpi = 600;
};

void PrintTo(const LargeScan &Scan, std::ostream *Out)
{
    *Out << Scan.name;
}

const QSize A4At600Dpi(4960, 7016);

const LargeScan LargeScans[] = {
    {"png", {{A4At600Dpi, 0}}, false},
    {"tiff", {{A4At600Dpi, 0}, {A4At600Dpi, 90}, {A4At600Dpi, 160}}, true},
};

// The grey of a pixel, and whether it is near the shade.
bool Near(const QColor &Colour, int Shade)
{
    return std::abs(Colour.red() - Shade) <= 12 && std::abs(Colour.green() - Shade) <= 12 &&
           std::abs(Colour.blue() - Shade) <= 12;
}

class DocViewerLargeScan : public ::testing::TestWithParam<LargeScan> {};

TEST_P(DocViewerLargeScan, ShowsEveryPageAtItsSizeAndAtAHighZoom)
{
    const LargeScan &scan = GetParam();
    const QByteArray bytes = scan.Bytes();
    ASSERT_FALSE(bytes.isEmpty());
    DocumentViewer viewer;
    viewer.resize(600, 700);
    viewer.show();
    try {
        viewer.Load(bytes);
    } catch (const LoadError &e) {
        FAIL() << e.message().toStdString();
    }
    ASSERT_EQ(viewer.PageCount(), scan.pages.size());
    const int last = int(scan.pages.size()) - 1;
    for (const int page : {last, 0}) {
        SCOPED_TRACE(page);
        viewer.GoToPage(page);
        EXPECT_EQ(viewer.CurrentPage(), page);
        const int shade = scan.pages.at(page).shade;

        // At 100 % the page has its printed size: A4 at 600 dots per inch.
        viewer.ActualSize();
        QWidget *shown = viewer.widget();
        const double dpi = viewer.logicalDpiX();
        EXPECT_NEAR(shown->width(), 4960 / 600.0 * dpi, 2);
        EXPECT_NEAR(shown->height(), 7016 / 600.0 * dpi, 2);
        const QImage whole = shown->grab().toImage();
        EXPECT_TRUE(
            Near(whole.pixelColor(
                     QPointF(whole.size().width() * ScanMarkCentre, whole.size().height() * ScanMarkCentre).toPoint()),
                 shade));
        EXPECT_TRUE(Near(whole.pixelColor(whole.width() * 6 / 10, whole.height() / 5), 255));
        EXPECT_TRUE(Near(whole.pixelColor(whole.width() / 2, whole.height() * 19 / 20), 255));

        // At 400 % only the part on screen is drawn: the square's centre and
        // the paper beside it.
        viewer.SetZoomPercent(400);
        QScrollBar *h = viewer.horizontalScrollBar();
        QScrollBar *v = viewer.verticalScrollBar();
        const QSize view = viewer.viewport()->size();
        h->setValue(int(shown->width() * ScanMarkCentre) - view.width() / 2);
        v->setValue(int(shown->height() * ScanMarkCentre) - view.height() / 2);
        QImage part = viewer.viewport()->grab().toImage();
        EXPECT_TRUE(Near(part.pixelColor(part.rect().center()), shade));
        h->setValue(int(shown->width() * 0.6) - view.width() / 2);
        part = viewer.viewport()->grab().toImage();
        EXPECT_TRUE(Near(part.pixelColor(part.rect().center()), 255));
    }
    viewer.NextPage();
    EXPECT_EQ(viewer.CurrentPage(), std::min(1, last));
    viewer.viewport()->grab();
    EXPECT_TRUE(viewer.PageError().isEmpty()) << viewer.PageError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, DocViewerLargeScan, ::testing::ValuesIn(LargeScans),
                         [](const auto &info) { return std::string(info.param.name); });

// An interlaced PNG comes in seven passes: a small one is drawn, whole or
// in part, as the same picture stored plainly; a large one (its pixels
// placed one by one) shows the same page.
TEST(DocViewerTest, AnInterlacedPngIsDrawnAsAPlainOne)
{
    const struct {
        QSize stored;
        QSize drawn;
        bool same; // as the plain picture drawn
    } cases[] = {
        {QSize(300, 200), QSize(300, 200), true},
        {QSize(300, 200), QSize(900, 600), true},
        {QSize(2400, 2000), QSize(240, 200), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.width() * 10000 + c.drawn.width());
        const std::unique_ptr<PageSource> plain = LoadPageSource(ScanPng({c.stored, 90}, 0));
        const std::unique_ptr<PageSource> interlaced = LoadPageSource(ScanPng({c.stored, 90, false, true}, 0));
        const QImage drawn = interlaced->Render(0, c.drawn);
        ASSERT_EQ(drawn.size(), c.drawn);
        EXPECT_TRUE(Near(drawn.pixelColor(c.drawn.width() / 5, c.drawn.height() / 5), 90));
        EXPECT_TRUE(Near(drawn.pixelColor(c.drawn.width() * 3 / 5, c.drawn.height() / 5), 255));
        if (!c.same)
            continue;
        EXPECT_EQ(Difference(drawn, plain->Render(0, c.drawn)).first, 0);
        const QRect part(c.drawn.width() * 2 / 3, c.drawn.height() * 2 / 3, c.drawn.width() / 3, c.drawn.height() / 3);
        EXPECT_EQ(Difference(interlaced->RenderPart(0, c.drawn, part), plain->RenderPart(0, c.drawn, part)).first, 0);
    }
}

// Pictures of every pixel format Qt writes to PNG and TIFF (grey of 1, 8
// and 16 bits, a palette, RGB, RGB with alpha straight or premultiplied,
// compressed or not) are drawn as Qt itself reads them, on white paper.
TEST(DocViewerTest, EveryPixelFormatIsDrawnAsQtReadsIt)
{
    QImage picture(QSize(120, 80), QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(x * 2, y * 3, 255 - x * 2, x < 60 ? 255 : 255 - y * 3));
    const struct {
        const char *name;
        QImage::Format format;
        int compression; // Qt's TIFF writer: 0 none, 1 LZW
    } formats[] = {
        {"alpha", QImage::Format_ARGB32, 0},    {"premultiplied alpha", QImage::Format_ARGB32_Premultiplied, 1},
        {"rgb", QImage::Format_RGB32, 1},       {"palette", QImage::Format_Indexed8, 0},
        {"grey", QImage::Format_Grayscale8, 1}, {"grey 16", QImage::Format_Grayscale16, 0},
        {"bilevel", QImage::Format_Mono, 0},
    };
    for (const char *kind : {"png", "tiff"})
        for (const auto &f : formats) {
            SCOPED_TRACE(std::string(kind) + " " + f.name);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, kind);
            writer.setCompression(f.compression);
            ASSERT_TRUE(writer.write(picture.convertToFormat(f.format)));
            QImage expected(picture.size(), QImage::Format_RGB32);
            expected.fill(Qt::white);
            QPainter(&expected).drawImage(0, 0, QImage::fromData(bytes));
            const QImage drawn = LoadPageSource(bytes)->Render(0, picture.size()).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(drawn.size(), picture.size());
            EXPECT_LE(Difference(drawn, expected).first, 2);
        }
}

// The picture shrunk to the size, each pixel the mean of those it covers.
QImage Shrunk(const QImage &Picture, QSize Size)
{
    QImage shrunk(Size, QImage::Format_RGB32);
    for (int j = 0; j < Size.height(); ++j)
        for (int i = 0; i < Size.width(); ++i) {
            const QRect covered(
                QPoint(i * Picture.width() / Size.width(), j * Picture.height() / Size.height()),
                QPoint((i + 1) * Picture.width() / Size.width() - 1, (j + 1) * Picture.height() / Size.height() - 1));
            int sums[3] = {};
            for (int y = covered.top(); y <= covered.bottom(); ++y)
                for (int x = covered.left(); x <= covered.right(); ++x) {
                    const QRgb pixel = Picture.pixel(x, y);
                    sums[0] += qRed(pixel);
                    sums[1] += qGreen(pixel);
                    sums[2] += qBlue(pixel);
                }
            const int count = covered.width() * covered.height();
            shrunk.setPixel(i, j, qRgb(sums[0] / count, sums[1] / count, sums[2] / count));
        }
    return shrunk;
}

// JPEGs of every kind a camera or a scanner writes (grey, colour,
// progressive, CMYK) are drawn at their size as Qt itself reads them, and
// a part of one is that part of the whole, to the pixel (sharp stripes
// show any colour drawn from the wrong side of the cut); drawn smaller
// (libjpeg decodes it at some eighths of its size, the rest is shrunk as a
// mean of the pixels each covers), a smooth picture is drawn as Qt's
// picture shrunk.
TEST(DocViewerTest, EveryKindOfJpegIsDrawnAsQtReadsIt)
{
    const auto picture = [](bool Striped) {
        QImage image(QSize(333, 222), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(
                    x, y,
                    qRgb(x * 255 / 333, y * 255 / 222, Striped ? ((x + y) % 64 < 32 ? 40 : 220) : (x + y) * 255 / 555));
        return image;
    };
    const auto written = [](const QImage &Picture, QImage::Format Format, bool Progressive) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(95);
        writer.setProgressiveScanWrite(Progressive);
        EXPECT_TRUE(writer.write(Picture.convertToFormat(Format)));
        return bytes;
    };
    const struct {
        const char *name;
        std::function<QByteArray(const QImage &)> bytes;
    } cases[] = {
        {"grey", [&](const QImage &P) { return written(P, QImage::Format_Grayscale8, false); }},
        {"colour", [&](const QImage &P) { return written(P, QImage::Format_RGB32, false); }},
        {"progressive", [&](const QImage &P) { return written(P, QImage::Format_RGB32, true); }},
        {"cmyk", [](const QImage &P) { return CmykJpeg(P); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray striped = c.bytes(picture(true));
        const QImage expected = QImage::fromData(striped).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(expected.size(), QSize(333, 222));
        const std::unique_ptr<PageSource> source = LoadPageSource(striped);
        const QImage drawn = source->Render(0, expected.size()).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(drawn.size(), expected.size());
        EXPECT_LE(Difference(drawn, expected).first, 1);
        for (const QRect part : {QRect(0, 0, 50, 40), QRect(101, 77, 97, 61), QRect(283, 182, 50, 40)}) {
            SCOPED_TRACE(std::to_string(part.x()) + "," + std::to_string(part.y()));
            const QImage cut = source->RenderPart(0, expected.size(), part).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(cut.size(), part.size());
            EXPECT_LE(Difference(cut, expected.copy(part)).first, 1);
        }

        const QByteArray smooth = c.bytes(picture(false));
        for (const QSize small : {QSize(111, 74), QSize(40, 27)}) {
            SCOPED_TRACE(small.width());
            const QImage shrunk = LoadPageSource(smooth)->Render(0, small).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shrunk.size(), small);
            const auto [largest, mean] = Difference(shrunk, Shrunk(QImage::fromData(smooth), small));
            EXPECT_LE(largest, 12);
            EXPECT_LE(mean, 2.0);
        }
    }
}

// The pixels of a picture darker than mid grey.
int DarkPixels(const QImage &Image)
{
    int dark = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            dark += qGray(Image.pixel(x, y)) < 128;
    return dark;
}

// What the viewer shows once it has painted its page and shown what that
// found.
QImage Shown(DocumentViewer &Viewer)
{
    Viewer.viewport()->grab();
    QCoreApplication::processEvents();
    return Viewer.viewport()->grab().toImage();
}

// The dark pixels' bounding rectangle.
QRect DarkArea(const QImage &Image)
{
    QRect area;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (qGray(Image.pixel(x, y)) < 128)
                area |= QRect(x, y, 1, 1);
    return area;
}

// A TIFF whose later page cannot be read opens at its first page; the
// damaged page shows why it is not drawn, wherever it is in view: whole,
// in letters the user can read, in the view at every zoom and scroll
// position (at the page's top, its middle, where the page's edge is in
// view, with the view narrower and wider than the text's line), and
// printing the file fails with that reason before any page is printed,
// rather than printing a blank page or the pages before it alone.
TEST(DocViewerTest, ADamagedLaterPageOfATiffSaysWhyItIsNotDrawn)
{
    QByteArray pixelsPastTheEnd = SampleTiff({QSize(40, 60), QSize(40, 60)});
    // The last page's directory ends the file: 9 entries, the sixth its
    // pixels' offset.
    const qsizetype lastDirectory = pixelsPastTheEnd.size() - (2 + 9 * 12 + 4);
    qToLittleEndian(quint32(0x7ffffff0), pixelsPastTheEnd.data() + lastDirectory + 2 + 5 * 12 + 8);
    const struct {
        const char *name;
        QByteArray bytes;
        int damaged; // the page, from 0
    } cases[] = {
        {"pixels past the end of the file", pixelsPastTheEnd, 1},
        // A scan's second page of three with one strip (rows 752 to 767)
        // whose compressed data is broken.
        {"a broken strip",
         DamageTiffStrip(ScanTiff({{QSize(1240, 1754), 0}, {QSize(1240, 1754), 90}, {QSize(1240, 1754), 160}}, 150), 1,
                         47),
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        for (const QSize window : {QSize(300, 400), QSize(900, 500)}) {
            SCOPED_TRACE(window.width());
            DocumentViewer viewer;
            viewer.resize(window);
            viewer.show();
            viewer.Load(c.bytes);
            for (int page = 0; page < viewer.PageCount(); ++page) {
                SCOPED_TRACE(page);
                viewer.GoToPage(page);
                Shown(viewer);
                if (page != c.damaged) {
                    EXPECT_TRUE(viewer.PageError().isEmpty()) << viewer.PageError().toStdString();
                    continue;
                }
                const QString reason = viewer.PageError();
                EXPECT_TRUE(reason.startsWith(QStringLiteral("تصویر خوانده نشد: "))) << reason.toStdString();
                // The reason's letters in one line, in the viewer's font:
                // the dark pixels that all of them make.
                QImage line(QSize(4000, 100), QImage::Format_RGB32);
                line.fill(Qt::white);
                QPainter painter(&line);
                painter.setFont(viewer.font());
                painter.setPen(Qt::black);
                painter.drawText(line.rect(), Qt::AlignCenter, reason);
                painter.end();
                const int letters = DarkPixels(line);
                ASSERT_GT(letters, 100);
                for (const int zoom : {0, 100, 400}) {
                    if (zoom == 0)
                        viewer.WholePage();
                    else
                        viewer.SetZoomPercent(zoom);
                    QScrollBar *h = viewer.horizontalScrollBar();
                    QScrollBar *v = viewer.verticalScrollBar();
                    for (const double at : {0.0, 0.5, 1.0}) {
                        SCOPED_TRACE(std::to_string(zoom) + "% at " + std::to_string(at));
                        h->setValue(h->minimum() + int((h->maximum() - h->minimum()) * at));
                        v->setValue(v->minimum() + int((v->maximum() - v->minimum()) * at));
                        const QImage shown = Shown(viewer);
                        EXPECT_EQ(viewer.PageError(), reason);
                        // Every letter is in the view, clear of its edges,
                        // and the letters are those of the whole reason,
                        // dark on white.
                        const QRect dark = DarkArea(shown);
                        EXPECT_TRUE(shown.rect().adjusted(2, 2, -2, -2).contains(dark))
                            << dark.x() << "," << dark.y() << " " << dark.width() << "x" << dark.height();
                        EXPECT_NEAR(DarkPixels(shown), letters, letters * 0.15);
                    }
                }
            }
            viewer.FirstPage();
            EXPECT_TRUE(viewer.PageError().isEmpty());
        }

        TempDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        EXPECT_THROW(DocumentPrinter().Print(c.bytes, printer, QString()), LoadError);
        // Nothing of it was printed: no file holding the first page alone.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("printed.pdf"))));
        // The readable page alone prints.
        EXPECT_NO_THROW(DocumentPrinter().Print(c.bytes, printer, QStringLiteral("1-1")));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("printed.pdf"))));
    }
}

// A TIFF stored in tiles draws each tile with its own pixels; cut short,
// so that its last tile cannot be read, it is refused with the reason
// rather than drawn with another tile's pixels in the lost tile's place.
TEST(DocViewerTest, ATiledTiffCutShortIsRefused)
{
    const QByteArray tiled = SampleTiledTiff(QSize(32, 32), QSize(16, 16));
    const QImage drawn = LoadPageSource(tiled)->Render(0, QSize(32, 32));
    const struct {
        QPoint at;
        int shade;
    } tiles[] = {{{8, 8}, 40}, {{24, 8}, 100}, {{8, 24}, 160}, {{24, 24}, 220}};
    for (const auto &t : tiles)
        EXPECT_TRUE(Near(drawn.pixelColor(t.at), t.shade)) << t.shade;

    for (const qsizetype lost : {1, 16 * 16}) {
        SCOPED_TRACE(lost);
        try {
            LoadPageSource(tiled.chopped(lost));
            ADD_FAILURE() << "drawn";
        } catch (const LoadError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("تصویر خوانده نشد: "))) << e.message().toStdString();
        }
    }
}

// A TIFF page whose row as stored would take gigabytes (65535 samples a
// pixel) is refused for want of memory, without asking for it.
TEST(DocViewerTest, ATiffWhoseStoredRowIsHugeIsRefused)
{
    QByteArray tiff = SampleTiff({QSize(600000, 1)});
    // The directory ends the file: 9 entries, the seventh SamplesPerPixel.
    const qsizetype directory = tiff.size() - (2 + 9 * 12 + 4);
    qToLittleEndian(quint16(65535), tiff.data() + directory + 2 + 6 * 12 + 8);
    try {
        LoadPageSource(tiff);
        ADD_FAILURE() << "drawn";
    } catch (const LoadError &e) {
        EXPECT_EQ(e.message(), PictureMemoryError());
    }
}

// A page as tall as a picture may be (2147483647 rows), stored in tiles, is
// drawn at its last rows like anywhere else.
TEST(DocViewerTest, TheLastRowsOfTheTallestTiffPageAreDrawn)
{
    const int tall = std::numeric_limits<int>::max();
    const std::unique_ptr<PictureReader> reader = OpenTiffReader(SameTilesTiff(QSize(1, tall), QSize(16, 1 << 20), 90));
    ASSERT_EQ(reader->Info(0).size, QSize(1, tall));
    const QRect last(0, tall - 10, 1, 10);
    const QImage drawn = reader->Read(0, last, last.size());
    ASSERT_EQ(drawn.size(), last.size());
    EXPECT_TRUE(Near(drawn.pixelColor(0, 9), 90));
}

// A viewer of the window's size showing the bytes; none, and a failure,
// when they do not load.
std::unique_ptr<DocumentViewer> Showing(const QByteArray &Bytes, QSize Window)
{
    auto viewer = std::make_unique<DocumentViewer>();
    viewer->resize(Window);
    viewer->show();
    try {
        viewer->Load(Bytes);
    } catch (const LoadError &e) {
        ADD_FAILURE() << e.message().toStdString();
        return nullptr;
    }
    return viewer;
}

// The colour of the viewer's page at the fraction of its width and height.
QColor ShownAt(DocumentViewer &Viewer, QPointF Fraction)
{
    const QImage shown = Viewer.widget()->grab().toImage();
    return shown.pixelColor(int(shown.width() * Fraction.x()), int(shown.height() * Fraction.y()));
}

// The smallest files that ask for the most work: a page whose decoding
// takes far more than any real document's (billions of rows or pixels, or
// of tiles' pixels, or scans) is refused as the file is opened, before any
// of it is decoded, with the size in the reason; its kin within the bound
// are drawn. Each file is a few hundred kilobytes at most.
TEST(DocViewerTest, APictureAskingForFarMoreWorkThanAnyDocumentIsRefused)
{
    // The most scans, and the work of a 5000 x 5000 picture's scans: past
    // about 590 of them (with its frame and rows) they take more than the
    // bound.
    const QSize scanned(5000, 5000);
    const struct {
        const char *name;
        QByteArray bytes;
        QSize size;    // of the page named in the reason
        int scansFrom; // the least scans the reason may name (0: none)
        int scansTo;   // and the most
    } refused[] = {
        {"png one pixel wide, a billion rows", PlainPng(QSize(1, 1000000000), 0), QSize(1, 1000000000), 0, 0},
        {"png one pixel wide, 200 million rows", PlainPng(QSize(1, 200000000), 90), QSize(1, 200000000), 0, 0},
        {"png of 2 billion pixels", PlainPng(QSize(1000000, 2000), 0), QSize(1000000, 2000), 0, 0},
        // Eight wide and ten million rows drawn plainly (below); in seven
        // passes, the rows of every pass count.
        {"interlaced png", PlainPng(QSize(8, 10000000), 0, true), QSize(8, 10000000), 0, 0},
        {"tiff one pixel wide, 400 million rows", PlainTiff(QSize(1, 400000000)), QSize(1, 400000000), 0, 0},
        // One pixel wide, stored in tiles of 65536 x 16: each tile read
        // whole for a column of sixteen pixels.
        {"tiff in wide tiles", SameTilesTiff(QSize(1, 1 << 20), QSize(65536, 16), 90), QSize(1, 1 << 20), 0, 0},
        {"jpeg of more scans than any encoder writes", ManyScansJpeg(QSize(64, 64), 1001), QSize(64, 64), 1000, 1000},
        {"jpeg whose scans take more work than the bound", ManyScansJpeg(scanned, 700), scanned, 590, 699},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        EXPECT_LT(c.bytes.size(), 2 * 1024 * 1024);
        const QString message = LoadFailure(c.bytes);
        if (c.scansFrom == 0) {
            EXPECT_EQ(message, PictureTooLargeError(c.size)) << message.toStdString();
            continue;
        }
        bool named = false;
        for (int scans = c.scansFrom; scans <= c.scansTo; ++scans)
            named = named || message == PictureTooLargeError(c.size, scans);
        EXPECT_TRUE(named) << message.toStdString();
    }

    const struct {
        const char *name;
        QByteArray bytes;
        int shade;
    } drawn[] = {
        {"png eight wide, ten million rows", PlainPng(QSize(8, 10000000), 90), 90},
        {"jpeg of a thousand scans", ManyScansJpeg(QSize(64, 64), 1000), 128},
        {"jpeg of 590 scans", ManyScansJpeg(scanned, 590), 128},
    };
    for (const auto &c : drawn) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<DocumentViewer> viewer = Showing(c.bytes, QSize(300, 400));
        if (viewer) {
            EXPECT_TRUE(Near(ShownAt(*viewer, QPointF(0.5, 0.5)), c.shade));
        }
    }
}

// The largest documents users have are shown: a fax roll, a scan of 11000
// x 11000 pixels, forty pages of 8000 x 8000 and a progressive JPEG
// of 8000 x 8000 (each one's square, or its page's shade).
TEST(DocViewerTest, TheLargestRealDocumentsStillShow)
{
    const ScanPage progressive{QSize(8000, 8000), 60, true};
    const struct {
        const char *name;
        QByteArray bytes;
        QColor square; // at ScanMarkCentre of each page
    } cases[] = {
        {"fax roll of 10000 x 48000", FaxTiff(QSize(10000, 48000)), Qt::black},
        {"scan of 11000 x 11000", ScanTiff({{QSize(11000, 11000), 90}}, 300), QColor(90, 90, 90)},
        {"40 pages of 8000 x 8000", PlainTiff(QSize(8000, 8000), 40), {}},
        {"progressive jpeg of 8000 x 8000", ScanJpeg(progressive, 72, true), QColor(60, 60, 255)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const std::unique_ptr<DocumentViewer> shown = Showing(c.bytes, QSize(600, 700));
        if (!shown)
            continue;
        DocumentViewer &viewer = *shown;
        for (const int page : {viewer.PageCount() - 1, 0}) {
            SCOPED_TRACE(page);
            viewer.GoToPage(page);
            const QColor square =
                c.square.isValid()
                    ? c.square
                    : QColor::fromRgb(qRgb(PlainTiffShade(page), PlainTiffShade(page), PlainTiffShade(page)));
            const QColor shown = ShownAt(viewer, QPointF(ScanMarkCentre, ScanMarkCentre));
            EXPECT_TRUE(viewer.PageError().isEmpty()) << viewer.PageError().toStdString();
            EXPECT_LE(std::abs(shown.red() - square.red()) + std::abs(shown.green() - square.green()) +
                          std::abs(shown.blue() - square.blue()),
                      36)
                << shown.name().toStdString();
        }
    }
}

// A JPEG whose pixels libjpeg would have to make up (the file cut short, a
// progressive one cut in its scans, bytes overwritten in its coded data) is
// a damaged page: refused with libjpeg's reason, as a damaged PNG or TIFF
// is, and refused for printing with that reason before the job starts,
// leaving no file. Bytes to pass over before a marker, which phones write,
// lose nothing: that picture is drawn as the sound one.
TEST(DocViewerTest, ADamagedJpegIsRefusedWithItsReason)
{
    const ScanPage page{QSize(800, 600), 90, true};
    const QByteArray photo = ScanJpeg(page, 72, false);
    const QByteArray progressive = ScanJpeg(page, 72, true);
    // Bytes overwritten in the middle of the coded data: a marker, where
    // the data seems to end, and ones in a row, longer than any code.
    QByteArray marker = photo;
    marker.replace(photo.size() / 2, 2, QByteArray("\xFF\xD9", 2));
    QByteArray ones = progressive;
    for (qsizetype i = progressive.size() / 2; i < progressive.size() / 2 + 64; i += 2)
        ones.replace(i, 2, QByteArray("\xFF\x00", 2));
    const struct {
        const char *name;
        QByteArray bytes;
        const char *reason; // libjpeg's
    } cases[] = {
        {"cut to its first half", photo.left(photo.size() / 2), "Premature end of JPEG file"},
        {"progressive, cut to its first third", progressive.left(progressive.size() / 3), "Premature end of JPEG file"},
        {"a marker written in its coded data", marker, "Corrupt JPEG data: premature end of data segment"},
        {"progressive, ones written in its coded data", ones, "Corrupt JPEG data: bad Huffman code"},
    };
    TempDir dir;
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString reason = PictureError(QString::fromLatin1(c.reason));
        EXPECT_EQ(LoadFailure(c.bytes), reason);
        EXPECT_EQ(PrintFailure(c.bytes, file), reason);
        EXPECT_FALSE(QFileInfo::exists(file));
    }

    const qsizetype tables = photo.indexOf(QByteArray("\xFF\xDB", 2));
    ASSERT_GT(tables, 0);
    const QByteArray passedOver = QByteArray(photo).insert(tables, QByteArray(3, '\0'));
    ASSERT_TRUE(LoadFailure(passedOver).isEmpty()) << LoadFailure(passedOver).toStdString();
    EXPECT_EQ(
        Difference(LoadPageSource(passedOver)->Render(0, page.size), LoadPageSource(photo)->Render(0, page.size)).first,
        0);
    EXPECT_TRUE(PrintFailure(passedOver, file).isEmpty());
}

// A white picture of the size with a red square of a fifth of it at its
// top left, stored in the format with an orientation that turns it a
// quarter clockwise to be seen; empty when Qt cannot write it.
QByteArray TurnedPicture(QSize Stored, const char *Format)
{
    QImage stored(Stored, QImage::Format_RGB32);
    stored.fill(Qt::white);
    QPainter(&stored).fillRect(QRect(0, 0, Stored.width() / 5, Stored.height() / 5), Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, Format);
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    return writer.write(stored) ? bytes : QByteArray();
}

// A picture whose orientation (EXIF in a JPEG, the orientation tag in a
// TIFF) turns it is shown and drawn turned: stored 300 x 200 with a red
// corner at its top left, turned a quarter clockwise it stands 200 x 300
// with the red corner at its top right.
TEST(DocViewerTest, APictureTurnedByItsOrientationIsShownTurned)
{
    for (const char *format : {"jpeg", "tiff"}) {
        SCOPED_TRACE(format);
        const QByteArray bytes = TurnedPicture(QSize(300, 200), format);
        ASSERT_FALSE(bytes.isEmpty());
        const std::unique_ptr<PageSource> source = LoadPageSource(bytes);
        const QSizeF points = source->PageSizePoints(0);
        EXPECT_NEAR(points.width() / points.height(), 200.0 / 300.0, 0.01);
        const QImage drawn = source->Render(0, QSize(200, 300));
        EXPECT_EQ(drawn.size(), QSize(200, 300));
        EXPECT_GT(drawn.pixelColor(180, 20).red(), 200);
        EXPECT_LT(drawn.pixelColor(180, 20).green(), 60);
        EXPECT_GT(drawn.pixelColor(20, 20).green(), 200);
        EXPECT_GT(drawn.pixelColor(20, 280).green(), 200);
    }
}

// Prints the bytes to a PDF file and reads it back.
struct Printed {
    int pages = 0;
    QList<QSizeF> sizes;
    QString title;
    QList<QImage> pictures; // each page drawn 120 x 170 pixels
};

Printed PrintToPdf(const QByteArray &Bytes, const QString &PageText, const TempDir &dir)
{
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    QFile::remove(file);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    DocumentPrinter documentPrinter;
    documentPrinter.JobName = QStringLiteral("پیوست");
    documentPrinter.Print(Bytes, printer, PageText);
    QPdfDocument document;
    if (document.load(file) != QPdfDocument::Error::None)
        return {};
    Printed printed{document.pageCount(), {}, document.metaData(QPdfDocument::MetaDataField::Title).toString(), {}};
    for (int i = 0; i < document.pageCount(); ++i) {
        printed.sizes.append(document.pagePointSize(i));
        printed.pictures.append(document.render(i, QSize(120, 170)));
    }
    return printed;
}

void ExpectSizes(const QList<QSizeF> &actual, const QList<QSizeF> &expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual.at(i).width(), expected.at(i).width(), 1.0) << "page " << i + 1;
        EXPECT_NEAR(actual.at(i).height(), expected.at(i).height(), 1.0) << "page " << i + 1;
    }
}

TEST(DocumentPrinterTest, PrintsEachPageAtItsOwnSizeAndOrientation)
{
    TempDir dir;
    const QSizeF wide(400, 250);
    const QSizeF small(200, 300);
    const QList<QSizeF> sizes{A4, wide, small, A4, wide};
    const QByteArray pdf = SamplePdf(sizes);
    const struct {
        const char *pageText;
        QList<QSizeF> expected;
    } cases[] = {
        {"", sizes},
        {"2-4", {wide, small, A4}},
        {"5-5", {wide}},
        {"4-9", {A4, wide}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pageText);
        const Printed printed = PrintToPdf(pdf, QString::fromLatin1(c.pageText), dir);
        EXPECT_EQ(printed.title, QStringLiteral("پیوست"));
        ExpectSizes(printed.sizes, c.expected);
    }
}

// A page of 14400 points square prints at its size, drawn at a resolution
// low enough to stay a picture of bounded size, sent in bands: blue all
// over with the red square in its centre, which crosses a band's edge.
TEST(DocumentPrinterTest, PrintsAHugePage)
{
    TempDir dir;
    const Printed printed = PrintToPdf(TinyPdf(QSizeF(14400, 14400)), QString(), dir);
    ASSERT_EQ(printed.pages, 1);
    ExpectSizes(printed.sizes, {QSizeF(14400, 14400)});
    // The bands reach the PDF compressed: each colour within a few levels.
    const auto near = [&](QPoint At, QColor Colour) {
        const QColor c = printed.pictures.at(0).pixelColor(At);
        return std::abs(c.red() - Colour.red()) <= 8 && std::abs(c.green() - Colour.green()) <= 8 &&
               std::abs(c.blue() - Colour.blue()) <= 8;
    };
    for (const QPoint at : {QPoint(60, 80), QPoint(60, 85), QPoint(60, 90)})
        EXPECT_TRUE(near(at, Qt::red)) << at.y();
    EXPECT_TRUE(near(QPoint(10, 10), Qt::blue));
    EXPECT_TRUE(near(QPoint(110, 160), Qt::blue));
    const std::optional<QList<PdfImage>> images = PdfImages(dir.filePath(QStringLiteral("printed.pdf")));
    if (!images)
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    qint64 pixels = 0;
    for (const PdfImage &image : *images)
        pixels += qint64(image.pixels.width()) * image.pixels.height();
    EXPECT_GT(pixels, 0);
    // About 32 megapixels at most (the page's side rounded to a pixel).
    EXPECT_LE(pixels, qint64(32) * 1024 * 1024 * 101 / 100);
}

TEST(DocumentPrinterTest, PrintsEveryPageOfATiff)
{
    TempDir dir;
    const Printed printed = PrintToPdf(SampleTiff({QSize(96, 192), QSize(192, 96), QSize(96, 96)}), QString(), dir);
    ASSERT_EQ(printed.pages, 3);
    EXPECT_LT(printed.sizes.at(0).width(), printed.sizes.at(0).height());
    EXPECT_GT(printed.sizes.at(1).width(), printed.sizes.at(1).height());
    EXPECT_NEAR(printed.sizes.at(2).width(), printed.sizes.at(2).height(), 1.0);
}

// Every page of a large scan prints at its size (A4), with its picture.
TEST(DocumentPrinterTest, PrintsEveryPageOfALargeScan)
{
    TempDir dir;
    for (const LargeScan &scan : LargeScans) {
        SCOPED_TRACE(scan.name);
        Printed printed;
        try {
            printed = PrintToPdf(scan.Bytes(), QString(), dir);
        } catch (const LoadError &e) {
            FAIL() << e.message().toStdString();
        }
        ASSERT_EQ(printed.pages, scan.pages.size());
        ExpectSizes(printed.sizes, QList<QSizeF>(scan.pages.size(), A4));
        for (qsizetype i = 0; i < scan.pages.size(); ++i) {
            const QImage &picture = printed.pictures.at(i);
            EXPECT_TRUE(Near(picture.pixelColor(24, 34), scan.pages.at(i).shade)) << "page " << i + 1;
            EXPECT_TRUE(Near(picture.pixelColor(72, 34), 255)) << "page " << i + 1;
        }
    }
}

// Pictures as phones and scanners make them print at their own size, each
// page at no more pixels than the picture has, drawn a band of rows at a
// time: a phone's photo of 48 megapixels, whose decoding whole is more than
// Qt's image reader allows, a progressive JPEG, a small picture that was
// blown up to the printer's resolution, and one turned by its orientation.
TEST(DocumentPrinterTest, PrintsEveryPictureAtNoMorePixelsThanItHas)
{
    const auto scanned = [](const ScanPage &Page) {
        return [Page](const QImage &Drawn) {
            // The square's centre, then a line down through it that crosses
            // every band the square lies in: no seam shows between bands.
            const QColor square =
                Page.colour ? QColor(Page.shade, Page.shade, 255) : QColor(Page.shade, Page.shade, Page.shade);
            const auto near = [&](QPoint At) {
                const QColor c = Drawn.pixelColor(At);
                return std::abs(c.red() - square.red()) <= 16 && std::abs(c.green() - square.green()) <= 16 &&
                       std::abs(c.blue() - square.blue()) <= 16;
            };
            const int x = int(Drawn.width() * ScanMarkCentre);
            int off = 0;
            for (int y = Drawn.height() * 11 / 100; y < Drawn.height() * 29 / 100; ++y)
                off += !near(QPoint(x, y));
            EXPECT_EQ(off, 0) << "rows of the square drawn in another colour";
            EXPECT_TRUE(Near(Drawn.pixelColor(Drawn.width() * 6 / 10, Drawn.height() / 5), 255));
        };
    };
    const auto turned = [](const QImage &Drawn) {
        EXPECT_GT(Drawn.pixelColor(Drawn.width() * 9 / 10, Drawn.height() / 20).red(), 200);
        EXPECT_LT(Drawn.pixelColor(Drawn.width() * 9 / 10, Drawn.height() / 20).green(), 60);
        EXPECT_GT(Drawn.pixelColor(Drawn.width() / 10, Drawn.height() / 20).green(), 200);
        EXPECT_GT(Drawn.pixelColor(Drawn.width() * 9 / 10, Drawn.height() * 19 / 20).green(), 200);
    };
    const ScanPage photo{QSize(8000, 6000), 0, true};
    const ScanPage progressive{QSize(6000, 6000), 60, true};
    const ScanPage small{QSize(2400, 1800), 90};
    const struct {
        const char *name;
        QByteArray bytes;
        QSize shown; // the picture's pixels as it is seen
        double dpi;
        std::function<void(const QImage &)> check; // of the page drawn
    } cases[] = {
        {"a 48-megapixel photo", ScanJpeg(photo, 72, false), photo.size, 72, scanned(photo)},
        {"a progressive JPEG", ScanJpeg(progressive, 72, true), progressive.size, 72, scanned(progressive)},
        {"a small PNG", ScanPng(small, 72), small.size, 72, scanned(small)},
        {"a small TIFF", ScanTiff({small}, 72), small.size, 72, scanned(small)},
        // Stored 2400 x 1800, seen 1800 x 2400 with its red square at the
        // top right.
        {"a TIFF turned by its orientation", TurnedPicture(QSize(2400, 1800), "tiff"), QSize(1800, 2400), 96, turned},
        {"a photo turned by its EXIF orientation", TurnedPicture(QSize(2400, 1800), "jpeg"), QSize(1800, 2400), 96,
         turned},
    };
    TempDir dir;
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        QFile::remove(file);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        try {
            DocumentPrinter().Print(c.bytes, printer, QString());
        } catch (const Error &e) {
            ADD_FAILURE() << e.message().toStdString();
            continue;
        }
        QPdfDocument document;
        ASSERT_EQ(document.load(file), QPdfDocument::Error::None);
        ASSERT_EQ(document.pageCount(), 1);
        ExpectSizes({document.pagePointSize(0)}, {QSizeF(c.shown) * 72.0 / c.dpi});

        // What the file holds of the picture: never more pixels than it has.
        const std::optional<QList<PdfImage>> images = PdfImages(file);
        if (!images)
            GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
        ASSERT_FALSE(images->isEmpty());
        qint64 pixels = 0;
        for (const PdfImage &image : *images) {
            EXPECT_EQ(image.page, 1);
            EXPECT_LE(image.pixels.width(), std::max(c.shown.width(), c.shown.height()));
            pixels += qint64(image.pixels.width()) * image.pixels.height();
        }
        const qint64 own = qint64(c.shown.width()) * c.shown.height();
        // Bands may share a row at their edges.
        EXPECT_LE(pixels, own + own / 100);
        // A picture of fewer pixels than the printer draws a page with is
        // printed with every one of them.
        if (own <= 4 * 1024 * 1024) {
            EXPECT_GE(pixels, own);
        }

        const QSizeF points = document.pagePointSize(0);
        c.check(document.render(0, (points * (900.0 / std::max(points.width(), points.height()))).toSize()));
    }
}

// A picture far narrower than it is tall, or far wider, prints its pixels:
// the PDF holds every one of them and its page shows the picture's shade
// from end to end (a picture side past what a JPEG holds was written empty
// in the PDF, and its page printed white).
TEST(DocumentPrinterTest, PrintsAPictureFarNarrowerOrWiderThanItIsTall)
{
    const struct {
        const char *name;
        QByteArray bytes;
        QSize size;
        int shade;
    } cases[] = {
        {"png 20 x 200000", PlainPng(QSize(20, 200000), 90), QSize(20, 200000), 90},
        {"png 200000 x 20", PlainPng(QSize(200000, 20), 90), QSize(200000, 20), 90},
        {"tiff 20 x 200000", PlainTiff(QSize(20, 200000)), QSize(20, 200000), PlainTiffShade(0)},
    };
    TempDir dir;
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        ASSERT_EQ(PrintFailure(c.bytes, file), QString());
        QPdfDocument document;
        ASSERT_EQ(document.load(file), QPdfDocument::Error::None);
        ASSERT_EQ(document.pageCount(), 1);
        ExpectSizes({document.pagePointSize(0)}, {QSizeF(c.size) * 72.0 / 96.0});

        const std::optional<QList<PdfImage>> images = PdfImages(file);
        if (!images)
            GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
        qint64 pixels = 0;
        for (const PdfImage &image : *images)
            pixels += qint64(image.pixels.width()) * image.pixels.height();
        const qint64 own = qint64(c.size.width()) * c.size.height();
        EXPECT_GE(pixels, own);
        EXPECT_LE(pixels, own + own / 100);

        // The page drawn a few pixels across its short side, every pixel
        // along its long one.
        const QSize drawn = c.size.width() < c.size.height() ? QSize(4, 4000) : QSize(4000, 4);
        const QImage page = document.render(0, drawn);
        ASSERT_EQ(page.size(), drawn);
        int off = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                off += !Near(page.pixelColor(x, y), c.shade);
        EXPECT_EQ(off, 0);
    }
}

TEST(DocumentPrinterTest, RefusesAnUnreadablePageText)
{
    TempDir dir;
    const QByteArray pdf = SamplePdf(3);
    for (const char *text : {"3-2", "0-2", "a-b", "2", "1-2-3"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(PrintToPdf(pdf, QString::fromLatin1(text), dir), std::invalid_argument);
    }
    EXPECT_THROW(PrintToPdf(QByteArray("garbage"), QString(), dir), LoadError);
}

} // namespace
