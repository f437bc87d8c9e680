// Windows as a window manager places them: Xvfb with openbox, once with its
// own settings and once with a rule that puts every dialog at the screen's
// top-left corner. The about box opens centred on the main window, and the
// document list on the page's window and its filter dialog on the list, the
// first time and every time after; Qt's own dialogs read Persian. Each case
// saves screenshots.

#include "FixtureDocForm.h"
#include "RecordingDataSource.h"
#include "Screenshot.h"
#include "ShellFixture.h"
#include "XSession.h"

#include "documents/DocFilterU.h"
#include "documents/DocListU.h"
#include "documents/DocViewFrameU.h"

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
// on the owner's, and saves a picture of the screen.
void Measure(const QWidget *window, const QWidget *owner, QList<QPoint> &offsets, const QString &name)
{
    offsets << window->geometry().center() - owner->geometry().center();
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
            Measure(&form, &main, offsets, QStringLiteral("about-") + mode);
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
                Measure(dialog, &list, offsets, QStringLiteral("filter-") + mode);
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
            Measure(list, &window, offsets, QStringLiteral("list-") + mode);
            list->hide();
        }
        ExpectCentredTwice(offsets);
    });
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
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("انصراف"));
    const auto *lookIn = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), QStringLiteral("جستجو در:"));
}

} // namespace
