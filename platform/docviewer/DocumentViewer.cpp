#include "docviewer/DocumentViewer.h"

#include "docviewer/PageSource.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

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
// until the page, its size or the part on screen changes. A damaged page
// is white: the viewer says why over it.
class PageWidget : public QWidget {
public:
    // ErrorFound is called, once the paint is over, when a page fails to
    // draw.
    PageWidget(QWidget *parent, std::function<void()> ErrorFound) : QWidget(parent), m_errorFound(std::move(ErrorFound))
    {
    }

    // Shows the page, or, with an error, why it cannot be drawn.
    void SetPage(const PageSource *Source, int Page, const QString &Error)
    {
        m_source = Source;
        m_page = Page;
        m_cache = {};
        m_cachedPart = {};
        m_error = Error;
        update();
    }

    // Why the page cannot be drawn; empty when it can.
    QString Error() const { return m_error; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_source || m_page < 0)
            return;
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::white);
        if (!m_error.isEmpty())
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
            try {
                m_cache = m_source->RenderPart(m_page, pixels, part);
                // Drawn on screen in the screen's own format, not converted
                // at every paint.
                if (m_cache.format() != QImage::Format_RGB32 && m_cache.format() != QImage::Format_ARGB32_Premultiplied)
                    m_cache.convertTo(QImage::Format_RGB32);
            } catch (const harkel::Error &e) {
                // The page stays white and is not read again until it is
                // shown anew; the viewer says why over it, after the paint:
                // no widget is changed while one paints.
                m_error = e.message();
                QMetaObject::invokeMethod(this, m_errorFound, Qt::QueuedConnection);
                return;
            }
            m_cache.setDevicePixelRatio(ratio);
            m_cachedPageSize = pixels;
            m_cachedPart = m_cache.isNull() ? QRect() : part;
        }
        if (!m_cache.isNull())
            painter.drawImage(QPointF(m_cachedPart.topLeft()) / ratio, m_cache);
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
    std::function<void()> m_errorFound;
};

// The reason the shown page is not drawn, in black on white, wrapped to the
// width it is given (within a word that does not fit), over the top of what
// is in view: it stays there, whole, wherever the page is scrolled.
class PageNotice : public QWidget {
public:
    explicit PageNotice(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    void SetText(const QString &Text)
    {
        m_text = Text;
        update();
    }

    // Sets the width and the height its lines take, at most Height.
    void Place(QPoint At, int Width, int Height)
    {
        QTextLayout layout(m_text, font());
        const double lines = Lay(layout, Width - 2 * Padding);
        setGeometry(QRect(At, QSize(Width, std::min(Height, int(std::ceil(lines)) + 2 * Padding))));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::gray);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
        QTextLayout layout(m_text, font());
        Lay(layout, width() - 2 * Padding);
        layout.draw(&painter, QPointF(Padding, Padding));
    }

private:
    static constexpr int Padding = 12;

    // Lays the text out in lines of the width, centred, right to left;
    // gives the height they take.
    double Lay(QTextLayout &Layout, int Width) const
    {
        QTextOption option(Qt::AlignHCenter);
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        Layout.setTextOption(option);
        Layout.beginLayout();
        double y = 0;
        for (QTextLine line = Layout.createLine(); line.isValid(); line = Layout.createLine()) {
            line.setLineWidth(std::max(1, Width));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        Layout.endLayout();
        return y;
    }

    QString m_text;
};

namespace {

// The steps of zooming in and out, in percent.
constexpr std::array ZoomSteps{10, 25, 50, 75, 100, 125, 150, 200, 300, 400};
// The space kept around the page when it is fitted to the window.
constexpr int FitMargin = 8;

} // namespace

DocumentViewer::DocumentViewer(QWidget *parent)
    : QScrollArea(parent), m_pageWidget(new PageWidget(this, [this] { ShowPageError(); })),
      m_notice(new PageNotice(viewport()))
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
    m_notice->raise();
}

DocumentViewer::~DocumentViewer() = default;

void DocumentViewer::Load(const QByteArray &Bytes)
{
    Close();
    m_source = LoadPageSource(Bytes, m_pdfLimits);
    m_page = 0;
    // The first page was read through as the file was opened.
    m_pageErrors.assign(size_t(m_source->PageCount()), std::nullopt);
    m_pageErrors.front() = QString();
    m_pageWidget->SetPage(m_source.get(), m_page, QString());
    m_pageWidget->show();
    ShowPageError();
    Relayout();
    emit PageChanged(m_page);
}

void DocumentViewer::Close()
{
    if (!m_source)
        return;
    m_pageWidget->SetPage(nullptr, -1, QString());
    // No scroll bars for a page that is gone: shrunk while it is shown, so
    // that the scroll area hears of it.
    m_pageWidget->setFixedSize(0, 0);
    m_pageWidget->hide();
    ShowPageError();
    m_source.reset();
    m_pageErrors.clear();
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
    m_pageWidget->SetPage(m_source.get(), m_page, CheckPage(m_page));
    ShowPageError();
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

QString DocumentViewer::CheckPage(int Page)
{
    std::optional<QString> &error = m_pageErrors.at(size_t(Page));
    if (!error) {
        try {
            m_source->CheckShown(Page);
            error = QString();
        } catch (const harkel::Error &e) {
            error = e.message();
        }
    }
    return *error;
}

void DocumentViewer::ShowPageError()
{
    const QString error = m_pageWidget->Error();
    if (error.isEmpty()) {
        m_notice->hide();
        return;
    }
    m_notice->SetText(error);
    const QRect view = viewport()->rect().adjusted(NoticeMargin, NoticeMargin, -NoticeMargin, -NoticeMargin);
    m_notice->Place(view.topLeft(), view.width(), view.height());
    m_notice->show();
}

void DocumentViewer::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    if (m_zoomMode == ZoomMode::WholePage || m_zoomMode == ZoomMode::PageWidth)
        Relayout();
    ShowPageError();
}

} // namespace harkel::docviewer
