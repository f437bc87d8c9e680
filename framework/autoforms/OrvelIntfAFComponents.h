#pragma once

// The interface of every auto-form control: one named value with a caption
// and a few flags, through which a TAutoForm binds the controls of a form.

#include "variant/Variant.h"

#include <QFlags>
#include <QObject>
#include <QString>
#include <QtPlugin>

#if defined(BRINLA_LIBRARY)
#define BRINLA_EXPORT Q_DECL_EXPORT
#else
#define BRINLA_EXPORT Q_DECL_IMPORT
#endif

namespace harkel {

enum TAFFlag {
    ffShouldClear = 0x1, // ClearAFComponents empties the control
    ffShouldSave = 0x2,  // the control takes part in Load, Save and the field-type lists
};
Q_DECLARE_FLAGS(TAFFlags, TAFFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAFFlags)

// What an empty control means for completeness.
enum TAFErrorKind { eeNone = 0, eeWarning = 1, eeError = 2 };

// The operations, in this order, of every auto-form control. A failure in
// a control's operation reaches the binder's caller as an exception.
class IAFComponent {
public:
    virtual ~IAFComponent() = default;
    // Copies the item list (not the value) of a like control.
    virtual void AFAssign(QObject *Source) = 0;
    virtual void AFClear() = 0;
    virtual bool AFIsEmpty() = 0;
    virtual QString GetAFCaption() const = 0;
    virtual TAFErrorKind GetAFEmptyErrorKind() const = 0;
    virtual TAFFlags GetAFFlags() const = 0;
    // The field name: the control's objectName.
    virtual QString GetAFName() const = 0;
    virtual Variant GetAFValue() = 0;
    virtual void SetAFCaption(const QString &Value) = 0;
    virtual void SetAFEmptyErrorKind(TAFErrorKind Value) = 0;
    virtual void SetAFFlags(TAFFlags Value) = 0;
    virtual void SetAFValue(const Variant &Value) = 0;
    // Prepares the control for use on a filter form.
    virtual void SetForFilter() = 0;
};

// A control that knows the type of what it holds says so: the binder's
// field-type lists take this type word ("int64", "real", "currency",
// "datetime", "string", "boolean") before the type of the current value,
// which an empty or unchecked control cannot tell. Optional: a control
// without it is listed by its value's type.
class IAFTypeWord {
public:
    virtual ~IAFTypeWord() = default;
    virtual QString GetAFTypeWord() const = 0;
};

// A control whose own limits refuse some values (a range, a size) says so
// before it is set: CheckAFValue throws what SetAFValue would throw for the
// value, and changes nothing. The binder asks every such control before it
// loads any of them. Optional.
class IAFValueCheck {
public:
    virtual ~IAFValueCheck() = default;
    virtual void CheckAFValue(const Variant &Value) = 0;
};

// The plain accessors every control shares: caption, empty-error kind and
// flags (new controls save and clear). A control derives from its widget
// class and from this, says Q_INTERFACES(harkel::IAFComponent) and
// HARKEL_AF_PROPERTIES, and implements the value operations.
class BRINLA_EXPORT TAFComponentBase : public IAFComponent {
public:
    QString GetAFCaption() const override { return FAFCaption; }
    TAFErrorKind GetAFEmptyErrorKind() const override { return FAFEmptyErrorKind; }
    TAFFlags GetAFFlags() const override { return FAFFlags; }
    void SetAFCaption(const QString &Value) override { FAFCaption = Value; }
    void SetAFEmptyErrorKind(TAFErrorKind Value) override { FAFEmptyErrorKind = Value; }
    void SetAFFlags(TAFFlags Value) override { FAFFlags = Value; }

    // For the published properties (moc wants plain types).
    int afEmptyErrorKindValue() const { return int(FAFEmptyErrorKind); }
    void setAfEmptyErrorKindValue(int v) { FAFEmptyErrorKind = TAFErrorKind(v); }
    int afFlagsValue() const { return int(FAFFlags); }
    void setAfFlagsValue(int v) { FAFFlags = TAFFlags(v); }

private:
    QString FAFCaption;
    TAFErrorKind FAFEmptyErrorKind = eeNone;
    TAFFlags FAFFlags = TAFFlags(ffShouldClear | ffShouldSave);
};

} // namespace harkel

#define IAFComponent_iid "{2819503B-811C-45C2-9C9C-4E61F9E5BAFA}"
Q_DECLARE_INTERFACE(harkel::IAFComponent, IAFComponent_iid)
#define IAFTypeWord_iid "{CAB4D190-2FBE-41A9-BE08-F6BAC86FFD5A}"
Q_DECLARE_INTERFACE(harkel::IAFTypeWord, IAFTypeWord_iid)
#define IAFValueCheck_iid "{6E0B7C52-3F1D-4A8E-9B27-51C4D8A0E3F6}"
Q_DECLARE_INTERFACE(harkel::IAFValueCheck, IAFValueCheck_iid)

// The published properties AFCaption, AFEmptyErrorKind and AFFlags of a
// control derived from TAFComponentBase; put it in the class's Q_OBJECT part.
#define HARKEL_AF_PROPERTIES                                                                                           \
    Q_PROPERTY(QString AFCaption READ GetAFCaption WRITE SetAFCaption)                                                 \
    Q_PROPERTY(int AFEmptyErrorKind READ afEmptyErrorKindValue WRITE setAfEmptyErrorKindValue)                         \
    Q_PROPERTY(int AFFlags READ afFlagsValue WRITE setAfFlagsValue)
