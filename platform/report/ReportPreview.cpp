/*
 * Shows a report's prepared pages stacked vertically in a scroll area, centred horizontally, and
 * keeps the current page, zoom and find state in step with scrolling and rebuilding. Layout runs
 * through applyZoomMode (the fit modes derive m_zoom from the current page's size), then
 * updateLayout (page tops and scroll ranges), then paintEvent, which hands each visible page to
 * PageRenderer. Page numbers are 1-based in public calls and signals but 0-based in page indexes,
 * m_pageTops and m_foundPage. The dialog at the end wires tool buttons and a zoom combo box to the
 * preview and shows the page number.
 */
#include "report/ReportPreview.h"

#include "report/PageRenderer.h"
#include "report/Report.h"
#include "report/ReportExport.h"
#include "text/FarsiText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace harkel {

namespace {
constexpr double kGap = 10; // pixels around and between pages
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 10;

// Both the needle and each item text go through this, so the search compares them in the same
// normalised, case-folded form.
QString folded(const QString &text)
{
    return NormalizeFarsi(text).toCaseFolded();
}
} // namespace

ReportPreview::ReportPreview(QWidget *parent) : QAbstractScrollArea(parent)
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    // Always shown, so that the viewport's width does not change when pages arrive.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Arrow keys and scroll buttons move 20 pixels at a time.
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

void ReportPreview::setReport(Report *report)
{
    // Drops every connection from the previous report, so its signals no longer refresh this
    // preview.
    if (m_report)
        disconnect(m_report, nullptr, this, nullptr);
    m_report = report;
    if (report) {
        connect(report, &Report::endDoc, this, &ReportPreview::refresh);
        // Refreshing on each Running progress shows pages as the build produces them, not only at
        // endDoc.
        connect(report, &Report::progress, this, [this](ProgressKind kind, int) {
            if (kind == ProgressKind::Running)
                refresh();
        });
    }
    // Found indexes refer to the old report's pages, so they are cleared.
    m_foundPage = m_foundItem = -1;
    m_foundRect = {};
    refresh();
}

int ReportPreview::pageCount() const
{
    return m_report ? m_report->prepared().pageCount() : 0;
}

double ReportPreview::pixelsPerMm() const
{
    // At zoom 1 and 96 dpi this is 96 / 25.4 ≈ 3.78, so a page 210 mm wide is about 794 pixels
    // wide.
    return m_zoom * logicalDpiX() / 25.4;
}

QRectF ReportPreview::pageRect(int page) const
{
    const QSizeF mm = m_report->prepared().pages[page].size;
    const double k = pixelsPerMm();
    const double width = mm.width() * k;
    // Pages narrower than the content are centred; kGap keeps the left edge off the border when a
    // page is wider than the viewport.
    const double left = qMax(kGap, (m_contentWidth - width) / 2);
    return QRectF(left, m_pageTops.value(page), width, mm.height() * k);
}

void ReportPreview::refresh()
{
    // The current page first: a report built again may have fewer pages
    // than the one shown before, and the zoom reads the current page.
    const int count = pageCount();
    // With no pages the current page is 0; a page of 0, or one past the new count, goes back to 1.
    int page = m_pageNo;
    if (count == 0)
        page = 0;
    else if (page == 0 || page > count)
        page = 1;
    const bool changed = page != m_pageNo;
    m_pageNo = page;
    applyZoomMode();
    updateLayout();
    if (changed)
        emit pageChanged(page);
    viewport()->update();
}

void ReportPreview::applyZoomMode()
{
    if (m_zoomMode == ZoomMode::Default || pageCount() == 0)
        return;
    // The fit uses the current page's size, or the first page's when no page is current yet.
    const QSizeF mm = m_report->prepared().pages[qMax(0, m_pageNo - 1)].size;
    const double perMm = logicalDpiX() / 25.4;
    // Example: viewport 800 by 600, a 17-pixel scroll bar hint and an A4 page at 96 dpi: by width
    // (800 - 20 - 17) / 793.7 ≈ 0.96, by height (600 - 20) / 1122.5 ≈ 0.52; PageWidth takes 0.96
    // and WholePage the smaller 0.52.
    const double byWidth =
        (viewport()->width() - 2 * kGap - verticalScrollBar()->sizeHint().width()) / (mm.width() * perMm);
    const double byHeight = (viewport()->height() - 2 * kGap) / (mm.height() * perMm);
    const double zoom = m_zoomMode == ZoomMode::PageWidth ? byWidth : qMin(byWidth, byHeight);
    m_zoom = qBound(kMinZoom, zoom, kMaxZoom);
}

void ReportPreview::updateLayout()
{
    m_pageTops.clear();
    const int count = pageCount();
    double y = kGap;
    double widest = 0;
    // Each page's top is recorded before its height and a gap are added: two A4 pages at 3.78
    // px/mm get tops 10 and 10 + 1122.5 + 10 = 1142.5, and a content height of 2275.
    const double k = pixelsPerMm();
    for (int p = 0; p < count; ++p) {
        m_pageTops << y;
        const QSizeF mm = m_report->prepared().pages[p].size;
        y += mm.height() * k + kGap;
        widest = qMax(widest, mm.width() * k);
    }
    m_contentHeight = y;
    // The content is never narrower than the viewport, so pageRect centres pages within the
    // visible width.
    m_contentWidth = qMax(double(viewport()->width()), widest + 2 * kGap);
    verticalScrollBar()->setPageStep(viewport()->height());
    // Scroll ranges run to content size minus viewport size, and are zero when everything fits.
    verticalScrollBar()->setRange(0, qMax(0, int(m_contentHeight) - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, qMax(0, int(m_contentWidth) - viewport()->width()));
}

void ReportPreview::setPageNo(int page)
{
    if (page < 1 || page > pageCount())
        return;
    // Puts the page's top gap at the top of the viewport; the scroll bar clamps the value, so the
    // last pages may stop lower. Scrolling runs scrollContentsBy, which may already move m_pageNo;
    // the requested page is then set after it.
    verticalScrollBar()->setValue(int(m_pageTops[page - 1] - kGap));
    if (m_pageNo != page) {
        m_pageNo = page;
        emit pageChanged(page);
    }
    viewport()->update();
}

void ReportPreview::first()
{
    setPageNo(1);
}

void ReportPreview::prior()
{
    setPageNo(m_pageNo - 1);
}

void ReportPreview::next()
{
    setPageNo(m_pageNo + 1);
}

void ReportPreview::last()
{
    setPageNo(pageCount());
}

void ReportPreview::setZoom(double zoom)
{
    // The page is remembered before the relayout because page tops change with the zoom; setPageNo
    // then scrolls back to it.
    const int page = m_pageNo;
    m_zoomMode = ZoomMode::Default;
    m_zoom = qBound(kMinZoom, zoom, kMaxZoom);
    updateLayout();
    if (page > 0)
        setPageNo(page);
    viewport()->update();
}

void ReportPreview::setZoomMode(ZoomMode mode)
{
    const int page = m_pageNo;
    m_zoomMode = mode;
    applyZoomMode();
    updateLayout();
    if (page > 0)
        setPageNo(page);
    viewport()->update();
}

void ReportPreview::updateCurrentPage()
{
    if (pageCount() == 0)
        return;
    // The current page is the last one whose top lies above a point one third of the way down the
    // viewport.
    const double middle = verticalScrollBar()->value() + viewport()->height() / 3.0;
    int page = 1;
    for (int p = 0; p < m_pageTops.size(); ++p)
        if (m_pageTops[p] <= middle)
            page = p + 1;
    if (page != m_pageNo) {
        m_pageNo = page;
        emit pageChanged(page);
    }
}

void ReportPreview::scrollContentsBy(int, int)
{
    updateCurrentPage();
    viewport()->update();
}

void ReportPreview::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int page = m_pageNo;
    applyZoomMode();
    updateLayout();
    // In the default mode the zoom does not change, so the scroll position is kept; the fit modes
    // rescale and then scroll back to the page.
    if (page > 0 && m_zoomMode != ZoomMode::Default)
        setPageNo(page);
}

void ReportPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    if (pageCount() == 0)
        return;
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRectF visible(QPointF(0, 0), viewport()->size());
    // Rendering at the zoomed screen dpi makes one millimetre as wide as pixelsPerMm.
    const double dpi = m_zoom * logicalDpiX();
    for (int p = 0; p < pageCount(); ++p) {
        const QRectF rect = pageRect(p).translated(offset);
        // Pages outside the viewport are skipped.
        if (!rect.intersects(visible))
            continue;
        // A translucent shadow 3 pixels down and to the right is drawn, then the white paper over
        // it.
        painter.fillRect(rect.translated(3, 3), QColor(0, 0, 0, 60));
        painter.fillRect(rect, Qt::white);
        painter.save();
        painter.translate(rect.topLeft());
        // Only the found page gets the found rectangle to highlight.
        PageRenderer::render(painter, m_report->prepared(), p, dpi, p == m_foundPage ? m_foundRect : QRectF());
        painter.restore();
    }
}

int ReportPreview::pageAt(const QPointF &viewportPosition, int &item) const
{
    item = -1;
    const QPointF content = viewportPosition + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (int p = 0; p < pageCount(); ++p) {
        const QRectF rect = pageRect(p);
        if (!rect.contains(content))
            continue;
        // Converted to millimetres within the page, the unit of item rectangles.
        const QPointF mm = (content - rect.topLeft()) / pixelsPerMm();
        const QList<PreparedItem> &items = m_report->prepared().pages[p].items;
        for (int i = 0; i < items.size(); ++i)
            if (items[i].rect.contains(mm))
                item = i; // the last drawn is on top
        // Pages do not overlap, so the first page containing the point is the answer.
        return p;
    }
    return -1;
}

void ReportPreview::mouseDoubleClickEvent(QMouseEvent *event)
{
    int item = -1;
    const int page = pageAt(event->position(), item);
    if (page < 0) {
        // A double click outside every page reports page 0 and an empty name.
        emit doubleClicked(0, QString());
        return;
    }
    emit doubleClicked(page + 1, item >= 0 ? m_report->prepared().pages[page].items[item].name : QString());
}

QString ReportPreview::hintAt(const QPoint &viewportPosition) const
{
    int item = -1;
    const int page = pageAt(viewportPosition, item);
    return page >= 0 && item >= 0 ? m_report->prepared().pages[page].items[item].hint : QString();
}

bool ReportPreview::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // An object's own hint, else the preview's.
        QString hint = hintAt(help->pos());
        if (hint.isEmpty())
            hint = toolTip();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, viewport());
        // The tool tip event is consumed here; an empty hint hides any tip already shown.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool ReportPreview::findFrom(int page, int item)
{
    const QString needle = folded(m_findText);
    const PreparedReport &prepared = m_report->prepared();
    for (int p = page; p < prepared.pageCount(); ++p) {
        const QList<PreparedItem> &items = prepared.pages[p].items;
        // Only the start page begins at item; later pages start at their first item.
        for (int i = (p == page ? item : 0); i < items.size(); ++i) {
            if (items[i].kind == ObjectKind::Text && folded(items[i].text).contains(needle)) {
                m_foundPage = p;
                m_foundItem = i;
                m_foundRect = items[i].rect;
                setPageNo(p + 1);
                // Bring the found item into view.
                const double y = m_pageTops[p] + m_foundRect.top() * pixelsPerMm();
                // The view scrolls only when the item's top is above the view or within 20 pixels
                // of its bottom, and then puts the item a third of the way down.
                if (y < verticalScrollBar()->value() || y > verticalScrollBar()->value() + viewport()->height() - 20)
                    verticalScrollBar()->setValue(int(y - viewport()->height() / 3));
                viewport()->update();
                return true;
            }
        }
    }
    return false;
}

bool ReportPreview::find(const QString &text, bool fromTop)
{
    m_findText = text;
    // Without fromTop, the search starts at the current page's first item, not after the last
    // found item.
    const int startPage = fromTop ? 0 : qMax(0, m_pageNo - 1);
    m_foundPage = m_foundItem = -1;
    m_foundRect = {};
    // A blank text clears the highlight and finds nothing.
    if (!m_report || text.trimmed().isEmpty()) {
        viewport()->update();
        return false;
    }
    const bool found = findFrom(startPage, 0);
    viewport()->update();
    return found;
}

bool ReportPreview::findNext()
{
    if (!m_report || m_foundPage < 0 || m_findText.isEmpty())
        return false;
    // Continues after the last found item; once nothing more matches, the old find state stays and
    // false is returned.
    return findFrom(m_foundPage, m_foundItem + 1);
}

void ReportPreview::cancel()
{
    // Only sets the report's terminated flag; the running build or export reads it.
    if (m_report)
        m_report->setTerminated(true);
}

bool ReportPreview::print()
{
    return m_report && PrintReport(*m_report);
}

void ReportPreview::exportTo(ReportExportFilter &filter)
{
    if (m_report)
        filter.exportReport(*m_report);
}

ReportPreviewDialog::ReportPreviewDialog(Report *report, QWidget *parent)
    : QDialog(parent), m_preview(new ReportPreview(this))
{
    // Right to left, so the toolbar runs from the right edge.
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(report && !report->reportName.isEmpty() ? report->reportName : QStringLiteral("Preview"));
    auto *bar = new QHBoxLayout;
    auto button = [&](const QString &text, auto slot) {
        auto *b = new QToolButton(this);
        b->setText(text);
        connect(b, &QToolButton::clicked, m_preview, slot);
        bar->addWidget(b);
        return b;
    };
    button(QStringLiteral("|<"), &ReportPreview::first);
    button(QStringLiteral("<"), &ReportPreview::prior);
    auto *pageLabel = new QLabel(this);
    bar->addWidget(pageLabel);
    button(QStringLiteral(">"), &ReportPreview::next);
    button(QStringLiteral(">|"), &ReportPreview::last);
    auto *zoom = new QComboBox(this);
    zoom->addItems({QStringLiteral("50%"), QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%")});
    zoom->addItem(QString::fromUtf8("پهنای صفحه"));
    zoom->addItem(QString::fromUtf8("تمام صفحه"));
    // Index 4 is PageWidth, the preview's starting mode; it is set before the signal is connected,
    // so no zoom change is sent here.
    zoom->setCurrentIndex(4);
    connect(zoom, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Indexes 0 to 3 map to these fixed zooms, and 4 and 5 to the fit modes.
        static const double zooms[] = {0.5, 1.0, 1.5, 2.0};
        if (index < 4)
            m_preview->setZoom(zooms[index]);
        else
            m_preview->setZoomMode(index == 4 ? ZoomMode::PageWidth : ZoomMode::WholePage);
    });
    bar->addWidget(zoom);
    bar->addStretch();
    connect(m_preview, &ReportPreview::pageChanged, this, [this, pageLabel](int page) {
        // The label changes only on pageChanged, so it stays empty until the first page change.
        pageLabel->setText(QStringLiteral("%1 / %2").arg(page).arg(m_preview->pageCount()));
    });
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_preview, 1);
    resize(900, 1000);
    // Set last, once the label's connection exists, so that the pageChanged sent by the first
    // refresh reaches it.
    m_preview->setReport(report);
}

} // namespace harkel
