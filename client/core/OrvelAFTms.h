#pragma once

// The edit of text, whole numbers, floats and money amounts as an
// auto-form control; it starts as a money edit. Its value follows the edit
// type: a 32-bit integer, a double, a 64-bit whole money amount, or the
// text.

#include "OrvelIntfAFComponents.h"
#include "widgets/AdvEdit.h"

namespace harkel {

class TAFAdvEdit : public TAdvEdit, public TAFComponentBase, public IAFTypeWord, public IAFValueCheck {
    Q_OBJECT
    Q_INTERFACES(harkel::IAFComponent harkel::IAFTypeWord harkel::IAFValueCheck)
    HARKEL_AF_PROPERTIES
public:
    explicit TAFAdvEdit(QWidget *parent = nullptr);

    // What the user is told when a money amount with a fraction is refused
    // in the field (its caption, else its name): the text refused, and
    // that the amount is written without one.
    static QString FractionRefusedText(const QString &Field, const QString &Text);

    void AFAssign(QObject *) override {}
    // Numbers become 0 (shown), a text empty.
    void AFClear() override;
    bool AFIsEmpty() override;
    QString GetAFName() const override { return objectName(); }
    // A money text that is no amount reads as 0, and one with a fraction as
    // its whole part; the field's keys and pastes leave neither (no amount
    // beyond a currency's, no fraction but zeros), so that only an empty
    // field or a text set by the program reads so. Throws harkel::Error for a number field whose
    // text is no number.
    Variant GetAFValue() override;
    // Throws harkel::Error for a value that is no number of the edit type,
    // a money amount beyond a currency's included.
    void SetAFValue(const Variant &Value) override;
    // Throws what SetAFValue would throw for the value.
    void CheckAFValue(const Variant &Value) override;
    void SetForFilter() override {}
    // By the edit type: whole numbers and money amounts "int64", floats
    // "real", text "string".
    QString GetAFTypeWord() const override;

private:
    qint64 MoneyValue() const;

    bool FFractionTold = false; // a refused fraction's box is due or shown
};

} // namespace harkel
