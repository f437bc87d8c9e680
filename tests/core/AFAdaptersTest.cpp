/*
 * Tests the form adapters: the date picker with and without its check box, the advanced edit in
 * each of its types, and the binder's type words. Each test builds controls on a plain QWidget,
 * binds them with TAutoForm where the form as a whole is needed, and drives them through
 * SetAFValue, GetAFValue, CheckAFValue, clearing, filter mode, or simulated keys and pastes. Error
 * boxes go to a FakePrompter installed by ScopedPrompter, so their texts and types can be checked
 * after the event loop has run.
 */
#include "FakePrompter.h"
#include "OrvelAFStandard.h"
#include "OrvelAutoForms.h"
#include "TypeText.h"
#include "core/OrvelAFTms.h"
#include "core/OrvelAFi18n.h"
#include "core/OrvelUtils.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <limits>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

// Converts UTF-8 literals, so the Persian texts and digits in the tables reach the controls
// intact.
QString Q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds the value a checked picker is expected to give for a day, through the same
// QDateToDateTime conversion the tests use to feed it.
Variant DateValue(QDate date)
{
    return Variant::fromDateTime(QDateToDateTime(date));
}

// A form with one picker, with or without its check box shown.
struct PickerForm {
    explicit PickerForm(bool checkBox)
    {
        picker->setObjectName(QStringLiteral("afdpFrom"));
        picker->SetShowCheckBox(checkBox);
    }
    // Members start in declaration order: the form first, then the picker as its child, then the
    // binder over the form, so the binder is built after the picker exists. On destruction the
    // form deletes the picker.
    QWidget form;
    TAFIntlDatePicker *picker = new TAFIntlDatePicker(&form);
    TAutoForm binder{&form};
};

// The second GetFilter reuses the dictionary, so the expected count of 0 also requires it to
// replace, not add to, what it holds.
TEST(AFIntlDatePickerTest, AnUncheckedPickerIsNoDate)
{
    PickerForm f(true);
    f.picker->SetAFValue(DateValue(QDate(2024, 3, 20)));
    TVariantDictionary filter;
    f.binder.GetFilter(filter);
    EXPECT_EQ(filter.Count(), 1);

    f.picker->SetChecked(false);
    EXPECT_TRUE(f.picker->AFIsEmpty());
    EXPECT_EQ(f.picker->GetAFValue(), Variant(0));
    f.binder.GetFilter(filter);
    EXPECT_EQ(filter.Count(), 0);
}

// Numbers are read as day counts from 1899-12-30: 45000.75 is 2023-03-15 with its time dropped,
// and -1.25 lands on 1899-12-29. With a box, every empty or day-zero value only unchecks and keeps
// the earlier date.
TEST(AFIntlDatePickerTest, SettingAValueWithAndWithoutTheCheckBox)
{
    const QDate day(2024, 3, 20);
    const struct {
        const char *what;
        bool checkBox;
        Variant value;
        bool checked;
        QDate date; // the date held afterwards
    } cases[] = {
        {"0 unchecks", true, Variant(0), false, day},
        {"nothing unchecks", true, Variant(), false, day},
        {"1899-12-30 unchecks", true, Variant::fromDateTime(0), false, day},
        {"a date checks", true, Variant::fromDateTime(45000.75), true, QDate(2023, 3, 15)},
        {"0 is 1899-12-30 without a box", false, Variant(0), true, QDate(1899, 12, 30)},
        {"a date without a box", false, Variant::fromDateTime(45000.75), true, QDate(2023, 3, 15)},
        {"the time of day of an early date is dropped", false, Variant::fromDateTime(-1.25), true, QDate(1899, 12, 29)},
    };
    // Each case gets a fresh form; the date is set first so the unchecking cases can show it is
    // kept.
    for (const auto &c : cases) {
        PickerForm f(c.checkBox);
        f.picker->SetDate(day);
        f.picker->SetAFValue(c.value);
        EXPECT_EQ(f.picker->Checked(), c.checked) << c.what;
        EXPECT_EQ(f.picker->Date(), c.date) << c.what;
        // Only a checked picker is compared, since an unchecked one reads as Variant(0).
        if (c.checked) {
            EXPECT_EQ(f.picker->GetAFValue(), DateValue(c.date)) << c.what;
        }
    }
}

// A text, a null, a day on either side of the range and a huge number must each throw from both
// CheckAFValue and SetAFValue.
TEST(AFIntlDatePickerTest, AValueThatIsNoDateOfTheRangeFailsAndChangesNothing)
{
    const Variant refused[] = {Variant(QStringLiteral("دیروز")), Variant::null(),
                               DateValue(TIntlDatePicker::MinDate().addDays(-1)),
                               DateValue(TIntlDatePicker::MaxDate().addDays(1)), Variant(1e300)};
    for (const Variant &value : refused) {
        PickerForm f(true);
        f.picker->SetDate(QDate(2024, 3, 20));
        // Starting unchecked means a value applied in part would show up as a checked box or a
        // changed date.
        f.picker->SetChecked(false);
        // Asked first, the picker refuses the same values.
        EXPECT_THROW(f.picker->CheckAFValue(value), Error) << value.toString().toStdString();
        EXPECT_THROW(f.picker->SetAFValue(value), Error) << value.toString().toStdString();
        EXPECT_FALSE(f.picker->Checked());
        EXPECT_EQ(f.picker->Date(), QDate(2024, 3, 20));
    }
}

// Clearing unchecks a boxed picker but sets a plain one to today, which is not empty. Filter mode
// turns the box on and widens the picker by 25 pixels, from 120 to 145, only on the first call.
TEST(AFIntlDatePickerTest, ClearingAndFilterMode)
{
    PickerForm boxed(true);
    boxed.picker->SetAFValue(DateValue(QDate(2024, 3, 20)));
    boxed.binder.ClearAFComponents();
    EXPECT_FALSE(boxed.picker->Checked());

    PickerForm plain(false);
    plain.picker->SetAFValue(DateValue(QDate(2024, 3, 20)));
    plain.binder.ClearAFComponents();
    EXPECT_EQ(plain.picker->Date(), QDate::currentDate());
    EXPECT_FALSE(plain.picker->AFIsEmpty());

    // A known width is set so the widening can be measured.
    plain.picker->resize(120, 24);
    plain.binder.SetAFComponentsAsFilter();
    EXPECT_TRUE(plain.picker->ShowCheckBox());
    EXPECT_EQ(plain.picker->width(), 145);
    plain.binder.SetAFComponentsAsFilter();
    EXPECT_EQ(plain.picker->width(), 145); // widened once
}

// Walks every day of the range; ASSERT stops at the first mismatch instead of reporting thousands.
TEST(AFIntlDatePickerTest, EveryDayOfTheRangeShowsTheProgramsJalaliText)
{
    TAFIntlDatePicker picker;
    for (QDate day = TIntlDatePicker::MinDate(); day <= TIntlDatePicker::MaxDate(); day = day.addDays(1)) {
        const TDateTime value = QDateToDateTime(day);
        picker.SetAFValue(Variant::fromDateTime(value));
        ASSERT_EQ(picker.Text(), DateTimeToJalaliText(value, true)) << day.toString(Qt::ISODate).toStdString();
    }
}

// A money edit (the default type) holding what the user typed.
Variant TypedMoney(const QString &keys)
{
    // Keys go through TypeText, so the edit's key filtering applies, unlike setText in the tests
    // below.
    TAFAdvEdit edit;
    test::TypeText(&edit, keys);
    return edit.GetAFValue();
}

// The first table sets text as the program would; the second types it, where refused keys leave
// the text short.
TEST(AFAdvEditTest, MoneyTextsRead)
{
    const struct {
        const char *text;
        qint64 value;
    } set[] = {
        {"1,000,200", 1000200}, // the grouping of one million and two hundred
        {"1٬000٬200", 1000200}, // the Arabic thousands separator
        {"12.99", 12},          // the fraction cut, not rounded
        {"-12.99", -12},
        {"12ab", 0}, // letters (set by the program: the keys take none)
        {"", 0},
        {"۱۲۳۴", 1234},
    };
    // In every case emptiness agrees with a zero value, so a text that reads as 0 also counts as
    // empty.
    for (const auto &c : set) {
        TAFAdvEdit edit;
        edit.setText(Q(c.text));
        EXPECT_EQ(edit.GetAFValue(), Variant(c.value)) << c.text;
        EXPECT_EQ(edit.AFIsEmpty(), c.value == 0) << c.text;
    }
    const struct {
        const char *keys;
        qint64 value;
    } typed[] = {
        {"1000200", 1000200},
        {"۱۰۰۰۲۰۰", 1000200},
        {"922337203685477", 922337203685477},
        {"9223372036854775807", 922337203685477}, // the digits past a currency's are refused
    };
    // Nineteen typed digits keep only the first fifteen, giving 922337203685477.
    for (const auto &c : typed)
        EXPECT_EQ(TypedMoney(Q(c.keys)), Variant(c.value)) << c.keys;
}

// A fraction typed or pasted is refused with an error box that names the
// field by its caption (or its name) and the first text refused, once the
// key or paste is over; the field keeps the whole amount it shows.
TEST(AFAdvEditTest, ARefusedFractionIsToldNamingTheField)
{
    // One Ok answer is queued for each error box the test expects.
    test::FakePrompter prompter;
    ScopedPrompter scoped(prompter);
    prompter.Answer(mrOk).Answer(mrOk);
    TAFAdvEdit debit;
    debit.SetAFCaption(Q("بدهکار"));
    // The box is posted, not shown during the key handling, so nothing has been asked yet.
    test::TypeText(&debit, QStringLiteral("12.55")); // two keys refused before the box shows: one box
    EXPECT_TRUE(prompter.Calls().empty());           // not amid the key
    // Running events lets the deferred box for the debit field show.
    QCoreApplication::processEvents();
    TAFAdvEdit amount;
    amount.setObjectName(QStringLiteral("Amount"));
    amount.SetAFValue(Variant(7000));
    amount.selectAll();
    // The pasted text uses Persian digits and separators; the second expected message shows it in
    // Latin ones.
    QGuiApplication::clipboard()->setText(Q("۱٬۲۳۴٫۵۰"));
    QTest::keyClick(&amount, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(
        prompter.Messages(),
        QStringList({Q("مبلغ «\u206612.5\u2069» اعشار دارد و در «بدهکار» پذیرفته نشد؛ مبلغ را بدون اعشار بنویسید."),
                     Q("مبلغ «\u20661,234.50\u2069» اعشار دارد و در «Amount» پذیرفته نشد؛ مبلغ را بدون اعشار "
                       "بنویسید.")}));
    for (const auto &call : prompter.Calls())
        EXPECT_EQ(call.type, TMsgDlgType::mtError);
    // The point stays and the digit after it is refused, so the field reads 12.
    EXPECT_EQ(debit.text(), QStringLiteral("12."));
    EXPECT_EQ(debit.GetAFValue(), Variant(qint64(12)));
    // The whole paste is refused, so the selected 7,000 survives.
    EXPECT_EQ(amount.text(), QStringLiteral("7,000"));
    EXPECT_EQ(amount.GetAFValue(), Variant(qint64(7000)));

    // A whole amount with zeros after the point is taken as it is.
    amount.selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("1,234.00"));
    QTest::keyClick(&amount, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // A fraction of zeros shows no third box, and the pasted amount is taken.
    EXPECT_EQ(prompter.Calls().size(), 2u);
    EXPECT_EQ(amount.GetAFValue(), Variant(qint64(1234)));
}

// Setting shows thousands groups, negatives included; -kMaxMoney is the lowest accepted, while
// qint64's maximum, kMaxMoney + 1 and a text are refused without touching the shown text.
TEST(AFAdvEditTest, MoneySetShowsTheGroups)
{
    TAFAdvEdit edit;
    edit.SetAFValue(Variant(1234567));
    EXPECT_EQ(edit.text(), QStringLiteral("1,234,567"));
    edit.SetAFValue(Variant(-1000));
    EXPECT_EQ(edit.text(), QStringLiteral("-1,000"));
    EXPECT_NO_THROW(edit.CheckAFValue(Variant(-kMaxMoney)));
    for (const Variant &refused :
         {Variant(std::numeric_limits<qint64>::max()), Variant(kMaxMoney + 1), Variant(QStringLiteral("1,000"))}) {
        EXPECT_THROW(edit.CheckAFValue(refused), Error);
        EXPECT_THROW(edit.SetAFValue(refused), Error);
        EXPECT_EQ(edit.text(), QStringLiteral("-1,000"));
    }
}

// Each type has its own cleared text and empty value: "0" for the numeric types, an empty text for
// strings.
TEST(AFAdvEditTest, EachTypeClearsToItsEmptyValue)
{
    const struct {
        TAdvEditType type;
        const char *text;
        const char *cleared;
        Variant empty;
    } cases[] = {
        {TAdvEditType::etFloat, "2.5", "0", Variant(0.0)},
        {TAdvEditType::etString, "abc", "", Variant(QString())},
        {TAdvEditType::etNumeric, "42", "0", Variant(0)},
        {TAdvEditType::etMoney, "1,000", "0", Variant(qint64(0))},
    };
    for (const auto &c : cases) {
        TAFAdvEdit edit;
        edit.SetEditType(c.type);
        edit.setText(Q(c.text));
        EXPECT_FALSE(edit.AFIsEmpty()) << c.text;
        edit.AFClear();
        EXPECT_EQ(edit.text(), Q(c.cleared)) << c.text;
        EXPECT_TRUE(edit.AFIsEmpty()) << c.text;
        EXPECT_EQ(edit.GetAFValue(), c.empty) << c.text;
    }
}

// A numeric edit takes the text "17" as 17 but refuses 2^40; a letter set by the program makes
// reading throw. The type can change on the same edit, each new type taking its own values.
TEST(AFAdvEditTest, ValuesOfTheOtherTypes)
{
    TAFAdvEdit edit;
    edit.SetEditType(TAdvEditType::etNumeric);
    edit.SetAFValue(Variant(QStringLiteral("17")));
    EXPECT_EQ(edit.GetAFValue(), Variant(17));
    EXPECT_THROW(edit.CheckAFValue(Variant(qint64(1) << 40)), Error);
    EXPECT_THROW(edit.SetAFValue(Variant(qint64(1) << 40)), Error);
    edit.setText(QStringLiteral("x")); // by the program
    EXPECT_THROW(edit.GetAFValue(), Error);
    edit.SetEditType(TAdvEditType::etFloat);
    edit.SetAFValue(Variant(2.25));
    EXPECT_EQ(edit.GetAFValue(), Variant(2.25));
    edit.SetEditType(TAdvEditType::etString);
    edit.SetAFValue(Variant(QStringLiteral("Voucher")));
    EXPECT_EQ(edit.GetAFValue(), Variant(QStringLiteral("Voucher")));
}

} // namespace

// The binder lists each control by the type of what it holds, also when it
// is empty or unchecked: an import or export of the form's fields depends on
// these words.
TEST(AFTypeWordTest, ControlsDeclareTheirTypeWordsEvenWhenEmpty)
{
    // Makes an edit named and parented on the form; three are cleared so they hold no text,
    // proving an empty control still gives its type word.
    QWidget form;
    auto edit = [&](const char *name, TAdvEditType type) {
        auto *e = new TAFAdvEdit(&form);
        e->setObjectName(QString::fromLatin1(name));
        e->SetEditType(type);
        return e;
    };
    edit("Title", TAdvEditType::etString);
    edit("Count", TAdvEditType::etNumeric)->clear();
    edit("Amount", TAdvEditType::etMoney)->clear();
    edit("Rate", TAdvEditType::etFloat)->clear();
    auto *mandatory = new TAFIntlDatePicker(&form);
    mandatory->setObjectName(QStringLiteral("DocDate"));
    auto *optional = new TAFIntlDatePicker(&form);
    optional->setObjectName(QStringLiteral("DueDate"));
    optional->SetShowCheckBox(true);
    optional->SetChecked(false);
    auto *box = new TAFCheckBox(&form);
    box->setObjectName(QStringLiteral("IsPaid"));
    // The binder is built after every control exists, so all seven are listed.
    TAutoForm binder(&form);
    QStringList words;
    binder.GetFieldsNameAndType4Save(words);
    // The words follow the order the controls were made in; money and numeric edits both report
    // int64, and the unchecked DueDate still reports datetime.
    EXPECT_EQ(words, (QStringList{QStringLiteral("Title=string"), QStringLiteral("Count=int64"),
                                  QStringLiteral("Amount=int64"), QStringLiteral("Rate=real"),
                                  QStringLiteral("DocDate=datetime"), QStringLiteral("DueDate=datetime"),
                                  QStringLiteral("IsPaid=boolean")}));
}
