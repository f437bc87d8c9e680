#pragma once

// Drives the document page from a script, as a user clicking through it
// would, and reports one result per command that ran. One command a line:
// a word (any case) and its arguments after the first blank.
//
//   GotoArchiveTab | GotoNewTab | GotoTempTab   [delay]
//   GotoDoc SerialID [, delay]
//   First | Last | Clone | Delete | Revoke | Save | TmpSave   [delay]
//   Next | Prior   [count [, delay]]
//   Set Name=Value, ... [, delay]
//
// Set leaves a text empty for "Name=", and refuses an empty value of any
// other field.
//
// Every result is the command's label with the current id before and after
// it, then "OK" (code 0), the data source's message (code -1) or the message
// of an error caught (code 1), a document shown that the form cannot hold
// included. The questions the page's actions ask before they start are
// skipped, and so is the box about a document the form cannot hold; the
// question before a changed document is left and the save confirmations are
// not. Waits let the event loop run.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace harkel {

class TfrmDocView;

// Sender, ResultMessage, ResultCode.
using TTestResultEvent = std::function<void(QObject *Sender, const QString &ResultMessage, int ResultCode)>;

namespace TestPlanText {
inline const QString OK = QStringLiteral("OK");
inline const QString TabChangeNotAllowed = QStringLiteral("Tab change not allowed");
inline const QString BreakOnIteration = QStringLiteral(" Break on iteration #");
// The field as the plan names it, then by its caption (its name when the
// form gives none).
inline const QString InvalidDate = QStringLiteral("خطا در مقدار ورودی فیلد %1 - %2 باید یک تاریخ شمسی معتبر باشد");
inline const QString EmptyValue = QStringLiteral("خطا در مقدار ورودی فیلد %1 - %2 نباید خالی باشد");
inline const QString SetWithoutItems = QStringLiteral("فرمان Set مقداری برای تنظیم ندارد.");
inline const QString SetWithoutForm = QStringLiteral("فرمان Set فرم سندی برای تنظیم ندارد.");
} // namespace TestPlanText

class TTestPlan : public QObject {
    Q_OBJECT
public:
    explicit TTestPlan(TfrmDocView *frmDocView);
    ~TTestPlan() override;

    // Runs every line of the script in order; returns when the last is done.
    void Run(const QString &strScript);

    TTestResultEvent OnResult;

private:
    void RunLine(const QString &Line);
    // The id text of the category shown; empty in New.
    QString CurrentIDText() const;
    void WaitWhileInProgress() const;
    // The page's action cycle without its error box: true when the
    // operation succeeded; the data source's message otherwise.
    bool Cycle(const std::function<bool()> &Operation, QString &Message);
    // Reports the command's result, or the documents it showed that the
    // form could not hold (code 1) when it had none.
    void Report(const QString &Label, const QString &Before, const QString &After, const QString &Result, int Code);
    // Set's work: assigns every field or none; the delay of a last item
    // without a value that names no field of the form.
    void SetFields(const QString &Arguments, int &Delay);

    TfrmDocView *FfrmDocView;
    QStringList FScript;
    // The documents the running command showed that the form could not hold,
    // with why.
    QStringList FLoadErrors;
};

} // namespace harkel
