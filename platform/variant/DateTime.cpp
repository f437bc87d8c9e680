/*
 * Converts the day-count date-time between doubles, Qt dates and text, applying no time zone.
 * Whole days map to Julian Day Numbers through the epoch offset. The time of day is the absolute
 * fraction in milliseconds, so a negative value still counts forward from midnight. Text takes the
 * yyyy-MM-dd form with an optional time.
 */
#include "variant/DateTime.h"

#include <algorithm>
#include <cmath>

namespace harkel {
namespace {
constexpr qint64 kMsecPerDay = 86400000;
}

bool IsDateTimeInRange(TDateTime value)
{
    // The bounds are one day wider because a fraction within the first or last day still truncates
    // to it: -693593.5 counts as day -693593.
    return std::isfinite(value) && value > double(kMinDateTimeDay - 1) && value < double(kMaxDateTimeDay + 1);
}

qint64 DateTimeToDayCount(TDateTime value)
{
    if (std::isnan(value))
        return 0;
    constexpr double kLimit = 9.2e18; // inside the 64-bit range
    return static_cast<qint64>(std::trunc(std::clamp(value, -kLimit, kLimit)));
}

int DateTimeToMsecOfDay(TDateTime value)
{
    const double fraction = std::fabs(value - std::trunc(value));
    const qint64 ms = std::llround(fraction * double(kMsecPerDay));
    // Rounding can reach a full day (0.9999999999 gives 86400000), so it is held at the last
    // millisecond.
    return int(qMin(ms, kMsecPerDay - 1));
}

QDate DateTimeToQDate(TDateTime value)
{
    return QDate::fromJulianDay(DateTimeToDayCount(value) + kDateTimeEpochDayNumber);
}

TDateTime QDateToDateTime(QDate date)
{
    return double(date.toJulianDay() - kDateTimeEpochDayNumber);
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    // UTC only as a zone without daylight-saving gaps: the fields are kept as is.
    return QDateTime(DateTimeToQDate(value), QTime::fromMSecsSinceStartOfDay(DateTimeToMsecOfDay(value)), Qt::UTC);
}

TDateTime QDateTimeToDateTime(const QDateTime &dateTime)
{
    const double day = QDateToDateTime(dateTime.date());
    const double time = double(dateTime.time().msecsSinceStartOfDay()) / double(kMsecPerDay);
    // Before day 0 the time is subtracted: day -1 with 06:00 gives -1.25.
    return day < 0 ? day - time : day + time;
}

TDateTime NowDateTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The local fields are rewrapped as UTC so that no zone shift enters the value.
    return QDateTimeToDateTime(QDateTime(now.date(), now.time(), Qt::UTC));
}

QString DateTimeToText(TDateTime value)
{
    const QDateTime dt = DateTimeToQDateTime(value);
    const QString date = dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    const int ms = dt.time().msecsSinceStartOfDay();
    // Midnight prints as the date alone.
    if (ms == 0)
        return date;
    const QString format = (ms % 1000) ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss");
    return date + QLatin1Char(' ') + dt.time().toString(format);
}

bool TryParseDateTimeText(const QString &text, TDateTime &value)
{
    const QString t = text.trimmed();
    // Only "yyyy-MM-dd": Qt's ISO reading would also take "1403/01/01", and a
    // Jalali date must never pass for a Gregorian one.
    if (t.size() < 10 || t.at(4) != QLatin1Char('-') || t.at(7) != QLatin1Char('-'))
        return false;
    const QDate date = QDate::fromString(t.left(10), Qt::ISODate);
    if (!date.isValid())
        return false;
    QTime time(0, 0);
    if (t.size() > 10) {
        const QChar sep = t.at(10);
        if (sep != QLatin1Char(' ') && sep != QLatin1Char('T'))
            return false;
        // ISO's "24:00" would read as the start of the same day.
        time = QTime::fromString(t.mid(11), Qt::ISODateWithMs);
        if (!time.isValid() || t.mid(11).startsWith(QStringLiteral("24")))
            return false;
    }
    value = QDateTimeToDateTime(QDateTime(date, time, Qt::UTC));
    return true;
}

} // namespace harkel
