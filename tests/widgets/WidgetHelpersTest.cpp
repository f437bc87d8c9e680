#include "widgets/BgrColor.h"
#include "widgets/PendingMessages.h"
#include "widgets/WaitCursor.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaObject>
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
    return cursor ? cursor->shape() : Qt::BlankCursor; // blank: none set
}

TEST(WaitCursorTest, TheEarlierCursorComesBackOnceWhateverEndsIt)
{
    QGuiApplication::setOverrideCursor(Qt::IBeamCursor); // someone else's
    {
        WaitCursor outer;
        EXPECT_EQ(CurrentOverride(), Qt::WaitCursor);
        {
            WaitCursor inner;
            inner.Restore();
            EXPECT_EQ(CurrentOverride(), Qt::WaitCursor); // the outer one still waits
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
