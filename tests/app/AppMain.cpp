#include "ErrorHandler.h"
#include "widgets/ProgramLook.h"

#include <gtest/gtest.h>

// The tests run inside the program's application object, so that every
// event goes through its notify.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    harkel::THarkelApplication app(argc, argv);
    harkel::InstallProgramFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
