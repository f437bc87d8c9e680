#pragma once

#include "variant/Money.h"

#include <QLineEdit>

namespace harkel {

// What a TAdvEdit holds: any text, a whole number of 32 bits, a
// floating-point number, or a money amount of whole units shown in groups
// of three digits.
enum class TAdvEditType { etString, etNumeric, etFloat, etMoney };

// A money amount as the field shows it: the digits grouped by threes with
// ",", a "-" before a negative amount.
QString MoneyText(qint64 amount);

// Reads a money text: the group separators "," and U+066C are dropped,
// Persian and Arabic-Indic digits read as digits, and a fraction is cut off
// toward zero. False for a text that is no amount (an empty one too) or an
// amount beyond kMaxMoney. The keys and pastes of a money edit never leave
// a fraction other than zeros: only a text the program sets may have one.
bool ReadMoneyText(const QString &text, qint64 &amount);

// An edit of one of the TAdvEditType kinds. Numbers are typed in Latin,
// Persian or Arabic-Indic digits (shown in Latin ones), and the field
// refuses what is no number of its kind: a whole number beyond 32 bits, a
// money amount beyond kMaxMoney. A money amount is grouped as it is typed.
//
// A money amount is whole. A point ("." or U+066B) may stand before zeros
// only, so that "12.00" is taken as 12; the edit shows it so while it is
// typed and drops the point and zeros when it is left or Enter is pressed.
// A key or paste that would leave any other digit after the point is
// refused as a whole (the edit keeps what it showed) and FractionRefused
// says so with the text refused.
class TAdvEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TAdvEdit(QWidget *parent = nullptr);

    TAdvEditType EditType() const { return FEditType; }
    void SetEditType(TAdvEditType type);

    // The text as a whole number: 0 for an empty text. Throws harkel::Error
    // for a text that is no whole number of 32 bits.
    int IntValue() const;
    void SetIntValue(int value);
    // The text as a floating-point number: 0 for an empty text. Throws
    // harkel::Error for a text that is no number.
    double FloatValue() const;
    void SetFloatValue(double value);

signals:
    // A money amount with a fraction was refused: the text the key or paste
    // would have left, in Latin digits.
    void FractionRefused(const QString &text);

private:
    class Validator;

    TAdvEditType FEditType = TAdvEditType::etString;
    Validator *FValidator = nullptr;
};

} // namespace harkel
