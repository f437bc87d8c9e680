/*
 * Builds a validator that lets through only a run of digits, capped at MaxDigits or unbounded.
 */
#include "widgets/DigitsValidator.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace harkel {

QValidator *NewDigitsValidator(QObject *Parent, int MaxDigits)
{
    const QString digits = QStringLiteral("[0-9\u0660-\u0669\u06F0-\u06F9]");
    // A MaxDigits of 0 gives {0,0}, so only empty text passes.
    const QString count = MaxDigits < 0 ? QStringLiteral("*") : QStringLiteral("{0,%1}").arg(MaxDigits);
    return new QRegularExpressionValidator(QRegularExpression(digits + count), Parent);
}

} // namespace harkel
