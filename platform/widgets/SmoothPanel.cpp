/*
 * Holds a smooth fill and paints it over the whole widget rectangle; SetFill schedules a repaint
 * only when the new fill differs.
 */
#include "widgets/SmoothPanel.h"

#include <QPainter>

namespace harkel {

TSmoothPanel::TSmoothPanel(QWidget *parent) : QWidget(parent)
{
}

void TSmoothPanel::SetFill(const TSmoothFill &Value)
{
    if (FFill == Value)
        return;
    FFill = Value;
    update();
}

void TSmoothPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintSmoothFill(painter, rect(), FFill);
}

} // namespace harkel
