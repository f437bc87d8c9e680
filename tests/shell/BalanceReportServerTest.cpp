// The demo's balance report end to end: the real "RepBalance" package in a
// plug-in folder, a real ztserver with the demo data, and the main window
// as each demo user sees it after login. The report runs with a filter from
// the parameter bag, as test plans give it, or from its own dialog; it is
// previewed, drilled down and exported whole, in parts and as plain data.

#include "DemoSession.h"
#include "DirectVoucher.h"
#include "FakePrompter.h"
#include "PdfToText.h"
#include "Screenshot.h"
#include "ServerFixture.h"
#include "ShellFixture.h"

#include "Database.h"
#include "MainU.h"
#include "core/dmMain.h"
#include "documents/ClientDataSources.h"
#include "report/PreparedReport.h"
#include "reports/RepPreviewFrameU.h"
#include "xlsx/WorkbookReader.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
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

class BalanceReportServerTest : public test::PackagesFixture {
protected:
    BalanceReportServerTest() : PackagesFixture({"RepBalance.ZTRep"}) {}

    std::unique_ptr<Session> LogIn(const QString &user)
    {
        return std::make_unique<Session>(server->port(), m_dir.filePath(QStringLiteral("fenwa.dat")), reps.path(),
                                         user);
    }

    // Permanent vouchers of the amounts, debit to one account and credit to
    // another, saved by another client as the program saves them.
    void SaveVouchers(const QList<qint64> &Amounts, const QString &DebitAccount, const QString &CreditAccount)
    {
        auto other = test::SignedInModule(server->port(), m_dir.filePath(QStringLiteral("other.dat")),
                                          Database::adminUserName());
        other->SetOnConfirm([](QObject *, TErrorLevel, const QString &, bool &Allow) { Allow = true; });
        TClientDataSource source(*other);
        for (qsizetype n = 0; n < Amounts.size(); ++n) {
            TDocFields fields;
            fields.Add(QStringLiteral("DocNo"), Variant(QStringLiteral("900%1").arg(n + 1)));
            fields.Add(QStringLiteral("DocDate"), Variant::fromDateTime(45292 + 100));
            fields.Add(QStringLiteral("Description"), Variant(U("سند بزرگ %1").arg(n + 1)));
            fields.Add(QStringLiteral("AccountNo"), Variant(DebitAccount));
            fields.Add(QStringLiteral("CreditAccountNo"), Variant(CreditAccount));
            fields.Add(QStringLiteral("Debit"), Variant(Amounts[n]));
            fields.Add(QStringLiteral("Credit"), Variant(Amounts[n]));
            ASSERT_GT(source.Save(0, QStringLiteral("Voucher"), fields), 0) << source.ErrorMessage().toStdString();
        }
    }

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

// The debit, credit and balance of each account over the permanent, not
// revoked vouchers, summed from the stored journal lines as SQLite holds
// them, apart from the report's own reading.
QHash<QString, std::array<qint64, 3>> AccountSums(const QString &dbPath)
{
    QHash<QString, std::array<qint64, 3>> sums;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sums"));
        db.setDatabaseName(dbPath);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(
            q.exec(QStringLiteral("SELECT json_extract(j.value, '$.AccountNo'), json_extract(j.value, '$.DebtAmount'), "
                                  "json_extract(j.value, '$.CreditAmount') FROM documents d, json_each(d.journal) j "
                                  "WHERE d.form_type = 'Voucher' AND d.category = 'dcArchive' AND d.state <> 2")));
        while (q.next()) {
            std::array<qint64, 3> &s = sums[q.value(0).toString()];
            s[0] += q.value(1).toLongLong();
            s[1] += q.value(2).toLongLong();
            s[2] = s[0] - s[1];
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sums"));
    return sums;
}

// "1,234,567": a figure as the report groups it.
QString Grouped(qint64 value)
{
    QString digits = QString::number(value < 0 ? -value : value);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return value < 0 ? u'-' + digits : digits;
}

// Two permanent vouchers of the largest amount the money edit holds, beside
// the demo's: the cash account's totals run to 16 digits (and the sales
// account's balance to minus as many). Each total shows whole on one line
// in the preview, the PDF, the printed page and the workbook.
TEST_F(BalanceReportServerTest, SixteenDigitTotalsShowWholeOnOneLine)
{
    constexpr qint64 kLargest = 922337203685477;
    ASSERT_NO_FATAL_FAILURE(SaveVouchers({kLargest, kLargest}, QStringLiteral("1101"), QStringLiteral("4101")));
    const auto sums = AccountSums(dbPath());
    const qint64 cash = sums.value(QStringLiteral("1101"))[2];
    ASSERT_EQ(cash, 2 * kLargest + 2250000000); // the demo's permanent vouchers add 2,250,000,000
    ASSERT_EQ(sums.value(QStringLiteral("4101"))[2], -cash);
    // Each account's debit (or credit) total and its balance, and its first-
    // level account's, and the grand debit and credit totals.
    const QHash<QString, int> expected = {{Grouped(cash), 8}, {Grouped(-cash), 2}};

    auto session = LogIn(Database::adminUserName());
    TRepPreViewFrame *preview = session->Preview();
    session->Run(QStringLiteral("FromDate=1402/01/01"));
    ASSERT_NE(preview->GetReport(), nullptr);
    const PreparedReport &prepared = preview->GetReport()->prepared();
    QHash<QString, int> shown;
    for (const PreparedPage &page : prepared.pages)
        for (const PreparedItem &item : page.items)
            if (expected.contains(item.text)) {
                ++shown[item.text];
                EXPECT_TRUE(item.shrinkToFit) << item.name.toStdString();
            }
    EXPECT_EQ(shown, expected);
    preview->sbtECDrillDownClick();
    test::SaveScreenshot(session->window.get(), QStringLiteral("balance-report-large-totals"));
    preview->sbtECDrillDownClick();

    // The PDF (a file per first-level account) and the printed page: each
    // figure whole, one word of a line.
    const QString folder = out.filePath(QStringLiteral("parts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto parts = [&](const char *extension) {
        QStringList files;
        for (const char *group : {"1000", "4000"})
            files << QDir(folder).filePath(QString::fromLatin1(group) + U("/تراز-") + QString::fromLatin1(group) +
                                           u'.' + QLatin1String(extension));
        return files;
    };
    session->prompter.AnswerPath(test::FakePrompter::Kind::Folder, folder);
    preview->sbtPDF->click();
    const QString printed = out.filePath(QStringLiteral("printed.pdf"));
    session->prompter.AnswerPrint(true, printed);
    preview->sbtPrint->click();
    for (const QStringList &files : {parts("pdf"), QStringList{printed}}) {
        SCOPED_TRACE(files.join(u' ').toStdString());
        QString text;
        for (const QString &file : files) {
            const std::optional<QString> read = test::PdfToText(file);
            if (!read)
                GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
            text += *read;
        }
        const QStringList words = test::Words(text);
        for (auto figure = expected.begin(); figure != expected.end(); ++figure)
            EXPECT_EQ(words.count(test::DrawnFigure(figure.key())), figure.value())
                << figure.key().toStdString() << " in\n"
                << text.toStdString();
    }

    // The workbooks hold each as the text shown: of 16 significant digits,
    // more than a spreadsheet keeps of a number.
    session->prompter.AnswerPath(test::FakePrompter::Kind::Folder, folder);
    preview->sbtXLSX->click();
    QHash<QString, int> texts;
    for (const QString &file : parts("xlsx")) {
        xlsx::WorkbookReader reader(file);
        reader.readSheet(0, [&](const xlsx::Row &row) {
            for (const xlsx::Cell &cell : row.cells)
                if (cell.kind == xlsx::CellKind::Text)
                    ++texts[cell.text];
            return true;
        });
    }
    EXPECT_EQ(texts.value(Grouped(cash)), 8);
    EXPECT_EQ(texts.value(Grouped(-cash)), 2);
    EXPECT_TRUE(session->prompter.ScriptDone());
}

// The totals the report shows, by object and account or first-level account
// ("AccountDebit 5102", "LevelBalance 5000", "GrandCredit"), each line's
// running balance by its account's last ("Running 5102"), and the
// first-level account each account is shown under.
struct ShownTotals {
    explicit ShownTotals(const PreparedReport &prepared)
    {
        static const QRegularExpression total(QStringLiteral("^(Account|Level|Grand)(Debit|Credit|Balance)$"));
        QString level, account;
        for (const PreparedPage &page : prepared.pages)
            for (const PreparedItem &item : page.items) {
                if (item.name == u"LevelName") {
                    level = item.text.section(u' ', 0, 0);
                    levels << level;
                } else if (item.name == u"AccountName") {
                    account = item.text.section(u' ', 0, 0);
                    levelOf.insert(account, level);
                } else if (const auto m = total.match(item.name); m.hasMatch()) {
                    const QString of = m.captured(1) == u"Account" ? account
                                       : m.captured(1) == u"Level" ? level
                                                                   : QString();
                    figures.insert((item.name + u' ' + of).trimmed(), item.text);
                } else if (item.name == u"Running") {
                    figures.insert(item.name + u' ' + account, item.text);
                }
                texts << item.text;
            }
    }
    QMap<QString, QString> figures;
    QHash<QString, QString> levelOf;
    QStringList levels;
    QStringList texts; // every item's, in order
};

// Twelve permanent vouchers of the largest amount the money edit holds and
// one of two less, from the rent account to sales, beside the demo's: the
// rent account's debit runs to 11,990,383,647,911,199, past a double's exact
// range. Every total and running balance the report shows is the sum of the
// stored journal lines, read apart from the report: in the preview (lines
// closed and open), in the PDF and in the workbook.
TEST_F(BalanceReportServerTest, TotalsAreTheStoredLinesSummedExactly)
{
    constexpr qint64 kLargest = 922337203685477;
    QList<qint64> amounts(12, kLargest);
    amounts << kLargest - 2;
    ASSERT_NO_FATAL_FAILURE(SaveVouchers(amounts, QStringLiteral("5102"), QStringLiteral("4101")));
    const auto sums = AccountSums(dbPath());
    ASSERT_EQ(sums.value(QStringLiteral("5102"))[0], 11990383647911199);

    auto session = LogIn(Database::adminUserName());
    TRepPreViewFrame *preview = session->Preview();
    session->Run(QStringLiteral("FromDate=1402/01/01"));
    ASSERT_NE(preview->GetReport(), nullptr) << session->prompter.Messages().join(u'\n').toStdString();
    const ShownTotals closed(preview->GetReport()->prepared());
    QMap<QString, QString> expected;
    QHash<QString, std::array<qint64, 3>> levels;
    std::array<qint64, 3> grand{};
    const char *sides[] = {"Debit", "Credit", "Balance"};
    for (auto account = sums.begin(); account != sums.end(); ++account) {
        ASSERT_TRUE(closed.levelOf.contains(account.key())) << account.key().toStdString();
        std::array<qint64, 3> &level = levels[closed.levelOf.value(account.key())];
        for (int side = 0; side < 3; ++side) {
            expected.insert(QStringLiteral("Account%1 %2").arg(QLatin1String(sides[side]), account.key()),
                            Grouped(account.value()[side]));
            level[side] += account.value()[side];
            grand[side] += account.value()[side];
        }
    }
    for (auto level = levels.begin(); level != levels.end(); ++level)
        for (int side = 0; side < 3; ++side)
            expected.insert(QStringLiteral("Level%1 %2").arg(QLatin1String(sides[side]), level.key()),
                            Grouped(level.value()[side]));
    for (int side = 0; side < 3; ++side)
        expected.insert(QStringLiteral("Grand%1").arg(QLatin1String(sides[side])), Grouped(grand[side]));
    EXPECT_EQ(closed.figures, expected);

    // Opened, each account's lines end on its balance.
    preview->sbtECDrillDownClick();
    test::SaveScreenshot(session->window.get(), QStringLiteral("balance-report-exact-totals"));
    const ShownTotals open(preview->GetReport()->prepared());
    for (auto account = sums.begin(); account != sums.end(); ++account)
        EXPECT_EQ(open.figures.value(QStringLiteral("Running ") + account.key()), Grouped(account.value()[2]))
            << account.key().toStdString();
    preview->sbtECDrillDownClick();

    // The figures past 2^53, as often as the preview shows each, in the PDF
    // (a file per first-level account) and the workbooks (as the text
    // shown: a spreadsheet keeps 15 significant digits of a number).
    QHash<QString, int> large;
    for (const QString &text : closed.texts)
        if (std::llabs(QString(text).remove(u',').toLongLong()) > (qint64(1) << 53))
            ++large[text];
    ASSERT_FALSE(large.isEmpty());
    const QString folder = out.filePath(QStringLiteral("parts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto parts = [&](const char *extension) {
        QStringList files;
        for (const QString &group : closed.levels)
            files << QDir(folder).filePath(group + U("/تراز-") + group + u'.' + QLatin1String(extension));
        return files;
    };
    session->prompter.AnswerPath(test::FakePrompter::Kind::Folder, folder);
    preview->sbtPDF->click();
    QString text;
    for (const QString &file : parts("pdf")) {
        const std::optional<QString> read = test::PdfToText(file);
        if (!read)
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        text += *read;
    }
    const QStringList words = test::Words(text);
    for (auto figure = large.begin(); figure != large.end(); ++figure)
        EXPECT_EQ(words.count(test::DrawnFigure(figure.key())), figure.value()) << figure.key().toStdString();

    session->prompter.AnswerPath(test::FakePrompter::Kind::Folder, folder);
    preview->sbtXLSX->click();
    QHash<QString, int> cells;
    for (const QString &file : parts("xlsx")) {
        xlsx::WorkbookReader reader(file);
        reader.readSheet(0, [&](const xlsx::Row &row) {
            for (const xlsx::Cell &cell : row.cells) {
                if (cell.kind == xlsx::CellKind::Text) {
                    ++cells[cell.text];
                } else if (cell.kind == xlsx::CellKind::Number) {
                    EXPECT_LT(std::fabs(cell.number), 1e15) << "a number a spreadsheet keeps whole";
                }
            }
            return true;
        });
    }
    for (auto figure = large.begin(); figure != large.end(); ++figure)
        EXPECT_EQ(cells.value(figure.key()), figure.value()) << figure.key().toStdString();
    EXPECT_TRUE(session->prompter.ScriptDone());
}

// A permanent voucher stored by another path with a debit one past what the
// money edit holds: the report is refused with a message that names the
// amount, rather than shown with its account's figures wrapped negative.
TEST_F(BalanceReportServerTest, AnAmountPastTheCurrencyIsRefusedNotWrapped)
{
    constexpr qint64 kOnePast = 922337203685478;
    test::StoreVoucherDirectly(dbPath(), kOnePast, QStringLiteral("dcArchive"));
    ASSERT_EQ(
        test::SideDb(dbPath()).count(QStringLiteral("SELECT count(*) FROM documents d, json_each(d.journal) j "
                                                    "WHERE json_extract(j.value, '$.DebtAmount') = 922337203685478 "
                                                    "AND d.category = 'dcArchive'")),
        1);
    auto session = LogIn(Database::adminUserName());
    session->Run(QStringLiteral("FromDate=1402/01/01"));
    const QStringList messages = session->prompter.Messages();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().contains(QStringLiteral("922337203685478"))) << messages.last().toStdString();
    EXPECT_TRUE(messages.last().contains(QStringLiteral("«Debit»"))) << messages.last().toStdString();
    EXPECT_TRUE(session->EnabledButtons().isEmpty());
    if (Report *report = session->Preview()->GetReport()) {
        for (const PreparedPage &page : report->prepared().pages)
            for (const PreparedItem &item : page.items)
                EXPECT_FALSE(item.text.startsWith(u'-')) << item.name.toStdString() << " " << item.text.toStdString();
    }
}

} // namespace
