#pragma once

// The demo's voucher and report packages in a plug-in folder, a real
// ztserver with the demo data, and the main window as a demo user sees it
// after login.

#include "DemoSession.h"
#include "DirectVoucher.h"
#include "FakePrompter.h"
#include "Screenshot.h"
#include "ServerFixture.h"
#include "ShellFixture.h"

#include "Database.h"
#include "MainU.h"
#include "core/dmMain.h"
#include "documents/ClientDataSources.h"
#include "documents/CustomDocAttachFrameU.h"
#include "documents/DocAttachViewerU.h"
#include "documents/DocContentFrameU.h"
#include "documents/DocFrameU.h"
#include "documents/DocManagers.h"
#include "documents/DocViewFrameU.h"
#include "documents/DocViewerAttachFrameU.h"
#include "documents/StampFrameU.h"
#include "report/PreparedReport.h"
#include "report/Report.h"
#include "reports/RepPreviewFrameU.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QStackedWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace harkel;
using harkel::server::Database;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A demo user after login, with the voucher and report packages.
struct Session : test::DemoSession {
    Session(quint16 port, const QString &settings, const QString &reps, const QString &user, int callTimeoutMs = 0)
        : DemoSession(port, settings, reps, user, QSize(1200, 800), callTimeoutMs)
    {
        Page()->NewDocPause = 0;
    }

    TPlugInAction *Action() const { return PlugInAction(QStringLiteral("DocVoucher")); }
    TfrmDocView *Page() const { return window->DocView(); }
    TfrmDoc *Form() const { return Page()->frmDoc(); }
    // A text or money field's edit of the package's form (the form's class
    // lives in the package: found by name, not by type).
    QLineEdit *Field(const char *name) const
    {
        return Form() ? Form()->findChild<QLineEdit *>(QString::fromLatin1(name)) : nullptr;
    }
    qint64 Current() const { return Page()->DocManager().GetCurrentDocSerialID(); }
    // Runs the voucher, then brings the documents forward as the test-plan
    // runner does.
    void RunVoucher()
    {
        Action()->trigger();
        bool allow = true;
        window->Ribbon1TabChange(0, 1, allow);
        EXPECT_TRUE(allow);
    }
    // Runs the balance report with the filter in the parameter bag, as a
    // test plan gives it; the text of its items once drilled down.
    QString RunBalance(const QString &filter)
    {
        RunWithFilter(QStringLiteral("RepBalance"), filter);
        TRepPreViewFrame *preview = window->ReportPreview();
        if (!preview->GetReport())
            return {};
        preview->sbtECDrillDownClick();
        QString text;
        for (const PreparedPage &page : preview->GetReport()->prepared().pages)
            for (const PreparedItem &item : page.items)
                text += item.text + u'\n';
        return text;
    }
    // The page's actions that are enabled, by their names.
    QStringList Enabled() const
    {
        QStringList on;
        const TfrmDocView *p = Page();
        for (QAction *a : {p->aTempSave, p->aSave, p->aPrint, p->aNew, p->aSearch, p->aExport, p->aImport, p->aDelete,
                           p->aRevoke, p->aClone, p->aAttach})
            if (a->isEnabled())
                on << a->objectName();
        return on;
    }
};

class VoucherServerTest : public test::PackagesFixture {
protected:
    VoucherServerTest() : PackagesFixture({"DocVoucher.ZTRep", "RepBalance.ZTRep"}) {}

    std::unique_ptr<Session> LogIn(const QString &user, int callTimeoutMs = 0)
    {
        return std::make_unique<Session>(server->port(), m_dir.filePath(QStringLiteral("fenwa.dat")), reps.path(), user,
                                         callTimeoutMs);
    }
    // A temporary voucher as the server holds it, read by another client's
    // data source (with a lock of that client's when Lock).
    static TDocData StoredVoucher(TClientDataSource &Source, qint64 SerialID, bool Lock = false)
    {
        TDocData doc;
        qint64 lock = -1;
        QString error;
        EXPECT_EQ(Source.GetDoc(SerialID, QStringLiteral("Voucher"), TDocCategory::dcTemp, TNavAction::naGoto, doc,
                                lock, error, Lock),
                  SerialID)
            << error.toStdString();
        return doc;
    }
    // Another client of the same server, logged in as the user, with no
    // window: what it saves needs no confirmation.
    std::unique_ptr<TdmMain> OtherClient(const QString &user)
    {
        auto other = test::SignedInModule(server->port(), m_dir.filePath(QStringLiteral("other.dat")), user);
        other->SetOnConfirm([](QObject *, TErrorLevel, const QString &, bool &Allow) { Allow = true; });
        return other;
    }

    // A copy of the last temporary voucher with its debit and credit (and its
    // journal's amounts) set to Amount, written straight into the server's
    // database; its id, the temporary category's last.
    qint64 StoreVoucherDirectly(qint64 Amount) { return test::StoreVoucherDirectly(dbPath(), Amount); }
};

} // namespace
