#pragma once

// Drawing a page a band of rows at a time, as every kind of page is printed.

#include <QImage>
#include <QPainter>
#include <QPointF>

namespace harkel::docviewer {

// The rows of a band of a page drawn Width pixels wide.
int BandRows(int Width);

// Draws the band at the point, in pieces no wider than a printer takes.
void DrawBand(QPainter &Painter, QPointF At, const QImage &Band);

// Puts back the painter's state (its transform) on every way out.
class PainterState {
public:
    explicit PainterState(QPainter &Painter) : m_painter(Painter) { m_painter.save(); }
    ~PainterState() { m_painter.restore(); }
    PainterState(const PainterState &) = delete;
    PainterState &operator=(const PainterState &) = delete;

private:
    QPainter &m_painter;
};

} // namespace harkel::docviewer
