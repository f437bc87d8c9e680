// The attachment frame and its window: every kind through the window with
// the tool strip's page and zoom controls, damaged bytes, the buttons and the
// rights, opening with the size limit and the replace question, refusals and
// failures of the page's handlers, clearing, saving a copy and printing to a
// PDF printer through the prompter.

#include "AttachSamples.h"
#include "FakePrompter.h"
#include "Screenshot.h"
#include "TempDir.h"

#include "documents/DocAttachViewerU.h"
#include "docviewer/DocumentViewer.h"
#include "text/FarsiText.h"
#include "variant/Error.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPdfDocument>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace harkel;
using harkel::test::FakePrompter;
using Kind = FakePrompter::Kind;

namespace {

const QString RightChange = QStringLiteral("Change");
const QString RightSave = QStringLiteral("Save");
const QString RightPrint = QStringLiteral("Print");

// Each test gets one attachment window of fixed size with all three rights granted. Its dialogs go
// to the fake prompter, which answers from a script and records every call. The counter tracks the
// window's change notifications.
class DocAttachViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed size, so the zoom modes have a known area to fit and the screenshots come out
        // alike on every run.
        viewer.resize(700, 800);
        // All three rights are granted, so every button follows only from whether something is
        // attached; the rights test below uses fresh windows instead.
        for (const QString &right : {RightChange, RightSave, RightPrint})
            viewer.SetItemPermistion(right, true);
        // A load or an accepted clear must raise exactly one change, and a refusal or failure
        // none; the tests reset the counter and compare it against that.
        viewer.SetOnchange([this](QObject *) { ++changes; });
    }

    TfrmDocViewerAttach *frame() const { return viewer.frmDocViewerAttach1; }
    // The document view inside the frame, which reports page count, current page, zoom and whether
    // anything is loaded.
    docviewer::DocumentViewer *shown() const { return frame()->DocumentViewer1; }
    // Writes the bytes under the name in the temporary folder and gives back the full path, ready
    // to be scripted as a dialog's answer.
    QString File(const QString &name, const QByteArray &bytes) const { return dir.writeFile(name, bytes); }

    // The stored attachment bytes as the window hands them back, empty once cleared or when
    // nothing was ever attached.
    QByteArray Bytes() const
    {
        QByteArray bytes;
        QString extension;
        viewer.SaveToStream(bytes, extension);
        return bytes;
    }
    // The extension stored with the bytes, kept as written: the one given to LoadFromStream, or
    // ".PNG" for a file named new.PNG.
    QString Extension() const
    {
        QByteArray bytes;
        QString extension;
        viewer.SaveToStream(bytes, extension);
        return extension;
    }
    // Which of Open, Clear, Save and Print are enabled.
    std::array<bool, 4> Buttons() const
    {
        return {frame()->tbOpen->isEnabled(), frame()->tbClear->isEnabled(), frame()->tbSave->isEnabled(),
                frame()->tbPrint->isEnabled()};
    }

    // The prompter is declared before the window, so it is in place when the window is built and
    // destroyed only after it, since members are destroyed in reverse order.
    FakePrompter prompter;
    // Sends the dialogs of everything built in this fixture to the prompter; tests that need a
    // clean record of calls install a local prompter the same way.
    ScopedPrompter scoped{prompter};
    test::TempDir dir;
    TDocAttachViewerF viewer;
    // Counts the change notifications; tests set it to 0 after their setup load.
    int changes = 0;
};

// Each kind is loaded twice, once under its own extension and once as ".pdf". The page count must
// follow the bytes while the stored extension follows the name given.
TEST_F(DocAttachViewerTest, ShowsEveryKindAndPagesAndZoomsFromTheToolStrip)
{
    const struct {
        const char *name;
        QByteArray bytes;
        // The page count the viewer must find in the bytes: 3 for the PDF and the three-page TIFF,
        // 1 for each picture.
        int pages;
    } cases[] = {
        {".pdf", test::SamplePdf(3), 3},
        {".png", test::SampleImage(QSize(320, 200), "PNG"), 1},
        {".jpg", test::SampleImage(QSize(200, 320), "JPEG"), 1},
        {".tif", test::SampleTiff({QSize(100, 140), QSize(140, 100), QSize(90, 90)}), 3},
    };
    // Shown first, so any error box the loads raise could come up at once rather than wait for the
    // window.
    viewer.show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The kind comes from the bytes: a wrong extension changes nothing.
        for (const QString &extension : {QString::fromLatin1(c.name), QStringLiteral(".pdf")}) {
            const int before = changes;
            EXPECT_TRUE(viewer.LoadFromStream(c.bytes, extension));
            EXPECT_TRUE(viewer.ErrorMessage().isEmpty());
            // Each load raises one change, even when the same bytes are loaded again under another
            // extension.
            EXPECT_EQ(changes, before + 1);
            EXPECT_EQ(shown()->PageCount(), c.pages);
            EXPECT_EQ(Extension(), extension);
        }
        EXPECT_EQ(Buttons(), (std::array{true, true, true, true}));
        EXPECT_EQ(frame()->edtPageNo->text(), QStringLiteral("1"));

        // Last, then Next past the end, stays on the last page. First, then Previous before the
        // start, stays on page 1; neither button wraps around.
        frame()->tbLastPage->click();
        EXPECT_EQ(frame()->edtPageNo->text(), QString::number(c.pages));
        frame()->tbNextPage->click();
        EXPECT_EQ(frame()->edtPageNo->text(), QString::number(c.pages));
        frame()->tbFirstPage->click();
        frame()->tbPeriorPage->click();
        EXPECT_EQ(frame()->edtPageNo->text(), QStringLiteral("1"));
        // A typed page number takes effect on Return; CurrentPage counts from 0, so page 3 of 3 is
        // index 2.
        frame()->edtPageNo->setText(QString::number(c.pages));
        QTest::keyClick(frame()->edtPageNo, Qt::Key_Return);
        EXPECT_EQ(shown()->CurrentPage(), c.pages - 1);
        // An out-of-range number such as 99 is not clamped to the last page: the edit falls back
        // to the page shown, which happens to be the last after the previous step.
        frame()->edtPageNo->setText(QStringLiteral("99"));
        QTest::keyClick(frame()->edtPageNo, Qt::Key_Return);
        EXPECT_EQ(frame()->edtPageNo->text(), QString::number(c.pages)); // the shown page again

        // From 100 %, Zoom in gives 125 and two Zoom outs give 75, so each step is 25 points
        // around 100 %.
        frame()->tbActual->click();
        EXPECT_EQ(frame()->edtZoom->text(), QStringLiteral("100"));
        frame()->tbZoomIn->click();
        EXPECT_EQ(frame()->edtZoom->text(), QStringLiteral("125"));
        frame()->tbZoomOut->click();
        frame()->tbZoomOut->click();
        EXPECT_EQ(frame()->edtZoom->text(), QStringLiteral("75"));
        frame()->edtZoom->setText(QStringLiteral("180"));
        QTest::keyClick(frame()->edtZoom, Qt::Key_Return);
        EXPECT_EQ(shown()->ZoomPercent(), 180);
        // The fit modes set a mode, not a number. After Page width the zoom edit shows the
        // percentage that mode worked out.
        frame()->tbPageWhole->click();
        EXPECT_EQ(shown()->Zoom(), docviewer::ZoomMode::WholePage);
        frame()->tbPageWidth->click();
        EXPECT_EQ(shown()->Zoom(), docviewer::ZoomMode::PageWidth);
        EXPECT_EQ(frame()->edtZoom->text(), QString::number(shown()->ZoomPercent()));
    }
    // Runs pending events, so an error box queued by any of the loads would reach the prompter
    // now; none may come, since every load succeeded.
    QCoreApplication::processEvents(); // the deferred error box: none
}

TEST_F(DocAttachViewerTest, DamagedBytesAreShownAsTheViewersErrorOnceTheWindowIsUp)
{
    // A PDF header followed by 500 filler bytes: taken for a PDF by its start, but no PDF
    // structure can be read from it.
    const QByteArray damaged = QByteArray("%PDF-1.4\n") + QByteArray(500, 'z');
    EXPECT_FALSE(viewer.LoadFromStream(damaged, QStringLiteral(".pdf")));
    // The fixed first line of the viewer's error, ended by CR LF; the loader's own reason comes
    // after it.
    const QString prefix =
        QStringLiteral("خطای نمایش پیوست. ممکن است ساختار فایل نامناسب باشد یا فایل به درستی بارگذاری نشده باشد!\r\n");
    EXPECT_TRUE(viewer.ErrorMessage().startsWith(prefix)) << viewer.ErrorMessage().toStdString();
    EXPECT_GT(viewer.ErrorMessage().size(), prefix.size()); // the failure's own text follows
    // The bytes stay, so they can be replaced or deleted, but neither saved nor printed.
    EXPECT_EQ(Bytes(), damaged);
    // A failed load withdraws Save and Print but keeps Change, so only Open and Clear stay enabled
    // and the damaged bytes can still be replaced or removed.
    EXPECT_FALSE(viewer.GetItemPermistion(RightSave));
    EXPECT_FALSE(viewer.GetItemPermistion(RightPrint));
    EXPECT_TRUE(viewer.GetItemPermistion(RightChange));
    EXPECT_EQ(Buttons(), (std::array{true, true, false, false}));
    EXPECT_FALSE(shown()->IsLoaded());

    // Nothing is shown before the window is up; then one error box.
    EXPECT_TRUE(prompter.Calls().empty());
    // The OK is scripted before the window is shown, because the box comes up only then.
    // QTRY_VERIFY waits until that answer has been used.
    prompter.Answer(mrOk);
    viewer.show();
    QTRY_VERIFY(prompter.ScriptDone());
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls().at(0).message, viewer.ErrorMessage());
    EXPECT_EQ(prompter.Calls().at(0).type, TMsgDlgType::mtError);

    // Clearing by hand empties the message; the next lines check that a successful load does the
    // same after a failed one.
    viewer.ClearErrorMessage();
    EXPECT_TRUE(viewer.ErrorMessage().isEmpty());
    // A good load afterwards clears it too.
    EXPECT_FALSE(viewer.LoadFromStream(QByteArray("??"), QStringLiteral(".png")));
    EXPECT_TRUE(viewer.LoadFromStream(test::SamplePdf(1), QStringLiteral(".pdf")));
    EXPECT_TRUE(viewer.ErrorMessage().isEmpty());
}

// Each case builds a fresh window with no rights, attaches a small PNG or nothing, then grants the
// rights listed. Rights match in any letter case, and granting one twice changes nothing.
TEST_F(DocAttachViewerTest, ButtonsFollowTheRightsAndTheAttachment)
{
    const struct {
        std::vector<const char *> rights;
        bool attached;
        std::array<bool, 4> buttons; // Open, Clear, Save, Print
    } cases[] = {
        {{}, true, {false, false, false, false}},
        {{"change"}, false, {true, false, false, false}},
        {{"CHANGE", "save", "Print"}, false, {true, false, false, false}},
        {{"Change"}, true, {true, true, false, false}},
        {{"Save"}, true, {false, false, true, false}},
        {{"Print", "Print"}, true, {false, false, false, true}},
    };
    for (const auto &c : cases) {
        QStringList rights;
        for (const char *right : c.rights)
            rights.append(QString::fromLatin1(right));
        SCOPED_TRACE(rights.join(u',').toStdString());
        // A fresh window rather than the fixture's, so no right granted in SetUp can leak into a
        // case.
        TDocAttachViewerF fresh;
        // The PNG is loaded before any right is granted, so the buttons must be worked out again
        // each time a right changes, not only on load.
        if (c.attached)
            fresh.LoadFromStream(test::SampleImage(QSize(20, 20), "PNG"), QStringLiteral(".png"));
        for (const QString &right : rights)
            fresh.SetItemPermistion(right, true);
        TfrmDocViewerAttach *f = fresh.frmDocViewerAttach1;
        EXPECT_EQ((std::array{f->tbOpen->isEnabled(), f->tbClear->isEnabled(), f->tbSave->isEnabled(),
                              f->tbPrint->isEnabled()}),
                  c.buttons);
        // Print is listed twice in one case, so it is withdrawn twice; after the loop every button
        // must be off whatever was attached.
        for (const QString &right : rights)
            fresh.SetItemPermistion(right, false); // withdrawn once, whatever its letter case
        EXPECT_FALSE(f->tbOpen->isEnabled() || f->tbClear->isEnabled() || f->tbSave->isEnabled() ||
                     f->tbPrint->isEnabled());
    }
}

// The limit is in kilobytes of 1024 bytes, and a file of the limit or more is refused. With 100,
// 102400 bytes is refused and 102399 accepted; 1 accepts 1023 bytes; 0 sets no limit, so 3000000
// bytes pass.
TEST_F(DocAttachViewerTest, TheSizeLimitRefusesFilesOfAtLeastTheLimit)
{
    const QByteArray png = test::SampleImage(QSize(40, 40), "PNG");
    // Zero bytes are appended after a real PNG, so the file has exactly the size under test and is
    // still a PNG the viewer can show.
    const auto padded = [&png](qint64 size) { return png + QByteArray(size - png.size(), '\0'); };
    const QString refusal =
        QStringLiteral("اندازه فایل پیوست خیلی بزرگ است.\r\nحداکثر اندازه مجاز: 100 کیلوبایت می باشد.");
    const struct {
        qint64 limit;
        qint64 size;
        bool accepted;
    } cases[] = {
        {100, 102400, false}, {100, 102399, true}, {100, 300000, false}, {0, 3000000, true}, {1, 1023, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("limit %1, size %2").arg(c.limit).arg(c.size).toStdString());
        TDocAttachViewerF fresh;
        fresh.SetItemPermistion(RightChange, true);
        fresh.SetMaxDocAttachSize(c.limit);
        bool opened = false;
        // The open handler only records that it was called; a file refused for its size must never
        // reach it.
        fresh.SetOnOpen([&opened](QObject *, bool &) { opened = true; });
        FakePrompter local;
        ScopedPrompter scope(local);
        // The open dialog's answer, plus an OK for the size error box only when a refusal is
        // expected, so the script ends exactly.
        local.AnswerPath(Kind::OpenFile, File(QStringLiteral("big.png"), padded(c.size)));
        if (!c.accepted)
            local.Answer(mrOk);
        fresh.frmDocViewerAttach1->OpenAttachmentFile();
        QByteArray bytes;
        QString extension;
        fresh.SaveToStream(bytes, extension);
        EXPECT_EQ(opened, c.accepted);
        EXPECT_EQ(bytes.size(), c.accepted ? c.size : 0);
        EXPECT_EQ(extension, c.accepted ? QStringLiteral(".png") : QString());
        if (!c.accepted) {
            // Call 0 is the open dialog and call 1 the size refusal. No replace question comes,
            // since the fresh window has nothing attached.
            ASSERT_EQ(local.Calls().size(), 2u);
            EXPECT_EQ(local.Calls().at(1).message, refusal);
            EXPECT_EQ(local.Calls().at(1).type, TMsgDlgType::mtError);
        }
        // Open stays enabled whether the file was accepted or refused.
        EXPECT_TRUE(fresh.frmDocViewerAttach1->tbOpen->isEnabled());
    }
}

TEST_F(DocAttachViewerTest, OpeningOverAnAttachmentAsksAndNoChangesNothing)
{
    const QByteArray old = test::SamplePdf(2);
    viewer.LoadFromStream(old, QStringLiteral(".pdf"));
    changes = 0;
    bool opened = false;
    viewer.SetOnOpen([&opened](QObject *, bool &) { opened = true; });
    const QString file = File(QStringLiteral("new.PNG"), test::SampleImage(QSize(30, 30), "PNG"));

    // The path answers the open dialog and No answers the replace question. With No, nothing
    // changes and the open handler is never asked.
    prompter.AnswerPath(Kind::OpenFile, file).Answer(mrNo);
    frame()->tbOpen->click();
    ASSERT_EQ(prompter.Calls().size(), 2u);
    EXPECT_EQ(prompter.Calls().at(1).message,
              QStringLiteral("با بارگذاری این فایل، پیوست قبلی حذف خواهد شد و امکان بازیابی آن وجود نخواهد داشت، "
                             "بارگذاری فایل جدید انجام شود؟"));
    EXPECT_EQ(prompter.Calls().at(1).type, TMsgDlgType::mtWarning);
    // A warning with Yes and No buttons; its text says the previous attachment cannot be
    // recovered.
    EXPECT_EQ(prompter.Calls().at(1).buttons, mbYesNo);
    EXPECT_FALSE(opened);
    EXPECT_EQ(Bytes(), old);
    EXPECT_EQ(changes, 0);

    // Yes replaces it; the extension is the file's as written.
    prompter.AnswerPath(Kind::OpenFile, file).Answer(mrYes);
    frame()->tbOpen->click();
    EXPECT_TRUE(opened);
    // The extension is taken from the chosen file name with its letter case kept, not from the PNG
    // bytes.
    EXPECT_EQ(Extension(), QStringLiteral(".PNG"));
    EXPECT_EQ(shown()->PageCount(), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(frame()->ButtonsEnabled());
}

// The open handler either refuses by setting Allow to false or throws an Error. In both cases the
// new JPEG is dropped and the two-page PDF is shown, stored and enabled as before.
TEST_F(DocAttachViewerTest, ARefusedOrFailedStoreBringsBackThePreviousAttachment)
{
    const struct {
        const char *name;
        std::function<void(bool &)> handler;
        // Empty for the refusal, which shows nothing more; for the throw, the Error's text shown
        // as a plain message.
        QString shown; // the plain message, when one is shown
    } cases[] = {
        {"refused", [](bool &Allow) { Allow = false; }, {}},
        {"thrown", [](bool &) { throw Error(QStringLiteral("ارتباط با سرور قطع شد")); },
         QStringLiteral("ارتباط با سرور قطع شد")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray old = test::SamplePdf(2);
        viewer.LoadFromStream(old, QStringLiteral(".pdf"));
        changes = 0;
        // The case is captured by reference; that is enough because the handler is called only
        // inside this loop turn, during the click.
        viewer.SetOnOpen([&c](QObject *, bool &Allow) { c.handler(Allow); });
        FakePrompter local;
        ScopedPrompter scope(local);
        local.AnswerPath(Kind::OpenFile, File(QStringLiteral("new.jpg"), test::SampleImage(QSize(30, 30), "JPEG")))
            .Answer(mrYes);
        frame()->tbOpen->click();
        EXPECT_EQ(Bytes(), old);
        EXPECT_EQ(Extension(), QStringLiteral(".pdf"));
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(shown()->PageCount(), 2); // still the previous document
        EXPECT_EQ(Buttons(), (std::array{true, true, true, true}));
        const auto &calls = local.Calls();
        // The open dialog and the replace question, plus a third call, a plain message, only when
        // the handler threw.
        ASSERT_EQ(calls.size(), c.shown.isEmpty() ? 2u : 3u);
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(calls.back().kind, Kind::PlainMessage);
            EXPECT_EQ(calls.back().message, c.shown);
        }
    }
}

TEST_F(DocAttachViewerTest, AFailedReadChangesNothing)
{
    const QByteArray old = test::SampleImage(QSize(30, 30), "PNG");
    viewer.LoadFromStream(old, QStringLiteral(".png"));
    changes = 0;
    bool opened = false;
    viewer.SetOnOpen([&opened](QObject *, bool &) { opened = true; });
    // The memory file of this process opens, but reading it from its start fails.
    prompter.AnswerPath(Kind::OpenFile, QStringLiteral("/proc/self/mem")).Answer(mrYes);
    frame()->tbOpen->click();
    EXPECT_FALSE(opened);
    EXPECT_EQ(Bytes(), old);
    EXPECT_EQ(Extension(), QStringLiteral(".png"));
    EXPECT_EQ(changes, 0);
    // The dialog, the replace question, then the read failure as a plain message naming the file;
    // the open handler is never reached.
    ASSERT_EQ(prompter.Calls().size(), 3u);
    EXPECT_EQ(prompter.Calls().back().kind, Kind::PlainMessage);
    EXPECT_TRUE(prompter.Calls().back().message.contains(QStringLiteral("/proc/self/mem")));

    // A file that cannot be opened at all is reported and changes nothing either.
    prompter.AnswerPath(Kind::OpenFile, dir.filePath(QStringLiteral("missing.pdf"))).Answer(mrYes).Answer(mrOk);
    // The missing file takes Yes for the replace question and OK for the error box that reports it
    // can't be opened.
    frame()->tbOpen->click();
    EXPECT_EQ(Bytes(), old);
    EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtError);
    // After any of these failures the buttons are enabled again, so the user can try once more.
    EXPECT_TRUE(frame()->ButtonsEnabled());
}

// Empty bytes would mean "no attachment" to the server: an empty file is
// refused with its reason, over an attachment or none, and only "حذف"
// removes one.
TEST_F(DocAttachViewerTest, AnEmptyFileIsRefusedAndTheAttachmentStays)
{
    // A zero-byte file named .pdf: its name would pass the dialog's types, but it is refused for
    // being empty.
    const QString empty = File(QStringLiteral("empty.pdf"), QByteArray());
    const QString refusal = QStringLiteral("فایل انتخاب شده خالی است و به عنوان پیوست بارگذاری نمی شود. برای حذف "
                                           "پیوست از «حذف» استفاده کنید.");
    bool opened = false;
    viewer.SetOnOpen([&opened](QObject *, bool &) { opened = true; });
    // First without an attachment, where the stored bytes stay empty, then over the two-page PDF,
    // which must stay.
    for (const bool withAttachment : {false, true}) {
        SCOPED_TRACE(withAttachment ? "over an attachment" : "without one");
        const QByteArray old = withAttachment ? test::SamplePdf(2) : QByteArray();
        if (withAttachment)
            viewer.LoadFromStream(old, QStringLiteral(".pdf"));
        // Reset after the setup load, so the count shows only what the empty file did.
        changes = 0;
        FakePrompter local;
        ScopedPrompter scope(local);
        local.AnswerPath(Kind::OpenFile, empty);
        if (withAttachment)
            local.Answer(mrYes); // the replace question
        // The OK answers the refusal box, which is always the last call. That makes 2 calls
        // without an attachment and 3 with the replace question.
        local.Answer(mrOk);
        frame()->tbOpen->click();
        EXPECT_FALSE(opened);
        EXPECT_EQ(Bytes(), old);
        EXPECT_EQ(changes, 0);
        ASSERT_FALSE(local.Calls().empty());
        EXPECT_EQ(local.Calls().back().message, refusal);
        EXPECT_EQ(local.Calls().back().type, TMsgDlgType::mtError);
        EXPECT_EQ(local.Calls().size(), withAttachment ? 3u : 2u);
        EXPECT_TRUE(frame()->ButtonsEnabled());
    }
}

// Clearing first asks the user; only after Yes is the clear handler asked, and it can refuse or
// throw. The bytes go only when both allow it.
TEST_F(DocAttachViewerTest, ClearingAsksAndAFailedDeleteKeepsTheAttachment)
{
    const QByteArray old = test::SamplePdf(1);
    const QString question = QStringLiteral("با حذف پیوست امکان بازیابی آن وجود نخواهد داشت، آیا پیوست را حذف میکنید؟");

    // No: nothing happens, and the page is not asked.
    viewer.LoadFromStream(old, QStringLiteral(".pdf"));
    // Counts calls to the clear handler, which must not be reached when the user answers No.
    int asked = 0;
    viewer.SetOnClear([&asked](QObject *, bool &) { ++asked; });
    prompter.Answer(mrNo);
    frame()->ClearAttachment();
    EXPECT_EQ(prompter.Calls().back().message, question);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Bytes(), old);

    // The page refuses, or fails with an exception (which reaches the caller):
    // the attachment stays.
    viewer.SetOnClear([](QObject *, bool &Allow) { Allow = false; });
    // The handler sets Allow to false, so the clear stops and the PDF stays.
    prompter.Answer(mrYes);
    frame()->ClearAttachment();
    EXPECT_EQ(Bytes(), old);
    // ClearAttachment itself passes the handler's Error on to its caller. The Clear button catches
    // it and shows its text instead, which needs the extra OK answer below.
    viewer.SetOnClear([](QObject *, bool &) { throw Error(QStringLiteral("حذف نشد")); });
    prompter.Answer(mrYes);
    EXPECT_THROW(frame()->ClearAttachment(), Error);
    EXPECT_EQ(Bytes(), old);
    EXPECT_EQ(Extension(), QStringLiteral(".pdf"));
    // After the refusal and the throw, the view is still loaded and every button still enabled.
    EXPECT_TRUE(shown()->IsLoaded());
    EXPECT_EQ(Buttons(), (std::array{true, true, true, true}));
    prompter.Answer(mrYes).Answer(mrOk); // from the button, the error is shown
    frame()->tbClear->click();
    // The last call is the caught Error's text, shown as the button's error box.
    EXPECT_EQ(prompter.Calls().back().message, QStringLiteral("حذف نشد"));
    EXPECT_EQ(Bytes(), old);

    // Accepted: empty, the viewer closed, only Open left.
    changes = 0;
    // The handler leaves Allow as it found it and the clear goes ahead, so Allow starts out true.
    viewer.SetOnClear([](QObject *, bool &) {});
    prompter.Answer(mrYes);
    frame()->ClearAttachment();
    EXPECT_TRUE(Bytes().isEmpty());
    EXPECT_TRUE(Extension().isEmpty());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(shown()->IsLoaded());
    // Nothing is attached now, so only Open stays enabled.
    EXPECT_EQ(Buttons(), (std::array{true, false, false, false}));
}

// The copy is always written with the stored extension, whatever the user types: copy.png becomes
// copy.tif. Any overwrite question names the .tif file that will be written.
TEST_F(DocAttachViewerTest, SavingACopyWritesTheStoredExtensionAndAsksAboutThatFile)
{
    const QByteArray tiff = test::SampleTiff({QSize(20, 20)});
    viewer.LoadFromStream(tiff, QStringLiteral(".tif"));
    const QString typed = dir.filePath(QStringLiteral("copy.png"));
    const QString written = dir.filePath(QStringLiteral("copy.tif"));

    prompter.AnswerPath(Kind::SaveFile, typed);
    frame()->tbSave->click();
    ASSERT_EQ(prompter.Calls().size(), 1u);
    const FakePrompter::Call &dialog = prompter.Calls().at(0);
    // Entry 4 of the save dialog's types is TIF, chosen from the stored ".tif" as
    // DocAttachFilterIndex gives it.
    EXPECT_EQ(dialog.selectedFilter, 4); // the TIF entry
    EXPECT_EQ(dialog.filter, DocAttachFilter());
    EXPECT_EQ(dialog.patterns, FilterPatterns::Hidden);
    EXPECT_EQ(dir.readFile(QStringLiteral("copy.tif")), tiff);
    // Nothing is written under the typed .png name.
    EXPECT_FALSE(QFile::exists(typed));

    // Over an existing file the question names the file written; No asks for
    // another name and, cancelled, leaves the file alone.
    const QByteArray previous("previous contents");
    File(QStringLiteral("copy.tif"), previous);
    // Prompter calls build up over the test: call 0 is the first save's dialog, 1 this one's and 2
    // the overwrite question. No reopens the dialog, and the empty path cancels it.
    prompter.AnswerPath(Kind::SaveFile, typed).Answer(mrNo).AnswerPath(Kind::SaveFile, QString());
    frame()->tbSave->click();
    // The question's text with the written path inserted, passed through LeftToRightIsolate.
    EXPECT_EQ(prompter.Calls().at(2).message, QString(OverwriteQuestion).arg(LeftToRightIsolate(written)));
    EXPECT_EQ(dir.readFile(QStringLiteral("copy.tif")), previous);
    // Yes to the overwrite question replaces the earlier contents with the TIFF.
    prompter.AnswerPath(Kind::SaveFile, typed).Answer(mrYes);
    frame()->tbSave->click();
    EXPECT_EQ(dir.readFile(QStringLiteral("copy.tif")), tiff);

    // A file that cannot be written is reported and nothing is left behind.
    const QString nowhere = dir.filePath(QStringLiteral("missing/copy.tif"));
    // The folder does not exist, so writing fails: a plain message naming the path, and no file
    // left there.
    prompter.AnswerPath(Kind::SaveFile, nowhere);
    frame()->tbSave->click();
    EXPECT_EQ(prompter.Calls().back().kind, Kind::PlainMessage);
    EXPECT_TRUE(prompter.Calls().back().message.contains(nowhere));
    EXPECT_FALSE(QFile::exists(nowhere));
}

// Extensions match in any case, and .jpeg and .TIFF share the JPG and TIF entries. The number is
// one more than the entry's row in the dialog's type list below: PDF, row 1 there, is 2 here.
// Extensions of no entry, and none at all, give 6, one past PNG.
TEST(DocAttachFilterTest, PreselectsTheEntryOfTheStoredExtension)
{
    const struct {
        const char *extension;
        int entry;
    } cases[] = {{".pdf", 2}, {".JPG", 3}, {".jpeg", 3}, {".tif", 4}, {".TIFF", 4}, {".Png", 5}, {".gif", 6}, {"", 6}};
    for (const auto &c : cases)
        EXPECT_EQ(DocAttachFilterIndex(QString::fromLatin1(c.extension)), c.entry) << c.extension;
}

// The file dialogs show the allowed types by their captions and list every
// file of those types under them: photo.jpeg under JPG, scan.tiff under TIF.
TEST(DocAttachFilterTest, TheDialogListsEveryFileOfAnAllowedTypeUnderItsCaption)
{
    test::TempDir dir;
    // One-byte files of each allowed type under both names, plus a .txt and a .gif that no entry
    // may list.
    for (const char *name :
         {"doc.pdf", "photo.jpg", "photo.jpeg", "scan.tif", "scan.tiff", "picture.png", "notes.txt", "photo.gif"})
        dir.writeFile(QString::fromLatin1(name), QByteArray("x"));
    QFileDialog dialog(nullptr, DocAttachText::Open, dir.path(), DocAttachFilter());
    // Qt's own dialog, whose list and type box can be found by their object names; a native dialog
    // has no such children.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Hidden patterns: each caption shows one pattern, yet the entry still matches the long names
    // .jpeg and .tiff.
    ShowFilterPatterns(dialog, FilterPatterns::Hidden);
    dialog.show();
    auto *list = dialog.findChild<QListView *>(QStringLiteral("listView"));
    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    ASSERT_TRUE(list && types);
    const auto names = [](std::initializer_list<const char *> Names) {
        QStringList list;
        for (const char *name : Names)
            list.append(QString::fromLatin1(name));
        return list;
    };
    const struct {
        QString caption;
        QStringList files;
    } entries[] = {
        {DocAttachText::AllAllowed,
         names({"doc.pdf", "photo.jpeg", "photo.jpg", "picture.png", "scan.tif", "scan.tiff"})},
        {QStringLiteral("PDF (*.pdf)"), names({"doc.pdf"})},
        {QStringLiteral("JPG (*.jpg)"), names({"photo.jpeg", "photo.jpg"})},
        {QStringLiteral("TIF (*.tif)"), names({"scan.tif", "scan.tiff"})},
        {QStringLiteral("PNG (*.png)"), names({"picture.png"})},
    };
    // Five entries in all: the all-allowed one first, then PDF, JPG, TIF and PNG in that order.
    ASSERT_EQ(types->count(), int(std::size(entries)));
    for (int i = 0; i < types->count(); ++i) {
        SCOPED_TRACE(entries[i].caption.toStdString());
        EXPECT_EQ(types->itemText(i), entries[i].caption);
        dialog.selectNameFilter(dialog.nameFilters().at(i));
        // The names are sorted, so the order the file system model lists them in does not matter.
        const auto listed = [list] {
            QStringList names;
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row)
                names.append(list->model()->index(row, 0, root).data().toString());
            names.sort();
            return names;
        };
        (void)QTest::qWaitFor([&] { return listed() == entries[i].files; }, 5000);
        EXPECT_EQ(listed(), entries[i].files);
    }
}

// Through the frame: the open dialog asks with the captions alone, and a
// .jpeg or .tiff file chosen there is opened and shown like any other.
TEST_F(DocAttachViewerTest, OpensJpegAndTiffFilesUnderTheirLongNames)
{
    const struct {
        const char *name;
        QByteArray bytes;
        int pages;
    } cases[] = {
        {"photo.jpeg", test::SampleImage(QSize(200, 300), "JPEG"), 1},
        {"scan.tiff", test::SampleTiff({QSize(100, 140), QSize(140, 100)}), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakePrompter local;
        ScopedPrompter scope(local);
        local.AnswerPath(Kind::OpenFile, File(QString::fromLatin1(c.name), c.bytes));
        // The fixture starts empty, so the JPEG opens with no question; the TIFF comes over it and
        // needs a Yes to the replace question.
        if (!Bytes().isEmpty())
            local.Answer(mrYes); // the replace question
        frame()->tbOpen->click();
        ASSERT_FALSE(local.Calls().empty());
        EXPECT_EQ(local.Calls().at(0).filter, DocAttachFilter());
        EXPECT_EQ(local.Calls().at(0).patterns, FilterPatterns::Hidden);
        EXPECT_EQ(Bytes(), c.bytes);
        // "." plus the suffix as named: ".jpeg" and ".tiff", not shortened to the captions' .jpg
        // and .tif.
        EXPECT_EQ(Extension(), u'.' + QFileInfo(QString::fromLatin1(c.name)).suffix());
        EXPECT_EQ(shown()->PageCount(), c.pages);
        EXPECT_TRUE(viewer.ErrorMessage().isEmpty());
    }
}

TEST_F(DocAttachViewerTest, PrintingOffersAPageRangeFromTwoPagesOn)
{
    const QString output = dir.filePath(QStringLiteral("printed.pdf"));
    // The printed file's page count, or -1 when it is missing or is not a readable PDF.
    const auto printedPages = [&output] {
        QPdfDocument document;
        return document.load(output) == QPdfDocument::Error::None ? document.pageCount() : -1;
    };

    viewer.LoadFromStream(test::SamplePdf(5), QStringLiteral(".pdf"));
    // Printing is accepted for pages 2 to 4 of 5, so 3 pages reach the PDF.
    prompter.AnswerPrint(true, output, 2, 4);
    frame()->tbPrint->click();
    ASSERT_EQ(prompter.Calls().size(), 1u);
    const FakePrompter::Call &offered = prompter.Calls().at(0);
    // With more than one page the dialog offers pages 1 to 5, with the whole document preselected.
    EXPECT_EQ(offered.minPage, 1);
    EXPECT_EQ(offered.maxPage, 5);
    EXPECT_EQ(offered.fromPage, 1);
    EXPECT_EQ(offered.toPage, 5);
    EXPECT_EQ(printedPages(), 3);
    QPdfDocument document;
    ASSERT_EQ(document.load(output), QPdfDocument::Error::None);
    // The printed document carries a fixed title, whatever the attachment was.
    EXPECT_EQ(document.metaData(QPdfDocument::MetaDataField::Title).toString(), QStringLiteral("پیوست"));
    document.close();

    // All pages when the user keeps the whole document.
    prompter.AnswerPrint(true, output);
    // Accepted with no range given, so all 5 pages are printed over the earlier file.
    frame()->tbPrint->click();
    EXPECT_EQ(printedPages(), 5);

    // One page: no range offered.
    QFile::remove(output);
    // The earlier output is removed first, so the page count below comes from this print alone.
    viewer.LoadFromStream(test::SampleImage(QSize(300, 200), "JPEG"), QStringLiteral(".jpg"));
    prompter.AnswerPrint(true, output);
    frame()->tbPrint->click();
    // A maximum page of 0 means the one-page JPEG is printed with no range offered.
    EXPECT_EQ(prompter.Calls().back().maxPage, 0);
    EXPECT_EQ(printedPages(), 1);

    // Cancelled: nothing printed.
    QFile::remove(output);
    // Cancelled, the dialog leaves no output; the file was removed just before, so its absence
    // proves nothing was written.
    prompter.AnswerPrint(false);
    frame()->tbPrint->click();
    EXPECT_FALSE(QFile::exists(output));
}

TEST_F(DocAttachViewerTest, Screenshots)
{
    viewer.show();
    // An A4 portrait page and an A4 landscape page, in points.
    viewer.LoadFromStream(test::SamplePdf({QSizeF(595, 842), QSizeF(842, 595)}), QStringLiteral(".pdf"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::SaveScreenshot(&viewer, QStringLiteral("attachment-viewer-pdf")).isEmpty());
    viewer.LoadFromStream(test::SampleImage(QSize(900, 600), "PNG"), QStringLiteral(".png"));
    frame()->tbPageWidth->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::SaveScreenshot(&viewer, QStringLiteral("attachment-viewer-image")).isEmpty());
    // An A4 page scanned at 600 dpi, as a whole page.
    viewer.LoadFromStream(test::ScanPng({QSize(4960, 7016)}, 600), QStringLiteral(".png"));
    // A page of 4960 by 7016 pixels must load with no error before it is fitted whole.
    EXPECT_TRUE(viewer.ErrorMessage().isEmpty()) << viewer.ErrorMessage().toStdString();
    frame()->tbPageWhole->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::SaveScreenshot(&viewer, QStringLiteral("attachment-viewer-a4-scan")).isEmpty());
    // A scan's damaged second page at 400 %, scrolled to its middle: the
    // reason over the view.
    viewer.LoadFromStream(
        test::DamageTiffStrip(test::ScanTiff(QList<test::ScanPage>(3, {QSize(1240, 1754), 90}), 150), 1, 47),
        QStringLiteral(".tif"));
    // The second page is the one with a damaged strip; the other two decode as usual.
    frame()->tbNextPage->click();
    frame()->edtZoom->setText(QStringLiteral("400"));
    QTest::keyClick(frame()->edtZoom, Qt::Key_Return);
    auto *view = viewer.findChild<docviewer::DocumentViewer *>();
    ASSERT_NE(view, nullptr);
    // At 400 % the page is far taller than the window, so the view is scrolled half way down.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    // The damaged page gives the view an error of its own, which is drawn over the page.
    EXPECT_FALSE(view->PageError().isEmpty());
    EXPECT_FALSE(test::SaveScreenshot(&viewer, QStringLiteral("attachment-viewer-damaged-page")).isEmpty());
}

} // namespace
