#pragma once

// The filter dialog of the balance report: from-date and to-date as Jalali
// text, an account among those the coding-list provider gives, and a part
// of the lines' description.

#include "BalanceFilter.h"
#include "records/DocContent.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace harkel::balance {

class TfrmBalanceFilter : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBalanceFilter(QWidget *parent = nullptr);

    // The accounts to choose from; the first entry means every account.
    void SetAccounts(const TCodingList &Accounts);
    void SetFilter(const TBalanceFilter &Filter);
    TBalanceFilter Filter() const;

    void accept() override;

    QLineEdit *edFromDate;
    QLineEdit *edToDate;
    QComboBox *cbAccount;
    QLineEdit *edDescription;
};

} // namespace harkel::balance
