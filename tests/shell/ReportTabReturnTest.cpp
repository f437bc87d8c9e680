// The balance report in the main window against a real ztserver: after a
// visit to the tools tab the reports tab shows the report as it was left.

#include "DemoSession.h"
#include "ServerFixture.h"

#include "Database.h"
#include "MainU.h"
#include "report/PreparedReport.h"
#include "reports/RepPreviewFrameU.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace harkel;
using harkel::server::Database;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class ReportTabReturnTest : public test::PackagesFixture {
protected:
    ReportTabReturnTest() : PackagesFixture({"RepBalance.ZTRep"}) {}
};

// What the window shows where the preview's viewport stands, as the user
// sees it: a hidden preview leaves the page behind it there.
QImage ShownPreview(TfrmMain &window, const ReportPreview &preview)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QWidget *viewport = preview.viewport();
    return window.grab(QRect(viewport->mapTo(&window, QPoint(0, 0)), viewport->size())).toImage();
}

// The share of pixels of an image that are not the page's white.
double Ink(const QImage &image)
{
    qint64 dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200)
                ++dark;
    return image.isNull() ? 0 : double(dark) / (double(image.width()) * image.height());
}

// Run the report, zoom in, visit the tools and come back: the preview shows
// the same page at the same zoom, drawn as before, with its page count, and
// Next goes on to the second page.
TEST_F(ReportTabReturnTest, TheReportIsShownAsItWasLeftAfterAVisitToTheTools)
{
    test::DemoSession session(server->port(), m_dir.filePath(QStringLiteral("fenwa.dat")), reps.path(),
                              Database::adminUserName(), QSize(1400, 900));
    TfrmMain &window = *session.window;
    session.RunWithFilter(QStringLiteral("RepBalance"),
                          U("FromDate=1403/01/01\nToDate=1403/01/31\nDescription=سند نمونه"));
    ASSERT_TRUE(session.prompter.Calls().empty()) << session.prompter.Messages().join(u'\n').toStdString();
    TRepPreViewFrame *frame = window.ReportPreview();
    ReportPreview *preview = frame->Preview();
    ASSERT_NE(frame->GetReport(), nullptr);
    ASSERT_EQ(frame->GetReport()->prepared().pageCount(), 2);
    frame->sbtZoomIn->click();
    const double zoom = preview->zoom();
    const QImage before = ShownPreview(window, *preview);
    ASSERT_GT(Ink(before), 0.001); // the page's text is drawn
    ASSERT_EQ(frame->edPageNo->text(), QStringLiteral("1"));
    ASSERT_EQ(frame->lblTotalPages->text(), U("از 2"));

    ASSERT_TRUE(window.Ribbon()->SelectTab(2));
    ASSERT_NE(window.PageControl()->currentWidget(), frame->parentWidget());
    EXPECT_TRUE(preview->isHidden());
    ASSERT_TRUE(window.Ribbon()->SelectTab(1));
    ASSERT_EQ(window.PageControl()->currentWidget(), frame->parentWidget());

    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->report(), frame->GetReport());
    EXPECT_EQ(preview->zoom(), zoom);
    EXPECT_EQ(preview->zoomMode(), ZoomMode::Default);
    EXPECT_EQ(preview->pageNo(), 1);
    EXPECT_EQ(frame->edPageNo->text(), QStringLiteral("1"));
    EXPECT_EQ(frame->lblTotalPages->text(), U("از 2"));
    EXPECT_EQ(ShownPreview(window, *preview), before);

    frame->sbtNext->click();
    EXPECT_EQ(preview->pageNo(), 2);
    EXPECT_EQ(frame->edPageNo->text(), QStringLiteral("2"));
    const QImage second = ShownPreview(window, *preview);
    EXPECT_GT(Ink(second), 0.001);
    EXPECT_NE(second, before);
}

} // namespace
