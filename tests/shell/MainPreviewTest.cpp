// The reports page of the main window: the preview frame with the mail
// settings of the client settings, leaving the reports tab, the wheel, and
// the preview letting go of its report before a package is unloaded.

#include "ShellFixture.h"
#include "reports/RepPreviewFrameU.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A report of a few tall pages.
struct TallReport {
    TallReport()
    {
        ReportPage &page = report.addPage(QStringLiteral("P"));
        Band &title = page.addBand(BandType::ReportTitle, QStringLiteral("T"), 10);
        title.add<TextObject>(QStringLiteral("Text"), QRectF(0, 0, 100, 10))->text = U("گزارش");
        Band &summary = page.addBand(BandType::ReportSummary, QStringLiteral("S"), 10);
        summary.startNewPage = true;
        summary.add<TextObject>(QStringLiteral("End"), QRectF(0, 0, 100, 10))->text = U("پایان");
        report.prepare();
    }
    Report report;
};

class MainPreviewTest : public test::ShellFixture {};

TEST_F(MainPreviewTest, MailSettingsGoToThePreviewAfterLogin)
{
    TClientSetting &s = *dm->ClientSettings;
    s.SetEmailHost(QStringLiteral("smtp.example.org"));
    s.SetEmailPort(587);
    s.SetEmailUserName(QStringLiteral("user"));
    s.SetEmailPassword(QStringLiteral("secret"));
    s.SetEmailFromAddr(QStringLiteral("reports@example.org"));
    s.SetEmailFromName(U("واحد گزارش"));
    s.SetEmailEncryptionOfConnection(QStringLiteral("StartTLS"));
    s.EmailSignature() = QStringList{U("با احترام"), U("واحد مالی")};
    s.SetEmailTimeOut(5);
    TfrmMain &w = LoggedInWindow();
    TRepPreViewFrame *frame = w.ReportPreview();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->objectName(), QStringLiteral("RepPreViewFrame1"));
    EXPECT_EQ(w.PageControl()->currentWidget()->findChild<TRepPreViewFrame *>(), frame);

    QString host, user, password, from, fromName, signature, charset;
    int port = 0, timeout = 0;
    TEncryptionOfConnection encryption = TEncryptionOfConnection::TryTLS;
    frame->ExportManager()->GetEmailServerParam(host, port, user, password, from, fromName, encryption, signature,
                                                timeout, charset);
    EXPECT_EQ(QStringList({host, QString::number(port), user, password, from, fromName}),
              QStringList({QStringLiteral("smtp.example.org"), QStringLiteral("587"), QStringLiteral("user"),
                           QStringLiteral("secret"), QStringLiteral("reports@example.org"), U("واحد گزارش")}));
    EXPECT_EQ(encryption, TEncryptionOfConnection::StartTLS);
    EXPECT_EQ(signature, U("با احترام\nواحد مالی"));
    EXPECT_EQ(timeout, 20000);
    EXPECT_EQ(charset, QStringLiteral("UTF-8"));
}

// Leaving the reports tab hides the find dialog and the preview; back on
// it, the tool bar stands where it stood, at the bottom of the page.
TEST_F(MainPreviewTest, LeavingTheReportsTabHidesFindAndPreview)
{
    GrantAllTools();
    TfrmMain &w = LoggedInWindow();
    w.resize(1600, 1000);
    TRepPreViewFrame *frame = w.ReportPreview();
    auto settle = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); };
    settle();
    const QRect bar = frame->sbtECDrillDown->geometry();
    EXPECT_GE(bar.bottom(), frame->height() - 40);
    frame->sbtSearchClick();
    ASSERT_TRUE(frame->SearchDialog()->isVisible());
    w.Ribbon()->SelectTab(2);
    EXPECT_NE(w.PageControl()->currentWidget(), frame->parentWidget());
    EXPECT_FALSE(frame->SearchDialog()->isVisible());
    EXPECT_TRUE(frame->Preview()->isHidden());
    w.Ribbon()->SelectTab(1);
    settle();
    EXPECT_EQ(w.PageControl()->currentWidget(), frame->parentWidget());
    EXPECT_EQ(frame->sbtECDrillDown->geometry(), bar);
}

TEST_F(MainPreviewTest, TheWheelScrollsThePreviewWhileReportsAreInFront)
{
    TfrmMain &w = LoggedInWindow();
    TallReport tall;
    TRepPreViewFrame *frame = w.ReportPreview();
    frame->SetReport(&tall.report);
    frame->SetZoomMode(ZoomMode::Default);
    QScrollBar *bar = frame->Preview()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int before = bar->value();
    QWheelEvent wheel(QPointF(10, 10), w.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w, &wheel);
    EXPECT_GT(bar->value(), before);
}

// Before a package is unloaded the preview lets go of the report it gave.
TEST_F(MainPreviewTest, ThePreviewDropsItsReportBeforeAPackageGoes)
{
    TfrmMain &w = MakeWindow();
    auto tall = std::make_unique<TallReport>();
    w.ReportPreview()->SetReport(&tall->report);
    ASSERT_TRUE(PluginManager->LoadAPlugIn(test::FixturePackage(HARKEL_TEST_PACKAGES, "good")));
    PluginManager->UnLoad();
    EXPECT_EQ(w.ReportPreview()->GetReport(), nullptr);
    tall.reset(); // freed as the package would free it: nothing refers to it
    w.ReportPreview()->RefreshZoom();
}

} // namespace
