/*
 * Checks how TRibbonPlugInGUI turns each plug-in action's backslash-separated path into ribbon
 * items. The first level picks or appends a tab, the second a group, and a two-level path makes a
 * button in that group. Deeper levels become nested menus under the group's dialog launcher, and
 * their leaves forward trigger and enabled state to the action. The fixture builds the main
 * window's three tabs, so most paths land on tab 1, and its helpers read back button texts, menu
 * texts and launcher menus for comparison. Orders, the form's predefined buttons and tab
 * visibility rules are covered too, and one test saves a right-to-left screenshot.
 */
#include "reports/OrvelRibbonPlugInGUI.h"

#include "Screenshot.h"

#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace harkel;

namespace {

// Turns UTF-8 literals into QString, so Persian captions and paths compare equal to what the
// presenter stores.
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A ribbon with the main window's three tabs and a presenter on it.
class RibbonPresenterTest : public ::testing::Test {
protected:
    // Tabs are added in this order, so the second caption is tab 1, which the tests' paths expect;
    // actions are placed on the ribbon assigned here.
    void SetUp() override
    {
        for (const char *caption : {"اسناد", "گزارش ها", "ابزارها"})
            ribbon.AddTab(new TRibbonPage(U(caption), &ribbon));
        gui.Ribbon = &ribbon;
    }

    // Each action is parented to owner and handed to the presenter at once. Its tool tip gets a "
    // (full)" suffix, which shows that menu leaves carry the tool tip while ribbon buttons carry
    // the plain text.
    TPlugInAction *Action(const QString &caption, const QString &path, double order = 0,
                          TButtonSize size = TButtonSize::bsLarge)
    {
        auto *a = new TPlugInAction(&owner, size, order, QUuid(), caption, path, QString());
        a->setText(caption);
        a->setToolTip(caption + QStringLiteral(" (full)"));
        gui.PresentPlugInAction(a);
        return a;
    }
    // Searches one tab by caption and returns nullptr when the tab or group is missing; Items then
    // gives an empty list and Launcher gives nullptr.
    TRibbonGroup *Group(int tab, const QString &caption)
    {
        TRibbonPage *page = ribbon.Tab(tab);
        for (int i = 0; page && i < page->GroupCount(); ++i) {
            if (page->Group(i)->Caption() == caption)
                return page->Group(i);
        }
        return nullptr;
    }
    static QStringList Items(TRibbonGroup *group)
    {
        QStringList texts;
        for (int i = 0; group && i < group->ItemCount(); ++i)
            texts << group->ItemAction(i)->text();
        return texts;
    }
    // Sub-menu entries are wrapped in brackets, so a sub-menu named x reads "[x]" and one flat
    // list shows both the order and the kind of each entry.
    static QStringList MenuTexts(QMenu *menu)
    {
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << (a->menu() ? QStringLiteral("[") + a->text() + QStringLiteral("]") : a->text());
        return texts;
    }
    // Returns nullptr when there is no group, no dialog action, or a dialog action that is not a
    // TRibbonDialogAction; a group holding only buttons has no launcher.
    static QMenu *Launcher(TRibbonGroup *group)
    {
        auto *launcher = group ? qobject_cast<TRibbonDialogAction *>(group->DialogAction()) : nullptr;
        return launcher ? launcher->PopupMenu() : nullptr;
    }

    // Parent of every action that Action creates, so those actions are deleted with the fixture
    // unless a test deletes one first.
    QObject owner;
    TRibbon ribbon;
    TRibbonPlugInGUI gui;
};

TEST_F(RibbonPresenterTest, TwoLevelsMakeButtonsInAnExistingTab)
{
    Action(QStringLiteral("A"), U("گزارش ها\\مالی"));
    Action(QStringLiteral("B"), U("گزارشها\\مالی"));    // without the blank: the same tab and group
    Action(QStringLiteral("C"), U("گزارش ها\\مالی\\")); // a trailing "\" still makes a button
    EXPECT_EQ(ribbon.TabCount(), 3);
    EXPECT_EQ(ribbon.Tab(1)->GroupCount(), 1);
    EXPECT_EQ(Items(Group(1, U("مالی"))), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(Group(1, U("مالی"))->DialogAction(), nullptr);
}

// Orders 5, 3, 5 come out as three, five, five again: items are sorted by order, and equal orders
// keep their arrival order.
TEST_F(RibbonPresenterTest, OrdersAndPredefinedButtons)
{
    Action(QStringLiteral("five"), U("گزارش ها\\G"), 5);
    Action(QStringLiteral("three"), U("گزارش ها\\G"), 3);
    Action(QStringLiteral("five again"), U("گزارش ها\\G"), 5);
    EXPECT_EQ(Items(Group(1, QStringLiteral("G"))),
              (QStringList{QStringLiteral("three"), QStringLiteral("five"), QStringLiteral("five again")}));

    TRibbonGroup *group = Group(1, QStringLiteral("G"));
    QAction own(QStringLiteral("own"));
    group->InsertItem(0, &own, TRibbonButtonSize::Large); // the form's own button
    // ShowPreDefinedAtFirst is on by default, so the form's button keeps the front and order 1
    // goes right after it.
    Action(QStringLiteral("one"), U("گزارش ها\\G"), 1);
    EXPECT_EQ(Items(group).mid(0, 2), (QStringList{QStringLiteral("own"), QStringLiteral("one")}));
    gui.ShowPreDefinedAtFirst = false;
    // With the flag off, order 0 goes in front of the form's own button.
    Action(QStringLiteral("zero"), U("گزارش ها\\G"), 0);
    EXPECT_EQ(Items(group).first(), QStringLiteral("zero"));
}

TEST_F(RibbonPresenterTest, DeeperPathsGoIntoTheLaunchersMenu)
{
    // Orders 2 and 1 put "other" ahead of "deep" in the shared sub-menu.
    Action(QStringLiteral("deep"), U("گزارش ها\\G\\فصلی"), 2);
    Action(QStringLiteral("other"), U("گزارش ها\\G\\سایر\\فصلی"), 1); // the same menu
    Action(QStringLiteral("top"), U("گزارش ها\\G\\ساير"), 4);         // right under the launcher
    Action(QString(), U("گزارش ها\\G\\خالی\\"));                      // no caption: no leaf
    // Going by the expected lists, the level between G and the leaf on the "other" and "top" lines
    // makes no sub-menu. So "other" joins the season menu and "top" sits directly in the launcher,
    // ahead of the sub-menus.
    QMenu *menu = Launcher(Group(1, QStringLiteral("G")));
    ASSERT_NE(menu, nullptr);
    // Plug-in items before sub-menus by default.
    EXPECT_EQ(MenuTexts(menu), (QStringList{QStringLiteral("top (full)"), U("[فصلی]"), U("[خالی]")}));
    QMenu *season = menu->actions().at(1)->menu();
    EXPECT_EQ(MenuTexts(season), (QStringList{QStringLiteral("other (full)"), QStringLiteral("deep (full)")}));
    EXPECT_EQ(MenuTexts(menu->actions().at(2)->menu()), QStringList{QStringLiteral("[]")}); // the trailing "\" level
    // Paths deeper than two levels add no buttons to the group itself.
    EXPECT_TRUE(Items(Group(1, QStringLiteral("G"))).isEmpty());

    // A leaf runs its action and follows its enabled state.
    int runs = 0;
    TPlugInAction *action = Action(QStringLiteral("run"), U("گزارش ها\\G\\فصلی"), 9);
    QObject::connect(action, &QAction::triggered, [&] { ++runs; });
    // The new leaf is last in the season menu because 9 is the highest order there.
    QAction *leaf = season->actions().last();
    leaf->trigger();
    EXPECT_EQ(runs, 1);
    action->setEnabled(false);
    EXPECT_FALSE(leaf->isEnabled());
    delete action; // a leaf whose action is gone no longer points at it
    Action(QStringLiteral("after"), U("گزارش ها\\G\\فصلی"), 10);
    // Four entries: other, deep, the leaf of the deleted action, and after. The dead leaf stays in
    // the menu.
    EXPECT_EQ(season->actions().size(), 4);
}

TEST_F(RibbonPresenterTest, SubMenusFirstWhenAsked)
{
    // With sub-menus first, [x] and [y] keep their arrival order ahead of the direct leaf,
    // although all three have order 1.
    gui.ShowSubMenuAtFirst = true;
    Action(QStringLiteral("leaf"), U("گزارش ها\\G\\x"), 1);
    Action(QStringLiteral("direct"), U("گزارش ها\\G\\ساير"), 1);
    Action(QStringLiteral("sub"), U("گزارش ها\\G\\y"), 1);
    EXPECT_EQ(MenuTexts(Launcher(Group(1, QStringLiteral("G")))),
              (QStringList{QStringLiteral("[x]"), QStringLiteral("[y]"), QStringLiteral("direct (full)")}));
}

TEST_F(RibbonPresenterTest, UnknownTabsAreAppended)
{
    // A first level that names no existing tab appends a new tab after the three built ones.
    Action(QStringLiteral("new"), U("فروش\\G"));
    ASSERT_EQ(ribbon.TabCount(), 4);
    EXPECT_EQ(ribbon.Tab(3)->Caption(), U("فروش"));
    // A one-level path makes only the tab, with no group.
    Action(QStringLiteral("tab only"), U("تنها"));
    EXPECT_EQ(ribbon.TabCount(), 5);
    EXPECT_EQ(ribbon.Tab(4)->GroupCount(), 0);
    Action(QStringLiteral("no path"), QString()); // no level: nothing happens
    // A lone backslash has no non-empty level either, so the tab count stays at 5.
    Action(QStringLiteral("just a slash"), QStringLiteral("\\"));
    EXPECT_EQ(ribbon.TabCount(), 5);
}

TEST_F(RibbonPresenterTest, HiddenTabsAndRefusedChanges)
{
    // Hiding the selected first tab moves the selection to the next visible tab, and a hidden tab
    // cannot be selected.
    ribbon.SetTabVisible(0, false);
    EXPECT_EQ(ribbon.SelectedTab(), 1);
    EXPECT_FALSE(ribbon.SelectTab(0));
    // The handler gets the new index, the old index and an allow flag; clearing the flag refuses
    // the change and leaves tab 1 selected.
    ribbon.OnTabChange = [](int newIndex, int, bool &allow) { allow = newIndex != 2; };
    EXPECT_FALSE(ribbon.SelectTab(2));
    EXPECT_EQ(ribbon.SelectedTab(), 1);
}

TEST_F(RibbonPresenterTest, Screenshot)
{
    QWidget window;
    // Laid out right to left to match the Persian captions.
    window.setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The fixture owns the ribbon, so the window only borrows it and gives it back at the end.
    ribbon.setParent(&window);
    layout->addWidget(&ribbon);
    layout->addStretch(1);
    ribbon.SetCaption(U("localhost - تارمو فنوا"));

    // Draws a filled rounded square in the given colour and pixel size, inset one pixel, with a
    // darker outline.
    const auto icon = [](QColor color, int size) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setBrush(color);
        p.setPen(color.darker());
        p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), 3, 3);
        return QIcon(pixmap);
    };
    const struct {
        const char *caption;
        const char *path;
        TButtonSize size;
        QColor color;
    } actions[] = {
        {"ترازنامه", "گزارش ها\\مالی", TButtonSize::bsLarge, QColor(0x2f, 0x7d, 0xd1)},
        {"سود و زیان", "گزارش ها\\مالی", TButtonSize::bsLarge, QColor(0x3c, 0xa5, 0x5c)},
        {"دفتر روزنامه", "گزارش ها\\دفاتر", TButtonSize::bsSmall, QColor(0xd1, 0x8b, 0x2f)},
        {"دفتر کل", "گزارش ها\\دفاتر", TButtonSize::bsSmall, QColor(0x9b, 0x59, 0xb6)},
        {"دفتر معین", "گزارش ها\\دفاتر", TButtonSize::bsSmall, QColor(0xc0, 0x39, 0x2b)},
        {"صورت حساب", "گزارش ها\\دفاتر", TButtonSize::bsSmall, QColor(0x16, 0xa0, 0x85)},
        {"گزارش فصلی", "گزارش ها\\دفاتر\\فصلی", TButtonSize::bsSmall, QColor(0x7f, 0x8c, 0x8d)},
    };
    for (const auto &a : actions) {
        TPlugInAction *action = Action(U(a.caption), U(a.path), 0, a.size);
        // Large buttons get 32-pixel icons and small ones 16-pixel icons.
        action->setIcon(icon(a.color, a.size == TButtonSize::bsLarge ? 32 : 16));
    }
    ribbon.SetTabVisible(0, false); // as the main window does: the reports tab in front
    window.resize(900, 170);
    const QString path = test::SaveScreenshot(&window, QStringLiteral("ribbon-plugins"));
    EXPECT_FALSE(path.isEmpty());
    // Detaching the ribbon before window goes out of scope stops Qt from deleting the fixture's
    // ribbon as a child widget, which would destroy a member object twice.
    ribbon.setParent(nullptr);
}

} // namespace
