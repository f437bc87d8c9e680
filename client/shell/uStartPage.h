#pragma once

#include <QString>

namespace harkel {

// Appends one line to the log of the start page that is open; does nothing
// when no start page is open.
void AddSplashMessage(const QString &Line);

} // namespace harkel
