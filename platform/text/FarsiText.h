#pragma once

#include <QString>

namespace harkel {

// Folds Persian letter variants so that texts typed with different keyboards
// compare equal: drops U+0020 blanks and the tatweel, maps the Persian yeh,
// the yeh and the bare hamza to the Arabic yeh, the keheh to the Arabic kaf,
// the hamza and madda alef forms to the bare alef and the hamza waw to waw.
// Nothing else changes: tabs, line breaks, the no-break space and the
// zero-width non-joiner stay, as do case and digits.
QString NormalizeFarsi(const QString &text);

// True when both texts are equal after NormalizeFarsi, with A-Z and a-z
// compared without regard to case and every other character by its code.
bool SameFarsiText(const QString &a, const QString &b);

// Equality with only the Latin letters A-Z folded to a-z.
bool SameText(const QString &a, const QString &b);

// Replaces Persian (U+06F0..U+06F9) and Arabic-Indic (U+0660..U+0669) digits
// with ASCII digits, the Arabic decimal separator U+066B with "." and the
// minus sign U+2212 with "-", so typed numbers parse in the C locale.
QString LatinDigits(const QString &text);

} // namespace harkel
