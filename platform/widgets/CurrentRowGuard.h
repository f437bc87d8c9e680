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
// Moving within the same row is not asked. Rows that the model removes move
// the current index as the model says, without asking.
class TCurrentRowGuard : public QItemSelectionModel {
    Q_OBJECT
public:
    // Answers whether the current row may move from OldRow to NewRow (-1: no row).
    using TAllowRowChange = std::function<bool(int OldRow, int NewRow)>;

    explicit TCurrentRowGuard(QAbstractItemModel *Model, QObject *Parent = nullptr);

    void SetAllowRowChange(TAllowRowChange Value) { FAllowRowChange = std::move(Value); }

    void setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override;

private:
    TAllowRowChange FAllowRowChange;
    bool FAsking = false;
};

// Gives the view (whose model is set) a guard asking Allow, and returns it;
// the view keeps its current cell. The view owns the guard.
TCurrentRowGuard *GuardCurrentRow(QAbstractItemView *View, TCurrentRowGuard::TAllowRowChange Allow);

} // namespace harkel
