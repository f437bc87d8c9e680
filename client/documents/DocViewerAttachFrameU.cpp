/*
 * Shows a document attachment in a document viewer. The constructor places the viewer in the base
 * frame's view area and wires the tool strip's page and zoom buttons straight to it. The base
 * frame calls ShowAttachment, AttachmentPageCount and PrintPages. The page and zoom edits are
 * rewritten by ShowPosition after each viewer page or zoom change and after each typed entry, so
 * they match the viewer's real position.
 */
#include "documents/DocViewerAttachFrameU.h"

#include "core/RunGuarded.h"
#include "docviewer/DocumentPrinter.h"
#include "docviewer/DocumentViewer.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace harkel {

TfrmDocViewerAttach::TfrmDocViewerAttach(QWidget *AOwner)
    : TfrmCustomDocAttach(AOwner), DocumentViewer1(new docviewer::DocumentViewer(ViewArea()))
{
    setObjectName(QStringLiteral("frmDocViewerAttach"));
    DocumentViewer1->setObjectName(QStringLiteral("DocumentViewer1"));
    // The viewer runs left to right whatever direction it would inherit from its parent.
    DocumentViewer1->setLayoutDirection(Qt::LeftToRight);
    ViewArea()->layout()->addWidget(DocumentViewer1);
    tbPrint->setToolTip(DocViewerAttachText::Print);
    tbSave->setToolTip(DocViewerAttachText::Save);
    tbClear->setToolTip(DocViewerAttachText::Clear);
    tbOpen->setToolTip(DocViewerAttachText::Open);

    docviewer::DocumentViewer *viewer = DocumentViewer1;
    connect(tbFirstPage, &QToolButton::clicked, viewer, &docviewer::DocumentViewer::FirstPage);
    connect(tbPeriorPage, &QToolButton::clicked, viewer, &docviewer::DocumentViewer::PreviousPage);
    connect(tbNextPage, &QToolButton::clicked, viewer, &docviewer::DocumentViewer::NextPage);
    connect(tbLastPage, &QToolButton::clicked, viewer, &docviewer::DocumentViewer::LastPage);
    connect(tbZoomOut, &QToolButton::clicked, viewer, &docviewer::DocumentViewer::ZoomOut);
    connect(tbZoomIn, &QToolButton::clicked, viewer, &docviewer::DocumentViewer::ZoomIn);
    connect(tbActual, &QToolButton::clicked, viewer, &docviewer::DocumentViewer::ActualSize);
    connect(tbPageWhole, &QToolButton::clicked, viewer, &docviewer::DocumentViewer::WholePage);
    connect(tbPageWidth, &QToolButton::clicked, viewer, &docviewer::DocumentViewer::PageWidth);
    connect(edtPageNo, &QLineEdit::returnPressed, this, [this] { edtPageNoReturn(); });
    connect(edtZoom, &QLineEdit::returnPressed, this, [this] { edtZoomReturn(); });
    connect(viewer, &docviewer::DocumentViewer::PageChanged, this, [this] { ShowPosition(); });
    connect(viewer, &docviewer::DocumentViewer::ZoomChanged, this, [this] { ShowPosition(); });
    // Nothing is loaded yet, so both edits start empty.
    ShowPosition();
}

TfrmDocViewerAttach::~TfrmDocViewerAttach() = default;

int TfrmDocViewerAttach::AttachmentPageCount()
{
    return DocumentViewer1->PageCount();
}

void TfrmDocViewerAttach::PrintPages(TPrintRange PrintRange, int FromPage, int ToPage)
{
    docviewer::DocumentPrinter printer;
    printer.AutoRotate = true;
    printer.JobName = DocViewerAttachText::JobName;
    // Example: a page-number range from 2 to 5 becomes "2-5"; any other range passes an empty page
    // string.
    const QString pages =
        PrintRange == TPrintRange::prPageNums ? QStringLiteral("%1-%2").arg(FromPage).arg(ToPage) : QString();
    printer.Print(FAttachment, Printer(), pages);
}

void TfrmDocViewerAttach::ShowAttachment()
{
    // Closing first means an empty attachment leaves the viewer blank instead of still showing the
    // previous one.
    DocumentViewer1->Close();
    if (!FAttachment.isEmpty())
        DocumentViewer1->Load(FAttachment);
}

void TfrmDocViewerAttach::ShowPosition()
{
    const bool loaded = DocumentViewer1->IsLoaded();
    // CurrentPage counts from zero, so the edit shows it plus one.
    edtPageNo->setText(loaded ? QString::number(DocumentViewer1->CurrentPage() + 1) : QString());
    edtZoom->setText(loaded ? QString::number(DocumentViewer1->ZoomPercent()) : QString());
}

void TfrmDocViewerAttach::edtPageNoReturn()
{
    bool ok = false;
    const int page = edtPageNo->text().toInt(&ok);
    // The edit is one-based. Text that is not a number moves nothing, and ShowPosition then puts
    // the viewer's actual page back into the edit.
    if (ok)
        DocumentViewer1->GoToPage(page - 1);
    ShowPosition();
}

void TfrmDocViewerAttach::edtZoomReturn()
{
    bool ok = false;
    const int percent = edtZoom->text().toInt(&ok);
    // Zero and negative percents are ignored just like unreadable text.
    if (ok && percent > 0)
        DocumentViewer1->SetZoomPercent(percent);
    ShowPosition();
}

} // namespace harkel
