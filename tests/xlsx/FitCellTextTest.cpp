// A text cut to what a workbook cell holds, as the import's result workbook
// writes its messages.

#include "xlsx/TableWriter.h"

#include <gtest/gtest.h>

using namespace harkel;
using namespace harkel::xlsx;

namespace {

// Whether the text holds a surrogate without its pair, which no workbook
// can store (the writer would put U+FFFD in its place).
bool HasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return true;
    }
    return false;
}

TEST(FitCellTextTest, ATextPastTheCellIsCutToItWithAnEllipsis)
{
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const QString a(32765, QLatin1Char('a'));
    const struct {
        const char *name;
        QString text;
        QString fitted;
    } cases[] = {
        {"a short text", QStringLiteral("abc"), QStringLiteral("abc")},
        {"a text of exactly the cell's size", QString(32767, QLatin1Char('x')), QString(32767, QLatin1Char('x'))},
        {"one character more", QString(32768, QLatin1Char('x')), QString(32766, QLatin1Char('x')) + QChar(0x2026)},
        {"a long text", QString(100000, QLatin1Char('x')), QString(32766, QLatin1Char('x')) + QChar(0x2026)},
        // The cut would fall between the two halves of a character: the
        // character goes whole.
        {"a pair at the cut", a + face + QStringLiteral("bb"), a + QChar(0x2026)},
        {"a pair just before the cut", a.left(32764) + face + QStringLiteral("bb"),
         a.left(32764) + face + QChar(0x2026)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString fitted = FitCellText(c.text);
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_LE(fitted.size(), kMaxCellText);
        EXPECT_FALSE(HasLoneSurrogate(fitted));
    }
}

} // namespace
