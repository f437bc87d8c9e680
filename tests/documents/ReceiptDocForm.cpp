/*
 * Builds a small receipt form for the workbook tests. It sets the form's document type and plug-in
 * name, then creates five named auto-form controls and stacks them in one column.
 * FieldsNameAndType returns the list that the base class fills for a load, so a test can compare
 * it with what an import expects.
 */
#include "ReceiptDocForm.h"

namespace harkel::test {

TReceiptDocForm::TReceiptDocForm(QWidget *AOwner) : TfrmDoc(AOwner)
{
    setObjectName(QStringLiteral("frmReceipt"));
    SetDocType(kReceipt);
    SetPlugInName(QStringLiteral("DocReceipt"));
    resize(420, 220);
    DocTitle = new TAFAdvEdit(this);
    DocTitle->setObjectName(QStringLiteral("DocTitle"));
    DocTitle->SetEditType(TAdvEditType::etString);
    Amount = new TAFAdvEdit(this);
    Amount->setObjectName(QStringLiteral("Amount"));
    Amount->SetEditType(TAdvEditType::etMoney);
    DocDate = new TAFIntlDatePicker(this);
    DocDate->setObjectName(QStringLiteral("DocDate"));
    DueDate = new TAFIntlDatePicker(this);
    DueDate->setObjectName(QStringLiteral("DueDate"));
    // The optional date shows its check box and starts unchecked, so it begins with no date.
    DueDate->SetShowCheckBox(true);
    DueDate->SetChecked(false);
    IsPaid = new TAFCheckBox(this);
    IsPaid->setObjectName(QStringLiteral("IsPaid"));
    int top = 10;
    // Every control sits at x 220 with width 190 and height 26, and each top is 34 below the one
    // before: 10, 44, 78, 112, 146.
    for (QWidget *control : std::initializer_list<QWidget *>{DocTitle, Amount, DocDate, DueDate, IsPaid}) {
        control->setGeometry(220, top, 190, 26);
        top += 34;
    }
}

QStringList TReceiptDocForm::FieldsNameAndType()
{
    QStringList lines;
    // The base class fills the list; this method only hands it back.
    GetFieldsNameAndType4Load(lines);
    return lines;
}

} // namespace harkel::test
