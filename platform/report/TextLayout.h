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

// The item's own point size (10 when it gives none).
double itemPointSize(const PreparedItem &item);
QFont itemFont(const PreparedItem &item);
// The point size the item's text is drawn in when its lines must fit the
// width in millimetres: smaller than its own for a text that shrinks to fit
// and is wider, else its own.
double fittedPointSize(const PreparedItem &item, double widthMm);
// Height in millimetres that the item's text needs at the item's width.
double textHeightMm(const PreparedItem &item);
// Draws a text item; the painter works in reference pixels.
void drawText(QPainter &painter, const PreparedItem &item, const QRectF &rectPx);

} // namespace reporttext
} // namespace harkel
