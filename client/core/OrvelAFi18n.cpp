#include "core/OrvelAFi18n.h"

#include "variant/DateTime.h"

namespace harkel {

namespace {

constexpr int kCheckBoxWidth = 25;

// The value compared with the integer 0 as values are: an empty value and
// any number or date of value 0 are equal to it. Null is not.
bool EqualsZero(const Variant &Value)
{
    if (Value.isEmpty())
        return true;
    if (Value.isNull())
        return false;
    try {
        return Value.toDouble() == 0;
    } catch (const VariantError &) {
        return false;
    }
}

} // namespace

TAFIntlDatePicker::TAFIntlDatePicker(QWidget *parent) : TIntlDatePicker(parent)
{
}

void TAFIntlDatePicker::AFClear()
{
    if (ShowCheckBox())
        SetChecked(false);
    else
        SetDate(QDate::currentDate());
}

Variant TAFIntlDatePicker::GetAFValue()
{
    if (AFIsEmpty())
        return Variant(0);
    return Variant::fromDateTime(QDateToDateTime(Date()));
}

void TAFIntlDatePicker::CheckAFValue(const Variant &Value)
{
    if (!(ShowCheckBox() && EqualsZero(Value)))
        CheckDate(DateTimeToQDate(Value.toDateTime()));
}

void TAFIntlDatePicker::SetAFValue(const Variant &Value)
{
    if (ShowCheckBox() && EqualsZero(Value)) {
        SetChecked(false);
        return;
    }
    SetDate(DateTimeToQDate(Value.toDateTime()));
    SetChecked(true);
}

void TAFIntlDatePicker::SetForFilter()
{
    if (ShowCheckBox())
        return;
    SetShowCheckBox(true);
    const int width = this->width() + kCheckBoxWidth;
    if (minimumWidth() == maximumWidth())
        setFixedWidth(width);
    else
        resize(width, height());
}

} // namespace harkel
