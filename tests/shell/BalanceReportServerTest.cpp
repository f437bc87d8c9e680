// The demo's balance report end to end: the real "RepBalance" package in a
// plug-in folder, a real ztserver with the demo data, and the main window
// as each demo user sees it after login. The report runs with a filter from
// the parameter bag, as test plans give it, or from its own dialog; it is
// previewed, drilled down and exported whole, in parts and as plain data.

#include "DemoSession.h"
#include "FakePrompter.h"
#include "Screenshot.h"
#include "ServerFixture.h"
#include "ShellFixture.h"

#include "Database.h"
#include "MainU.h"
#include "core/dmMain.h"
#include "reports/RepPreviewFrameU.h"
#include "xlsx/WorkbookReader.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace harkel;
using harkel::server::Database;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The text of every page of a PDF as QtPdf reads it, without zero-width
// non-joiners. It gives each line's words in the order they stand on the
// page, so a right-to-left text is found by its words.
QString PdfText(const QString &file)
{
    QPdfDocument document;
    if (document.load(file) != QPdfDocument::Error::None)
        return QStringLiteral("<unreadable %1>").arg(file);
    QString text;
    for (int page = 0; page < document.pageCount(); ++page)
        text += document.getAllText(page).text() + u'\n';
    return text.remove(QChar(0x200C));
}

// Whether one line of the text holds all the words of the phrase.
bool HasLineWith(const QString &text, const QString &phrase)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n\u2028]+")), blank(QStringLiteral("\\s+"));
    const QStringList words = phrase.split(blank, Qt::SkipEmptyParts);
    for (const QString &line : text.split(lineBreak)) {
        const QStringList tokens = line.split(blank, Qt::SkipEmptyParts);
        if (std::all_of(words.begin(), words.end(), [&](const QString &w) { return tokens.contains(w); }))
            return true;
    }
    return false;
}

// The first month of 1403: the voucher lines of the period fall under two
// first-level accounts (cash under assets, sales under income).
const char kTwoGroups[] = "FromDate=1403/01/01\nToDate=1403/01/31\nDescription=سند نمونه";
// One account, so one first-level account.
const char kCashOnly[] = "FromDate=1402/10/15\r\nToDate=1403/01/31\r\nAccountNo=1101";

// A demo user after login, with the report package.
struct Session : test::DemoSession {
    using DemoSession::DemoSession;

    TPlugInAction *Action() const { return PlugInAction(QStringLiteral("RepBalance")); }
    // Whether the reports tab shows the action in one of its groups.
    bool Presented() const
    {
        const TRibbonPage *reports = window->Ribbon()->Tab(1);
        for (int g = 0; reports && g < reports->GroupCount(); ++g)
            for (int i = 0; i < reports->Group(g)->ItemCount(); ++i)
                if (reports->Group(g)->ItemAction(i) == Action())
                    return true;
        return false;
    }
    // Runs the report with the filter text in the parameter bag, as a test
    // plan gives it.
    void Run(const QString &filter) { RunWithFilter(QStringLiteral("RepBalance"), filter); }
    TRepPreViewFrame *Preview() const { return window->ReportPreview(); }
    // The permission buttons that are enabled, by their items.
    QStringList EnabledButtons() const
    {
        QStringList on;
        const TRepPreViewFrame *p = Preview();
        const std::pair<const char *, QToolButton *> buttons[] = {
            {"Print", p->sbtPrint}, {"Search", p->sbtSearch}, {"PDF", p->sbtPDF},          {"XLSX", p->sbtXLSX},
            {"DOCX", p->sbtDOCX},   {"Mail", p->sbtMail},     {"PlainXLS", p->sbtPlainXLS}};
        for (const auto &[item, button] : buttons)
            if (button->isEnabled())
                on << QString::fromLatin1(item);
        return on;
    }
};

class BalanceReportServerTest : public test::ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        PluginManager->UnLoad();
        const QString package = QDir(QStringLiteral(HARKEL_REPS_DIR)).filePath(QStringLiteral("RepBalance.ZTRep"));
        ASSERT_TRUE(QFile::copy(package, reps.filePath(QStringLiteral("RepBalance.ZTRep"))));
    }

    std::unique_ptr<Session> LogIn(const QString &user)
    {
        return std::make_unique<Session>(server->port(), m_dir.filePath(QStringLiteral("fenwa.dat")), reps.path(),
                                         user);
    }

    test::TempDir reps;
    test::TempDir out;
};

// What the demo seed grants each user: the report for all four, and its
// buttons as the rights say; the e-mail button is hidden, whoever may use it.
TEST_F(BalanceReportServerTest, EachDemoUserSeesTheReportAndItsButtonsAsGranted)
{
    struct Case {
        QString user;
        QStringList buttons;
    };
    const Case cases[] = {
        {Database::adminUserName(),
         {QStringLiteral("Print"), QStringLiteral("Search"), QStringLiteral("PDF"), QStringLiteral("XLSX"),
          QStringLiteral("DOCX"), QStringLiteral("Mail"), QStringLiteral("PlainXLS")}},
        {U("حسابدار"), {QStringLiteral("Print"), QStringLiteral("PDF")}},
        {U("سرپرست"), {QStringLiteral("Print"), QStringLiteral("XLSX")}},
        {U("بازرس"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        auto session = LogIn(c.user);
        TPlugInAction *action = session->Action();
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(session->Presented());
        EXPECT_TRUE(action->isEnabled());
        EXPECT_EQ(action->text(), U("تراز آزمایشی"));
        // The package's own drawing, not the blank image of a missing one.
        const QImage icon = action->icon().pixmap(32, 32).toImage();
        EXPECT_NE(icon.pixelColor(16, 10), QColor(Qt::white));

        session->Run(U(kTwoGroups));
        EXPECT_TRUE(session->prompter.Calls().empty()) << session->prompter.Messages().join(u'\n').toStdString();
        Report *report = session->Preview()->GetReport();
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->prepared().pageCount(), 2);
        EXPECT_EQ(session->EnabledButtons(), c.buttons);
        EXPECT_TRUE(session->Preview()->sbtECDrillDown->isEnabled());
        EXPECT_FALSE(session->Preview()->sbtMail->isVisible());
    }
}

// As the accountant: one account drilled down and saved as one PDF through
// the save dialog; then two first-level accounts saved part by part, each
// into its own folder.
TEST_F(BalanceReportServerTest, TheAccountantExportsThePdfWholeAndInParts)
{
    auto session = LogIn(U("حسابدار"));
    TRepPreViewFrame *preview = session->Preview();
    session->Run(U(kCashOnly));
    ASSERT_NE(preview->GetReport(), nullptr);
    const int collapsed = preview->GetReport()->prepared().pageCount();
    preview->sbtECDrillDownClick();
    EXPECT_GT(preview->GetReport()->prepared().pageCount(), collapsed);

    const QString whole = out.filePath(QStringLiteral("balance.pdf"));
    session->prompter.AnswerPath(test::FakePrompter::Kind::SaveFile, whole);
    preview->sbtPDF->click();
    const QString text = PdfText(whole);
    EXPECT_TRUE(text.contains(U("شرکت نمونه"))) << text.left(400).toStdString();
    EXPECT_TRUE(HasLineWith(text, U("سند نمونه شماره 21"))) << text.left(400).toStdString();
    EXPECT_TRUE(HasLineWith(text, U("1101 - صندوق")));
    EXPECT_FALSE(text.contains(QStringLiteral("4101")));

    session->Run(U(kTwoGroups));
    const QString folder = out.filePath(QStringLiteral("parts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    session->prompter.AnswerPath(test::FakePrompter::Kind::Folder, folder);
    preview->sbtPDF->click();
    const struct {
        const char *group;
        const char *account;
    } parts[] = {{"1000", "1101"}, {"4000", "4101"}};
    for (const auto &part : parts) {
        const QString file = QDir(folder).filePath(QString::fromLatin1(part.group) + U("/تراز-") +
                                                   QString::fromLatin1(part.group) + QStringLiteral(".pdf"));
        SCOPED_TRACE(file.toStdString());
        const QString partText = PdfText(file);
        EXPECT_TRUE(partText.contains(U("شرکت نمونه"))) << partText.left(300).toStdString();
        EXPECT_TRUE(HasLineWith(partText, QString::fromLatin1(part.account))) << partText.left(300).toStdString();
        EXPECT_TRUE(HasLineWith(partText, QString::fromLatin1(part.group)));
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("1000"), QStringLiteral("4000")}));
    EXPECT_TRUE(session->prompter.ScriptDone());
}

// As the administrator: the filter comes from the report's dialog (the
// accounts the user may choose, dates typed in Jalali), the report and the
// dialog are saved for review, and the plain data goes to a workbook.
TEST_F(BalanceReportServerTest, TheDialogFilterThePreviewAndThePlainData)
{
    auto session = LogIn(Database::adminUserName());
    QStringList accounts;
    bool answered = false;
    QTimer poll;
    const QDeadlineTimer deadline(60000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != u"frmBalanceFilter") {
            if (deadline.hasExpired()) // never left waiting
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<QDialog *>(w); d && d->isModal())
                        d->reject();
            return;
        }
        poll.stop();
        auto *account = dialog->findChild<QComboBox *>(QStringLiteral("cbAccount"));
        for (int i = 0; i < account->count(); ++i)
            accounts << account->itemData(i).toString();
        dialog->findChild<QLineEdit *>(QStringLiteral("edFromDate"))->setText(U("۱۴۰۳/۰۱/۰۱"));
        dialog->findChild<QLineEdit *>(QStringLiteral("edToDate"))->setText(QStringLiteral("1403/02/31"));
        dialog->findChild<QLineEdit *>(QStringLiteral("edDescription"))->setText(U("نمونه"));
        test::SaveScreenshot(dialog, QStringLiteral("balance-filter-dialog"));
        answered = true;
        dialog->accept();
    });
    poll.start(20);
    session->Action()->trigger();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(accounts.contains(QStringLiteral("1101")));
    EXPECT_TRUE(accounts.contains(QStringLiteral("4101")));
    EXPECT_FALSE(accounts.contains(QStringLiteral("1100"))); // not a posting account
    EXPECT_FALSE(accounts.contains(QStringLiteral("1103"))); // inactive

    TRepPreViewFrame *preview = session->Preview();
    ASSERT_NE(preview->GetReport(), nullptr);
    EXPECT_GT(preview->GetReport()->prepared().pageCount(), 1);
    preview->sbtECDrillDownClick();
    test::SaveScreenshot(session->window.get(), QStringLiteral("balance-report-main-window"));

    const QString plain = out.filePath(QStringLiteral("balance.xlsx"));
    session->prompter.AnswerPath(test::FakePrompter::Kind::SaveFile, plain);
    preview->sbtPlainXLS->click();
    QList<xlsx::Row> rows;
    xlsx::WorkbookReader reader(plain);
    reader.readSheet(0, [&](const xlsx::Row &row) {
        rows << row;
        return true;
    });
    ASSERT_EQ(rows.size(), session->dm->cdsRep.RecordCount() + 1);
    EXPECT_EQ(rows.first().cells.size(), 6);
}

// The report of every voucher on the cash account, with its lines opened:
// one first-level account (saved whole) of many pages.
struct LongReport {
    explicit LongReport(Session &session) : preview(session.Preview())
    {
        session.Run(QStringLiteral("AccountNo=1101"));
        preview->sbtECDrillDownClick();
        pages = preview->GetReport() ? preview->GetReport()->prepared().pageCount() : 0;
    }
    // Runs once, inside the export, when its second page is written.
    void DuringExport(std::function<void()> step)
    {
        TExportManager &manager = *preview->ExportManager();
        const TOnExportProgress forward = manager.OnExportProgress;
        manager.OnExportProgress = [forward, step, done = false](QObject *sender, int position) mutable {
            if (position == 2 && !done) {
                done = true;
                step();
            }
            forward(sender, position);
        };
    }
    TRepPreViewFrame *preview;
    int pages = 0;
};

// Closing the window while the report is exported: the export stops, its
// temporary file goes, and only then does the window close and let go of
// the report and its package (the other way round the export went on
// writing a freed report).
TEST_F(BalanceReportServerTest, ClosingTheWindowDuringAnExportStopsItFirst)
{
    const struct {
        const char *file;
        QToolButton *TRepPreViewFrame::*button;
    } cases[] = {{"balance.pdf", &TRepPreViewFrame::sbtPDF}, {"plain.xlsx", &TRepPreViewFrame::sbtPlainXLS}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        auto session = LogIn(Database::adminUserName());
        LongReport report(*session);
        ASSERT_GT(report.pages, 4);
        TfrmMain *window = session->window.get();
        // The user's click on the close button, taken while the export lets
        // events run.
        report.DuringExport([window] { QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection); });
        session->prompter.AnswerPath(test::FakePrompter::Kind::SaveFile, out.filePath(QString::fromLatin1(c.file)));
        (report.preview->*c.button)->click();
        EXPECT_TRUE(window->isVisible()) << "closed only once the export has ended";
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(PluginManager->PlugInClass(), nullptr);
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_EQ(session->prompter.Calls().size(), 1u) << "the save dialog, and no message";
    }
}

// A click on drill-down or on another plug-in while the report is exported
// does nothing: the report is neither built again nor let go of, so the
// file holds every page, none of them blank. Once the export has ended,
// both work again.
TEST_F(BalanceReportServerTest, NothingRebuildsOrFreesTheReportWhileItIsExported)
{
    ASSERT_TRUE(QFile::copy(QDir(QStringLiteral(HARKEL_REPS_DIR)).filePath(QStringLiteral("DocVoucher.ZTRep")),
                            reps.filePath(QStringLiteral("DocVoucher.ZTRep"))));
    auto session = LogIn(Database::adminUserName());
    LongReport report(*session);
    ASSERT_GT(report.pages, 4);
    Report *shown = report.preview->GetReport();
    TPlugInAction *voucher = session->PlugInAction(QStringLiteral("DocVoucher"));
    ASSERT_NE(voucher, nullptr);
    ASSERT_TRUE(voucher->isEnabled());
    bool offDuring = false;
    report.DuringExport([&] {
        offDuring =
            !report.preview->sbtECDrillDown->isEnabled() && !voucher->isEnabled() && !session->Action()->isEnabled();
        // The clicks, taken while the export lets events run; and the host
        // asked directly, as a test plan would.
        QMetaObject::invokeMethod(report.preview->sbtECDrillDown, &QToolButton::click, Qt::QueuedConnection);
        QMetaObject::invokeMethod(voucher, &QAction::trigger, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            session->window.get(), [&] { session->window->Plug()->PlugInActionExecute(voucher); },
            Qt::QueuedConnection);
    });
    const QString file = out.filePath(QStringLiteral("balance.pdf"));
    session->prompter.AnswerPath(test::FakePrompter::Kind::SaveFile, file);
    report.preview->sbtPDF->click();
    EXPECT_TRUE(offDuring);
    EXPECT_EQ(report.preview->GetReport(), shown);
    EXPECT_EQ(shown->prepared().pageCount(), report.pages);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(file), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), report.pages);
    for (int page = 0; page < pdf.pageCount(); ++page)
        EXPECT_FALSE(pdf.getAllText(page).text().trimmed().isEmpty()) << "blank page " << page + 1;
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("balance.pdf")});

    EXPECT_TRUE(report.preview->sbtECDrillDown->isEnabled());
    EXPECT_TRUE(voucher->isEnabled());
    EXPECT_TRUE(session->Action()->isEnabled());
    report.preview->sbtECDrillDown->click(); // the accounts close again
    EXPECT_LT(shown->prepared().pageCount(), report.pages);
    EXPECT_TRUE(session->prompter.ScriptDone());
}

// A filter text that cannot run is refused with its reason; nothing runs.
TEST_F(BalanceReportServerTest, AFilterThatCannotRunIsRefused)
{
    auto session = LogIn(U("حسابدار"));
    const struct {
        const char *filter;
        const char *reason;
    } cases[] = {
        {"Branch=2", "نام «Branch» در سطر 1 فیلتر شناخته نیست"},
        {"FromDate=1403/13/01", "«1403/13/01» تاریخ شمسی درستی نیست (از تاریخ)"},
        {"FromDate=1403/02/01\nToDate=1403/01/01", "«تا تاریخ» پیش از «از تاریخ» است."},
        {"1403/01/01", "سطر 1 فیلتر («1403/01/01») به شکل «نام=مقدار» نیست."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        session->Run(U(c.filter));
        const QStringList messages = session->prompter.Messages();
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.last().contains(U(c.reason))) << messages.last().toStdString();
        EXPECT_TRUE(session->EnabledButtons().isEmpty());
    }
}

} // namespace
