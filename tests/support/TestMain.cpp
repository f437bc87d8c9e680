#include "widgets/ProgramLook.h"

#include <QApplication>

#include <gtest/gtest.h>

// Every test program runs inside a QApplication (offscreen under CTest), so
// widget tests and plain tests share one main. Windows are measured in the
// font the program draws them in.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    harkel::InstallProgramFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
