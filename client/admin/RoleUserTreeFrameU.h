#pragma once

// The tree of roles and users: a role under its parent role, a user under
// its role. Each node refers to its entry of the list it was built from,
// which must outlive the nodes. A change of the selected node is asked
// first through OnSelectingRole_User, which may refuse it.

#include "records/Permission.h"

#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <functional>

class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace harkel {

class TCurrentRowGuard;

namespace RoleUserTreeText {
inline const QString Loading = QStringLiteral("... در حال بارگذاری");
} // namespace RoleUserTreeText

// (Sender, Role_User: the entry to select or nullptr for none, var Allow).
using TOnSelectingRole_UserEvent = std::function<void(QObject *Sender, TRole_User *Role_User, bool &Allow)>;

class TfrmRoleUserTree : public QWidget {
    Q_OBJECT
public:
    explicit TfrmRoleUserTree(QWidget *Owner = nullptr);

    // Rebuilds the tree from the list, parents before children, after
    // removing the selection. False when the pending messages it lets run
    // (RunPendingMessages) say to stop: the tree is then left as it was.
    bool Load(const TRole_UserList &Role_UserList);
    // One "id=title" line per role node, in the tree's order.
    QStringList GetParentList() const;
    // The nodes whose folded text holds the folded text (SemiSearch, a text
    // that is not empty) or equals it without regard to case, in the tree's order.
    QList<QTreeWidgetItem *> Find(const QString &Text, bool SemiSearch) const;
    // Selects the node (asked first); nullptr removes the selection.
    void SelectNode(QTreeWidgetItem *Node);
    // Selects the first node whose entry has the id, without regard to
    // case. With none, the event is asked about no entry, and when it
    // allows, the selection is removed.
    void SelectID(const QString &ID);
    QString GetSelectedID() const;
    QString GetSelectedText() const;
    TRole_User *GetSelectedRole_User() const;
    // The node's entry; nullptr for none.
    TRole_User *EntryOf(const QTreeWidgetItem *Node) const;
    // Whether the node is one of the tree's now.
    bool HasNode(const QTreeWidgetItem *Node) const;
    // The role's picture.
    QPixmap GetRoleBitmap() const;

    void SetOnSelectingRole_User(TOnSelectingRole_UserEvent Value) { FOnSelectingRole_User = std::move(Value); }
    // Lets pending messages run while the tree is built: false to stop.
    std::function<bool()> RunPendingMessages;

    // Handlers.
    bool tvRoleUserChanging(QTreeWidgetItem *Node);
    void FrameResize();

    QTreeWidget *tvRoleUser;
    QWidget *pnlProgress;
    QProgressBar *pbTree;

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    void AddRole_UserNode(TRole_User *Entry);
    QTreeWidgetItem *FindParentRoleNode(const QString &Parent) const;
    bool LetMessagesRun();

    TOnSelectingRole_UserEvent FOnSelectingRole_User;
    TCurrentRowGuard *FGuard;
    // Set while the selection is removed without asking.
    bool FUnasked = false;
};

} // namespace harkel
