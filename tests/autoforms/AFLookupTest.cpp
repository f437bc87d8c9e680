/*
 * Tests two lookup widgets: a combo box of code and text items, some marked inactive, and a
 * check-list box whose shown rows are filtered on a separate thread. Each combo test fills a fresh
 * box through Fill, drives it by popup, keys or SetAFValue, and reads back the index, the AF
 * value, the shown text and the beeps counted. The check-list tests share a fixture of six rows,
 * the sixth inactive, all shown before each test, and they wait on the filter thread before
 * reading rows. A gate can hold a pass open, which shows that clicks made during a pass, or before
 * its result is handed over, are refused with a beep.
 */
#include "OrvelAFStandardLookup.h"
#include "Screenshot.h"
#include "TormecTestSupport.h"

#include <QStyle>
#include <QTest>

using namespace harkel;
using harkel::test::BeepCounter;
using harkel::test::PassGate;
using harkel::test::Watchdog;

namespace {

// --- lookup combo box ---

struct ComboItem {
    // The code is both the item's value and, after a fixed prefix, its shown text.
    const char *code;
    // Passed as Add's third argument; such an item is refused to the user unless
    // SetCanSelectInActive(true) is set.
    bool inActive;
};

// Adds the items in the given order, so an item's index is its place in items; the shown text is a
// fixed prefix followed by the code, which AKeptCodeIsShownUntilAnotherChoice compares against.
void Fill(TAFLUComboBox &box, std::initializer_list<ComboItem> items)
{
    for (const ComboItem &item : items)
        box.Add(QStringLiteral("مورد ") + QString::fromLatin1(item.code), QString::fromLatin1(item.code),
                item.inActive);
}

TEST(AFLUComboBoxTest, ClosingWithNoChoosableItemLeavesNothingChosen)
{
    BeepCounter beeps;
    TAFLUComboBox box;
    EXPECT_EQ(box.GetAFFlags(), TAFFlags());
    box.SetCanSelectInActive(false);
    Fill(box, {{"1", true}, {"2", true}, {"3", true}});
    EXPECT_EQ(box.currentIndex(), -1); // adding chooses nothing
    // Every item is inactive, so closing the popup on index 1 must leave nothing chosen, and with
    // no choosable item at all there is no beep either.
    box.setCurrentIndex(1);
    box.showPopup();
    box.hidePopup();
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.GetAFValue(), Variant(QString()));
    EXPECT_EQ(beeps.Beeps(), 0);
}

TEST(AFLUComboBoxTest, ClosingOnAnItemThatMayNotBeChosenBeepsAndOpensAgain)
{
    BeepCounter beeps;
    QWidget form;
    auto *box = new TAFLUComboBox(&form);
    box->SetCanSelectInActive(false);
    Fill(*box, {{"1", false}, {"2", true}});
    form.show();
    box->SetAFValue(Variant("2")); // the program may choose it
    box->showPopup();
    box->hidePopup();
    // Closing on the inactive item beeps once, keeps index 1, and reopens the popup later, which
    // is why visibility is awaited for up to 5000 ms.
    EXPECT_EQ(beeps.Beeps(), 1);
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->view()->isVisible(); }, 5000));
    // Closes the reopened popup so that it does not outlive the box.
    box->hidePopup();
}

TEST(AFLUComboBoxTest, ArrowKeysPassInactiveItemsByOrBeep)
{
    const struct {
        const char *name;
        std::initializer_list<ComboItem> items;
        bool canSelectInActive;
        int start;
        Qt::Key key;
        int index;
        int beeps;
    } cases[] = {
        {"down over two", {{"1", false}, {"2", true}, {"3", true}, {"4", false}}, false, 0, Qt::Key_Down, 3, 0},
        {"up over two", {{"1", false}, {"2", true}, {"3", true}, {"4", false}}, false, 3, Qt::Key_Up, 0, 0},
        {"down to none", {{"1", false}, {"2", true}}, false, 0, Qt::Key_Down, 0, 1},
        {"up to none", {{"1", true}, {"2", false}}, false, 1, Qt::Key_Up, 1, 1},
        {"inactive may be chosen", {{"1", false}, {"2", true}}, true, 0, Qt::Key_Down, 1, 0},
        {"an active neighbour", {{"1", false}, {"2", false}}, false, 0, Qt::Key_Down, 1, 0},
    };
    // Each case gets its own box and counter, so beeps do not add up across cases. Example: "down
    // over two" starts at 0 with rows 1 and 2 inactive, so Down lands on 3 without a beep, while
    // "down to none" finds no choosable row below 0, stays there and beeps once.
    for (const auto &c : cases) {
        BeepCounter beeps;
        TAFLUComboBox box;
        box.SetCanSelectInActive(c.canSelectInActive);
        Fill(box, c.items);
        box.setCurrentIndex(c.start);
        QTest::keyClick(&box, c.key);
        EXPECT_EQ(box.currentIndex(), c.index) << c.name;
        EXPECT_EQ(beeps.Beeps(), c.beeps) << c.name;
    }
}

TEST(AFLUComboBoxTest, SettingTheValue)
{
    const struct {
        const char *name;
        Variant value;
        int index;
        const char *afValue;
    } cases[] = {
        {"a code", Variant("3"), 2, "3"},
        {"the empty text chooses nothing", Variant(QString()), -1, ""},
        {"nothing chooses nothing", Variant(), -1, ""},
        // A code the list does not hold is kept as the value, in place of
        // the earlier choice: saved again, it is what was loaded.
        {"an unknown code is kept", Variant("9"), -1, "9"},
        {"a number finds its code", Variant(3), 2, "3"},
        {"an inactive item's code", Variant("4"), 3, "4"},
    };
    // Code 2 is chosen first, so a value that chooses nothing must also clear that earlier choice.
    // Example: Variant(3) is a number, yet it matches the item whose code is the text 3, at index
    // 2.
    for (const auto &c : cases) {
        TAFLUComboBox box;
        box.SetCanSelectInActive(false);
        Fill(box, {{"1", false}, {"2", false}, {"3", false}, {"4", true}});
        box.SetAFValue(Variant("2"));
        box.SetAFValue(c.value);
        EXPECT_EQ(box.currentIndex(), c.index) << c.name;
        EXPECT_EQ(box.GetAFValue(), Variant(QString::fromLatin1(c.afValue))) << c.name;
        // AFIsEmpty follows the value read back, so a kept unknown code such as 9 counts as not
        // empty even though no item is chosen.
        EXPECT_EQ(box.AFIsEmpty(), QByteArray(c.afValue).isEmpty()) << c.name;
    }
}

// A kept code is shown as it is until another item is chosen or the box is
// cleared; filling the list again keeps it, or chooses its item once the
// list holds it.
TEST(AFLUComboBoxTest, AKeptCodeIsShownUntilAnotherChoice)
{
    QWidget form;
    auto *box = new TAFLUComboBox(&form);
    box->setPlaceholderText(QStringLiteral("—"));
    Fill(*box, {{"1", false}, {"2", false}});
    // With nothing chosen and no kept code, the placeholder is what is shown.
    EXPECT_EQ(box->ShownText(), QStringLiteral("—"));
    box->SetAFValue(Variant("100102"));
    EXPECT_EQ(box->ShownText(), QStringLiteral("100102"));
    form.show();
    // The shot records how a kept code looks on screen; the check only asks that a result came
    // back.
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("lookup_kept_code")).isEmpty());

    // After Clear and a refill that now holds the kept code, the value is still that code; setting
    // the value to itself finds it at index 1 and shows that item's text.
    box->Clear();
    Fill(*box, {{"1", false}, {"100102", false}});
    EXPECT_EQ(box->GetAFValue(), Variant("100102"));
    box->SetAFValue(box->GetAFValue());
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(box->ShownText(), QStringLiteral("مورد 100102"));

    box->SetAFValue(Variant("7"));
    box->setFocus();
    // With the kept code 7 in place no item is chosen, so Down moves to the first item and the
    // user's choice replaces the kept code with code 1.
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->GetAFValue(), Variant("1")) << "the user's choice";
    box->SetAFValue(Variant("7"));
    // AFClear drops a kept code as well and brings the placeholder back.
    box->AFClear();
    EXPECT_EQ(box->GetAFValue(), Variant(QString()));
    EXPECT_TRUE(box->AFIsEmpty());
    EXPECT_EQ(box->ShownText(), QStringLiteral("—"));
}

// Every change of the value is told once, with the new value readable
// then, so that lists keyed on this one follow it; a kept code set or
// cleared included.
TEST(AFLUComboBoxTest, EveryChangeOfTheValueIsToldOnce)
{
    const struct {
        const char *name;
        Variant before; // the value set first
        std::function<void(TAFLUComboBox &)> change;
        QStringList told; // the values read when told
    } cases[] = {
        {"a kept code set", Variant(), [](TAFLUComboBox &b) { b.SetAFValue(Variant("9")); }, {QStringLiteral("9")}},
        {"a kept code in place of a choice",
         Variant("1"),
         [](TAFLUComboBox &b) { b.SetAFValue(Variant("9")); },
         {QStringLiteral("9")}},
        {"a kept code cleared", Variant("9"), [](TAFLUComboBox &b) { b.AFClear(); }, {QString()}},
        {"a kept code set empty",
         Variant("9"),
         [](TAFLUComboBox &b) { b.SetAFValue(Variant(QString())); },
         {QString()}},
        {"a choice cleared", Variant("1"), [](TAFLUComboBox &b) { b.AFClear(); }, {QString()}},
        {"nothing cleared", Variant(), [](TAFLUComboBox &b) { b.AFClear(); }, {}},
        {"the same kept code", Variant("9"), [](TAFLUComboBox &b) { b.SetAFValue(Variant("9")); }, {}},
    };
    // Fresh box per case, and the slot is connected only after the first value is set, so only the
    // change under test is recorded. The slot reads GetAFValue, proving the new value is already
    // in place when the signal comes; clearing an empty box or setting the same kept code again
    // records nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TAFLUComboBox box;
        Fill(box, {{"1", false}, {"2", false}});
        box.SetAFValue(c.before);
        QStringList told;
        QObject::connect(&box, &QComboBox::currentIndexChanged, &box, [&] { told << box.GetAFValue().toString(); });
        c.change(box);
        EXPECT_EQ(told, c.told);
    }
}

// Assigning twice shows the items are replaced rather than appended: two items, not four, with the
// inactive flag carried over and nothing chosen.
TEST(AFLUComboBoxTest, AssignReplacesTheItems)
{
    TAFLUComboBox source;
    Fill(source, {{"1", false}, {"2", true}});
    TAFLUComboBox target;
    Fill(target, {{"9", false}});
    target.AFAssign(&source);
    target.AFAssign(&source);
    ASSERT_EQ(target.count(), 2);
    EXPECT_TRUE(target.WholeItems().at(1).Info->InActive);
    EXPECT_EQ(target.currentIndex(), -1);
}

// --- lookup check-list box ---

class LUCheckListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A delay of 0 starts filtering at once; ShowAllItems and the wait leave all six rows
        // shown before each test, with row 5 holding the inactive code 6.
        box.SetDoFilterDelay(0);
        for (int i = 1; i <= 6; ++i)
            box.Add(QStringLiteral("حساب %1").arg(i), QString::number(i), i == 6);
        box.ShowAllItems();
        box.WaitForFilterThread();
    }

    // Rows is the model of the shown rows, which differs from the whole item list while a filter
    // is on.
    QModelIndex Row(int row) const { return box.Rows()->index(row); }
    bool Marked(int row) const { return Row(row).data(Qt::CheckStateRole).toInt() == Qt::Checked; }
    // A click on the check mark of a row, as the user makes it.
    void ClickMark(int row)
    {
        QStyleOptionViewItem option;
        option.initFrom(box.viewport());
        option.rect = box.visualRect(Row(row));
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        option.direction = box.layoutDirection();
        // The check indicator rect, computed with the options the view paints with, gives the
        // point a real click on the mark would hit; the layout direction is set because it decides
        // which side of the row the mark sits on.
        const QRect mark = box.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &box);
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, mark.center());
    }

    TAFLUCheckListBox box;
};

TEST_F(LUCheckListTest, AValueSetReadsBackAtOnceAndShowsAfterThePass)
{
    EXPECT_EQ(box.GetAFFlags(), TAFFlags());
    // The quoted list reads back at once, but the marks on rows appear only after the filter
    // thread's pass has run.
    box.SetAFValue(Variant("'2','5'"));
    EXPECT_EQ(box.GetAFValue(), Variant("'2','5'"));
    EXPECT_FALSE(box.AFIsEmpty());
    box.WaitForFilterThread();
    EXPECT_TRUE(Marked(1));
    EXPECT_TRUE(Marked(4));
    EXPECT_FALSE(Marked(0));
    box.AFClear();
    EXPECT_EQ(box.GetAFValue(), Variant(QString()));
    EXPECT_TRUE(box.AFIsEmpty());
}

TEST_F(LUCheckListTest, ClicksSurviveAnAdd)
{
    QWidget form;
    box.setParent(&form);
    box.resize(300, 300);
    form.show();
    // Mouse clicks reach the viewport only once the form is shown and exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    int told = 0;
    box.OnClickCheck = [&](QObject *) { ++told; };
    ClickMark(2);
    ClickMark(3);
    EXPECT_EQ(told, 2);
    // Rows 2 and 3 hold codes 3 and 4; each click called OnClickCheck once.
    EXPECT_EQ(box.GetAFValue(), Variant("'3','4'"));
    box.Add(QStringLiteral("حساب 7"), QStringLiteral("7"));
    box.ShowAllItems();
    box.WaitForFilterThread();
    EXPECT_EQ(box.GetAFValue(), Variant("'3','4'"));
    EXPECT_TRUE(Marked(2));
    EXPECT_TRUE(Marked(3));
    EXPECT_EQ(box.Rows()->rowCount(), 7);
    // Detaches the fixture's box before form is destroyed, since a Qt parent deletes its children
    // and the box is a member of the fixture.
    box.setParent(nullptr);
}

TEST_F(LUCheckListTest, ACheckedItemHiddenByTheFilterIsStillReported)
{
    box.SetAFValue(Variant("'1','3'"));
    test::ApplyFilter(box, QStringLiteral("حساب 2"));
    EXPECT_EQ(box.Rows()->rowCount(), 4); // the match, the header, the two checked
    EXPECT_EQ(box.GetAFValue(), Variant("'1','3'"));
    // CheckAll checks code 2, the row the filter matched, and the result is written in sorted
    // order alongside the earlier 1 and 3.
    box.CheckAll();
    EXPECT_EQ(box.GetAFValue(), Variant("'1','2','3'"));
}

TEST_F(LUCheckListTest, AClickDuringAPassBeepsAndKeepsTheMarks)
{
    Watchdog watchdog("a click during a pass");
    BeepCounter beeps;
    box.SetAFValue(Variant("'1'"));
    box.WaitForFilterThread();
    int told = 0;
    box.OnClickCheck = [&](QObject *) { ++told; };
    PassGate gate(TPassStep::InPass);
    // The gate stops the thread inside its pass, so the setData calls below are made while a pass
    // is running.
    box.FilterThread()->SetPassHook(gate.Hook());
    box.FilterThread()->SetFilter(QStringLiteral("حساب"));
    box.FilterThread()->Wake();
    ASSERT_TRUE(gate.WaitEntered());
    // Each refused click makes setData return false, beeps and still calls OnClickCheck, while the
    // marks stay as they were.
    EXPECT_FALSE(box.Rows()->setData(Row(0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(box.Rows()->setData(Row(1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(beeps.Beeps(), 2);
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(Marked(0));
    EXPECT_FALSE(Marked(1));
    // Releasing the gate lets the pass finish; the value is still code 1 alone, so no refused
    // click slipped through.
    gate.Release(100);
    box.WaitForFilterThread();
    EXPECT_EQ(box.GetAFValue(), Variant("'1'"));
    // Parked, the thread lets a click through.
    EXPECT_TRUE(box.Rows()->setData(Row(1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(box.GetAFValue(), Variant("'1','2'"));
    EXPECT_EQ(beeps.Beeps(), 2);
}

TEST(LUCheckListClickTest, AClickBetweenAPassAndItsHandOverBeepsAndKeepsTheMarks)
{
    // Here the pass itself has finished, but its result is not yet handed to the GUI thread, so
    // the model still shows all three rows.
    Watchdog watchdog("a click before the hand-over");
    TAFLUCheckListBox box;
    for (const char *name : {"alpha", "beta", "gamma"})
        box.Add(QString::fromLatin1(name), QString::fromLatin1(name));
    box.ShowAllItems();
    box.WaitForFilterThread();
    BeepCounter beeps;
    box.FilterThread()->SetFilter(QStringLiteral("alpha"));
    box.FilterThread()->Wake();
    // The pass ends and parks; its result waits for the GUI thread.
    while (!box.FilterThread()->IsParked())
        QThread::msleep(1);
    ASSERT_EQ(box.Rows()->rowCount(), 3);
    // A click in that gap is refused with one beep; after the hand-over only alpha is shown and
    // nothing has been checked.
    EXPECT_FALSE(box.Rows()->setData(box.Rows()->index(1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(beeps.Beeps(), 1);
    box.WaitForFilterThread();
    EXPECT_EQ(test::ShownTexts(*box.Rows()), QStringList{QStringLiteral("alpha")});
    EXPECT_EQ(box.GetAFValue(), Variant(QString()));
}

TEST_F(LUCheckListTest, InactiveItemsAreChosenOnlyWhenAllowed)
{
    const QModelIndex inactive = Row(5);
    // While inactive items may be chosen, row 5 stays enabled and is set apart only by its
    // foreground colour; turning the option off disables that row alone.
    EXPECT_TRUE(box.Rows()->flags(inactive) & Qt::ItemIsEnabled);
    EXPECT_EQ(inactive.data(Qt::ForegroundRole).value<QColor>(), QColor(0xA0, 0xA0, 0xA4));
    box.SetCanSelectInActive(false);
    EXPECT_FALSE(box.Rows()->flags(inactive) & Qt::ItemIsEnabled);
    EXPECT_TRUE(box.Rows()->flags(Row(4)) & Qt::ItemIsEnabled);
}

TEST_F(LUCheckListTest, AssignReplacesTheItemsAndShowsThemAll)
{
    TAFLUCheckListBox source;
    source.Add(QStringLiteral("الف"), QStringLiteral("a"));
    source.Add(QStringLiteral("ب"), QStringLiteral("b"), true);
    source.SetAFValue(Variant("'a'"));
    // The target is filtered first, so the assign must also clear the filter; assigning twice
    // shows the items are replaced, and the source's check of a is not copied.
    test::ApplyFilter(box, QStringLiteral("zzz"));
    box.AFAssign(&source);
    box.AFAssign(&source);
    box.WaitForFilterThread();
    EXPECT_EQ(box.Filter(), QString());
    ASSERT_EQ(box.Rows()->rowCount(), 2);
    EXPECT_EQ(box.GetAFValue(), Variant(QString())); // the items, not the checks
    EXPECT_TRUE(box.WholeItems().Items().at(1).Info->InActive);
}

TEST_F(LUCheckListTest, ATypedFilterIsAppliedAfterTheDelayWhateverRunsMeanwhile)
{
    box.SetDoFilterDelay(50);
    box.SetFilter(QStringLiteral("حساب 3"));
    // The Add runs before the delay is up, yet the typed filter must still reach the thread; once
    // its pass ends, the two rows of codes 3 and 33 remain.
    box.Add(QStringLiteral("حساب 33"), QStringLiteral("33")); // guarded work before the delay is up
    EXPECT_TRUE(box.AFIsEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.FilterThread()->Filter() == QStringLiteral("حساب 3"); }, 10000));
    box.WaitForFilterThread();
    EXPECT_EQ(box.Rows()->rowCount(), 2);
}

} // namespace
