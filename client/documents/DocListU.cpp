/*
 * Shows the list of saved documents of the current form's type in a six-column grid and lets the
 * user pick one, refresh, sort, filter through a TDocFilterF and make the window translucent.
 * RefreshList fetches rows from DataSource with the filter applied only while sbFiltered is
 * checked. The current row moves only through the row guard: AllowRowChange calls Pick, which asks
 * OnSelectDoc and may refuse. The drawn selection follows FSelectionShown through ApplySelection
 * rather than Qt's own selection. The event filter marks the start of each mouse or key action on
 * the grid, so a click already handled by the guard is not picked twice and a click that makes the
 * window opaque again picks nothing.
 */
#include "documents/DocListU.h"

#include "core/OrvelUtils.h"
#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "documents/DataSources.h"
#include "documents/DocFilterU.h"
#include "documents/DocFrameU.h"
#include "widgets/CurrentRowGuard.h"
#include "widgets/GridSizes.h"
#include "widgets/PendingMessages.h"
#include "widgets/WaitCursor.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace harkel {

namespace {

// The window's opacity while it is transparent: 85 of 255.
constexpr double kTranslucency = 85.0 / 255.0;
constexpr int kRowHeight = 19;

// Sets a flag for the life of the object.
class TFlagScope {
public:
    // The earlier value is kept and put back, so nesting two scopes leaves the flag set until the
    // outer one ends.
    explicit TFlagScope(bool &flag) : m_flag(flag), m_before(flag) { m_flag = true; }
    ~TFlagScope() { m_flag = m_before; }
    TFlagScope(const TFlagScope &) = delete;
    TFlagScope &operator=(const TFlagScope &) = delete;

private:
    bool &m_flag;
    const bool m_before;
};

// The SerialID cell: sorts by number, so 9 comes before 10.
class TSerialIDItem : public QTableWidgetItem {
public:
    explicit TSerialIDItem(qint64 serialID) : QTableWidgetItem(QString::number(serialID)), m_serialID(serialID) {}
    bool operator<(const QTableWidgetItem &other) const override
    {
        // A SerialID cell compared with another kind of cell falls back to the text comparison.
        if (const auto *serial = dynamic_cast<const TSerialIDItem *>(&other))
            return m_serialID < serial->m_serialID;
        return QTableWidgetItem::operator<(other);
    }

private:
    qint64 m_serialID;
};

// A normal document shows an empty state cell.
QString StateText(TDocState state)
{
    switch (state) {
    case TDocState::dsReadOnly:
        return DocListText::ReadOnly;
    case TDocState::dsRevoked:
        return DocListText::Revoked;
    case TDocState::dsNormal:
        break;
    }
    return QString();
}

QToolButton *ToolButton(QWidget *parent, const char *name, const QString &hint, QStyle::StandardPixmap icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setIconSize(QSize(20, 20));
    return button;
}

} // namespace

TDocListF::TDocListF(QWidget *AOwner)
    : QDialog(AOwner), pnlTools(new QWidget(this)),
      sbFiltered(ToolButton(pnlTools, "sbFiltered", DocListText::Filtered, QStyle::SP_FileDialogContentsView)),
      sbtEditFilter(ToolButton(pnlTools, "sbtEditFilter", DocListText::EditFilter, QStyle::SP_FileDialogDetailedView)),
      sbtRefresh(ToolButton(pnlTools, "sbtRefresh", DocListText::Refresh, QStyle::SP_BrowserReload)),
      sbtAlphaBlend(ToolButton(pnlTools, "sbtAlphaBlend", DocListText::AlphaBlend, QStyle::SP_TitleBarShadeButton)),
      stgDocList(new QTableWidget(0, 6, this)), FDocFilter(new TDocFilterF(this))
{
    setObjectName(QStringLiteral("DocListF"));
    setWindowTitle(DocListText::Caption);
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    resize(884, 266);
    setMinimumHeight(130);
    setMaximumHeight(310);

    pnlTools->setObjectName(QStringLiteral("pnlTools"));
    sbFiltered->setCheckable(true);
    auto *tools = new QHBoxLayout(pnlTools);
    tools->setContentsMargins(2, 2, 2, 2);
    tools->setSpacing(2);
    for (QToolButton *button : {sbFiltered, sbtEditFilter, sbtRefresh, sbtAlphaBlend})
        tools->addWidget(button);
    tools->addStretch();

    stgDocList->setObjectName(QStringLiteral("stgDocList"));
    stgDocList->setLayoutDirection(Qt::RightToLeft);
    stgDocList->setHorizontalHeaderLabels({QStringLiteral("شماره شناسایی"), QStringLiteral("تاریخ ثبت"),
                                           QStringLiteral("شرح سند"), QStringLiteral("شماره دستی"),
                                           QStringLiteral("تاریخ سند"), QStringLiteral("وضعیت")});
    stgDocList->verticalHeader()->hide();
    SetFormRowHeight(stgDocList, kRowHeight);
    stgDocList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The list shows its selection itself: a click moves the current row
    // (which the page may refuse), the selection follows the answer.
    stgDocList->setSelectionMode(QAbstractItemView::NoSelection);
    stgDocList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView *header = stgDocList->horizontalHeader();
    const int widths[] = {100, 100, 380, 100, 100, 100};
    for (int column = 0; column < 6; ++column)
        stgDocList->setColumnWidth(column, widths[column]);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTools);
    layout->addWidget(stgDocList, 1);

    // Each attempt to move the current row asks AllowRowChange with the old and new row; a false
    // answer leaves the row where it was.
    FRowGuard = GuardCurrentRow(stgDocList, [this](int OldRow, int NewRow) { return AllowRowChange(OldRow, NewRow); });
    // The drawn selection is redone whenever the current row does change.
    connect(FRowGuard, &QItemSelectionModel::currentRowChanged, this, [this] { ApplySelection(); });
    connect(stgDocList, &QTableWidget::clicked, this,
            [this](const QModelIndex &index) { RunGuarded([&] { stgDocListClick(index.row()); }); });
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([&] { stgDocListHeaderClick(column); }); });
    connect(sbtRefresh, &QToolButton::clicked, this, [this] { RunGuarded([this] { sbtRefreshClick(); }); });
    // Toggling the filter button refreshes the list, with or without the filter.
    connect(sbFiltered, &QToolButton::clicked, this, [this] { RunGuarded([this] { sbtRefreshClick(); }); });
    connect(sbtEditFilter, &QToolButton::clicked, this, [this] { RunGuarded([this] { sbtEditFilterClick(); }); });
    connect(sbtAlphaBlend, &QToolButton::clicked, this, [this] { RunGuarded([this] { sbtAlphaBlendClick(); }); });

    // Clicks that make the transparent window opaque again, and the start
    // of each user action on the grid.
    installEventFilter(this);
    pnlTools->installEventFilter(this);
    stgDocList->viewport()->installEventFilter(this);
    stgDocList->installEventFilter(this);
}

TDocListF::~TDocListF() = default;

int TDocListF::Exec()
{
    return exec();
}

void TDocListF::SetfrmDoc(TfrmDoc *Value)
{
    // Leaving a form drops its filter copy and turns the filter off; the copy was made from the
    // old form.
    if (FfrmDoc && Value != FfrmDoc) {
        FfrmDoc = nullptr;
        FDocFilter->CreateFilter4(nullptr);
        sbFiltered->setChecked(false);
    }
    FfrmDoc = Value;
    // A null form also clears any filter left from before.
    if (!Value) {
        FDocFilter->CreateFilter4(nullptr);
        sbFiltered->setChecked(false);
    }
}

qint64 TDocListF::NeedDocViewSerialID()
{
    // -1 stands for no document when no handler is set or the handler leaves the value alone.
    qint64 serialID = -1;
    if (OnNeedDocViewSerialID)
        OnNeedDocViewSerialID(this, serialID);
    return serialID;
}

void TDocListF::RefreshList(qint64 SelectedSerialID)
{
    WaitCursor wait;
    TDocList list;
    // Only the temporary and archive categories are fetched; in any other case, or without a form
    // or source, the grid is emptied.
    if (FfrmDoc && DataSource && (DocCategory == TDocCategory::dcTemp || DocCategory == TDocCategory::dcArchive)) {
        TDocFields filter;
        if (sbFiltered->isChecked())
            FDocFilter->GetFilter(filter);
        DataSource->GetDocList(FfrmDoc->DocType(), DocCategory, filter, list);
        if (!DataSource->ErrorMessage().isEmpty()) {
            // The normal cursor comes back before the message box; a fetch that reports an error
            // shows no rows.
            wait.Restore();
            Prompter().MessageDlg(DataSource->ErrorMessage(), TMsgDlgType::mtError, mbOKOnly);
            list.clear();
        }
    }
    ShowSelection(false);
    // New rows come in the source's order, so any sort indicator and sort column are dropped.
    stgDocList->horizontalHeader()->setSortIndicatorShown(false);
    FSortColumn = -1;
    stgDocList->clearContents();
    stgDocList->setRowCount(int(list.size()));
    for (int row = 0; row < list.size(); ++row) {
        const TDocListItem &item = list[row];
        auto cell = [&](int column, QTableWidgetItem *value) {
            value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            stgDocList->setItem(row, column, value);
        };
        // The SerialID cell sorts by number; the other cells sort as text, dates included.
        cell(0, new TSerialIDItem(item.SerialID));
        cell(1, new QTableWidgetItem(DateTimeToJalaliText(item.SaveDate, true)));
        cell(2, new QTableWidgetItem(item.Description));
        cell(3, new QTableWidgetItem(item.DocNo));
        cell(4, new QTableWidgetItem(DateTimeToJalaliText(item.DocDate, true)));
        cell(5, new QTableWidgetItem(StateText(item.State)));
    }
    // A row is always current, so that nothing but the user moves it.
    SetCurrentRow(list.isEmpty() ? -1 : 0);
    // The selection is drawn only if the wanted document is still in the list; otherwise row 0
    // stays current but undrawn.
    SelectSerialID(SelectedSerialID);
}

qint64 TDocListF::SerialIDOfRow(int Row) const
{
    // Gives -1 for a row outside the grid, a missing cell or text that is not a whole number.
    if (Row < 0 || Row >= stgDocList->rowCount() || !stgDocList->item(Row, 0))
        return -1;
    bool ok = false;
    const qint64 serialID = stgDocList->item(Row, 0)->text().trimmed().toLongLong(&ok);
    return ok ? serialID : -1;
}

qint64 TDocListF::CurrentSerialID() const
{
    // A current row that is not drawn as selected counts as no document.
    return FSelectionShown ? SerialIDOfRow(stgDocList->currentRow()) : -1;
}

void TDocListF::SetCurrentRow(int Row)
{
    const QModelIndex index = Row < 0 ? QModelIndex() : stgDocList->model()->index(Row, 0);
    // The qualified call runs QItemSelectionModel's own setCurrentIndex, bypassing any override in
    // the guard's class; NoUpdate leaves the selection to ApplySelection.
    FRowGuard->QItemSelectionModel::setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void TDocListF::SelectSerialID(qint64 SerialID)
{
    if (SerialID == -1) {
        ShowSelection(false);
        return;
    }
    // Rows are matched by the text of the SerialID cell, in the current sort order.
    const QString text = QString::number(SerialID);
    for (int row = 0; row < stgDocList->rowCount(); ++row) {
        if (stgDocList->item(row, 0) && stgDocList->item(row, 0)->text() == text) {
            SetCurrentRow(row);
            ShowSelection(true);
            return;
        }
    }
    ShowSelection(false);
}

void TDocListF::ShowSelection(bool Shown)
{
    FSelectionShown = Shown;
    ApplySelection();
}

void TDocListF::ApplySelection()
{
    QItemSelectionModel *selection = stgDocList->selectionModel();
    const int row = stgDocList->currentRow();
    // With NoSelection mode the view never selects; this draws the whole current row or nothing.
    if (!FSelectionShown || row < 0) {
        selection->clearSelection();
        return;
    }
    const QModelIndex first = stgDocList->model()->index(row, 0);
    const QModelIndex last = stgDocList->model()->index(row, stgDocList->columnCount() - 1);
    selection->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect);
}

bool TDocListF::AllowRowChange(int OldRow, int NewRow)
{
    if (OldRow == NewRow)
        return true;
    // Refuses while a pick is running, while the window is translucent, and a move to no row.
    if (FonChangeProcess || FTransparent || NewRow < 0)
        return false;
    bool allow = false;
    // A throw from the pick is reported by RunGuarded and counts as a refusal.
    RunGuarded([&] { allow = Pick(NewRow); });
    return allow;
}

bool TDocListF::Pick(int Row)
{
    // Any row change the handler causes is refused while this runs.
    const TFlagScope picking(FonChangeProcess);
    // Tells stgDocListClick that this action already picked, so the click that follows the press
    // does nothing.
    FPickedThisAction = true;
    // OnSelectDoc may close and free the dialog; the QPointer shows that.
    const QPointer<TDocListF> self(this);
    bool allow = true;
    if (OnSelectDoc)
        OnSelectDoc(this, SerialIDOfRow(Row), allow);
    // A refused pick leaves the old selection as it was drawn.
    if (self && allow)
        ShowSelection(true);
    return allow;
}

void TDocListF::stgDocListClick(int Row)
{
    // A click picks only when the guard was not asked, as on the current row with no selection
    // drawn; for example, clicking row 0 after a refresh that found no document.
    if (FTransparentAtPress || FPickedThisAction || FSelectionShown || FonChangeProcess || Row < 0)
        return;
    SetCurrentRow(Row);
    Pick(Row);
}

void TDocListF::stgDocListHeaderClick(int Column)
{
    // The document shown before sorting is remembered so the sort can select it again.
    SavedSerialID = CurrentSerialID();
    ShowSelection(false);
    // Clicking the same column again flips ascending to descending and back; a new column starts
    // ascending.
    FSortOrder = Column == FSortColumn && FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    FSortColumn = Column;
    stgDocList->sortItems(Column, FSortOrder);
    stgDocList->horizontalHeader()->setSortIndicatorShown(true);
    stgDocList->horizontalHeader()->setSortIndicator(Column, FSortOrder);
    SelectSerialID(SavedSerialID);
}

void TDocListF::sbtRefreshClick()
{
    RefreshList(NeedDocViewSerialID());
}

void TDocListF::sbtEditFilterClick()
{
    const QPointer<TDocListF> self(this);
    {
        WaitCursor hourglass;
        // The button stays disabled while the copy is prepared; the Reenable object turns it back
        // on when the block ends, also on a throw, if the button still exists.
        sbtEditFilter->setEnabled(false);
        const QPointer<QToolButton> button(sbtEditFilter);
        struct Reenable {
            const QPointer<QToolButton> &button;
            ~Reenable()
            {
                if (button)
                    button->setEnabled(true);
            }
        } reenable{button};
        TfrmDoc *copy = FDocFilter->frmDoc();
        // The copy is rebuilt when there is none or it is not of the current form's class.
        if (!FfrmDoc || !copy || !copy->metaObject()->inherits(FfrmDoc->metaObject())) {
            // Pending messages run before the copy is built, and may free the dialog; the QPointer
            // then ends the click.
            LetPendingMessagesRun();
            if (!self)
                return;
            FDocFilter->CreateFilter4(FfrmDoc);
        }
    }
    // The cursor and the button are restored before the filter dialog runs modally.
    if (FDocFilter->exec() != QDialog::Accepted || !self)
        return;
    // Accepting turns the filter on and fetches the list with it.
    sbFiltered->setChecked(true);
    RefreshList(NeedDocViewSerialID());
}

void TDocListF::sbtAlphaBlendClick()
{
    SetTransparent(!FTransparent);
}

void TDocListF::SetTransparent(bool Value)
{
    FTransparent = Value;
    setWindowOpacity(Value ? kTranslucency : 1.0);
}

void TDocListF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The list is filled once the window is on the screen.
    QMetaObject::invokeMethod(
        this, [this] { RunGuarded([this] { DeferredRefresh(); }); }, Qt::QueuedConnection);
}

void TDocListF::DeferredRefresh()
{
    RefreshList(NeedDocViewSerialID());
}

bool TDocListF::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == stgDocList->viewport()) {
        // A press records whether the window was translucent, so the release and the click that
        // follow know.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            FPickedThisAction = false;
            FTransparentAtPress = FTransparent;
        } else if (type == QEvent::MouseButtonRelease && FTransparentAtPress) {
            // The release of a press that began while translucent makes the window opaque;
            // stgDocListClick then ignores that click.
            SetTransparent(false);
        }
    } else if (watched == stgDocList && type == QEvent::KeyPress) {
        // A key on the grid starts a new action just as a press does.
        FPickedThisAction = false;
        FTransparentAtPress = FTransparent;
    } else if ((watched == this || watched == pnlTools) && type == QEvent::MouseButtonRelease && FTransparent) {
        // A click anywhere on the window or the tool bar also makes it opaque.
        SetTransparent(false);
    }
    // Every event goes on to its target; the filter only watches.
    return QDialog::eventFilter(watched, event);
}

} // namespace harkel
