/*
 * A modal dialog that adds codes of one code type under one parent code, one per OK press, through
 * an ICodeEditGateway. Exec records the code type and parent, sets the number field's length and
 * the automatic-number caption, then runs the dialog through the replaceable ExecModal. btnOKClick
 * sends either an empty number or the typed number in Latin digits. It emits OnAddCodingItem when
 * the gateway returns a non-empty code and shows the error otherwise, leaving the dialog open in
 * both cases. The global frmAddCodingItem holds the instance made by CreateAddCodingItemForm, and
 * the destructor clears it.
 */
#include "admin/AddCodingItemU.h"

#include "admin/AdminGateways.h"
#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "text/FarsiText.h"
#include "widgets/BgrColor.h"
#include "widgets/DigitsValidator.h"
#include "widgets/WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace harkel {

// Null until CreateAddCodingItemForm runs, and null again after that dialog is destroyed.
TfrmAddCodingItem *frmAddCodingItem = nullptr;

namespace {
constexpr int kTitleLength = 100;
// Joins the gateway's error message and the local notice into two lines of one message box.
const QString kCRLF = QStringLiteral("\r\n");
} // namespace

// All widgets are children of the dialog, so Qt deletes them with it. A null Gateway falls back to
// the program-wide gateway, so FGateway is never null.
TfrmAddCodingItem::TfrmAddCodingItem(QWidget *Parent, ICodeEditGateway *Gateway)
    : QDialog(Parent), rbAuto(new QRadioButton(AddCodingItemText::Auto, this)),
      rbManual(new QRadioButton(AddCodingItemText::Manual, this)),
      lblNumCaption(new QLabel(AddCodingItemText::NumCaption, this)), edtNum(new QLineEdit(this)),
      edtTitle(new QLineEdit(this)), chbClear(new QCheckBox(AddCodingItemText::ClearAfter, this)),
      btnOK(new QPushButton(AddCodingItemText::OK, this)), btnCancel(new QPushButton(AddCodingItemText::Cancel, this)),
      FGateway(Gateway ? Gateway : &ProgramGateway())
{
    setObjectName(QStringLiteral("frmAddCodingItem"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Exec goes through this function rather than calling exec() directly, so a replacement can
    // answer without showing the window.
    ExecModal = [](QDialog &Form) { return Form.exec(); };

    rbAuto->setObjectName(QStringLiteral("rbAuto"));
    rbManual->setObjectName(QStringLiteral("rbManual"));
    lblNumCaption->setObjectName(QStringLiteral("lblNumCaption"));
    edtNum->setObjectName(QStringLiteral("edtNum"));
    edtTitle->setObjectName(QStringLiteral("edtTitle"));
    chbClear->setObjectName(QStringLiteral("chbClear"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    // Automatic numbering is the starting mode. UpdateNumberField at the end of the constructor
    // disables the number field to match it.
    rbAuto->setChecked(true);
    // Digits only, no separators; Persian and Arabic-Indic digits too.
    edtNum->setValidator(NewDigitsValidator(edtNum));
    // Codes are digit strings, so they read left to right inside the right-to-left dialog.
    edtNum->setLayoutDirection(Qt::LeftToRight);
    edtTitle->setMaxLength(kTitleLength);
    chbClear->setChecked(true);
    // OK is the default button so that Enter adds a code. Cancel does not take over the default
    // role when it gets focus.
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    btnCancel->setAutoDefault(false);

    // A picture along the right side, the fields beside it.
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgSide"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogNewFolder).pixmap(64, 64));
    picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    picture->setMinimumWidth(90);
    picture->setContentsMargins(0, 16, 0, 0);
    // The palette's Window colour set below paints the label only because auto-fill is on.
    picture->setAutoFillBackground(true);
    QPalette side = picture->palette();
    side.setColor(QPalette::Window, BgrColor(0x00FFDBBF));
    picture->setPalette(side);

    auto *fields = new QGridLayout;
    fields->addWidget(rbAuto, 0, 0, 1, 2);
    fields->addWidget(rbManual, 1, 0, 1, 2);
    fields->addWidget(lblNumCaption, 2, 0);
    fields->addWidget(edtNum, 2, 1);
    auto *titleCaption = new QLabel(AddCodingItemText::TitleCaption, this);
    fields->addWidget(titleCaption, 3, 0);
    fields->addWidget(edtTitle, 3, 1);
    fields->addWidget(chbClear, 4, 0, 1, 2);
    fields->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(12, 12, 12, 12);
    column->addLayout(fields);
    column->addStretch();
    column->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture);
    layout->addLayout(column, 1);
    resize(440, 220);

    connect(rbAuto, &QRadioButton::clicked, this, [this] { rbAutoClick(); });
    connect(rbManual, &QRadioButton::clicked, this, [this] { rbManualClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    // Cancel only closes the dialog; codes already added stay added.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Disables the number field for the automatic mode checked above.
    UpdateNumberField();
}

TfrmAddCodingItem::~TfrmAddCodingItem()
{
    // The global is cleared only while it still points to this dialog, so a dialog made separately
    // never resets it.
    if (frmAddCodingItem == this)
        frmAddCodingItem = nullptr;
}

void TfrmAddCodingItem::SetGateway(ICodeEditGateway *Gateway)
{
    // Null restores the program-wide gateway, keeping FGateway non-null.
    FGateway = Gateway ? Gateway : &ProgramGateway();
}

void TfrmAddCodingItem::SetOnAddCodingItem(const QObject *Context, TOnAddCodingItemEvent Handler)
{
    // Disconnecting first leaves at most one handler set through this method. Disconnecting a
    // default Connection does nothing.
    disconnect(FHandler);
    if (Context && Handler)
        FHandler = connect(this, &TfrmAddCodingItem::OnAddCodingItem, Context, std::move(Handler));
}

int TfrmAddCodingItem::Exec(qint32 ACodeTypeID, const QString &ACodeTypeTitle, const QString &AParentCode,
                            qint32 AMaxCodeLen)
{
    // For the same code type, the mode and the typed text are kept between calls so the user can
    // continue where they stopped.
    if (ACodeTypeID != FCodeTypeID) {
        rbAuto->setChecked(true);
        edtNum->clear();
        edtTitle->clear();
    }
    FCodeTypeID = ACodeTypeID;
    FParentCode = AParentCode;
    setWindowTitle(AddCodingItemText::Caption.arg(ACodeTypeTitle));
    // A non-positive length means no limit; 32767 is QLineEdit's own default maximum.
    edtNum->setMaxLength(AMaxCodeLen > 0 ? AMaxCodeLen : 32767);
    // The automatic caption names the parent code, or the root when AParentCode is empty.
    rbAuto->setText(AddCodingItemText::AutoUnder + (AParentCode.isEmpty()
                                                        ? AddCodingItemText::UnderRoot
                                                        : AddCodingItemText::UnderCode + AParentCode));
    // Needed because the mode may have been reset just above.
    UpdateNumberField();
    return ExecModal(*this);
}

void TfrmAddCodingItem::UpdateNumberField()
{
    const bool typed = rbManual->isChecked();
    edtNum->setEnabled(typed);
    lblNumCaption->setEnabled(typed);
}

void TfrmAddCodingItem::rbAutoClick()
{
    UpdateNumberField();
}

void TfrmAddCodingItem::rbManualClick()
{
    UpdateNumberField();
}

void TfrmAddCodingItem::btnOKClick()
{
    // The server judges the number and the title; the number goes out in Latin digits.
    const QString num = rbAuto->isChecked() ? QString() : LatinDigits(edtNum->text());
    const QString title = edtTitle->text();
    QString version, errorMessage, added;
    {
        // The wait cursor lasts only for the gateway call; the block ends it before any message
        // box opens.
        const WaitCursor wait;
        added = FGateway->AddCodingItem(FCodeTypeID, num, title, version, errorMessage, FParentCode);
    }
    // Success is judged only by a non-empty returned code, and errorMessage is not read in that
    // case.
    if (!added.isEmpty()) {
        // Emits the code the gateway returned rather than the typed text, so an automatic number
        // reaches listeners too.
        emit OnAddCodingItem(this, added, title, version);
        if (chbClear->isChecked()) {
            edtNum->clear();
            edtTitle->clear();
        }
    } else {
        // After a failure the fields keep their text so the user can correct it.
        Prompter().MessageDlg(errorMessage + kCRLF + AddCodingItemText::NotAdded, TMsgDlgType::mtError, mbOKOnly);
    }
    // The dialog stays open for the next code under the same parent.
    (rbAuto->isChecked() ? edtTitle : edtNum)->setFocus();
}

void CreateAddCodingItemForm(QWidget *Owner)
{
    // A second call while the dialog exists keeps the old one and ignores the new Owner.
    if (!frmAddCodingItem)
        frmAddCodingItem = new TfrmAddCodingItem(Owner);
}

} // namespace harkel
