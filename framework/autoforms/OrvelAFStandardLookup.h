#pragma once

// The lookup controls that choose among coded items (a display text, a
// code and an inactive mark): a drop-down list whose value is the chosen
// item's code, and a check-list box over a possibly long list, filtered in
// the background as the user types, whose value is the checked codes.

#include "OrvelAFStandardModel.h"
#include "OrvelIntfAFComponents.h"

#include <QComboBox>
#include <QListView>
#include <QTimer>

namespace harkel {

// A drop-down list of coded items. Inactive items are drawn in
// InActiveColor; while CanSelectInActive is false they cannot be chosen:
// the list and the arrow keys pass them by (or beep), and closing the list
// on one opens it again. Its value is the chosen item's code, the empty text
// for none. A code set that no item has is kept as the value, and shown,
// until an item is chosen or the box is cleared: a document loaded and saved
// again keeps it. It starts with no auto-form flags.
class TORMEC_EXPORT TAFLUComboBox : public QComboBox, public TAFComponentBase {
    Q_OBJECT
    Q_INTERFACES(harkel::IAFComponent)
    HARKEL_AF_PROPERTIES
    Q_PROPERTY(bool CanSelectInActive READ CanSelectInActive WRITE SetCanSelectInActive)
    Q_PROPERTY(QColor InActiveColor READ InActiveColor WRITE SetInActiveColor)
public:
    explicit TAFLUComboBox(QWidget *parent = nullptr);

    void Add(const QString &Item, const QString &Code, bool InActive = false);
    // Empties the list; a kept code stays the value.
    void Clear();
    const TListItems &WholeItems() const { return FWholeItems; }
    // The row of the first item with the code (compared as values are), or
    // -1.
    int IndexOfCode(const Variant &Code) const;
    // Whether the value is a code that no item has.
    bool KeepsUnlistedCode() const { return currentIndex() < 0 && !FKeptCode.isEmpty(); }
    // What the box shows: the chosen item's text, else the kept code, else
    // the placeholder.
    QString ShownText() const;

    bool CanSelectInActive() const { return FRows->CanSelectInActive(); }
    void SetCanSelectInActive(bool value) { FRows->SetCanSelectInActive(value); }
    QColor InActiveColor() const { return FRows->InActiveColor(); }
    void SetInActiveColor(const QColor &value) { FRows->SetInActiveColor(value); }

    void AFAssign(QObject *Source) override;
    void AFClear() override;
    bool AFIsEmpty() override { return currentIndex() == -1 && FKeptCode.isEmpty(); }
    QString GetAFName() const override { return objectName(); }
    Variant GetAFValue() override;
    // The empty text chooses nothing; a code that no item has chooses
    // nothing and is kept as the value.
    void SetAFValue(const Variant &Value) override;
    void SetForFilter() override {}

    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Chooses no item, the code (empty for none) kept as the value; a
    // change of the value is told once.
    void ChooseNothing(const QString &KeptCode);

    TListItems FWholeItems;
    TLookupListModel *FRows;
    QString FKeptCode;
};

// A check-list box of coded items, filtered by a background thread: its
// rows are the items whose folded text holds the folded Filter and, under
// the header row "سایر انتخاب شدگان ...", the checked items that the filter
// leaves out. Add and SetAFValue show after the next pass. Its value is the
// checked codes as a quoted list (FormatQuotedList). It starts with no
// auto-form flags.
class TORMEC_EXPORT TAFLUCheckListBox : public QListView, public TAFComponentBase {
    Q_OBJECT
    Q_INTERFACES(harkel::IAFComponent)
    HARKEL_AF_PROPERTIES
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(bool CanSelectInActive READ CanSelectInActive WRITE SetCanSelectInActive)
    Q_PROPERTY(QColor InActiveColor READ InActiveColor WRITE SetInActiveColor)
    Q_PROPERTY(int DoFilterDelay READ DoFilterDelay WRITE SetDoFilterDelay)
public:
    explicit TAFLUCheckListBox(QWidget *parent = nullptr);
    ~TAFLUCheckListBox() override;

    void Add(const QString &Item, const QString &Code, bool InActive = false);
    // Empties the items and the filter; the next pass shows an empty list.
    void Clear();
    // Drops the filter and shows every item.
    void ShowAllItems();
    // Checks every shown row.
    void CheckAll();

    QString Filter() const { return FFilter; }
    // A new filter is applied DoFilterDelay milliseconds after the last change.
    void SetFilter(const QString &text);
    int DoFilterDelay() const { return FilterDelayTimer.interval(); }
    void SetDoFilterDelay(int ms) { FilterDelayTimer.setInterval(ms); }
    bool CanSelectInActive() const { return FRows->CanSelectInActive(); }
    void SetCanSelectInActive(bool value);
    QColor InActiveColor() const { return FRows->InActiveColor(); }
    void SetInActiveColor(const QColor &value) { FRows->SetInActiveColor(value); }

    const TWholeItems &WholeItems() const { return FWholeItems; }
    TCLBFilterThread *FilterThread() const { return FFilterThread.get(); }
    TLookupListModel *Rows() const { return FRows; }
    void WaitForFilterThread() { FFilterThread->WaitForFilterThread(); }

    // Called after the control has handled a click on a check mark.
    TAFNotifyEvent OnClickCheck;

    void AFAssign(QObject *Source) override;
    void AFClear() override;
    bool AFIsEmpty() override;
    QString GetAFName() const override { return objectName(); }
    Variant GetAFValue() override;
    void SetAFValue(const Variant &Value) override;
    void SetForFilter() override {}

private:
    bool ClickCheck(int row, bool checked);
    void TimerExec();

    TWholeItems FWholeItems;
    TLookupListModel *FRows;
    std::unique_ptr<TCLBFilterThread> FFilterThread;
    QTimer FilterDelayTimer;
    QString FFilter;
};

} // namespace harkel
