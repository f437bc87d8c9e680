/*
 * Tests the Persian message box, the not-show-again question, the message splash, the Prompter
 * indirection and RunGuarded. Layout is checked on boxes that CreateFarsiMessageDialog builds
 * without running them modally. Modal behaviour is checked by arming OnModal before the blocking
 * call, so its timer acts on the box once the event loop shows it. Code that asks the user goes
 * through Prompter(). Within its scope ScopedPrompter points Prompter() at a FakePrompter, which
 * answers from a script in order and records every call for later checks.
 */
#include "core/FarsiDlgNotShow.h"
#include "core/FarsiMessageBox.h"
#include "core/FarsiMessageSplash.h"
#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "text/FarsiText.h"

#include "FakePrompter.h"
#include "Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace harkel;
using harkel::test::FakePrompter;
using B = TMsgDlgBtn;

namespace {

// Decodes a UTF-8 literal; the Persian texts in these tests go through it.
QString Q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Runs the action on the next modal window once it is up. A window the action
// leaves open is closed after two seconds, failing the test, so that no test
// blocks.
void OnModal(std::function<void(QWidget *)> action)
{
    // OnModal returns before the modal call it serves begins, so the timer is allocated on the
    // heap. It deletes itself through deleteLater once it has acted on a visible modal window.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        QWidget *modal = QApplication::activeModalWidget();
        // Polling continues every 10 ms until a modal window is up and visible.
        if (!modal || !modal->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        // If the action's close deletes the window, the guard turns null, so the two-second check
        // does not touch a freed widget.
        QPointer<QWidget> guard(modal);
        action(modal);
        QTimer::singleShot(2000, [guard] {
            if (guard && guard->isVisible()) {
                ADD_FAILURE() << "the modal window stayed open";
                // done(-1) ends the modal loop, so the blocking call under test returns and the
                // rest of the suite still runs.
                qobject_cast<QDialog *>(guard.data())->done(-1);
            }
        });
    });
    poll->start();
}

// The form's buttons from left to right.
QStringList ButtonsLeftToRight(const QWidget *form)
{
    // Sorting by x gives the on-screen order whatever the creation order was.
    auto buttons = form->findChildren<QPushButton *>();
    std::sort(buttons.begin(), buttons.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
    QStringList names;
    for (auto *b : buttons)
        names.append(b->objectName());
    return names;
}

// For each type the test checks the caption, the right-to-left layout, and an Image label holding
// the style's standard icon at 32x32, compared pixel by pixel. mtCustom has no Image label at all.
TEST(FarsiMessageDlgTest, DialogTypeGivesCaptionAndIcon)
{
    const struct {
        TMsgDlgType type;
        const char *caption;
        QStyle::StandardPixmap icon; // SP_CustomBase: none
    } cases[] = {
        {TMsgDlgType::mtWarning, "هشدار", QStyle::SP_MessageBoxWarning},
        {TMsgDlgType::mtError, "خطا", QStyle::SP_MessageBoxCritical},
        {TMsgDlgType::mtInformation, "اطلاعات", QStyle::SP_MessageBoxInformation},
        {TMsgDlgType::mtConfirmation, "تائيد", QStyle::SP_MessageBoxQuestion},
        {TMsgDlgType::mtCustom, "تارمو فنوا", QStyle::SP_CustomBase},
    };
    for (const auto &c : cases) {
        const auto form = CreateFarsiMessageDialog(Q("پیام"), c.type, mbOKOnly);
        EXPECT_EQ(form->windowTitle(), Q(c.caption));
        EXPECT_EQ(form->layoutDirection(), Qt::RightToLeft);
        const auto *image = form->findChild<QLabel *>(QStringLiteral("Image"));
        if (c.icon == QStyle::SP_CustomBase) {
            EXPECT_EQ(image, nullptr) << c.caption;
            continue;
        }
        ASSERT_NE(image, nullptr) << c.caption;
        const QImage expected = form->style()->standardIcon(c.icon, nullptr, form.get()).pixmap(32, 32).toImage();
        EXPECT_EQ(image->pixmap().toImage(), expected) << c.caption;
        // The icon stands at the right of the text.
        const auto *message = form->findChild<QLabel *>(QStringLiteral("Message"));
        EXPECT_GE(image->x(), message->geometry().right()) << c.caption;
    }
}

// Each case gives the button names from left to right, the default and cancel buttons by object
// name, and the result Escape should give. Mask 0x7FF sets all eleven buttons listed. Abort,
// Retry, Ignore has no cancel button, so Escape leaves that box open.
TEST(FarsiMessageDlgTest, ButtonSetGivesCaptionsOrderDefaultAndCancel)
{
    const struct {
        TMsgDlgButtons set;
        const char *leftToRight;
        const char *defaultName; // "" none
        const char *cancelName;
        int escape; // -1: Escape leaves the box open
    } cases[] = {
        {mbOKOnly, "OK", "OK", "OK", mrOk},
        {mbYesNo, "Yes,No", "Yes", "No", mrNo},
        {mbYesNoCancel, "Yes,No,Cancel", "Yes", "Cancel", mrCancel},
        {mbOKCancel, "OK,Cancel", "OK", "Cancel", mrCancel},
        {{B::mbAbort, B::mbRetry, B::mbIgnore}, "Abort,Retry,Ignore", "Retry", "", -1},
        {TMsgDlgButtons::FromMask(0x7FF), "Yes,No,OK,Cancel,Abort,Retry,Ignore,All,NoToAll,YesToAll,Help", "OK",
         "Cancel", mrCancel},
    };
    // The captions in ordinal order of TMsgDlgBtn, indexed by each button's ordinal below. Only
    // buttons present in the box are checked.
    const char *captions[] = {"بلي",      "خير", "تائيد",   "انصراف", "لغو",   "تلاش مجدد",
                              "چشم پوشي", "همه", "هيچکدام", "همگي",   "راهنما"};
    for (const auto &c : cases) {
        const auto form = CreateFarsiMessageDialog(Q("پیام"), TMsgDlgType::mtConfirmation, c.set);
        const QString label = QString::fromLatin1(c.leftToRight);
        EXPECT_EQ(ButtonsLeftToRight(form.get()), label.split(QLatin1Char(','))) << label.toStdString();
        for (int i = 0; i < kMsgDlgButtonCount; ++i) {
            if (auto *b = form->findChild<QPushButton *>(ButtonName(static_cast<B>(i)))) {
                EXPECT_EQ(b->text(), Q(captions[i]));
            }
        }
        EXPECT_EQ(form->DefaultButton() ? form->DefaultButton()->objectName() : QString(), Q(c.defaultName));
        if (form->DefaultButton()) {
            EXPECT_TRUE(form->DefaultButton()->isDefault());
        }
        EXPECT_EQ(form->CancelButton() ? form->CancelButton()->objectName() : QString(), Q(c.cancelName));

        // Tab order: from the highest ordinal (at the right) down.
        auto buttons = form->findChildren<QPushButton *>();
        // findChildren lists the buttons in creation order, and each must stand left of the one
        // before it.
        for (qsizetype i = 1; i < buttons.size(); ++i)
            EXPECT_GT(buttons[i - 1]->x(), buttons[i]->x()) << label.toStdString();
        // The group is centred.
        if (!buttons.isEmpty()) {
            // Centring: the left gap (x of the last, leftmost button) must equal the right gap, so
            // x + right edge + 1 of the first button equals the form width to within a pixel. For
            // example, buttons spanning 40 to 259 in a 300-wide form give 40 + 259 + 1 = 300.
            EXPECT_LE(std::abs(buttons.last()->x() + buttons.first()->geometry().right() + 1 - form->width()), 1);
        }

        form->show();
        QTest::keyClick(form.get(), Qt::Key_Escape);
        if (c.escape < 0) {
            EXPECT_TRUE(form->isVisible()) << label.toStdString();
        } else {
            EXPECT_FALSE(form->isVisible()) << label.toStdString();
            EXPECT_EQ(form->result(), c.escape) << label.toStdString();
        }
        // std::max turns the table's -1 into mrNone, which EscapeResult gives for sets where
        // Escape has no effect.
        EXPECT_EQ(EscapeResult(c.set), std::max(c.escape, mrNone));
    }
}

// In each case OnModal is armed, then FarsiMessageDlg blocks until the action answers. Closing the
// window gives mrCancel even without a Cancel button. Enter presses the default button, and Help
// leaves the box open.
TEST(FarsiMessageDlgTest, ModalResultsOfKeysButtonsAndClosing)
{
    const struct {
        const char *name;
        TMsgDlgButtons set;
        std::function<void(QWidget *)> act;
        int result;
    } cases[] = {
        {"Escape with OK only", mbOKOnly, [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }, mrOk},
        {"Escape with Yes and No", mbYesNo, [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }, mrNo},
        {"Enter presses Yes", mbYesNo, [](QWidget *w) { QTest::keyClick(w, Qt::Key_Return); }, mrYes},
        {"closing with Yes and No", mbYesNo, [](QWidget *w) { w->close(); }, mrCancel},
        {"closing a box without buttons", {}, [](QWidget *w) { w->close(); }, mrCancel},
        {"Help does not close",
         {B::mbOK, B::mbHelp},
         [](QWidget *w) {
             w->findChild<QPushButton *>(QStringLiteral("Help"))->click();
             EXPECT_TRUE(w->isVisible());
             w->findChild<QPushButton *>(QStringLiteral("OK"))->click();
         },
         mrOk},
        {"All",
         {B::mbAll, B::mbNoToAll},
         [](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("All"))->click(); },
         mrAll},
    };
    for (const auto &c : cases) {
        OnModal(c.act);
        EXPECT_EQ(FarsiMessageDlg(Q("ادامه می‌دهید؟"), TMsgDlgType::mtWarning, c.set), c.result)
            << c.name;
    }
}

TEST(FarsiMessageDlgTest, LongTextWrapsAtHalfTheScreen)
{
    // Half the primary screen's width is the limit at which the message label must wrap.
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += Q("سند شماره <b>۱۲</b> ذخیره نشد ");
    const auto wide = CreateFarsiMessageDialog(longText, TMsgDlgType::mtError, mbOKOnly);
    const auto *message = wide->findChild<QLabel *>(QStringLiteral("Message"));
    // The label reaches half the right margin into the left one, for the
    // overhang of a line's last glyph.
    const int hMargin = wide->width() - 1 - wide->findChild<QLabel *>(QStringLiteral("Image"))->geometry().right();
    EXPECT_LE(message->width() - hMargin / 2, half);
    EXPECT_GT(message->width(), half * 3 / 4);
    EXPECT_GT(message->height(), 3 * message->fontMetrics().height());
    EXPECT_EQ(message->text(), longText); // plain text: the "<b>" stays
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    // The label holds the wrapped text without cutting it.
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    EXPECT_LT(wide->width(), half + 100);

    // A short text: the button group sets the width.
    const auto narrow = CreateFarsiMessageDialog(Q("خطا"), TMsgDlgType::mtCustom, TMsgDlgButtons::FromMask(0x7FF));
    const auto buttons = narrow->findChildren<QPushButton *>();
    // The first button holds the right edge of the group and the last one the left edge. The left
    // margin is taken as the margin on both sides when the group sets the width.
    const int groupWidth = buttons.first()->geometry().right() + 1 - buttons.last()->x();
    const int margin = buttons.last()->x();
    EXPECT_EQ(narrow->width(), groupWidth + 2 * margin);
    // The text stands at the right.
    const auto *shortLabel = narrow->findChild<QLabel *>(QStringLiteral("Message"));
    EXPECT_EQ(shortLabel->geometry().right() + 1, narrow->width() - margin);
}

// Unbreakable long words and more lines than the screen holds must still give a box inside the
// available geometry. The text may gain zero-width spaces (U+200B) as break points but must
// otherwise be unchanged. A screenshot of each case is saved.
TEST(FarsiMessageDlgTest, AWordWiderThanTheBoxWrapsAnywhereAndTheBoxStaysOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QString path = QStringLiteral("/srv/archive/") + QString(300, QLatin1Char('x')) + QStringLiteral(".pdf");
    QString lines;
    for (int i = 0; i < 400; ++i)
        lines += Q("سطر شماره %1 از گزارش خطای سرور\n").arg(i);
    const struct {
        const char *name;
        QString message;
    } cases[] = {
        {"a path without a break", Q("فایل ") + path + Q(" پیدا نشد.")},
        {"a Persian word without a break", Q("کلمه ") + QString(300, QChar(0x0628)) + Q(" خوانده نشد.")},
        {"more lines than the screen holds", lines},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto form = CreateFarsiMessageDialog(c.message, TMsgDlgType::mtError, mbOKOnly);
        form->show();
        const auto *message = form->findChild<QLabel *>(QStringLiteral("Message"));
        ASSERT_NE(message, nullptr);
        // The box and its frame fit the screen, and it stands on it.
        EXPECT_LE(form->width(), screen.width() / 2 + 100);
        EXPECT_LE(form->height(), screen.height() - 40);
        EXPECT_TRUE(screen.contains(form->geometry())) << form->geometry().x() << "," << form->geometry().y();
        // Nothing of the text is lost: the label holds it whole (what shows
        // of it scrolls when it is taller than the screen), with at most
        // invisible break opportunities added.
        QString shown = message->text();
        shown.remove(QChar(0x200B));
        EXPECT_EQ(shown, c.message);
        EXPECT_GE(message->height(), message->heightForWidth(message->width()));
        EXPECT_LE(message->width(), screen.width() / 2 + 20);
        const QPoint topLeft = message->mapTo(form.get(), QPoint(0, 0));
        EXPECT_GE(topLeft.x(), 0);
        EXPECT_LE(topLeft.x() + message->width(), form->width());
        EXPECT_FALSE(harkel::test::SaveScreenshot(form.get(), QStringLiteral("message-box-") +
                                                                  QString::fromLatin1(c.name).replace(u' ', u'-'))
                         .isEmpty());
    }
}

// Messages join their lines with a carriage return, a line feed, or both in
// either order; each is one line break in the box.
TEST(FarsiMessageDlgTest, EveryLineBreakBreaksTheLine)
{
    // Six pieces are joined by CR, LF, CRLF, LFCR and CRLF twice. The doubled pair leaves an empty
    // line, so the text becomes seven lines, and no CR survives.
    const QString text = Q("یک") + u'\r' + Q("دو") + u'\n' + Q("سه") + QStringLiteral("\r\n") + Q("چهار") +
                         QStringLiteral("\n\r") + Q("پنج") + QStringLiteral("\r\n\r\n") + Q("شش");
    const auto form = CreateFarsiMessageDialog(text, TMsgDlgType::mtError, mbOKOnly);
    const auto *message = form->findChild<QLabel *>(QStringLiteral("Message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text().split(u'\n'),
              (QStringList{Q("یک"), Q("دو"), Q("سه"), Q("چهار"), Q("پنج"), QString(), Q("شش")}));
    EXPECT_FALSE(message->text().contains(u'\r'));
    const auto single = CreateFarsiMessageDialog(Q("یک"), TMsgDlgType::mtError, mbOKOnly);
    const int line = single->findChild<QLabel *>(QStringLiteral("Message"))->height();
    // The label must be at least six single-line heights tall, so the breaks are laid out and not
    // just present in the text.
    EXPECT_GE(message->height(), 6 * line);
}

// The save dialog with a forced suffix asks about the file that is written:
// "x.txt" typed over an existing "x.pdf" asks about "x.pdf"; No shows the
// dialog again.
TEST(PrompterTest, SaveDialogWithAForcedSuffixAsksAboutTheFileWritten)
{
    // The script runs in order. The first call gets x.txt, the question about x.pdf gets No, the
    // dialog returns x.txt again and the question gets Yes. The second call gets new.doc, which
    // takes the pdf suffix and asks nothing because that file does not exist. The third call's
    // empty path stands for a cancelled dialog.
    const QTemporaryDir dir;
    QFile existing(dir.filePath(QStringLiteral("x.pdf")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    FakePrompter fake;
    fake.AnswerPath(FakePrompter::Kind::SaveFile, dir.filePath(QStringLiteral("x.txt")))
        .Answer(mrNo)
        .AnswerPath(FakePrompter::Kind::SaveFile, dir.filePath(QStringLiteral("x.txt")))
        .Answer(mrYes)
        .AnswerPath(FakePrompter::Kind::SaveFile, dir.filePath(QStringLiteral("new.doc")))
        .AnswerPath(FakePrompter::Kind::SaveFile, QString());
    ScopedPrompter scope(fake);
    EXPECT_EQ(Prompter().GetSaveFileName(Q("ذخیره"), QString(), QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf")),
              dir.filePath(QStringLiteral("x.pdf")));
    EXPECT_EQ(Prompter().GetSaveFileName(Q("ذخیره"), QString(), QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf")),
              dir.filePath(QStringLiteral("new.pdf")));
    EXPECT_TRUE(Prompter()
                    .GetSaveFileName(Q("ذخیره"), QString(), QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"))
                    .isEmpty());
    // The path is wrapped in a left-to-right isolate so that it reads in the right order inside
    // right-to-left text.
    const QString question = Q("فایل «%1» از قبل وجود دارد. آیا آن را جایگزین می کنید؟")
                                 .arg(LeftToRightIsolate(dir.filePath(QStringLiteral("x.pdf"))));
    // Messages records, in call order, the title of each save dialog and the question of each
    // overwrite prompt.
    EXPECT_EQ(fake.Messages(), (QStringList{Q("ذخیره"), question, Q("ذخیره"), question, Q("ذخیره"), Q("ذخیره")}));
    EXPECT_EQ(fake.Calls()[1].type, TMsgDlgType::mtWarning);
    EXPECT_EQ(fake.Calls()[0].suffix, QStringLiteral("pdf"));
}

TEST(FarsiMessageDlgTest, ScreenshotOfWarning)
{
    const auto form = CreateFarsiMessageDialog(
        Q("سند «۱۴۰۳/۰۱/۱۵» هنوز ذخیره نشده است. آیا می‌خواهید بدون "
          "ذخیره "
          "کردن تغییرات از این صفحه خارج شوید؟"),
        TMsgDlgType::mtWarning, mbYesNoCancel);
    EXPECT_FALSE(harkel::test::SaveScreenshot(form.get(), QStringLiteral("message-box-warning")).isEmpty());
}

// With the flag already set, AskWithNotShowAgain returns mrYes and shows nothing. The guard timer
// fails the test and closes any dialog that does appear, so the test cannot hang.
TEST(AskWithNotShowAgainTest, SkipsWhenFlagIsSet)
{
    bool notShowAgain = true;
    // Nothing may come up: a window would be closed and the test fail.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "a question was shown";
            modal->done(-1);
        }
    });
    guard.start(10);
    EXPECT_EQ(AskWithNotShowAgain(Q("ذخیرهٔ دائم؟"), notShowAgain), mrYes);
    EXPECT_TRUE(notShowAgain);
}

// Each case may tick the check box, then clicks a named button or closes the form. Button1 answers
// No, Button2 answers Yes, and closing gives mrCancel. Whatever the answer, the flag ends up equal
// to whether the box was ticked.
TEST(AskWithNotShowAgainTest, AnswersAndTheCheckBox)
{
    const struct {
        const char *name;
        bool tick;
        const char *button; // "" closes the window
        int result;
    } cases[] = {
        {"tick and No", true, "Button1", mrNo},
        {"Yes without ticking", false, "Button2", mrYes},
        {"tick and close", true, "", mrCancel},
    };
    for (const auto &c : cases) {
        OnModal([&c](QWidget *w) {
            auto *form = qobject_cast<TFarsiDlgNotShowF *>(w);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->Label1()->text(), Q("ذخیرهٔ دائم؟"));
            if (c.tick)
                QTest::mouseClick(form->cbNotShown(), Qt::LeftButton, {}, QPoint(form->cbNotShown()->width() - 6, 8));
            if (*c.button)
                form->findChild<QPushButton *>(QString::fromLatin1(c.button))->click();
            else
                form->close();
        });
        bool notShowAgain = false;
        EXPECT_EQ(AskWithNotShowAgain(Q("ذخیرهٔ دائم؟"), notShowAgain), c.result) << c.name;
        EXPECT_EQ(notShowAgain, c.tick) << c.name;
    }
}

TEST(AskWithNotShowAgainTest, LongMessageIsNotCutOff)
{
    // A short message keeps the form's designed size of 388x136. A long message makes the form
    // grow so the label holds its wrapped height, with the check box kept below the label.
    TFarsiDlgNotShowF form;
    form.SetMessage(Q("پیام کوتاه"));
    EXPECT_EQ(form.size(), QSize(388, 136));
    EXPECT_FALSE(harkel::test::SaveScreenshot(&form, QStringLiteral("not-show-again")).isEmpty());
    form.hide();
    QString text;
    for (int i = 0; i < 12; ++i)
        text += Q("این سند پس از ذخیرهٔ دائم دیگر ویرایش نمی‌شود. ");
    form.SetMessage(text);
    EXPECT_GE(form.Label1()->height(), form.Label1()->heightForWidth(form.Label1()->width()));
    EXPECT_GT(form.height(), 136);
    EXPECT_GT(form.cbNotShown()->y(), form.Label1()->geometry().bottom());
    EXPECT_FALSE(harkel::test::SaveScreenshot(&form, QStringLiteral("not-show-again-long")).isEmpty());
    form.hide();
}

// The splash is one shared instance. A second ShowMessageSplash reuses it, replacing the text and
// showing or hiding the progress bar, and only one top-level widget carries its object name.
// HideMessageSplash deletes it at once, as the QPointer going null shows, and does nothing when no
// splash is up.
TEST(MessageSplashTest, OneInstanceShownAndFreed)
{
    HideMessageSplash(); // nothing to hide: does nothing
    EXPECT_EQ(MessageSplash(), nullptr);

    ShowMessageSplash(Q("در حال ارسال نامه..."), true);
    TfrmFarsiMessageSplash *first = MessageSplash();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->ProgressBar1()->isVisible());
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(harkel::test::SaveScreenshot(first, QStringLiteral("message-splash")).isEmpty());

    ShowMessageSplash(Q("در حال ساخت فایل اکسل"), false);
    EXPECT_EQ(MessageSplash(), first);
    EXPECT_EQ(first->lblMessage()->text(), Q("در حال ساخت فایل اکسل"));
    EXPECT_FALSE(first->ProgressBar1()->isVisible());
    int splashes = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        splashes += w->objectName() == QStringLiteral("frmFarsiMessageSplash") ? 1 : 0;
    EXPECT_EQ(splashes, 1);

    QPointer<TfrmFarsiMessageSplash> guard(first);
    HideMessageSplash();
    EXPECT_EQ(MessageSplash(), nullptr);
    EXPECT_TRUE(guard.isNull());
    EXPECT_FALSE(IsMessageSplashShown());
}

// The splash stays on top, so a modal box opened while it is active must itself be active and on
// top. The waits let activation changes arrive. Escape on the Yes/No box gives mrNo.
TEST(MessageSplashTest, LeavesAModalBoxActive)
{
    ShowMessageSplash(Q("لطفاً صبر کنید"), true);
    TfrmFarsiMessageSplash *splash = MessageSplash();
    splash->activateWindow();
    QTest::qWait(20);
    ASSERT_TRUE(splash->isActiveWindow());

    bool boxActive = false;
    bool boxOnTop = false;
    OnModal([&](QWidget *box) {
        box->activateWindow();
        QTest::qWait(50); // the splash sees its deactivation here
        boxActive = QApplication::activeWindow() == box;
        boxOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    const int result = FarsiMessageDlg(Q("ارسال متوقف شود؟"), TMsgDlgType::mtConfirmation, mbYesNo);
    EXPECT_EQ(result, mrNo);
    EXPECT_TRUE(boxActive);
    EXPECT_TRUE(boxOnTop);
    HideMessageSplash();
}

// Each call consumes the next matching answer of the script. Once AskWithNotShowAgain has set the
// flag, the next call returns mrYes without using the script or making a record, so five calls
// leave four messages. When the scope ends, Prompter() is a TDialogPrompter again.
TEST(PrompterTest, FakeAnswersFromItsScriptAndRecords)
{
    FakePrompter fake;
    fake.Answer(mrYes)
        .AnswerNotShowAgain(mrNo, true)
        .AnswerPath(FakePrompter::Kind::SaveFile, QStringLiteral("/tmp/a.pdf"));
    {
        ScopedPrompter scope(fake);
        EXPECT_EQ(&Prompter(), &fake);
        EXPECT_EQ(Prompter().MessageDlg(Q("حذف شود؟"), TMsgDlgType::mtWarning, mbYesNo), mrYes);
        bool flag = false;
        EXPECT_EQ(Prompter().AskWithNotShowAgain(Q("دائم؟"), flag), mrNo);
        EXPECT_TRUE(flag);
        // Once ticked, the question is not asked again.
        EXPECT_EQ(Prompter().AskWithNotShowAgain(Q("دائم؟"), flag), mrYes);
        Prompter().ShowMessage(Q("انجام شد"));
        EXPECT_EQ(Prompter().GetSaveFileName(Q("ذخیره"), QString(), QStringLiteral("PDF (*.pdf)")),
                  QStringLiteral("/tmp/a.pdf"));
    }
    EXPECT_NE(dynamic_cast<TDialogPrompter *>(&Prompter()), nullptr);
    EXPECT_TRUE(fake.ScriptDone());
    EXPECT_EQ(fake.Messages(), QStringList({Q("حذف شود؟"), Q("دائم؟"), Q("انجام شد"), Q("ذخیره")}));
    EXPECT_EQ(fake.Calls().front().buttons, mbYesNo);
    EXPECT_EQ(fake.Calls().back().filter, QStringLiteral("PDF (*.pdf)"));
}

// A question the script does not cover adds a non-fatal failure and falls back to a default. An
// unscripted box gets what Escape gives, here mrCancel. A box asked while a print answer is next
// gets mrNo and leaves that answer in place. A fake destroyed with answers left over reports them
// as never asked.
TEST(PrompterTest, FakeFailsOnUnscriptedQuestions)
{
    FakePrompter fake;
    int result = 0;
    EXPECT_NONFATAL_FAILURE(result = fake.MessageDlg(Q("؟"), TMsgDlgType::mtWarning, mbYesNoCancel), "unscripted");
    EXPECT_EQ(result, mrCancel); // as Escape would answer
    fake.AnswerPrint(true);
    EXPECT_NONFATAL_FAILURE(result = fake.MessageDlg(Q("؟"), TMsgDlgType::mtWarning, mbYesNo), "print dialog");
    EXPECT_EQ(result, mrNo);
    QPrinter printer;
    EXPECT_TRUE(fake.ExecPrintDialog(printer)); // the answer still waits its turn
    EXPECT_NONFATAL_FAILURE(
        {
            FakePrompter leftover;
            leftover.Answer(mrOk);
        },
        "never asked");
}

// RunGuarded returns true when the body returns normally. When the body throws it returns false
// after showing one OK-only error box holding the Error text, the std::exception's what(), or a
// fixed message for anything else. The fake is given mrOk only when a box is expected, so any
// other box fails as unscripted.
TEST(RunGuardedTest, AnEscapingErrorBecomesAnErrorBoxAndFalse)
{
    const struct {
        const char *what;
        std::function<void()> body;
        QString shown; // empty: nothing shown
    } cases[] = {
        {"nothing thrown", [] {}, QString()},
        {"program error", [] { throw Error(Q("سند یافت نشد")); }, Q("سند یافت نشد")},
        {"standard exception", [] { throw std::runtime_error("disk full"); }, QStringLiteral("disk full")},
        {"anything else", [] { throw 42; }, Q("خطای ناشناخته")},
    };
    for (const auto &c : cases) {
        FakePrompter fake;
        if (!c.shown.isEmpty())
            fake.Answer(mrOk);
        ScopedPrompter scope(fake);
        EXPECT_EQ(RunGuarded(c.body), c.shown.isEmpty()) << c.what;
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(fake.Calls().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(fake.Calls().size(), 1u) << c.what;
        EXPECT_EQ(fake.Calls()[0].message, c.shown) << c.what;
        EXPECT_EQ(fake.Calls()[0].type, TMsgDlgType::mtError) << c.what;
        EXPECT_EQ(fake.Calls()[0].buttons, mbOKOnly) << c.what;
    }
}

} // namespace
