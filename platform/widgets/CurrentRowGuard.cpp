#include "widgets/CurrentRowGuard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace harkel {

TCurrentRowGuard::TCurrentRowGuard(QAbstractItemModel *Model, QObject *Parent) : QItemSelectionModel(Model, Parent)
{
}

void TCurrentRowGuard::SetAllowRowChange(TAllowRowChange Value)
{
    if (!Value) {
        FAllowChange = {};
        return;
    }
    FAllowChange = [Allow = std::move(Value)](const QModelIndex &Old, const QModelIndex &New) {
        return Allow(Old.isValid() ? Old.row() : -1, New.isValid() ? New.row() : -1);
    };
}

void TCurrentRowGuard::setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command)
{
    const QModelIndex old = currentIndex();
    // The same row: both none, or the same row number under the same parent.
    const bool sameRow = old.isValid() == index.isValid() &&
                         (!old.isValid() || (old.row() == index.row() && old.parent() == index.parent()));
    if (!sameRow && FAllowChange) {
        // A question asked while one is open (its message box lets input
        // through) is refused: the first one decides.
        if (FAsking)
            return;
        const QPointer<QWidget> focused = QApplication::focusWidget();
        const QPersistentModelIndex target(index);
        bool allowed = false;
        {
            struct Asking {
                bool &flag;
                explicit Asking(bool &f) : flag(f) { flag = true; }
                ~Asking() { flag = false; }
            } asking(FAsking);
            allowed = FAllowChange(old, index);
        }
        if (!allowed) {
            if (focused && QApplication::focusWidget() != focused)
                focused->setFocus();
            return;
        }
        // The answer may have changed the model: the target row follows it.
        if (index.isValid() && !target.isValid())
            return;
        Move(target, command);
        return;
    }
    Move(index, command);
}

void TCurrentRowGuard::Move(const QModelIndex &index, QItemSelectionModel::SelectionFlags command)
{
    // The row's selection comes before it is current.
    const bool moving = FMoving;
    FMoving = true;
    QItemSelectionModel::setCurrentIndex(index, command);
    FMoving = moving;
}

void TCurrentRowGuard::select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command)
{
    if (FAllowChange && !FMoving && command & (QItemSelectionModel::Select | QItemSelectionModel::Toggle) &&
        !WithinCurrentRow(selection))
        return;
    QItemSelectionModel::select(selection, command);
}

bool TCurrentRowGuard::WithinCurrentRow(const QItemSelection &selection) const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return selection.isEmpty();
    for (const QItemSelectionRange &range : selection) {
        if (range.top() != current.row() || range.bottom() != current.row() || range.parent() != current.parent())
            return false;
    }
    return true;
}

namespace {

TCurrentRowGuard *InstallGuard(QAbstractItemView *View, TCurrentRowGuard *guard)
{
    QItemSelectionModel *previous = View->selectionModel();
    const QModelIndex current = previous ? previous->currentIndex() : QModelIndex();
    const QItemSelection selected = previous ? previous->selection() : QItemSelection();
    View->setSelectionModel(guard);
    // The view keeps its current cell and its selection, without asking.
    guard->QItemSelectionModel::setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    guard->QItemSelectionModel::select(selected, QItemSelectionModel::ClearAndSelect);
    // The view does not free the selection model it made for itself.
    if (previous && previous->parent() == View)
        delete previous;
    return guard;
}

} // namespace

TCurrentRowGuard *GuardCurrentRow(QAbstractItemView *View, TCurrentRowGuard::TAllowRowChange Allow)
{
    auto *guard = new TCurrentRowGuard(View->model(), View);
    guard->SetAllowRowChange(std::move(Allow));
    return InstallGuard(View, guard);
}

TCurrentRowGuard *GuardCurrentItem(QAbstractItemView *View, TCurrentRowGuard::TAllowIndexChange Allow)
{
    auto *guard = new TCurrentRowGuard(View->model(), View);
    guard->SetAllowIndexChange(std::move(Allow));
    return InstallGuard(View, guard);
}

} // namespace harkel
