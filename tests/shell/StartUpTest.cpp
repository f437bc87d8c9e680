// The program's start-up as main runs it, against a real ztserver with the
// demo data: the main window, the data module and the about box, the start
// page logging a demo user in through its login panel, and the main window
// that follows, with the ribbon and the tool actions the user's rights allow.

#include "ServerFixture.h"

#include "ButtonInk.h"
#include "Database.h"
#include "FakePrompter.h"
#include "OrvelAFStandardLookup.h"
#include "Program.h"
#include "Screenshot.h"
#include "SideDb.h"
#include "TypeText.h"
#include "admin/AddCodingItemU.h"
#include "admin/AddRole_UserU.h"
#include "admin/ChangePasswordU.h"
#include "core/OrvelUtils.h"
#include "core/dmMain.h"
#include "documents/DocFrameU.h"
#include "documents/DocManagers.h"
#include "documents/DocViewFrameU.h"
#include "reports/RepPreviewFrameU.h"
#include "shell/AboutU.h"
#include "shell/MainU.h"
#include "shell/uStartPage.h"
#include "widgets/AdvEdit.h"
#include "widgets/ProgramLook.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace harkel;
using harkel::server::Database;
using harkel::test::FakePrompter;
using harkel::test::TypeText;

namespace {

const QString kTitle = QStringLiteral("تارمو فنوا");
const QString kInspector = QStringLiteral("بازرس");
const QString kInactive = QStringLiteral("بایگانی");

// The rights the server grants a user for the action "Main", by item:
// true when enabled (level 2), false when only visible.
std::map<QString, bool> MainRightsOf(const QString &permissionsJson)
{
    std::map<QString, bool> rights;
    rpc::RpcJson array;
    EXPECT_TRUE(rpc::parseJson(permissionsJson.toUtf8(), array) && array.is_array()) << permissionsJson.toStdString();
    for (const rpc::RpcJson &entry : array) {
        if (QString::fromStdString(entry.value("ActionName", std::string())) != u"Main")
            continue;
        const int level = entry.value("Permission", 0);
        if (level > 0)
            rights[QString::fromStdString(entry.value("ItemName", std::string()))] = level == 2;
    }
    return rights;
}

QStringList GroupCaptions(const TRibbonPage *page)
{
    QStringList captions;
    for (int i = 0; i < page->GroupCount(); ++i)
        captions << page->Group(i)->Caption();
    return captions;
}

class StartUp : public harkel::test::ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        previousName = QCoreApplication::applicationName();
        previousHook = SetKeyboardLayoutHook([](const QString &) {});
        InitApplication();
        settings = m_dir.filePath(QStringLiteral("fenwa.dat"));
        // The profile the demo script writes for its server.
        TSysInfo info(settings);
        ASSERT_TRUE(test::SaveTestProfile(info, QStringLiteral("Demo"), server->port()))
            << info.ErrorMessage().toStdString();
        program = std::make_unique<TProgram>(settings);
    }

    void TearDown() override
    {
        program.reset();
        // Qt's own texts in English again for the tests that follow.
        if (QTranslator *qtTexts = InstallQtTranslation()) {
            QCoreApplication::removeTranslator(qtTexts);
            delete qtTexts;
        }
        SetKeyboardLayoutHook(previousHook);
        QCoreApplication::setApplicationName(previousName);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        QGuiApplication::setQuitOnLastWindowClosed(true);
        ServerFixture::TearDown();
    }

    // Runs the start page the way main does. AtLogin runs inside the page's
    // modal loop once the login panel shows; the page ends when the login
    // succeeds or AtLogin cancels it.
    bool StartProgram(const std::function<void(TfrmStartPage &)> &AtLogin)
    {
        bool acted = false;
        const QDeadlineTimer deadline(60000);
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            TfrmStartPage *page = StartPage();
            if (!page || acted)
                return;
            if (deadline.hasExpired()) {
                acted = true;
                ADD_FAILURE() << "the login panel did not show; prompter asked: "
                              << prompter.Messages().join(u'|').toStdString();
                page->reject();
                return;
            }
            if (!page->pnlLogin->isVisible())
                return;
            acted = true;
            // The log of the page, as it stands when it closes.
            QObject::connect(page, &QDialog::finished, page, [this, page] {
                closingLog = page->mmoMess->toPlainText();
                closingPicture = page->grab();
            });
            AtLogin(*page);
        });
        driver.start(10);
        return program->Start();
    }

    // A new program started with the switches and the administrator logged
    // in; a test plan the switches ask for has run once the window is up.
    bool StartPlanAsAdministrator(const QStringList &arguments)
    {
        program = std::make_unique<TProgram>(settings, arguments);
        program->MainWindow().TestSectionPause = 0;
        if (!StartProgram(
                [&](TfrmStartPage &page) { Login(page, Database::adminUserName(), Database::demoPassword()); }))
            return false;
        // The plan runs from the event loop once the window is up.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return true;
    }

    static void Login(TfrmStartPage &page, const QString &user, const QString &password)
    {
        page.edtUserName->clear();
        page.edtPassword->clear();
        TypeText(page.edtUserName, user);
        TypeText(page.edtPassword, password);
        QTest::mouseClick(page.btnLogin, Qt::LeftButton);
    }

    // The rights the server gives the user, asked over a connection of our own.
    std::map<QString, bool> ServerRights(const QString &user)
    {
        auto channel = connect();
        TZTServerMethodsClient proxy(*channel);
        QString passport, category, autoUpdate, permissions;
        EXPECT_EQ(proxy.CanUseZTServer(QStringLiteral("Demo"), passport, category, autoUpdate), 0);
        EXPECT_EQ(proxy.Login(user, Database::demoPassword(), passport, permissions), 0);
        return MainRightsOf(permissions);
    }

    // The main window after the login: the reports tab in front, the
    // documents tab gone, the tools tab with its three groups, the tool
    // actions as the rights say and the caption of the profile's host.
    void ExpectMainWindowFor(const std::map<QString, bool> &rights)
    {
        TfrmMain &w = program->MainWindow();
        ASSERT_TRUE(w.isVisible());
        TRibbon *ribbon = w.Ribbon();
        EXPECT_FALSE(ribbon->IsTabVisible(0));
        EXPECT_EQ(ribbon->SelectedTab(), 1);
        EXPECT_EQ(w.PageControl()->currentWidget()->objectName(), QStringLiteral("tsReps"));
        EXPECT_EQ(GroupCaptions(ribbon->Tab(2)),
                  (QStringList{QStringLiteral("کدینگ"), QStringLiteral("مدیریت"), QStringLiteral("سایر")}));
        EXPECT_EQ(ribbon->Caption(), QStringLiteral("127.0.0.1 - ") + kTitle);
        for (QAction *action : w.ToolActions()) {
            const QString item = TfrmMain::RightItemOf(action);
            const auto right = rights.find(item);
            const bool enabled = item.isEmpty() || (right != rights.end() && right->second);
            EXPECT_EQ(action->isEnabled(), enabled) << action->objectName().toStdString();
            // Every image fills a large button.
            EXPECT_EQ(action->icon().actualSize(QSize(32, 32)), QSize(32, 32)) << action->objectName().toStdString();
        }
        const auto dashboard = rights.find(QStringLiteral("Dashboard"));
        EXPECT_EQ(w.DashboardPane()->isVisible(), dashboard != rights.end() && dashboard->second);
        // Every server call of the start page closed its connection.
        EXPECT_FALSE(program->DataModule().Connected());
    }

    QString settings;
    QString previousName;
    TKeyboardLayoutHook previousHook;
    FakePrompter prompter;
    ScopedPrompter scoped{prompter};
    std::unique_ptr<TProgram> program;
    QString closingLog;
    QPixmap closingPicture;
};

TEST_F(StartUp, TheAdministratorLogsInAndGetsTheMainWindow)
{
    const std::map<QString, bool> rights = ServerRights(Database::adminUserName());
    // The administrator has every right the server knows.
    for (const auto &[item, enabled] : rights)
        EXPECT_TRUE(enabled) << item.toStdString();
    QString loginShot;
    const bool started = StartProgram([&](TfrmStartPage &page) {
        EXPECT_EQ(page.cbSections->currentText(), QStringLiteral("Demo"));
        EXPECT_TRUE(page.edtUserName->hasFocus());
        TypeText(page.edtUserName, Database::adminUserName());
        TypeText(page.edtPassword, Database::demoPassword());
        loginShot = test::SaveScreenshot(&page, QStringLiteral("startup-login"));
        QTest::mouseClick(page.btnLogin, Qt::LeftButton);
    });
    ASSERT_TRUE(started);
    EXPECT_FALSE(loginShot.isEmpty());
    EXPECT_TRUE(prompter.Calls().empty()) << prompter.Messages().join(u'|').toStdString();
    EXPECT_EQ(StartPage(), nullptr);
    EXPECT_EQ(program->DataModule().UserName(), Database::adminUserName());
    // The log was cleared for the plug-ins' lines once the user was in.
    EXPECT_FALSE(closingLog.contains(StartPageText::Connecting)) << closingLog.toStdString();
    ASSERT_FALSE(closingPicture.isNull());
    EXPECT_TRUE(test::SaveScreenshot(closingPicture, QStringLiteral("startup-log-after-login")).size() > 0);

    ExpectMainWindowFor(rights);
    TfrmMain &w = program->MainWindow();
    // The start page made the long-lived dialogs, which the main window owns.
    for (const QDialog *dialog :
         std::initializer_list<const QDialog *>{frmAddCodingItem, frmAddRole_User, frmChangePassword}) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), &w);
    }
    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("startup-main-window")).isEmpty());
    ASSERT_TRUE(w.Ribbon()->SelectTab(2));
    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("startup-main-window-tools")).isEmpty());

    // The about box shows the organisation of the server's client settings
    // and the program's version.
    QString aboutShot;
    w.ExecModal = [&](QDialog &form) {
        EXPECT_EQ(&form, &program->About());
        form.show();
        aboutShot = test::SaveScreenshot(&form, QStringLiteral("startup-about"));
        form.hide();
        return int(QDialog::Accepted);
    };
    QAction *about = w.findChild<QAction *>(QStringLiteral("acAbout"));
    ASSERT_NE(about, nullptr);
    about->trigger();
    EXPECT_FALSE(aboutShot.isEmpty());
    EXPECT_EQ(program->About().findChild<QLabel *>(QStringLiteral("lblOwner"))->text(), QStringLiteral("شرکت نمونه"));
    EXPECT_EQ(program->About().findChild<QLabel *>(QStringLiteral("lblVersion"))->text(),
              TfrmAbout::GetExeVersionText());

    // Closing the window ends the program.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(StartUp, AUserWithFewRightsIsRefusedTheOtherTools)
{
    const std::map<QString, bool> rights = ServerRights(kInspector);
    ASSERT_TRUE(StartProgram([&](TfrmStartPage &page) { Login(page, kInspector, Database::demoPassword()); }));
    EXPECT_EQ(program->DataModule().UserName(), kInspector);
    ExpectMainWindowFor(rights);

    TfrmMain &w = program->MainWindow();
    // The password dialog the allowed change of password opens, without blocking.
    ASSERT_NE(frmChangePassword, nullptr);
    int passwordAsked = 0;
    frmChangePassword->ExecModal = [&](QDialog &) {
        ++passwordAsked;
        return int(QDialog::Rejected);
    };
    int refused = 0;
    for (QAction *action : w.ToolActions()) {
        const QString item = TfrmMain::RightItemOf(action);
        const auto right = rights.find(item);
        SCOPED_TRACE(action->objectName().toStdString());
        if (item.isEmpty())
            continue;
        if (right != rights.end() && right->second) {
            // An allowed tool runs without a word.
            const size_t asked = prompter.Calls().size();
            action->trigger();
            EXPECT_EQ(prompter.Calls().size(), asked);
            continue;
        }
        ++refused;
        // A disabled action run all the same (a shortcut, a plug-in) is refused.
        const size_t asked = prompter.Calls().size();
        prompter.Answer(mrOk);
        action->setEnabled(true);
        action->trigger();
        action->setEnabled(false);
        ASSERT_EQ(prompter.Calls().size(), asked + 1);
        EXPECT_EQ(prompter.Calls().back().message, MainText::NotAllowed);
        EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtError);
        EXPECT_EQ(w.ToolPage(), nullptr);
    }
    EXPECT_GE(refused, 5);
    EXPECT_EQ(passwordAsked,
              rights.count(QStringLiteral("ChangePassword")) && rights.at(QStringLiteral("ChangePassword")) ? 1 : 0);
    EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("startup-main-window-inspector")).isEmpty());
}

TEST_F(StartUp, WindowTitlesAreTheWindowsOwnTexts)
{
    // Once the application has a display name, the platform may append it
    // to every window title ("فنوا — تارمو فنوا"). The program sets none: the
    // display name stays the application's name, whatever that is.
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
    TfrmStartPage page;
    EXPECT_EQ(page.windowTitle(), QStringLiteral("فنوا"));
    EXPECT_EQ(program->About().windowTitle(), QStringLiteral("درباره ..."));
    // The main window's stands on the task bar.
    EXPECT_EQ(program->MainWindow().windowTitle(), kTitle);
    EXPECT_EQ(DialogCaption(TMsgDlgType::mtCustom), kTitle);
}

TEST_F(StartUp, WindowsTakeTheProgramsFontAndQtsOwnButtonsReadPersian)
{
    TfrmStartPage page;
    EXPECT_EQ(QFontInfo(program->About().font()).family(), QStringLiteral("Noto Sans Arabic UI"));
    EXPECT_EQ(QFontInfo(page.mmoMess->font()).family(), QStringLiteral("Noto Sans Arabic UI"));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("تأیید"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("انصراف"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("ذخیره"));
}

TEST_F(StartUp, AButtonWithAnIconKeepsItsTextBesideTheIcon)
{
    // The program's windows read right to left: a button with an icon has
    // the icon at the right and the text just left of it, the two centred
    // together, however wide the button (a dialog's button box makes its
    // buttons wider than they need).
    const struct {
        const char *text;
        QStyle::StandardPixmap icon;
        int widen;
    } cases[] = {
        {"انصراف", QStyle::SP_DialogCancelButton, 0},
        {"انصراف", QStyle::SP_DialogCancelButton, 30},
        {"نمایش گزارش", QStyle::SP_DialogOkButton, 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.widen);
        QPushButton button(QString::fromUtf8(c.text));
        button.setIcon(button.style()->standardIcon(c.icon));
        button.resize(button.sizeHint());
        const test::InkMargins fitted = test::ButtonInkMargins(button);
        ASSERT_GE(fitted.left, 0);
        button.resize(button.sizeHint() + QSize(c.widen, 0));
        const test::InkMargins margins = test::ButtonInkMargins(button);
        ASSERT_GE(margins.left, 0);
        EXPECT_LE(std::abs(margins.left - margins.right), 4) << margins.left << " | " << margins.right;
        // Widened, the icon and the text stay together: what is drawn spans
        // as much as in the button at its own size.
        const int fittedSpan = button.sizeHint().width() - fitted.left - fitted.right;
        const int span = button.width() - margins.left - margins.right;
        EXPECT_LE(std::abs(span - fittedSpan), 2) << fittedSpan << " -> " << span;
        EXPECT_FALSE(test::SaveScreenshot(&button, QStringLiteral("startup-icon-button-%1").arg(c.widen)).isEmpty());
    }
}

TEST_F(StartUp, AnInactiveUserStaysOnTheLoginPanel)
{
    QString shot;
    const bool started = StartProgram([&](TfrmStartPage &page) {
        prompter.Answer(mrOk);
        Login(page, kInactive, Database::demoPassword());
        ASSERT_EQ(prompter.Calls().size(), 1u);
        EXPECT_EQ(prompter.Calls()[0].type, TMsgDlgType::mtError);
        EXPECT_EQ(prompter.Calls()[0].message, QStringLiteral("نام کاربری یا رمز عبور غیر معتبر است! (13)"));
        EXPECT_TRUE(page.isVisible());
        EXPECT_TRUE(page.pnlLogin->isVisible());
        EXPECT_EQ(page.edtUserName->text(), kInactive);
        shot = test::SaveScreenshot(&page, QStringLiteral("startup-inactive-user"));
        QTest::mouseClick(page.btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(started);
    EXPECT_FALSE(shot.isEmpty());
    EXPECT_FALSE(program->MainWindow().isVisible());
    EXPECT_TRUE(program->DataModule().UserName().isEmpty());
}

} // namespace

namespace {

// The log's lines as (level, message), without the date and the time.
std::vector<std::pair<int, QString>> ReadTestLog(const QString &FileName)
{
    std::vector<std::pair<int, QString>> lines;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpression shape(QStringLiteral(R"(^( *)\d{4}/\d\d/\d\d - \d\d:\d\d:\d\d\.\d{3} (.*)$)"));
    for (const QString &line : text.split(u'\r', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = shape.match(line);
        EXPECT_TRUE(m.hasMatch()) << line.toStdString();
        lines.emplace_back(int(m.captured(1).size() / 2), m.captured(2));
    }
    return lines;
}

} // namespace

TEST_F(StartUp, WithTheSwitchTTheProgramRunsTheTestPlanAfterTheLogin)
{
    const QString plan = m_dir.filePath(QStringLiteral("TestPlan.ini"));
    const QString log = m_dir.filePath(QStringLiteral("TestResult.txt"));
    const QString stars(52, u'*');
    const QString header = QStringLiteral("******************** Start Test ********************");
    // A document section, a section of neither kind, the document section
    // again, and a report section with its filter.
    const QString fullPlan = QStringLiteral("[DocVoucher]\nGotoArchiveTab\nfirst\n[Tools]\nNext\n[DocVoucher]\n"
                                            "GotoTempTab\n[RepBalance]\nFromDate=1300/01/01\nToDate=1499/12/29\n");
    struct Case {
        const char *name;
        QStringList arguments;
        QString plan;         // none: no plan file
        QStringList expected; // messages up to their first "," or the whole line
    };
    const Case cases[] = {
        {"full plan",
         {QStringLiteral("-t")},
         fullPlan,
         {stars, header, stars, QStringLiteral("----- DocVoucher -----"), QStringLiteral("GotoArchiveDocsTab"),
          QStringLiteral("First"), QStringLiteral("----- DocVoucher -----"), QStringLiteral("GotoTempDocsTab"),
          QStringLiteral("----- RepBalance -----")}},
        {"no plan", {QStringLiteral("/T")}, QString(), {stars, header, stars}},
        {"no switch", {QStringLiteral("-test")}, fullPlan, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        program.reset();
        QFile::remove(plan);
        QFile::remove(log);
        if (!c.plan.isNull()) {
            QFile file(plan);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.plan.toUtf8());
        }
        ASSERT_TRUE(StartPlanAsAdministrator(c.arguments));
        TfrmMain &w = program->MainWindow();
        EXPECT_TRUE(prompter.Calls().empty()) << prompter.Messages().join(u'|').toStdString();
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(QFile::exists(log));
            continue;
        }
        QStringList messages;
        for (const auto &[level, message] : ReadTestLog(log)) {
            const bool script = message.contains(u':');
            EXPECT_EQ(level, script ? 4 : 0) << message.toStdString();
            if (script) {
                EXPECT_TRUE(message.endsWith(QStringLiteral(": OK (0)  "))) << message.toStdString();
            }
            messages << (script ? message.section(u',', 0, 0) : message);
        }
        EXPECT_EQ(messages, c.expected);
        if (c.plan == fullPlan) {
            // The report ran with the section's lines as its filter and is in front.
            EXPECT_EQ(w.PageControl()->currentWidget()->objectName(), QStringLiteral("tsReps"));
            ASSERT_NE(w.ReportPreview()->GetReport(), nullptr);
        }
    }
}

namespace {

// A value the voucher form refuses in a Set of the test plan, run by the
// program with the demo's voucher package against the server: the Set
// fails and the form keeps every code it showed, so that the temporary save
// after it stores the voucher's accounts as they were.
TEST_F(StartUp, ARefusedSetOfATestPlanLeavesTheVoucherAndWhatTheNextSaveStores)
{
    const QString plan = m_dir.filePath(QStringLiteral("TestPlan.ini"));
    const QString log = m_dir.filePath(QStringLiteral("TestResult.txt"));
    const QString before =
        QStringLiteral("[DocVoucher]\nGotoTempTab\nFirst\nSet Debit=0, Credit=0, Description=c-before\nTmpSave\n");
    const QString money = QStringLiteral("Set Debit=922337203685478, Description=c-must-not-change\n");
    const QString date = QStringLiteral("Set DocDate=1436/01/01, Description=c-must-not-change\n");
    const QString noDate = QStringLiteral("Set DocDate=abc, Description=c-must-not-change\n");
    const QString noAmount = QStringLiteral("Set Description=c-must-not-change, Debit=\n");
    const QString save = QStringLiteral("TmpSave\n");
    const struct {
        const char *name;
        QString plan;
        QString refusal; // the refused Set's result text
        QList<int> codes;
    } cases[] = {
        {"the plan ends at the refused amount", before + money, MoneyTooLargeText(922337203685478), {0, 0, 0, 0, 1}},
        {"a save after the refused amount",
         before + money + QStringLiteral("TmpSave\n"),
         MoneyTooLargeText(922337203685478),
         {0, 0, 0, 0, 1, 0}},
        // However the amount is written, the refusal names it as written.
        {"a save after an amount in exponent form",
         before + QStringLiteral("Set Credit=1e16, Description=c-must-not-change\n") + save,
         MoneyTooLargeText(QStringLiteral("1e16")),
         {0, 0, 0, 0, 1, 0}},
        {"a save after an amount past 64 bits",
         before + QStringLiteral("Set Debit=9223372036854775808, Description=c-must-not-change\n") + save,
         MoneyTooLargeText(QStringLiteral("9223372036854775808")),
         {0, 0, 0, 0, 1, 0}},
        // The refused values say what the user typed: the date in Jalali,
        // the field by its caption, the amount as empty.
        {"a save after the refused date",
         before + date + save,
         QStringLiteral("تاریخ 1436/01/01 خارج از محدوده مجاز 1277/01/01 تا 1435/12/29 است."),
         {0, 0, 0, 0, 1, 0}},
        {"a save after the text that is no date",
         before + noDate + save,
         QStringLiteral("خطا در مقدار ورودی فیلد DocDate - تاریخ سند باید یک تاریخ شمسی معتبر باشد"),
         {0, 0, 0, 0, 1, 0}},
        {"a save after the empty amount",
         before + noAmount + save,
         QStringLiteral("خطا در مقدار ورودی فیلد Debit - بدهکار نباید خالی باشد"),
         {0, 0, 0, 0, 1, 0}},
    };
    const QStringList codedFields{QStringLiteral("AccountNo"), QStringLiteral("SubjectNo"), QStringLiteral("UnitNo"),
                                  QStringLiteral("MoneyKindNo"), QStringLiteral("CreditAccountNo")};
    int shot = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        program.reset();
        QFile::remove(log);
        {
            QFile file(plan);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.plan.toUtf8());
        }
        ASSERT_TRUE(StartPlanAsAdministrator({QStringLiteral("-t")}));
        TfrmMain &w = program->MainWindow();
        EXPECT_TRUE(prompter.Calls().empty()) << prompter.Messages().join(u'|').toStdString();

        // The log: every command done but the refused Set, which says why.
        QList<int> codes;
        QString refusal;
        const QRegularExpression result(QStringLiteral(R"(^(\w+), [^:]*: (.*) \((-?\d+)\)  [*+]*$)"));
        for (const auto &[level, message] : ReadTestLog(log)) {
            const QRegularExpressionMatch m = result.match(message);
            if (!m.hasMatch())
                continue;
            codes << m.captured(3).toInt();
            if (m.captured(3) != u"0")
                refusal = m.captured(2);
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(refusal, c.refusal);

        // The form shows what the stored voucher holds: its description,
        // amounts and every code, each by its item's text.
        TfrmDocView *page = w.DocView();
        ASSERT_NE(page, nullptr);
        TfrmDoc *form = page->frmDoc();
        ASSERT_NE(form, nullptr);
        const qint64 id = page->DocManager().GetCurrentDocSerialID();
        ASSERT_GT(id, 0);
        test::SideDb db(dbPath());
        const auto stored = [&](const QString &field) {
            return db
                .value(QStringLiteral("SELECT json_extract(f.value, '$.FieldValue') FROM documents, "
                                      "json_each(documents.fields) f WHERE serial_id = %1 AND "
                                      "json_extract(f.value, '$.FieldName') = '%2'")
                           .arg(id)
                           .arg(field))
                .toString();
        };
        EXPECT_EQ(stored(QStringLiteral("AccountNo")), QStringLiteral("1101"));
        EXPECT_EQ(stored(QStringLiteral("CreditAccountNo")), QStringLiteral("4101"));
        EXPECT_EQ(stored(QStringLiteral("Description")), QStringLiteral("c-before"));
        EXPECT_EQ(db.value(QStringLiteral("SELECT description FROM documents WHERE serial_id = %1").arg(id)).toString(),
                  QStringLiteral("c-before"));
        EXPECT_EQ(form->findChild<QLineEdit *>(QStringLiteral("Description"))->text(), QStringLiteral("c-before"));
        EXPECT_EQ(form->findChild<QLineEdit *>(QStringLiteral("Debit"))->text(), QStringLiteral("0"));
        for (const QString &field : codedFields) {
            SCOPED_TRACE(field.toStdString());
            auto *list = form->findChild<TAFLUComboBox *>(field);
            ASSERT_NE(list, nullptr);
            const QString code = stored(field);
            EXPECT_EQ(list->GetAFValue().toString(), code);
            const int row = list->IndexOfCode(Variant(code));
            EXPECT_EQ(list->ShownText(), code.isEmpty() ? QStringLiteral("—") : list->itemText(row));
            EXPECT_TRUE(code.isEmpty() || row >= 0);
        }
        EXPECT_FALSE(test::SaveScreenshot(&w, QStringLiteral("startup-refused-set-%1").arg(++shot)).isEmpty());
    }
}

} // namespace

// A report section whose filter the report refuses ends the plan in the
// program: the reason is logged and shown in an error box, and the sections
// after it do not run.
TEST_F(StartUp, ARefusedReportFilterEndsThePlanWithABox)
{
    const QString log = m_dir.filePath(QStringLiteral("TestResult.txt"));
    {
        QFile file(m_dir.filePath(QStringLiteral("TestPlan.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[DocVoucher]\nGotoTempTab\n[RepBalance]\nFromDate=1403/13/01\n"
                                  "[DocVoucher]\nGotoArchiveTab\n")
                       .toUtf8());
    }
    program.reset();
    QFile::remove(log);
    prompter.Answer(mrOk);
    ASSERT_TRUE(StartPlanAsAdministrator({QStringLiteral("-t")}));
    const QString reason = QStringLiteral("«1403/13/01» تاریخ شمسی درستی نیست (از تاریخ).");
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls().front().type, TMsgDlgType::mtError);
    EXPECT_EQ(prompter.Messages(), QStringList{reason});
    QStringList messages;
    for (const auto &[level, message] : ReadTestLog(log))
        messages << QString(level * 2, u' ') + message.section(u',', 0, 0);
    EXPECT_EQ(messages.mid(3),
              (QStringList{QStringLiteral("----- DocVoucher -----"), QStringLiteral("        GotoTempDocsTab"),
                           QStringLiteral("----- RepBalance -----"), QStringLiteral("        ") + reason}));
}
