/*
 * Compose dialog for mailing a report: a read-only sender, recipient and attachment-name boxes
 * that offer the last ten entries kept in QSettings, and subject, body and signature fields. The
 * getters and setters map straight onto the widgets. Send runs btnOKClick, which checks the
 * recipients and the attachment name, asks before sending with a blank subject or body, saves both
 * histories and accepts. Any failed check or a No answer keeps the dialog open. History is read in
 * the constructor and written only on an accepted send.
 */
#include "reports/RepSendMailU.h"

#include "core/OrvelUtils.h"
#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "reports/ExportLists.h"
#include "zandol/MailSender.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

namespace harkel {

namespace {

constexpr int kHistoryLength = 10;

// Editable box whose list changes only through SaveHistory: NoInsert stops Enter from adding typed
// text, and the list holds at most ten items.
QComboBox *HistoryBox(QWidget *parent, const QString &name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxCount(kHistoryLength);
    return box;
}

} // namespace

// mmBody and mmSignature start without a parent; addTab later reparents them into the tab widget.
TfrmRepSendMail::TfrmRepSendMail(QWidget *AOwner)
    : QDialog(AOwner), edFrom(new QLineEdit(this)), edSubject(new QLineEdit(this)),
      cbTo(HistoryBox(this, QStringLiteral("cbTo"))), mmBody(new QPlainTextEdit), mmSignature(new QPlainTextEdit),
      chbSignature(new QCheckBox(RepSendMailText::AddSignature, this)),
      cbAttachName(HistoryBox(this, QStringLiteral("cbAttachName"))),
      btnOK(new QPushButton(RepSendMailText::Send, this)), btnCancel(new QPushButton(RepSendMailText::Cancel, this))
{
    setObjectName(QStringLiteral("frmRepSendMail"));
    setWindowTitle(RepSendMailText::Caption);
    setLayoutDirection(Qt::RightToLeft);
    edFrom->setObjectName(QStringLiteral("edFrom"));
    // The sender can't be edited here; it is set through SetFromEmail.
    edFrom->setEnabled(false);
    // Addresses read left to right inside the right-to-left dialog.
    edFrom->setLayoutDirection(Qt::LeftToRight);
    edSubject->setObjectName(QStringLiteral("edSubject"));
    cbTo->setLayoutDirection(Qt::LeftToRight);
    mmBody->setObjectName(QStringLiteral("mmBody"));
    mmSignature->setObjectName(QStringLiteral("mmSignature"));
    mmSignature->setReadOnly(true);
    // Persian lines start at the right.
    for (QPlainTextEdit *memo : {mmBody, mmSignature})
        SetRightToLeftLayout(memo);
    chbSignature->setObjectName(QStringLiteral("chbSignature"));
    chbSignature->setChecked(true);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *form = new QFormLayout;
    form->addRow(RepSendMailText::From, edFrom);
    form->addRow(RepSendMailText::To, cbTo);
    form->addRow(QString(), new QLabel(RepSendMailText::ToNote, this));
    form->addRow(RepSendMailText::Subject, edSubject);
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("pcMail"));
    tabs->addTab(mmBody, RepSendMailText::BodyTab);
    tabs->addTab(mmSignature, RepSendMailText::SignatureTab);
    auto *attach = new QHBoxLayout;
    attach->addWidget(new QLabel(RepSendMailText::AttachBefore, this));
    attach->addWidget(cbAttachName, 1);
    attach->addWidget(new QLabel(RepSendMailText::AttachAfter, this));
    attach->addWidget(chbSignature);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(tabs, 1);
    layout->addLayout(attach);
    layout->addLayout(buttons);
    resize(520, 420);

    // After the history is loaded, the attachment name shows the most recent entry, or
    // DefaultAttachName when the history is empty.
    LoadHistory();
    if (cbAttachName->currentText().isEmpty())
        cbAttachName->setEditText(RepSendMailText::DefaultAttachName);
    // No recipient is filled in, although past ones stay in the drop-down list.
    cbTo->setEditText(QString());

    // clicked fires only on a user click, so SetAddSignature enables the memo itself.
    connect(chbSignature, &QCheckBox::clicked, this, [this] { mmSignature->setEnabled(chbSignature->isChecked()); });
    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmRepSendMail::FromEmail() const
{
    return edFrom->text();
}
void TfrmRepSendMail::SetFromEmail(const QString &Value)
{
    edFrom->setText(Value);
}
QString TfrmRepSendMail::Subject() const
{
    return edSubject->text();
}
void TfrmRepSendMail::SetSubject(const QString &Value)
{
    edSubject->setText(Value);
}
QString TfrmRepSendMail::ToEmail() const
{
    return cbTo->currentText();
}
void TfrmRepSendMail::SetToEmail(const QString &Value)
{
    cbTo->setEditText(Value);
}
QString TfrmRepSendMail::Body() const
{
    return mmBody->toPlainText();
}
void TfrmRepSendMail::SetBody(const QString &Value)
{
    mmBody->setPlainText(Value);
}
void TfrmRepSendMail::SetSignature(const QString &Value)
{
    mmSignature->setPlainText(Value);
}
bool TfrmRepSendMail::AddSignature() const
{
    return chbSignature->isChecked();
}
void TfrmRepSendMail::SetAddSignature(bool Value)
{
    chbSignature->setChecked(Value);
    mmSignature->setEnabled(Value);
}
QString TfrmRepSendMail::AttachName() const
{
    return cbAttachName->currentText();
}
void TfrmRepSendMail::SetAttachName(const QString &Value)
{
    cbAttachName->setEditText(Value);
}

bool TfrmRepSendMail::CheckRecipients(QString &BadText) const
{
    const QString text = ToEmail().trimmed();
    if (text.isEmpty()) {
        BadText = RepSendMailText::NoRecipient;
        return false;
    }
    // The sender object is built only for its address check.
    const TMailSender sender;
    for (const QString &item : text.split(u';')) {
        if (!sender.IsValidEmail(item.trimmed())) {
            BadText = item;
            return false;
        }
    }
    return true;
}

void TfrmRepSendMail::btnOKClick()
{
    QString bad;
    if (!CheckRecipients(bad)) {
        // The message and the failing recipient are joined with a carriage return.
        Prompter().MessageDlg(RepSendMailText::BadRecipient + u'\r' + bad, TMsgDlgType::mtError, mbOKOnly);
        return;
    }
    if (!IsValidFileName(AttachName())) {
        Prompter().MessageDlg(RepSendMailText::BadAttachName, TMsgDlgType::mtError, mbOKOnly);
        return;
    }
    // A blank subject goes through only if the answer is Yes.
    if (Subject().trimmed().isEmpty() &&
        Prompter().MessageDlg(RepSendMailText::NoSubject, TMsgDlgType::mtWarning, mbYesNo) != mrYes)
        return;
    if (Body().trimmed().isEmpty() &&
        Prompter().MessageDlg(RepSendMailText::NoBody, TMsgDlgType::mtWarning, mbYesNo) != mrYes)
        return;
    // Saved only once every check has passed, so a rejected attempt leaves no entries.
    SaveHistory();
    accept();
}

void TfrmRepSendMail::LoadHistory()
{
    QSettings settings;
    settings.beginGroup(RepSendMailText::HistoryGroup);
    // Stored lists longer than ten entries are cut to the first ten.
    cbTo->addItems(settings.value(RepSendMailText::ToHistory).toStringList().mid(0, kHistoryLength));
    cbAttachName->addItems(settings.value(RepSendMailText::AttachHistory).toStringList().mid(0, kHistoryLength));
}

void TfrmRepSendMail::SaveHistory()
{
    QSettings settings;
    settings.beginGroup(RepSendMailText::HistoryGroup);
    // For each box, the trimmed current text moves to the front of the stored list, with any
    // copies removed, and the list is cut to ten. For example, [b, a, c] with entry a becomes [a,
    // b, c]. The whole recipient text, semicolons included, is stored as one entry.
    for (const auto &[box, key] :
         {std::pair{cbTo, RepSendMailText::ToHistory}, std::pair{cbAttachName, RepSendMailText::AttachHistory}}) {
        QStringList list = settings.value(key).toStringList();
        const QString entry = box->currentText().trimmed();
        list.removeAll(entry);
        list.prepend(entry);
        settings.setValue(key, list.mid(0, kHistoryLength));
    }
}

} // namespace harkel
