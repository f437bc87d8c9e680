#pragma once

#include <QString>

namespace harkel {

// The text as it stands when it has at most `length` characters; otherwise
// its first `length` characters followed by "…". A character of two UTF-16
// units is kept whole or left out whole, so the result has at most
// `length` + 1 units.
QString Shortened(const QString &text, qsizetype length);

} // namespace harkel
