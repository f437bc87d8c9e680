/*
 * Tests the Persian sort keys and comparison, then the ordering of a coding list: its default
 * field order, changes by SetOrderBy and SetDESC, and the sort done by Order. Lists are filled
 * with Item and read back through Nums; sorted results are checked against CompareItems, so Order
 * and the comparison must agree.
 */
#include "records/DocContent.h"

#include <gtest/gtest.h>

using namespace harkel;
using F = TCodingItemField;

namespace {

// Builds strings from UTF-16 escapes, the form in which these tests write Persian titles.
QString U(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// An item is active with no description unless told otherwise.
TCodingItem Item(const QString &num, const QString &title, bool active = true, const QString &description = {})
{
    TCodingItem i;
    i.Num = num;
    i.Title = title;
    i.Active = active;
    i.Description = description;
    return i;
}

QStringList Nums(const TCodingList &list)
{
    QStringList nums;
    for (const TCodingItem &i : list)
        nums.append(i.Num);
    return nums;
}

// Each letter maps to a single key unit, and the keys must rise strictly along the alphabet so
// letter order becomes code order; previous starts at 0 so the first letter passes.
TEST(FarsiSortKeyTest, AlphabetKeysRiseStrictly)
{
    // The Persian alphabet in order, with the key of each letter.
    const struct {
        char16_t letter;
        char16_t key;
    } alphabet[] = {
        {u'\u0627', u'\u0627'}, {u'\u0628', u'\u0628'}, {u'\u067E', u'\u0629'}, {u'\u062A', u'\u062B'},
        {u'\u062B', u'\u062C'}, {u'\u062C', u'\u062D'}, {u'\u0686', u'\u062E'}, {u'\u062D', u'\u062F'},
        {u'\u062E', u'\u0630'}, {u'\u062F', u'\u0631'}, {u'\u0630', u'\u0632'}, {u'\u0631', u'\u0633'},
        {u'\u0632', u'\u0634'}, {u'\u0698', u'\u0635'}, {u'\u0633', u'\u0636'}, {u'\u0634', u'\u0637'},
        {u'\u0635', u'\u0638'}, {u'\u0636', u'\u0639'}, {u'\u0637', u'\u063A'}, {u'\u0638', u'\u063B'},
        {u'\u0639', u'\u063C'}, {u'\u063A', u'\u063D'}, {u'\u0641', u'\u0644'}, {u'\u0642', u'\u0645'},
        {u'\u06A9', u'\u0646'}, {u'\u06AF', u'\u0647'}, {u'\u0644', u'\u0648'}, {u'\u0645', u'\u0649'},
        {u'\u0646', u'\u064A'}, {u'\u0648', u'\u064B'}, {u'\u0647', u'\u064C'}, {u'\u06CC', u'\u064E'},
    };
    char16_t previous = 0;
    for (const auto &a : alphabet) {
        const QString key = FarsiSortKey(QString(QChar(a.letter)));
        // Stops the case before at(0) is read from a key of the wrong length.
        ASSERT_EQ(key.size(), 1);
        EXPECT_EQ(key.at(0).unicode(), a.key) << std::hex << int(a.letter);
        EXPECT_GT(key.at(0).unicode(), previous) << std::hex << int(a.letter);
        previous = key.at(0).unicode();
    }
}

// Extended digits shift by four, from U+06F0 to U+06F4 and U+06F9 to U+06FD; Latin letters, Latin
// digits and the last two Arabic cases keep their own code.
TEST(FarsiSortKeyTest, OtherKeysAndLengths)
{
    const struct {
        char16_t c;
        char16_t key;
    } cases[] = {
        {u'\u0643', u'\u0646'}, // Arabic kaf: same key as keheh
        {u'\u064A', u'\u064E'}, // Arabic yeh: same key as the Persian yeh
        {u'\u0629', u'\u062A'}, // teh marbuta, between peh and teh
        {u'\u0649', u'\u064D'}, // alef maksura, between heh and yeh
        {u'\u06F0', u'\u06F4'}, {u'\u06F9', u'\u06FD'}, {u'A', u'A'},           {u'z', u'z'},
        {u'5', u'5'},           {u'\u0621', u'\u0621'}, {u'\u0626', u'\u0626'},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FarsiSortKey(QString(QChar(c.c))).at(0).unicode(), c.key) << std::hex << int(c.c);
    EXPECT_EQ(FarsiSortKey(QString()), QString());
    const QString mixed = U(u"\u06AF\u0644 12 AB\U0001F600");
    // The emoji is a surrogate pair of two units, so length is kept unit for unit.
    EXPECT_EQ(FarsiSortKey(mixed).size(), mixed.size()); // one key unit per UTF-16 unit
}

// Titles differing only in kaf and keheh tie, since both letters share a key.
TEST(FarsiSortKeyTest, TitleComparisons)
{
    const QString keheh = U(u"\u06A9\u062A\u0627\u0628");
    const QString kaf = U(u"\u0643\u062A\u0627\u0628");
    const QString gaf = U(u"\u06AF\u0644");
    const QString lam = U(u"\u0644\u0627\u0644\u0647");
    EXPECT_LT(CompareFarsiText(keheh, gaf), 0);
    EXPECT_LT(CompareFarsiText(gaf, lam), 0);
    EXPECT_EQ(CompareFarsiText(keheh, kaf), 0);
    EXPECT_LT(CompareFarsiText(U(u"\u0648\u0627\u0645"), U(u"\u0647\u0645\u0647")), 0);       // waw before heh
    EXPECT_LT(CompareFarsiText(U(u"\u0628\u0627\u0646\u06A9"), U(u"\u067E\u0648\u0644")), 0); // beh before peh
    // Comparison is by code unit: 'Z' is 0x5A and 'a' is 0x61.
    EXPECT_LT(CompareFarsiText(QStringLiteral("Z"), QStringLiteral("a")), 0);                 // ordinal: capitals first
    EXPECT_LT(CompareFarsiText(QString(), QStringLiteral("a")), 0);
}

// Positions are 1-based; GetOrderBy and OrderBy both give a field's position, and only Active
// starts descending.
TEST(CodingListTest, NewListOrdering)
{
    TCodingList list;
    EXPECT_EQ(list.GetOrderByString(), QStringLiteral("cifTitle,cifNum,cifActive DESC,cifDescription"));
    EXPECT_EQ(list.GetOrderBy(F::cifTitle), 1);
    EXPECT_EQ(list.OrderBy(F::cifActive), 3);
    EXPECT_TRUE(list.DESC(F::cifActive));
    EXPECT_FALSE(list.DESC(F::cifNum));
}

// Moving Description to 1 shifts the other three down one place; moving it back to 4 restores the
// default. Positions 0 and 5 are ignored, and setting DESC twice gives the same result as once.
TEST(CodingListTest, ChangingTheOrdering)
{
    TCodingList list;
    list.SetOrderBy(F::cifNum, 2); // its own position: no change
    EXPECT_EQ(list.GetOrderByString(), QStringLiteral("cifTitle,cifNum,cifActive DESC,cifDescription"));
    list.SetOrderBy(F::cifDescription, 1);
    EXPECT_EQ(list.GetOrderByString(), QStringLiteral("cifDescription,cifTitle,cifNum,cifActive DESC"));
    list.SetOrderBy(F::cifDescription, 4);
    EXPECT_EQ(list.GetOrderByString(), QStringLiteral("cifTitle,cifNum,cifActive DESC,cifDescription"));
    list.SetOrderBy(F::cifTitle, 0); // outside 1..4: no change
    list.SetOrderBy(F::cifTitle, 5);
    EXPECT_EQ(list.GetOrderBy(F::cifTitle), 1);

    list.SetDESC(F::cifNum, true);
    list.SetDESC(F::cifNum, true);
    list.SetDESC(F::cifActive, false);
    list.SetDESC(F::cifActive, false);
    EXPECT_EQ(list.GetOrderByString(), QStringLiteral("cifTitle,cifNum DESC,cifActive,cifDescription"));
    list.SetDESC(F::cifNum, false);
    EXPECT_EQ(list.GetOrderByString(), QStringLiteral("cifTitle,cifNum,cifActive,cifDescription"));
}

// All titles tie except the beh and yeh ones; among the ties Num 10 comes before 20, among the
// three 10s active ones come first, and of those "a" precedes "b".
TEST(CodingListTest, OrderWithTheInitialOrdering)
{
    const QString same = U(u"\u0635\u0646\u062F\u0648\u0642");
    TCodingList list;
    list.append(Item(QStringLiteral("20"), same, true, QStringLiteral("b")));
    list.append(Item(QStringLiteral("10"), same, false));
    list.append(Item(QStringLiteral("10"), same, true, QStringLiteral("b")));
    list.append(Item(QStringLiteral("10"), same, true, QStringLiteral("a")));
    list.append(Item(QStringLiteral("99"), U(u"\u0628\u0627\u0646\u06A9"))); // beh: first by title
    list.append(Item(QStringLiteral("1"), U(u"\u06CC\u06A9")));              // yeh: last by title
    list.Order();
    // Equal titles: by Num, then active before inactive (Active is descending),
    // then by description.
    EXPECT_EQ(Nums(list), (QStringList{QStringLiteral("99"), QStringLiteral("10"), QStringLiteral("10"),
                                       QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("1")}));
    EXPECT_EQ(list.at(1).Description, QStringLiteral("a"));
    EXPECT_EQ(list.at(2).Description, QStringLiteral("b"));
    EXPECT_FALSE(list.at(3).Active);
}

// Num alone leads, descending and by code unit: "b0" > "a1" > "B2" > "A3". Neighbours differ in
// Num, so each comparison is strictly negative.
TEST(CodingListTest, OrderDescendingAndStable)
{
    TCodingList list;
    list.SetOrderBy(F::cifNum, 1);
    list.SetDESC(F::cifNum, true);
    for (const char *n : {"B2", "a1", "A3", "b0"})
        list.append(Item(QString::fromLatin1(n), QStringLiteral("t")));
    list.Order();
    // Ordinal and descending: small letters first, then capitals.
    EXPECT_EQ(Nums(list),
              (QStringList{QStringLiteral("b0"), QStringLiteral("a1"), QStringLiteral("B2"), QStringLiteral("A3")}));
    for (int i = 0; i + 1 < list.size(); ++i)
        EXPECT_LT(list.CompareItems(list.at(i), list.at(i + 1)), 0) << i;

    // Items that compare equal keep their order (kaf and keheh titles tie).
    TCodingList ties;
    ties.append(Item(QStringLiteral("1"), U(u"\u06A9")));
    ties.append(Item(QStringLiteral("1"), U(u"\u0643")));
    ties.Order();
    EXPECT_EQ(ties.at(0).Title, U(u"\u06A9"));
    EXPECT_EQ(ties.CompareItems(ties.at(0), ties.at(1)), 0);
}

TEST(CodingListTest, OrderAgreesWithCompareItems)
{
    // A larger list in a scrambled order: the result must be sorted by the
    // list's own comparison.
    const char16_t letters[] = {u'\u0627', u'\u067E', u'\u06A9', u'\u0643', u'\u06AF',
                                u'\u0648', u'\u0647', u'\u06CC', u'\u064A', u' '};
    TCodingList list;
    list.SetDESC(F::cifDescription, true);
    for (int i = 0; i < 300; ++i) {
        QString title;
        for (int k = 0; k < 3; ++k)
            title += QChar(letters[(i * 7 + k * 3) % 10]);
        list.append(Item(QString::number(i % 13), title, i % 3 == 0, QString::number(i % 5)));
    }
    list.Order();
    // Equal neighbours are allowed, hence LE; ASSERT stops at the first pair out of order.
    for (int i = 0; i + 1 < list.size(); ++i)
        ASSERT_LE(list.CompareItems(list.at(i), list.at(i + 1)), 0) << i;
}

} // namespace
