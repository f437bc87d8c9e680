/*
 * Binds the named controls of a window to field dictionaries, so a form can be loaded, saved,
 * checked, filtered and snapshotted as a whole. Each public call first builds a
 * TAutoForm::Attached list by walking the owner's children afresh, so controls created or deleted
 * between calls are seen. Load converts and checks every value before it sets any. Fields are
 * looked up by upper-cased name, with the calculated fields in FAFCalcFields as a fallback.
 * ReplaceMacro expands "$NAME" macros in a text through the same lookup.
 */
#include "OrvelAutoForms.h"

#include "text/FarsiText.h"
#include "variant/Error.h"

#include <QWidget>

#include <algorithm>
#include <optional>

namespace harkel {
namespace {

// A dynamic property set by MarkAsEmbeddedFrame; Walk does not descend into a child that carries
// it as true, so that frame's controls are not bound to this form.
const char kEmbeddedFrameProperty[] = "harkelEmbeddedFrame";

// The expansion of macros stops with an error past this many replacements
// or this long a text (a value that holds its own macro twice doubles the
// text at every round).
constexpr int kMaxMacroReplacements = 1000;
// 1 << 20 is 1,048,576 characters of expanded text.
constexpr qsizetype kMaxMacroText = 1 << 20;

// Only the ASCII letters a–z move up by 32; everything else stays as it is. For example "code_1"
// becomes "CODE_1", while Persian letters are left unchanged.
QString UpperAscii(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    }
    return upper;
}

// The characters a macro name may hold: ASCII letters, digits and '_'. In "$Code1." the name ends
// before the '.'.
bool IsNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_';
}

// The word the control declares, else that of its current value's type.
QString FieldTypeWord(QObject *object, IAFComponent *control)
{
    // The word may still come back empty when the value's type has no word in TypeWord (see its
    // default case).
    QString word;
    if (const IAFTypeWord *typed = qobject_cast<IAFTypeWord *>(object))
        word = typed->GetAFTypeWord();
    if (word.isEmpty())
        word = TAutoForm::TypeWord(control->GetAFValue().type());
    return word;
}

} // namespace

// A null frame is ignored.
void MarkAsEmbeddedFrame(QWidget *frame)
{
    if (frame)
        frame->setProperty(kEmbeddedFrameProperty, true);
}

// The controls bound to one window, collected once per call. Each control's object is held by a
// QPointer, so one that a handler deletes during the call is skipped by every walk.
class TAutoForm::Attached {
public:
    explicit Attached(QWidget *owner) { Walk(owner); }

    // Calls f(control) for each control still alive, in binding order.
    template <typename F>
    void ForEach(F f) const
    {
        for (const auto &[object, control] : m_controls) {
            if (object)
                f(control);
        }
    }
    // Like ForEach, stopping when f returns false.
    template <typename F>
    void ForEachWhile(F f) const
    {
        for (const auto &[object, control] : m_controls) {
            if (object && !f(control))
                return;
        }
    }
    // Like ForEach and ForEachWhile over the fields: the controls with a
    // name. A control without one has no field to load, save, filter,
    // snapshot or list.
    template <typename F>
    void ForEachField(F f) const
    {
        ForEach([&](IAFComponent *control) {
            if (IsField(control))
                f(control);
        });
    }
    template <typename F>
    void ForEachFieldWhile(F f) const
    {
        ForEachWhile([&](IAFComponent *control) { return !IsField(control) || f(control); });
    }
    // Like ForEachField, with the control's object.
    template <typename F>
    void ForEachFieldObject(F f) const
    {
        for (const auto &[object, control] : m_controls) {
            if (object && IsField(control))
                f(object.data(), control);
        }
    }
    IAFComponent *Find(const QString &upperName) const { return FindObject(upperName).second; }
    // The field's object and control; both null when there is none.
    std::pair<QObject *, IAFComponent *> FindObject(const QString &upperName) const
    {
        for (const auto &[object, control] : m_controls) {
            if (object && IsField(control) && SameText(control->GetAFName(), upperName))
                return {object.data(), control};
        }
        return {nullptr, nullptr};
    }

private:
    static bool IsField(IAFComponent *control) { return !control->GetAFName().isEmpty(); }

    // Depth first through the owner's children in creation order, not into
    // embedded frames nor into a bound control. Names must be unique; any
    // number of controls may have none.
    void Walk(QObject *parent)
    {
        for (QObject *child : parent->children()) {
            if (IAFComponent *control = qobject_cast<IAFComponent *>(child)) {
                // Only a named control can clash; any number of unnamed controls are accepted. A
                // clash throws before the form does any work.
                for (const auto &[object, other] : m_controls) {
                    if (object && IsField(control) && SameText(other->GetAFName(), control->GetAFName()))
                        throw Error(QStringLiteral("دو کنترل فرم خودکار با نام «%1» در یک فرم هستند")
                                        .arg(control->GetAFName()));
                }
                // A bound control is recorded and its own children are not walked (the else
                // branch), so controls nested inside it belong to it and not to this form.
                m_controls.emplace_back(child, control);
            } else if (!child->property(kEmbeddedFrameProperty).toBool()) {
                Walk(child);
            }
        }
    }

    std::vector<std::pair<QPointer<QObject>, IAFComponent *>> m_controls;
};

// The owner must be a QWidget: qobject_cast yields null for any other QObject, and the constructor
// throws.
TAutoForm::TAutoForm(QObject *Owner) : QObject(Owner), FGUI(qobject_cast<QWidget *>(Owner))
{
    if (!FGUI)
        throw Error(QStringLiteral("مالک فرم خودکار باید یک پنجره باشد"));
}

TAutoForm::~TAutoForm() = default;

void TAutoForm::Load(TVariantDictionary &Fields)
{
    Load(Fields, {});
}

void TAutoForm::Load(TVariantDictionary &Fields, const std::function<void()> &BeforeChange)
{
    // BeforeLoad receives a pointer to this pointer and may point it at another dictionary to read
    // from.
    TVariantDictionary *fields = &Fields;
    if (BeforeLoad)
        BeforeLoad(this, fields);
    const Attached controls(FGUI);
    // The value each saved control takes, none when it is cleared; every
    // value converted and checked against its control's limits before
    // anything changes: a value that does not fit leaves the form as it
    // was. A field without a value (absent or null) clears the control: a
    // null has no value to convert to the control's type. A control that
    // holds nothing has no type to convert to; it takes the stored value as
    // it is.
    std::vector<std::pair<QPointer<QObject>, std::optional<Variant>>> values;
    // First stage: nothing changes yet. A conversion by asType or a CheckAFValue that throws
    // leaves every control as it was. Only fields flagged ffShouldSave take part.
    controls.ForEachFieldObject([&](QObject *object, IAFComponent *control) {
        if (!(control->GetAFFlags() & ffShouldSave))
            return;
        std::optional<Variant> value;
        if (const Variant *stored = fields->Find(control->GetAFName()); stored && !stored->isNull()) {
            const Variant current = control->GetAFValue();
            value = current.isEmptyOrNull() ? *stored : stored->asType(current.type());
            if (auto *check = qobject_cast<IAFValueCheck *>(object))
                check->CheckAFValue(*value);
        }
        values.emplace_back(object, std::move(value));
    });
    // BeforeChange runs only once every value has been converted and checked.
    if (BeforeChange)
        BeforeChange();
    // The focused widget loses the focus before any value is set, so its focus-out handling runs
    // now, not in the middle of the settings.
    if (QWidget *focused = FGUI->window()->focusWidget())
        focused->clearFocus();
    // Every value is set twice. A change handler run by setting a later control may write into an
    // earlier one; the second round puts the loaded value back there.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto &[object, value] : values) {
            // A control that a handler deleted meanwhile is passed by.
            IAFComponent *control = object ? qobject_cast<IAFComponent *>(object.data()) : nullptr;
            if (!control)
                continue;
            if (value)
                control->SetAFValue(*value);
            else
                control->AFClear();
        }
    }
}

void TAutoForm::Save(TVariantDictionary &Fields)
{
    // Fields is emptied before BeforeSave runs. If the handler redirects the pointer, the values
    // go into its dictionary, which is then copied back over Fields.
    Fields.Clear();
    TVariantDictionary *fields = &Fields;
    if (BeforeSave)
        BeforeSave(this, fields);
    const Attached controls(FGUI);
    controls.ForEachField([&](IAFComponent *control) {
        if (control->GetAFFlags() & ffShouldSave)
            fields->Add(control->GetAFName(), control->GetAFValue());
    });
    // A handler that put another dictionary in place gets it to the caller.
    if (fields != &Fields)
        Fields = *fields;
}

void TAutoForm::GetFilter(TVariantDictionary &Fields)
{
    // Every named control with a value is written, whatever its flags. Only string values get the
    // percent-sign replacement.
    Fields.Clear();
    const Attached controls(FGUI);
    controls.ForEachField([&](IAFComponent *control) {
        if (control->AFIsEmpty())
            return;
        Variant value = control->GetAFValue();
        if (value.type() == varString || value.type() == varUString) {
            QString text = value.toString();
            text.replace(QChar(0x066A), QLatin1Char('%')); // the Arabic percent sign
            value = Variant(text);
        }
        Fields.Add(control->GetAFName(), value);
    });
}

void TAutoForm::ClearAFComponents()
{
    const Attached controls(FGUI);
    // Goes through unnamed controls too, and only through those flagged ffShouldClear. OnAFClear
    // runs after all of them are cleared.
    controls.ForEach([](IAFComponent *control) {
        if (control->GetAFFlags() & ffShouldClear)
            control->AFClear();
    });
    if (OnAFClear)
        OnAFClear(this);
}

void TAutoForm::SetAFComponentsAsFilter()
{
    const Attached controls(FGUI);
    controls.ForEach([](IAFComponent *control) { control->SetForFilter(); });
}

bool TAutoForm::AFIsComplete(TAFErrorKind &ErrorKind, QString &ErrorMessage, IAFComponent *&AAFComponent)
{
    const Attached controls(FGUI);
    ErrorKind = eeNone;
    AAFComponent = nullptr;
    ErrorMessage.clear();
    // Walks all controls in binding order. A warning appends its line and goes on; the first error
    // replaces the message and stops the walk. For example, with warnings on A and B and then an
    // error on C, the result is eeError, C, and only C's line. With warnings alone, the last
    // warned control is reported.
    controls.ForEachWhile([&](IAFComponent *control) {
        if (!control->AFIsEmpty())
            return true;
        const QString line = QLatin1Char('\'') + control->GetAFCaption() + QStringLiteral("' مشخص نیست!");
        switch (control->GetAFEmptyErrorKind()) {
        case eeNone:
            return true;
        case eeWarning:
            ErrorKind = eeWarning;
            AAFComponent = control;
            ErrorMessage += line + QLatin1Char('\n');
            return true;
        case eeError:
            ErrorKind = eeError;
            AAFComponent = control;
            ErrorMessage = line;
            return false;
        }
        return true;
    });
    // Drops the newline after the last warning line.
    if (ErrorMessage.endsWith(QLatin1Char('\n')))
        ErrorMessage.chop(1);
    if (OnAFIsCompleteCheck)
        OnAFIsCompleteCheck(this, ErrorKind, ErrorMessage, AAFComponent);
    // Decided after OnAFIsCompleteCheck has had its turn at ErrorKind.
    return ErrorKind == eeNone;
}

void TAutoForm::AFTakeImage()
{
    const Attached controls(FGUI);
    // The snapshot is keyed by field name; it feeds AFIsChanged.
    FAFValuesImage.Clear();
    controls.ForEachField(
        [&](IAFComponent *control) { FAFValuesImage.AddOrSetValue(control->GetAFName(), control->GetAFValue()); });
}

bool TAutoForm::AFIsChanged()
{
    const Attached controls(FGUI);
    bool changed = false;
    // Stops at the first change. A field missing from the snapshot, for example when no image has
    // been taken yet, counts as changed.
    controls.ForEachFieldWhile([&](IAFComponent *control) {
        const Variant *image = FAFValuesImage.Find(control->GetAFName());
        if (!image) {
            changed = true;
            return false;
        }
        try {
            changed = !VarSameValue(control->GetAFValue(), *image);
        } catch (const VariantError &) {
            changed = true; // a value of another kind altogether is a change
        }
        return !changed;
    });
    if (OnAFIsChanged)
        OnAFIsChanged(this, changed);
    return changed;
}

Variant TAutoForm::GetAFFields(const QString &Name)
{
    // Bound controls come first. A calculated field is found only when no control has the name.
    // Its stored name is upper-cased too (AddAFCalcFields), so the exact comparison below matches.
    // A calculated field without a getter yields an empty Variant.
    const QString name = UpperAscii(Name);
    const Attached controls(FGUI);
    Variant result;
    if (IAFComponent *control = controls.Find(name)) {
        result = control->GetAFValue();
    } else {
        const auto calc = std::find_if(FAFCalcFields.begin(), FAFCalcFields.end(),
                                       [&](const auto &entry) { return entry.first == name; });
        if (calc == FAFCalcFields.end())
            throw Error(QStringLiteral("AFField \"%1\" not Found.").arg(name));
        result = calc->second.GetValue ? calc->second.GetValue() : Variant();
    }
    if (OnGetAFField)
        OnGetAFField(this, name, result);
    return result;
}

void TAutoForm::SetAFFields(const QString &Name, const Variant &Value)
{
    const QString name = UpperAscii(Name);
    const Attached controls(FGUI);
    // Only bound controls can be set here; a calculated field's name throws.
    IAFComponent *control = controls.Find(name);
    if (!control)
        throw Error(QStringLiteral("AFField \"%1\" not Found.").arg(name));
    control->SetAFValue(Value);
    // The handler gets a copy, so the caller's Value is never touched.
    if (OnSetAFField) {
        Variant copy = Value;
        OnSetAFField(this, name, copy);
    }
}

void TAutoForm::AddAFCalcFields(const QString &Name, const QString &Caption, TGetAFField GetAFField,
                                TSetAFField SetAFField)
{
    const QString name = UpperAscii(Name);
    // Names are compared after upper-casing, so "Total" and "TOTAL" clash.
    for (const auto &entry : FAFCalcFields) {
        if (entry.first == name)
            throw DictionaryError(QStringLiteral("کلید «%1» تکراری است").arg(name));
    }
    FAFCalcFields.emplace_back(name, TSetGetAFField{std::move(SetAFField), std::move(GetAFField), Caption});
}

const QStringList &TAutoForm::FieldsName()
{
    // Rebuilt on every call, so the returned reference reflects the latest call only. Control
    // names come first, then calculated field names in the order they were added.
    FNameList.clear();
    const Attached controls(FGUI);
    controls.ForEachField([&](IAFComponent *control) { FNameList.append(control->GetAFName()); });
    for (const auto &entry : FAFCalcFields)
        FNameList.append(entry.first);
    return FNameList;
}

QString TAutoForm::TypeWord(TVarType type)
{
    // Masking with varTypeMask drops the flag bits, so only the base type decides the word.
    type &= varTypeMask;
    if (IsIntegerVarType(type))
        return QStringLiteral("int64");
    switch (type) {
    case varSingle:
    case varDouble:
        return QStringLiteral("real");
    case varCurrency:
        return QStringLiteral("currency");
    case varDate:
        return QStringLiteral("datetime");
    case varOleStr:
    case 72: // string argument
    case 74: // Unicode string argument
    case varString:
    case varUString:
        return QStringLiteral("string");
    case varBoolean:
        return QStringLiteral("boolean");
    default:
        return {};
    }
}

void TAutoForm::GetFieldsNameAndType4Load(QStringList &NameAndType)
{
    const Attached controls(FGUI);
    controls.ForEachFieldObject([&](QObject *object, IAFComponent *control) {
        if (control->GetAFFlags() & ffShouldSave)
            NameAndType.append(control->GetAFName() + QLatin1Char('=') + FieldTypeWord(object, control));
    });
}

void TAutoForm::GetFieldsNameAndType4Save(QStringList &NameAndType)
{
    // Saving lists exactly the fields and words that loading lists.
    GetFieldsNameAndType4Load(NameAndType);
}

void TAutoForm::GetFieldCaptions(QHash<QString, QString> &Captions)
{
    const Attached controls(FGUI);
    controls.ForEachField([&](IAFComponent *control) {
        if (control->GetAFFlags() & ffShouldSave) {
            if (const QString caption = control->GetAFCaption(); !caption.isEmpty())
                Captions.insert(control->GetAFName(), caption);
        }
    });
}

bool TAutoForm::GetFieldCaptionAndType(const QString &Name, QString &Caption, QString &Word)
{
    const Attached controls(FGUI);
    // The name is upper-cased as GetAFFields and SetAFFields do.
    const auto [object, control] = controls.FindObject(UpperAscii(Name));
    if (!control)
        return false;
    Caption = control->GetAFCaption();
    Word = FieldTypeWord(object, control);
    return true;
}

QString TAutoForm::ReplaceMacro(const QString &InStr)
{
    QString result = InStr;
    QString name;
    try {
        int replacements = 0;
        for (;;) {
            // The first "$" that starts a name.
            qsizetype at = -1;
            // A '$' not followed by a name character is passed over. In "cost $ and $Code", at
            // lands on "$Code".
            for (qsizetype i = result.indexOf(QLatin1Char('$')); i >= 0; i = result.indexOf(QLatin1Char('$'), i + 1)) {
                if (i + 1 < result.size() && IsNameChar(result.at(i + 1))) {
                    at = i;
                    break;
                }
            }
            if (at < 0)
                return result;
            qsizetype end = at + 1;
            while (end < result.size() && IsNameChar(result.at(end)))
                ++end;
            name = result.mid(at + 1, end - at - 1);

            const Variant value = GetAFFields(name);
            // A date is written as 'yyyy/MM/dd' in single quotes; any other value is written as
            // its text.
            const QString text = (value.type() & varTypeMask) == varDate
                                     ? QLatin1Char('\'') +
                                           DateTimeToQDate(value.toDateTime()).toString(QStringLiteral("yyyy/MM/dd")) +
                                           QLatin1Char('\'')
                                     : GetAFFields(name).toString();

            // Every whole occurrence of the macro, without regard to case; a
            // longer macro that starts with the same letters is left alone.
            const QString macro = QLatin1Char('$') + name;
            QString replaced;
            qsizetype from = 0;
            // Replaces whole macros only, ignoring case. For "$A+$AB+$a" with name "A" and text
            // "5", the result is "5+$AB+5".
            for (qsizetype i = result.indexOf(macro, 0, Qt::CaseInsensitive); i >= 0;
                 i = result.indexOf(macro, i + macro.size(), Qt::CaseInsensitive)) {
                const qsizetype after = i + macro.size();
                if (after < result.size() && IsNameChar(result.at(after)))
                    continue;
                // Each round scans again from the start, so macros inside a replacement are
                // expanded too. The count runs across all rounds, so a value holding its own macro
                // reaches one of the limits and throws instead of looping forever.
                if (++replacements > kMaxMacroReplacements || replaced.size() + text.size() > kMaxMacroText)
                    throw Error(QStringLiteral("بسط ماکروها پایان نمی‌یابد"));
                replaced += QStringView(result).mid(from, i - from);
                replaced += text;
                from = after;
            }
            replaced += QStringView(result).mid(from);
            // The next round looks for the next macro in the new text.
            result = replaced;
        }
    } catch (const std::exception &e) {
        // Any failure, including an unknown field from GetAFFields, is rethrown as Error naming
        // the macro last being expanded. An Error's own message is kept; any other exception
        // contributes what().
        const auto *error = dynamic_cast<const Error *>(&e);
        throw Error(QStringLiteral("ReplaceMacro Error On \"%1\", %2")
                        .arg(name, error ? error->message() : QString::fromUtf8(e.what())));
    }
}

} // namespace harkel
