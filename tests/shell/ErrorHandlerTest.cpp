// The program's last-resort error report goes to the log and to the user.

#include "ErrorHandler.h"
#include "FakePrompter.h"
#include "variant/Error.h"

#include <gtest/gtest.h>

using namespace harkel;

// DescribeCurrentException is called inside the catch so it can reach the Error being handled. The
// report must raise exactly one error box whose message ends with that description on its own
// line.
TEST(LastResortErrors, AreShownWithTheirPersianText)
{
    test::FakePrompter prompter;
    ScopedPrompter scoped(prompter);
    prompter.Answer(mrOk);
    QString described;
    try {
        throw Error(QStringLiteral("پرونده خراب است"));
    } catch (...) {
        described = DescribeCurrentException();
    }
    EXPECT_EQ(described, QStringLiteral("پرونده خراب است"));
    ReportUnhandledError(QStringLiteral("QPushButton btnLogin"), described);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].type, TMsgDlgType::mtError);
    EXPECT_TRUE(prompter.Calls()[0].message.endsWith(QStringLiteral("\nپرونده خراب است")));
}
