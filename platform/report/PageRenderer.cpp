/*
 * Draws a prepared page by walking its items in list order, so a later item paints over an earlier
 * one. Item rectangles are in millimetres; toPx turns them into reference pixels with
 * kPixelsPerMm, and one painter scale of dpi / kReferenceDpi maps those to the device. This lets
 * the same item coordinates serve any dpi. The painter's state is saved before and restored after
 * the page, so the caller's transform, pen and hints come back unchanged.
 */
#include "report/PageRenderer.h"

#include "report/PreparedReport.h"
#include "report/TextLayout.h"

#include <QPainter>

namespace harkel {

namespace {

QRectF toPx(const QRectF &mm)
{
    const double k = reporttext::kPixelsPerMm;
    // Origin and size are scaled alike. The result is in reference pixels, not device pixels: the
    // scale set in render does the rest.
    return {mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k};
}

void drawFrame(QPainter &painter, const PreparedItem &item, const QRectF &r)
{
    if (item.frameSides == FrameNone)
        return;
    QPen pen(item.frameColor);
    // The width is kept at no less than 0.05 mm, so a frame whose width is zero still draws a thin
    // line that grows with the dpi.
    pen.setWidthF(qMax(0.05, item.frameWidth) * reporttext::kPixelsPerMm);
    // Square caps reach half a pen width past each end. Where two framed sides meet, they overlap,
    // so the corner is filled instead of notched.
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    if (item.frameSides & FrameLeft)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (item.frameSides & FrameRight)
        painter.drawLine(r.topRight(), r.bottomRight());
    if (item.frameSides & FrameTop)
        painter.drawLine(r.topLeft(), r.topRight());
    if (item.frameSides & FrameBottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
}

} // namespace

void PageRenderer::render(QPainter &painter, const PreparedReport &report, int page, double dpi,
                          const QRectF &highlight)
{
    if (page < 0 || page >= report.pageCount())
        return;
    const PreparedPage &p = report.pages[page];
    painter.save();
    // For example, a dpi twice kReferenceDpi gives a scale of 2, and every reference pixel covers
    // two device pixels.
    const double scale = dpi / reporttext::kReferenceDpi;
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const PreparedItem &item : p.items) {
        const QRectF r = toPx(item.rect);
        switch (item.kind) {
        case ObjectKind::Text:
            // The fill goes first and the frame last, so the text sits on the fill and the frame
            // over both.
            if (item.fill.isValid())
                painter.fillRect(r, item.fill);
            reporttext::drawText(painter, item, r);
            drawFrame(painter, item, r);
            break;
        case ObjectKind::Picture: {
            // An image index outside the report's images skips the whole picture, its frame
            // included.
            if (item.imageIndex < 0 || item.imageIndex >= report.images.size())
                break;
            const QImage &image = report.images[item.imageIndex];
            QRectF target = r;
            // Fitting keeps the image's proportions. For example, a 200×100 image in a 50×50 mm
            // rectangle is drawn 50×25 and centred, 12.5 mm from the top. The frame still follows
            // the item's own rectangle r.
            if (item.keepAspect && !image.isNull()) {
                const QSizeF fitted = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatio);
                target = QRectF(r.center().x() - fitted.width() / 2, r.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            }
            painter.drawImage(target, image);
            drawFrame(painter, item, r);
            break;
        }
        case ObjectKind::Line: {
            QPen pen(item.color);
            pen.setWidthF(qMax(0.05, item.lineWidth) * reporttext::kPixelsPerMm);
            painter.setPen(pen);
            // A line runs from its rectangle's top left to its bottom right corner. A horizontal
            // line therefore has a rectangle of zero height.
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        }
    }
    // The find mark goes over the objects, so that a filled one shows it too;
    // translucent, the text stays legible under it.
    if (!highlight.isEmpty())
        painter.fillRect(toPx(highlight), QColor(255, 230, 0, 150));
    painter.restore();
}

} // namespace harkel
