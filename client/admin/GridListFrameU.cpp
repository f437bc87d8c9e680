/*
 * Provides an editable grid frame on a QTableView over a TGridListModel, with column 0 hidden and
 * holding each row's ID and the other columns defined by AddColDef. A snapshot of the current
 * row's cells shows whether the row was edited. Leaving a changed row, Enter past the last row, a
 * filter change or focus leaving the grid commits the row through the owner's handlers: the insert
 * handler when the ID is blank, the update handler otherwise. A refusal keeps the user on the row.
 * The editor is reopened on the current cell whenever the grid has focus, Enter is queued to move
 * to the next editable column, and the RowChangeOff counter suppresses commits and notifications
 * while the code itself moves the current cell.
 */
#include "admin/GridListFrameU.h"

#include "core/RunGuarded.h"
#include "text/FarsiText.h"
#include "widgets/CurrentRowGuard.h"
#include "widgets/GridSizes.h"
#include "widgets/OpenEditorDelegate.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>
#include <QValidator>

namespace harkel {

namespace {

// Accepts only the valid characters (all when none are given); Persian and
// Arabic-Indic digits become Latin ones as they are typed or pasted.
class TValidCharsValidator : public QValidator {
public:
    // An empty Chars accepts any text, after digit conversion.
    TValidCharsValidator(const QString &Chars, QObject *Parent) : QValidator(Parent), FChars(Chars) {}

    State validate(QString &input, int &) const override
    {
        // The input is rewritten in place so the editor shows the converted digits, and Chars only
        // needs Latin digits.
        input = LatinDigits(input);
        if (FChars.isEmpty())
            return Acceptable;
        for (const QChar c : input) {
            if (!FChars.contains(c))
                return Invalid;
        }
        return Acceptable;
    }

private:
    QString FChars;
};

// A table view that edits only its current cell.
class TGridView : public QTableView {
public:
    using QTableView::QTableView;

protected:
    // A click on another cell moves the current cell, through the row guard, instead of opening an
    // editor there; an invalid index is left to the base class.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override
    {
        if (index.isValid() && index != currentIndex())
            return false;
        return QTableView::edit(index, trigger, event);
    }
};

bool IsEnter(const QEvent *Event)
{
    if (Event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(Event)->key();
    // Return and the keypad Enter count alike.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// The editors of the grid's cells by their column's editor kind. It knows
// the one editor open, so the frame can write it into the model before it
// reads or commits a row, and it hands Enter to the frame.
class TGridEditors : public widgets::OpenEditorDelegate {
public:
    explicit TGridEditors(TGridListFrame *Frame) : OpenEditorDelegate(Frame), FFrame(Frame) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        QWidget *editor = nullptr;
        // The editor kind comes from the column definition; unknown kinds and edNormal get a plain
        // line edit.
        switch (FFrame->sgListGetEditorType(index.column())) {
        case GridEditor::edComboList: {
            auto *combo = new QComboBox(parent);
            combo->addItems(FFrame->ComboItems());
            const int row = index.row();
            const int column = index.column();
            TGridListFrame *frame = FFrame;
            // Row and column are captured when the editor is made, so a chosen item is written
            // straight into that cell of the model.
            connect(combo, &QComboBox::activated, frame, [frame, combo, row, column](int item) {
                RunGuarded([&] { frame->sgListComboChange(column, row, combo->itemText(item)); });
            });
            editor = combo;
            break;
        }
        case GridEditor::edValidChars: {
            auto *line = new QLineEdit(parent);
            line->setValidator(new TValidCharsValidator(FFrame->ValidChars(), line));
            editor = line;
            break;
        }
        default:
            editor = new QLineEdit(parent);
            break;
        }
        // Track records this as the open editor so Commit and Close can reach it.
        return Track(editor);
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            // A text that is not among the choices stays the cell's.
            if (combo->findText(text) < 0 && !text.isEmpty())
                combo->insertItem(0, text);
            combo->setCurrentIndex(combo->findText(text));
        } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            // Setting text only when it differs keeps the cursor in place when the view refreshes
            // an editor being typed in.
            if (line->text() != text)
                line->setText(text);
        }
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // The frame steps on Enter itself, once the key has been handled.
        if (IsEnter(event)) {
            // The key is swallowed so the view neither commits nor moves on its own; queuing lets
            // the editor finish its event before the frame may close it.
            QMetaObject::invokeMethod(
                FFrame, [frame = FFrame] { frame->HandleEnterKey(); }, Qt::QueuedConnection);
            return true;
        }
        return OpenEditorDelegate::eventFilter(object, event);
    }

private:
    TGridListFrame *FFrame;
};

// A counter rather than a flag, so nested guards restore the previous state in order.
class TGridListFrame::RowChangeOff {
public:
    explicit RowChangeOff(TGridListFrame &Frame) : FFrame(Frame) { ++FFrame.FRowChangeOff; }
    ~RowChangeOff() { --FFrame.FRowChangeOff; }
    RowChangeOff(const RowChangeOff &) = delete;
    RowChangeOff &operator=(const RowChangeOff &) = delete;

private:
    TGridListFrame &FFrame;
};

TGridListFrame::TGridListFrame(QWidget *Parent)
    : QWidget(Parent), sgList(new TGridView(this)), FModel(new TGridListModel(this)), FEditors(new TGridEditors(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sgList);
    sgList->setObjectName(QStringLiteral("sgList"));
    // The model asks the frame per cell, so the filter and the read-only flags decide editability
    // at any moment.
    FModel->SetCanEdit([this](int Row, int Column) { return sgListCanEditCell(Row, Column); });
    sgList->setModel(FModel);
    sgList->setItemDelegate(FEditors);
    // No selection is kept; only the current cell matters.
    sgList->setSelectionMode(QAbstractItemView::NoSelection);
    sgList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    sgList->verticalHeader()->hide();
    AllowFormSizes(sgList); // the columns' widths are the definitions' own
    sgList->setWordWrap(false);
    sgList->horizontalHeader()->setHighlightSections(false);
    sgList->horizontalHeader()->setSectionsMovable(false);
    // Column 0 holds the ID and is never shown.
    sgList->setColumnHidden(0, true);
    sgList->installEventFilter(this);

    // One empty data row to start with.
    FModel->ResetRow(FModel->AppendRow());

    // A refusal, or an exception in the handler, vetoes the move, and the editor is reopened on
    // the old cell after the veto settles.
    FGuard = GuardCurrentRow(sgList, [this](int OldRow, int NewRow) {
        bool allow = true;
        if (!RunGuarded([&] { sgListRowChanging(OldRow, NewRow, allow); }))
            allow = false;
        if (!allow)
            QMetaObject::invokeMethod(
                this, [this] { OpenCurrentEditor(); }, Qt::QueuedConnection);
        return allow;
    });
    // After a user move, the new row is snapshotted before the owner hears of it, so edits are
    // measured from that point.
    connect(FGuard, &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &Current) {
        if (FRowChangeOff)
            return;
        RunGuarded([&] {
            TakeSnapshot(Current.row());
            RaiseSelectedRowChange(Current.row());
        });
    });
    // Always in edit mode while the user is in the grid.
    connect(FGuard, &QItemSelectionModel::currentChanged, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { OpenCurrentEditor(); }, Qt::QueuedConnection);
    });
    connect(qApp, &QApplication::focusChanged, this, &TGridListFrame::FocusChanged);

    // Starts on row 0, column 1, without going through the row-change handling.
    SetCurrentCell(0, 1);
    TakeSnapshot(0);
}

TGridListFrame::~TGridListFrame()
{
    // qApp outlives the frame, so the connection is dropped explicitly.
    disconnect(qApp, &QApplication::focusChanged, this, &TGridListFrame::FocusChanged);
}

// ---- columns

void TGridListFrame::AddColDef(const QString &Caption, const QString &FieldName, const QString &DefaultValue, int Width,
                               bool ReadOnly, int EditorType, bool DontCare, bool Optional, bool Hide, TAlignment Align)
{
    // A last column without a field name yet is filled in place; otherwise a new column is added.
    int column = FModel->columnCount() - 1;
    if (!FModel->Column(column).FieldName.isEmpty())
        column = FModel->AddColumn();
    FModel->SetColumn(
        column, {.Caption = Caption,
                 .FieldName = FieldName.isEmpty() ? QString::number(column) + QStringLiteral("NoName") : FieldName,
                 .DefaultValue = DefaultValue,
                 .Width = Width,
                 .EditorType = EditorType,
                 .ReadOnly = ReadOnly,
                 .Optional = Optional,
                 .DontCare = DontCare,
                 .Hide = Hide,
                 .Align = Align});
    // Every existing row gets the default value in the new column.
    for (int row = 0; row < FModel->rowCount(); ++row)
        FModel->SetCell(row, column, DefaultValue);
    UpdateColumnView(column);
    // A definition that hides the current column moves the cursor to the first column Enter would
    // stop at.
    if (HasCurrentRow() && sgList->isColumnHidden(CurrentCol()))
        SetCurrentCell(CurrentRow(), FirstStepColumn());
    TakeSnapshot(CurrentRow());
}

void TGridListFrame::UpdateColumnView(int Column)
{
    const TGridColumnDef &def = FModel->Column(Column);
    // A column is hidden when it is column 0, marked Hide, or has a width of 0 or less.
    const bool hidden = Column == 0 || def.Hide || def.Width <= 0;
    sgList->setColumnHidden(Column, hidden);
    if (!hidden)
        sgList->horizontalHeader()->resizeSection(Column, def.Width);
}

void TGridListFrame::SetStretchColumn(int Column)
{
    // A stretched last section would override the one column chosen here.
    sgList->horizontalHeader()->setStretchLastSection(false);
    sgList->horizontalHeader()->setSectionResizeMode(Column, QHeaderView::Stretch);
}

void TGridListFrame::StretchAllColumns()
{
    sgList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

bool TGridListFrame::IsStepColumn(int Column) const
{
    const TGridColumnDef &def = FModel->Column(Column);
    // Step columns are the cells Enter stops at: visible, sized and writable, never column 0.
    return Column > 0 && def.Width > 0 && !def.ReadOnly && !def.Hide;
}

int TGridListFrame::FirstStepColumn() const
{
    const int columns = FModel->columnCount();
    for (int i = 1; i < columns; ++i) {
        // In reverse mode the scan runs from the last column down, for example 4, 3, 2, 1 with
        // five columns; it falls back to the first visible column and then to 1.
        const int column = FAdvancedAutoReverse ? columns - i : i;
        if (IsStepColumn(column))
            return column;
    }
    for (int i = 1; i < columns; ++i) {
        const int column = FAdvancedAutoReverse ? columns - i : i;
        if (!sgList->isColumnHidden(column))
            return column;
    }
    return 1;
}

// ---- rows

int TGridListFrame::CurrentRow() const
{
    const QModelIndex current = sgList->currentIndex();
    return current.isValid() ? current.row() : -1;
}

int TGridListFrame::CurrentCol() const
{
    const QModelIndex current = sgList->currentIndex();
    return current.isValid() ? current.column() : -1;
}

bool TGridListFrame::IsRowShown(int Row) const
{
    return Row >= 0 && Row < FModel->rowCount() && !sgList->isRowHidden(Row);
}

int TGridListFrame::ShownRowCount() const
{
    int count = 0;
    for (int row = 0; row < FModel->rowCount(); ++row)
        count += IsRowShown(row) ? 1 : 0;
    return count;
}

int TGridListFrame::LastShownRow() const
{
    return NextShownRow(FModel->rowCount(), true);
}

int TGridListFrame::FirstShownRow() const
{
    return NextShownRow(-1);
}

int TGridListFrame::NextShownRow(int Row, bool Back) const
{
    // The scan starts one row past Row in the chosen direction, so LastShownRow passes rowCount
    // and FirstShownRow passes -1; -1 means no shown row.
    for (int row = Back ? Row - 1 : Row + 1; row >= 0 && row < FModel->rowCount(); row += Back ? -1 : 1) {
        if (IsRowShown(row))
            return row;
    }
    return -1;
}

void TGridListFrame::SetCurrentCell(int Row, int Column)
{
    // Code-driven moves skip the row guard's commit and the selection notice; callers snapshot and
    // notify themselves.
    const RowChangeOff off(*this);
    sgList->setCurrentIndex(Row >= 0 ? FModel->index(Row, Column) : QModelIndex());
}

void TGridListFrame::TakeSnapshot(int Row)
{
    if (Row >= 0 && Row < FModel->rowCount()) {
        // A persistent index keeps pointing at the same row after rows before it are removed.
        FSnapShotRow = FModel->index(Row, 0);
        FSnapShotVal = FModel->Cells(Row);
    } else {
        FSnapShotRow = QPersistentModelIndex();
        FSnapShotVal.clear();
    }
}

int TGridListFrame::SnapShotRow() const
{
    return FSnapShotRow.isValid() ? FSnapShotRow.row() : -1;
}

bool TGridListFrame::IsRowChanged() const
{
    // Edits count only while the snapshot row is still the current one.
    return FSnapShotRow.isValid() && FSnapShotRow.row() == CurrentRow() &&
           FModel->Cells(FSnapShotRow.row()) != FSnapShotVal;
}

void TGridListFrame::RaiseSelectedRowChange(int Row)
{
    if (!FOnSelectedRowChange)
        return;
    const bool valid = Row >= 0 && Row < FModel->rowCount();
    FOnSelectedRowChange(this, Row, valid ? FModel->Cell(Row, 0) : QString(),
                         valid ? FModel->RowFields(Row) : QString());
}

void TGridListFrame::CommitEditor()
{
    FEditors->Commit();
}

// The flag is reset by the guard's destructor on every way out, including exceptions.
bool TGridListFrame::CommitRow(int Row)
{
    // One commit at a time: what the owner's handler lets happen (a message
    // box moving the focus) does not start another.
    if (FCommitting)
        return false;
    struct Committing {
        bool &flag;
        explicit Committing(bool &f) : flag(f) { flag = true; }
        ~Committing() { flag = false; }
    } committing(FCommitting);

    CommitEditor();
    // An empty row has nothing to save and counts as accepted.
    if (FModel->IsRowEmpty(Row))
        return true;
    bool allow = true;
    QString id = FModel->Cell(Row, 0);
    QString fields = FModel->RowFields(Row);
    // The handler may remove the row, or others before it.
    const QPersistentModelIndex row = FModel->index(Row, 0);
    // A blank ID, spaces included, means the row has no record yet, so it is an insert.
    const TOnGetAllowNotify &handler = id.trimmed().isEmpty() ? FOnInsertARow : FOnUpdateARow;
    if (handler)
        handler(this, id, fields, allow);
    // A refusal, or a row removed by the handler, leaves the model as it is; otherwise the row is
    // written and, if still current, snapshotted again so it no longer counts as changed.
    if (allow && row.isValid()) {
        FModel->WriteRow(row.row(), id, fields);
        if (row.row() == CurrentRow())
            TakeSnapshot(row.row());
    }
    return allow;
}

// Returns true when there is nothing to save.
bool TGridListFrame::Flush()
{
    CommitEditor();
    if (!HasCurrentRow() || !IsRowChanged())
        return true;
    return CommitRow(CurrentRow());
}

void TGridListFrame::LoadARow(const QString &ID, const QString &NamesValues)
{
    // Only a row that holds nothing is taken for the record.
    int row = LastShownRow();
    if (row < 0 || !FModel->IsRowEmpty(row))
        row = FModel->AppendRow();
    FModel->ResetRow(row);
    FModel->WriteRow(row, ID, NamesValues);
    // The snapshot and the notice are taken only when the loaded row is the current one.
    if (row == CurrentRow()) {
        TakeSnapshot(row);
        RaiseSelectedRowChange(row);
    }
}

void TGridListFrame::AppendARow()
{
    // A refused save of the current row cancels the append.
    if (!Flush())
        return;
    const int before = CurrentRow();
    int row = LastShownRow();
    if (row < 0 || !FModel->IsRowEmpty(row))
        row = FModel->AppendRow();
    FModel->ResetRow(row);
    SetCurrentCell(row, FirstStepColumn());
    TakeSnapshot(row);
    // The owner is told only when the cursor actually changed rows, since an empty current row may
    // be reused.
    if (row != before)
        RaiseSelectedRowChange(row);
    sgList->setFocus();
    OpenCurrentEditor();
}

void TGridListFrame::DeleteCurrentRow()
{
    if (!HasCurrentRow())
        return;
    CommitEditor();
    const int current = CurrentRow();
    bool allow = true;
    QString id = FModel->Cell(current, 0);
    QString fields = FModel->RowFields(current);
    const QPersistentModelIndex row = FModel->index(current, 0);
    if (FOnDeleteARow)
        FOnDeleteARow(this, id, fields, allow);
    // The delete handler can veto, or may itself have removed the row.
    if (!allow || !row.isValid())
        return;
    {
        const RowChangeOff off(*this);
        const int column = CurrentCol();
        // The last shown row is cleared instead of removed, so the grid always keeps one row.
        if (ShownRowCount() <= 1) {
            FModel->ResetRow(row.row());
        } else {
            // The row shown after it takes its place, or the one before.
            int next = NextShownRow(row.row());
            if (next < 0)
                next = NextShownRow(row.row(), true);
            // The target is taken as a persistent index before removal, because removing row 2 of
            // 0 to 4 makes the old row 3 the new row 2.
            const QPersistentModelIndex target = FModel->index(next, 0);
            // The open editor is closed before its row goes away.
            FEditors->Close();
            FModel->RemoveRow(row.row());
            SetCurrentCell(target.row(), column);
        }
    }
    TakeSnapshot(CurrentRow());
    RaiseSelectedRowChange(CurrentRow());
}

void TGridListFrame::UndoRow()
{
    CommitEditor();
    // The snapshot stays, so after the restore the row no longer counts as changed.
    if (FSnapShotRow.isValid())
        FModel->SetCells(FSnapShotRow.row(), FSnapShotVal);
}

void TGridListFrame::FillCurrentRow(const QString &ID, const QString &NamesValues)
{
    CommitEditor();
    if (!HasCurrentRow())
        return;
    FModel->WriteRow(CurrentRow(), ID, NamesValues);
    // A fill from code is taken as the saved state, not as a user edit.
    TakeSnapshot(CurrentRow());
}

QString TGridListFrame::GetCurrentID() const
{
    return HasCurrentRow() ? FModel->Cell(CurrentRow(), 0) : QString();
}

// ---- filter

void TGridListFrame::SetFilterFieldName(const QString &Value)
{
    FFilterFieldName = Value;
    ApplyFilter();
}

void TGridListFrame::SetFilter(const QString &Value)
{
    FFilter = Value;
    ApplyFilter();
}

void TGridListFrame::ApplyFilter()
{
    // A refused save leaves the filter value stored but not applied.
    if (!Flush())
        return;
    {
        const RowChangeOff off(*this);
        FEditors->Close();
        // Column 0 or an unknown field gives column -1 or 0, so every row is shown and no default
        // is changed.
        const int column = FFilterFieldName.isEmpty() ? -1 : FModel->ColumnOfField(FFilterFieldName);
        if (column > 0) {
            // New rows carry the filter value.
            TGridColumnDef def = FModel->Column(column);
            def.DefaultValue = FFilter;
            FModel->SetColumn(column, def);
        }
        // An empty filter value matches no row.
        const auto shown = [&](int row) {
            return column <= 0 || (!FFilter.isEmpty() && FModel->Cell(row, column) == FFilter);
        };
        // A current row filtered away gives its place to the first row shown.
        const bool currentGoes = !HasCurrentRow() || !shown(CurrentRow());
        // Rows filtered away that hold nothing are not kept.
        for (int row = FModel->rowCount() - 1; row >= 0; --row) {
            if (!shown(row) && FModel->IsRowEmpty(row))
                FModel->RemoveRow(row);
        }
        for (int row = 0; row < FModel->rowCount(); ++row)
            sgList->setRowHidden(row, !shown(row));
        // With none left, a fresh row is added and shown; with an empty filter value
        // sgListCanEditCell keeps it read-only.
        if (ShownRowCount() == 0) {
            const int row = FModel->AppendRow();
            FModel->ResetRow(row);
            sgList->setRowHidden(row, false);
            SetCurrentCell(row, FirstStepColumn());
        } else if (currentGoes) {
            SetCurrentCell(FirstShownRow(), FirstStepColumn());
        }
    }
    const int current = CurrentRow();
    // The owner is told only when the current row or its contents differ from the snapshot.
    if (SnapShotRow() != current || (current >= 0 && FModel->Cells(current) != FSnapShotVal)) {
        TakeSnapshot(current);
        RaiseSelectedRowChange(current);
    }
    OpenCurrentEditor();
}

// ---- grid handlers

void TGridListFrame::sgListAutoAdvance(int OldRow, int OldCol)
{
    const int columns = FModel->columnCount();
    int row = OldRow;
    int column = OldCol;
    bool pastLast = false;
    // With columns 0 to 3 going forward from row 2, column 3, the next column is 4, so it wraps to
    // column 1 on the next shown row, or marks pastLast when there is none.
    for (int steps = 0;; ++steps) {
        // A full round without a column to stop at: Enter does nothing.
        if (steps >= columns)
            return;
        column += FAdvancedAutoReverse ? -1 : 1;
        if (column < 1 || column >= columns) {
            column = FAdvancedAutoReverse ? columns - 1 : 1;
            const int next = pastLast ? -1 : NextShownRow(row);
            if (next < 0)
                pastLast = true;
            else
                row = next;
        }
        if (IsStepColumn(column))
            break;
    }
    if (!pastLast) {
        // setCurrentIndex goes through the row guard, so moving to another row commits the old one
        // and may be refused.
        sgList->setCurrentIndex(FModel->index(row, column));
        return;
    }
    // Past the last row, the current row is saved first; an empty or missing last row keeps the
    // cursor on the old row at the wrapped column instead of adding another.
    if (!Flush())
        return;
    const int last = LastShownRow();
    if (last < 0 || FModel->IsRowEmpty(last)) {
        sgList->setCurrentIndex(FModel->index(OldRow, column));
        return;
    }
    const int added = FModel->AppendRow();
    FModel->ResetRow(added);
    sgList->setCurrentIndex(FModel->index(added, column));
}

bool TGridListFrame::sgListCanEditCell(int ARow, int ACol) const
{
    Q_UNUSED(ARow);
    if (ACol < 1 || ACol >= FModel->columnCount() || FModel->Column(ACol).ReadOnly)
        return false;
    // While a filter field is set, cells are editable only under a non-empty filter value.
    return FFilterFieldName.isEmpty() || !FFilter.isEmpty();
}

void TGridListFrame::sgListComboChange(int ACol, int ARow, const QString &Value)
{
    if (ARow >= 0 && ARow < FModel->rowCount() && ACol > 0 && ACol < FModel->columnCount())
        FModel->SetCell(ARow, ACol, Value);
}

void TGridListFrame::sgListExit()
{
    if (FCommitting)
        return;
    if (!Flush())
        sgList->setFocus();
}

Qt::Alignment TGridListFrame::sgListGetAlignment(int ARow, int ACol) const
{
    // A negative row means the header, which is always centered.
    return ARow < 0 ? Qt::Alignment(Qt::AlignCenter) : FModel->Alignment(ACol);
}

int TGridListFrame::sgListGetEditorType(int ACol) const
{
    return ACol >= 0 && ACol < FModel->columnCount() ? FModel->Column(ACol).EditorType : GridEditor::edNormal;
}

void TGridListFrame::sgListRowChanging(int OldRow, int NewRow, bool &Allow)
{
    if (FRowChangeOff)
        return;
    CommitEditor();
    // The owner may veto the move before any save is attempted.
    if (FBeforeSelectedRowChange) {
        const bool valid = NewRow >= 0 && NewRow < FModel->rowCount();
        FBeforeSelectedRowChange(this, NewRow, valid ? FModel->Cell(NewRow, 0) : QString(),
                                 valid ? FModel->RowFields(NewRow) : QString(), Allow);
    }
    // A refused save keeps the user on the old row.
    if (Allow && OldRow >= 0 && IsRowChanged())
        Allow = CommitRow(OldRow);
}

// ---- focus and keys

void TGridListFrame::OpenCurrentEditor()
{
    // The editor is opened only while focus is inside the grid and no editor is open yet, so
    // queued calls arriving late do nothing.
    const QWidget *focus = QApplication::focusWidget();
    if (!focus || (focus != sgList && !sgList->isAncestorOf(focus)) || FEditors->OpenEditor())
        return;
    const QModelIndex current = sgList->currentIndex();
    if (current.isValid() && (FModel->flags(current) & Qt::ItemIsEditable))
        sgList->edit(current);
}

void TGridListFrame::HandleEnterKey()
{
    RunGuarded([this] {
        CommitEditor();
        if (HasCurrentRow())
            sgListAutoAdvance(CurrentRow(), CurrentCol());
    });
}

bool TGridListFrame::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == sgList) {
        // Enter on the view itself is queued in the same way as Enter in an editor.
        if (IsEnter(Event)) {
            QMetaObject::invokeMethod(
                this, [this] { HandleEnterKey(); }, Qt::QueuedConnection);
            return true;
        }
        if (Event->type() == QEvent::FocusIn)
            QMetaObject::invokeMethod(
                this, [this] { OpenCurrentEditor(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(Watched, Event);
}

// A custom FOnExit replaces the default save-on-exit.
void TGridListFrame::FocusChanged(QWidget *Old, QWidget *Now)
{
    // A refused save in sgListExit pulls the focus back into the grid.
    const auto inside = [this](const QWidget *w) { return w && (w == sgList || sgList->isAncestorOf(w)); };
    // Leaving the grid for another control of the same window; a message
    // box or a drop-down list is another window.
    if (!inside(Old) || inside(Now) || !Now || Now->window() != window())
        return;
    RunGuarded([this] {
        if (FOnExit)
            FOnExit();
        else
            sgListExit();
    });
}

} // namespace harkel
