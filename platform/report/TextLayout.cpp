#include "report/TextLayout.h"

#include "report/PreparedReport.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

namespace harkel::reporttext {

namespace {

QPaintDevice *referenceDevice()
{
    static QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        const int dpm = qRound(kReferenceDpi / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return &image;
}

// Lays the text out into layout at the given width in reference pixels and
// returns the height of its lines.
double layoutText(QTextLayout &layout, const PreparedItem &item, double widthPx)
{
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setTextDirection(item.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::Alignment(item.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute);
    option.setWrapMode(item.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(widthPx);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

QString layoutString(const QString &text)
{
    QString s = text;
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(u'\n', QChar::LineSeparator);
    return s;
}

constexpr double kPaddingMm = 0.5;

} // namespace

QFont itemFont(const PreparedItem &item)
{
    QFont font(item.fontFamily);
    font.setPointSizeF(item.fontSize > 0 ? item.fontSize : 10);
    font.setBold(item.bold);
    font.setItalic(item.italic);
    font.setUnderline(item.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return QFont(font, referenceDevice());
}

double textHeightMm(const PreparedItem &item)
{
    QTextLayout layout(layoutString(item.text), itemFont(item), referenceDevice());
    const double widthPx = qMax(1.0, (item.rect.width() - 2 * kPaddingMm) * kPixelsPerMm);
    return layoutText(layout, item, widthPx) / kPixelsPerMm + 2 * kPaddingMm;
}

void drawText(QPainter &painter, const PreparedItem &item, const QRectF &rectPx)
{
    if (item.text.isEmpty())
        return;
    const double pad = kPaddingMm * kPixelsPerMm;
    const QRectF inner = rectPx.adjusted(pad, pad, -pad, -pad);
    QTextLayout layout(layoutString(item.text), itemFont(item), referenceDevice());
    const double height = layoutText(layout, item, qMax(1.0, inner.width()));
    double top = inner.top();
    if (item.alignment & Qt::AlignVCenter)
        top += (inner.height() - height) / 2;
    else if (item.alignment & Qt::AlignBottom)
        top += inner.height() - height;
    painter.save();
    painter.setClipRect(rectPx, Qt::IntersectClip);
    painter.setPen(item.color);
    layout.draw(&painter, QPointF(inner.left(), top));
    painter.restore();
}

} // namespace harkel::reporttext
