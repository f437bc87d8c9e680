/*
 * Implements two lookup controls over TLookupListModel rows. The first is a combo box whose value
 * is the chosen row's code, or a kept code that no row has. The second is a check-list box whose
 * value is the codes checked across its whole item list. The combo box keeps FWholeItems and the
 * model's rows in step on every Add and Clear. Choosing, Up/Down stepping and closing the popup
 * all ask the model's CanBeChosen, so rows that may not be chosen are passed by. The check-list
 * box lets a TCLBFilterThread rebuild its shown rows from FWholeItems, and it touches items or
 * marks only inside a TGuardedWork on that thread.
 */
#include "OrvelAFStandardLookup.h"

#include <QKeyEvent>
#include <QSet>
#include <QStylePainter>

namespace harkel {

// --- TAFLUComboBox ---

TAFLUComboBox::TAFLUComboBox(QWidget *parent) : QComboBox(parent), FRows(new TLookupListModel(this))
{
    SetAFFlags({});
    setModel(FRows);
    // An item chosen, by the user or the program, replaces a kept code.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Only a real row clears the kept code. The setCurrentIndex(-1) in ChooseNothing reports
        // -1 and so leaves alone the code it has just set.
        if (index >= 0)
            FKeptCode.clear();
    });
}

void TAFLUComboBox::Add(const QString &Item, const QString &Code, bool InActive)
{
    const int index = currentIndex();
    TListItem item = MakeListItem(Item, Code, InActive);
    // The item goes both into FWholeItems, which AFAssign and WholeItems read, and into the
    // model's rows. Add and Clear update the two together, so a row number also indexes
    // FWholeItems.
    FWholeItems.append(item);
    FRows->AppendRow(item);
    // Qt chooses the first item of a box that was empty; adding chooses nothing.
    if (index == -1)
        setCurrentIndex(-1);
}

void TAFLUComboBox::Clear()
{
    FWholeItems.clear();
    FRows->ClearRows();
}

void TAFLUComboBox::AFAssign(QObject *Source)
{
    // The items are copied before Clear, so assigning a box from itself still has items to add
    // back. Only text, code and inactive mark carry over; the source's choice does not.
    const TListItems items = AFAssignSource<TAFLUComboBox>(Source)->WholeItems();
    Clear();
    for (const TListItem &item : items)
        Add(item.Text, item.Info->Code, item.Info->InActive);
}

int TAFLUComboBox::IndexOfCode(const Variant &Code) const
{
    // Rows are searched in order and the first match wins. For example, two rows coded 'A' give
    // row 0.
    for (int row = 0; row < FRows->rowCount(); ++row)
        if (SameCode(FRows->Item(row)->Info->Code, Code))
            return row;
    return -1;
}

QString TAFLUComboBox::ShownText() const
{
    if (const TListItem *item = FRows->Item(currentIndex()))
        return item->Text;
    // With no row chosen, this is the kept code that SetAFValue could not find, or else the
    // placeholder.
    return FKeptCode.isEmpty() ? placeholderText() : FKeptCode;
}

void TAFLUComboBox::AFClear()
{
    ChooseNothing({});
}

Variant TAFLUComboBox::GetAFValue()
{
    const TListItem *item = FRows->Item(currentIndex());
    // With neither a chosen row nor a kept code, this is the empty text, which SetAFValue reads as
    // clear.
    return Variant(item ? item->Info->Code : FKeptCode);
}

void TAFLUComboBox::SetAFValue(const Variant &Value)
{
    // Empty text clears the box and drops any kept code, because AFClear keeps the empty code.
    if (IsEmptyText(Value)) {
        AFClear();
        return;
    }
    if (const int row = IndexOfCode(Value); row >= 0) {
        setCurrentIndex(row);
        return;
    }
    // An unlisted code, for example 'X7' with rows 'A' and 'B', gets -1 from IndexOfCode. Nothing
    // is chosen, and 'X7' is kept: GetAFValue returns it and paintEvent draws it.
    ChooseNothing(Value.toString());
}

void TAFLUComboBox::ChooseNothing(const QString &KeptCode)
{
    // Kept before the choice goes, so that whoever hears of the change
    // reads the kept code as the value. With nothing chosen before, the
    // value changes all the same, and is told the same way.
    const QString before = FKeptCode;
    const int index = currentIndex();
    FKeptCode = KeptCode;
    setCurrentIndex(-1);
    // If a row was chosen, setCurrentIndex(-1) itself emits the signal. If none was chosen, Qt
    // emits nothing, so the signal is sent by hand when the kept code changes. For example, 'X7'
    // replaced by 'Y2' emits once, while 'X7' set again emits nothing.
    if (index < 0 && FKeptCode != before)
        emit currentIndexChanged(-1);
    // The drawn text depends on FKeptCode, which Qt does not track, so a repaint is asked for even
    // when the index stayed -1.
    update();
}

void TAFLUComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // The scan stops at the first row that can be chosen. If there is none, the box is left with
    // no choice.
    bool anyChoosable = false;
    for (int row = 0; row < count() && !anyChoosable; ++row)
        anyChoosable = FRows->CanBeChosen(row);
    if (!anyChoosable) {
        setCurrentIndex(-1);
    } else if (currentIndex() >= 0 && !FRows->CanBeChosen(currentIndex())) {
        AFBeep();
        // The reopening waits for the next event-loop turn, after the closing now under way. The
        // isVisible check skips a box hidden in the meantime.
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                showPopup();
        });
    }
}

void TAFLUComboBox::keyPressEvent(QKeyEvent *event)
{
    const int index = currentIndex();
    // step is nonzero only for a plain or keypad Up/Down that has a neighbour row in that
    // direction.
    int step = 0;
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Up && index > 0)
            step = -1;
        else if (event->key() == Qt::Key_Down && index < count() - 1)
            step = 1;
    }
    // Other keys, and a step onto a neighbour that can be chosen, are handled by QComboBox
    // unchanged.
    if (step == 0 || FRows->CanBeChosen(index + step)) {
        QComboBox::keyPressEvent(event);
        return;
    }
    event->accept();
    // The neighbour is known to be refused, so the search starts one row further on. For example,
    // with rows 0 to 4, current 1, Down, and rows 2 and 3 inactive, the search starts at 3 and
    // then takes 4. activated is emitted by hand because setCurrentIndex does not emit it.
    for (int row = index + 2 * step; row >= 0 && row < count(); row += step) {
        if (FRows->CanBeChosen(row)) {
            setCurrentIndex(row);
            emit activated(row);
            return;
        }
    }
    // No row in that direction can be chosen, so the current row stays and the key is consumed.
    AFBeep();
}

void TAFLUComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (const TListItem *item = FRows->Item(currentIndex()); item && item->Info->InActive) {
        // Both roles are set, so the label shows InActiveColor whichever role the style draws it
        // with.
        option.palette.setColor(QPalette::ButtonText, InActiveColor());
        option.palette.setColor(QPalette::Text, InActiveColor());
    }
    // The frame and arrow are drawn first. The label is drawn separately so that its text can be
    // replaced when no row is chosen.
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0) {
        // A kept code as text, else the placeholder in its own colour.
        if (FKeptCode.isEmpty())
            option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = ShownText();
    }
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// --- TAFLUCheckListBox ---

TAFLUCheckListBox::TAFLUCheckListBox(QWidget *parent) : QListView(parent), FRows(new TLookupListModel(this))
{
    SetAFFlags({});
    // Being checkable makes the model report check states and send user clicks to OnCheck, which
    // ClickCheck answers.
    FRows->SetCheckable(true);
    FRows->OnCheck = [this](int row, bool checked) { return ClickCheck(row, checked); };
    setModel(FRows);
    setUniformItemSizes(true);
    // The thread is given the whole item list and the model. For that reason, the lists and marks
    // below are touched only under a TGuardedWork.
    FFilterThread = std::make_unique<TCLBFilterThread>(&FWholeItems, FRows);
    FilterDelayTimer.setSingleShot(true);
    FilterDelayTimer.setInterval(350);
    connect(&FilterDelayTimer, &QTimer::timeout, this, [this] { TimerExec(); });
}

TAFLUCheckListBox::~TAFLUCheckListBox()
{
    // Stopped before the members are destroyed, since the thread holds pointers to FWholeItems and
    // FRows.
    FFilterThread->Stop();
}

void TAFLUCheckListBox::Add(const QString &Item, const QString &Code, bool InActive)
{
    TFilterThread::TGuardedWork work(*FFilterThread);
    // Add does not wake the thread. Added items appear with whatever pass comes next; AFAssign
    // ends with ShowAllItems for that reason.
    FWholeItems.Add(MakeListItem(Item, Code, InActive));
}

void TAFLUCheckListBox::Clear()
{
    {
        // Items, timer and filter are reset together under the guard, so a pending delay cannot
        // later apply an old filter. Wake is called once the guard is released.
        TFilterThread::TGuardedWork work(*FFilterThread);
        FWholeItems.Clear();
        FilterDelayTimer.stop();
        FFilter.clear();
        FFilterThread->SetFilter(FFilter);
    }
    FFilterThread->Wake();
}

void TAFLUCheckListBox::ShowAllItems()
{
    {
        TFilterThread::TGuardedWork work(*FFilterThread);
        FilterDelayTimer.stop();
        FFilter.clear();
        FFilterThread->SetFilter(FFilter);
    }
    FFilterThread->Wake();
}

void TAFLUCheckListBox::CheckAll()
{
    TFilterThread::TGuardedWork work(*FFilterThread);
    // Marks live in the rows' shared records, so checking a shown row also checks its item in
    // FWholeItems. Items the filter hides keep their marks.
    for (int row = 0; row < FRows->rowCount(); ++row) {
        if (const TListItem *item = FRows->Item(row))
            item->Info->Checked = true;
    }
    FRows->MarksChanged();
}

void TAFLUCheckListBox::SetFilter(const QString &text)
{
    // An unchanged text neither restarts the delay nor causes a pass.
    if (text == FFilter)
        return;
    FFilter = text;
    FilterDelayTimer.start(); // restarts a running delay
}

void TAFLUCheckListBox::TimerExec()
{
    FilterDelayTimer.stop();
    FFilterThread->SetFilter(FFilter);
    // Woken even when it seems busy: a pass that is just ending would
    // otherwise park without the new filter.
    FFilterThread->Wake();
}

void TAFLUCheckListBox::SetCanSelectInActive(bool value)
{
    if (value == FRows->CanSelectInActive())
        return;
    // Changed under the guard, like the other writes to the shared rows.
    TFilterThread::TGuardedWork work(*FFilterThread);
    FRows->SetCanSelectInActive(value);
}

bool TAFLUCheckListBox::ClickCheck(int row, bool checked)
{
    bool taken = false;
    // A pass that has ended may still have its rows on their way: they were
    // made before this click and would drop its mark.
    if (FFilterThread->Settled()) {
        FFilterThread->BeginWaited();
        if (const TListItem *item = FRows->Item(row)) {
            // The mark goes into the shared record, so it holds for the item in FWholeItems and
            // survives later passes.
            item->Info->Checked = checked;
            taken = true;
        }
        FFilterThread->EndWaited();
    } else {
        AFBeep(); // the rows are about to change; the mark stays as its record has it
    }
    // OnClickCheck is called whether the mark was taken or refused.
    if (OnClickCheck)
        OnClickCheck(this);
    // This result goes back through OnCheck to TLookupListModel::setData.
    return taken;
}

void TAFLUCheckListBox::AFAssign(QObject *Source)
{
    const TListItems items = AFAssignSource<TAFLUCheckListBox>(Source)->WholeItems().Items();
    Clear();
    for (const TListItem &item : items)
        Add(item.Text, item.Info->Code, item.Info->InActive);
    // Drops any filter and wakes the thread, so the newly added items are shown.
    ShowAllItems();
}

void TAFLUCheckListBox::AFClear()
{
    TFilterThread::TGuardedWork work(*FFilterThread);
    // Every item is unchecked, not just the shown rows. MarksChanged then repaints the rows.
    for (const TListItem &item : FWholeItems.Items())
        item.Info->Checked = false;
    FRows->MarksChanged();
}

bool TAFLUCheckListBox::AFIsEmpty()
{
    TFilterThread::TGuardedWork work(*FFilterThread);
    const TListItems &items = FWholeItems.Items();
    // True when no item, shown or hidden, is checked; an empty list counts as empty.
    return std::none_of(items.begin(), items.end(), [](const TListItem &item) { return item.Info->Checked; });
}

Variant TAFLUCheckListBox::GetAFValue()
{
    TFilterThread::TGuardedWork work(*FFilterThread);
    QStringList codes;
    // Codes follow FWholeItems order, not the order of checking. For example, items A, B and C
    // with C then A checked give A, C.
    for (const TListItem &item : FWholeItems.Items()) {
        if (item.Info->Checked)
            codes.append(item.Info->Code);
    }
    return Variant(FormatQuotedList(codes));
}

void TAFLUCheckListBox::SetAFValue(const Variant &Value)
{
    {
        TFilterThread::TGuardedWork work(*FFilterThread);
        // Each item's mark is set from membership, so items not listed become unchecked. Listed
        // codes that no item has are ignored, and duplicates collapse in the set.
        const QStringList parsed = ParseQuotedList(Value.toString());
        const QSet<QString> codes(parsed.begin(), parsed.end());
        for (const TListItem &item : FWholeItems.Items())
            item.Info->Checked = codes.contains(item.Info->Code);
        FRows->MarksChanged();
    }
    // The thread is woken so that the rows under the header, which depend on the marks, are
    // rebuilt.
    FFilterThread->Wake();
}

} // namespace harkel
