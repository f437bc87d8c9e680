/*
 * Tests for the current-row guard: a callback installed on an item view is asked with the old and
 * new row before the current row may change, whether a click, a key or the program moves it. A
 * refusal leaves the current row, the selection and the focus where they were. Changes within a
 * row and row removals go unasked. The item form compares whole model indexes, so the same row
 * under another parent counts as a change.
 */
#include "widgets/CurrentRowGuard.h"

#include <QApplication>
#include <QLineEdit>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace harkel;

namespace {

// A window with a 4 × 2 table and a line edit; the table's current row is
// guarded by an answer the test sets.
class GuardedTable {
public:
    // Each test builds a fresh table, so the recorded questions start empty and the answer starts
    // as allow.
    GuardedTable() : model(4, 2)
    {
        auto *layout = new QVBoxLayout(&window);
        view = new QTableView(&window);
        other = new QLineEdit(&window);
        layout->addWidget(view);
        layout->addWidget(other);
        view->setModel(&model);
        // Starting on row 1 gives every case the same old row and lets moves go both up, to 0, and
        // down, to 2 or 3.
        view->setCurrentIndex(model.index(1, 0));
        // Before answering, the callback records the question and moves the focus to the line
        // edit; after a refusal, the test checks that the view gets the focus back.
        guard = GuardCurrentRow(view, [this](int oldRow, int newRow) {
            asked.push_back({oldRow, newRow});
            // A message box would take the focus while it asks.
            other->setFocus();
            return allow;
        });
        window.resize(300, 300);
        window.show();
        // The window must be active and the view focused, or the simulated click and key would not
        // reach the view.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        view->setFocus();
    }

    QWidget window;
    QStandardItemModel model;
    QTableView *view;
    QLineEdit *other;
    TCurrentRowGuard *guard;
    bool allow = true;
    std::vector<std::pair<int, int>> asked;
};

QSet<int> SelectedRows(const QAbstractItemView &view)
{
    QSet<int> rows;
    for (const QModelIndex &index : view.selectionModel()->selectedIndexes())
        rows.insert(index.row());
    return rows;
}

TEST(CurrentRowGuardTest, EveryWayOfMovingTheRowIsAskedFirst)
{
    struct Case {
        const char *how;
        std::function<void(GuardedTable &)> move;
        int target; // the row it moves to when allowed
    };
    const Case cases[] = {
        {"click",
         [](GuardedTable &t) {
             QTest::mouseClick(t.view->viewport(), Qt::LeftButton, {},
                               t.view->visualRect(t.model.index(3, 1)).center());
         },
         3},
        {"key", [](GuardedTable &t) { QTest::keyClick(t.view, Qt::Key_Down); }, 2},
        {"program", [](GuardedTable &t) { t.view->setCurrentIndex(t.model.index(0, 0)); }, 0},
    };
    for (const Case &c : cases) {
        // Each way of moving is tried refused and then allowed on a new table. For example, a
        // refused Down key is asked (1, 2) and leaves row 1 current.
        for (const bool allow : {false, true}) {
            SCOPED_TRACE(std::string(c.how) + (allow ? " allowed" : " refused"));
            GuardedTable t;
            ASSERT_EQ(QApplication::focusWidget(), t.view);
            t.allow = allow;
            c.move(t);
            // Exactly one question per move: putting the row back after a refusal must not ask
            // again.
            ASSERT_EQ(t.asked.size(), 1u);
            EXPECT_EQ(t.asked.front(), std::make_pair(1, c.target));
            EXPECT_EQ(t.view->currentIndex().row(), allow ? c.target : 1);
            // The selection stays with the current row.
            EXPECT_EQ(SelectedRows(*t.view), QSet<int>{allow ? c.target : 1});
            if (!allow) {
                EXPECT_EQ(QApplication::focusWidget(), t.view);
            }
        }
    }
}

TEST(CurrentRowGuardTest, MovingWithinTheRowAndRemovingRowsAreNotAsked)
{
    GuardedTable t;
    t.allow = false;
    // Right moves from (1,0) to (1,1). The column changes but the row does not, so nothing is
    // asked even though the answer is refuse.
    QTest::keyClick(t.view, Qt::Key_Right);
    EXPECT_EQ(t.view->currentIndex(), t.model.index(1, 1));
    t.model.removeRow(1);
    EXPECT_TRUE(t.asked.empty());
}

TEST(CurrentRowGuardTest, AnAnswerThatRemovesTheTargetRowKeepsTheRow)
{
    GuardedTable t;
    QStandardItemModel &model = t.model;
    // The new answer replaces the table's callback and deletes the row it is asked to move to.
    t.guard->SetAllowRowChange([&model](int, int newRow) {
        model.removeRow(newRow);
        return true;
    });
    // Moving to row 3 is allowed, but row 3 is gone once the answer returns, so row 1 stays
    // current and three rows remain.
    t.view->setCurrentIndex(model.index(3, 0));
    EXPECT_EQ(t.view->currentIndex().row(), 1);
    EXPECT_EQ(model.rowCount(), 3);
}

TEST(CurrentRowGuardTest, InATreeTheSameRowUnderAnotherParentIsAnotherItem)
{
    // Two parents with one child each: every child is row 0.
    QTreeWidget tree;
    auto *first = new QTreeWidgetItem(&tree, {QStringLiteral("first")});
    auto *second = new QTreeWidgetItem(&tree, {QStringLiteral("second")});
    auto *firstChild = new QTreeWidgetItem(first, {QStringLiteral("first child")});
    auto *secondChild = new QTreeWidgetItem(second, {QStringLiteral("second child")});
    tree.expandAll();
    tree.setCurrentItem(firstChild);
    std::vector<std::pair<QString, QString>> asked;
    bool allow = false;
    GuardCurrentItem(&tree, [&](const QModelIndex &oldIndex, const QModelIndex &newIndex) {
        asked.push_back({oldIndex.data().toString(), newIndex.data().toString()});
        return allow;
    });
    // Installing the guard neither asks nor moves the current item.
    EXPECT_EQ(tree.currentItem(), firstChild);

    tree.setCurrentItem(secondChild);
    EXPECT_EQ(tree.currentItem(), firstChild);
    allow = true;
    tree.setCurrentItem(secondChild);
    EXPECT_EQ(tree.currentItem(), secondChild);
    // No item at all is asked about too.
    tree.setCurrentItem(nullptr);
    EXPECT_EQ(tree.currentItem(), nullptr);
    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("first child"), QStringLiteral("second child")},
        {QStringLiteral("first child"), QStringLiteral("second child")},
        {QStringLiteral("second child"), QString()},
    };
    EXPECT_EQ(asked, expected);
}

TEST(CurrentRowGuardTest, ARefusedClickInATreeLeavesTheSelectionOnTheCurrentItem)
{
    QTreeWidget tree;
    // With single selection, the selected list holds exactly one item, so the check below can
    // compare it to a one-item list.
    tree.setSelectionMode(QAbstractItemView::SingleSelection);
    auto *role = new QTreeWidgetItem(&tree, {QStringLiteral("role")});
    auto *user = new QTreeWidgetItem(role, {QStringLiteral("user")});
    tree.expandAll();
    tree.setCurrentItem(role);
    bool allow = false;
    GuardCurrentItem(&tree, [&](const QModelIndex &, const QModelIndex &) { return allow; });
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    const QPoint onUser = tree.visualItemRect(user).center();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, onUser);
    EXPECT_EQ(tree.currentItem(), role);
    EXPECT_EQ(tree.selectedItems(), QList<QTreeWidgetItem *>{role});
    allow = true;
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, onUser);
    EXPECT_EQ(tree.currentItem(), user);
    EXPECT_EQ(tree.selectedItems(), QList<QTreeWidgetItem *>{user});
}

} // namespace
