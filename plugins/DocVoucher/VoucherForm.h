#pragma once

// The accounting voucher's form: its number, date and description, the
// coded fields as lookup lists made from the code-field definitions, and the
// debit and credit amounts as money edits; with the organisation's logo and
// title, and a print layout that shows them all. The coded fields are not
// part of the design: they come with the definitions the plug-in is handed
// (DefineCodedFields), and a copy of the form gets the same ones.

#include "VoucherCodedFields.h"
#include "core/OrvelAFTms.h"
#include "core/OrvelAFi18n.h"
#include "documents/DocFrameU.h"

#include <QLabel>

class QGridLayout;

namespace harkel::voucher {

// The voucher's form type, as the server knows it.
inline const QString VoucherDocType = QStringLiteral("Voucher");

class TfrmVoucher final : public TfrmDoc {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmVoucher(QWidget *AOwner = nullptr);

    // Makes a lookup list for each definition, with its caption on the form
    // and its value in the print (once; a second call changes nothing).
    void DefineCodedFields(const TCodeFieldsDefAry &Defs);
    TVoucherCodedFields &CodedFields() const { return *FCodedFields; }

    // A copy of this form with the same coded fields and the items of its
    // lists; a copy of another class is the base form's.
    TfrmDoc *CreateClone(QWidget *AOwner, const QMetaObject *AClass) override;
    // A list chooses nothing before a document is loaded, so that a code its
    // items lack shows as none, never as the previous document's choice.
    void BeforeLoad() override;

    TAFAdvEdit *DocNo;
    TAFIntlDatePicker *DocDate;
    TAFAdvEdit *Description;
    TAFAdvEdit *Debit;
    TAFAdvEdit *Credit;
    QLabel *imOrganizationLogo;
    QLabel *lblOrganizationTitle;

private:
    void BuildLayout();
    void BuildReport();
    // A caption on the form for a control, in the grid's row and pair of
    // columns.
    void Place(QGridLayout *Grid, int Row, int Pair, const QString &Caption, QWidget *Control, int Span = 1);
    // A caption and a value of the "Doc" dataset in the print, at Top.
    void PrintRow(const QString &Field, const QString &Caption, double Top, bool Money = false);

    QGridLayout *FCodedGrid;
    TVoucherCodedFields *FCodedFields;
};

} // namespace harkel::voucher
