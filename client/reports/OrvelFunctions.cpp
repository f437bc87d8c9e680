/*
 * Implements the Jalali date functions that report scripts can call. functions() describes the
 * three functions with their syntax and parameter defaults, and RegisterScriptFunctions and
 * UnregisterScriptFunctions add or remove them together as one registry module under moduleName().
 * CallJalaliFunction handles every call, choosing what to do by the upper-case function name. Each
 * branch first turns its script value into a day count or a date-time number and then passes it to
 * the date utilities. Input that cannot be read, or that is out of range, raises harkel::Error
 * with the function's name.
 */
#include "reports/OrvelFunctions.h"

#include "core/OrvelUtils.h"
#include "report/ScriptEngine.h"
#include "variant/Error.h"

#include <QDateTime>
#include <cmath>

namespace harkel {

namespace {

const QString kCategory = QStringLiteral("Date And Time");

Error conversionError(const QString &function, const QJSValue &value)
{
    return Error(QStringLiteral("مقدار «%1» برای تابع %2 قابل تبدیل به تاریخ نیست.").arg(value.toString(), function));
}

// A string goes through TextToBool instead of script truthiness, under which any non-empty string
// would count as true; an undefined argument reads as false.
bool readBool(const QJSValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isString())
        return TextToBool(value.toString());
    return value.toBool();
}

} // namespace

QString TFunctions::moduleName()
{
    return QStringLiteral("TFunctions");
}

QList<ScriptFunction> TFunctions::functions()
{
    // LeadZero defaults to false, as the syntax texts state, while Num has no default.
    const ScriptParameter leadZero{QStringLiteral("LeadZero"), QVariant(false)};
    const ScriptParameter num{QStringLiteral("Num"), QVariant()};
    return {
        {QStringLiteral("TodayAsJalali"),
         QStringLiteral("function TodayAsJalali(LeadZero: boolean = False): string"),
         kCategory,
         QStringLiteral(" تاریخ را به شکل شمسی باز می گرداند"),
         {leadZero},
         CallJalaliFunction},
        {QStringLiteral("Num2Jalali"),
         QStringLiteral("function Num2Jalali(Num: string; LeadZero: boolean = False): string"),
         kCategory,
         QStringLiteral(" عدد را تاریخ شمسی تبدیل می کند"),
         {num, leadZero},
         CallJalaliFunction},
        {QStringLiteral("Miladi2Jalali"),
         QStringLiteral("function Miladi2Jalali(Num: string; LeadZero: boolean = False): string"),
         kCategory,
         QStringLiteral("تاریخ میلادی را به شمسی تبدیل می کند"),
         {num, leadZero},
         CallJalaliFunction},
    };
}

void RegisterScriptFunctions()
{
    ScriptFunctionRegistry::registerModule(TFunctions::moduleName(), TFunctions::functions());
}

void UnregisterScriptFunctions()
{
    ScriptFunctionRegistry::unregisterModule(TFunctions::moduleName());
}

QVariant CallJalaliFunction(const QString &upperName, const QJSValueList &args)
{
    const QJSValue first = args.value(0);
    // TodayAsJalali takes LeadZero as its first argument, whereas the other two functions take it
    // second.
    if (upperName == QLatin1String("TODAYASJALALI"))
        return TodayJalali(readBool(first));

    const bool padded = readBool(args.value(1));
    if (upperName == QLatin1String("NUM2JALALI")) {
        qint64 day = 0;
        if (first.isDate()) {
            day = DateTimeToDayCount(QDateToDateTime(first.toDateTime().toLocalTime().date()));
        } else if (first.isNumber()) {
            day = DateTimeToDayCount(first.toNumber());
        } else {
            // Undefined, null or blank text returns an empty string instead of raising an error.
            const QString num = first.isUndefined() || first.isNull() ? QString() : first.toString().trimmed();
            if (num.isEmpty())
                return QString();
            bool isInteger = false;
            // An integer text such as "45000" is used directly as a day count, and any other text
            // must be a y/m/d date.
            day = num.toLongLong(&isInteger);
            if (!isInteger) {
                // A Gregorian date text "y/m/d".
                detail::DateParts parts;
                // QDate checks the date after the year rule is applied, so "2023/2/30" throws here
                // and never reaches GregorianTextToDay.
                if (!detail::SplitDateText(num, parts) ||
                    !QDate(int(detail::ApplyYearRule(parts.year)), int(parts.month), int(parts.day)).isValid())
                    throw conversionError(QStringLiteral("Num2Jalali"), first);
                day = GregorianTextToDay(num);
            }
        }
        // DayToJalaliText takes a qint32, so a number such as 1e12 throws here.
        if (day < INT32_MIN || day > INT32_MAX)
            throw conversionError(QStringLiteral("Num2Jalali"), first);
        return DayToJalaliText(qint32(day), padded);
    }
    if (upperName == QLatin1String("MILADI2JALALI")) {
        double value = 0;
        if (first.isDate()) {
            value = QDateToDateTime(first.toDateTime().toLocalTime().date());
        } else if (first.isNumber()) {
            value = first.toNumber();
        } else if (first.isBool()) {
            // A boolean becomes 1 or 0, and the check below then turns it into "-".
            value = first.toBool() ? 1 : 0;
        } else {
            bool ok = false;
            value = first.toString().trimmed().toDouble(&ok);
            if (!ok)
                throw conversionError(QStringLiteral("Miladi2Jalali"), first);
        }
        // NaN and infinities are rejected before trunc and the range test run.
        if (!std::isfinite(value))
            throw conversionError(QStringLiteral("Miladi2Jalali"), first);
        // Any value whose whole part is below 10, such as 9.9 or any negative number, gives "-"
        // instead of a date.
        if (std::trunc(value) < 10)
            return QStringLiteral("-");
        if (!IsDateTimeInRange(value))
            throw conversionError(QStringLiteral("Miladi2Jalali"), first);
        return DateTimeToJalaliText(value, padded);
    }
    // Only a name that is not one of the three functions reaches this line.
    throw Error(QStringLiteral("تابع «%1» شناخته نشد.").arg(upperName));
}

} // namespace harkel
