/*
 * Tests the standard form widgets through their shared AF interface, and the quoted-list helpers a
 * check-list box builds its value with. FormatQuotedList writes texts sorted, each in single
 * quotes with any inner quote doubled, joined by commas, and ParseQuotedList reads them back. Each
 * case uses a fresh widget, sets states or a value, and checks the value read back, the emptiness,
 * and what clearing and assigning leave behind.
 */
#include "OrvelAFStandard.h"

#include "variant/Error.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

TEST(QuotedListTest, FormatsInOneOrderAndParsesBack)
{
    const struct {
        const char *name;
        QStringList texts;
        QString value;
    } cases[] = {
        {"nothing", {}, QString()},
        {"B, a and C", {QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("C")}, QStringLiteral("'a','B','C'")},
        {"letter case only", {QStringLiteral("b"), QStringLiteral("B")}, QStringLiteral("'B','b'")},
        {"a quote", {QStringLiteral("it's")}, QStringLiteral("'it''s'")},
        {"the separator itself", {QStringLiteral("','")}, QStringLiteral("''','''")},
        {"quote, comma, quote as a text",
         {QStringLiteral("a','b"), QStringLiteral("a")},
         QStringLiteral("'a','a'',''b'")},
        {"an empty text", {QString(), QStringLiteral("x")}, QStringLiteral("'','x'")},
        {"persian",
         {QStringLiteral("\u0628\u0627\u0646\u06A9"), QStringLiteral("\u0622\u0628")},
         QStringLiteral("'\u0622\u0628','\u0628\u0627\u0646\u06A9'")},
    };
    // Example: it's is written as 'it''s', and the separator text ',' becomes ''','''. In the
    // order, a comes before B, and letter case decides only between otherwise equal texts, upper
    // case first, so B precedes b.
    for (const auto &c : cases) {
        EXPECT_EQ(FormatQuotedList(c.texts), c.value) << c.name;
        QStringList sorted = ParseQuotedList(c.value);
        QStringList expected = c.texts;
        // Parsing is compared without regard to order, so both lists are sorted first.
        sorted.sort();
        expected.sort();
        EXPECT_EQ(sorted, expected) << c.name;
    }
}

TEST(QuotedListTest, ReadsWhatStandsInQuotesOnly)
{
    const struct {
        QString value;
        QStringList items;
    } cases[] = {
        {QStringLiteral("'a' 'b'"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("x'a'y"), {QStringLiteral("a")}},
        {QStringLiteral("'a','b"), {QStringLiteral("a")}}, // never closed
        {QStringLiteral("plain"), {}},
        {QStringLiteral("''''"), {QStringLiteral("'")}},
    };
    // Text outside quotes is skipped, a quote opened but never closed drops its text, and a
    // doubled quote inside quotes reads as one quote.
    for (const auto &c : cases)
        EXPECT_EQ(ParseQuotedList(c.value), c.items) << c.value.toStdString();
}

// --- check-list box ---

QList<Qt::CheckState> States(const TAFCheckListBox &box)
{
    QList<Qt::CheckState> states;
    for (int row = 0; row < box.count(); ++row)
        states.append(box.item(row)->checkState());
    return states;
}

void SetStates(TAFCheckListBox &box, const QList<Qt::CheckState> &states)
{
    for (int row = 0; row < states.size(); ++row)
        box.item(row)->setCheckState(states.at(row));
}

// Short names keep each row of states lined up with the items.
constexpr Qt::CheckState U = Qt::Unchecked;
constexpr Qt::CheckState C = Qt::Checked;
constexpr Qt::CheckState G = Qt::PartiallyChecked;

TEST(AFCheckListBoxTest, ValueAndEmptinessFollowTheChecks)
{
    const struct {
        const char *name;
        bool allowGrayed;
        QList<Qt::CheckState> states;
        QString value;
        bool empty;
    } cases[] = {
        {"nothing checked", false, {U, U, U}, QString(), true},
        {"B, a and C", false, {C, C, C}, QStringLiteral("'a','B','C'"), false},
        {"grayed does not count", true, {G, C, G}, QStringLiteral("'a'"), false},
        {"every item grayed", true, {G, G, G}, QString(), true},
        {"one unchecked among grayed", true, {G, U, G}, QString(), false},
        {"unchecked where grayed is allowed", true, {U, U, U}, QString(), false},
    };
    // Only checked items enter the value. Where grayed is allowed, empty means every item grayed,
    // so G,U,G and U,U,U have an empty value yet are not empty; AFClear sets all to gray there,
    // and all unchecked otherwise.
    for (const auto &c : cases) {
        TAFCheckListBox box;
        box.SetAllowGrayed(c.allowGrayed);
        box.addItems({QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("C")});
        SetStates(box, c.states);
        EXPECT_EQ(box.GetAFValue(), Variant(c.value)) << c.name;
        EXPECT_EQ(box.AFIsEmpty(), c.empty) << c.name;
        box.AFClear();
        EXPECT_EQ(States(box), QList<Qt::CheckState>(3, c.allowGrayed ? G : U)) << c.name;
        EXPECT_TRUE(box.AFIsEmpty()) << c.name;
    }
}

TEST(AFCheckListBoxTest, SettingChecksExactlyTheQuotedItems)
{
    const QStringList items{QStringLiteral("a"),    QStringLiteral("b"),   QStringLiteral("a','b"),
                            QStringLiteral("it's"), QStringLiteral("x,y"), QStringLiteral("','")};
    const struct {
        const char *name;
        Variant value;
        QList<Qt::CheckState> states;
    } cases[] = {
        {"a value of one tricky text", Variant(QStringLiteral("'a'',''b'")), {U, U, C, U, U, U}},
        {"two plain texts", Variant(QStringLiteral("'a','b'")), {C, C, U, U, U, U}},
        {"the quote and comma texts", Variant(QStringLiteral("'it''s','x,y',''','''")), {U, U, U, C, C, C}},
        {"the empty text unchecks all", Variant(QString()), {U, U, U, U, U, U}},
        {"a number names nothing", Variant(5), {U, U, U, U, U, U}},
    };
    // Every row starts grayed, so a row left unmarked proves SetAFValue unchecks it rather than
    // leaving it. The first value parses to the single text a','b, so a and b stay unchecked, and
    // a number is no quoted list and checks nothing.
    for (const auto &c : cases) {
        TAFCheckListBox box;
        box.SetAllowGrayed(true);
        box.addItems(items);
        SetStates(box, QList<Qt::CheckState>(items.size(), G));
        box.SetAFValue(c.value);
        EXPECT_EQ(States(box), c.states) << c.name;
    }
}

TEST(AFCheckListBoxTest, AnotherBoxsValueRestoresTheSameChecks)
{
    const QStringList items{
        QStringLiteral("a"),  QStringLiteral("b"), QStringLiteral("a','b"),        QStringLiteral("'"),
        QStringLiteral("''"), QStringLiteral(","), QStringLiteral("\u06A9\u062F"), QString()};
    const QList<QList<Qt::CheckState>> patterns{
        {C, C, U, U, U, U, U, U}, {U, U, C, U, U, U, U, U}, {U, U, U, C, C, C, U, U},
        {U, U, U, U, U, U, C, C}, {C, C, C, C, C, C, C, C}, {U, U, U, U, U, U, U, U},
    };
    // Each pattern, including an empty text and a lone quote, must survive one box's GetAFValue
    // fed to another box's SetAFValue.
    for (const auto &pattern : patterns) {
        TAFCheckListBox from;
        from.addItems(items);
        SetStates(from, pattern);
        TAFCheckListBox to;
        to.addItems(items);
        to.SetAFValue(from.GetAFValue());
        EXPECT_EQ(States(to), pattern) << from.GetAFValue().toString().toStdString();
    }
}

TEST(AFCheckListBoxTest, AssignCopiesTheTextsOnly)
{
    TAFCheckListBox source;
    source.addItems({QStringLiteral("x"), QStringLiteral("y")});
    source.item(1)->setCheckState(Qt::Checked);
    TAFCheckListBox target;
    target.addItems({QStringLiteral("old")});
    // The texts are copied without their checks and stay checkable; assigning from a combo box
    // throws Error.
    target.AFAssign(&source);
    ASSERT_EQ(target.count(), 2);
    EXPECT_EQ(target.item(1)->text(), QStringLiteral("y"));
    EXPECT_EQ(States(target), (QList<Qt::CheckState>{U, U}));
    EXPECT_TRUE(target.item(0)->flags() & Qt::ItemIsUserCheckable);

    TAFComboBox other;
    EXPECT_THROW(target.AFAssign(&other), Error);
}

// --- radio group ---

TEST(AFRadioGroupTest, TheValueIsTheChosenIndex)
{
    const struct {
        const char *name;
        Variant set;
        int index;
    } cases[] = {
        {"the second", Variant(1), 1},
        {"nothing", Variant(-1), -1},
        {"past the items", Variant(7), -1},
        {"a number as text", Variant("2"), 2},
        {"a persian digit", Variant(QStringLiteral("\u06F0")), 0},
    };
    // Index 0 is chosen first, so a case that chooses nothing must clear it. Example: 7 lies past
    // the three items and gives -1, while a text of digits, a Persian zero included, is read as a
    // number.
    for (const auto &c : cases) {
        TAFRadioGroup group;
        group.SetItems({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
        group.SetItemIndex(0);
        group.SetAFValue(c.set);
        EXPECT_EQ(group.ItemIndex(), c.index) << c.name;
        EXPECT_EQ(group.GetAFValue(), Variant(c.index)) << c.name;
        EXPECT_EQ(group.AFIsEmpty(), c.index == -1) << c.name;
        group.AFClear();
        EXPECT_EQ(group.ItemIndex(), -1) << c.name;
    }
    TAFRadioGroup group;
    // A text that is no number throws VariantError.
    EXPECT_THROW(group.SetAFValue(Variant("abc")), VariantError);
}

TEST(AFRadioGroupTest, AssignCopiesTheItemsAndChoosesNothing)
{
    TAFRadioGroup source;
    source.SetItems({QStringLiteral("x"), QStringLiteral("y")});
    source.SetItemIndex(1);
    TAFRadioGroup target;
    target.SetItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    target.SetItemIndex(2);
    // The target's three items and choice are replaced by the source's two items with nothing
    // chosen, one radio button per item.
    target.AFAssign(&source);
    EXPECT_EQ(target.Items(), source.Items());
    EXPECT_EQ(target.ItemIndex(), -1);
    EXPECT_EQ(target.findChildren<QRadioButton *>().size(), 2);
}

// --- check box ---

TEST(AFCheckBoxTest, StatesMapToTheirNumbers)
{
    const struct {
        const char *name;
        bool tristate;
        int value;
        Qt::CheckState state;
        bool empty;
        bool tristateAfter; // graying makes a box tristate
    } cases[] = {
        {"unchecked", false, 0, Qt::Unchecked, true, false},
        {"checked", false, 1, Qt::Checked, false, false},
        {"grayed by program", false, 2, Qt::PartiallyChecked, true, true},
        {"grayed where allowed", true, 2, Qt::PartiallyChecked, true, true},
        {"unchecked where grayed is allowed", true, 0, Qt::Unchecked, false, true},
        {"checked where grayed is allowed", true, 1, Qt::Checked, false, true},
    };
    // Example: setting 2 on a box that is not tristate grays it and makes it tristate, so clearing
    // then gives 2 rather than 0. Gray is empty either way, and unchecked counts as empty only
    // while the box is not tristate.
    for (const auto &c : cases) {
        TAFCheckBox box;
        box.setTristate(c.tristate);
        box.SetAFValue(Variant(c.value));
        EXPECT_EQ(box.checkState(), c.state) << c.name;
        // The value comes back typed as a small integer, so a plain int Variant would not compare
        // equal.
        EXPECT_EQ(box.GetAFValue(), Variant::fromInteger(c.value, varSmallint)) << c.name;
        EXPECT_EQ(box.AFIsEmpty(), c.empty) << c.name;
        EXPECT_EQ(box.isTristate(), c.tristateAfter) << c.name;
        box.AFClear();
        EXPECT_EQ(box.GetAFValue().toInt(), c.tristateAfter ? 2 : 0) << c.name;
        EXPECT_TRUE(box.AFIsEmpty()) << c.name;
    }
}

TEST(AFCheckBoxTest, AValueThatIsNoStateIsRefused)
{
    TAFCheckBox box;
    box.SetAFValue(Variant(1));
    // A 3 throws Error and a non-number throws VariantError, and neither changes the earlier
    // checked state.
    EXPECT_THROW(box.SetAFValue(Variant(3)), Error);
    EXPECT_THROW(box.SetAFValue(Variant("x")), VariantError);
    EXPECT_EQ(box.checkState(), Qt::Checked);
}

// --- radio button ---

TEST(AFRadioButttonTest, UnchecksEvenAmongExclusiveSiblings)
{
    QWidget form;
    auto *first = new TAFRadioButtton(QStringLiteral("x"), &form);
    auto *second = new TAFRadioButtton(QStringLiteral("y"), &form);
    EXPECT_EQ(first->GetAFFlags(), TAFFlags());
    const struct {
        const char *name;
        Variant set;
        bool checked;
    } cases[] = {
        {"checked", Variant(true), true},
        {"unchecked", Variant(false), false},
        {"checked by text", Variant("True"), true},
    };
    for (const auto &c : cases) {
        // Setting false unchecks the button even though it is auto-exclusive with its sibling, and
        // autoExclusive stays on afterwards.
        first->SetAFValue(c.set);
        EXPECT_EQ(first->isChecked(), c.checked) << c.name;
        EXPECT_EQ(first->GetAFValue(), Variant(c.checked)) << c.name;
        EXPECT_EQ(first->AFIsEmpty(), !c.checked) << c.name;
        EXPECT_TRUE(first->autoExclusive()) << c.name;
    }
    first->AFClear();
    EXPECT_FALSE(first->isChecked());
    second->setChecked(true);
    first->SetAFValue(Variant(true));
    EXPECT_FALSE(second->isChecked()); // still exclusive
}

// --- combo box ---

TEST(AFComboBoxTest, DropDownListAgainstEditable)
{
    const struct {
        const char *name;
        bool editable;
        Variant set;
        int index;
        Variant value;
        bool empty;
    } cases[] = {
        {"list: an index", false, Variant(1), 1, Variant(1), false},
        {"list: no index", false, Variant(-1), -1, Variant(-1), true},
        {"list: past the items", false, Variant(9), -1, Variant(-1), true},
        {"editable: an item's text", true, Variant(QStringLiteral("y")), 1, Variant(QStringLiteral("y")), false},
        {"editable: a text that is no item", true, Variant(QStringLiteral("free")), -1, Variant(QStringLiteral("free")),
         true},
        {"editable: letter case differs", true, Variant(QStringLiteral("Y")), -1, Variant(QStringLiteral("Y")), true},
    };
    // Not editable, the value is the index, -1 for none or past the end; editable, the value is
    // the text, empty unless it matches an item exactly, letter case included. AFClear then gives
    // -1 or the empty text.
    for (const auto &c : cases) {
        TAFComboBox box;
        box.setEditable(c.editable);
        box.addItems({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
        box.SetAFValue(c.set);
        EXPECT_EQ(box.currentIndex(), c.index) << c.name;
        EXPECT_EQ(box.GetAFValue(), c.value) << c.name;
        EXPECT_EQ(box.AFIsEmpty(), c.empty) << c.name;
        box.AFClear();
        EXPECT_EQ(box.currentIndex(), -1) << c.name;
        EXPECT_TRUE(box.AFIsEmpty()) << c.name;
        EXPECT_EQ(box.GetAFValue(), c.editable ? Variant(QString()) : Variant(-1)) << c.name;
    }
}

TEST(AFComboBoxTest, ATypedTextThatIsNoItemIsEmptyAlthoughItIsTheValue)
{
    TAFComboBox box;
    box.setEditable(true);
    box.addItems({QStringLiteral("x"), QStringLiteral("y")});
    box.setCurrentIndex(1);
    box.lineEdit()->clear();
    // Typing yz into the cleared edit leaves the index on y, yet the value is the typed text,
    // which matches no item and so reads as empty.
    QTest::keyClicks(box.lineEdit(), QStringLiteral("yz"));
    EXPECT_EQ(box.currentIndex(), 1); // Qt keeps the index while the user types
    EXPECT_EQ(box.GetAFValue(), Variant(QStringLiteral("yz")));
    EXPECT_TRUE(box.AFIsEmpty());
}

TEST(AFComboBoxTest, AssignReplacesTheItemsAndChoosesNothing)
{
    TAFComboBox source;
    source.addItems({QStringLiteral("x"), QStringLiteral("y")});
    TAFComboBox target;
    EXPECT_EQ(target.GetAFFlags(), TAFFlags());
    target.addItems({QStringLiteral("old")});
    // Assigning twice leaves two items, not four, and nothing chosen.
    for (int twice = 0; twice < 2; ++twice)
        target.AFAssign(&source);
    ASSERT_EQ(target.count(), 2);
    EXPECT_EQ(target.itemText(1), QStringLiteral("y"));
    EXPECT_EQ(target.currentIndex(), -1);
}

} // namespace
