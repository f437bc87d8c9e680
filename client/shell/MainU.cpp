#include "MainU.h"

#include "AboutU.h"
#include "DashboardFrameU.h"
#include "admin/ChangePasswordU.h"
#include "admin/CodeManagementFrameU.h"
#include "admin/CodesRelationsFrameU.h"
#include "admin/ExportDbTablesWizardU.h"
#include "admin/LogViewFrameU.h"
#include "admin/UserManagementFrameU.h"
#include "core/ApplicationTitle.h"
#include "core/RunGuarded.h"
#include "core/dmMain.h"
#include "documents/ClientDataSources.h"
#include "documents/DocViewFrameU.h"
#include "documents/ExportWizardU.h"
#include "documents/ImportWizardU.h"
#include "reports/DocPlugInHandOver.h"
#include "reports/RepPlugInHandOver.h"
#include "reports/RepPreviewFrameU.h"
#include "text/FarsiText.h"
#include "uAutoTestManager.h"
#include "uCommandLineParam.h"
#include "uStartPage.h"
#include "widgets/BgrColor.h"
#include "widgets/CentreOnWindow.h"
#include "widgets/PendingMessages.h"
#include "widgets/WaitCursor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <utility>

namespace harkel {
namespace {

const char kRightItem[] = "harkelRightItem";
constexpr int kPaneClosedWidth = 40;
constexpr int kPaneOpenedWidth = 300;
const QColor kBackground = BgrColor(0x00FFDBBF);

// The image of a tool action, by its index among the window's images.
QIcon ToolIcon(int index)
{
    static const QStyle::StandardPixmap pixmaps[] = {
        QStyle::SP_DirIcon,                // 0 accounts
        QStyle::SP_FileDialogListView,     // 1 subjects
        QStyle::SP_FileIcon,               // 2 units
        QStyle::SP_FileDialogNewFolder,    // 3 money kinds
        QStyle::SP_MessageBoxInformation,  // 4 about
        QStyle::SP_FileDialogDetailedView, // 5 event log
        QStyle::SP_DialogResetButton,      // 6 change password
        QStyle::SP_FileIcon,               // 7
        QStyle::SP_DirHomeIcon,            // 8 users
        QStyle::SP_DialogSaveButton,       // 9 table export
        QStyle::SP_FileDialogContentsView, // 10 code relations
    };
    return IconWithDisabledImages(QApplication::style()->standardIcon(pixmaps[index]));
}

// The document page, filling its tab sheet.
TfrmDocView *DocViewOn(QWidget *parent)
{
    auto *page = new TfrmDocView(parent);
    page->setObjectName(QStringLiteral("frmDocView1"));
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    return page;
}

} // namespace

TfrmMain *frmMain = nullptr;

void ResetSharedDataSets(TdmMain &dm)
{
    // The report datasets are the plug-ins' alone: hooks and connections go
    // (dropped before the close, so none of them runs), then the rows and
    // the parameters, whose names and values may lie in the package.
    for (dataset::ClientDataSet *ds : {&dm.cdsRep, &dm.cdsRepFilter}) {
        ds->SetBeforeOpen({});
        ds->SetAfterClose({});
        QObject::disconnect(ds, &dataset::ClientDataSet::activeChanged, nullptr, nullptr);
        QObject::disconnect(ds, &dataset::ClientDataSet::recordChanged, nullptr, nullptr);
        ds->Close();
        ds->ClearParams();
    }
    // The document dataset is the document page's too: it stays as it is,
    // with the data module's own hooks again.
    dm.cdsDoc.SetBeforeOpen([&dm](dataset::ClientDataSet &ds) { dm.cdsDocBeforeOpen(ds); });
    dm.cdsDoc.SetAfterClose([&dm](dataset::ClientDataSet &ds) { dm.cdsDocAfterClose(ds); });
}

TfrmMain::TfrmMain(QWidget *parent)
    : QWidget(parent), Ribbon1(new TRibbon(this)), rpDocs(new TRibbonPage(MainText::DocsTab, Ribbon1)),
      rpReps(new TRibbonPage(MainText::RepsTab, Ribbon1)), rpTools(new TRibbonPage(MainText::ToolsTab, Ribbon1)),
      btClose(new QToolButton(this)), btMinimize(new QToolButton(this)), Panel1(new QWidget(this)),
      pcMain(new QStackedWidget(Panel1)), tsDocs(new QWidget(pcMain)), tsReps(new QWidget(pcMain)),
      tsTools(new QWidget(pcMain)), frmDocView1(DocViewOn(tsDocs)), RepPreViewFrame1(new TRepPreViewFrame(tsReps)),
      SV(new QWidget(Panel1)), frmDashboard1(new TfrmDashboard(SV)), amPlugIn(new TActionManager(this)),
      amApp(new TActionManager(this)), Plug1(new TPlug(this)), RibbonPlugInGUI1(new TRibbonPlugInGUI(this))
{
    setObjectName(QStringLiteral("frmMain"));
    // The test plan is read now; it runs after the first show when the
    // switch t was given.
    TestPlanMode = TCommandLineParam::TestPlanMode();
    AutoTestManager = std::make_unique<TAutoTestManager>(TestPlanFileName());
    // What the task bar shows for the program.
    setWindowTitle(ApplicationTitle);
    // No system frame, but still minimised and restored from the task bar.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    setPalette(palette);
    setAttribute(Qt::WA_AlwaysShowToolTips);

    PlugInFolder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Reps"));
    ToolPageFactory = [](TToolPage Page, QWidget *Owner) -> TfrmTool * {
        switch (Page) {
        case TToolPage::CodeManagement:
            return new TfrmCodeManagement(Owner);
        case TToolPage::CodesRelations:
            return new TfrmCodesRelations(Owner);
        case TToolPage::UserManagement:
            return new TfrmUserManagement(Owner);
        case TToolPage::LogView:
            return new TfrmLogView(Owner);
        default:
            return new TfrmToolPlaceholder(Page, Owner);
        }
    };
    ExecModal = [](QDialog &Form) { return Form.exec(); };

    // The ribbon: three tabs, window buttons in the caption strip.
    Ribbon1->setObjectName(QStringLiteral("Ribbon1"));
    rpDocs->setObjectName(QStringLiteral("rpDocs"));
    rpReps->setObjectName(QStringLiteral("rpReps"));
    rpTools->setObjectName(QStringLiteral("rpTools"));
    Ribbon1->AddTab(rpDocs);
    Ribbon1->AddTab(rpReps);
    Ribbon1->AddTab(rpTools);
    Ribbon1->OnTabChange = [this](int newTab, int oldTab, bool &allow) { Ribbon1TabChange(newTab, oldTab, allow); };
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    btMinimize->setObjectName(QStringLiteral("btMinimize"));
    btMinimize->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    for (QToolButton *button : {btMinimize, btClose}) {
        button->setAutoRaise(true);
        button->setFixedSize(22, 20);
        Ribbon1->CaptionButtons()->addWidget(button);
    }
    connect(btClose, &QToolButton::clicked, this, [this] { RunGuarded([this] { btCloseClick(); }); });
    connect(btMinimize, &QToolButton::clicked, this, [this] { RunGuarded([this] { btMinimizeClick(); }); });

    // The page area and, at the left, the dashboard pane.
    Panel1->setObjectName(QStringLiteral("Panel1"));
    pcMain->setObjectName(QStringLiteral("pcMain"));
    tsDocs->setObjectName(QStringLiteral("tsDocs"));
    tsReps->setObjectName(QStringLiteral("tsReps"));
    tsTools->setObjectName(QStringLiteral("tsTools"));
    pcMain->addWidget(tsDocs);
    pcMain->addWidget(tsReps);
    pcMain->addWidget(tsTools);
    RepPreViewFrame1->setObjectName(QStringLiteral("RepPreViewFrame1"));
    auto *repsLayout = new QVBoxLayout(tsReps);
    repsLayout->setContentsMargins(0, 0, 0, 0);
    repsLayout->addWidget(RepPreViewFrame1);
    auto *toolsLayout = new QVBoxLayout(tsTools);
    toolsLayout->setContentsMargins(0, 0, 0, 0);
    SV->setObjectName(QStringLiteral("SV"));
    SV->setFixedWidth(kPaneClosedWidth);
    auto *paneLayout = new QVBoxLayout(SV);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(frmDashboard1);
    frmDashboard1->setObjectName(QStringLiteral("frmDashboard1"));
    auto *panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(pcMain, 1);
    panelLayout->addWidget(SV); // last in a right-to-left row: the left side
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Ribbon1);
    layout->addWidget(Panel1, 1);

    // The plug-in host and its presenter.
    amPlugIn->setObjectName(QStringLiteral("amPlugIn"));
    amApp->setObjectName(QStringLiteral("amApp"));
    Plug1->setObjectName(QStringLiteral("Plug1"));
    RibbonPlugInGUI1->setObjectName(QStringLiteral("RibbonPlugInGUI1"));
    Plug1->SetActionManager(amPlugIn);
    Plug1->CaptionMaxLen = 30;
    Plug1->AfterConnect = [this](TCustomPlugInClass cls) { Plug1AfterConnect(cls); };
    Plug1->BeforeAddToGUI = [this](TPlugInAction *action, bool &allow) { Plug1BeforeAddToGUI(action, allow); };
    Plug1->BeforeChange = [this](TCustomPlugIn *old, const QString &file, bool &allow) {
        Plug1BeforeChange(old, file, allow);
    };
    Plug1->OnStartActionExec = [this](TCustomPlugIn *plugIn, TVariantDictionary &params) {
        Plug1StartActionExec(plugIn, params);
    };
    Plug1->OnFinishActionExec = [this](TCustomPlugIn *plugIn, TVariantDictionary &params) {
        Plug1FinishActionExec(plugIn, params);
    };
    // Whatever frees the plug-in instance or unloads its package, what was
    // taken from it goes first.
    connect(Plug1, &TPlug::releasePlugIn, this, [this] { RunGuarded([this] { ReleasePlugInHoldings(); }); });
    // While the preview exports its report, the host keeps the plug-in that
    // made it; a close asked for meanwhile comes once the export has ended.
    connect(RepPreViewFrame1->ExportManager(), &TExportManager::exportingChanged, this, [this](bool exporting) {
        if (exporting) {
            Plug1->Hold();
            return;
        }
        Plug1->EndHold();
        if (std::exchange(FCloseAfterExport, false))
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    RibbonPlugInGUI1->Ribbon = Ribbon1;
    RibbonPlugInGUI1->ShowPreDefinedAtFirst = true;
    RibbonPlugInGUI1->ShowSubMenuAtFirst = false;
    RibbonPlugInGUI1->SetPlug(Plug1);

    CreateToolActions();
    pcMain->setCurrentWidget(PageOfTab(Ribbon1->SelectedTab()));
    frmDocView1->SetOnTestPartResult([this](QObject *Sender, const QString &ResultMessage, int ResultCode) {
        DocViewTestPartResult(Sender, ResultMessage, ResultCode);
    });

    EnsureDocDataSource();
}

void TfrmMain::EnsureDocDataSource()
{
    // The one document data source over the data module, handed to the
    // document page. The program makes the window before the data module:
    // then it comes when the window is first shown.
    if (DS || !dmMain)
        return;
    DS = std::make_unique<TClientDataSource>(*dmMain);
    frmDocView1->SetDataSource(DS.get());
}

TfrmMain::~TfrmMain()
{
    if (frmMain == this)
        frmMain = nullptr;
    // The host's presenters and events go before the widgets they reach.
    Plug1->AfterConnect = nullptr;
    Plug1->BeforeAddToGUI = nullptr;
    Plug1->BeforeChange = nullptr;
    Plug1->OnStartActionExec = nullptr;
    Plug1->OnFinishActionExec = nullptr;
    Ribbon1->OnTabChange = nullptr;
    frmDocView1->SetOnTestPartResult({});
    disconnect(Plug1, nullptr, this, nullptr);
    // The document page lets go of the plug-in's form and of the data
    // source before the data source goes.
    frmDocView1->Close();
    frmDocView1->SetDataSource(nullptr);
    DS.reset();
}

void TfrmMain::CreateToolActions()
{
    struct Def {
        QAction **action;
        const char *name;
        const char *caption;
        int image;
        const char *item;
        void (TfrmMain::*execute)();
    };
    const Def defs[] = {
        {&acAccountManagement, "acAccountManagement", "حساب", 0, "AccountManagement",
         &TfrmMain::acAccountManagementExecute},
        {&acSubjectManagement, "acSubjectManagement", "موضوع", 1, "SubjectManagement",
         &TfrmMain::acSubjectManagementExecute},
        {&acUnitManagement, "acUnitManagement", "واحد", 2, "UnitManagement", &TfrmMain::acUnitManagementExecute},
        {&acMoneyKindManagement, "acMoneyKindManagement", "منشاء", 3, "MoneyKindManagement",
         &TfrmMain::acMoneyKindManagementExecute},
        {&acAbout, "acAbout", "درباره ...", 4, "", &TfrmMain::acAboutExecute},
        {&acLogView, "acLogView", "رویدادها", 5, "LogView", &TfrmMain::acLogViewExecute},
        {&aChangePassword, "aChangePassword", "تغییر رمز عبور", 6, "ChangePassword", &TfrmMain::aChangePasswordExecute},
        {&acUserManagement, "acUserManagement", "مدیریت کاربران", 8, "UserManagement",
         &TfrmMain::acUserManagementExecute},
        {&acExportDbTables, "acExportDbTables", "استخراج جداول", 9, "ExportDbTables",
         &TfrmMain::acExportDbTablesExecute},
        {&acCodeRelations, "acCodeRelations", "کدهای مرتبط", 10, "CodeRelations", &TfrmMain::acCodeRelationsExecute},
    };
    for (const Def &d : defs) {
        auto *action = new QAction(ToolIcon(d.image), QString::fromUtf8(d.caption), this);
        action->setObjectName(QString::fromLatin1(d.name));
        // The caption as it is, "..." included (the button text would drop it).
        action->setIconText(action->text());
        action->setProperty(kRightItem, QString::fromLatin1(d.item));
        const auto execute = d.execute;
        connect(action, &QAction::triggered, this,
                [this, execute] { RunGuarded([this, execute] { (this->*execute)(); }); });
        amApp->AddAction(action);
        *d.action = action;
    }

    // The code trees and code relations, then users, event log and table
    // export; "سایر" joins them when the plug-ins are loaded.
    TRibbonGroup *coding = AddToolsGroup(MainText::CodingGroup);
    for (QAction *action :
         {acAccountManagement, acSubjectManagement, acUnitManagement, acMoneyKindManagement, acCodeRelations})
        AddAppButton(coding, action, true);
    TRibbonGroup *admin = AddToolsGroup(MainText::AdminGroup);
    for (QAction *action : {acUserManagement, acLogView, acExportDbTables})
        AddAppButton(admin, action, true);
}

QList<QAction *> TfrmMain::ToolActions() const
{
    return {acAccountManagement, acSubjectManagement, acUnitManagement, acMoneyKindManagement, acAbout,
            acLogView,           aChangePassword,     acUserManagement, acExportDbTables,      acCodeRelations};
}

QString TfrmMain::RightItemOf(const QAction *Action)
{
    return Action ? Action->property(kRightItem).toString() : QString();
}

TRibbonGroup *TfrmMain::AddToolsGroup(const QString &Caption)
{
    // A group of that caption, a plug-in's or the window's own, is reused.
    for (int i = 0; i < rpTools->GroupCount(); ++i) {
        if (SameFarsiText(rpTools->Group(i)->Caption(), Caption))
            return rpTools->Group(i);
    }
    auto *group = new TRibbonGroup(Caption);
    rpTools->AddGroup(group);
    return group;
}

void TfrmMain::AddOtherToolsGroup()
{
    TRibbonGroup *group = AddToolsGroup(MainText::OtherGroup);
    group->setObjectName(QStringLiteral("OtherToolsGroup"));
    AddAppButton(group, aChangePassword, true);
    AddAppButton(group, acAbout, false);
}

void TfrmMain::AddAppButton(TRibbonGroup *Group, QAction *Action, bool Large)
{
    // The window's own buttons stay in front of any plug-in's.
    int at = 0;
    while (at < Group->ItemCount() && !qobject_cast<TPlugInAction *>(Group->ItemAction(at)))
        ++at;
    Group->InsertItem(at, Action, Large ? TRibbonButtonSize::Large : TRibbonButtonSize::Small);
}

// ---- plug-ins

void TfrmMain::LoadPlugins()
{
    Ribbon1->SetTabVisible(0, false);
    Ribbon1->SelectTab(1);
    Plug1->LoadFromFolder(PlugInFolder, QStringLiteral("ZTRep"), dmMain ? dmMain->SysCategory() : QString());
    AddOtherToolsGroup();
}

void TfrmMain::Plug1AfterConnect(TCustomPlugInClass ClassPlugIn)
{
    if (!RightOf(ClassPlugIn->PlugInName()).Visible)
        return;
    AddSplashMessage(MainText::PlugInLoading + ClassPlugIn->Caption());
    if (frmAbout)
        frmAbout->AddPlugin(ClassPlugIn);
}

void TfrmMain::Plug1BeforeAddToGUI(TPlugInAction *PlugInAction, bool &Allow)
{
    const TAccessRight right = RightOf(PlugInAction->PlugInName);
    Allow = right.Visible;
    PlugInAction->setEnabled(right.Enabled);
}

void TfrmMain::Plug1BeforeChange(TCustomPlugIn *OldPlugIn, const QString &NewFileName, bool &Allow)
{
    // The document plug-in whose form the page holds is not run again.
    const auto *oldAction = OldPlugIn ? qobject_cast<const TPlugInAction *>(OldPlugIn->Action()) : nullptr;
    if (frmDocView1->frmDoc() && oldAction && oldAction->FileName.compare(NewFileName, Qt::CaseInsensitive) == 0) {
        Allow = false;
        return;
    }
    // The login is re-validated and the connection left open for the run.
    if (!dmMain || !dmMain->Login()) {
        Prompter().MessageDlg(dmMainText::ReLoginFailed, TMsgDlgType::mtError, mbOKOnly);
        Allow = false;
        return;
    }
    // Another plug-in takes the place of a document plug-in: its form leaves
    // the page first, when the page agrees.
    if (qobject_cast<IDocPlugIn *>(OldPlugIn)) {
        if (frmDocView1->CanClose())
            frmDocView1->Close();
        else
            Allow = false;
    }
}

namespace {

// The item name of a plug-in: the host runs every plug-in through its
// action, which names it.
QString PlugInNameOf(const TCustomPlugIn *PlugIn)
{
    const auto *action = PlugIn ? qobject_cast<const TPlugInAction *>(PlugIn->Action()) : nullptr;
    return action ? action->PlugInName : QString();
}

TOnGetListsDefEvent ListsDefProvider()
{
    return [](QObject *Sender, const QString &DocCode, TCodeFieldsDefAry &CodeFieldsDefAry) {
        if (dmMain)
            dmMain->OnGetListsDef4Doc(Sender, DocCode, CodeFieldsDefAry);
    };
}

} // namespace

void TfrmMain::ApplyDocPermissions(const QString &PlugInName)
{
    for (const QString &item : DocViewItem::GrantedItems())
        frmDocView1->SetItemPermission(item, RightOf(PlugInName, item).Enabled);
}

void TfrmMain::Plug1StartActionExec(TCustomPlugIn *PlugIn, TVariantDictionary &Params)
{
    const QString name = PlugInNameOf(PlugIn);
    const bool testing =
        FTestPlanStep && AutoTestManager && (qobject_cast<IDocPlugIn *>(PlugIn) || qobject_cast<IRepPlugIn *>(PlugIn));
    if (testing)
        AutoTestManager->AddResult(0, TAutoTestManager::PlugInRunMessage(name));
    if (auto *document = qobject_cast<IDocPlugIn *>(PlugIn)) {
        try {
            ApplyDocPermissions(name);
            HandOverBeforeDocExec(*document, name, ListsDefProvider());
            RepPreViewFrame1->Close();
        } catch (...) {
            // The plug-in does not run, and its run would have ended with
            // the connection closed.
            if (dmMain)
                dmMain->Disconnect();
            throw;
        }
        return;
    }
    auto *report = qobject_cast<IRepPlugIn *>(PlugIn);
    if (!report)
        return;
    // A test plan may have left the document page in front: the user's own
    // run shows its report in the preview, as a run from the reports tab
    // does. The page cannot refuse here: Plug1BeforeChange has asked it
    // already and stopped the run, or closed its form.
    if (!testing && pcMain->currentWidget() == tsDocs) {
        bool allow = true;
        Ribbon1TabChange(1, 0, allow);
    }
    ApplyReportPermissions(name);
    TRepHandOverSource source;
    if (dmMain) {
        source.FilterDataSet = &dmMain->cdsRepFilter;
        source.ReportDataSet = &dmMain->cdsRep;
        if (dmMain->ClientSettings) {
            source.OrganizationTitle = dmMain->ClientSettings->OrganizationTitle();
            source.OrganizationLogo = QImage::fromData(dmMain->ClientSettings->OrganizationLogo());
        }
        source.CodingProvider = [](QObject *Sender, qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage,
                                   bool Authorized, const QString &Mask, const QString &TitleMask,
                                   qint32 RelKeyCodeTypeID, const QString &RelKeyNum, const QString &RelationID,
                                   const QString &OnlyLevels, bool OnlyActive) {
            if (dmMain)
                dmMain->OnGetCoding4Rep(Sender, CodeTypeID, CodingList, ErrorMessage, Authorized, Mask, TitleMask,
                                        RelKeyCodeTypeID, RelKeyNum, RelationID, OnlyLevels, OnlyActive);
        };
    }
    const QPointer<TfrmMain> self(this);
    source.EnableButtons = [self] {
        if (self)
            self->EnableReportButtons();
    };
    source.ReportSQL = [self](const QString &RepCode, const QStringList &FilterParameters, QStringList &SQL,
                              QString &ErrorMessage) {
        if (self)
            self->GetReportSQLCallback(RepCode, FilterParameters, SQL, ErrorMessage);
    };
    HandOverToReportPlugIn(*report, name, source, *RepPreViewFrame1);
    RepPreViewFrame1->Preview()->show();
    // The filter is the plan's alone: a run of the user's own asks for one.
    if (testing)
        Params.AddOrSetValue(QStringLiteral("Filter"), Variant(AutoTestManager->GetDetail()));
    else
        Params.Remove(QStringLiteral("Filter"));
}

void TfrmMain::Plug1FinishActionExec(TCustomPlugIn *PlugIn, TVariantDictionary &Params)
{
    const bool testing = FTestPlanStep && AutoTestManager;
    if (testing)
        if (const Variant *error = Params.Find(QStringLiteral("Error")))
            AutoTestManager->AddResult(4, error->toString());
    if (auto *document = qobject_cast<IDocPlugIn *>(PlugIn)) {
        // The run ends with the connection closed, also when the hand-over
        // fails part way.
        struct Disconnect {
            ~Disconnect()
            {
                if (dmMain)
                    dmMain->Disconnect();
            }
        } disconnect;
        TDocHandOverSource source;
        source.CodingProvider = [](QObject *Sender, qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage,
                                   bool Authorized, const QString &Mask, const QString &TitleMask,
                                   qint32 RelKeyCodeTypeID, const QString &RelKeyNum, const QString &RelationID,
                                   const QString &OnlyLevels, bool OnlyActive) {
            if (dmMain)
                dmMain->OnGetCoding4Doc(Sender, CodeTypeID, CodingList, ErrorMessage, Authorized, Mask, TitleMask,
                                        RelKeyCodeTypeID, RelKeyNum, RelationID, OnlyLevels, OnlyActive);
        };
        source.ListsDefProvider = ListsDefProvider();
        if (dmMain) {
            source.DocDataSet = &dmMain->cdsDoc;
            if (dmMain->ClientSettings) {
                source.OrganizationTitle = dmMain->ClientSettings->OrganizationTitle();
                source.OrganizationLogo = QImage::fromData(dmMain->ClientSettings->OrganizationLogo());
            }
        }
        HandOverAfterDocExec(*document, PlugInNameOf(PlugIn), source,
                             [this](TfrmDoc *Form) { frmDocView1->SetfrmDoc(Form); });
        if (testing && frmDocView1->frmDoc())
            frmDocView1->RunTestPlane(AutoTestManager->GetDetail());
        return;
    }
    if (qobject_cast<IRepPlugIn *>(PlugIn))
        RepPreViewFrame1->RefreshZoom();
}

void TfrmMain::ApplyReportPermissions(const QString &PlugInName)
{
    for (const char *item : {"Print", "Search", "XLSX", "PDF", "DOCX", "Mail", "PlainXLS"}) {
        const QString name = QString::fromLatin1(item);
        RepPreViewFrame1->SetItemPermission(name, RightOf(PlugInName, name).Enabled);
    }
}

void TfrmMain::EnableReportButtons()
{
    RepPreViewFrame1->EnableButtons();
}

void TfrmMain::GetReportSQLCallback(const QString &RepCode, const QStringList &FilterParameters, QStringList &SQL,
                                    QString &ErrorMessage)
{
    // The caller's lines go whatever happens, so no earlier SQL stays.
    SQL.clear();
    if (!dmMain)
        return;
    QString text;
    dmMain->GetReportSQL(RepCode, FilterParameters.join(QStringLiteral("\r\n")), text, ErrorMessage);
    SQL = TextLines(text);
}

void TfrmMain::ReleasePlugInHoldings()
{
    // The preview lets go of the report (and of the plain-export dataset),
    // the document page of the plug-in's form. Then the datasets.
    RepPreViewFrame1->Close();
    RepPreViewFrame1->SetDataset4PlainExport(nullptr);
    frmDocView1->Close();
    if (dmMain)
        ResetSharedDataSets(*dmMain);
}

// ---- showing and closing

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once, when the program shows the window; not on every restore.
    if (event->spontaneous() || FShown)
        return;
    FShown = true;
    RunGuarded([this] { FormShow(); });
}

void TfrmMain::FormShow()
{
    if (QScreen *screen = this->screen())
        setGeometry(screen->availableGeometry());
    Ribbon1->SelectTab(0);
    if (QWidget *page = PageOfTab(Ribbon1->SelectedTab()))
        pcMain->setCurrentWidget(page);
    ReleasePlugInHoldings();
    PluginManager->UnLoad();
    EnsureDocDataSource();
    if (dmMain)
        dmMain->SetOnConfirm([this](QObject *sender, TErrorLevel kind, const QString &mess, bool &allow) {
            ConfirmCallback(sender, kind, mess, allow);
        });
    InitAfterLogin();
    Ribbon1->SetCaption((dmMain ? dmMain->SysInfo().HostName() : QString()) + QStringLiteral(" - ") + ApplicationTitle);
    // In test mode the plan starts once the window is up, from the event
    // loop.
    if (TestPlanMode)
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<TfrmMain>(this)] {
                if (self)
                    RunGuarded([&] { self->RunTestPlan(); });
            },
            Qt::QueuedConnection);
}

// ---- the test plan

void TfrmMain::RunTestPlan()
{
    // Once per program start: the messages a section lets run must not
    // start the plan a second time.
    if (FTestPlanStarted || !AutoTestManager || !AutoTestManager->CheckResultWritable())
        return;
    FTestPlanStarted = true;
    AutoTestManager->AddStartHeader();
    const QPointer<TfrmMain> self(this);
    while (!AutoTestManager->Eof()) {
        RunTestSection(AutoTestManager->CurrentSection());
        if (!self)
            return;
        AutoTestManager->GotoNextSection();
        LetMessagesRunFor(TestSectionPause - 1);
        if (!self)
            return;
    }
}

void TfrmMain::RunTestSection(const QString &SectionName)
{
    // The section's kind decides the page in front, not the ribbon's
    // selection: the documents tab is hidden.
    const QString kind = SectionName.left(3);
    QWidget *page = kind.compare(u"Doc", Qt::CaseInsensitive) == 0   ? tsDocs
                    : kind.compare(u"Rep", Qt::CaseInsensitive) == 0 ? tsReps
                                                                     : tsTools;
    const int newTab = page == tsDocs ? 0 : page == tsReps ? 1 : 2;
    QWidget *front = pcMain->currentWidget();
    if (page != front) {
        const int oldTab = front == tsDocs ? 0 : front == tsReps ? 1 : 2;
        bool allow = true;
        // The reports and tools tabs are selected on the ribbon, which runs
        // the tab-change handler; the hidden documents tab is not, and the
        // handler runs directly.
        if (newTab != 0 && Ribbon1->SelectedTab() != newTab)
            allow = Ribbon1->SelectTab(newTab);
        else
            Ribbon1TabChange(newTab, oldTab, allow);
        if (!allow || pcMain->currentWidget() != page)
            return;
    }
    if (page == tsTools)
        return;
    const QPointer<TfrmMain> self(this);
    for (QAction *action : amPlugIn->Actions()) {
        auto *plugInAction = qobject_cast<TPlugInAction *>(action);
        if (!plugInAction || plugInAction->PlugInName.compare(SectionName, Qt::CaseInsensitive) != 0)
            continue;
        // Only the runs the plan starts are its steps; the user's clicks
        // meanwhile and afterwards are ordinary runs.
        struct Step {
            QPointer<TfrmMain> window;
            ~Step()
            {
                if (window) {
                    window->FTestPlanStep = false;
                    window->frmDocView1->OnDocLoadError = nullptr;
                }
            }
        } step{self};
        FTestPlanStep = true;
        // The plug-in's form may show a document it cannot hold before the
        // section's script runs: that is logged, and no box waits.
        frmDocView1->OnDocLoadError = [this](const QString &Message) {
            if (AutoTestManager)
                AutoTestManager->AddResult(4, TAutoTestManager::ScriptResultMessage(Message, 1));
        };
        try {
            Plug1->PlugInActionExecute(plugInAction);
        } catch (const std::exception &e) {
            // The log keeps what ended the plan.
            const auto *error = dynamic_cast<const Error *>(&e);
            if (self && AutoTestManager)
                AutoTestManager->AddResult(4, error ? error->message() : QString::fromUtf8(e.what()));
            throw;
        }
        if (!self)
            return;
    }
}

void TfrmMain::DocViewTestPartResult(QObject *Sender, const QString &ResultMessage, int ResultCode)
{
    Q_UNUSED(Sender);
    if (AutoTestManager)
        AutoTestManager->AddResult(4, TAutoTestManager::ScriptResultMessage(ResultMessage, ResultCode));
}

void TfrmMain::InitAfterLogin()
{
    // The mail settings in the order the preview takes them; the time-out
    // and the character set are fixed.
    if (dmMain && dmMain->ClientSettings) {
        const TClientSetting &s = *dmMain->ClientSettings;
        RepPreViewFrame1->InitEMailServer(s.EmailHost(), s.EmailPort(), s.EmailUserName(), s.EmailPassword(),
                                          s.EmailFromAddr(), s.EmailFromName(),
                                          EncryptionFromName(s.EmailEncryptionOfConnection()),
                                          s.EmailSignature().join(u'\n'), 20000, QStringLiteral("UTF-8"));
    }
    ApplyToolRights();
    // The document page: attachments, the import and export wizards, and
    // the largest attachment.
    frmDocView1->SetDocAttachSupported(true);
    frmDocView1->SetImportWizardF(ImportWizardF);
    frmDocView1->SetExportWizardF(ExportWizardF);
    if (dmMain && dmMain->ClientSettings)
        frmDocView1->SetMaxDocAttachSize(dmMain->ClientSettings->MaxDocAttachSize());
    InitDashboard();
}

void TfrmMain::ApplyToolRights()
{
    for (QAction *action : ToolActions()) {
        if (action != acAbout)
            action->setEnabled(RightOf(RightItemOf(action)).Enabled);
    }
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // An export lets events run: it is stopped first, and the window closes
    // once it has ended and removed its temporary files.
    if (TExportManager *exports = RepPreViewFrame1->ExportManager(); exports->Exporting()) {
        FCloseAfterExport = true;
        exports->Cancel();
        event->ignore();
        return;
    }
    bool close = false;
    RunGuarded([&] { close = FormCloseQuery() && FormClose(); });
    event->setAccepted(close);
}

bool TfrmMain::FormCloseQuery()
{
    bool canClose = true;
    if (pcMain->currentWidget() == tsDocs)
        canClose = frmDocView1->CanClose();
    else if (pcMain->currentWidget() == tsTools)
        canClose = ToolPageAgreesToClose();
    if (canClose && frmTool)
        FreeToolPage();
    return canClose;
}

bool TfrmMain::FormClose()
{
    if (Plug1->IsRunning() || Plug1->Held())
        return false;
    // The preview lets go of the report and the document page closes, the
    // host drops its instance, and then the package goes.
    ReleasePlugInHoldings();
    PluginManager->UnLoad();
    return true;
}

void TfrmMain::wheelEvent(QWheelEvent *event)
{
    if (pcMain->currentWidget() == tsReps) {
        RepPreViewFrame1->MouseWheel(event);
        return;
    }
    if (pcMain->currentWidget() == tsDocs) {
        RunGuarded([&] { frmDocView1->MouseWheel(event); });
        return;
    }
    QWidget::wheelEvent(event);
}

void TfrmMain::btCloseClick()
{
    close();
}

void TfrmMain::btMinimizeClick()
{
    showMinimized();
}

void TfrmMain::ConfirmCallback(QObject *Sender, TErrorLevel Kind, const QString &Mess, bool &Allow)
{
    Q_UNUSED(Sender);
    switch (Kind) {
    case TErrorLevel::elInformation:
        Allow = true;
        Prompter().MessageDlg(Mess, TMsgDlgType::mtInformation, mbOKOnly);
        break;
    case TErrorLevel::elWarning:
        Allow = Prompter().MessageDlg(Mess, TMsgDlgType::mtWarning, mbYesNo) == mrYes;
        break;
    default:
        break;
    }
}

// ---- tabs

QWidget *TfrmMain::PageOfTab(int Tab) const
{
    const TRibbonPage *page = Ribbon1->Tab(Tab);
    if (!page)
        return nullptr;
    if (page->objectName() == u"rpDocs")
        return tsDocs;
    if (page->objectName() == u"rpReps")
        return tsReps;
    if (page->objectName() == u"rpTools")
        return tsTools;
    return nullptr;
}

void TfrmMain::Ribbon1TabChange(int NewTab, int OldTab, bool &AllowChange)
{
    Q_UNUSED(OldTab);
    const bool ran = RunGuarded([&] {
        QWidget *page = PageOfTab(NewTab);
        QWidget *front = pcMain->currentWidget();
        if (page != front && front == tsTools && !ToolPageAgreesToClose()) {
            // A page that refuses keeps the tools tab; one that agrees stays
            // on its sheet until another page replaces it.
            AllowChange = false;
            return;
        }
        if (page != front && front == tsDocs) {
            // A page that may not be left keeps the documents tab.
            if (!frmDocView1->CanClose()) {
                AllowChange = false;
                return;
            }
            frmDocView1->Close();
        }
        if (page != front && front == tsReps) {
            RepPreViewFrame1->Deactive();
            RepPreViewFrame1->Preview()->hide();
        }
        // Back on the reports, a report the preview still holds shows again
        // as it was left, at its page and zoom.
        if (page != front && page == tsReps && RepPreViewFrame1->GetReport())
            RepPreViewFrame1->Preview()->show();
        if (page)
            pcMain->setCurrentWidget(page);
    });
    if (!ran)
        AllowChange = false;
}

// ---- tool pages

TAccessRight TfrmMain::RightOf(const QString &ItemName, const QString &ActionName) const
{
    if (!dmMain)
        return {};
    return dmMain->AccessManager().GetRight(ItemName, ActionName);
}

bool TfrmMain::CheckToolRight(QAction *Action)
{
    if (RightOf(RightItemOf(Action)).Enabled)
        return true;
    Prompter().MessageDlg(MainText::NotAllowed, TMsgDlgType::mtError, mbOKOnly);
    return false;
}

bool TfrmMain::ToolPageAgreesToClose()
{
    if (!frmTool)
        return true;
    bool allow = true;
    frmTool->Close(allow);
    return allow;
}

void TfrmMain::FreeToolPage()
{
    // The page may be below us on the stack, letting messages run.
    TfrmTool *page = frmTool.data();
    frmTool = nullptr;
    if (page)
        page->Release();
}

TfrmTool *TfrmMain::OpenToolPage(TToolPage Page)
{
    FreeToolPage();
    const QPointer<TfrmTool> page = ToolPageFactory(Page, tsTools);
    frmTool = page;
    page->ShowOn(tsTools);
    LetPendingMessagesRun();
    // The pending messages may have closed the window or opened another
    // page, freeing this one.
    return page && page == frmTool ? page.data() : nullptr;
}

void TfrmMain::OpenCodeManagement(QAction *Action, int CodeTypeID)
{
    if (!CheckToolRight(Action) || !ToolPageAgreesToClose())
        return;
    TfrmTool *page = OpenToolPage(TToolPage::CodeManagement);
    if (!page)
        return;
    const WaitCursor wait;
    // The code page takes its code type as the property "CodeTypeID".
    page->setProperty("CodeTypeID", CodeTypeID);
}

void TfrmMain::acAccountManagementExecute()
{
    OpenCodeManagement(acAccountManagement, 1);
}

void TfrmMain::acSubjectManagementExecute()
{
    OpenCodeManagement(acSubjectManagement, 2);
}

void TfrmMain::acUnitManagementExecute()
{
    OpenCodeManagement(acUnitManagement, 3);
}

void TfrmMain::acMoneyKindManagementExecute()
{
    OpenCodeManagement(acMoneyKindManagement, 4);
}

void TfrmMain::acCodeRelationsExecute()
{
    if (!CheckToolRight(acCodeRelations) || !ToolPageAgreesToClose())
        return;
    if (auto *page = qobject_cast<TfrmCodesRelations *>(OpenToolPage(TToolPage::CodesRelations)))
        page->Load();
}

void TfrmMain::acLogViewExecute()
{
    if (!CheckToolRight(acLogView) || !ToolPageAgreesToClose())
        return;
    OpenToolPage(TToolPage::LogView);
}

void TfrmMain::acUserManagementExecute()
{
    if (!CheckToolRight(acUserManagement) || !ToolPageAgreesToClose())
        return;
    OpenToolPage(TToolPage::UserManagement);
}

void TfrmMain::aChangePasswordExecute()
{
    if (!CheckToolRight(aChangePassword) || !ToolPageAgreesToClose())
        return;
    FreeToolPage();
    // The user's own password.
    if (frmChangePassword)
        frmChangePassword->Exec();
}

void TfrmMain::acExportDbTablesExecute()
{
    if (!CheckToolRight(acExportDbTables) || !ToolPageAgreesToClose())
        return;
    FreeToolPage();
    if (ExportWizardDbTablesF)
        ExecModal(*ExportWizardDbTablesF);
}

void TfrmMain::acAboutExecute()
{
    if (!frmAbout)
        return;
    CentreOnWindow(frmAbout, this);
    ExecModal(*frmAbout);
}

// ---- dashboard

void TfrmMain::InitDashboard()
{
    SV->setVisible(RightOf(QStringLiteral("Dashboard")).Enabled);
    frmDashboard1->SetRolled(!FSVOpen);
    frmDashboard1->SetOnRollClicked([this](QObject *sender) { DashboardRoll(sender); });
    frmDashboard1->SetOnUnRollClicked([this](QObject *sender) { DashboardUnroll(sender); });
    frmDashboard1->SetOnUpdateRequest([this](QObject *sender) { DashboardUpdateRequest(sender); });
    frmDashboard1->SetOnUpdate4RepRequest([this](QObject *sender, const QString &repCode, const QString &param) {
        DashboardUpdate4RepRequest(sender, repCode, param);
    });
    frmDashboard1->SetOnChart4RepRequest([this](QObject *sender, const QString &repCode, const QString &param) {
        DashboardChart4RepRequest(sender, repCode, param);
    });
}

void TfrmMain::OpenDashboardPane()
{
    if (FSVOpen)
        return;
    FSVOpen = true;
    SV->setFixedWidth(kPaneOpenedWidth);
    SVOpened();
}

void TfrmMain::CloseDashboardPane()
{
    if (!FSVOpen)
        return;
    FSVOpen = false;
    SV->setFixedWidth(kPaneClosedWidth);
    SVClosed();
}

void TfrmMain::SVOpened()
{
    Panel1->layout()->activate();
    // The pane opens at once to its full width; an unfilled dashboard is
    // fetched then.
    if (FSVOpen && !frmDashboard1->Filled())
        FetchDashboard();
}

void TfrmMain::SVClosed()
{
    Panel1->layout()->activate();
}

void TfrmMain::FetchDashboard()
{
    if (!dmMain)
        return;
    WaitCursor wait;
    TDashboardParams params;
    QString error;
    bool fetched = false;
    try {
        fetched = dmMain->GetDashboard(params, error);
    } catch (const std::exception &) {
        error = CurrentExceptionText();
    }
    if (fetched) {
        frmDashboard1->FillParams(params);
        return;
    }
    // Left unfilled: the next opening fetches again.
    wait.Restore();
    Prompter().MessageDlg(error + QStringLiteral("\r\n") + MainText::DashboardFailed, TMsgDlgType::mtError, mbOKOnly);
}

void TfrmMain::DashboardRoll(QObject *Sender)
{
    Q_UNUSED(Sender);
    CloseDashboardPane();
    frmDashboard1->SetRolled(true);
}

void TfrmMain::DashboardUnroll(QObject *Sender)
{
    Q_UNUSED(Sender);
    OpenDashboardPane();
    frmDashboard1->SetRolled(false);
}

void TfrmMain::DashboardUpdateRequest(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (!dmMain)
        return;
    QString error;
    if (!dmMain->UpdateDashboard(error))
        Prompter().ShowMessage(error);
}

void TfrmMain::DashboardUpdate4RepRequest(QObject *Sender, const QString &RepCode, const QString &ParamName)
{
    Q_UNUSED(Sender);
    Prompter().ShowMessage(QStringLiteral("UPDATE Param for Rep#") + RepCode + QStringLiteral("  Param: ") + ParamName);
}

void TfrmMain::DashboardChart4RepRequest(QObject *Sender, const QString &RepCode, const QString &ParamName)
{
    Q_UNUSED(Sender);
    Prompter().ShowMessage(QStringLiteral("CHART Param for Rep#") + RepCode + QStringLiteral("  Param: ") + ParamName);
}

} // namespace harkel
