#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace harkel {

// The date-time value of documents and the wire: days since 1899-12-30 as the
// integer part, the time of day as the fraction. Before that day the value is
// negative and the fraction still counts forward from midnight, so -1.25 is
// 1899-12-29 06:00.
using TDateTime = double;

// The Julian Day Number of 1899-12-30, day 0 of TDateTime.
inline constexpr qint64 kDateTimeEpochDayNumber = 2415019;

// The day counts of 0001-01-01 and 9999-12-31, the range that dates may take.
inline constexpr qint64 kMinDateTimeDay = -693593;
inline constexpr qint64 kMaxDateTimeDay = 2958465;

// True for a finite value whose day lies in 0001-01-01..9999-12-31.
bool IsDateTimeInRange(TDateTime value);

// Whole days of a value: its integer part (toward zero); 0 for a value that
// is not a number, and the nearest 64-bit count for one beyond.
qint64 DateTimeToDayCount(TDateTime value);

// Milliseconds since midnight of the value's time of day.
int DateTimeToMsecOfDay(TDateTime value);

QDate DateTimeToQDate(TDateTime value);
TDateTime QDateToDateTime(QDate date);

// The wall-clock fields of a date-time are kept as they are; no time zone is
// applied in either direction. The QDateTime made from a value carries
// Qt::UTC only because that zone has no daylight-saving gaps.
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime &dateTime);

// The local date and time now.
TDateTime NowDateTime();

// "yyyy-MM-dd", or "yyyy-MM-dd HH:mm:ss" when there is a time of day, with
// ".zzz" added when it has milliseconds. This is the form in which a date
// travels as text; it reads back with TryParseDateTimeText.
QString DateTimeToText(TDateTime value);

// Reads the forms of DateTimeToText and ISO 8601 with "T"; false otherwise.
bool TryParseDateTimeText(const QString &text, TDateTime &value);

} // namespace harkel
