#pragma once

// The dialog that adds a user or a role under a role, one after another
// until it is closed, and reports each one the server added through
// OnAddRole_User. One instance lives for the whole run (frmAddRole_User).

#include <QDialog>
#include <QMetaObject>
#include <QUuid>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace harkel {

class IUserGateway;

namespace AddRole_UserText {
inline const QString Caption = QStringLiteral("افزودن یک کاربر/نقش");
inline const QString Explanation =
    QStringLiteral("برای افزودن یک کاربر یا نقش جدید ابتدا به کمک این صفحه آن را اضافه کرده، آنگاه در صفحه اصلی سطوح "
                   "دسترسی او را تنظیم نمایید.");
inline const QString Kind = QStringLiteral("نوع");
inline const QString User = QStringLiteral("کاربر");
inline const QString Role = QStringLiteral("نقش");
inline const QString UserName = QStringLiteral("نام کاربری:");
inline const QString RoleTitle = QStringLiteral("عنوان:");
inline const QString UserParent = QStringLiteral("نقش:");
inline const QString UserParentBlank = QStringLiteral("نقش: ");
inline const QString RoleParentBlank = QStringLiteral("نقش والد: ");
inline const QString CloseAfter = QStringLiteral("بستن این صفحه پس از ایجاد موفق");
inline const QString OK = QStringLiteral("ایجاد");
inline const QString Cancel = QStringLiteral("انصراف");
inline const QString TitleMissing = QStringLiteral("عنوان");
inline const QString NameMissing = QStringLiteral("نام کاربری");
inline const QString NotSet = QStringLiteral(" تعیین نشده است.");
inline const QString NotAdded = QStringLiteral("کاربر/نقش مورد نظر اضافه نشد.");
} // namespace AddRole_UserText

// (Sender, IsRole, ID, Name_Title) of a user or role the server added.
using TOnAddRole_UserEvent =
    std::function<void(QObject *Sender, bool IsRole, const QString &ID, const QString &Name_Title)>;

class TfrmAddRole_User : public QDialog {
    Q_OBJECT
public:
    // Adds through Gateway, or through the program's data module without one.
    explicit TfrmAddRole_User(QWidget *Parent = nullptr, IUserGateway *Gateway = nullptr);
    ~TfrmAddRole_User() override;

    // Prepares the dialog for adding a user under the role (the empty GUID:
    // at the top) and shows it modally.
    int Exec(const QUuid &ParentID, const QString &ParentName);

    // Gives the event to Handler from now on, for as long as Context lives;
    // the handler before loses it.
    void SetOnAddRole_User(const QObject *Context, TOnAddRole_UserEvent Handler);
    void SetGateway(IUserGateway *Gateway);

    void btnOKClick();
    void rgRole_UserClick();
    bool IsRole() const;

    // Runs the dialog modally; tests replace it.
    std::function<int(QDialog &Form)> ExecModal;

    QLabel *lblExplanation;
    QGroupBox *rgRole_User;
    QRadioButton *rbUser;
    QRadioButton *rbRole;
    QLabel *Label2;
    QLineEdit *edtName_Title;
    QLabel *lblParent;
    QCheckBox *chbClose;
    QPushButton *btnOK;
    QPushButton *btnCancel;

signals:
    void OnAddRole_User(QObject *Sender, bool IsRole, const QString &ID, const QString &Name_Title);

private:
    IUserGateway *FGateway;
    QUuid FParentID;
    QString FParentName;
    QMetaObject::Connection FHandler;
};

// The program's add dialog; made by the start page.
extern TfrmAddRole_User *frmAddRole_User;

// Makes frmAddRole_User, owned by Owner, unless it exists.
void CreateAddRole_UserForm(QWidget *Owner);

} // namespace harkel
