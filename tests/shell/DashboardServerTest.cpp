// The dashboard pane against a real ztserver on loopback: the first opening
// fills it with the server's values and the update button recomputes them.

#include "ServerFixture.h"

#include "AboutU.h"
#include "DashboardFrameU.h"
#include "Database.h"
#include "FakePrompter.h"
#include "MainU.h"
#include "core/dmMain.h"

#include <QGuiApplication>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

class DashboardServerTest : public test::ServerFixture {};

TEST_F(DashboardServerTest, FirstOpeningFillsTheServersValues)
{
    TdmMain dm(nullptr, m_dir.filePath(QStringLiteral("fenwa.dat")));
    ASSERT_TRUE(test::SaveTestProfile(dm.SysInfo(), QStringLiteral("Test"), server->port()));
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

    // The first opening fills the pane with the server's values: the demo's
    // 200 vouchers, every fourth one temporary.
    window.Dashboard()->sbtToggleClick();
    EXPECT_TRUE(window.DashboardPaneOpen());
    ASSERT_TRUE(window.Dashboard()->Filled()) << prompter.Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(prompter.Calls().empty());
    EXPECT_FALSE(dm.Connected());
    const QTableWidget *grid = window.Dashboard()->Grid();
    QStringList values;
    for (int row = 0; row < grid->rowCount(); ++row)
        if (const QTableWidgetItem *item = grid->item(row, 3))
            values << item->text();
    EXPECT_TRUE(values.contains(QStringLiteral("50"))) << values.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("150"))) << values.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The update button has the server recompute; nothing is shown.
    window.Dashboard()->findChild<QToolButton *>(QStringLiteral("sbtUpdate"))->click();
    EXPECT_TRUE(prompter.Calls().empty());
    EXPECT_FALSE(dm.Connected());
    EXPECT_TRUE(window.close());
}

} // namespace
