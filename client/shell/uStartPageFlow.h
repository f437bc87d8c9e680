#pragma once

// The start page's steps without its window: choosing a server profile, the
// admission check, the connection parameters, the automatic update, the
// login and the client settings. The window (TfrmStartPage) implements the
// view and forwards its buttons here.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace harkel {

class TdmMain;
class TWebUpdate;
class TStartPageUpdate;

enum class TStartPanel { None, Splash, ConnectionParam, Login, SysName };

// The values of the connection panel.
struct TConnectionFields {
    QString SysName;
    QString HostName;
    int HostPort = 0;
    QString HostUserName;
    QString HostPassword;
};

// What the steps need of the window.
class IStartPageView {
public:
    virtual ~IStartPageView() = default;
    // Shows one panel and hides the others (None hides all).
    virtual void ShowPanel(TStartPanel Panel) = 0;
    virtual TStartPanel ShownPanel() const = 0;
    virtual void ClearLog() = 0;
    virtual void AddMessToSplash(const QString &Mess) = 0;
    virtual QString LastLogLine() const = 0;
    virtual void ReplaceLastLogLine(const QString &Line) = 0;
    // The destination combo: its items and its text.
    virtual void SetSections(const QStringList &Names) = 0;
    virtual QString SectionText() const = 0;
    virtual void SetSectionText(const QString &Text) = 0;
    virtual TConnectionFields ConnectionFields() const = 0;
    virtual void SetConnectionFields(const TConnectionFields &Fields) = 0;
    virtual void FocusSysName() = 0;
    virtual QString UserName() const = 0;
    virtual QString Password() const = 0;
    // Lets pending events run, so the window paints during server calls.
    virtual void ProcessMessages() = 0;
    // Closes the page: OK goes on to the main window, Cancel ends the program.
    virtual void Finish(bool Ok) = 0;
};

namespace StartPageText {
inline const QString Preparing = QStringLiteral("انجام تنظیمات اولیه");
inline const QString Connecting = QStringLiteral("در حال ارتباط با سرور ...");
inline const QString UpdateFailed = QStringLiteral("خطای به روز رسانی خودکار");
inline const QString NewSection = QStringLiteral("-");
inline const QString EmptySection = QStringLiteral("نام مقصد خالی است. لطفا نام مقصد مورد نظر را وارد نمایید.");
// Shown before the reason when the settings file cannot be read.
inline const QString SettingsUnreadable = QStringLiteral("فایل تنظیمات برنامه خوانده نشد.");
inline const QString Unexpected = QStringLiteral("خطای پیش بینی نشده:");
} // namespace StartPageText

// The keyboard layout hook: the start page asks for the Persian layout
// ("00000429"). The default does nothing: the desktops the program runs on
// give a program no way to switch the user's layout. Returns the previous hook.
using TKeyboardLayoutHook = std::function<void(const QString &LayoutId)>;
TKeyboardLayoutHook SetKeyboardLayoutHook(TKeyboardLayoutHook Hook);
void ActivateKeyboardLayout(const QString &LayoutId);

class TStartPageFlow {
public:
    TStartPageFlow(IStartPageView &View, TdmMain &Dm);
    ~TStartPageFlow();

    // The deferred start after the page was shown.
    void Start();
    // Makes the long-lived dialogs (the add-code dialog, the export module
    // and both export wizards, once), then asks for the Persian keyboard
    // layout.
    void CreateSecondaryForms();
    void ContinueClick();
    void ConnectSection(const QString &Name);
    void ShowConnectionParams();
    void ApplyConnectionParams();
    int RunAutoUpdate();
    void DoLogin();
    void CancelClick();

    int UpdateSuccess() const;
    TWebUpdate &WebUpdate1() { return *FWebUpdate; }

    // What loads the plug-ins after the login: the main window's LoadPlugins
    // unless replaced.
    std::function<void()> LoadPlugins;

private:
    // The error box of a failed check or login: the error text, LF CR, and
    // the code's text with the code; a code that came without an error text
    // (from the server) shows its own line alone.
    void ShowConnectionError(const QString &ErrorMessage, int Code);
    // The destination's name as typed, without blanks at either end, put
    // back into the combo. An empty name is refused with an error box: the
    // answer is false.
    bool ChosenSection(QString &Name);
    // The admission check of the profile in SysInfo. On a failure the
    // connection parameters are shown with the error (after pending messages
    // ran, when LetMessagesRun) and the answer is false.
    bool PassAdmission(bool LetMessagesRun);
    void ErrorBox(const QString &Text);
    // Runs a step; an error that escapes it is shown in an error box with
    // the Fallback panel, and a settings file that cannot be read brings up
    // the connection parameters.
    void Guard(TStartPanel Fallback, const std::function<void()> &Step);

    IStartPageView &FView;
    TdmMain &FDm;
    std::unique_ptr<TWebUpdate> FWebUpdate;
    std::unique_ptr<TStartPageUpdate> FUpdate; // holds FUpdateSuccess
    bool FSettingsErrorShown = false;
};

} // namespace harkel
