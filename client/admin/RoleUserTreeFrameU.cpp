/*
 * Shows roles and users as a tree and lets the owner veto any change of the current node. Load
 * hides the tree behind a loading panel, clears it and adds one node per entry, under the node
 * whose entry's ID equals the entry's Parent. Each node stores its entry's address, and every
 * later lookup (selection, search, the parent list) walks the nodes and reads that address back
 * through EntryOf. A move of the current node passes through a guard that calls
 * tvRoleUserChanging, which asks the owner's handler unless FUnasked is set. Clearing and forced
 * deselection set FUnasked so that they cannot be refused.
 */
#include "admin/RoleUserTreeFrameU.h"

#include "admin/AccessLevelIcons.h"
#include "admin/LoadingPanel.h"
#include "core/OrvelUtils.h"
#include "text/FarsiText.h"
#include "widgets/BgrColor.h"
#include "widgets/CurrentRowGuard.h"

#include <QLabel>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace harkel {

namespace {

// The item data role under which each node keeps its entry's address as a quintptr.
constexpr int kEntryData = Qt::UserRole;

} // namespace

TfrmRoleUserTree::TfrmRoleUserTree(QWidget *Owner) : QWidget(Owner)
{
    setObjectName(QStringLiteral("frmRoleUserTree"));
    tvRoleUser = new QTreeWidget(this);
    tvRoleUser->setObjectName(QStringLiteral("tvRoleUser"));
    tvRoleUser->setHeaderHidden(true);
    tvRoleUser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvRoleUser->setSelectionMode(QAbstractItemView::SingleSelection);
    {
        QPalette palette = tvRoleUser->palette();
        palette.setColor(QPalette::Base, BgrColor(0x00F9EFE7));
        // The selection stays as visible when the tree loses the focus.
        for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
        tvRoleUser->setPalette(palette);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tvRoleUser);

    // The panel shown while Load builds the tree; the same call supplies pbTree, which Load then
    // advances one step per entry.
    pnlProgress = NewLoadingPanel(this, RoleUserTreeText::Loading, pbTree);

    // Qt has no veto on a selection change: the guard asks first.
    FGuard = GuardCurrentItem(tvRoleUser, [this](const QModelIndex &, const QModelIndex &New) {
        // The new index is turned into its item, nullptr when it names no item, so the handler is
        // asked about an entry or about none.
        return tvRoleUserChanging(tvRoleUser->itemFromIndex(New));
    });
}

// Whether the current node may move: always when FUnasked is set, otherwise whatever the handler
// leaves in allow, which is true when no handler is set.
bool TfrmRoleUserTree::tvRoleUserChanging(QTreeWidgetItem *Node)
{
    if (FUnasked)
        return true;
    bool allow = true;
    if (FOnSelectingRole_User)
        FOnSelectingRole_User(this, EntryOf(Node), allow);
    return allow;
}

// With no RunPendingMessages set this is always true, so a load is never stopped.
bool TfrmRoleUserTree::LetMessagesRun()
{
    return !RunPendingMessages || RunPendingMessages();
}

bool TfrmRoleUserTree::Load(const TRole_UserList &Role_UserList)
{
    // This asks the owner first; if the owner refuses, the node stays current until the unasked
    // clear below removes it.
    SelectNode(nullptr);
    tvRoleUser->hide();
    pnlProgress->show();
    pnlProgress->raise();
    // The panel is placed for the current size before the pending messages run, so it is drawn in
    // the middle.
    FrameResize();
    if (!LetMessagesRun())
        return false;
    {
        // The nodes go without a question: nothing is selected any more,
        // or the owner refused to let go of it and sees it rebuilt.
        const QScopedValueRollback unasked(FUnasked, true);
        tvRoleUser->clear();
    }
    // One step per list item, null ones included: a list of 40 gives the range 0 to 40, and the
    // bar ends at 40.
    pbTree->setRange(0, int(Role_UserList.size()));
    pbTree->setValue(0);
    int done = 0;
    for (const auto &entry : Role_UserList) {
        if (entry)
            AddRole_UserNode(entry.get());
        pbTree->setValue(++done);
    }
    tvRoleUser->expandAll();
    tvRoleUser->show();
    pnlProgress->hide();
    return LetMessagesRun();
}

void TfrmRoleUserTree::AddRole_UserNode(TRole_User *Entry)
{
    // The parent's node must already exist, which holds when parents come first in the list; an
    // empty Parent, or one with no node yet, puts the entry at the top level.
    QTreeWidgetItem *parent = FindParentRoleNode(Entry->Parent);
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvRoleUser);
    node->setText(0, Entry->Title_Name);
    // Only the address is kept, so the list must outlive the nodes.
    node->setData(0, kEntryData, QVariant::fromValue(quintptr(Entry)));
    if (Entry->IsRole)
        node->setIcon(0, RoleIcon());
}

QTreeWidgetItem *TfrmRoleUserTree::FindParentRoleNode(const QString &Parent) const
{
    if (Parent.isEmpty())
        return nullptr;
    // A walk over every node for each entry, compared case-sensitively, so building n entries
    // takes on the order of n² steps.
    for (QTreeWidgetItemIterator it(tvRoleUser); *it; ++it) {
        const TRole_User *entry = EntryOf(*it);
        if (entry && entry->ID == Parent)
            return *it;
    }
    return nullptr;
}

TRole_User *TfrmRoleUserTree::EntryOf(const QTreeWidgetItem *Node) const
{
    // A node with no stored data reads back as 0, that is nullptr.
    return Node ? reinterpret_cast<TRole_User *>(Node->data(0, kEntryData).value<quintptr>()) : nullptr;
}

bool TfrmRoleUserTree::HasNode(const QTreeWidgetItem *Node) const
{
    // Only addresses are compared and none is followed, so a pointer to a node removed by a
    // rebuild gives false; a null Node also gives false.
    for (QTreeWidgetItemIterator it(tvRoleUser); Node && *it; ++it) {
        if (*it == Node)
            return true;
    }
    return false;
}

QStringList TfrmRoleUserTree::GetParentList() const
{
    QStringList lines;
    for (QTreeWidgetItemIterator it(tvRoleUser); *it; ++it) {
        const TRole_User *entry = EntryOf(*it);
        if (entry && entry->IsRole)
            lines << QStringLiteral("%1=%2").arg(entry->ID, entry->Title_Name);
    }
    return lines;
}

QList<QTreeWidgetItem *> TfrmRoleUserTree::Find(const QString &Text, bool SemiSearch) const
{
    QList<QTreeWidgetItem *> found;
    // Both sides are folded with NormalizeFarsi; an empty search text can match only by equality,
    // which takes an empty node text.
    const QString s = NormalizeFarsi(Text);
    for (QTreeWidgetItemIterator it(tvRoleUser); *it; ++it) {
        const QString t = NormalizeFarsi((*it)->text(0));
        if ((SemiSearch && !s.isEmpty() && t.contains(s)) || SameText(s, t))
            found << *it;
    }
    return found;
}

void TfrmRoleUserTree::SelectNode(QTreeWidgetItem *Node)
{
    if (Node) {
        // The guard may refuse the move, and the node is scrolled into view either way.
        tvRoleUser->setCurrentItem(Node);
        tvRoleUser->scrollToItem(Node);
    } else {
        tvRoleUser->setCurrentItem(nullptr);
    }
}

void TfrmRoleUserTree::SelectID(const QString &ID)
{
    if (!ID.isEmpty()) {
        for (QTreeWidgetItemIterator it(tvRoleUser); *it; ++it) {
            const TRole_User *entry = EntryOf(*it);
            if (entry && SameText(entry->ID, ID)) {
                SelectNode(*it);
                return;
            }
        }
    }
    // With no handler set, a missing or empty ID leaves the selection as it is.
    if (!FOnSelectingRole_User)
        return;
    bool allow = true;
    // Asked once here, so the clear below runs with FUnasked set and the guard does not ask a
    // second time.
    FOnSelectingRole_User(this, nullptr, allow);
    if (allow) {
        const QScopedValueRollback unasked(FUnasked, true);
        tvRoleUser->setCurrentItem(nullptr);
    }
}

QString TfrmRoleUserTree::GetSelectedID() const
{
    const TRole_User *entry = GetSelectedRole_User();
    return entry ? entry->ID : QString();
}

QString TfrmRoleUserTree::GetSelectedText() const
{
    const QTreeWidgetItem *node = tvRoleUser->currentItem();
    return node ? node->text(0) : QString();
}

TRole_User *TfrmRoleUserTree::GetSelectedRole_User() const
{
    return EntryOf(tvRoleUser->currentItem());
}

QPixmap TfrmRoleUserTree::GetRoleBitmap() const
{
    return RoleIcon().pixmap(16, 16);
}

void TfrmRoleUserTree::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    FrameResize();
}

void TfrmRoleUserTree::FrameResize()
{
    // The layout direction is applied again on every resize before the panel is placed.
    SetRightToLeftLayout(tvRoleUser);
    // The loading panel centred, a quarter of the free height from the top.
    pnlProgress->move((width() - pnlProgress->width()) / 2, (height() - pnlProgress->height()) / 4);
}

} // namespace harkel
