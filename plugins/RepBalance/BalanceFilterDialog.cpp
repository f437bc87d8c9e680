/*
 * Builds the balance report's filter dialog as a right-to-left form with two date fields, an
 * account combo and a description field, plus OK and Cancel buttons. SetAccounts fills the combo,
 * SetFilter copies a filter into the widgets and Filter reads them back trimmed. accept keeps the
 * dialog open while that filter reports a problem. Each combo item's data is an account number,
 * and the empty text stands for every account. SetAccounts must therefore run before SetFilter, or
 * a stored account cannot be selected.
 */
#include "BalanceFilterDialog.h"

#include "core/OrvelUtils.h"
#include "core/Prompter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace harkel::balance {

namespace {

const char kCaption[] = "شرایط گزارش تراز آزمایشی";
const char kEveryAccount[] = "همه حساب‌ها";
const char kDateHint[] = "مانند ۱۴۰۳/۰۱/۱۵؛ خالی: بدون محدودیت";

} // namespace

TfrmBalanceFilter::TfrmBalanceFilter(QWidget *parent)
    : QDialog(parent), edFromDate(new QLineEdit(this)), edToDate(new QLineEdit(this)), cbAccount(new QComboBox(this)),
      edDescription(new QLineEdit(this))
{
    setObjectName(QStringLiteral("frmBalanceFilter"));
    setWindowTitle(QString::fromUtf8(kCaption));
    SetRightToLeftLayout(this);
    edFromDate->setObjectName(QStringLiteral("edFromDate"));
    edToDate->setObjectName(QStringLiteral("edToDate"));
    cbAccount->setObjectName(QStringLiteral("cbAccount"));
    edDescription->setObjectName(QStringLiteral("edDescription"));
    for (QLineEdit *date : {edFromDate, edToDate}) {
        date->setPlaceholderText(QString::fromUtf8(kDateHint));
        date->setMinimumWidth(220);
    }
    cbAccount->setMinimumContentsLength(28);

    auto *form = new QFormLayout;
    form->addRow(QString::fromUtf8("از تاریخ:"), edFromDate);
    form->addRow(QString::fromUtf8("تا تاریخ:"), edToDate);
    form->addRow(QString::fromUtf8("حساب:"), cbAccount);
    form->addRow(QString::fromUtf8("بخشی از شرح:"), edDescription);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("نمایش گزارش"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("انصراف"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Fills the combo with only its every-account entry, so the dialog works even if SetAccounts
    // is never called.
    SetAccounts({});
}

void TfrmBalanceFilter::SetAccounts(const TCodingList &Accounts)
{
    // The account chosen before the refill stays chosen when the new list still holds it;
    // otherwise findData gives -1 and qMax falls back to index 0, every account.
    const QString chosen = cbAccount->currentData().toString();
    cbAccount->clear();
    cbAccount->addItem(QString::fromUtf8(kEveryAccount), QString());
    for (const TCodingItem &account : Accounts)
        cbAccount->addItem(account.Num + QStringLiteral(" - ") + account.Title, account.Num);
    cbAccount->setCurrentIndex(qMax(0, cbAccount->findData(chosen)));
}

void TfrmBalanceFilter::SetFilter(const TBalanceFilter &Filter)
{
    edFromDate->setText(Filter.FromDate);
    edToDate->setText(Filter.ToDate);
    // An account number the list lacks, like the empty one, selects entry 0, every account,
    // instead of leaving no selection.
    cbAccount->setCurrentIndex(qMax(0, cbAccount->findData(Filter.AccountNo)));
    edDescription->setText(Filter.Description);
}

TBalanceFilter TfrmBalanceFilter::Filter() const
{
    TBalanceFilter filter;
    filter.FromDate = edFromDate->text().trimmed();
    filter.ToDate = edToDate->text().trimmed();
    // Entry 0 carries the empty text, so choosing every account yields an empty AccountNo, which
    // the filter reads as no bound.
    filter.AccountNo = cbAccount->currentData().toString();
    filter.Description = edDescription->text().trimmed();
    return filter;
}

void TfrmBalanceFilter::accept()
{
    // A filter that cannot run keeps the dialog open.
    if (const QString problem = Filter().Problem(); !problem.isEmpty()) {
        // Only after Problem gives the empty text does QDialog::accept run and exec return
        // Accepted; until then the user corrects the fields in place.
        Prompter().MessageDlg(problem, TMsgDlgType::mtError, mbOKOnly);
        return;
    }
    QDialog::accept();
}

} // namespace harkel::balance
