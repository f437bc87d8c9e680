/*
 * A modal dialog that changes either the user's own password, which needs the current one, or
 * another user's password by ID, through an IUserGateway that falls back to ProgramGateway. Exec
 * chooses the mode, and Show clears the fields, enables the current-password field only for a self
 * change, and runs the dialog through ExecModal. OK checks that the two new passwords match, calls
 * the gateway under a wait cursor, and reports the outcome through Prompter. The dialog closes
 * only on success. One shared instance is kept in frmChangePassword.
 */
#include "admin/ChangePasswordU.h"

#include "admin/AdminGateways.h"
#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "widgets/WaitCursor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QVBoxLayout>

namespace harkel {

// Set by CreateChangePasswordForm and reset by the destructor.
TfrmChangePassword *frmChangePassword = nullptr;

namespace {

// Also the maximum length of each of the three fields.
constexpr int kPasswordLength = 100;
const QString kCRLF = QStringLiteral("\r\n");

// Hides a password behind "*", one for each character.
class TStarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A password field: no undo or redo, by key or from a menu.
class TPasswordEdit : public QLineEdit {
public:
    explicit TPasswordEdit(QWidget *Parent) : QLineEdit(Parent)
    {
        setEchoMode(QLineEdit::Password);
        setMaxLength(kPasswordLength);
        setContextMenuPolicy(Qt::NoContextMenu);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

TfrmChangePassword::TfrmChangePassword(QWidget *Parent, IUserGateway *Gateway)
    : QDialog(Parent), Label1(new QLabel(ChangePasswordText::Current, this)), edtPassword(new TPasswordEdit(this)),
      edtNewPassword1(new TPasswordEdit(this)), edtNewPassword2(new TPasswordEdit(this)),
      btnOK(new QPushButton(ChangePasswordText::OK, this)),
      btnCancel(new QPushButton(ChangePasswordText::Cancel, this)), FGateway(Gateway ? Gateway : &ProgramGateway())
{
    setObjectName(QStringLiteral("frmChangePassword"));
    setWindowTitle(ChangePasswordText::Caption);
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // A replaceable hook that runs the dialog; Show returns its result.
    ExecModal = [](QDialog &Form) { return Form.exec(); };

    Label1->setObjectName(QStringLiteral("Label1"));
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtNewPassword1->setObjectName(QStringLiteral("edtNewPassword1"));
    edtNewPassword2->setObjectName(QStringLiteral("edtNewPassword2"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // One style serves all three fields, and it is parented to the dialog so it is deleted with
    // it.
    auto *stars = new TStarStyle;
    stars->setParent(this);
    for (QLineEdit *field : {edtPassword, edtNewPassword1, edtNewPassword2})
        field->setStyle(stars);
    // Enter presses OK, and Cancel does not become the default when it takes focus.
    btnOK->setDefault(true);
    btnCancel->setAutoDefault(false);

    auto *fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(edtPassword, 0, 1);
    fields->addWidget(new QLabel(ChangePasswordText::New, this), 1, 0);
    fields->addWidget(edtNewPassword1, 1, 1);
    fields->addWidget(new QLabel(ChangePasswordText::Repeat, this), 2, 0);
    fields->addWidget(edtNewPassword2, 2, 1);
    fields->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(360, 160);

    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmChangePassword::~TfrmChangePassword()
{
    // Clears the shared pointer only when it points at this dialog, leaving any other instance in
    // place.
    if (frmChangePassword == this)
        frmChangePassword = nullptr;
}

void TfrmChangePassword::SetGateway(IUserGateway *Gateway)
{
    // Passing null restores the program gateway.
    FGateway = Gateway ? Gateway : &ProgramGateway();
}

int TfrmChangePassword::Exec()
{
    return Show(true);
}

int TfrmChangePassword::Exec(const QUuid &ID)
{
    // FID is kept for SetPassword, which is used only when the change is not a self change.
    FID = ID;
    return Show(false);
}

int TfrmChangePassword::Show(bool SelfChange)
{
    FSelfChange = SelfChange;
    // For another user's password, the current-password field and its label are disabled.
    edtPassword->setEnabled(SelfChange);
    Label1->setEnabled(SelfChange);
    for (QLineEdit *field : {edtPassword, edtNewPassword1, edtNewPassword2})
        field->clear();
    (SelfChange ? edtPassword : edtNewPassword1)->setFocus();
    return ExecModal(*this);
}

void TfrmChangePassword::btnOKClick()
{
    const QString password = edtNewPassword1->text();
    // On a mismatch the dialog stays open with the fields as typed.
    if (password != edtNewPassword2->text()) {
        Prompter().MessageDlg(ChangePasswordText::Mismatch + kCRLF + ChangePasswordText::NotChanged,
                              TMsgDlgType::mtError, mbOKOnly);
        return;
    }
    QString errorMessage;
    bool changed = false;
    {
        // The wait cursor covers only the gateway call, so it is gone before any message box
        // appears.
        const WaitCursor wait;
        // An empty password goes as it is: the server judges it.
        changed = FSelfChange ? FGateway->SetSelfPassword(password, edtPassword->text(), errorMessage)
                              : FGateway->SetPassword(FID, password, errorMessage);
    }
    if (!changed) {
        // The gateway's error text comes first, and the dialog stays open for another try.
        Prompter().MessageDlg(errorMessage + kCRLF + ChangePasswordText::NotChanged, TMsgDlgType::mtError, mbOKOnly);
        return;
    }
    Prompter().MessageDlg(ChangePasswordText::Changed, TMsgDlgType::mtInformation, mbOKOnly);
    // Accepting makes Exec return the accepted result.
    accept();
}

void CreateChangePasswordForm(QWidget *Owner)
{
    // The form is made only once, so later calls keep the existing form, even with another Owner.
    if (!frmChangePassword)
        frmChangePassword = new TfrmChangePassword(Owner);
}

} // namespace harkel
