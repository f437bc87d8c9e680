// The main window's plug-ins against a real ztserver: a package is found in
// the permission table of the login by its plug-in name, so it is shown to
// a user who holds that right and to no one else.

#include "ServerFixture.h"
#include "ShellFixture.h"
#include "SideDb.h"

#include "AboutU.h"
#include "Database.h"
#include "MainU.h"
#include "core/dmMain.h"

#include <QTableWidget>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::server::Database;

namespace {

class PlugInRightsServerTest : public test::ServerFixture {};

TEST_F(PlugInRightsServerTest, APackageIsShownToTheUsersWithTheRightOfItsPlugInName)
{
    // The server knows the fixture package's report, and the accountants'
    // role is given its right; the inspector has none.
    {
        auto channel = signIn(Database::adminUserName());
        TZTServerMethodsClient proxy(*channel);
        QString error;
        ASSERT_TRUE(proxy.RegDocRep(QStringLiteral("RepGood"), QStringLiteral("گزارش آزمایشی"), error))
            << error.toStdString();
    }
    test::SideDb(dbPath()).exec(
        QStringLiteral("UPDATE roles SET permissions = json_insert(permissions, '$[#]', json(?)) WHERE title = ?"),
        {QStringLiteral("{\"Kind\":\"ZTRep\",\"ItemName\":\"RepGood\",\"ActionName\":\"Main\",\"EffectiveOwner\":\"\","
                        "\"EffectiveOwnerTitle\":\"\",\"Permission\":2,\"Version\":\"1\"}"),
         QStringLiteral("حسابداری")});
    test::TempDir reps;
    ASSERT_TRUE(
        QFile::copy(test::FixturePackage(HARKEL_TEST_PACKAGES, "good"), reps.filePath(QStringLiteral("good.ZTRep"))));

    struct Case {
        QString user;
        bool shown;
    };
    const Case cases[] = {
        {Database::adminUserName(), true},
        {QStringLiteral("حسابدار"), true},
        {QStringLiteral("بازرس"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        TdmMain dm(nullptr, m_dir.filePath(QStringLiteral("fenwa.dat")));
        ASSERT_TRUE(test::SaveTestProfile(dm.SysInfo(), QStringLiteral("Test"), server->port()));
        QString message;
        ASSERT_EQ(dm.CanUseZTServer(message), 0) << message.toStdString();
        dm.Disconnect();
        ASSERT_EQ(dm.Login(c.user, Database::demoPassword(), message), 0) << message.toStdString();
        dm.Disconnect();

        test::FakePrompter prompter;
        ScopedPrompter scoped(prompter);
        TfrmAbout about;
        frmAbout = &about;
        {
            TfrmMain window;
            window.PlugInFolder = reps.path();
            window.LoadPlugins();
            TPlugInAction *action = nullptr;
            for (QAction *a : window.findChildren<QAction *>()) {
                if (auto *p = qobject_cast<TPlugInAction *>(a); p && p->PlugInName == u"RepGood")
                    action = p;
            }
            ASSERT_NE(action, nullptr);
            // Shown plug-ins are listed in the about box; the action is enabled by the right.
            const QTableWidgetItem *listed = about.Grid()->item(0, 3);
            EXPECT_EQ(listed && listed->text() == u"RepGood", c.shown);
            EXPECT_EQ(action->isEnabled(), c.shown);
        }
        PluginManager->UnLoad();
        frmAbout = nullptr;
    }
}

} // namespace
