// The start page against a real ztserver: profiles, admission check,
// connection parameters, login, client settings, cancel, and the automatic
// update from a folder, with every box answered through the fake prompter.

#include "ServerFixture.h"

#include "Database.h"
#include "FakePrompter.h"
#include "Screenshot.h"
#include "admin/AddCodingItemU.h"
#include "admin/AddRole_UserU.h"
#include "admin/ChangePasswordU.h"
#include "admin/ExportDbTablesWizardU.h"
#include "core/dmMain.h"
#include "dmMainFixture.h"
#include "documents/ExportDM.h"
#include "documents/ExportWizardU.h"
#include "rpc/RpcErrors.h"
#include "shell/uStartPage.h"
#include "webupdate/WebUpdate.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::server::Database;
using harkel::test::FakePrompter;

namespace {

// The long-lived dialogs the page made; no main window owns them here.
void FreeSecondaryForms()
{
    // Deletes the start page's global dialogs and export module; deleting a null pointer does
    // nothing, so this also holds when a test never reached the step that makes them.
    delete frmAddCodingItem;
    delete frmAddRole_User;
    delete frmChangePassword;
    delete ExportWizardF;
    delete ExportWizardDbTablesF;
    delete dmExport;
}

// Joins the parts of a combined error message, as in the expected texts below: the failing call's
// own text, this separator, then the box's text with its code in brackets.
const QString kSep = QStringLiteral("\n\r");
const QString kNoConnection = QStringLiteral("ارتباط با سرور برقرار نشد!");
const QString kEmptyDestination = QStringLiteral("نام مقصد خالی است. لطفا نام مقصد مورد نظر را وارد نمایید.");

// Builds the log text a test expects, one entry per line joined with a bare newline, to compare
// with the log's plain text.
QString Lines(std::initializer_list<const char *> lines)
{
    QStringList out;
    for (const char *line : lines)
        out << QString::fromUtf8(line);
    return out.join(QLatin1Char('\n'));
}

// Records what the log showed each time it was painted, and whether the
// page itself was.
class PaintRecorder : public QObject {
public:
    // Watches both the page and the log's viewport, because a scroll area paints its text on the
    // viewport, not on the edit itself.
    explicit PaintRecorder(TfrmStartPage &page) : m_page(page)
    {
        page.installEventFilter(this);
        page.mmoMess->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (watched == &m_page)
                pagePainted = true;
            else
                logs << m_page.mmoMess->toPlainText();
        }
        // Returning false lets every event, paints included, go on to its widget unchanged.
        return false;
    }
    bool pagePainted = false;
    QStringList logs;

private:
    TfrmStartPage &m_page;
};

// A start page with one profile, on a scripted server whose admission check
// notes what had been drawn when it was asked, and fails.
class StartPageDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString settings = dir.filePath(QStringLiteral("fenwa.dat"));
        {
            TSysInfo info(settings);
            ASSERT_TRUE(test::SaveTestProfile(info, QStringLiteral("Office"), 5010));
        }
        auto connection = std::make_unique<test::FakeServer>();
        server = connection.get();
        dm = std::make_unique<TdmMain>(std::move(connection), settings);
        // Queued before the page exists because the failing check below raises its error box
        // during the page's own start.
        prompter.Answer(mrOk); // the error box of the failed check
        page = std::make_unique<TfrmStartPage>(dm.get());
        painted = std::make_unique<PaintRecorder>(*page);
        // Runs when the page asks for admission: it stores whether the page and its log had been
        // painted by then, then throws so the check fails.
        server->methods[QStringLiteral("CanUseZTServer")] = [this](const test::RpcJson &) -> test::RpcJson {
            pageDrawn = painted->pagePainted;
            logDrawn = painted->logs.isEmpty() ? QString() : painted->logs.last();
            throw rpc::RpcServerError(rpc::ErrorCode::ServerError, QStringLiteral("not now"));
        };
    }

    void TearDown() override { FreeSecondaryForms(); }

    // Polls until the fake server has recorded any call; false means the page never asked within
    // the given milliseconds.
    bool waitForTheCheck(int ms)
    {
        return QTest::qWaitFor([this] { return !server->calls.isEmpty(); }, ms);
    }

    test::TempDir dir;
    test::FakeServer *server = nullptr;
    std::unique_ptr<TdmMain> dm;
    FakePrompter prompter;
    ScopedPrompter scoped{prompter};
    std::unique_ptr<TfrmStartPage> page;
    std::unique_ptr<PaintRecorder> painted;
    bool pageDrawn = false;
    QString logDrawn;
};

TEST_F(StartPageDrawing, ThePageAndItsLogAreDrawnBeforeTheServerIsAsked)
{
    // show() returns before the admission check starts, so an empty call list here shows the check
    // is deferred.
    page->show();
    // Nothing is asked of the server while the showing runs.
    EXPECT_TRUE(server->calls.isEmpty());
    ASSERT_TRUE(waitForTheCheck(5000));
    EXPECT_EQ(server->calls, QStringList{QStringLiteral("CanUseZTServer")});
    // The handler saw a painted page and a painted log holding both opening lines, so the drawing
    // came before the call.
    EXPECT_TRUE(pageDrawn);
    EXPECT_EQ(logDrawn, Lines({"انجام تنظیمات اولیه", "در حال ارتباط با سرور ..."}));
    EXPECT_TRUE(page->pnlConnectionParam->isVisible());
}

// The page is kept off screen, so no first paint comes; the start must still proceed after a
// bounded wait.
TEST_F(StartPageDrawing, TheStepsWaitForTheFirstDrawingAWhileAtMost)
{
    // A window the desktop has not shown yet.
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->show();
    // After 200 ms with no drawing the server has still not been asked, so the page waits some
    // time for a first paint.
    QTest::qWait(200);
    EXPECT_TRUE(server->calls.isEmpty());
    // Never shown, the page still goes on, a while later.
    EXPECT_TRUE(waitForTheCheck(10000));
}

class StartPage : public harkel::test::ServerFixture {
protected:
    void SetUp() override
    {
        // The base setup runs first because it provides m_dir and the server this fixture uses.
        ServerFixture::SetUp();
        settings = m_dir.filePath(QStringLiteral("fenwa.dat"));
        // Each keyboard layout the page selects is recorded in layouts; the hook set before is
        // kept and restored in TearDown.
        previousHook = SetKeyboardLayoutHook([this](const QString &id) { layouts << id; });
    }

    void TearDown() override
    {
        // The page goes first, then the dialogs it made, then the data module it was given, so
        // nothing outlives what it refers to.
        page.reset();
        FreeSecondaryForms();
        dm.reset();
        SetKeyboardLayoutHook(previousHook);
        // Releases the database connection that setAutoUpdate opened on this thread before the
        // server fixture is torn down.
        server->context().database.releaseThreadConnection();
        ServerFixture::TearDown();
    }

    // Each call opens the settings file and adds one profile; the default host password 7093 is
    // the one later tests expect to see in the password edit.
    void writeProfile(const QString &name, quint16 port, const QString &password = QStringLiteral("7093"))
    {
        TSysInfo info(settings);
        ASSERT_TRUE(test::SaveTestProfile(info, name, port, password)) << info.ErrorMessage().toStdString();
    }

    // Decrypts the settings file with the program's key, so a test can inspect exactly what the
    // page saved.
    KeyValueStore readSettings()
    {
        KeyValueStore store;
        TdmEncDec().DecryptMemIni(GetSettingsKey(), store, settings);
        return store;
    }

    void setAutoUpdate(const QString &text)
    {
        // Sets the auto_update text of the Demo system row in the server's database; the page
        // reads it during its start.
        QSqlQuery query(server->context().database.connection());
        query.prepare(QStringLiteral("UPDATE systems SET auto_update = ? WHERE name = 'Demo'"));
        query.addBindValue(text);
        ASSERT_TRUE(query.exec());
    }

    // Makes the data module and the page, shows it and lets the deferred
    // start run.
    void open()
    {
        // The data module gets no connection object here, unlike StartPageDrawing, which passes a
        // scripted one.
        dm = std::make_unique<TdmMain>(nullptr, settings);
        page = std::make_unique<TfrmStartPage>(dm.get());
        // Plug-in loading is replaced: it counts calls and adds one splash line, so a test can see
        // when it ran and whether the log was cleared first.
        page->Flow().LoadPlugins = [this] {
            ++pluginLoads;
            AddSplashMessage(QStringLiteral("بار گذاری افزونه تراز آزمایشی"));
        };
        // finished stays -1 until the dialog ends, then holds Accepted or Rejected.
        QObject::connect(page.get(), &QDialog::finished, [this](int result) { finished = result; });
        page->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    TStartPanel panel() const
    {
        // The four panels the page switches between, in the order used to report which is shown.
        const std::pair<TStartPanel, QFrame *> panels[] = {{TStartPanel::Splash, page->pnlSplash},
                                                           {TStartPanel::ConnectionParam, page->pnlConnectionParam},
                                                           {TStartPanel::Login, page->pnlLogin},
                                                           {TStartPanel::SysName, page->pnlSysName}};
        TStartPanel shown = TStartPanel::None;
        int count = 0;
        for (const auto &[kind, frame] : panels) {
            if (frame->isVisible()) {
                shown = kind;
                ++count;
            }
        }
        // A non-fatal check, so a second visible panel is reported while panel() still returns the
        // later one in table order.
        EXPECT_LE(count, 1) << "more than one panel shown";
        return shown;
    }

    void typeConnection(quint16 port, const QString &password)
    {
        // Fills the connection panel with the Demo system, the loopback host, the given port, the
        // ZTVer3 user and the given password.
        page->edtSysName->setText(QStringLiteral("Demo"));
        page->edtHostName->setText(QStringLiteral("127.0.0.1"));
        page->edtHostPort->setValue(port);
        page->edtHostUserName->setText(QStringLiteral("ZTVer3"));
        page->edtHostPassword->setText(password);
    }

    void login(const QString &password)
    {
        // Logs in as the server's admin user with the given password by clicking the login button.
        page->edtUserName->setText(Database::adminUserName());
        page->edtPassword->setText(password);
        page->btnLogin->click();
    }

    QString log() const { return page->mmoMess->toPlainText(); }

    // A port on which nothing listens.
    static quint16 closedPort()
    {
        // Port 0 lets the system choose a free port; the probe closes on return, so nothing
        // listens there afterwards.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    QString settings;
    FakePrompter prompter;
    ScopedPrompter scoped{prompter};
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TfrmStartPage> page;
    QStringList layouts;
    TKeyboardLayoutHook previousHook;
    int pluginLoads = 0;
    int finished = -1;
};

TEST_F(StartPage, OneProfileGoesStraightToTheLoginAndLogsIn)
{
    writeProfile(QStringLiteral("Office"), server->port());
    open();
    EXPECT_EQ(panel(), TStartPanel::Login);
    EXPECT_TRUE(prompter.Calls().empty());
    EXPECT_EQ(page->cbSections->currentText(), QStringLiteral("Office"));
    // With one profile the page selects one keyboard layout, exactly once.
    EXPECT_EQ(layouts, QStringList{QStringLiteral("00000429")});
    // The start page made the add-code, add-user and password dialogs, once.
    ASSERT_NE(frmAddCodingItem, nullptr);
    ASSERT_NE(frmAddRole_User, nullptr);
    ASSERT_NE(frmChangePassword, nullptr);
    const QList<QDialog *> dialogs{frmAddCodingItem, frmAddRole_User, frmChangePassword};
    // A second creation pass must keep the same dialog objects rather than make new ones.
    page->Flow().CreateSecondaryForms();
    EXPECT_EQ((QList<QDialog *>{frmAddCodingItem, frmAddRole_User, frmChangePassword}), dialogs);
    // The export module and both export wizards too, once.
    ASSERT_NE(dmExport, nullptr);
    ASSERT_NE(ExportWizardF, nullptr);
    ASSERT_NE(ExportWizardDbTablesF, nullptr);
    const QList<QObject *> exportForms{dmExport, ExportWizardF, ExportWizardDbTablesF};
    page->Flow().CreateSecondaryForms();
    EXPECT_EQ((QList<QObject *>{dmExport, ExportWizardF, ExportWizardDbTablesF}), exportForms);
    EXPECT_EQ(log(), Lines({"انجام تنظیمات اولیه", "در حال ارتباط با سرور ..."}));
    // Zero means no automatic update ran; the update tests below expect 1, 2 or 3 for their cases.
    EXPECT_EQ(page->FUpdateSuccess(), 0);

    // A wrong password: the error box, and the login panel stays.
    prompter.Answer(mrOk);
    login(QStringLiteral("wrong"));
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(prompter.Calls()[0].buttons, mbOKOnly);
    // The error box carries the server's code 13 in brackets after its text.
    EXPECT_EQ(prompter.Calls()[0].message, QStringLiteral("نام کاربری یا رمز عبور غیر معتبر است! (13)"));
    EXPECT_EQ(panel(), TStartPanel::Login);
    EXPECT_EQ(finished, -1);

    login(Database::demoPassword());
    // With the right password the dialog ends as accepted and plug-ins load exactly once.
    EXPECT_EQ(finished, QDialog::Accepted);
    EXPECT_EQ(pluginLoads, 1);
    // The log was cleared before the plug-ins were loaded.
    EXPECT_EQ(log(), QStringLiteral("بار گذاری افزونه تراز آزمایشی"));
    EXPECT_EQ(dm->UserName(), Database::adminUserName());
    EXPECT_EQ(dm->ClientSettings->OrganizationTitle(), QStringLiteral("شرکت نمونه"));
    // After a successful login the data module still reports not connected, while keeping the user
    // name and the organization title read from the client settings.
    EXPECT_FALSE(dm->Connected());
}

TEST_F(StartPage, TwoProfilesOfferTheChoiceAndATypedNewNameIsSavedAfterItsCheck)
{
    // Office points at a port nobody listens on, Branch at the real server, so only Branch could
    // connect.
    writeProfile(QStringLiteral("Office"), closedPort());
    writeProfile(QStringLiteral("Branch"), server->port());
    open();
    EXPECT_EQ(panel(), TStartPanel::SysName);
    EXPECT_EQ(page->cbSections->count(), 2);
    EXPECT_EQ(page->cbSections->itemText(1), QStringLiteral("Branch"));
    EXPECT_EQ(page->cbSections->currentText(), QStringLiteral("Office"));
    // The saved screenshot must not be empty.
    EXPECT_TRUE(harkel::test::SaveScreenshot(page.get(), QStringLiteral("start-page-destination")).size() > 0);

    // A new name: the defaults (localhost:501) do not reach the server.
    page->cbSections->setEditText(QStringLiteral("Home"));
    prompter.Answer(mrOk);
    // Home is unknown, so the page tries the default parameters, fails, and shows a box ending
    // with the no-connection text and code 100.
    page->btnContinue->click();
    EXPECT_EQ(panel(), TStartPanel::ConnectionParam);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_TRUE(prompter.Calls()[0].message.endsWith(kSep + kNoConnection + QStringLiteral(" (100)")))
        << prompter.Calls()[0].message.toStdString();
    EXPECT_EQ(page->edtHostName->text(), QStringLiteral("localhost"));
    EXPECT_EQ(page->edtHostPort->value(), 501);

    typeConnection(server->port(), QStringLiteral("typed"));
    // Applying the typed parameters saves Home after the existing profiles, with the typed port
    // and password.
    page->btnConnectionParamChange->click();
    EXPECT_EQ(panel(), TStartPanel::Login);
    const KeyValueStore store = readSettings();
    EXPECT_EQ(store.Sections(),
              (QStringList{QStringLiteral("Office"), QStringLiteral("Branch"), QStringLiteral("Home")}));
    EXPECT_EQ(store.ReadInteger(QStringLiteral("Home"), QStringLiteral("HostPort"), 0), server->port());
    EXPECT_EQ(store.ReadString(QStringLiteral("Home"), QStringLiteral("HostPass"), {}), QStringLiteral("typed"));
    // The file's password serves again.
    EXPECT_FALSE(dm->OnGetHostPassEvent());
}

TEST_F(StartPage, ADestinationNameIsTrimmedAndAnEmptyOneRefused)
{
    writeProfile(QStringLiteral("Office"), closedPort());
    writeProfile(QStringLiteral("Branch"), server->port());

    // An empty name is refused before anything is asked of a server.
    for (const char *typed : {"", "   ", "\t \t"}) {
        // Each pass opens a fresh page, and the page is reset at the end of the pass before open()
        // replaces the data module it points to.
        open();
        ASSERT_EQ(panel(), TStartPanel::SysName);
        page->cbSections->setEditText(QString::fromLatin1(typed));
        const size_t asked = prompter.Calls().size();
        prompter.Answer(mrOk);
        page->btnContinue->click();
        // Exactly one new box per blank name, whatever its whitespace.
        ASSERT_EQ(prompter.Calls().size(), asked + 1) << typed;
        EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtError);
        EXPECT_EQ(prompter.Calls().back().message, kEmptyDestination);
        EXPECT_EQ(panel(), TStartPanel::SysName);
        // The log never shows the connecting line, so no server was asked for a blank name.
        EXPECT_FALSE(log().contains(StartPageText::Connecting)) << typed;
        page.reset();
    }

    // Blanks around a known name: that profile.
    open();
    // Surrounding blanks are trimmed, so this selects Branch and reaches the login with no box.
    page->cbSections->setEditText(QStringLiteral("  Branch "));
    size_t asked = prompter.Calls().size();
    page->btnContinue->click();
    EXPECT_EQ(prompter.Calls().size(), asked) << prompter.Messages().join(u'|').toStdString();
    EXPECT_EQ(panel(), TStartPanel::Login);
    page.reset();

    // Blanks around a new name: saved under the name without them.
    open();
    // A new name with blanks; the one box expected below is the failed default connection, and the
    // profile is saved as Home.
    page->cbSections->setEditText(QStringLiteral(" Home  "));
    asked = prompter.Calls().size();
    prompter.Answer(mrOk); // the defaults do not reach the server
    page->btnContinue->click();
    ASSERT_EQ(panel(), TStartPanel::ConnectionParam);
    typeConnection(server->port(), QStringLiteral("7093"));
    page->btnConnectionParamChange->click();
    EXPECT_EQ(panel(), TStartPanel::Login);
    EXPECT_EQ(prompter.Calls().size(), asked + 1) << prompter.Messages().join(u'|').toStdString();
    EXPECT_EQ(readSettings().Sections(),
              (QStringList{QStringLiteral("Office"), QStringLiteral("Branch"), QStringLiteral("Home")}));
}

TEST_F(StartPage, NoProfileAsksForParametersAndSavesThemUnderDash)
{
    // With no settings file the page starts on the connection panel, with profile name "-" and
    // defaults localhost and 501.
    open();
    EXPECT_EQ(panel(), TStartPanel::ConnectionParam);
    EXPECT_EQ(page->cbSections->currentText(), QStringLiteral("-"));
    EXPECT_EQ(page->edtHostName->text(), QStringLiteral("localhost"));
    EXPECT_EQ(page->edtHostPort->value(), 501);
    typeConnection(server->port(), QStringLiteral("7093"));
    EXPECT_TRUE(harkel::test::SaveScreenshot(page.get(), QStringLiteral("start-page-connection")).size() > 0);

    // Enter moves on through the edits.
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->edtSysName->setFocus();
    // Return in each edit must move focus to the next one in this order, without leaving the
    // connection panel.
    for (QWidget *next : std::initializer_list<QWidget *>{page->edtHostName, page->edtHostPort, page->edtHostUserName,
                                                          page->edtHostPassword}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(next->hasFocus()) << next->objectName().toStdString();
    }
    EXPECT_EQ(panel(), TStartPanel::ConnectionParam);

    // Enter in the password edit applies.
    QTest::keyClick(page->edtHostPassword, Qt::Key_Return);
    EXPECT_EQ(panel(), TStartPanel::Login);
    EXPECT_TRUE(prompter.Calls().empty());
    EXPECT_EQ(readSettings().Sections(), QStringList{QStringLiteral("-")});
    // The saved "-" profile holds exactly these five keys, in this order.
    EXPECT_EQ(readSettings().Keys(QStringLiteral("-")),
              (QStringList{QStringLiteral("SysName"), QStringLiteral("HostName"), QStringLiteral("HostPort"),
                           QStringLiteral("HostUserName"), QStringLiteral("HostPass")}));
    EXPECT_TRUE(harkel::test::SaveScreenshot(page.get(), QStringLiteral("start-page-login")).size() > 0);
}

TEST_F(StartPage, AdmissionCodeShowsItsTextAndTheParameters)
{
    writeProfile(QStringLiteral("Office"), server->port());
    auto channel = connect();
    // The fault makes the admission check answer with code 13, so the page falls back to the
    // connection panel.
    setFault(*channel, QStringLiteral("CanUseZTServer=result:13"));
    prompter.Answer(mrOk);
    open();
    EXPECT_EQ(panel(), TStartPanel::ConnectionParam);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].message, QStringLiteral("نام کاربری یا رمز عبور غیر معتبر است! (13)"));
    EXPECT_EQ(prompter.Calls()[0].type, TMsgDlgType::mtError);
    // Filled from the profile, with the file's password.
    EXPECT_EQ(page->edtHostPort->value(), server->port());
    // The panel shows the profile's values, including the host password from the file.
    EXPECT_EQ(page->edtHostPassword->text(), QStringLiteral("7093"));
    EXPECT_EQ(log(), Lines({"انجام تنظیمات اولیه", "در حال ارتباط با سرور ..."}));
}

TEST_F(StartPage, AdmissionThatLosesTheConnectionShowsWhyAboveCode12)
{
    writeProfile(QStringLiteral("Office"), server->port());
    auto channel = connect();
    // A reply the client cannot read: the box shows the unreadable-reply text, the separator, then
    // the database-connection message with code 12.
    setFault(*channel, QStringLiteral("CanUseZTServer=malformed"));
    prompter.Answer(mrOk);
    open();
    EXPECT_EQ(panel(), TStartPanel::ConnectionParam);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].message,
              rpc::unreadableReplyText() + kSep +
                  QStringLiteral("ارتباط با بانک اطلاعاتی سیستم مالی مورد نظر برقرار نشد! (12)"));
}

TEST_F(StartPage, AfterAFailedCheckTheTypedPasswordIsUsedAndSaved)
{
    // The old password sits in a profile on a closed port, so the first check fails and the
    // connection panel opens.
    writeProfile(QStringLiteral("Office"), closedPort(), QStringLiteral("old"));
    prompter.Answer(mrOk);
    open();
    EXPECT_EQ(panel(), TStartPanel::ConnectionParam);
    EXPECT_EQ(page->edtHostPassword->text(), QStringLiteral("old"));

    page->edtHostPort->setValue(server->port());
    page->edtHostPassword->setText(QStringLiteral("typed"));
    // The data module reads the typed password from the edit at once, before anything is applied.
    EXPECT_EQ(dm->GetHostPass(), QStringLiteral("typed"));
    page->btnConnectionParamChange->click();
    EXPECT_EQ(panel(), TStartPanel::Login);
    EXPECT_EQ(readSettings().ReadString(QStringLiteral("Office"), QStringLiteral("HostPass"), {}),
              QStringLiteral("typed"));
    EXPECT_EQ(dm->GetHostPass(), QStringLiteral("typed"));
    // After applying, the typed password is saved under Office and the data module still returns
    // it.
    EXPECT_FALSE(dm->OnGetHostPassEvent());
}

TEST_F(StartPage, ACorruptSettingsFileIsReportedAndReplacedByTheNewProfile)
{
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Fills the settings file with bytes the page cannot read as settings.
    file.write(QByteArray(64, '\x5A'));
    file.close();
    prompter.Answer(mrOk);
    open();
    EXPECT_EQ(panel(), TStartPanel::ConnectionParam);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    // The page reports the unreadable file in one box and goes to the connection panel.
    EXPECT_TRUE(prompter.Calls()[0].message.startsWith(QStringLiteral("فایل تنظیمات برنامه خوانده نشد.")));

    typeConnection(server->port(), QStringLiteral("7093"));
    page->btnConnectionParamChange->click();
    EXPECT_EQ(panel(), TStartPanel::Login);
    EXPECT_EQ(readSettings().Sections(), QStringList{QStringLiteral("-")});
    // The unreadable file is kept aside as exactly one fenwa.dat.corrupt-* file, while the new
    // file holds only the "-" profile.
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("fenwa.dat.corrupt-*")}).size(), 1);
}

TEST_F(StartPage, AFailureOfTheClientSettingsKeepsTheLoginPanel)
{
    writeProfile(QStringLiteral("Office"), server->port());
    open();
    ASSERT_EQ(panel(), TStartPanel::Login);
    auto channel = connect();
    // The client-settings call answers false, so login shows its error box, keeps the login panel,
    // loads no plug-ins and does not end the dialog.
    setFault(*channel, QStringLiteral("GetClientSettingsStrFields=result:false"));
    prompter.Answer(mrOk);
    login(Database::demoPassword());
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].message, QStringLiteral("خطا در بار گذاری تنظیمات اولیه"));
    EXPECT_EQ(panel(), TStartPanel::Login);
    EXPECT_EQ(finished, -1);
    EXPECT_EQ(pluginLoads, 0);

    // A server call that raises is shown too, and the panel stays.
    setFault(*channel, QStringLiteral("GetClientSettingsStrFields=exception"));
    prompter.Answer(mrOk);
    login(Database::demoPassword());
    ASSERT_EQ(prompter.Calls().size(), 2u);
    EXPECT_EQ(panel(), TStartPanel::Login);
    EXPECT_EQ(finished, -1);
}

TEST_F(StartPage, CancelOnEveryPanelEndsWithoutTheMainWindow)
{
    // button is a pointer to a member of the page, so one loop can click a different cancel button
    // per case.
    struct Case {
        const char *name;
        int profiles;
        TStartPanel panel;
        QPushButton *TfrmStartPage::*button;
    };
    // The number of profiles picks the first panel: two give the name choice, none the parameters
    // and one the login.
    const Case cases[] = {
        {"choice", 2, TStartPanel::SysName, &TfrmStartPage::btnCancel2},
        {"parameters", 0, TStartPanel::ConnectionParam, &TfrmStartPage::btnCancel1},
        {"login", 1, TStartPanel::Login, &TfrmStartPage::btnCancel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no settings file, so only its own profiles exist.
        QFile::remove(settings);
        for (int i = 0; i < c.profiles; ++i)
            writeProfile(QStringLiteral("P%1").arg(i), server->port());
        finished = -1;
        open();
        ASSERT_EQ(panel(), c.panel);
        (page.get()->*c.button)->click();
        EXPECT_EQ(finished, QDialog::Rejected);
        EXPECT_EQ(pluginLoads, 0);
        // The page is destroyed before the data module it uses, as in TearDown.
        page.reset();
        dm.reset();
    }
}

// ---------------------------------------------------------------------------
// The automatic update from a folder.

class StartPageUpdate : public StartPage {
protected:
    void SetUp() override
    {
        StartPage::SetUp();
        // program/ stands in for the install folder and updates/files holds the files the control
        // file names.
        QDir(m_dir.path()).mkpath(QStringLiteral("program/Reps"));
        QDir(m_dir.path()).mkpath(QStringLiteral("updates/files"));
        programDir = m_dir.filePath(QStringLiteral("program"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(HARKEL_TEST_PACKAGES "/good.ZTRep"),
                                programDir + QStringLiteral("/Reps/good.ZTRep")));
        QFile second(QStringLiteral(HARKEL_TEST_PACKAGES "/second.ZTRep"));
        ASSERT_TRUE(second.open(QIODevice::ReadOnly));
        // The second package's bytes serve as the newer version of good.ZTRep.
        newPackage = second.readAll();
        writeProfile(QStringLiteral("Office"), server->port());
    }

    // Opens the page with its update component pointed at the program folder.
    void openWithSettings(const QString &autoUpdate)
    {
        // Stored before the data module is made, so the page reads this text at its start.
        setAutoUpdate(autoUpdate);
        dm = std::make_unique<TdmMain>(nullptr, settings);
        page = std::make_unique<TfrmStartPage>(dm.get());
        page->Flow().WebUpdate1().ProgramFolder = programDir;
        // Restart does nothing here, so the process under test is not restarted after an update.
        page->Flow().WebUpdate1().Restart = [] {};
        page->Flow().LoadPlugins = [this] { ++pluginLoads; };
        QObject::connect(page.get(), &QDialog::finished, [this](int result) { finished = result; });
        page->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void openWithUpdate(const QByteArray &control)
    {
        // Writes the control file under updates/; its sections name their files relative to it, as
        // files/..., and Type=0 points at it by plain path.
        const QString controlFile = m_dir.writeFile(QStringLiteral("updates/update.ini"), control);
        openWithSettings(QStringLiteral("DoAutoUpdate=True\r\nType=0\r\nURL=") + controlFile);
    }

    QByteArray programFile(const QString &name) { return m_dir.readFile(QStringLiteral("program/") + name); }

    QString programDir;
    QByteArray newPackage;
};

TEST_F(StartPageUpdate, ReplacesAnOlderPackageAndLogsEachStep)
{
    m_dir.writeFile(QStringLiteral("updates/files/good.ZTRep"), newPackage);
    // Versions 10, 11 and 13 of the numbered library are present; the control file offers version
    // 12.
    for (const char *name : {"libpart10.so", "libpart11.so", "libpart13.so"})
        m_dir.writeFile(QStringLiteral("program/") + QString::fromLatin1(name), "old");
    m_dir.writeFile(QStringLiteral("updates/files/libpart12.so"), "twelve");
    // Two answers: the restart notice first, then the success box.
    prompter.Answer(mrOk).Answer(mrOk); // the restart notice, then the success box
    openWithUpdate("[report]\nLocal=Reps/good.ZTRep\nVersion=1.3.0\nURL=files/good.ZTRep\n"
                   "Description=گزارش تراز\n"
                   "[doc]\nLocal=Docs/sanad.ZTDoc\nVersion=9\nURL=files/sanad.ZTDoc\n"
                   "[part]\nLocal=libpart\nVersion=VersionOnName:12\nURL=files/libpart12.so\n"
                   "Target=libpart12.so\nDescription=کتابخانه\n");
    EXPECT_EQ(panel(), TStartPanel::Login);
    // Two means the update succeeded; the [doc] section adds neither a log line nor a box.
    EXPECT_EQ(page->FUpdateSuccess(), 2);
    EXPECT_EQ(programFile(QStringLiteral("Reps/good.ZTRep")), newPackage);
    EXPECT_EQ(programFile(QStringLiteral("libpart12.so")), "twelve");
    // The older versioned packages went once the update succeeded.
    EXPECT_EQ(QDir(programDir).entryList({QStringLiteral("libpart*")}, QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("libpart12.so"), QStringLiteral("libpart13.so")}));

    // Each update line wraps its file path in the Unicode left-to-right isolate marks U+2066 and
    // U+2069, so the path keeps its order inside the right-to-left text.
    EXPECT_EQ(log(), QStringList({QStringLiteral("انجام تنظیمات اولیه"), QStringLiteral("در حال ارتباط با سرور ..."),
                                  QStringLiteral("در حال ارتباط با سرور به روز رسانی ..."),
                                  QStringLiteral("به روز رسانی گزارش تراز (\u2066files/good.ZTRep\u2069) انجام شد."),
                                  QStringLiteral("به روز رسانی کتابخانه (\u2066files/libpart12.so\u2069) انجام شد."),
                                  QStringLiteral("به روز رسانی با موفقیت پایان یافت.")})
                         .join(QLatin1Char('\n')));
    ASSERT_EQ(prompter.Calls().size(), 2u);
    EXPECT_EQ(prompter.Calls()[0].message,
              QStringLiteral("به روز رسانی نرم افزار انجام شد. برای تکمیل عملیات لازم است نرم افزار بسته و دوباره "
                             "اجرا شود."));
    EXPECT_EQ(prompter.Calls()[1].message, QStringLiteral("عملیات به روز رسانی با موفقیت به انجام رسید."));
    EXPECT_EQ(prompter.Calls()[1].type, TMsgDlgType::mtInformation);
    EXPECT_TRUE(harkel::test::SaveScreenshot(page.get(), QStringLiteral("start-page-after-update")).size() > 0);
    // The log lives on the splash panel, so the panels are swapped to capture it.
    page->pnlLogin->hide();
    page->pnlSplash->show();
    EXPECT_TRUE(harkel::test::SaveScreenshot(page.get(), QStringLiteral("start-page-log")).size() > 0);
}

TEST_F(StartPageUpdate, AFailedDownloadKeepsTheOlderPackagesAndAsks)
{
    for (const char *name : {"libpart10.so", "libpart11.so"})
        m_dir.writeFile(QStringLiteral("program/") + QString::fromLatin1(name), "old");
    // The file is missing on the update server.
    prompter.Answer(mrNo).Answer(mrOk);
    openWithUpdate("[part]\nLocal=libpart\nVersion=VersionOnName:12\nURL=files/libpart12.so\n"
                   "Target=libpart12.so\nDescription=کتابخانه\n");
    // One means a failed download, with the user asked whether to go on.
    EXPECT_EQ(page->FUpdateSuccess(), 1);
    EXPECT_EQ(finished, QDialog::Rejected);
    ASSERT_EQ(prompter.Calls().size(), 2u);
    EXPECT_EQ(prompter.Calls()[0].message, QStringLiteral("عملیات به روز رسانی ناموفق بود آیا ادامه می دهید؟"));
    EXPECT_EQ(prompter.Calls()[0].type, TMsgDlgType::mtWarning);
    EXPECT_EQ(prompter.Calls()[0].buttons, mbYesNo);
    EXPECT_EQ(prompter.Calls()[1].message, QStringLiteral("خطای به روز رسانی خودکار"));
    // A failed download keeps the older library versions in place.
    EXPECT_EQ(QDir(programDir).entryList({QStringLiteral("libpart*")}, QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("libpart10.so"), QStringLiteral("libpart11.so")}));
    // The in-progress line for the library was logged before the download failed.
    EXPECT_TRUE(log().contains(QStringLiteral("به روز رسانی کتابخانه (\u2066files/libpart12.so\u2069) ...")));
}

TEST_F(StartPageUpdate, AnUnreadableControlFileCountsAsFailedAndYesGoesOn)
{
    // Yes to the continue question lets the start go on to the login.
    prompter.Answer(mrYes);
    // A control file that does not exist, with lowercase true and bare newlines in the settings
    // text.
    openWithSettings(QStringLiteral("DoAutoUpdate=true\nType=0\nURL=") + m_dir.filePath(QStringLiteral("missing.ini")));
    // Three means the control file itself could not be fetched.
    EXPECT_EQ(page->FUpdateSuccess(), 3);
    EXPECT_EQ(panel(), TStartPanel::Login);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].message, QStringLiteral("عملیات به روز رسانی ناموفق بود آیا ادامه می دهید؟"));
    EXPECT_TRUE(log().contains(QStringLiteral("فایل کنترل به روز رسانی دریافت نشد"))) << log().toStdString();
}

TEST_F(StartPageUpdate, DoAutoUpdateFalseRunsNothing)
{
    m_dir.writeFile(QStringLiteral("updates/update.ini"), "[report]\nLocal=Reps/good.ZTRep\nVersion=9\nURL=x\n");
    // DoAutoUpdate=false skips the update even though a control file exists at the given path.
    openWithSettings(QStringLiteral("DoAutoUpdate=false\nType=0\nURL=") +
                     m_dir.filePath(QStringLiteral("updates/update.ini")));
    EXPECT_EQ(panel(), TStartPanel::Login);
    EXPECT_EQ(page->FUpdateSuccess(), 0);
    EXPECT_EQ(log(), Lines({"انجام تنظیمات اولیه", "در حال ارتباط با سرور ..."}));
    // The installed package keeps the size of the original fixture, so it was not replaced.
    EXPECT_EQ(programFile(QStringLiteral("Reps/good.ZTRep")).size(),
              QFileInfo(QStringLiteral(HARKEL_TEST_PACKAGES "/good.ZTRep")).size());
}

} // namespace
