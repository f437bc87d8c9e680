/*
 * Tests the TAutoForm binder over a form that holds one control of each kind. It covers loading a
 * dictionary of field values and saving it back unchanged, detecting changes against a taken
 * image, building a filter from the filled controls, and reporting empty required fields. It also
 * checks that a Load fails as a whole when any one value is refused, leaving every control as it
 * was. Each control's object name matches a key in the dictionaries the tests load and save. A
 * last test saves screenshots of the form, a filtered check list and an open suggest drop-down.
 */
#include "OrvelAFStandard.h"
#include "OrvelAFStandardLookup.h"
#include "OrvelAFStandardSuggest.h"
#include "OrvelAutoForms.h"
#include "Screenshot.h"
#include "TormecTestSupport.h"
#include "core/OrvelAFTms.h"
#include "core/OrvelAFi18n.h"
#include "core/OrvelUtils.h"
#include "variant/DateTime.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QTest>

using namespace harkel;
using harkel::test::Watchdog;

namespace {

// A form with one control of each kind, every one saved and cleared.
class EveryControlForm : public QWidget {
public:
    // Lookup controls get items as a text and a value. Load and Save work by value, so Branch "20"
    // shows the text "شمال".
    EveryControlForm()
    {
        test::MakePersianForm(*this);
        auto *layout = new QFormLayout(this);
        colours = Add<TAFCheckListBox>(layout, "Colours", "رنگ‌ها");
        colours->addItems({QStringLiteral("سفید"), QStringLiteral("سیاه"), QStringLiteral("آبی'روشن")});
        colours->setFixedHeight(90);
        kind = Add<TAFRadioGroup>(layout, "Kind", "نوع سند");
        kind->SetItems({QStringLiteral("عادی"), QStringLiteral("افتتاحیه"), QStringLiteral("اختتامیه")});
        paid = Add<TAFCheckBox>(layout, "Paid", "وضعیت");
        paid->setText(QStringLiteral("پرداخت شده"));
        urgent = Add<TAFRadioButtton>(layout, "Urgent", "اولویت");
        urgent->setText(QStringLiteral("فوری"));
        unit = Add<TAFComboBox>(layout, "Unit", "واحد");
        unit->addItems({QStringLiteral("ریال"), QStringLiteral("تومان")});
        branch = Add<TAFLUComboBox>(layout, "Branch", "شعبه");
        branch->Add(QStringLiteral("مرکزی"), QStringLiteral("10"));
        branch->Add(QStringLiteral("شمال"), QStringLiteral("20"));
        branch->Add(QStringLiteral("جنوب (بسته)"), QStringLiteral("30"), true);
        accounts = Add<TAFLUCheckListBox>(layout, "Accounts", "حساب‌ها");
        for (int i = 1; i <= 8; ++i)
            accounts->Add(QStringLiteral("حساب شماره %1").arg(i), QString::number(i), i == 8);
        accounts->setFixedHeight(140);
        accounts->ShowAllItems();
        buyer = Add<TAFSuggestComboBox>(layout, "Buyer", "خریدار");
        buyer->Add(QStringLiteral("علی رضایی"), QStringLiteral("u1"));
        buyer->Add(QStringLiteral("مریم کریمی"), QStringLiteral("u2"));
        buyer->Add(QStringLiteral("حسن کریم‌زاده"), QStringLiteral("u3"));
        buyer->Add(QStringLiteral("زهرا کریمیان (غیرفعال)"), QStringLiteral("u4"), true);
        buyer->Add(QStringLiteral("رضا احمدی"), QStringLiteral("u5"));
        buyer->Add(QStringLiteral("سارا محمدی"), QStringLiteral("u6"));
        // Room under the last field, where its drop-down goes.
        auto *room = new QWidget(this);
        room->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        layout->addRow(room);
        resize(440, 820);
    }

    // Makes the control a child of the form and names it after its field key, which is how the
    // dictionaries address it. Every control added here carries both the clear and the save flag,
    // so ClearAFComponents and Save reach all of them.
    template <typename Control>
    Control *Add(QFormLayout *layout, const char *name, const char *caption)
    {
        auto *control = new Control(this);
        control->setObjectName(QString::fromLatin1(name));
        control->SetAFCaption(QString::fromUtf8(caption));
        control->SetAFFlags(TAFFlags(ffShouldClear | ffShouldSave));
        layout->addRow(QString::fromUtf8(caption), control);
        return control;
    }

    TAFCheckListBox *colours;
    TAFRadioGroup *kind;
    TAFCheckBox *paid;
    TAFRadioButtton *urgent;
    TAFComboBox *unit;
    TAFLUComboBox *branch;
    TAFLUCheckListBox *accounts;
    TAFSuggestComboBox *buyer;
};

// One value per field. The check list value quotes each item and doubles a quote inside an item:
// 'آبی''روشن' stands for the item آبی'روشن. Kind 2 picks the third radio item and Unit 1 the
// second unit.
TVariantDictionary Values()
{
    TVariantDictionary fields;
    fields.Add(QStringLiteral("Colours"), Variant(QStringLiteral("'آبی''روشن','سفید'")));
    fields.Add(QStringLiteral("Kind"), Variant(2));
    fields.Add(QStringLiteral("Paid"), Variant(1));
    fields.Add(QStringLiteral("Urgent"), Variant(true));
    fields.Add(QStringLiteral("Unit"), Variant(1));
    fields.Add(QStringLiteral("Branch"), Variant(QStringLiteral("20")));
    fields.Add(QStringLiteral("Accounts"), Variant(QStringLiteral("'3','5'")));
    fields.Add(QStringLiteral("Buyer"), Variant(QStringLiteral("u2")));
    return fields;
}

TEST(AFFormTest, EveryControlGoesThroughTheBinder)
{
    Watchdog watchdog("the form of every control");
    EveryControlForm form;
    TAutoForm binder(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    const TVariantDictionary fields = Values();
    TVariantDictionary loaded = fields;
    binder.Load(loaded);
    TVariantDictionary saved;
    binder.Save(saved);
    // Keys are compared as lists, so Save must give the fields in the same order as the
    // dictionary.
    EXPECT_EQ(saved.Keys(), fields.Keys());
    for (const auto &[name, value] : fields)
        EXPECT_TRUE(VarSameValue(saved.Items(name), value)) << name.toStdString();
    EXPECT_EQ(form.buyer->text(), QStringLiteral("مریم کریمی"));
    EXPECT_EQ(form.branch->currentText(), QStringLiteral("شمال"));

    // AFIsChanged compares against the last image. After changing accounts to '3' it is true. A
    // new image is then taken, and it is true again only because buyer changed afterwards.
    binder.AFTakeImage();
    EXPECT_FALSE(binder.AFIsChanged());
    form.accounts->SetAFValue(Variant(QStringLiteral("'3'")));
    EXPECT_TRUE(binder.AFIsChanged());
    binder.AFTakeImage();
    form.buyer->SetAFValue(Variant(QStringLiteral("u1")));
    EXPECT_TRUE(binder.AFIsChanged());

    // The filter takes the filled controls only.
    form.paid->AFClear();
    form.urgent->AFClear();
    form.accounts->AFClear();
    TVariantDictionary filter;
    binder.GetFilter(filter);
    EXPECT_EQ(filter.Keys(), (QStringList{QStringLiteral("Colours"), QStringLiteral("Kind"), QStringLiteral("Unit"),
                                          QStringLiteral("Branch"), QStringLiteral("Buyer")}));
    EXPECT_EQ(filter.Items(QStringLiteral("Buyer")), Variant(QStringLiteral("u1")));

    // Cleared, the required ones are missing.
    binder.ClearAFComponents();
    // After clearing, Branch and Accounts are marked as warnings. The message gets one line per
    // empty control in form order, and control ends on accounts, the last one listed.
    form.accounts->SetAFEmptyErrorKind(eeWarning);
    form.branch->SetAFEmptyErrorKind(eeWarning);
    TAFErrorKind kind = eeNone;
    QString message;
    IAFComponent *control = nullptr;
    EXPECT_FALSE(binder.AFIsComplete(kind, message, control));
    EXPECT_EQ(kind, eeWarning);
    EXPECT_EQ(message, QStringLiteral("'شعبه' مشخص نیست!\n'حساب‌ها' مشخص نیست!"));
    EXPECT_EQ(control, static_cast<IAFComponent *>(form.accounts));
    // Once Buyer is marked as an error, only its line is reported and the kind becomes eeError.
    form.buyer->SetAFEmptyErrorKind(eeError);
    EXPECT_FALSE(binder.AFIsComplete(kind, message, control));
    EXPECT_EQ(kind, eeError);
    EXPECT_EQ(message, QStringLiteral("'خریدار' مشخص نیست!"));
    // Loading the original values again fills every control, so the form is complete.
    binder.Load(loaded);
    EXPECT_TRUE(binder.AFIsComplete(kind, message, control));
}

// The standard controls and the program's money edit, whole-number edit and
// date picker on one form; every control whose value a Load could change.
class EveryLimitedControlForm : public EveryControlForm {
public:
    EveryLimitedControlForm()
    {
        // The base constructor made the QFormLayout, so the new rows go under the base rows, after
        // the stretching room.
        auto *layout = static_cast<QFormLayout *>(this->layout());
        amount = Add<TAFAdvEdit>(layout, "Amount", "مبلغ");
        count = Add<TAFAdvEdit>(layout, "Count", "تعداد");
        count->SetEditType(TAdvEditType::etNumeric);
        due = Add<TAFIntlDatePicker>(layout, "Due", "سررسید");
    }
    // What the controls show, beyond their values: the texts of the lists.
    QStringList Shown() const { return {branch->currentText(), buyer->text(), amount->text(), due->Text()}; }

    TAFAdvEdit *amount;
    TAFAdvEdit *count;
    TAFIntlDatePicker *due;
};

// Turns a Jalali date text into a date-time variant for the picker.
Variant Jalali(const char *text)
{
    return Variant::fromDateTime(JalaliTextToDateTime(QString::fromLatin1(text)));
}

// A value that one control refuses, loaded with values that every other
// control would take: the Load fails and changes nothing at all, whichever
// control refuses and wherever it sits on the form.
TEST(AFFormTest, AValueOneControlRefusesLeavesEveryControlAsItWas)
{
    Watchdog watchdog("refused loads");
    EveryLimitedControlForm form;
    TAutoForm binder(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TVariantDictionary first = Values();
    // The money edit shows 1500 as "1,500".
    first.Add(QStringLiteral("Amount"), Variant(qint64(1500)));
    first.Add(QStringLiteral("Count"), Variant(7));
    first.Add(QStringLiteral("Due"), Jalali("1403/05/01"));
    binder.Load(first);
    TVariantDictionary held;
    binder.Save(held);
    const QStringList shown = form.Shown();
    ASSERT_EQ(shown, (QStringList{QStringLiteral("شمال"), QStringLiteral("مریم کریمی"), QStringLiteral("1,500"),
                                  QStringLiteral("1403/05/01")}));

    // Every field other than the one refused would change.
    const auto others = [] {
        TVariantDictionary fields;
        fields.Add(QStringLiteral("Colours"), Variant(QStringLiteral("'سیاه'")));
        fields.Add(QStringLiteral("Kind"), Variant(0));
        fields.Add(QStringLiteral("Paid"), Variant(0));
        fields.Add(QStringLiteral("Urgent"), Variant(false));
        fields.Add(QStringLiteral("Unit"), Variant(0));
        fields.Add(QStringLiteral("Branch"), Variant(QStringLiteral("10")));
        fields.Add(QStringLiteral("Accounts"), Variant(QStringLiteral("'1'")));
        fields.Add(QStringLiteral("Buyer"), Variant(QStringLiteral("u5")));
        fields.Add(QStringLiteral("Amount"), Variant(qint64(99)));
        fields.Add(QStringLiteral("Count"), Variant(3));
        fields.Add(QStringLiteral("Due"), Jalali("1404/01/01"));
        return fields;
    };
    const struct {
        const char *field;
        Variant refused;
    } cases[] = {
        // A check box knows three states only.
        {"Paid", Variant(3)},
        {"Paid", Variant(-1)},
        {"Paid", Variant(qint64(70000))},
        {"Paid", Variant(QStringLiteral("بله"))},
        // Values that do not convert to the control's type.
        {"Kind", Variant(QStringLiteral("دوم"))},
        {"Unit", Variant(QStringLiteral("ریال"))},
        {"Urgent", Variant(QStringLiteral("شاید"))},
        // The money edit's range, a whole number beyond 32 bits, the
        // picker's range and a text that is no date.
        {"Amount", Variant(qint64(922337203685478))},
        {"Amount", Variant(QStringLiteral("12x"))},
        {"Count", Variant(qint64(1) << 40)},
        {"Due", Jalali("1436/01/01")},
        {"Due", Variant(QStringLiteral("دیروز"))},
    };
    // Each case reloads the first values, then loads the others with one field replaced by the
    // refused value. The Load must throw, and both the saved values and the shown texts must match
    // what was held before it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        SCOPED_TRACE(c.refused.toString().toStdString());
        TVariantDictionary again = first;
        binder.Load(again);
        TVariantDictionary fields = others();
        fields.AddOrSetValue(QString::fromLatin1(c.field), c.refused);
        EXPECT_THROW(binder.Load(fields), Error);
        TVariantDictionary after;
        binder.Save(after);
        for (const auto &[name, value] : held)
            EXPECT_TRUE(VarSameValue(after.Items(name), value))
                << name.toStdString() << ": " << after.Items(name).toString().toStdString();
        EXPECT_EQ(form.Shown(), shown);
    }
    // The values the controls refused one by one are taken together.
    TVariantDictionary fields = others();
    binder.Load(fields);
    TVariantDictionary after;
    binder.Save(after);
    for (const auto &[name, value] : fields)
        EXPECT_TRUE(VarSameValue(after.Items(name), value)) << name.toStdString();
}

TEST(AFFormTest, Screenshots)
{
    Watchdog watchdog("screenshots");
    EveryControlForm form;
    TAutoForm binder(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TVariantDictionary fields = Values();
    binder.Load(fields);
    // The buyer gets a value that none of its items has.
    form.buyer->SetAFValue(Variant(QStringLiteral("ناشناس")));
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("tormec-form")).isEmpty());

    form.accounts->SetDoFilterDelay(0);
    // Only account 1 matches, since there are eight accounts and no tenth. The loaded checks '3'
    // and '5' then sit under the header, which puts the header at row 1.
    form.accounts->SetFilter(QStringLiteral("حساب شماره 1"));
    // The wait for the thread's filter is needed because the filter reaches the thread only after
    // SetFilter returns; WaitForFilterThread then waits for the pass that applies it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.accounts->FilterThread()->Filter() == QStringLiteral("حساب شماره 1"); }, 10000));
    form.accounts->WaitForFilterThread();
    EXPECT_EQ(form.accounts->FilterThread()->HeaderPos(), 1);
    EXPECT_FALSE(test::SaveScreenshot(form.accounts, QStringLiteral("tormec-checklist-filtered")).isEmpty());

    form.buyer->SetDoFilterDelay(0);
    form.buyer->setFocus();
    form.buyer->clear();
    // "کریم" typed with Arabic letters should still match the three buyers whose names contain it
    // in Persian letters, and the drop-down must be open for the screenshot.
    test::TypeText(form.buyer, QStringLiteral("\u0643\u0631\u064A\u0645")); // with the Arabic kaf and yeh
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.buyer->SuggestListBox()->FilterThread()->Filter() == form.buyer->text(); }, 10000));
    form.buyer->SuggestListBox()->WaitForFilterThread();
    EXPECT_TRUE(form.buyer->SuggestListBox()->FilteredMess()->isVisible());
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("tormec-suggest-dropdown")).isEmpty());
}

} // namespace
