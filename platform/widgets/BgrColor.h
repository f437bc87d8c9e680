#pragma once

#include <QColor>

namespace harkel {

// A colour written as the settings and forms have always written it:
// $00BBGGRR, blue in the high byte, red in the low one, so $00FFDBBF is
// red BF, green DB, blue FF. The top byte names no colour of its own and
// must be zero.
QColor BgrColor(quint32 value);

} // namespace harkel
