// The document page's memos that show Persian start their lines at the
// right, in the right-to-left program: the journal view's description and
// the import's list of file errors.

#include "MemoLines.h"
#include "documents/DocContentFrameU.h"
#include "documents/ImportWizardU.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace harkel;

namespace {

TEST(DocumentMemoLinesTest, PersianStartsAtTheRight)
{
    struct Case {
        const char *memo;
        std::function<std::unique_ptr<QWidget>()> make;
        const char *name;
    };
    const Case cases[] = {
        {"the journal's description", [] { return std::make_unique<TfrmDocContent>(); }, "moDocDescription"},
        {"the import's file errors", [] { return std::make_unique<TImportWizardF>(); }, "mmoFileErrors"},
    };
    // The program is right to left before its first window is made.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.memo);
        const std::unique_ptr<QWidget> page = c.make();
        auto *memo = page->findChild<QPlainTextEdit *>(QString::fromLatin1(c.name));
        ASSERT_NE(memo, nullptr);
        memo->resize(300, 80);
        memo->setPlainText(QStringLiteral("فیلد در فایل ورودی نیست."));
        EXPECT_TRUE(test::FirstLineStandsAtTheRight(*memo));
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
