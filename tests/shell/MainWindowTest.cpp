// The main window against a scripted server connection: plug-ins and their
// rights, the tool actions, one tool page at a time, closing, the data
// module's confirmation and the dashboard pane.

#include "ButtonInk.h"
#include "DashboardFrameU.h"
#include "Screenshot.h"
#include "ShellFixture.h"
#include "admin/ChangePasswordU.h"
#include "admin/CodeManagementFrameU.h"
#include "admin/CodesRelationsFrameU.h"
#include "admin/ExportDbTablesWizardU.h"
#include "admin/LogViewFrameU.h"
#include "admin/RoleUserTreeFrameU.h"
#include "admin/UserManagementFrameU.h"
#include "core/OrvelUtils.h"
#include "documents/DocViewFrameU.h"
#include "documents/ExportWizardU.h"
#include "records/Serialize.h"
#include "report/Report.h"
#include "report/ReportError.h"
#include "text/FarsiText.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

using namespace harkel;
using harkel::test::FakePrompter;
using harkel::test::Reply;
using harkel::test::ShellFixture;

namespace {

// This is the message every refused tool action shows. It is compared whole against the prompter's
// last message.
const QString kNotAllowed = QStringLiteral("شما مجاز به انجام این عملیات نیستید.");
// On a failed dashboard fetch, this text follows the server's reason after a CR LF pair.
const QString kDashboardFailed = QStringLiteral("خطا در نمایش داشبورد");

// Packages come from two fixture folders, whose paths are given by build-time macros.
QString TestPackage(const char *name)
{
    return test::FixturePackage(HARKEL_TEST_PACKAGES, name);
}

QString ShellPackage(const char *name)
{
    return test::FixturePackage(HARKEL_SHELL_PACKAGES, name);
}

// Matches the caption exactly and returns null when no group has it. ItemNames turns a null group
// into an empty list.
TRibbonGroup *GroupOf(TRibbonPage *page, const QString &caption)
{
    for (int i = 0; i < page->GroupCount(); ++i) {
        if (page->Group(i)->Caption() == caption)
            return page->Group(i);
    }
    return nullptr;
}

// Plug-in actions are listed by PlugInName and others by object name, so one list can mix built-in
// tools and plug-ins in group order.
QStringList ItemNames(TRibbonGroup *group)
{
    QStringList names;
    for (int i = 0; group && i < group->ItemCount(); ++i) {
        QAction *a = group->ItemAction(i);
        auto *plugIn = qobject_cast<TPlugInAction *>(a);
        names << (plugIn ? plugIn->PlugInName : a->objectName());
    }
    return names;
}

// Finds the first action at any depth under the window whose PlugInName matches. It returns null
// when the plug-in was not presented.
TPlugInAction *PlugInActionOf(TfrmMain &w, const QString &name)
{
    for (QAction *a : w.findChildren<QAction *>()) {
        auto *p = qobject_cast<TPlugInAction *>(a);
        if (p && p->PlugInName == name)
            return p;
    }
    return nullptr;
}

// Searches only the window's tool actions, so plug-in actions are never returned here.
QAction *ToolAction(TfrmMain &w, const char *name)
{
    for (QAction *a : w.ToolActions()) {
        if (a->objectName() == QLatin1String(name))
            return a;
    }
    return nullptr;
}

// Reads column 3 of every row of the about grid. A row with no item there gives an empty string,
// so the list length always equals the row count.
QStringList AboutRows(const TfrmAbout &about)
{
    QStringList rows;
    for (int r = 0; r < about.Grid()->rowCount(); ++r) {
        const QTableWidgetItem *item = about.Grid()->item(r, 3);
        rows << (item ? item->text() : QString());
    }
    return rows;
}

// Frees the tool pages the window released, as the event loop would.
void FreeReleasedPages()
{
    // DeferredDelete events are the ones deleteLater posts. Sending them here runs those deletions
    // without spinning an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A tool page that may refuse to close.
class RefusingPage : public TfrmTool {
public:
    using TfrmTool::TfrmTool;
    // The base Close runs first so the page's own closing still happens. asked counts every query,
    // and refuse then overrides whatever the base decided.
    void Close(bool &Allow) override
    {
        TfrmTool::Close(Allow);
        ++asked;
        if (refuse)
            Allow = false;
    }
    bool refuse = false;
    int asked = 0;
};

class MainWindowTest : public ShellFixture {};

TEST_F(MainWindowTest, LoadPluginsHidesDocumentsAndKeepsWhatTheUserMaySee)
{
    AddPackage(TestPackage("good"));
    AddPackage(TestPackage("second"));
    AddPackage(ShellPackage("othertools"));
    Grant(QStringLiteral("RepGood"), 2);
    Grant(QStringLiteral("RepSecond"), 1);
    // RepOtherTool: no right at all.
    dm->SysInfo().SetHostName(QStringLiteral("srv.example"));

    TfrmMain &w = LoggedInWindow();
    TRibbon *ribbon = w.Ribbon();
    // Tab 0 is hidden, so the ribbon starts on tab 1 with the tsReps sheet in front.
    EXPECT_FALSE(ribbon->IsTabVisible(0));
    EXPECT_EQ(ribbon->SelectedTab(), 1);
    EXPECT_EQ(w.PageControl()->currentWidget()->objectName(), QStringLiteral("tsReps"));
    // Asking for the hidden tab keeps the reports tab.
    EXPECT_FALSE(ribbon->SelectTab(0));
    EXPECT_EQ(w.PageControl()->currentWidget()->objectName(), QStringLiteral("tsReps"));

    // Visible plug-ins are presented, enabled by their right; the about box
    // lists them in load order.
    TPlugInAction *good = PlugInActionOf(w, QStringLiteral("RepGood"));
    TPlugInAction *second = PlugInActionOf(w, QStringLiteral("RepSecond"));
    ASSERT_TRUE(good && second);
    EXPECT_TRUE(good->isEnabled());
    // RepSecond has a level 1 right, so it is presented but disabled.
    EXPECT_FALSE(second->isEnabled());
    // The about box lists only the two presented plug-ins. RepOtherTool, loaded without a right,
    // is absent.
    EXPECT_EQ(AboutRows(*about), (QStringList{QStringLiteral("RepGood"), QStringLiteral("RepSecond")}));
    // The plug-in without a right is not on the tools tab.
    TRibbonPage *tools = ribbon->Tab(2);
    EXPECT_EQ(ItemNames(GroupOf(tools, QStringLiteral("سایر"))),
              (QStringList{QStringLiteral("aChangePassword"), QStringLiteral("acAbout")}));

    // The caption starts with the host name set on the system info above.
    EXPECT_EQ(ribbon->Caption(), QStringLiteral("srv.example - تارمو فنوا"));
    // The probe's package is unloaded when the window shows.
    EXPECT_TRUE(PluginManager->FileName().isEmpty());

    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("main_window_reports")).isEmpty());
    ASSERT_TRUE(ribbon->SelectTab(2));
    EXPECT_EQ(w.PageControl()->currentWidget()->objectName(), QStringLiteral("tsTools"));
    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("main_window_tools")).isEmpty());
}

TEST_F(MainWindowTest, APlugInInOtherToolsSharesTheWindowsGroup)
{
    AddPackage(ShellPackage("othertools"));
    Grant(QStringLiteral("RepOtherTool"), 2);
    TfrmMain &w = LoggedInWindow();
    TRibbonPage *tools = w.Ribbon()->Tab(2);
    int others = 0;
    for (int i = 0; i < tools->GroupCount(); ++i)
        others += SameFarsiText(tools->Group(i)->Caption(), QStringLiteral("سایر")) ? 1 : 0;
    EXPECT_EQ(others, 1);
    QStringList groups;
    for (int i = 0; i < tools->GroupCount(); ++i)
        groups << tools->Group(i)->Caption();
    EXPECT_EQ(groups.size(), 3) << groups.join(u',').toStdString();
    // The shared group is the last of the three, with the plug-in appended after the two built-in
    // actions.
    TRibbonGroup *other = tools->Group(groups.size() - 1);
    EXPECT_EQ(ItemNames(other), (QStringList{QStringLiteral("aChangePassword"), QStringLiteral("acAbout"),
                                             QStringLiteral("RepOtherTool")}));
    // The coding and management groups keep their five and three built-in tools in this order.
    EXPECT_EQ(ItemNames(GroupOf(tools, QStringLiteral("کدینگ"))),
              (QStringList{QStringLiteral("acAccountManagement"), QStringLiteral("acSubjectManagement"),
                           QStringLiteral("acUnitManagement"), QStringLiteral("acMoneyKindManagement"),
                           QStringLiteral("acCodeRelations")}));
    EXPECT_EQ(ItemNames(GroupOf(tools, QStringLiteral("مدیریت"))),
              (QStringList{QStringLiteral("acUserManagement"), QStringLiteral("acLogView"),
                           QStringLiteral("acExportDbTables")}));
}

// Each row describes one tool action: its action name, the right item it checks, the TfrmMain slot
// that runs it, the page object it opens, and the code type for code pages.
struct ToolCase {
    const char *action;
    const char *item;
    // A member pointer lets the refusal test call the slot directly, even though the action itself
    // is disabled.
    void (TfrmMain::*execute)();
    const char *page; // the tool page it opens; "" for none
    int codeType;     // the code page's type; 0 for other pages
};

// The four code pages share the frmCodeManagement name and differ only by code types 1 to 4.
// ChangePassword and ExportDbTables open no tool page.
const ToolCase kToolCases[] = {
    {"acAccountManagement", "AccountManagement", &TfrmMain::acAccountManagementExecute, "frmCodeManagement", 1},
    {"acSubjectManagement", "SubjectManagement", &TfrmMain::acSubjectManagementExecute, "frmCodeManagement", 2},
    {"acUnitManagement", "UnitManagement", &TfrmMain::acUnitManagementExecute, "frmCodeManagement", 3},
    {"acMoneyKindManagement", "MoneyKindManagement", &TfrmMain::acMoneyKindManagementExecute, "frmCodeManagement", 4},
    {"acLogView", "LogView", &TfrmMain::acLogViewExecute, "frmLogView", 0},
    {"aChangePassword", "ChangePassword", &TfrmMain::aChangePasswordExecute, "", 0},
    {"acUserManagement", "UserManagement", &TfrmMain::acUserManagementExecute, "frmUserManagement", 0},
    {"acExportDbTables", "ExportDbTables", &TfrmMain::acExportDbTablesExecute, "", 0},
    {"acCodeRelations", "CodeRelations", &TfrmMain::acCodeRelationsExecute, "frmCodesRelations", 0},
};

// Neither the level-1 AccountManagement right nor the Dashboard right opens any tool. Each slot,
// called directly, must still show the not-allowed error and leave no page.
TEST_F(MainWindowTest, ToolActionsWithoutTheirRightAreDisabledAndRefused)
{
    // A visible-only right is not enough; another action's right is not either.
    Grant(QStringLiteral("AccountManagement"), 1);
    Grant(QStringLiteral("Dashboard"), 2);
    TfrmMain &w = LoggedInWindow();
    for (const ToolCase &c : kToolCases) {
        QAction *action = ToolAction(w, c.action);
        ASSERT_NE(action, nullptr) << c.action;
        // RightItemOf maps each action to the right item named in its row.
        EXPECT_EQ(TfrmMain::RightItemOf(action), QString::fromLatin1(c.item)) << c.action;
        EXPECT_FALSE(action->isEnabled()) << c.action;
        prompter.Answer(mrOk);
        (w.*c.execute)();
        EXPECT_EQ(prompter.Calls().back().message, kNotAllowed) << c.action;
        EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtError) << c.action;
        EXPECT_EQ(w.ToolPage(), nullptr) << c.action;
    }
    // Exactly one prompt is expected per case, with no extra boxes.
    EXPECT_EQ(prompter.Calls().size(), std::size(kToolCases));
    // The about action needs no right and stays enabled.
    EXPECT_TRUE(ToolAction(w, "acAbout")->isEnabled());
}

TEST_F(MainWindowTest, ToolActionsWithTheirRightOpenTheirPage)
{
    GrantAllTools();
    TfrmMain &w = LoggedInWindow();
    ASSERT_TRUE(w.Ribbon()->SelectTab(2));
    for (const ToolCase &c : kToolCases) {
        QAction *action = ToolAction(w, c.action);
        EXPECT_TRUE(action->isEnabled()) << c.action;
        // A QPointer shows the previous page turning null once it is really freed.
        QPointer<TfrmTool> before = w.ToolPage();
        action->trigger();
        // The page before is released in every case, and freed once control
        // is back in the event loop; the new one sits on the tools sheet.
        if (before) {
            EXPECT_FALSE(before->IsOpen()) << c.action;
            EXPECT_FALSE(before->isVisible()) << c.action;
        }
        FreeReleasedPages();
        EXPECT_TRUE(before.isNull()) << c.action;
        // An empty page name means the action opens no tool page, so ToolPage must be null
        // afterwards.
        if (*c.page) {
            ASSERT_NE(w.ToolPage(), nullptr) << c.action;
            EXPECT_EQ(w.ToolPage()->objectName(), QString::fromLatin1(c.page)) << c.action;
            EXPECT_EQ(w.ToolPage()->parentWidget()->objectName(), QStringLiteral("tsTools"));
            EXPECT_TRUE(w.ToolPage()->isVisible()) << c.action;
            // The code trees, the event log and the code relations are the real pages.
            if (c.codeType) {
                // The code type is read as the page's CodeTypeID property.
                EXPECT_EQ(w.ToolPage()->property("CodeTypeID").toInt(), c.codeType) << c.action;
                EXPECT_NE(qobject_cast<TfrmCodeManagement *>(w.ToolPage()), nullptr) << c.action;
            }
            if (c.execute == &TfrmMain::acUserManagementExecute) {
                auto *users = qobject_cast<TfrmUserManagement *>(w.ToolPage());
                ASSERT_NE(users, nullptr);
                // The user page has loaded two role-user entries and one parent for its tree.
                EXPECT_EQ(users->Role_UserList().size(), 2u);
                EXPECT_EQ(users->frmRoleUserTree1->GetParentList().size(), 1);
            }
            if (c.execute == &TfrmMain::acLogViewExecute) {
                EXPECT_NE(qobject_cast<TfrmLogView *>(w.ToolPage()), nullptr);
            }
            if (c.execute == &TfrmMain::acCodeRelationsExecute) {
                EXPECT_NE(qobject_cast<TfrmCodesRelations *>(w.ToolPage()), nullptr);
                // Opening the relations page reads both lists exactly once.
                EXPECT_EQ(server->CallCount(QStringLiteral("GetRelations")), 1);
                EXPECT_EQ(server->CallCount(QStringLiteral("GetCodeRelations")), 1);
            }
        } else {
            EXPECT_EQ(w.ToolPage(), nullptr) << c.action;
        }
    }
    EXPECT_TRUE(prompter.Calls().empty());
}

TEST_F(MainWindowTest, ChangePasswordFreesTheToolPageAndAsksForTheOwnPassword)
{
    GrantAllTools();
    // The global frmChangePassword points at a local dialog whose ExecModal is replaced. No modal
    // loop runs; the dialog is counted and rejected.
    TfrmChangePassword dialog;
    frmChangePassword = &dialog;
    int opened = 0;
    dialog.ExecModal = [&](QDialog &) {
        ++opened;
        // The own password: the current one is asked.
        EXPECT_TRUE(dialog.edtPassword->isEnabled());
        return int(QDialog::Rejected);
    };
    TfrmMain &w = LoggedInWindow();
    ASSERT_TRUE(w.Ribbon()->SelectTab(2));
    ToolAction(w, "acAccountManagement")->trigger();
    QPointer<TfrmTool> codes = w.ToolPage();
    ASSERT_FALSE(codes.isNull());
    ToolAction(w, "aChangePassword")->trigger();
    EXPECT_EQ(opened, 1);
    // Opening the password dialog releases the code page and leaves no tool page. The code page is
    // freed only when the deferred deletes are sent.
    EXPECT_EQ(w.ToolPage(), nullptr);
    FreeReleasedPages();
    EXPECT_TRUE(codes.isNull());
    EXPECT_TRUE(prompter.Calls().empty());
}

TEST_F(MainWindowTest, ARefusingToolPageKeepsTheWindowOnIt)
{
    GrantAllTools();
    TfrmMain &w = MakeWindow();
    QPointer<RefusingPage> users;
    int made = 0;
    // The factory builds a RefusingPage for user management and placeholders for every other page;
    // made counts each page it builds.
    w.ToolPageFactory = [&](TToolPage page, QWidget *owner) -> TfrmTool * {
        ++made;
        if (page != TToolPage::UserManagement)
            return new TfrmToolPlaceholder(page, owner);
        users = new RefusingPage(owner);
        return users;
    };
    w.LoadPlugins();
    w.show();
    ASSERT_TRUE(w.Ribbon()->SelectTab(2));
    w.acUserManagementExecute();
    ASSERT_TRUE(users);
    users->refuse = true;

    // Another tool page, another tab, closing: all refused, nothing made.
    w.acAccountManagementExecute();
    w.aChangePasswordExecute();
    EXPECT_FALSE(w.Ribbon()->SelectTab(1));
    EXPECT_EQ(w.Ribbon()->SelectedTab(), 2);
    EXPECT_EQ(w.PageControl()->currentWidget()->objectName(), QStringLiteral("tsTools"));
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    // made stays 1: the refused actions never built their pages.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(w.ToolPage(), users.data());
    // asked is 4 because the account action, the password action, the tab change and the close
    // each asked the page once; its creation did not ask.
    EXPECT_EQ(users->asked, 4);

    // Once it agrees, leaving the tab keeps it on its sheet; a new page replaces it.
    users->refuse = false;
    // Leaving the tab asks the page but keeps it on its sheet. Only a new tool page replaces and
    // releases it.
    EXPECT_TRUE(w.Ribbon()->SelectTab(1));
    EXPECT_EQ(w.PageControl()->currentWidget()->objectName(), QStringLiteral("tsReps"));
    EXPECT_EQ(w.ToolPage(), users.data());
    ASSERT_TRUE(w.Ribbon()->SelectTab(2));
    w.acUnitManagementExecute();
    FreeReleasedPages();
    EXPECT_TRUE(users.isNull());
    ASSERT_NE(w.ToolPage(), nullptr);
    // Unit management is code type 3.
    EXPECT_EQ(w.ToolPage()->property("CodeTypeID").toInt(), 3);
    EXPECT_TRUE(prompter.Calls().empty());
}

TEST_F(MainWindowTest, ClosingWhileAPlugInRunsIsRefusedAndClosingReleasesThePackage)
{
    AddPackage(TestPackage("good"));
    Grant(QStringLiteral("RepGood"), 2);
    TfrmMain &w = LoggedInWindow();
    TPlugInAction *good = PlugInActionOf(w, QStringLiteral("RepGood"));
    ASSERT_NE(good, nullptr);

    // The re-validation before the run is where the user closes the window.
    bool closedDuringRun = true;
    bool hookRan = false;
    // ReLogin runs inside the plug-in run, so it serves as the hook. While Plug reports running,
    // it records a close attempt and sets a BeforeOpen hook on cdsRep, as a report plug-in could.
    server->methods[QStringLiteral("ReLogin")] = [&](const rpc::RpcJson &) {
        if (w.Plug()->IsRunning()) {
            closedDuringRun = w.close();
            // What a report plug-in may do with the data module's datasets.
            dm->cdsRep.SetBeforeOpen([&](dataset::ClientDataSet &) { hookRan = true; });
        }
        return Reply(true);
    };
    good->trigger();
    EXPECT_FALSE(closedDuringRun);
    EXPECT_TRUE(w.isVisible());
    ASSERT_NE(w.Plug()->PlugIn(), nullptr);
    // RanBy holds good after the run; when the run is refused it is absent, as the next test
    // checks.
    EXPECT_EQ(w.Plug()->Params().Items(QStringLiteral("RanBy")).toString(), QStringLiteral("good"));

    // At release time the package is still there and the datasets are reset already.
    bool releasedBeforeUnload = false;
    // releasePlugIn fires while the package is still loaded. Opening cdsRep there would run any
    // hook left behind. The open throws for lack of a connection and is swallowed, so hookRan
    // staying false shows the datasets were reset before release.
    QObject::connect(w.Plug(), &TPlug::releasePlugIn, &w, [&] {
        releasedBeforeUnload = !PluginManager->FileName().isEmpty();
        try {
            dm->cdsRep.Open(); // fails without a connection; a hook left behind would run first
        } catch (const std::exception &) {
        }
    });
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(releasedBeforeUnload);
    EXPECT_FALSE(hookRan);
    // After the close, the package is unloaded and the plug-in is gone.
    EXPECT_TRUE(PluginManager->FileName().isEmpty());
    EXPECT_EQ(w.Plug()->PlugIn(), nullptr);
}

TEST_F(MainWindowTest, APlugInDoesNotRunWhenTheLoginNoLongerHolds)
{
    AddPackage(TestPackage("good"));
    Grant(QStringLiteral("RepGood"), 2);
    TfrmMain &w = LoggedInWindow();
    // A false ReLogin refuses the run with one error box. The plug-in never runs, so RanBy never
    // reaches the parameters.
    server->methods[QStringLiteral("ReLogin")] = [](const rpc::RpcJson &) { return Reply(false); };
    prompter.Answer(mrOk);
    PlugInActionOf(w, QStringLiteral("RepGood"))->trigger();
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].message, QStringLiteral("خطا در کسب مجوز دسترسی کاربر به سرور!"));
    EXPECT_EQ(w.Plug()->PlugIn(), nullptr);
    EXPECT_FALSE(w.Plug()->Params().ContainsKey(QStringLiteral("RanBy")));
}

TEST_F(MainWindowTest, ConfirmCallbackAsksByLevel)
{
    TfrmMain &w = LoggedInWindow();
    const struct {
        TErrorLevel level;
        int answer; // mrNone: no box
        bool allowBefore;
        bool allowAfter;
        TMsgDlgType type;
    } cases[] = {
        {TErrorLevel::elInformation, mrOk, false, true, TMsgDlgType::mtInformation},
        {TErrorLevel::elWarning, mrYes, false, true, TMsgDlgType::mtWarning},
        {TErrorLevel::elWarning, mrNo, true, false, TMsgDlgType::mtWarning},
        {TErrorLevel::elError, mrNone, true, true, TMsgDlgType::mtCustom},
        {TErrorLevel::elNone, mrNone, false, false, TMsgDlgType::mtCustom},
    };
    // Each case queues an answer only when a box is expected. Information sets allow true after
    // OK, and a warning sets it from the answer. Error, with allow true, and none, with allow
    // false, both keep allow as it came and show no box.
    ASSERT_TRUE(dm->OnConfirm());
    for (const auto &c : cases) {
        const size_t asked = prompter.Calls().size();
        if (c.answer != mrNone)
            prompter.Answer(c.answer);
        bool allow = c.allowBefore;
        dm->OnConfirm()(dm.get(), c.level, QStringLiteral("پیام"), allow);
        EXPECT_EQ(allow, c.allowAfter) << int(c.level);
        // The prompter grows by exactly one call where a box is expected and by none otherwise.
        ASSERT_EQ(prompter.Calls().size(), asked + (c.answer != mrNone ? 1 : 0));
        if (c.answer != mrNone) {
            EXPECT_EQ(prompter.Calls().back().type, c.type);
            EXPECT_EQ(prompter.Calls().back().message, QStringLiteral("پیام"));
        }
    }
    Q_UNUSED(w);
}

TEST_F(MainWindowTest, DashboardPaneFollowsTheRight)
{
    for (const int level : {0, 1, 2}) {
        dm->AccessManager().Permissions.clear();
        Grant(QStringLiteral("Dashboard"), level);
        TfrmMain &w = LoggedInWindow();
        // Only level 2 shows the pane. At every level it starts closed and rolled.
        EXPECT_EQ(w.DashboardPane()->isVisible(), level == 2) << level;
        EXPECT_FALSE(w.DashboardPaneOpen());
        EXPECT_TRUE(w.Dashboard()->Rolled());
        w.close();
        // Resetting the window lets LoggedInWindow build a fresh one with the new right in the
        // next round. No dashboard is fetched because the pane is never opened.
        window.reset();
    }
    EXPECT_EQ(server->CallCount(QStringLiteral("GetDashboard")), 0);
}

TEST_F(MainWindowTest, DashboardIsFetchedOnFirstOpeningAndAgainAfterAFailure)
{
    Grant(QStringLiteral("Dashboard"), 2);
    TfrmMain &w = LoggedInWindow();
    bool fail = true;
    // fail switches the handler between a failed reply, with the reason second in its array, and a
    // JSON list of two rows.
    server->methods[QStringLiteral("GetDashboard")] = [&](const rpc::RpcJson &) {
        if (fail)
            return Reply(false, rpc::RpcJson::array({"", "سرور در دسترس نیست"}));
        const QString json = QStringLiteral(
            R"([{"RepCode":"R12","Name":"Sales","Caption":"فروش ماه","Value":1234567,"Date":"1402/1/5"},)"
            R"({"RepCode":"R13","Name":"Cash","Caption":"موجودی نقد","Value":0,"Date":""}])");
        return Reply(true, rpc::RpcJson::array({json.toStdString(), ""}));
    };

    QCoreApplication::processEvents();
    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("main_window_dashboard_closed")).isEmpty());
    prompter.Answer(mrOk);
    w.Dashboard()->sbtToggleClick(); // rolled: unroll
    EXPECT_TRUE(w.DashboardPaneOpen());
    EXPECT_FALSE(w.Dashboard()->Rolled());
    // A failed fetch opens the pane but leaves it unfilled, so the next opening fetches again.
    EXPECT_FALSE(w.Dashboard()->Filled());
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].message, QStringLiteral("سرور در دسترس نیست\r\n") + kDashboardFailed);
    EXPECT_EQ(prompter.Calls()[0].type, TMsgDlgType::mtError);
    // No override cursor is left after the fetch, whether it failed or not.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    w.Dashboard()->sbtToggleClick(); // roll
    EXPECT_FALSE(w.DashboardPaneOpen());
    EXPECT_TRUE(w.Dashboard()->Rolled());
    fail = false;
    w.Dashboard()->sbtToggleClick();
    EXPECT_TRUE(w.Dashboard()->Filled());
    QTableWidget *grid = w.Dashboard()->Grid();
    ASSERT_EQ(grid->rowCount(), 2);
    // The value 1234567 is shown with thousands separators as 1,234,567.
    EXPECT_EQ(grid->item(0, TfrmDashboard::colValue)->text(), QStringLiteral("1,234,567"));
    EXPECT_EQ(grid->item(0, TfrmDashboard::colDate)->text(), QStringLiteral("1402/1/5"));
    // Two fetches have been made: the failed one and the one that filled the pane.
    EXPECT_EQ(server->CallCount(QStringLiteral("GetDashboard")), 2);
    EXPECT_FALSE(server->open);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("main_window_dashboard")).isEmpty());

    // A filled dashboard is not fetched again.
    w.Dashboard()->sbtToggleClick();
    w.Dashboard()->sbtToggleClick();
    EXPECT_EQ(server->CallCount(QStringLiteral("GetDashboard")), 2);

    // The row buttons and the update request.
    w.Dashboard()->sgDashboardButtonClick(TfrmDashboard::colUpdate, 0);
    w.Dashboard()->sgDashboardButtonClick(TfrmDashboard::colChart, 1);
    server->methods[QStringLiteral("UpdateDashboard")] = [](const rpc::RpcJson &) {
        return Reply(false, rpc::RpcJson::array({"محاسبه انجام نشد"}));
    };
    w.Dashboard()->sbtUpdateClick();
    const QStringList messages = prompter.Messages();
    // Four messages are expected: the earlier fetch failure, the update button for row 0 (R12,
    // Sales), the chart button for row 1 (R13, Cash), and the failed update's reason.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[1], QStringLiteral("UPDATE Param for Rep#R12  Param: Sales"));
    EXPECT_EQ(messages[2], QStringLiteral("CHART Param for Rep#R13  Param: Cash"));
    EXPECT_EQ(messages[3], QStringLiteral("محاسبه انجام نشد"));
    // The update failure is shown as a plain message, not a typed dialog box.
    EXPECT_EQ(prompter.Calls()[3].kind, FakePrompter::Kind::PlainMessage);
}

TEST_F(MainWindowTest, AboutActionShowsTheAboutBoxWithoutARight)
{
    TfrmMain &w = LoggedInWindow();
    int shown = 0;
    // ExecModal is replaced so the about box is checked and counted instead of run modally.
    w.ExecModal = [&](QDialog &form) {
        EXPECT_EQ(&form, about.get());
        ++shown;
        return int(QDialog::Accepted);
    };
    ToolAction(w, "acAbout")->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(prompter.Calls().empty());
}

TEST_F(MainWindowTest, TableExportShowsTheTableWizardModally)
{
    GrantAllTools();
    TfrmMain &w = MakeWindow();
    // The export forms are created before LoadPlugins. The documents page then gets the document
    // wizard with a data source, and the table wizard is parented to the window.
    CreateExportForms(&w);
    w.LoadPlugins();
    w.show();
    // The document page got the document export wizard with the window's data source.
    ASSERT_NE(ExportWizardF, nullptr);
    EXPECT_EQ(w.DocView()->ExportWizardF(), ExportWizardF);
    EXPECT_NE(ExportWizardF->DataSource(), nullptr);
    ASSERT_NE(ExportWizardDbTablesF, nullptr);
    EXPECT_EQ(ExportWizardDbTablesF->parent(), &w);
    int shown = 0;
    w.ExecModal = [&](QDialog &form) {
        EXPECT_EQ(&form, ExportWizardDbTablesF);
        ++shown;
        return int(QDialog::Rejected);
    };
    ToolAction(w, "acExportDbTables")->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(prompter.Calls().empty());
}

TEST_F(MainWindowTest, ReportTemplatesCallTheJalaliFunctionsWhileTheWindowExists)
{
    // The text a one-object report prints for the object's text.
    const auto print = [](const QString &text) {
        Report report;
        ReportPage &page = report.addPage(QStringLiteral("Page1"));
        Band &band = page.addBand(BandType::ReportTitle, QStringLiteral("ReportTitle1"), 10);
        band.add<TextObject>(QStringLiteral("Memo1"), QRectF(0, 0, 100, 10))->text = text;
        report.prepare();
        return report.prepared().pageText(0);
    };
    const QString today = QStringLiteral("[TodayAsJalali()]");
    MakeWindow();
    QString printed;
    ASSERT_NO_THROW(printed = print(today));
    EXPECT_EQ(printed, TodayJalali(false));
    // Miladi2Jalali(0) prints a dash after the date Num2Jalali gives.
    EXPECT_EQ(print(QStringLiteral("[Num2Jalali('46000', True)] [Miladi2Jalali(0)]")), QStringLiteral("1404/09/18 -"));
    window.reset();
    // Once the window is destroyed, the same template throws ReportError.
    EXPECT_THROW(print(today), ReportError);
}

TEST_F(MainWindowTest, DisabledToolButtonsLookDisabled)
{
    // Black-and-white images keep their contrast in the style's own
    // disabled mode; a disabled button must read as disabled all the same.
    Grant(QStringLiteral("LogView"), 2);
    TfrmMain &w = LoggedInWindow();
    ASSERT_TRUE(w.Ribbon()->SelectTab(2));
    QCoreApplication::processEvents();
    for (QAction *action : w.ToolActions()) {
        SCOPED_TRACE(action->objectName().toStdString());
        const QList<QToolButton *> buttons = w.Ribbon()->findChildren<QToolButton *>();
        const auto button = std::find_if(buttons.begin(), buttons.end(),
                                         [action](QToolButton *b) { return b->defaultAction() == action; });
        ASSERT_NE(button, buttons.end());
        EXPECT_EQ((*button)->isEnabled(), action->isEnabled());
        // Compares the darkest ink measured on each button: enabled buttons must go below 80, and
        // disabled ones must stay above 150.
        const int darkest = test::DarkestInk(**button);
        if (action->isEnabled())
            EXPECT_LT(darkest, 80);
        else
            EXPECT_GT(darkest, 150);
    }
    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("main_window_tools_few_rights")).isEmpty());
}

} // namespace

TEST_F(MainWindowTest, ACodePageFreedWhilePendingMessagesRunIsNotTouchedAfterwards)
{
    // While the new code page's pending messages run, the user closes the
    // window or picks another tool: the code page is freed before its code
    // type is set, which must then reach no page at all.
    struct Case {
        const char *what;
        std::function<void(TfrmMain &)> meanwhile;
        const char *pageAfter; // empty: no tool page
    };
    const Case cases[] = {
        {"close", [](TfrmMain &w) { w.close(); }, ""},
        {"event log", [](TfrmMain &w) { ToolAction(w, "acLogView")->trigger(); }, "frmLogView"},
    };
    GrantAllTools();
    for (const Case &c : cases) {
        TfrmMain &w = LoggedInWindow();
        ASSERT_TRUE(w.Ribbon()->SelectTab(2));
        // The queued call runs only once pending events are pumped. That happens while the code
        // page is being built, after it exists but before its code type is set.
        QMetaObject::invokeMethod(
            &w, [&w, &c] { c.meanwhile(w); }, Qt::QueuedConnection);
        ToolAction(w, "acAccountManagement")->trigger();
        if (*c.pageAfter) {
            ASSERT_NE(w.ToolPage(), nullptr) << c.what;
            EXPECT_EQ(w.ToolPage()->objectName(), QString::fromLatin1(c.pageAfter)) << c.what;
            // The code type must not reach the log page that replaced the freed code page.
            EXPECT_FALSE(w.ToolPage()->property("CodeTypeID").isValid()) << c.what;
        } else {
            EXPECT_EQ(w.ToolPage(), nullptr) << c.what;
        }
        EXPECT_TRUE(prompter.Calls().empty()) << c.what;
    }
}

namespace {

// A code page that, like the tree's building, lets pending messages run while
// its code type is set and then goes on with its own fields.
class PumpingCodePage : public TfrmTool {
    Q_OBJECT
    Q_PROPERTY(int CodeTypeID READ CodeTypeID WRITE SetCodeTypeID)
public:
    // Named frmCodeManagement like the real page. The window writes its code type through the
    // CodeTypeID property.
    explicit PumpingCodePage(QWidget *owner) : TfrmTool(owner) { setObjectName(QStringLiteral("frmCodeManagement")); }
    int CodeTypeID() const { return FCodeTypeID; }
    // Marks the code type -1 while working and queues Meanwhile so it runs inside
    // RunPendingMessages. It then writes its own fields, so the object must still exist when the
    // pump returns.
    void SetCodeTypeID(int Value)
    {
        FCodeTypeID = -1;
        if (Meanwhile)
            QMetaObject::invokeMethod(this, Meanwhile, Qt::QueuedConnection);
        const bool open = RunPendingMessages();
        FCodeTypeID = Value;
        FStillOpen = open;
        FBuilt.append(Value);
    }
    std::function<void()> Meanwhile;

private:
    int FCodeTypeID = 0;
    QList<int> FBuilt;
    bool FStillOpen = true;
};

} // namespace

TEST_F(MainWindowTest, AToolPageFreedWhileItLetsMessagesRunOutlivesItsOwnWork)
{
    // Another tool action, or closing the window, while the code page is
    // still working through pending messages: the page is released, and it
    // is freed only once its work has returned.
    struct Case {
        const char *what;
        std::function<void(TfrmMain &)> meanwhile;
    };
    const Case cases[] = {
        {"event log", [](TfrmMain &w) { w.acLogViewExecute(); }},
        {"another code type", [](TfrmMain &w) { w.acUnitManagementExecute(); }},
        {"close", [](TfrmMain &w) { w.close(); }},
    };
    GrantAllTools();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TfrmMain &w = MakeWindow();
        QPointer<PumpingCodePage> first;
        // Only the first code page is a PumpingCodePage. Every later page, including one for a
        // second code type, is a placeholder, so only the first page pumps.
        w.ToolPageFactory = [&](TToolPage page, QWidget *owner) -> TfrmTool * {
            if (page != TToolPage::CodeManagement || first)
                return new TfrmToolPlaceholder(page, owner);
            first = new PumpingCodePage(owner);
            first->Meanwhile = [&w, &c] { c.meanwhile(w); };
            return first;
        };
        w.LoadPlugins();
        w.show();
        ASSERT_TRUE(w.Ribbon()->SelectTab(2));
        w.acAccountManagementExecute();
        // Meanwhile replaced the page. The first page is deleted only when deferred deletes are
        // sent, after its SetCodeTypeID has returned.
        EXPECT_NE(w.ToolPage(), first.data());
        FreeReleasedPages();
        EXPECT_TRUE(first.isNull());
        EXPECT_TRUE(prompter.Calls().empty());
    }
}

TEST_F(MainWindowTest, AnotherToolChosenWhileACodeTreeIsBuiltFreesNothingUnderIt)
{
    GrantAllTools();
    TfrmMain &w = LoggedInWindow();
    ASSERT_TRUE(w.Ribbon()->SelectTab(2));
    // The user picks the event log while the codes are read; it runs while
    // the tree is being built.
    const auto coding = server->methods[QStringLiteral("GetCoding")];
    // Wraps the original GetCoding handler so its reply is unchanged. It also queues the log view
    // action, which runs while the tree is built from that reply.
    server->methods[QStringLiteral("GetCoding")] = [&](const rpc::RpcJson &params) {
        QMetaObject::invokeMethod(
            &w, [&w] { ToolAction(w, "acLogView")->trigger(); }, Qt::QueuedConnection);
        return coding(params);
    };
    ToolAction(w, "acAccountManagement")->trigger();
    ASSERT_NE(w.ToolPage(), nullptr);
    EXPECT_EQ(w.ToolPage()->objectName(), QStringLiteral("frmLogView"));
    // The code page still exists but is closed. It is freed only when the deferred deletes are
    // sent.
    QPointer<TfrmCodeManagement> codes = w.findChild<TfrmCodeManagement *>();
    ASSERT_FALSE(codes.isNull());
    EXPECT_FALSE(codes->IsOpen());
    FreeReleasedPages();
    EXPECT_TRUE(codes.isNull());
    EXPECT_TRUE(prompter.Calls().empty());
}

#include "MainWindowTest.moc"
