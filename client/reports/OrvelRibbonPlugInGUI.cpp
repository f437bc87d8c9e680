/*
 * Places plug-in actions on a TRibbon by the levels SetGUIPath produces. The first level names a
 * tab and the second a group, and deeper levels go through the group's TRibbonDialogAction, whose
 * popup menu holds sub-menus and leaf items. Tabs, groups and sub-menus are looked up by caption
 * with SameFarsiText and made when missing, so structure lines and plug-ins with the same path
 * share them. Within a group or menu, items are ordered by each TPlugInAction's Order.
 */
#include "reports/OrvelRibbonPlugInGUI.h"

#include "text/FarsiText.h"

namespace harkel {
namespace {

// The level that deeper paths get as their third, and that menus drop.
const QString kOther = QStringLiteral("ساير");

// The first of count items whose caption matches, or a new one from add().
template <typename At, typename Add>
auto FindOrAdd(int count, At at, const QString &caption, Add add)
{
    // Returns the first match, so among equal captions the earliest wins.
    for (int i = 0; i < count; ++i) {
        if (SameFarsiText(at(i)->Caption(), caption))
            return at(i);
    }
    return add();
}

// The plug-in action behind a menu item, if any.
TPlugInAction *PlugInActionOf(QAction *item)
{
    // Leaves store their plug-in action as QObject* data. Sub-menu entries and leaves whose action
    // has been destroyed give null.
    return qobject_cast<TPlugInAction *>(item->data().value<QObject *>());
}

} // namespace

// ---- dialog action

TRibbonDialogAction::TRibbonDialogAction(TRibbonGroup *AOwner)
    : QAction(AOwner), FGroup(AOwner), FPopupMenu(std::make_unique<QMenu>())
{
    FPopupMenu->setLayoutDirection(Qt::RightToLeft);
    connect(this, &QAction::triggered, this, &TRibbonDialogAction::PopupAtGroup);
}

// A leaf goes before the first plug-in item with a greater Order, so equal orders keep arrival
// order. With ShowSubMenuAtFirst off, the walk also stops at the first entry that is not a plug-in
// leaf, keeping leaves above sub-menus; with it on, such entries are passed over. With orders 1
// and 3 present, a new 2 gets index 1.
int TRibbonDialogAction::MenuInsertIndex(QMenu *Menu, double Order) const
{
    const QList<QAction *> items = Menu->actions();
    for (int i = 0; i < items.size(); ++i) {
        if (TPlugInAction *action = PlugInActionOf(items[i])) {
            if (action->Order > Order)
                return i;
        } else if (!ShowSubMenuAtFirst) {
            return i;
        }
    }
    return int(items.size());
}

void TRibbonDialogAction::Add(TPlugInAction *AnAction)
{
    // The action's raw path is used here: the tab and group levels are dropped, and then a first
    // kOther level if there is one. "T\G\X\Y" gives ["X", "Y"], and a path of one level is kept
    // whole.
    QStringList path = AnAction->GUIPath.split(QLatin1Char('\\'));
    if (path.size() > 1) {
        path.remove(0, 2);
        if (!path.isEmpty() && SameFarsiText(path.first(), kOther))
            path.removeFirst();
    }
    QMenu *menu = FPopupMenu.get();
    for (const QString &level : std::as_const(path)) {
        const QList<QAction *> items = menu->actions();
        QMenu *found = nullptr;
        int at = int(items.size());
        // Looks for a sub-menu with this caption. With ShowSubMenuAtFirst on, reaching a plug-in
        // leaf first stops the search and marks where a new sub-menu goes, above the leaves.
        for (int i = 0; i < items.size(); ++i) {
            if (items[i]->menu() && SameFarsiText(items[i]->text(), level)) {
                found = items[i]->menu();
                break;
            }
            if (ShowSubMenuAtFirst && PlugInActionOf(items[i])) {
                at = i;
                break;
            }
        }
        if (!found) {
            // New sub-menus are parented to the root popup menu, which the unique_ptr deletes.
            found = new QMenu(level, FPopupMenu.get());
            menu->insertMenu(at < items.size() ? items[at] : nullptr, found);
        }
        menu = found;
    }
    // Structure entries have empty text and only build the sub-menus.
    if (AnAction->text().isEmpty())
        return;
    // A leaf of its own, captioned with the full caption, that runs the action.
    auto *leaf = new QAction(AnAction->icon(), AnAction->toolTip(), menu);
    leaf->setData(QVariant::fromValue<QObject *>(AnAction));
    // When the plug-in action is destroyed the leaf drops its data, so PlugInActionOf returns null
    // for it and not a dangling pointer.
    connect(AnAction, &QObject::destroyed, leaf, [leaf] { leaf->setData(QVariant()); });
    // The leaf copies the action's enabled and visible state now and on every change, so a hold
    // that switches the action off also greys the leaf.
    leaf->setEnabled(AnAction->isEnabled());
    leaf->setVisible(AnAction->isVisible());
    connect(AnAction, &QAction::changed, leaf, [leaf, AnAction] {
        leaf->setEnabled(AnAction->isEnabled());
        leaf->setVisible(AnAction->isVisible());
    });
    // Triggering the leaf triggers the plug-in action, which runs through TPlug's slot.
    connect(leaf, &QAction::triggered, AnAction, &QAction::trigger);
    const QList<QAction *> items = menu->actions();
    const int at = MenuInsertIndex(menu, AnAction->Order);
    menu->insertAction(at < items.size() ? items[at] : nullptr, leaf);
}

void TRibbonDialogAction::PopupAtGroup()
{
    const QRect group = FGroup->geometry();
    const QPoint topLeft =
        FGroup->parentWidget() ? FGroup->parentWidget()->mapToGlobal(group.topLeft()) : group.topLeft();
    // The popup opens 10 pixels in from the group's bottom-left corner when right-to-left, and
    // from its bottom-right corner otherwise. The group's geometry is first mapped from its parent
    // to the screen.
    const int x = FGroup->layoutDirection() == Qt::RightToLeft ? topLeft.x() + 10 : topLeft.x() + group.width() - 10;
    const int y = topLeft.y() + group.height() - 10;
    FPopupMenu->popup(QPoint(x, y));
}

// ---- presenter

TRibbonPlugInGUI::TRibbonPlugInGUI(QObject *AOwner) : TCustomPlugInGUI(AOwner)
{
}

// The old host is left before the new one is joined, so the presenter sits in one host's list at a
// time. Setting the same host again leaves it registered once.
void TRibbonPlugInGUI::SetPlug(TPlug *Value)
{
    if (FPlug)
        FPlug->UnRegisterPlugInGUI(this);
    if (Value)
        Value->RegisterPlugInGUI(this);
    FPlug = Value;
}

void TRibbonPlugInGUI::SetGUIPath(const QString &Path)
{
    TCustomPlugInGUI::SetGUIPath(Path);
    // A path of three or more levels gets kOther as its third level unless it is already there:
    // [T, G, X] becomes [T, G, kOther, X].
    if (FGUIPath.size() > 2 && !SameFarsiText(FGUIPath.at(2), kOther))
        FGUIPath.insert(2, kOther);
}

int TRibbonPlugInGUI::ActionInsertIndex(TRibbonGroup *Group, double Order) const
{
    // With ShowPreDefinedAtFirst on, items that are not plug-in actions are passed over, so
    // plug-ins follow them; with it off, a plug-in goes before the first such item. Among plug-ins
    // it goes before the first one with a greater Order.
    for (int i = 0; i < Group->ItemCount(); ++i) {
        auto *action = qobject_cast<TPlugInAction *>(Group->ItemAction(i));
        if (!action) {
            if (!ShowPreDefinedAtFirst)
                return i;
        } else if (action->Order > Order) {
            return i;
        }
    }
    return Group->ItemCount();
}

void TRibbonPlugInGUI::PresentPlugInAction(TPlugInAction *Action)
{
    TCustomPlugInGUI::PresentPlugInAction(Action);
    // An empty path or no ribbon places nothing.
    if (FGUIPath.isEmpty() || !Ribbon)
        return;

    TRibbonPage *tab = FindOrAdd(
        Ribbon->TabCount(), [&](int i) { return Ribbon->Tab(i); }, FGUIPath.at(0),
        [&] {
            auto *page = new TRibbonPage(FGUIPath.at(0), Ribbon);
            Ribbon->AddTab(page);
            return page;
        });
    if (FGUIPath.size() == 1)
        return;

    TRibbonGroup *group = FindOrAdd(
        tab->GroupCount(), [&](int i) { return tab->Group(i); }, FGUIPath.at(1),
        [&] {
            auto *made = new TRibbonGroup(FGUIPath.at(1));
            tab->AddGroup(made);
            return made;
        });

    // With exactly two levels the action becomes a button in the group, sized by its ImageSize.
    // Structure lines, whose text is empty, only create the tab and the group.
    if (FGUIPath.size() == 2) {
        if (!Action->text().isEmpty())
            group->InsertItem(ActionInsertIndex(group, Action->Order), Action,
                              Action->ImageSize == TButtonSize::bsSmall ? TRibbonButtonSize::Small
                                                                        : TRibbonButtonSize::Large);
        return;
    }
    // Each group gets one launcher, made when first needed. It copies ShowSubMenuAtFirst at that
    // moment, so later changes to the presenter's flag do not reach it.
    auto *launcher = qobject_cast<TRibbonDialogAction *>(group->DialogAction());
    if (!launcher) {
        launcher = new TRibbonDialogAction(group);
        launcher->ShowSubMenuAtFirst = ShowSubMenuAtFirst;
        group->SetDialogAction(launcher);
    }
    launcher->Add(Action);
}

} // namespace harkel
