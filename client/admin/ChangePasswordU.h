#pragma once

// The dialog that changes the user's own password (with the current one)
// or sets another user's password. One instance lives for the whole run
// (frmChangePassword).

#include <QDialog>
#include <QUuid>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace harkel {

class IUserGateway;

namespace ChangePasswordText {
inline const QString Caption = QStringLiteral("تغییر رمز عبور");
inline const QString Current = QStringLiteral("رمز عبور فعلی:");
inline const QString New = QStringLiteral("رمزعبور جدید:");
inline const QString Repeat = QStringLiteral("تکرار رمز عبور جدید:");
inline const QString OK = QStringLiteral("تایید");
inline const QString Cancel = QStringLiteral("انصراف");
inline const QString Mismatch = QStringLiteral("رمز عبور جدید با تکرار آن متفاوت است");
inline const QString NotChanged = QStringLiteral("تغییر رمز عبور انجام نشد.");
inline const QString Changed = QStringLiteral("رمز عبور با موفقیت تغییر داده شد.");
} // namespace ChangePasswordText

class TfrmChangePassword : public QDialog {
    Q_OBJECT
public:
    // Changes through Gateway, or through the program's data module without one.
    explicit TfrmChangePassword(QWidget *Parent = nullptr, IUserGateway *Gateway = nullptr);
    ~TfrmChangePassword() override;

    // The user's own password, asked with the current one.
    int Exec();
    // Another user's password; the current one is not asked.
    int Exec(const QUuid &ID);
    void SetGateway(IUserGateway *Gateway);

    void btnOKClick();

    // Runs the dialog modally; tests replace it.
    std::function<int(QDialog &Form)> ExecModal;

    QLabel *Label1;
    QLineEdit *edtPassword;
    QLineEdit *edtNewPassword1;
    QLineEdit *edtNewPassword2;
    QPushButton *btnOK;
    QPushButton *btnCancel;

private:
    int Show(bool SelfChange);

    IUserGateway *FGateway;
    bool FSelfChange = true;
    QUuid FID;
};

// The program's password dialog; made by the start page.
extern TfrmChangePassword *frmChangePassword;

// Makes frmChangePassword, owned by Owner, unless it exists.
void CreateChangePasswordForm(QWidget *Owner);

} // namespace harkel
