// The test harness itself: screenshots of right-to-left widgets and the
// temporary folder.

#include "core/OrvelUtils.h"

#include "Screenshot.h"
#include "TempDir.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

// The direction is set on the window before any children exist. The saved image's pixel size is
// the widget size times the device pixel ratio, so the 320x90 window at ratio 2 gives 640x180.
TEST(HarnessTest, ScreenshotOfARightToLeftWidget)
{
    QWidget window;
    SetRightToLeftLayout(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("تاریخ امروز: ") + TodayJalali(true)));
    layout->addWidget(
        new QLineEdit(QString::fromUtf16(u"\u0633\u0646\u062F \u062D\u0633\u0627\u0628\u062F\u0627\u0631\u06CC")));
    window.resize(320, 90);

    const QString path = test::SaveScreenshot(&window, QStringLiteral("harness-rtl"));
    ASSERT_FALSE(path.isEmpty());
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), window.size() * window.devicePixelRatio());
    // Children inherit the direction: the line edit is mirrored too.
    EXPECT_EQ(window.findChild<QLineEdit *>()->layoutDirection(), Qt::RightToLeft);
}

// The directory lives in an inner scope, so its destructor runs before the final check, which
// confirms that the whole tree, including the subfolders writeFile created, is gone. Reading a
// missing file gives an empty array, not an error.
TEST(HarnessTest, TempDirWritesAndIsRemoved)
{
    QString root;
    {
        test::TempDir dir;
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        const QString path = dir.writeFile(QStringLiteral("a/b/c.txt"), QByteArray("data"));
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(dir.readFile(QStringLiteral("a/b/c.txt")), QByteArray("data"));
        EXPECT_TRUE(dir.readFile(QStringLiteral("missing")).isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(root));
}

} // namespace
