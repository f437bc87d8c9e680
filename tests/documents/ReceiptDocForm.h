#pragma once

// A document form made of the program's own auto-form controls, for the
// workbook import and export: a text (DocTitle), a money amount (Amount), a
// mandatory date (DocDate), an optional date with its check box (DueDate,
// unchecked) and a yes-or-no field (IsPaid), named in mixed case.

#include "OrvelAFStandard.h"
#include "core/OrvelAFTms.h"
#include "core/OrvelAFi18n.h"
#include "documents/DocFrameU.h"

namespace harkel::test {

class TReceiptDocForm : public TfrmDoc {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TReceiptDocForm(QWidget *AOwner = nullptr);

    // The form's field list as the page hands it to an import.
    QStringList FieldsNameAndType();

    TAFAdvEdit *DocTitle;
    TAFAdvEdit *Amount;
    TAFIntlDatePicker *DocDate;
    TAFIntlDatePicker *DueDate;
    TAFCheckBox *IsPaid;
};

inline const QString kReceipt = QStringLiteral("Receipt");

} // namespace harkel::test
