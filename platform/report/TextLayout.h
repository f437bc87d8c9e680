#pragma once

// Text of report items laid out at one fixed reference resolution with
// design metrics, so that line breaks are the same on screen, on paper and
// in PDF whatever the device.

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace harkel {

struct PreparedItem;

namespace reporttext {

// Device pixels per inch of the reference space in which pages are drawn.
inline constexpr double kReferenceDpi = 600.0;
inline constexpr double kPixelsPerMm = kReferenceDpi / 25.4;

QFont itemFont(const PreparedItem &item);
// Height in millimetres that the item's text needs at the item's width.
double textHeightMm(const PreparedItem &item);
// Draws a text item; the painter works in reference pixels.
void drawText(QPainter &painter, const PreparedItem &item, const QRectF &rectPx);

} // namespace reporttext
} // namespace harkel
