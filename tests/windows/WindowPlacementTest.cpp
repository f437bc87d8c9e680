// Windows as a window manager places them: Xvfb with openbox, once with its
// own settings and once with a rule that puts every dialog at the screen's
// top-left corner. The about box opens centred on the main window, and the
// document list on the page's window and its filter dialog on the list, the
// import wizard, the report's find dialog and the not-show-again question
// on the window that opens them, the message box and the wait splash on the
// screen, the first time and every time after; Qt's own dialogs read
// Persian. Each case saves screenshots.

#include "ButtonInk.h"
#include "FixtureDocForm.h"
#include "RecordingDataSource.h"
#include "Screenshot.h"
#include "ShellFixture.h"
#include "XSession.h"

#include "core/FarsiDlgNotShow.h"
#include "core/FarsiMessageBox.h"
#include "core/FarsiMessageSplash.h"
#include "documents/DocFilterU.h"
#include "documents/DocListU.h"
#include "documents/DocViewFrameU.h"
#include "documents/ImportWizardU.h"
#include "reports/RepPreviewFrameU.h"
#include "reports/RepSearchU.h"

#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace harkel;

namespace {

// The window manager's settings a case runs under: openbox's own, and a
// rule that puts every dialog at the top-left corner when it is mapped.
struct Mode {
    const char *name;
    bool dialogsTopLeft;
};
const Mode kModes[] = {{"openbox", false}, {"openbox-dialogs-top-left", true}};

// Runs Case under each of the window manager's settings, with the mode's
// name for the screenshots.
void UnderEachWindowManager(const std::function<void(const QString &)> &Case)
{
    for (const Mode &mode : kModes) {
        SCOPED_TRACE(mode.name);
        ASSERT_TRUE(test::XSession::Current->RestartWindowManager(mode.dialogsTopLeft))
            << test::XSession::Current->Error().toStdString();
        Case(QString::fromLatin1(mode.name));
    }
}

// Lets the window manager map and place a shown window, and the program
// answer it.
void LetWindowSettle(QWidget *window)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(400);
}

// Records how far the shown window's client area stands from being centred
// on the reference (the owner's client area, or the screen), and saves a
// picture of the screen.
void Measure(const QWidget *window, const QRect &reference, QList<QPoint> &offsets, const QString &name)
{
    offsets << window->geometry().center() - reference.center();
    test::SaveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0),
                         QStringLiteral("window-manager-%1-%2").arg(name).arg(offsets.size()));
}

// Each of the two showings stood centred.
void ExpectCentredTwice(const QList<QPoint> &offsets)
{
    ASSERT_EQ(offsets.size(), 2);
    for (const QPoint &offset : offsets)
        EXPECT_LE(offset.manhattanLength(), 1) << offset.x() << ", " << offset.y();
}

// The program's windows over a scripted server: the main window, then the
// about box with the main window as its parent, as the program makes them.
struct ProgramWindows {
    ProgramWindows()
    {
        auto connection = std::make_unique<test::ScriptedServer>();
        dm = std::make_unique<TdmMain>(std::move(connection), dir.filePath(QStringLiteral("fenwa.dat")));
        dm->SysInfo().SetHostName(QStringLiteral("acc.example"));
        dm->ClientSettings = std::make_unique<TClientSetting>();
        PluginManager->UnLoad();
        window = std::make_unique<TfrmMain>();
        window->PlugInFolder = reps.path();
        about = new TfrmAbout(window.get());
        frmAbout = about;
    }
    ~ProgramWindows()
    {
        delete about.data();
        window.reset();
        PluginManager->UnLoad();
        dm.reset();
    }

    test::TempDir dir;
    test::TempDir reps;
    test::FakePrompter prompter;
    ScopedPrompter scoped{prompter};
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TfrmMain> window;
    QPointer<TfrmAbout> about;
};

// Three temporary documents for the document windows, and the prompter.
struct Documents {
    Documents() { source.Ids[TDocCategory::dcTemp] = {1, 2, 3}; }

    test::TRecordingDataSource source;
    test::FakePrompter prompter;
    ScopedPrompter scoped{prompter};
};

class WindowPlacementTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(test::XSession::Current->RestartWindowManager(false)); }
};

TEST_F(WindowPlacementTest, TheAboutBoxOpensCentredOnTheMainWindow)
{
    UnderEachWindowManager([](const QString &mode) {
        ProgramWindows program;
        TfrmMain &main = *program.window;
        main.LoadPlugins();
        main.show(); // as the start page leaves it: the window takes the work area
        LetWindowSettle(&main);
        QList<QPoint> offsets;
        main.ExecModal = [&](QDialog &form) {
            form.show();
            LetWindowSettle(&form);
            Measure(&form, main.geometry(), offsets, QStringLiteral("about-") + mode);
            form.hide();
            return int(QDialog::Accepted);
        };
        QAction *about = main.findChild<QAction *>(QStringLiteral("acAbout"));
        ASSERT_NE(about, nullptr);
        about->trigger();
        about->trigger();
        ExpectCentredTwice(offsets);
    });
}

TEST_F(WindowPlacementTest, TheFilterDialogOpensCentredOnTheDocumentList)
{
    UnderEachWindowManager([](const QString &mode) {
        Documents documents;
        test::TFixtureDocForm form;
        TDocListF list;
        list.DataSource = &documents.source;
        list.DocCategory = TDocCategory::dcTemp;
        list.SetfrmDoc(&form);
        list.show();
        LetWindowSettle(&list);
        // In the middle of the screen, wherever the window manager put it:
        // the dialog has room to be centred on it.
        QRect middle(QPoint(), list.size());
        middle.moveCenter(list.screen()->availableGeometry().center());
        list.setGeometry(middle);
        QTest::qWait(400);
        ASSERT_EQ(list.geometry(), middle);
        QList<QPoint> offsets;
        for (int opened = 1; opened <= 2; ++opened) {
            // Looks at the dialog once it is up, from inside its modal loop.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &list, [&] {
                TDocFilterF *dialog = list.DocFilter();
                if (!dialog->isVisible() || QApplication::activeModalWidget() != dialog)
                    return;
                poll.stop();
                LetWindowSettle(dialog);
                Measure(dialog, list.geometry(), offsets, QStringLiteral("filter-") + mode);
                dialog->done(QDialog::Rejected);
            });
            poll.start(10);
            list.sbtEditFilter->click();
        }
        ExpectCentredTwice(offsets);
    });
}

TEST_F(WindowPlacementTest, TheDocumentListOpensCentredOnTheMainWindow)
{
    UnderEachWindowManager([](const QString &mode) {
        Documents documents;
        // The document page on a window that takes the work area, as the
        // main window does.
        QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window.setGeometry(window.screen()->availableGeometry());
        auto *page = new TfrmDocView(&window);
        page->resize(window.size());
        page->SetDataSource(&documents.source);
        window.show();
        LetWindowSettle(&window);
        QList<QPoint> offsets;
        for (int opened = 1; opened <= 2; ++opened) {
            TDocListF *list = page->DocList();
            list->show();
            LetWindowSettle(list);
            Measure(list, window.geometry(), offsets, QStringLiteral("list-") + mode);
            list->hide();
        }
        ExpectCentredTwice(offsets);
    });
}

// A window the program opens and where it should stand centred: on the
// window that opens it, or on the screen.
struct OpenedWindow {
    const char *name;
    const char *className; // as the meta-object names it
    bool onScreen;
    // Makes what the window needs over Owner (a shown window) as the
    // program does, and gives back what opens the window; that may wait in
    // the window's modal loop until the test has looked at it.
    std::function<std::function<void()>(QWidget &Owner)> prepare;
};

const OpenedWindow kOpenedWindows[] = {
    {"import-wizard", "harkel::TImportWizardF", false,
     [](QWidget &Owner) {
         auto *wizard = new TImportWizardF(&Owner);
         return std::function<void()>([wizard] { wizard->ShowModal(); });
     }},
    {"report-find", "harkel::TfrmRepSearch", false,
     [](QWidget &Owner) {
         // The preview frame on the window, as the main window holds it.
         auto *frame = new TRepPreViewFrame(&Owner);
         frame->setGeometry(Owner.rect());
         frame->show();
         return std::function<void()>([frame] { frame->SearchDialog()->show(); });
     }},
    {"not-show-again", "harkel::TFarsiDlgNotShowF", false,
     [](QWidget &) {
         return std::function<void()>([] {
             bool notShowAgain = false;
             AskWithNotShowAgain(QStringLiteral("سند ذخیره شود؟"), notShowAgain);
         });
     }},
    {"message-box", "harkel::TMessageForm", true,
     [](QWidget &) {
         return std::function<void()>(
             [] { FarsiMessageDlg(QStringLiteral("عملیات انجام شد."), TMsgDlgType::mtInformation, mbOKOnly); });
     }},
    {"wait-splash", "harkel::TfrmFarsiMessageSplash", true,
     [](QWidget &) {
         return std::function<void()>([] { ShowMessageSplash(QStringLiteral("لطفا صبر کنید..."), true); });
     }},
};

// The shown window of the class, or none.
QWidget *ShownWindow(const char *className)
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->inherits(className))
            return window;
    return nullptr;
}

TEST_F(WindowPlacementTest, DialogsOpenCentredWhereTheirFormsSay)
{
    for (const OpenedWindow &opened : kOpenedWindows) {
        SCOPED_TRACE(opened.name);
        UnderEachWindowManager([&](const QString &mode) {
            // The opening window away from the screen's middle, so that
            // centred on it and centred on the screen differ.
            QWidget owner;
            owner.setWindowTitle(QStringLiteral("فنوا"));
            const QRect ownerPlace(60, 80, 1000, 700);
            owner.setGeometry(ownerPlace);
            const std::function<void()> open = opened.prepare(owner);
            owner.show();
            LetWindowSettle(&owner);
            owner.setGeometry(ownerPlace);
            QTest::qWait(200);
            ASSERT_EQ(owner.geometry(), ownerPlace);
            QList<QPoint> offsets;
            for (int shown = 1; shown <= 2; ++shown) {
                owner.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
                // Looks at the window once it is up (from inside its modal
                // loop when it has one) and closes it.
                bool looked = false;
                QTimer poll;
                QObject::connect(&poll, &QTimer::timeout, &owner, [&] {
                    QWidget *window = ShownWindow(opened.className);
                    if (!window)
                        return;
                    poll.stop();
                    LetWindowSettle(window);
                    Measure(window, opened.onScreen ? window->screen()->geometry() : owner.geometry(), offsets,
                            QLatin1String(opened.name) + QLatin1Char('-') + mode);
                    if (auto *dialog = qobject_cast<QDialog *>(window))
                        dialog->done(QDialog::Rejected);
                    else
                        window->hide();
                    looked = true;
                });
                poll.start(10);
                open();
                const QDeadlineTimer deadline(10000);
                while (!looked && !deadline.hasExpired())
                    QTest::qWait(10);
                ASSERT_TRUE(looked) << "not shown " << shown;
            }
            HideMessageSplash();
            ExpectCentredTwice(offsets);
        });
    }
}

TEST_F(WindowPlacementTest, QtsOwnDialogsReadPersian)
{
    test::TempDir folder;
    QFile(folder.filePath(QStringLiteral("سند.xlsx"))).open(QIODevice::WriteOnly);
    QFileDialog dialog(nullptr, QString(), folder.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.show();
    LetWindowSettle(&dialog);
    test::SaveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0),
                         QStringLiteral("window-manager-qt-file-dialog"));
    const auto *buttons = dialog.findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    EXPECT_EQ(cancel->text(), QStringLiteral("انصراف"));
    // Its icon and text stand together in the middle of the button, the
    // text whole.
    ASSERT_FALSE(cancel->icon().isNull());
    const test::InkMargins margins = test::ButtonInkMargins(*cancel);
    ASSERT_GE(margins.left, 0);
    EXPECT_LE(std::abs(margins.left - margins.right), 4) << margins.left << " | " << margins.right;
    const auto *lookIn = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), QStringLiteral("جستجو در:"));
}

} // namespace
