#include "report/TextLayout.h"

#include "report/PreparedReport.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <memory>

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

QString layoutString(const QString &text)
{
    QString s = text;
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(u'\n', QChar::LineSeparator);
    return s;
}

constexpr double kPaddingMm = 0.5;

// The item's text laid out at one width (reference pixels) in one font: its
// lines, their height and the width of the widest.
class Layout {
public:
    Layout(const PreparedItem &item, const QFont &font, double widthPx)
        : m_layout(layoutString(item.text), font, referenceDevice())
    {
        QTextOption option;
        option.setUseDesignMetrics(true);
        option.setTextDirection(item.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        option.setAlignment(Qt::Alignment(item.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute);
        // A text that shrinks to fit keeps each of its lines whole.
        option.setWrapMode(item.wordWrap && !item.shrinkToFit ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                              : QTextOption::NoWrap);
        m_layout.setTextOption(option);
        m_layout.setCacheEnabled(true);
        m_layout.beginLayout();
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            line.setLineWidth(widthPx);
            line.setPosition(QPointF(0, m_height));
            m_height += line.height();
            m_widest = qMax(m_widest, line.naturalTextWidth());
        }
        m_layout.endLayout();
    }

    double height() const { return m_height; }
    double widest() const { return m_widest; }
    void draw(QPainter &painter, const QPointF &position) const { m_layout.draw(&painter, position); }

private:
    QTextLayout m_layout;
    double m_height = 0;
    double m_widest = 0;
};

QFont fontOfSize(const PreparedItem &item, double pointSize)
{
    QFont font(item.fontFamily);
    font.setPointSizeF(pointSize);
    font.setBold(item.bold);
    font.setItalic(item.italic);
    font.setUnderline(item.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return QFont(font, referenceDevice());
}

struct Fitted {
    double pointSize;
    std::unique_ptr<Layout> layout;
};

// The item's text laid out in the width: in its own font, or for a text that
// shrinks to fit and is wider, in the largest smaller font in which every
// line fits.
Fitted fit(const PreparedItem &item, double widthPx)
{
    Fitted fitted{itemPointSize(item), nullptr};
    fitted.layout = std::make_unique<Layout>(item, fontOfSize(item, fitted.pointSize), widthPx);
    // Sizes do not scale widths exactly (kerning, rounding): a few steps
    // down from the proportional size until the text fits.
    for (int step = 0; item.shrinkToFit && fitted.layout->widest() > widthPx && step < 8; ++step) {
        fitted.pointSize = qMax(0.5, fitted.pointSize * widthPx / fitted.layout->widest() * (step == 0 ? 1.0 : 0.99));
        fitted.layout = std::make_unique<Layout>(item, fontOfSize(item, fitted.pointSize), widthPx);
    }
    return fitted;
}

double innerWidthPx(const PreparedItem &item)
{
    return qMax(1.0, (item.rect.width() - 2 * kPaddingMm) * kPixelsPerMm);
}

} // namespace

double itemPointSize(const PreparedItem &item)
{
    return item.fontSize > 0 ? item.fontSize : 10;
}

QFont itemFont(const PreparedItem &item)
{
    return fontOfSize(item, itemPointSize(item));
}

double fittedPointSize(const PreparedItem &item, double widthMm)
{
    return fit(item, qMax(1.0, widthMm * kPixelsPerMm)).pointSize;
}

double textHeightMm(const PreparedItem &item)
{
    return fit(item, innerWidthPx(item)).layout->height() / kPixelsPerMm + 2 * kPaddingMm;
}

void drawText(QPainter &painter, const PreparedItem &item, const QRectF &rectPx)
{
    if (item.text.isEmpty())
        return;
    const double pad = kPaddingMm * kPixelsPerMm;
    const QRectF inner = rectPx.adjusted(pad, pad, -pad, -pad);
    const std::unique_ptr<Layout> layout = fit(item, qMax(1.0, inner.width())).layout;
    double top = inner.top();
    if (item.alignment & Qt::AlignVCenter)
        top += (inner.height() - layout->height()) / 2;
    else if (item.alignment & Qt::AlignBottom)
        top += inner.height() - layout->height();
    painter.save();
    painter.setClipRect(rectPx, Qt::IntersectClip);
    painter.setPen(item.color);
    layout->draw(painter, QPointF(inner.left(), top));
    painter.restore();
}

} // namespace harkel::reporttext
