#pragma once

#include "variant/Variant.h"

#include <QString>
#include <QtGlobal>

#include <limits>

namespace harkel {

// The largest whole money amount, by size: what a currency value (a 64-bit
// count of ten-thousandths) holds. Every amount the program stores, shows
// or sums as a money figure lies within -kMaxMoney .. kMaxMoney.
inline constexpr qint64 kMaxMoney = std::numeric_limits<qint64>::max() / Currency::kScale;

// Whether the amount lies within -kMaxMoney .. kMaxMoney.
inline constexpr bool FitsMoney(qint64 amount)
{
    return amount >= -kMaxMoney && amount <= kMaxMoney;
}

// Why an amount beyond kMaxMoney is refused.
QString MoneyTooLargeText(qint64 amount);
// The same for a figure given as its text, such as one no qint64 holds.
QString MoneyTooLargeText(const QString &figure);

} // namespace harkel
