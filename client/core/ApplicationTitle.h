#pragma once

// The program's title as the user reads it: the main window's ribbon shows it
// after the host's name, and a message box of the custom type has it as its
// caption. It is deliberately not the application's display name: on some
// platforms a display name is appended to every window title, and each
// window of the program is titled with its own text alone.

#include <QString>

namespace harkel {

inline const QString ApplicationTitle = QStringLiteral("تارمو فنوا");

} // namespace harkel
