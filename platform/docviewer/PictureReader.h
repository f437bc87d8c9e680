#pragma once

// Reads the pages of a picture file (PNG, TIFF, JPEG) a part at a time, at
// the size the part is drawn, a band of rows at a time, so that the memory
// a page costs follows what is drawn of it, never the picture's own size.
// PNG pages are read with libpng, TIFF pages with libtiff and JPEG pages
// with libjpeg, a few rows at a time; libjpeg also shrinks a JPEG while it
// decodes it. A progressive JPEG is the one exception: libjpeg holds the
// whole picture's coefficients (two bytes a sample) to decode it.

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <functional>
#include <memory>

namespace harkel::docviewer {

// A page as stored in the file.
struct PictureInfo {
    QSize size;
    // How the stored picture is turned to be seen (the file's orientation).
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
    // Dots per inch of the stored picture; empty when the file gives none.
    QSizeF dotsPerInch;
};

// Takes a picture drawn a band of rows at a time, from the top: the band,
// and the row of the picture drawn that it begins at.
using BandSink = std::function<void(const QImage &Band, int Top)>;

class PictureReader {
public:
    virtual ~PictureReader() = default;
    virtual int PageCount() const = 0;
    virtual PictureInfo Info(int Page) const = 0;
    // The part Source (in stored pixels) of the page drawn at Size, which is
    // no larger than Source either way, as Format_Grayscale8 or
    // Format_RGB32, handed to Take a band of at most BandRows rows at a
    // time, from the top, each band as soon as it is read; transparent
    // pixels lie on white paper. Throws LoadError when the page cannot be
    // read (the bands read before it have been taken).
    virtual void ReadBands(int Page, QRect Source, QSize Size, int BandRows, const BandSink &Take) const = 0;
    // The part drawn whole, as one band.
    QImage Read(int Page, QRect Source, QSize Size) const;
};

// Each reads the file's header (and every page's, for a TIFF) and throws
// LoadError when it cannot.
std::unique_ptr<PictureReader> OpenPngReader(const QByteArray &Bytes);
std::unique_ptr<PictureReader> OpenTiffReader(const QByteArray &Bytes);
std::unique_ptr<PictureReader> OpenJpegReader(const QByteArray &Bytes);

// The message of a picture that cannot be read, for the user, with the
// reader's own words (Detail) after it.
QString PictureError(const QString &Detail);
// The message of a picture whose drawing finds no memory.
QString PictureMemoryError();
// The widest picture read, as libpng's own limit: a row of it is held whole.
inline constexpr int MaxPictureWidth = 1000000;
// The message of a picture wider than that.
QString PictureTooWideError();

} // namespace harkel::docviewer
