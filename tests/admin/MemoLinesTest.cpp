// The tool pages' memos that show Persian start their lines at the right, in
// the right-to-left program, whatever the page is embedded in.

#include "MemoLines.h"
#include "admin/AccessLevelFrameU.h"
#include "admin/CodeManagementFrameU.h"
#include "admin/CodesRelationsFrameU.h"

#include <gtest/gtest-spi.h>

using namespace harkel;

namespace {

TEST(MemoLinesTest, PersianStartsAtTheRight)
{
    test::ExpectPersianMemosStartAtTheRight({
        {"a code's description", [] { return std::make_unique<TfrmCodeManagement>(); }, "mmoDescription"},
        {"a role's description", [] { return std::make_unique<TfrmAccessLevel>(); }, "mmoDescription"},
        {"the code relations' guides", [] { return std::make_unique<TfrmCodesRelations>(); }, nullptr},
    });
}

// A window without the memo fails the check, and the program reads left to
// right again after it, as for the tests that follow.
TEST(MemoLinesTest, AFailedCheckLeavesTheProgramLeftToRight)
{
    ASSERT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_FATAL_FAILURE(
        (test::ExpectPersianMemosStartAtTheRight({{"no memo", [] { return std::make_unique<QWidget>(); }, nullptr}})),
        "memo");
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

} // namespace
