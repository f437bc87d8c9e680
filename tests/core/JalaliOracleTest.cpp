// Every day of the calendar table checked against independent calendars:
// ICU's Persian calendar for 1178-1633 and Qt's Jalali calendar for
// 1277-1435. Outside these windows the oracles use other leap rules than the
// table, so there the calendar is checked for its own consistency.

#include "core/OrvelUtils.h"

#include <QCalendar>
#include <QDate>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <memory>

using namespace harkel;
using namespace harkel::detail;

namespace {

constexpr qint64 kUnixEpochDayNumber = 2440588;

class IcuPersian {
public:
    IcuPersian()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_cal.reset(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(),
                                                  icu::Locale("fa_IR@calendar=persian"), status));
        m_ok = U_SUCCESS(status) && m_cal;
    }
    bool ok() const { return m_ok; }
    DateParts at(qint64 dayNumber)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_cal->setTime(UDate(dayNumber - kUnixEpochDayNumber) * U_MILLIS_PER_DAY, status);
        DateParts p{m_cal->get(UCAL_EXTENDED_YEAR, status), m_cal->get(UCAL_MONTH, status) + 1,
                    m_cal->get(UCAL_DATE, status)};
        EXPECT_TRUE(U_SUCCESS(status));
        return p;
    }

private:
    std::unique_ptr<icu::Calendar> m_cal;
    bool m_ok = false;
};

::testing::AssertionResult SameParts(qint64 n, const DateParts &ours, const DateParts &theirs)
{
    if (ours == theirs)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "day number " << n << ": ours " << ours.year << "/" << ours.month << "/"
                                         << ours.day << ", oracle " << theirs.year << "/" << theirs.month << "/"
                                         << theirs.day;
}

TEST(JalaliOracleTest, EveryDayAgreesWithIcuFrom1178To1633)
{
    IcuPersian icu;
    ASSERT_TRUE(icu.ok());
    for (qint64 n = JalaliYearBase(1178) + 1; n <= JalaliYearBase(1634); ++n) {
        const DateParts ours = DayNumberToJalali(n);
        ASSERT_TRUE(SameParts(n, ours, icu.at(n)));
        ASSERT_EQ(JalaliToDayNumber(ours.year, ours.month, ours.day), n);
    }
}

TEST(JalaliOracleTest, EveryDayAgreesWithQtFrom1277To1435)
{
    const QCalendar jalali(QCalendar::System::Jalali);
    ASSERT_TRUE(jalali.isValid());
    for (qint64 n = JalaliYearBase(1277) + 1; n <= JalaliYearBase(1436); ++n) {
        const QCalendar::YearMonthDay ymd = jalali.partsFromDate(QDate::fromJulianDay(n));
        ASSERT_TRUE(SameParts(n, DayNumberToJalali(n), DateParts{ymd.year, ymd.month, ymd.day}));
    }
}

TEST(JalaliOracleTest, EveryYearOfTheTableIsWholeAndRoundTrips)
{
    // From far below the first break to the last year of the table.
    for (qint64 y = -1500; y < kJalaliYearLimit; ++y) {
        const qint64 length = JalaliYearBase(y + 1) - JalaliYearBase(y);
        ASSERT_TRUE(length == 365 || length == 366) << "year " << y << " has " << length << " days";
        for (qint64 n = JalaliYearBase(y) + 1; n <= JalaliYearBase(y + 1); ++n) {
            const DateParts p = DayNumberToJalali(n);
            ASSERT_EQ(p.year, y) << n;
            ASSERT_EQ(JalaliToDayNumber(p.year, p.month, p.day), n) << n;
            ASSERT_TRUE(p.month >= 1 && p.month <= 12 && p.day >= 1 && p.day <= (p.month <= 6 ? 31 : 30)) << n;
        }
    }
}

TEST(JalaliOracleTest, DatesRoundTripThroughTextFromDayZeroToTheEndOfTheTable)
{
    // Every day from 1278/10/09 (day 0) to the last day of 2327: a date
    // written as text, padded or not, reads back as the same date.
    const qint32 last = qint32(JalaliYearBase(kJalaliYearLimit) - kDateTimeEpochDayNumber);
    ASSERT_EQ(DayToJalaliText(0, true), QStringLiteral("1278/10/09"));
    ASSERT_EQ(DayToJalaliText(last, true), QStringLiteral("2327/12/29"));
    for (qint32 day = 0; day <= last; ++day) {
        for (bool padded : {true, false}) {
            const QString text = DateTimeToJalaliText(TDateTime(day) + 0.25, padded);
            ASSERT_TRUE(IsValidJalaliText(text)) << text.toStdString();
            ASSERT_EQ(JalaliTextToDateTime(text), TDateTime(day)) << text.toStdString();
        }
    }
}

TEST(JalaliOracleTest, DayNumbersFarFromTheTableStillConvert)
{
    // The first guess of the year lies low for very early days; the year found
    // must still hold the day.
    for (qint64 day : {qint64(std::numeric_limits<qint32>::min()), qint64(-500000000), qint64(-3000000),
                       qint64(std::numeric_limits<qint32>::max())}) {
        const qint64 n = day + kDateTimeEpochDayNumber;
        const DateParts p = DayNumberToJalali(n);
        EXPECT_LT(JalaliYearBase(p.year), n);
        EXPECT_GE(JalaliYearBase(qint64(p.year) + 1), n);
        EXPECT_EQ(JalaliToDayNumber(p.year, p.month, p.day), n);
    }
}

} // namespace
