#pragma once

// Attachment files made in the test: PDFs drawn with QPdfWriter, PNG and
// JPEG pictures written with QImage, a multi-page TIFF written byte by byte
// (Qt writes only one page per TIFF), and large scanned pages and photos
// written row by row with libpng, libtiff and libjpeg, so that a page of
// hundreds of megapixels costs a row of memory to make (a progressive JPEG
// excepted: its writer holds the whole picture's coefficients).

#include "docviewer/PdfLimits.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <memory>

namespace harkel::docviewer {
class PictureReader;
}

namespace harkel::test {

// A PNG chunk: its length, type, data and checksum.
QByteArray PngChunk(const QByteArray &Type, const QByteArray &Data);

// Bytes repeated: Unit, Count times.
struct Run {
    QByteArray unit;
    qint64 count;
};
// A zlib stream of the runs, one after the other, a few bytes a megabyte
// however many bytes they stand for.
QByteArray ZlibOf(const QList<Run> &Runs);

// A PDF with one page per size (in points), each page showing its number.
QByteArray SamplePdf(const QList<QSizeF> &PagePoints);
// A PDF of Count A4 portrait pages.
QByteArray SamplePdf(int Count);
// A PDF of a few hundred bytes, written by hand: one page of the size,
// blue all over, with a red square of a tenth of its width in its centre.
QByteArray TinyPdf(QSizeF PagePoints);
// A picture of the size in the format ("PNG", "JPEG").
QByteArray SampleImage(QSize Size, const char *Format);
// An uncompressed grey TIFF with one page per size, each of its own shade.
QByteArray SampleTiff(const QList<QSize> &PageSizes);
// An uncompressed grey TIFF of one page stored in tiles of the size, each
// tile of its own shade: 40, 100, 160, ... in the order stored (rows of
// tiles from the top left). The tiles end the file, the last one last, so
// that a file cut short loses the last tile.
QByteArray SampleTiledTiff(QSize Size, QSize Tile);
// A grey TIFF of one page stored in tiles of the size, every tile of the
// shade and all of them one Deflate-compressed tile in the file: a page of
// any height in a few kilobytes.
QByteArray SameTilesTiff(QSize Size, QSize Tile, int Shade);

// A scanned page as the viewer sees one: grey, white paper with lines of
// "text" across its middle and a dark square from a tenth to three tenths
// of its width and height, whose shade tells the pages apart.
struct ScanPage {
    QSize size;
    int shade = 0;           // of the square
    bool colour = false;     // an RGB picture (in a PNG), the square blue
    bool interlaced = false; // in seven passes (in a PNG)
    bool turned = false;     // stored turned a quarter, its orientation tag turning it back (in a TIFF)
};
// The square's centre, in fractions of the page.
inline constexpr double ScanMarkCentre = 0.2;
// A PNG of the page at the resolution (none when 0), compressed as a
// scanner would.
QByteArray ScanPng(const ScanPage &Page, int Dpi);
// A grey TIFF of the pages at the resolution (none when 0), each page
// Deflate-compressed in strips of a few rows.
QByteArray ScanTiff(const QList<ScanPage> &Pages, int Dpi);
// A JPEG of the page at the resolution (JFIF's, none when 0), written a row
// at a time as a camera does: baseline, or progressive (in several scans,
// which a reader can only decode whole).
QByteArray ScanJpeg(const ScanPage &Page, int Dpi, bool Progressive);
// A CMYK JPEG as Adobe's programs write one (the ink inverted, with Adobe's
// marker) of the picture's colours, its black varying across it.
QByteArray CmykJpeg(const QImage &Picture);
// The TIFF with the strip (from 0) of the page (from 0) damaged: its first
// bytes overwritten, so that its Deflate stream cannot be decoded.
QByteArray DamageTiffStrip(QByteArray Tiff, int Page, int Strip);

// Pictures of one shade written by hand, whose pixels, however many, take
// a few bytes a megapixel (their zlib stream repeats one compressed block):
// the smallest files that ask a reader for the most work.
// A grey PNG of the size, every pixel of the shade.
QByteArray PlainPng(QSize Size, int Shade, bool Interlaced = false);
// A grey TIFF of Pages pages of the size, each one Deflate strip of one
// shade: page i (from 0) of PlainTiffShade(i).
QByteArray PlainTiff(QSize Size, int Pages = 1);
inline int PlainTiffShade(int Page)
{
    return 40 + 5 * Page;
}
// A bilevel TIFF of a fax roll, compressed as faxes are (CCITT Group 4):
// white paper with a black square from a tenth to three tenths of its
// width and height.
QByteArray FaxTiff(QSize Size);
// A mid-grey progressive JPEG of the size in Scans scans in all: its first
// scan of a band of AC coefficients, a run of end-of-band codes on a
// picture of one shade, repeated as often as it takes.
QByteArray ManyScansJpeg(QSize Size, int Scans);

// JPEGs of every kind of scan libjpeg's encoder writes. One scan of a
// progressive script: the components (all of them, or the
// one given), its band of coefficients and its bits.
struct JpegScan {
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
    QList<JpegScan> scans = {};  // a script of its own; else libjpeg's
    bool componentScans = false; // sequential, each component in a scan of its own
    bool plain = false;          // of one shade: no coefficient but the first of a block
};

// A JPEG of the shape written by libjpeg a row at a time from its pixels:
// a photo's kind of detail (gradients, edges and fine texture, so that
// every coefficient of many blocks is coded), or one shade.
QByteArray ShapedJpeg(const JpegShape &Shape, int Quality = 90);
// The JPEG with its frame declaring the size instead of its own: the
// smallest file of a picture that size, whose coded data is that of the
// smaller one (an arithmetic-coded picture of one shade decodes whole from
// it, as libjpeg reads zeros past the coded data).
QByteArray DeclaringSize(QByteArray Jpeg, QSize Size);
// A progressive script that refines each AC coefficient alone, bit by bit
// from the bit given: 1 + 63 * (1 + Bits) scans.
QList<JpegScan> RefiningScript(int Bits);

// What the viewer's readers and printer make of the bytes.
// The message a load of the bytes fails with; empty when they load.
QString LoadFailure(const QByteArray &Bytes);
// Prints the pages (every page when empty) of the bytes to the PDF file
// within the limits; the message it fails with, empty when it prints.
QString PrintFailure(const QByteArray &Bytes, const QString &File, const docviewer::PdfLimits &Limits = {},
                     const QString &Pages = QString());
// The picture (a PNG or a TIFF) opened by the reader of its kind.
std::unique_ptr<docviewer::PictureReader> OpenPicture(const QByteArray &Bytes);

} // namespace harkel::test
