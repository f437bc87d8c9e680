#include "Program.h"

#include "core/dmMain.h"
#include "report/ReportFonts.h"
#include "shell/AboutU.h"
#include "shell/MainU.h"
#include "shell/uAutoTestManager.h"
#include "shell/uCommandLineParam.h"
#include "shell/uStartPage.h"
#include "widgets/ProgramLook.h"

#include <QApplication>

namespace harkel {

void InitApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("harkel"));
    // No display name: the platform would append it to every window title.
    // The program's title is ApplicationTitle.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // The windows' font and style, and Qt's own dialogs and buttons in Persian.
    InstallProgramFont();
    InstallProgramStyle();
    InstallQtTranslation();
    InstallReportFontSubstitutions();
    // The start page's window closes before the main window is shown.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

TProgram::TProgram(const QString &SettingsFileName, const std::optional<QStringList> &Arguments)
{
    FMainWindow = std::make_unique<TfrmMain>();
    if (!SettingsFileName.isEmpty())
        FMainWindow->AutoTestManager = std::make_unique<TAutoTestManager>(TestPlanFileName(SettingsFileName));
    if (Arguments)
        FMainWindow->TestPlanMode = TCommandLineParam::TestPlanMode(*Arguments);
    frmMain = FMainWindow.get();
    FDataModule = std::make_unique<TdmMain>(nullptr, SettingsFileName);
    dmMain = FDataModule.get();
    FAbout = std::make_unique<TfrmAbout>(FMainWindow.get());
    frmAbout = FAbout.get();
}

TProgram::~TProgram()
{
    FAbout.reset();
    frmAbout = nullptr;
    FMainWindow.reset();
    frmMain = nullptr;
    FDataModule.reset();
    dmMain = nullptr;
}

bool TProgram::Start()
{
    if (!ExecuteStartPage())
        return false;
    QGuiApplication::setQuitOnLastWindowClosed(true);
    FMainWindow->show();
    return true;
}

} // namespace harkel
