#pragma once

// The result of building a report: pages of positioned items, ready to be
// drawn by PageRenderer. Positions and sizes are in millimetres on the page.

#include "report/ReportModel.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QIODevice;

namespace harkel {

struct PreparedItem {
    ObjectKind kind = ObjectKind::Text;
    QRectF rect;
    QString name;
    QString hint;
    QString text;
    QString fontFamily;
    double fontSize = 10;
    bool bold = false, italic = false, underline = false;
    QColor color = Qt::black;
    int alignment = Qt::AlignRight | Qt::AlignVCenter;
    bool rightToLeft = true;
    bool wordWrap = true;
    bool shrinkToFit = false; // one line, the font made smaller to fit the width
    int frameSides = FrameNone;
    double frameWidth = 0.2;
    QColor frameColor = Qt::black;
    QColor fill;
    int imageIndex = -1; // pictures: index into PreparedReport::images
    bool keepAspect = true;
    double lineWidth = 0.3; // lines
};

struct PreparedPage {
    QSizeF size; // millimetres
    QList<PreparedItem> items;
    QMarginsF margins{10, 10, 10, 10}; // the template page's margins, millimetres
};

class PreparedReport {
public:
    QList<PreparedPage> pages;
    QList<QImage> images;

    int pageCount() const { return int(pages.size()); }
    void clear();
    // Adds an image once and returns its index.
    int addImage(const QImage &image);
    // The texts of a page's items, in their order, one per line.
    QString pageText(int page) const;

    void save(QIODevice *device) const;
    // Throws ReportError when the data is not a prepared report.
    void load(QIODevice *device);

private:
    QList<qint64> m_imageKeys;
};

} // namespace harkel
