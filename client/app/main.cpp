// harkel: the desktop program. Creates the main window, the main data module
// and the about box, runs the start page and either enters the event loop or
// frees everything and ends.

#include "ErrorHandler.h"
#include "core/dmMain.h"
#include "report/ReportFonts.h"
#include "shell/AboutU.h"
#include "shell/MainU.h"
#include "shell/uStartPage.h"

#include <memory>

int main(int argc, char **argv)
{
    using namespace harkel;
    InstallTerminateHandler();
    THarkelApplication app(argc, argv);
    // The name places the settings file when the program's folder is not
    // writable; the title is what the user sees.
    QCoreApplication::setApplicationName(QStringLiteral("harkel"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("تارمو فنوا"));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    InstallReportFontSubstitutions();
    // The start page's window closes before the main window is shown.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    int code = 0;
    try {
        auto mainWindow = std::make_unique<TfrmMain>();
        frmMain = mainWindow.get();
        auto dataModule = std::make_unique<TdmMain>();
        dmMain = dataModule.get();
        auto about = std::make_unique<TfrmAbout>(mainWindow.get());
        frmAbout = about.get();

        if (ExecuteStartPage()) {
            QGuiApplication::setQuitOnLastWindowClosed(true);
            mainWindow->show();
            code = app.exec();
        }
        about.reset();
        frmAbout = nullptr;
        mainWindow.reset();
        frmMain = nullptr;
        dataModule.reset();
        dmMain = nullptr;
    } catch (...) {
        ReportUnhandledError(QStringLiteral("main"), DescribeCurrentException());
        return 1;
    }
    return code;
}
