// The document page offscreen, with the fixture form over a data source that
// keeps its documents in memory and records its calls: the actions' enabled
// states, the action cycle, the id edits, the content tabs, the questions,
// the list's picks, printing, the pause after New, and letting go of the
// form.

#include "FakePrompter.h"
#include "FixtureDocForm.h"
#include "OrvelAutoForms.h"
#include "RecordingDataSource.h"
#include "TempDir.h"

#include "documents/CustomDocAttachFrameU.h"
#include "documents/DocAttachViewerU.h"
#include "documents/DocContentFrameU.h"
#include "documents/DocListU.h"
#include "documents/DocManagers.h"
#include "documents/DocViewFrameU.h"
#include "documents/DocViewerAttachFrameU.h"
#include "documents/ExportWizardIntf.h"
#include "documents/ImportWizardIntf.h"
#include "report/PreparedReport.h"
#include "report/Report.h"
#include "report/ReportModel.h"
#include "variant/Error.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

using namespace harkel;
using harkel::test::TRecordingDataSource;

namespace {

// The recording source whose temporary save runs a probe first, which may
// throw.
class ProbingDataSource : public TRecordingDataSource {
public:
    // Runs before the recorded save when set. The cycle test makes it sample the page's state and
    // then throw, so no TempSave call is recorded and the exception leaves through the page's
    // action handler.
    std::function<void()> BeforeTempSave;
    // The attachment operations fail with the failure text.
    bool AttachFails = false;
    // Records the call through the base first, so it appears in the recorded calls even when it
    // fails. The answer then comes from Fail().
    bool SetDocAttach(qint64 SerialID, const QString &FormType, const QByteArray &DocAttach,
                      const QString &Extension) override
    {
        TRecordingDataSource::SetDocAttach(SerialID, FormType, DocAttach, Extension);
        return Fail();
    }
    // Records the call like SetDocAttach, then answers with Fail().
    bool GetDocAttach(qint64 SerialID, const QString &FormType, QByteArray &DocAttach, QString &Extension) override
    {
        TRecordingDataSource::GetDocAttach(SerialID, FormType, DocAttach, Extension);
        return Fail();
    }
    // Records the call like SetDocAttach, then answers with Fail().
    bool DeleteDocAttach(qint64 SerialID, const QString &FormType) override
    {
        TRecordingDataSource::DeleteDocAttach(SerialID, FormType);
        return Fail();
    }
    // The answer shared by the three attachment overrides. With AttachFails set, it puts
    // FailureText into the error message the page shows and returns false. Otherwise it returns
    // true and leaves the message as it was.
    bool Fail()
    {
        if (AttachFails)
            FErrorMessage = FailureText;
        return !AttachFails;
    }
    // The probe runs before the base save, so a throwing probe keeps the recording source from
    // seeing the save at all.
    qint64 TempSave(qint64 SerialID, const QString &FormType, const TDocFields &DocFields) override
    {
        if (BeforeTempSave)
            BeforeTempSave();
        return TRecordingDataSource::TempSave(SerialID, FormType, DocFields);
    }
};

// Keeps every value the page hands the import wizard in a public field, and counts ShowModal
// calls, each answering 0. The stage and report callbacks do nothing. The tests read the fields
// after a trigger to see what the page set before showing the wizard.
class FakeImportWizard : public IImportWizard {
public:
    void SetDataSource(TDataSource *Value) override { Source = Value; }
    void SetFormType(const QString &Value) override { FormType = Value; }
    void SetDocCategory(TDocCategory Value) override { Category = Value; }
    void SetFieldsNameAndType(const QStringList &Value) override { Fields = Value; }
    void SetFieldCaptions(const QHash<QString, QString> &Value) override { Captions = Value; }
    // Kept as LockID. No test shown here reads it back.
    void SetCurrentZTDocID(qint64 Value) override { LockID = Value; }
    // Counts the showings. The answer 0 lets the page go on without a real dialog.
    int ShowModal() override
    {
        ++Shown;
        return 0;
    }
    void StartNextImportStage(QObject *, qint32) override {}
    void ProgressNextImportStage(QObject *, qint32) override {}
    void FinishNextImportStage(QObject *) override {}
    void StartSaveReport(QObject *, qint32) override {}
    void ProgressSaveReport(QObject *, qint32) override {}
    void FinishSaveReport(QObject *) override {}

    TDataSource *Source = nullptr;
    QString FormType;
    TDocCategory Category = TDocCategory::dcNew;
    QStringList Fields;
    QHash<QString, QString> Captions;
    qint64 LockID = 0;
    int Shown = 0;
};

// The export side of FakeImportWizard: it keeps the source, type, category and fields it is given,
// and counts showings.
class FakeExportWizard : public IExportWizard {
public:
    void SetDataSource(TDataSource *Value) override { Source = Value; }
    void SetFormType(const QString &Value) override { FormType = Value; }
    void SetDocCategory(TDocCategory Value) override { Category = Value; }
    void SetFieldsNameAndType(const QStringList &Value) override { Fields = Value; }
    int ShowModal() override
    {
        ++Shown;
        return 0;
    }

    TDataSource *Source = nullptr;
    QString FormType;
    TDocCategory Category = TDocCategory::dcNew;
    QStringList Fields;
    int Shown = 0;
};

// Each test gets a fresh page over the probing source. Members are destroyed in reverse order, so
// the page goes before the form, the source and the installed prompter it uses.
class DocViewPageTest : public ::testing::Test {
protected:
    DocViewPageTest()
    {
        // Entering a category shows its last id. The page therefore shows 8 in the temporary
        // category and 12 in the archive, as the tests expect.
        source.Ids[TDocCategory::dcTemp] = {3, 5, 8};
        source.Ids[TDocCategory::dcArchive] = {11, 12};
        // No pause after New, so New returns at once. Only the pause test sets 400.
        page.NewDocPause = 0;
        // Stands in for running a dialog. It records the dialog's object name and answers 0, so no
        // modal loop blocks the offscreen run.
        page.ExecModal = [this](QDialog &dialog) {
            modal.push_back(dialog.objectName());
            return 0;
        };
        // The window size the attachment viewer's size is taken from: 675 is three quarters of
        // 900, 540 is nine tenths of 600, and the top of 30 is half the leftover 60.
        page.resize(900, 600);
        page.SetDataSource(&source);
    }

    // The form installed with every item granted; the page in the category.
    void Open(int tab = 0, const QStringList &items = DocViewItem::GrantedItems())
    {
        // Grants come before the form is installed, so the first enabled states already follow
        // them.
        for (const QString &item : items)
            page.SetItemPermission(item, true);
        page.SetDocAttachSupported(true);
        // Installing the form enters the New category, whose current document has id 0.
        page.SetfrmDoc(&form);
        // Tab 1 is the temporary category and tab 2 the archive. Tab 0, New, needs no selection.
        if (tab != 0) {
            ASSERT_TRUE(page.SelectCategory(tab));
        }
        // Drops the calls made while opening, so each test sees only its own.
        source.Take();
    }

    // -1 when no form is installed, 0 for the new document.
    qint64 Current() const { return page.DocManager().GetCurrentDocSerialID(); }

    // Every action whose enabled state follows the form, category and grants. aSetID is left out
    // because it stays enabled without a form.
    std::vector<QAction *> Actions() const
    {
        return {page.aTempSave, page.aSave,   page.aPrint,  page.aNew,   page.aSearch,
                page.aLast,     page.aNext,   page.aPrior,  page.aFirst, page.aExport,
                page.aImport,   page.aDelete, page.aRevoke, page.aClone, page.aAttach};
    }

    // Answers are queued with Answer before the trigger that asks. Messages and Calls report what
    // was asked.
    test::FakePrompter prompter;
    // Declared after the prompter it takes, so it is built after it and removed before it.
    ScopedPrompter scoped{prompter};
    ProbingDataSource source;
    test::TFixtureDocForm form;
    TfrmDocView page;
    // The object names recorded by ExecModal, in order.
    std::vector<QString> modal;
};

TEST_F(DocViewPageTest, WithoutAFormEveryActionIsDisabled)
{
    for (const QString &item : DocViewItem::GrantedItems())
        page.SetItemPermission(item, true);
    // Grants alone enable nothing while no form is installed.
    for (QAction *action : Actions())
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    for (QLineEdit *edit : {page.edtDocID_Temp, page.edtDocID_Archive})
        EXPECT_FALSE(edit->isEnabled());
    // Setting the id stays enabled. With no form, or in New, its trigger does nothing.
    EXPECT_TRUE(page.aSetID->isEnabled());
    EXPECT_EQ(Current(), -1);
}

TEST_F(DocViewPageTest, TheActionsFollowTheGrantsTheCategoryAndTheState)
{
    // Only three grants, so actions needing other items stay disabled.
    Open(0, {DocViewItem::NewDoc, DocViewItem::TempSave, DocViewItem::Print});
    EXPECT_EQ(Current(), 0);
    EXPECT_TRUE(page.aTempSave->isEnabled());
    // Save is not among the grants, so it stays off even in New.
    EXPECT_FALSE(page.aSave->isEnabled());
    EXPECT_TRUE(page.aNew->isEnabled());
    EXPECT_TRUE(page.aPrint->isEnabled());
    // Withdrawing NewDoc takes the saves and New with it.
    page.SetItemPermission(QStringLiteral("newdoc"), false);
    EXPECT_FALSE(page.aTempSave->isEnabled());
    EXPECT_FALSE(page.aNew->isEnabled());
    EXPECT_FALSE(page.GetItemPermission(DocViewItem::NewDoc));

    // Every grant back before the category tests.
    for (const QString &item : DocViewItem::GrantedItems())
        page.SetItemPermission(item, true);
    ASSERT_TRUE(page.SelectCategory(1));
    // 8 is the last of the temporary ids 3, 5 and 8.
    EXPECT_EQ(Current(), 8);
    // The temporary category may change the attachment of a live document.
    EXPECT_TRUE(page.IsItemEnabled(DocViewItem::AttachChange));
    EXPECT_TRUE(page.aDelete->isEnabled());
    EXPECT_EQ(page.edtDocID_Temp->text(), QStringLiteral("8"));

    // A revoked archive document: only the reading actions stay.
    source.Revoked.insert(12);
    // 12 is the last archive id and is now revoked, so the page enters the archive on a revoked
    // document.
    ASSERT_TRUE(page.SelectCategory(2));
    EXPECT_EQ(Current(), 12);
    EXPECT_FALSE(page.IsItemEnabled(DocViewItem::AttachChange));
    for (QAction *off : {page.aTempSave, page.aSave, page.aDelete, page.aRevoke})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    for (QAction *on : {page.aPrint, page.aExport, page.aClone, page.aAttach, page.aFirst, page.aPrior})
        EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
    // The id edit stays usable, so another document can still be reached from a revoked one.
    EXPECT_TRUE(page.edtDocID_Archive->isEnabled());
    EXPECT_FALSE(page.lblState_Archive->isHidden());
    EXPECT_EQ(page.lblState_Archive->text(), DocViewText::StateRevoked);
    EXPECT_EQ(page.frmDocContent->DocState(), TDocState::dsRevoked);
}

TEST_F(DocViewPageTest, TheCycleDisablesThePageAndEnablesItAgainAlsoWhenTheOperationThrows)
{
    Open(1);
    bool inProgress = false;
    bool canClose = true;
    bool categoryEnabled = true;
    bool saveEnabled = true;
    // Sampled inside the data-source call, so the values show the page as it is while the
    // operation is running.
    source.BeforeTempSave = [&] {
        inProgress = page.InProgress();
        canClose = page.CanClose();
        categoryEnabled = page.pnlcategory->isEnabled();
        saveEnabled = page.aTempSave->isEnabled();
        throw Error(QStringLiteral("اتصال قطع شد"));
    };
    // Answers the message box that shows the thrown text.
    prompter.Answer(mrOk);
    page.aTempSave->trigger();
    EXPECT_TRUE(inProgress);
    EXPECT_FALSE(canClose);
    EXPECT_FALSE(categoryEnabled);
    EXPECT_FALSE(saveEnabled);
    // The exception reached the handler's guard and was shown; the page is
    // enabled by rule again.
    EXPECT_EQ(prompter.Messages(), QStringList{QStringLiteral("اتصال قطع شد")});
    // After the throw the page leaves the cycle again, and closing and the actions come back.
    EXPECT_FALSE(page.InProgress());
    EXPECT_TRUE(page.CanClose());
    EXPECT_TRUE(page.pnlcategory->isEnabled());
    EXPECT_TRUE(page.aTempSave->isEnabled());
}

TEST_F(DocViewPageTest, AFailedOperationShowsTheDataSourcesText)
{
    Open(1);
    // A save answer of -1 counts as a failed store.
    source.StoreAnswer = -1;
    prompter.Answer(mrOk);
    page.aTempSave->trigger();
    ASSERT_EQ(prompter.Calls().size(), 1u);
    // The shown text is the data source's own, not a text of the page.
    EXPECT_EQ(prompter.Calls()[0].message, source.FailureText);
    EXPECT_EQ(prompter.Calls()[0].type, TMsgDlgType::mtError);
}

TEST_F(DocViewPageTest, TheIdEdit)
{
    Open(1);
    ASSERT_EQ(Current(), 8);
    // One edit text with what it should cause: the calls made, the message shown, the document
    // current afterwards and the text the edit is reset to.
    struct Case {
        const char *name;
        QString text;
        QString calls;     // the data source's calls, joined by "|"
        QString message;   // the error shown, if any
        qint64 current;    // the current document afterwards
        QString shownText; // the edit's text afterwards
    };
    // Only ids that differ from the shown one and are positive reach the data source. 8 makes no
    // call, 0 is refused with NotFound and no call, and an empty or overlong text does nothing
    // silently. An unknown id, also one beyond 32 bits, is asked for and then refused. "۳" reads
    // as 3, loads it with a lock and releases the other locks. Each refusal puts 8 back into the
    // edit.
    const Case cases[] = {
        {"the shown id", QStringLiteral("8"), QString(), QString(), 8, QStringLiteral("8")},
        {"an unknown id", QStringLiteral("4"), QStringLiteral("GetDoc(4 dcTemp naGoto lock)"), DocManagerText::NotFound,
         8, QStringLiteral("8")},
        {"an id beyond 32 bits", QStringLiteral("4294967301"), QStringLiteral("GetDoc(4294967301 dcTemp naGoto lock)"),
         DocManagerText::NotFound, 8, QStringLiteral("8")},
        {"no document's id", QStringLiteral("0"), QString(), DocManagerText::NotFound, 8, QStringLiteral("8")},
        {"an empty text", QString(), QString(), QString(), 8, QStringLiteral("8")},
        {"an overlong text", QStringLiteral("99999999999999999999"), QString(), QString(), 8, QStringLiteral("8")},
        {"another id", QStringLiteral("۳"), QStringLiteral("GetDoc(3 dcTemp naGoto lock)|UnLockDocAll(1003)"),
         QString(), 3, QStringLiteral("3")},
    };
    for (const Case &c : cases) {
        page.edtDocID_Temp->setText(c.text);
        // An answer is queued only where a message is expected, so an unexpected box would find
        // none.
        if (!c.message.isEmpty())
            prompter.Answer(mrOk);
        page.aSetID->trigger();
        EXPECT_EQ(source.Take().join(u'|'), c.calls) << c.name;
        EXPECT_EQ(prompter.Messages().join(u'|'), c.message) << c.name;
        EXPECT_EQ(Current(), c.current) << c.name;
        EXPECT_EQ(page.edtDocID_Temp->text(), c.shownText) << c.name;
        // A fresh fake per case, so Messages holds only that case's text.
        prompter = test::FakePrompter();
    }
    // In New there is no id edit: nothing happens.
    ASSERT_TRUE(page.SelectCategory(0));
    // Drops the calls made by entering New.
    source.Take();
    // New has no id edit, so the trigger asks the data source nothing.
    page.aSetID->trigger();
    EXPECT_TRUE(source.Take().isEmpty());
}

TEST_F(DocViewPageTest, TheContentTabChosenOutsideNewComesBackAfterNew)
{
    Open(1);
    // Outside New the content has three views: the form, the journal and the comments.
    ASSERT_EQ(page.tsetContent->count(), 3);
    page.tsetContent->setCurrentIndex(2);
    EXPECT_EQ(page.frmDocContent->ActiveViewIndex(), 2);
    ASSERT_TRUE(page.SelectCategory(0));
    // New shows only the form view, and the active view drops to 0.
    EXPECT_EQ(page.tsetContent->count(), 1);
    EXPECT_EQ(page.tsetContent->tabText(0), DocViewText::ViewForm);
    EXPECT_EQ(page.frmDocContent->ActiveViewIndex(), 0);
    EXPECT_FALSE(page.pnlTools_New->isHidden());
    EXPECT_TRUE(page.pnlTools_Temp->isHidden());
    ASSERT_TRUE(page.SelectCategory(2));
    EXPECT_EQ(page.tsetContent->count(), 3);
    EXPECT_EQ(page.tsetContent->tabText(1), DocViewText::ViewJournal);
    EXPECT_EQ(page.tsetContent->tabText(2), DocViewText::ViewComments);
    // The view chosen before New, 2, is selected again on leaving it.
    EXPECT_EQ(page.tsetContent->currentIndex(), 2);
    EXPECT_EQ(page.frmDocContent->ActiveViewIndex(), 2);
    // Archive content is shown but cannot be edited.
    EXPECT_FALSE(page.frmDocContent->DocEnabled());
    EXPECT_FALSE(page.pnlTools_Archive->isHidden());
}

TEST_F(DocViewPageTest, LeavingAChangedDocumentAsksAndARefusalKeepsTheCategory)
{
    Open(1);
    // An edit makes the document differ from its baseline, so leaving it asks first.
    form.Description->setText(QStringLiteral("تغییر کرد"));
    prompter.Answer(mrNo);
    // No keeps the document, and with it the category tab, the tool panel and the three views.
    EXPECT_FALSE(page.SelectCategory(2));
    EXPECT_EQ(prompter.Messages(), QStringList{DocViewText::ChangedQuestion});
    EXPECT_EQ(prompter.Calls()[0].type, TMsgDlgType::mtWarning);
    EXPECT_EQ(DocViewText::ChangedQuestion.count(u'\r'), 2);
    EXPECT_EQ(page.CategoryIndex(), 1);
    EXPECT_EQ(page.tsetCategory->currentIndex(), 1);
    EXPECT_FALSE(page.pnlTools_Temp->isHidden());
    EXPECT_TRUE(page.pnlTools_Archive->isHidden());
    EXPECT_EQ(page.tsetContent->count(), 3);
    // The window asks the same before it closes.
    prompter.Answer(mrNo);
    // Closing asks the same question, and No keeps the window open.
    EXPECT_FALSE(page.CanClose());
    prompter.Answer(mrYes);
    // Yes leaves the changed document, so the category changes.
    EXPECT_TRUE(page.SelectCategory(2));
}

TEST_F(DocViewPageTest, ThePermanentSaveQuestionIsNotAskedAgainOnceTicked)
{
    Open(1);
    // Ticked with No: nothing is saved, and the question never comes again.
    prompter.AnswerNotShowAgain(mrNo, true);
    page.aSave->trigger();
    // The refused save reaches no Save or TempSave call.
    EXPECT_TRUE(source.Take().filter(QStringLiteral("Save")).isEmpty());
    page.aSave->trigger();
    // The second trigger saves without asking, so exactly one Save call is recorded.
    EXPECT_EQ(source.Take().filter(QStringLiteral("Save(")).size(), 1);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].kind, test::FakePrompter::Kind::NotShowAgain);
    EXPECT_EQ(prompter.Calls()[0].message, DocViewText::SaveQuestion);
}

TEST_F(DocViewPageTest, TheQuestionsBeforeDeleteRevokeAndClone)
{
    struct Case {
        int tab;
        QAction *action;
        QString question;
        const char *call;
    };
    // The expected calls as the recording source writes them for the document current in each
    // category.
    const Case cases[] = {
        {1, page.aDelete, DocViewText::DeleteQuestion, "Delete(8)"},
        {2, page.aRevoke, DocViewText::RevokeQuestion, "Revoke(12)"},
        {2, page.aClone, DocViewText::CloneQuestion, "Clone(0)"},
    };
    Open();
    for (const Case &c : cases) {
        ASSERT_TRUE(page.SelectCategory(c.tab));
        source.Take();
        // No first and then Yes. Only the Yes answer may make the call.
        for (const int answer : {mrNo, mrYes}) {
            prompter.Answer(answer);
            c.action->trigger();
            EXPECT_EQ(prompter.Messages().last(), c.question);
            EXPECT_EQ(source.Take().contains(QString::fromLatin1(c.call)), answer == mrYes) << c.call;
        }
    }
    EXPECT_TRUE(DocViewText::DeleteQuestion.endsWith(u' '));
}

TEST_F(DocViewPageTest, ARefusedListPickShowsItsTextAndRefreshesAtTheCurrentDocument)
{
    Open(1);
    TDocListF *list = page.DocList();
    bool allow = false;
    // Picking the shown document is allowed with no call.
    list->OnSelectDoc(list, 8, allow);
    EXPECT_TRUE(allow);
    EXPECT_TRUE(source.Take().isEmpty());

    // Document 5 cannot be read, so its pick is refused.
    source.Gone.insert(5);
    prompter.Answer(mrOk);
    list->OnSelectDoc(list, 5, allow);
    EXPECT_FALSE(allow);
    EXPECT_EQ(prompter.Messages(), QStringList{DocManagerText::NotFound});
    // The refused read is followed by a list refresh, which puts the list back at the current 8.
    EXPECT_EQ(source.Take(),
              (QStringList{QStringLiteral("GetDoc(5 dcTemp naGoto lock)"), QStringLiteral("GetDocList(dcTemp)")}));
    EXPECT_EQ(list->CurrentSerialID(), 8);

    // A readable pick becomes current and updates the id edit.
    list->OnSelectDoc(list, 3, allow);
    EXPECT_TRUE(allow);
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(page.edtDocID_Temp->text(), QStringLiteral("3"));
}

TEST_F(DocViewPageTest, PrintingByCategoryFramePrint)
{
    test::TempDir dir;
    PreparedReport built;
    // Keeps the last prepared report, so each case checks the print it caused.
    QObject::connect(form.frxReport1, &Report::endDoc, [&] { built = form.frxReport1->prepared(); });
    // True when the printed document-number item has any frame side.
    const auto framed = [&] {
        for (const PreparedPage &p : built.pages)
            for (const PreparedItem &item : p.items)
                if (item.name == u"memDocNo")
                    return item.frameSides != FrameNone;
        return false;
    };
    struct Case {
        int tab;
        TCategoryFramePrint frames;
        TFieldPrintKind kind;
        bool framed;
    };
    // Expected for each case: New prints empty fields and the other categories print normal ones.
    // cfpEmpty frames only New's empty print, cfpAll frames every print, and cfpNone frames none.
    const auto none = TCategoryFramePrint::cfpNone;
    const auto empty = TCategoryFramePrint::cfpEmpty;
    const auto all = TCategoryFramePrint::cfpAll;
    const Case cases[] = {
        {0, none, TFieldPrintKind::tfpkEmpty, false},   {0, empty, TFieldPrintKind::tfpkEmpty, true},
        {0, all, TFieldPrintKind::tfpkEmpty, true},     {1, none, TFieldPrintKind::tfpkNormal, false},
        {1, empty, TFieldPrintKind::tfpkNormal, false}, {2, all, TFieldPrintKind::tfpkNormal, true},
    };
    // cfpEmpty before any setting.
    EXPECT_EQ(page.CategoryFramePrint(), empty);
    Open();
    for (const Case &c : cases) {
        ASSERT_TRUE(page.SelectCategory(c.tab));
        page.SetCategoryFramePrint(c.frames);
        // The print dialog is answered with a file in the temporary directory, so the print goes
        // to a PDF.
        prompter.AnswerPrint(true, dir.filePath(QStringLiteral("print.pdf")));
        page.aPrint->trigger();
        EXPECT_EQ(form.FieldPrintKind(), c.kind) << c.tab << " " << int(c.frames);
        EXPECT_EQ(framed(), c.framed) << c.tab << " " << int(c.frames);
        // The print cycle enables the action again.
        EXPECT_TRUE(page.aPrint->isEnabled());
    }
}

TEST_F(DocViewPageTest, NewPausesWithThePageDisabledWhileTheWindowKeepsBeingServed)
{
    Open(0);
    page.show();
    // 400 ms, long enough for a 5 ms timer to fire during the pause.
    page.NewDocPause = 400;
    // This text is cleared by New. Its absence tells the sampler the new document is already
    // shown.
    form.Description->setText(QStringLiteral("پاک می شود"));
    // A timer samples the page while the pause runs (after the new document
    // was shown): the window's own events are still served, with the page
    // disabled.
    int samples = 0;
    bool enabledMeanwhile = false;
    QTimer sampler;
    sampler.setInterval(5);
    // Counts only samples taken in the cycle after the new document showed. Any action or panel
    // enabled then marks a failure.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!page.InProgress() || !form.Description->text().isEmpty())
            return;
        ++samples;
        enabledMeanwhile = enabledMeanwhile || page.aNew->isEnabled() || page.aTempSave->isEnabled() ||
                           page.pnlcategory->isEnabled() || page.pnlContent->isEnabled();
    });
    sampler.start();
    QElapsedTimer clock;
    clock.start();
    // New on a changed document asks whether to leave it, and Yes goes on.
    prompter.Answer(mrYes); // the changed new document is left
    // Returns only after the pause. The timer's firings during the call show events are still
    // processed.
    page.aNew->trigger();
    sampler.stop();
    // The pause lasted at least its 400 ms.
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_GT(samples, 0);
    EXPECT_FALSE(enabledMeanwhile);
    EXPECT_FALSE(page.InProgress());
    EXPECT_TRUE(page.aNew->isEnabled());
    EXPECT_TRUE(page.pnlcategory->isEnabled());
}

TEST_F(DocViewPageTest, CloseLetsGoOfTheFormAndEverythingMadeFromIt)
{
    Open(1);
    ASSERT_EQ(form.parentWidget() != nullptr, true);
    // Gives the list its own filter form, which Close must also release.
    page.DocList()->SetfrmDoc(&form); // the list's filter copy of the form
    // Closing releases every lock, and the page, content, list and manager all drop the form.
    page.Close();
    EXPECT_EQ(page.frmDoc(), nullptr);
    EXPECT_EQ(page.frmDocContent->frmDoc(), nullptr);
    EXPECT_EQ(page.DocList()->frmDoc(), nullptr);
    EXPECT_EQ(page.DocManager().frmDoc(), nullptr);
    // The form is no longer anyone's child, so its owner keeps it.
    EXPECT_EQ(form.parentWidget(), nullptr);
    EXPECT_EQ(Current(), -1);
    EXPECT_TRUE(source.Take().contains(QStringLiteral("UnLockDocAll(-1)")));
    // New is not on this category's tool bar and is left as it was.
    for (QAction *action : Actions())
        if (action != page.aNew) {
            EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
        }
    // No copy of the form's class is left anywhere.
    int copies = 0;
    // Counts widgets of the form's class other than the test's own form. Copies made for the list
    // or content must be destroyed by Close.
    for (QWidget *w : QApplication::allWidgets())
        if (qobject_cast<test::TFixtureDocForm *>(w) && w != &form)
            ++copies;
    EXPECT_EQ(copies, 0);
}

TEST_F(DocViewPageTest, ImportAndExportNeedTheirWizards)
{
    Open(1);
    // Without wizards each action shows its own message and leaves the current document.
    prompter.Answer(mrOk);
    page.aImport->trigger();
    prompter.Answer(mrOk);
    page.aExport->trigger();
    EXPECT_EQ(prompter.Messages(), (QStringList{DocViewText::NoImportWizard, DocViewText::NoExportWizard}));
    EXPECT_EQ(Current(), 8);

    FakeImportWizard import;
    FakeExportWizard exportWizard;
    // Installing a wizard hands it the page's data source at once.
    page.SetImportWizardF(&import);
    page.SetExportWizardF(&exportWizard);
    EXPECT_EQ(import.Source, &source);
    EXPECT_EQ(exportWizard.Source, &source);
    source.Take();
    // Caption given after opening, so the import reads it when triggered.
    form.DocDate->SetAFCaption(QString::fromUtf8("تاریخ سند"));
    page.aImport->trigger();
    EXPECT_EQ(import.Shown, 1);
    EXPECT_EQ(import.FormType, form.DocType());
    EXPECT_EQ(import.Category, TDocCategory::dcTemp);
    EXPECT_TRUE(import.Fields.contains(QStringLiteral("DocNo=string")) || !import.Fields.isEmpty());
    // The fields' captions go with them, for the importer's messages.
    EXPECT_EQ(import.Captions.value(QStringLiteral("DocDate")), QString::fromUtf8("تاریخ سند"));
    // A field with no caption gives its name.
    EXPECT_EQ(import.Captions.value(QStringLiteral("Description")), QStringLiteral("Description"));
    // The lock of the current document, as a read without a lock reports it,
    // then the document again.
    const QStringList calls = source.Take();
    // Reads made without a lock: one to learn the current document's lock for the wizard, then the
    // document again after it.
    EXPECT_EQ(calls,
              (QStringList{QStringLiteral("GetDoc(8 dcTemp naGoto)"), QStringLiteral("GetDoc(8 dcTemp naGoto)")}));
    page.aExport->trigger();
    EXPECT_EQ(exportWizard.Shown, 1);
    // Export gets the same field list as import.
    EXPECT_EQ(exportWizard.Fields, import.Fields);
}

// The import gets the captions of the fields the form's binder binds: an
// embedded frame's control of the same name, sent to the back and so first
// among the form's children, lends none.
TEST_F(DocViewPageTest, ImportCaptionsAreThoseOfTheBoundFields)
{
    // A frame marked as embedded holds a control named like the form's DocDate, with another
    // caption.
    auto *frame = new QWidget(&form);
    MarkAsEmbeddedFrame(frame);
    auto *inner = new test::TFixtureEdit(frame, QStringLiteral("DocDate"), test::TFixtureEdit::Kind::Date);
    inner->SetAFCaption(QString::fromUtf8("تاریخ سررسید"));
    // Sent to the back, the frame comes first among the form's children.
    frame->lower();
    form.DocDate->SetAFCaption(QString::fromUtf8("تاریخ سند"));
    Open(1);
    FakeImportWizard import;
    page.SetImportWizardF(&import);
    page.aImport->trigger();
    ASSERT_EQ(import.Shown, 1);
    // The form's own DocDate lends its caption, not the frame's control.
    EXPECT_EQ(import.Captions.value(QStringLiteral("DocDate")), QString::fromUtf8("تاریخ سند"));
}

TEST_F(DocViewPageTest, TheWheelScrollsTheContentAgainstItsDelta)
{
    Open(1);
    QScrollBar *bar = page.frmDocContent->sbV;
    // A range around 50, so a step either way stays inside it.
    bar->setRange(0, 100);
    bar->setSingleStep(7);
    bar->setValue(50);
    // A delta of -120, one notch down, moves the bar one single step forward: 50 to 57.
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    page.MouseWheel(&down);
    EXPECT_EQ(bar->value(), 57);
    QWheelEvent up(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    // The opposite delta moves it back to 50.
    page.MouseWheel(&up);
    EXPECT_EQ(bar->value(), 50);
}

TEST_F(DocViewPageTest, TheAttachmentOperationsShowTheirFailuresWithTheirTexts)
{
    Open(1);
    QByteArray attach;
    QString extension;
    // Each attachment operation works on the current document 8 and asks nothing when it succeeds.
    EXPECT_TRUE(page.DocAttachFetch(attach, extension));
    EXPECT_TRUE(page.DocAttachStore(QByteArrayLiteral("%PDF"), QStringLiteral(".pdf")));
    EXPECT_TRUE(page.DocAttachClear());
    EXPECT_EQ(source.Take(), (QStringList{QStringLiteral("GetDocAttach(8)"), QStringLiteral("SetDocAttach(8)"),
                                          QStringLiteral("DeleteDocAttach(8)")}));
    EXPECT_TRUE(prompter.Calls().empty());

    source.AttachFails = true;
    // One Ok for each of the three failure boxes.
    for (int i = 0; i < 3; ++i)
        prompter.Answer(mrOk);
    EXPECT_FALSE(page.DocAttachFetch(attach, extension));
    EXPECT_FALSE(page.DocAttachStore(QByteArrayLiteral("%PDF"), QStringLiteral(".pdf")));
    EXPECT_FALSE(page.DocAttachClear());
    const QString crlf = QStringLiteral("\r\n");
    // Each failure joins the page's text and the source's text with CRLF. The store and clear
    // failures add a line saying nothing was done.
    EXPECT_EQ(prompter.Messages(),
              (QStringList{
                  DocViewText::AttachFetchFailed + crlf + source.FailureText,
                  DocViewText::AttachLoadError + crlf + source.FailureText + crlf + DocViewText::AttachLoadNotDone,
                  DocViewText::AttachClearError + crlf + source.FailureText + crlf + DocViewText::AttachClearNotDone}));
    for (const auto &call : prompter.Calls())
        EXPECT_EQ(call.type, TMsgDlgType::mtError);
}

TEST_F(DocViewPageTest, TheAttachmentViewerOfTheCurrentDocument)
{
    Open(1);
    test::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("scan.png"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(file));

    TDocAttachViewerF *shown = nullptr;
    std::function<void(TDocAttachViewerF &)> whileShown;
    // Keeps the viewer being shown and runs the case's checks while it is modal.
    page.ExecModal = [&](QDialog &dialog) {
        shown = qobject_cast<TDocAttachViewerF *>(&dialog);
        if (shown && whileShown)
            whileShown(*shown);
        return 0;
    };
    // The first viewer takes nine tenths of the window's height and three
    // quarters of its width, halves to even; the temporary category may
    // change the attachment.
    whileShown = [&](TDocAttachViewerF &viewer) {
        // The first viewer is placed from the window's size.
        EXPECT_EQ(viewer.geometry(), QRect(56, 30, 675, 540));
        // In the temporary category the viewer may change and save the attachment.
        EXPECT_TRUE(viewer.GetItemPermistion(QStringLiteral("Change")));
        EXPECT_TRUE(viewer.GetItemPermistion(QStringLiteral("Save")));
        prompter.AnswerPath(test::FakePrompter::Kind::OpenFile, file);
        // Opening the file stores it, which is recorded as SetDocAttach(8).
        viewer.frmDocViewerAttach1->OpenAttachmentFile();
        QByteArray bytes;
        QString extension;
        viewer.SaveToStream(bytes, extension);
        EXPECT_EQ(extension, QStringLiteral(".png"));
        // This place is kept for the next viewer.
        viewer.move(70, 40);
    };
    page.aAttach->trigger();
    ASSERT_NE(shown, nullptr);
    // Showing fetched the attachment, and opening the file stored it.
    EXPECT_EQ(source.Take(), (QStringList{QStringLiteral("GetDocAttach(8)"), QStringLiteral("SetDocAttach(8)")}));
    // Shown again as it was, without asking the server.
    const QPointer<TDocAttachViewerF> first = page.AttachViewer();
    whileShown = nullptr;
    // The same viewer is shown again, with no fetch.
    page.aAttach->trigger();
    EXPECT_EQ(page.AttachViewer(), first.data());
    EXPECT_TRUE(source.Take().isEmpty());

    // A store that fails keeps the viewer's previous content and shows why.
    source.AttachFails = true;
    whileShown = [&](TDocAttachViewerF &viewer) {
        prompter.AnswerPath(test::FakePrompter::Kind::OpenFile, file);
        // The viewer already holds an attachment, so replacing it asks first.
        prompter.Answer(mrYes); // the replace question
        prompter.Answer(mrOk);  // the failure
        viewer.frmDocViewerAttach1->OpenAttachmentFile();
    };
    page.aAttach->trigger();
    EXPECT_EQ(prompter.Messages().last(), DocViewText::AttachLoadError + QStringLiteral("\r\n") + source.FailureText +
                                              QStringLiteral("\r\n") + DocViewText::AttachLoadNotDone);
    source.AttachFails = false;

    // Another document frees the viewer; the next one keeps its place, and
    // in the archive it may not change the attachment.
    page.aPrior->trigger();
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(page.AttachViewer(), nullptr);
    ASSERT_TRUE(page.SelectCategory(2));
    whileShown = [&](TDocAttachViewerF &viewer) {
        // The new archive viewer opens where the first was moved, and it may not change the
        // attachment.
        EXPECT_EQ(viewer.geometry(), QRect(70, 40, 675, 540));
        EXPECT_FALSE(viewer.GetItemPermistion(QStringLiteral("Change")));
    };
    page.aAttach->trigger();
    EXPECT_NE(page.AttachViewer(), nullptr);
    // Closing the page also destroys the open viewer.
    page.Close();
    EXPECT_EQ(page.AttachViewer(), nullptr);
}

} // namespace
