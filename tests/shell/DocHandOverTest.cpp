// The main window and a document plug-in: the page's item permissions and
// the code-field provider before the run, the hand-over after it with the
// form installed in the document page (whose tab stays hidden), the
// connection closed however the hand-over ends, and nothing taken from the
// package left once it goes.

#include "ShellFixture.h"
#include "documents/ClientDataSources.h"
#include "documents/DocFilterU.h"
#include "documents/DocFrameU.h"
#include "documents/DocListU.h"
#include "documents/DocManagers.h"
#include "documents/DocViewFrameU.h"
#include "reports/RepPreviewFrameU.h"

#include <QBuffer>
#include <QImage>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

// Sets up the fixture with the docrecorder and reprecorder packages and rights for the DocRecorder
// plug-in and its page items. It also sets client settings whose title, attachment limit and logo
// the tests read back, and fixed replies for the two document-manager calls.
class DocHandOverTest : public test::ShellFixture {
protected:
    DocHandOverTest()
    {
        // The recorder packages and the tests share two dynamic properties on the application
        // owner: recorder.calls holds the list that Calls() reads back, and recorder.fail holds
        // the name of the call a test wants to fail. Both are cleared here so a test starts with
        // neither set.
        Owner()->setProperty("recorder.calls", QVariant());
        Owner()->setProperty("recorder.fail", QVariant());
        AddPackage(test::FixturePackage(HARKEL_SHELL_PACKAGES, "docrecorder"));
        AddPackage(test::FixturePackage(HARKEL_SHELL_PACKAGES, "reprecorder"));
        const QString doc = QStringLiteral("DocRecorder");
        Grant(doc, 2);
        // Save is never granted, so the first test can see it refused alongside Delete, which is
        // granted only at level 1.
        for (const char *item : {"NewDoc", "TempSave", "Print", "AttachSave"})
            Grant(doc, 2, QString::fromLatin1(item));
        Grant(doc, 1, QStringLiteral("Delete")); // shown, not usable
        Grant(QStringLiteral("RepRecorder"), 2);
        TClientSetting &s = *dm->ClientSettings;
        s.SetOrganizationTitle(QStringLiteral("شرکت آزمایشی"));
        s.SetMaxDocAttachSize(250);
        // The logo is a 40x20 image saved as PNG bytes. The first test checks that the handed-over
        // form gets a picture of exactly this size.
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        logo.save(&png, "PNG");
        s.SetOrganizationLogo(png.data());
        // What the document manager asks when the form arrives and leaves.
        server->methods[QStringLiteral("GetEdgyDocID")] = [](const rpc::RpcJson &) {
            return test::Reply(-1, rpc::RpcJson::array({""}));
        };
        server->methods[QStringLiteral("UnLockDoc")] = [](const rpc::RpcJson &) { return test::Reply(true); };
    }
    // The owner is reached through the global plug-in manager rather than through the fixture.
    // Clearing the properties again keeps this test's recorded calls and failure name out of
    // whatever runs next.
    ~DocHandOverTest() override
    {
        Owner()->setProperty("recorder.calls", QVariant());
        Owner()->setProperty("recorder.fail", QVariant());
    }

    static QObject *Owner() { return PluginManager->ApplicationOwner(); }
    // An unset property is an invalid QVariant, which converts to an empty list, so Calls() is
    // empty before any recording.
    static QStringList Calls() { return Owner()->property("recorder.calls").toStringList(); }

    // Triggers the first plug-in action whose PlugInName matches. If none matches, the test is
    // marked failed but goes on, so later expectations still report what happened.
    void Run(const char *plugInName)
    {
        for (QAction *a : window->findChildren<QAction *>()) {
            if (auto *p = qobject_cast<TPlugInAction *>(a); p && p->PlugInName == QLatin1String(plugInName)) {
                p->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no action of " << plugInName;
    }
};

TEST_F(DocHandOverTest, TheFormReachesThePageAfterTheRunAndTheConnectionIsClosed)
{
    TfrmMain &w = LoggedInWindow();
    TfrmDocView *page = w.DocView();
    EXPECT_TRUE(page->DocAttachSupported());
    EXPECT_EQ(page->MaxDocAttachSize(), 250);
    EXPECT_EQ(page->DataSource(), static_cast<TDataSource *>(w.DocDataSource()));
    Run("DocRecorder");

    // The list pins the order of the hand-over. The lists provider is set before Exec; the code,
    // data set, coding provider and lists provider follow; then the form is fetched, and the logo
    // and organization title are handed to it.
    EXPECT_EQ(Calls(),
              (QStringList{QStringLiteral("SetListsDefProvider(set)"), QStringLiteral("Exec"),
                           QStringLiteral("SetDocCode(Recorder)"), QStringLiteral("SetDocDataSet(cdsDoc)"),
                           QStringLiteral("SetCodingProvider(set)"), QStringLiteral("SetListsDefProvider(set)"),
                           QStringLiteral("GetDocForm"), QStringLiteral("GetLogoPicture"),
                           QStringLiteral("SetOrganizationTitle(شرکت آزمایشی)")}));
    EXPECT_TRUE(prompter.Calls().empty()) << prompter.Messages().join(u'\n').toStdString();
    ASSERT_NE(page->frmDoc(), nullptr);
    EXPECT_EQ(page->frmDoc()->objectName(), QStringLiteral("RecorderForm"));
    EXPECT_EQ(page->frmDoc()->OrganizationLogo().size(), QSize(40, 20));
    // Serial id 0 means no document has been loaded into the handed-over form yet.
    EXPECT_EQ(page->DocManager().GetCurrentDocSerialID(), 0);
    // The page's items follow the plug-in's rights.
    EXPECT_TRUE(page->GetItemPermission(QStringLiteral("NewDoc")));
    EXPECT_TRUE(page->GetItemPermission(QStringLiteral("AttachSave")));
    EXPECT_FALSE(page->GetItemPermission(QStringLiteral("Delete")));
    EXPECT_FALSE(page->GetItemPermission(QStringLiteral("Save")));
    EXPECT_TRUE(page->aTempSave->isEnabled());
    EXPECT_FALSE(page->aSave->isEnabled());
    // The documents tab stays hidden behind the reports.
    EXPECT_NE(w.PageControl()->currentWidget(), page->parentWidget());
    // The connection used for the run and the hand-over is closed again once it ends.
    EXPECT_FALSE(server->open);

    // A second click on the plug-in whose form the page holds does nothing,
    // not even a server call.
    const int logins = server->CallCount(QStringLiteral("ReLogin"));
    Run("DocRecorder");
    EXPECT_EQ(server->CallCount(QStringLiteral("ReLogin")), logins);
    EXPECT_EQ(Calls().size(), 9);
}

TEST_F(DocHandOverTest, AFailureStatusStopsTheHandOverButTheConnectionIsClosed)
{
    // Each case makes the recorder fail one call. The cases show how far the hand-over gets:
    // failing the first provider setter stops before Exec, failing up to GetDocForm leaves no
    // form, and failing GetLogoPicture comes after the form is installed.
    struct Case {
        const char *failing;
        bool ran;           // Exec ran
        bool formInstalled; // the page holds the form
    };
    const Case cases[] = {
        {"SetListsDefProvider", false, false},
        {"SetCodingProvider", true, false},
        {"GetDocForm", true, false},
        {"GetLogoPicture", true, true},
    };
    TfrmMain &w = LoggedInWindow();
    for (const Case &c : cases) {
        Owner()->setProperty("recorder.calls", QVariant());
        Owner()->setProperty("recorder.fail", QString::fromLatin1(c.failing));
        // Each round starts with the page closed and no package loaded, so a form or call list
        // left from the previous case cannot count.
        w.DocView()->Close();
        PluginManager->UnLoad();
        // One OK answer is queued for the single error box each failure must raise; its message
        // must name the failing call.
        prompter.Answer(mrOk);
        Run("DocRecorder");
        EXPECT_EQ(Calls().contains(QStringLiteral("Exec")), c.ran) << c.failing;
        EXPECT_EQ(w.DocView()->frmDoc() != nullptr, c.formInstalled) << c.failing;
        ASSERT_EQ(prompter.Calls().size(), 1u) << c.failing;
        EXPECT_TRUE(prompter.Calls()[0].message.contains(QString::fromLatin1(c.failing))) << c.failing;
        EXPECT_FALSE(server->open) << c.failing;
        // Replacing the prompter empties its recorded calls and answers for the next case.
        prompter = test::FakePrompter();
    }
}

TEST_F(DocHandOverTest, NothingTakenFromThePackageOutlivesIt)
{
    TfrmMain &w = LoggedInWindow();
    Run("DocRecorder");
    TfrmDocView *page = w.DocView();
    ASSERT_NE(page->frmDoc(), nullptr);
    // The list's filter copy is made from the package's class.
    TDocFilterF *filter = page->DocList()->DocFilter();
    // CreateFilter4 builds a second form from the package's class for the list's filter. Both
    // forms are watched through QPointer, which turns null when its object is destroyed.
    filter->CreateFilter4(page->frmDoc());
    const QPointer<TfrmDoc> copy = filter->frmDoc();
    ASSERT_NE(copy, nullptr);
    const QPointer<TfrmDoc> form = page->frmDoc();
    // Unloading must destroy both forms and clear the references held by the page and by its
    // document manager.
    PluginManager->UnLoad();
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(page->frmDoc(), nullptr);
    EXPECT_EQ(page->DocManager().frmDoc(), nullptr);
    EXPECT_EQ(form, nullptr);
}

TEST_F(DocHandOverTest, AnotherPlugInRunsOnlyWhenThePageLetsItsDocumentGo)
{
    TfrmMain &w = LoggedInWindow();
    Run("DocRecorder");
    TfrmDocView *page = w.DocView();
    ASSERT_NE(page->frmDoc(), nullptr);
    // The user keeps a changed document (the recorder's form has no fields,
    // so the manager's question is answered here).
    page->DocManager().BeforeDocChange = [](TDocManager *, bool, bool &Allowed) { Allowed = false; };
    Owner()->setProperty("recorder.calls", QVariant());
    Run("RepRecorder");
    // BeginSetup(0) is the entry the report recorder leaves when it actually runs.
    EXPECT_FALSE(Calls().contains(QStringLiteral("BeginSetup(0)")));
    EXPECT_NE(page->frmDoc(), nullptr);
    page->DocManager().BeforeDocChange = [](TDocManager *, bool, bool &Allowed) { Allowed = true; };
    Run("RepRecorder");
    EXPECT_TRUE(Calls().contains(QStringLiteral("BeginSetup(0)")));
    EXPECT_EQ(page->frmDoc(), nullptr);
}

TEST_F(DocHandOverTest, TheDocumentsTabInFrontIsLeftOnlyWhenThePageAgrees)
{
    TfrmMain &w = LoggedInWindow();
    Run("DocRecorder");
    TfrmDocView *page = w.DocView();
    // The test-plan runner brings the documents forward by calling the tab
    // change itself.
    bool allow = true;
    // The arguments 0 and 1 put the documents page in front, as the assertion below confirms.
    w.Ribbon1TabChange(0, 1, allow);
    ASSERT_TRUE(allow);
    ASSERT_EQ(w.PageControl()->currentWidget(), page->parentWidget());
    bool keep = true;
    // keep is captured by reference so one handler serves both halves. While it is true, the page
    // refuses to let its document go, so both the tab change and the window's close query are
    // refused.
    page->DocManager().BeforeDocChange = [&keep](TDocManager *, bool, bool &Allowed) { Allowed = !keep; };
    w.Ribbon1TabChange(1, 0, allow);
    EXPECT_FALSE(allow);
    EXPECT_EQ(w.PageControl()->currentWidget(), page->parentWidget());
    EXPECT_FALSE(w.FormCloseQuery());
    EXPECT_NE(page->frmDoc(), nullptr);
    keep = false;
    allow = true;
    // Once keep is false, the close query agrees. The form is checked as gone only after the tab
    // change that follows.
    EXPECT_TRUE(w.FormCloseQuery());
    w.Ribbon1TabChange(1, 0, allow);
    EXPECT_TRUE(allow);
    EXPECT_NE(w.PageControl()->currentWidget(), page->parentWidget());
    EXPECT_EQ(page->frmDoc(), nullptr);
}

TEST_F(DocHandOverTest, ThePagesDataSourceComesWithADataModuleMadeAfterTheWindow)
{
    // The program makes the window first, then the data module.
    TdmMain *module = dmMain;
    // Clearing dmMain builds the window with no data module, so the page starts with no data
    // source.
    dmMain = nullptr;
    window = std::make_unique<TfrmMain>();
    window->PlugInFolder = reps.path();
    EXPECT_EQ(window->DocView()->DataSource(), nullptr);
    // Restoring the module before LoadPlugins must be enough for the page to receive the window's
    // document data source and for a document run to prompt nothing.
    dmMain = module;
    window->LoadPlugins();
    window->show();
    ASSERT_NE(window->DocDataSource(), nullptr);
    EXPECT_EQ(window->DocView()->DataSource(), static_cast<TDataSource *>(window->DocDataSource()));
    Run("DocRecorder");
    EXPECT_TRUE(prompter.Calls().empty()) << prompter.Messages().join(u'\n').toStdString();
    EXPECT_NE(window->DocView()->frmDoc(), nullptr);
}

} // namespace
