#include "variant/Money.h"

#include "text/Shortened.h"

#include <cmath>

namespace harkel {

QString MoneyTooLargeText(const QString &figure)
{
    return QStringLiteral("مبلغ %1 بزرگتر از آن است که در این فیلد جا شود.").arg(Shortened(figure, kMoneyFigureShown));
}

QString MoneyTooLargeText(qint64 amount)
{
    return MoneyTooLargeText(QString::number(amount));
}

QString MoneyTooLargeText(const Variant &value)
{
    return MoneyTooLargeText(value.toString().trimmed());
}

std::optional<WholeNumber> ReadWholeNumber(const Variant &v)
{
    const TVarType t = v.type() & varTypeMask;
    WholeNumber out;
    bool whole = false;
    // A double that is a whole number, by the value's own text where no
    // qint64 holds it; false for any other double.
    const auto wholeDouble = [&](double d) {
        if (!std::isfinite(d) || std::trunc(d) != d)
            return false;
        if (std::fabs(d) < 0x1p63)
            out.value = qint64(d);
        else
            out.figure = v.toString().trimmed();
        return whole = true;
    };
    try {
        if (IsIntegerVarType(t)) {
            whole = true;
            try {
                out.value = v.toInt64();
            } catch (const VariantError &) {
                out.figure = v.toString(); // an unsigned one past qint64
            }
        } else if (t == varSingle || t == varDouble) {
            wholeDouble(v.toDouble());
        } else if (t == varCurrency || IsStringVarType(t)) {
            // A whole number as text is read whole, so that one past the
            // currency's range is still a whole number.
            const auto currency = [&] {
                const Currency c = v.toCurrency();
                if (c.scaled % Currency::kScale == 0) {
                    out.value = c.scaled / Currency::kScale;
                    whole = true;
                }
            };
            if (t == varCurrency)
                currency();
            else
                try {
                    out.value = v.toInt64();
                    whole = true;
                } catch (const VariantError &e) {
                    // Too large for 64 bits: a whole number, however long.
                    // A whole number in exponent form past what a double
                    // holds exactly ("1e16") is read as that double would
                    // be; otherwise perhaps a number with a fraction.
                    if (e.kind() == VariantError::Kind::Overflow) {
                        out.figure = v.toString().trimmed();
                        whole = true;
                    } else if (!v.toString().contains(u'e', Qt::CaseInsensitive) || !wholeDouble(v.toDouble())) {
                        currency();
                    }
                }
        }
    } catch (const VariantError &) {
        whole = false;
    }
    if (!whole)
        return std::nullopt;
    return out;
}

qint64 MoneyAmount(const Variant &value)
{
    if (const std::optional<WholeNumber> whole = ReadWholeNumber(value); whole && !whole->fitsMoney())
        throw VariantError(VariantError::Kind::Overflow, MoneyTooLargeText(value));
    // Whatever else: what a 64-bit integer makes of it, within the range.
    const qint64 amount = value.toInt64();
    if (!FitsMoney(amount))
        throw VariantError(VariantError::Kind::Overflow, MoneyTooLargeText(value));
    return amount;
}

} // namespace harkel
