// The main window hands a report plug-in what it needs before the plug-in
// runs, in order, every run; a failure status stops the run; a plug-in that
// answers no interface runs without a hand-over; and whatever the window
// took from a package is let go before the package is unloaded.

#include "ShellFixture.h"
#include "reports/RepPreviewFrameU.h"

#include <QBuffer>
#include <QImage>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class ReportHandOverTest : public test::ShellFixture {
protected:
    ReportHandOverTest()
    {
        Owner()->setProperty("recorder.calls", QVariant());
        Owner()->setProperty("recorder.fail", QVariant());
        AddPackage(test::FixturePackage(HARKEL_SHELL_PACKAGES, "reprecorder"));
        AddPackage(test::FixturePackage(HARKEL_SHELL_PACKAGES, "repplain"));
        for (const char *name : {"RepRecorder", "RepPlain"}) {
            Grant(QString::fromLatin1(name), 2);
            Grant(QString::fromLatin1(name), 2, QStringLiteral("Print"));
            Grant(QString::fromLatin1(name), 2, QStringLiteral("PDF"));
            Grant(QString::fromLatin1(name), 1, QStringLiteral("XLSX")); // shown, not usable
        }
        TClientSetting &s = *dm->ClientSettings;
        s.SetOrganizationTitle(U("شرکت آزمایشی"));
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        logo.save(&png, "PNG");
        s.SetOrganizationLogo(png.data());
        server->methods[QStringLiteral("GetReportSQL")] = [this](const rpc::RpcJson &params) {
            sqlParams = params;
            return test::Reply(nullptr, rpc::RpcJson::array({"SELECT 1\r\nFROM x", ""}));
        };
    }
    ~ReportHandOverTest() override
    {
        Owner()->setProperty("recorder.calls", QVariant());
        Owner()->setProperty("recorder.fail", QVariant());
    }

    static QObject *Owner() { return PluginManager->ApplicationOwner(); }
    static QStringList Calls() { return Owner()->property("recorder.calls").toStringList(); }

    void Run(const char *plugInName)
    {
        for (QAction *a : window->findChildren<QAction *>()) {
            if (auto *p = qobject_cast<TPlugInAction *>(a); p && p->PlugInName == QLatin1String(plugInName)) {
                p->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no action of " << plugInName;
    }

    // What one run of the recorder records, hand-over and Exec.
    static QStringList OneRun()
    {
        return {QStringLiteral("BeginSetup(0)"),
                QStringLiteral("SetFilterDataSet(cdsRepFilter)"),
                QStringLiteral("SetReportDataSet(cdsRep)"),
                QStringLiteral("GetReport"),
                QStringLiteral("GetPlainExportDataSet"),
                U("SetOrganizationTitle(شرکت آزمایشی)"),
                QStringLiteral("GetLogoPicture"),
                QStringLiteral("SetReportCode(Recorder)"),
                QStringLiteral("SetCodingProvider"),
                QStringLiteral("SetEnableButtonsCallback"),
                QStringLiteral("SetReportSQLCallback"),
                QStringLiteral("Exec(preview shown, logo 40x20)"),
                QStringLiteral("Coding(3 codes)"),
                QStringLiteral("SQL(SELECT 1/FROM x|)"),
                QStringLiteral("Enable(1)")};
    }

    rpc::RpcJson sqlParams;
};

TEST_F(ReportHandOverTest, AReportPlugInGetsTheHandOverInOrderBeforeItRuns)
{
    TfrmMain &w = LoggedInWindow();
    TRepPreViewFrame *preview = w.ReportPreview();
    preview->Preview()->hide(); // as when the reports tab was left
    Run("RepRecorder");

    EXPECT_EQ(Calls(), OneRun());
    EXPECT_TRUE(prompter.Calls().empty()) << prompter.Messages().join(u'\n').toStdString();
    // The report and the plain-export dataset went to the preview; its
    // buttons follow the plug-in's items once the report is prepared.
    ASSERT_NE(preview->GetReport(), nullptr);
    EXPECT_EQ(preview->GetReport()->objectName(), QStringLiteral("RecorderReport"));
    EXPECT_EQ(preview->Dataset4PlainExport(), &dm->cdsRep);
    EXPECT_FALSE(preview->Preview()->isHidden());
    EXPECT_TRUE(preview->sbtPrint->isEnabled());
    EXPECT_TRUE(preview->sbtPDF->isEnabled());
    EXPECT_FALSE(preview->sbtXLSX->isEnabled());
    EXPECT_FALSE(preview->sbtSearch->isEnabled());
    // The report-SQL callback sends the filter lines as one text.
    ASSERT_TRUE(sqlParams.is_array() && sqlParams.size() >= 2);
    EXPECT_EQ(sqlParams[0], "Recorder");
    EXPECT_EQ(sqlParams[1], "FromDate=1403/01/01\r\nAccountNo=1101");
}

TEST_F(ReportHandOverTest, ASecondRunGetsTheWholeHandOverAgain)
{
    LoggedInWindow();
    Run("RepRecorder");
    Run("RepRecorder");
    EXPECT_EQ(Calls(), OneRun() + OneRun());
}

// A failure status stops the hand-over where it happens; the error is shown
// and the plug-in does not run.
TEST_F(ReportHandOverTest, AFailureStatusStopsTheRun)
{
    for (const char *operation : {"SetCodingProvider", "SetEnableButtonsCallback"}) {
        SCOPED_TRACE(operation);
        Owner()->setProperty("recorder.calls", QVariant());
        Owner()->setProperty("recorder.fail", QString::fromLatin1(operation));
        test::FakePrompter local;
        ScopedPrompter scopedLocal(local);
        LoggedInWindow();
        Run("RepRecorder");
        const QStringList calls = Calls();
        ASSERT_FALSE(calls.isEmpty());
        EXPECT_EQ(calls.last(), QString::fromLatin1(operation));
        EXPECT_FALSE(calls.join(u' ').contains(QLatin1String("Exec")));
        EXPECT_EQ(local.Messages(), QStringList(U("افزونه «RepRecorder» عملیات %1 را نپذیرفت.\r\nrefused on request")
                                                    .arg(QString::fromLatin1(operation))));
        EXPECT_FALSE(window->Plug()->IsRunning());
        window.reset();
        PluginManager->UnLoad();
    }
}

TEST_F(ReportHandOverTest, APlugInWithoutAnInterfaceRunsWithoutHandOver)
{
    TfrmMain &w = LoggedInWindow();
    Run("RepPlain");
    EXPECT_EQ(Calls(), QStringList(QStringLiteral("Exec")));
    EXPECT_EQ(w.ReportPreview()->GetReport(), nullptr);
    EXPECT_FALSE(w.ReportPreview()->GetItemPermission(QStringLiteral("Print")));
}

// What the program's callbacks meet stays on the program's side: a server
// call that raises comes to the plug-in as the error text, the SQL list
// emptied, and the plug-in runs on.
TEST_F(ReportHandOverTest, TheCallbacksCatchWhatTheyMeet)
{
    server->methods.erase(QStringLiteral("GetReportSQL"));
    LoggedInWindow();
    Run("RepRecorder");
    const QStringList calls = Calls();
    EXPECT_TRUE(calls.contains(QStringLiteral("SQL(|boom in GetReportSQL)"))) << calls.join(u'\n').toStdString();
    EXPECT_EQ(calls.last(), QStringLiteral("Enable(1)"));
    EXPECT_TRUE(prompter.Calls().empty()) << prompter.Messages().join(u'\n').toStdString();
}

// Run, run again, run another package, close: the preview lets go of the
// report before its package goes, so nothing of an unloaded package is
// touched (the sanitizer would stop the test).
TEST_F(ReportHandOverTest, NothingOfAPackageIsUsedAfterItIsUnloaded)
{
    TfrmMain &w = LoggedInWindow();
    TRepPreViewFrame *preview = w.ReportPreview();
    Run("RepRecorder");
    Run("RepRecorder");
    ASSERT_NE(preview->GetReport(), nullptr);
    Run("RepPlain");
    EXPECT_EQ(preview->GetReport(), nullptr);
    EXPECT_EQ(preview->Dataset4PlainExport(), nullptr);
    preview->RefreshZoom();
    preview->EnableButtons();
    Run("RepRecorder");
    ASSERT_NE(preview->GetReport(), nullptr);
    EXPECT_TRUE(w.close());
    EXPECT_EQ(PluginManager->FileName(), QString());
    EXPECT_EQ(preview->GetReport(), nullptr);
    preview->RefreshZoom();
    preview->EnableButtons();
    preview->sbtECDrillDownClick();
}

} // namespace
