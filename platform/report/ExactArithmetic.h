#pragma once

// Whole-number arithmetic of a report expression computed exactly, for the
// figures the script's doubles cannot hold (past 2^53 - 1). The expression is
// read as the script engine runs it, its references rewritten into calls of
// the bridge. Only plain arithmetic is taken: integer literals, the bridge's
// field, name and aggregate references and bare names, unary + and -, binary
// +, - and *, and parentheses. Intermediate values are 128-bit and checked.

#include <QHashFunctions>
#include <QString>
#include <functional>
#include <optional>

namespace harkel {

// What an operand of the expression refers to.
struct ExactReference {
    enum Kind { Field, Name, Aggregate, Bare } kind = Bare;
    QString first;  // the dataset, or the name
    QString second; // the field
    int id = 0;     // the aggregate

    friend bool operator==(const ExactReference &, const ExactReference &) = default;
    friend size_t qHash(const ExactReference &reference, size_t seed = 0)
    {
        return qHashMulti(seed, reference.kind, reference.first, reference.second, reference.id);
    }
};

// The whole value of an operand; nothing when it is no whole number that
// arithmetic may take exactly (a text, a fraction, a double past 2^53 - 1).
using ExactOperand = std::function<std::optional<qint64>(const ExactReference &)>;

enum class ExactOutcome {
    Whole,    // the result, within the 64-bit range
    NotPlain, // not plain whole-number arithmetic
    Beyond,   // past the 64-bit range
};

ExactOutcome ComputeExactly(const QString &expression, const ExactOperand &operand, qint64 &result);

// Whether a numeric literal of the script stands for a number past
// 2^53 - 1, which the script's doubles no longer hold whole.
bool LiteralBeyondDouble(QStringView literal);
// The same for an integer literal (decimal digits, or 0x, 0o or 0b and the
// digits of that base); false for any other, such as 1e20.
bool IntegerLiteralBeyondDouble(QStringView literal);

// The largest whole number up to which the script's doubles hold every one.
constexpr qint64 kScriptExactLimit = 9007199254740991; // 2^53 - 1

} // namespace harkel
