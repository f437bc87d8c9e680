#pragma once

// Pictures of every shape the viewer's readers decode, of one shade, written
// by hand in a few bytes however large: a TIFF whose strips or tiles all
// share one stored unit, and a PNG whose rows repeat one compressed block.
// They are the smallest files that ask the readers for a given work.

#include <QByteArray>
#include <QSize>

namespace harkel::test {

// A TIFF page as stored.
struct TiffShape {
    QSize size{};
    QSize tile{};         // empty: in strips
    int rowsPerStrip = 0; // of a page in strips; 0: one strip
    int samples = 1;      // a pixel
    int bits = 8;         // a sample
    int photometric = 1;  // BlackIsZero; 2 RGB, 3 palette, 5 CMYK, 6 YCbCr
    bool planar = false;  // each sample in a plane of its own
    int extra = -1;       // ExtraSamples (of the last sample): 1 premultiplied alpha, 2 alpha; -1 none
    QSize subsampling{};  // YCbCr's, across and down
    int compression = 8;  // 1 none, 8 Deflate; any other stores Deflate's bytes, never to be decoded
    int value = 128;      // every byte of each decoded strip or tile
};
// The page, each of its strips or tiles the same stored bytes. A unit
// that decodes to more than 256 MB is stored cut short (its page is one
// that a reader must refuse before decoding it).
QByteArray ShapedTiff(const TiffShape &Shape);

// A TIFF page of one shade written by libtiff itself, compressed by one of
// its codecs (7 JPEG: YCbCr for colour, as cameras and scanners write it;
// 5 LZW; 32773 PackBits), in tiles of the size or, when it is empty, strips
// of 16 rows; grey or RGB.
QByteArray CodedTiff(QSize Size, QSize Tile, bool Colour, int Compression, int Value);

// A PNG picture as stored.
struct PngShape {
    QSize size{};
    int colourType = 0; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
    int bits = 8;       // a sample
    bool interlaced = false;
    int value = 128; // each colour sample (of 8 or 16 bits); alpha opaque; palette entries grey
};
QByteArray ShapedPng(const PngShape &Shape);

} // namespace harkel::test
