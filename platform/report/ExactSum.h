#pragma once

// A total of report figures that is exact, or refused. Whole numbers (the
// money amounts of reports) add up in 128 bits; the fractions of others add
// up as doubles beside them. The total is a 64-bit integer when no figure
// had a fraction. A total that cannot be shown exactly (past the 64-bit
// range, or a fraction beside a whole part past 2^53, where a double no
// longer holds the units) is an error, never a rounded or wrapped figure.

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

namespace harkel {

class ExactSum {
public:
    // Adds a number: an integer value, a double or a text that reads as one.
    // False (nothing added) for anything else, and for infinity and NaN.
    bool add(const QVariant &value) { return add(value, 1); }
    bool subtract(const QVariant &value) { return add(value, -1); }
    bool add(qint64 value) { return add(Wide(value)); }
    bool add(double value);

    // The total: a qint64 when whole, a double otherwise. Throws ReportError
    // naming what is summed when the total cannot be shown exactly.
    QVariant value(const QString &what) const;
    // The average over a count above 0: the quotient of the total, exact
    // when the total is whole (see ExactQuotient), else a double. Throws as
    // value() does.
    QVariant average(qint64 count, const QString &what) const;

private:
    __extension__ using Wide = __int128;
    bool add(const QVariant &value, int sign);
    bool add(Wide value);

    Wide m_whole = 0;
    double m_rest = 0; // the fractions, and figures past the 64-bit range
    bool m_fractional = false;
    bool m_beyond = false; // a figure past the 64-bit range was added
};

// An average of whole figures that is no whole number: their total over
// their count, kept exactly, so that a mask shows its decimals without the
// rounding of a double (past 2^53 a double no longer holds the units).
struct ExactQuotient {
    qint64 dividend = 0;
    qint64 divisor = 1; // above 0

    // The script's double nearest to it.
    double approximate() const { return double(dividend) / double(divisor); }
    // Its magnitude with the decimals given (0 to 14), the last rounded half
    // away from zero as Qt rounds a double.
    QString magnitudeText(int decimals) const;
    // As the report shows a fraction with no mask: 15 significant digits,
    // trailing zeros dropped. Nothing when the whole part takes all 15, where
    // it would show as a whole number.
    std::optional<QString> text() const;
};

// The quotient that a value holds, if it holds one.
std::optional<ExactQuotient> QuotientValue(const QVariant &value);

// The value as an exact number when it is one: an integer value, or a text
// that reads as a 64-bit integer. Doubles are not exact integers here.
bool ExactInteger(const QVariant &value, qint64 &integer);

// The value as a number: one held as a number, or a text that reads as a
// finite one. False for an invalid or null value and any other text.
bool ReportNumber(const QVariant &value, double &number);

} // namespace harkel

Q_DECLARE_METATYPE(harkel::ExactQuotient)
