#pragma once

// Matching codes against code masks and titles against title patterns, and
// the folded form under which titles count as the same.
//
// A code mask holds digits, '_' (exactly one digit) and '%' (one or more
// digits) and matches a whole code. A title pattern holds '%' (any run of
// characters, also none) and '_' (exactly one character); both the pattern and
// the title are folded first. Nothing here is ever handed to SQL.

#include <QString>

namespace harkel::server {

// NormalizeFarsi with A-Z taken as a-z: the key under which two titles are
// the same.
QString foldedText(const QString &text);

// The mask with Persian and Arabic-Indic digits as ASCII digits and the
// surrounding blanks removed.
QString cleanCodeMask(const QString &mask);
// A non-empty mask of digits, '_' and '%' only.
bool isValidCodeMask(const QString &mask);
// Whether some code of the given length can match the mask.
bool maskFitsLength(const QString &mask, int length);
bool codeMatchesMask(const QString &code, const QString &mask);

// Whether the folded title matches the folded pattern as a whole.
bool titleMatchesPattern(const QString &title, const QString &pattern);

} // namespace harkel::server
