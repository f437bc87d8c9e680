#include "XSession.h"

#include "widgets/ProgramLook.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

// The tests run on their own Xvfb with openbox, which this main starts
// before the application connects to it; listing the tests needs neither.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    harkel::test::XSession session;
    if (!session.Start()) {
        std::fprintf(stderr, "no X session for the window tests: %s\n", qPrintable(session.Error()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int code = 0;
    {
        QApplication app(argc, argv);
        harkel::InstallProgramFont();
        harkel::InstallProgramStyle();
        harkel::InstallQtTranslation();
        harkel::test::XSession::Current = &session;
        code = RUN_ALL_TESTS();
        harkel::test::XSession::Current = nullptr;
    }
    return code;
}
