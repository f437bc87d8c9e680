#pragma once

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace harkel::test {

// Whether the memo's first line stands at its right edge, as a line of
// Persian does: laid out as the memo lays out its lines (its document's text
// option, its font, its width; shown or not), it ends within a few pixels of
// the right and starts in the right half.
inline bool FirstLineStandsAtTheRight(const QPlainTextEdit &memo)
{
    QTextLayout layout(memo.document()->firstBlock().text(), memo.font());
    layout.setTextOption(memo.document()->defaultTextOption());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid())
        return false;
    line.setLineWidth(memo.width());
    layout.endLayout();
    const QRectF text = line.naturalTextRect();
    return text.right() >= line.width() - 4 && text.left() > line.width() / 2;
}

// A window made as the program makes it, and the name of its memo (nullptr:
// its first memo).
struct MemoOwner {
    const char *what;
    std::function<std::unique_ptr<QWidget>()> make;
    const char *memo;
};

// Makes each window in the right-to-left program (the direction is the
// application's before the first window is made), writes a line of Persian
// into its memo and expects it to stand at the right. The application's
// direction is given back however the check ends.
inline void ExpectPersianMemosStartAtTheRight(std::initializer_list<MemoOwner> owners)
{
    const auto restore =
        qScopeGuard([was = QGuiApplication::layoutDirection()] { QGuiApplication::setLayoutDirection(was); });
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    for (const MemoOwner &owner : owners) {
        SCOPED_TRACE(owner.what);
        const std::unique_ptr<QWidget> window = owner.make();
        auto *memo = window->findChild<QPlainTextEdit *>(owner.memo ? QString::fromLatin1(owner.memo) : QString());
        ASSERT_NE(memo, nullptr);
        memo->resize(300, 80);
        memo->setPlainText(QStringLiteral("فیلد در فایل ورودی نیست."));
        EXPECT_TRUE(FirstLineStandsAtTheRight(*memo));
    }
}

} // namespace harkel::test
