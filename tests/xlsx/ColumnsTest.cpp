/*
 * Checks the workbook helpers for column letters, export type words and sheet names: round trips
 * between column numbers and letters, the words that map to each column type, and how a sheet name
 * is cleaned and cut.
 */
#include "xlsx/Columns.h"
#include "xlsx/SheetName.h"

#include <gtest/gtest.h>

using namespace harkel::xlsx;

namespace {

// In bijective base 26 there is no zero digit. 27 = 1·26 + 1 gives "AA", 703 = 26² + 26 + 1 gives
// "AAA", and 16384 gives "XFD", the last column.
TEST(ColumnsTest, LettersAndNumbersAreBijectiveBase26)
{
    const struct {
        int number;
        const char *letters;
    } cases[] = {{1, "A"},    {26, "Z"},    {27, "AA"},     {52, "AZ"}, {53, "BA"},
                 {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}, {0, ""},    {-3, ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(ColumnLetters(c.number), QLatin1String(c.letters)) << c.number;
        // Zero and negative numbers give empty letters, and empty letters give 0, so those cases
        // are not checked in reverse.
        if (c.number > 0) {
            EXPECT_EQ(ColumnNumber(QString::fromLatin1(c.letters)), c.number) << c.letters;
        }
    }
    // Lower-case letters are read like upper case.
    EXPECT_EQ(ColumnNumber(u"ab"), 28);
    // Past the last column, or not letters at all.
    EXPECT_EQ(ColumnNumber(u"XFE"), 0);
    EXPECT_EQ(ColumnNumber(u"AAAA"), 0);
    EXPECT_EQ(ColumnNumber(u"A1"), 0);
    EXPECT_EQ(ColumnNumber(u""), 0);
}

// Words match regardless of case. Anything unknown, including "datetime" and the empty word, falls
// back to String.
TEST(ColumnsTest, TypeWordsGiveColumnTypes)
{
    const struct {
        const char *word;
        ColumnType type;
    } cases[] = {
        {"int64", ColumnType::BigInt},      {"INT64", ColumnType::BigInt},    {"real", ColumnType::Float},
        {"Currency", ColumnType::Currency}, {"boolean", ColumnType::Boolean}, {"string", ColumnType::String},
        {"datetime", ColumnType::String},   {"", ColumnType::String},         {"whatever", ColumnType::String}};
    for (const auto &c : cases)
        EXPECT_EQ(ExportColumnTypeOf(QLatin1String(c.word)), c.type) << c.word;
}

// Forbidden characters and tabs become underscores, surrounding apostrophes are dropped, an empty
// result becomes "Sheet1", and the name is cut to 31 UTF-16 units.
TEST(ColumnsTest, SheetNamesAreCleanedAndCut)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("DocSales"), QStringLiteral("DocSales")},
        {QStringLiteral("a[b]c:d*e?f/g\\h"), QStringLiteral("a_b_c_d_e_f_g_h")},
        {QStringLiteral("'quoted'"), QStringLiteral("quoted")},
        {QStringLiteral("tab\there"), QStringLiteral("tab_here")},
        {QString(), QStringLiteral("Sheet1")},
        {QStringLiteral("''"), QStringLiteral("Sheet1")},
        {QStringLiteral("Doc0123456789012345678901234567890123"), QStringLiteral("Doc0123456789012345678901234567")},
        // Cut at 31 leaves an apostrophe at the end, which is dropped too.
        {QStringLiteral("Doc012345678901234567890123456'xyz"), QStringLiteral("Doc012345678901234567890123456")},
        {QString::fromUtf16(u"سند فروش کالا و خدمات شعبه مرکزی تهران"),
         QString::fromUtf16(u"سند فروش کالا و خدمات شعبه مرکز")},
        // No XML characters, or none without their pair.
        {QStringLiteral("a") + QChar(0xFFFE) + QChar(0xD800) + u'b' + QChar(0xDC00) + QChar(0xFFFF),
         QStringLiteral("a__b__")},
        {QString::fromUtf16(u"a\U0001F600"), QString::fromUtf16(u"a\U0001F600")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CleanSheetName(c.in), c.out) << c.in.toStdString();

    // A surrogate pair across the cut is not split.
    const QString emoji = QString::fromUtf16(u"\U0001F600");
    // 30 units plus a two-unit emoji makes 32. A cut at 31 would leave a lone high surrogate, so
    // the whole emoji goes and 30 units remain.
    const QString name = QString(30, QLatin1Char('x')) + emoji;
    EXPECT_EQ(CleanSheetName(name), QString(30, QLatin1Char('x')));
}

} // namespace
