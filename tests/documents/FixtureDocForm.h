#pragma once

// A document form as a document plug-in would deliver it, for the tests of
// the document page's parts: the demo voucher's fields (DocNo, DocDate,
// Description, AccountNo, CreditAccountNo, Debit, Credit) in line edits, a combo box whose items are
// given at run time, the organisation's logo and title, and a report that
// prints the fields.

#include "OrvelAFStandard.h"
#include "OrvelIntfAFComponents.h"
#include "documents/DocFrameU.h"

#include <QLabel>
#include <QLineEdit>
#include <QStringList>

#include <vector>

namespace harkel {
class TDocManager;
}

namespace harkel::test {

// A line edit carrying one document field: text, a whole number or a Jalali
// date.
class TFixtureEdit : public QLineEdit, public TAFComponentBase {
    Q_OBJECT
    Q_INTERFACES(harkel::IAFComponent)
    HARKEL_AF_PROPERTIES
public:
    enum class Kind { Text, Number, Date };
    TFixtureEdit(QWidget *parent, const QString &name, Kind kind);

    void AFAssign(QObject *) override {}
    void AFClear() override { clear(); }
    bool AFIsEmpty() override { return text().trimmed().isEmpty(); }
    QString GetAFName() const override { return objectName(); }
    Variant GetAFValue() override;
    void SetAFValue(const Variant &Value) override;
    void SetForFilter() override { ForFilter = true; }

    const Kind FieldKind;
    bool ForFilter = false;
};

class TFixtureDocForm : public TfrmDoc {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFixtureDocForm(QWidget *AOwner = nullptr);

    // The hooks, as they ran.
    QStringList Hooks;

    TFixtureEdit *DocNo;
    TFixtureEdit *DocDate;
    TFixtureEdit *Description;
    TFixtureEdit *AccountNo;
    TFixtureEdit *CreditAccountNo;
    TFixtureEdit *Debit;
    TFixtureEdit *Credit;
    TAFComboBox *Kind;
    QLabel *imOrganizationLogo;
    QLabel *lblOrganizationTitle;

    void InitOnShow() override { Hooks << QStringLiteral("InitOnShow"); }
    void AfterShow() override { Hooks << QStringLiteral("AfterShow"); }
    void BeforeLoad() override { Hooks << QStringLiteral("BeforeLoad"); }
    void AfterLoad() override { Hooks << QStringLiteral("AfterLoad"); }
    void BeforeSave() override { Hooks << QStringLiteral("BeforeSave"); }
    void AfterSave() override { Hooks << QStringLiteral("AfterSave"); }
};

// The page's part of the manager's wiring: the form shows each document the
// manager announces (recorded in Shown) and gives its values back.
void ShowOnForm(TDocManager &manager, TfrmDoc &form, std::vector<TDocData> &shown);

// The voucher's fields as the fixture form gives them: balanced, dated.
TDocFields VoucherFields(const QString &description, qint64 debit = 100, qint64 credit = 100);

} // namespace harkel::test
