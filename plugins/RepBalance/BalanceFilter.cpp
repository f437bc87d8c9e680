/*
 * Reads a balance report's filter from name=value lines, checks its Jalali dates, and writes it
 * into a dataset's parameters. FromText accepts FromDate, ToDate, AccountNo and Description in any
 * letter case and throws Error on any other line. Problem is the one check FromText and SetParams
 * both run, so a filter whose fields were set directly is still checked before reaching the
 * dataset.
 */
#include "BalanceFilter.h"

#include "core/OrvelUtils.h"
#include "dataset/ClientDataSet.h"
#include "text/FarsiText.h"
#include "variant/Error.h"

#include <QRegularExpression>

namespace harkel::balance {

namespace {

const QString kNoEquals = QStringLiteral("سطر %1 فیلتر («%2») به شکل «نام=مقدار» نیست.");
const QString kUnknownName = QStringLiteral("نام «%1» در سطر %2 فیلتر شناخته نیست؛ FromDate، ToDate، AccountNo و "
                                            "Description پذیرفته می‌شوند.");
const QString kBadDate = QStringLiteral("«%1» تاریخ شمسی درستی نیست (%2).");
const QString kFromLabel = QStringLiteral("از تاریخ");
const QString kToLabel = QStringLiteral("تا تاریخ");
const QString kReversed = QStringLiteral("«تا تاریخ» پیش از «از تاریخ» است.");

// An existing parameter is reused as it is; one of Type is made only when the name is missing.
void SetParam(dataset::ClientDataSet &DataSet, const QString &Name, dataset::TFieldType Type, const Variant &Value)
{
    dataset::TParam *param = DataSet.FindParam(Name);
    if (!param)
        param = &DataSet.CreateParam(Name, Type);
    param->SetValue(Value);
}

// An empty date gives a null value instead of a date.
Variant DateValue(const QString &Jalali)
{
    return Jalali.isEmpty() ? Variant::null() : Variant::fromDateTime(JalaliTextToDateTime(Jalali));
}

Variant TextValue(const QString &Text)
{
    return Text.isEmpty() ? Variant::null() : Variant(Text);
}

} // namespace

TBalanceFilter TBalanceFilter::FromText(const QString &Text)
{
    TBalanceFilter filter;
    // "\r\n" comes first so a CRLF pair splits once; blank lines that remain are skipped below.
    const QStringList lines = Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        // Only the first '=' splits, so "Description=a=b" gives the value "a=b".
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            throw Error(kNoEquals.arg(i + 1).arg(line));
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        const auto is = [&](const char *known) { return name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0; };
        // A repeated name overwrites: the last line wins.
        if (is("FromDate"))
            filter.FromDate = value;
        else if (is("ToDate"))
            filter.ToDate = value;
        else if (is("AccountNo"))
            filter.AccountNo = LatinDigits(value);
        else if (is("Description"))
            filter.Description = value;
        else
            throw Error(kUnknownName.arg(name).arg(i + 1));
    }
    // Checked after every line, so the FromDate and ToDate lines may come in either order.
    if (const QString problem = filter.Problem(); !problem.isEmpty())
        throw Error(problem);
    return filter;
}

QString TBalanceFilter::Problem() const
{
    // Each given date is checked alone first; the first bad one is reported with its label.
    for (const auto &[text, label] : {std::pair{&FromDate, &kFromLabel}, std::pair{&ToDate, &kToLabel}})
        if (!text->isEmpty() && !IsValidJalaliText(*text))
            return kBadDate.arg(*text, *label);
    // Reversed only when both dates are given; equal days pass.
    if (!FromDate.isEmpty() && !ToDate.isEmpty() && JalaliTextToDay(ToDate) < JalaliTextToDay(FromDate))
        return kReversed;
    return {};
}

void TBalanceFilter::SetParams(dataset::ClientDataSet &DataSet, const QString &RepCode) const
{
    if (const QString problem = Problem(); !problem.isEmpty())
        throw Error(problem);
    using dataset::TFieldType;
    // All five parameters are set on each call, empty values as null, so nothing from an earlier
    // run remains.
    SetParam(DataSet, QStringLiteral("RepCode"), TFieldType::ftString, Variant(RepCode));
    SetParam(DataSet, QStringLiteral("FromDate"), TFieldType::ftDateTime, DateValue(FromDate));
    SetParam(DataSet, QStringLiteral("ToDate"), TFieldType::ftDateTime, DateValue(ToDate));
    SetParam(DataSet, QStringLiteral("AccountNo"), TFieldType::ftString, TextValue(AccountNo));
    SetParam(DataSet, QStringLiteral("Description"), TFieldType::ftString, TextValue(Description));
}

} // namespace harkel::balance
