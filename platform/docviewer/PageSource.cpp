#include "docviewer/PageSource.h"

#include "docviewer/DocumentKind.h"
#include "docviewer/PageBands.h"
#include "docviewer/PdfPageSource.h"
#include "docviewer/PictureReader.h"

#include <QBuffer>
#include <QLocale>
#include <QPainter>
#include <QTransform>

#include <algorithm>

namespace harkel::docviewer {

namespace {

const QString UnknownKind = QStringLiteral("نوع فایل شناخته نشد؛ فقط فایلهای PDF، JPG، PNG و TIF نمایش داده می شوند.");
const QString DamagedImage = QStringLiteral("تصویر خوانده نشد: %1");
const QString NoPages = QStringLiteral("فایل هیچ صفحه ای ندارد.");
const QString DamagedPicture = QStringLiteral("داده‌های تصویر خراب یا ناقص است (%1)");
const QString NoMemory = QStringLiteral("حافظه کافی برای نمایش آن نیست.");
const QString TooWide = QStringLiteral("پهنای آن بیش از %1 نقطه است.");
const QString TooLarge = QStringLiteral("اندازه آن (%1 × %2 نقطه) بیش از آن است که نمایش داده شود.");
const QString TooManyScans = QStringLiteral(
    "تصویر %1 × %2 نقطه‌ای در بیش از %3 مرحله (اسکن) ذخیره شده است و "
    "خواندن "
    "آن بیش از اندازه کار می‌برد.");

// The most one band of a page drawn to a printer takes.
constexpr qint64 BandBytes = 8 * 1024 * 1024;
// The longest side of a picture handed to a printer. Qt's PDF engine (which
// printing through CUPS takes too) writes a picture as a JPEG, whose side
// cannot pass 65500 pixels: it writes a longer one empty, and the page
// prints blank.
constexpr int MaxBandSide = 32768;

} // namespace

int BandRows(int Width)
{
    return int(std::clamp<qint64>(BandBytes / (qint64(std::max(Width, 1)) * 4), 1, MaxBandSide));
}

void DrawBand(QPainter &Painter, QPointF At, const QImage &Band)
{
    if (Band.width() <= MaxBandSide) {
        Painter.drawImage(At, Band);
        return;
    }
    for (int left = 0; left < Band.width(); left += MaxBandSide)
        Painter.drawImage(At + QPointF(left, 0),
                          Band.copy(left, 0, std::min(MaxBandSide, Band.width() - left), Band.height()));
}

namespace {

// How a stored picture is turned to be seen: mirrored, flipped, then
// turned a quarter clockwise, as Qt applies an image file's orientation.
class Turn {
public:
    Turn(QImageIOHandler::Transformations How, QSize Stored) : m_how(How)
    {
        const double w = Stored.width();
        const double h = Stored.height();
        if (How & QImageIOHandler::TransformationMirror)
            m_toShown *= QTransform(-1, 0, 0, 1, w, 0);
        if (How & QImageIOHandler::TransformationFlip)
            m_toShown *= QTransform(1, 0, 0, -1, 0, h);
        if (How & QImageIOHandler::TransformationRotate90)
            m_toShown *= QTransform(0, 1, -1, 0, h, 0);
    }

    bool Quarter() const { return m_how & QImageIOHandler::TransformationRotate90; }
    template <typename S>
    S Shown(S Stored) const
    {
        return Quarter() ? Stored.transposed() : Stored;
    }
    QRectF ToStored(const QRectF &Shown) const { return m_toShown.inverted().mapRect(Shown); }
    // From the stored picture's pixels to the shown one's.
    const QTransform &ToShown() const { return m_toShown; }
    QImage ToShown(QImage Image) const
    {
        Image = std::move(Image).mirrored(m_how & QImageIOHandler::TransformationMirror,
                                          m_how & QImageIOHandler::TransformationFlip);
        return Quarter() ? Image.transformed(QTransform().rotate(90)) : Image;
    }

private:
    QImageIOHandler::Transformations m_how;
    QTransform m_toShown;
};

// The pages of a picture file, read from its bytes whenever a part is
// drawn, at the size drawn: no page is kept decoded.
class ImagePageSource : public PageSource {
public:
    explicit ImagePageSource(std::unique_ptr<PictureReader> Reader) : m_reader(std::move(Reader))
    {
        if (m_reader->PageCount() < 1)
            throw LoadError(NoPages);
        for (int page = 0; page < m_reader->PageCount(); ++page)
            CheckWork(m_reader->Info(page));
        // The first page is read through, small, so that damaged bytes are
        // refused now rather than drawn as an empty page.
        CheckPage(0);
    }

    int PageCount() const override { return m_reader->PageCount(); }
    QSizeF PageSizePoints(int Page) const override
    {
        const PictureInfo info = m_reader->Info(Page);
        // A picture without a resolution of its own counts as 96 dots per inch.
        const QSizeF dpi = info.dotsPerInch.isEmpty() ? QSizeF(96, 96) : info.dotsPerInch;
        const QSizeF points(info.size.width() * 72.0 / dpi.width(), info.size.height() * 72.0 / dpi.height());
        return Turn(info.turn, info.size).Shown(points);
    }
    QImage RenderPart(int Page, QSize PageSize, QRect Part) const override
    {
        const PictureInfo info = m_reader->Info(Page);
        const Turn turn(info.turn, info.size);
        const QSize shown = turn.Shown(info.size);
        const QRect stored(QPoint(0, 0), info.size);
        // The part in the shown picture's pixels, then in the stored one's.
        const double sx = double(shown.width()) / PageSize.width();
        const double sy = double(shown.height()) / PageSize.height();
        const QRectF part = turn.ToStored(QRectF(Part.x() * sx, Part.y() * sy, Part.width() * sx, Part.height() * sy));
        const QSize size = turn.Shown(Part.size());
        // Drawn smaller than stored: each pixel drawn is the mean of those
        // it covers. Drawn larger: the stored pixels (and one around, for
        // smooth edges) are read as they are and scaled up.
        const bool shrinking = size.width() <= part.width() && size.height() <= part.height();
        const QRect source = (shrinking ? part.toAlignedRect() : part.toAlignedRect().adjusted(-1, -1, 1, 1)) & stored;
        if (source.isEmpty())
            return {};
        const QSize read = size.boundedTo(source.size());
        QImage image = m_reader->Read(Page, source, read);
        if (image.size() != size) {
            if (source == stored && Part == QRect(QPoint(0, 0), PageSize)) {
                image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            } else {
                const double rx = double(read.width()) / source.width();
                const double ry = double(read.height()) / source.height();
                QImage scaled(size, QImage::Format_RGB32);
                scaled.fill(Qt::white);
                QPainter painter(&scaled);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image,
                                  QRectF((part.x() - source.x()) * rx, (part.y() - source.y()) * ry, part.width() * rx,
                                         part.height() * ry));
                painter.end();
                image = std::move(scaled);
            }
        }
        return turn.ToShown(std::move(image));
    }

    QSize PagePixels(int Page) const override
    {
        const PictureInfo info = m_reader->Info(Page);
        return Turn(info.turn, info.size).Shown(info.size);
    }

    void DrawPage(int Page, QSize Pixels, QPainter &Painter, const QRectF &Target) const override
    {
        const PictureInfo info = m_reader->Info(Page);
        // Read as stored (a quarter turn swaps the sides), at no more pixels
        // than the picture has; the painter turns the bands and scales them
        // onto the target, so a turned picture is read in the order it is
        // stored, a band of its rows at a time, like any other.
        const QSize read = Turn(info.turn, info.size).Shown(Pixels).boundedTo(info.size).expandedTo(QSize(1, 1));
        const Turn turn(info.turn, read);
        const QSize shown = turn.Shown(read);
        const QTransform toTarget =
            turn.ToShown() * QTransform::fromScale(Target.width() / shown.width(), Target.height() / shown.height()) *
            QTransform::fromTranslate(Target.x(), Target.y());
        const PainterState state(Painter);
        Painter.setTransform(toTarget, true);
        m_reader->ReadBands(Page, QRect(QPoint(0, 0), info.size), read, BandRows(read.width()),
                            [&](const QImage &Band, int Top) { DrawBand(Painter, QPointF(0, Top), Band); });
    }

private:
    std::unique_ptr<PictureReader> m_reader;
};

} // namespace

QSize PageSource::PagePixels(int) const
{
    return {};
}

void PageSource::DrawPage(int Page, QSize Pixels, QPainter &Painter, const QRectF &Target) const
{
    const PainterState state(Painter);
    Painter.setTransform(QTransform::fromScale(Target.width() / Pixels.width(), Target.height() / Pixels.height()) *
                             QTransform::fromTranslate(Target.x(), Target.y()),
                         true);
    const int band = BandRows(Pixels.width());
    for (int top = 0; top < Pixels.height(); top += band)
        DrawBand(Painter, QPointF(0, top),
                 RenderPart(Page, Pixels, QRect(0, top, Pixels.width(), std::min(band, Pixels.height() - top))));
}

void PageSource::CheckPage(int Page) const
{
    // The side of the picture a page is checked with.
    constexpr double CheckSide = 64;
    const QSizeF shown = PageSizePoints(Page);
    Render(Page, shown.scaled(QSizeF(CheckSide, CheckSide), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1)));
}

QImage PictureReader::Read(int Page, QRect Source, QSize Size) const
{
    QImage image;
    ReadBands(Page, Source, Size, Size.height(), [&](const QImage &Band, int) { image = Band; });
    return image;
}

QString PictureError(const QString &Detail)
{
    return DamagedImage.arg(DamagedPicture.arg(Detail));
}

QString PictureMemoryError()
{
    return DamagedImage.arg(NoMemory);
}

QString PictureTooWideError()
{
    return DamagedImage.arg(TooWide.arg(QLocale(QLocale::Persian).toString(MaxPictureWidth)));
}

QString PictureTooLargeError(QSize Size, int Scans)
{
    const QLocale persian(QLocale::Persian);
    const QString width = persian.toString(Size.width());
    const QString height = persian.toString(Size.height());
    return DamagedImage.arg(Scans > 0 ? TooManyScans.arg(width, height, persian.toString(Scans))
                                      : TooLarge.arg(width, height));
}

void WorkMeter::Check() const
{
    if (Over())
        throw LoadError(PictureTooLargeError(m_size));
}

void CheckWork(const PictureInfo &Info)
{
    if (Info.work > MaxPageWork)
        throw LoadError(PictureTooLargeError(Info.size));
}

void PageSource::CheckPrint(int Page, QSize) const
{
    CheckPage(Page);
}

void PageSource::PreparePage(int, QSize) const
{
}

std::unique_ptr<PageSource> LoadPageSource(const QByteArray &Bytes, const PdfLimits &Limits)
{
    switch (DetectDocumentKind(Bytes)) {
    case DocumentKind::Pdf:
        return std::make_unique<PdfPageSource>(Bytes, Limits);
    case DocumentKind::Jpeg:
        return std::make_unique<ImagePageSource>(OpenJpegReader(Bytes));
    case DocumentKind::Png:
        return std::make_unique<ImagePageSource>(OpenPngReader(Bytes));
    case DocumentKind::Tiff:
        return std::make_unique<ImagePageSource>(OpenTiffReader(Bytes));
    case DocumentKind::Unknown:
        break;
    }
    throw LoadError(UnknownKind);
}

} // namespace harkel::docviewer
