#include "variant/Money.h"

namespace harkel {

QString MoneyTooLargeText(qint64 amount)
{
    return QStringLiteral("مبلغ %1 بزرگتر از آن است که در این فیلد جا شود.").arg(amount);
}

} // namespace harkel
