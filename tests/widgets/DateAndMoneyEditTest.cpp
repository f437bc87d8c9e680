#include "TypeText.h"
#include "variant/Error.h"
#include "widgets/AdvEdit.h"
#include "widgets/IntlDatePicker.h"

#include <QCalendar>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::test::TypeText;

namespace {

QString Q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// What a user's keys leave in an edit of the type, and where the cursor stands.
struct Typed {
    QString text;
    int cursor;
};

Typed Type(TAdvEditType type, const QString &keys)
{
    TAdvEdit edit;
    edit.SetEditType(type);
    TypeText(&edit, keys);
    return {edit.text(), edit.cursorPosition()};
}

TEST(AdvEditTest, TypedKeysAsEachKindTakesThem)
{
    const struct {
        TAdvEditType type;
        const char *keys;
        const char *text;
    } cases[] = {
        {TAdvEditType::etMoney, "1000200", "1,000,200"},
        {TAdvEditType::etMoney, "-12345.00", "-12,345.00"},     // zeros after the point, until the edit is left
        {TAdvEditType::etMoney, "۱۲۳۴", "1,234"},               // Persian digits
        {TAdvEditType::etMoney, "٩٨٧٦٥", "98,765"},             // Arabic-Indic digits
        {TAdvEditType::etMoney, "12a3", "123"},                 // no letters
        {TAdvEditType::etMoney, "1.23450", "1.0"},              // no digit but 0 after the point
        {TAdvEditType::etMoney, "1-2", "12"},                   // a minus only in front
        {TAdvEditType::etNumeric, "-42x", "-42"},               // no letters
        {TAdvEditType::etNumeric, "1.5", "15"},                 // no point
        {TAdvEditType::etNumeric, "21474836479", "2147483647"}, // 32 bits
        {TAdvEditType::etNumeric, "۰۷", "07"},
        {TAdvEditType::etFloat, "3.25.1", "3.251"}, // one point
        {TAdvEditType::etFloat, "٣٫٥", "3.5"},      // the Arabic decimal separator
        {TAdvEditType::etString, "۱۲ab", "۱۲ab"},   // text stays as typed
    };
    for (const auto &c : cases)
        EXPECT_EQ(Type(c.type, Q(c.keys)).text, Q(c.text)) << c.keys;
}

TEST(AdvEditTest, AMoneyAmountTakesNoMoreDigitsThanACurrencyHolds)
{
    const struct {
        const char *keys;
        const char *text;
    } cases[] = {
        {"922337203685477", "922,337,203,685,477"},    // the largest
        {"9223372036854775", "922,337,203,685,477"},   // the next digit is refused
        {"922337203685478", "92,233,720,368,547"},     // one more than the largest
        {"-9223372036854779", "-922,337,203,685,477"}, // the same below zero
        {"99999999999999999999", "99,999,999,999,999"},
    };
    for (const auto &c : cases) {
        const Typed typed = Type(TAdvEditType::etMoney, Q(c.keys));
        EXPECT_EQ(typed.text, Q(c.text)) << c.keys;
        qint64 amount = 0;
        EXPECT_TRUE(ReadMoneyText(typed.text, amount)) << c.keys;
    }
}

// A money edit and what it was told to refuse for a fraction.
struct MoneyEdit {
    MoneyEdit()
    {
        edit.SetEditType(TAdvEditType::etMoney);
        QObject::connect(&edit, &TAdvEdit::FractionRefused, [this](const QString &text) { refused << text; });
    }
    void Paste(const QString &text)
    {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    }
    TAdvEdit edit;
    QStringList refused;
};

// A money amount is whole: a key or paste that leaves a digit other than 0
// after the point is refused as a whole, the edit keeps what it showed and
// says what it refused; the text it shows reads as the amount it shows.
TEST(AdvEditTest, AMoneyAmountRefusesAFractionTypedOrPasted)
{
    const struct {
        const char *before; // the edit's text, all of it selected
        const char *keys;
        const char *pasted;
        const char *shown;
        const char *refused; // "|" between the refusals
    } cases[] = {
        {"", "12.5", nullptr, "12.", "12.5"},
        {"", "7.75", nullptr, "7.", "7.7|7.5"},
        {"", "-0.9999", nullptr, "-0.", "-0.9|-0.9|-0.9|-0.9"},
        {"", "۱۲٫۵", nullptr, "12.", "12.5"}, // Persian digits and decimal separator
        {"", "٩٫٠٥", nullptr, "9.0", "9.05"}, // Arabic-Indic ones
        {"", "1234.05", nullptr, "1,234.0", "1,234.05"},
        {"", "12.0", nullptr, "12.0", ""},
        {"", "12a", nullptr, "12", ""}, // a letter is no fraction
        {"", nullptr, "12.5", "", "12.5"},
        {"7,000", nullptr, "1,234.50", "7,000", "1,234.50"},
        {"7,000", nullptr, "۱٬۲۳۴٫۵۰", "7,000", "1,234.50"},
        {"7,000", nullptr, "-0.9999", "7,000", "-0.9999"},
        {"7,000", nullptr, "1,234.00", "1,234.00", ""},
        {"7,000", nullptr, "12.0", "12.0", ""},
        {"7,000", nullptr, "12a", "7,000", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys ? c.keys : c.pasted);
        MoneyEdit money;
        money.edit.setText(Q(c.before));
        money.edit.selectAll();
        if (c.keys)
            TypeText(&money.edit, Q(c.keys));
        else
            money.Paste(Q(c.pasted));
        EXPECT_EQ(money.edit.text(), Q(c.shown));
        EXPECT_EQ(money.refused.join(u'|'), Q(c.refused));
        // The amount read is the whole amount shown ("-0." is 0).
        qint64 amount = -1;
        const QString whole = Q(c.shown).remove(u',').section(u'.', 0, 0);
        EXPECT_EQ(ReadMoneyText(money.edit.text(), amount), !whole.isEmpty());
        if (!whole.isEmpty()) {
            EXPECT_EQ(amount, whole.toLongLong());
        }
    }
}

// Zeros after the point go when Enter is pressed or the edit is left, so
// that it shows the whole amount it holds.
TEST(AdvEditTest, AMoneyAmountLosesItsZeroFractionWhenLeft)
{
    const struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"1,234.00", "1,234"}, {"-12.0", "-12"}, {"12.", "12"}, {".00", "0"}, {"-.", "0"}, {"1,234", "1,234"},
    };
    for (const auto &c : cases) {
        MoneyEdit money;
        TypeText(&money.edit, Q(c.text));
        QTest::keyClick(&money.edit, Qt::Key_Return);
        EXPECT_EQ(money.edit.text(), Q(c.shown)) << c.text;
    }

    QWidget window;
    auto *edit = new TAdvEdit(&window);
    edit->SetEditType(TAdvEditType::etMoney);
    auto *next = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    TypeText(edit, QStringLiteral("500.000"));
    EXPECT_EQ(edit->text(), QStringLiteral("500.000"));
    next->setFocus();
    EXPECT_EQ(edit->text(), QStringLiteral("500"));
}

TEST(AdvEditTest, GroupingKeepsTheCursorAfterTheSameDigit)
{
    TAdvEdit edit;
    edit.SetEditType(TAdvEditType::etMoney);
    TypeText(&edit, QStringLiteral("123456"));
    edit.setCursorPosition(2); // "12|3,456"
    TypeText(&edit, QStringLiteral("9"));
    EXPECT_EQ(edit.text(), QStringLiteral("1,293,456"));
    EXPECT_EQ(edit.cursorPosition(), 4); // "1,29|3,456"
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("13,456"));
    EXPECT_EQ(edit.cursorPosition(), 1);
}

TEST(AdvEditTest, MoneyTextsBothWays)
{
    const struct {
        qint64 amount;
        const char *text;
    } shown[] = {{0, "0"},
                 {999, "999"},
                 {1000, "1,000"},
                 {1234567, "1,234,567"},
                 {-1000200, "-1,000,200"},
                 {kMaxMoney, "922,337,203,685,477"}};
    for (const auto &c : shown) {
        EXPECT_EQ(MoneyText(c.amount), Q(c.text));
        qint64 back = 1;
        EXPECT_TRUE(ReadMoneyText(Q(c.text), back));
        EXPECT_EQ(back, c.amount);
    }
    const struct {
        const char *text;
        bool ok;
        qint64 amount;
    } read[] = {
        {"1,000,200", true, 1000200},
        {"1٬000٬200", true, 1000200},
        {" 12.99 ", true, 12},
        {"-12.99", true, -12},
        {"۱۲۳", true, 123},
        {"", false, 0},
        {"12a", false, 0},
        {"1.2.3", false, 0},
        {"922337203685478", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const auto &c : read) {
        qint64 amount = 0;
        EXPECT_EQ(ReadMoneyText(Q(c.text), amount), c.ok) << c.text;
        EXPECT_EQ(amount, c.amount) << c.text;
    }
}

TEST(AdvEditTest, NumbersReadAndRefused)
{
    TAdvEdit edit;
    edit.SetEditType(TAdvEditType::etNumeric);
    EXPECT_EQ(edit.IntValue(), 0); // empty
    edit.setText(Q("۴۲"));
    EXPECT_EQ(edit.IntValue(), 42);
    edit.setText(QStringLiteral("abc")); // set by the program, past the keys' check
    EXPECT_THROW(edit.IntValue(), Error);
    edit.SetEditType(TAdvEditType::etFloat);
    EXPECT_THROW(edit.FloatValue(), Error);
    edit.SetFloatValue(0.1);
    EXPECT_EQ(edit.text(), QStringLiteral("0.1"));
    EXPECT_EQ(edit.FloatValue(), 0.1);
}

TEST(IntlDatePickerTest, ShowsJalaliDatesInLatinDigitsWithinItsWindow)
{
    const QCalendar jalali(QCalendar::System::Jalali);
    TIntlDatePicker picker;
    EXPECT_EQ(TIntlDatePicker::MinDate(), jalali.dateFromParts(1277, 1, 1));
    EXPECT_EQ(TIntlDatePicker::MaxDate(), jalali.dateFromParts(1435, 12, 29));
    picker.SetDate(QDate(2024, 3, 20));
    EXPECT_EQ(picker.Text(), QStringLiteral("1403/01/01"));
    EXPECT_EQ(picker.DateEdit()->calendarWidget()->calendar().name(), jalali.name());

    const QDate kept = picker.Date();
    for (const QDate &outside :
         {TIntlDatePicker::MinDate().addDays(-1), TIntlDatePicker::MaxDate().addDays(1), QDate(), QDate(1, 1, 1)}) {
        EXPECT_THROW(picker.SetDate(outside), Error) << outside.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(picker.Date(), kept);
    }
    EXPECT_NO_THROW(picker.SetDate(TIntlDatePicker::MinDate()));
    EXPECT_NO_THROW(picker.SetDate(TIntlDatePicker::MaxDate()));
}

// The message names the refused day in Jalali, as the user typed it and as
// the program writes dates elsewhere, never in Gregorian. The day before the
// range is 1276/12/30 to the program's routines (Qt's calendar calls it
// 1276/12/29): a user who typed 1276/12/30 reads that again.
TEST(IntlDatePickerTest, ARefusedDateIsNamedInJalali)
{
    const struct {
        QDate date;
        const char *message;
    } cases[] = {
        {QDate(2057, 3, 20), "تاریخ 1436/01/01 خارج از محدوده مجاز 1277/01/01 تا 1435/12/29 است."},
        {QDate(1898, 3, 20), "تاریخ 1276/12/30 خارج از محدوده مجاز 1277/01/01 تا 1435/12/29 است."},
        {QDate(), "تاریخ ? خارج از محدوده مجاز 1277/01/01 تا 1435/12/29 است."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        try {
            TIntlDatePicker::CheckDate(c.date);
            ADD_FAILURE() << "not refused";
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), Q(c.message));
        }
    }
}

TEST(IntlDatePickerTest, AnUncheckedBoxGreysTheDateOnlyWhileItIsShown)
{
    TIntlDatePicker picker;
    picker.show();
    EXPECT_FALSE(picker.CheckBox()->isVisible());
    picker.SetChecked(false);
    EXPECT_TRUE(picker.DateEdit()->isEnabled()); // no box: the date counts
    picker.SetShowCheckBox(true);
    EXPECT_TRUE(picker.CheckBox()->isVisible());
    EXPECT_FALSE(picker.DateEdit()->isEnabled());
    QTest::mouseClick(picker.CheckBox(), Qt::LeftButton);
    EXPECT_TRUE(picker.Checked());
    EXPECT_TRUE(picker.DateEdit()->isEnabled());
}

} // namespace
