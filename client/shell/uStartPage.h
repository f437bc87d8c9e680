#pragma once

// The start page: the first window the user sees. It chooses or enters a
// server profile, runs the admission check and the automatic update, logs
// the user in, fetches the client settings and has the main window load the
// plug-ins. Its steps are TStartPageFlow's; the window shows the panels.

#include "uStartPageFlow.h"
#include "uStartPageUpdate.h"

#include <QDialog>
#include <QString>

#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace harkel {

class TdmMain;

class TfrmStartPage : public QDialog, private IStartPageView {
    Q_OBJECT
public:
    // Works with the data module given, or dmMain.
    explicit TfrmStartPage(TdmMain *Dm = nullptr, QWidget *parent = nullptr);
    ~TfrmStartPage() override;

    // Appends one line to the log.
    void AddMessToSplash(const QString &Mess) override;

    TStartPageFlow &Flow() { return *FFlow; }
    int FUpdateSuccess() const { return FFlow->UpdateSuccess(); }

    QFrame *pnlMain = nullptr;
    QFrame *pnlSplash = nullptr;
    QFrame *pnlConnectionParam = nullptr;
    QFrame *pnlLogin = nullptr;
    QFrame *pnlSysName = nullptr;
    QLabel *Image1 = nullptr;
    QPlainTextEdit *mmoMess = nullptr;
    QLineEdit *edtSysName = nullptr;
    QLineEdit *edtHostName = nullptr;
    QSpinBox *edtHostPort = nullptr;
    QLineEdit *edtHostUserName = nullptr;
    QLineEdit *edtHostPassword = nullptr;
    QPushButton *btnConnectionParamChange = nullptr;
    QPushButton *btnCancel1 = nullptr;
    QLineEdit *edtUserName = nullptr;
    QLineEdit *edtPassword = nullptr;
    QPushButton *btnLogin = nullptr;
    QPushButton *btnCancel = nullptr;
    QComboBox *cbSections = nullptr;
    QPushButton *btnContinue = nullptr;
    QPushButton *btnCancel2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildPanels();
    void FormShow();
    // Starts the steps once, after the page was first drawn.
    void StartOnce();

    // IStartPageView
    void ShowPanel(TStartPanel Panel) override;
    TStartPanel ShownPanel() const override;
    void ClearLog() override;
    QString LastLogLine() const override;
    void ReplaceLastLogLine(const QString &Line) override;
    void SetSections(const QStringList &Names) override;
    QString SectionText() const override;
    void SetSectionText(const QString &Text) override;
    TConnectionFields ConnectionFields() const override;
    void SetConnectionFields(const TConnectionFields &Fields) override;
    void FocusSysName() override;
    QString UserName() const override;
    QString Password() const override;
    void ProcessMessages() override;
    void Finish(bool Ok) override;

    std::unique_ptr<TStartPageFlow> FFlow;
    bool FStarted = false;
    bool FStartPending = false;
};

// Creates the start page, shows it modally and frees it, also when an error
// passes; true when it closed with OK.
bool ExecuteStartPage();

// Appends one line to the log of the start page that is open; does nothing
// when no start page is open.
void AddSplashMessage(const QString &Line);

// The start page while it exists, else nullptr.
TfrmStartPage *StartPage();

// The picture the start page shows, 600 x 500, transparent outside its
// rounded shape.
QPixmap StartPageBackground();

} // namespace harkel
