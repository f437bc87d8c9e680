// The work of decoding a picture page (TIFF and PNG), counted from what
// libtiff and libpng decode: every sample and bit, every plane, each strip
// or tile each time it is decoded. A page past the bound is refused as it
// is opened, or stopped as it is decoded; any other page's decoding counts
// no more than its estimate at open, and is drawn.

#include "AttachSamples.h"
#include "PictureSamples.h"

#include "docviewer/DocumentViewer.h"
#include "docviewer/PageSource.h"
#include "docviewer/PictureReader.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace harkel;
using namespace harkel::docviewer;
using namespace harkel::test;

namespace {

// The smallest files of the shapes that ask for more work than the bound,
// however few pixels they have or bytes they take: tiles taller or wider
// than what a drawing holds at once, decoded again for each part of them;
// samples that the photometric interpretation does not name; 16-bit
// samples and alpha. Each is refused as it is opened, with its size.
TEST(PictureWorkTest, APageAskingForMoreThanTheBoundIsRefusedAtOpen)
{
    const struct {
        const char *name;
        QByteArray bytes;
        QSize size;
    } cases[] = {
        {"grey 20480 x 24208 in 80 JPEG tiles of 256 x 24208",
         ShapedTiff({.size = QSize(20480, 24208), .tile = QSize(256, 24208), .compression = 7}), QSize(20480, 24208)},
        {"the same in Deflate tiles", ShapedTiff({.size = QSize(20480, 24208), .tile = QSize(256, 24208)}),
         QSize(20480, 24208)},
        {"grey 128 x 3300000 in Deflate tiles of 16 x 3300000",
         ShapedTiff({.size = QSize(128, 3300000), .tile = QSize(16, 3300000)}), QSize(128, 3300000)},
        {"999936 x 496 in tiles of 256 x 496", ShapedTiff({.size = QSize(999936, 496), .tile = QSize(256, 496)}),
         QSize(999936, 496)},
        {"65535 samples a pixel, 1 x 200000", ShapedTiff({.size = QSize(1, 200000), .samples = 65535}),
         QSize(1, 200000)},
        {"65535 samples a pixel, 1 x 20000000", ShapedTiff({.size = QSize(1, 20000000), .samples = 65535}),
         QSize(1, 20000000)},
        {"16-bit grey and alpha png 20000 x 24000",
         ShapedPng({.size = QSize(20000, 24000), .colourType = 4, .bits = 16}), QSize(20000, 24000)},
        {"RGBA png 20000 x 20000", ShapedPng({.size = QSize(20000, 20000), .colourType = 6}), QSize(20000, 20000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        EXPECT_LT(c.bytes.size(), 2 * 1024 * 1024);
        const QString message = LoadFailure(c.bytes);
        EXPECT_EQ(message, PictureTooLargeError(c.size)) << message.toStdString();
    }
}

// A page whose decoding goes past the bound is stopped as it is decoded,
// with the same reason, whatever was estimated of it (here by a reader
// asked to draw it without the check at open): the work it counted stops
// at the bound.
TEST(PictureWorkTest, ADecodingPastTheBoundIsStoppedAsItGoes)
{
    const QSize size(16, 20000000);
    const std::unique_ptr<PictureReader> reader =
        OpenTiffReader(ShapedTiff({.size = size, .tile = QSize(16, 16), .value = 90}));
    ASSERT_GT(reader->Info(0).work, MaxPageWork);
    try {
        reader->Read(0, QRect(QPoint(0, 0), size), QSize(16, 100));
        ADD_FAILURE() << "drawn";
    } catch (const LoadError &e) {
        EXPECT_EQ(e.message(), PictureTooLargeError(size));
    }
    EXPECT_GT(reader->LastWork(), MaxPageWork);
    EXPECT_LE(reader->LastWork(), MaxPageWork + 1);
}

// A page of every shape libtiff and libpng read, of each dimension
// (samples a pixel, bits a sample, planes, subsampling, palette, alpha,
// interlace, strips and tiles taller and wider than a pass over them): its
// decoding counts work within the bound and within the estimate made at
// open, the whole page about as much as estimated, a part of it no more;
// and it is drawn in its shade.
TEST(PictureWorkTest, EachShapeCountsItsDecodingWithinItsEstimate)
{
    const QSize tiffSize(128, 96);
    const QSize pngSize(64, 48);
    const struct {
        const char *name;
        QByteArray bytes;
        int shade; // of the page drawn, grey
    } cases[] = {
        {"tiff grey in strips", ShapedTiff({.size = tiffSize, .rowsPerStrip = 16}), 128},
        {"tiff grey in one strip", ShapedTiff({.size = tiffSize}), 128},
        {"tiff grey, a strip a row", ShapedTiff({.size = tiffSize, .rowsPerStrip = 1}), 128},
        {"tiff bilevel", ShapedTiff({.size = tiffSize, .rowsPerStrip = 16, .bits = 1}), 32},
        {"tiff 4-bit grey", ShapedTiff({.size = tiffSize, .rowsPerStrip = 16, .bits = 4}), 68},
        {"tiff 16-bit grey", ShapedTiff({.size = tiffSize, .rowsPerStrip = 16, .bits = 16}), 128},
        {"tiff grey of 4 samples, no extra samples named",
         ShapedTiff({.size = tiffSize, .rowsPerStrip = 16, .samples = 4}), 128},
        {"tiff grey in tiles", ShapedTiff({.size = tiffSize, .tile = QSize(32, 16)}), 128},
        {"tiff grey in tiles wider and taller than the page", ShapedTiff({.size = tiffSize, .tile = QSize(256, 256)}),
         128},
        {"tiff grey and alpha in planes, tiled",
         ShapedTiff({.size = tiffSize, .tile = QSize(16, 16), .samples = 2, .planar = true, .extra = 2}), 191},
        // libtiff gives 8-bit grey with alpha, its samples side by side, as
        // stored: the same page as the one in planes.
        {"tiff grey and alpha in strips", ShapedTiff({.size = tiffSize, .rowsPerStrip = 16, .samples = 2, .extra = 2}),
         191},
        {"tiff grey and alpha, tiled", ShapedTiff({.size = tiffSize, .tile = QSize(16, 16), .samples = 2, .extra = 2}),
         191},
        {"tiff grey and alpha premultiplied in strips",
         ShapedTiff({.size = tiffSize, .rowsPerStrip = 16, .samples = 2, .extra = 1}), 255},
        {"tiff RGB in tiles", ShapedTiff({.size = tiffSize, .tile = QSize(16, 32), .samples = 3, .photometric = 2}),
         128},
        {"tiff RGB in planes, strips",
         ShapedTiff({.size = tiffSize, .rowsPerStrip = 8, .samples = 3, .photometric = 2, .planar = true}), 128},
        {"tiff 16-bit RGB in planes, tiled",
         ShapedTiff(
             {.size = tiffSize, .tile = QSize(32, 32), .samples = 3, .bits = 16, .photometric = 2, .planar = true}),
         128},
        {"tiff RGBA, alpha premultiplied",
         ShapedTiff({.size = tiffSize, .rowsPerStrip = 16, .samples = 4, .photometric = 2, .extra = 1}), 255},
        {"tiff CMYK", ShapedTiff({.size = tiffSize, .rowsPerStrip = 16, .samples = 4, .photometric = 5}), 63},
        {"tiff palette", ShapedTiff({.size = tiffSize, .rowsPerStrip = 16, .photometric = 3}), 128},
        {"tiff 4-bit palette, tiled",
         ShapedTiff({.size = tiffSize, .tile = QSize(16, 16), .bits = 4, .photometric = 3}), 128},
        {"tiff YCbCr subsampled 2 x 2, strips",
         ShapedTiff({.size = tiffSize, .rowsPerStrip = 16, .samples = 3, .photometric = 6, .subsampling = QSize(2, 2)}),
         128},
        {"tiff YCbCr subsampled 4 x 4, one strip",
         ShapedTiff({.size = QSize(126, 94), .samples = 3, .photometric = 6, .subsampling = QSize(4, 4)}), 128},
        {"tiff YCbCr subsampled 2 x 1, tiled",
         ShapedTiff(
             {.size = tiffSize, .tile = QSize(32, 16), .samples = 3, .photometric = 6, .subsampling = QSize(2, 1)}),
         128},
        // A pass over a row of tiles holds 170 rows of this width: each
        // tile is decoded twice, as far as each pass reaches.
        {"tiff RGB tiles taller than a pass",
         ShapedTiff({.size = QSize(65536, 256), .tile = QSize(16, 256), .samples = 3, .photometric = 2}), 128},
        // Written by libtiff's own codecs, each decoded only as far as the
        // page goes in its last row of tiles.
        {"tiff JPEG-compressed YCbCr in tiles", CodedTiff(QSize(128, 100), QSize(32, 32), true, 7, 90), 90},
        {"tiff JPEG-compressed grey in strips", CodedTiff(QSize(128, 100), {}, false, 7, 90), 90},
        {"tiff LZW RGB in tiles", CodedTiff(QSize(128, 100), QSize(16, 32), true, 5, 90), 90},
        {"tiff PackBits grey in strips", CodedTiff(QSize(128, 100), {}, false, 32773, 90), 90},
        {"png grey", ShapedPng({.size = pngSize}), 128},
        {"png bilevel", ShapedPng({.size = pngSize, .bits = 1}), 32},
        {"png 2-bit grey", ShapedPng({.size = pngSize, .bits = 2}), 42},
        {"png 4-bit grey", ShapedPng({.size = pngSize, .bits = 4}), 68},
        {"png 16-bit grey", ShapedPng({.size = pngSize, .bits = 16}), 128},
        {"png RGB", ShapedPng({.size = pngSize, .colourType = 2}), 128},
        {"png 16-bit RGB", ShapedPng({.size = pngSize, .colourType = 2, .bits = 16}), 128},
        {"png palette", ShapedPng({.size = pngSize, .colourType = 3}), 128},
        {"png 1-bit palette", ShapedPng({.size = pngSize, .colourType = 3, .bits = 1}), 128},
        {"png 4-bit palette", ShapedPng({.size = pngSize, .colourType = 3, .bits = 4}), 128},
        {"png grey and alpha", ShapedPng({.size = pngSize, .colourType = 4}), 128},
        {"png 16-bit grey and alpha", ShapedPng({.size = pngSize, .colourType = 4, .bits = 16}), 128},
        {"png RGBA", ShapedPng({.size = pngSize, .colourType = 6}), 128},
        {"png 16-bit RGBA", ShapedPng({.size = pngSize, .colourType = 6, .bits = 16}), 128},
        {"png interlaced grey", ShapedPng({.size = pngSize, .interlaced = true}), 128},
        {"png interlaced 16-bit RGB", ShapedPng({.size = pngSize, .colourType = 2, .bits = 16, .interlaced = true}),
         128},
        {"png interlaced 4-bit palette", ShapedPng({.size = pngSize, .colourType = 3, .bits = 4, .interlaced = true}),
         128},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(LoadFailure(c.bytes).isEmpty()) << LoadFailure(c.bytes).toStdString();
        const std::unique_ptr<PictureReader> reader = OpenPicture(c.bytes);
        const PictureInfo info = reader->Info(0);
        EXPECT_LE(info.work, MaxPageWork);
        const QRect whole(QPoint(0, 0), info.size);
        const QImage drawn = reader->Read(0, whole, info.size / 8);
        EXPECT_GT(reader->LastWork(), 0);
        EXPECT_LE(reader->LastWork(), info.work);
        EXPECT_GE(reader->LastWork(), info.work - info.work / 100);
        const QColor centre = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
        EXPECT_LE(std::abs(centre.red() - c.shade) + std::abs(centre.green() - c.shade) +
                      std::abs(centre.blue() - c.shade),
                  12)
            << centre.name().toStdString();
        // The lower right quarter, drawn at its size.
        const QRect part(whole.center(), whole.bottomRight());
        const QImage partDrawn = reader->Read(0, part, part.size());
        EXPECT_GT(reader->LastWork(), 0);
        EXPECT_LE(reader->LastWork(), info.work);
        // Drawn at its size, its pixels' mean (of a pattern, below 8 bits).
        qint64 sum = 0;
        for (int y = 0; y < partDrawn.height(); ++y)
            for (int x = 0; x < partDrawn.width(); ++x)
                sum += qGray(partDrawn.pixel(x, y));
        EXPECT_LE(std::abs(sum / (qint64(partDrawn.width()) * partDrawn.height()) - c.shade), 4);
    }
}

// An interlaced PNG comes whole only after its last pass: drawn at a size
// larger than it gathers at once (as a large picture is printed), it is
// still read once, each band scaled from what it gathered, in its shade.
TEST(PictureWorkTest, AnInterlacedPngDrawnLargeIsReadOnce)
{
    const std::unique_ptr<PictureReader> reader =
        OpenPngReader(ShapedPng({.size = QSize(3000, 3000), .colourType = 2, .interlaced = true, .value = 90}));
    const PictureInfo info = reader->Info(0);
    int rows = 0;
    bool shaded = true;
    reader->ReadBands(0, QRect(QPoint(0, 0), info.size), info.size, 1000, [&](const QImage &Band, int Top) {
        EXPECT_EQ(Top, rows);
        EXPECT_EQ(Band.size(), QSize(3000, std::min(1000, 3000 - Top)));
        const QColor centre = Band.pixelColor(Band.width() / 2, Band.height() / 2);
        shaded = shaded && std::abs(centre.red() - 90) + std::abs(centre.blue() - 90) <= 8;
        rows += Band.height();
    });
    EXPECT_EQ(rows, 3000);
    EXPECT_TRUE(shaded);
    EXPECT_GT(reader->LastWork(), 0);
    EXPECT_LE(reader->LastWork(), info.work);
}

// A plot of 20000 x 20000 pixels saved as a palette PNG is shown; the same
// in RGB, whose decoding takes more, is not refused either.
TEST(PictureWorkTest, APlotOf20000SquareIsShown)
{
    const QByteArray palette = ShapedPng({.size = QSize(20000, 20000), .colourType = 3, .value = 90});
    DocumentViewer viewer;
    viewer.resize(300, 300);
    viewer.show();
    try {
        viewer.Load(palette);
    } catch (const LoadError &e) {
        FAIL() << e.message().toStdString();
    }
    const QImage shown = viewer.widget()->grab().toImage();
    EXPECT_TRUE(viewer.PageError().isEmpty()) << viewer.PageError().toStdString();
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_LE(std::abs(centre.red() - 90) + std::abs(centre.green() - 90) + std::abs(centre.blue() - 90), 12)
        << centre.name().toStdString();

    const PictureInfo rgb = OpenPngReader(ShapedPng({.size = QSize(20000, 20000), .colourType = 2}))->Info(0);
    EXPECT_LE(rgb.work, MaxPageWork);
}

} // namespace
