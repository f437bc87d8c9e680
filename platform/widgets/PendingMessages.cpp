#include "widgets/PendingMessages.h"

#include <QCoreApplication>
#include <QEventLoop>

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

} // namespace harkel
