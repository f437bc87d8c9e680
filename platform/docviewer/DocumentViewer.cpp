#include "docviewer/DocumentViewer.h"

#include "docviewer/PageSource.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>

namespace harkel::docviewer {

namespace {

// A page of at most this many pixels is drawn whole and kept; a larger one
// (a high zoom, a huge page) only in the part on screen and a margin
// around it, so that the drawing's memory does not grow with the zoom.
constexpr qint64 WholePagePixels = 8 * 1024 * 1024;
// The margin drawn around the part on screen, in pixels, so that small
// scrolls show what is drawn already.
constexpr int PartMargin = 256;

} // namespace

// The widget that draws the shown page, as big as the page at the zoom. It
// keeps its last drawing (the whole page, or the part around the screen)
// until the page, its size or the part on screen changes.
class PageWidget : public QWidget {
public:
    explicit PageWidget(QWidget *parent) : QWidget(parent) {}

    void SetPage(const PageSource *Source, int Page)
    {
        m_source = Source;
        m_page = Page;
        m_cache = {};
        m_cachedPart = {};
        m_error.clear();
        update();
    }

    // Why the page could not be drawn when it was last painted; empty when
    // it was.
    QString Error() const { return m_error; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_source || m_page < 0)
            return;
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        const QRect page(QPoint(0, 0), pixels);
        const QRect wanted = ToPixels(event->rect(), ratio) & page;
        if (wanted.isEmpty())
            return;
        if (m_cachedPageSize != pixels || !m_cachedPart.contains(wanted)) {
            // What is drawn: the whole page when it is small, else what is
            // on screen (and the part asked for) with a margin.
            QRect part = page;
            if (qint64(pixels.width()) * pixels.height() > WholePagePixels) {
                const QRect onScreen = ToPixels(visibleRegion().boundingRect(), ratio) | wanted;
                part = onScreen.adjusted(-PartMargin, -PartMargin, PartMargin, PartMargin) & page;
            }
            m_cache = {}; // the old drawing goes before the new one is made
            m_error.clear();
            try {
                m_cache = m_source->RenderPart(m_page, pixels, part);
                // Drawn on screen in the screen's own format, not converted
                // at every paint.
                if (m_cache.format() != QImage::Format_RGB32 && m_cache.format() != QImage::Format_ARGB32_Premultiplied)
                    m_cache.convertTo(QImage::Format_RGB32);
            } catch (const harkel::Error &e) {
                // The page stays white, with the reason on it; it is not
                // read again until the page or its size changes.
                m_error = e.message();
                part = page;
            }
            m_cache.setDevicePixelRatio(ratio);
            m_cachedPageSize = pixels;
            m_cachedPart = m_cache.isNull() && m_error.isEmpty() ? QRect() : part;
        }
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::white);
        if (!m_cache.isNull())
            painter.drawImage(QPointF(m_cachedPart.topLeft()) / ratio, m_cache);
        // At the top of the page, where a page turned to is shown first, in
        // black on the white paper: the widget's own text colour follows the
        // viewer's dark background and would be light.
        if (!m_error.isEmpty()) {
            painter.setPen(Qt::black);
            painter.drawText(QRect(16, 16, width() - 32, ErrorHeight), Qt::AlignCenter | Qt::TextWordWrap, m_error);
        }
    }

private:
    static QRect ToPixels(const QRect &Logical, qreal Ratio)
    {
        return QRectF(QPointF(Logical.topLeft()) * Ratio, QSizeF(Logical.size()) * Ratio).toAlignedRect();
    }

    const PageSource *m_source = nullptr;
    int m_page = -1;
    QImage m_cache;
    QSize m_cachedPageSize;
    QRect m_cachedPart; // in pixels of the page at its drawn size
    QString m_error;
    static constexpr int ErrorHeight = 120;
};

namespace {

// The steps of zooming in and out, in percent.
constexpr std::array ZoomSteps{10, 25, 50, 75, 100, 125, 150, 200, 300, 400};
// The space kept around the page when it is fitted to the window.
constexpr int FitMargin = 8;

} // namespace

DocumentViewer::DocumentViewer(QWidget *parent) : QScrollArea(parent), m_pageWidget(new PageWidget(this))
{
    setObjectName(QStringLiteral("DocumentViewer"));
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
    setBackgroundRole(QPalette::Dark);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Dark, Qt::gray);
    viewport()->setPalette(palette);
    setWidget(m_pageWidget);
    m_pageWidget->hide();
}

DocumentViewer::~DocumentViewer() = default;

void DocumentViewer::Load(const QByteArray &Bytes)
{
    Close();
    m_source = LoadPageSource(Bytes);
    m_page = 0;
    m_pageWidget->SetPage(m_source.get(), m_page);
    m_pageWidget->show();
    Relayout();
    emit PageChanged(m_page);
}

void DocumentViewer::Close()
{
    if (!m_source)
        return;
    m_pageWidget->SetPage(nullptr, -1);
    m_pageWidget->hide();
    m_source.reset();
    m_page = -1;
    emit PageChanged(m_page);
}

QString DocumentViewer::PageError() const
{
    return m_pageWidget->Error();
}

int DocumentViewer::PageCount() const
{
    return m_source ? m_source->PageCount() : 0;
}

void DocumentViewer::FirstPage()
{
    GoToPage(0);
}

void DocumentViewer::PreviousPage()
{
    GoToPage(m_page - 1);
}

void DocumentViewer::NextPage()
{
    GoToPage(m_page + 1);
}

void DocumentViewer::LastPage()
{
    GoToPage(PageCount() - 1);
}

void DocumentViewer::GoToPage(int Page)
{
    if (!m_source || Page < 0 || Page >= m_source->PageCount() || Page == m_page)
        return;
    m_page = Page;
    m_pageWidget->SetPage(m_source.get(), m_page);
    Relayout();
    verticalScrollBar()->setValue(0);
    emit PageChanged(m_page);
}

double DocumentViewer::Scale() const
{
    const double pointsToPixels = logicalDpiX() / 72.0;
    if (!m_source || m_page < 0)
        return m_factor * pointsToPixels;
    const QSizeF page = m_source->PageSizePoints(m_page) * pointsToPixels;
    if (page.isEmpty())
        return m_factor * pointsToPixels;
    const QSize area = maximumViewportSize() - QSize(2 * FitMargin, 2 * FitMargin);
    switch (m_zoomMode) {
    case ZoomMode::WholePage:
        return std::min(area.width() / page.width(), area.height() / page.height()) * pointsToPixels;
    case ZoomMode::PageWidth: {
        // The page's height may need the vertical scroll bar, which narrows the view.
        double width = area.width();
        if (page.height() * (width / page.width()) > area.height())
            width -= verticalScrollBar()->sizeHint().width();
        return width / page.width() * pointsToPixels;
    }
    case ZoomMode::Custom:
    case ZoomMode::ActualSize:
        break;
    }
    return m_factor * pointsToPixels;
}

int DocumentViewer::ZoomPercent() const
{
    return int(std::lround(Scale() / (logicalDpiX() / 72.0) * 100.0));
}

void DocumentViewer::ZoomIn()
{
    const int current = ZoomPercent();
    const auto next = std::upper_bound(ZoomSteps.begin(), ZoomSteps.end(), current);
    SetZoomPercent(next == ZoomSteps.end() ? MaxZoomPercent : *next);
}

void DocumentViewer::ZoomOut()
{
    const int current = ZoomPercent();
    const auto next = std::lower_bound(ZoomSteps.begin(), ZoomSteps.end(), current);
    SetZoomPercent(next == ZoomSteps.begin() ? MinZoomPercent : *std::prev(next));
}

void DocumentViewer::ActualSize()
{
    SetZoom(ZoomMode::ActualSize, 1.0);
}

void DocumentViewer::WholePage()
{
    SetZoom(ZoomMode::WholePage, m_factor);
}

void DocumentViewer::PageWidth()
{
    SetZoom(ZoomMode::PageWidth, m_factor);
}

void DocumentViewer::SetZoomPercent(int Percent)
{
    SetZoom(ZoomMode::Custom, std::clamp(Percent, MinZoomPercent, MaxZoomPercent) / 100.0);
}

void DocumentViewer::SetZoom(ZoomMode Mode, double Factor)
{
    m_zoomMode = Mode;
    m_factor = Factor;
    Relayout();
}

void DocumentViewer::Relayout()
{
    if (m_source && m_page >= 0) {
        const QSizeF size = m_source->PageSizePoints(m_page) * Scale();
        m_pageWidget->setFixedSize(std::max(1, int(std::lround(size.width()))),
                                   std::max(1, int(std::lround(size.height()))));
    }
    emit ZoomChanged(ZoomPercent());
}

void DocumentViewer::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    if (m_zoomMode == ZoomMode::WholePage || m_zoomMode == ZoomMode::PageWidth)
        Relayout();
}

} // namespace harkel::docviewer
