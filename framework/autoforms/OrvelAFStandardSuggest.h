#pragma once

// A text field that suggests coded items as the user types: the typed text
// filters a drop-down list through a background thread, matching Persian
// text folded. Its value is the chosen suggestion's code, and the field
// turns yellow while its text is not the chosen suggestion's text.

#include "OrvelAFStandardModel.h"
#include "OrvelIntfAFComponents.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

namespace harkel {

// The drop-down list of a TAFSuggestComboBox: a sibling of the field,
// raised over the field's parent while dropped down, with the note panel
// "فیلتر شده ..." under it while it shows only part of its items.
class TORMEC_EXPORT TSuggestListBox : public QListView {
    Q_OBJECT
public:
    explicit TSuggestListBox(QWidget *parent = nullptr);
    ~TSuggestListBox() override;

    void Add(const QString &Item, const QString &Code, bool InActive = false);
    // Empties the items and the filter.
    void Clear();
    // Replaces the items with Source's (a TSuggestListBox).
    void Assign(QObject *Source);

    QString Filter() const { return FFilter; }
    // Filters now when the list is placed and shown, else when it is next shown.
    void SetFilter(const QString &text);
    void DoFilter();
    bool ShouldDoFilter() const { return FShouldDoFilter; }

    // The selected row, -1 for none.
    int ItemIndex() const;
    // Selects a row and tells the owner when the chosen item changed; an
    // inactive row while CanSelectInActive is false puts the earlier
    // choice back, untold.
    void SetItemIndex(int i);
    // Selects nothing and forgets the choice told last, without telling
    // the owner. False when nothing was chosen.
    bool DropChoice();
    int NoEventItemIndex() const { return ItemIndex(); }
    // Selects a row without telling the owner (not an inactive one while
    // CanSelectInActive is false).
    void SetNoEventItemIndex(int i);
    // Selects a row with no wait, no test and no notification.
    void NotSafeSetNoEventItemIndex(int i);
    // The selected row's item; nullptr for none.
    const TListItem *SelectedItem() const;
    void WaitForFilterThread() { FFilterThread->WaitForFilterThread(); }

    bool CanSelectInActive() const { return FRows->CanSelectInActive(); }
    void SetCanSelectInActive(bool value) { FRows->SetCanSelectInActive(value); }
    QColor InActiveColor() const { return FRows->InActiveColor(); }
    void SetInActiveColor(const QColor &value) { FRows->SetInActiveColor(value); }

    const TWholeItems &WholeItems() const { return FWholeItems; }
    TLBFilterThread *FilterThread() const { return FFilterThread.get(); }
    TLookupListModel *Rows() const { return FRows; }
    QLabel *FilteredMess() const { return FFilteredMess; }

    // Whether the list has been placed beside its field (the field was shown).
    bool HasWindow() const { return FHasWindow; }
    // Places the list (hidden) in the field's parent.
    void PlaceIn(QWidget *parent);
    // Makes the list as high as its rows, at most 8, cut to the parent, and
    // puts the note panel under it.
    void SetHeight();
    // The hand-over of a filter pass: shows the rows, keeps the chosen item.
    void ShowRows(const TListItems &items);

    // Told when the chosen item changes.
    std::function<void()> OnSelectionChange;
    // Told when the list loses the focus within its window.
    std::function<void()> OnExit;

    void setVisible(bool visible) override;

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void SetFilterMessVisible();
    void SelectRow(int row);
    void UserSelectionChanged();
    // Tells the owner when the selected item is another than the one told last.
    void TellChoice();
    // The row of the item told last, -1 when it is not shown.
    int ToldRow() const;
    bool Refused(int row) const { return row != -1 && !FRows->CanBeChosen(row); }

    TWholeItems FWholeItems;
    TLookupListModel *FRows;
    std::unique_ptr<TLBFilterThread> FFilterThread;
    QPointer<QLabel> FFilteredMess;
    QString FFilter;
    bool FShouldDoFilter = true;
    bool FHasWindow = false;
    bool FSelectingByProgram = false;
    // The item told to the owner last, by its record (nullptr: none). Rows
    // move with every pass, so the row number alone does not name it; a
    // pass's hand-over leaves it alone.
    TItemInfoPtr FToldItem;
};

// The suggest combo box. Before it is first shown it keeps the value it is
// given and reports that; at the first show the list is placed beside it
// and the value applied. Typing drops the list down and filters it
// DoFilterDelay milliseconds after the first change of a burst. It starts
// with no auto-form flags.
class TORMEC_EXPORT TAFSuggestComboBox : public QLineEdit, public TAFComponentBase {
    Q_OBJECT
    Q_INTERFACES(harkel::IAFComponent)
    HARKEL_AF_PROPERTIES
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QColor InvalidSelectionColor READ InvalidSelectionColor WRITE SetInvalidSelectionColor)
    Q_PROPERTY(bool CanSelectInActive READ CanSelectInActive WRITE SetCanSelectInActive)
    Q_PROPERTY(QColor InActiveColor READ InActiveColor WRITE SetInActiveColor)
    Q_PROPERTY(int DoFilterDelay READ DoFilterDelay WRITE SetDoFilterDelay)
public:
    explicit TAFSuggestComboBox(QWidget *parent = nullptr);
    ~TAFSuggestComboBox() override;

    void Add(const QString &Item, const QString &Code, bool InActive = false);
    // Empties the items (also before the first show) and the text.
    void Clear();
    // The number of items.
    int Count() const { return int(FSuggestListBox->WholeItems().Count()); }

    // Sets the text by program: the colour follows, and the list is
    // filtered by it after the delay.
    void SetText(const QString &text);
    QString NoEventText() const { return text(); }
    // Sets the text with no handling at all.
    void SetNoEventText(const QString &text) { setText(text); }

    bool GetListVisible() const { return !FSuggestListBox->isHidden(); }
    bool DropDownVisible() const { return FDropDownVisible; }
    void SetDropDownVisible(bool visible);
    TSuggestListBox *SuggestListBox() const { return FSuggestListBox; }

    QColor Color() const { return FColor; }
    void SetColor(const QColor &value);
    QColor InvalidSelectionColor() const { return FInvalidSelectionColor; }
    void SetInvalidSelectionColor(const QColor &value);
    bool CanSelectInActive() const { return FSuggestListBox->CanSelectInActive(); }
    void SetCanSelectInActive(bool value) { FSuggestListBox->SetCanSelectInActive(value); }
    QColor InActiveColor() const { return FSuggestListBox->InActiveColor(); }
    void SetInActiveColor(const QColor &value) { FSuggestListBox->SetInActiveColor(value); }
    int DoFilterDelay() const { return FilterDelayTimer.interval(); }
    void SetDoFilterDelay(int ms) { FilterDelayTimer.setInterval(ms); }

    // The form's events: the chosen suggestion changed; the left button was
    // clicked (told before the control toggles the list); the field lost
    // the focus (told after the control's own handling).
    TAFNotifyEvent OnAFValueChanged;
    TAFNotifyEvent OnLeftButtonClick;
    TAFNotifyEvent OnExit;

    void AFAssign(QObject *Source) override;
    void AFClear() override;
    bool AFIsEmpty() override;
    QString GetAFName() const override { return objectName(); }
    Variant GetAFValue() override;
    // Chooses the first suggestion with this code; a value that is no code
    // chooses nothing and stays in the field as typed text.
    void SetAFValue(const Variant &Value) override;
    void SetForFilter() override {}

protected:
    void showEvent(QShowEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void CreateWindowHandle();
    void TextChangeByGUI();
    void TextChangeBySet();
    void TimerExec();
    void LeftButtonClick();
    void SelectionChanged();
    void SuggestListBoxExit();
    void SetEffectiveColor();
    void PlaceButton();

    Variant FtmpAFValue;
    QColor FColor;
    QColor FInvalidSelectionColor;
    bool FDropDownVisible = false;
    bool FHasWindow = false;
    QTimer FilterDelayTimer;
    QPointer<TSuggestListBox> FSuggestListBox;
    QWidget *FButton;
};

} // namespace harkel
