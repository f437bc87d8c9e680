#pragma once

// The frame both export wizards share: four pages without tabs (welcome,
// choice, target, finish), each under a title, and the buttons Next,
// Previous and Cancel. A page may refuse to be left; closing anywhere but
// on the last page asks first. Closing while an export runs stops it: the
// wizard closes once the export call has returned.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace harkel {

namespace ExportWizardText {
inline const QString Next = QStringLiteral("بعدی >");
inline const QString Finish = QStringLiteral("پایان >|");
inline const QString Previous = QStringLiteral("< قبلی");
inline const QString Cancel = QStringLiteral("انصراف");
inline const QString FinishTitle = QStringLiteral("پایان");
inline const QString Progress = QStringLiteral("پیشرفت عملیات:");
inline const QString ExitQuestion = QStringLiteral("آیا از \"استخراج اسناد\" خارج میشوید؟");
inline const QString Filter = QStringLiteral("Excel 2007 and later (*.xlsx)");
} // namespace ExportWizardText

class TExportWizardFrame : public QDialog {
    Q_OBJECT
public:
    enum { ts1Welcome, ts2Filter, ts3TargetFile, ts4Finish, PageCount };

    explicit TExportWizardFrame(QWidget *Parent = nullptr);

    int CurrentPage() const;
    void UpdateButtons();
    void btnNextClick();
    void btnPreClick();

    // Closing: the exit question first, except on the last page; during an
    // export Yes stops it and the wizard closes when it has returned.
    void reject() override;
    // Shows the wizard modally (it resets on show); tests replace ExecModal.
    int ShowModal();
    std::function<int(QDialog &Form)> ExecModal;

    QStackedWidget *pcWizard;
    QPushButton *btnNext;
    QPushButton *btnPre;
    QPushButton *btnCancel;

protected:
    // The page's body under its title; the page is named Name.
    QVBoxLayout *AddPage(const char *Name, const QString &Title);
    void ShowPage(int Index);
    virtual bool CanLeavePage(int Index) = 0;
    // Called after Next showed the page.
    virtual void PageEnteredByNext(int) {}
    // Asks the running export to stop.
    virtual void StopExport() = 0;

    // Disables the three buttons and the target's browse button while an
    // export runs; UpdateButtons enables them again.
    void DisableButtons();
    // Enables or disables the button that starts an export.
    virtual void SetBrowseEnabled(bool) {}
    // Marks the time an export call runs; closing asked meanwhile is done
    // when it ends (EndExportCall answers true then: the caller shows
    // nothing more).
    void BeginExportCall();
    bool EndExportCall();
    bool ExportRunning() const { return FExportCalls > 0; }
    // Whether closing was asked during the export call that runs.
    bool CloseAsked() const { return FCloseAfterExport; }
    void ErrorBox(const QString &Text);

private:
    bool FCloseAfterExport = false;
    bool FAsking = false;
    int FExportCalls = 0;
};

// A right-to-left progress meter named Name.
QProgressBar *MakeExportMeter(QWidget *Parent, const char *Name);
// Sets a meter's maximum and position (a maximum of 0 is an empty meter).
void SetMeter(QProgressBar *Meter, int Max, int Position);
// A caption label bound to its control.
QLabel *MakeCaption(const QString &Text, QWidget *Buddy);

} // namespace harkel
