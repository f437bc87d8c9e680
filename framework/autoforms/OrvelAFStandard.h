#pragma once

// The plain standard auto-form controls, each holding its own value:
// a check-list box (the checked texts), a radio group (the chosen index),
// a check box (its state), a radio button (checked or not) and a combo box
// (the index, or the text when it is editable). The lookup controls are in
// OrvelAFStandardLookup.h and OrvelAFStandardSuggest.h.

#include "OrvelAFStandardCommon.h"
#include "OrvelIntfAFComponents.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QRadioButton>

class QButtonGroup;

namespace harkel {

// A list of check items. Every item added (addItem, insertItem...) becomes
// a check item, unchecked. The value is the checked items' texts as a
// quoted list (FormatQuotedList); grayed items do not count.
class TORMEC_EXPORT TAFCheckListBox : public QListWidget, public TAFComponentBase {
    Q_OBJECT
    Q_INTERFACES(harkel::IAFComponent)
    HARKEL_AF_PROPERTIES
    Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE SetAllowGrayed)
public:
    explicit TAFCheckListBox(QWidget *parent = nullptr);

    // Whether items may be grayed; the user then cycles through three states.
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool value);

    void AFAssign(QObject *Source) override;
    void AFClear() override;
    bool AFIsEmpty() override;
    QString GetAFName() const override { return objectName(); }
    Variant GetAFValue() override;
    void SetAFValue(const Variant &Value) override;
    void SetForFilter() override {}

private:
    Qt::CheckState ClearedState() const { return FAllowGrayed ? Qt::PartiallyChecked : Qt::Unchecked; }
    void MakeCheckItems(int first, int last);

    bool FAllowGrayed = false;
};

// A titled group of radio buttons, one per item text. The value is the
// chosen item's index, -1 for none.
class TORMEC_EXPORT TAFRadioGroup : public QGroupBox, public TAFComponentBase {
    Q_OBJECT
    Q_INTERFACES(harkel::IAFComponent)
    HARKEL_AF_PROPERTIES
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    explicit TAFRadioGroup(QWidget *parent = nullptr);

    QStringList Items() const { return FItems; }
    // Replaces the buttons; nothing is chosen afterwards.
    void SetItems(const QStringList &items);
    int ItemIndex() const;
    // -1 or an index outside the items chooses nothing.
    void SetItemIndex(int index);

    void AFAssign(QObject *Source) override;
    void AFClear() override { SetItemIndex(-1); }
    bool AFIsEmpty() override { return ItemIndex() == -1; }
    QString GetAFName() const override { return objectName(); }
    Variant GetAFValue() override { return Variant(ItemIndex()); }
    void SetAFValue(const Variant &Value) override { SetItemIndex(Value.toInt()); }
    void SetForFilter() override {}

private:
    QStringList FItems;
    QButtonGroup *FButtons;
};

// A check box. Its value is its state as a small integer: 0 unchecked,
// 1 checked, 2 grayed. Grayed states are allowed when it is tristate; as
// everywhere in Qt, a box grayed by program becomes tristate.
class TORMEC_EXPORT TAFCheckBox : public QCheckBox, public TAFComponentBase, public IAFTypeWord, public IAFValueCheck {
    Q_OBJECT
    Q_INTERFACES(harkel::IAFComponent harkel::IAFTypeWord harkel::IAFValueCheck)
    HARKEL_AF_PROPERTIES
public:
    explicit TAFCheckBox(QWidget *parent = nullptr);
    explicit TAFCheckBox(const QString &text, QWidget *parent = nullptr);

    void AFAssign(QObject *) override {}
    void AFClear() override;
    bool AFIsEmpty() override { return checkState() == ClearedState(); }
    QString GetAFName() const override { return objectName(); }
    Variant GetAFValue() override;
    // Throws harkel::Error for a number that is no state.
    void SetAFValue(const Variant &Value) override;
    // Throws what SetAFValue would throw for the value.
    void CheckAFValue(const Variant &Value) override { (void)ValueState(Value.toInt()); }
    void SetForFilter() override {}
    // A yes-or-no field, whatever the state's number.
    QString GetAFTypeWord() const override { return QStringLiteral("boolean"); }

    // The value's numbers against Qt's states.
    static int StateValue(Qt::CheckState state);
    static Qt::CheckState ValueState(int value); // throws harkel::Error

private:
    Qt::CheckState ClearedState() const { return isTristate() ? Qt::PartiallyChecked : Qt::Unchecked; }
};

// A radio button; its value is whether it is checked. It starts with no
// auto-form flags.
class TORMEC_EXPORT TAFRadioButtton : public QRadioButton, public TAFComponentBase {
    Q_OBJECT
    Q_INTERFACES(harkel::IAFComponent)
    HARKEL_AF_PROPERTIES
public:
    explicit TAFRadioButtton(QWidget *parent = nullptr);
    explicit TAFRadioButtton(const QString &text, QWidget *parent = nullptr);

    void AFAssign(QObject *) override {}
    void AFClear() override { SetChecked(false); }
    bool AFIsEmpty() override { return !isChecked(); }
    QString GetAFName() const override { return objectName(); }
    Variant GetAFValue() override { return Variant(isChecked()); }
    void SetAFValue(const Variant &Value) override { SetChecked(Value.toBool()); }
    void SetForFilter() override {}

private:
    void SetChecked(bool checked);
};

// A combo box; it starts with no auto-form flags. Not editable (the
// drop-down list), its value is the item index; editable, its value is the
// edit text, and a text that is no item's text counts as empty.
class TORMEC_EXPORT TAFComboBox : public QComboBox, public TAFComponentBase {
    Q_OBJECT
    Q_INTERFACES(harkel::IAFComponent)
    HARKEL_AF_PROPERTIES
public:
    explicit TAFComboBox(QWidget *parent = nullptr);

    void AFAssign(QObject *Source) override;
    void AFClear() override { setCurrentIndex(-1); }
    bool AFIsEmpty() override;
    QString GetAFName() const override { return objectName(); }
    Variant GetAFValue() override;
    void SetAFValue(const Variant &Value) override;
    void SetForFilter() override {}
};

} // namespace harkel
