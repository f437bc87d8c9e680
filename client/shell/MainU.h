#pragma once

// The application's main window: the ribbon with the documents, reports and
// tools tabs, the page area, and the collapsible dashboard pane. It owns the
// plug-in host and its ribbon presenter and answers the host's events, and
// the data source of the document page.

#include "ToolFrameU.h"
#include "core/AccessManager.h"
#include "records/DocContent.h"
#include "reports/OrvelPlug.h"
#include "reports/OrvelRibbonPlugInGUI.h"
#include "ribbon/ActionManager.h"
#include "ribbon/Ribbon.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QStackedWidget;
class QToolButton;

namespace harkel {

class TAutoTestManager;
class TClientDataSource;
class TdmMain;
class TfrmDashboard;
class TfrmDocView;
class TRepPreViewFrame;

// Texts of the main window.
namespace MainText {
inline const QString NotAllowed = QStringLiteral("شما مجاز به انجام این عملیات نیستید.");
inline const QString DashboardFailed = QStringLiteral("خطا در نمایش داشبورد");
inline const QString PlugInLoading = QStringLiteral("بار گذاری افزونه ");
inline const QString DocsTab = QStringLiteral("اسناد");
inline const QString RepsTab = QStringLiteral("گزارش ها");
inline const QString ToolsTab = QStringLiteral("ابزارها");
inline const QString CodingGroup = QStringLiteral("کدینگ");
inline const QString AdminGroup = QStringLiteral("مدیریت");
inline const QString OtherGroup = QStringLiteral("سایر");
} // namespace MainText

// Takes back what a plug-in may have put on the data module's datasets it is
// handed, so that nothing points into a package once it is unloaded: the
// report datasets lose every hook and signal connection and are closed; the
// document dataset gets the data module's own hooks again.
void ResetSharedDataSets(TdmMain &dm);

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Loads the plug-in packages the user may see; logs each one through
    // AddSplashMessage. Hides the documents tab and selects the reports tab.
    void LoadPlugins();

    // Run when the window is shown after the login.
    void FormShow();

    // The test plan, when the program was started with the switch t: the
    // header, then each section, with a pause after each. Nothing runs when
    // the log cannot be appended to.
    void RunTestPlan();
    // A section: "Doc..." brings the document page to the front and runs
    // the document plug-in of that name, "Rep..." the report preview and
    // the report plug-in; any other name the tools page, and nothing runs.
    void RunTestSection(const QString &SectionName);
    // A script command's result, logged at level 4.
    void DocViewTestPartResult(QObject *Sender, const QString &ResultMessage, int ResultCode);
    // Whether the switch t was given; the plan and the log. The plan's
    // mode covers the plug-in runs its sections start: a run the user starts,
    // during the pauses or after the last section, is an ordinary one.
    bool TestPlanMode = false;
    std::unique_ptr<TAutoTestManager> AutoTestManager;
    // The pause after each section, in milliseconds.
    int TestSectionPause = 5000;
    // Whether the window may close; frees the open tool page when it may.
    bool FormCloseQuery();
    // False while a plug-in runs or the host is held (the window stays
    // open). Otherwise lets go of everything taken from the plug-in and
    // unloads its package.
    bool FormClose();
    void btCloseClick();
    void btMinimizeClick();
    void Ribbon1TabChange(int NewTab, int OldTab, bool &AllowChange);
    void ApplyToolRights();
    void ConfirmCallback(QObject *Sender, TErrorLevel Kind, const QString &Mess, bool &Allow);

    // The dashboard pane: open or close it, and what happens after.
    void OpenDashboardPane();
    void CloseDashboardPane();
    bool DashboardPaneOpen() const { return FSVOpen; }
    void SVOpened();
    void SVClosed();
    void DashboardRoll(QObject *Sender);
    void DashboardUnroll(QObject *Sender);
    void DashboardUpdateRequest(QObject *Sender);
    void DashboardUpdate4RepRequest(QObject *Sender, const QString &RepCode, const QString &ParamName);
    void DashboardChart4RepRequest(QObject *Sender, const QString &RepCode, const QString &ParamName);

    // Plug-in host events.
    void Plug1AfterConnect(TCustomPlugInClass ClassPlugIn);
    void Plug1BeforeAddToGUI(TPlugInAction *PlugInAction, bool &Allow);
    void Plug1BeforeChange(TCustomPlugIn *OldPlugIn, const QString &NewFileName, bool &Allow);
    // Just before a plug-in's Exec: a report plug-in gets the preview's item
    // permissions and the hand-over; its preview control is shown. A document
    // plug-in gets the document page's item permissions and the code-field
    // provider, and the preview lets go of its report. A failure status of
    // the plug-in raises harkel::Error, and the plug-in does not run.
    void Plug1StartActionExec(TCustomPlugIn *PlugIn, TVariantDictionary &Params);
    // Just after a plug-in's Exec: a document plug-in gets its hand-over and
    // its form goes to the document page, and the connection is closed
    // however the hand-over ends; the preview re-applies its zoom after a
    // report plug-in.
    void Plug1FinishActionExec(TCustomPlugIn *PlugIn, TVariantDictionary &Params);
    // Grants the document page the fourteen document items as the plug-in's
    // item allows each of them.
    void ApplyDocPermissions(const QString &PlugInName);
    // Grants the preview "Print", "Search", "XLSX", "PDF", "DOCX", "Mail" and
    // "PlainXLS" as the plug-in's item allows each of them.
    void ApplyReportPermissions(const QString &PlugInName);
    // Handed to report plug-ins: the preview's buttons by permission.
    void EnableReportButtons();
    // Handed to report plug-ins: the report's SQL for the filter lines.
    void GetReportSQLCallback(const QString &RepCode, const QStringList &FilterParameters, QStringList &SQL,
                              QString &ErrorMessage);

    // Tool actions.
    void acAccountManagementExecute();
    void acSubjectManagementExecute();
    void acUnitManagementExecute();
    void acMoneyKindManagementExecute();
    void acCodeRelationsExecute();
    void acLogViewExecute();
    void acUserManagementExecute();
    void aChangePasswordExecute();
    void acExportDbTablesExecute();
    void acAboutExecute();

    // The right item whose action "Main" a tool action needs; empty for none.
    static QString RightItemOf(const QAction *Action);

    TRibbon *Ribbon() const { return Ribbon1; }
    TPlug *Plug() const { return Plug1; }
    TfrmDashboard *Dashboard() const { return frmDashboard1; }
    QStackedWidget *PageControl() const { return pcMain; }
    QWidget *DashboardPane() const { return SV; }
    TfrmTool *ToolPage() const { return frmTool; }
    TRepPreViewFrame *ReportPreview() const { return RepPreViewFrame1; }
    TfrmDocView *DocView() const { return frmDocView1; }
    TClientDataSource *DocDataSource() const { return DS.get(); }
    QList<QAction *> ToolActions() const;

    // Where LoadPlugins looks for packages: "Reps" in the program's folder.
    QString PlugInFolder;
    // Makes the tool pages: the code trees, the code relations, the users and
    // roles and the event log; the pages not built yet are placeholders.
    std::function<TfrmTool *(TToolPage Page, QWidget *Owner)> ToolPageFactory;
    // Runs a modal form; the about box goes through it.
    std::function<int(QDialog &Form)> ExecModal;

protected:
    void showEvent(QShowEvent *event) override;
    // Closing while the preview exports stops the export; the window
    // closes once it has ended.
    void closeEvent(QCloseEvent *event) override;
    // While the reports or the documents are in front, the wheel scrolls the
    // preview or the document page.
    void wheelEvent(QWheelEvent *event) override;

private:
    void CreateToolActions();
    TRibbonGroup *AddToolsGroup(const QString &Caption);
    void AddOtherToolsGroup();
    void AddAppButton(TRibbonGroup *Group, QAction *Action, bool Large);
    void InitAfterLogin();
    void EnsureDocDataSource();
    void InitDashboard();
    void FetchDashboard();
    TAccessRight RightOf(const QString &ItemName, const QString &ActionName = QStringLiteral("Main")) const;
    // The right check of a tool action, with the refusal box.
    bool CheckToolRight(QAction *Action);
    // Asks the open tool page to close; true when there is none or it agrees.
    bool ToolPageAgreesToClose();
    // Releases the open tool page; it is freed once control is back in the
    // event loop.
    void FreeToolPage();
    // Opens the page and lets pending messages run; the page, or nullptr
    // when those messages freed it.
    TfrmTool *OpenToolPage(TToolPage Page);
    void OpenCodeManagement(QAction *Action, int CodeTypeID);
    // The page of the page control that a ribbon tab shows; none for a tab
    // of plug-ins.
    QWidget *PageOfTab(int Tab) const;
    // The preview lets go of its report and the document page closes, and
    // the shared datasets are reset: run before a plug-in instance is freed
    // or its package unloaded.
    void ReleasePlugInHoldings();

    TRibbon *Ribbon1;
    TRibbonPage *rpDocs;
    TRibbonPage *rpReps;
    TRibbonPage *rpTools;
    QToolButton *btClose;
    QToolButton *btMinimize;
    QWidget *Panel1;
    QStackedWidget *pcMain;
    QWidget *tsDocs;
    QWidget *tsReps;
    QWidget *tsTools;
    TfrmDocView *frmDocView1;
    TRepPreViewFrame *RepPreViewFrame1;
    QWidget *SV;
    TfrmDashboard *frmDashboard1;
    TActionManager *amPlugIn;
    TActionManager *amApp;
    TPlug *Plug1;
    TRibbonPlugInGUI *RibbonPlugInGUI1;

    QAction *acAccountManagement;
    QAction *acSubjectManagement;
    QAction *acUnitManagement;
    QAction *acMoneyKindManagement;
    QAction *acAbout;
    QAction *acLogView;
    QAction *aChangePassword;
    QAction *acUserManagement;
    QAction *acExportDbTables;
    QAction *acCodeRelations;

    QPointer<TfrmTool> frmTool;
    std::unique_ptr<TClientDataSource> DS;
    bool FSVOpen = false;
    bool FShown = false;
    bool FTestPlanStarted = false;
    // While a plug-in run that the test plan started is under way.
    bool FTestPlanStep = false;
    // The window was closed while an export ran: it closes once that ends.
    bool FCloseAfterExport = false;
};

extern TfrmMain *frmMain;

} // namespace harkel
