/*
 * Checks that PrintReport asks for printing through the installed prompter: when the fake prompter
 * declines the print, PrintReport returns false after exactly one Print call.
 */
#include "reports/ReportPrinting.h"

#include "report/Report.h"
#include "report/ReportExport.h"

#include "FakePrompter.h"

#include <gtest/gtest.h>

using namespace harkel;

namespace {

TEST(ReportPrintingTest, ThePrintDialogIsThePrompters)
{
    test::FakePrompter prompter;
    ScopedPrompter scoped(prompter);
    prompter.AnswerPrint(false);
    Report report;
    EXPECT_FALSE(PrintReport(report)); // cancelled in the prompter's dialog
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls().front().kind, test::FakePrompter::Kind::Print);
}

} // namespace
