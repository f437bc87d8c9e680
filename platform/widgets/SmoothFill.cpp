/*
 * Paints a rounded rectangle as an upper and a lower half, each with its own top-to-bottom
 * gradient or plain colour, clipped to the rounded shape, then an optional one-pixel border on the
 * same path.
 */
#include "widgets/SmoothFill.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace harkel {

namespace {

// A gradient between two colours; one invalid colour makes it plain.
QBrush GradientBrush(const QRectF &rect, const QColor &from, const QColor &to)
{
    if (!from.isValid())
        return to.isValid() ? QBrush(to) : QBrush();
    if (!to.isValid())
        return QBrush(from);
    // Runs from the half's own top to its bottom, so each half fades separately.
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return QBrush(gradient);
}

} // namespace

void PaintSmoothFill(QPainter &Painter, const QRectF &Rect, const TSmoothFill &Fill)
{
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps a one-pixel pen centred on the outline inside Rect.
    const QRectF outline = Rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, Fill.Rounding, Fill.Rounding);
    Painter.setClipPath(shape);
    // For a Rect of 0,0,20,20 the outline spans 0.5 to 19.5, so the halves meet at 10.
    const double middle = outline.top() + outline.height() / 2;
    const QRectF upper(outline.left(), outline.top(), outline.width(), middle - outline.top());
    const QRectF lower(outline.left(), middle, outline.width(), outline.bottom() - middle);
    Painter.fillRect(upper, GradientBrush(upper, Fill.Color, Fill.ColorTo));
    Painter.fillRect(lower, GradientBrush(lower, Fill.ColorMirror, Fill.ColorMirrorTo));
    // Unclipped, so the border's outer half is not cut away.
    Painter.setClipping(false);
    if (Fill.BorderColor.isValid()) {
        Painter.setPen(QPen(Fill.BorderColor, 1));
        Painter.setBrush(Qt::NoBrush);
        Painter.drawPath(shape);
    }
    Painter.restore();
}

} // namespace harkel
