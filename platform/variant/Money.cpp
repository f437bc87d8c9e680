#include "variant/Money.h"

namespace harkel {

QString MoneyTooLargeText(qint64 amount)
{
    return MoneyTooLargeText(QString::number(amount));
}

QString MoneyTooLargeText(const QString &figure)
{
    return QStringLiteral("مبلغ %1 بزرگتر از آن است که در این فیلد جا شود.").arg(figure);
}

} // namespace harkel
