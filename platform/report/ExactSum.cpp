#include "report/ExactSum.h"

#include "report/ExactArithmetic.h"
#include "report/ReportDataset.h"
#include "report/ReportError.h"
#include "variant/Variant.h"

#include <cmath>
#include <limits>

namespace harkel {

namespace {

__extension__ using Wide = __int128;

// 2^53: up to it a double holds every whole number.
constexpr double kExactDouble = double(kScriptExactLimit + 1);

const QString kBeyond = QStringLiteral("جمع %1 بیرون از محدوده‌ای است که ") +
                        QStringLiteral("گزارش می‌تواند آن را دقیق نشان دهد.");

Wide Magnitude(Wide value)
{
    return value < 0 ? -value : value;
}

bool WithinInt64(Wide value)
{
    return value >= std::numeric_limits<qint64>::min() && value <= std::numeric_limits<qint64>::max();
}

// The decimal digits of a magnitude.
QString Digits(Wide magnitude)
{
    if (magnitude <= Wide(std::numeric_limits<quint64>::max()))
        return QString::number(quint64(magnitude));
    QString digits;
    for (; magnitude > 0; magnitude /= 10)
        digits.prepend(QChar(u'0' + int(magnitude % 10)));
    return digits;
}

// An amount in ten-thousandths as AmountValue gives it; nothing when its
// whole part is past the 64-bit range.
std::optional<QVariant> TenThousandthsValue(Wide scaled)
{
    const Wide whole = scaled / Currency::kScale;
    if (!WithinInt64(whole))
        return std::nullopt;
    if (scaled % Currency::kScale == 0)
        return QVariant(qint64(whole));
    if (Magnitude(whole) < kDoubleDecimalsLimit)
        return QVariant(Currency::fromScaled(qint64(scaled)).toDouble());
    return QVariant::fromValue(ExactQuotient{scaled, Currency::kScale});
}

} // namespace

QVariant AmountValue(qint64 tenThousandths)
{
    return *TenThousandthsValue(tenThousandths);
}

bool ExactInteger(const QVariant &value, qint64 &integer)
{
    bool ok = false;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        integer = value.toLongLong();
        return true;
    case QMetaType::ULongLong:
        integer = value.toLongLong(&ok);
        return ok && value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    case QMetaType::QString:
        integer = value.toString().trimmed().toLongLong(&ok);
        return ok;
    default:
        return false;
    }
}

bool ReportNumber(const QVariant &value, double &number)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (const std::optional<ExactQuotient> quotient = QuotientValue(value)) {
        number = quotient->approximate();
        return true;
    }
    if (IsNumericValue(value)) {
        number = value.toDouble();
        return true;
    }
    // Qt reads "inf" and "nan" as numbers; a text spelling them (a code such
    // as "INF") is a text.
    bool ok = false;
    number = value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(number);
}

bool ExactSum::add(const QVariant &value, int sign)
{
    qint64 integer = 0;
    if (ExactInteger(value, integer))
        return add(Wide(integer) * sign);
    if (const std::optional<ExactQuotient> quotient = QuotientValue(value); quotient && quotient->beyondDouble()) {
        // One that a double would round: in ten-thousandths when it has no
        // more decimals, else it cannot be added exactly.
        if (Currency::kScale % quotient->divisor != 0) {
            m_beyond = true;
            return true;
        }
        const Wide scaled = quotient->dividend * (Currency::kScale / quotient->divisor) * sign;
        m_whole += scaled / Currency::kScale;
        m_tenThousandths += scaled % Currency::kScale;
        m_decimal = true;
        return true;
    }
    double number = 0;
    return ReportNumber(value, number) && add(number * sign);
}

bool ExactSum::add(Wide value)
{
    m_whole += value;
    return true;
}

bool ExactSum::add(double value)
{
    if (!std::isfinite(value))
        return false;
    const double whole = std::trunc(value);
    // 2^63: the first double past the 64-bit range.
    if (std::fabs(whole) >= 9223372036854775808.0) {
        m_beyond = true;
        m_rest += value;
        return true;
    }
    m_whole += Wide(qint64(whole));
    if (whole != value) {
        m_fractional = true;
        m_rest += value - whole;
        // Beside an amount too large for a double, a double counts by the
        // ten-thousandths of the amount it is, if it is one.
        if (std::fabs(value) < double(kDoubleDecimalsLimit)) {
            const qint64 scaled = Currency::fromDouble(value).scaled;
            if (Currency::fromScaled(scaled).toDouble() == value) {
                m_tenThousandths += scaled - qint64(whole) * Currency::kScale;
                return true;
            }
        }
        m_restAmounts = false;
    }
    return true;
}

QVariant ExactSum::value(const QString &what) const
{
    const auto refuse = [&] { throw ReportError(kBeyond.arg(what)); };
    if (m_beyond)
        refuse();
    if (m_decimal) {
        // Exact in ten-thousandths, if every fraction beside is an amount's.
        if ((m_fractional && !m_restAmounts) || !WithinInt64(m_whole))
            refuse();
        const std::optional<QVariant> total = TenThousandthsValue(m_whole * Currency::kScale + m_tenThousandths);
        if (!total)
            refuse();
        return *total;
    }
    if (!m_fractional) {
        if (m_whole > std::numeric_limits<qint64>::max() || m_whole < std::numeric_limits<qint64>::min())
            refuse();
        return QVariant(qint64(m_whole));
    }
    if (m_whole > Wide(kExactDouble) || m_whole < -Wide(kExactDouble))
        refuse();
    const double total = double(m_whole) + m_rest;
    if (std::fabs(total) > kExactDouble)
        refuse();
    return QVariant(total);
}

QVariant ExactSum::average(qint64 count, const QString &what) const
{
    const QVariant total = value(what);
    if (const std::optional<ExactQuotient> quotient = QuotientValue(total)) {
        qint64 divisor = 0;
        if (__builtin_mul_overflow(quotient->divisor, count, &divisor))
            throw ReportError(kBeyond.arg(what));
        return QVariant::fromValue(ExactQuotient{quotient->dividend, divisor});
    }
    if (total.typeId() != QMetaType::LongLong)
        return total.toDouble() / double(count);
    const qint64 dividend = total.toLongLong();
    if (dividend % count == 0)
        return QVariant(dividend / count);
    return QVariant::fromValue(ExactQuotient{dividend, count});
}

bool ExactQuotient::beyondDouble() const
{
    const Wide magnitude = Magnitude(dividend);
    return magnitude > kScriptExactLimit || magnitude >= Wide(kDoubleDecimalsLimit) * divisor;
}

QString ExactQuotient::magnitudeText(int decimals) const
{
    decimals = qBound(0, decimals, 14);
    Wide scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const Wide magnitude = Magnitude(dividend);
    Wide whole = magnitude / divisor;
    // The rest is below the divisor: times 10^14, well within 128 bits.
    const Wide scaled = magnitude % divisor * scale;
    Wide units = scaled / divisor;
    if (2 * (scaled % divisor) >= divisor)
        ++units;
    if (units == scale) {
        ++whole;
        units = 0;
    }
    QString text = Digits(whole);
    if (decimals > 0)
        text += u'.' + Digits(units).rightJustified(decimals, u'0');
    return text;
}

std::optional<QString> ExactQuotient::text() const
{
    const Wide magnitude = Magnitude(dividend);
    const Wide whole = magnitude / divisor;
    // An amount's four decimals, or fewer: every digit, each exact. (The
    // magnitude stays below 2^77, so times 10^4 within 128 bits.)
    const bool amount = magnitude * Currency::kScale % divisor == 0;
    // Below 1 the leading zeros are no significant digits; the double's
    // digits serve, in the form of any fraction.
    if (whole == 0 && !amount)
        return QString::number(approximate(), 'g', 15);
    const qsizetype wholeDigits = Digits(whole).size();
    if (wholeDigits >= 15 && !amount)
        return std::nullopt;
    QString digits = magnitudeText(amount ? 4 : int(15 - wholeDigits));
    while (digits.endsWith(u'0'))
        digits.chop(1);
    if (digits.endsWith(u'.'))
        digits.chop(1);
    return dividend < 0 ? u'-' + digits : digits;
}

std::optional<ExactQuotient> QuotientValue(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<ExactQuotient>())
        return std::nullopt;
    return value.value<ExactQuotient>();
}

namespace {

// A value as whole + rest / divisor, 0 <= rest < divisor.
struct Parts {
    Wide whole = 0, rest = 0, divisor = 1;
};

std::optional<Parts> ExactParts(const QVariant &value)
{
    if (value.typeId() == QMetaType::LongLong)
        return Parts{value.toLongLong(), 0, 1};
    const std::optional<ExactQuotient> quotient = QuotientValue(value);
    if (!quotient)
        return std::nullopt;
    Parts parts{quotient->dividend / quotient->divisor, quotient->dividend % quotient->divisor, quotient->divisor};
    if (parts.rest < 0) {
        --parts.whole;
        parts.rest += parts.divisor;
    }
    return parts;
}

} // namespace

std::optional<bool> ExactlyLess(const QVariant &a, const QVariant &b)
{
    const std::optional<Parts> x = ExactParts(a), y = ExactParts(b);
    if (!x || !y)
        return std::nullopt;
    if (x->whole != y->whole)
        return x->whole < y->whole;
    // Each rest is below 2^63: the products stay within 128 bits.
    return x->rest * y->divisor < y->rest * x->divisor;
}

} // namespace harkel
