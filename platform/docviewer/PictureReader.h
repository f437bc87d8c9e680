#pragma once

// Reads the pages of a picture file (PNG, TIFF, JPEG) a part at a time, at
// the size the part is drawn, a band of rows at a time, so that the memory
// a page costs follows what is drawn of it, never the picture's own size.
// PNG pages are read with libpng, TIFF pages with libtiff and JPEG pages
// with libjpeg, a few rows at a time; libjpeg also shrinks a JPEG while it
// decodes it. A progressive JPEG is the one exception: libjpeg holds the
// whole picture's coefficients (two bytes a sample) to decode it.
//
// Every row of a page is decoded each time a part of it is drawn, so the
// work of decoding a page is bounded: a small file may declare a page of
// billions of rows or pixels, and a page past the bound is refused when
// the file is opened, before any of it is decoded; the work is counted
// again as the page is decoded (WorkMeter), and stopped past the bound.

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace harkel::docviewer {

// A page as stored in the file.
struct PictureInfo {
    QSize size;
    // How the stored picture is turned to be seen (the file's orientation).
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
    // Dots per inch of the stored picture; empty when the file gives none.
    QSizeF dotsPerInch;
    // The work of decoding the page through (DecodeWork).
    qint64 work = 0;
};

// What decoding a row costs besides its samples (a call into the decoder,
// the row's conversion and scaling), in samples.
inline constexpr qint64 RowWork = 24;
// The work of decoding Rows rows of Samples samples (pixels times colours)
// in all.
constexpr qint64 DecodeWork(qint64 Samples, qint64 Rows)
{
    return Samples + Rows * RowWork;
}
// The work of decoding counted in floating point, since a hostile header's
// sizes multiplied may pass what a qint64 holds: Sixteenths of a unit (the
// costs measured finer than one) and whole Units. Past what a count holds,
// it is past any bound.
inline qint64 WorkOf(double Sixteenths, double Units)
{
    const double work = std::floor(Sixteenths / 16) + Units;
    return work >= 1e18 ? std::numeric_limits<qint64>::max() : qint64(work);
}
// The most work decoding a page may take: about one and a half seconds (a
// unit is about three nanoseconds), so that a page opened (read through
// once) and drawn takes about three at most. Real documents stay within
// it: a fax roll of 10000 x 48000 pixels takes 481 million, a colour scan
// of 11000 x 11000 in a PNG 151 million. A page past it is refused rather
// than decoded at every drawing.
inline constexpr qint64 MaxPageWork = 512'000'000;

// Counts the work of one decoding of a page as the decoder does it, in the
// units of PictureInfo::work, so that a page whose decoding goes past the
// bound is stopped whatever its header promised. The count it reached is
// left in Report (when given) as it ends, done or stopped.
class WorkMeter {
public:
    explicit WorkMeter(QSize Size, std::atomic<qint64> *Report = nullptr, qint64 Bound = MaxPageWork)
        : m_size(Size), m_report(Report), m_bound(Bound)
    {
    }
    ~WorkMeter()
    {
        if (m_report)
            m_report->store(m_done);
    }
    WorkMeter(const WorkMeter &) = delete;
    WorkMeter &operator=(const WorkMeter &) = delete;

    // Counts work done; never throws (a decoder's callback may call it).
    void Add(qint64 Work) { m_done = Work > m_bound - m_done ? m_bound + 1 : m_done + Work; }
    bool Over() const { return m_done > m_bound; }
    // Throws LoadError (PictureTooLargeError) once the count is past the
    // bound.
    void Check() const;
    // Add, then Check.
    void Spend(qint64 Work)
    {
        Add(Work);
        Check();
    }
    qint64 Done() const { return m_done; }

private:
    QSize m_size;
    std::atomic<qint64> *m_report;
    qint64 m_bound;
    qint64 m_done = 0;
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
    // The work the reader's last decoding counted (WorkMeter), done or
    // stopped.
    qint64 LastWork() const { return m_lastWork.load(); }

protected:
    // Where a decoding's WorkMeter leaves its count.
    std::atomic<qint64> *WorkReport() const { return &m_lastWork; }

private:
    mutable std::atomic<qint64> m_lastWork{0};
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
// The message of a page of the size whose decoding takes more work than
// MaxPageWork; with the progressive JPEG's scans (more than Scans) when
// they take it there.
QString PictureTooLargeError(QSize Size, int Scans = 0);
// Refuses a page whose decoding takes more than MaxPageWork.
void CheckWork(const PictureInfo &Info);

} // namespace harkel::docviewer
