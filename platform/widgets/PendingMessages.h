#pragma once

#include <QEventLoop>

namespace harkel {

// Lets the events that are waiting run (input, paint, timers, queued calls),
// and those they post in turn, until none is left, without waiting for new
// ones. A stream of events that never ends (a zero-interval timer) holds the
// caller at most a short while.
//
// Whatever runs meanwhile may close the window or free the page that called
// this: check that it is still there before going on (a QPointer).
void LetPendingMessagesRun();

// Lets the event loop run until strictly more than Milliseconds have passed;
// a wait of 0 lasts at least a millisecond, a negative one returns at once.
// The same care applies: the caller may be gone when it returns. Flags may
// hold input back meanwhile (QEventLoop::ExcludeUserInputEvents).
void LetMessagesRunFor(int Milliseconds, QEventLoop::ProcessEventsFlags Flags = QEventLoop::AllEvents);

} // namespace harkel
