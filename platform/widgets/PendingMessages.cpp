#include "widgets/PendingMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace harkel {

namespace {
// How long a stream of events may hold the caller, in milliseconds.
constexpr int kMaxRunTime = 100;
} // namespace

void LetPendingMessagesRun()
{
    // With a time limit, Qt keeps going round while a pass found events, so
    // what the first events post runs too.
    QCoreApplication::processEvents(QEventLoop::AllEvents, kMaxRunTime);
}

void LetMessagesRunFor(int Milliseconds, QEventLoop::ProcessEventsFlags Flags)
{
    if (Milliseconds < 0)
        return;
    QElapsedTimer clock;
    clock.start();
    qint64 elapsed = 0;
    // The time left is read once a round: read twice, it could have run out
    // in between, and a timer of a negative interval never fires.
    while ((elapsed = clock.elapsed()) <= Milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(int(Milliseconds - elapsed + 1), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec(Flags);
    }
}

} // namespace harkel
