#pragma once

// A total of report figures that is exact, or refused. Whole numbers (the
// money amounts of reports) add up in 128 bits; the fractions of others add
// up as doubles beside them. The total is a 64-bit integer when no figure
// had a fraction. A total that cannot be shown exactly (past the 64-bit
// range, or a fraction beside a whole part past 2^53, where a double no
// longer holds the units) is an error, never a rounded or wrapped figure.
// Amounts with decimals too large for a double (see AmountValue) add up in
// ten-thousandths, and so do the amounts beside them.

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
    // when the total is whole or in ten-thousandths (see ExactQuotient),
    // else a double. Throws as value() does.
    QVariant average(qint64 count, const QString &what) const;

private:
    __extension__ using Wide = __int128;
    bool add(const QVariant &value, int sign);
    bool add(Wide value);

    Wide m_whole = 0;
    double m_rest = 0; // the fractions, and figures past the 64-bit range
    bool m_fractional = false;
    bool m_beyond = false; // a figure past the 64-bit range, or one it cannot add exactly
    // The fractions in ten-thousandths: of amounts too large for a double,
    // and of the doubles that are amounts (as AmountValue gives them).
    Wide m_tenThousandths = 0;
    bool m_decimal = false;    // an amount too large for a double was added
    bool m_restAmounts = true; // every double with a fraction was an amount
};

// A figure that is no whole number, kept exactly as a dividend over a
// divisor, so that a mask shows its decimals without the rounding of a
// double: an average of whole figures (their total over their count), or an
// amount with decimals too large for a double (its ten-thousandths over
// 10000), and their totals and averages.
struct ExactQuotient {
    __extension__ using Wide = __int128;
    Wide dividend = 0;  // a whole part past the 64-bit range is never kept
    qint64 divisor = 1; // above 0

    // The script's double nearest to it.
    double approximate() const { return double(dividend) / double(divisor); }
    // Whether the script's double of it may lose a digit of an amount's four
    // decimals: from 2^39 on, or with a dividend past 2^53 - 1, which the
    // double does not hold before the division.
    bool beyondDouble() const;
    // Its magnitude with the decimals given (0 to 14), the last rounded half
    // away from zero as Qt rounds a double.
    QString magnitudeText(int decimals) const;
    // As the report shows it with no mask: one with four decimals or fewer
    // (an amount's) in all its digits; any other as a fraction shows, in 15
    // significant digits, or nothing when the whole part takes all 15, where
    // it would show as a whole number. Trailing zeros dropped.
    std::optional<QString> text() const;
};

// The quotient that a value holds, if it holds one.
std::optional<ExactQuotient> QuotientValue(const QVariant &value);

// Whether a is less than b, compared exactly when both are 64-bit integers
// or quotients; nothing for any other pair.
std::optional<bool> ExactlyLess(const QVariant &a, const QVariant &b);

// Up to this size (2^39 whole units) a double's step is finer than a
// ten-thousandth, so the double nearest an amount with four decimals gives
// every one of them back; past it, it no longer does.
constexpr qint64 kDoubleDecimalsLimit = qint64(1) << 39;

// An amount in ten-thousandths (a currency value) as a report value: a whole
// amount as a 64-bit integer, one with decimals as a double while the double
// holds them (below kDoubleDecimalsLimit), past that as an ExactQuotient over
// 10000.
QVariant AmountValue(qint64 tenThousandths);

// The value as an exact number when it is one: an integer value, or a text
// that reads as a 64-bit integer. Doubles are not exact integers here.
bool ExactInteger(const QVariant &value, qint64 &integer);

// The value as a number: one held as a number, or a text that reads as a
// finite one. False for an invalid or null value and any other text.
bool ReportNumber(const QVariant &value, double &number);

} // namespace harkel

Q_DECLARE_METATYPE(harkel::ExactQuotient)
