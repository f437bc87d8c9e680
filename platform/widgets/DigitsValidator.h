#pragma once

class QObject;
class QValidator;

namespace harkel {

// A validator for edits that hold a whole number as typed: digits only, in
// Latin, Persian or Arabic-Indic, at most MaxDigits of them (no limit when
// negative). No sign, blank or separator gets in.
QValidator *NewDigitsValidator(QObject *Parent, int MaxDigits = -1);

} // namespace harkel
