#pragma once

// The preview of a built report: its pages one under the other, with page
// navigation, zoom, find and the hand-over to printing and export.

#include <QAbstractScrollArea>
#include <QDialog>
#include <QPointer>
#include <QRectF>

namespace harkel {

class Report;
class ReportExportFilter;

enum class ZoomMode { Default, PageWidth, WholePage };

class ReportPreview : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReportPreview(QWidget *parent = nullptr);

    // The report whose prepared pages are shown; not owned. Building the
    // report again refreshes the preview.
    void setReport(Report *report);
    Report *report() const { return m_report; }

    int pageCount() const;
    // 1-based; 0 when there are no pages. Setting a page outside 1..pageCount does nothing.
    int pageNo() const { return m_pageNo; }
    void setPageNo(int page);
    void first();
    void prior();
    void next();
    void last();

    double zoom() const { return m_zoom; }
    // Clamped to 0.25..10; switches to the default zoom mode.
    void setZoom(double zoom);
    ZoomMode zoomMode() const { return m_zoomMode; }
    void setZoomMode(ZoomMode mode);

    // Finds the text from the top of the report or from the current place,
    // ignoring case and folding Persian letter forms; true when found.
    bool find(const QString &text, bool fromTop);
    bool findNext();
    // The found item's rectangle (millimetres) and its 1-based page, 0 when none.
    QRectF foundRect() const { return m_foundRect; }
    int foundPage() const { return m_foundPage + 1; }

    // Stops a build or an export that is running.
    void cancel();
    // Asks the print dialog and prints; false when cancelled.
    bool print();
    void exportTo(ReportExportFilter &filter);

    // Refreshes after the report's pages changed.
    void refresh();

    // The hint of the object under a point of the viewport, empty when
    // there is none; it shows as the tool tip there.
    QString hintAt(const QPoint &viewportPosition) const;

signals:
    void pageChanged(int pageNo);
    // The 1-based page and the name of the item under the mouse (may be empty).
    void doubleClicked(int pageNo, const QString &itemName);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    double pixelsPerMm() const;
    QRectF pageRect(int page) const; // in content coordinates
    void updateLayout();
    void applyZoomMode();
    void updateCurrentPage();
    bool findFrom(int page, int item);
    // The 0-based page under a point of the viewport (-1 when none), and the
    // index of the topmost item there (-1 when none).
    int pageAt(const QPointF &viewportPosition, int &item) const;

    QPointer<Report> m_report;
    double m_zoom = 1.0;
    ZoomMode m_zoomMode = ZoomMode::PageWidth;
    int m_pageNo = 0;
    QList<double> m_pageTops; // content y of each page
    double m_contentHeight = 0;
    double m_contentWidth = 0;
    QString m_findText;
    int m_foundPage = -1;
    int m_foundItem = -1;
    QRectF m_foundRect;
};

// A stand-alone window around a preview with navigation and zoom buttons.
class ReportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreviewDialog(Report *report, QWidget *parent = nullptr);
    ReportPreview *preview() const { return m_preview; }

private:
    ReportPreview *m_preview;
};

} // namespace harkel
