// The test plan's reader, the test log's lines and the command-line switches.

#include "FakePrompter.h"
#include "TempDir.h"
#include "uAutoTestManager.h"
#include "uCommandLineParam.h"

#include "text/FarsiText.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace harkel;

namespace {

using Sections = std::vector<std::pair<QString, QString>>; // name, detail text

// One plan file to read. Its fields are the label printed when the case fails, the raw bytes
// written to TestPlan.ini, and the sections expected in order. Each expected detail has its lines
// ended by CR LF, whatever line ends the file used.
struct PlanCase {
    const char *what;
    QByteArray bytes;
    Sections expected;
};

// Every section of the plan in order, walking it as the runner does.
Sections ReadAll(const TAutoTestManager &constPlan)
{
    // The walk goes on a copy because GotoNextSection moves the manager, so the caller's plan
    // stays at its first section. Each section is read before the move. The move past the last
    // section sets Eof, so each section is read exactly once, even though the last one stays
    // readable afterwards.
    TAutoTestManager plan = constPlan;
    Sections read;
    while (!plan.Eof()) {
        read.emplace_back(plan.CurrentSection(), plan.GetDetail());
        plan.GotoNextSection();
    }
    return read;
}

// This is the UTF-8 byte-order mark, written ahead of a plan's text so a case can check that it
// does not become part of the first section's name.
const QByteArray kBom("\xEF\xBB\xBF");

class PlanReaderTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanReaderTest, ReadsSectionsAndDetails)
{
    test::TempDir dir;
    // The manager is built from the path that writeFile returns, so it reads exactly the bytes
    // this case supplies.
    const TAutoTestManager plan(dir.writeFile(QStringLiteral("TestPlan.ini"), GetParam().bytes));
    EXPECT_EQ(ReadAll(plan), GetParam().expected) << GetParam().what;
}

const QString kDoc = QStringLiteral("DocVoucher");
const QString kRep = QStringLiteral("RepBalance");

// The test names come from the case index, because the labels hold spaces. The cases show several
// rules. LF and CR LF ends both give CR LF details. A section with no detail lines gives an empty
// QString. An unclosed "[DocA" drops one character and gives "Doc", and a lone "[" gives an empty
// name. Blank lines are dropped, and surrounding blanks and tabs are trimmed.
INSTANTIATE_TEST_SUITE_P(
    Plans, PlanReaderTest,
    ::testing::Values(PlanCase{"closed sections, LF ends",
                               "[DocVoucher]\nNext 3,500\nGotoDoc 12\n[RepBalance]\nFromDate=1403/01/01\n",
                               {{kDoc, QStringLiteral("Next 3,500\r\nGotoDoc 12\r\n")},
                                {kRep, QStringLiteral("FromDate=1403/01/01\r\n")}}},
                      PlanCase{"CR LF ends",
                               "[DocVoucher]\r\nNext\r\n[RepBalance]\r\n",
                               {{kDoc, QStringLiteral("Next\r\n")}, {kRep, QString()}}},
                      PlanCase{"a section without its bracket loses its last character",
                               "[DocA\nFirst\n[\nNext\n",
                               {{QStringLiteral("Doc"), QStringLiteral("First\r\n")},
                                {QString(), QStringLiteral("Next\r\n")}}},
                      PlanCase{"a byte-order mark before the first section",
                               kBom + "[DocVoucher]\r\nLast\r\n",
                               {{kDoc, QStringLiteral("Last\r\n")}}},
                      PlanCase{"details before the first section are ignored",
                               "Next\nFirst\n[RepBalance]\nA=1\n",
                               {{kRep, QStringLiteral("A=1\r\n")}}},
                      PlanCase{"repeated sections stay in order",
                               "[RepBalance]\nA=1\n[RepBalance]\nA=2\n[DocVoucher]\n[RepBalance]\n",
                               {{kRep, QStringLiteral("A=1\r\n")},
                                {kRep, QStringLiteral("A=2\r\n")},
                                {kDoc, QString()},
                                {kRep, QString()}}},
                      PlanCase{"blank and padded lines",
                               "\n  \n\t[DocVoucher]  \n\n   Next 2  \n \t \n[RepBalance]\n",
                               {{kDoc, QStringLiteral("Next 2\r\n")}, {kRep, QString()}}},
                      PlanCase{"Persian details in UTF-8",
                               "[RepBalance]\nشرح=سند افتتاحیه\n",
                               {{kRep, QStringLiteral("شرح=سند افتتاحیه\r\n")}}},
                      PlanCase{"an empty file", "", {}}, PlanCase{"only details", "Next\nFirst\n", {}}),
    [](const ::testing::TestParamInfo<PlanCase> &info) { return std::to_string(info.index); });

TEST(PlanReader, AfterTheEndTheLastSectionStaysAndAMissingPlanIsEmpty)
{
    test::TempDir dir;
    // The plan has two sections. The first move reaches RepB, the second goes past it and sets
    // Eof, and the third shows that moving again after the end changes nothing.
    TAutoTestManager plan(dir.writeFile(QStringLiteral("TestPlan.ini"), "[DocA]\nNext\n[RepB]\nX=1\n"));
    plan.GotoNextSection();
    plan.GotoNextSection();
    plan.GotoNextSection();
    EXPECT_TRUE(plan.Eof());
    EXPECT_EQ(plan.CurrentSection(), QStringLiteral("RepB"));
    EXPECT_EQ(plan.GetDetail(), QStringLiteral("X=1\r\n"));

    // The plan's folder does not exist. The manager still opens at Eof with an empty section and
    // detail. Its log name is TestResult.txt in the plan's own folder, even though that folder is
    // missing.
    const TAutoTestManager missing(dir.filePath(QStringLiteral("none/TestPlan.ini")));
    EXPECT_TRUE(missing.Eof());
    EXPECT_EQ(missing.CurrentSection(), QString());
    EXPECT_EQ(missing.GetDetail(), QString());
    EXPECT_EQ(missing.ResultFileName(), dir.filePath(QStringLiteral("none/TestResult.txt")));
}

TEST(TestLog, LineShapeForAGivenMoment)
{
    // The Gregorian dates are picked so that their Jalali forms are round. 2024-03-20 gives
    // 1403/01/01, and 2023-12-22 gives 1402/10/01.
    const QDateTime nowruz(QDate(2024, 3, 20), QTime(9, 5, 3, 7));
    const QDateTime winter(QDate(2023, 12, 22), QTime(23, 59, 59, 999));
    // Level 0 gives no leading blanks and level 4 gives eight. The time always shows milliseconds
    // with three digits, so 7 ms becomes ".007".
    EXPECT_EQ(TAutoTestManager::ResultLine(0, nowruz, QStringLiteral("x")),
              QStringLiteral("1403/01/01 - 09:05:03.007 x"));
    EXPECT_EQ(TAutoTestManager::ResultLine(4, winter, QStringLiteral("سند")),
              QStringLiteral("        1402/10/01 - 23:59:59.999 سند"));
}

// A log line ends with its carriage return: a message's own line breaks,
// of any kind, become " / " between its parts, and breaks at its ends or
// one after another (a blank line) leave no empty part.
TEST(TestLog, AMessageWithLineBreaksIsWrittenOnOneLine)
{
    const QDateTime at(QDate(2024, 3, 20), QTime(9, 5, 3, 7));
    // Level 4's eight blanks, then the stamp from the date above, then one blank before the
    // message.
    const QString stamp = QStringLiteral("        1403/01/01 - 09:05:03.007 ");
    const struct {
        const char *message;
        const char *line;
    } cases[] = {
        {"سند در فرم جا نمی شود\r\nمبلغ بیش از حد است", "سند در فرم جا نمی شود / مبلغ بیش از حد است"},
        {"یک\rدو\nسه", "یک / دو / سه"},
        {"سؤال؟ \rبله\r", "سؤال؟ / بله"},
        {"\r\nخطا\r\n\r\n  دلیل  \n", "خطا / دلیل"},
        {"یک\xe2\x80\xa8"
         "دو\xe2\x80\xa9سه\vچهار\fپنج",
         "یک / دو / سه / چهار / پنج"},
        {"بدون شکست (0)  ", "بدون شکست (0)  "},
        {"/no/such/folder/r.pdf", "/no/such/folder/r.pdf"},
    };
    // Each kind of break splits the message: CR LF, a lone CR, LF, the Unicode line and paragraph
    // separators, vertical tab and form feed. The parts around a break are trimmed, so "سؤال؟ \r"
    // loses its blank. A message with no break keeps its trailing blanks, and the slashes of a
    // path are not breaks.
    for (const auto &c : cases)
        EXPECT_EQ(TAutoTestManager::ResultLine(4, at, QString::fromUtf8(c.message)), stamp + QString::fromUtf8(c.line))
            << c.message;

    // Two AddResult calls leave exactly two carriage returns and no line feed. The first message's
    // CR LF became " / ", and the trailing blanks of "(1)  " were kept.
    test::TempDir dir;
    const TAutoTestManager log(dir.filePath(QStringLiteral("TestPlan.ini")));
    ASSERT_TRUE(log.AddResult(4, QStringLiteral("یک\r\nدو (1)  ")));
    ASSERT_TRUE(log.AddResult(0, QStringLiteral("سه")));
    const QByteArray bytes = dir.readFile(QStringLiteral("TestResult.txt"));
    EXPECT_EQ(bytes.count('\r'), 2);
    EXPECT_EQ(bytes.count('\n'), 0);
    EXPECT_TRUE(bytes.contains(QStringLiteral(" یک / دو (1)  \r").toUtf8())) << bytes.toStdString();
}

TEST(TestLog, AppendsUtf8LinesEndingInACarriageReturn)
{
    test::TempDir dir;
    const QString plan = dir.filePath(QStringLiteral("TestPlan.ini"));
    // The log already holds an earlier line. The manager appends after it and never truncates the
    // file.
    dir.writeFile(QStringLiteral("TestResult.txt"), "earlier run\r");
    const TAutoTestManager log(plan);
    ASSERT_TRUE(log.CanWriteResult());
    ASSERT_TRUE(log.AddResult(0, QStringLiteral("----- DocVoucher -----")));
    ASSERT_TRUE(log.AddResult(4, QStringLiteral("سند پیدا نشد (-1)  ")));
    // A path in a message is marked to read left to right on the screen;
    // the log, which other programs read too, holds it without the marks.
    ASSERT_TRUE(log.AddResult(4, QStringLiteral("فایل «") + LeftToRightIsolate(QStringLiteral("/a/r.pdf")) +
                                     QStringLiteral("» نوشته نشد.")));

    const QString text = QString::fromUtf8(dir.readFile(QStringLiteral("TestResult.txt")));
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    ASSERT_TRUE(text.endsWith(QLatin1Char('\r')));
    // The final carriage return is chopped before splitting, so the split gives no empty last
    // part: the earlier line plus the three new ones.
    const QStringList lines = text.chopped(1).split(QLatin1Char('\r'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("earlier run"));
    // The year must start 13 or 14, as a Jalali year of the current era does, and the fraction of
    // a second has three digits.
    const QString stamp = QStringLiteral("1[34]\\d\\d/\\d\\d/\\d\\d - \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + stamp + QStringLiteral("----- DocVoucher -----$"))
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ {8}") + stamp + QStringLiteral("سند پیدا نشد \\(-1\\)  $"))
                    .match(lines[2])
                    .hasMatch())
        << lines[2].toStdString();
    // The marks that isolate the path are gone from the log; only the path's own characters remain
    // between the guillemets.
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral(" فایل «/a/r.pdf» نوشته نشد."))) << lines[3].toStdString();
}

TEST(TestLog, HeaderAndMessages)
{
    test::TempDir dir;
    const TAutoTestManager log(dir.filePath(QStringLiteral("TestPlan.ini")));
    ASSERT_TRUE(log.AddStartHeader());
    QStringList messages;
    // The header lines are written at level 0, so they have no leading blanks. Their first three
    // blank-separated fields are the date, the dash and the time, and section(' ', 3) keeps the
    // message that follows.
    for (const QString &line :
         QString::fromUtf8(dir.readFile(QStringLiteral("TestResult.txt"))).split(QLatin1Char('\r'), Qt::SkipEmptyParts))
        messages << line.section(QLatin1Char(' '), 3);
    const QString stars(52, QLatin1Char('*'));
    EXPECT_EQ(messages,
              (QStringList{stars, QStringLiteral("******************** Start Test ********************"), stars}));

    // A section's run line is the plug-in name between runs of five dashes.
    EXPECT_EQ(TAutoTestManager::PlugInRunMessage(QStringLiteral("DocVoucher")),
              QStringLiteral("----- DocVoucher -----"));
    // A result line is the text, the code in parentheses and two blanks. Code -1 adds 38 '+', code
    // 1 adds 38 '*', and codes 0 and 2 add nothing.
    const struct {
        int code;
        QString line;
    } results[] = {{0, QStringLiteral("OK (0)  ")},
                   {-1, QStringLiteral("OK (-1)  ") + QString(38, QLatin1Char('+'))},
                   {1, QStringLiteral("OK (1)  ") + QString(38, QLatin1Char('*'))},
                   {2, QStringLiteral("OK (2)  ")}};
    for (const auto &result : results)
        EXPECT_EQ(TAutoTestManager::ScriptResultMessage(QStringLiteral("OK"), result.code), result.line) << result.code;
}

TEST(TestLog, ALogThatCannotBeAppendedIsReportedAndNotCreated)
{
    test::TempDir dir;
    // A folder with the log's name cannot be opened for appending, so writing fails. No file is
    // created, because the name is already taken.
    QDir(dir.path()).mkdir(QStringLiteral("TestResult.txt")); // a folder where the log should be
    const TAutoTestManager blocked(dir.filePath(QStringLiteral("TestPlan.ini")));
    EXPECT_FALSE(blocked.CanWriteResult());
    EXPECT_FALSE(blocked.AddResult(0, QStringLiteral("x")));

    // The plan's folder is missing, and the check does not create it.
    const TAutoTestManager nowhere(dir.filePath(QStringLiteral("missing/TestPlan.ini")));
    EXPECT_FALSE(nowhere.CanWriteResult());

    // The check the program makes before a run tells the user why nothing ran.
    test::FakePrompter prompter;
    // For this scope, prompts go to the fake. The fake is preset to answer OK, so the error box
    // returns at once instead of waiting.
    const ScopedPrompter scoped(prompter);
    prompter.Answer(mrOk);
    // A failed check shows exactly one error box, whose text names the log path.
    EXPECT_FALSE(blocked.CheckResultWritable());
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(prompter.Calls()[0].message,
              TAutoTestManager::ResultNotWritableText(dir.filePath(QStringLiteral("TestResult.txt"))));

    // The manager is built before its folder exists. The check is made after the mkdir and passes,
    // so writability is judged when CheckResultWritable is called, not at construction. A passing
    // check adds no box.
    const TAutoTestManager writable(dir.filePath(QStringLiteral("ok/TestPlan.ini")));
    QDir(dir.path()).mkdir(QStringLiteral("ok"));
    EXPECT_TRUE(writable.CheckResultWritable());
    EXPECT_EQ(prompter.Calls().size(), 1u);
    // The path is wrapped in U+2066 and U+2069, the Unicode left-to-right isolate and its closing
    // mark, so it reads left to right inside the Persian sentence.
    EXPECT_EQ(TAutoTestManager::ResultNotWritableText(QStringLiteral("/a/TestResult.txt")),
              QStringLiteral("فایل نتیجه آزمون «\u2066/a/TestResult.txt\u2069» قابل نوشتن نیست. آزمون اجرا نشد."));
}

// One command line. loginParam holds user, password and section after GetLoginParam; each starts
// as "u0", "p0" or "s0", so any value it does not set stays visible.
struct CommandLineCase {
    const char *what;
    QStringList arguments;
    bool testPlan;
    TLoginKind login;
    QStringList loginParam; // user, password, section after GetLoginParam from "u0", "p0", "s0"
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, Switches)
{
    const CommandLineCase &c = GetParam();
    EXPECT_EQ(TCommandLineParam::TestPlanMode(c.arguments), c.testPlan) << c.what;
    EXPECT_EQ(TCommandLineParam::LoginKind(c.arguments), c.login) << c.what;
    QString user = QStringLiteral("u0"), password = QStringLiteral("p0"), section = QStringLiteral("s0");
    TCommandLineParam::GetLoginParam(c.arguments, user, password, section);
    EXPECT_EQ((QStringList{user, password, section}), c.loginParam) << c.what;
}

const QStringList kUntouched{QStringLiteral("u0"), QStringLiteral("p0"), QStringLiteral("s0")};

// Several rules are pinned here. -t and /T count in any position and either case, while "-test"
// does not. /l or /L makes the login by command, and its following arguments fill user, password
// and section in turn. Fewer values leave the rest untouched. A second /l overwrites only what it
// supplies: "d" replaces "a", and "b" and "c" stay. -l sets the kind but takes no values.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"nothing", {}, false, TLoginKind::lkByGUI, kUntouched},
        CommandLineCase{"-t", {QStringLiteral("-t")}, true, TLoginKind::lkByGUI, kUntouched},
        CommandLineCase{"/T", {QStringLiteral("x"), QStringLiteral("/T")}, true, TLoginKind::lkByGUI, kUntouched},
        CommandLineCase{"-test is no switch",
                        {QStringLiteral("-test"), QStringLiteral("t")},
                        false,
                        TLoginKind::lkByGUI,
                        kUntouched},
        CommandLineCase{"/l with three values",
                        {QStringLiteral("/l"), QStringLiteral("ali"), QStringLiteral("رمز"), QStringLiteral("Demo"),
                         QStringLiteral("-t")},
                        true,
                        TLoginKind::lkByCMD,
                        {QStringLiteral("ali"), QStringLiteral("رمز"), QStringLiteral("Demo")}},
        CommandLineCase{"/L with two values",
                        {QStringLiteral("/L"), QStringLiteral("ali"), QStringLiteral("pw")},
                        false,
                        TLoginKind::lkByCMD,
                        {QStringLiteral("ali"), QStringLiteral("pw"), QStringLiteral("s0")}},
        CommandLineCase{
            "/l with none", {QStringLiteral("-t"), QStringLiteral("/l")}, true, TLoginKind::lkByCMD, kUntouched},
        CommandLineCase{"/l twice: the later wins",
                        {QStringLiteral("/l"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                         QStringLiteral("/l"), QStringLiteral("d")},
                        false,
                        TLoginKind::lkByCMD,
                        {QStringLiteral("d"), QStringLiteral("b"), QStringLiteral("c")}},
        CommandLineCase{"-l counts as the switch but carries no values",
                        {QStringLiteral("-l"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                        false,
                        TLoginKind::lkByCMD,
                        kUntouched}),
    [](const ::testing::TestParamInfo<CommandLineCase> &info) { return std::to_string(info.index); });

} // namespace
