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

// A path, a file name or an address as a left-to-right run isolated from
// the text around it (between U+2066 LEFT-TO-RIGHT ISOLATE and U+2069 POP
// DIRECTIONAL ISOLATE): put into a right-to-left message or label, it reads
// left to right, whole, with a leading or trailing "/" where it belongs,
// and leaves the order of the words around it as it was. For text that is
// only shown: what goes into a file, a file name or a mail passes through
// WithoutIsolates. An empty text stays empty.
QString LeftToRightIsolate(const QString &text);

// The text without the directional isolate marks U+2066..U+2069.
QString WithoutIsolates(const QString &text);

} // namespace harkel
