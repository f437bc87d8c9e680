// The tool pages' memos that show Persian start their lines at the right, in
// the right-to-left program, whatever the page is embedded in.

#include "MemoLines.h"
#include "admin/AccessLevelFrameU.h"
#include "admin/CodeManagementFrameU.h"
#include "admin/CodesRelationsFrameU.h"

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

} // namespace
