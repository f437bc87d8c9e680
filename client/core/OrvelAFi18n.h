#pragma once

// The Jalali date picker as an auto-form control. Its value is the date as
// a date-time of whole days; with the check box shown and unchecked, no
// date: the integer 0.

#include "OrvelIntfAFComponents.h"
#include "widgets/IntlDatePicker.h"

namespace harkel {

class TAFIntlDatePicker : public TIntlDatePicker, public TAFComponentBase, public IAFTypeWord, public IAFValueCheck {
    Q_OBJECT
    Q_INTERFACES(harkel::IAFComponent harkel::IAFTypeWord harkel::IAFValueCheck)
    HARKEL_AF_PROPERTIES
public:
    explicit TAFIntlDatePicker(QWidget *parent = nullptr);

    void AFAssign(QObject *) override {}
    // Unchecks a shown check box; without one, the date becomes today's.
    void AFClear() override;
    // A picker without a check box always holds a date: it is never empty.
    bool AFIsEmpty() override { return ShowCheckBox() && !Checked(); }
    QString GetAFName() const override { return objectName(); }
    Variant GetAFValue() override;
    // A value equal to 0 (an empty value, 0, or the date 1899-12-30)
    // unchecks a shown check box. Any other value checks it and becomes
    // the date, its time of day dropped. Throws harkel::Error for a value
    // that is no date-time or a date outside the picker's range; the
    // picker stays as it was then.
    void SetAFValue(const Variant &Value) override;
    // Throws what SetAFValue would throw for the value.
    void CheckAFValue(const Variant &Value) override;
    // A date, also while unchecked.
    QString GetAFTypeWord() const override { return QStringLiteral("datetime"); }
    // Shows the check box, widening the picker by 25 pixels, once.
    void SetForFilter() override;
};

} // namespace harkel
