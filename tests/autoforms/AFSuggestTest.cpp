/*
 * Exercises a suggest combo box on a right-to-left form. Each test fills it with numbered items
 * whose codes are their numbers, with an optional prefix. It then shows the form and drives the
 * box by values, typing, pasting, clicks and focus, and checks the chosen row, the text, the
 * value, the background colour and how often the value-change handler fired. Filtering runs on a
 * worker thread, so any test that types waits until that thread's filter equals the field text and
 * its pass has ended before it reads rows. The fixture's watchdog is armed for the whole of every
 * test.
 */
#include "OrvelAFStandardSuggest.h"
#include "TormecTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

using namespace harkel;
using harkel::test::Watchdog;

namespace {

// The background a field takes when its text stands without a chosen item; otherwise the tests
// expect the box's own Color.
const QColor kYellow(255, 255, 0);

class SuggestTest : public ::testing::Test {
protected:
    // Each test gets a fresh form and box at a fixed place and size, so the row and geometry
    // checks below can rely on them.
    SuggestTest()
    {
        test::MakePersianForm(form);
        form.resize(400, 500);
        box = new TAFSuggestComboBox(&form);
        box->setObjectName(QStringLiteral("Buyer"));
        box->setGeometry(40, 20, 260, 24);
        // With no delay, each edit starts a filter pass at once; the test on reading the value
        // while typing raises it to 50 to have a delay still running.
        box->SetDoFilterDelay(0);
        // told counts every value change the box reports, so each test can check how many choices
        // were announced.
        box->OnAFValueChanged = [this](QObject *) { ++told; };
        list = box->SuggestListBox();
    }

    // AddGoods(3, name, "s") adds "name 1" to "name 3" with codes "s1" to "s3"; with no prefix the
    // codes are "1", "2", "3". Numbering starts at 1, so item i stands in row i-1 of an unfiltered
    // list.
    void AddGoods(int count, const QString &name = QStringLiteral("کالا"), const QString &prefix = QString())
    {
        for (int i = 1; i <= count; ++i)
            box->Add(QStringLiteral("%1 %2").arg(name).arg(i), prefix + QString::number(i));
    }
    void Show()
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // Waits until the list is filtered by the field's text.
    void WaitFiltered()
    {
        // The filter matching the text only shows that the latest text was handed to the thread;
        // waiting for the thread then lets that pass finish, so the rows reflect it. The wait
        // gives up after ten seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->FilterThread()->Filter() == box->text(); }, 10000));
        list->WaitForFilterThread();
    }
    // The palette's Base colour is what the tests read as the field's background.
    QColor Background() const { return box->palette().color(QPalette::Base); }
    // Rows shown at once: the viewport height divided by the first row's height, for example 160
    // px over 20 px rows gives 8. It needs at least one row and rows of equal height.
    int VisibleRows() const { return list->viewport()->height() / list->sizeHintForRow(0); }
    // The row is a position among the rows currently shown, not the item's place in the whole
    // list, so a filter changes which item a given row clicks.
    void ClickRow(int row)
    {
        const QRect rect = list->visualRect(list->Rows()->index(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    Watchdog watchdog{"a suggest box test"};
    QWidget form;
    TAFSuggestComboBox *box;
    TSuggestListBox *list;
    int told = 0;
};

// A code set before the form is shown is kept as a code. It is resolved to its item only at the
// first show, and only then is the change told.
TEST_F(SuggestTest, AValueGivenBeforeShowingIsChosenAtTheFirstShow)
{
    // A fresh box carries no flags.
    EXPECT_EQ(box->GetAFFlags(), TAFFlags());
    AddGoods(5);
    box->SetAFValue(Variant("3"));
    EXPECT_EQ(box->GetAFValue(), Variant("3"));
    EXPECT_FALSE(box->AFIsEmpty());
    EXPECT_EQ(told, 0);
    Show();
    // Code "3" is the third item added, so its index is 2.
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(box->text(), QStringLiteral("کالا 3"));
    EXPECT_EQ(box->GetAFValue(), Variant("3"));
    // The value given before showing is announced once, when it is resolved.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Background(), box->Color());
}

TEST_F(SuggestTest, EmptinessBeforeShowingFollowsTheValueKept)
{
    const struct {
        const char *name;
        Variant value;
        bool empty;
    } cases[] = {
        {"a code", Variant("2"), false},
        {"the empty text", Variant(QString()), true},
        {"nothing", Variant(), true},
        {"a code no item has", Variant("77"), false},
    };
    AddGoods(3);
    // One box serves every case, so each value replaces the one before it. Even a code that no
    // item has counts as a value before showing.
    for (const auto &c : cases) {
        box->SetAFValue(c.value);
        EXPECT_EQ(box->AFIsEmpty(), c.empty) << c.name;
        EXPECT_EQ(box->GetAFValue(), c.value) << c.name;
    }
}

TEST_F(SuggestTest, ACodeNoItemHasStaysAsTextOnYellow)
{
    AddGoods(5);
    Show();
    // A real choice is made first, so the unknown code replaces it rather than landing on an empty
    // box.
    box->SetAFValue(Variant("3"));
    box->SetAFValue(Variant("zz"));
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(box->text(), QStringLiteral("zz"));
    // Once shown, an unknown code is kept only as text: the value reads as empty text and the
    // background turns yellow.
    EXPECT_EQ(box->GetAFValue(), Variant(QString()));
    EXPECT_TRUE(box->AFIsEmpty());
    EXPECT_EQ(Background(), kYellow);
    // Clearing empties the text and gives back the normal background.
    box->AFClear();
    EXPECT_EQ(box->text(), QString());
    EXPECT_EQ(Background(), box->Color());
}

TEST_F(SuggestTest, AnExactTextTypedWithoutChoosingTurnsYellowOnceClosed)
{
    AddGoods(5);
    Show();
    box->setFocus();
    // Typing opens the drop-down and starts a filter.
    test::TypeText(box, QStringLiteral("کالا 4"));
    EXPECT_TRUE(box->DropDownVisible());
    EXPECT_TRUE(box->GetListVisible());
    WaitFiltered();
    EXPECT_EQ(Background(), box->Color()); // not while dropped down
    int clicks = 0;
    // The handler checks that it runs while the list is still open.
    box->OnLeftButtonClick = [&](QObject *) {
        ++clicks;
        EXPECT_TRUE(box->DropDownVisible()); // told before the control toggles
    };
    // Closing through the button leaves a text that matches an item exactly but was never chosen.
    // So the value stays empty, nothing is told and the field turns yellow.
    box->findChild<QAbstractButton *>()->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(box->DropDownVisible());
    EXPECT_EQ(Background(), kYellow);
    EXPECT_EQ(box->GetAFValue(), Variant(QString()));
    EXPECT_EQ(told, 0);
}

TEST_F(SuggestTest, PastingKeepsTheTextOnBothSides)
{
    const struct {
        const char *name;
        int start;
        int length;
        QString text;
    } cases[] = {
        {"over a selection in the middle", 2, 2, QStringLiteral("abXYef")},
        {"before the last character", 5, 0, QStringLiteral("abcdeXYf")},
        {"at the end", 6, 0, QStringLiteral("abcdefXY")},
    };
    AddGoods(3);
    Show();
    for (const auto &c : cases) {
        box->SetDropDownVisible(false);
        // The text is reset without a change event, and the drop-down is hidden first, so only the
        // paste can reopen it. For example, "abcdef" with "cd" selected (start 2, length 2)
        // becomes "abXYef".
        box->SetNoEventText(QStringLiteral("abcdef"));
        box->setCursorPosition(c.start);
        if (c.length > 0)
            box->setSelection(c.start, c.length);
        QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
        box->paste();
        EXPECT_EQ(box->text(), c.text) << c.name;
        EXPECT_TRUE(box->DropDownVisible()) << c.name; // a paste is an edit
    }
}

TEST_F(SuggestTest, TheDropDownIsAsHighAsItsMatchesUpToEightRows)
{
    // 25 items in all: three of one name with codes s1 to s3, twenty goods coded 1 to 20, and two
    // of a third name coded m1 and m2.
    AddGoods(3, QStringLiteral("سیب"), QStringLiteral("s"));
    AddGoods(20);
    AddGoods(2, QStringLiteral("میز"), QStringLiteral("m"));
    Show();
    const struct {
        const char *name;
        QString typed;
        int rows;
        bool note;
    } cases[] = {
        {"three matches", QStringLiteral("سیب"), 3, true},
        {"twenty matches", QStringLiteral("کالا"), 8, true},
        {"every item", QStringLiteral(" "), 8, false},
    };
    for (const auto &c : cases) {
        box->setFocus();
        // Selecting everything first makes the typed text replace the text of the case before.
        box->selectAll();
        test::TypeText(box, c.typed);
        WaitFiltered();
        EXPECT_EQ(VisibleRows(), c.rows) << c.name;
        // A single space occurs in every item's text, between the name and the number, so all 25
        // match and no filtered note is shown; the narrower filters show it.
        EXPECT_EQ(list->FilteredMess()->isVisible(), c.note) << c.name;
        // The list opens 4 px below the box and is exactly as wide as it.
        EXPECT_EQ(list->geometry().topLeft(), box->geometry().bottomLeft() + QPoint(0, 4)) << c.name;
        EXPECT_EQ(list->width(), box->width()) << c.name;
        if (c.note) {
            EXPECT_EQ(list->FilteredMess()->geometry().top(), list->geometry().bottom()) << c.name;
            EXPECT_EQ(list->FilteredMess()->text(), QStringLiteral("فیلتر شده ...")) << c.name;
            EXPECT_EQ(list->FilteredMess()->toolTip(),
                      QStringLiteral("برای مشاهده همه موارد، محتوای combobox را پاک کنید"))
                << c.name;
        }
    }
}

TEST_F(SuggestTest, TheDropDownIsCutToItsParent)
{
    AddGoods(20);
    // The form is made too short for eight rows below the box, so the drop-down must shrink to
    // fit.
    form.resize(400, 150);
    Show();
    box->SetDropDownVisible(true);
    list->WaitForFilterThread();
    // It is shown again after the filter thread has finished, so the checks below see the list
    // with its rows in place.
    box->SetDropDownVisible(true);
    // bottom() is the last pixel row inside the list, hence the +1. The list and the note under it
    // must end within the form's height.
    EXPECT_LE(list->geometry().bottom() + 1 + list->FilteredMess()->height(), form.height());
    EXPECT_LT(VisibleRows(), 8);
}

TEST_F(SuggestTest, AnInactiveChoiceIsRefusedUntold)
{
    box->Add(QStringLiteral("فعال"), QStringLiteral("1"));
    // The third argument marks the item as inactive.
    box->Add(QStringLiteral("غیرفعال"), QStringLiteral("2"), true);
    box->SetCanSelectInActive(false);
    Show();
    box->SetAFValue(Variant("1"));
    // The count is reset after the setup choice, so only the attempts below are counted.
    told = 0;
    // While inactive items cannot be selected, both setting the index and clicking the row leave
    // the active choice in place and tell nothing.
    list->SetItemIndex(1);
    EXPECT_EQ(list->ItemIndex(), 0);
    box->SetDropDownVisible(true);
    list->WaitForFilterThread();
    ClickRow(1);
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(box->GetAFValue(), Variant("1"));
    box->SetCanSelectInActive(true);
    // Once allowed, the same click is a choice: it is told once, takes the item's code and closes
    // the list.
    ClickRow(1);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(box->GetAFValue(), Variant("2"));
    EXPECT_FALSE(box->DropDownVisible());
}

TEST_F(SuggestTest, ClearBeforeShowingEmptiesTheItems)
{
    box->Add(QStringLiteral("الف"), QStringLiteral("a"));
    box->Add(QStringLiteral("ب"), QStringLiteral("b"));
    // Clearing before showing drops the earlier items, so only the item added afterwards reaches
    // the list.
    box->Clear();
    box->Add(QStringLiteral("پ"), QStringLiteral("c"));
    EXPECT_EQ(box->Count(), 1);
    Show();
    box->SetDropDownVisible(true);
    list->WaitForFilterThread();
    ASSERT_EQ(list->Rows()->rowCount(), 1);
    EXPECT_EQ(list->Rows()->Item(0)->Text, QStringLiteral("پ"));
}

TEST_F(SuggestTest, AssigningTwiceKeepsOneCopyOfEachSuggestion)
{
    TAFSuggestComboBox source;
    source.Add(QStringLiteral("الف"), QStringLiteral("a"));
    source.Add(QStringLiteral("ب"), QStringLiteral("b"), true);
    AddGoods(4);
    // Assigning replaces the box's four goods rather than adding to them, so a second assignment
    // still leaves two items. The inactive mark is carried over.
    box->AFAssign(&source);
    box->AFAssign(&source);
    EXPECT_EQ(box->Count(), 2);
    EXPECT_TRUE(list->WholeItems().Items().at(1).Info->InActive);
    QLineEdit other;
    // Assigning from a control that is not a suggest box throws.
    EXPECT_THROW(box->AFAssign(&other), Error);
}

TEST_F(SuggestTest, AClickWhereTheChosenItemStoodIsANewChoice)
{
    AddGoods(9);
    AddGoods(9, QStringLiteral("سیب"), QStringLiteral("s"));
    Show();
    box->SetAFValue(Variant("6"));
    // Code "6" is the sixth goods item, so its index is 5.
    ASSERT_EQ(list->ItemIndex(), 5);
    told = 0;
    box->setFocus();
    box->selectAll();
    // The typed text keeps only the nine items of the other name, so the chosen item is not among
    // the rows.
    test::TypeText(box, QStringLiteral("سیب"));
    WaitFiltered();
    EXPECT_EQ(list->ItemIndex(), -1); // the chosen item is filtered out
    // Row 5 now holds the item coded "s6". Clicking it is a choice, even though it is the row
    // where the old choice stood.
    ClickRow(5);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(box->GetAFValue(), Variant("s6"));
    EXPECT_EQ(box->text(), QStringLiteral("سیب 6"));
}

TEST_F(SuggestTest, AClickOnARowWhileAPassRunsIsAChoice)
{
    AddGoods(20);
    Show();
    box->setFocus();
    test::TypeText(box, QStringLiteral("کالا 1"));
    WaitFiltered();
    // "کالا 1" matches items 1 and 10 to 19, and the rows start with item 1, so row 1 is item 10.
    ASSERT_EQ(list->Rows()->Item(1)->Text, QStringLiteral("کالا 10"));
    // The gate stops the filter thread inside its next pass, so the click lands while that pass is
    // still running.
    test::PassGate gate(TPassStep::InPass);
    list->FilterThread()->SetPassHook(gate.Hook());
    // Adding "0" makes the text "کالا 10".
    test::TypeText(box, QStringLiteral("0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.Passes() == 1; }, 10000)); // the pass of "کالا 10" runs
    // The click waits for the pass, whose rows put the clicked item first.
    QTimer::singleShot(50, [&] { gate.Release(100); });
    ClickRow(1);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(box->DropDownVisible());
    EXPECT_EQ(box->text(), QStringLiteral("کالا 10"));
    EXPECT_EQ(box->GetAFValue(), Variant("10"));
}

TEST_F(SuggestTest, AnEmptiedFieldIsNoChoice)
{
    AddGoods(5);
    Show();
    box->SetAFValue(Variant("2"));
    told = 0;
    box->setFocus();
    // Select all, then delete: an emptied field counts as a change to no choice, so it is told
    // once and the value becomes empty text.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(box->GetAFValue(), Variant(QString()));
    EXPECT_TRUE(box->AFIsEmpty());
    WaitFiltered();
    box->SetDropDownVisible(false);
    // An empty field is not yellow once closed, unlike text with no item.
    EXPECT_EQ(Background(), box->Color());
    // The former choice can be chosen again.
    box->SetDropDownVisible(true);
    // With the field empty, all five items show, so row 1 is code "2", the former choice.
    ClickRow(1);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(box->text(), QStringLiteral("کالا 2"));
}

TEST_F(SuggestTest, SettingTheChosenCodeBringsItsTextBack)
{
    AddGoods(5);
    Show();
    box->SetAFValue(Variant("2"));
    box->setFocus();
    box->selectAll();
    // The shorter text still matches the chosen item, yet after closing the field is yellow,
    // because the text is no longer the item's own.
    test::TypeText(box, QStringLiteral("کالا")); // still matches the chosen item
    WaitFiltered();
    box->SetDropDownVisible(false);
    EXPECT_EQ(Background(), kYellow);
    // Setting the same code again restores the item's text and the normal background.
    box->SetAFValue(Variant("2"));
    EXPECT_EQ(box->text(), QStringLiteral("کالا 2"));
    EXPECT_EQ(Background(), box->Color());
}

TEST_F(SuggestTest, ReadingTheValueWhileTheUserTypesDropsNothingTyped)
{
    AddGoods(5);
    AddGoods(5, QStringLiteral("سیب"), QStringLiteral("s"));
    Show();
    box->SetAFValue(Variant("2"));
    // From here, each edit waits 50 ms before filtering, so the value can be read before the
    // filter pass starts.
    box->SetDoFilterDelay(50);
    box->setFocus();
    box->selectAll();
    test::TypeText(box, QStringLiteral("سیب"));
    EXPECT_EQ(box->GetAFValue(), Variant("2")); // a form reads the value before the delay is up
    WaitFiltered();
    // Reading the value did not lose the typed text: the filter that follows still keeps only the
    // five items of the other name.
    EXPECT_EQ(list->Rows()->rowCount(), 5);
    EXPECT_EQ(list->Rows()->Item(0)->Text, QStringLiteral("سیب 1"));
}

TEST_F(SuggestTest, LeavingTheFieldClosesTheListAndTellsTheForm)
{
    AddGoods(5);
    auto *next = new QLineEdit(&form);
    next->move(40, 400);
    Show();
    // Focus events reach the widgets of an active window only, so the test waits for the form to
    // be active before moving focus.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    int exits = 0;
    // exits counts each exit the box reports.
    box->OnExit = [&](QObject *) { ++exits; };
    box->setFocus();
    test::TypeText(box, QStringLiteral("کالا"));
    ASSERT_TRUE(box->DropDownVisible());
    list->setFocus(Qt::MouseFocusReason); // into the list: it stays open
    EXPECT_TRUE(box->DropDownVisible());
    // Moving focus into the list counts as leaving the field once, yet it keeps the list open.
    EXPECT_EQ(exits, 1);
    next->setFocus(Qt::TabFocusReason); // out of the list, not to the field
    EXPECT_FALSE(box->DropDownVisible());
}

} // namespace
