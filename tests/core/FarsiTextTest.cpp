#include "core/OrvelUtils.h"

#include <gtest/gtest.h>

using namespace harkel;

namespace {

struct FoldCase {
    const char16_t *input;
    const char16_t *folded;
};

class NormalizeFarsiTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(NormalizeFarsiTest, FoldsByTheTable)
{
    EXPECT_EQ(NormalizeFarsi(QString::fromUtf16(GetParam().input)), QString::fromUtf16(GetParam().folded));
}

INSTANTIATE_TEST_SUITE_P(Table, NormalizeFarsiTest,
                         ::testing::Values(
                             // Persian yeh, blank, keheh, tatweel -> Arabic yeh, Arabic kaf.
                             FoldCase{u"\u06CC \u06A9\u0640", u"\u064A\u0643"},
                             // Every row of the table, each letter once.
                             FoldCase{u"\u0626\u0621\u0623\u0625\u0622\u0624", u"\u064A\u064A\u0627\u0627\u0627\u0648"},
                             // Only U+0020 is a blank: tab, line feed, no-break space and ZWNJ stay.
                             FoldCase{u"a\tb\nc\u00A0d\u200Ce", u"a\tb\nc\u00A0d\u200Ce"},
                             // Case, digits and letters outside the table are untouched.
                             FoldCase{u"AbC \u06F1\u06F2 \u0628\u0647", u"AbC\u06F1\u06F2\u0628\u0647"},
                             // Already-folded letters are kept (the table makes nothing it folds again).
                             FoldCase{u"\u064A\u0643\u0627\u0648", u"\u064A\u0643\u0627\u0648"}, FoldCase{u"", u""},
                             FoldCase{u"   \u0640\u0640", u""}),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST(SameFarsiTextTest, ComparesAfterFoldingAndLatinCase)
{
    const struct {
        const char16_t *a;
        const char16_t *b;
        bool same;
    } cases[] = {
        {u"\u0639\u0644\u06CC", u"\u0639\u0644\u064A", true}, // Persian against Arabic yeh
        {u"\u06A9\u062A\u0627\u0628", u"\u0643\u062A\u0627\u0628", true},
        {u"\u0645\u062D\u0645\u062F \u0631\u0636\u0627", u"\u0645\u062D\u0645\u062F\u0631\u0636\u0627", true},
        {u"Tehran Branch", u"TEHRANBRANCH", true}, // Latin case and blanks
        {u"\u00C9", u"\u00E9", false},             // only A-Z fold
        {u"\u0628", u"\u067E", false},             // beh and peh differ
        {u"abc", u"abcd", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SameFarsiText(QString::fromUtf16(c.a), QString::fromUtf16(c.b)), c.same)
            << QString::fromUtf16(c.a).toStdString() << " / " << QString::fromUtf16(c.b).toStdString();
    }
}

TEST(LatinDigitsTest, ReadsPersianAndArabicIndicDigits)
{
    EXPECT_EQ(LatinDigits(QString::fromUtf16(u"\u06F1\u06F4\u06F0\u06F3/\u0661\u0662\u066B\u0665 \u22125")),
              QStringLiteral("1403/12.5 -5"));
}

// A path is marked as one left-to-right run, and the marks come off again
// whole; an empty text gets no marks.
TEST(LeftToRightIsolateTest, MarksARunAndTheMarksComeOff)
{
    const QString path = QString::fromUtf16(u"1000/\u062A\u0631\u0627\u0632-1000.pdf");
    EXPECT_EQ(LeftToRightIsolate(path), QString::fromUtf16(u"\u2066") + path + QString::fromUtf16(u"\u2069"));
    EXPECT_EQ(WithoutIsolates(QStringLiteral("a ") + LeftToRightIsolate(path) + QStringLiteral(" b")),
              QStringLiteral("a ") + path + QStringLiteral(" b"));
    EXPECT_EQ(WithoutIsolates(QString::fromUtf16(u"\u2067x\u2068y\u2069\u200E")), QString::fromUtf16(u"xy\u200E"));
    EXPECT_TRUE(LeftToRightIsolate(QString()).isEmpty());
}

} // namespace
