#pragma once

// A total of report figures that is exact, or refused. Whole numbers (the
// money amounts of reports) add up in 128 bits; the fractions of others add
// up as doubles beside them. The total is a 64-bit integer when no figure
// had a fraction. A total that cannot be shown exactly (past the 64-bit
// range, or a fraction beside a whole part past 2^53, where a double no
// longer holds the units) is an error, never a rounded or wrapped figure.

#include <QString>
#include <QVariant>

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
    // The total as a double, for an average.
    double approximate() const;

private:
    __extension__ using Wide = __int128;
    bool add(const QVariant &value, int sign);
    bool add(Wide value);

    Wide m_whole = 0;
    double m_rest = 0; // the fractions, and figures past the 64-bit range
    bool m_fractional = false;
    bool m_beyond = false; // a figure past the 64-bit range was added
};

// The value as an exact number when it is one: an integer value, or a text
// that reads as a 64-bit integer. Doubles are not exact integers here.
bool ExactInteger(const QVariant &value, qint64 &integer);

// The value as a number: one held as a number, or a text that reads as a
// finite one. False for an invalid or null value and any other text.
bool ReportNumber(const QVariant &value, double &number);

} // namespace harkel
