#pragma once

#include <functional>

namespace harkel {

// Runs work on a new thread and waits for it in a local event loop, so the
// calling (main) thread keeps painting and serving its sockets and timers.
// Without an application object the work runs on the calling thread. An
// exception of the work is rethrown here.
void RunOffMainThread(const std::function<void()> &work);

} // namespace harkel
