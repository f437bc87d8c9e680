// The export manager over a twelve-page report: the checks of a parted
// export before anything is written, the parts themselves, a cancel during a
// part, and the whole-report exports after it.

#include "FakePrompter.h"
#include "TempDir.h"
#include "TwelvePages.h"

#include "reports/ExportLists.h"
#include "reports/ExportManager.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::test::FakePrompter;
using harkel::test::TwelvePages;

namespace {

// U wraps QString::fromUtf8 so that the expected non-Latin messages and labels can be written in
// the tables as plain UTF-8 literals.
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// L turns a brace list of C strings into a QStringList, so each table row can give its expected
// items inline; an empty brace list gives the empty list that refused or empty cases compare
// against.
QStringList L(const std::vector<const char *> &items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

// Every file under a folder, relative to it, sorted.
QStringList FilesUnder(const QString &folder)
{
    // Hidden is included so that dot-files are counted too; Subdirectories recurses, so files in
    // part folders come back as relative paths such as "sub/a.pdf".
    QStringList files;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files << QDir(folder).relativeFilePath(it.next());
    // Sorting removes any dependence on iteration order, which is why every expected list is
    // written sorted, "c/centre.pdf" before "n/north.pdf".
    files.sort();
    return files;
}

TEST(ExportLists, CommaListsAsTheScriptsWriteThem)
{
    // The rows pin down the split rules: blanks inside an item are kept (" 1 "), a trailing comma
    // adds an empty last item, a leading comma or a blank-only first item is dropped, empty middle
    // items stay, quotes protect commas, a doubled quote gives one quote, and text after a closing
    // quote is joined to the item.
    const struct {
        const char *text;
        std::vector<const char *> items;
    } cases[] = {
        {"", {}},
        {"1,5,9", {"1", "5", "9"}},
        {" 1 , 5", {" 1 ", " 5"}},
        {"1,5,", {"1", "5", ""}},
        {",1,5", {"1", "5"}},
        {" ,1", {"1"}},
        {"a,,b", {"a", "", "b"}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"\"say \"\"hi\"\"\",b", {"say \"hi\"", "b"}},
        {"\"q\"tail,b", {"qtail", "b"}},
    };
    // Each case compares the whole list, and the streamed text names the input that failed.
    for (const auto &c : cases)
        EXPECT_EQ(SplitCommaList(QString::fromUtf8(c.text)), L(c.items)) << c.text;

    // The default gives "." for the first part and an empty folder for each later one: three items
    // give ".,," and " ,1,5 " splits to two items, giving ".,".
    EXPECT_EQ(DefaultPartsPath(QStringLiteral("1,5,9")), QStringLiteral(".,,"));
    EXPECT_EQ(DefaultPartsPath(QStringLiteral(" ,1,5 ")), QStringLiteral(".,"));
    EXPECT_EQ(DefaultPartsPath(QStringLiteral("1")), QStringLiteral("."));
    // The default path list must split into as many items as the page list it came from; for
    // ",1,5" both sides drop the leading empty item and give two.
    EXPECT_EQ(SplitCommaList(DefaultPartsPath(QStringLiteral(",1,5"))).size(),
              SplitCommaList(QStringLiteral(",1,5")).size());
    // The leading blank in " 5" still parses as page 5 here.
    const QStringList pages{QStringLiteral("1"), QStringLiteral(" 5"), QStringLiteral("9")};
    // Each part ends on the page before the next part's start, 1 to 5-1=4; the last part is open,
    // "9-", and runs to the report's end.
    EXPECT_EQ(PartPageRange(pages, 0), QStringLiteral("1-4"));
    EXPECT_EQ(PartPageRange(pages, 1), QStringLiteral("5-8"));
    EXPECT_EQ(PartPageRange(pages, 2), QStringLiteral("9-"));
    // Only the last suffix is replaced, "a.b.txt" becomes "a.b.pdf"; a name with no suffix gets
    // one appended.
    EXPECT_EQ(WithExtension(QStringLiteral("a.b.txt"), QStringLiteral("pdf")), QStringLiteral("a.b.pdf"));
    EXPECT_EQ(WithExtension(QStringLiteral("part"), QStringLiteral("xlsx")), QStringLiteral("part.xlsx"));
}

// Each test gets a fresh twelve-page preview set on the manager, a fake prompter put in place by
// ScopedPrompter for the test's life, and its own temporary folder.
class ExportManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The page numbers used below (13 past the end, four pages per part) rest on this count
        // being twelve.
        ASSERT_EQ(fixture.preview.pageCount(), TwelvePages::kPages);
        manager.SetPreview(&fixture.preview);
    }

    TwelvePages fixture;
    TExportManager manager;
    FakePrompter prompter;
    // scoped is declared after prompter because it takes a reference to it; members are destroyed
    // in reverse order, so the scope ends before the prompter goes.
    ScopedPrompter scoped{prompter};
    test::TempDir dir;
};

// A list that cannot be exported as it stands is refused with its message
// before anything is written; lists that can are written.
TEST_F(ExportManagerTest, PartedExportChecksBeforeWriting)
{
    const QString lf = QStringLiteral("\n");
    const struct {
        const char *name;
        const char *pages, *names, *paths;
        // noMainPath replaces the target folder with a blank-only main path.
        bool noMainPath;
        QString message; // empty: accepted
        // Files are the sorted paths expected under the target afterwards; every refused row
        // expects none.
        std::vector<const char *> files;
    } cases[] = {
        {"count mismatch",
         "1,5",
         "a,b,c",
         ".,",
         false,
         U("عدم هماهنگی در تعداد پارامترها\nتعداد بر اساس صفحات شروع: 2\nتعدا بر اساس نام فایل: 3\nتعدا بر اساس "
           "مسیرها: 2\nنحوه ساخت پارامترها را در گزارش بررسی کنید."),
         {}},
        {"not rising",
         "5,5",
         "a,b",
         ".,",
         false,
         U("خطای \"اولین شماره صفحه\" فایل 2ام\n\"5\" یا عددی نیست و یا از شماره صفحات قبلی خود بزرگتر "
           "نیست\nاستخراج انجام نشد!!"),
         {}},
        {"not a number",
         "1,a",
         "a,b",
         ".,",
         false,
         U("خطای \"اولین شماره صفحه\" فایل 2ام\n\"a\" یا عددی نیست و یا از شماره صفحات قبلی خود بزرگتر "
           "نیست\nاستخراج انجام نشد!!"),
         {}},
        {"trailing blank",
         "1,5 ",
         "a,b",
         ".,",
         false,
         U("خطای \"اولین شماره صفحه\" فایل 2ام\n\"5 \" یا عددی نیست و یا از شماره صفحات قبلی خود بزرگتر "
           "نیست\nاستخراج انجام نشد!!"),
         {}},
        {"page 0",
         "0,5",
         "a,b",
         ".,",
         false,
         U("خطای \"اولین شماره صفحه\" فایل 1ام\n\"0\" یا عددی نیست و یا از شماره صفحات قبلی خود بزرگتر "
           "نیست\nاستخراج انجام نشد!!"),
         {}},
        {"past the end",
         "1,13",
         "a,b",
         ".,",
         false,
         U("خطای \"اولین شماره صفحه\" فایل 2ام\n\"13\" یا عددی نیست و یا از شماره صفحات قبلی خود بزرگتر "
           "نیست\nاستخراج انجام نشد!!"),
         {}},
        {"upward folder",
         "1,5",
         "a,b",
         "x,sub/../../out",
         false,
         U("خطای \"مسیر\" فایل 2ام\n\u2066sub/../../out\u2069\nاستخراج انجام نشد!!"),
         {}},
        {"upward folder, other separator",
         "1,5",
         "a,b",
         "x,..\\out",
         false,
         U("خطای \"مسیر\" فایل 2ام\n\u2066..\\out\u2069\nاستخراج انجام نشد!!"),
         {}},
        {"absolute folder",
         "1,5",
         "a,b",
         "x,/tmp/out",
         false,
         U("خطای \"مسیر\" فایل 2ام\n\u2066/tmp/out\u2069\nاستخراج انجام نشد!!"),
         {}},
        {"slash in a name",
         "1,5",
         "a,b/c",
         ".,",
         false,
         U("خطای \"نام فایل\" فایل 2ام\n\u2066b/c\u2069\nاستخراج انجام نشد!!"),
         {}},
        {"colon in a name",
         "1,5",
         "a,c:d",
         ".,",
         false,
         U("خطای \"نام فایل\" فایل 2ام\n\u2066c:d\u2069\nاستخراج انجام نشد!!"),
         {}},
        {"repeated target",
         "1,5,9",
         "a,b,A.doc",
         "x,y,x",
         false,
         U("خطای \"نام فایل\" فایل 3ام\n\u2066A.doc\u2069\nاستخراج انجام نشد!!"),
         {}},
        {"no main folder", "1,5", "a,b", ".,", true, U("خطا در ایجاد مسیر اصلی، استخراج انجام نشد!!"), {}},
        {"leading blank", "1, 5", "a,b", ".,", false, {}, {"a.pdf", "b.pdf"}},
        {"blank folder keeps the previous",
         "1,5,9",
         "a,b,c",
         "sub,,",
         false,
         {},
         {"sub/a.pdf", "sub/b.pdf", "sub/c.pdf"}},
        {"default folder", "1,5,9", "a,b,c", ".,,", false, {}, {"a.pdf", "b.pdf", "c.pdf"}},
        {"backslashes", "1,5", "a,b", "one\\two,three\\", false, {}, {"one/two/a.pdf", "three/b.pdf"}},
    };
    // "trailing blank" is refused while "leading blank" passes; "repeated target" is refused
    // because "A.doc" in x becomes the same file as "a" in x once the extension is replaced and
    // case is ignored; an empty folder repeats the previous one; backslashes become separators.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own target and prompter, so neither files nor messages carry over from
        // one case to the next.
        test::TempDir target;
        FakePrompter local;
        ScopedPrompter scope(local);
        // Only refused cases queue the OK answer for the single error dialog they expect.
        if (!c.message.isEmpty())
            local.Answer(mrOk);
        manager.ExportToPDF(QString::fromUtf8(c.pages), QString::fromUtf8(c.names), QString::fromUtf8(c.paths),
                            c.noMainPath ? QStringLiteral("  ") : target.path(), true);
        EXPECT_EQ(local.Messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (!c.message.isEmpty()) {
            ASSERT_EQ(local.Calls().size(), 1u);
            EXPECT_EQ(local.Calls()[0].type, TMsgDlgType::mtError);
        }
        // Refused lists leave the target empty, since the checks run before any part is written.
        EXPECT_EQ(FilesUnder(target.path()), L(c.files));
        // The label is cleared after a parted export, whether it was refused or written.
        EXPECT_TRUE(manager.CurrentExportLabel().isEmpty());
    }
}

// Three parts in their folders, in each format: the format's extension
// replaces the item's, each part holds its pages.
TEST_F(ExportManagerTest, PartsInTheirFoldersInEachFormat)
{
    const struct {
        const char *extension;
        // The member-pointer type selects the four-argument parted overloads out of the export
        // functions.
        void (TExportManager::*exportParts)(const QString &, const QString &, const QString &, const QString &);
    } formats[] = {{"xlsx", &TExportManager::ExportToXLSX}, {"docx", &TExportManager::ExportToDOCX}};
    const QString pages = QStringLiteral("1,5,9");
    // The names carry ".txt", no suffix and ".doc"; each is replaced by the format's extension.
    const QString names = QStringLiteral("north.txt,centre,south.doc");
    const QString paths = QStringLiteral("n,c,s");
    QStringList labels;
    int starts = 0, stops = 0;
    // A parted export raises one start event over the whole report's page range, 0 to 12, not one
    // per part.
    manager.OnExportProgressStart = [&](QObject *, int min, int max) {
        ++starts;
        EXPECT_EQ(min, 0);
        EXPECT_EQ(max, TwelvePages::kPages);
    };
    manager.OnExportProgressStop = [&](QObject *, int, int) { ++stops; };
    // A label is recorded the first time it is seen while pages are exported, so the list gives
    // the order in which parts were written, each path relative to the main folder.
    QObject::connect(&fixture.report, &Report::progress, [&](ProgressKind kind, int) {
        if (kind == ProgressKind::Exporting && !labels.contains(manager.CurrentExportLabel()))
            labels << manager.CurrentExportLabel();
    });

    manager.ExportToPDF(pages, names, paths, dir.filePath(QStringLiteral("pdf")), true);
    EXPECT_EQ(
        FilesUnder(dir.filePath(QStringLiteral("pdf"))),
        (QStringList{QStringLiteral("c/centre.pdf"), QStringLiteral("n/north.pdf"), QStringLiteral("s/south.pdf")}));
    // Pages 1-4, 5-8 and 9-12 give four pages in each part.
    for (const char *file : {"pdf/n/north.pdf", "pdf/c/centre.pdf", "pdf/s/south.pdf"})
        EXPECT_EQ(TwelvePages::PdfPages(dir.filePath(QString::fromLatin1(file))), 4) << file;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("n/north.pdf"), QStringLiteral("c/centre.pdf"),
                                   QStringLiteral("s/south.pdf")}));
    EXPECT_TRUE(manager.CurrentExportLabel().isEmpty());

    for (const auto &f : formats) {
        const QString ext = QString::fromLatin1(f.extension);
        (manager.*f.exportParts)(pages, names, paths, dir.filePath(ext));
        EXPECT_EQ(FilesUnder(dir.filePath(ext)),
                  (QStringList{QStringLiteral("c/centre.") + ext, QStringLiteral("n/north.") + ext,
                               QStringLiteral("s/south.") + ext}));
    }
    // Three parted exports (PDF, XLSX, DOCX) give one start and one stop each.
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(stops, 3);
    EXPECT_TRUE(prompter.Calls().empty());
}

// Cancel pressed while part 1 is written: part 1 is finished, the others are
// not written, the user is told; the report's flag does not outlive the
// export, so the whole report is exported right after.
TEST_F(ExportManagerTest, CancelDuringAPartKeepsItAndStops)
{
    // Page 2 falls inside part 1 (pages 1-4), so the cancel arrives in the middle of the first
    // part.
    const QMetaObject::Connection cancel =
        QObject::connect(&fixture.report, &Report::progress, [&](ProgressKind kind, int page) {
            if (kind == ProgressKind::Exporting && page == 2)
                fixture.preview.cancel();
        });
    // The OK answer is queued for the information dialog that the cancel brings up.
    prompter.Answer(mrOk);
    manager.ExportToPDF(QStringLiteral("1,5,9"), QStringLiteral("a,b,c"), QStringLiteral(".,,"), dir.path(), true);
    // Disconnecting here keeps the whole-report export below from being cancelled at its own page
    // 2.
    QObject::disconnect(cancel);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].message, U("عملیات به درخواست شما نیمه کاره رها شد!!"));
    EXPECT_EQ(prompter.Calls()[0].type, TMsgDlgType::mtInformation);
    // Part 1 is still written with all four pages; b and c are never started.
    EXPECT_EQ(FilesUnder(dir.path()), QStringList{QStringLiteral("a.pdf")});
    EXPECT_EQ(TwelvePages::PdfPages(dir.filePath(QStringLiteral("a.pdf"))), 4);
    // The flag stays set after the parted export returns, yet the whole-report export below still
    // writes all twelve pages.
    EXPECT_TRUE(fixture.report.terminated());

    const QString whole = dir.filePath(QStringLiteral("whole.pdf"));
    manager.ExportToPDF(whole, true);
    EXPECT_EQ(TwelvePages::PdfPages(whole), TwelvePages::kPages);
    // A whole-report export leaves its file path as the current label, while a parted export
    // clears it.
    EXPECT_EQ(manager.CurrentExportLabel(), whole);
}

// A flag left set by an earlier cancel stops none of the whole-report
// exports, and a failing export passes its error on after the stop event.
TEST_F(ExportManagerTest, WholeReportExportsStartAfresh)
{
    const struct {
        const char *name;
        // This member-pointer type selects the one-argument whole-report overloads.
        void (TExportManager::*exportWhole)(const QString &);
    } formats[] = {{"whole.xlsx", &TExportManager::ExportToXLSX},
                   {"whole.docx", &TExportManager::ExportToDOCX},
                   {"whole.jpg", &TExportManager::ExportToJPG}};
    for (const auto &f : formats) {
        // The flag is set again before every format, so each export has to start despite it; the
        // only check is that the file exists.
        fixture.report.setTerminated(true);
        const QString file = dir.filePath(QString::fromLatin1(f.name));
        (manager.*f.exportWhole)(file);
        EXPECT_TRUE(QFile::exists(file)) << f.name;
    }
    fixture.report.setTerminated(true);
    manager.ExportToPDF(dir.filePath(QStringLiteral("whole.pdf")), false);
    EXPECT_EQ(TwelvePages::PdfPages(dir.filePath(QStringLiteral("whole.pdf"))), TwelvePages::kPages);
    // Passing false leaves the PDF settings with embedded fonts off.
    EXPECT_FALSE(manager.PdfExport().embeddedFonts);

    int stops = 0;
    manager.OnExportProgressStop = [&](QObject *, int, int) { ++stops; };
    // The folder does not exist, so the export throws Error; the stop event still fires once
    // before the exception reaches the caller.
    EXPECT_THROW(manager.ExportToXLSX(dir.filePath(QStringLiteral("missing/folder/x.xlsx"))), Error);
    EXPECT_EQ(stops, 1);
}

TEST_F(ExportManagerTest, EmailSettingsReadBackUnchanged)
{
    // The values go in the same order that GetEmailServerParam hands them back.
    manager.InitEMailServer(QStringLiteral("smtp.example.org"), 587, QStringLiteral("user"), QStringLiteral("secret"),
                            QStringLiteral("reports@example.org"), U("گزارش ها"), TEncryptionOfConnection::StartTLS,
                            U("با احترام\nواحد مالی"), 20000, QStringLiteral("UTF-8"));
    QString host, user, password, from, fromName, signature, charset;
    int port = 0, timeout = 0;
    // The outputs start from values different from those set, so each check shows that the value
    // was written back.
    TEncryptionOfConnection encryption = TEncryptionOfConnection::TryTLS;
    manager.GetEmailServerParam(host, port, user, password, from, fromName, encryption, signature, timeout, charset);
    EXPECT_EQ(host, QStringLiteral("smtp.example.org"));
    EXPECT_EQ(port, 587);
    EXPECT_EQ(user, QStringLiteral("user"));
    EXPECT_EQ(password, QStringLiteral("secret"));
    EXPECT_EQ(from, QStringLiteral("reports@example.org"));
    EXPECT_EQ(fromName, U("گزارش ها"));
    EXPECT_EQ(encryption, TEncryptionOfConnection::StartTLS);
    EXPECT_EQ(signature, U("با احترام\nواحد مالی"));
    EXPECT_EQ(timeout, 20000);
    EXPECT_EQ(charset, QStringLiteral("UTF-8"));
}

} // namespace
