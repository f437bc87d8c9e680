// JPEG pages: what decoding one costs (the work counted from what the file
// declares as it is opened, and as libjpeg decodes it), and photos that
// lack their end marker. The JPEGs are written by libjpeg's own encoder,
// in every kind of scan it writes (ShapedJpeg).

#include "AttachSamples.h"
#include "TempDir.h"

#include "docviewer/PageSource.h"
#include "docviewer/PictureReader.h"

#include <QFileInfo>
#include <QPainter>

#include <gtest/gtest.h>

using namespace harkel;
using namespace harkel::docviewer;
using namespace harkel::test;

namespace {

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

} // namespace

// A photo whose end marker is lost (the last two bytes of the file, cut
// off or written over with zeros) holds every coded bit of its picture: it
// shows, and prints, exactly as the sound photo, whatever its kind. Its scans cut, or a scan of a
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
        const QByteArray sound = ShapedJpeg(k.shape);
        ASSERT_TRUE(sound.endsWith(QByteArray("\xFF\xD9", 2)));
        const std::unique_ptr<PageSource> original = LoadPageSource(sound);
        // Its marker cut off, or written over with zeros.
        const QByteArray cut = sound.left(sound.size() - 2);
        for (const QByteArray &lacking : {cut, cut + QByteArray(16, '\0')}) {
            SCOPED_TRACE(lacking.size() - cut.size());
            ASSERT_EQ(LoadFailure(lacking), QString());
            const std::unique_ptr<PageSource> shown = LoadPageSource(lacking);
            for (const QSize at : {size, size / 3}) {
                EXPECT_EQ(shown->Render(0, at), original->Render(0, at)) << at.width();
            }
            EXPECT_EQ(Printed(*shown), Printed(*original));
            EXPECT_EQ(PrintFailure(lacking, file), QString());
            EXPECT_TRUE(QFileInfo::exists(file));
            QFile::remove(file);
        }
    }

    // Without the last scan (a progressive picture's last bits; a
    // component): cut where it begins.
    const auto lastScan = [](const QByteArray &Jpeg) { return Jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2)); };
    const QByteArray progressive = ShapedJpeg({.size = size, .colour = true, .progressive = true});
    const QByteArray components = ShapedJpeg({.size = size, .colour = true, .lumaSampling = 1, .componentScans = true});
    const QByteArray grey = ShapedJpeg({.size = size});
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
    const QList<JpegScan> dcAcRefined{
        {-1, 0, 0, 0, 1}, {0, 1, 63, 0, 2}, {0, 1, 63, 2, 1}, {-1, 0, 0, 1, 0}, {0, 1, 63, 1, 0}};
    const struct {
        const char *name;
        QByteArray bytes;
        QSize refused = {}; // of the picture refused as too large; empty when it shows
        int scans = 0;      // the most scans the reason may name as fitting (0: it names none)
    } cases[] = {
        {"baseline grey", ShapedJpeg({.size = small})},
        {"baseline colour 4:2:0", ShapedJpeg({.size = small, .colour = true})},
        {"baseline colour 4:4:4, one shade",
         ShapedJpeg({.size = small, .colour = true, .lumaSampling = 1, .plain = true})},
        {"baseline, a scan each component", ShapedJpeg({.size = small, .colour = true, .componentScans = true})},
        {"baseline with restart markers", ShapedJpeg({.size = small, .colour = true, .restartRows = 1})},
        {"arithmetic grey", ShapedJpeg({.size = small, .arithmetic = true})},
        {"arithmetic colour 4:4:4", ShapedJpeg({.size = small, .colour = true, .lumaSampling = 1, .arithmetic = true})},
        {"progressive grey", ShapedJpeg({.size = small, .progressive = true})},
        {"progressive colour", ShapedJpeg({.size = small, .colour = true, .progressive = true})},
        {"progressive, refined", ShapedJpeg({.size = small, .progressive = true, .scans = dcAcRefined})},
        {"progressive, each coefficient refined bit by bit",
         ShapedJpeg({.size = small, .progressive = true, .scans = RefiningScript(3)})},
        {"arithmetic progressive colour",
         ShapedJpeg({.size = small, .colour = true, .progressive = true, .arithmetic = true})},
        {"arithmetic progressive, refined",
         ShapedJpeg({.size = small, .progressive = true, .arithmetic = true, .scans = dcAcRefined})},
        // Pictures of one shade whose coded data is a few bytes for any size.
        {"arithmetic baseline 65500 x 65500, 4:4:4",
         DeclaringSize(
             ShapedJpeg({.size = QSize(64, 64), .colour = true, .lumaSampling = 1, .arithmetic = true, .plain = true}),
             QSize(65500, 65500)),
         QSize(65500, 65500)},
        {"progressive 8000 x 8000 of 253 scans, each coefficient refined",
         DeclaringSize(
             ShapedJpeg({.size = QSize(64, 64), .progressive = true, .scans = RefiningScript(3), .plain = true}),
             grey8000),
         grey8000, 252},
        {"arithmetic progressive 8000 x 8000 of 253 scans",
         DeclaringSize(ShapedJpeg({.size = QSize(64, 64),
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
