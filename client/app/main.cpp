// harkel: the desktop program. Creates the main window, the main data module
// and the about box, runs the start page and either enters the event loop or
// frees everything and ends.

#include "ErrorHandler.h"
#include "Program.h"

int main(int argc, char **argv)
{
    using namespace harkel;
    InstallTerminateHandler();
    THarkelApplication app(argc, argv);
    InitApplication();

    int code = 0;
    try {
        TProgram program;
        if (program.Start())
            code = app.exec();
    } catch (...) {
        ReportUnhandledError(QStringLiteral("main"), DescribeCurrentException());
        return 1;
    }
    return code;
}
