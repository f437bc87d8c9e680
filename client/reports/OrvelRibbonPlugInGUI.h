#pragma once

// Places plug-in actions on the ribbon by their GUI path: level 1 is the
// tab, level 2 the group, deeper levels are sub-menus of the group's
// launcher menu. Captions match with SameFarsiText.

#include "reports/OrvelPlug.h"
#include "ribbon/Ribbon.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace harkel {

// The launcher of a group whose plug-ins lie deeper than the group: it pops
// up the group's menu.
class TRibbonDialogAction : public QAction {
    Q_OBJECT
public:
    explicit TRibbonDialogAction(TRibbonGroup *AOwner);

    void Add(TPlugInAction *AnAction);
    int MenuInsertIndex(QMenu *Menu, double Order) const;
    void PopupAtGroup();

    QMenu *PopupMenu() const { return FPopupMenu.get(); }
    bool ShowSubMenuAtFirst = false;

private:
    TRibbonGroup *FGroup;
    std::unique_ptr<QMenu> FPopupMenu;
};

class TRibbonPlugInGUI : public TCustomPlugInGUI {
    Q_OBJECT
public:
    explicit TRibbonPlugInGUI(QObject *AOwner = nullptr);

    void PresentPlugInAction(TPlugInAction *Action) override;
    void SetGUIPath(const QString &Path) override;
    // Moves the presenter from its old host to the new one.
    void SetPlug(TPlug *Value) override;

    // Where, among the group's items, a plug-in of this order goes.
    int ActionInsertIndex(TRibbonGroup *Group, double Order) const;

    QPointer<TRibbon> Ribbon;
    bool ShowPreDefinedAtFirst = true;
    bool ShowSubMenuAtFirst = false;
};

} // namespace harkel
