#include "widgets/IntlDatePicker.h"

#include "records/JalaliDate.h"
#include "variant/Error.h"

#include <QCalendar>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLocale>
#include <QTextCharFormat>

namespace harkel {

namespace {

const QString kFormat = QStringLiteral("yyyy/MM/dd");
constexpr int kFirstYear = 1277;
constexpr int kLastYear = 1435;

QCalendar Jalali()
{
    return QCalendar(QCalendar::System::Jalali);
}

// A refused date as the program writes Jalali dates everywhere else, through
// its own routines: past the range Qt's calendar would name another day than
// the one the user typed. "?" for an invalid date and for one beyond what the
// routines take.
QString RefusedDateText(QDate date)
{
    const QString text = date.isValid() ? DateTimeToJalaliText(QDateToDateTime(date), true) : QString();
    return text.isEmpty() ? QStringLiteral("?") : text;
}

} // namespace

TIntlDatePicker::TIntlDatePicker(QWidget *parent)
    : QWidget(parent), FCheckBox(new QCheckBox(this)), FEdit(new QDateEdit(this))
{
    FCheckBox->setObjectName(QStringLiteral("CheckBox"));
    FCheckBox->setChecked(true);
    FCheckBox->hide();
    FEdit->setObjectName(QStringLiteral("DateEdit"));
    // The field's digits are Latin whatever the machine's language, and the
    // date reads left to right, year first, on a right-to-left form too.
    FEdit->setLocale(QLocale::c());
    FEdit->setLayoutDirection(Qt::LeftToRight);
    FEdit->setCalendar(Jalali());
    FEdit->setDisplayFormat(kFormat);
    FEdit->setDateRange(MinDate(), MaxDate());
    FEdit->setCalendarPopup(true);
    QCalendarWidget *popup = FEdit->calendarWidget();
    popup->setCalendar(Jalali());
    popup->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
    popup->setLayoutDirection(Qt::RightToLeft);
    popup->setFirstDayOfWeek(Qt::Saturday);
    popup->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    // The week ends on Friday.
    const QTextCharFormat workday = popup->weekdayTextFormat(Qt::Monday);
    const QTextCharFormat weekend = popup->weekdayTextFormat(Qt::Sunday);
    popup->setWeekdayTextFormat(Qt::Saturday, workday);
    popup->setWeekdayTextFormat(Qt::Sunday, workday);
    popup->setWeekdayTextFormat(Qt::Friday, weekend);
    popup->setDateRange(MinDate(), MaxDate());
    FEdit->setDate(QDate::currentDate());
    setFocusProxy(FEdit);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(FCheckBox);
    layout->addWidget(FEdit, 1);

    connect(FEdit, &QDateEdit::dateChanged, this, &TIntlDatePicker::DateChanged);
    connect(FCheckBox, &QCheckBox::toggled, this, [this](bool checked) {
        UpdateEnabled();
        emit CheckedChanged(checked);
    });
}

QDate TIntlDatePicker::MinDate()
{
    return Jalali().dateFromParts(kFirstYear, 1, 1);
}

QDate TIntlDatePicker::MaxDate()
{
    return Jalali().dateFromParts(kLastYear + 1, 1, 1).addDays(-1);
}

QString TIntlDatePicker::DateText(QDate date)
{
    return QLocale::c().toString(date, kFormat, Jalali());
}

QDate TIntlDatePicker::Date() const
{
    return FEdit->date();
}

void TIntlDatePicker::CheckDate(QDate date)
{
    if (!date.isValid() || date < MinDate() || date > MaxDate())
        throw Error(QStringLiteral("تاریخ %1 خارج از محدوده مجاز %2 تا %3 است.")
                        .arg(RefusedDateText(date), DateText(MinDate()), DateText(MaxDate())));
}

void TIntlDatePicker::SetDate(QDate date)
{
    CheckDate(date);
    FEdit->setDate(date);
}

bool TIntlDatePicker::Checked() const
{
    return FCheckBox->isChecked();
}

void TIntlDatePicker::SetChecked(bool checked)
{
    FCheckBox->setChecked(checked);
}

void TIntlDatePicker::SetShowCheckBox(bool show)
{
    FShowCheckBox = show;
    FCheckBox->setVisible(show);
    UpdateEnabled();
}

QString TIntlDatePicker::Text() const
{
    return FEdit->text();
}

void TIntlDatePicker::UpdateEnabled()
{
    FEdit->setEnabled(!FShowCheckBox || FCheckBox->isChecked());
}

} // namespace harkel
