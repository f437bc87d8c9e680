#pragma once

#include "variant/Variant.h"

#include <QString>
#include <QtGlobal>

#include <limits>
#include <optional>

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

// Why an amount beyond kMaxMoney is refused, naming it as it was written
// or sent, never as a figure read from it: the figure past
// kMoneyFigureShown characters is cut there and ends in "…", so that a
// message of many refused amounts stays short.
inline constexpr qsizetype kMoneyFigureShown = 40;
QString MoneyTooLargeText(const QString &figure);
QString MoneyTooLargeText(qint64 amount);
// The same for a value, by its text (trimmed) as it was written or sent.
QString MoneyTooLargeText(const Variant &value);

// A whole number as a value holds it.
struct WholeNumber {
    std::optional<qint64> value; // when a qint64 holds it
    QString figure;              // otherwise its text as written, "-" first below zero

    bool negative() const { return value ? *value < 0 : figure.startsWith(u'-'); }
    bool fitsMoney() const { return value && FitsMoney(*value); }
};

// The whole number a value holds, however it is written: an integer of any
// width, a double or a currency without a fraction, or a text of one of
// them, of digits of any length or in exponent form. A text in exponent
// form past what a double holds exactly ("1e16") is read as that double.
// Nothing for any other value: a fraction, a text that is no number, a date.
std::optional<WholeNumber> ReadWholeNumber(const Variant &v);

// The amount a value gives a money field. A whole number beyond kMaxMoney,
// however it is written, throws VariantError with MoneyTooLargeText of the
// value; a value no 64-bit integer takes throws the conversion's error.
qint64 MoneyAmount(const Variant &value);

} // namespace harkel
