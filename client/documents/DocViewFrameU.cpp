#include "DocViewFrameU.h"

#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "documents/DataSources.h"
#include "documents/DocAttachViewerU.h"
#include "documents/DocContentFrameU.h"
#include "documents/DocFrameU.h"
#include "documents/DocListU.h"
#include "documents/DocManagers.h"
#include "documents/ExportWizardIntf.h"
#include "documents/FileImporters.h"
#include "documents/ImportWizardIntf.h"
#include "reports/OrvelFunctions.h"
#include "variant/Error.h"
#include "widgets/BgrColor.h"
#include "widgets/CentreOnWindow.h"
#include "widgets/DigitsValidator.h"
#include "widgets/PendingMessages.h"
#include "widgets/WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace harkel {
namespace {

// The selected-tab colour of each document state ($00BBGGRR).
constexpr quint32 kNormalColour = 0x00F9EFE7;
constexpr quint32 kReadOnlyColour = 0x00D6D6D6;
constexpr quint32 kRevokedColour = 0x00E9F1FA;
constexpr quint32 kCategoryBackground = 0x00FFDABF;
constexpr quint32 kSkyBlue = 0x00F0CAA6;
constexpr quint32 kTabBorder = 0x00C8A88F;

// Maps an index of tsetCategory to a category: 1 is temp, 2 is archive, and any other value,
// including 0 or an index out of range, gives the new category.
TDocCategory CategoryOfTab(int Tab)
{
    switch (Tab) {
    case 1:
        return TDocCategory::dcTemp;
    case 2:
        return TDocCategory::dcArchive;
    default:
        return TDocCategory::dcNew;
    }
}

// The tabs of a tab bar: sky blue, the selected one in the colour given.
void SetSelectedTabColour(QTabBar *Bar, const QColor &Colour)
{
    // Replaces the bar's whole style sheet, so calling it again with another colour recolours only
    // the selected tab; all three colours pass through BgrColor because the constants are stored
    // as BGR words.
    Bar->setStyleSheet(QStringLiteral("QTabBar::tab { background: %1; border: 1px solid %2; padding: 4px 8px; }"
                                      "QTabBar::tab:selected { background: %3; }")
                           .arg(BgrColor(kSkyBlue).name(), BgrColor(kTabBorder).name(), Colour.name()));
}

// Finds a standard style icon by action object name with a linear search; a name missing from the
// table gives a null icon, as for any action added later without an entry here.
QIcon ActionIcon(const char *Name)
{
    static const struct {
        const char *name;
        QStyle::StandardPixmap pixmap;
    } icons[] = {
        {"aTempSave", QStyle::SP_DialogSaveButton},
        {"aSave", QStyle::SP_DialogApplyButton},
        {"aPrint", QStyle::SP_FileDialogDetailedView},
        {"aNew", QStyle::SP_FileIcon},
        {"aSearch", QStyle::SP_FileDialogContentsView},
        {"aLast", QStyle::SP_MediaSkipBackward},
        {"aNext", QStyle::SP_MediaSeekBackward},
        {"aSetID", QStyle::SP_ArrowLeft},
        {"aPrior", QStyle::SP_MediaSeekForward},
        {"aFirst", QStyle::SP_MediaSkipForward},
        {"aExport", QStyle::SP_ArrowUp},
        {"aImport", QStyle::SP_ArrowDown},
        {"aDelete", QStyle::SP_TrashIcon},
        {"aRevoke", QStyle::SP_DialogCancelButton},
        {"aClone", QStyle::SP_FileDialogNewFolder},
        {"aAttach", QStyle::SP_DirLinkIcon},
    };
    for (const auto &icon : icons)
        if (qstrcmp(icon.name, Name) == 0)
            return QApplication::style()->standardIcon(icon.pixmap);
    return {};
}

// A sunken vertical line, owned by Parent, that BuildToolPanel places between button groups.
QFrame *Bevel(QWidget *Parent)
{
    auto *bevel = new QFrame(Parent);
    bevel->setFrameShape(QFrame::VLine);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

} // namespace

// BuildControls must run first: every action, edit and tab bar used below is created there, and
// frmDocContent starts enabled for the new category at tab 0.
TfrmDocView::TfrmDocView(QWidget *AOwner) : QWidget(AOwner)
{
    setObjectName(QStringLiteral("frmDocView"));
    BuildControls();
    frmDocContent->SetDocEnabled(true);

    FDocManager = std::make_unique<TDocManager>();
    FDocManager->BeforeDocChange = [this](TDocManager *, bool DocFieldsChanged, bool &ChangeAllowed) {
        DocManagerBeforeDocChange(DocFieldsChanged, ChangeAllowed);
    };
    FDocManager->OnGetGUIDocFields = [this](TDocManager *, TDocFields &DocFields) {
        frmDocContent->GetGUIDocFields(DocFields);
    };
    FDocManager->OnDocChange = [this](TDocManager *, TDocData &DocData) { DocManagerDocChange(DocData); };

    // The list has no parent, so it is a top-level dialog that this page deletes itself in the
    // destructor.
    FDocListF = new TDocListF(nullptr);
    CentreOnWindow(FDocListF, this);
    // The list reads the page's current serial id through this callback, and a choice made in it
    // comes back through OnSelectDoc to DocListSelectDoc.
    FDocListF->OnNeedDocViewSerialID = [this](TDocListF *, qint64 &SerialID) {
        SerialID = FDocManager->GetCurrentDocSerialID();
    };
    FDocListF->OnSelectDoc = [this](TDocListF *, qint64 SerialID, bool &Allow) { DocListSelectDoc(SerialID, Allow); };
    // Parented to the page, so Qt deletes the test plan with it.
    FTestPlan = new TTestPlan(this);

    RefreshActionStates();
    // Report templates may call the Jalali date functions while the page
    // exists.
    RegisterScriptFunctions();
    // Attachments start off, which hides aAttach until a caller enables them.
    SetDocAttachSupported(false);
    BindActions();
    // The default modal runner; the list dialog and the attachment viewer are both shown through
    // this replaceable hook.
    ExecModal = [](QDialog &Dialog) { return Dialog.exec(); };
}

TfrmDocView::~TfrmDocView()
{
    // The list and the manager let go of the form before the content frame
    // (a child) gives it back.
    FDocListF->OnSelectDoc = nullptr;
    FDocListF->OnNeedDocViewSerialID = nullptr;
    FDocListF->SetfrmDoc(nullptr);
    delete FDocListF;
    FDocManager->OnDocChange = nullptr;
    FDocManager->BeforeDocChange = nullptr;
    FDocManager->OnGetGUIDocFields = nullptr;
    FDocManager.reset();
    // The viewer, the importer's progress callbacks and the script functions go last;
    // BindImportProgress needs FDataSource and FImportWizardF still set to find the importer and
    // clear its six callbacks, so that no lambda holding the wizard pointer is left behind.
    FreeDocAttachViewer();
    BindImportProgress(false);
    UnregisterScriptFunctions();
}

// ---- controls

QAction *TfrmDocView::NewAction(const char *Name, const QString &Hint, const QString &Category)
{
    auto *action = new QAction(ActionIcon(Name), Hint, this);
    action->setObjectName(QString::fromLatin1(Name));
    action->setToolTip(Hint);
    action->setStatusTip(Hint);
    action->setProperty("category", Category);
    return action;
}

// An edit for typing a serial id, plus an inline button returned through Button; both the button
// and Return trigger aSetID, which reads the edit CurrentIDEdit picks, and that is the one in the
// visible panel.
QLineEdit *TfrmDocView::BuildIDEdit(const QString &Name, QAction *&Button)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(Name);
    edit->setFixedWidth(74);
    edit->setAlignment(Qt::AlignCenter);
    // Digits only, in Latin, Persian or Arabic-Indic.
    edit->setValidator(NewDigitsValidator(edit, 19));
    Button = new QAction(ActionIcon("aSetID"), QString(), edit);
    Button->setObjectName(Name + QStringLiteral("Button"));
    // The button sits at the left edge: the trailing side of a right-to-left
    // edit.
    edit->addAction(Button, QLineEdit::TrailingPosition);
    connect(Button, &QAction::triggered, this, [this] { aSetID->trigger(); });
    connect(edit, &QLineEdit::returnPressed, this, [this] { aSetID->trigger(); });
    return edit;
}

// Lays out one tool panel: groups are separated by a Bevel, each QAction becomes an auto-raise
// tool button sharing that action, each QWidget is moved into the panel, and any other object is
// skipped.
QWidget *TfrmDocView::BuildToolPanel(const QString &Name, const QList<QList<QObject *>> &Groups)
{
    auto *panel = new QWidget(pnlTools);
    panel->setObjectName(Name);
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(1);
    bool first = true;
    for (const QList<QObject *> &group : Groups) {
        if (!first)
            layout->addWidget(Bevel(panel));
        first = false;
        for (QObject *item : group) {
            if (auto *action = qobject_cast<QAction *>(item)) {
                auto *button = new QToolButton(panel);
                // Button names come from both names; for action "aSave" in panel "pnlTools_Temp",
                // mid(1) gives "Save" and mid(9) gives "Temp", so the button is "sbSave_Temp".
                button->setObjectName(QStringLiteral("sb") + action->objectName().mid(1) + u'_' + Name.mid(9));
                button->setAutoRaise(true);
                button->setDefaultAction(action);
                button->setIconSize(QSize(22, 22));
                layout->addWidget(button);
            } else if (auto *widget = qobject_cast<QWidget *>(item)) {
                widget->setParent(panel);
                layout->addWidget(widget);
            }
        }
    }
    // The stretch pushes the buttons to the leading edge, which is the right side in this
    // right-to-left page.
    layout->addStretch(1);
    return panel;
}

void TfrmDocView::BuildControls()
{
    // Every child inherits right-to-left direction, so all the horizontal layouts below run from
    // right to left.
    setLayoutDirection(Qt::RightToLeft);

    // Each action exists once and may appear in several panels, so enabling or disabling it
    // changes its button in every panel at once.
    aTempSave = NewAction("aTempSave", QStringLiteral("ذخیره موقت"), QStringLiteral("Save"));
    aSave = NewAction("aSave", QStringLiteral("ذخیره"), QStringLiteral("Save"));
    aPrint = NewAction("aPrint", QStringLiteral("چاپ سند"), QString());
    aNew = NewAction("aNew", QStringLiteral("سند جدید"), QStringLiteral("Save"));
    aSearch = NewAction("aSearch", QStringLiteral("جستجو سند"), QStringLiteral("Navigate"));
    aLast = NewAction("aLast", QStringLiteral("آخرین سند"), QStringLiteral("Navigate"));
    aNext = NewAction("aNext", QStringLiteral("سند بعدی"), QStringLiteral("Navigate"));
    aSetID = NewAction("aSetID", QString(), QStringLiteral("Navigate"));
    aPrior = NewAction("aPrior", QStringLiteral("سند قبلی"), QStringLiteral("Navigate"));
    aFirst = NewAction("aFirst", QStringLiteral("اولین سند"), QStringLiteral("Navigate"));
    aExport = NewAction("aExport", QStringLiteral("استخراج اسناد"), QString());
    aImport = NewAction("aImport", QStringLiteral("دریافت اسناد"), QString());
    aDelete = NewAction("aDelete", QStringLiteral("حذف سند"), QStringLiteral("Save"));
    aRevoke = NewAction("aRevoke", QStringLiteral("ابطال سند"), QStringLiteral("Save"));
    aClone = NewAction("aClone", QStringLiteral("ایجاد یک کپی تایید نشده"), QStringLiteral("Save"));
    aAttach = NewAction("aAttach", QStringLiteral("پیوست سند"), QString());

    // The category strip on the left edge.
    pnlcategory = new QWidget(this);
    pnlcategory->setObjectName(QStringLiteral("pnlcategory"));
    pnlcategory->setFixedWidth(30);
    pnlcategory->setAutoFillBackground(true);
    QPalette categoryPalette = pnlcategory->palette();
    categoryPalette.setColor(QPalette::Window, BgrColor(kCategoryBackground));
    pnlcategory->setPalette(categoryPalette);
    // Tab order fixes the indexes 0 new, 1 temp and 2 archive, which CategoryOfTab, CurrentIDEdit
    // and the panels array in tsetCategoryChange all rely on.
    tsetCategory = new QTabBar(pnlcategory);
    tsetCategory->setObjectName(QStringLiteral("tsetCategory"));
    tsetCategory->setShape(QTabBar::RoundedWest);
    tsetCategory->setDrawBase(false);
    tsetCategory->setExpanding(false);
    for (const QString &tab : {DocViewText::TabNew, DocViewText::TabTemp, DocViewText::TabArchive})
        tsetCategory->addTab(tab);
    auto *categoryLayout = new QVBoxLayout(pnlcategory);
    categoryLayout->setContentsMargins(0, 10, 0, 0);
    categoryLayout->addWidget(tsetCategory);
    categoryLayout->addStretch(1);

    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    frmDocContent = new TfrmDocContent(pnlMain);
    frmDocContent->setObjectName(QStringLiteral("frmDocContent"));
    pnlContent = new QWidget(pnlMain);
    pnlContent->setObjectName(QStringLiteral("pnlContent"));
    pnlContent->setFixedHeight(30);
    tsetContent = new QTabBar(pnlContent);
    tsetContent->setObjectName(QStringLiteral("tsetContent"));
    tsetContent->setShape(QTabBar::RoundedSouth);
    tsetContent->setDrawBase(false);
    // Starts with the form tab only; the journal and comments tabs are added by tsetCategoryChange
    // when the page leaves the new category.
    tsetContent->addTab(DocViewText::ViewForm);
    // All its tabs show, however narrow the page.
    tsetContent->setUsesScrollButtons(false);
    tsetContent->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    pnlTools = new QWidget(pnlContent);
    pnlTools->setObjectName(QStringLiteral("pnlTools"));

    // One id edit for each navigable category; the new category's panel has none, so CurrentIDEdit
    // gives null there.
    edtDocID_Temp = BuildIDEdit(QStringLiteral("edtDocID_Temp"), edtDocID_TempButton);
    edtDocID_Archive = BuildIDEdit(QStringLiteral("edtDocID_Archive"), edtDocID_ArchiveButton);
    // The labels start hidden; ShowDocState shows the temp one for a read-only document and the
    // archive one for a revoked document.
    const auto stateLabel = [this](const char *name, const QString &caption) {
        auto *label = new QLabel(caption, this);
        label->setObjectName(QString::fromLatin1(name));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(Qt::darkBlue));
        label->setPalette(palette);
        label->hide();
        return label;
    };
    lblState_Temp = stateLabel("lblState_Temp", DocViewText::StateTempCaption);
    lblState_Archive = stateLabel("lblState_Archive", DocViewText::StateRevoked);

    // The new-category panel has no search, navigation, export, import or delete; only the panel
    // of the current category is shown.
    pnlTools_New = BuildToolPanel(QStringLiteral("pnlTools_New"), {{aTempSave, aSave}, {aPrint}, {aNew}});
    pnlTools_Temp = BuildToolPanel(QStringLiteral("pnlTools_Temp"), {{aTempSave, aSave},
                                                                     {aSearch},
                                                                     {aFirst, aPrior, edtDocID_Temp, aNext, aLast},
                                                                     {aPrint},
                                                                     {aExport, aImport},
                                                                     {aDelete},
                                                                     {aAttach, lblState_Temp}});
    pnlTools_Archive =
        BuildToolPanel(QStringLiteral("pnlTools_Archive"), {{aClone, aSearch},
                                                            {aFirst, aPrior, edtDocID_Archive, aNext, aLast},
                                                            {aPrint},
                                                            {aExport, aImport},
                                                            {aRevoke},
                                                            {aAttach, lblState_Archive}});
    // All three panels share one layout, with only one of them visible at a time, and their order
    // matches the category indexes.
    auto *toolsLayout = new QHBoxLayout(pnlTools);
    toolsLayout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *panel : {pnlTools_New, pnlTools_Temp, pnlTools_Archive})
        toolsLayout->addWidget(panel);
    pnlTools_Temp->hide();
    pnlTools_Archive->hide();

    auto *contentLayout = new QHBoxLayout(pnlContent);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(4);
    contentLayout->addWidget(tsetContent);
    contentLayout->addWidget(pnlTools, 1);

    auto *mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(frmDocContent, 1);
    mainLayout->addWidget(pnlContent);

    // Right to left: the page area first (on the right), the category strip
    // last (on the left).
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlMain, 1);
    layout->addWidget(pnlcategory);

    // The page starts with the colour of the normal state on both bars.
    SetSelectedTabColour(tsetCategory, BgrColor(kNormalColour));
    SetSelectedTabColour(tsetContent, BgrColor(kNormalColour));
}

// Every action handler runs inside RunGuarded, like the two tab-bar slots below.
void TfrmDocView::BindActions()
{
    const auto bind = [this](QAction *action, void (TfrmDocView::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    };
    bind(aNew, &TfrmDocView::aNewExecute);
    bind(aTempSave, &TfrmDocView::aTempSaveExecute);
    bind(aSave, &TfrmDocView::aSaveExecute);
    bind(aDelete, &TfrmDocView::aDeleteExecute);
    bind(aRevoke, &TfrmDocView::aRevokeExecute);
    bind(aClone, &TfrmDocView::aCloneExecute);
    bind(aFirst, &TfrmDocView::aFirstExecute);
    bind(aLast, &TfrmDocView::aLastExecute);
    bind(aNext, &TfrmDocView::aNextExecute);
    bind(aPrior, &TfrmDocView::aPriorExecute);
    bind(aSetID, &TfrmDocView::aSetIDExecute);
    bind(aPrint, &TfrmDocView::aPrintExecute);
    bind(aSearch, &TfrmDocView::aSearchExecute);
    bind(aAttach, &TfrmDocView::aAttachExecute);
    bind(aImport, &TfrmDocView::aImportExecute);
    bind(aExport, &TfrmDocView::aExportExecute);

    // The category tab set: the change may be refused, and the tab then
    // goes back to the old one.
    connect(tsetCategory, &QTabBar::currentChanged, this, [this](int NewTab) {
        // currentChanged fires after the bar has already moved, and -1 comes when the bar has no
        // tabs. If the handler fails in RunGuarded, the change counts as refused. For example, on
        // tab 1 a click on tab 2 that the manager does not take sets allow to false, and the bar
        // is put back on 1.
        if (NewTab == FCategoryIndex || NewTab < 0)
            return;
        bool allow = true;
        if (!RunGuarded([&] { tsetCategoryChange(NewTab, allow); }))
            allow = false;
        if (!allow) {
            // Signals are blocked so that putting the old index back does not run this handler
            // again.
            const QSignalBlocker block(tsetCategory);
            tsetCategory->setCurrentIndex(FCategoryIndex);
        }
    });
    // Selecting a view tab only switches the content frame's active view; an index of -1 is
    // ignored.
    connect(tsetContent, &QTabBar::currentChanged, this, [this](int Index) {
        if (Index >= 0)
            RunGuarded([&] { frmDocContent->SetActiveViewIndex(Index); });
    });
}

// ---- properties

void TfrmDocView::RunTestPlane(const QString &TestPlanScript)
{
    // Passes the script straight to the page's test plan.
    FTestPlan->Run(TestPlanScript);
}

// The result callback lives on the test plan, and the page only forwards it both ways.
TTestResultEvent TfrmDocView::OnTestPartResult() const
{
    return FTestPlan->OnResult;
}

void TfrmDocView::SetOnTestPartResult(TTestResultEvent Value)
{
    FTestPlan->OnResult = std::move(Value);
}

bool TfrmDocView::GetItemPermission(const QString &ItemName) const
{
    return FPermissions.Get(ItemName);
}

// Stores the permission, then recomputes every action's state at once, so the toolbar reflects the
// change immediately.
void TfrmDocView::SetItemPermission(const QString &ItemName, bool Permission)
{
    FPermissions.Set(ItemName, Permission);
    RefreshActionStates();
}

// Order matters: unbinding uses the old FDataSource to reach the old importer, and binding after
// the assignment reaches the new one. The manager, the list and any wizards then receive the same
// source.
void TfrmDocView::SetDataSource(TDataSource *Value)
{
    BindImportProgress(false);
    FDataSource = Value;
    BindImportProgress(true);
    FDocManager->SetDataSource(Value);
    FDocListF->DataSource = Value;
    if (FImportWizardF)
        FImportWizardF->SetDataSource(Value);
    if (FExportWizardF)
        FExportWizardF->SetDataSource(Value);
}

// The importer's callbacks are cleared while they still point at the old wizard, and bound again
// to the new one, which also receives the current data source.
void TfrmDocView::SetImportWizardF(IImportWizard *Value)
{
    BindImportProgress(false);
    FImportWizardF = Value;
    if (Value)
        Value->SetDataSource(FDataSource);
    BindImportProgress(true);
}

// Does nothing without both an importer and an import wizard. Unbinding resets all six stage and
// report callbacks to empty, and binding forwards each one to the wizard through a raw pointer
// copied at bind time.
void TfrmDocView::BindImportProgress(bool Bind)
{
    IFileImporter *importer = FDataSource ? FDataSource->FileImporter() : nullptr;
    if (!importer || !FImportWizardF)
        return;
    if (!Bind) {
        importer->SetOnStartNextImportStage({});
        importer->SetOnProgressNextImportStage({});
        importer->SetOnFinishNextImportStage({});
        importer->SetOnStartSaveReport({});
        importer->SetOnProgressSaveReport({});
        importer->SetOnFinishSaveReport({});
        return;
    }
    IImportWizard *wizard = FImportWizardF;
    importer->SetOnStartNextImportStage(
        [wizard](QObject *Sender, qint32 Max) { wizard->StartNextImportStage(Sender, Max); });
    importer->SetOnProgressNextImportStage(
        [wizard](QObject *Sender, qint32 Position) { wizard->ProgressNextImportStage(Sender, Position); });
    importer->SetOnFinishNextImportStage([wizard](QObject *Sender) { wizard->FinishNextImportStage(Sender); });
    importer->SetOnStartSaveReport([wizard](QObject *Sender, qint32 Max) { wizard->StartSaveReport(Sender, Max); });
    importer->SetOnProgressSaveReport(
        [wizard](QObject *Sender, qint32 Position) { wizard->ProgressSaveReport(Sender, Position); });
    importer->SetOnFinishSaveReport([wizard](QObject *Sender) { wizard->FinishSaveReport(Sender); });
}

// Unlike the import wizard, the export wizard gets no progress callbacks, only the data source.
void TfrmDocView::SetExportWizardF(IExportWizard *Value)
{
    FExportWizardF = Value;
    if (Value)
        Value->SetDataSource(FDataSource);
}

TfrmDoc *TfrmDocView::frmDoc() const
{
    return FfrmDoc;
}

// While a form is set and the manager refuses to change, the page keeps the old form. Otherwise
// the content frame, the list and the manager take the new one in that order, and the actions are
// re-ruled.
void TfrmDocView::SetfrmDoc(TfrmDoc *Value)
{
    if (FfrmDoc && !FDocManager->ChangeAllowed())
        return;
    FfrmDoc = Value;
    frmDocContent->SetfrmDoc(Value);
    FDocListF->SetfrmDoc(Value);
    FDocManager->SetfrmDoc(Value);
    RefreshActionStates();
}

void TfrmDocView::SetDocAttachSupported(bool Value)
{
    FDocAttachSupported = Value;
    aAttach->setVisible(Value);
}

bool TfrmDocView::CanClose()
{
    // Closing is refused while an action cycle runs, or when the manager does not allow the
    // current document to be left.
    return !FInProgress && FDocManager->ChangeAllowed();
}

// Unlike SetfrmDoc(nullptr), this drops the form without asking the manager, after first freeing
// the attachment viewer of the current document.
void TfrmDocView::Close()
{
    FreeDocAttachViewer();
    FfrmDoc = nullptr;
    frmDocContent->SetfrmDoc(nullptr);
    FDocListF->SetfrmDoc(nullptr);
    FDocManager->SetfrmDoc(nullptr);
    RefreshActionStates();
}

// ---- rules

TDocViewState TfrmDocView::ViewState() const
{
    // Gathers the inputs of the rule functions. A null manager is tolerated and gives id -1, a
    // whole document and the new category. NewTab comes from the page's tab index, while Category
    // comes from the manager.
    TDocViewState state;
    state.FormSet = FfrmDoc != nullptr;
    state.CurrentSerialID = FDocManager ? FDocManager->GetCurrentDocSerialID() : -1;
    state.DocState = frmDocContent->DocState();
    state.DocWhole = !FDocManager || FDocManager->DocLoadError().isEmpty();
    state.Category = FDocManager ? FDocManager->DocCategory() : TDocCategory::dcNew;
    state.NewTab = FCategoryIndex == 0;
    return state;
}

bool TfrmDocView::IsItemEnabled(const QString &Item) const
{
    // Qualified with harkel:: so that the free rule function is called rather than this member
    // recursively.
    return harkel::IsItemEnabled(FPermissions, ViewState(), Item);
}

// Turns everything off while a cycle runs; tsetContent and the tool panels sit inside pnlContent,
// so disabling it covers them. RefreshActionStates undoes each step here.
void TfrmDocView::DisableAll()
{
    pnlcategory->setEnabled(false);
    pnlContent->setEnabled(false);
    for (QAction *action : {aClone, aDelete, aExport, aImport, aTempSave, aNew, aPrint, aRevoke, aAttach, aSave,
                            aSearch, aFirst, aLast, aNext, aPrior})
        action->setEnabled(false);
    for (QLineEdit *edit : {edtDocID_Temp, edtDocID_Archive})
        edit->setEnabled(false);
    for (QAction *button : {edtDocID_TempButton, edtDocID_ArchiveButton})
        button->setEnabled(false);
}

// Re-enables the containers, then sets each action from the rules for the current permissions and
// view state.
void TfrmDocView::RefreshActionStates()
{
    pnlcategory->setEnabled(true);
    tsetContent->setEnabled(true);
    pnlContent->setEnabled(true);
    const TDocViewActionStates s = ActionStates(FPermissions, ViewState());
    aClone->setEnabled(s.Clone);
    aDelete->setEnabled(s.Delete);
    aExport->setEnabled(s.Export);
    aImport->setEnabled(s.Import);
    aPrint->setEnabled(s.Print);
    aRevoke->setEnabled(s.Revoke);
    aAttach->setEnabled(s.Attach);
    aSearch->setEnabled(s.Search);
    aTempSave->setEnabled(s.TempSave);
    aSave->setEnabled(s.Save);
    // When the rules give no value for New, aNew is left in whatever state it already has.
    if (s.New)
        aNew->setEnabled(*s.New);
    for (QAction *action : {aFirst, aLast, aNext, aPrior})
        action->setEnabled(s.Navigation);
    for (QLineEdit *edit : {edtDocID_Temp, edtDocID_Archive})
        edit->setEnabled(s.Navigation);
    // Each inline button follows its edit, so both are live together or off together.
    edtDocID_TempButton->setEnabled(edtDocID_Temp->isEnabled());
    edtDocID_ArchiveButton->setEnabled(edtDocID_Archive->isEnabled());
}

void TfrmDocView::ShowDocState(TDocState State)
{
    // Both labels are hidden first, so at most one shows, and only for a read-only or revoked
    // document.
    lblState_Temp->hide();
    lblState_Archive->hide();
    quint32 colour = kNormalColour;
    // LetPendingMessagesRun lets the label paint, but the events it runs may destroy the page; the
    // guarded pointer is checked before any member is touched again.
    const QPointer<TfrmDocView> self(this);
    switch (State) {
    case TDocState::dsNormal:
        break;
    case TDocState::dsReadOnly:
        colour = kReadOnlyColour;
        lblState_Temp->setText(DocViewText::StateReadOnly);
        lblState_Temp->show();
        LetPendingMessagesRun();
        break;
    case TDocState::dsRevoked:
        colour = kRevokedColour;
        lblState_Archive->setText(DocViewText::StateRevoked);
        lblState_Archive->show();
        LetPendingMessagesRun();
        break;
    }
    if (!self)
        return;
    // The state colour goes on the selected tab of both bars, and the content frame and action
    // rules follow the new state.
    SetSelectedTabColour(tsetCategory, BgrColor(colour));
    SetSelectedTabColour(tsetContent, BgrColor(colour));
    frmDocContent->SetDocState(State);
    RefreshActionStates();
}

// Null for the new category, so aSetID does nothing there.
QLineEdit *TfrmDocView::CurrentIDEdit() const
{
    switch (FCategoryIndex) {
    case 1:
        return edtDocID_Temp;
    case 2:
        return edtDocID_Archive;
    default:
        return nullptr;
    }
}

// ---- the action cycle

bool TfrmDocView::Ask(const QString &Question)
{
    // Counts only an explicit Yes as consent; any other answer refuses.
    return Prompter().MessageDlg(Question, TMsgDlgType::mtWarning, mbYesNo) == mrYes;
}

void TfrmDocView::ShowError(const QString &Message)
{
    Prompter().MessageDlg(Message, TMsgDlgType::mtError, mbOKOnly);
}

// Runs Operation with the page disabled and marked busy, so CanClose refuses meanwhile. A false
// result shows the data source's error only when it has one, and that happens before the controls
// come back.
void TfrmDocView::RunCycle(const std::function<bool()> &Operation)
{
    FInProgress = true;
    DisableAll();
    // Whatever happens, the page is enabled again by rule and the flag
    // cleared; an exception goes on to the caller.
    struct Restore {
        // The destructor runs on a normal return and during exception unwinding alike, so
        // FInProgress is always cleared and the rules always re-applied.
        TfrmDocView *page;
        ~Restore()
        {
            page->RefreshActionStates();
            page->FInProgress = false;
        }
    } restore{this};
    if (!Operation() && FDataSource && !FDataSource->ErrorMessage().isEmpty())
        ShowError(FDataSource->ErrorMessage());
}

void TfrmDocView::Pause(int Milliseconds)
{
    // The page stays disabled; the window is repainted, and no input (mouse,
    // keys) is taken meanwhile.
    LetMessagesRunFor(Milliseconds, QEventLoop::ExcludeUserInputEvents);
}

// In the new category the manager clears the new document, and in every case the page then stays
// disabled for NewDocPause milliseconds before RunCycle re-enables it.
void TfrmDocView::aNewExecute()
{
    RunCycle([this] {
        if (FCategoryIndex == 0)
            FDocManager->ClearNewDoc(true);
        // Showing the new document enabled the actions by rule: the pause
        // keeps them off.
        DisableAll();
        Pause(NewDocPause);
        return true;
    });
}

void TfrmDocView::aTempSaveExecute()
{
    RunCycle([this] { return FDocManager->TempSave(); });
}

void TfrmDocView::aSaveExecute()
{
    // The question comes before the cycle, so a refusal leaves the controls untouched;
    // FHideSaveWarningDlg is passed along with it.
    if (Prompter().AskWithNotShowAgain(DocViewText::SaveQuestion, FHideSaveWarningDlg) != mrYes)
        return;
    RunCycle([this] { return FDocManager->Save(); });
}

void TfrmDocView::aDeleteExecute()
{
    // Confirmation is asked while the page is still enabled; only a Yes starts the disabling
    // cycle.
    if (!Ask(DocViewText::DeleteQuestion))
        return;
    RunCycle([this] { return FDocManager->Delete(); });
}

void TfrmDocView::aRevokeExecute()
{
    if (!Ask(DocViewText::RevokeQuestion))
        return;
    RunCycle([this] { return FDocManager->Revoke(); });
}

void TfrmDocView::aCloneExecute()
{
    if (!Ask(DocViewText::CloneQuestion))
        return;
    RunCycle([this] { return FDocManager->Clone(); });
}

void TfrmDocView::aFirstExecute()
{
    // Each navigation step is one manager call inside a cycle, and a false result shows the data
    // source's error.
    RunCycle([this] { return FDocManager->First(true); });
}

void TfrmDocView::aLastExecute()
{
    RunCycle([this] { return FDocManager->Last(true); });
}

void TfrmDocView::aNextExecute()
{
    RunCycle([this] { return FDocManager->Next(true); });
}

void TfrmDocView::aPriorExecute()
{
    RunCycle([this] { return FDocManager->Prior(true); });
}

void TfrmDocView::aSetIDExecute()
{
    // Typing an id does nothing in the new category, which has no id edit.
    QLineEdit *edit = CurrentIDEdit();
    if (!edit)
        return;
    const std::optional<qint64> serialID = ReadSerialID(edit->text());
    // An empty or unreadable text goes nowhere; the edit shows the current
    // id again.
    if (!serialID) {
        edit->setText(SerialIDText(FDocManager->GetCurrentDocSerialID()));
        return;
    }
    QString message;
    bool found = false;
    // The operation always reports success, so RunCycle shows no data-source error here; GotoDoc's
    // own message is shown after the controls come back, and the edit is reset to the id still
    // current.
    RunCycle([&] {
        found = FDocManager->GotoDoc(*serialID, message, true);
        return true;
    });
    if (!found) {
        if (!message.isEmpty())
            ShowError(message);
        edit->setText(SerialIDText(FDocManager->GetCurrentDocSerialID()));
    }
}

void TfrmDocView::aPrintExecute()
{
    // Printing is not a cycle: FInProgress stays false, but the controls are off until Restore
    // re-rules them, even if Print throws.
    DisableAll();
    struct Restore {
        TfrmDocView *page;
        ~Restore() { page->RefreshActionStates(); }
    } restore{this};
    // Temp and archive documents print with their values, and with frames only for cfpAll. The new
    // category prints an empty form, with frames for any setting other than cfpNone.
    if (FCategoryIndex != 0)
        frmDocContent->Print(TFieldPrintKind::tfpkNormal, FCategoryFramePrint == TCategoryFramePrint::cfpAll);
    else
        frmDocContent->Print(TFieldPrintKind::tfpkEmpty, FCategoryFramePrint != TCategoryFramePrint::cfpNone);
}

void TfrmDocView::aSearchExecute()
{
    // The list runs modally, and a document chosen in it comes back through OnSelectDoc to
    // DocListSelectDoc.
    if (FDocListF)
        ExecModal(*FDocListF);
}

// ---- the document manager's events

void TfrmDocView::DocManagerBeforeDocChange(bool DocFieldsChanged, bool &ChangeAllowed)
{
    // The user is asked only when fields changed; otherwise ChangeAllowed keeps the value the
    // manager passed in.
    if (DocFieldsChanged)
        ChangeAllowed = Ask(DocViewText::ChangedQuestion);
}

void TfrmDocView::DocManagerDocChange(TDocData &DocData)
{
    // Any attachment viewer belongs to the previous document, so it goes before the new document
    // is shown.
    FreeDocAttachViewer();
    if (FCategoryIndex == 1)
        edtDocID_Temp->setText(SerialIDText(DocData.SerialID()));
    else if (FCategoryIndex == 2)
        edtDocID_Archive->setText(SerialIDText(DocData.SerialID()));
    if (FfrmDoc) {
        // A document the form cannot take whole is shown without its form's
        // values, and the manager stores nothing from the form meanwhile.
        QString loadError;
        try {
            // Only std::exception is caught. An empty loadError also clears an error left by the
            // previous document, so the manager stores from the form again.
            frmDocContent->FillContent(DocData);
        } catch (const std::exception &) {
            loadError = CurrentExceptionText();
        }
        FDocManager->SetDocLoadError(loadError);
        const QPointer<TfrmDocView> self(this);
        ShowDocState(DocData.State());
        // ShowDocState may run pending events; the message is raised only if the page still
        // exists, through OnDocLoadError when one is set, otherwise as an error dialog.
        if (self && !loadError.isEmpty()) {
            const QString message = DocViewText::DocLoadError + QStringLiteral("\r\n") + loadError;
            if (OnDocLoadError)
                OnDocLoadError(message);
            else
                ShowError(message);
        }
    } else {
        // Without a form nothing is filled, but the actions still follow the new current document.
        RefreshActionStates();
    }
}

// ---- categories and the list

bool TfrmDocView::SelectCategory(int NewTab)
{
    // Goes through the currentChanged slot like a click. The result tells whether the switch took
    // effect: a refused change restores the old index, so the result is false, and asking for the
    // current tab gives true at once.
    tsetCategory->setCurrentIndex(NewTab);
    return FCategoryIndex == NewTab;
}

void TfrmDocView::tsetCategoryChange(int NewTab, bool &AllowChange)
{
    // The manager is asked first; if its category did not become the requested one, the tab change
    // is refused and nothing on the page moves.
    const TDocCategory category = CategoryOfTab(NewTab);
    FDocManager->SetDocCategory(category);
    AllowChange = FDocManager->DocCategory() == category;
    if (!AllowChange)
        return;
    const int oldTab = FCategoryIndex;
    QWidget *panels[] = {pnlTools_New, pnlTools_Temp, pnlTools_Archive};
    // panels is indexed by tab number, matching the order the tabs were added in.
    panels[oldTab]->hide();
    panels[NewTab]->show();
    FCategoryIndex = NewTab;
    {
        // Signals are blocked so that adding, removing and selecting view tabs does not call the
        // slot; the frame is given its view explicitly once instead.
        const QSignalBlocker block(tsetContent);
        if (NewTab == 0) {
            // Entering the new category keeps the current view tab in FViewIndex, selects the form
            // view, and removes tabs 2 then 1, highest first so the second index is still valid.
            FViewIndex = tsetContent->currentIndex();
            tsetContent->setCurrentIndex(0);
            frmDocContent->SetActiveViewIndex(0);
            for (int tab : {2, 1})
                if (tab < tsetContent->count())
                    tsetContent->removeTab(tab);
        } else if (oldTab == 0) {
            // Leaving the new category puts back the journal and comments tabs and the remembered
            // view. For example, with FViewIndex 2 the tabs become form, journal and comments, and
            // comments is selected. A move between temp and archive keeps the tabs as they are.
            tsetContent->addTab(DocViewText::ViewJournal);
            tsetContent->addTab(DocViewText::ViewComments);
            tsetContent->setCurrentIndex(FViewIndex);
            frmDocContent->SetActiveViewIndex(FViewIndex);
        }
    }
    // Only archive documents are shown disabled in the content frame.
    frmDocContent->SetDocEnabled(NewTab != 2);
    FDocListF->DocCategory = FDocManager->DocCategory();
    // The category's current document was shown under the old tab: its id
    // edit and the actions follow the new one.
    if (QLineEdit *edit = CurrentIDEdit())
        edit->setText(SerialIDText(FDocManager->GetCurrentDocSerialID()));
    RefreshActionStates();
}

void TfrmDocView::DocListSelectDoc(qint64 SerialID, bool &Allow)
{
    // Choosing the document already shown is allowed without a reload.
    const qint64 current = FDocManager->GetCurrentDocSerialID();
    if (SerialID == current) {
        Allow = true;
        return;
    }
    QString message;
    Allow = FDocManager->GotoDoc(SerialID, message, true);
    // On failure the list is refreshed to the id still current, so its selection goes back to the
    // document on the page.
    if (!Allow) {
        if (!message.isEmpty())
            ShowError(message);
        FDocListF->RefreshList(FDocManager->GetCurrentDocSerialID());
    }
}

// ---- attachments

TDocAttachViewerF *TfrmDocView::AttachViewer() const
{
    // May be null; a viewer exists only between aAttachExecute and the next FreeDocAttachViewer.
    return DocAttachViewer;
}

void TfrmDocView::FreeDocAttachViewer()
{
    if (!DocAttachViewer)
        return;
    const QRect geometry = DocAttachViewer->geometry();
    // The viewer's geometry is kept so that the next viewer opens where this one was;
    // FViewerBounds holds height, width, left and top.
    FViewerBounds = {geometry.height(), geometry.width(), geometry.left(), geometry.top()};
    TDocAttachViewerF *viewer = DocAttachViewer.data();
    // The member is cleared before the callbacks are detached, so DocAttachViewerOpen and
    // DocAttachViewerClear find no viewer and return.
    DocAttachViewer = nullptr;
    viewer->SetOnOpen({});
    viewer->SetOnClear({});
    // A viewer still on screen goes once its modal loop has returned.
    if (viewer->isVisible()) {
        viewer->hide();
        viewer->deleteLater();
    } else {
        delete viewer;
    }
}

// Reads the document's attachment bytes and extension from the manager, and on failure shows the
// manager's message under a fixed heading and returns false.
bool TfrmDocView::DocAttachFetch(QByteArray &Attach, QString &Extension)
{
    QString message;
    if (FDocManager->DocAttachSaveToStream(Attach, Extension, message))
        return true;
    ShowError(DocViewText::AttachFetchFailed + QStringLiteral("\r\n") + message);
    return false;
}

bool TfrmDocView::DocAttachStore(const QByteArray &Attach, const QString &Extension)
{
    // A wait cursor covers the store; wait.Restore() puts the cursor back before the error dialog
    // opens.
    WaitCursor wait;
    QString message;
    if (FDocManager->DocAttachLoadFromStream(Attach, Extension, message))
        return true;
    wait.Restore();
    ShowError(DocViewText::AttachLoadError + QStringLiteral("\r\n") + message + QStringLiteral("\r\n") +
              DocViewText::AttachLoadNotDone);
    return false;
}

bool TfrmDocView::DocAttachClear()
{
    // Same pattern as DocAttachStore: a wait cursor during the manager call, restored before any
    // error dialog.
    WaitCursor wait;
    QString message;
    if (FDocManager->DocAttachClear(message))
        return true;
    wait.Restore();
    ShowError(DocViewText::AttachClearError + QStringLiteral("\r\n") + message + QStringLiteral("\r\n") +
              DocViewText::AttachClearNotDone);
    return false;
}

void TfrmDocView::RefreshViewerRights()
{
    // Save and Print rights depend on the document's state, so they are recomputed after each
    // store or clear; the Change right is set once, when the viewer is created.
    if (!DocAttachViewer)
        return;
    DocAttachViewer->SetItemPermistion(QStringLiteral("Save"), IsItemEnabled(DocViewItem::AttachSave));
    DocAttachViewer->SetItemPermistion(QStringLiteral("Print"), IsItemEnabled(DocViewItem::AttachPrint));
}

void TfrmDocView::DocAttachViewerOpen(bool &Allow)
{
    // Called when the viewer opens a new file: its content is stored into the document, and a
    // failed store sets Allow to false. On success Allow is left as the viewer passed it.
    if (!DocAttachViewer)
        return;
    QByteArray attach;
    QString extension;
    DocAttachViewer->SaveToStream(attach, extension);
    if (!DocAttachStore(attach, extension)) {
        Allow = false;
        return;
    }
    DocAttachViewer->ClearErrorMessage();
    RefreshViewerRights();
}

void TfrmDocView::DocAttachViewerClear(bool &Allow)
{
    // A failed clear sets Allow to false; on success the viewer's error text is cleared and its
    // rights re-ruled.
    if (!DocAttachViewer)
        return;
    if (!DocAttachClear()) {
        Allow = false;
        return;
    }
    DocAttachViewer->ClearErrorMessage();
    RefreshViewerRights();
}

void TfrmDocView::aAttachExecute()
{
    // The viewer of this document is shown again as it was.
    if (DocAttachViewer) {
        ExecModal(*DocAttachViewer);
        return;
    }
    QByteArray attach;
    QString extension;
    // The attachment is fetched before any viewer exists, so a failed fetch leaves no viewer
    // behind.
    if (!DocAttachFetch(attach, extension))
        return;
    // The viewer has no parent; the page owns it through DocAttachViewer and frees it in
    // FreeDocAttachViewer.
    auto *viewer = new TDocAttachViewerF(nullptr);
    DocAttachViewer = viewer;
    viewer->SetOnOpen([this](QObject *, bool &Allow) { DocAttachViewerOpen(Allow); });
    viewer->SetOnClear([this](QObject *, bool &Allow) { DocAttachViewerClear(Allow); });
    viewer->SetMaxDocAttachSize(FMaxDocAttachSize);
    // The remembered bounds are fitted to the current window size before use, and the fitted
    // result is kept for the next viewer.
    FViewerBounds = ViewerBoundsOn(FViewerBounds, window()->size());
    viewer->setGeometry(FViewerBounds.Left, FViewerBounds.Top, FViewerBounds.Width, FViewerBounds.Height);
    viewer->SetItemPermistion(QStringLiteral("Change"), IsItemEnabled(DocViewItem::AttachChange));
    RefreshViewerRights();
    viewer->LoadFromStream(attach, extension);
    ExecModal(*viewer);
}

// ---- import and export

void TfrmDocView::aExportExecute()
{
    // Without a wizard this throws an Error, which the RunGuarded wrapper from BindActions
    // receives.
    if (!FExportWizardF)
        throw Error(DocViewText::NoExportWizard);
    // With no form set, the wizard gets an empty form type; the field names and types come from
    // the content frame.
    FExportWizardF->SetFormType(FfrmDoc ? FfrmDoc->DocType() : QString());
    FExportWizardF->SetDocCategory(FDocManager->DocCategory());
    QStringList fields;
    frmDocContent->GetFieldsNameAndType4Save(fields);
    FExportWizardF->SetFieldsNameAndType(fields);
    FExportWizardF->ShowModal();
}

void TfrmDocView::aImportExecute()
{
    if (!FImportWizardF)
        throw Error(DocViewText::NoImportWizard);
    // A row may overwrite the page's own document, which is reloaded after
    // the import without asking: its unsaved changes are asked about first.
    if (!FDocManager->ChangeAllowed())
        return;
    const QString formType = FfrmDoc ? FfrmDoc->DocType() : QString();
    FImportWizardF->SetFormType(formType);
    FImportWizardF->SetDocCategory(FDocManager->DocCategory());
    // The id of the server lock this user holds on the current document: the
    // import keeps it.
    qint64 lockID = -1;
    // The current document is fetched with naGoto only to learn lockID; the document and the
    // message are discarded, and -1 goes to the wizard when there is no data source.
    if (FDataSource) {
        TDocData doc;
        QString message;
        FDataSource->GetDoc(FDocManager->GetCurrentDocSerialID(), formType, FDocManager->DocCategory(),
                            TNavAction::naGoto, doc, lockID, message, false);
    }
    FImportWizardF->SetCurrentZTDocID(lockID);
    QStringList fields;
    frmDocContent->GetFieldsNameAndType4Save(fields);
    FImportWizardF->SetFieldsNameAndType(fields);
    QHash<QString, QString> captions;
    frmDocContent->GetFieldCaptions(captions);
    FImportWizardF->SetFieldCaptions(captions);
    FImportWizardF->ShowModal();
    // The manager reloads once the wizard closes, whatever the import did.
    FDocManager->Reload();
}

// ---- the wheel

void TfrmDocView::MouseWheel(QWheelEvent *Event)
{
    // FInWheel blocks nested wheel handling while pending messages run below.
    if (FInWheel)
        return;
    FInWheel = true;
    const QPointer<TfrmDocView> self(this);
    const int delta = Event->angleDelta().y();
    // Only the sign of the delta is used, so each event moves one single step. For example, a
    // delta of +120 gives sign 1 and lowers the value by singleStep, while a delta of 0 leaves the
    // bar where it is.
    const int sign = delta > 0 ? 1 : (delta < 0 ? -1 : 0);
    QScrollBar *bar = frmDocContent->sbV;
    bar->setValue(bar->value() - sign * bar->singleStep());
    LetPendingMessagesRun();
    // The flag is cleared only if the page survived the pending messages.
    if (self)
        FInWheel = false;
}

void TfrmDocView::wheelEvent(QWheelEvent *event)
{
    RunGuarded([&] { MouseWheel(event); });
    // The event is always accepted, so the wheel never scrolls a parent widget as well.
    event->accept();
}

} // namespace harkel
