#pragma once

#include <QItemSelectionModel>

#include <functional>

class QAbstractItemView;

namespace harkel {

// The selection model of an item view whose current row may be refused: it
// asks before the current row moves, whether a click, a key or the program
// moves it. On a refusal the current index stays, and the focus goes back
// to the widget that held it when the question was asked (a question that
// shows a message box moves it away).
//
// Moving within the same row is not asked; in a tree a row is one item, so
// the same row number under another parent is another row. Rows that the
// model removes move the current index as the model says, without asking.
//
// The selection stays with the current row: a view selects what was
// clicked after it has asked to move there, and a refused row is not
// selected. So a guarded view selects within its current row only.
class TCurrentRowGuard : public QItemSelectionModel {
    Q_OBJECT
public:
    // Answers whether the current row may move from OldRow to NewRow (-1: no row).
    using TAllowRowChange = std::function<bool(int OldRow, int NewRow)>;
    // The same with the current index and the one asked for (invalid: none),
    // for views where a row number alone does not name the row.
    using TAllowIndexChange = std::function<bool(const QModelIndex &Old, const QModelIndex &New)>;

    explicit TCurrentRowGuard(QAbstractItemModel *Model, QObject *Parent = nullptr);

    void SetAllowRowChange(TAllowRowChange Value);
    void SetAllowIndexChange(TAllowIndexChange Value) { FAllowChange = std::move(Value); }

    void setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override;
    using QItemSelectionModel::select;
    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override;

private:
    // Makes the index current with its selection.
    void Move(const QModelIndex &index, QItemSelectionModel::SelectionFlags command);
    bool WithinCurrentRow(const QItemSelection &selection) const;

    TAllowIndexChange FAllowChange;
    bool FAsking = false;
    bool FMoving = false; // the current row moves as asked
};

// Gives the view (whose model is set) a guard asking Allow, and returns it;
// the view keeps its current cell and its selection. The view owns the guard.
TCurrentRowGuard *GuardCurrentRow(QAbstractItemView *View, TCurrentRowGuard::TAllowRowChange Allow);
TCurrentRowGuard *GuardCurrentItem(QAbstractItemView *View, TCurrentRowGuard::TAllowIndexChange Allow);

} // namespace harkel
