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

void LetMessagesRunFor(int Milliseconds)
{
    if (Milliseconds < 0)
        return;
    QElapsedTimer clock;
    clock.start();
    qint64 elapsed = 0;
    while ((elapsed = clock.elapsed()) <= Milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(int(Milliseconds - elapsed + 1), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace harkel
