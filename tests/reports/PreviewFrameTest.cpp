// The report preview frame over fixture reports: the buttons by permission
// and pages, zoom, the page edit, find, drill-down, the export branches that
// the report's script chooses, the compose dialog's checks and the full
// screen window.

#include "FakeChannel.h"
#include "FakePrompter.h"
#include "Screenshot.h"
#include "TempDir.h"
#include "TextDrawing.h"
#include "TwelvePages.h"
#include "TypeText.h"

#include "core/FarsiMessageBox.h"
#include "reports/RepPreviewFrameU.h"
#include "reports/RepSendMailU.h"
#include "text/FarsiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace harkel;
using harkel::test::FakePrompter;
using harkel::test::TwelvePages;

namespace {

// Drives the report preview frame and its mail compose dialog through gtest cases, mostly against
// the twelve-page fixture report. A FakePrompter stands in for every file dialog, folder dialog
// and message box: answers are queued before the action, and the calls it recorded are checked
// afterwards. Each case builds the frame and swaps its ExecModal hook for one that throws, so a
// modal window the case did not expect fails it. Cases attach a report with SetReport and grant
// items with SetItemPermission, and the toolbar shows those grants only after EnableButtons or
// after a rebuild. Export cases wrap the export manager's OnExportProgress callback to look at the
// bar while the export runs, then list the files left in a temporary folder.
QString U(const char *utf8)
{
    // The expectations hold Persian text written as UTF-8 literals, so each one is decoded from
    // UTF-8 into a new QString.
    return QString::fromUtf8(utf8);
}

// The files under a folder, hidden ones (a temporary file) included.
QStringList FilesUnder(const QString &folder)
{
    // Collects every file below the folder, in all its subfolders, as a path relative to that
    // folder, such as "parts/first.pdf".
    QStringList files;
    // QDir::Hidden makes dot-files count as well, so a temporary file that an export leaves behind
    // still shows up in the list.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files << QDir(folder).relativeFilePath(it.next());
    // Sorting makes the result independent of the order the directory walk returns, so it can be
    // compared with a sorted expected list.
    files.sort();
    return files;
}

// The members are built in the order they are declared, so the prompter is installed before the
// frame exists. They are destroyed in reverse order, so the frame goes first while the prompter is
// still in place.
class PreviewFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed size gives the layout and zoom cases the same starting geometry every time.
        frame.resize(900, 700);
        // The default hook throws, so any case that opens a modal window must first install a hook
        // of its own.
        frame.ExecModal = [](QDialog &) -> int { throw std::logic_error("no modal window expected"); };
    }

    // The frame's permission buttons that are enabled, by item.
    QStringList Enabled() const
    {
        QStringList items;
        // The fixed order of this table sets the order of the returned list, so expectations must
        // list items in this order, as in {"Search", "DrillDown"}.
        const std::pair<const char *, QToolButton *> buttons[] = {
            {"Print", frame.sbtPrint}, {"Search", frame.sbtSearch},
            {"PDF", frame.sbtPDF},     {"XLSX", frame.sbtXLSX},
            {"DOCX", frame.sbtDOCX},   {"PlainXLS", frame.sbtPlainXLS},
            {"Mail", frame.sbtMail},   {"DrillDown", frame.sbtECDrillDown}};
        for (const auto &[item, button] : buttons)
            if (button->isEnabled())
                items << QString::fromLatin1(item);
        return items;
    }

    TwelvePages fixture;
    FakePrompter prompter;
    // While this object is alive, prompts go to the fixture's prompter. Cases that need separate
    // answers open an inner ScopedPrompter with a local FakePrompter.
    ScopedPrompter scoped{prompter};
    TRepPreViewFrame frame;
};

TEST_F(PreviewFrameTest, ToolBarStartsAsLaidOut)
{
    // With no report attached and no item granted, none of the permission buttons is enabled, and
    // the mail button starts out hidden.
    EXPECT_TRUE(Enabled().isEmpty());
    EXPECT_TRUE(frame.sbtMail->isHidden());
    EXPECT_EQ(frame.sbtPDF->toolTip(), U("ذخیره به صورت PDF"));
    EXPECT_EQ(frame.btnRepCancel->text(), U("لغو"));
    EXPECT_EQ(frame.btnRepCancel->toolTip(), U("توقف صدور گزارش"));
    // There are eight zoom entries, and the starting entry is page width, which is index 6 as
    // ZoomEntriesAndZoomMode shows.
    EXPECT_EQ(frame.cbZoom->count(), 8);
    EXPECT_EQ(frame.cbZoom->currentText(), U("پهنای صفحه"));
    EXPECT_EQ(frame.GetZoomMode(), ZoomMode::PageWidth);
    EXPECT_TRUE(frame.ProgressBar->isHidden());
    EXPECT_EQ(frame.lblExportLabel->layoutDirection(), Qt::LeftToRight);
    // Zoom, full screen and the first and last page buttons are usable even before a report is
    // attached.
    for (QToolButton *b : {frame.sbtZoomIn, frame.sbtZoomOut, frame.sbtFullScreen, frame.sbtFirst, frame.sbtLast})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();

    // The bar runs right to left: the first page's button stands rightmost
    // and its arrows point to the right edge, the last page's leftmost with
    // arrows to the left, as the document page draws them.
    frame.show();
    // The table runs from the first page to the last, which is right to left on the bar, each
    // button paired with the standard icon it must show.
    const struct {
        QToolButton *button;
        QStyle::StandardPixmap glyph;
    } pages[] = {{frame.sbtFirst, QStyle::SP_MediaSkipForward},
                 {frame.sbtPrior, QStyle::SP_MediaSeekForward},
                 {frame.sbtNext, QStyle::SP_MediaSeekBackward},
                 {frame.sbtLast, QStyle::SP_MediaSkipBackward}};
    // The bound starts at the frame's right edge, and each button must sit strictly left of the
    // one before it, so the first page's button ends up rightmost.
    int right = frame.width();
    for (const auto &page : pages) {
        SCOPED_TRACE(page.button->objectName().toStdString());
        EXPECT_LT(page.button->x(), right);
        right = page.button->x();
        // Icons cannot be compared as objects, so both are rendered as 16-pixel images and the
        // images are compared.
        EXPECT_EQ(page.button->icon().pixmap(16).toImage(),
                  frame.style()->standardIcon(page.glyph).pixmap(16).toImage());
    }
}

// The bar keeps its layout: an export shows and hides its progress bar and
// label, and leaving the reports tab hides the preview, yet every other
// control stays where it was, at the bottom of the page.
TEST_F(PreviewFrameTest, TheToolBarKeepsItsLayout)
{
    test::TempDir dir;
    // The wide frame leaves room for the progress bar and label, so showing them does not need to
    // push the other controls aside.
    frame.resize(1600, 700);
    frame.SetItemPermission(QStringLiteral("PDF"), true);
    frame.SetReport(&fixture.report);
    frame.EnableButtons();
    frame.show();
    // Flushing the pending LayoutRequest events makes the layouts apply now, so the geometry read
    // next is current.
    auto settle = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); };
    // Records the name and geometry of each visible direct child. The preview, progress bar and
    // export label are left out, because they are the widgets expected to change.
    auto places = [&] {
        QStringList out;
        for (QWidget *w : frame.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!w->isWindow() && !w->isHidden() && w != frame.Preview() && w != frame.ProgressBar &&
                w != frame.lblExportLabel)
                out << QStringLiteral("%1 %2,%3 %4x%5")
                           .arg(w->objectName())
                           .arg(w->x())
                           .arg(w->y())
                           .arg(w->width())
                           .arg(w->height());
        return out;
    };
    settle();
    const QStringList before = places();
    // The drill-down button, at the end of the bar, must lie within 40 pixels of the frame's
    // bottom.
    EXPECT_GE(frame.sbtECDrillDown->geometry().bottom(), frame.height() - 40);
    QStringList during;
    // The snapshot is taken once, at the first Exporting progress, while the progress bar and
    // label are on show.
    QObject::connect(&fixture.report, &Report::progress, &frame, [&](ProgressKind kind, int) {
        if (kind == ProgressKind::Exporting && during.isEmpty()) {
            settle();
            during = places();
        }
    });
    // This queued path answers the save dialog that the PDF export opens.
    prompter.AnswerPath(FakePrompter::Kind::SaveFile, dir.filePath(QStringLiteral("whole.pdf")));
    frame.sbtPDFClick();
    settle();
    EXPECT_EQ(during, before);
    EXPECT_EQ(places(), before);
    // Hiding the preview here stands for leaving the reports tab.
    frame.Preview()->hide();
    settle();
    EXPECT_EQ(places(), before);
}

// A permitted item is enabled only while the preview has pages; names are
// compared upper-cased; the report being built disables everything.
TEST_F(PreviewFrameTest, ButtonsFollowPermissionsAndPages)
{
    // Each case gives the grants in the order they are applied, whether the report has prepared
    // pages, and the buttons expected to be enabled, in bar order.
    const struct {
        const char *name;
        std::vector<std::pair<const char *, bool>> grants;
        bool pages;
        QStringList enabled;
    } cases[] = {
        {"nothing granted, pages", {}, true, {QStringLiteral("DrillDown")}},
        {"lower-case pdf", {{"pdf", true}}, true, {QStringLiteral("PDF"), QStringLiteral("DrillDown")}},
        {"all granted, no pages",
         {{"Print", true},
          {"Search", true},
          {"PDF", true},
          {"XLSX", true},
          {"DOCX", true},
          {"PlainXLS", true},
          {"Mail", true}},
         false,
         {}},
        {"granted then revoked",
         {{"Print", true}, {"XLSX", true}, {"xlsx", false}},
         true,
         {QStringLiteral("Print"), QStringLiteral("DrillDown")}},
    };
    // This report has a design page but is never prepared, so a preview of it has no pages. In
    // that case nothing is enabled, not even drill-down.
    Report empty;
    empty.addPage(QStringLiteral("P"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a fresh frame, so grants from one case do not carry into the next.
        TRepPreViewFrame local;
        // In the revoke case "xlsx" withdraws the grant given as "XLSX", because names are
        // compared upper-cased.
        for (const auto &[item, granted] : c.grants)
            local.SetItemPermission(QString::fromLatin1(item), granted);
        local.SetReport(c.pages ? &fixture.report : &empty);
        // Attaching the report disables the buttons until EnableButtons is called.
        EXPECT_FALSE(local.sbtECDrillDown->isEnabled()) << "attaching disables";
        local.EnableButtons();
        QStringList enabled;
        for (auto *b : {local.sbtPrint, local.sbtSearch, local.sbtPDF, local.sbtXLSX, local.sbtDOCX, local.sbtPlainXLS,
                        local.sbtMail, local.sbtECDrillDown})
            if (b->isEnabled())
                enabled << (b == local.sbtECDrillDown ? QStringLiteral("DrillDown") : b->objectName().mid(3));
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_TRUE(local.sbtZoomIn->isEnabled());
        EXPECT_TRUE(local.sbtFullScreen->isEnabled());
    }
    // Built again: disabled while it builds, enabled by permission after.
    frame.SetItemPermission(QStringLiteral("Search"), true);
    frame.SetReport(&fixture.report);
    QStringList whileBuilding;
    // Only the first progress signal is recorded, and that signal is sent while the report is
    // still being built.
    QObject::connect(&fixture.report, &Report::progress, [&](ProgressKind, int) {
        if (whileBuilding.isEmpty())
            whileBuilding << (frame.sbtSearch->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
    });
    // Preparing again rebuilds the report that the frame already shows. The buttons come back
    // after it with no EnableButtons call.
    ASSERT_TRUE(fixture.report.prepare());
    EXPECT_EQ(whileBuilding, QStringList{QStringLiteral("off")});
    EXPECT_EQ(Enabled(), (QStringList{QStringLiteral("Search"), QStringLiteral("DrillDown")}));
    // The total pages label follows the twelve pages of the rebuilt report.
    EXPECT_EQ(frame.lblTotalPages->text(), U("از 12"));
}

TEST_F(PreviewFrameTest, ZoomEntriesAndZoomMode)
{
    frame.SetReport(&fixture.report);
    frame.show();
    const double zooms[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0};
    // Indices 0 to 5 are fixed zoom factors and put the frame in Default mode.
    for (int i = 0; i < 6; ++i) {
        frame.ApplyZoomIndex(i);
        EXPECT_EQ(frame.GetZoomMode(), ZoomMode::Default) << i;
        EXPECT_DOUBLE_EQ(frame.Preview()->zoom(), zooms[i]) << i;
    }
    // Index 7 selects whole page and index 6 page width. Index 9 is past the eight entries and
    // changes nothing.
    frame.ApplyZoomIndex(7);
    EXPECT_EQ(frame.GetZoomMode(), ZoomMode::WholePage);
    frame.ApplyZoomIndex(6);
    EXPECT_EQ(frame.GetZoomMode(), ZoomMode::PageWidth);
    frame.ApplyZoomIndex(9); // nothing
    EXPECT_EQ(frame.GetZoomMode(), ZoomMode::PageWidth);

    // Default mode shows the "100%" entry and sets the preview's zoom to 1.0.
    frame.SetZoomMode(ZoomMode::Default);
    EXPECT_EQ(frame.cbZoom->currentText(), QStringLiteral("100%"));
    EXPECT_DOUBLE_EQ(frame.Preview()->zoom(), 1.0);
    // Zoom in adds 0.25, taking 1.0 to 1.25, yet the combo box keeps showing "100%".
    frame.sbtZoomInClick();
    EXPECT_DOUBLE_EQ(frame.Preview()->zoom(), 1.25);
    EXPECT_EQ(frame.cbZoom->currentText(), QStringLiteral("100%")) << "the buttons leave the entry";
    frame.SetZoomMode(ZoomMode::WholePage);
    EXPECT_EQ(frame.cbZoom->currentText(), U("تمام صفحه"));
    // When the preview's zoom is changed directly and then refreshed, the frame stays in WholePage
    // mode.
    frame.Preview()->setZoom(2.0);
    frame.RefreshZoom();
    EXPECT_EQ(frame.GetZoomMode(), ZoomMode::WholePage);
}

TEST_F(PreviewFrameTest, PageEdit)
{
    frame.SetReport(&fixture.report);
    frame.show();
    EXPECT_EQ(frame.edPageNo->text(), QStringLiteral("1"));
    const struct {
        const char *typed;
        int page;
    } cases[] = {{"12", 12}, {"0", 12}, {"13", 12}, {"abc", 12}, {"۵", 5}, {"٣", 3}, {"", 3}, {" 7 ", 7}};
    for (const auto &c : cases) {
        frame.edPageNo->setText(QString::fromUtf8(c.typed));
        frame.edPageNoExit();
        EXPECT_EQ(frame.PageNo(), c.page) << c.typed;
    }
    // The last page button also writes the page number into the edit.
    frame.sbtLast->click();
    EXPECT_EQ(frame.edPageNo->text(), QStringLiteral("12"));

    // Typed, it takes Latin, Persian and Arabic-Indic digits and nothing
    // else.
    const struct {
        const char *typed;
        const char *kept;
    } typing[] = {{"7", "7"}, {"۱۲", "۱۲"}, {"٣", "٣"}, {"a1-b2 ", "12"}, {"+3.5", "35"}, {"۴,۵", "۴۵"}};
    for (const auto &t : typing) {
        frame.edPageNo->clear();
        test::TypeText(frame.edPageNo, QString::fromUtf8(t.typed));
        EXPECT_EQ(frame.edPageNo->text(), QString::fromUtf8(t.kept)) << t.typed;
    }
    frame.edPageNo->clear();
    test::TypeText(frame.edPageNo, U("۱۱"));
    // Pressing Return commits the typed page the same way that leaving the edit does.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(frame.edPageNo, &enter);
    EXPECT_EQ(frame.PageNo(), 11);
}

TEST_F(PreviewFrameTest, FindGoesOnWithTheSameTextAndRestartsWithANewOne)
{
    frame.SetReport(&fixture.report);
    frame.show();
    TfrmRepSearch &search = *frame.SearchDialog();
    // The first search starts at the beginning, and once it has run the from-start box is left
    // unchecked.
    EXPECT_TRUE(search.chbFromStart->isChecked());
    search.edSearchText->setText(U("منطقه 2"));
    search.btnOKClick();
    EXPECT_EQ(frame.Preview()->foundPage(), 5);
    EXPECT_FALSE(search.chbFromStart->isChecked());
    // Running again with unchanged text continues from the last match, so page 5 is followed by
    // page 6.
    search.btnOKClick(); // the same text: the next one
    EXPECT_EQ(frame.Preview()->foundPage(), 6);
    EXPECT_FALSE(search.IsNewSearch());
    search.edSearchText->setText(U("منطقه 1"));
    // With new text the search starts over from the current place, not from page 1, and reports 0
    // here. Checking the box again makes it find page 1.
    search.btnOKClick(); // new text: from the current place, page 6 on
    EXPECT_EQ(frame.Preview()->foundPage(), 0);
    search.chbFromStart->setChecked(true);
    search.btnOKClick();
    EXPECT_EQ(frame.Preview()->foundPage(), 1);
    const int before = frame.Preview()->foundPage();
    // Text made only of spaces leaves the found page as it was, and the text is stored without
    // trimming.
    search.edSearchText->setText(QStringLiteral("   "));
    search.btnOKClick();
    EXPECT_EQ(frame.Preview()->foundPage(), before);
    EXPECT_EQ(search.TextToSearch(), QStringLiteral("   "));
}

// Three levels of groups marked for drill-down: each click opens the next
// level from the top, the fourth closes all.
TEST_F(PreviewFrameTest, DrillDownOpensOneLevelPerClick)
{
    MemoryDataset data(QStringLiteral("D"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // With i / 4 and i / 2, the eight rows fall into 2 groups of A, 4 of B and 8 of C. That is why
    // 4 G2 headers show after the first click and 8 G3 headers after the second.
    for (int i = 0; i < 8; ++i)
        data.appendRow({i / 4, i / 2, i});
    Report report;
    report.addDataset(&data);
    ReportPage &page = report.addPage(QStringLiteral("P"));
    // Added out of their order in the layout.
    Band &second = page.addBand(BandType::GroupHeader, QStringLiteral("G2"), 5);
    second.top = 20;
    Band &first = page.addBand(BandType::GroupHeader, QStringLiteral("G1"), 5);
    first.top = 10;
    Band &third = page.addBand(BandType::GroupHeader, QStringLiteral("G3"), 5);
    third.top = 30;
    const std::pair<Band *, const char *> groups[] = {{&first, "A"}, {&second, "B"}, {&third, "C"}};
    for (const auto &[band, field] : groups) {
        band->drillDown = true;
        // Each group's condition reads its own field, for example <D."A"> for the first level.
        band->condition = QStringLiteral("<D.\"%1\">").arg(QLatin1String(field));
        // Each header prints its band name, so the text of the prepared page shows how many
        // headers are open.
        band->add<TextObject>(band->name, QRectF(0, 0, 50, 5))->text = band->name;
    }
    Band &rows = page.addBand(BandType::MasterData, QStringLiteral("Rows"), 5);
    rows.dataset = QStringLiteral("D");
    rows.top = 40;
    rows.add<TextObject>(QStringLiteral("Row"), QRectF(0, 0, 50, 5))->text = QStringLiteral("[D.\"C\"]");
    ASSERT_TRUE(report.prepare());
    frame.SetReport(&report);
    auto expanded = [&] {
        return QString::fromLatin1("%1%2%3").arg(first.expanded).arg(second.expanded).arg(third.expanded);
    };
    // This counts how often a header's name appears in the text of the first prepared page.
    auto shown = [&](const char *header) { return report.prepared().pageText(0).count(QLatin1String(header)); };
    frame.sbtECDrillDownClick();
    EXPECT_EQ(expanded(), QStringLiteral("100"));
    EXPECT_EQ(shown("G2"), 4);
    EXPECT_EQ(shown("G3"), 0);
    frame.sbtECDrillDownClick();
    EXPECT_EQ(expanded(), QStringLiteral("110"));
    EXPECT_EQ(shown("G3"), 8);
    frame.sbtECDrillDownClick();
    EXPECT_EQ(expanded(), QStringLiteral("111"));
    // The fourth click closes every level, so none of the inner headers is left.
    frame.sbtECDrillDownClick();
    EXPECT_EQ(expanded(), QStringLiteral("000"));
    EXPECT_EQ(shown("G2"), 0);
}

// The script's variables choose the export: none, or an empty first-page
// list, a whole report through the save dialog; parts through the folder
// dialog; parts without file names an error.
TEST_F(PreviewFrameTest, ExportBranchesByTheScriptsVariables)
{
    test::TempDir dir;
    frame.SetReport(&fixture.report);
    // "no parts" is answered with "whole.txt" and writes whole.pdf, so the suffix is replaced.
    // "empty" gets ".pdf" added. A blank PartsPath puts each part straight into the chosen folder.
    const struct {
        const char *name;
        const char *script;
        const char *answer; // the path the dialog answers, relative to dir
        FakePrompter::Kind dialog;
        QString error;
        std::vector<const char *> files;
    } cases[] = {
        {"no parts", "", "whole.txt", FakePrompter::Kind::SaveFile, {}, {"whole.pdf"}},
        {"empty first pages", "var PartsFirstPage = '';", "empty", FakePrompter::Kind::SaveFile, {}, {"empty.pdf"}},
        {"parts without names",
         "var PartsFirstPage = '1,7';",
         nullptr,
         FakePrompter::Kind::Message,
         U("متغیر PartsFileName داخل گزارش تنظیم نشده است، طراحی گزارش را تصحیح کنید."),
         {}},
        {"parts, blank folders",
         "var PartsFirstPage = '1,7'; var PartsFileName = 'first,second'; var PartsPath = '  ';",
         "parts",
         FakePrompter::Kind::Folder,
         {},
         {"parts/first.pdf", "parts/second.pdf"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fixture.report.script = QString::fromUtf8(c.script);
        ASSERT_TRUE(fixture.report.prepare());
        FakePrompter local;
        ScopedPrompter scope(local);
        // The error case has no dialog to answer, only the message box, which mrOk closes.
        if (c.dialog == FakePrompter::Kind::Message)
            local.Answer(mrOk);
        else
            local.AnswerPath(c.dialog, dir.filePath(QString::fromUtf8(c.answer)));
        frame.sbtPDFClick();
        // Each branch asks exactly one question: a save dialog, a folder dialog or an error
        // message.
        ASSERT_EQ(local.Calls().size(), 1u);
        const FakePrompter::Call &call = local.Calls()[0];
        if (c.dialog == FakePrompter::Kind::SaveFile) {
            EXPECT_EQ(call.filter, U("PDF (*.pdf);;همه (*)"));
            EXPECT_EQ(call.suffix, QStringLiteral("pdf"));
        } else if (c.dialog == FakePrompter::Kind::Folder) {
            EXPECT_EQ(call.message, U("مسیر اصلی ذخیره سازی فایل ها ..."));
        } else {
            EXPECT_EQ(call.message, c.error);
        }
    }
    // The files from every case are gathered into one sorted list, because they all land in the
    // same temporary folder.
    QStringList expected;
    for (const auto &c : cases)
        for (const char *f : c.files)
            expected << QString::fromUtf8(f);
    expected.sort();
    EXPECT_EQ(FilesUnder(dir.path()), expected);
    // The second part starts at page 7 of 12, so it holds 6 pages.
    EXPECT_EQ(TwelvePages::PdfPages(dir.filePath(QStringLiteral("parts/second.pdf"))), 6);
}

// The plain export reads its fields from the script; a trailing comma names
// no field.
TEST_F(PreviewFrameTest, PlainExportFieldsWithATrailingComma)
{
    test::FakeChannel channel;
    // The channel answers the dataset's request with two fields and two rows.
    channel.answer = [](const test::FakeChannel::Request &) {
        return rpc::RpcJson{
            {"fields",
             {{{"name", "Region"}, {"type", "string"}, {"size", 20}},
              {{"name", "Amount"}, {"type", "integer"}, {"size", 0}}}},
            {"rows", rpc::RpcJson::array({rpc::RpcJson::array({"north", 1}), rpc::RpcJson::array({"south", 2})})}};
    };
    dataset::ClientDataSet data;
    data.SetProviderName(QStringLiteral("dspRep"));
    data.SetRemoteServer([&channel] { return &channel; });
    frame.SetReport(&fixture.report);
    frame.SetDataset4PlainExport(&data);
    // The spaces around each name are ignored, and the trailing comma adds no empty third field.
    fixture.report.script = QStringLiteral("var PlainExportFields = 'Amount, Region,';");
    ASSERT_TRUE(fixture.report.prepare());
    test::TempDir dir;
    // The dialog is answered with "plain.txt", but the file written is plain.xlsx.
    prompter.AnswerPath(FakePrompter::Kind::SaveFile, dir.filePath(QStringLiteral("plain.txt")));
    frame.sbtPlainXLSClick();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("plain.xlsx"))));
    // The save dialog is the only prompt, so no error message followed it.
    EXPECT_EQ(prompter.Calls().size(), 1u) << "no error";
}

// While any export runs the export manager says so, and nothing on the bar
// that could rebuild, replace or export the report again can be used: only
// the cancel button, the page buttons and the zoom. Cancelled, by the
// cancel button or as closing the window cancels it, every kind stops,
// writes no file but the parts already finished, leaves no temporary file,
// and the bar comes back.
TEST_F(PreviewFrameTest, EveryExportHoldsTheBarUntilItEndsAndStopsWhenCancelled)
{
    test::FakeChannel channel;
    // Three rows give the plain export enough data to report progress before it is cancelled.
    channel.answer = [](const test::FakeChannel::Request &) {
        rpc::RpcJson rows = rpc::RpcJson::array();
        for (int i = 1; i <= 3; ++i)
            rows.push_back(rpc::RpcJson::array({"north", i}));
        return rpc::RpcJson{{"fields",
                             {{{"name", "Region"}, {"type", "string"}, {"size", 20}},
                              {{"name", "Amount"}, {"type", "integer"}, {"size", 0}}}},
                            {"rows", rows}};
    };
    dataset::ClientDataSet data;
    data.SetProviderName(QStringLiteral("dspRep"));
    data.SetRemoteServer([&channel] { return &channel; });
    for (const char *item : {"Print", "Search", "PDF", "XLSX", "DOCX", "PlainXLS", "Mail"})
        frame.SetItemPermission(QString::fromLatin1(item), true);
    // Nothing listens there: a mail that went out would fail with a message.
    frame.InitEMailServer(QStringLiteral("127.0.0.1"), 1, {}, {}, QStringLiteral("reports@example.org"), {},
                          TEncryptionOfConnection::TryTLS, {}, 2000, QStringLiteral("UTF-8"));
    frame.SetReport(&fixture.report);
    frame.SetDataset4PlainExport(&data);
    frame.show();

    TExportManager &manager = *frame.ExportManager();
    // Lists the enabled, visible buttons, combo boxes and line edits among the frame's direct
    // children, in child order.
    auto usable = [&] {
        QStringList names;
        for (QWidget *w : frame.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if ((qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w)) &&
                w->isEnabled() && !w->isHidden())
                names << w->objectName();
        return names;
    };
    // While an export runs these are the only controls left usable, listed in child order.
    const QStringList duringExport = {
        QStringLiteral("sbtZoomIn"), QStringLiteral("sbtZoomOut"), QStringLiteral("cbZoom"),
        QStringLiteral("sbtFirst"),  QStringLiteral("sbtPrior"),   QStringLiteral("edPageNo"),
        QStringLiteral("sbtNext"),   QStringLiteral("sbtLast"),    QStringLiteral("btnRepCancel")};
    const QString cancelled = U("عملیات به درخواست شما نیمه کاره رها شد!!");

    using Kind = FakePrompter::Kind;
    // When a parted PDF export is cancelled after its first progress, only a.pdf has been written,
    // and the cancel message follows. A parted mail first asks for confirmation (mrYes), then
    // shows the cancel message (mrOk).
    const struct {
        const char *name;
        const char *script;
        Kind dialog; // the file or folder asked for, Message for none
        const char *path;
        std::vector<int> answers; // to the message boxes, in order
        void (TRepPreViewFrame::*click)();
        QStringList files;
        QStringList messages;
    } cases[] = {
        {"PDF", "", Kind::SaveFile, "whole.pdf", {}, &TRepPreViewFrame::sbtPDFClick, {}, {}},
        {"XLSX", "", Kind::SaveFile, "whole.xlsx", {}, &TRepPreViewFrame::sbtXLSXClick, {}, {}},
        {"DOCX", "", Kind::SaveFile, "whole.docx", {}, &TRepPreViewFrame::sbtDOCXClick, {}, {}},
        {"PDF in parts",
         "var PartsFirstPage = '1,5,9'; var PartsFileName = 'a,b,c';",
         Kind::Folder,
         ".",
         {mrOk},
         &TRepPreViewFrame::sbtPDFClick,
         {QStringLiteral("a.pdf")},
         {cancelled}},
        {"plain data", "", Kind::SaveFile, "plain.xlsx", {}, &TRepPreViewFrame::sbtPlainXLSClick, {}, {}},
        {"e-mail", "", Kind::Message, nullptr, {}, &TRepPreViewFrame::sbtMailClick, {}, {}},
        {"e-mail in parts",
         "var PartsFirstPageEmail = '1,7'; var PartsEmail = 'a@example.org,b@example.org';",
         Kind::Message,
         nullptr,
         {mrYes, mrOk},
         &TRepPreViewFrame::sbtMailClick,
         {},
         {U("این گزارش به صورت خودکار برای مجموعه گیرندگان ارسال می شود. آیا ادامه می دهید؟"), cancelled}},
    };
    // The mail cases open the compose dialog. This hook fills in a recipient and an attachment
    // name and accepts the dialog without showing it.
    frame.ExecModal = [](QDialog &dialog) {
        auto &compose = dynamic_cast<TfrmRepSendMail &>(dialog);
        compose.SetToEmail(QStringLiteral("a@example.org"));
        compose.SetAttachName(QStringLiteral("Report"));
        return int(QDialog::Accepted);
    };
    // Stopped by the manager (as closing the window stops it) and by the
    // cancel button.
    const std::pair<const char *, std::function<void()>> cancels[] = {
        {"manager", [&] { manager.Cancel(); }},
        {"button", [&] { frame.btnRepCancel->click(); }},
    };
    // Each case runs twice, once cancelled through the manager and once through the cancel button.
    for (const auto &c : cases)
        for (const auto &[by, cancel] : cancels) {
            SCOPED_TRACE(std::string(c.name) + " cancelled by the " + by);
            fixture.report.script = QString::fromUtf8(c.script);
            ASSERT_TRUE(fixture.report.prepare());
            // Re-enabling after the rebuild gives the same bar before every run, and that bar is
            // the one the end of the run is checked against.
            frame.EnableButtons();
            const QStringList before = usable();
            test::TempDir dir;
            FakePrompter local;
            ScopedPrompter scope(local);
            if (c.dialog != Kind::Message)
                local.AnswerPath(c.dialog, dir.filePath(QString::fromLatin1(c.path)));
            for (int answer : c.answers)
                local.Answer(answer);
            QSignalSpy exporting(&manager, &TExportManager::exportingChanged);
            QStringList during;
            bool said = false;
            // The frame's own callback is kept and still called, so the progress display goes on
            // working. The wrapper only looks at the bar and cancels on the first call.
            const TOnExportProgress forward = manager.OnExportProgress;
            manager.OnExportProgress = [&](QObject *sender, int position) {
                if (during.isEmpty()) {
                    said = manager.Exporting();
                    during = usable();
                    cancel();
                }
                forward(sender, position);
            };
            (frame.*c.click)();
            // The original callback is put back, so the next run starts from the frame's own
            // handler.
            manager.OnExportProgress = forward;
            EXPECT_TRUE(said);
            EXPECT_EQ(during, duringExport);
            EXPECT_FALSE(manager.Exporting());
            // exportingChanged is sent exactly twice: true when the export starts and false when
            // it ends.
            EXPECT_EQ(exporting.size(), 2);
            EXPECT_EQ(exporting.value(0).value(0), QVariant(true));
            EXPECT_EQ(exporting.value(1).value(0), QVariant(false));
            EXPECT_EQ(usable(), before);
            EXPECT_EQ(FilesUnder(dir.path()), c.files);
            QStringList messages;
            for (const FakePrompter::Call &call : local.Calls())
                if (call.kind == Kind::Message || call.kind == Kind::PlainMessage)
                    messages << call.message;
            EXPECT_EQ(messages, c.messages);
            // When an export used an attachment folder, that folder must be gone once the export
            // is over.
            if (!manager.LastAttachmentFolder().isEmpty()) {
                EXPECT_FALSE(QFileInfo::exists(manager.LastAttachmentFolder()));
            }
        }
}

// The compose dialog closes with OK only when its checks pass.
TEST_F(PreviewFrameTest, ComposeDialogChecks)
{
    // Clearing the history group means the history check at the end sees only what this case
    // accepted.
    QSettings().remove(RepSendMailText::HistoryGroup);
    const struct {
        const char *name;
        const char *to, *attach, *subject, *body;
        std::vector<int> answers; // to the questions asked, in order
        QStringList messages;
        bool accepted;
    } cases[] = {
        {"empty recipient",
         "  ",
         "Attach",
         "s",
         "b",
         {mrOk},
         {U("اشکال در نشانی گیرنده!!\r(نشانی گیرنده خالی است!)")},
         false},
        {"second recipient bad",
         "a@x.ir; bad address",
         "Attach",
         "s",
         "b",
         {mrOk},
         {U("اشکال در نشانی گیرنده!!\r bad address")},
         false},
        {"attachment name", "a@x.ir", "a/b", "s", "b", {mrOk}, {U("اشکال در نام فایل ضمیمه!!")}, false},
        {"blank attachment name", "a@x.ir", "  ", "s", "b", {mrOk}, {U("اشکال در نام فایل ضمیمه!!")}, false},
        {"no subject, kept open",
         "a@x.ir",
         "Attach",
         " ",
         "b",
         {mrNo},
         {U("عنوان نامه خالی است. آیا نامه را ارسال می کنید؟")},
         false},
        {"no subject, no body, sent",
         "a@x.ir;b@y.ir",
         "Attach",
         "",
         "",
         {mrYes, mrYes},
         {U("عنوان نامه خالی است. آیا نامه را ارسال می کنید؟"), U("متن نامه خالی است. آیا نامه را ارسال می کنید؟")},
         true},
        {"all there", "a@x.ir", "Report", "s", "b", {}, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakePrompter local;
        ScopedPrompter scope(local);
        for (int answer : c.answers)
            local.Answer(answer);
        // Each case builds a new dialog, and only the accepted cases add to the history.
        TfrmRepSendMail dialog;
        dialog.SetToEmail(QString::fromUtf8(c.to));
        dialog.SetAttachName(QString::fromUtf8(c.attach));
        dialog.SetSubject(QString::fromUtf8(c.subject));
        dialog.SetBody(QString::fromUtf8(c.body));
        dialog.btnOKClick();
        EXPECT_EQ(local.Messages(), c.messages);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    }
    // Sent ones go to the history, newest first.
    TfrmRepSendMail next;
    // The newest accepted address list comes first: "all there" ran last, then the two-recipient
    // case.
    EXPECT_EQ(next.cbTo->itemText(0), QStringLiteral("a@x.ir"));
    EXPECT_EQ(next.cbTo->itemText(1), QStringLiteral("a@x.ir;b@y.ir"));
    EXPECT_EQ(next.cbAttachName->itemText(0), QStringLiteral("Report"));
    // The signature is on by default, and unchecking it disables the signature edit.
    EXPECT_TRUE(next.chbSignature->isChecked());
    next.chbSignature->click();
    EXPECT_FALSE(next.mmSignature->isEnabled());
    // The history is cleared again so later runs start from an empty history.
    QSettings().remove(RepSendMailText::HistoryGroup);
}

TEST_F(PreviewFrameTest, FullScreenRoundTrip)
{
    frame.SetReport(&fixture.report);
    frame.show();
    ReportPreview *preview = frame.Preview();
    QRect windowGeometry;
    // While the modal window is open, the preview has moved into a frameless window and carries a
    // double-click hint as its tooltip.
    frame.ExecModal = [&](QDialog &window) {
        EXPECT_EQ(preview->window(), &window);
        EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(preview->toolTip(), U("برای برگشتن به حالت عادی دوبار کلیک کنید."));
        EXPECT_TRUE(frame.FullScreenShown());
        windowGeometry = window.geometry();
        return 0;
    };
    frame.sbtFullScreenClick();
    // The full screen window covers the available geometry of the frame's screen.
    EXPECT_EQ(windowGeometry, frame.screen()->availableGeometry());
    // After the window closes, the preview is back in the frame and its tooltip is cleared.
    EXPECT_EQ(preview->parentWidget(), &frame);
    EXPECT_TRUE(preview->toolTip().isEmpty());
    EXPECT_FALSE(frame.FullScreenShown());

    // When the window throws, the preview is still handed back, left visible and has its tooltip
    // cleared.
    frame.ExecModal = [](QDialog &) -> int { throw std::runtime_error("failed"); };
    EXPECT_THROW(frame.sbtFullScreenClick(), std::runtime_error);
    EXPECT_EQ(preview->parentWidget(), &frame);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(preview->toolTip().isEmpty());
}

// A path inside right-to-left text reads left to right, whole: the label of
// a parted export's file, and the error of an export to a folder that does
// not exist, each drawn as the same text with the path between
// left-to-right marks would be. Screenshots of both are left for a look.
TEST_F(PreviewFrameTest, PathsInTheExportLabelAndMessagesReadLeftToRight)
{
    // These are the Unicode left-to-right isolate, pop directional isolate and left-to-right mark.
    const QChar lri(0x2066), pdi(0x2069), lrm(0x200E);
    frame.SetItemPermission(QStringLiteral("PDF"), true);
    frame.SetReport(&fixture.report);
    frame.show();
    TExportManager &manager = *frame.ExportManager();

    // The parted export's label, while the first part is written.
    fixture.report.script =
        U("var PartsFirstPage = '1,7'; var PartsFileName = 'تراز-1000,تراز-2000'; var PartsPath = '1000,2000';");
    ASSERT_TRUE(fixture.report.prepare());
    frame.EnableButtons();
    test::TempDir dir;
    prompter.AnswerPath(FakePrompter::Kind::Folder, dir.path());
    const QString part = U("1000/تراز-1000.pdf");
    QString shown;
    bool drawnLeftToRight = false;
    const TOnExportProgress forward = manager.OnExportProgress;
    // The frame's callback runs first, so the label already holds the part's path when it is read.
    // The check is made only once.
    manager.OnExportProgress = [&](QObject *sender, int position) {
        forward(sender, position);
        if (!shown.isEmpty())
            return;
        shown = frame.lblExportLabel->text();
        // DrawsAs checks that the label renders the same as the path with a left-to-right mark
        // placed before it.
        drawnLeftToRight = test::DrawsAs(*frame.lblExportLabel, lrm + part);
        test::SaveScreenshot(&frame, QStringLiteral("export-label-path"));
    };
    frame.sbtPDF->click();
    manager.OnExportProgress = forward;
    // The label's text wraps the path in an isolate pair, and the rendering check above shows it
    // drawn left to right.
    EXPECT_EQ(shown, lri + part + pdi);
    EXPECT_TRUE(drawnLeftToRight);
    EXPECT_TRUE(QFile::exists(dir.filePath(part)));

    // The error of an export to a folder that does not exist, in the
    // program's message box.
    fixture.report.script.clear();
    ASSERT_TRUE(fixture.report.prepare());
    frame.EnableButtons();
    FakePrompter local;
    ScopedPrompter scope(local);
    const QString missing = QStringLiteral("/no/such/folder/r.pdf");
    // The save dialog gets a path in a folder that does not exist, and mrOk closes the error box
    // that follows.
    local.AnswerPath(FakePrompter::Kind::SaveFile, missing).Answer(mrOk);
    frame.sbtPDF->click();
    // The prompter records two calls, the save dialog and the error message.
    ASSERT_EQ(local.Calls().size(), 2u);
    const QString message = local.Calls()[1].message;
    EXPECT_EQ(message, U("فایل «") + lri + missing + pdi + U("» ساخته نشد. مسیر و دسترسی نوشتن را بررسی کنید."));
    const auto box = CreateFarsiMessageDialog(message, TMsgDlgType::mtError, mbOKOnly);
    auto *label = box->findChild<QLabel *>(QStringLiteral("Message"));
    ASSERT_NE(label, nullptr);
    // The program's message box draws the message as if the isolates were removed and the path
    // were set between two left-to-right marks.
    EXPECT_TRUE(test::DrawsAs(*label, WithoutIsolates(message).replace(missing, lrm + missing + lrm)));
    test::SaveScreenshot(box.get(), QStringLiteral("export-error-path"));
}

TEST_F(PreviewFrameTest, Screenshots)
{
    frame.SetItemPermission(QStringLiteral("PDF"), true);
    frame.SetItemPermission(QStringLiteral("Print"), true);
    frame.SetReport(&fixture.report);
    frame.EnableButtons();
    frame.show();
    // Page 2 is shown so that the screenshot catches the page buttons in the middle of the report.
    frame.Preview()->setPageNo(2);
    test::SaveScreenshot(&frame, QStringLiteral("report-preview-frame"));
    TfrmRepSendMail dialog;
    // The compose dialog is filled in only for the screenshot; it is never accepted.
    dialog.SetFromEmail(QStringLiteral("reports@example.org"));
    dialog.SetSignature(U("با احترام\nواحد مالی"));
    dialog.SetSubject(U("گزارش فروش"));
    dialog.SetBody(U("گزارش فروش ماه پیوست است."));
    test::SaveScreenshot(&dialog, QStringLiteral("report-send-mail"));
}

} // namespace
