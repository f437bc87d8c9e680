/*
 * The user-management tool page: a role-and-user tree with add, delete and refresh buttons and a
 * search list above it, and the access-level editor with apply and change-password buttons below.
 * Every server call goes through FGateway, the program's own gateway when none is given. A change
 * of the tree's selection runs SelectingRole_User, which may ask whether to lose unsaved changes
 * and loads the entry's access level, refusing the move when either step fails. Add, delete,
 * refresh, and an apply that alters the tree all end in ReloadAndSelect, which reads a fresh list,
 * rebuilds the tree and selects again by ID. Each click handler runs inside RunGuarded.
 */
#include "admin/UserManagementFrameU.h"

#include "admin/AccessLevelFrameU.h"
#include "admin/AddRole_UserU.h"
#include "admin/AdminGateways.h"
#include "admin/ChangePasswordU.h"
#include "admin/RoleUserTreeFrameU.h"
#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "core/dmMain.h"
#include "text/FarsiText.h"
#include "widgets/WaitCursor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace harkel {

namespace {

const QString kCRLF = QStringLiteral("\r\n");
const QString kRightItem = QStringLiteral("UserManagement");
const QString kRightAction = QStringLiteral("Main");
// The longest search text the edit box accepts.
constexpr int kSearchLength = 100;
constexpr int kResultHeight = 20;
// Search result data: the tree node's address, and whether that node's entry is a role.
constexpr int kResultNode = Qt::UserRole;
constexpr int kResultIsRole = Qt::UserRole + 1;

// Draws a search result: the role's picture at the right for a role, and
// the text right-aligned 20 pixels in from the right edge.
class TSearchResultPainter : public QStyledItemDelegate {
public:
    // Only a reference to the picture is kept, so the pixmap must outlive the delegate; the page
    // passes its own FRoleBitmap member.
    TSearchResultPainter(const QPixmap &RoleBitmap, QObject *Parent)
        : QStyledItemDelegate(Parent), FRoleBitmap(RoleBitmap)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        // The picture is centred in the 20-pixel strip at the right and drawn 2 pixels below the
        // row's top: a 16-pixel-wide picture starts 18 pixels left of rect.right().
        if (index.data(kResultIsRole).toBool())
            painter->drawPixmap(option.rect.right() - 20 + (20 - FRoleBitmap.width()) / 2, option.rect.top() + 2,
                                FRoleBitmap);
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // Two pixels of margin on the left, and the 20-pixel strip for the picture kept free on
        // the right.
        const QRect text = option.rect.adjusted(2, 0, -20, 0);
        // At the right whatever the painter's direction: a right-to-left
        // painter mirrors a plain AlignRight.
        painter->drawText(text, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Every row is 20 pixels high, which agrees with the uniform item sizes the list is told
        // to assume.
        return {QStyledItemDelegate::sizeHint(option, index).width(), kResultHeight};
    }

private:
    const QPixmap &FRoleBitmap;
};

QToolButton *BarButton(const QString &Name, const QString &Hint, QStyle::StandardPixmap Icon, QWidget *Parent)
{
    auto *button = new QToolButton(Parent);
    button->setObjectName(Name);
    button->setToolTip(Hint);
    // The icon comes from the parent's style, so Parent must not be null.
    button->setIcon(Parent->style()->standardIcon(Icon));
    button->setAutoRaise(true);
    return button;
}

// A bar of buttons from the right edge: the first 10 pixels in, each next
// one 5 pixels to the left of the one before.
QWidget *ButtonBar(const QString &Name, std::initializer_list<QToolButton *> Buttons, QWidget *Parent)
{
    auto *bar = new QWidget(Parent);
    bar->setObjectName(Name);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 2, 10, 2);
    layout->setSpacing(5);
    for (QToolButton *button : Buttons) {
        // Buttons made with another parent are moved onto the bar.
        button->setParent(bar);
        layout->addWidget(button);
    }
    layout->addStretch();
    return bar;
}

} // namespace

bool IsAdministratorName(const QString &Name)
{
    return SameFarsiText(Name, UserManagementText::Administrator);
}

// FRole_UserList starts out empty, so the page owns a list before the first load.
TfrmUserManagement::TfrmUserManagement(QWidget *Owner, IUserGateway *Gateway)
    : TfrmTool(Owner), FGateway(Gateway ? Gateway : &ProgramGateway()),
      FRole_UserList(std::make_unique<TRole_UserList>())
{
    setObjectName(QStringLiteral("frmUserManagement"));

    // Above: the tree with its buttons, and the search.
    auto *upper = new QWidget(this);
    frmRoleUserTree1 = new TfrmRoleUserTree(upper);
    frmRoleUserTree1->setObjectName(QStringLiteral("frmRoleUserTree1"));
    // The tree's build pauses through the page's own RunPendingMessages and stops when that
    // returns false.
    frmRoleUserTree1->RunPendingMessages = [this] { return RunPendingMessages(); };
    btnAdd = BarButton(QStringLiteral("btnAdd"), UserManagementText::Add, QStyle::SP_FileDialogNewFolder, this);
    btnDelete = BarButton(QStringLiteral("btnDelete"), UserManagementText::Delete, QStyle::SP_TrashIcon, this);
    btnRefresh = BarButton(QStringLiteral("btnRefresh"), UserManagementText::Refresh, QStyle::SP_BrowserReload, this);
    auto *treeColumn = new QVBoxLayout;
    treeColumn->setContentsMargins(0, 0, 0, 0);
    treeColumn->addWidget(frmRoleUserTree1, 1);
    treeColumn->addWidget(ButtonBar(QStringLiteral("pnlTreeBar"), {btnAdd, btnDelete, btnRefresh}, upper));

    pnlSearch = new QGroupBox(UserManagementText::Search, upper);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    edtSearch = new QLineEdit(pnlSearch);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setMaxLength(kSearchLength);
    btnSearch = new QToolButton(pnlSearch);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setText(UserManagementText::Search);
    btnSearch->setToolButtonStyle(Qt::ToolButtonTextOnly);
    chSemiSearch = new QCheckBox(UserManagementText::SemiSearch, pnlSearch);
    chSemiSearch->setObjectName(QStringLiteral("chSemiSearch"));
    chSemiSearch->setChecked(true);
    lbSearchResult = new QListWidget(pnlSearch);
    lbSearchResult->setObjectName(QStringLiteral("lbSearchResult"));
    // The picture is copied into a member before the delegate is made, because the delegate keeps
    // only a reference to it.
    FRoleBitmap = frmRoleUserTree1->GetRoleBitmap();
    lbSearchResult->setItemDelegate(new TSearchResultPainter(FRoleBitmap, lbSearchResult));
    lbSearchResult->setUniformItemSizes(true);
    auto *searchLayout = new QGridLayout(pnlSearch);
    searchLayout->addWidget(new QLabel(UserManagementText::SearchCaption, pnlSearch), 0, 0);
    searchLayout->addWidget(edtSearch, 0, 1);
    searchLayout->addWidget(btnSearch, 0, 2);
    searchLayout->addWidget(chSemiSearch, 1, 1, 1, 2);
    searchLayout->addWidget(new QLabel(UserManagementText::SearchResult, pnlSearch), 2, 0, 1, 3);
    searchLayout->addWidget(lbSearchResult, 3, 0, 1, 3);
    searchLayout->setRowStretch(3, 1);
    auto *upperLayout = new QHBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addLayout(treeColumn, 3);
    upperLayout->addWidget(pnlSearch, 2);

    // Below: the access levels and their buttons.
    auto *lower = new QWidget(this);
    frmAccessLevel1 = new TfrmAccessLevel(lower);
    frmAccessLevel1->setObjectName(QStringLiteral("frmAccessLevel1"));
    btnApply = BarButton(QStringLiteral("btnApply"), UserManagementText::Apply, QStyle::SP_DialogApplyButton, this);
    btnChangePassword = BarButton(QStringLiteral("btnChangePassword"), UserManagementText::ChangePassword,
                                  QStyle::SP_DialogResetButton, this);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(frmAccessLevel1, 1);
    lowerLayout->addWidget(ButtonBar(QStringLiteral("pnlApplyBar"), {btnApply, btnChangePassword}, lower));

    auto *halves = new QSplitter(Qt::Vertical, this);
    halves->setObjectName(QStringLiteral("splHalves"));
    halves->addWidget(upper);
    halves->addWidget(lower);
    // The upper and lower halves share extra height in the ratio 2:3.
    halves->setStretchFactor(0, 2);
    halves->setStretchFactor(1, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(halves);

    // Turns a click method into a slot that runs it inside RunGuarded; the slot ignores
    // RunGuarded's result.
    const auto handle = [this](void (TfrmUserManagement::*Click)()) {
        return [this, Click] { RunGuarded([this, Click] { (this->*Click)(); }); };
    };
    connect(btnSearch, &QToolButton::clicked, this, handle(&TfrmUserManagement::btnSearchClick));
    connect(edtSearch, &QLineEdit::returnPressed, this, handle(&TfrmUserManagement::btnSearchClick));
    connect(btnAdd, &QToolButton::clicked, this, handle(&TfrmUserManagement::btnAddClick));
    connect(btnDelete, &QToolButton::clicked, this, handle(&TfrmUserManagement::btnDeleteClick));
    connect(btnRefresh, &QToolButton::clicked, this, handle(&TfrmUserManagement::btnRefreshClick));
    connect(btnApply, &QToolButton::clicked, this, handle(&TfrmUserManagement::btnApplyClick));
    connect(btnChangePassword, &QToolButton::clicked, this, handle(&TfrmUserManagement::btnChangePasswordClick));
    connect(lbSearchResult, &QListWidget::itemClicked, this, [this](QListWidgetItem *Item) {
        // When the click fails inside RunGuarded, the list loses its current item.
        if (!RunGuarded([&] { lbSearchResultClick(Item); }))
            lbSearchResult->setCurrentItem(nullptr);
    });

    frmRoleUserTree1->SetOnSelectingRole_User([this](QObject *Sender, TRole_User *Role_User, bool &Allow) {
        // A selection the page cannot load stays where it was.
        if (!RunGuarded([&] { SelectingRole_User(Sender, Role_User, Allow); }))
            Allow = false;
    });
    // The newest page gets the roles and users the dialog adds; a page that
    // is gone gets nothing.
    if (frmAddRole_User)
        frmAddRole_User->SetOnAddRole_User(
            this, [this](QObject *Sender, bool IsRole, const QString &ID, const QString &Name_Title) {
                // A role or user that was added is shown by rebuilding the tree and selecting its
                // ID.
                RunGuarded([&] { AddRole_UserDone(Sender, IsRole, ID, Name_Title); });
            });
    // Nothing is selected yet, so every button starts disabled.
    DisableButtons();
}

TfrmUserManagement::~TfrmUserManagement() = default;

// ---- showing and closing

void TfrmUserManagement::ShowOn(QWidget *AWinControl)
{
    TfrmTool::ShowOn(AWinControl);
    // When the pending messages say to stop, nothing is connected or loaded.
    if (!RunPendingMessages())
        return;
    // The editor asks for a parent role's permissions through the gateway, and the error text is
    // shown when one comes back.
    frmAccessLevel1->SetOnNeedParentPermission(
        [this](QObject *Sender, const QString &ParentID, TPermissionAry &ParentPermissions) {
            NeedParentPermission(Sender, ParentID, ParentPermissions);
        });
    WaitCursor wait;
    // The result is not checked here; a failed read has already shown its error.
    LoadRole_UserList(wait);
    if (!IsOpen())
        return;
    TAccessLevelElementAry actions, items;
    QStringList parents, codeTypeIDs, codeTypeLens, codeTypeTitles;
    QString errorMessage;
    // Without an answer the grids have no rows and the rules no code types.
    FGateway->GetAccessLevelStruct(actions, items, parents, codeTypeIDs, codeTypeLens, codeTypeTitles, errorMessage);
    // Read-only until a node is selected and loaded.
    frmAccessLevel1->SetReadonly(true);
    // The parent list is taken from the tree that was just built.
    frmAccessLevel1->Init(actions, items, frmRoleUserTree1->GetParentList(), codeTypeIDs, codeTypeLens, codeTypeTitles);
    frmRoleUserTree1->SelectNode(nullptr);
    DisableButtons();
}

void TfrmUserManagement::Close(bool &Allow)
{
    // Allow is first set by the base; with unsaved changes in the editor, the user's answer then
    // replaces it.
    TfrmTool::Close(Allow);
    if (frmAccessLevel1->IsChanged())
        Allow = AskToLoseChanges(UserManagementText::AskLoseChanges);
}

// ---- the list and the selection

bool TfrmUserManagement::LoadRole_UserList(WaitCursor &Wait)
{
    // Read into a list of its own: the tree's nodes refer to the one before
    // until the tree is rebuilt.
    auto list = std::make_unique<TRole_UserList>();
    QString errorMessage;
    // The wait cursor is restored before each error box, so the message is not shown under it.
    if (!FGateway->GetRole_UserList(*list, errorMessage)) {
        Wait.Restore();
        ErrorBox(errorMessage);
        return false;
    }
    // SortByParent gives 0 for a list in order, 1 for a bad parent, and any other value for a
    // parent cycle; only 0 goes on.
    switch (list->SortByParent()) {
    case 0:
        break;
    case 1:
        Wait.Restore();
        ErrorBox(UserManagementText::BadParent);
        return false;
    default:
        Wait.Restore();
        ErrorBox(UserManagementText::ParentCycle);
        return false;
    }
    // When the build is stopped, the kept list is not replaced.
    if (!frmRoleUserTree1->Load(*list))
        return false;
    // The old list is freed only now, after the tree has been rebuilt from the new one.
    FRole_UserList = std::move(list);
    // The results point to nodes of the old tree, so they are emptied.
    lbSearchResult->clear();
    return true;
}

void TfrmUserManagement::SelectingRole_User(QObject *Sender, TRole_User *Role_User, bool &Allow)
{
    Q_UNUSED(Sender);
    // Allow arrives true from the tree; unsaved changes make it the user's answer.
    if (frmAccessLevel1->IsChanged())
        Allow = AskToLoseChanges(UserManagementText::AskLoseChanges);
    if (!Allow)
        return;
    if (Role_User) {
        // The entry's ID text is read as a QUuid; a load that fails keeps the tree's selection
        // where it was.
        if (!LoadAccessLevel(Role_User->IsRole, QUuid::fromString(Role_User->ID)))
            Allow = false;
        return;
    }
    // With no entry selected, the editor is emptied, made read-only and its buttons are disabled.
    frmAccessLevel1->Clear();
    frmAccessLevel1->SetReadonly(true);
    DisableButtons();
}

bool TfrmUserManagement::LoadAccessLevel(bool IsRole, const QUuid &ID)
{
    QString name, description, version, parent, errorMessage;
    bool active = false;
    TPermissionAry permissions;
    TAuthorizedCodeAry rules;
    if (!FGateway->GetAccessLevelInfo(IsRole, ID, name, description, version, parent, active, permissions, rules,
                                      errorMessage)) {
        ErrorBox(errorMessage);
        return false;
    }
    if (IsRole)
        frmAccessLevel1->LoadRole(ID, name, parent, permissions, description, version, active);
    else
        frmAccessLevel1->LoadUser(ID, name, parent, permissions, active, description, rules, version);
    // A role's Active is its read-only flag; the administrator is never edited here.
    const bool readonly = IsRole ? active : IsAdministratorName(name);
    frmAccessLevel1->SetReadonly(readonly);
    // For example, a user other than the administrator gets change password, apply and delete, but
    // not add; a role whose Active is true gets only add.
    SetButtons(IsRole, readonly);
    return true;
}

void TfrmUserManagement::NeedParentPermission(QObject *Sender, const QString &ParentID,
                                              TPermissionAry &ParentPermissions)
{
    Q_UNUSED(Sender);
    // A role at the top has no parent: the empty GUID asks for the base values.
    QString errorMessage;
    // The gateway's result is ignored; an error is shown only when errorMessage has text.
    FGateway->GetRolePermissions(QUuid::fromString(ParentID), ParentPermissions, errorMessage);
    if (!errorMessage.isEmpty())
        ErrorBox(errorMessage);
}

void TfrmUserManagement::ReloadAndSelect(const QString &ID)
{
    WaitCursor wait;
    // The reselection asks nothing.
    frmAccessLevel1->SetForceChange(true);
    // The result is ignored, and a closed page stops right after.
    LoadRole_UserList(wait);
    if (!IsOpen())
        return;
    // The editor's parent choices follow the rebuilt tree.
    frmAccessLevel1->FillParentList(frmRoleUserTree1->GetParentList());
    frmRoleUserTree1->SelectID(ID);
    // A tree that was kept (the list did not read) still has its node
    // selected: what it shows is read again.
    if (frmAccessLevel1->ForceChange()) {
        if (const TRole_User *entry = frmRoleUserTree1->GetSelectedRole_User())
            LoadAccessLevel(entry->IsRole, QUuid::fromString(entry->ID));
    }
}

void TfrmUserManagement::SetButtons(bool IsRole, bool Readonly)
{
    // Add is only for a role, which becomes the new entry's parent; the password is only for a
    // user that can be edited.
    btnChangePassword->setEnabled(!IsRole && !Readonly);
    btnApply->setEnabled(!Readonly);
    btnDelete->setEnabled(!Readonly);
    btnAdd->setEnabled(IsRole);
}

void TfrmUserManagement::DisableButtons()
{
    for (QToolButton *button : {btnChangePassword, btnApply, btnDelete, btnAdd})
        button->setEnabled(false);
}

// ---- search

void TfrmUserManagement::btnSearchClick()
{
    // Each search replaces the earlier results.
    lbSearchResult->clear();
    for (QTreeWidgetItem *node : frmRoleUserTree1->Find(edtSearch->text(), chSemiSearch->isChecked())) {
        auto *result = new QListWidgetItem(node->text(0), lbSearchResult);
        // The node's address is stored so that a click can select it; HasNode checks it before
        // use.
        result->setData(kResultNode, QVariant::fromValue(quintptr(node)));
        const TRole_User *entry = frmRoleUserTree1->EntryOf(node);
        result->setData(kResultIsRole, entry && entry->IsRole);
    }
}

void TfrmUserManagement::lbSearchResultClick(QListWidgetItem *Item)
{
    if (!Item)
        return;
    auto *node = reinterpret_cast<QTreeWidgetItem *>(Item->data(kResultNode).value<quintptr>());
    // The results are emptied whenever the tree is rebuilt; a node that is
    // gone all the same is not followed.
    if (!frmRoleUserTree1->HasNode(node))
        return;
    // The ID of the entry the editor shows now, used to go back to it.
    const QString before = GuidText(frmAccessLevel1->SelfID());
    frmRoleUserTree1->SelectNode(node);
    const TRole_User *entry = frmRoleUserTree1->EntryOf(node);
    // Refused or not loaded: the role or user shown before is selected again.
    if (entry && GuidText(frmAccessLevel1->SelfID()) != entry->ID)
        frmRoleUserTree1->SelectID(before);
}

// ---- buttons

bool TfrmUserManagement::CheckRight()
{
    // The right is checked again on each click rather than once when the page opens.
    if (FGateway->GetRight(kRightItem, kRightAction).Enabled)
        return true;
    ErrorBox(UserManagementText::NotAllowed);
    return false;
}

bool TfrmUserManagement::AskToLoseChanges(const QString &Question)
{
    // True only for the Yes answer.
    return Prompter().MessageDlg(Question, TMsgDlgType::mtWarning, mbYesNo) == mrYes;
}

void TfrmUserManagement::ErrorBox(const QString &Text)
{
    Prompter().MessageDlg(Text, TMsgDlgType::mtError, mbOKOnly);
}

void TfrmUserManagement::btnAddClick()
{
    if (!CheckRight())
        return;
    // The selected node's ID as the parent; an empty ID gives a null QUuid.
    const QUuid parent = QUuid::fromString(frmRoleUserTree1->GetSelectedID());
    if (frmAccessLevel1->IsChanged() && !AskToLoseChanges(UserManagementText::AskAddLosingChanges))
        return;
    if (frmAddRole_User)
        frmAddRole_User->Exec(parent, frmRoleUserTree1->GetSelectedText());
}

void TfrmUserManagement::AddRole_UserDone(QObject *Sender, bool IsRole, const QString &ID, const QString &Name_Title)
{
    Q_UNUSED(Sender);
    Q_UNUSED(IsRole);
    Q_UNUSED(Name_Title);
    // A page that has been closed does not reload.
    if (IsOpen())
        ReloadAndSelect(ID);
}

void TfrmUserManagement::btnDeleteClick()
{
    if (!CheckRight())
        return;
    const TRole_User *entry = frmRoleUserTree1->GetSelectedRole_User();
    if (!entry)
        return;
    if (Prompter().MessageDlg(UserManagementText::AskDelete.arg(frmRoleUserTree1->GetSelectedText()),
                              TMsgDlgType::mtWarning, mbYesNo) != mrYes)
        return;
    // The entry goes with the list the reload replaces.
    const QString parent = entry->Parent;
    // Copies are taken because the entry is freed once the reload replaces the list.
    const QString id = entry->ID;
    QString errorMessage;
    const bool deleted =
        entry->IsRole ? FGateway->DeleteRole(id, errorMessage) : FGateway->DeleteUser(id, errorMessage);
    // After a delete, the parent is selected; an empty parent ID instead removes the selection
    // through SelectID.
    if (deleted)
        ReloadAndSelect(parent);
    else
        ErrorBox(errorMessage + kCRLF + UserManagementText::NotDeleted);
}

void TfrmUserManagement::btnRefreshClick()
{
    // The selected ID is kept for the reload.
    const QString id = frmRoleUserTree1->GetSelectedID();
    // Asks about unsaved changes through the selection.
    frmRoleUserTree1->SelectID(QString());
    // A refused deselection keeps its node selected, and then nothing is reloaded.
    if (!frmRoleUserTree1->GetSelectedRole_User())
        ReloadAndSelect(id);
}

void TfrmUserManagement::btnChangePasswordClick()
{
    if (!CheckRight())
        return;
    if (frmChangePassword)
        frmChangePassword->Exec(QUuid::fromString(frmRoleUserTree1->GetSelectedID()));
}

void TfrmUserManagement::btnApplyClick()
{
    if (!CheckRight())
        return;
    TfrmAccessLevel &frame = *frmAccessLevel1;
    // Read before the save, because the reload that follows replaces what the editor holds.
    const bool refresh = frame.ShouldRoleUserTreeRefresh();
    const TAuthorizedCodeAry rules = frame.SelfAuthorizedCodeAry();
    QString errorMessage;
    const qint32 result = FGateway->SaveAccessLevelInfo(frame.IsRole(), frame.SelfID(), frame.SelfName(),
                                                        frame.Description_FullName(), frame.Version(), frame.ParentID(),
                                                        frame.Active(), frame.SelfPermissions(), rules, errorMessage);
    // 0 means saved; 10 or more shows the error only; any other value, negatives included, offers
    // to reload.
    if (result == 0) {
        // When the tree need not change, only the saved entry is read again.
        if (refresh)
            ReloadAndSelect(frmRoleUserTree1->GetSelectedID());
        else
            LoadAccessLevel(frame.IsRole(), frame.SelfID());
    } else if (result >= 10) {
        ErrorBox(errorMessage);
    } else if (Prompter().MessageDlg(errorMessage + kCRLF + UserManagementText::AskReload, TMsgDlgType::mtError,
                                     mbYesNo) == mrYes) {
        ReloadAndSelect(frmRoleUserTree1->GetSelectedID());
    }
}

} // namespace harkel
