#include "records/JalaliDate.h"

#include <QDate>

#include <cmath>
#include <limits>

namespace harkel {
namespace detail {
namespace {

struct YearBreak {
    qint64 below; // the row holds the years under this one
    qint64 offset;
};

// The year-start table: the offset for each range of years. The first two
// rows also lower the result by one.
constexpr YearBreak kYearBreaks[] = {
    {-708, 1108}, {-221, 1047}, {-3, 984},   {6, 1249},   {394, 952},  {720, 891},
    {786, 930},   {1145, 866},  {1635, 869}, {1701, 844}, {1866, 848}, {kJalaliYearLimit, 852},
};

// A digit in ASCII, Persian or Arabic-Indic; -1 for anything else.
int DigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'\u06F0' && c <= u'\u06F9')
        return c - u'\u06F0';
    if (c >= u'\u0660' && c <= u'\u0669')
        return c - u'\u0660';
    return -1;
}

// A signed decimal number of 32 bits, blanks around it allowed.
bool ParseInt32(QStringView text, qint32 &value)
{
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+' || text[i] == u'\u2212')) {
        negative = text[i] != u'+';
        ++i;
    }
    if (i == text.size())
        return false;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        const int d = DigitValue(text[i].unicode());
        if (d < 0)
            return false;
        v = v * 10 + d;
        if (v > qint64(std::numeric_limits<qint32>::max()) + 1)
            return false;
    }
    v = negative ? -v : v;
    if (v > std::numeric_limits<qint32>::max())
        return false;
    value = qint32(v);
    return true;
}

void AppendNumber(char16_t *&out, qint64 value, int minDigits)
{
    if (value < 0) {
        *out++ = u'-';
        value = -value;
    }
    char16_t digits[20];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n < minDigits)
        digits[n++] = u'0';
    while (n > 0)
        *out++ = digits[--n];
}

} // namespace

qint32 ApplyYearRule(qint32 year)
{
    // A year of 100 or more is the year written: moving it by a century
    // would read 1340/12/27 as 1440/12/27 and make every date before 1350
    // lost on its way through text.
    if (year >= 100)
        return year;
    year += 1300;
    return year < 1350 ? year + 100 : year;
}

bool SplitDateText(QStringView text, DateParts &parts)
{
    const qsizetype first = text.indexOf(u'/');
    if (first < 0)
        return false;
    qint32 year;
    if (!ParseInt32(text.left(first), year))
        return false;
    const QStringView rest = text.mid(first + 1);
    const qsizetype second = rest.indexOf(u'/');
    if (second < 0)
        return false;
    qint32 month, day;
    if (!ParseInt32(rest.left(second), month) || !ParseInt32(rest.mid(second + 1), day))
        return false;
    parts = {ApplyYearRule(year), month, day};
    return true;
}

qint64 JalaliYearBase(qint64 year)
{
    const YearBreak *row = std::end(kYearBreaks) - 1; // years past the table keep the last offset
    for (const YearBreak &b : kYearBreaks) {
        if (year < b.below) {
            row = &b;
            break;
        }
    }
    qint64 base = (row->offset + 303 * year) / 1250 + 365 * year + 1947954;
    if (year < -221)
        --base;
    return base;
}

qint64 JalaliToDayNumber(qint64 year, qint64 month, qint64 day)
{
    qint64 n = JalaliYearBase(year) + 31 * (month - 1) + day;
    if (month > 7)
        n -= month - 7;
    return n;
}

DateParts DayNumberToJalali(qint64 dayNumber)
{
    qint64 year = (dayNumber - 1947954) / 365 + 1;
    while (JalaliYearBase(year) >= dayNumber)
        --year;
    // Far before the table's years the first guess can lie low; step up.
    while (JalaliYearBase(year + 1) < dayNumber)
        ++year;
    const qint64 dayOfYear = dayNumber - JalaliYearBase(year);
    qint64 month, day;
    if (dayOfYear <= 186) {
        month = (dayOfYear - 1) / 31 + 1;
        day = dayOfYear - 31 * (month - 1);
    } else {
        month = qMin<qint64>((dayOfYear - 187) / 30 + 7, 12);
        day = dayOfYear - 186 - 30 * (month - 7);
    }
    return {qint32(year), qint32(month), qint32(day)};
}

qint64 GregorianToDayNumber(qint64 y, qint64 m, qint64 d)
{
    const qint64 e = (m - 14) / 12;
    return (1461 * (y + 4800 + e)) / 4 + (367 * (m - 2 - 12 * e)) / 12 - (3 * ((y + 4900 + e) / 100)) / 4 + d - 32075;
}

QString FormatJalali(const DateParts &parts, bool padded)
{
    char16_t buffer[40];
    char16_t *out = buffer;
    AppendNumber(out, parts.year, 1);
    *out++ = u'/';
    AppendNumber(out, parts.month, padded ? 2 : 1);
    *out++ = u'/';
    AppendNumber(out, parts.day, padded ? 2 : 1);
    return QString(reinterpret_cast<const QChar *>(buffer), out - buffer);
}

} // namespace detail

using namespace detail;

QString DayToJalaliText(qint32 day, bool padded)
{
    return FormatJalali(DayNumberToJalali(qint64(day) + kDateTimeEpochDayNumber), padded);
}

QString TodayJalali(bool padded)
{
    return DayToJalaliText(qint32(QDate::currentDate().toJulianDay() - kDateTimeEpochDayNumber), padded);
}

QString DateTimeToJalaliText(TDateTime value, bool padded)
{
    if (!std::isfinite(value) || value <= double(std::numeric_limits<qint32>::min()) - 1.0 ||
        value >= double(std::numeric_limits<qint32>::max()) + 1.0)
        return {};
    return DayToJalaliText(qint32(DateTimeToDayCount(value)), padded);
}

namespace {

// A "y/m/d" text through a calendar's day-number formula to a day count; 0
// when the text does not split.
qint64 TextToDayCount(const QString &text, qint64 (*toDayNumber)(qint64, qint64, qint64))
{
    DateParts p;
    if (!SplitDateText(text, p))
        return 0;
    return toDayNumber(p.year, p.month, p.day) - kDateTimeEpochDayNumber;
}

} // namespace

qint64 JalaliTextToDay(const QString &text)
{
    return TextToDayCount(text, JalaliToDayNumber);
}

TDateTime JalaliTextToDateTime(const QString &text)
{
    return double(JalaliTextToDay(text));
}

qint64 GregorianTextToDay(const QString &text)
{
    return TextToDayCount(text, GregorianToDayNumber);
}

bool IsValidJalaliText(const QString &text)
{
    DateParts p;
    if (!SplitDateText(text, p) || p.year >= kJalaliYearLimit)
        return false;
    const qint64 day = JalaliToDayNumber(p.year, p.month, p.day) - kDateTimeEpochDayNumber;
    if (day < std::numeric_limits<qint32>::min() || day > std::numeric_limits<qint32>::max())
        return false;
    // The day written back as text and split again must give the same parts;
    // the year rule applies to the written year as it would on reading.
    DateParts back = DayNumberToJalali(day + kDateTimeEpochDayNumber);
    back.year = ApplyYearRule(back.year);
    return back == p;
}

} // namespace harkel
