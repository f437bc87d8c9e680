#pragma once

// The tool page on which an administrator keeps users and roles: above, the
// tree of roles and users with a search and the add, delete and refresh
// buttons; below, the access-level frame of the selected role or user with
// the apply and change-password buttons. Unsaved changes are asked about
// before the selection moves, before adding and before the page closes.

#include "shell/ToolFrameU.h"

#include "records/Permission.h"

#include <QPixmap>
#include <QUuid>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace harkel {

class IUserGateway;
class TfrmAccessLevel;
class TfrmRoleUserTree;
class WaitCursor;

namespace UserManagementText {
inline const QString NotAllowed = QStringLiteral("شما مجاز به انجام این عملیات نیستید.");
inline const QString BadParent = QStringLiteral("وجود والد غیر معتبر");
inline const QString ParentCycle = QStringLiteral("وجود حلقه در مجموعه والدها");
inline const QString AskLoseChanges = QStringLiteral("تغییرات سطوح دسترسی را ذخیره نکرده اید. آیا ادامه میدهید؟ اگر "
                                                     "بله را انتخاب کنید همه تغییرات از دست خواهد رفت.");
inline const QString AskAddLosingChanges =
    QStringLiteral("تغییرات سطوح دسترسی را ذخیره نکرده اید. آیا ادامه میدهید؟ اگر بله را انتخاب کنید پس از ایجاد "
                   "کاربر/نقش جدید، همه تغییرات از دست خواهد رفت.");
inline const QString AskDelete = QStringLiteral("آیا %1 را حذف می کنید؟");
inline const QString NotDeleted = QStringLiteral("کاربر/نقش مورد نظر حذف نشد.");
inline const QString AskReload = QStringLiteral("آیا صفحه را به روز") +
                                 QStringLiteral("رسانی می کنید؟ در صورتی که بلی را انتخاب کنید همه تغییرات شما از "
                                                "دست خواهد رفت.");
inline const QString Administrator = QStringLiteral("مدیر");
inline const QString Search = QStringLiteral("جستجو");
inline const QString SearchCaption = QStringLiteral("عنوان:");
inline const QString SemiSearch = QStringLiteral("جستجوی تقریبی");
inline const QString SearchResult = QStringLiteral("نتیجه جستجو:");
inline const QString Add = QStringLiteral("افزودن کاربر یا نقش جدید");
inline const QString Delete = QStringLiteral("حذف کاربر یا نقش");
inline const QString Refresh = QStringLiteral("به روز رسانی");
inline const QString Apply = QStringLiteral("ثبت تغییرات");
inline const QString ChangePassword = QStringLiteral("تغییر رمز عبور");
} // namespace UserManagementText

// Whether the name is the administrator's, "مدیر", however its letters
// and blanks are written.
bool IsAdministratorName(const QString &Name);

class TfrmUserManagement : public TfrmTool {
    Q_OBJECT
public:
    // Reads and writes through the gateway given, or through the program's
    // data module. Takes over the add dialog's event.
    explicit TfrmUserManagement(QWidget *Owner = nullptr, IUserGateway *Gateway = nullptr);
    ~TfrmUserManagement() override;

    // Shows the page and reads the roles and users and the grids' structure;
    // nothing is selected.
    void ShowOn(QWidget *AWinControl) override;
    // Refused when the user keeps unsaved changes.
    void Close(bool &Allow) override;

    // Handlers.
    void SelectingRole_User(QObject *Sender, TRole_User *Role_User, bool &Allow);
    void NeedParentPermission(QObject *Sender, const QString &ParentID, TPermissionAry &ParentPermissions);
    void AddRole_UserDone(QObject *Sender, bool IsRole, const QString &ID, const QString &Name_Title);
    void btnSearchClick();
    void lbSearchResultClick(QListWidgetItem *Item);
    void btnAddClick();
    void btnDeleteClick();
    void btnRefreshClick();
    void btnApplyClick();
    void btnChangePasswordClick();

    // Reads the list again, refills the parent list and selects the id.
    void ReloadAndSelect(const QString &ID);
    // The roles and users as read last; the tree's nodes refer to them.
    const TRole_UserList &Role_UserList() const { return *FRole_UserList; }
    const QPixmap &RoleBitmap() const { return FRoleBitmap; }

    TfrmRoleUserTree *frmRoleUserTree1;
    TfrmAccessLevel *frmAccessLevel1;
    QGroupBox *pnlSearch;
    QLineEdit *edtSearch;
    QToolButton *btnSearch;
    QCheckBox *chSemiSearch;
    QListWidget *lbSearchResult;
    QToolButton *btnAdd;
    QToolButton *btnDelete;
    QToolButton *btnRefresh;
    QToolButton *btnApply;
    QToolButton *btnChangePassword;

private:
    // Reads the list and, when it orders, rebuilds the tree from it. False
    // when the list was not replaced (the error shown) or the page closed.
    bool LoadRole_UserList(WaitCursor &Wait);
    bool LoadAccessLevel(bool IsRole, const QUuid &ID);
    void SetButtons(bool IsRole, bool Readonly);
    void DisableButtons();
    // The right to manage users; without it the refusal is shown.
    bool CheckRight();
    bool AskToLoseChanges(const QString &Question);
    void ErrorBox(const QString &Text);

    IUserGateway *FGateway;
    std::unique_ptr<TRole_UserList> FRole_UserList;
    QPixmap FRoleBitmap;
};

} // namespace harkel
