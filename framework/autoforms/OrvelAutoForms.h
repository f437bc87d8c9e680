#pragma once

// TAutoForm binds every auto-form control of a form at once: it loads them
// from a field dictionary, saves them into one, clears them, collects a
// filter from the filled ones, checks the required ones, takes a snapshot
// and tells whether anything changed since, reads and writes single fields
// (with calculated fields beside the controls) and expands "$name" macros.
//
// A control's name is its field name, unique on the form without regard to
// case. A control without a name is no field: loading, saving, the filter,
// the snapshot, the name, type and caption lists and the lookups by name
// pass it by; clearing, filter mode and the completeness check, which go by
// its flags and caption, still take it.

#include "OrvelIntfAFComponents.h"

#include "variant/VariantDictionary.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace harkel {

class TAutoForm;

using TAFBeforeLoadSaveEvent = std::function<void(TAutoForm *Sender, TVariantDictionary *&Fields)>;
using TAFChangedEvent = std::function<void(TAutoForm *Sender, bool &Changed)>;
using TAFIsCompleteCheckEvent =
    std::function<void(TAutoForm *Sender, TAFErrorKind &ErrorKind, QString &ErrorMessage, IAFComponent *&AAFComponent)>;
using TAFValueEvent = std::function<void(TAutoForm *Sender, const QString &Name, Variant &Value)>;
using TNotifyEvent = std::function<void(TAutoForm *Sender)>;

// Calculated fields: read through GetValue; SetValue is kept, never called.
using TGetAFField = std::function<Variant()>;
using TSetAFField = std::function<void(const Variant &)>;
struct TSetGetAFField {
    TSetAFField SetValue;
    TGetAFField GetValue;
    QString Caption;
};

// Marks a widget as an embedded frame: its controls belong to the frame's
// own binder, so a TAutoForm of an outer form does not look inside it.
BRINLA_EXPORT void MarkAsEmbeddedFrame(QWidget *frame);

class BRINLA_EXPORT TAutoForm : public QObject {
    Q_OBJECT
public:
    // Owner is the window whose controls are bound; anything else throws
    // harkel::Error.
    explicit TAutoForm(QObject *Owner);
    ~TAutoForm() override;

    // Each saved control takes its field's value converted to the type of
    // the value it holds; a control without its field, or whose field is
    // null, is cleared. Every value is converted, and checked by its control
    // when the control has limits of its own (IAFValueCheck), before any
    // control changes: a value that does not convert (VariantError) or that
    // its control refuses throws, and the form stays as it was. The
    // BeforeLoad event comes first and may only change the dictionary.
    void Load(TVariantDictionary &Fields);
    // Load, with BeforeChange run once every value has passed its checks
    // and before any control changes: the place for a form's own
    // preparation, which a refused value must not reach either.
    void Load(TVariantDictionary &Fields, const std::function<void()> &BeforeChange);
    void Save(TVariantDictionary &Fields);
    void GetFilter(TVariantDictionary &Fields);
    void ClearAFComponents();
    void SetAFComponentsAsFilter();
    bool AFIsComplete(TAFErrorKind &ErrorKind, QString &ErrorMessage, IAFComponent *&AAFComponent);
    void AFTakeImage();
    bool AFIsChanged();
    Variant GetAFFields(const QString &Name);
    void SetAFFields(const QString &Name, const Variant &Value);
    void AddAFCalcFields(const QString &Name, const QString &Caption, TGetAFField GetAFField, TSetAFField SetAFField);
    void DeleteAFCalcFields() { FAFCalcFields.clear(); }
    qsizetype AFCalcFieldsCount() const { return qsizetype(FAFCalcFields.size()); }
    // The names of the controls in order, then the upper-cased names of the
    // calculated fields. Owned by the binder and refilled at each call.
    const QStringList &FieldsName();
    // Appends a Name=Type line per saved field: the type word the control
    // declares (IAFTypeWord), else that of its current value's type.
    void GetFieldsNameAndType4Load(QStringList &NameAndType);
    void GetFieldsNameAndType4Save(QStringList &NameAndType);
    // Adds the caption of each field GetFieldsNameAndType4Save lists, by
    // its name; a field without a caption is left out.
    void GetFieldCaptions(QHash<QString, QString> &Captions);
    // The caption and the type word (Word, as GetFieldsNameAndType4Load
    // gives it) of the field named Name, without regard to case; false,
    // with both left as they were, when the form has no such field.
    bool GetFieldCaptionAndType(const QString &Name, QString &Caption, QString &Word);
    // Replaces each "$name" with the field's value; throws harkel::Error
    // "ReplaceMacro Error On ..." when a field fails or the expansion does
    // not end.
    QString ReplaceMacro(const QString &InStr);

    // The events, by their published names.
    TAFBeforeLoadSaveEvent BeforeLoad;
    TAFBeforeLoadSaveEvent BeforeSave;
    TNotifyEvent OnAFClear;
    TAFChangedEvent OnAFIsChanged;
    TAFIsCompleteCheckEvent OnAFIsCompleteCheck;
    TAFValueEvent OnGetAFField;
    TAFValueEvent OnSetAFField;

    // The type word of a value's type ("int64", "real", "currency",
    // "datetime", "string", "boolean"; empty for any other).
    static QString TypeWord(TVarType type);

private:
    // The controls bound for one operation, each guarded: a control that an
    // event handler deletes is skipped. Every operation has its own list, so
    // nested operations do not disturb each other.
    class Attached;

    QWidget *FGUI;
    TVariantDictionary FAFValuesImage;
    std::vector<std::pair<QString, TSetGetAFField>> FAFCalcFields; // upper-cased names
    QStringList FNameList;
};

} // namespace harkel
