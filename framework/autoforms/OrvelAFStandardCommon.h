#pragma once

// What every standard auto-form control shares: the library's export macro,
// the warning beep, the notification type of the controls' events and the
// quoted-list text that check-list boxes use as their value.

#include "variant/Variant.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#if defined(TORMEC_LIBRARY)
#define TORMEC_EXPORT Q_DECL_EXPORT
#else
#define TORMEC_EXPORT Q_DECL_IMPORT
#endif

namespace harkel {

// The source of AFAssign as the control's own class; throws harkel::Error
// for a source of another class.
[[noreturn]] TORMEC_EXPORT void ThrowAssignSourceError(const QObject *Source, const char *className);
template <typename Control>
Control *AFAssignSource(QObject *Source)
{
    if (auto *control = qobject_cast<Control *>(Source))
        return control;
    ThrowAssignSourceError(Source, Control::staticMetaObject.className());
}

// An event of a control for the form: Sender is the control. It runs inside
// Qt's event handling, so the form's handler lets no exception out.
using TAFNotifyEvent = std::function<void(QObject *Sender)>;

// Sounds the controls' warning beep (a refused click or key).
TORMEC_EXPORT void AFBeep();
// Replaces what AFBeep does, for tests that count beeps; an empty function
// brings the system beep back.
TORMEC_EXPORT void SetAFBeeper(std::function<void()> beeper);

// The value text of a set of checked items: the texts in one fixed order
// (case-insensitive, then by code unit, the same on every machine), each in
// single quotes with inner quotes doubled, joined by "," without blanks.
// B, a and C give 'a','B','C'; no text gives the empty text.
TORMEC_EXPORT QString FormatQuotedList(QStringList texts);
// The texts of the quoted items of a value text, inner quotes undoubled, in
// their order. Whatever stands outside quotes is passed over, and a quote
// that is never closed ends nothing.
TORMEC_EXPORT QStringList ParseQuotedList(const QString &text);

// An item's code against a control's value, compared as values: the code
// is read as the value's type; a code that does not read so is another.
TORMEC_EXPORT bool SameCode(const QString &code, const Variant &value);
// An empty value or the empty text: the value of "nothing chosen".
TORMEC_EXPORT bool IsEmptyText(const Variant &value);

} // namespace harkel
