// The about box: its plug-in rows, the version and the organisation title.

#include "AboutU.h"
#include "Screenshot.h"
#include "core/dmMain.h"
#include "uStartPageUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

// Joins the folder and the name with ".ZTRep" added: folder "/p" and name "good" give
// "/p/good.ZTRep".
QString Package(const char *dir, const char *name)
{
    return QDir(QString::fromUtf8(dir)).filePath(QString::fromLatin1(name) + QStringLiteral(".ZTRep"));
}

// Reads every column of the row; a cell with no item counts as an empty string, so the list always
// has one entry per grid column.
QStringList Row(const TfrmAbout &about, int row)
{
    QStringList cells;
    for (int column = 0; column < about.Grid()->columnCount(); ++column) {
        const QTableWidgetItem *item = about.Grid()->item(row, column);
        cells << (item ? item->text() : QString());
    }
    return cells;
}

// Unloads plug-ins before and after each test, so a package one test loads cannot reach the next
// test's grid or PluginManager->PlugInClass().
class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override { PluginManager->UnLoad(); }
    void TearDown() override { PluginManager->UnLoad(); }
};

TEST_F(AboutBoxTest, WithoutPlugInsTheGridHasItsHeaderAndOneEmptyRow)
{
    TfrmAbout about;
    QStringList headers;
    for (int column = 0; column < about.Grid()->columnCount(); ++column)
        headers << about.Grid()->horizontalHeaderItem(column)->text();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("نام"), QStringLiteral("نسخه"), QStringLiteral("تاريخ"),
                                    QStringLiteral("شناسه")}));
    // Even with no plug-in the grid keeps one row, and all four of its cells are empty.
    ASSERT_EQ(about.Grid()->rowCount(), 1);
    EXPECT_EQ(Row(about, 0), QStringList(4, QString()));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("درباره ..."));
    EXPECT_EQ(about.size(), QSize(631, 371));
}

TEST_F(AboutBoxTest, OneRowPerPlugInKeptAfterItsPackageIsUnloaded)
{
    TfrmAbout about;
    for (const QString &file : {Package(HARKEL_TEST_PACKAGES, "good"), Package(HARKEL_SHELL_PACKAGES, "othertools"),
                                Package(HARKEL_TEST_PACKAGES, "second")}) {
        // AddPlugin is given PlugInClass() right after each load, while that package is the loaded
        // one; the rows are then checked after UnLoad to show they outlive it.
        ASSERT_TRUE(PluginManager->LoadAPlugIn(file)) << file.toStdString();
        about.AddPlugin(PluginManager->PlugInClass());
    }
    PluginManager->UnLoad();
    ASSERT_EQ(about.Grid()->rowCount(), 3);
    EXPECT_EQ(Row(about, 0), (QStringList{QStringLiteral("تراز آزمایشی"), QStringLiteral("1.2.0"),
                                          QStringLiteral("1403/01/05"), QStringLiteral("RepGood")}));
    EXPECT_EQ(Row(about, 1), (QStringList{QStringLiteral("ابزار دیگر"), QStringLiteral("2.0.1"),
                                          QStringLiteral("1403/02/10"), QStringLiteral("RepOtherTool")}));
    // The "second" package gives only a name and an identifier, so its version and date cells stay
    // empty.
    EXPECT_EQ(Row(about, 2),
              (QStringList{QStringLiteral("Second"), QString(), QString(), QStringLiteral("RepSecond")}));
}

// Missing parts become 0 ("0.1.0" gives 0,1,0,0 and "7" gives 7,0,0,0). A part of 65536, a
// non-digit part, a fifth part or a minus sign turns the whole result into 0,0,0,0, while 65535 is
// kept.
TEST_F(AboutBoxTest, VersionNumbers)
{
    const struct {
        const char *text;
        TExeVersion version;
    } cases[] = {
        {"", {0, 0, 0, 0}},      {"1.2.3.4", {1, 2, 3, 4}},         {"0.1.0", {0, 1, 0, 0}},
        {"7", {7, 0, 0, 0}},     {"65535.0.0.1", {65535, 0, 0, 1}}, {"65536.0", {0, 0, 0, 0}},
        {"1.x.3", {0, 0, 0, 0}}, {"1.2.3.4.5", {0, 0, 0, 0}},       {"-1.2", {0, 0, 0, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseExeVersion(QString::fromLatin1(c.text)), c.version) << c.text;

    // The program's own version is the one compiled into its file, which the
    // update check reads too.
    EXPECT_EQ(TfrmAbout::GetExeVersionText(), QStringLiteral(HARKEL_FILE_VERSION));
    EXPECT_EQ(TfrmAbout::GetExeVersionText(), GetFileVersionString(QCoreApplication::applicationFilePath()));
}

TEST_F(AboutBoxTest, ShowingRefreshesTheLabels)
{
    // The data module gets fresh client settings, so the owner label has a known organisation
    // title to show.
    TdmMain dm(nullptr, QDir::temp().filePath(QStringLiteral("harkel-about-none.dat")));
    dm.ClientSettings = std::make_unique<TClientSetting>();
    dm.ClientSettings->SetOrganizationTitle(QStringLiteral("شرکت نمونه پارس"));
    TfrmAbout about;
    ASSERT_TRUE(PluginManager->LoadAPlugIn(Package(HARKEL_TEST_PACKAGES, "good")));
    about.AddPlugin(PluginManager->PlugInClass());
    PluginManager->UnLoad();
    // The labels and column widths are checked only after show(), since showing is what refreshes
    // them.
    about.show();
    EXPECT_EQ(about.findChild<QLabel *>(QStringLiteral("lblOwner"))->text(), QStringLiteral("شرکت نمونه پارس"));
    EXPECT_EQ(about.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), TfrmAbout::GetExeVersionText());
    // Only columns 1 to 3 are expected at width 100; column 0 is not checked.
    for (int column = 1; column < 4; ++column)
        EXPECT_EQ(about.Grid()->columnWidth(column), 100) << column;
    // An empty path means no screenshot was saved.
    EXPECT_FALSE(test::SaveScreenshot(&about, QStringLiteral("about_box")).isEmpty());
}

} // namespace
