/*
 * Implements the standard auto-form controls on Qt widgets. Each control maps its widget state to
 * a Variant in GetAFValue and SetAFValue and measures emptiness against its cleared state.
 * AFAssign copies item lists only from a control of the same class, through AFAssignSource, which
 * throws for any other class. The check-list box makes every inserted row a check item through the
 * model's rowsInserted signal, and its value travels as a quoted list built and read by the common
 * helpers. The radio group and radio button briefly lift Qt's exclusivity so that nothing can be
 * chosen.
 */
#include "OrvelAFStandard.h"

#include "variant/Error.h"

#include <QButtonGroup>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace harkel {

// --- TAFCheckListBox ---

TAFCheckListBox::TAFCheckListBox(QWidget *parent) : QListWidget(parent)
{
    // Listening to the model catches every way of inserting rows, so callers never make items
    // checkable themselves.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { MakeCheckItems(first, last); });
}

void TAFCheckListBox::MakeCheckItems(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        QListWidgetItem *entry = item(row);
        Qt::ItemFlags flags = entry->flags() | Qt::ItemIsUserCheckable;
        entry->setFlags(FAllowGrayed ? flags | Qt::ItemIsUserTristate : flags & ~Qt::ItemIsUserTristate);
        // Rows that already have a check state keep it; new rows start unchecked.
        if (!entry->data(Qt::CheckStateRole).isValid())
            entry->setCheckState(Qt::Unchecked);
    }
}

void TAFCheckListBox::SetAllowGrayed(bool value)
{
    FAllowGrayed = value;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem *entry = item(row);
        // Only the flags change; items that are already grayed stay grayed.
        entry->setFlags(value ? entry->flags() | Qt::ItemIsUserTristate : entry->flags() & ~Qt::ItemIsUserTristate);
    }
}

void TAFCheckListBox::AFAssign(QObject *Source)
{
    const TAFCheckListBox *source = AFAssignSource<TAFCheckListBox>(Source);
    QStringList texts;
    for (int row = 0; row < source->count(); ++row)
        texts.append(source->item(row)->text());
    // Only the texts are copied, not the source's check states; the new rows arrive unchecked
    // through MakeCheckItems.
    clear();
    addItems(texts);
}

void TAFCheckListBox::AFClear()
{
    for (int row = 0; row < count(); ++row)
        item(row)->setCheckState(ClearedState());
}

bool TAFCheckListBox::AFIsEmpty()
{
    for (int row = 0; row < count(); ++row) {
        if (item(row)->checkState() != ClearedState())
            return false;
    }
    return true;
}

Variant TAFCheckListBox::GetAFValue()
{
    QStringList checked;
    for (int row = 0; row < count(); ++row) {
        if (item(row)->checkState() == Qt::Checked)
            checked.append(item(row)->text());
    }
    // Checked "B" and "a" give "'a','B'"; grayed items are left out.
    return Variant(FormatQuotedList(checked));
}

void TAFCheckListBox::SetAFValue(const Variant &Value)
{
    const QStringList chosen = ParseQuotedList(Value.toString());
    for (int row = 0; row < count(); ++row)
        item(row)->setCheckState(chosen.contains(item(row)->text()) ? Qt::Checked : Qt::Unchecked);
}

// --- TAFRadioGroup ---

TAFRadioGroup::TAFRadioGroup(QWidget *parent) : QGroupBox(parent), FButtons(new QButtonGroup(this))
{
    new QVBoxLayout(this);
}

void TAFRadioGroup::SetItems(const QStringList &items)
{
    // Deleting a button also drops it from the group and the layout, so the new ids 0, 1, ...
    // match item indexes.
    for (QAbstractButton *button : FButtons->buttons())
        delete button;
    FItems = items;
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        FButtons->addButton(button, i);
        layout()->addWidget(button);
    }
}

int TAFRadioGroup::ItemIndex() const
{
    // checkedId is -1 when no button is checked, which is the group's empty value.
    return FButtons->checkedId();
}

void TAFRadioGroup::SetItemIndex(int index)
{
    if (QAbstractButton *button = FButtons->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; unchecking needs it
    // non-exclusive for the moment.
    FButtons->setExclusive(false);
    if (QAbstractButton *checked = FButtons->checkedButton())
        checked->setChecked(false);
    FButtons->setExclusive(true);
}

void TAFRadioGroup::AFAssign(QObject *Source)
{
    SetItems(AFAssignSource<TAFRadioGroup>(Source)->Items());
}

// --- TAFCheckBox ---

TAFCheckBox::TAFCheckBox(QWidget *parent) : QCheckBox(parent)
{
}

TAFCheckBox::TAFCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
}

int TAFCheckBox::StateValue(Qt::CheckState state)
{
    switch (state) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    }
    // Reached only for a value outside the three states, which then reads as unchecked.
    return 0;
}

Qt::CheckState TAFCheckBox::ValueState(int value)
{
    switch (value) {
    case 0:
        return Qt::Unchecked;
    case 1:
        return Qt::Checked;
    case 2:
        return Qt::PartiallyChecked;
    default:
        // Any other number, such as 3 or -1, throws instead of choosing a state.
        throw Error(QStringLiteral("%1 وضعیت یک جعبه انتخاب نیست (۰ انتخاب نشده، ۱ انتخاب شده، ۲ خاکستری)").arg(value));
    }
}

void TAFCheckBox::AFClear()
{
    setCheckState(ClearedState());
}

Variant TAFCheckBox::GetAFValue()
{
    return Variant::fromInteger(StateValue(checkState()), varSmallint);
}

void TAFCheckBox::SetAFValue(const Variant &Value)
{
    setCheckState(ValueState(Value.toInt()));
}

// --- TAFRadioButtton ---

TAFRadioButtton::TAFRadioButtton(QWidget *parent) : QRadioButton(parent)
{
    SetAFFlags({});
}

TAFRadioButtton::TAFRadioButtton(const QString &text, QWidget *parent) : QRadioButton(text, parent)
{
    SetAFFlags({});
}

void TAFRadioButtton::SetChecked(bool checked)
{
    if (checked) {
        setChecked(true);
        return;
    }
    // An auto-exclusive button cannot be unchecked by itself.
    const bool exclusive = autoExclusive();
    setAutoExclusive(false);
    setChecked(false);
    // The button's earlier exclusivity is restored, so it still joins its siblings afterwards.
    setAutoExclusive(exclusive);
}

// --- TAFComboBox ---

TAFComboBox::TAFComboBox(QWidget *parent) : QComboBox(parent)
{
    SetAFFlags({});
}

void TAFComboBox::AFAssign(QObject *Source)
{
    const TAFComboBox *source = AFAssignSource<TAFComboBox>(Source);
    QStringList texts;
    for (int i = 0; i < source->count(); ++i)
        texts.append(source->itemText(i));
    clear();
    addItems(texts);
    // Qt chooses the first item of a filled box; the items alone choose nothing.
    setCurrentIndex(-1);
}

bool TAFComboBox::AFIsEmpty()
{
    if (!isEditable())
        return currentIndex() == -1;
    return findText(currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive) == -1;
}

Variant TAFComboBox::GetAFValue()
{
    return isEditable() ? Variant(currentText()) : Variant(currentIndex());
}

void TAFComboBox::SetAFValue(const Variant &Value)
{
    if (!isEditable()) {
        setCurrentIndex(Value.toInt());
        return;
    }
    const QString text = Value.toString();
    // The index is set first because changing it rewrites the edit text; a text that matches no
    // item gives index -1, and setEditText then shows it anyway.
    setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    setEditText(text);
}

} // namespace harkel
