#pragma once

#include "records/SerializeSchema.h"

#include <QString>

namespace harkel {

// Compact JSON text: no blanks between tokens; inside strings the quote,
// backslash, "/", backspace, tab, line feed, form feed and carriage return
// get their two-character escapes ("/" as "\/"), and every other UTF-16 unit
// below 32 or above 127 is written as "\u" and four lower-case hex digits.
QString WriteJson(const TJson &value);

} // namespace harkel
