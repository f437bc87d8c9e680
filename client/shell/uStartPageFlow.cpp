/*
 * Runs the start page's steps against an abstract view and the data module: choosing a profile,
 * the admission check, the connection panel, the automatic update, the login and the client
 * settings. Each public step runs inside Guard, which turns escaping errors into an error box and
 * a fallback panel. The usual path is Start, then ConnectSection or ContinueClick or
 * ApplyConnectionParams, then DoLogin, which ends with Finish(true). ShowConnectionParams installs
 * a host-password callback on the data module that reads the typed password from the view. The
 * destructor and a successful save remove that callback.
 */
#include "uStartPageFlow.h"

#include "MainU.h"
#include "admin/AddCodingItemU.h"
#include "admin/AddRole_UserU.h"
#include "admin/ChangePasswordU.h"
#include "admin/ExportDbTablesWizardU.h"
#include "core/Prompter.h"
#include "core/dmMain.h"
#include "documents/ImportWizardU.h"
#include "uStartPageUpdate.h"
#include "webupdate/WebUpdate.h"

#include <QLoggingCategory>

namespace harkel {

Q_LOGGING_CATEGORY(lcStartPage, "harkel.startpage", QtInfoMsg)

namespace {

// The layout id handed to the keyboard layout hook by CreateSecondaryForms.
const QString kPersianLayout = QStringLiteral("00000429");

TKeyboardLayoutHook &KeyboardLayoutHook()
{
    // A function-local static, so it is built on first use. Its default only logs the request,
    // because nothing switches the layout.
    static TKeyboardLayoutHook hook = [](const QString &LayoutId) {
        qCDebug(lcStartPage) << "keyboard layout" << LayoutId << "not switched: the desktop offers no way to do it";
    };
    return hook;
}

} // namespace

TKeyboardLayoutHook SetKeyboardLayoutHook(TKeyboardLayoutHook Hook)
{
    // The current hook is moved out before the new one is stored, so the caller gets back exactly
    // what was installed before.
    TKeyboardLayoutHook previous = std::move(KeyboardLayoutHook());
    KeyboardLayoutHook() = std::move(Hook);
    return previous;
}

void ActivateKeyboardLayout(const QString &LayoutId)
{
    // An empty std::function would throw when called, so a hook cleared through
    // SetKeyboardLayoutHook({}) is skipped.
    if (KeyboardLayoutHook())
        KeyboardLayoutHook()(LayoutId);
}

TStartPageFlow::TStartPageFlow(IStartPageView &View, TdmMain &Dm)
    : FView(View), FDm(Dm), FWebUpdate(std::make_unique<TWebUpdate>())
{
    // The updater's log callbacks capture this and forward to the view. This lets the updater
    // append lines or rewrite the last one, for example with progress, and keep the window
    // painting.
    FUpdate = std::make_unique<TStartPageUpdate>(*FWebUpdate,
                                                 TStartPageUpdate::Log{
                                                     [this](const QString &Line) { FView.AddMessToSplash(Line); },
                                                     [this] { return FView.LastLogLine(); },
                                                     [this](const QString &Line) { FView.ReplaceLastLogLine(Line); },
                                                     [this] { FView.ProcessMessages(); },
                                                 });
    // The default checks frmMain at call time, so a missing main window makes the login finish
    // without loading plug-ins.
    LoadPlugins = [] {
        if (frmMain)
            frmMain->LoadPlugins();
    };
}

TStartPageFlow::~TStartPageFlow()
{
    // The data module outlives the page: it must not call back into it.
    FDm.SetOnGetHostPassEvent({});
}

int TStartPageFlow::UpdateSuccess() const
{
    // The raw update state of the last run, compared in ConnectSection against the UpdateState
    // values.
    return FUpdate->State();
}

void TStartPageFlow::Start()
{
    Guard(TStartPanel::ConnectionParam, [this] {
        FView.ProcessMessages();
        FView.ShowPanel(TStartPanel::Splash);
        FView.AddMessToSplash(StartPageText::Preparing);
        CreateSecondaryForms();
        // With two or more profiles the first is preselected and the user chooses. With exactly
        // one it is connected at once. With none, the combo gets the new-section placeholder and
        // the connection panel opens.
        const QStringList names = FDm.SysInfo().SectionList();
        FView.SetSections(names);
        if (names.size() >= 2) {
            FView.SetSectionText(names.first());
            FView.ShowPanel(TStartPanel::SysName);
        } else if (names.size() == 1) {
            FView.SetSectionText(names.first());
            ConnectSection(names.first());
        } else {
            FView.SetSectionText(StartPageText::NewSection);
            ShowConnectionParams();
        }
    });
}

void TStartPageFlow::CreateSecondaryForms()
{
    // The long-lived dialogs of the pages, owned by the main window. The
    // others come here as their pages come into the program.
    CreateAddCodingItemForm(frmMain);
    CreateAddRole_UserForm(frmMain);
    CreateChangePasswordForm(frmMain);
    CreateImportWizardForm(frmMain);
    CreateExportForms(frmMain);
    // The layout request comes after the dialogs are made, so it also runs when no hook is set.
    ActivateKeyboardLayout(kPersianLayout);
}

void TStartPageFlow::ContinueClick()
{
    Guard(TStartPanel::ConnectionParam, [this] {
        QString name;
        if (!ChosenSection(name))
            return;
        FView.ShowPanel(TStartPanel::Splash);
        // The splash is painted before ConnectSection blocks in the server check.
        FView.ProcessMessages();
        ConnectSection(name);
    });
}

bool TStartPageFlow::ChosenSection(QString &Name)
{
    // The settings file keeps no blanks around a section's name.
    Name = FView.SectionText().trimmed();
    if (Name.isEmpty()) {
        ErrorBox(StartPageText::EmptySection);
        return false;
    }
    FView.SetSectionText(Name);
    return true;
}

void TStartPageFlow::ConnectSection(const QString &Name)
{
    // The section is selected in SysInfo first, because the admission check and the update read
    // the profile from there.
    FDm.SysInfo().SetSection(Name);
    if (!PassAdmission(true))
        return;
    const int update = RunAutoUpdate();
    // Only Idle, Succeeded and GoOn lead to the login. Every other state shows the update error
    // and closes the page as cancelled.
    if (update == UpdateState::Idle || update == UpdateState::Succeeded || update == UpdateState::GoOn) {
        FView.ShowPanel(TStartPanel::Login);
    } else {
        ErrorBox(StartPageText::UpdateFailed);
        FView.Finish(false);
    }
}

bool TStartPageFlow::PassAdmission(bool LetMessagesRun)
{
    FView.AddMessToSplash(StartPageText::Connecting);
    // The log is drawn before the check holds the program.
    FView.ProcessMessages();
    QString errorMessage;
    const qint32 code = FDm.CanUseZTServer(errorMessage);
    // The connection is dropped whatever the check returned; the login opens its own.
    FDm.Disconnect();
    if (code == ConnectionCode::Success)
        return true;
    ShowConnectionParams();
    // ApplyConnectionParams passes false here, ConnectSection passes true.
    if (LetMessagesRun)
        FView.ProcessMessages();
    ShowConnectionError(errorMessage, code);
    return false;
}

void TStartPageFlow::ShowConnectionParams()
{
    // All panels are hidden while the fields are refilled, so none shows stale values.
    FView.ShowPanel(TStartPanel::None);
    const TSysInfo &info = FDm.SysInfo();
    TConnectionFields fields{info.SysName(), info.HostName(), info.HostPort(), info.HostUserName(), QString()};
    QString settingsError;
    try {
        // A settings file that cannot be read leaves the password empty. The error box is deferred
        // until the panel is visible.
        fields.HostPassword = FDm.GetHostPass();
    } catch (const SettingsFileError &e) {
        settingsError = StartPageText::SettingsUnreadable + dmMainText::Sep + e.message();
    }
    FView.SetConnectionFields(fields);
    // From here on, whenever the data module needs the host password it takes what is typed in the
    // panel, not the stored value.
    FDm.SetOnGetHostPassEvent(
        [this](QObject *, QString &Password) { Password = FView.ConnectionFields().HostPassword; });
    FView.ShowPanel(TStartPanel::ConnectionParam);
    FView.FocusSysName();
    if (!settingsError.isEmpty()) {
        // This tells Guard the settings error was already reported, so it does not show a second
        // box.
        FSettingsErrorShown = true;
        ErrorBox(settingsError);
    }
}

void TStartPageFlow::ApplyConnectionParams()
{
    Guard(TStartPanel::ConnectionParam, [this] {
        QString name;
        if (!ChosenSection(name))
            return;
        TSysInfo &info = FDm.SysInfo();
        const TConnectionFields fields = FView.ConnectionFields();
        info.SetSection(name);
        info.SetSysName(fields.SysName);
        info.SetHostName(fields.HostName);
        info.SetHostPort(fields.HostPort);
        info.SetHostUserName(fields.HostUserName);
        FView.ShowPanel(TStartPanel::Splash);
        if (!PassAdmission(false))
            return;
        // The password is fetched through the callback installed by ShowConnectionParams, so the
        // typed one is saved. On success the callback is removed and the saved value serves from
        // then on.
        if (info.Save(FDm.GetHostPass())) {
            FDm.SetOnGetHostPassEvent({});
        } else {
            // The typed password keeps serving this run; the user learns that
            // the profile will not be there next time.
            FView.ShowPanel(TStartPanel::Login);
            Prompter().MessageDlg(info.ErrorMessage(), TMsgDlgType::mtWarning, mbOKOnly);
        }
        FView.ShowPanel(TStartPanel::Login);
    });
}

int TStartPageFlow::RunAutoUpdate()
{
    return FUpdate->Run(FDm.AutoUpdateServer(), FDm.SysInfo().HostName());
}

void TStartPageFlow::DoLogin()
{
    Guard(TStartPanel::Login, [this] {
        QString errorMessage;
        const qint32 code = FDm.Login(FView.UserName(), FView.Password(), errorMessage);
        // As in PassAdmission, the login only checks the credentials; the connection does not stay
        // open.
        FDm.Disconnect();
        if (code != ConnectionCode::Success) {
            ShowConnectionError(errorMessage, code);
            return;
        }
        if (!FDm.InitClientSettings(errorMessage)) {
            ErrorBox(errorMessage);
            return;
        }
        // The log is cleared and painted before the plug-ins load, so their messages start on an
        // empty splash.
        FView.ClearLog();
        FView.ShowPanel(TStartPanel::Splash);
        FView.ProcessMessages();
        if (LoadPlugins)
            LoadPlugins();
        FView.Finish(true);
    });
}

void TStartPageFlow::CancelClick()
{
    FView.Finish(false);
}

void TStartPageFlow::ShowConnectionError(const QString &ErrorMessage, int Code)
{
    // The code's text and number are formatted as "text (code)", for example code 7 gives "<text>
    // (7)".
    ErrorBox(dmMainText::Join(
        {ErrorMessage, QStringLiteral("%1 (%2)").arg(TdmMain::GetConnectionError(Code), QString::number(Code))}));
}

void TStartPageFlow::ErrorBox(const QString &Text)
{
    Prompter().MessageDlg(Text, TMsgDlgType::mtError, mbOKOnly);
}

void TStartPageFlow::Guard(TStartPanel Fallback, const std::function<void()> &Step)
{
    try {
        Step();
    } catch (const SettingsFileError &e) {
        // Only the host password is read from the file on these paths: the
        // connection parameters let the user type it.
        FDm.Disconnect();
        // The flag is reset before ShowConnectionParams runs, so only a failure during this call
        // suppresses the second box.
        FSettingsErrorShown = false;
        ShowConnectionParams();
        if (!FSettingsErrorShown)
            ErrorBox(StartPageText::SettingsUnreadable + dmMainText::Sep + e.message());
    } catch (const std::exception &e) {
        FDm.Disconnect();
        // The ConnectionParam fallback goes through ShowConnectionParams, so the fields are
        // refilled from SysInfo and the password callback is installed.
        if (Fallback == TStartPanel::ConnectionParam)
            ShowConnectionParams();
        else
            FView.ShowPanel(Fallback);
        // Errors of the program's own Error type report message(). Other std::exceptions report
        // what(), decoded from the local 8-bit encoding.
        const auto *error = dynamic_cast<const Error *>(&e);
        ErrorBox(StartPageText::Unexpected + dmMainText::Sep +
                 (error ? error->message() : QString::fromLocal8Bit(e.what())));
    }
}

} // namespace harkel
