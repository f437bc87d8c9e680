/*
 * A modal dialog that adds a user or a role under a given parent role through an IUserGateway.
 * Exec records the parent, resets the dialog to adding a user with an empty name, and runs it
 * through the replaceable ExecModal. Clicking the radio buttons switches the captions through
 * rgRole_UserClick. btnOKClick refuses a blank name locally, then calls AddRole or AddUser with
 * the parent id as text. On success it emits OnAddRole_User and either closes the dialog or clears
 * the name for another entry; the global frmAddRole_User holds the instance and the destructor
 * clears it.
 */
#include "admin/AddRole_UserU.h"

#include "admin/AdminGateways.h"
#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "core/dmMain.h"
#include "widgets/WaitCursor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace harkel {

// Null until CreateAddRole_UserForm runs, and null again after that dialog is destroyed.
TfrmAddRole_User *frmAddRole_User = nullptr;

namespace {
constexpr int kNameLength = 100;
const QString kCRLF = QStringLiteral("\r\n");
} // namespace

// The radio buttons are children of the group box, which lays them out. A null Gateway falls back
// to the program-wide gateway.
TfrmAddRole_User::TfrmAddRole_User(QWidget *Parent, IUserGateway *Gateway)
    : QDialog(Parent), lblExplanation(new QLabel(AddRole_UserText::Explanation, this)),
      rgRole_User(new QGroupBox(AddRole_UserText::Kind, this)),
      rbUser(new QRadioButton(AddRole_UserText::User, rgRole_User)),
      rbRole(new QRadioButton(AddRole_UserText::Role, rgRole_User)), Label2(new QLabel(this)),
      edtName_Title(new QLineEdit(this)), lblParent(new QLabel(this)),
      chbClose(new QCheckBox(AddRole_UserText::CloseAfter, this)), btnOK(new QPushButton(AddRole_UserText::OK, this)),
      btnCancel(new QPushButton(AddRole_UserText::Cancel, this)), FGateway(Gateway ? Gateway : &ProgramGateway())
{
    setObjectName(QStringLiteral("frmAddRole_User"));
    setWindowTitle(AddRole_UserText::Caption);
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ExecModal = [](QDialog &Form) { return Form.exec(); };

    lblExplanation->setObjectName(QStringLiteral("lblExplanation"));
    lblExplanation->setWordWrap(true);
    rgRole_User->setObjectName(QStringLiteral("rgRole_User"));
    rbUser->setObjectName(QStringLiteral("rbUser"));
    rbRole->setObjectName(QStringLiteral("rbRole"));
    Label2->setObjectName(QStringLiteral("Label2"));
    edtName_Title->setObjectName(QStringLiteral("edtName_Title"));
    edtName_Title->setMaxLength(kNameLength);
    lblParent->setObjectName(QStringLiteral("lblParent"));
    chbClose->setObjectName(QStringLiteral("chbClose"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // OK answers Enter; Cancel does not become the default when it is focused.
    btnOK->setDefault(true);
    btnCancel->setAutoDefault(false);

    auto *kinds = new QHBoxLayout(rgRole_User);
    kinds->addWidget(rbUser);
    kinds->addWidget(rbRole);
    kinds->addStretch();
    auto *fields = new QGridLayout;
    fields->addWidget(Label2, 0, 0);
    fields->addWidget(edtName_Title, 0, 1);
    fields->addWidget(lblParent, 1, 0, 1, 2);
    fields->addWidget(chbClose, 2, 0, 1, 2);
    fields->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblExplanation);
    layout->addWidget(rgRole_User);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(420, 260);

    connect(rbUser, &QRadioButton::clicked, this, [this] { rgRole_UserClick(); });
    connect(rbRole, &QRadioButton::clicked, this, [this] { rgRole_UserClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Starts as a user. rgRole_UserClick then sets the captions while FParentName is still empty.
    rbUser->setChecked(true);
    rgRole_UserClick();
}

TfrmAddRole_User::~TfrmAddRole_User()
{
    if (frmAddRole_User == this)
        frmAddRole_User = nullptr;
}

void TfrmAddRole_User::SetGateway(IUserGateway *Gateway)
{
    FGateway = Gateway ? Gateway : &ProgramGateway();
}

void TfrmAddRole_User::SetOnAddRole_User(const QObject *Context, TOnAddRole_UserEvent Handler)
{
    disconnect(FHandler);
    if (Context && Handler)
        FHandler = connect(this, &TfrmAddRole_User::OnAddRole_User, Context, std::move(Handler));
}

bool TfrmAddRole_User::IsRole() const
{
    return rbRole->isChecked();
}

int TfrmAddRole_User::Exec(const QUuid &ParentID, const QString &ParentName)
{
    // The parent name is stored first because rgRole_UserClick reads FParentName when the kind is
    // clicked later.
    FParentID = ParentID;
    FParentName = ParentName;
    // Each call starts over as a user with an empty name, whatever was chosen last time.
    rbUser->setChecked(true);
    edtName_Title->clear();
    // setChecked does not emit clicked, so rgRole_UserClick does not run here and the user
    // captions are set directly.
    Label2->setText(AddRole_UserText::UserName);
    lblParent->setText(AddRole_UserText::UserParent + ParentName);
    chbClose->setChecked(true);
    edtName_Title->setFocus();
    return ExecModal(*this);
}

void TfrmAddRole_User::rgRole_UserClick()
{
    // Runs only on clicks; Exec sets the captions itself.
    if (IsRole()) {
        Label2->setText(AddRole_UserText::RoleTitle);
        lblParent->setText(AddRole_UserText::RoleParentBlank + FParentName);
    } else {
        Label2->setText(AddRole_UserText::UserName);
        lblParent->setText(AddRole_UserText::UserParentBlank + FParentName);
    }
}

void TfrmAddRole_User::btnOKClick()
{
    const bool isRole = IsRole();
    const QString name = edtName_Title->text();
    // A name of only spaces is refused before any gateway call. The name sent is the untrimmed
    // text.
    if (name.trimmed().isEmpty()) {
        Prompter().MessageDlg((isRole ? AddRole_UserText::TitleMissing : AddRole_UserText::NameMissing) +
                                  AddRole_UserText::NotSet,
                              TMsgDlgType::mtError, mbOKOnly);
        return;
    }
    QString id, errorMessage;
    bool added = false;
    {
        const WaitCursor wait;
        // The gateway takes the parent id in its text form.
        const QString parent = GuidText(FParentID);
        added = isRole ? FGateway->AddRole(name, parent, id, errorMessage)
                       : FGateway->AddUser(name, parent, id, errorMessage);
    }
    // On failure the dialog stays open and keeps the name.
    if (!added) {
        Prompter().MessageDlg(errorMessage + kCRLF + AddRole_UserText::NotAdded, TMsgDlgType::mtError, mbOKOnly);
        return;
    }
    // ID is the one the gateway filled in. The signal goes out before accept, so handlers run
    // while the dialog is still shown.
    emit OnAddRole_User(this, isRole, id, name);
    // accept ends the modal loop, so Exec returns QDialog::Accepted.
    if (chbClose->isChecked())
        accept();
    else
        edtName_Title->clear();
}

void CreateAddRole_UserForm(QWidget *Owner)
{
    // A second call while the dialog exists keeps the old one and ignores the new Owner.
    if (!frmAddRole_User)
        frmAddRole_User = new TfrmAddRole_User(Owner);
}

} // namespace harkel
