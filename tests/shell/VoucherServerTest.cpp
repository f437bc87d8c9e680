// Vouchers end to end: the demo's voucher package "DocVoucher" in the
// plug-in folder, a real ztserver with the demo data, and the main window as
// each demo user sees it after login. The voucher runs from the
// reports tab into the document page, which the tests bring forward as the
// test-plan runner will; each user works on vouchers as the seed grants him.

#include "VoucherSession.h"

#include "SideDb.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST_F(VoucherServerTest, EachDemoUserGetsTheVoucherAsGranted)
{
    struct Case {
        QString user;
        bool runs;
        QStringList granted; // of the fourteen items
    };
    const Case cases[] = {
        {U("حسابدار"),
         true,
         {QStringLiteral("NewDoc"), QStringLiteral("TempSave"), QStringLiteral("Save"), QStringLiteral("Print"),
          QStringLiteral("Search"), QStringLiteral("Attach")}},
        {U("سرپرست"),
         true,
         {QStringLiteral("NewDoc"), QStringLiteral("TempSave"), QStringLiteral("Save"), QStringLiteral("Print"),
          QStringLiteral("Search"), QStringLiteral("Delete"), QStringLiteral("Revoke"), QStringLiteral("Attach")}},
        {Database::adminUserName(), true, DocViewItem::GrantedItems()},
        {U("بازرس"), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        auto session = LogIn(c.user);
        TPlugInAction *action = session->Action();
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), U("سند حسابداری"));
        EXPECT_EQ(action->isEnabled(), c.runs);
        if (!c.runs)
            continue;
        session->RunVoucher();
        ASSERT_NE(session->Form(), nullptr);
        QStringList granted;
        for (const QString &item : DocViewItem::GrantedItems())
            if (session->Page()->GetItemPermission(item))
                granted << item;
        EXPECT_EQ(granted, c.granted);
        EXPECT_TRUE(session->prompter.Calls().empty()) << session->prompter.Messages().join(u'\n').toStdString();
    }
}

TEST_F(VoucherServerTest, TheAccountantMakesAVoucherAndSavesItForGood)
{
    auto session = LogIn(U("حسابدار"));
    session->RunVoucher();
    TfrmDocView *page = session->Page();
    TfrmDoc *form = session->Form();
    ASSERT_NE(form, nullptr);
    const auto field = [&](const char *name) { return session->Field(name); };
    EXPECT_EQ(session->Enabled(),
              (QStringList{QStringLiteral("aTempSave"), QStringLiteral("aSave"), QStringLiteral("aPrint"),
                           QStringLiteral("aNew"), QStringLiteral("aSearch"), QStringLiteral("aAttach")}));
    // A new voucher on the accounts of the archive's last one.
    ASSERT_TRUE(page->SelectCategory(2));
    TDocFields fields;
    form->Save(fields);
    ASSERT_TRUE(page->SelectCategory(0));
    fields.AddOrSetValue(QStringLiteral("DocNo"), Variant(QStringLiteral("801")));
    fields.AddOrSetValue(QStringLiteral("Description"), Variant(U("سند حسابدار")));
    form->Load(fields);
    ASSERT_NE(field("Debit"), nullptr);
    page->aTempSave->trigger();
    ASSERT_TRUE(session->prompter.Calls().empty()) << session->prompter.Messages().join(u'\n').toStdString();

    ASSERT_TRUE(page->SelectCategory(1));
    const qint64 saved = session->Current();
    EXPECT_EQ(field("Description")->text(), U("سند حسابدار"));
    // Delete and attachment changes stay off for him.
    EXPECT_FALSE(page->aDelete->isEnabled());
    EXPECT_FALSE(page->IsItemEnabled(DocViewItem::AttachChange));
    EXPECT_TRUE(page->aAttach->isEnabled());

    // Edited, then left: the three-line question, and No keeps it.
    field("Description")->setText(U("سند حسابدار، ویرایش"));
    session->prompter.Answer(mrNo);
    page->aPrior->trigger();
    EXPECT_EQ(session->prompter.Messages().last(), DocViewText::ChangedQuestion);
    EXPECT_EQ(session->Current(), saved);

    session->prompter.AnswerNotShowAgain(mrYes, true);
    page->aSave->trigger();
    ASSERT_TRUE(page->SelectCategory(2));
    EXPECT_EQ(field("Description")->text(), U("سند حسابدار، ویرایش"));
    EXPECT_FALSE(page->aRevoke->isEnabled());
    EXPECT_FALSE(page->aClone->isEnabled());
    page->tsetContent->setCurrentIndex(1);
    const QTableWidget *journal = page->frmDocContent->sgJournal;
    ASSERT_GE(journal->rowCount(), 2);
    EXPECT_FALSE(test::SaveScreenshot(session->window.get(), QStringLiteral("voucher_journal_main_window")).isEmpty());
    EXPECT_EQ(session->prompter.Calls().size(), 2u) << session->prompter.Messages().join(u'\n').toStdString();

    // The demo report lists the voucher's lines; the page let go of the
    // voucher's form for it.
    const QString report = session->RunBalance(U("FromDate=1300/01/01\nToDate=1499/12/29\nDescription=سند حسابدار"));
    EXPECT_TRUE(report.contains(U("سند حسابدار، ویرایش"))) << report.left(600).toStdString();
    EXPECT_EQ(page->frmDoc(), nullptr);
}

// "ذخیره" on a new voucher whose reply is lost says that the outcome is
// unknown and that saving again is safe, and keeps the form; pressed again,
// the voucher is stored once and shown from the archive.
TEST_F(VoucherServerTest, ASaveWhoseReplyWasLostIsStoredOnceWhenPressedAgain)
{
    auto session = LogIn(U("حسابدار"), 1000);
    session->RunVoucher();
    TfrmDocView *page = session->Page();
    TfrmDoc *form = session->Form();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(page->SelectCategory(2));
    TDocFields fields;
    form->Save(fields);
    ASSERT_TRUE(page->SelectCategory(0));
    fields.AddOrSetValue(QStringLiteral("DocNo"), Variant(QStringLiteral("6006")));
    fields.AddOrSetValue(QStringLiteral("Description"), Variant(U("پاسخ گم شده")));
    form->Load(fields);
    const auto stored = [this] {
        return test::SideDb(dbPath()).count(
            QStringLiteral("SELECT count(*) FROM documents WHERE description = '%1'").arg(U("پاسخ گم شده")));
    };

    auto admin = signIn(Database::adminUserName());
    const int delayMs = 2500;
    setFault(*admin, QStringLiteral("SaveDoc=delay:%1").arg(delayMs));
    QElapsedTimer sent;
    sent.start();
    session->prompter.AnswerNotShowAgain(mrYes, true).Answer(mrOk);
    page->aSave->trigger();
    ASSERT_FALSE(session->prompter.Messages().isEmpty());
    EXPECT_TRUE(session->prompter.Messages().last().contains(dmMainText::SaveOutcomeUnknown))
        << session->prompter.Messages().last().toStdString();
    EXPECT_EQ(session->Field("Description")->text(), U("پاسخ گم شده")) << "the form keeps the values";
    EXPECT_EQ(page->DocManager().GetCurrentDocSerialID(), 0);

    // Pressed again while the first call waits on the server, and once more
    // after it has stored the voucher: one voucher.
    setFault(*admin, QStringLiteral("SaveDoc=none"));
    page->aSave->trigger();
    EXPECT_EQ(session->prompter.Calls().size(), 2u) << session->prompter.Messages().join(u'\n').toStdString();
    QThread::msleep(std::max<qint64>(0, delayMs + 300 - sent.elapsed()));
    EXPECT_EQ(stored(), 1);
    ASSERT_TRUE(page->SelectCategory(2));
    EXPECT_EQ(session->Current(), test::SideDb(dbPath()).count(QStringLiteral("SELECT max(serial_id) FROM documents")));
    EXPECT_EQ(session->Field("Description")->text(), U("پاسخ گم شده"));
}

TEST_F(VoucherServerTest, TheSupervisorDeletesATemporaryVoucherAndRevokesAnArchivedOne)
{
    auto session = LogIn(U("سرپرست"));
    session->RunVoucher();
    TfrmDocView *page = session->Page();
    ASSERT_TRUE(page->SelectCategory(1));
    const qint64 deleted = session->Current();
    ASSERT_TRUE(page->aDelete->isEnabled());
    session->prompter.Answer(mrYes);
    page->aDelete->trigger();
    EXPECT_EQ(session->prompter.Messages().last(), DocViewText::DeleteQuestion);
    EXPECT_NE(session->Current(), deleted);
    page->edtDocID_Temp->setText(QString::number(deleted));
    session->prompter.Answer(mrOk);
    page->aSetID->trigger();
    EXPECT_EQ(session->prompter.Messages().last(), DocManagerText::NotFound);

    ASSERT_TRUE(page->SelectCategory(2));
    ASSERT_TRUE(page->aRevoke->isEnabled());
    session->prompter.Answer(mrYes);
    page->aRevoke->trigger();
    EXPECT_EQ(page->frmDocContent->DocState(), TDocState::dsRevoked);
    EXPECT_FALSE(page->frmDocContent->RevokedStamp->isHidden());
    EXPECT_FALSE(page->lblState_Archive->isHidden());
    EXPECT_FALSE(page->aRevoke->isEnabled());
    EXPECT_FALSE(page->aSave->isEnabled());
    EXPECT_TRUE(page->aPrint->isEnabled());
    EXPECT_FALSE(test::SaveScreenshot(session->window.get(), QStringLiteral("voucher_revoked_main_window")).isEmpty());
}

TEST_F(VoucherServerTest, NoLockOfTheUserRemainsAfterTheWindowCloses)
{
    auto session = LogIn(U("حسابدار"));
    session->RunVoucher();
    ASSERT_TRUE(session->Page()->SelectCategory(1));
    const qint64 held = session->Current();

    // Another client reads the voucher with a lock of his own.
    auto other = std::make_unique<TdmMain>(nullptr, m_dir.filePath(QStringLiteral("other.dat")));
    ASSERT_TRUE(test::SaveTestProfile(other->SysInfo(), QStringLiteral("Test"), server->port()));
    QString message;
    ASSERT_EQ(other->CanUseZTServer(message), 0);
    other->Disconnect();
    ASSERT_EQ(other->Login(U("سرپرست"), Database::demoPassword(), message), 0);
    other->Disconnect();
    TClientDataSource source(*other);
    const auto stateSeen = [&] {
        TDocData doc;
        qint64 lock = -1;
        QString error;
        EXPECT_EQ(source.GetDoc(held, QStringLiteral("Voucher"), TDocCategory::dcTemp, TNavAction::naGoto, doc, lock,
                                error, true),
                  held)
            << error.toStdString();
        source.UnLockDocAll(-1);
        return doc.State();
    };
    EXPECT_EQ(stateSeen(), TDocState::dsReadOnly);
    session->window->close();
    session.reset();
    EXPECT_EQ(stateSeen(), TDocState::dsNormal);
}

TEST_F(VoucherServerTest, TheAdministratorAttachesReplacesAndClearsAVouchersFile)
{
    auto session = LogIn(Database::adminUserName());
    session->RunVoucher();
    TfrmDocView *page = session->Page();
    ASSERT_TRUE(page->SelectCategory(1));
    ASSERT_TRUE(page->IsItemEnabled(DocViewItem::AttachChange));
    page->SetMaxDocAttachSize(8); // kilobytes

    test::TempDir files;
    const QString pdf = files.filePath(QStringLiteral("invoice.pdf"));
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(QPointF(200, 200), QStringLiteral("Invoice 801"));
    }
    ASSERT_LT(QFileInfo(pdf).size(), 8 * 1024);
    const QString large = files.filePath(QStringLiteral("large.png"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8 * 1024, 'x'));
    }
    const auto stored = [&] {
        QByteArray bytes;
        QString extension;
        QString message;
        EXPECT_TRUE(page->DocManager().DocAttachSaveToStream(bytes, extension, message)) << message.toStdString();
        return extension + QStringLiteral(":") + QString::number(bytes.size());
    };
    const QString pdfStored = QStringLiteral(".pdf:") + QString::number(QFileInfo(pdf).size());

    TDocAttachViewerF *viewer = nullptr;
    std::function<void(TDocAttachViewerF &)> whileShown;
    page->ExecModal = [&](QDialog &dialog) {
        viewer = qobject_cast<TDocAttachViewerF *>(&dialog);
        if (viewer && whileShown)
            whileShown(*viewer);
        return 0;
    };
    whileShown = [&](TDocAttachViewerF &v) {
        session->prompter.AnswerPath(test::FakePrompter::Kind::OpenFile, pdf);
        if (!stored().startsWith(u':'))
            session->prompter.Answer(mrYes); // an attachment is there already
        v.frmDocViewerAttach1->OpenAttachmentFile();
        EXPECT_TRUE(v.ErrorMessage().isEmpty()) << v.ErrorMessage().toStdString();
        EXPECT_FALSE(test::SaveScreenshot(&v, QStringLiteral("voucher_attachment_pdf")).isEmpty());
        // Too large a file is refused with the limit; the stored one stays.
        session->prompter.AnswerPath(test::FakePrompter::Kind::OpenFile, large);
        session->prompter.Answer(mrYes);
        session->prompter.Answer(mrOk);
        v.frmDocViewerAttach1->OpenAttachmentFile();
    };
    page->aAttach->trigger();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(session->prompter.Messages().last().startsWith(U("اندازه فایل پیوست خیلی بزرگ است.")));
    EXPECT_EQ(stored(), pdfStored);

    whileShown = [&](TDocAttachViewerF &v) {
        session->prompter.Answer(mrYes); // the clear question
        v.frmDocViewerAttach1->ClearAttachment();
    };
    page->aAttach->trigger();
    EXPECT_EQ(stored(), QStringLiteral(":0"));
}

} // namespace
