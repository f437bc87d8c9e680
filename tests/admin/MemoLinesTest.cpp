// The tool pages' memos that show Persian start their lines at the right, in
// the right-to-left program, whatever the page is embedded in.

#include "MemoLines.h"
#include "admin/AccessLevelFrameU.h"
#include "admin/CodeManagementFrameU.h"
#include "admin/CodesRelationsFrameU.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace harkel;

namespace {

TEST(MemoLinesTest, PersianStartsAtTheRight)
{
    struct Case {
        const char *memo;
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<QPlainTextEdit *(QWidget &)> find;
    };
    const auto named = [](const char *name) {
        return [name](QWidget &page) { return page.findChild<QPlainTextEdit *>(QString::fromLatin1(name)); };
    };
    const Case cases[] = {
        {"a code's description", [] { return std::make_unique<TfrmCodeManagement>(); }, named("mmoDescription")},
        {"a role's description", [] { return std::make_unique<TfrmAccessLevel>(); }, named("mmoDescription")},
        {"the code relations' guides", [] { return std::make_unique<TfrmCodesRelations>(); },
         [](QWidget &page) { return page.findChild<QPlainTextEdit *>(); }},
    };
    // The program is right to left before its first window is made.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.memo);
        const std::unique_ptr<QWidget> page = c.make();
        QPlainTextEdit *memo = c.find(*page);
        ASSERT_NE(memo, nullptr);
        memo->resize(300, 80);
        memo->setPlainText(QStringLiteral("شرح کوتاه"));
        EXPECT_TRUE(test::FirstLineStandsAtTheRight(*memo));
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
