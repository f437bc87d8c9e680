// The server's matching of codes and titles, the levels of codes, and the
// evaluation of authorized-code rules, without a server.

#include "AccessRights.h"
#include "CodePartitions.h"
#include "TextMatch.h"

#include <gtest/gtest.h>

using namespace harkel;
using namespace harkel::server;

// Code masks work on digits only: _ takes exactly one digit and % a run of at least one. The mask
// must cover the whole code, so "11_" misses 1101, and so does "1101%", which leaves no digit for
// its %.
TEST(CodeRules, CodeMasks)
{
    struct Case {
        const char *code;
        const char *mask;
        bool match;
    };
    // Worked example: on 1101, "%0%" lets the first % take 11, the 0 match, and the last % take 1.
    // "_%_" needs three or more digits and "_____" exactly five. Neither wildcard takes a letter,
    // and an empty code fails even "%".
    const Case cases[] = {
        {"1101", "1101", true},   {"1101", "11_1", true},   {"1101", "11_", false},   {"1101", "%", true},
        {"1101", "1%", true},     {"1101", "1101%", false}, {"1101", "%1101", false}, {"1101", "%0%", true},
        {"1101", "1%1", true},    {"1101", "%01", true},    {"1101", "_%_", true},    {"1101", "____", true},
        {"1101", "_____", false}, {"1101", "2%", false},    {"", "%", false},         {"1a01", "1_01", false},
        {"1a01", "%01", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " ~ " + c.mask);
        EXPECT_EQ(codeMatchesMask(QLatin1String(c.code), QLatin1String(c.mask)), c.match);
    }
    EXPECT_TRUE(isValidCodeMask(QStringLiteral("1_%")));
    EXPECT_FALSE(isValidCodeMask(QString()));
    EXPECT_FALSE(isValidCodeMask(QStringLiteral("1*")));
    EXPECT_EQ(cleanCodeMask(QStringLiteral(" ۱۱_% ")), QStringLiteral("11_%"));
    // A mask without % must be exactly the code length, and one with % must need no more than it.
    // So "11__" fits 4, "11_" is 3, "1%" stretches to 4, and "1234%" needs at least 5.
    EXPECT_TRUE(maskFitsLength(QStringLiteral("11__"), 4));
    EXPECT_FALSE(maskFitsLength(QStringLiteral("11_"), 4));
    EXPECT_TRUE(maskFitsLength(QStringLiteral("1%"), 4));
    EXPECT_FALSE(maskFitsLength(QStringLiteral("1234%"), 4));
}

// Unlike in code masks, a % in a title pattern may take nothing, _ still takes one character, and
// Latin letters compare without case. The pattern must cover the whole title, so a title's last
// word alone does not match.
TEST(CodeRules, TitlePatterns)
{
    struct Case {
        QString title;
        QString pattern;
        bool match;
    };
    const Case cases[] = {
        {QStringLiteral("بانک ملت"), QStringLiteral("بانك%"), true}, // keheh and kaf, blanks dropped
        {QStringLiteral("بانک ملت"), QStringLiteral("%ملت"), true},
        {QStringLiteral("بانک ملت"), QStringLiteral("ملت"), false},
        {QStringLiteral("حقوق"), QStringLiteral("%حقوق%"), true}, // % may take nothing
        {QStringLiteral("اجاره"), QStringLiteral("اجار_"), true},
        {QStringLiteral("اجاره"), QStringLiteral("اجا_"), false},
        {QStringLiteral("Cash Box"), QStringLiteral("cash%"), true},
        {QStringLiteral("x"), QStringLiteral("' OR 1=1 --"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.title + QStringLiteral(" ~ ") + c.pattern).toStdString());
        EXPECT_EQ(titleMatchesPattern(c.title, c.pattern), c.match);
    }
}

TEST(CodeRules, LevelsAndAncestors)
{
    // The lengths 1,1,2 give three levels, each starting one past the end of the one before (1, 2,
    // 3). The code length is their sum, 4.
    const std::optional<CodePartitions> p = CodePartitions::fromLens(QStringLiteral("1,1,2"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->firstIndexesText(), QStringLiteral("1,2,3"));
    EXPECT_EQ(p->codeLength(), 4);
    EXPECT_EQ(p->levelOf(QStringLiteral("1000")), 1);
    EXPECT_EQ(p->levelOf(QStringLiteral("1200")), 2);
    // A code's level is its deepest partition that is not all zeros. 1030 splits as 1|0|30 and is
    // on level 3 despite its zero middle; 0000 is level 0.
    EXPECT_EQ(p->levelOf(QStringLiteral("1030")), 3);
    EXPECT_EQ(p->levelOf(QStringLiteral("0000")), 0);
    // An ancestor keeps the partitions up to its level and zero-fills the rest. Descent is strict,
    // so a code is not its own descendant.
    EXPECT_EQ(p->ancestorAt(QStringLiteral("1234"), 1), QStringLiteral("1000"));
    EXPECT_EQ(p->ancestorAt(QStringLiteral("1234"), 2), QStringLiteral("1200"));
    EXPECT_TRUE(p->isDescendant(QStringLiteral("1234"), QStringLiteral("1000")));
    EXPECT_FALSE(p->isDescendant(QStringLiteral("1000"), QStringLiteral("1000")));
    EXPECT_FALSE(p->isDescendant(QStringLiteral("2234"), QStringLiteral("1000")));
    EXPECT_FALSE(p->isWellFormed(QStringLiteral("123")));
    EXPECT_FALSE(p->isWellFormed(QStringLiteral("12a4")));
    for (const char *bad : {"", "1,,2", "1,0", "a", "1;2"})
        EXPECT_FALSE(CodePartitions::fromLens(QLatin1String(bad))) << bad;
}

// With only ineffective (-1) rules every code is allowed. Otherwise a code starts as the opposite
// of the first rule, and each matching rule sets it again from top to bottom. Trace: 1% allowed
// makes 2000 start denied, 11% takes back 1100 and 1101, and then 1101 is allowed again.
TEST(CodeRules, AuthorizedCodesFromTopToBottom)
{
    struct Case {
        const char *name;
        TAuthorizedCodeAry rules;
        const char *allowed; // of 1000, 1100, 1101, 1200, 2000
    };
    const Case cases[] = {
        {"no rules", {}, "1000 1100 1101 1200 2000"},
        {"ineffective rules only", {{1, -1, QStringLiteral("1%")}}, "1000 1100 1101 1200 2000"},
        {"one allowed", {{1, 1, QStringLiteral("1%")}}, "1000 1100 1101 1200"},
        {"one not allowed", {{1, 0, QStringLiteral("11%")}}, "1000 1200 2000"},
        {"allowed, then not, then allowed",
         {{1, 1, QStringLiteral("1%")}, {1, 0, QStringLiteral("11%")}, {1, 1, QStringLiteral("1101")}},
         "1000 1101 1200"},
        {"the later rule wins",
         {{1, 0, QStringLiteral("1101")}, {1, 1, QStringLiteral("1101")}},
         "1000 1100 1101 1200 2000"},
    };
    const QStringList codes = {QStringLiteral("1000"), QStringLiteral("1100"), QStringLiteral("1101"),
                               QStringLiteral("1200"), QStringLiteral("2000")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList allowed;
        for (const QString &code : codes) {
            if (AccessRights::isAuthorized(c.rules, code))
                allowed << code;
        }
        EXPECT_EQ(allowed.join(QLatin1Char(' ')), QLatin1String(c.allowed));
    }
}
