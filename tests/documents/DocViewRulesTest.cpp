// The document page's rules without widgets: which action is enabled for
// the granted items, the current document, its state and the category;
// how the id edits read a SerialID; where the attachment viewer goes.

#include "documents/DocViewRules.h"

#include <gtest/gtest.h>

using namespace harkel;

namespace {

// Short names for the three categories that the loops and case tables below go through.
constexpr auto New = TDocCategory::dcNew;
constexpr auto Temp = TDocCategory::dcTemp;
constexpr auto Archive = TDocCategory::dcArchive;

// Set stores item names upper-cased, so names that differ only in case end up as a single grant,
// as the first test shows.
TItemPermissions Granted(const QStringList &items)
{
    TItemPermissions p;
    for (const QString &item : items)
        p.Set(item, true);
    return p;
}

// Grants every item that DocViewItem::GrantedItems lists, so a test that starts from All sees only
// the effect of form, document state and category.
TItemPermissions All()
{
    return Granted(DocViewItem::GrantedItems());
}

// A current id of -1 means the page has no document, and FormSet follows from it, so State(-1,
// ...) models a page without a form. NewTab is true only for the New category. The helper leaves
// DocWhole untouched, so a test that needs it sets it afterwards.
TDocViewState State(qint64 current, TDocCategory category, TDocState docState = TDocState::dsNormal)
{
    TDocViewState s;
    s.FormSet = current != -1;
    s.CurrentSerialID = current;
    s.Category = category;
    s.NewTab = category == New;
    s.DocState = docState;
    return s;
}

// Set returns true only when the stored value changes. The first grant returns true. The same name
// in other case returns false because the upper-cased key is already true. Clearing it returns
// true, and clearing it again returns false. Get ignores case as well.
TEST(DocViewRulesTest, PermissionsAreUpperCasedWithoutDuplicates)
{
    TItemPermissions p;
    EXPECT_TRUE(p.Set(QStringLiteral("TempSave"), true));
    EXPECT_FALSE(p.Set(QStringLiteral("TEMPSAVE"), true));
    EXPECT_EQ(p.Items(), QStringList{QStringLiteral("TEMPSAVE")});
    EXPECT_TRUE(p.Get(QStringLiteral("tempsave")));
    EXPECT_TRUE(p.Set(QStringLiteral("tempSave"), false));
    EXPECT_FALSE(p.Get(QStringLiteral("TempSave")));
    EXPECT_FALSE(p.Set(QStringLiteral("TempSave"), false));
}

TEST(DocViewRulesTest, WithoutAFormEveryActionIsDisabledWhateverIsGranted)
{
    for (TDocCategory category : {New, Temp, Archive}) {
        // Current -1 means no form, so every action must be off even though everything is granted.
        // New is optional, and value_or(false) accepts either an unset value or false.
        const TDocViewActionStates s = ActionStates(All(), State(-1, category));
        for (bool enabled : {s.Clone, s.Delete, s.Export, s.Import, s.Print, s.Revoke, s.Attach, s.Search, s.TempSave,
                             s.Save, s.Navigation})
            EXPECT_FALSE(enabled);
        EXPECT_EQ(s.New.value_or(false), false);
    }
}

// Each row gives an item, the current id, the category, the document state, whether that one item
// is granted, and the expected result. NewDoc is on even with no document, while Revoke and
// AttachPrint are not. Navigation is on without a grant. AttachChange is on only in Temp. Attach
// and Print stay on for a revoked document, and an unknown name is off.
TEST(DocViewRulesTest, TheEnableRuleOfEachItem)
{
    struct Case {
        const char *item;
        qint64 current;
        TDocCategory category;
        TDocState state;
        bool granted;
        bool enabled;
    };
    const auto normal = TDocState::dsNormal;
    const auto readOnly = TDocState::dsReadOnly;
    const auto revoked = TDocState::dsRevoked;
    const Case cases[] = {
        {"NewDoc", 0, New, normal, true, true},         {"NewDoc", -1, New, normal, true, true},
        {"NewDoc", 0, New, normal, false, false},       {"TempSave", 5, Temp, normal, true, true},
        {"TempSave", 5, Temp, readOnly, true, false},   {"Save", 5, Temp, revoked, true, false},
        {"Delete", 5, Temp, normal, false, false},      {"Revoke", 7, Archive, revoked, true, false},
        {"Revoke", 7, Archive, normal, true, true},     {"Revoke", -1, Archive, normal, true, false},
        {"Print", 7, Archive, revoked, true, true},     {"Clone", 7, Archive, readOnly, true, true},
        {"Export", 5, Temp, readOnly, true, true},      {"Attach", 5, Temp, revoked, true, true},
        {"AttachSave", 7, Archive, normal, true, true}, {"AttachPrint", -1, Archive, normal, true, false},
        {"AttachChange", 5, Temp, normal, true, true},  {"AttachChange", 7, Archive, normal, true, false},
        {"AttachChange", 0, New, normal, true, false},  {"Import", 0, New, normal, true, true},
        {"Import", 0, New, normal, false, false},       {"Navigation", 5, Temp, readOnly, false, true},
        {"navigation", -1, Temp, normal, true, false},  {"Unknown", 5, Temp, normal, true, false},
    };
    for (const Case &c : cases) {
        const QString item = QString::fromLatin1(c.item);
        // An ungranted row uses an empty permission set, so each row depends only on its own
        // grant.
        const TItemPermissions p = c.granted ? Granted({item}) : TItemPermissions();
        // The name is passed lower-cased while the grant used the original casing, so the lookup
        // must ignore case.
        EXPECT_EQ(IsItemEnabled(p, State(c.current, c.category, c.state), item.toLower()), c.enabled)
            << c.item << " current " << c.current << " granted " << c.granted;
    }
}

// In the New category, TempSave and Save each need NewDoc as well as their own grant. For example,
// {NewDoc, Save} gives TempSave false and Save true, and New then equals TempSave, which is false.
TEST(DocViewRulesTest, InTheNewCategoryTheSavesNeedNewDocAndNewFollowsTempSave)
{
    struct Case {
        QStringList granted;
        bool tempSave;
        bool save;
    };
    const Case cases[] = {
        {{DocViewItem::TempSave, DocViewItem::Save}, false, false},
        {{DocViewItem::NewDoc}, false, false},
        {{DocViewItem::NewDoc, DocViewItem::TempSave}, true, false},
        {{DocViewItem::NewDoc, DocViewItem::Save}, false, true},
        {{DocViewItem::NewDoc, DocViewItem::TempSave, DocViewItem::Save}, true, true},
    };
    for (const Case &c : cases) {
        const TDocViewActionStates s = ActionStates(Granted(c.granted), State(0, New));
        EXPECT_EQ(s.TempSave, c.tempSave) << c.granted.join(u',').toStdString();
        EXPECT_EQ(s.Save, c.save) << c.granted.join(u',').toStdString();
        ASSERT_TRUE(s.New.has_value());
        // In New, New is always set and mirrors TempSave.
        EXPECT_EQ(*s.New, s.TempSave);
    }
    // Outside New the saves need no NewDoc, and New is left alone.
    const TDocViewActionStates temp = ActionStates(Granted({DocViewItem::TempSave}), State(5, Temp));
    EXPECT_TRUE(temp.TempSave);
    EXPECT_FALSE(temp.New.has_value());
}

TEST(DocViewRulesTest, AReadOnlyOrRevokedDocumentKeepsOnlyTheReadingActions)
{
    for (TDocState state : {TDocState::dsReadOnly, TDocState::dsRevoked}) {
        // Everything is granted on an archived document. Both states turn off the four changing
        // actions, while the reading actions stay on.
        const TDocViewActionStates s = ActionStates(All(), State(7, Archive, state));
        EXPECT_FALSE(s.TempSave);
        EXPECT_FALSE(s.Save);
        EXPECT_FALSE(s.Delete);
        EXPECT_FALSE(s.Revoke);
        EXPECT_TRUE(s.Print);
        EXPECT_TRUE(s.Export);
        EXPECT_TRUE(s.Clone);
        EXPECT_TRUE(s.Attach);
        EXPECT_TRUE(s.Navigation);
    }
}

// A document the form could not take whole: nothing is saved, cloned or
// printed from the form; what works on the stored document stays.
TEST(DocViewRulesTest, ADocumentNotWholeInTheFormKeepsOnlyWhatNeedsNoForm)
{
    for (TDocCategory category : {Temp, Archive}) {
        TDocViewState state = State(7, category);
        // This is set after State() because the helper does not set DocWhole.
        state.DocWhole = false;
        const TDocViewActionStates s = ActionStates(All(), state);
        EXPECT_FALSE(s.TempSave);
        EXPECT_FALSE(s.Save);
        EXPECT_FALSE(s.Clone);
        EXPECT_FALSE(s.Print);
        EXPECT_TRUE(s.Delete);
        EXPECT_TRUE(s.Revoke);
        EXPECT_TRUE(s.Export);
        EXPECT_TRUE(s.Attach);
        EXPECT_TRUE(s.Navigation);
    }
}

// Accepts surrounding spaces and Extended Arabic-Indic or Arabic-Indic digits. A value must fit in
// qint64: 4294967297 is 2^32+1 and must not be cut to 32 bits, and 9223372036854775808 is one past
// the maximum and gives nothing. Letters, empty or blank text, and any sign also give nothing.
TEST(DocViewRulesTest, TheIdEditReadsA64BitSerialIDOrNothing)
{
    struct Case {
        QString text;
        std::optional<qint64> id;
    };
    const Case cases[] = {
        {QStringLiteral("125"), 125},
        {QStringLiteral(" 42 "), 42},
        {QStringLiteral("4294967297"), Q_INT64_C(4294967297)},
        {QStringLiteral("9223372036854775807"), Q_INT64_C(9223372036854775807)},
        {QStringLiteral("\u06F1\u06F2\u06F3"), 123},
        {QStringLiteral("\u0664\u0665"), 45},
        {QString(), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("9223372036854775808"), std::nullopt},
        {QStringLiteral("99999999999999999999999"), std::nullopt},
        {QStringLiteral("12a"), std::nullopt},
        {QStringLiteral("-5"), std::nullopt},
        {QStringLiteral("+5"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReadSerialID(c.text), c.id) << c.text.toStdString();
    // SerialIDText turns -1, meaning no document, into empty text, which is the reverse of
    // ReadSerialID giving nothing for empty text.
    EXPECT_EQ(SerialIDText(-1), QString());
    EXPECT_EQ(SerialIDText(Q_INT64_C(4294967297)), QStringLiteral("4294967297"));
}

TEST(DocViewRulesTest, TheViewerBoundsAreRoundedHalfToEven)
{
    // Expected bounds are given as {Height, Width, Left, Top}, the field order that the remembered
    // bounds below also use.
    struct Case {
        QSize form;
        TViewerBounds expected;
    };
    // 9/10 of 25 is 22.5 -> 22, 25/20 = 1.25 -> 1; 3/4 of 30 is 22.5 -> 22,
    // 30/16 = 1.875 -> 2; 3/4 of 34 is 25.5 -> 26, 40/16 = 2.5 -> 2.
    const Case cases[] = {
        {QSize(30, 25), {22, 22, 2, 1}},
        {QSize(34, 50), {45, 26, 2, 2}},
        {QSize(40, 35), {32, 30, 2, 2}},
        {QSize(1600, 900), {810, 1200, 100, 45}},
    };
    for (const Case &c : cases) {
        // Empty remembered bounds make the bounds come from the form size: Height is 9/10 of its
        // height, Width is 3/4 of its width, Left is width/16 and Top is height/20. Ties round to
        // even. For example, 1600x900 gives 810, 1200, 100 and 45.
        const TViewerBounds b = ViewerBoundsOn({}, c.form);
        EXPECT_EQ(b.Height, c.expected.Height) << c.form.width() << "x" << c.form.height();
        EXPECT_EQ(b.Width, c.expected.Width) << c.form.width() << "x" << c.form.height();
        EXPECT_EQ(b.Left, c.expected.Left) << c.form.width() << "x" << c.form.height();
        EXPECT_EQ(b.Top, c.expected.Top) << c.form.width() << "x" << c.form.height();
    }
    // Remembered bounds stay as they are.
    const TViewerBounds kept{300, 400, 10, 20};
    // Remembered bounds come back unchanged, although this 1000x1000 form would give 900, 750, 62
    // and 50.
    const TViewerBounds b = ViewerBoundsOn(kept, QSize(1000, 1000));
    EXPECT_EQ(b.Height, 300);
    EXPECT_EQ(b.Width, 400);
    EXPECT_EQ(b.Left, 10);
    EXPECT_EQ(b.Top, 20);
}

} // namespace
