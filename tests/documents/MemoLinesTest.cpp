// The document page's memos that show Persian start their lines at the
// right, in the right-to-left program: the journal view's description and
// the import's list of file errors.

#include "MemoLines.h"
#include "documents/DocContentFrameU.h"
#include "documents/ImportWizardU.h"

using namespace harkel;

namespace {

TEST(DocumentMemoLinesTest, PersianStartsAtTheRight)
{
    test::ExpectPersianMemosStartAtTheRight({
        {"the journal's description", [] { return std::make_unique<TfrmDocContent>(); }, "moDocDescription"},
        {"the import's file errors", [] { return std::make_unique<TImportWizardF>(); }, "mmoFileErrors"},
    });
}

} // namespace
