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

double ExactSum::approximate() const
{
    return double(m_whole) + m_rest;
}

} // namespace harkel
