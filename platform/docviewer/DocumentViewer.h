#pragma once

// A read-only viewer of one document (PDF, JPEG, PNG or TIFF) given as
// bytes: one page at a time on a grey background, with page navigation and
// zoom. The user drives it through the owner's buttons only.

#include "docviewer/PdfLimits.h"

#include <QByteArray>
#include <QScrollArea>

#include <memory>
#include <optional>
#include <vector>

namespace harkel::docviewer {

class PageSource;
class PageWidget;
class PageNotice;

enum class ZoomMode { Custom, ActualSize, WholePage, PageWidth };

class DocumentViewer : public QScrollArea {
    Q_OBJECT
public:
    explicit DocumentViewer(QWidget *parent = nullptr);
    ~DocumentViewer() override;

    // Shows the document; throws LoadError (the viewer then shows nothing).
    void Load(const QByteArray &Bytes);
    // The limits a PDF loaded later is opened and drawn within.
    void SetPdfLimits(const PdfLimits &Limits) { m_pdfLimits = Limits; }
    void Close();
    bool IsLoaded() const { return m_source != nullptr; }

    int PageCount() const;
    // The shown page, from 0; -1 without a document.
    int CurrentPage() const { return m_page; }
    void FirstPage();
    void PreviousPage();
    void NextPage();
    void LastPage();
    // Shows the page (from 0) when the document has it.
    void GoToPage(int Page);
    // Why the shown page cannot be drawn (a damaged page after the first),
    // as it says over the top of the view; empty when it can. A page is
    // read through, small, when it is turned to, so that the reason shows
    // wherever the page is in view, not only once its damaged part is.
    QString PageError() const;

    ZoomMode Zoom() const { return m_zoomMode; }
    // The scale the page is drawn at, in percent of its actual size.
    int ZoomPercent() const;
    void ZoomIn();
    void ZoomOut();
    void ActualSize();
    void WholePage();
    void PageWidth();
    // Zooms to the percentage, kept within the viewer's range.
    void SetZoomPercent(int Percent);

    static constexpr int MinZoomPercent = 10;
    static constexpr int MaxZoomPercent = 1600;

signals:
    void PageChanged(int Page);
    void ZoomChanged(int Percent);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The scale from points to logical pixels at the current zoom.
    double Scale() const;
    void SetZoom(ZoomMode Mode, double Factor);
    void Relayout();
    // Reads the page through once, and gives why it cannot be drawn.
    QString CheckPage(int Page);
    // Shows why the page is not drawn over the view, or hides it.
    void ShowPageError();

    // Between the view's edges and the reason a page is not drawn.
    static constexpr int NoticeMargin = 8;

    PdfLimits m_pdfLimits;
    std::unique_ptr<PageSource> m_source;
    PageWidget *m_pageWidget;
    PageNotice *m_notice;
    // Why each page cannot be drawn (empty when it can), once it is read.
    std::vector<std::optional<QString>> m_pageErrors;
    int m_page = -1;
    ZoomMode m_zoomMode = ZoomMode::WholePage;
    double m_factor = 1.0; // of the actual size, for Custom and ActualSize
};

} // namespace harkel::docviewer
