#include "docviewer/PageSource.h"

#include "docviewer/DocumentKind.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>

#include <vector>

namespace harkel::docviewer {

namespace {

const QString UnknownKind = QStringLiteral("نوع فایل شناخته نشد؛ فقط فایلهای PDF، JPG، PNG و TIF نمایش داده می شوند.");
const QString DamagedPdf = QStringLiteral("فایل PDF خوانده نشد.");
const QString DamagedImage = QStringLiteral("تصویر خوانده نشد: %1");
const QString NoPages = QStringLiteral("فایل هیچ صفحه ای ندارد.");

class PdfPageSource : public PageSource {
public:
    explicit PdfPageSource(const QByteArray &Bytes) : m_bytes(Bytes), m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::ReadOnly);
        // The whole document is in memory, so QtPdf reads it at once.
        m_document.load(&m_buffer);
        if (m_document.status() != QPdfDocument::Status::Ready || m_document.error() != QPdfDocument::Error::None) {
            m_document.close();
            throw LoadError(DamagedPdf);
        }
        if (m_document.pageCount() < 1)
            throw LoadError(NoPages);
    }

    int PageCount() const override { return m_document.pageCount(); }
    QSizeF PageSizePoints(int Page) const override { return m_document.pagePointSize(Page); }
    QImage RenderPart(int Page, QSize PageSize, QRect Part) const override
    {
        QPdfDocumentRenderOptions options;
        options.setScaledSize(PageSize);
        // QtPdf takes the clip's right and bottom edges (one pixel inside
        // it) as its far corner: a clip one pixel larger each way draws the
        // part at exactly the page's scale.
        options.setScaledClipRect(QRect(Part.topLeft(), Part.size() + QSize(1, 1)));
        // render() is not const in QtPdf, though it changes nothing we keep.
        QImage image = const_cast<QPdfDocument &>(m_document).render(Page, Part.size(), options);
        if (image.isNull())
            return image;
        // Pages without a background of their own are drawn on white paper,
        // in place.
        image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.fillRect(image.rect(), Qt::white);
        painter.end();
        return image;
    }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfDocument m_document;
};

class ImagePageSource : public PageSource {
public:
    explicit ImagePageSource(const QByteArray &Bytes)
    {
        QByteArray bytes = Bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const int count = qMax(1, reader.imageCount());
        for (int i = 0; i < count; ++i) {
            if (i > 0 && !reader.jumpToImage(i))
                throw LoadError(DamagedImage.arg(reader.errorString()));
            QImage image;
            if (!reader.read(&image) || image.isNull())
                throw LoadError(DamagedImage.arg(reader.errorString()));
            m_pages.push_back(std::move(image));
        }
    }

    int PageCount() const override { return int(m_pages.size()); }
    QSizeF PageSizePoints(int Page) const override
    {
        const QImage &image = m_pages.at(size_t(Page));
        // An image without a resolution of its own counts as 96 dots per inch.
        const double dpiX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : 96.0;
        const double dpiY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() * 0.0254 : 96.0;
        return {image.width() * 72.0 / dpiX, image.height() * 72.0 / dpiY};
    }
    QImage RenderPart(int Page, QSize PageSize, QRect Part) const override
    {
        const QImage &image = m_pages.at(size_t(Page));
        if (Part == QRect(QPoint(0, 0), PageSize))
            return image.scaled(PageSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The part's share of the picture, drawn at the part's size.
        const double sx = double(image.width()) / PageSize.width();
        const double sy = double(image.height()) / PageSize.height();
        QImage part(Part.size(), QImage::Format_RGB32);
        part.fill(Qt::white);
        QPainter painter(&part);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(Part.size())), image,
                          QRectF(Part.x() * sx, Part.y() * sy, Part.width() * sx, Part.height() * sy));
        painter.end();
        return part;
    }

private:
    std::vector<QImage> m_pages;
};

} // namespace

std::unique_ptr<PageSource> LoadPageSource(const QByteArray &Bytes)
{
    switch (DetectDocumentKind(Bytes)) {
    case DocumentKind::Pdf:
        return std::make_unique<PdfPageSource>(Bytes);
    case DocumentKind::Jpeg:
    case DocumentKind::Png:
    case DocumentKind::Tiff:
        return std::make_unique<ImagePageSource>(Bytes);
    case DocumentKind::Unknown:
        break;
    }
    throw LoadError(UnknownKind);
}

} // namespace harkel::docviewer
