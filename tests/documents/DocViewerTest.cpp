// The document viewer and printer: kinds told by their first bytes, pages,
// navigation and zoom of every kind, damaged bytes refused, and printing at
// each page's own size, read back from a PDF printer's file.

#include "AttachSamples.h"
#include "TempDir.h"

#include "docviewer/DocumentKind.h"
#include "docviewer/DocumentPrinter.h"
#include "docviewer/DocumentViewer.h"
#include "docviewer/PageSource.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfDocument>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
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

TEST(DocViewerTest, DamagedBytesAreALoadFailureAndShowNothing)
{
    const QByteArray pdf = SamplePdf(2);
    const QByteArray png = SampleImage(QSize(50, 50), "PNG");
    const QByteArray jpeg = SampleImage(QSize(50, 50), "JPEG");
    const QByteArray tiff = SampleTiff({QSize(40, 40), QSize(40, 40)});
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"pdf header, then noise", QByteArray("%PDF-1.4\n") + QByteArray(2000, 'x')},
        {"pdf cut short", pdf.left(40)},
        {"png signature, then noise", png.left(8) + QByteArray(300, '\x07')},
        {"jpeg cut after its header", jpeg.left(20)},
        {"tiff cut within its first page", tiff.left(100)},
        {"tiff header only", QByteArray("II*\0\xff\xff\xff\x00", 8)},
        {"not a document", QByteArray("plain text")},
        {"nothing", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentViewer viewer;
        viewer.Load(png);
        try {
            viewer.Load(c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const LoadError &e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
        EXPECT_FALSE(viewer.IsLoaded());
        EXPECT_EQ(viewer.PageCount(), 0);
        EXPECT_EQ(viewer.CurrentPage(), -1);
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

// Prints the bytes to a PDF file and reads it back.
struct Printed {
    int pages = 0;
    QList<QSizeF> sizes;
    QString title;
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
    Printed printed{document.pageCount(), {}, document.metaData(QPdfDocument::MetaDataField::Title).toString()};
    for (int i = 0; i < document.pageCount(); ++i)
        printed.sizes.append(document.pagePointSize(i));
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
// low enough to stay a picture of bounded size.
TEST(DocumentPrinterTest, PrintsAHugePage)
{
    TempDir dir;
    const Printed printed = PrintToPdf(TinyPdf(QSizeF(14400, 14400)), QString(), dir);
    EXPECT_EQ(printed.pages, 1);
    ExpectSizes(printed.sizes, {QSizeF(14400, 14400)});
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
