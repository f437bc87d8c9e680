#pragma once

// Draws one prepared page with QPainter: the one drawing routine behind the
// preview, printing, PDF and JPEG.

#include <QRectF>

class QPainter;

namespace harkel {

class PreparedReport;

class PageRenderer {
public:
    // Draws the page with its top left corner at the painter's origin, at
    // dpi device pixels per inch of the painter's device. highlight (in
    // millimetres on the page) is filled in a marker colour when not empty.
    static void render(QPainter &painter, const PreparedReport &report, int page, double dpi,
                       const QRectF &highlight = {});
};

} // namespace harkel
