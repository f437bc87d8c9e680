#pragma once

// The frame that shows and edits one role or one user on the users and
// roles page: its name, parent role and (for a role) description or (for a
// user) full name and inactive mark; its permissions in three grids, for
// documents, reports and tools, with the values it inherits from its parent
// role shown by the cells' colours and hints; for a user its authorized-code
// rules; and guides to the cells and masks. It asks its owner for the parent
// role's permissions through OnNeedParentPermission and makes no server
// call of its own.

#include "admin/AccessLevelGridModel.h"
#include "records/Permission.h"

#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QTableView;

namespace harkel {

class TAFLUComboBox;
class TfrmAuthorizedCode;

namespace AccessLevelFrameText {
inline const QString DocsTab = QStringLiteral("اسناد");
inline const QString RepsTab = QStringLiteral("گزارش ها");
inline const QString ToolsTab = QStringLiteral("ابزارها");
inline const QString AuthorizedCodeTab = QStringLiteral("کدهای مجاز");
inline const QString Identity = QStringLiteral("مشخصات");
inline const QString UserKind = QStringLiteral("نوع: کاربر");
inline const QString UserName = QStringLiteral("نام کاربری:");
inline const QString UserParent = QStringLiteral("نقش:");
inline const QString FullName = QStringLiteral("نام کامل:");
inline const QString InActive = QStringLiteral("غیر فعال");
inline const QString RoleKind = QStringLiteral("نوع: نقش");
inline const QString RoleTitle = QStringLiteral("عنوان:");
inline const QString RoleParent = QStringLiteral("نقش والد:");
inline const QString Description = QStringLiteral("توضیحات:");
inline const QString ValueGuide = QStringLiteral("راهنمای مقادیر سلول ها");
inline const QString ValueGuideText = QStringLiteral("مقادیر سلول ها نشان دهنده وضعیت دسترسی خود کاربر/نقش می باشد.");
inline const QString Access = QStringLiteral("دسترسی");
inline const QString NoAccess = QStringLiteral("عدم دسترسی");
inline const QString Inheritance = QStringLiteral("ارث بری");
inline const QString ColorGuide = QStringLiteral("راهنمای رنگ سلول ها");
inline const QString ColorGuideText =
    QStringLiteral("رنگ سلول ها نشان دهنده وضعیت نهایی دسترسی- پس از اعمال ارث بری - می باشد.");
inline const QString CodeGuide = QStringLiteral("راهنمای کدهای مجاز");
inline const QString CodeGuideLines[] = {
    QStringLiteral("_: یک و فقط یک رقم هر چه باشد."),
    QStringLiteral("%: یک یا چند رقم هر چه باشد."),
    QStringLiteral("برای حذف یک قاعده قسمت کد آن خالی گذاشته شود."),
    QStringLiteral("قواعد از بالا به پایین اعمال می شوند."),
    QStringLiteral("Ctrl + Up: انتفال یک قاعده به بالا"),
    QStringLiteral("Ctrl + Down: انتفال یک قاعده به پایین"),
};
inline const QString NoParentEvent = QStringLiteral("OnNeedParentPermission Event must be Set");
} // namespace AccessLevelFrameText

// (Sender, ParentID, var ParentPermissions): fill the array with the
// effective permissions of the parent role.
using TOnNeedParentPermissionEvent =
    std::function<void(QObject *Sender, const QString &ParentID, TPermissionAry &ParentPermissions)>;

class TfrmAccessLevel : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAccessLevel(QWidget *Owner = nullptr);

    // Builds the grids' columns and rows, the parent list and the code
    // types of the rule editor, then shows nothing. Run once.
    void Init(const TAccessLevelElementAry &Actions, const TAccessLevelElementAry &Items, const QStringList &ParentList,
              const QStringList &CodeTypeID, const QStringList &CodeTypeLen, const QStringList &CodeTypeTitle);
    // Refills the parent list from "id=title" lines.
    void FillParentList(const QStringList &ParentList);
    // Shows nothing; nothing counts as changed until a load.
    void Clear();
    // Shows a role. Readonly_Active is the role's read-only flag as the
    // server gave it; saving sends it back unchanged.
    void LoadRole(const QUuid &ID, const QString &Name, const QString &ParentID, const TPermissionAry &SelfPermissions,
                  const QString &Description, const QString &Version, bool Readonly_Active = false);
    void LoadUser(const QUuid &ID, const QString &Name, const QString &ParentID, const TPermissionAry &SelfPermissions,
                  bool Active, const QString &FullName, const TAuthorizedCodeAry &SelfAuthorizedCodeAry,
                  const QString &Version);
    void GetSnapShot();
    bool IsChanged();
    // Whether a save changes the tree: another parent or another name
    // (letter variants included).
    bool ShouldRoleUserTreeRefresh() const;

    // A user: not inactive. A role: its read-only flag as loaded.
    bool Active() const;
    QString Description_FullName() const;
    bool ForceChange() const { return FForceChange; }
    void SetForceChange(bool Value) { FForceChange = Value; }
    bool IsRole() const { return FKind == 1; }
    // The chosen parent's id. While the parent has not been chosen anew, the
    // loaded one, even when the list does not hold it.
    QString ParentID() const;
    bool Readonly() const { return FReadonly; }
    void SetReadonly(bool Value);
    TAuthorizedCodeAry SelfAuthorizedCodeAry();
    const QUuid &SelfID() const { return FSelfID; }
    QString SelfName() const;
    const TPermissionAry &SelfPermissions() const { return FPermissions.Self; }
    const QString &Version() const { return FVersion; }
    const TOnNeedParentPermissionEvent &OnNeedParentPermission() const { return FOnNeedParentPermission; }
    void SetOnNeedParentPermission(TOnNeedParentPermissionEvent Value) { FOnNeedParentPermission = std::move(Value); }

    // The parent chosen in the list changed.
    void ParentChange();
    // A cell's value set by the user: -1 removes the own entry.
    void SetOwnPermission(const QString &Kind, const QString &Action, const QString &Item, qint32 Value);
    TPermission GetEffectivePermission(const QString &Kind, const QString &Action, const QString &Item) const;
    qint32 OwnPermissionValue(const QString &Kind, const QString &Action, const QString &Item) const;
    // The grid of a permission kind ("ZTDoc", "ZTRep", "ZTMisc"), or nullptr.
    QTableView *GridOfKind(const QString &Kind) const;
    TAccessLevelGridModel *ModelOfKind(const QString &Kind) const;

    QWidget *pnlRoleUser;
    QStackedWidget *pcKind;
    QWidget *tsUser;
    QWidget *tsRole;
    QLineEdit *edtName;
    TAFLUComboBox *afscbParent;
    QLineEdit *edtFullName;
    QCheckBox *cbInActive;
    QPlainTextEdit *mmoDescription;
    QTabWidget *pcAccess;
    QTableView *sgDocs;
    QTableView *sgReps;
    QTableView *sgTools;
    TfrmAuthorizedCode *frmAuthorizedCode1;
    QScrollArea *sbGuide;
    QGroupBox *gbCodeGuide;

private:
    // What loading a role and a user share: the kind, the identity, the
    // parent and its permissions, the own permissions.
    void LoadIdentity(int Kind, const QUuid &ID, const QString &Name, const QString &ParentID,
                      const TPermissionAry &SelfPermissions);
    struct TGrid {
        QTableView *View;
        TAccessLevelGridModel *Model;
    };
    QTableView *SetupGrid(const QString &Kind, const QString &Name);
    void AddActionColumn(const TAccessLevelElement &Action);
    void AddItemRow(const TAccessLevelElement &Item);
    void ShowKindPage();
    void ShowAuthorizedCode(bool Show);
    void RefreshGrids();
    void RaiseNeedParentPermission(QObject *Sender, const QString &ParentID);
    QWidget *MakeGuides();

    QList<TGrid> FGrids;
    TAccessLevelPermissions FPermissions;
    bool FForceChange = true;
    TOnNeedParentPermissionEvent FOnNeedParentPermission;
    bool FReadonly = false;
    QUuid FSelfID;
    QString FVersion;
    int FKind = 0; // 0 user, 1 role
    // The parent as loaded, and whether the list's choice has replaced it.
    QString FLoadedParent;
    bool FParentChosen = false;
    bool FRoleReadonly = false;

    bool LoadedIsRole = false;
    QString LoadedSelfName;
    QString LoadedParentID;
    bool LoadedInActive = false;
    QString LoadedDescription_FullName;
};

} // namespace harkel
