/*
 * Implements a suggestion field: a line edit with its own drop-down button and a TSuggestListBox
 * that a TLBFilterThread fills with the items matching the text. On the field's first show, the
 * list and its 'filtered' label move into the field's parent and hang below the field; until then
 * SetAFValue only stores FtmpAFValue. Typing opens the list and starts a delay, after which the
 * text becomes the list's filter. A choice made by the user or by SetItemIndex reaches
 * SelectionChanged, which closes the list, copies the row's text and tells the form.
 */
#include "OrvelAFStandardSuggest.h"

#include "variant/Error.h"
#include "widgets/BgrColor.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>

namespace harkel {
namespace {

const QString kFilteredCaption = QStringLiteral("فیلتر شده ...");
const QString kFilteredHint = QStringLiteral("برای مشاهده همه موارد، محتوای combobox را پاک کنید");
constexpr int kMaxDropDownRows = 8;
constexpr int kFilteredMessHeight = 19;
constexpr int kDropDownGap = 3;
constexpr int kFilterDelay = 350;

// The text of a chosen inactive row.
const QColor kInactiveChosenText = BgrColor(0x00DBCDBF);

// Focus that moves to another window, or to a popup, stays on the field as
// far as the field's form is concerned: it is no leaving.
bool LeavesWithinWindow(const QFocusEvent *event)
{
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

class TSuggestItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The model gives a foreground only to inactive rows. A selected inactive row therefore
        // gets kInactiveChosenText as its highlighted text.
        if (index.data(Qt::ForegroundRole).isValid()) // an inactive row
            option->palette.setColor(QPalette::HighlightedText, kInactiveChosenText);
    }
};

// The field's drop-down button, drawn from our own images.
class TSuggestButton : public QAbstractButton {
public:
    explicit TSuggestButton(QWidget *parent)
        : QAbstractButton(parent), FNormal(QStringLiteral(":/tormec/CBNormal.png")),
          FHot(QStringLiteral(":/tormec/CBHot.png")), FPressed(QStringLiteral(":/tormec/CBPressed.png"))
    {
        // NoFocus keeps keyboard focus in the field when the button is clicked. WA_Hover gives the
        // repaints that underMouse needs for the hot image.
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        resize(sizeHint());
    }
    QSize sizeHint() const override { return FNormal.size(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Pressed wins over hot, and hot wins over normal.
        painter.drawPixmap(0, 0, isDown() ? FPressed : underMouse() ? FHot : FNormal);
    }

private:
    QPixmap FNormal;
    QPixmap FHot;
    QPixmap FPressed;
};

} // namespace

// --- TSuggestListBox ---

TSuggestListBox::TSuggestListBox(QWidget *parent) : QListView(parent), FRows(new TLookupListModel(this))
{
    // Each row's tooltip shows its full text.
    FRows->SetTextHints(true);
    setModel(FRows);
    setItemDelegate(new TSuggestItemDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::ClickFocus);
    // Only user changes reach UserSelectionChanged. SelectRow raises FSelectingByProgram so that
    // its own changes are not reported back.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!FSelectingByProgram)
            UserSelectionChanged();
    });
    FFilterThread = std::make_unique<TLBFilterThread>(&FWholeItems, this);
    // After each refresh of the rows, the 'filtered' label is shown or hidden to match the new row
    // count.
    FFilterThread->AfterRefreshGUI = [this] { SetFilterMessVisible(); };

    // The label starts as a child of the list; PlaceIn moves it to the list's new parent.
    FFilteredMess = new QLabel(kFilteredCaption, this);
    FFilteredMess->setFrameStyle(QFrame::Box | QFrame::Plain);
    FFilteredMess->setLineWidth(1);
    FFilteredMess->setFixedHeight(kFilteredMessHeight);
    FFilteredMess->setToolTip(kFilteredHint);
    FFilteredMess->setAutoFillBackground(true);
    FFilteredMess->setBackgroundRole(QPalette::Base);
    FFilteredMess->hide();
}

TSuggestListBox::~TSuggestListBox()
{
    FFilterThread->Stop();
    delete FFilteredMess; // it sits in the list's parent while the list is placed
}

void TSuggestListBox::PlaceIn(QWidget *parent)
{
    // FHasWindow is set even without a parent, so later filters run at once whenever the list is
    // visible.
    FHasWindow = true;
    if (!parent)
        return;
    setParent(parent); // hidden until dropped down
    FFilteredMess->setParent(parent);
    FFilteredMess->hide();
}

void TSuggestListBox::Add(const QString &Item, const QString &Code, bool InActive)
{
    FWholeItems.Add(MakeListItem(Item, Code, InActive));
    // A filter runs now only if the list is placed and shown. Otherwise the pass waits for
    // setVisible(true), so many Adds on a hidden list cost one pass.
    if (FHasWindow && !isHidden())
        DoFilter();
    else
        FShouldDoFilter = true;
}

void TSuggestListBox::Clear()
{
    {
        TFilterThread::TGuardedWork work(*FFilterThread);
        FWholeItems.Clear();
        // With the filter emptied, the next pass shows every item added later. Wake follows once
        // the guard is released.
        SetFilter(QString());
    }
    FFilterThread->Wake();
}

void TSuggestListBox::Assign(QObject *Source)
{
    const TListItems items = AFAssignSource<TSuggestListBox>(Source)->WholeItems().Items();
    Clear();
    for (const TListItem &item : items)
        Add(item.Text, item.Info->Code, item.Info->InActive);
}

void TSuggestListBox::SetFilter(const QString &text)
{
    FFilter = text;
    if (FHasWindow && !isHidden())
        DoFilter();
    else
        FShouldDoFilter = true;
}

void TSuggestListBox::DoFilter()
{
    FFilterThread->SetFilter(FFilter);
    FFilterThread->Wake();
    FShouldDoFilter = false;
}

void TSuggestListBox::setVisible(bool visible)
{
    // A waiting filter is started before the list appears.
    if (visible && FShouldDoFilter)
        DoFilter();
    QListView::setVisible(visible);
    SetFilterMessVisible();
}

void TSuggestListBox::moveEvent(QMoveEvent *event)
{
    QListView::moveEvent(event);
    // The label follows the list sideways only; SetHeight sets its vertical place.
    FFilteredMess->move(x(), FFilteredMess->y());
}

void TSuggestListBox::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    FFilteredMess->resize(width(), kFilteredMessHeight);
}

void TSuggestListBox::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    if (LeavesWithinWindow(event) && OnExit)
        OnExit();
}

void TSuggestListBox::SetFilterMessVisible()
{
    // Shown only when the list is placed and visible and has fewer rows than items. For example,
    // 40 items with 12 matching shows the label.
    const bool show = FHasWindow && parentWidget() && !isHidden() && FRows->rowCount() < FWholeItems.Count();
    FFilteredMess->setVisible(show);
    if (show)
        FFilteredMess->raise();
}

void TSuggestListBox::SetHeight()
{
    const int rows = std::min(kMaxDropDownRows, FRows->rowCount());
    // At most 8 rows plus the frame. For example, 20 rows of 16 px with a frame of 1 give 8*16+2 =
    // 130.
    int height = (rows > 0 ? rows * sizeHintForRow(0) : 0) + 2 * frameWidth();
    if (const QWidget *parent = parentWidget()) {
        // The height is then cut to the room left in the parent below the list's top, leaving
        // space for the label, and is never below 0.
        const int room = parent->contentsRect().bottom() + 1 - y() - FFilteredMess->height();
        height = std::max(0, std::min(height, room));
    }
    resize(width(), height);
    // The label sits right under the list, overlapping its last pixel line.
    FFilteredMess->move(x(), y() + height - 1);
}

void TSuggestListBox::ShowRows(const TListItems &items)
{
    // The choice is remembered by code because SetRows resets the model and loses the selection.
    // If that code is no longer among the rows, nothing is selected.
    const TListItem *chosen = SelectedItem();
    const QString code = chosen ? chosen->Info->Code : QString();
    FRows->SetRows(items, {}, false);
    SetHeight();
    int row = -1;
    for (int r = 0; !code.isEmpty() && r < FRows->rowCount(); ++r) {
        if (FRows->Item(r)->Info->Code == code) {
            row = r;
            break;
        }
    }
    // Reselected without reporting, so a new filter pass is never taken as a new choice.
    NotSafeSetNoEventItemIndex(row);
}

int TSuggestListBox::ItemIndex() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

const TListItem *TSuggestListBox::SelectedItem() const
{
    return FRows->Item(ItemIndex());
}

void TSuggestListBox::SelectRow(int row)
{
    // The flag is restored on every return, including the early one.
    QScopedValueRollback<bool> byProgram(FSelectingByProgram, true);
    const QModelIndex index = FRows->index(row);
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

void TSuggestListBox::NotSafeSetNoEventItemIndex(int i)
{
    SelectRow(i);
}

void TSuggestListBox::SetNoEventItemIndex(int i)
{
    // Unlike NotSafeSetNoEventItemIndex, this takes the guard and skips rows that Refused rejects.
    // Neither one tells a choice.
    TFilterThread::TGuardedWork work(*FFilterThread);
    if (!Refused(i))
        SelectRow(i);
}

void TSuggestListBox::SetItemIndex(int i)
{
    TFilterThread::TGuardedWork work(*FFilterThread);
    if (Refused(i)) { // a row that may not be chosen cannot be selected at all
        // The selection goes back to the row of the last told item, or to none if that item is
        // filtered out.
        SelectRow(ToldRow());
        return;
    }
    SelectRow(i);
    // TellChoice reports only when the chosen record differs from the last one told.
    TellChoice();
}

bool TSuggestListBox::DropChoice()
{
    TFilterThread::TGuardedWork work(*FFilterThread);
    // Returns false when there was nothing to drop, so the caller tells the form only of a real
    // change.
    if (!FToldItem && ItemIndex() == -1)
        return false;
    SelectRow(-1);
    // Forgetting the told item means that choosing the same row again is told.
    FToldItem = nullptr;
    return true;
}

void TSuggestListBox::UserSelectionChanged()
{
    try {
        TFilterThread::TGuardedWork work(*FFilterThread);
        // A user's pick of a refused row is undone in the same way as in SetItemIndex.
        if (Refused(ItemIndex()))
            SelectRow(ToldRow());
        else
            TellChoice();
    } catch (const Error &) {
        // The list was closed while it waited: nobody is left to tell.
    }
}

void TSuggestListBox::TellChoice()
{
    const TListItem *selected = SelectedItem();
    const TItemInfoPtr chosen = selected ? selected->Info : nullptr;
    // Records are compared rather than row numbers, so a pass that moves the same item to another
    // row is no change. nullptr stands for no choice.
    if (chosen == FToldItem)
        return;
    FToldItem = chosen;
    if (OnSelectionChange)
        OnSelectionChange();
}

int TSuggestListBox::ToldRow() const
{
    // Returns -1 when nothing was told or the told item is not among the shown rows.
    for (int row = 0; FToldItem && row < FRows->rowCount(); ++row) {
        if (FRows->Item(row)->Info == FToldItem)
            return row;
    }
    return -1;
}

// --- TAFSuggestComboBox ---

TAFSuggestComboBox::TAFSuggestComboBox(QWidget *parent)
    : QLineEdit(parent), FtmpAFValue(QString()), FColor(palette().color(QPalette::Base)),
      FInvalidSelectionColor(BgrColor(0x0000FFFF)), FSuggestListBox(new TSuggestListBox(this)),
      FButton(new TSuggestButton(this))
{
    SetAFFlags({});
    // The list starts hidden as the field's child; CreateWindowHandle moves it to the field's
    // parent.
    FSuggestListBox->hide();
    FSuggestListBox->OnSelectionChange = [this] { SelectionChanged(); };
    FSuggestListBox->OnExit = [this] { SuggestListBoxExit(); };
    connect(static_cast<QAbstractButton *>(FButton), &QAbstractButton::clicked, this, [this] { LeftButtonClick(); });
    connect(this, &QLineEdit::textEdited, this, [this] { TextChangeByGUI(); });
    FilterDelayTimer.setSingleShot(true);
    FilterDelayTimer.setInterval(kFilterDelay);
    connect(&FilterDelayTimer, &QTimer::timeout, this, [this] { TimerExec(); });
    // The left text margin leaves room for the button, which PlaceButton puts at x = 2.
    setTextMargins(FButton->width() + 2, 0, 0, 0);
}

TAFSuggestComboBox::~TAFSuggestComboBox()
{
    FilterDelayTimer.stop();
    delete FSuggestListBox; // it sits in the field's parent once placed
}

void TAFSuggestComboBox::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    // Only the first show places the list; later shows do nothing more.
    if (!FHasWindow)
        CreateWindowHandle();
}

void TAFSuggestComboBox::CreateWindowHandle()
{
    FHasWindow = true;
    FSuggestListBox->PlaceIn(parentWidget());
    FSuggestListBox->setObjectName(QString());
    FSuggestListBox->hide();
    // The height is zero until the list drops down; SetDropDownVisible sets the real geometry.
    FSuggestListBox->setGeometry(FSuggestListBox->x(), 0, FSuggestListBox->width(), 0);
    // With the list in place, the value stored before the first show is applied now.
    SetAFValue(FtmpAFValue);
}

void TAFSuggestComboBox::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    PlaceButton();
}

void TAFSuggestComboBox::PlaceButton()
{
    // On the left whatever the direction, inside the frame.
    FButton->move(2, (height() - FButton->height()) / 2);
}

void TAFSuggestComboBox::Add(const QString &Item, const QString &Code, bool InActive)
{
    FSuggestListBox->Add(Item, Code, InActive);
}

void TAFSuggestComboBox::Clear()
{
    FSuggestListBox->Clear();
    // SetText goes through TextChangeBySet, so the colour is updated and a filter pass is
    // scheduled.
    SetText(QString());
}

void TAFSuggestComboBox::SetText(const QString &text)
{
    setText(text);
    TextChangeBySet();
}

void TAFSuggestComboBox::TextChangeByGUI()
{
    // Any edit by the user opens the list.
    if (!FDropDownVisible)
        SetDropDownVisible(true);
    if (!FilterDelayTimer.isActive()) // a burst of typing is filtered once, after its first change
        FilterDelayTimer.start();
    // An emptied field is no choice: the former one goes, and the form is told.
    if (!text().isEmpty())
        return;
    try {
        // The form is told only if a choice was dropped; emptying a field that had no choice tells
        // nothing.
        if (FSuggestListBox->DropChoice() && OnAFValueChanged)
            OnAFValueChanged(this);
    } catch (const Error &) {
        // The field was closed while the list waited for its pass.
    }
}

void TAFSuggestComboBox::TextChangeBySet()
{
    // A text set by the program does not open the list, unlike typing.
    SetEffectiveColor();
    if (!FilterDelayTimer.isActive())
        FilterDelayTimer.start();
}

void TAFSuggestComboBox::TimerExec()
{
    FilterDelayTimer.stop();
    // The text as it stands when the delay ends becomes the filter, so it includes the later keys
    // of the burst.
    FSuggestListBox->SetFilter(text());
}

void TAFSuggestComboBox::LeftButtonClick()
{
    if (OnLeftButtonClick)
        OnLeftButtonClick(this);
    SetDropDownVisible(!FDropDownVisible);
    // Focus returns to the field, so typing goes there and the field's focus-out handling governs
    // the list.
    setFocus();
}

void TAFSuggestComboBox::SetDropDownVisible(bool visible)
{
    FDropDownVisible = visible;
    if (visible) {
        // The list is placed kDropDownGap pixels under the field, at the field's width; SetHeight
        // then sizes it from the rows.
        FSuggestListBox->setGeometry(x(), y() + height() + kDropDownGap, width(), FSuggestListBox->height());
        FSuggestListBox->SetHeight();
    }
    FSuggestListBox->setVisible(visible);
    if (visible) {
        // The list is raised above its siblings, then the label above the list.
        FSuggestListBox->raise();
        if (FSuggestListBox->FilteredMess()->isVisible())
            FSuggestListBox->FilteredMess()->raise();
    }
    // The colour depends on FDropDownVisible, so it is worked out again after each change.
    SetEffectiveColor();
}

void TAFSuggestComboBox::SetEffectiveColor()
{
    const TListItem *chosen = FSuggestListBox->SelectedItem();
    // The field is invalid only while the list is closed and the text is neither empty nor the
    // chosen row's text. For example, 'ab' typed with no choice is invalid.
    const bool invalid = !FDropDownVisible && !text().isEmpty() && text() != (chosen ? chosen->Text : QString());
    QPalette colours = palette();
    colours.setColor(QPalette::Base, invalid ? FInvalidSelectionColor : FColor);
    setPalette(colours);
}

void TAFSuggestComboBox::SetColor(const QColor &value)
{
    FColor = value;
    SetEffectiveColor();
}

void TAFSuggestComboBox::SetInvalidSelectionColor(const QColor &value)
{
    FInvalidSelectionColor = value;
    SetEffectiveColor();
}

void TAFSuggestComboBox::SelectionChanged()
{
    // The list is closed first, so the colour check in SetText sees it closed.
    SetDropDownVisible(false);
    const TListItem *chosen = FSuggestListBox->SelectedItem();
    // With no choice, the text is emptied.
    SetText(chosen ? chosen->Text : QString());
    if (OnAFValueChanged)
        OnAFValueChanged(this);
}

void TAFSuggestComboBox::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (!LeavesWithinWindow(event))
        return;
    // Focus moving into the list keeps the list open, though OnExit is still called.
    if (window()->focusWidget() != FSuggestListBox)
        SetDropDownVisible(false);
    if (OnExit)
        OnExit(this);
}

void TAFSuggestComboBox::SuggestListBoxExit()
{
    // The list closes unless focus went back to the field.
    if (window()->focusWidget() != this)
        SetDropDownVisible(false);
}

void TAFSuggestComboBox::AFAssign(QObject *Source)
{
    // Like every control with items, the items are replaced, not added to.
    const TListItems items = AFAssignSource<TAFSuggestComboBox>(Source)->FSuggestListBox->WholeItems().Items();
    Clear();
    for (const TListItem &item : items)
        Add(item.Text, item.Info->Code, item.Info->InActive);
}

void TAFSuggestComboBox::AFClear()
{
    // Waits for a pass in progress, so the clearing searches settled rows.
    FSuggestListBox->WaitForFilterThread();
    SetAFValue(QString());
}

bool TAFSuggestComboBox::AFIsEmpty()
{
    // Before the first show, the stored value decides.
    if (!FHasWindow)
        return IsEmptyText(FtmpAFValue);
    FSuggestListBox->WaitForFilterThread();
    // Emptiness follows the selection, not the text: typed text with no chosen row counts as
    // empty.
    return FSuggestListBox->ItemIndex() == -1;
}

Variant TAFSuggestComboBox::GetAFValue()
{
    if (!FHasWindow)
        return FtmpAFValue;
    // The delay runs on: reading the value drops nothing the user typed.
    FSuggestListBox->WaitForFilterThread();
    const TListItem *chosen = FSuggestListBox->SelectedItem();
    return Variant(chosen ? chosen->Info->Code : QString());
}

void TAFSuggestComboBox::SetAFValue(const Variant &Value)
{
    // Before the first show this is all that happens; CreateWindowHandle applies the value later.
    FtmpAFValue = Value;
    if (!FHasWindow)
        return;
    // Any pending typed filter is dropped and every item is shown, so the search below sees all
    // items, not only those that match.
    FilterDelayTimer.stop();
    FSuggestListBox->SetFilter(QString());
    FSuggestListBox->DoFilter();
    FSuggestListBox->WaitForFilterThread(); // the list now shows every item
    const TLookupListModel *rows = FSuggestListBox->Rows();
    for (int row = 0; row < rows->rowCount(); ++row) {
        const TListItem *item = rows->Item(row);
        // The first row whose code matches wins.
        if (!SameCode(item->Info->Code, Value))
            continue;
        FSuggestListBox->SetItemIndex(row); // tells SelectionChanged when the choice changes
        // Chosen already, the item is not told again; its text comes back all the same.
        if (FSuggestListBox->ItemIndex() == row && text() != item->Text)
            SetText(item->Text);
        return;
    }
    // For an unlisted code such as 'X7', no row is asked for and the code itself becomes the text.
    // GetAFValue still reports the selected row's code, not this text.
    FSuggestListBox->SetItemIndex(-1);
    FSuggestListBox->WaitForFilterThread();
    SetText(Value.toString());
}

} // namespace harkel
