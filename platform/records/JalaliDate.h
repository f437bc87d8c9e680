#pragma once

// Jalali dates: the day counts of date-time values as Jalali text and back,
// shared by the client and the server. Every routine is a pure function of
// its arguments (the clock aside for today's date) and none raises.

#include "variant/DateTime.h"

#include <QString>
#include <QStringView>

namespace harkel {

// Today's date as Jalali text, padded "%d/%.2d/%.2d" or unpadded "%d/%d/%d".
QString TodayJalali(bool padded);

// A day count (days since 1899-12-30) as Jalali text; the year is never padded.
QString DayToJalaliText(qint32 day, bool padded);

// The date of a date-time value as Jalali text; the time of day is dropped.
// A value whose day count does not fit 32 bits (or is not a number) gives the
// empty text, the program's "no date".
QString DateTimeToJalaliText(TDateTime value, bool padded);

// A Jalali text "y/m/d" (padded or not, Persian digits allowed) as a day
// count. The year rule applies: a year below 100 gets its century (00-49 are
// 1400-1449, 50-99 are 1350-1399); a year of 100 or more is the year
// written. A text that does not split gives 0; callers test texts with
// IsValidJalaliText first.
qint64 JalaliTextToDay(const QString &text);

// JalaliTextToDay as a date-time value with no time of day.
TDateTime JalaliTextToDateTime(const QString &text);

// A Gregorian text "y/m/d" as a day count, with the same year rule.
qint64 GregorianTextToDay(const QString &text);

// True when the text splits into decimal year, month and day, the year (after
// the year rule) lies below 2328, the end of the calendar table, and the day
// exists in that month.
bool IsValidJalaliText(const QString &text);

// The steps under the routines above, exposed for tests and benchmarks.
namespace detail {

// The first Jalali year past the calendar table.
inline constexpr qint32 kJalaliYearLimit = 2328;

struct DateParts {
    qint32 year = 0;
    qint32 month = 0;
    qint32 day = 0;
    friend bool operator==(const DateParts &, const DateParts &) = default;
};

// Splits "y/m/d" into numbers and applies the year rule. False when there is
// no second "/" or a part is not a decimal number of 32 bits.
bool SplitDateText(QStringView text, DateParts &parts);
// The year rule alone: a year below 100 gets 1300 added, then 100 more when
// it is still below 1350; a year of 100 or more stays as it is.
qint32 ApplyYearRule(qint32 year);
// The day number (Julian Day Number) of the last day before the year starts.
qint64 JalaliYearBase(qint64 year);
qint64 JalaliToDayNumber(qint64 year, qint64 month, qint64 day);
DateParts DayNumberToJalali(qint64 dayNumber);
qint64 GregorianToDayNumber(qint64 year, qint64 month, qint64 day);
// The Jalali text of a day number; shared by the text routines.
QString FormatJalali(const DateParts &parts, bool padded);

} // namespace detail
} // namespace harkel
