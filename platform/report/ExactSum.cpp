#include "report/ExactSum.h"

#include "report/ExactArithmetic.h"
#include "report/ReportDataset.h"
#include "report/ReportError.h"

#include <cmath>
#include <limits>

namespace harkel {

namespace {

// 2^53: up to it a double holds every whole number.
constexpr double kExactDouble = double(kScriptExactLimit + 1);

const QString kBeyond = QStringLiteral("جمع %1 بیرون از محدوده‌ای است که ") +
                        QStringLiteral("گزارش می‌تواند آن را دقیق نشان دهد.");

} // namespace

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
    }
    return true;
}

QVariant ExactSum::value(const QString &what) const
{
    const auto refuse = [&] { throw ReportError(kBeyond.arg(what)); };
    if (m_beyond)
        refuse();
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
    if (total.typeId() != QMetaType::LongLong)
        return total.toDouble() / double(count);
    const qint64 dividend = total.toLongLong();
    if (dividend % count == 0)
        return QVariant(dividend / count);
    return QVariant::fromValue(ExactQuotient{dividend, count});
}

QString ExactQuotient::magnitudeText(int decimals) const
{
    __extension__ using Wide = __int128;
    decimals = qBound(0, decimals, 14);
    Wide scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // At most 2^63 times 10^14: well within 128 bits.
    const Wide scaled = (dividend < 0 ? -Wide(dividend) : Wide(dividend)) * scale;
    Wide units = scaled / divisor;
    if (2 * (scaled % divisor) >= divisor)
        ++units;
    QString text = QString::number(quint64(units / scale));
    if (decimals > 0)
        text += u'.' + QString::number(quint64(units % scale)).rightJustified(decimals, u'0');
    return text;
}

std::optional<QString> ExactQuotient::text() const
{
    const quint64 magnitude = dividend < 0 ? quint64(0) - quint64(dividend) : quint64(dividend);
    const quint64 whole = magnitude / quint64(divisor);
    // Below 1 the leading zeros are no significant digits; the double's
    // digits serve, in the form of any fraction.
    if (whole == 0)
        return QString::number(approximate(), 'g', 15);
    const qsizetype wholeDigits = QString::number(whole).size();
    if (wholeDigits >= 15)
        return std::nullopt;
    QString digits = magnitudeText(int(15 - wholeDigits));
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

} // namespace harkel
