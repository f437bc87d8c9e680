#pragma once

#include <QDate>
#include <QWidget>

class QCheckBox;
class QDateEdit;

namespace harkel {

// A date field on the Jalali calendar: the date as "yyyy/MM/dd" in Latin
// digits, a calendar that drops down with the Persian month names, and an
// optional check box before the date. With the check box shown and
// unchecked the field stands for no date: the date stays, greyed out.
//
// The dates lie between MinDate and MaxDate, the years 1277 to 1435, where
// Qt's Jalali calendar and the program's own Jalali routines give the same
// text for every day; outside them the two differ.
class TIntlDatePicker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QDate Date READ Date WRITE SetDate NOTIFY DateChanged)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked NOTIFY CheckedChanged)
    Q_PROPERTY(bool ShowCheckBox READ ShowCheckBox WRITE SetShowCheckBox)
public:
    explicit TIntlDatePicker(QWidget *parent = nullptr);

    // The first and last day the field takes.
    static QDate MinDate();
    static QDate MaxDate();
    // The text the field shows for a date of the range.
    static QString DateText(QDate date);

    // Throws harkel::Error for an invalid date or one outside the range; the
    // message gives the date in Jalali as the program writes it.
    static void CheckDate(QDate date);

    QDate Date() const;
    // Throws as CheckDate does; the field keeps its date then.
    void SetDate(QDate date);

    // Checked while the check box is hidden, too; only a shown box makes
    // "unchecked" mean no date.
    bool Checked() const;
    void SetChecked(bool checked);
    bool ShowCheckBox() const { return FShowCheckBox; }
    void SetShowCheckBox(bool show);

    // The text the field shows.
    QString Text() const;

    QDateEdit *DateEdit() const { return FEdit; }
    QCheckBox *CheckBox() const { return FCheckBox; }

signals:
    void DateChanged(QDate date);
    void CheckedChanged(bool checked);

private:
    void UpdateEnabled();

    QCheckBox *FCheckBox;
    QDateEdit *FEdit;
    bool FShowCheckBox = false;
};

} // namespace harkel
