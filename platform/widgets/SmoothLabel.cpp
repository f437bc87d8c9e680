/*
 * Paints the smooth fill first and lets QLabel draw its text over it; SetFill repaints only when
 * the fill really changes.
 */
#include "widgets/SmoothLabel.h"

#include <QPainter>

namespace harkel {

TSmoothLabel::TSmoothLabel(QWidget *parent) : QLabel(parent)
{
}

void TSmoothLabel::SetFill(const TSmoothFill &Value)
{
    if (FFill == Value)
        return;
    FFill = Value;
    update();
}

void TSmoothLabel::paintEvent(QPaintEvent *event)
{
    {
        // The painter lives in its own block so that it ends before QLabel::paintEvent opens its
        // own painter on this widget.
        QPainter painter(this);
        PaintSmoothFill(painter, rect(), FFill);
    }
    QLabel::paintEvent(event);
}

} // namespace harkel
