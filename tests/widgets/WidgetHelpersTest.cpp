/*
 * Tests small widget helpers. BgrColor reads a 24-bit value with blue in the high byte and red in
 * the low byte. WaitCursor puts back the cursor that was set before it, one time only.
 * LetPendingMessagesRun also runs events queued by the events it runs, yet returns when events
 * never stop coming. CentreOnWindow centres a dialog on its owner's top-level window each time the
 * dialog is shown, keeping it on the screen.
 */
#include "widgets/BgrColor.h"
#include "widgets/CentreOnWindow.h"
#include "widgets/PendingMessages.h"
#include "widgets/WaitCursor.h"

#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

TEST(BgrColorTest, BlueIsTheHighByteAndRedTheLow)
{
    const struct {
        quint32 value;
        QColor expected;
    } cases[] = {
        {0x00FFDBBF, QColor(0xBF, 0xDB, 0xFF)}, {0x00BC7100, QColor(0x00, 0x71, 0xBC)}, {0x000000FF, QColor(Qt::red)},
        {0x00FF0000, QColor(Qt::blue)},         {0x00008000, QColor(0x00, 0x80, 0x00)}, {0x00000000, QColor(Qt::black)},
        {0x00FFFFFF, QColor(Qt::white)},
    };
    for (const auto &c : cases) {
        const QColor colour = BgrColor(c.value);
        EXPECT_EQ(colour, c.expected) << std::hex << c.value;
        EXPECT_EQ(colour.alpha(), 255) << std::hex << c.value;
    }
}

Qt::CursorShape CurrentOverride()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    // The test never sets BlankCursor itself, so it can stand for "no override cursor".
    return cursor ? cursor->shape() : Qt::BlankCursor; // blank: none set
}

TEST(WaitCursorTest, TheEarlierCursorComesBackOnceWhateverEndsIt)
{
    // An earlier override shows that WaitCursor pops back to it rather than clearing every
    // override.
    QGuiApplication::setOverrideCursor(Qt::IBeamCursor); // someone else's
    {
        WaitCursor outer;
        EXPECT_EQ(CurrentOverride(), Qt::WaitCursor);
        {
            WaitCursor inner;
            inner.Restore();
            EXPECT_EQ(CurrentOverride(), Qt::WaitCursor); // the outer one still waits
            // Restore is called twice, and the destructor runs after that, yet only one level is
            // removed: the outer wait cursor remains, then IBeam after the outer one ends.
            inner.Restore();                              // a second time: nothing more
        }
        EXPECT_EQ(CurrentOverride(), Qt::WaitCursor);
    }
    EXPECT_EQ(CurrentOverride(), Qt::IBeamCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(CurrentOverride(), Qt::BlankCursor);
}

TEST(PendingMessagesTest, WhatWaitingEventsPostRunsToo)
{
    QObject context;
    QStringList ran;
    // Each queued call posts the next one while it runs, so "third" exists only after "second" has
    // run.
    QMetaObject::invokeMethod(
        &context,
        [&] {
            ran << QStringLiteral("first");
            QMetaObject::invokeMethod(
                &context,
                [&] {
                    ran << QStringLiteral("second");
                    QMetaObject::invokeMethod(
                        &context, [&] { ran << QStringLiteral("third"); }, Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    LetPendingMessagesRun();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
}

TEST(PendingMessagesTest, AnEndlessStreamOfEventsDoesNotHoldTheCaller)
{
    QTimer busy;
    int ticks = 0;
    QObject::connect(&busy, &QTimer::timeout, [&] { ++ticks; });
    // A zero-interval timer always has an event waiting, so the queue never empties.
    busy.start(0);
    QElapsedTimer clock;
    clock.start();
    LetPendingMessagesRun();
    busy.stop();
    EXPECT_GT(ticks, 0);
    // Bounded by the helper's own limit; the margin is for a loaded machine.
    EXPECT_LT(clock.elapsed(), 30000);
}

} // namespace

namespace {

TEST(CentreOnWindowTest, EachShowCentresOnTheOwnersWindowInsideTheScreen)
{
    QWidget owner;
    QWidget inner(&owner);
    QDialog dialog;
    dialog.resize(300, 200);
    // Called once with a child widget; centring uses the child's top-level window and applies to
    // every later show.
    CentreOnWindow(&dialog, &inner); // the window that holds the owner counts
    const QRect screen = owner.screen()->availableGeometry();
    const struct {
        const char *where;
        QRect owner;
        QRect dialog; // where the dialog's client area stands; empty: at the screen's corner, frame and all
    } cases[] = {
        {"in the middle", {100, 100, 500, 400}, {200, 200, 300, 200}},
        {"moved since", {150, 120, 500, 400}, {250, 220, 300, 200}},
        {"at the screen's top-left corner", {screen.left(), screen.top(), 200, 100}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        owner.setGeometry(c.owner);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        if (c.dialog.isValid())
            EXPECT_EQ(dialog.geometry(), c.dialog);
        else
            EXPECT_EQ(dialog.frameGeometry().topLeft(), screen.topLeft());
        // Hiding the dialog lets the next show place it again for the next case.
        dialog.hide();
    }
}

} // namespace
