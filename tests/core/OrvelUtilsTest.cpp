/*
 * Tests the calendar and layout helpers. It covers conversion between day counts and Jalali date
 * texts, where day 0 is 1899-12-30 by the case comments. It covers the reading of texts written in
 * Latin or Persian digits, with a rule that widens years below 100, and the pattern of long and
 * short Jalali years. It also covers the splitting and checking of date texts, the mapping of type
 * words to variant types, and right-to-left layout on widgets. Most tests walk a table of cases
 * and stream the failing input into the failure message.
 */
#include "core/OrvelUtils.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace harkel;
using namespace harkel::detail;

namespace {

// Builds a QString from UTF-16, so that case tables can hold Persian digits as char16_t escapes.
QString U(const char16_t *s)
{
    return QString::fromUtf16(s);
}

TEST(JalaliTextTest, DayCountsToText)
{
    // Day counts run both ways from the epoch: day 0 is 1278/10/09, so day -1 is the day before
    // it, 1278/10/08.
    const struct {
        qint32 day;
        const char *padded;
        const char *unpadded;
    } cases[] = {
        // clang-format off
        {0, "1278/10/09", "1278/10/9"},       // 1899-12-30
        {43910, "1399/01/01", "1399/1/1"},    // 2020-03-20
        {45736, "1403/12/30", "1403/12/30"},  // last day of a long year
        {45737, "1404/01/01", "1404/1/1"},
        {46101, "1404/12/29", "1404/12/29"},  // last day of a short year
        {46102, "1405/01/01", "1405/1/1"},
        {-1, "1278/10/08", "1278/10/8"},
        // clang-format on
    };
    // Each day is checked in both forms. Padding only adds a leading zero to a month or day below
    // 10, so 1403/12/30 is the same in both forms.
    for (const auto &c : cases) {
        EXPECT_EQ(DayToJalaliText(c.day, true), QString::fromLatin1(c.padded)) << c.day;
        EXPECT_EQ(DayToJalaliText(c.day, false), QString::fromLatin1(c.unpadded)) << c.day;
    }
}

// An unreadable text gives 0, and the epoch date 1278/10/9 also gives 0, so a result of 0 alone
// can't tell "no date" from the epoch.
TEST(JalaliTextTest, TextToDayCount)
{
    const struct {
        const char16_t *text;
        qint64 day;
    } cases[] = {
        {u"1399/1/1", 43910},
        {u"1399/01/01", 43910},
        {u"99/1/1", 43910},                                             // the year rule
        {u"\u06F1\u06F3\u06F9\u06F9/\u06F0\u06F1/\u06F0\u06F1", 43910}, // Persian digits
        {u" 1399 / 1 / 1 ", 43910},
        {u"1403/12/30", 45736},
        {u"1278/10/9", 0}, // a year of 100 or more is the year written
        {u"1340/12/27", JalaliToDayNumber(1340, 12, 27) - kDateTimeEpochDayNumber},
        {u"not a date", 0}, // does not split: no date
        {u"1399/1", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JalaliTextToDay(U(c.text)), c.day) << U(c.text).toStdString();
    // The date-time form of the same text is the day count as a double, with no time of day.
    EXPECT_EQ(JalaliTextToDateTime(QStringLiteral("1399/1/1")), 43910.0);
}

// Gregorian texts go through the same year rule as Jalali ones, so "20" is widened to 1420 rather
// than 2020.
TEST(JalaliTextTest, GregorianTextToDayCount)
{
    EXPECT_EQ(GregorianTextToDay(QStringLiteral("2020/03/20")), 43910);
    EXPECT_EQ(GregorianTextToDay(QStringLiteral("1899/12/30")), 0);
    // The year rule applies to Gregorian texts too: 20 reads as 1420.
    EXPECT_EQ(GregorianTextToDay(QStringLiteral("20/03/20")),
              GregorianToDayNumber(1420, 3, 20) - kDateTimeEpochDayNumber);
}

// Only the integer part of the value is used, taken toward zero, so -1.25 (06:00 on 1899-12-29)
// gives day -1. NaN and values too large for a day count give empty text.
TEST(JalaliTextTest, DateTimeDropsTheTimeOfDay)
{
    EXPECT_EQ(DateTimeToJalaliText(43910.75, true), QStringLiteral("1399/01/01"));
    EXPECT_EQ(DateTimeToJalaliText(43910.999999, false), QStringLiteral("1399/1/1"));
    // 1899-12-29 06:00: the day is the integer part, the fraction the time.
    EXPECT_EQ(DateTimeToJalaliText(-1.25, true), QStringLiteral("1278/10/08"));
    // Years before 1350 AD stay where they are (no year rule on a value).
    EXPECT_EQ(DateTimeToJalaliText(QDateToDateTime(QDate(1000, 1, 1)), true),
              DayToJalaliText(qint32(QDateToDateTime(QDate(1000, 1, 1))), true));
    EXPECT_EQ(DateTimeToJalaliText(std::nan(""), true), QString());
    EXPECT_EQ(DateTimeToJalaliText(1e12, true), QString());
}

// The clock is read before and after the call, so a midnight rollover between the reads can't fail
// the test.
TEST(JalaliTextTest, TodayMatchesTheClock)
{
    const QString before = DayToJalaliText(qint32(QDateToDateTime(QDate::currentDate())), true);
    const QString today = TodayJalali(true);
    const QString after = DayToJalaliText(qint32(QDateToDateTime(QDate::currentDate())), true);
    EXPECT_TRUE(today == before || today == after);
    EXPECT_TRUE(IsValidJalaliText(TodayJalali(false)));
}

// A year is long when the next year's base is 366 days after its own. In 1390..1419 the long years
// fall four or five years apart, for example 1403 then 1408.
TEST(JalaliCalendarTest, LongYearsOf1390To1419)
{
    QList<int> longYears;
    for (int y = 1390; y <= 1419; ++y) {
        if (JalaliYearBase(y + 1) - JalaliYearBase(y) == 366)
            longYears.append(y);
    }
    EXPECT_EQ(longYears, (QList<int>{1391, 1395, 1399, 1403, 1408, 1412, 1416}));
}

// The expected value for -222 repeats the base arithmetic by hand, including the minus one that
// applies only below -221.
TEST(JalaliCalendarTest, YearBaseFixedPoints)
{
    EXPECT_EQ(JalaliYearBase(1), 1948320);
    EXPECT_EQ(JalaliYearBase(1400), 2459294);
    // Below -221 the base is lowered by one.
    EXPECT_EQ(JalaliYearBase(-222), (1047 + 303 * -222) / 1250 + 365 * -222 + 1947954 - 1);
}

// Years from 0 to 49, and negative years, have 1400 added (-5 gives 1395). Years from 50 to 99
// have 1300 added. Years from 100 on are kept as written.
TEST(JalaliCalendarTest, YearRule)
{
    const struct {
        const char *text;
        qint32 year;
    } cases[] = {
        // Years below 100 get their century; from 100 on the year is as written.
        {"49/1/1", 1449},   {"50/1/1", 1350},   {"0/1/1", 1400},     {"99/1/1", 1399},
        {"-5/1/1", 1395},   {"100/1/1", 100},   {"1278/10/9", 1278}, {"1349/1/1", 1349},
        {"1350/1/1", 1350}, {"1403/1/1", 1403}, {"2400/1/1", 2400},
    };
    for (const auto &c : cases) {
        DateParts p;
        // The split must succeed first, or the year compared after it would be meaningless.
        ASSERT_TRUE(SplitDateText(QString::fromLatin1(c.text), p)) << c.text;
        EXPECT_EQ(p.year, c.year) << c.text;
    }
}

TEST(JalaliCalendarTest, SplitRefusesWhatIsNotThreeNumbers)
{
    // The texts are refused for wrong separators, too few or too many parts, empty parts, stray
    // non-digits, and numbers too large for 32 bits (2147483648 is one more than the qint32
    // maximum).
    for (const char *text : {"", "1399", "1399/1", "1399-1-1", "abc/1/1", "1399/x/1", "1399/1/1x", "1399/1/1/2",
                             "1399//1", "/1/1", "99999999999/1/1", "1399/1/2147483648", "1399/ /1"}) {
        DateParts p;
        EXPECT_FALSE(SplitDateText(QString::fromLatin1(text), p)) << text;
    }
}

// Months 1 to 6 allow 31 days and months 7 to 12 allow 30. Day 30 of month 12 is valid only in a
// long year: 1403 accepts it, while 1400 and 1402 refuse it. 2327/12/29 is the last valid date.
TEST(JalaliCalendarTest, ValidityOfTexts)
{
    const struct {
        const char16_t *text;
        bool valid;
    } cases[] = {
        {u"1403/12/30", true},
        {u"1399/06/31", true},
        {u"1399/1/1", true},
        {u"99/1/1", true},
        {u"\u06F1\u06F4\u06F0\u06F3/\u06F1\u06F2/\u06F3\u06F0", true},
        {u"2327/12/29", true},
        {u"1402/12/30", false},
        {u"1400/12/30", false},
        {u"1399/07/31", false},
        {u"1399/13/01", false},
        {u"1399/0/1", false},
        {u"1399/1/0", false},
        {u"1399/1/-1", false},
        {u"13990101", false},
        {u"", false},
        {u"1399/1", false},
        {u"abc/1/1", false},
        {u"1399/1/1x", false},
        {u"2328/1/1", false},
        {u"-2000000000/1/1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidJalaliText(U(c.text)), c.valid) << U(c.text).toStdString();
}

// The words are matched ignoring case. Any word that isn't recognised, including the empty word
// and "integer", maps to varUString.
TEST(TypeNameTest, WordsToVariantTypes)
{
    const struct {
        const char *word;
        TVarType type;
    } cases[] = {{"int64", varInt64},       {"INT64", varInt64},   {"real", varDouble},
                 {"Currency", varCurrency}, {"DateTime", varDate}, {"string", varUString},
                 {"boolean", varBoolean},   {"", varUString},      {"integer", varUString}};
    for (const auto &c : cases)
        EXPECT_EQ(TypeNameToVarType(QString::fromLatin1(c.word)), c.type) << c.word;
}

// A second call leaves direction and alignment as the first call set them, and a null control is
// accepted without effect.
TEST(RightToLeftLayoutTest, SecondCallChangesNothing)
{
    QLabel label(QStringLiteral("x"));
    SetRightToLeftLayout(&label);
    const auto direction = label.layoutDirection();
    const auto alignment = label.alignment();
    SetRightToLeftLayout(&label);
    EXPECT_EQ(label.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(label.layoutDirection(), direction);
    EXPECT_EQ(label.alignment(), alignment);
    SetRightToLeftLayout(nullptr); // no control, no effect
}

// Each edit is sized 300 wide and shown, so a start cursor with x above 150 means the first line
// begins in the right half. This holds even though the text opens with Latin letters.
TEST(RightToLeftLayoutTest, TextEditLinesStartAtTheRight)
{
    QPlainTextEdit plain;
    QTextEdit rich;
    for (QAbstractScrollArea *memo :
         {static_cast<QAbstractScrollArea *>(&plain), static_cast<QAbstractScrollArea *>(&rich)}) {
        SetRightToLeftLayout(memo);
        memo->resize(300, 100);
        memo->show();
    }
    plain.setPlainText(QStringLiteral("Voucher: \u0646\u0648\u0639\n\u0646\u0648\u0639"));
    rich.setPlainText(plain.toPlainText());
    QTextCursor start(plain.document());
    EXPECT_GT(plain.cursorRect(start).x(), 150);
    start = QTextCursor(rich.document());
    EXPECT_GT(rich.cursorRect(start).x(), 150);
}

} // namespace
