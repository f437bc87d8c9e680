#pragma once

// A frame around one grid that edits a list of server records row by row.
// The owner describes the columns, loads the rows and answers the events:
// insert, update and delete of a row, and the change of the current row. The
// frame commits a row when the user leaves it and keeps a snapshot of the
// current row, to know whether it changed and to undo the edits. A column
// can act as a filter: only rows whose cell in it equals the filter value
// show, and new rows get that value.
//
// Row indexes count data rows from 0. Rows hidden by the filter keep their
// index; every "last row" below is the last row shown.

#include "admin/GridListModel.h"

#include <QPersistentModelIndex>
#include <QStringList>
#include <QWidget>

#include <functional>

class QTableView;

namespace harkel {

class TGridEditors;
class TCurrentRowGuard;

// (Sender, var ID, var Fields, var Allow): save or delete a row.
using TOnGetAllowNotify = std::function<void(QObject *Sender, QString &ID, QString &Fields, bool &Allow)>;
// Asked before the current row changes; may refuse.
using TBeforeRowChangedNotify = std::function<void(QObject *Sender, int NewRowIndex, const QString &NewRowID,
                                                   const QString &NewRowFields, bool &Allow)>;
// Told when another row became current.
using TOnRowChangedNotify =
    std::function<void(QObject *Sender, int NewRowIndex, const QString &NewRowID, const QString &NewRowFields)>;

class TGridListFrame : public QWidget {
    Q_OBJECT
public:
    explicit TGridListFrame(QWidget *Parent = nullptr);
    ~TGridListFrame() override;

    // Defines the next column; every row gets its default.
    void AddColDef(const QString &Caption, const QString &FieldName, const QString &DefaultValue, int Width,
                   bool ReadOnly, int EditorType, bool DontCare, bool Optional, bool Hide, TAlignment Align);
    // Appends a loaded record, reusing the last row only when it is empty.
    // Raises no insert or update.
    void LoadARow(const QString &ID, const QString &NamesValues);
    // Commits the current row, then starts a new record at the end.
    void AppendARow();
    // Deletes the current record when the owner allows; the only row shown is
    // cleared instead.
    void DeleteCurrentRow();
    // Puts the current row back as its snapshot holds it.
    void UndoRow();
    // Commits the current row when it changed; false when the owner refused.
    bool Flush();
    // Overwrites the current row and takes its snapshot again.
    void FillCurrentRow(const QString &ID, const QString &NamesValues);
    // The ID of the current row; empty without one.
    QString GetCurrentID() const;

    QString FilterFieldName() const { return FFilterFieldName; }
    void SetFilterFieldName(const QString &Value);
    QString Filter() const { return FFilter; }
    void SetFilter(const QString &Value);
    // Enter moves to the previous column in index order instead of the next.
    bool AdvancedAutoReverse() const { return FAdvancedAutoReverse; }
    void SetAdvancedAutoReverse(bool Value) { FAdvancedAutoReverse = Value; }

    // The characters the valid-characters editor accepts; Persian and
    // Arabic-Indic digits typed become Latin ones.
    void SetValidChars(const QString &Value) { FValidChars = Value; }
    QString ValidChars() const { return FValidChars; }
    // The choices of the drop-down list editor.
    void SetComboItems(const QStringList &Value) { FComboItems = Value; }
    QStringList ComboItems() const { return FComboItems; }
    // Column widths: one column takes what the others leave, or all share it.
    void SetStretchColumn(int Column);
    void StretchAllColumns();

    void SetOnInsertARow(TOnGetAllowNotify Value) { FOnInsertARow = std::move(Value); }
    void SetOnUpdateARow(TOnGetAllowNotify Value) { FOnUpdateARow = std::move(Value); }
    void SetOnDeleteARow(TOnGetAllowNotify Value) { FOnDeleteARow = std::move(Value); }
    const TOnGetAllowNotify &OnDeleteARow() const { return FOnDeleteARow; }
    void SetBeforeSelectedRowChange(TBeforeRowChangedNotify Value) { FBeforeSelectedRowChange = std::move(Value); }
    void SetOnSelectedRowChange(TOnRowChangedNotify Value) { FOnSelectedRowChange = std::move(Value); }
    // What leaving the grid does; sgListExit unless replaced (an owner's
    // handler may call sgListExit itself).
    void SetOnExit(std::function<void()> Value) { FOnExit = std::move(Value); }

    // Grid handlers.
    // Enter on the cell at OldRow, OldCol: steps to the next cell that can
    // be typed in, past the last row onto a new one.
    void sgListAutoAdvance(int OldRow, int OldCol);
    bool sgListCanEditCell(int ARow, int ACol) const;
    // A choice made in the drop-down list of the cell.
    void sgListComboChange(int ACol, int ARow, const QString &Value);
    // Commits the current row as Flush does; on a refusal the focus goes
    // back to the grid.
    void sgListExit();
    Qt::Alignment sgListGetAlignment(int ARow, int ACol) const;
    int sgListGetEditorType(int ACol) const;
    void sgListRowChanging(int OldRow, int NewRow, bool &Allow);

    QTableView *Grid() const { return sgList; }
    TGridListModel *Model() const { return FModel; }
    // The current data row, or -1.
    int CurrentRow() const;
    int CurrentCol() const;
    bool IsRowShown(int Row) const;
    // Whether the current row differs from its snapshot.
    bool IsRowChanged() const;
    // The row the snapshot belongs to, or -1 when none is held.
    int SnapShotRow() const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // While one lives, the grid's row-change handling is off.
    class RowChangeOff;
    friend class RowChangeOff;
    friend class TGridEditors;

    bool HasCurrentRow() const { return CurrentRow() >= 0; }
    bool CommitRow(int Row);
    void CommitEditor();
    void TakeSnapshot(int Row);
    void RaiseSelectedRowChange(int Row);
    void ApplyFilter();
    // Sets the current cell with the row-change handling off.
    void SetCurrentCell(int Row, int Column);
    int LastShownRow() const;
    int FirstShownRow() const;
    // The next (or, with Back, previous) shown row after Row; -1 when none.
    int NextShownRow(int Row, bool Back = false) const;
    int ShownRowCount() const;
    // A column that Enter stops at: shown, wide and not read-only.
    bool IsStepColumn(int Column) const;
    // The first column Enter stops at, from the left of index order (or the
    // right with AdvancedAutoReverse).
    int FirstStepColumn() const;
    void UpdateColumnView(int Column);
    void OpenCurrentEditor();
    void HandleEnterKey();
    void FocusChanged(QWidget *Old, QWidget *Now);

    QTableView *sgList;
    TGridListModel *FModel;
    TGridEditors *FEditors;
    TCurrentRowGuard *FGuard;

    QPersistentModelIndex FSnapShotRow;
    QStringList FSnapShotVal;
    QString FFilterFieldName;
    QString FFilter;
    bool FAdvancedAutoReverse = false;
    QString FValidChars;
    QStringList FComboItems;
    int FRowChangeOff = 0;
    bool FCommitting = false;

    TOnGetAllowNotify FOnInsertARow;
    TOnGetAllowNotify FOnUpdateARow;
    TOnGetAllowNotify FOnDeleteARow;
    TBeforeRowChangedNotify FBeforeSelectedRowChange;
    TOnRowChangedNotify FOnSelectedRowChange;
    std::function<void()> FOnExit;
};

} // namespace harkel
