#pragma once

// Jalali dates, Persian text and small helpers shared by every part of the
// program. Every routine is a pure function of its arguments (the clock aside
// for today's date) and none raises. The date routines live in the records
// library beside the server's use of them; this header brings them in with
// the routines that only the desktop program needs.

#include "records/JalaliDate.h"
#include "text/FarsiText.h"
#include "variant/DateTime.h"
#include "variant/Variant.h"

#include <QString>

class QWidget;

namespace harkel {

// Gives a control the right-to-left layout: it is mirrored and its text reads
// and aligns from the right (the lines of a text edit too). Calling it again
// changes nothing.
void SetRightToLeftLayout(QWidget *control);

// The variant type of one of the binder's type words "int64", "real",
// "currency", "datetime", "string" and "boolean" (A-Z case ignored). Any
// other word gives the text type, so that no value is lost.
TVarType TypeNameToVarType(const QString &word);

} // namespace harkel
