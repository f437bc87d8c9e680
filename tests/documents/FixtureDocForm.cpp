/*
 * Implements the test voucher form and its field edits. Each TFixtureEdit converts between its
 * line-edit text and a typed Variant according to its FieldKind. TFixtureDocForm lays out seven
 * such edits, a combo box and two labels, lists five field names in fudDoc->Fields and adds text
 * objects to the report's MasterData1 band. ShowOnForm connects a TDocManager to a form: the
 * manager pulls field values through the form's Save and pushes each announced document into the
 * form's Load, recording it first. VoucherFields builds a field set whose keys match the edits'
 * names.
 */
#include "FixtureDocForm.h"

#include "core/OrvelUtils.h"
#include "documents/DocManagers.h"

namespace harkel::test {

// The name becomes both the object name, which GetAFName returns, and the caption. FieldKind is
// const, so an edit's kind never changes after construction.
TFixtureEdit::TFixtureEdit(QWidget *parent, const QString &name, Kind kind) : QLineEdit(parent), FieldKind(kind)
{
    setObjectName(name);
    SetAFCaption(name);
}

Variant TFixtureEdit::GetAFValue()
{
    // Empty, a text is the empty text, a number 0 and a date the date 0, as
    // the program's own controls give them: a value of their type.
    const QString value = text().trimmed();
    if (value.isEmpty()) {
        switch (FieldKind) {
        case Kind::Text:
            return Variant(QString());
        case Kind::Number:
            return Variant(qint64(0));
        case Kind::Date:
            return Variant::fromDateTime(0);
        }
    }
    switch (FieldKind) {
    case Kind::Text:
        return Variant(value);
    case Kind::Number:
        // A Number text goes through Variant's own int64 conversion; for example, " 42 " trims to
        // "42" and gives 42.
        return Variant(Variant(value).toInt64());
    case Kind::Date:
        // A date text that fails IsValidJalaliText throws Error carrying the text instead of
        // returning a value, so a caller reading a date edit must be ready for the exception.
        if (!IsValidJalaliText(value))
            throw Error(QStringLiteral("تاریخ نادرست: ") + value);
        return Variant::fromDateTime(JalaliTextToDateTime(value));
    }
    // Reached only if FieldKind holds a value outside the three enumerators, because every case
    // above returns.
    return Variant();
}

// The reverse of GetAFValue: an empty or null Variant clears the edit, a Number is written in
// decimal and a Date as Jalali text.
void TFixtureEdit::SetAFValue(const Variant &Value)
{
    if (Value.isEmptyOrNull()) {
        clear();
        return;
    }
    switch (FieldKind) {
    case Kind::Text:
        setText(Value.toString());
        break;
    case Kind::Number:
        setText(QString::number(Value.toInt64()));
        break;
    case Kind::Date:
        // A date of 0, which GetAFValue returns for an empty date edit, is shown as an empty edit,
        // so saving and then loading an empty date leaves it empty.
        if (Value.toDateTime() == 0)
            clear();
        else
            setText(DateTimeToJalaliText(Value.toDateTime(), true));
        break;
    }
}

TFixtureDocForm::TFixtureDocForm(QWidget *AOwner) : TfrmDoc(AOwner)
{
    setObjectName(QStringLiteral("frmVoucher"));
    SetDocType(QStringLiteral("Voucher"));
    SetPlugInName(QStringLiteral("DocVoucher"));
    resize(420, 330);
    using K = TFixtureEdit::Kind;
    // Each edit's object name matches a key that VoucherFields adds.
    DocNo = new TFixtureEdit(this, QStringLiteral("DocNo"), K::Text);
    DocDate = new TFixtureEdit(this, QStringLiteral("DocDate"), K::Date);
    Description = new TFixtureEdit(this, QStringLiteral("Description"), K::Text);
    AccountNo = new TFixtureEdit(this, QStringLiteral("AccountNo"), K::Text);
    CreditAccountNo = new TFixtureEdit(this, QStringLiteral("CreditAccountNo"), K::Text);
    Debit = new TFixtureEdit(this, QStringLiteral("Debit"), K::Number);
    Credit = new TFixtureEdit(this, QStringLiteral("Credit"), K::Number);
    Kind = new TAFComboBox(this);
    Kind->setObjectName(QStringLiteral("Kind"));
    // Of the controls built here, only the combo box is given ffShouldClear.
    Kind->SetAFFlags(TAFFlags(ffShouldClear));
    imOrganizationLogo = new QLabel(this);
    imOrganizationLogo->setObjectName(QStringLiteral("imOrganizationLogo"));
    imOrganizationLogo->setGeometry(10, 10, 200, 200);
    lblOrganizationTitle = new QLabel(this);
    lblOrganizationTitle->setObjectName(QStringLiteral("lblOrganizationTitle"));
    int top = 10;
    // Stacks the eight controls in one column at x = 220, each 26 high, on a 34-pixel step. DocNo
    // sits at top 10 and Kind at 10 + 7*34 = 248, so the loop leaves top at 282, where the title
    // label goes.
    for (QWidget *edit : std::initializer_list<QWidget *>{DocNo, DocDate, Description, AccountNo, CreditAccountNo,
                                                          Debit, Credit, Kind}) {
        edit->setGeometry(220, top, 190, 26);
        top += 34;
    }
    lblOrganizationTitle->setGeometry(220, top, 190, 26);

    // Only five of the seven edit fields are listed; AccountNo and CreditAccountNo are left out.
    fudDoc->Fields = {QStringLiteral("DocNo"), QStringLiteral("DocDate"), QStringLiteral("Description"),
                      QStringLiteral("Debit"), QStringLiteral("Credit")};
    Band *master = frxReport1->findBand(QStringLiteral("MasterData1"));
    // memo adds a 120-by-8 text object at x = 10 and the given top to the MasterData1 band, and
    // returns it so callers can set its format or tag. It needs findBand to have found that band.
    auto memo = [&](const char *name, const char *text, double top) {
        auto *object = master->add<TextObject>(QString::fromLatin1(name), QRectF(10, top, 120, 8));
        object->text = QString::fromUtf8(text);
        return object;
    };
    memo("memDocNo", "شماره: [Doc.\"DocNo\"]", 60);
    memo("memDescription", "[<Doc.\"Description\">]", 70);
    memo("memDebit", "[Doc.\"Debit\"]", 80)->format = DisplayFormat::Numeric;
    auto *credit = memo("memCredit", "[Doc.\"Credit\"]", 90);
    credit->format = DisplayFormat::Numeric;
    // memCredit alone carries tag 1, which sets it apart from memDebit, whose numeric format it
    // shares.
    credit->tag = 1;
    memo("memTitle", "[OrganizationTitle]", 100);
}

void ShowOnForm(TDocManager &manager, TfrmDoc &form, std::vector<TDocData> &shown)
{
    // Both manager callbacks capture form, and the second also captures shown, by reference, so
    // both must outlive the manager's use of these callbacks.
    manager.OnGetGUIDocFields = [&form](TDocManager *, TDocFields &fields) { form.Save(fields); };
    manager.OnDocChange = [&form, &shown](TDocManager *, TDocData &doc) {
        // The document is appended to shown before the form loads its fields.
        shown.push_back(doc);
        TDocFields fields = doc.DocFields();
        form.Load(fields);
    };
}

TDocFields VoucherFields(const QString &description, qint64 debit, qint64 credit)
{
    TDocFields f;
    // DocNo, the date and both account numbers are fixed; only the description and the two amounts
    // vary between calls.
    f.Add(QStringLiteral("DocNo"), Variant(QStringLiteral("77")));
    f.Add(QStringLiteral("DocDate"), Variant::fromDateTime(45500));
    f.Add(QStringLiteral("Description"), Variant(description));
    f.Add(QStringLiteral("AccountNo"), Variant(QStringLiteral("1101")));
    f.Add(QStringLiteral("CreditAccountNo"), Variant(QStringLiteral("4101")));
    f.Add(QStringLiteral("Debit"), Variant(debit));
    f.Add(QStringLiteral("Credit"), Variant(credit));
    return f;
}

} // namespace harkel::test
