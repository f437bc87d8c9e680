#include "core/OrvelAFTms.h"

namespace harkel {

TAFAdvEdit::TAFAdvEdit(QWidget *parent) : TAdvEdit(parent)
{
    SetEditType(TAdvEditType::etMoney);
}

qint64 TAFAdvEdit::MoneyValue() const
{
    qint64 amount = 0;
    return ReadMoneyText(text(), amount) ? amount : 0;
}

void TAFAdvEdit::AFClear()
{
    switch (EditType()) {
    case TAdvEditType::etNumeric:
        SetIntValue(0);
        break;
    case TAdvEditType::etMoney:
        setText(MoneyText(0));
        break;
    case TAdvEditType::etFloat:
        SetFloatValue(0);
        break;
    case TAdvEditType::etString:
        clear();
        break;
    }
}

bool TAFAdvEdit::AFIsEmpty()
{
    switch (EditType()) {
    case TAdvEditType::etNumeric:
        return IntValue() == 0;
    case TAdvEditType::etMoney:
        return MoneyValue() == 0;
    case TAdvEditType::etFloat:
        return FloatValue() == 0;
    case TAdvEditType::etString:
        break;
    }
    return text().isEmpty();
}

Variant TAFAdvEdit::GetAFValue()
{
    switch (EditType()) {
    case TAdvEditType::etNumeric:
        return Variant(IntValue());
    case TAdvEditType::etMoney:
        return Variant(MoneyValue());
    case TAdvEditType::etFloat:
        return Variant(FloatValue());
    case TAdvEditType::etString:
        break;
    }
    return Variant(text());
}

QString TAFAdvEdit::GetAFTypeWord() const
{
    switch (EditType()) {
    case TAdvEditType::etNumeric:
    case TAdvEditType::etMoney:
        return QStringLiteral("int64");
    case TAdvEditType::etFloat:
        return QStringLiteral("real");
    case TAdvEditType::etString:
        break;
    }
    return QStringLiteral("string");
}

void TAFAdvEdit::CheckAFValue(const Variant &Value)
{
    switch (EditType()) {
    case TAdvEditType::etNumeric:
        (void)Value.toInt();
        return;
    case TAdvEditType::etMoney:
        (void)MoneyAmount(Value);
        return;
    case TAdvEditType::etFloat:
        (void)Value.toDouble();
        return;
    case TAdvEditType::etString:
        break;
    }
    (void)Value.toString();
}

void TAFAdvEdit::SetAFValue(const Variant &Value)
{
    switch (EditType()) {
    case TAdvEditType::etNumeric:
        SetIntValue(Value.toInt());
        return;
    case TAdvEditType::etMoney:
        setText(MoneyText(MoneyAmount(Value)));
        return;
    case TAdvEditType::etFloat:
        SetFloatValue(Value.toDouble());
        return;
    case TAdvEditType::etString:
        break;
    }
    setText(Value.toString());
}

} // namespace harkel
