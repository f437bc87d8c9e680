// The document page with the fixture form against a real ztserver with the
// demo data: a voucher made, saved temporarily and for good through the
// page's actions; the id edit; a second client's read-only view and the
// locks after closing; a revoked voucher with its stamp. Screenshots of each
// category, the journal and log views, and the list with its filter.

#include "AdminServerFixture.h"
#include "FixtureDocForm.h"
#include "Screenshot.h"

#include "documents/ClientDataSources.h"
#include "documents/DocContentFrameU.h"
#include "documents/DocFilterU.h"
#include "documents/DocListU.h"
#include "documents/DocManagers.h"
#include "documents/DocViewFrameU.h"
#include "documents/FileImporters.h"
#include "documents/ImportWizardIntf.h"
#include "documents/StampFrameU.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::test::Str;

namespace {

// An import wizard that keeps what the page hands it and the progress it
// is told of.
class KeepingImportWizard : public IImportWizard {
public:
    // The page's setters are ignored here except for the current document id.
    void SetDataSource(TDataSource *) override {}
    void SetFormType(const QString &) override {}
    void SetDocCategory(TDocCategory) override {}
    void SetFieldsNameAndType(const QStringList &) override {}
    void SetFieldCaptions(const QHash<QString, QString> &) override {}
    // Records the id that the page passes in, which the import test then keeps locked while
    // releasing everything else.
    void SetCurrentZTDocID(qint64 Value) override { LockID = Value; }
    // Shows nothing and returns 0. The call count lets a test see whether the page got as far as
    // the wizard.
    int ShowModal() override
    {
        ++Shown;
        return 0;
    }
    // Each callback appends one line, so Progress records both the order of the calls and the
    // values passed.
    void StartNextImportStage(QObject *, qint32 Max) override { Progress << QStringLiteral("start %1").arg(Max); }
    void ProgressNextImportStage(QObject *, qint32 Position) override
    {
        Progress << QStringLiteral("at %1").arg(Position);
    }
    void FinishNextImportStage(QObject *) override { Progress << QStringLiteral("finish"); }
    void StartSaveReport(QObject *, qint32 Max) override { Progress << QStringLiteral("report %1").arg(Max); }
    void ProgressSaveReport(QObject *, qint32 Position) override
    {
        Progress << QStringLiteral("report at %1").arg(Position);
    }
    void FinishSaveReport(QObject *) override { Progress << QStringLiteral("report done"); }

    qint64 LockID = 0;
    int Shown = 0;
    QStringList Progress;
};

// One client's document page with every item granted and the fixture form.
struct Client {
    // Builds a page on its own data source over the given module. NewDocPause 0 and ExecModal
    // remove waits and modal loops, and every item is granted before the form is attached.
    explicit Client(TdmMain &module) : source(module)
    {
        page.NewDocPause = 0;
        // A dialog is never executed. OnModal, if a test set it, drives the dialog instead, and 0
        // is the result the page gets.
        page.ExecModal = [this](QDialog &dialog) {
            if (OnModal)
                OnModal(dialog);
            return 0;
        };
        page.resize(1000, 640);
        page.SetDataSource(&source);
        page.SetDocAttachSupported(true);
        for (const QString &item : DocViewItem::GrantedItems())
            page.SetItemPermission(item, true);
        page.SetfrmDoc(&form);
    }
    // The current serial id from the page's document manager. On a fresh page it is 0, as the
    // first test asserts.
    qint64 Current() const { return page.DocManager().GetCurrentDocSerialID(); }

    // Members are destroyed in reverse order, so the page goes before the form and data source it
    // was given.
    TClientDataSource source;
    test::TFixtureDocForm form;
    TfrmDocView page;
    std::function<void(QDialog &)> OnModal;
};

class DocViewServerTest : public test::AdminServerFixture {
protected:
    void SetUp() override
    {
        AdminServerFixture::SetUp();
        // The client is built on the fixture's dm after the base setup. Tests that need a second
        // user build another Client on other.
        client = std::make_unique<Client>(*dm);
        client->page.show();
    }
    void TearDown() override
    {
        // The client is released before the fixture tears down, so the page closes while the
        // module it uses still exists.
        client.reset();
        AdminServerFixture::TearDown();
    }
    void Shot(const char *name)
    {
        // Runs pending layout and paint events first so the capture shows the current state. An
        // empty returned path means the screenshot failed.
        QCoreApplication::processEvents();
        EXPECT_FALSE(test::SaveScreenshot(&client->page, QString::fromLatin1(name)).isEmpty());
    }

    std::unique_ptr<Client> client;
};

TEST_F(DocViewServerTest, AVoucherThroughThePagesActions)
{
    TfrmDocView &page = client->page;
    test::TFixtureDocForm &form = client->form;
    // A fresh page opens on the New tab with current id 0.
    ASSERT_EQ(client->Current(), 0);
    form.DocNo->setText(QStringLiteral("701"));
    form.DocDate->setText(QStringLiteral("1403/06/01"));
    form.Description->setText(QStringLiteral("سند از صفحه"));
    form.AccountNo->setText(QStringLiteral("1101"));
    form.CreditAccountNo->setText(QStringLiteral("4101"));
    form.Debit->setText(QStringLiteral("1200"));
    form.Credit->setText(QStringLiteral("1200"));
    Shot("doc_page_new");
    // Temp-saving with no prompt clears the form for the next new voucher. The saved voucher then
    // shows on the Temp tab.
    page.aTempSave->trigger();
    // Empty Calls means the save raised no question or error. On failure, the messages are
    // printed.
    EXPECT_TRUE(prompter.Calls().empty()) << Str(prompter.Messages().join(u'\n'));
    EXPECT_TRUE(form.Description->text().isEmpty());

    // Index 1 is the Temp category, and its current document is the voucher just saved.
    ASSERT_TRUE(page.SelectCategory(1));
    const qint64 saved = client->Current();
    EXPECT_EQ(form.Description->text(), QStringLiteral("سند از صفحه"));
    EXPECT_EQ(page.edtDocID_Temp->text(), QString::number(saved));
    Shot("doc_page_temp");

    // An id without a document: the server's text, and the edit shows the
    // current id again.
    page.edtDocID_Temp->setText(QStringLiteral("987654321012"));
    // Answers the not-found message that the unknown id raises.
    prompter.Answer(mrOk);
    page.aSetID->trigger();
    EXPECT_EQ(prompter.Messages().last(), DocManagerText::NotFound);
    EXPECT_EQ(page.edtDocID_Temp->text(), QString::number(saved));
    EXPECT_EQ(client->Current(), saved);

    // Edited, then left: the three-line question; No keeps it.
    form.Description->setText(QStringLiteral("سند از صفحه، ویرایش"));
    // No to the changed question keeps the edit and stays on the same document.
    prompter.Answer(mrNo);
    page.aFirst->trigger();
    EXPECT_EQ(prompter.Messages().last(), DocViewText::ChangedQuestion);
    EXPECT_EQ(client->Current(), saved);

    // Saved for good: it moves to the archive with its journal.
    prompter.AnswerNotShowAgain(mrYes, false);
    page.aSave->trigger();
    EXPECT_EQ(prompter.Messages().last(), DocViewText::SaveQuestion);
    ASSERT_TRUE(page.SelectCategory(2));
    const qint64 archived = client->Current();
    EXPECT_EQ(form.Description->text(), QStringLiteral("سند از صفحه، ویرایش"));
    EXPECT_EQ(page.edtDocID_Archive->text(), QString::number(archived));
    // In the archive, Revoke is on and AttachChange is off, as the rules test expects for Archive.
    EXPECT_TRUE(page.aRevoke->isEnabled());
    EXPECT_FALSE(page.IsItemEnabled(DocViewItem::AttachChange));
    Shot("doc_page_archive");
    // Content tab 1 is the journal and tab 2 the log. The voucher's debit and credit lines give at
    // least two journal rows.
    page.tsetContent->setCurrentIndex(1);
    EXPECT_EQ(page.frmDocContent->ActiveViewIndex(), 1);
    EXPECT_GE(page.frmDocContent->sgJournal->rowCount(), 2);
    Shot("doc_page_journal");
    page.tsetContent->setCurrentIndex(2);
    Shot("doc_page_log");
    page.tsetContent->setCurrentIndex(0);

    // The list of the archive with a filter on the description.
    client->OnModal = [&](QDialog &dialog) {
        auto *list = qobject_cast<TDocListF *>(&dialog);
        ASSERT_NE(list, nullptr);
        list->resize(700, 420);
        list->show();
        list->DocFilter()->CreateFilter4(&form);
        auto *copy = qobject_cast<test::TFixtureDocForm *>(list->DocFilter()->frmDoc());
        ASSERT_NE(copy, nullptr);
        copy->Description->setText(QStringLiteral("%از صفحه%"));
        list->sbFiltered->setChecked(true);
        list->RefreshList(client->Current());
        QCoreApplication::processEvents();
        EXPECT_EQ(list->stgDocList->rowCount(), 1);
        EXPECT_EQ(list->CurrentSerialID(), archived);
        EXPECT_FALSE(test::SaveScreenshot(list, QStringLiteral("doc_page_list_filtered")).isEmpty());
        // The dialog is hidden here because it was shown by hand and never executed.
        list->hide();
    };
    page.aSearch->trigger();
}

TEST_F(DocViewServerTest, ASecondClientSeesTheHeldVoucherReadOnlyUntilThePageCloses)
{
    // Opening the Temp voucher makes the first client hold it.
    ASSERT_TRUE(client->page.SelectCategory(1));
    const qint64 held = client->Current();
    // The second client works through the fixture's other module, so it counts as a different
    // user.
    Client second(*other);
    second.page.show();
    ASSERT_TRUE(second.page.SelectCategory(1));
    ASSERT_EQ(second.Current(), held);
    EXPECT_EQ(second.page.frmDocContent->DocState(), TDocState::dsReadOnly);
    EXPECT_FALSE(second.page.lblState_Temp->isHidden());
    EXPECT_EQ(second.page.lblState_Temp->text(), DocViewText::StateReadOnly);
    for (QAction *off : {second.page.aTempSave, second.page.aSave, second.page.aDelete})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_TRUE(second.page.aPrint->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::SaveScreenshot(&second.page, QStringLiteral("doc_page_read_only")).isEmpty());

    // The first client's page closes: no lock of its user remains.
    client->page.Close();
    // Prior then Next returns to the same voucher and reloads it, now without the first client's
    // lock.
    second.page.aPrior->trigger();
    second.page.aNext->trigger();
    ASSERT_EQ(second.Current(), held);
    EXPECT_EQ(second.page.frmDocContent->DocState(), TDocState::dsNormal);
    EXPECT_TRUE(second.page.lblState_Temp->isHidden());
    EXPECT_TRUE(second.page.aTempSave->isEnabled());
}

TEST_F(DocViewServerTest, ARevokedVoucherShowsItsStampAndOnlyTheReadingActions)
{
    TfrmDocView &page = client->page;
    ASSERT_TRUE(page.SelectCategory(2));
    const qint64 revoked = client->Current();
    // No to the revoke question leaves the voucher normal. Yes then revokes it, so the same
    // question is asked twice.
    prompter.Answer(mrNo);
    page.aRevoke->trigger();
    EXPECT_EQ(page.frmDocContent->DocState(), TDocState::dsNormal);
    prompter.Answer(mrYes);
    page.aRevoke->trigger();
    EXPECT_EQ(prompter.Messages(), (QStringList{DocViewText::RevokeQuestion, DocViewText::RevokeQuestion}));
    EXPECT_EQ(client->Current(), revoked);
    EXPECT_EQ(page.frmDocContent->DocState(), TDocState::dsRevoked);
    EXPECT_FALSE(page.lblState_Archive->isHidden());
    EXPECT_FALSE(page.frmDocContent->RevokedStamp->isHidden());
    for (QAction *off : {page.aRevoke, page.aSave, page.aDelete})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    for (QAction *on : {page.aClone, page.aPrint, page.aExport, page.aAttach, page.aPrior})
        EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
    Shot("doc_page_revoked");
}

TEST_F(DocViewServerTest, AnImportKeepsTheLockOfThePagesDocument)
{
    TfrmDocView &page = client->page;
    ASSERT_TRUE(page.SelectCategory(1));
    const qint64 held = client->Current();
    KeepingImportWizard wizard;
    page.SetImportWizardF(&wizard);
    // The importer of the page's data source reports its progress to the
    // wizard.
    IFileImporter *importer = client->source.FileImporter();
    ASSERT_NE(importer, nullptr);
    importer->OnStartNextImportStage()(nullptr, 3);
    importer->OnProgressNextImportStage()(nullptr, 1);
    importer->OnFinishNextImportStage()(nullptr);
    importer->OnStartSaveReport()(nullptr, 2);
    importer->OnProgressSaveReport()(nullptr, 2);
    importer->OnFinishSaveReport()(nullptr);
    EXPECT_EQ(wizard.Progress,
              (QStringList{QStringLiteral("start 3"), QStringLiteral("at 1"), QStringLiteral("finish"),
                           QStringLiteral("report 2"), QStringLiteral("report at 2"), QStringLiteral("report done")}));

    // The import gives no prompt and passes the page's current id to the wizard.
    page.aImport->trigger();
    EXPECT_TRUE(prompter.Calls().empty()) << Str(prompter.Messages().join(u'\n'));
    ASSERT_GT(wizard.LockID, 0);
    // The import lets go of every lock of the user but that one: the page's
    // document stays locked for him.
    dm->UnLockDocAll(wizard.LockID);
    Client second(*other);
    ASSERT_TRUE(second.page.SelectCategory(1));
    ASSERT_EQ(second.Current(), held);
    EXPECT_EQ(second.page.frmDocContent->DocState(), TDocState::dsReadOnly);

    // Removing the wizard clears the importer's callbacks, so the start callback is empty.
    page.SetImportWizardF(nullptr);
    EXPECT_FALSE(importer->OnStartNextImportStage());
}

// An import may overwrite the page's own document and the page reloads it
// afterwards: a changed document is asked about first, and No opens nothing.
TEST_F(DocViewServerTest, AnImportOfAChangedDocumentAsksFirst)
{
    TfrmDocView &page = client->page;
    ASSERT_TRUE(page.SelectCategory(1));
    KeepingImportWizard wizard;
    page.SetImportWizardF(&wizard);
    const QString stored = client->form.Description->text();
    // Appending text makes the form count as changed against the stored voucher.
    client->form.Description->setText(stored + QStringLiteral(" ویرایش"));

    prompter.Answer(mrNo);
    page.aImport->trigger();
    ASSERT_FALSE(prompter.Messages().isEmpty());
    EXPECT_EQ(prompter.Messages().last(), DocViewText::ChangedQuestion);
    // Shown stays 0 because No stops the import before the wizard, and the edit stays in the form.
    EXPECT_EQ(wizard.Shown, 0);
    EXPECT_EQ(client->form.Description->text(), stored + QStringLiteral(" ویرایش"));

    prompter.Answer(mrYes);
    page.aImport->trigger();
    EXPECT_EQ(wizard.Shown, 1);
    // Removes the wizard so the page holds no pointer to this local object after the test.
    page.SetImportWizardF(nullptr);
}

} // namespace
