// Vouchers end to end: the demo's voucher package "DocVoucher" in the
// plug-in folder, a real ztserver with the demo data, and the main window as
// each demo user sees it after login. The voucher runs from the
// reports tab into the document page, which the tests bring forward as the
// test-plan runner will; each user works on vouchers as the seed grants him.

#include "VoucherSession.h"

#include "ButtonInk.h"
#include "OrvelAFStandardLookup.h"
#include "SideDb.h"
#include "widgets/AdvEdit.h"

#include <QElapsedTimer>
#include <QThread>
#include <QToolButton>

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
    // Every call of the session has this time-out, the login and the page's
    // loads too: wide enough for them on a busy machine, and well short of
    // the save's delay below.
    auto session = LogIn(U("حسابدار"), 3000);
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
    const int delayMs = 7000;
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

    // Pressed again while the first call still waits on the server: the
    // second call stores the voucher; the first, let through when its wait
    // ends, finds it stored by the same request and stores nothing: one
    // voucher.
    setFault(*admin, QStringLiteral("SaveDoc=none"));
    page->aSave->trigger();
    EXPECT_EQ(session->prompter.Calls().size(), 2u) << session->prompter.Messages().join(u'\n').toStdString();
    QThread::msleep(std::max<qint64>(0, delayMs + 300 - sent.elapsed()));
    EXPECT_EQ(stored(), 1);
    ASSERT_TRUE(page->SelectCategory(2));
    EXPECT_EQ(session->Current(), test::SideDb(dbPath()).count(QStringLiteral("SELECT max(serial_id) FROM documents")));
    EXPECT_EQ(session->Field("Description")->text(), U("پاسخ گم شده"));
}

// The report's parameters carry names and values out of its package: when
// the voucher's package takes its place, none of them may stay behind in
// the program's datasets (the next report run would read them after the
// package was unloaded).
TEST_F(VoucherServerTest, NoParameterOfAnUnloadedReportStaysInTheDataModule)
{
    auto session = LogIn(U("حسابدار"));
    EXPECT_FALSE(session->RunBalance(QStringLiteral("ToDate=1499/12/29")).isEmpty());
    EXPECT_FALSE(session->dm->cdsRep.Params().empty());
    session->RunVoucher();
    ASSERT_NE(session->Form(), nullptr);
    EXPECT_TRUE(session->dm->cdsRep.Params().empty());
    EXPECT_TRUE(session->dm->cdsRepFilter.Params().empty());
    EXPECT_FALSE(session->RunBalance(QStringLiteral("ToDate=1499/12/29")).isEmpty());
}

// The voucher's run empties the report preview: its page counter shows no
// pages and the buttons that act on a report are off, and look it; the
// report run again brings both back.
TEST_F(VoucherServerTest, ThePreviewTheVoucherEmptiesCountsNoPagesAndActsOnNoReport)
{
    auto session = LogIn(Database::adminUserName());
    TRepPreViewFrame *preview = session->window->ReportPreview();
    QToolButton *const buttons[] = {preview->sbtPrint, preview->sbtSearch,   preview->sbtPDF,  preview->sbtXLSX,
                                    preview->sbtDOCX,  preview->sbtPlainXLS, preview->sbtMail, preview->sbtECDrillDown};
    const auto runReport = [&] {
        session->RunWithFilter(QStringLiteral("RepBalance"), QStringLiteral("FromDate=1300/01/01\nToDate=1499/12/29"));
    };
    const struct {
        const char *step;
        std::function<void()> run;
        bool shown; // the report's two pages
    } steps[] = {
        {"the report", runReport, true},
        {"the voucher", [&] { session->RunVoucher(); }, false},
        {"the report again", runReport, true},
    };
    int shot = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        s.run();
        EXPECT_EQ(preview->Preview()->pageCount(), s.shown ? 2 : 0);
        EXPECT_EQ(preview->lblTotalPages->text(), s.shown ? U("از 2") : QString());
        EXPECT_EQ(preview->edPageNo->text(), s.shown ? QStringLiteral("1") : QString());
        for (QToolButton *button : buttons) {
            SCOPED_TRACE(button->objectName().toStdString());
            EXPECT_EQ(button->isEnabled(), s.shown);
            // Off, it reads as off, also with an image in black and white.
            if (!s.shown) {
                EXPECT_GT(test::DarkestInk(*button), 150);
            }
        }
        EXPECT_FALSE(test::SaveScreenshot(preview, QStringLiteral("preview-emptied-%1").arg(++shot)).isEmpty());
    }
    EXPECT_TRUE(session->prompter.Calls().empty()) << session->prompter.Messages().join(u'\n').toStdString();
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

// Last on the last voucher, or First on the first, clicked on the page and
// then left with Prior or Next: nothing was edited, so nothing is asked, in
// either category; an edit made first is still asked about.
TEST_F(VoucherServerTest, ClickingTheEdgeOfACategoryAndMovingOnAsksNothing)
{
    auto session = LogIn(Database::adminUserName());
    session->RunVoucher();
    TfrmDocView *page = session->Page();
    for (const int tab : {1, 2}) {
        SCOPED_TRACE(tab);
        ASSERT_TRUE(page->SelectCategory(tab));
        page->aFirst->trigger();
        const qint64 first = session->Current();
        page->aLast->trigger();
        const qint64 last = session->Current();
        ASSERT_NE(first, last);
        const struct {
            QAction *edge;
            QAction *away;
            qint64 at;
        } moves[] = {{page->aLast, page->aPrior, last}, {page->aFirst, page->aNext, first}};
        for (const auto &move : moves) {
            move.edge->trigger();
            move.edge->trigger();
            ASSERT_EQ(session->Current(), move.at);
            move.away->trigger();
            EXPECT_NE(session->Current(), move.at);
            EXPECT_TRUE(session->prompter.Calls().empty()) << session->prompter.Messages().join(u'\n').toStdString();
            move.edge->trigger();
        }
    }
    // An edit on the temporary tab is still asked about; No keeps it.
    ASSERT_TRUE(page->SelectCategory(1));
    page->aLast->trigger();
    const qint64 last = session->Current();
    session->Field("Description")->setText(U("ویرایش پیش از لبه"));
    session->prompter.Answer(mrNo);
    page->aPrior->trigger();
    EXPECT_EQ(session->prompter.Messages(), QStringList{DocViewText::ChangedQuestion});
    EXPECT_EQ(session->Current(), last);
    EXPECT_EQ(session->Field("Description")->text(), U("ویرایش پیش از لبه"));
}

// A stored voucher whose debit and credit the money edit cannot hold: the
// page says why it cannot show it, keeps nothing of the voucher shown
// before, and never stores it from the form.
TEST_F(VoucherServerTest, AVoucherTheFormCannotHoldIsNeverStoredFromIt)
{
    constexpr qint64 kTooLarge = 1000000000000000;
    auto session = LogIn(Database::adminUserName());
    session->RunVoucher();
    TfrmDocView *page = session->Page();
    ASSERT_TRUE(page->SelectCategory(1));
    const qint64 before = session->Current();
    TDocFields fields;
    session->Form()->Save(fields);
    ASSERT_FALSE(session->Field("DocNo")->text().isEmpty());

    // The server refuses such an amount from any store: another path put it
    // there.
    auto other = OtherClient(Database::adminUserName());
    TClientDataSource source(*other);
    fields.AddOrSetValue(QStringLiteral("Debit"), Variant(kTooLarge));
    fields.AddOrSetValue(QStringLiteral("Credit"), Variant(kTooLarge));
    EXPECT_EQ(source.TempSave(0, QStringLiteral("Voucher"), fields), -1);
    EXPECT_TRUE(source.ErrorMessage().contains(MoneyTooLargeText(kTooLarge))) << source.ErrorMessage().toStdString();
    const qint64 large = StoreVoucherDirectly(kTooLarge);
    const auto stored = [&] { return StoredVoucher(source, large).DocFields(); };
    const TDocFields original = stored();

    session->prompter.Answer(mrOk);
    page->edtDocID_Temp->setText(QString::number(large));
    page->aSetID->trigger();
    ASSERT_EQ(session->Current(), large);
    ASSERT_EQ(session->prompter.Messages().size(), 1);
    EXPECT_TRUE(session->prompter.Messages().last().contains(MoneyTooLargeText(kTooLarge)))
        << session->prompter.Messages().last().toStdString();
    EXPECT_EQ(session->Field("DocNo")->text(), QString());
    EXPECT_FALSE(session->Field("Debit")->isEnabled());
    EXPECT_FALSE(page->aTempSave->isEnabled());
    EXPECT_FALSE(page->aSave->isEnabled());
    EXPECT_FALSE(page->aPrint->isEnabled());
    EXPECT_TRUE(page->aDelete->isEnabled());
    EXPECT_FALSE(test::SaveScreenshot(session->window.get(), QStringLiteral("voucher_not_whole")).isEmpty());

    // A test plan's save is refused with the reason; the server keeps it.
    QList<int> codes;
    page->SetOnTestPartResult([&](QObject *, const QString &Message, int Code) {
        codes << Code;
        EXPECT_TRUE(Code == 0 || Message.contains(MoneyTooLargeText(kTooLarge))) << Message.toStdString();
    });
    page->RunTestPlane(QStringLiteral("TmpSave\nSave"));
    page->SetOnTestPartResult({});
    EXPECT_EQ(codes, (QList<int>{-1, -1}));
    EXPECT_TRUE(stored().IsSameAs(original));

    // Leaving asks nothing; the voucher before it loads whole again.
    page->edtDocID_Temp->setText(QString::number(before));
    page->aSetID->trigger();
    EXPECT_EQ(session->Current(), before);
    EXPECT_EQ(session->prompter.Messages().size(), 1) << session->prompter.Messages().join(u'\n').toStdString();
    EXPECT_TRUE(session->Field("Debit")->isEnabled());
    EXPECT_TRUE(page->aTempSave->isEnabled());
}

// Temporary vouchers loaded into the form and saved again without an edit
// go back to the server as they were, field by field: the demo's first ten,
// and one an import stored with a subject that the account's relations do
// not list, which the form shows by its code.
TEST_F(VoucherServerTest, ALoadAndSaveWithoutAnEditSendsBackEveryFieldUnchanged)
{
    auto session = LogIn(Database::adminUserName());
    session->dm->SetOnConfirm([](QObject *, TErrorLevel, const QString &, bool &Allow) { Allow = true; });
    session->RunVoucher();
    TfrmDocView *page = session->Page();
    ASSERT_TRUE(page->SelectCategory(1));

    auto other = OtherClient(Database::adminUserName());
    TClientDataSource source(*other);
    const auto stored = [&](qint64 id) { return StoredVoucher(source, id).DocFields(); };
    TDocFields imported = stored(session->Current());
    imported.AddOrSetValue(QStringLiteral("AccountNo"), Variant(QStringLiteral("1102")));
    imported.AddOrSetValue(QStringLiteral("SubjectNo"), Variant(QStringLiteral("100102")));
    const qint64 unlisted = source.TempSave(0, QStringLiteral("Voucher"), imported);
    ASSERT_GT(unlisted, 0) << source.ErrorMessage().toStdString();

    TDocManager &manager = page->DocManager();
    ASSERT_TRUE(manager.First(false));
    QList<qint64> ids{manager.GetCurrentDocSerialID()};
    while (ids.size() < 10 && manager.Next(false) && manager.GetCurrentDocSerialID() != ids.last())
        ids << manager.GetCurrentDocSerialID();
    ASSERT_EQ(ids.size(), 10);
    ids << unlisted;
    for (const qint64 id : std::as_const(ids)) {
        SCOPED_TRACE(id);
        const TDocFields before = stored(id);
        QString message;
        ASSERT_TRUE(id == manager.GetCurrentDocSerialID() || manager.GotoDoc(id, message, false))
            << message.toStdString();
        if (id == unlisted) {
            TAFLUComboBox *subjects = session->Form()->findChild<TAFLUComboBox *>(QStringLiteral("SubjectNo"));
            ASSERT_NE(subjects, nullptr);
            EXPECT_EQ(subjects->GetAFValue(), Variant(QStringLiteral("100102")));
            EXPECT_FALSE(
                test::SaveScreenshot(session->window.get(), QStringLiteral("voucher_unlisted_subject")).isEmpty());
        }
        EXPECT_FALSE(manager.IsChanged());
        ASSERT_TRUE(manager.TempSave()) << page->DocManager().DataSource()->ErrorMessage().toStdString();
        const TDocFields after = stored(id);
        QStringList differences;
        for (const auto &[key, value] : before) {
            const Variant *now = after.Find(key);
            if (!now || !VarSameValue(value, *now))
                differences << key + QStringLiteral(": ") + value.toString() + QStringLiteral(" -> ") +
                                   (now ? now->toString() : QStringLiteral("(none)"));
        }
        // A coded field the document lacked goes with the form's empty choice.
        for (const auto &[key, value] : after)
            if (!before.ContainsKey(key) && !value.isEmptyOrNull() && !value.toString().isEmpty())
                differences << key + QStringLiteral(": (none) -> ") + value.toString();
        EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
    }
    EXPECT_TRUE(session->prompter.Calls().empty()) << session->prompter.Messages().join(u'\n').toStdString();
}

TEST_F(VoucherServerTest, NoLockOfTheUserRemainsAfterTheWindowCloses)
{
    auto session = LogIn(U("حسابدار"));
    session->RunVoucher();
    ASSERT_TRUE(session->Page()->SelectCategory(1));
    const qint64 held = session->Current();

    // Another client reads the voucher with a lock of his own.
    auto other = OtherClient(U("سرپرست"));
    TClientDataSource source(*other);
    const auto stateSeen = [&] {
        const TDocData doc = StoredVoucher(source, held, true);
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
