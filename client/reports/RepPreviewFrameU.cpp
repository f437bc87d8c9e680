/*
 * Builds the report preview frame: a ReportPreview above a right-to-left bar of print, search,
 * export, zoom, page and drill-down buttons, a cancel button and an export progress bar with its
 * label. SetReport attaches a report and its progress signals. Those signals and the export
 * manager's exportingChanged drive SetButtonsEnabled, which turns the report buttons on only with
 * their permission and only while no export runs. Exports go through TExportManager, either to one
 * chosen file or in parts when the report's script variables ask for it, and its progress
 * callbacks drive the bar. Button clicks with a handler run inside RunGuarded.
 */
#include "reports/RepPreviewFrameU.h"

#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "reports/ExportLists.h"
#include "reports/RepSendMailU.h"
#include "ribbon/ActionManager.h"
#include "text/FarsiText.h"
#include "widgets/DigitsValidator.h"
#include "widgets/PendingMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace harkel {

namespace {

// Entries 0 to 5 are fixed zooms matched by the table in ApplyZoomIndex; entries 6 and 7 are the
// page-width and whole-page modes named by the constants below.
const char *const kZoomEntries[] = {"25%", "50%", "75%", "100%", "150%", "200%", "پهنای صفحه", "تمام صفحه"};
constexpr int kPageWidthEntry = 6;
constexpr int kWholePageEntry = 7;
constexpr int kDefaultEntry = 3;
// Zooming in or out adds or takes away a quarter of full size: 1.0 becomes 1.25 or 0.75.
constexpr double kZoomStep = 0.25;
// Page numbers up to 999,999,999: the edit's text always reads as an int.
constexpr int kPageNoDigits = 9;

// A widget whose place in the layout stays while it is hidden, so that its
// neighbours do not move when it comes and goes.
void KeepPlaceWhenHidden(QWidget *Widget)
{
    QSizePolicy policy = Widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    Widget->setSizePolicy(policy);
}

// The permission item of each button that has one.
struct ItemButton {
    // Matched, upper-cased, against the permission list by GetItemPermission.
    const char *item;
    QToolButton *TRepPreViewFrame::*button;
};
// Each button listed here is on only with its permission; the drill-down button is not listed and
// needs none.
const ItemButton kItemButtons[] = {
    {"Print", &TRepPreViewFrame::sbtPrint}, {"Search", &TRepPreViewFrame::sbtSearch},
    {"XLSX", &TRepPreViewFrame::sbtXLSX},   {"PDF", &TRepPreViewFrame::sbtPDF},
    {"DOCX", &TRepPreViewFrame::sbtDOCX},   {"PlainXLS", &TRepPreViewFrame::sbtPlainXLS},
    {"Mail", &TRepPreViewFrame::sbtMail},
};

} // namespace

TRepPreViewFrame::TRepPreViewFrame(QWidget *AOwner)
    : QWidget(AOwner), FExportManager(new TExportManager(this)), frmRepSearch(new TfrmRepSearch(this)),
      frxPreview(new ReportPreview(this))
{
    setObjectName(QStringLiteral("RepPreViewFrame"));
    setLayoutDirection(Qt::RightToLeft);
    // The full-screen window and the mail dialog both run through ExecModal, which defaults to
    // QDialog::exec and can be replaced.
    ExecModal = [](QDialog &Form) { return Form.exec(); };
    frxPreview->setObjectName(QStringLiteral("frxPreview"));

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    bar->setSpacing(2);
    // Each button gets its standard icon and starting state. A click handler, when given, runs
    // inside RunGuarded; the page buttons pass none and are connected straight to the preview
    // below.
    auto button = [&](QToolButton *&target, const char *name, const char *hint, QStyle::StandardPixmap icon,
                      void (TRepPreViewFrame::*click)(), bool enabled) {
        target = new QToolButton(this);
        target->setObjectName(QString::fromLatin1(name));
        target->setToolTip(QString::fromUtf8(hint));
        // A disabled button reads as disabled: the style's own disabled
        // mode keeps the black lines of these images dark.
        target->setIcon(IconWithDisabledImages(style()->standardIcon(icon)));
        target->setAutoRaise(true);
        target->setEnabled(enabled);
        if (click)
            connect(target, &QToolButton::clicked, this,
                    [this, click] { RunGuarded([this, click] { (this->*click)(); }); });
        bar->addWidget(target);
    };
    button(sbtPrint, "sbtPrint", "چاپ گزارش", QStyle::SP_DialogSaveButton, &TRepPreViewFrame::sbtPrintClick, false);
    button(sbtSearch, "sbtSearch", "جستجو", QStyle::SP_FileDialogContentsView, &TRepPreViewFrame::sbtSearchClick,
           false);
    button(sbtPDF, "sbtPDF", "ذخیره به صورت PDF", QStyle::SP_FileIcon, &TRepPreViewFrame::sbtPDFClick, false);
    button(sbtXLSX, "sbtXLSX", "ذخیره به صورت XLSX", QStyle::SP_FileDialogDetailedView, &TRepPreViewFrame::sbtXLSXClick,
           false);
    button(sbtDOCX, "sbtDOCX", "ذخیره به صورت DOCX", QStyle::SP_FileDialogListView, &TRepPreViewFrame::sbtDOCXClick,
           false);
    button(sbtPlainXLS, "sbtPlainXLS", "ذخیره اطلاعات خام", QStyle::SP_DriveHDIcon, &TRepPreViewFrame::sbtPlainXLSClick,
           false);
    button(sbtMail, "sbtMail", "ارسال به پست الکترونیکی", QStyle::SP_DriveNetIcon, &TRepPreViewFrame::sbtMailClick,
           false);
    sbtMail->setVisible(false); // nothing in the program shows it
    bar->addSpacing(8);
    button(sbtZoomIn, "sbtZoomIn", "بزرگنمایی", QStyle::SP_ArrowUp, &TRepPreViewFrame::sbtZoomInClick, true);
    button(sbtZoomOut, "sbtZoomOut", "کوچکنمایی", QStyle::SP_ArrowDown, &TRepPreViewFrame::sbtZoomOutClick, true);
    cbZoom = new QComboBox(this);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    for (const char *entry : kZoomEntries)
        cbZoom->addItem(QString::fromUtf8(entry));
    cbZoom->setCurrentIndex(kPageWidthEntry);
    bar->addWidget(cbZoom);
    button(sbtFullScreen, "sbtFullScreen", "نمایش تمام صفحه", QStyle::SP_TitleBarMaxButton,
           &TRepPreViewFrame::sbtFullScreenClick, true);
    bar->addSpacing(8);
    // In the right-to-left bar the first page stands at the right, its
    // arrows pointing to the right edge; the last page at the left.
    button(sbtFirst, "sbtFirst", "اولین صفحه", QStyle::SP_MediaSkipForward, nullptr, true);
    button(sbtPrior, "sbtPrior", "صفحه قبل", QStyle::SP_MediaSeekForward, nullptr, true);
    edPageNo = new QLineEdit(this);
    edPageNo->setObjectName(QStringLiteral("edPageNo"));
    edPageNo->setFixedWidth(48);
    edPageNo->setAlignment(Qt::AlignCenter);
    // Accepts digits only, at most kPageNoDigits of them.
    edPageNo->setValidator(NewDigitsValidator(edPageNo, kPageNoDigits));
    bar->addWidget(edPageNo);
    lblTotalPages = new QLabel(this);
    lblTotalPages->setObjectName(QStringLiteral("lblTotalPages"));
    lblTotalPages->setMinimumWidth(48);
    bar->addWidget(lblTotalPages);
    button(sbtNext, "sbtNext", "صفحه بعد", QStyle::SP_MediaSeekBackward, nullptr, true);
    button(sbtLast, "sbtLast", "آخرین صفحه", QStyle::SP_MediaSkipBackward, nullptr, true);
    bar->addSpacing(8);
    button(sbtECDrillDown, "sbtECDrillDown", "باز و بسته کردن جزئیات گزارش", QStyle::SP_FileDialogDetailedView,
           &TRepPreViewFrame::sbtECDrillDownClick, false);
    btnRepCancel = new QPushButton(RepPreviewText::Cancel, this);
    btnRepCancel->setObjectName(QStringLiteral("btnRepCancel"));
    btnRepCancel->setToolTip(RepPreviewText::CancelHint);
    bar->addWidget(btnRepCancel);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // The bar shows only during an export, and keeping its place stops the label beside it from
    // moving.
    ProgressBar->setVisible(false);
    ProgressBar->setMaximumWidth(200);
    KeepPlaceWhenHidden(ProgressBar);
    bar->addWidget(ProgressBar);
    lblExportLabel = new QLabel(this);
    lblExportLabel->setObjectName(QStringLiteral("lblExportLabel"));
    lblExportLabel->setLayoutDirection(Qt::LeftToRight);
    lblExportLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute);
    // It takes the rest of the bar whatever it shows: a long file name is
    // cut, and never pushes the buttons aside.
    lblExportLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    KeepPlaceWhenHidden(lblExportLabel);
    bar->addWidget(lblExportLabel, 1);

    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    // Hidden (the reports tab left, a parted export), the preview's place
    // stays empty and the bar at the bottom.
    KeepPlaceWhenHidden(frxPreview);
    FLayout->addWidget(frxPreview, 1);
    FLayout->addLayout(bar);

    connect(sbtFirst, &QToolButton::clicked, frxPreview, &ReportPreview::first);
    connect(sbtPrior, &QToolButton::clicked, frxPreview, &ReportPreview::prior);
    connect(sbtNext, &QToolButton::clicked, frxPreview, &ReportPreview::next);
    connect(sbtLast, &QToolButton::clicked, frxPreview, &ReportPreview::last);
    // activated fires only on a user's choice and not on the setCurrentIndex calls in SetZoomMode,
    // which apply the zoom themselves through RefreshZoom.
    connect(cbZoom, &QComboBox::activated, this, [this](int index) { ApplyZoomIndex(index); });
    // editingFinished comes on Enter or when the edit loses focus.
    connect(edPageNo, &QLineEdit::editingFinished, this, [this] { edPageNoExit(); });
    connect(btnRepCancel, &QPushButton::clicked, this, [this] { btnRepCancelClick(); });
    connect(frxPreview, &ReportPreview::pageChanged, this, [this](int page) { PageChanged(page); });
    // A double-click closes the full-screen window when one is open and does nothing else here.
    connect(frxPreview, &ReportPreview::doubleClicked, this, [this] {
        if (FFullScreenForm)
            FFullScreenForm->close();
    });

    frmRepSearch->OnSearchClick = [this](QObject *sender, const QString &text, bool fromStart, bool isNew) {
        SearchClick(sender, text, fromStart, isNew);
    };
    // The manager exports from this preview and reports progress through the three callbacks
    // below; the stop callback ignores its arguments.
    FExportManager->SetPreview(frxPreview);
    FExportManager->OnExportProgressStart = [this](QObject *, int min, int max) { ExportProgressStart(min, max); };
    FExportManager->OnExportProgress = [this](QObject *, int position) { ExportProgress(position); };
    FExportManager->OnExportProgressStop = [this](QObject *, int, int) { ExportProgressStop(); };
    connect(FExportManager, &TExportManager::exportingChanged, this,
            [this](bool exporting) { ExportingChanged(exporting); });
    SetZoomMode(ZoomMode::PageWidth);
}

TRepPreViewFrame::~TRepPreViewFrame()
{
    // Dropping the report disconnects the frame's handlers from it before the frame goes.
    SetReport(nullptr);
}

// ---- the report

void TRepPreViewFrame::SetReport(Report *Value)
{
    // Buttons go off first and come back on the new report's progressStop or endDoc, or through
    // EnableButtons.
    SetButtonsEnabled(false);
    // Only the frame's own handlers go; a plug-in's stay with its report.
    for (const QMetaObject::Connection &c : std::as_const(FReportConnections))
        disconnect(c);
    FReportConnections.clear();
    FReport = Value;
    // A new report starts a new search: SearchClick's find-next path needs a successful find
    // first.
    FFound = false;
    frxPreview->setReport(Value);
    // The counter tells the pages shown: none once the report is dropped,
    // not those of the report before.
    ShowTotalPages(frxPreview->pageCount());
    // Without a report nothing is connected, and the buttons stay off.
    if (!Value)
        return;
    // Connected after the plug-in's own handlers, which so run first.
    FReportConnections << connect(Value, &Report::progressStart, this, [this] { OnRepProgressStart(); })
                       << connect(Value, &Report::progress, this,
                                  [this](ProgressKind kind, int value) { OnRepProgress(kind, value); })
                       << connect(Value, &Report::progressStop, this, [this] { OnRepProgressStop(); })
                       << connect(Value, &Report::endDoc, this, [this] { OnRepEndDoc(); });
}

void TRepPreViewFrame::SetDataset4PlainExport(dataset::ClientDataSet *Value)
{
    // Kept here and passed on to the export manager, which runs the plain export from it.
    FDataset4PlainExport = Value;
    FExportManager->SetDataset4PlainExport(Value);
}

void TRepPreViewFrame::OnRepProgressStart()
{
    SetButtonsEnabled(false);
}

// Running gives the page count so far; the label is repainted at once and events run, so the
// cancel button can be pressed. Exporting goes to the manager's own progress callback, which the
// constructor sets to ExportProgress.
void TRepPreViewFrame::OnRepProgress(ProgressKind Kind, int Progress)
{
    switch (Kind) {
    case ProgressKind::Running:
        ShowTotalPages(Progress);
        lblTotalPages->repaint();
        LetPendingMessagesRun();
        break;
    case ProgressKind::Exporting:
        if (FExportManager->OnExportProgress)
            FExportManager->OnExportProgress(FExportManager, Progress);
        break;
    case ProgressKind::Counting:
        // The pass that counts the pages: the user may cancel it too.
        LetPendingMessagesRun();
        break;
    }
}

void TRepPreViewFrame::ShowTotalPages(int Count)
{
    // A count of zero shows an empty label instead of the prefix and 0.
    lblTotalPages->setText(Count == 0 ? QString() : RepPreviewText::TotalPagesPrefix + QString::number(Count));
}

void TRepPreViewFrame::OnRepProgressStop()
{
    // Goes through SetButtonsEnabled, so an export in progress still keeps the buttons off.
    SetButtonsEnabled(true);
}

void TRepPreViewFrame::OnRepEndDoc()
{
    // At the end of the document the buttons come back, and the combo's zoom is applied again to
    // the finished pages.
    SetButtonsEnabled(true);
    RefreshZoom();
}

// ---- permissions and buttons

void TRepPreViewFrame::SetItemPermission(const QString &ItemName, bool Permission)
{
    // Names are stored upper-cased, so permissions match without regard to case. Granting twice
    // keeps one entry, and revoking removes every entry.
    const QString item = ItemName.toUpper();
    if (Permission && !FPermissions.contains(item))
        FPermissions << item;
    else if (!Permission)
        FPermissions.removeAll(item);
}

bool TRepPreViewFrame::GetItemPermission(const QString &ItemName) const
{
    return FPermissions.contains(ItemName.toUpper());
}

void TRepPreViewFrame::SetButtonsEnabled(bool On)
{
    // No button that could build the report again or start another export
    // comes back while an export runs.
    On = On && !FExportManager->Exporting();
    for (const ItemButton &b : kItemButtons)
        (this->*b.button)->setEnabled(On && GetItemPermission(QString::fromLatin1(b.item)));
    sbtECDrillDown->setEnabled(On);
}

void TRepPreViewFrame::EnableButtons()
{
    // On only when the preview has pages; an export still keeps them off through
    // SetButtonsEnabled.
    SetButtonsEnabled(frxPreview->pageCount() != 0);
}

void TRepPreViewFrame::ExportingChanged(bool On)
{
    // The export reads the report and lets events run: the buttons that
    // could rebuild, replace or export it again are off (SetButtonsEnabled
    // keeps them so while Exporting), and the full screen, whose window
    // would hold the export up, too. The cancel button, the page buttons
    // and the zoom stay.
    sbtFullScreen->setEnabled(!On);
    EnableButtons();
}

void TRepPreViewFrame::InitEMailServer(const QString &Host, int Port, const QString &UserName, const QString &Password,
                                       const QString &FromAddr, const QString &FromName,
                                       TEncryptionOfConnection Encryption, const QString &Signature, int Timeout,
                                       const QString &CharSet)
{
    FExportManager->InitEMailServer(Host, Port, UserName, Password, FromAddr, FromName, Encryption, Signature, Timeout,
                                    CharSet);
}

// ---- showing

void TRepPreViewFrame::Close()
{
    // Dropping the report also turns the buttons off and clears the page counter.
    SetReport(nullptr);
}

void TRepPreViewFrame::Deactive()
{
    frmRepSearch->hide();
}

void TRepPreViewFrame::Hide()
{
    setVisible(false);
}

// Hiding the frame, through Hide or directly, hides the search form too.
void TRepPreViewFrame::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (!visible)
        frmRepSearch->hide();
}

// ---- zoom and pages

void TRepPreViewFrame::ApplyZoomIndex(int Index)
{
    // Fixed zooms for entries 0 to 5. An index outside 0 to 7, such as -1 from an empty combo,
    // changes nothing.
    static const double zooms[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0};
    if (Index >= 0 && Index < kPageWidthEntry)
        frxPreview->setZoom(zooms[Index]);
    else if (Index == kPageWidthEntry)
        frxPreview->setZoomMode(ZoomMode::PageWidth);
    else if (Index == kWholePageEntry)
        frxPreview->setZoomMode(ZoomMode::WholePage);
}

void TRepPreViewFrame::RefreshZoom()
{
    ApplyZoomIndex(cbZoom->currentIndex());
}

ZoomMode TRepPreViewFrame::GetZoomMode() const
{
    return frxPreview->zoomMode();
}

// Only three modes have an entry. Any other value leaves the combo as it is, and its current entry
// is applied again. The combo is set and then applied because setCurrentIndex alone does not reach
// the preview.
void TRepPreViewFrame::SetZoomMode(ZoomMode Value)
{
    switch (Value) {
    case ZoomMode::Default:
        cbZoom->setCurrentIndex(kDefaultEntry);
        break;
    case ZoomMode::WholePage:
        cbZoom->setCurrentIndex(kWholePageEntry);
        break;
    case ZoomMode::PageWidth:
        cbZoom->setCurrentIndex(kPageWidthEntry);
        break;
    }
    RefreshZoom();
}

int TRepPreViewFrame::PageNo() const
{
    return frxPreview->pageNo();
}

void TRepPreViewFrame::sbtZoomInClick()
{
    // The step is added to the preview's current zoom even in page-width or whole-page mode, and
    // no limit is applied here.
    frxPreview->setZoom(frxPreview->zoom() + kZoomStep);
}

void TRepPreViewFrame::sbtZoomOutClick()
{
    frxPreview->setZoom(frxPreview->zoom() - kZoomStep);
}

void TRepPreViewFrame::PageChanged(int Page)
{
    // Page 0, meaning no page, shows an empty edit.
    edPageNo->setText(Page == 0 ? QString() : QString::number(Page));
}

void TRepPreViewFrame::edPageNoExit()
{
    // Persian digits become Latin ones before parsing. An empty edit reads as page 0, and any
    // number outside 1 to pageCount is ignored, so the edit keeps what was typed until the next
    // page change.
    const QString text = LatinDigits(edPageNo->text().trimmed());
    bool ok = text.isEmpty();
    const int page = text.isEmpty() ? 0 : text.toInt(&ok);
    if (ok && page >= 1 && page <= frxPreview->pageCount())
        frxPreview->setPageNo(page);
}

void TRepPreViewFrame::MouseWheel(QWheelEvent *Event)
{
    // The wheel event goes to the preview's vertical scroll bar, so it scrolls the pages.
    QCoreApplication::sendEvent(frxPreview->verticalScrollBar(), Event);
}

// ---- find, print, cancel

void TRepPreViewFrame::sbtSearchClick()
{
    // Shown and raised on every click; it is hidden again when the frame is hidden or deactivated.
    frmRepSearch->show();
    frmRepSearch->raise();
}

void TRepPreViewFrame::SearchClick(QObject *, const QString &SearchText, bool FromStart, bool IsNewSearch)
{
    // A new search, or one from the start, calls find. Otherwise findNext runs only after a
    // successful find, so after a miss further clicks do nothing until a new search starts.
    if (FromStart || IsNewSearch)
        FFound = frxPreview->find(SearchText, FromStart);
    else if (FFound)
        FFound = frxPreview->findNext();
}

void TRepPreViewFrame::sbtPrintClick()
{
    frxPreview->print();
}

void TRepPreViewFrame::btnRepCancelClick()
{
    // Cancel is passed to the preview; the running and counting progress let events run so that
    // this click can arrive.
    frxPreview->cancel();
}

// ---- full screen

void TRepPreViewFrame::sbtFullScreenClick()
{
    // A frameless top-level dialog on the stack, filling the screen's available area; the preview
    // moves into it for the run and comes back afterwards.
    QDialog window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setObjectName(QStringLiteral("FullScreenForm"));
    window.setAttribute(Qt::WA_AlwaysShowToolTips);
    if (const QScreen *screen = this->screen())
        window.setGeometry(screen->availableGeometry());
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // However the window ends, the preview comes back to the frame.
    struct Restore {
        TRepPreViewFrame *self;
        ~Restore()
        {
            self->frxPreview->setToolTip(QString());
            // Back at index 0, above the bar, with the same stretch it had.
            self->FLayout->insertWidget(0, self->frxPreview, 1);
            self->frxPreview->show();
            // Cleared so the double-click handler does not close a window that is already gone.
            self->FFullScreenForm = nullptr;
        }
    } restore{this};
    frxPreview->setToolTip(RepPreviewText::FullScreenHint);
    layout->addWidget(frxPreview);
    FFullScreenForm = &window;
    // Blocks until the window closes. restore is declared after window, so it is destroyed first:
    // the preview is back in the frame before the dialog's destructor deletes its children.
    ExecModal(window);
}

// ---- drill-down

void TRepPreViewFrame::sbtECDrillDownClick()
{
    // Does nothing without a report or while an export reads it.
    if (!FReport || FExportManager->Exporting())
        return;
    // Collects the drill-down group headers of every page.
    std::vector<Band *> levels;
    for (ReportPage &page : FReport->pages)
        for (Band &band : page.bands)
            if (band.type == BandType::GroupHeader && band.drillDown)
                levels.push_back(&band);
    // By their place in the layout; of bands at one height the later found
    // goes first.
    std::reverse(levels.begin(), levels.end());
    std::stable_sort(levels.begin(), levels.end(), [](const Band *a, const Band *b) { return a->top < b->top; });
    // Each click opens the topmost level still closed, and once every level is open a click closes
    // them all. With levels at tops 10 and 40, clicks give: 10 open, then 40 open, then both
    // closed.
    const auto closed = std::find_if(levels.begin(), levels.end(), [](const Band *b) { return !b->expanded; });
    if (closed != levels.end())
        (*closed)->expanded = true;
    else
        for (Band *band : levels)
            band->expanded = false;
    // The report is prepared again so that the preview shows the new expansion.
    FReport->prepare(true);
}

// ---- exports

bool TRepPreViewFrame::HasPartsFirstPage()
{
    // True only when the script defines PartsFirstPage with non-empty text, which switches exports
    // to parted files.
    return FReport && FReport->hasScriptVariable(QStringLiteral("PartsFirstPage")) &&
           !FReport->variableText(QStringLiteral("PartsFirstPage")).isEmpty();
}

bool TRepPreViewFrame::HasPartsFirstPageEmail()
{
    return FReport && FReport->hasScriptVariable(QStringLiteral("PartsFirstPageEmail")) &&
           !FReport->variableText(QStringLiteral("PartsFirstPageEmail")).isEmpty();
}

void TRepPreViewFrame::sbtPDFClick()
{
    ExportClick(Format::Pdf);
}

void TRepPreViewFrame::sbtXLSXClick()
{
    ExportClick(Format::Xlsx);
}

void TRepPreViewFrame::sbtDOCXClick()
{
    ExportClick(Format::Docx);
}

void TRepPreViewFrame::ExportClick(Format What)
{
    if (!FReport)
        return;
    // The format's name is used in the filter and, lower-cased, as the default suffix, as in "PDF
    // (*.pdf)".
    const QString name = What == Format::Pdf    ? QStringLiteral("PDF")
                         : What == Format::Xlsx ? QStringLiteral("XLSX")
                                                : QStringLiteral("DOCX");
    const QString suffix = name.toLower();
    if (!HasPartsFirstPage()) {
        const QString file = Prompter().GetSaveFileName(
            QString(), QString(),
            name + QStringLiteral(" (*.") + suffix + QStringLiteral(");;") + RepPreviewText::AllFiles, suffix);
        // A cancelled dialog gives an empty name and no export.
        if (file.isEmpty())
            return;
        switch (What) {
        case Format::Pdf:
            FExportManager->ExportToPDF(file, true);
            break;
        case Format::Xlsx:
            FExportManager->ExportToXLSX(file);
            break;
        case Format::Docx:
            FExportManager->ExportToDOCX(file);
            break;
        }
        return;
    }
    // For a parted export the script must also define PartsFileName. PartsPath is optional, and
    // when it is missing or blank DefaultPartsPath builds a path from the pages value. The user
    // only picks the main folder.
    const QString pagesNo = FReport->variableText(QStringLiteral("PartsFirstPage"));
    if (!FReport->hasScriptVariable(QStringLiteral("PartsFileName"))) {
        Prompter().MessageDlg(RepPreviewText::MissingPartsFileName, TMsgDlgType::mtError, mbOKOnly);
        return;
    }
    const QString filesName = FReport->variableText(QStringLiteral("PartsFileName"));
    QString filesPath;
    if (FReport->hasScriptVariable(QStringLiteral("PartsPath")))
        filesPath = FReport->variableText(QStringLiteral("PartsPath"));
    if (filesPath.trimmed().isEmpty())
        filesPath = DefaultPartsPath(pagesNo);
    const QString mainPath = Prompter().GetExistingDirectory(RepPreviewText::MainFolderCaption, QString());
    if (mainPath.isEmpty())
        return;
    switch (What) {
    case Format::Pdf:
        FExportManager->ExportToPDF(pagesNo, filesName, filesPath, mainPath, true);
        break;
    case Format::Xlsx:
        FExportManager->ExportToXLSX(pagesNo, filesName, filesPath, mainPath);
        break;
    case Format::Docx:
        FExportManager->ExportToDOCX(pagesNo, filesName, filesPath, mainPath);
        break;
    }
}

void TRepPreViewFrame::sbtPlainXLSClick()
{
    // The file is asked for before anything else.
    const QString file = Prompter().GetSaveFileName(
        QString(), QString(), QStringLiteral("XLSX (*.xlsx);;") + RepPreviewText::AllFiles, QStringLiteral("xlsx"));
    if (file.isEmpty())
        return;
    QStringList fields;
    // Without a report or a PlainExportFields variable the list is handed over empty. "Code,
    // Name," gives Code and Name, each trimmed.
    if (FReport && FReport->hasScriptVariable(QStringLiteral("PlainExportFields"))) {
        // A blank item (a trailing comma) names no field.
        for (const QString &item : FReport->variableText(QStringLiteral("PlainExportFields")).split(u','))
            if (!item.trimmed().isEmpty())
                fields << item.trimmed();
    }
    FExportManager->ExportToPlain(file, &fields);
}

void TRepPreViewFrame::sbtMailClick()
{
    if (!FReport)
        return;
    // The parted e-mail needs PartsEmail. Subject, body and attachment name are optional, and the
    // signature is added unless EmailAddSignature is defined and false. The user confirms before
    // anything is sent.
    if (HasPartsFirstPageEmail()) {
        const QString pagesNo = FReport->variableText(QStringLiteral("PartsFirstPageEmail"));
        if (!FReport->hasScriptVariable(QStringLiteral("PartsEmail"))) {
            Prompter().MessageDlg(RepPreviewText::MissingPartsEmail, TMsgDlgType::mtError, mbOKOnly);
            return;
        }
        const QString emails = FReport->variableText(QStringLiteral("PartsEmail"));
        auto text = [this](const char *name, const QString &fallback) {
            const QString variable = QString::fromLatin1(name);
            return FReport->hasScriptVariable(variable) ? FReport->variableText(variable) : fallback;
        };
        const QString subject = text("EmailSubject", {});
        const QString body = text("EmailBody", {});
        const QString attachName = text("EmailAttachName", RepSendMailText::DefaultAttachName);
        const bool addSignature = !FReport->hasScriptVariable(QStringLiteral("EmailAddSignature")) ||
                                  FReport->variableBool(QStringLiteral("EmailAddSignature"));
        if (Prompter().MessageDlg(RepPreviewText::ConfirmPartsEmail, TMsgDlgType::mtWarning, mbYesNo) != mrYes)
            return;
        FExportManager->ExportToEmail(emails, pagesNo, attachName, subject, body, addSignature);
        return;
    }
    // Otherwise a dialog, filled in advance with the sender address and signature from the server
    // settings, asks for the rest.
    TfrmRepSendMail dialog;
    QString host, user, password, from, fromName, signature, charset;
    int port = 0, timeout = 0;
    TEncryptionOfConnection encryption = TEncryptionOfConnection::TryTLS;
    FExportManager->GetEmailServerParam(host, port, user, password, from, fromName, encryption, signature, timeout,
                                        charset);
    dialog.SetFromEmail(from);
    dialog.SetSignature(signature);
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    FExportManager->ExportToEmail(dialog.ToEmail(), dialog.AttachName(), dialog.Subject(), dialog.Body(),
                                  dialog.AddSignature());
}

// ---- export progress

void TRepPreViewFrame::ExportProgressStart(int Min, int Max)
{
    // The bar starts one below Min, so position Min already shows progress. The setter order keeps
    // minimum no greater than maximum at each step: going from 50..100 to Min 1, Max 10 lowers the
    // minimum to 0 first, then sets the maximum to 10; going from 0..10 to Min 21, Max 40 sets the
    // maximum to 40 first.
    const int minimum = Min - 1;
    if (Max < ProgressBar->minimum()) {
        ProgressBar->setMinimum(minimum);
        ProgressBar->setMaximum(Max);
    } else {
        ProgressBar->setMaximum(Max);
        ProgressBar->setMinimum(minimum);
    }
    ProgressBar->setVisible(true);
    lblExportLabel->setVisible(true);
}

void TRepPreViewFrame::ExportProgress(int Position)
{
    if (Position != ProgressBar->value())
        ProgressBar->setValue(Position);
    // A file or an address reads left to right, whole, even with Persian
    // letters in it.
    const QString label = LeftToRightIsolate(FExportManager->CurrentExportLabel());
    // The label changes only when its text differs without regard to case, and it is then
    // repainted at once. Events run afterwards so the cancel button stays usable during the
    // export.
    if (label.compare(lblExportLabel->text(), Qt::CaseInsensitive) != 0) {
        lblExportLabel->setText(label);
        lblExportLabel->repaint();
    }
    LetPendingMessagesRun();
}

void TRepPreViewFrame::ExportProgressStop()
{
    ProgressBar->setVisible(false);
    // Cleared so the next export does not start by showing the last label.
    lblExportLabel->clear();
    lblExportLabel->setVisible(false);
}

} // namespace harkel
