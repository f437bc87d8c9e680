/*
 * Tests Variant: constructors fixing type codes, asType conversions between text, integers, reals,
 * currency, booleans and dates with their rounding and range rules, and the error kinds failed
 * conversions raise. It also checks locale-independent text forms that read back, calendar limits
 * on dates, and VarSameValue, where the left operand's type decides. Dates are day counts from
 * 1899-12-30 with the time of day as the fraction, and currency is an integer scaled by 10000, so
 * 1000 scaled prints as 0.1.
 */
#include "variant/Variant.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace harkel;

namespace {

// Builds a text Variant from a UTF-16 literal, so rows can hold Persian and Arabic-Indic digits.
Variant Text(const char16_t *s)
{
    return Variant(QString::fromUtf16(s));
}

TEST(VariantTest, ConstructorsGiveTheTypeCodes)
{
    EXPECT_EQ(Variant().type(), varEmpty);
    EXPECT_EQ(Variant::null().type(), varNull);
    // Empty and null are distinct values.
    EXPECT_NE(Variant(), Variant::null());
    EXPECT_EQ(Variant(5).type(), varInteger);
    EXPECT_EQ(Variant(qint64(5)).type(), varInt64);
    EXPECT_EQ(Variant(5u).type(), varLongWord);
    EXPECT_EQ(Variant(quint64(5)).type(), varUInt64);
    EXPECT_EQ(Variant(true).type(), varBoolean);
    EXPECT_EQ(Variant(1.5).type(), varDouble);
    EXPECT_EQ(Variant(1.5f).type(), varSingle);
    EXPECT_EQ(Variant(Currency::fromScaled(1)).type(), varCurrency);
    EXPECT_EQ(Variant::fromDateTime(1).type(), varDate);
    EXPECT_EQ(Variant("abc").type(), varUString);
    EXPECT_EQ(Variant(u"abc").type(), varUString);
    // fromInteger checks the target's range: 70000 does not fit varSmallint. A non-integer target
    // such as varDouble is refused.
    EXPECT_EQ(Variant::fromInteger(7, varByte).type(), varByte);
    EXPECT_THROW(Variant::fromInteger(70000, varSmallint), VariantError);
    EXPECT_THROW(Variant::fromInteger(1, varDouble), VariantError);
}

// A table row: from is converted with asType to the type to, and the result must equal expected
// and carry exactly that type code.
struct Conversion {
    const char *name;
    Variant from;
    TVarType to;
    Variant expected;
};

class VariantConversionTest : public ::testing::TestWithParam<Conversion> {};

TEST_P(VariantConversionTest, Converts)
{
    const Conversion &c = GetParam();
    const Variant result = c.from.asType(c.to);
    // The type code is checked on its own, in addition to value equality.
    EXPECT_EQ(result.type(), c.to);
    EXPECT_EQ(result, c.expected) << "got " << result.toString().toStdString();
}

// Double to integer rounds half to even, so 2.5 gives 2 and 3.5 gives 4. Currency does too: 25000
// scaled is 2.5 and gives 2, and -35000 gives -4. Text to currency rounds half away from zero at
// the fourth decimal: 1.23455 becomes 12346 scaled and -1.00005 becomes -10001. The currency
// limits are qint64's limits divided by 10000. Day 43910 is 2020-03-20, and a fraction of .75 is
// 18:00.
INSTANTIATE_TEST_SUITE_P(
    Table, VariantConversionTest,
    ::testing::Values(
        Conversion{"text to int", Variant("42"), varInteger, Variant(42)},
        Conversion{"blanks and plus", Variant(" +42 "), varInt64, Variant(qint64(42))},
        Conversion{"negative", Variant("-7"), varInteger, Variant(-7)},
        Conversion{"persian digits", Text(u"\u06F1\u06F2\u06F3"), varInteger, Variant(123)},
        Conversion{"arabic-indic digits", Text(u"\u0664\u0665"), varInteger, Variant(45)},
        Conversion{"whole with fraction", Variant("5.0"), varInteger, Variant(5)},
        Conversion{"exponent", Variant("1e3"), varInt64, Variant(qint64(1000))},
        Conversion{"uint64 max", Variant("18446744073709551615"), varUInt64,
                   Variant(std::numeric_limits<quint64>::max())},
        Conversion{"int64 min", Variant("-9223372036854775808"), varInt64, Variant(std::numeric_limits<qint64>::min())},
        Conversion{"double half to even down", Variant(2.5), varInteger, Variant(2)},
        Conversion{"double half to even up", Variant(3.5), varInteger, Variant(4)},
        Conversion{"currency to int", Variant(Currency::fromScaled(25000)), varInteger, Variant(2)},
        Conversion{"negative currency to int", Variant(Currency::fromScaled(-35000)), varInteger, Variant(-4)},
        Conversion{"bool to int", Variant(true), varInteger, Variant(1)},
        Conversion{"empty to int", Variant(), varInteger, Variant(0)},
        Conversion{"int widens", Variant(5), varInt64, Variant(qint64(5))},
        Conversion{"text to double", Variant("1234.5"), varDouble, Variant(1234.5)},
        Conversion{"arabic decimal separator", Text(u"\u06F1\u066B\u06F5"), varDouble, Variant(1.5)},
        Conversion{"text to single", Variant("0.1"), varSingle, Variant(0.1f)},
        Conversion{"int to double", Variant(qint64(1) << 53), varDouble, Variant(9007199254740992.0)},
        Conversion{"text to currency exact", Variant("0.1"), varCurrency, Variant(Currency::fromScaled(1000))},
        Conversion{"currency rounds half away", Variant("1.23455"), varCurrency, Variant(Currency::fromScaled(12346))},
        Conversion{"negative currency rounds half away", Variant("-1.00005"), varCurrency,
                   Variant(Currency::fromScaled(-10001))},
        Conversion{"currency max", Variant("922337203685477.5807"), varCurrency,
                   Variant(Currency::fromScaled(std::numeric_limits<qint64>::max()))},
        Conversion{"currency min", Variant("-922337203685477.5808"), varCurrency,
                   Variant(Currency::fromScaled(std::numeric_limits<qint64>::min()))},
        Conversion{"currency exponent", Variant("1.5e2"), varCurrency, Variant(Currency::fromScaled(1500000))},
        Conversion{"double to currency", Variant(0.1), varCurrency, Variant(Currency::fromScaled(1000))},
        Conversion{"int to currency", Variant(12), varCurrency, Variant(Currency::fromScaled(120000))},
        // The whole part of a large double is scaled exactly, not through a
        // product that rounds to a multiple of 1024.
        Conversion{"largest whole double to currency", Variant(922337203685477.0), varCurrency,
                   Variant(Currency::fromInteger(922337203685477))},
        Conversion{"most negative whole double to currency", Variant(-922337203685477.0), varCurrency,
                   Variant(Currency::fromInteger(-922337203685477))},
        Conversion{"large double with a fraction to currency", Variant(14073748835532.8125), varCurrency,
                   Variant(Currency::fromScaled(140737488355328125))},
        Conversion{"text to bool", Variant("TRUE"), varBoolean, Variant(true)},
        Conversion{"false text", Variant("false"), varBoolean, Variant(false)},
        Conversion{"number text to bool", Variant("0"), varBoolean, Variant(false)},
        Conversion{"int to bool", Variant(-3), varBoolean, Variant(true)},
        Conversion{"empty to bool", Variant(), varBoolean, Variant(false)},
        Conversion{"iso text to date", Variant("2020-03-20"), varDate, Variant::fromDateTime(43910)},
        Conversion{"iso time to date", Variant("2020-03-20 18:00:00"), varDate, Variant::fromDateTime(43910.75)},
        Conversion{"iso T form", Variant("2020-03-20T06:00:00"), varDate, Variant::fromDateTime(43910.25)},
        Conversion{"number text to date", Variant("43910.75"), varDate, Variant::fromDateTime(43910.75)},
        Conversion{"int to date", Variant(43910), varDate, Variant::fromDateTime(43910)},
        Conversion{"date to double", Variant::fromDateTime(43910.5), varDouble, Variant(43910.5)},
        Conversion{"int to text", Variant(-12), varUString, Variant("-12")},
        Conversion{"double to text", Variant(0.1), varUString, Variant("0.1")},
        Conversion{"bool to text", Variant(false), varUString, Variant("False")},
        Conversion{"empty to text", Variant(), varUString, Variant("")},
        Conversion{"exact whole with zero fraction", Variant("12345678901234567.0"), varInt64,
                   Variant(qint64(12345678901234567))},
        Conversion{"tiny number", Variant("1e-400"), varDouble, Variant(0.0)},
        Conversion{"tiny without exponent", Variant(("0." + std::string(400, '0') + "1").c_str()), varDouble,
                   Variant(0.0)},
        Conversion{"currency with big mantissa and exponent", Variant("1000000000000000000e-10"), varCurrency,
                   Variant(Currency::fromScaled(1000000000000))},
        Conversion{"single max from its text", Variant("3.4028235e+38"), varSingle,
                   Variant(std::numeric_limits<float>::max())},
        Conversion{"single read once", Variant("7.038531e-26"), varSingle, Variant(7.038531e-26f)},
        Conversion{"first day noon", Variant("0001-01-01 12:00:00"), varDate, Variant::fromDateTime(-693593.5)},
        Conversion{"null to empty", Variant::null(), varEmpty, Variant()},
        Conversion{"anything to null", Variant(5), varNull, Variant::null()}),
    [](const auto &info) {
        // Test parameter names may hold only letters, digits and underscores, so every other
        // character becomes '_': "text to int" becomes "text_to_int".
        std::string n = info.param.name;
        for (char &ch : n)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

TEST(VariantTest, TextTypesShareTheValue)
{
    // varOleStr, varString and varUString convert into one another and keep the characters.
    const Variant ole = Variant("abc").asType(varOleStr);
    EXPECT_EQ(ole.type(), varOleStr);
    EXPECT_EQ(ole.toString(), QStringLiteral("abc"));
    EXPECT_EQ(ole.asType(varString).asType(varUString), Variant("abc"));
}

TEST(VariantTest, FailedConversionsThrow)
{
    // Each row must throw VariantError of the given kind. TypeCast is for text that does not parse
    // or a pair with no conversion, and Overflow is for a value that parses but falls outside the
    // target's range. Text "5.5" to an integer is TypeCast, while a double 2.5 would round.
    // "922337203685477.5808" is one scaled unit past the currency maximum and is Overflow.
    const struct {
        const char *name;
        Variant from;
        TVarType to;
        VariantError::Kind kind;
    } cases[] = {
        {"letters to int", Variant("abc"), varInteger, VariantError::Kind::TypeCast},
        {"empty text to int", Variant(""), varInteger, VariantError::Kind::TypeCast},
        {"real fraction to int", Variant("5.5"), varInteger, VariantError::Kind::TypeCast},
        {"grouped digits", Variant("1,234"), varInteger, VariantError::Kind::TypeCast},
        {"trailing junk", Variant("12abc"), varDouble, VariantError::Kind::TypeCast},
        {"infinity text", Variant("inf"), varDouble, VariantError::Kind::TypeCast},
        {"nan text", Variant("nan"), varDouble, VariantError::Kind::TypeCast},
        {"byte overflow", Variant(300), varByte, VariantError::Kind::Overflow},
        {"negative to unsigned", Variant("-1"), varUInt64, VariantError::Kind::Overflow},
        {"int32 overflow", Variant(qint64(1) << 31), varInteger, VariantError::Kind::Overflow},
        {"uint64 past max", Variant("18446744073709551616"), varUInt64, VariantError::Kind::Overflow},
        {"huge double to int", Variant(1e30), varInt64, VariantError::Kind::Overflow},
        {"infinite double to int", Variant(std::numeric_limits<double>::infinity()), varInt64,
         VariantError::Kind::Overflow},
        {"single overflow", Variant(1e300), varSingle, VariantError::Kind::Overflow},
        {"currency overflow", Variant("922337203685477.5808"), varCurrency, VariantError::Kind::Overflow},
        {"currency overflow from int", Variant(qint64(1) << 60), varCurrency, VariantError::Kind::Overflow},
        {"currency overflow from double", Variant(922337203685478.0), varCurrency, VariantError::Kind::Overflow},
        {"currency overflow from negative double", Variant(-922337203685478.0), varCurrency,
         VariantError::Kind::Overflow},
        {"currency from letters", Variant("x1"), varCurrency, VariantError::Kind::TypeCast},
        {"text to bool", Variant("yes"), varBoolean, VariantError::Kind::TypeCast},
        {"date to bool", Variant::fromDateTime(1), varBoolean, VariantError::Kind::TypeCast},
        {"bool to date", Variant(true), varDate, VariantError::Kind::TypeCast},
        {"date out of range", Variant(1e9), varDate, VariantError::Kind::Overflow},
        {"bad date text", Variant("2020-02-30"), varDate, VariantError::Kind::TypeCast},
        {"null to int", Variant::null(), varInteger, VariantError::Kind::TypeCast},
        {"null to text", Variant::null(), varUString, VariantError::Kind::TypeCast},
        {"unknown type", Variant(1), TVarType(9), VariantError::Kind::TypeCast},
        {"huge number", Variant("1e400"), varDouble, VariantError::Kind::Overflow},
        {"huge number to int", Variant("1e400"), varInt64, VariantError::Kind::Overflow},
        {"huge number to currency", Variant("-1e400"), varCurrency, VariantError::Kind::Overflow},
        {"huge number to date", Variant("1e400"), varDate, VariantError::Kind::Overflow},
        {"two signs", Variant("+-5"), varInteger, VariantError::Kind::TypeCast},
        {"two plus signs", Variant("++5"), varDouble, VariantError::Kind::TypeCast},
        {"inexact exponent form", Variant("1.2345678901234567e16"), varInt64, VariantError::Kind::TypeCast},
        {"midnight as 24:00", Variant("2020-03-20 24:00:00"), varDate, VariantError::Kind::TypeCast},
        {"jalali text is no iso date", Variant("1403/01/01"), varDate, VariantError::Kind::TypeCast},
        {"date before year 1", Variant(-693594), varDate, VariantError::Kind::Overflow},
    };
    // A try/catch is used instead of EXPECT_THROW so the kind and the message can be checked. An
    // unexpected success reports the value it produced.
    for (const auto &c : cases) {
        try {
            const Variant v = c.from.asType(c.to);
            ADD_FAILURE() << c.name << ": converted to " << v.toString().toStdString();
        } catch (const VariantError &e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name;
            EXPECT_FALSE(e.message().isEmpty()) << c.name;
        }
    }
}

TEST(VariantTest, ErrorMessagesArePersianAndNameTheValue)
{
    try {
        Variant("abc").toInt64();
        FAIL();
    } catch (const VariantError &e) {
        // The expected message is Persian text with the raw value quoted in guillemets.
        EXPECT_EQ(e.message(), QStringLiteral("مقدار «abc» به نوع عدد صحیح قابل تبدیل نیست"));
    }
}

TEST(VariantTest, TextFormsAreCLocale)
{
    // A Persian locale must not change the stored form of numbers.
    const QLocale previous;
    // Both Qt's default locale and the C numeric locale are switched to Persian, yet the results
    // must still use '.' and ASCII digits.
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    const char *cPrevious = std::setlocale(LC_NUMERIC, nullptr);
    // The setlocale query may return null, and its result can be overwritten by the next setlocale
    // call, so it is copied into a string.
    const std::string saved = cPrevious ? cPrevious : "C";
    std::setlocale(LC_NUMERIC, "fa_IR.UTF-8"); // may be missing; the Qt default still applies

    const struct {
        Variant value;
        const char *text;
    } cases[] = {
        {Variant(1234.5), "1234.5"},
        {Variant(0.1), "0.1"},
        {Variant(1e20), "1e+20"},
        {Variant(-0.000125), "-0.000125"},
        {Variant(0.1f), "0.1"},
        {Variant(Currency::fromScaled(125000)), "12.5"},
        {Variant(Currency::fromScaled(-1)), "-0.0001"},
        {Variant(Currency::fromScaled(std::numeric_limits<qint64>::min())), "-922337203685477.5808"},
        {Variant(1234567), "1234567"},
        {Variant(std::numeric_limits<quint64>::max()), "18446744073709551615"},
        {Variant(true), "True"},
        {Variant::fromDateTime(43910), "2020-03-20"},
        {Variant::fromDateTime(43910.75), "2020-03-20 18:00:00"},
        {Variant::fromDateTime(-1.25), "1899-12-29 06:00:00"},
        {Variant(), ""},
        {Variant::null(), ""},
    };
    // Reals print in the shortest form that reads back: 0.1, and 1e20 in exponent form. Currency
    // drops trailing zeros but keeps up to four decimals, so -1 scaled is -0.0001. A midnight date
    // prints without a time. In -1.25 the day part -1 is 1899-12-29, and the .25 counts forward to
    // 06:00.
    for (const auto &c : cases)
        EXPECT_EQ(c.value.toString(), QString::fromLatin1(c.text));

    // Both locales are restored so later tests run under the previous settings.
    std::setlocale(LC_NUMERIC, saved.c_str());
    QLocale::setDefault(previous);
}

TEST(VariantTest, TextFormsReadBack)
{
    const Variant values[] = {
        Variant(0.1),
        Variant(1.0 / 3.0),
        Variant(-123456.789e-10),
        Variant(std::numeric_limits<double>::max()),
        Variant(Currency::fromScaled(-98765)),
        Variant::fromDateTime(45000.123456789 + 0.0),
        Variant::fromDateTime(QDateTimeToDateTime(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC)))};
    for (const Variant &v : values) {
        // Converts each value to text and back to its own type.
        const Variant back = Variant(v.toString()).asType(v.type());
        if (v.type() == varDate) // text keeps milliseconds
            EXPECT_NEAR(back.toDateTime(), v.toDateTime(), 0.5 / 86400000.0) << v.toString().toStdString();
        else
            EXPECT_EQ(back, v) << v.toString().toStdString();
    }
}

TEST(VariantTest, DatesOutsideTheCalendarAreRefused)
{
    // Covers NaN, infinity and values one day past each end. 2958465.5 is noon on 9999-12-31, so
    // 2958466 is the next day. -693593.5 is noon on 0001-01-01, so -693594 is the day before it.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e30, 2958466.0, -693594.0}) {
        EXPECT_THROW(Variant::fromDateTime(bad), VariantError) << bad;
        EXPECT_THROW(Variant(bad).asType(varDate), VariantError) << bad;
    }
    EXPECT_EQ(Variant::fromDateTime(2958465.5).toString(), QStringLiteral("9999-12-31 12:00:00"));
    // DateTimeToDayCount does not throw: NaN gives 0 and huge values are clamped to a fixed count.
    EXPECT_EQ(DateTimeToDayCount(std::nan("")), 0);
    EXPECT_EQ(DateTimeToDayCount(1e300), qint64(9.2e18));
}

TEST(VariantTest, NotANumberEqualsItself)
{
    const Variant nan(std::nan(""));
    // Variant equality treats NaN as equal to itself, unlike ==.
    EXPECT_EQ(nan, nan);
    EXPECT_TRUE(VarSameValue(nan, Variant(std::nan(""))));
    EXPECT_EQ(nan.toString(), QStringLiteral("nan"));
}

TEST(VariantTest, SameValueRule)
{
    EXPECT_TRUE(VarSameValue(Variant(), Variant()));
    EXPECT_TRUE(VarSameValue(Variant::null(), Variant::null()));
    EXPECT_FALSE(VarSameValue(Variant(), Variant::null()));
    EXPECT_FALSE(VarSameValue(Variant(0), Variant()));
    EXPECT_FALSE(VarSameValue(Variant(""), Variant::null()));
    // VarSameValue converts the right operand to the left operand's type, then compares: "5" read
    // as an integer is 5.
    EXPECT_TRUE(VarSameValue(Variant(5), Variant("5")));
    EXPECT_TRUE(VarSameValue(Variant("5"), Variant(5)));
    EXPECT_FALSE(VarSameValue(Variant("5.0"), Variant(5))); // the left type decides: text "5.0" vs "5"
    // "5.0" read as an integer is 5, because its fraction is zero.
    EXPECT_TRUE(VarSameValue(Variant(5), Variant("5.0")));
    EXPECT_FALSE(VarSameValue(Variant("abc"), Variant("ABC")));
    // A failed conversion propagates as VariantError instead of giving false.
    EXPECT_THROW(VarSameValue(Variant(5), Variant("five")), VariantError);
}

TEST(DateTimeTest, ValuesAndCalendarDates)
{
    // Day 0 is 1899-12-30.
    EXPECT_EQ(DateTimeToQDate(0), QDate(1899, 12, 30));
    EXPECT_EQ(QDateToDateTime(QDate(2020, 3, 20)), 43910);
    EXPECT_EQ(DateTimeToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC));
    EXPECT_EQ(QDateTimeToDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC)), -1.25);
    // 0.9999999999 days is about 86399999.99 ms, which must not become 86400000.
    EXPECT_EQ(DateTimeToMsecOfDay(0.9999999999), 86399999); // never rolls into the next day
    TDateTime v = 0;
    EXPECT_TRUE(TryParseDateTimeText(QStringLiteral("2020-03-20 06:00:00.500"), v));
    // A time of 06:00 is 0.25 of a day, and half a second adds 0.5/86400.
    EXPECT_NEAR(v, 43910.25 + 0.5 / 86400, 1e-9);
    // A full ISO date is needed, with the time after a space or T and hours from 0 to 23. Partial
    // forms, slashes, day-first order and Jalali text are refused.
    for (const char *bad : {"", "2020", "2020-13-01", "2020-03-20X06:00", "2020-03-20 25:00:00", "20-03-2020",
                            "2020/03/20", "1403/01/01 10:00:00"})
        EXPECT_FALSE(TryParseDateTimeText(QString::fromLatin1(bad), v)) << bad;
    const double now = NowDateTime();
    EXPECT_EQ(DateTimeToQDate(now), QDate::currentDate());
}

} // namespace
