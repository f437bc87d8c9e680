#pragma once

#include <QColor>

class QPainter;
class QRectF;

namespace harkel {

// The gradient fill of the smooth panels and labels: the upper half runs
// from Color to ColorTo, the lower half (the mirror) from ColorMirror to
// ColorMirrorTo, inside a rounded border of BorderColor. An invalid colour
// paints nothing of its part.
struct TSmoothFill {
    QColor Color;
    QColor ColorTo;
    QColor ColorMirror;
    QColor ColorMirrorTo;
    QColor BorderColor;
    double Rounding = 6;
    friend bool operator==(const TSmoothFill &, const TSmoothFill &) = default;
};

// Paints the fill over the rectangle.
void PaintSmoothFill(QPainter &Painter, const QRectF &Rect, const TSmoothFill &Fill);

} // namespace harkel
