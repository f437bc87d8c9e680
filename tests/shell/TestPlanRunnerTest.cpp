// The document page driven by a script, against the demo's voucher package
// and a real ztserver: each command's result line as the test log gets it,
// and what the commands did to the page and on the server.

#include "VoucherSession.h"

#include "OrvelAutoForms.h"
#include "core/OrvelAFi18n.h"
#include "core/OrvelUtils.h"
#include "documents/TestPlanU.h"
#include "uAutoTestManager.h"
#include "variant/DateTime.h"
#include "widgets/AdvEdit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct Result {
    QString Message;
    int Code;
    bool operator==(const Result &) const = default;
};

void PrintTo(const Result &r, std::ostream *os)
{
    *os << "(" << r.Code << ") " << r.Message.toStdString();
}

class TestPlanRunnerTest : public VoucherServerTest {
protected:
    // The results of one script run.
    std::vector<Result> Run(const QString &Script)
    {
        std::vector<Result> results;
        page->SetOnTestPartResult([&](QObject *, const QString &Message, int Code) {
            results.push_back({Message, Code});
        });
        page->RunTestPlane(Script);
        page->SetOnTestPartResult({});
        return results;
    }
    static Result Line(const char *Label, const QString &Before, const QString &After, const QString &Text, int Code)
    {
        return {QStringLiteral("%1, %2 - %3: ").arg(QLatin1String(Label), Before, After) + Text, Code};
    }
    QString Id() const { return QString::number(session->Current()); }
    QString Field(const char *Name) const { return session->Field(Name)->text(); }

    void SetUp() override
    {
        VoucherServerTest::SetUp();
        session = LogIn(Database::adminUserName());
        session->RunVoucher();
        page = session->Page();
        ASSERT_NE(session->Form(), nullptr);
    }
    void TearDown() override
    {
        session.reset();
        VoucherServerTest::TearDown();
    }

    std::unique_ptr<Session> session;
    TfrmDocView *page = nullptr;
};

TEST_F(TestPlanRunnerTest, SetAssignsEveryFieldOrNoneAndARefusedTabChangeKeepsTheDocument)
{
    const QString ok = TestPlanText::OK;
    // In the New category: mixed-case names, a Jalali date and a delay.
    EXPECT_EQ(Run(U("Set docno=901, DESCRIPTION=سند آزمون, DocDate=1403/05/01, 30")),
              (std::vector<Result>{Line("Set", {}, {}, ok, 0)}));
    EXPECT_EQ(Field("DocNo"), QStringLiteral("901"));
    EXPECT_EQ(Field("Description"), U("سند آزمون"));
    TDocFields fields;
    session->Form()->Save(fields);
    EXPECT_EQ(fields.Items(QStringLiteral("DocDate")).toDateTime(), JalaliTextToDateTime(QStringLiteral("1403/05/01")));

    struct Case {
        const char *script;
        std::vector<Result> results;
    };
    const auto messageOf = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const Error &e) {
            return e.message();
        }
        return QString();
    };
    const QString notANumber = messageOf([] { (void)Variant(QStringLiteral("Pause=")).toInt(); });
    ASSERT_FALSE(notANumber.isEmpty());
    const auto noInteger = [&](const QString &text) { return messageOf([&] { (void)Variant(text).toInt64(); }); };
    // The date as typed, in Jalali.
    const QString beyondThePicker = U("تاریخ 1436/01/01 خارج از محدوده مجاز 1277/01/01 تا 1435/12/29 است.");
    // A field named as the plan writes it, then by its caption on the form.
    const QString badDate = TestPlanText::InvalidDate.arg(QStringLiteral("DocDate"), U("تاریخ سند"));
    const QString emptyDebit = U("خطا در مقدار ورودی فیلد Debit - بدهکار نباید خالی باشد");
    const Case cases[] = {
        // Not a date: nothing changes, not even the field before it.
        {"Set DocNo=902, DocDate=1403/13/01", {Line("Set", {}, {}, badDate, 1)}},
        {"Set DocNo=903, DocDate=1403/2", {Line("Set", {}, {}, badDate, 1)}},
        {"Set DocNo=903, DocDate=abc", {Line("Set", {}, {}, badDate, 1)}},
        {"Set DocNo=903, docdate=",
         {Line("Set", {}, {}, TestPlanText::InvalidDate.arg(QStringLiteral("docdate"), U("تاریخ سند")), 1)}},
        // An amount left empty, last or not: no delay, and no integer asked for.
        {"Set DocNo=907, Debit=", {Line("Set", {}, {}, emptyDebit, 1)}},
        {"Set Debit=, DocNo=907, 10", {Line("Set", {}, {}, emptyDebit, 1)}},
        // Values their controls cannot hold: the money edit's and the date
        // picker's limits; the fields before them keep their values.
        {"Set DocNo=905, Description=x, Debit=1000000000000000",
         {Line("Set", {}, {}, MoneyTooLargeText(1000000000000000), 1)}},
        // However the amount is written, the refusal names it as written.
        {"Set DocNo=905, Description=x, Credit=1e16",
         {Line("Set", {}, {}, MoneyTooLargeText(QStringLiteral("1e16")), 1)}},
        {"Set DocNo=905, Description=x, Debit=9223372036854775808",
         {Line("Set", {}, {}, MoneyTooLargeText(QStringLiteral("9223372036854775808")), 1)}},
        {"Set Debit=1e19", {Line("Set", {}, {}, MoneyTooLargeText(QStringLiteral("1e19")), 1)}},
        {"Set Debit=9.2233720368547758e18",
         {Line("Set", {}, {}, MoneyTooLargeText(QStringLiteral("9.2233720368547758e18")), 1)}},
        {"Set Debit=-1e16", {Line("Set", {}, {}, MoneyTooLargeText(QStringLiteral("-1e16")), 1)}},
        {"Set Debit=1e23", {Line("Set", {}, {}, MoneyTooLargeText(QStringLiteral("1e23")), 1)}},
        {"Set Debit=123456789012345678901e3",
         {Line("Set", {}, {}, MoneyTooLargeText(QStringLiteral("123456789012345678901e3")), 1)}},
        // A fraction is no amount, whatever its size.
        {"Set Debit=1.5", {Line("Set", {}, {}, noInteger(QStringLiteral("1.5")), 1)}},
        {"Set Debit=1e16x", {Line("Set", {}, {}, noInteger(QStringLiteral("1e16x")), 1)}},
        {"Set DocNo=906, Description=x, DocDate=1436/01/01", {Line("Set", {}, {}, beyondThePicker, 1)}},
        // A field the form lacks is skipped; a delay that is no number fails.
        {"Set NoSuchField=1", {Line("Set", {}, {}, ok, 0)}},
        {"Set DocNo=904, Pause=", {Line("Set", {}, {}, notANumber, 1)}},
        // No id edit in New, no argument, or a misspelt word: no line.
        {"GotoDoc 5\nGotoDoc\nNxet 2\n\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Run(U(c.script)), c.results);
        EXPECT_EQ(Field("DocNo"), QStringLiteral("901"));
        EXPECT_EQ(Field("Description"), U("سند آزمون"));
        EXPECT_EQ(Field("Debit"), QStringLiteral("0"));
    }

    // The changed document is kept: the tab change is refused.
    session->prompter.Answer(mrNo);
    EXPECT_EQ(Run(QStringLiteral("gototemptab")),
              (std::vector<Result>{Line("GotoTempDocsTab", {}, {}, TestPlanText::TabChangeNotAllowed, -1)}));
    EXPECT_EQ(session->prompter.Messages().last(), DocViewText::ChangedQuestion);
    EXPECT_EQ(page->CategoryIndex(), 0);
    EXPECT_EQ(page->tsetCategory->currentIndex(), 0);
    EXPECT_EQ(Field("DocNo"), QStringLiteral("901"));

    // A text may be left empty, also by the last item.
    EXPECT_EQ(Run(QStringLiteral("Set Description=")), (std::vector<Result>{Line("Set", {}, {}, ok, 0)}));
    EXPECT_EQ(Field("Description"), QString());
    EXPECT_EQ(Field("DocNo"), QStringLiteral("901"));
}

// Set reads a field's type from the control the form's binder binds: an
// embedded frame's date picker of the same name, sent to the back and so
// first among the form's children, does not make a text field a date.
TEST_F(TestPlanRunnerTest, SetTakesTheTypeOfTheBoundField)
{
    auto *frame = new QWidget(session->Form());
    MarkAsEmbeddedFrame(frame);
    auto *picker = new TAFIntlDatePicker(frame);
    picker->setObjectName(QStringLiteral("Description"));
    picker->SetAFCaption(U("تاریخ پیوست"));
    frame->lower();
    EXPECT_EQ(Run(QStringLiteral("Set Description=abc")),
              (std::vector<Result>{Line("Set", {}, {}, TestPlanText::OK, 0)}));
    EXPECT_EQ(Field("Description"), QStringLiteral("abc"));
}

TEST_F(TestPlanRunnerTest, NavigationDeleteAndRevokeReportTheIdsBeforeAndAfter)
{
    ASSERT_TRUE(page->SelectCategory(2));
    // The archive's first four documents, as the manager walks them.
    QStringList ids;
    ASSERT_TRUE(page->DocManager().First(true));
    for (int i = 0; i < 4; ++i) {
        ids << Id();
        ASSERT_TRUE(i == 3 || page->DocManager().Next(true));
    }
    ASSERT_TRUE(page->SelectCategory(0));
    const QString ok = TestPlanText::OK;
    // Beyond 32 bits: cut to 32 it would be the archive's document 1.
    const QString missing = QStringLiteral("4294967297");

    QElapsedTimer clock;
    clock.start();
    const std::vector<Result> results =
        Run(QStringLiteral("GotoArchiveTab\n  first\nNext 3, 500\nNext 0\nGotoDoc ") + missing +
            QStringLiteral("\nGotoDoc ") + ids[1] + QStringLiteral(", 10\nNext x\n"));
    EXPECT_GE(clock.elapsed(), 1500);
    ASSERT_EQ(results.size(), 7u);
    EXPECT_EQ(results[0].Code, 0);
    EXPECT_TRUE(results[0].Message.startsWith(QStringLiteral("GotoArchiveDocsTab,  - ")))
        << results[0].Message.toStdString();
    const QString shown = results[0].Message.section(u' ', 3, 3).chopped(1);
    EXPECT_EQ(results[1], Line("First", shown, ids[0], ok, 0));
    EXPECT_EQ(results[2], Line("Next", ids[0], ids[3], ok, 0));
    EXPECT_EQ(results[3], Line("Next", ids[3], {}, ok, 0));
    EXPECT_EQ(results[4], Line("GotoDoc", ids[3], ids[3], DocManagerText::NotFound, -1));
    EXPECT_EQ(results[5], Line("GotoDoc", ids[3], ids[1], ok, 0));
    EXPECT_EQ(results[6].Code, 1);
    EXPECT_EQ(page->edtDocID_Archive->text(), ids[1]);
    EXPECT_EQ(page->tsetCategory->currentIndex(), 2);

    // Revoke and Delete ask nothing; the server keeps what they did.
    EXPECT_EQ(Run(QStringLiteral("Revoke")), (std::vector<Result>{Line("Revoke", ids[1], ids[1], ok, 0)}));
    EXPECT_EQ(page->frmDocContent->DocState(), TDocState::dsRevoked);
    const std::vector<Result> toTemp = Run(QStringLiteral("GotoTempTab"));
    ASSERT_EQ(toTemp.size(), 1u);
    const QString deleted = Id();
    const std::vector<Result> deleting = Run(QStringLiteral("Delete"));
    ASSERT_EQ(deleting.size(), 1u);
    EXPECT_EQ(deleting[0].Code, 0);
    EXPECT_TRUE(deleting[0].Message.startsWith(QStringLiteral("Delete, ") + deleted + QStringLiteral(" - ")));
    EXPECT_NE(Id(), deleted);
    EXPECT_EQ(Run(QStringLiteral("GotoDoc ") + deleted).at(0).Code, -1);
    EXPECT_TRUE(session->prompter.Calls().empty()) << session->prompter.Messages().join(u'\n').toStdString();
}

// The main window running a plan in test mode, with the plan and the log in
// a folder of the test's own.
class TestPlanMainWindowTest : public VoucherServerTest {
protected:
    void SetUp() override
    {
        VoucherServerTest::SetUp();
        session = LogIn(Database::adminUserName());
        window = session->window.get();
        window->TestPlanMode = true;
        window->TestSectionPause = 0;
    }
    void TearDown() override
    {
        session.reset();
        VoucherServerTest::TearDown();
    }
    void UsePlan(const QString &Plan, const QString &Log = {})
    {
        const QString file = files.filePath(QStringLiteral("TestPlan.ini"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Plan.toUtf8());
        out.close();
        window->AutoTestManager = std::make_unique<TAutoTestManager>(file, Log);
    }
    // The log's lines: the level's blanks and the message, without the date
    // and the time.
    QStringList Log() const
    {
        QFile file(window->AutoTestManager->ResultFileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        const QRegularExpression shape(QStringLiteral(R"(^( *)\d{4}/\d\d/\d\d - \d\d:\d\d:\d\d\.\d{3} (.*)$)"));
        const QByteArray bytes = file.readAll();
        // Every line ends with one carriage return, and there is no line feed.
        EXPECT_FALSE(bytes.contains('\n')) << bytes.toStdString();
        for (const QString &line : QString::fromUtf8(bytes).split(u'\r', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = shape.match(line);
            EXPECT_TRUE(m.hasMatch()) << line.toStdString();
            lines << m.captured(1) + m.captured(2);
        }
        return lines;
    }
    // A script result as the log holds it, without the date and the time.
    static QString Script(const char *Label, qint64 Before, qint64 After, const QString &Text, int Code)
    {
        const QString marks = Code == -1 ? QString(38, u'+') : Code == 1 ? QString(38, u'*') : QString();
        return QString(8, u' ') +
               QStringLiteral("%1, %2 - %3: ").arg(QLatin1String(Label), SerialIDText(Before), SerialIDText(After)) +
               Text + QStringLiteral(" (%1)  ").arg(Code) + marks;
    }
    // The ids of the vouchers of a category, as the server orders them.
    QList<qint64> Ids(const char *Category)
    {
        QList<qint64> ids;
        for (const QString &id : test::SideDb(dbPath()).rows(
                 QStringLiteral("SELECT serial_id FROM documents WHERE form_type = 'Voucher' AND category = '%1' "
                                "ORDER BY serial_id")
                     .arg(QLatin1String(Category))))
            ids << id.toLongLong();
        return ids;
    }
    static QStringList Header()
    {
        const QString stars(52, u'*');
        return {stars, QStringLiteral("******************** Start Test ********************"), stars};
    }

    test::TempDir files;
    std::unique_ptr<Session> session;
    TfrmMain *window = nullptr;
};

TEST_F(TestPlanMainWindowTest, ReportSectionsGetTheirFilterAndEveryResultIsLoggedWithItsMarks)
{
    UsePlan(U("[DocVoucher]\nGotoArchiveTab\nGotoDoc 987654321\nNext x\n"
              "[RepBalance]\nFromDate=1300/01/01\n[repbalance]\nToDate=1499/12/29\n"));
    // The report puts an error into the bag; the filter it got is noted.
    TPlug *plug = window->Plug();
    QStringList filters;
    const auto finish = plug->OnFinishActionExec;
    plug->OnFinishActionExec = [&](TCustomPlugIn *PlugIn, TVariantDictionary &Params) {
        if (const Variant *filter = Params.Find(QStringLiteral("Filter"))) {
            filters << filter->toString();
            Params.AddOrSetValue(QStringLiteral("Error"), Variant(U("گزارش خطا داد")));
        }
        finish(PlugIn, Params);
    };
    window->RunTestPlan();
    plug->OnFinishActionExec = finish;

    EXPECT_EQ(filters,
              (QStringList{QStringLiteral("FromDate=1300/01/01\r\n"), QStringLiteral("ToDate=1499/12/29\r\n")}));
    const QStringList log = Log();
    ASSERT_EQ(log.size(), 11) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.mid(0, 4), Header() + QStringList{QStringLiteral("----- DocVoucher -----")});
    const QString blanks(8, u' ');
    EXPECT_TRUE(log[4].startsWith(blanks + QStringLiteral("GotoArchiveDocsTab,  - "))) << log[4].toStdString();
    EXPECT_TRUE(log[4].endsWith(QStringLiteral(": OK (0)  "))) << log[4].toStdString();
    EXPECT_TRUE(log[5].endsWith(DocManagerText::NotFound + QStringLiteral(" (-1)  ") + QString(38, u'+')))
        << log[5].toStdString();
    EXPECT_TRUE(log[6].startsWith(blanks + QStringLiteral("Next, "))) << log[6].toStdString();
    EXPECT_TRUE(log[6].endsWith(QStringLiteral(" (1)  ") + QString(38, u'*'))) << log[6].toStdString();
    EXPECT_EQ(log.mid(7), (QStringList{QStringLiteral("----- RepBalance -----"), blanks + U("گزارش خطا داد"),
                                       QStringLiteral("----- RepBalance -----"), blanks + U("گزارش خطا داد")}));
    EXPECT_EQ(window->PageControl()->currentWidget()->objectName(), QStringLiteral("tsReps"));
}

// The sample plan the demo copies: the report, then the voucher, whose page
// stays in front when the plan has ended.
TEST_F(TestPlanMainWindowTest, TheSamplePlanEndsOnTheDocumentPage)
{
    QFile sample(QStringLiteral(HARKEL_SAMPLE_PLAN));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    UsePlan(QString::fromUtf8(sample.readAll()));
    window->RunTestPlan();
    const QStringList log = Log();
    QStringList runs;
    QList<int> codes;
    for (const QString &line : log) {
        if (line.startsWith(QStringLiteral("----- ")))
            runs << line;
        else if (const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(R"(\((-?\d+)\)  )")).match(line);
                 m.hasMatch())
            codes << m.captured(1).toInt();
    }
    EXPECT_EQ(runs, (QStringList{QStringLiteral("----- RepBalance -----"), QStringLiteral("----- DocVoucher -----")}));
    // GotoDoc 999999 finds nothing; the second Set's date is no date.
    EXPECT_EQ(codes, (QList<int>{0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1, 0})) << log.join(u'\n').toStdString();
    EXPECT_EQ(window->PageControl()->currentWidget()->objectName(), QStringLiteral("tsDocs"));
    ASSERT_NE(session->Form(), nullptr);
    EXPECT_EQ(session->Page()->CategoryIndex(), 0);
}

TEST_F(TestPlanMainWindowTest, OnceThePlanHasEndedTheUsersRunsAreOrdinaryOnes)
{
    UsePlan(U("[RepBalance]\nFromDate=1300/01/01\n[DocVoucher]\nGotoArchiveTab\n"));
    window->RunTestPlan();
    const QStringList planLog = Log();
    ASSERT_EQ(planLog.size(), 6) << planLog.join(u'\n').toStdString();
    EXPECT_EQ(window->PageControl()->currentWidget()->objectName(), QStringLiteral("tsDocs"));

    // The user's clicks afterwards: the report gets no filter from the plan
    // (it would ask for one; the test gives it one so that no dialog shows),
    // the voucher runs no script, and nothing is logged.
    TPlug *plug = window->Plug();
    QStringList filtersFound;
    const auto start = plug->OnStartActionExec;
    plug->OnStartActionExec = [&](TCustomPlugIn *PlugIn, TVariantDictionary &Params) {
        start(PlugIn, Params);
        const auto *action = qobject_cast<const TPlugInAction *>(PlugIn->Action());
        if (action && action->PlugInName == QStringLiteral("RepBalance")) {
            const Variant *filter = Params.Find(QStringLiteral("Filter"));
            filtersFound << (filter ? filter->toString() : QStringLiteral("none"));
            Params.AddOrSetValue(QStringLiteral("Filter"), Variant(QStringLiteral("ToDate=1499/12/29")));
        }
    };
    session->PlugInAction(QStringLiteral("RepBalance"))->trigger();
    // The report is shown, as a run from the reports tab shows it.
    EXPECT_EQ(window->PageControl()->currentWidget()->objectName(), QStringLiteral("tsReps"));
    EXPECT_NE(window->ReportPreview()->GetReport(), nullptr);
    session->PlugInAction(QStringLiteral("DocVoucher"))->trigger();
    plug->OnStartActionExec = start;

    EXPECT_EQ(filtersFound, QStringList{QStringLiteral("none")});
    ASSERT_NE(session->Form(), nullptr);
    EXPECT_EQ(Log(), planLog);
    EXPECT_TRUE(session->prompter.Calls().empty()) << session->prompter.Messages().join(u'\n').toStdString();
}

// A report run while the document page in front holds changes that the
// user keeps: the page, its form and the changes stay, and the report is
// not handed over to the preview behind it.
TEST_F(TestPlanMainWindowTest, AReportRunLeavesADocumentWhoseChangesAreKept)
{
    session->RunVoucher();
    ASSERT_EQ(window->PageControl()->currentWidget()->objectName(), QStringLiteral("tsDocs"));
    session->Field("Description")->setText(U("نگه داشته"));
    session->prompter.Answer(mrNo);
    session->RunWithFilter(QStringLiteral("RepBalance"), QStringLiteral("ToDate=1499/12/29"));
    EXPECT_EQ(session->prompter.Messages(), QStringList{DocViewText::ChangedQuestion});
    EXPECT_EQ(window->PageControl()->currentWidget()->objectName(), QStringLiteral("tsDocs"));
    ASSERT_NE(session->Form(), nullptr);
    EXPECT_EQ(session->Field("Description")->text(), U("نگه داشته"));
    EXPECT_EQ(window->ReportPreview()->GetReport(), nullptr);
}

TEST_F(TestPlanMainWindowTest, AnErrorEscapingAPlugInRunIsLoggedBeforeItEndsThePlan)
{
    UsePlan(QStringLiteral("[DocVoucher]\nFirst\n[RepBalance]\n"));
    window->Plug()->BeforeChange = [](TCustomPlugIn *, const QString &, bool &) {
        throw Error(U("اجرای افزونه شکست خورد"));
    };
    EXPECT_THROW(window->RunTestPlan(), Error);
    EXPECT_EQ(Log(), Header() + QStringList{QString(8, u' ') + U("اجرای افزونه شکست خورد")});
}

// Last on the last voucher and First on the first bring back the voucher
// shown; the moves after them ask nothing, so the plan runs on unattended.
TEST_F(TestPlanMainWindowTest, MovesThatBringBackTheShownVoucherLeaveItUnchanged)
{
    const QList<qint64> temp = Ids("dcTemp");
    const QList<qint64> archive = Ids("dcArchive");
    ASSERT_GE(temp.size(), 2);
    ASSERT_GE(archive.size(), 2);
    UsePlan(QStringLiteral("[DocVoucher]\nGotoTempTab\nLast\nLast\nPrior\nGotoArchiveTab\nFirst\nFirst\nNext\n"));
    window->RunTestPlan();
    const QString ok = TestPlanText::OK;
    const qint64 last = temp.last(), before = temp[temp.size() - 2];
    EXPECT_EQ(Log(),
              (Header() + QStringList{QStringLiteral("----- DocVoucher -----"),
                                      Script("GotoTempDocsTab", -1, last, ok, 0), Script("Last", last, last, ok, 0),
                                      Script("Last", last, last, ok, 0), Script("Prior", last, before, ok, 0),
                                      Script("GotoArchiveDocsTab", before, archive.last(), ok, 0),
                                      Script("First", archive.last(), archive[0], ok, 0),
                                      Script("First", archive[0], archive[0], ok, 0),
                                      Script("Next", archive[0], archive[1], ok, 0)}));
    EXPECT_TRUE(session->prompter.Calls().empty()) << session->prompter.Messages().join(u'\n').toStdString();
}

// A voucher stored by another path with a debit the money edit cannot hold:
// each command that shows it logs why the form cannot take it, as an error
// caught (1), on one line, and no box waits for a click. The form stays
// unsavable, and the server keeps the voucher as it was.
TEST_F(TestPlanMainWindowTest, AVoucherTheFormCannotHoldIsLoggedWithoutABox)
{
    constexpr qint64 kTooLarge = 1000000000000000;
    const qint64 large = StoreVoucherDirectly(kTooLarge);
    const QList<qint64> temp = Ids("dcTemp");
    ASSERT_EQ(temp.last(), large);
    const qint64 first = temp.first();
    test::SideDb side(dbPath());
    const QString stored = QStringLiteral("SELECT fields, journal FROM documents WHERE serial_id = %1").arg(large);
    const QStringList before = side.rows(stored);
    // The voucher's form shows it again when the voucher runs after the
    // report: that is logged after the run's line, before the script.
    UsePlan(QStringLiteral("[DocVoucher]\nGotoTempTab\nFirst\nGotoDoc %1\nFirst\nLast\nLast\nTmpSave\nSave\n"
                           "[RepBalance]\nFromDate=1300/01/01\n[DocVoucher]\nFirst\n")
                .arg(large));
    window->RunTestPlan();
    EXPECT_TRUE(session->prompter.Calls().empty()) << session->prompter.Messages().join(u'\n').toStdString();
    EXPECT_EQ(side.rows(stored), before);

    // Outside a plan the page shows why in its box, as before, and the form
    // stays unsavable; the plan's lines say the same, each on one line.
    TfrmDocView *page = session->Page();
    session->prompter.Answer(mrOk);
    page->edtDocID_Temp->setText(QString::number(large));
    page->aSetID->trigger();
    ASSERT_EQ(session->Current(), large);
    ASSERT_EQ(session->prompter.Messages().size(), 1);
    const QString box = session->prompter.Messages().first();
    const QString head = DocViewText::DocLoadError + QStringLiteral("\r\n");
    ASSERT_TRUE(box.startsWith(head)) << box.toStdString();
    const QString reason = box.mid(head.size());
    EXPECT_TRUE(reason.contains(MoneyTooLargeText(kTooLarge))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(u'\r') || reason.contains(u'\n')) << reason.toStdString();
    EXPECT_FALSE(page->aTempSave->isEnabled());
    EXPECT_FALSE(page->aSave->isEnabled());

    const QString notHeld = DocViewText::DocLoadError + QStringLiteral(" / ") + reason;
    const QString notWhole = DocManagerText::NotWhole + QStringLiteral(" / ") + reason;
    const QString ok = TestPlanText::OK;
    EXPECT_EQ(Log(),
              (Header() +
               QStringList{QStringLiteral("----- DocVoucher -----"), Script("GotoTempDocsTab", -1, large, notHeld, 1),
                           Script("First", large, first, ok, 0), Script("GotoDoc", first, large, notHeld, 1),
                           Script("First", large, first, ok, 0), Script("Last", first, large, notHeld, 1),
                           Script("Last", large, large, ok, 0), Script("TmpSave", large, large, notWhole, -1),
                           Script("Save", large, large, notWhole, -1), QStringLiteral("----- RepBalance -----"),
                           QStringLiteral("----- DocVoucher -----"),
                           QString(8, u' ') + notHeld + QStringLiteral(" (1)  ") + QString(38, u'*'),
                           Script("First", large, first, ok, 0)}));
}

// GotoDoc to an id that no document can have (0, below 0) reports what an
// id without a document reports; the voucher shown stays.
TEST_F(TestPlanMainWindowTest, GotoDocToAnIdWithoutADocumentReportsItNotFound)
{
    const qint64 last = Ids("dcTemp").last();
    UsePlan(QStringLiteral("[DocVoucher]\nGotoTempTab\nGotoDoc 0\nGotoDoc -5\nGotoDoc -1\nGotoDoc 99999999\n"));
    window->RunTestPlan();
    const QString notFound = DocManagerText::NotFound;
    EXPECT_EQ(
        Log(),
        (Header() +
         QStringList{QStringLiteral("----- DocVoucher -----"), Script("GotoTempDocsTab", -1, last, TestPlanText::OK, 0),
                     Script("GotoDoc", last, last, notFound, -1), Script("GotoDoc", last, last, notFound, -1),
                     Script("GotoDoc", last, last, notFound, -1), Script("GotoDoc", last, last, notFound, -1)}));
    EXPECT_EQ(session->Page()->edtDocID_Temp->text(), QString::number(last));
    EXPECT_TRUE(session->prompter.Calls().empty()) << session->prompter.Messages().join(u'\n').toStdString();
}

TEST_F(TestPlanMainWindowTest, NothingRunsWhenTheLogCannotBeWritten)
{
    // A folder where the log should be: it cannot be appended to.
    const QString log = files.filePath(QStringLiteral("TestResult.txt"));
    ASSERT_TRUE(QDir().mkpath(log));
    UsePlan(QStringLiteral("[DocVoucher]\nGotoArchiveTab\n"), log);
    session->prompter.Answer(mrOk);
    window->RunTestPlan();
    EXPECT_EQ(session->prompter.Messages(), QStringList{TAutoTestManager::ResultNotWritableText(log)});
    EXPECT_EQ(session->Form(), nullptr);
    EXPECT_EQ(window->PageControl()->currentWidget()->objectName(), QStringLiteral("tsReps"));
}

} // namespace
