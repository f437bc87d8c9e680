// The dashboard pane against a real ztserver on loopback, which does not
// compute dashboards: the failure reaches the user as one error box, the pane
// stays unfilled and the next opening asks again.

#include "ServerFixture.h"

#include "AboutU.h"
#include "DashboardFrameU.h"
#include "Database.h"
#include "FakePrompter.h"
#include "MainU.h"
#include "core/dmMain.h"

#include <QGuiApplication>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

const QString kDashboardFailed = QStringLiteral("خطا در نمایش داشبورد");

class DashboardServerTest : public test::ServerFixture {};

TEST_F(DashboardServerTest, AFailedFetchIsReportedAndRetried)
{
    TdmMain dm(nullptr, m_dir.filePath(QStringLiteral("fenwa.dat")));
    dm.SysInfo().SetSection(QStringLiteral("Test"));
    dm.SysInfo().SetSysName(QStringLiteral("Demo"));
    dm.SysInfo().SetHostName(QStringLiteral("127.0.0.1"));
    dm.SysInfo().SetHostPort(server->port());
    dm.SysInfo().SetHostUserName(QStringLiteral("ZTVer3"));
    ASSERT_TRUE(dm.SysInfo().Save(QStringLiteral("7093")));
    QString message;
    ASSERT_EQ(dm.CanUseZTServer(message), 0) << message.toStdString();
    dm.Disconnect();
    ASSERT_EQ(dm.Login(server::Database::adminUserName(), server::Database::demoPassword(), message), 0)
        << message.toStdString();
    dm.Disconnect();
    TPermission dashboard;
    dashboard.ItemName = QStringLiteral("Dashboard");
    dashboard.ActionName = QStringLiteral("Main");
    dashboard.Permission = 2;
    dm.AccessManager().Permissions.append(dashboard);

    test::FakePrompter prompter;
    ScopedPrompter scoped(prompter);
    TfrmAbout about;
    frmAbout = &about;
    TfrmMain window;
    window.PlugInFolder = m_dir.filePath(QStringLiteral("Reps"));
    window.LoadPlugins();
    window.show();
    ASSERT_TRUE(window.DashboardPane()->isVisible());

    prompter.Answer(mrOk).Answer(mrOk);
    for (int opening = 0; opening < 2; ++opening) {
        window.Dashboard()->sbtToggleClick();
        EXPECT_TRUE(window.DashboardPaneOpen());
        EXPECT_FALSE(window.Dashboard()->Filled());
        EXPECT_FALSE(dm.Connected());
        window.Dashboard()->sbtToggleClick();
    }
    const QStringList messages = prompter.Messages();
    ASSERT_EQ(messages.size(), 2);
    for (const QString &text : messages) {
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n") + kDashboardFailed)) << text.toStdString();
        EXPECT_GT(text.size(), kDashboardFailed.size() + 2) << "the server's own text comes first";
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The server cannot recompute either: its error is shown where the click
    // landed instead of leaving the button's handler.
    prompter.Answer(mrOk);
    window.Dashboard()->findChild<QToolButton *>(QStringLiteral("sbtUpdate"))->click();
    ASSERT_EQ(prompter.Calls().size(), 3u);
    EXPECT_EQ(prompter.Calls()[2].type, TMsgDlgType::mtError);
    EXPECT_FALSE(prompter.Calls()[2].message.isEmpty());
    EXPECT_FALSE(dm.Connected());
    EXPECT_TRUE(window.close());
}

} // namespace
