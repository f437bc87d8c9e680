/*
 * Drives a shown ReportPreview over the sample report: page navigation and its signal, zoom modes
 * and their limits, rebuilding while on a late page, hints as tool tips, find with Persian letter
 * and case folding, double clicks, printing through the dialog hook, export through a filter,
 * cancelling a build from a progress handler, and the preview dialog. The fixture installs the
 * font substitutions and prepares the report before handing it to the preview, so each test starts
 * on page 1 with the pages already built. Two tests save screenshots for review.
 */
#include "SampleReport.h"

#include "Screenshot.h"
#include "TempDir.h"
#include "report/ReportExport.h"
#include "report/ReportFonts.h"
#include "report/ReportPreview.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPdfDocument>
#include <QPrinter>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::test::SampleReport;

namespace {

// Builds a QString from UTF-8 so that the Persian literals keep their letters.
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class ReportPreviewTest : public ::testing::Test {
protected:
    // The substitutions go in before prepare() so the pages are laid out with the mapped fonts.
    // The window is sized and shown so that the viewport has a size for the page-width zoom and
    // for the hit tests below.
    void SetUp() override
    {
        InstallReportFontSubstitutions();
        ASSERT_TRUE(sample.report->prepare());
        preview.resize(800, 900);
        preview.setReport(sample.report.get());
        preview.show();
    }
    // sample is declared before preview, so the preview is destroyed first and never outlives the
    // report it was given.
    SampleReport sample;
    ReportPreview preview;
};

TEST_F(ReportPreviewTest, NavigationAndPageSignal)
{
    // Page numbers here are 1-based.
    const int pages = sample.report->prepared().pageCount();
    EXPECT_EQ(preview.pageCount(), pages);
    EXPECT_EQ(preview.pageNo(), 1);
    QSignalSpy changed(&preview, &ReportPreview::pageChanged);
    preview.setPageNo(5);
    EXPECT_EQ(preview.pageNo(), 5);
    preview.next();
    EXPECT_EQ(preview.pageNo(), 6);
    preview.prior();
    preview.prior();
    EXPECT_EQ(preview.pageNo(), 4);
    preview.last();
    EXPECT_EQ(preview.pageNo(), pages);
    preview.next(); // past the end: nothing
    EXPECT_EQ(preview.pageNo(), pages);
    // Neither 0 nor one past the last page is a page, so both calls leave the last page shown.
    preview.setPageNo(0);
    preview.setPageNo(pages + 1);
    EXPECT_EQ(preview.pageNo(), pages);
    preview.first();
    EXPECT_EQ(preview.pageNo(), 1);
    // The moves to 5, 6, 5, 4, the last page and 1 each change the page; at least five signals are
    // required, and the last one carries page 1.
    ASSERT_GE(changed.size(), 5);
    EXPECT_EQ(changed.last().at(0).toInt(), 1);
}

TEST_F(ReportPreviewTest, ZoomModesAndClamp)
{
    // The preview starts by fitting the page width, so widening the window raises the zoom.
    EXPECT_EQ(preview.zoomMode(), ZoomMode::PageWidth);
    const double widthZoom = preview.zoom();
    preview.resize(1200, 900);
    EXPECT_GT(preview.zoom(), widthZoom);
    preview.setZoomMode(ZoomMode::WholePage);
    EXPECT_LT(preview.zoom(), widthZoom * 1.5);
    // An explicit zoom switches the mode to Default and is held between 0.25 and 10: 100 gives 10,
    // 0.01 gives 0.25, and 1.5 is kept as it is.
    preview.setZoom(100);
    EXPECT_EQ(preview.zoomMode(), ZoomMode::Default);
    EXPECT_DOUBLE_EQ(preview.zoom(), 10.0);
    preview.setZoom(0.01);
    EXPECT_DOUBLE_EQ(preview.zoom(), 0.25);
    preview.setZoom(1.5);
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.5);
    preview.setPageNo(3);
    preview.setZoom(2.0);
    EXPECT_EQ(preview.pageNo(), 3); // the page stays when zooming
}

// Building the report again while a late page is shown: the preview follows
// the new pages as they come, from the first.
TEST_F(ReportPreviewTest, RebuildWhileOnALatePage)
{
    sample.report->findObjectAs<TextObject>(QStringLiteral("PageNo"))->text = QStringLiteral("[Page#]");
    ASSERT_TRUE(sample.report->prepare());
    preview.last();
    ASSERT_GT(preview.pageNo(), 2);
    // The second prepare() runs while the last page is shown; the preview returns to page 1 and
    // takes the new page count.
    ASSERT_TRUE(sample.report->prepare());
    EXPECT_EQ(preview.pageNo(), 1);
    EXPECT_EQ(preview.pageCount(), sample.report->prepared().pageCount());
}

// An object's hint is the tool tip over it.
TEST_F(ReportPreviewTest, HintsShowAsToolTips)
{
    sample.report->findObject(QStringLiteral("Heading"))->hint = U("عنوان گزارش");
    ASSERT_TRUE(sample.report->prepare());
    preview.setZoom(1.0);
    preview.first();
    QPoint over;
    // The viewport is scanned on a 4-pixel grid until the first point with a hint; over stays null
    // until then, so a null point afterwards means no hint was found on the first page at zoom 1.
    for (int y = 0; y < preview.viewport()->height() && over.isNull(); y += 4)
        for (int x = 0; x < preview.viewport()->width() && over.isNull(); x += 4)
            if (!preview.hintAt(QPoint(x, y)).isEmpty())
                over = QPoint(x, y);
    ASSERT_FALSE(over.isNull());
    EXPECT_EQ(preview.hintAt(over), U("عنوان گزارش"));
    // A ToolTip help event sent to the viewport at that point shows the hint through QToolTip; the
    // tip is hidden afterwards so that it does not carry into later tests.
    QHelpEvent help(QEvent::ToolTip, over, preview.viewport()->mapToGlobal(over));
    QApplication::sendEvent(preview.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), U("عنوان گزارش"));
    QToolTip::hideText();
}

TEST_F(ReportPreviewTest, FindFoldsPersianLettersAndCase)
{
    // Written with the Arabic yeh and kaf; the report uses the Persian ones.
    EXPECT_TRUE(preview.find(U("مشتري شماره 40"), true));
    EXPECT_EQ(preview.foundPage(), 2);
    // The rect is kept so that the same search, spelled with the Persian letters, can be checked
    // to land in the same place.
    const QRectF first = preview.foundRect();
    // findNext also moves the shown page to the page of the match.
    EXPECT_TRUE(preview.findNext()); // "مشتری شماره 400"
    EXPECT_EQ(preview.foundPage(), 12);
    EXPECT_EQ(preview.pageNo(), 12);
    // With true the search starts again from the beginning, so the Persian spelling finds the same
    // customer 40 that the Arabic spelling found.
    EXPECT_TRUE(preview.find(U("مشتری شماره 40"), true));
    EXPECT_EQ(preview.foundRect(), first);

    // From the current place: the first occurrence at or after page 12.
    preview.setPageNo(12);
    EXPECT_TRUE(preview.find(U("منطقه 2"), false));
    EXPECT_GE(preview.foundPage(), 12);
    // A query of blanks finds nothing, and after a failed find, findNext has nothing to continue
    // from.
    EXPECT_FALSE(preview.find(QStringLiteral("   "), true));
    EXPECT_FALSE(preview.find(QStringLiteral("nothing like this"), true));
    EXPECT_FALSE(preview.findNext());

    // Case folding: the heading, rebuilt in mixed case, is found on page 1 by the lower-case
    // query.
    sample.report->findObjectAs<TextObject>(QStringLiteral("Heading"))->text = QStringLiteral("Sales REPORT");
    ASSERT_TRUE(sample.report->prepare());
    EXPECT_TRUE(preview.find(QStringLiteral("sales report"), true));
    EXPECT_EQ(preview.foundPage(), 1);
    preview.setZoom(1.0);
    test::SaveScreenshot(&preview, QStringLiteral("report-preview-find"));
}

TEST_F(ReportPreviewTest, DoubleClickNamesTheItem)
{
    preview.setZoom(1.0);
    preview.first();
    QSignalSpy clicked(&preview, &ReportPreview::doubleClicked);
    // At zoom 1 on the first page, the point (400, 30) falls on an item; the double click emits
    // doubleClicked exactly once, with 1 as its first argument.
    QTest::mouseDClick(preview.viewport(), Qt::LeftButton, {}, QPoint(400, 30));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);
}

TEST_F(ReportPreviewTest, PrintGoesThroughTheDialogHookAndExportThroughAFilter)
{
    test::TempDir dir;
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    int asked = 0;
    // The hook is called in place of the print dialog: it points the printer at a PDF in the
    // temporary folder and returns true to go on.
    SetPrintDialogHook([&](QPrinter &printer) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    EXPECT_TRUE(preview.print());
    EXPECT_EQ(asked, 1);
    QPdfDocument document;
    ASSERT_EQ(document.load(printed), QPdfDocument::Error::None);
    EXPECT_EQ(document.pageCount(), preview.pageCount());
    document.close();

    // A hook that returns false, as a cancelled dialog would, makes print() return false.
    SetPrintDialogHook([&](QPrinter &) { return false; });
    EXPECT_FALSE(preview.print());

    PdfExportFilter pdf;
    pdf.fileName = dir.filePath(QStringLiteral("part.pdf"));
    // The filter exports only pages 5 to 8, so the file has four pages.
    pdf.pageRange = QStringLiteral("5-8");
    preview.exportTo(pdf);
    ASSERT_EQ(document.load(pdf.fileName), QPdfDocument::Error::None);
    EXPECT_EQ(document.pageCount(), 4);
    // The hook is cleared at the end so that it does not reach later tests.
    SetPrintDialogHook({});
}

TEST_F(ReportPreviewTest, CancelStopsABuildFromAProgressHandler)
{
    int seen = 0;
    // The handler uses the preview as its context and calls cancel() on the second progress
    // signal; prepare() then returns false, and no further signal arrives, so seen stays at 2.
    QObject::connect(sample.report.get(), &Report::progress, &preview, [&](ProgressKind, int) {
        if (++seen == 2)
            preview.cancel();
    });
    EXPECT_FALSE(sample.report->prepare());
    EXPECT_EQ(seen, 2);
}

TEST(ReportPreviewDialog, ShowsTheReport)
{
    InstallReportFontSubstitutions();
    SampleReport sample;
    ASSERT_TRUE(sample.report->prepare());
    ReportPreviewDialog dialog(sample.report.get());
    dialog.show();
    EXPECT_EQ(dialog.preview()->pageCount(), sample.report->prepared().pageCount());
    // Processing events lets the shown dialog lay itself out before the screenshot is taken.
    QCoreApplication::processEvents();
    test::SaveScreenshot(&dialog, QStringLiteral("report-preview-dialog"));
}

} // namespace
