#pragma once

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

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

} // namespace harkel::test
