/*
 * Tests a binder that works on the controls under a window: each child control that takes part in
 * the binding and has a name is a field. The tests cover loading and saving dictionaries, building
 * a filter, clearing, checking completeness, spotting changes against a snapshot, reaching fields
 * and calculated fields by name, listing types and captions, and expanding $name macros. Controls
 * added after the binder is built still count, so the binder finds its controls each time an
 * operation runs. The fake controls log every call in order and hold a value whose kind follows
 * their empty value, and the checks rest on those logs.
 */
#include "OrvelAutoForms.h"

#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace harkel;

namespace {

// A control that records its calls and holds a value of a chosen kind; its
// empty value keeps that kind (0 for a number, "" for text).
class FakeControl : public QWidget, public TAFComponentBase {
    Q_OBJECT
    Q_INTERFACES(harkel::IAFComponent)
    HARKEL_AF_PROPERTIES
public:
    // By default a control is both cleared and saved. Its caption is a fixed prefix followed by
    // its name, and the completeness messages and caption lists expect that text.
    FakeControl(QWidget *parent, const char *name, Variant empty,
                TAFFlags flags = TAFFlags(ffShouldClear | ffShouldSave))
        : QWidget(parent), value(empty), emptyValue(std::move(empty))
    {
        setObjectName(QString::fromLatin1(name));
        SetAFFlags(flags);
        SetAFCaption(QStringLiteral("عنوان ") + QString::fromLatin1(name));
    }

    void AFAssign(QObject *) override { calls << QStringLiteral("AFAssign"); }
    // Clearing goes back to the empty value, which keeps the value's kind.
    void AFClear() override
    {
        calls << QStringLiteral("AFClear");
        value = emptyValue;
    }
    // Empty means equal to the empty value given at construction: 0 for a number, "" for text.
    bool AFIsEmpty() override { return value == emptyValue; }
    QString GetAFName() const override { return objectName(); }
    // failOnGet makes reading throw; the macro test uses it for a field that cannot be read.
    Variant GetAFValue() override
    {
        if (failOnGet)
            throw Error(QStringLiteral("read failed"));
        return value;
    }
    // onSet runs in the middle of the binder's walk, so a test can delete a control or start a
    // nested operation from there.
    void SetAFValue(const Variant &v) override
    {
        calls << QStringLiteral("Set");
        value = v;
        if (onSet)
            onSet();
    }
    void SetForFilter() override { calls << QStringLiteral("SetForFilter"); }

    Variant value;
    // Kept for clearing and for the emptiness test, and tests read its type to know the control's
    // type.
    Variant emptyValue;
    QStringList calls;
    bool failOnGet = false;
    std::function<void()> onSet;
};

class AutoFormTest : public ::testing::Test {
protected:
    FakeControl *Add(const char *name, Variant empty, TAFFlags flags = TAFFlags(ffShouldClear | ffShouldSave))
    {
        // The control is a child of the form, which owns and deletes it.
        return new FakeControl(&form, name, std::move(empty), flags);
    }
    // Keys are added in the order given.
    static TVariantDictionary Dict(std::initializer_list<std::pair<const char *, Variant>> pairs)
    {
        TVariantDictionary d;
        for (const auto &[k, v] : pairs)
            d.Add(QString::fromLatin1(k), v);
        return d;
    }

    // The form is declared before the binder, so the binder's owner exists when the binder is
    // built, and the binder is destroyed first.
    QWidget form;
    TAutoForm binder{&form};
};

TEST_F(AutoFormTest, OwnerMustBeAWindow)
{
    QObject notAWindow;
    // A plain object that is not a widget is refused as the owner.
    EXPECT_THROW(TAutoForm{&notAWindow}, Error);
}

TEST_F(AutoFormTest, LoadWithAnEmptyDictionaryClearsSavedControlsTwice)
{
    FakeControl *saved = Add("Amount", Variant(0));
    FakeControl *notSaved = Add("Note", Variant(QString()), ffShouldClear);
    saved->value = 5;
    notSaved->value = Variant(QStringLiteral("keep"));
    TVariantDictionary empty;
    // An empty dictionary clears each saved control; here that shows up as exactly two clear
    // calls. A control that is not saved is neither called nor changed.
    binder.Load(empty);
    EXPECT_EQ(saved->calls, (QStringList{QStringLiteral("AFClear"), QStringLiteral("AFClear")}));
    EXPECT_TRUE(notSaved->calls.isEmpty());
    EXPECT_EQ(notSaved->value, Variant(QStringLiteral("keep")));
}

TEST_F(AutoFormTest, LoadConvertsToTheControlsTypes)
{
    const struct {
        const char *name;
        Variant empty;
        Variant stored;
        Variant expected; // empty: the load fails with a conversion error
        bool fails;
    } cases[] = {
        {"text into int", Variant(0), Variant("12"), Variant(12), false},
        {"persian digits into int", Variant(0), Variant(u"\u06F1\u06F2"), Variant(12), false},
        {"int into text", Variant(QString()), Variant(qint64(7)), Variant("7"), false},
        {"double into currency", Variant(Currency{}), Variant(2.5), Variant(Currency::fromScaled(25000)), false},
        {"text into bool", Variant(false), Variant("True"), Variant(true), false},
        {"iso text into date", Variant::fromDateTime(0), Variant("2020-03-20"), Variant::fromDateTime(43910), false},
        {"into an untyped control", Variant(), Variant(qint64(9)), Variant(qint64(9)), false},
        // A null stored value clears the control, whatever its type.
        {"null into int", Variant(0), Variant::null(), Variant(0), false},
        {"null into date", Variant::fromDateTime(0), Variant::null(), Variant::fromDateTime(0), false},
        {"null into currency", Variant(Currency{}), Variant::null(), Variant(Currency{}), false},
        {"empty text into int", Variant(0), Variant(""), Variant(), true},
        {"jalali text into date", Variant::fromDateTime(0), Variant("1403/01/01"), Variant(), true},
        {"jalali text into int", Variant(0), Variant("1403/01/01"), Variant(), true},
    };
    // Each case has its own form and binder. "First" comes before the field under test, which
    // shows whether a failing conversion leaves earlier controls alone.
    for (const auto &c : cases) {
        QWidget form;
        TAutoForm binder(&form);
        auto *first = new FakeControl(&form, "First", Variant(QString()));
        auto *control = new FakeControl(&form, "Field", c.empty);
        TVariantDictionary fields;
        fields.Add(QStringLiteral("First"), Variant("new"));
        fields.Add(QStringLiteral("Field"), c.stored);
        if (c.fails) {
            // Nothing changes, not even the controls before it.
            first->value = Variant("old");
            EXPECT_THROW(binder.Load(fields), VariantError) << c.name;
            EXPECT_EQ(first->value, Variant("old")) << c.name;
            EXPECT_EQ(control->value, c.empty) << c.name;
            EXPECT_TRUE(first->calls.isEmpty() && control->calls.isEmpty()) << c.name;
        } else {
            // The control starts with a prior value in its own type, and the untyped control keeps
            // the int64, so a pass shows that Load replaced it.
            control->value = Variant(qint64(99)); // a value of the previous document
            if (!c.empty.isEmptyOrNull())
                control->value = control->value.asType(c.empty.type());
            EXPECT_NO_THROW(binder.Load(fields)) << c.name;
            EXPECT_EQ(control->value, c.expected) << c.name;
        }
    }
}

TEST_F(AutoFormTest, BeforeLoadMayPutAnotherDictionaryInPlace)
{
    FakeControl *amount = Add("Amount", Variant(0));
    TVariantDictionary replacement = Dict({{"Amount", Variant(42)}});
    // The handler gets the dictionary pointer by reference and may point it elsewhere; the values
    // then come from the replacement.
    binder.BeforeLoad = [&](TAutoForm *sender, TVariantDictionary *&fields) {
        EXPECT_EQ(sender, &binder);
        fields = &replacement;
    };
    TVariantDictionary given = Dict({{"Amount", Variant(1)}});
    binder.Load(given);
    EXPECT_EQ(amount->value, Variant(42));
}

TEST_F(AutoFormTest, Save)
{
    Add("Amount", Variant(0))->value = 5;
    Add("Note", Variant(QString()), ffShouldClear)->value = Variant("not saved");
    TVariantDictionary fields = Dict({{"Stale", Variant(1)}});
    // Keys already in the dictionary are dropped, and only controls flagged to be saved are
    // written.
    binder.Save(fields);
    EXPECT_EQ(fields, Dict({{"Amount", Variant(5)}}));

    TVariantDictionary other = Dict({{"Extra", Variant(2)}});
    // When the handler points Save at another dictionary, that dictionary is filled and its
    // contents reach the caller's: here the handler's "Extra" plus the saved "Amount".
    binder.BeforeSave = [&](TAutoForm *, TVariantDictionary *&f) { f = &other; };
    binder.Save(fields); // the handler's dictionary, filled, reaches the caller
    EXPECT_EQ(fields, Dict({{"Extra", Variant(2)}, {"Amount", Variant(5)}}));

    // The handler adds "Amount" before Save does, so Save's own add of that key throws.
    binder.BeforeSave = [](TAutoForm *, TVariantDictionary *&f) { f->Add(QStringLiteral("Amount"), Variant(1)); };
    EXPECT_THROW(binder.Save(fields), DictionaryError);
}

TEST_F(AutoFormTest, GetFilterSkipsEmptyControlsAndMapsThePercentSign)
{
    // The sign U+066A in Unicode text becomes an ASCII '%'.
    Add("Name", Variant(QString()))->value = Variant(u"\u0639\u0644\u066A");
    // An empty control is left out, whatever its flags.
    Add("Empty", Variant(QString()), TAFFlags());
    FakeControl *ole = Add("Ole", Variant(QString()));
    ole->value = Variant(u"a\u066A").asType(varOleStr); // only the Unicode string types are mapped
    Add("Count", Variant(0), TAFFlags())->value = 3;    // flags are not looked at
    TVariantDictionary fields;
    // Keys follow the order of the controls on the form.
    binder.GetFilter(fields);
    EXPECT_EQ(fields.Keys(), (QStringList{QStringLiteral("Name"), QStringLiteral("Ole"), QStringLiteral("Count")}));
    EXPECT_EQ(fields.Items(QStringLiteral("Name")), Variant(u"\u0639\u0644%"));
    EXPECT_EQ(fields.Items(QStringLiteral("Ole")).type(), varOleStr);
    EXPECT_EQ(fields.Items(QStringLiteral("Ole")).toString(), QString::fromUtf16(u"a\u066A"));
}

TEST_F(AutoFormTest, ClearAndFilterMode)
{
    FakeControl *cleared = Add("A", Variant(0), ffShouldClear);
    FakeControl *kept = Add("B", Variant(0), ffShouldSave);
    cleared->value = 1;
    kept->value = 2;
    int cleanups = 0;
    binder.OnAFClear = [&](TAutoForm *) { ++cleanups; };
    // Only controls flagged for clearing are cleared, and the clear handler runs once per call.
    binder.ClearAFComponents();
    EXPECT_EQ(cleared->value, Variant(0));
    EXPECT_EQ(kept->value, Variant(2));
    EXPECT_EQ(cleanups, 1);
    // Filter mode reaches every control, whatever its flags.
    binder.SetAFComponentsAsFilter();
    EXPECT_TRUE(cleared->calls.contains(QStringLiteral("SetForFilter")));
    EXPECT_TRUE(kept->calls.contains(QStringLiteral("SetForFilter")));
}

TEST_F(AutoFormTest, IsComplete)
{
    FakeControl *w1 = Add("W1", Variant(0));
    FakeControl *w2 = Add("W2", Variant(0));
    FakeControl *filled = Add("Filled", Variant(0));
    filled->value = 1;
    // A control with an error kind but a value is not reported.
    filled->SetAFEmptyErrorKind(eeError);
    w1->SetAFEmptyErrorKind(eeWarning);
    w2->SetAFEmptyErrorKind(eeWarning);
    Add("Optional", Variant(0));

    TAFErrorKind kind = eeError;
    QString message;
    IAFComponent *component = nullptr;
    // The kind passed in is overwritten. Warnings are gathered in order and joined by newlines,
    // and the control reported is the last one warned.
    EXPECT_FALSE(binder.AFIsComplete(kind, message, component));
    EXPECT_EQ(kind, eeWarning);
    EXPECT_EQ(message, QStringLiteral("'عنوان W1' مشخص نیست!\n'عنوان W2' مشخص نیست!"));
    EXPECT_EQ(component, static_cast<IAFComponent *>(w2));

    FakeControl *required = Add("Required", Variant(0));
    // An error replaces the warnings gathered so far and ends the walk, so "After" is never
    // reported.
    required->SetAFEmptyErrorKind(eeError);
    Add("After", Variant(0))->SetAFEmptyErrorKind(eeError);
    EXPECT_FALSE(binder.AFIsComplete(kind, message, component));
    EXPECT_EQ(kind, eeError);
    EXPECT_EQ(message, QStringLiteral("'عنوان Required' مشخص نیست!")); // the warnings are replaced; the walk stops
    EXPECT_EQ(component, static_cast<IAFComponent *>(required));

    // The handler has the last word: clearing the result makes the form complete.
    binder.OnAFIsCompleteCheck = [](TAutoForm *, TAFErrorKind &k, QString &m, IAFComponent *&c) {
        k = eeNone;
        m.clear();
        c = nullptr;
    };
    EXPECT_TRUE(binder.AFIsComplete(kind, message, component));
}

TEST_F(AutoFormTest, IsChanged)
{
    EXPECT_FALSE(binder.AFIsChanged()); // no controls
    FakeControl *amount = Add("Amount", Variant(0));
    // With controls but no snapshot, the form counts as changed.
    EXPECT_TRUE(binder.AFIsChanged()); // no snapshot yet
    amount->value = 1;
    binder.AFTakeImage();
    EXPECT_FALSE(binder.AFIsChanged());
    amount->value = 1.0; // int 1 against double 1.0 is the same value
    EXPECT_FALSE(binder.AFIsChanged());
    amount->value = Variant("x"); // cannot be compared: a change
    EXPECT_TRUE(binder.AFIsChanged());
    amount->value = 1;
    // This control is in the next snapshot, then deleted before the comparison.
    FakeControl *gone = Add("Gone", Variant(0));
    binder.AFTakeImage();
    delete gone; // a snapshot entry without its control is no change
    EXPECT_FALSE(binder.AFIsChanged());
    amount->value = 2;
    EXPECT_TRUE(binder.AFIsChanged());
    // The handler may overrule the comparison.
    binder.OnAFIsChanged = [](TAutoForm *, bool &changed) { changed = false; };
    EXPECT_FALSE(binder.AFIsChanged());
}

TEST_F(AutoFormTest, FieldsByName)
{
    FakeControl *amount = Add("AMOUNT", Variant(0));
    amount->value = 5;
    // The calculated field is reported as "TOTAL", and adding "TOTAL" again, in any case, throws.
    binder.AddAFCalcFields(
        QStringLiteral("total"), QStringLiteral("جمع"), [] { return Variant(99); }, nullptr);
    EXPECT_THROW(binder.AddAFCalcFields(QStringLiteral("TOTAL"), {}, nullptr, nullptr), DictionaryError);
    QStringList seen;
    // The handler sees the upper-case name of each field read.
    binder.OnGetAFField = [&](TAutoForm *, const QString &name, Variant &) { seen << name; };
    EXPECT_EQ(binder.GetAFFields(QStringLiteral("amount")), Variant(5));
    EXPECT_EQ(binder.GetAFFields(QStringLiteral("Total")), Variant(99));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("AMOUNT"), QStringLiteral("TOTAL")}));

    binder.SetAFFields(QStringLiteral("Amount"), Variant(8));
    EXPECT_EQ(amount->value, Variant(8));
    try {
        // The error names the field in upper case.
        binder.SetAFFields(QStringLiteral("total"), Variant(1)); // calculated fields are read-only
        ADD_FAILURE();
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("AFField \"TOTAL\" not Found."));
    }
    try {
        binder.GetAFFields(QStringLiteral("nothing"));
        ADD_FAILURE();
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("AFField \"NOTHING\" not Found."));
    }
    // Names are matched in any case and listed in upper case, with the controls first and the
    // calculated fields after.
    EXPECT_EQ(binder.FieldsName(), (QStringList{QStringLiteral("AMOUNT"), QStringLiteral("TOTAL")}));
    EXPECT_EQ(binder.AFCalcFieldsCount(), 1);
    binder.DeleteAFCalcFields();
    EXPECT_EQ(binder.AFCalcFieldsCount(), 0);
}

TEST_F(AutoFormTest, TypeWords)
{
    const struct {
        Variant value;
        const char *word;
    } cases[] = {
        {Variant(1), "int64"},
        {Variant(qint64(1)), "int64"},
        {Variant(quint64(1)), "int64"},
        {Variant::fromInteger(1, varByte), "int64"},
        {Variant(1.5), "real"},
        {Variant(1.5f), "real"},
        {Variant(Currency{}), "currency"},
        {Variant::fromDateTime(1), "datetime"},
        {Variant("x"), "string"},
        {Variant("x").asType(varOleStr), "string"},
        {Variant(true), "boolean"},
        {Variant(), ""},
        {Variant::null(), ""},
    };
    for (const auto &c : cases) {
        QWidget form;
        // Each case has its own form. A control that is not saved adds no line, and the lines
        // already there are kept ahead of the new "name=word" line.
        TAutoForm binder(&form);
        (new FakeControl(&form, "F", Variant()))->value = c.value;
        new FakeControl(&form, "NotSaved", Variant(), ffShouldClear);
        QStringList lines = {QStringLiteral("kept")};
        binder.GetFieldsNameAndType4Save(lines);
        // Every integer width maps to "int64", both float widths to "real" and both string kinds
        // to "string". An empty or null value gives an empty word.
        EXPECT_EQ(lines, (QStringList{QStringLiteral("kept"), QStringLiteral("F=") + QString::fromLatin1(c.word)}));
    }
}

// A control that declares its type word: the word wins over the value's
// type, an empty word leaves the value's type.
class TypedControl : public FakeControl, public IAFTypeWord {
    Q_OBJECT
    Q_INTERFACES(harkel::IAFComponent harkel::IAFTypeWord)
public:
    TypedControl(QWidget *parent, const char *name, Variant empty, QString word)
        : FakeControl(parent, name, std::move(empty)), typeWord(std::move(word))
    {
    }
    // An empty word means the type is taken from the value.
    QString GetAFTypeWord() const override { return typeWord; }
    QString typeWord;
};

TEST_F(AutoFormTest, DeclaredTypeWordsComeBeforeTheValuesType)
{
    new TypedControl(&form, "Due", Variant(0), QStringLiteral("datetime"));
    new TypedControl(&form, "Plain", Variant(0), QString());
    QStringList lines;
    binder.GetFieldsNameAndType4Save(lines);
    // A declared word wins over the value's type; an empty one falls back to it.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Due=datetime"), QStringLiteral("Plain=int64")}));
}

// The captions and a field's caption and type come from the controls the
// binder binds: an embedded frame's control of the same name, ahead of the
// form's own, is not taken; the captions leave out the unsaved fields and
// those without a caption.
TEST_F(AutoFormTest, CaptionsAndTypesAreThoseOfTheBoundFields)
{
    auto *frame = new QWidget(&form);
    MarkAsEmbeddedFrame(frame);
    // The frame's "Due" is a datetime, but because the frame is embedded it is not bound, and the
    // form's own text field "due" is used instead.
    new TypedControl(frame, "Due", Variant(0), QStringLiteral("datetime"));
    // This is the bound field, so "DUE" reports its caption and the type "string".
    Add("due", Variant(QString()));
    // Not saved: it has no place in the captions, yet it is still found by name.
    Add("Kind", Variant(0), ffShouldClear);
    Add("Note", Variant(QString()))->SetAFCaption(QString());
    // A control without a name is never a field.
    Add("", Variant(0));

    QHash<QString, QString> captions{{QStringLiteral("kept"), QStringLiteral("x")}};
    // The entries already present are kept. Only "due" is added: "Kind" is not saved, "Note" has
    // an empty caption, and the unnamed control is no field.
    binder.GetFieldCaptions(captions);
    EXPECT_EQ(captions, (QHash<QString, QString>{{QStringLiteral("kept"), QStringLiteral("x")},
                                                 {QStringLiteral("due"), QStringLiteral("عنوان due")}}));

    const struct {
        const char *name;
        bool found;
        const char *caption;
        const char *word;
    } cases[] = {
        {"DUE", true, "عنوان due", "string"}, {"kind", true, "عنوان Kind", "int64"}, {"Note", true, "", "string"},
        {"Missing", false, "left", "left"},   {"", false, "left", "left"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString caption = QStringLiteral("left"), word = QStringLiteral("left");
        EXPECT_EQ(binder.GetFieldCaptionAndType(QString::fromLatin1(c.name), caption, word), c.found);
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(word, QString::fromLatin1(c.word));
    }
}

// A control with limits of its own: it takes whole numbers up to 100.
class LimitedControl : public FakeControl, public IAFValueCheck {
    Q_OBJECT
    Q_INTERFACES(harkel::IAFComponent harkel::IAFValueCheck)
public:
    LimitedControl(QWidget *parent, const char *name) : FakeControl(parent, name, Variant(0)) {}
    // It records each value it is asked about and refuses anything above 100.
    void CheckAFValue(const Variant &v) override
    {
        checked << v;
        if (v.toInt() > 100)
            throw Error(QStringLiteral("too large"));
    }
    void SetAFValue(const Variant &v) override
    {
        // Setting a value checks it as well, so a direct set is refused too.
        CheckAFValue(v);
        FakeControl::SetAFValue(v);
    }
    QList<Variant> checked;
};

TEST_F(AutoFormTest, AValueItsControlRefusesLeavesEveryControlAsItWas)
{
    FakeControl *before = Add("Before", Variant(QString()));
    auto *limited = new LimitedControl(&form, "Limited");
    FakeControl *after = Add("After", Variant(QString()));
    before->value = after->value = Variant("old");
    limited->value = 7;

    // The form's own preparation, run between the checks and the first
    // change, is not reached by a refused value.
    QStringList prepared;
    // Each run of the preparation records the calls all three controls have had so far, joined
    // into one string.
    const auto prepare = [&] {
        prepared << before->calls.join(u' ') + limited->calls.join(u' ') + after->calls.join(u' ');
    };
    TVariantDictionary refused = Dict({{"Before", Variant("new")}, {"Limited", Variant("101")}});
    // "101" is refused after "Before" would have been set. Every value is checked before any
    // change, so the preparation never runs and no control is called.
    EXPECT_THROW(binder.Load(refused, prepare), Error);
    EXPECT_TRUE(prepared.isEmpty());
    EXPECT_EQ(before->value, Variant("old"));
    EXPECT_EQ(limited->value, Variant(7));
    EXPECT_EQ(after->value, Variant("old"));
    EXPECT_TRUE(before->calls.isEmpty() && limited->calls.isEmpty() && after->calls.isEmpty());
    // It is asked with the value converted to its type.
    EXPECT_EQ(limited->checked, QList<Variant>{Variant(101)});

    // A null or missing field is no value to check: the control is cleared.
    TVariantDictionary taken = Dict({{"Before", Variant("new")}, {"Limited", Variant::null()}});
    // The preparation runs once, and it records an empty string: no control had been set or
    // cleared when it ran. "Limited" is cleared for its null, and "After", missing from the
    // dictionary, is cleared to empty text.
    binder.Load(taken, prepare);
    EXPECT_EQ(prepared, QStringList{QString()});
    EXPECT_EQ(before->value, Variant("new"));
    EXPECT_EQ(limited->value, Variant(0));
    EXPECT_EQ(after->value, Variant(QString()));
}

TEST_F(AutoFormTest, ReplaceMacro)
{
    // "AB" and "ABC" both exist so the first case can check that a name is matched whole.
    Add("AB", Variant(QString()))->value = Variant("x");
    Add("ABC", Variant(QString()))->value = Variant("y");
    // Date values are put in quotes in the form yyyy/mm/dd, as the "$Day" case shows.
    Add("Day", Variant::fromDateTime(0))->value = Variant::fromDateTime(43910.5);
    Add("Outer", Variant(QString()))->value = Variant("[$ab]");
    Add("Self", Variant(QString()))->value = Variant("($self)");
    Add("Twice", Variant(QString()))->value = Variant("$twice$twice"); // doubles at every round
    FakeControl *broken = Add("Broken", Variant(0));
    broken->failOnGet = true;

    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"$AB $ABC", "x y"}, // a name that begins another is not a prefix of it
        {"a=$ab", "a=x"},    // at the end, any case
        {"cost $ 5 and $", "cost $ 5 and $"},
        {"d=$Day", "d='2020/03/20'"},
        {"$Outer!", "[x]!"}, // expanded in turn
        {"$AB$AB", "xx"},
        {"no macros", "no macros"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(binder.ReplaceMacro(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    // Expansions that never stop changing, an unknown name and a control that cannot be read all
    // throw Error. The message starts with the name, in any case.
    for (const char *failing : {"$Self", "$Twice", "$Missing", "$Broken"}) {
        try {
            binder.ReplaceMacro(QString::fromLatin1(failing));
            ADD_FAILURE() << failing;
        } catch (const Error &e) {
            // Skips the '$' to get the name the message should hold.
            const QString name = QString::fromLatin1(failing + 1);
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral("ReplaceMacro Error On \"") + name + QStringLiteral("\", "), Qt::CaseInsensitive))
                << e.message().toStdString();
        }
    }
}

TEST_F(AutoFormTest, BindingWalksChildrenButNotEmbeddedFrames)
{
    auto *panel = new QWidget(&form);
    // A layout does not stop the walk into the panel's children.
    new QVBoxLayout(panel);
    (new FakeControl(panel, "Inner", Variant(0)))->value = 1; // inside a plain panel: bound
    auto *frame = new QWidget(&form);
    MarkAsEmbeddedFrame(frame);
    // The children of a frame marked as embedded are not bound.
    new FakeControl(frame, "FrameField", Variant(0));
    Add("Outer", Variant(0));
    // Fields are listed in the order the walk meets them.
    EXPECT_EQ(binder.FieldsName(), (QStringList{QStringLiteral("Inner"), QStringLiteral("Outer")}));

    Add("outer", Variant(0)); // one name twice is a programming error
    EXPECT_THROW(binder.FieldsName(), Error);
}

// A control without a name is no field: it is neither loaded, saved, put
// in a filter or a snapshot, listed nor found by name. It is still cleared,
// set for filtering and checked for completeness, which go by its flags and
// caption. Two of them on one form are no duplicates.
TEST_F(AutoFormTest, ControlsWithoutANameAreNoFields)
{
    FakeControl *first = Add("", Variant(0));
    FakeControl *second = Add("", Variant(QString()));
    FakeControl *amount = Add("Amount", Variant(0));
    first->value = 7;
    second->value = Variant(QStringLiteral("x"));

    TVariantDictionary loaded = Dict({{"Amount", Variant(5)}});
    // The unnamed controls are not called during a load, not even cleared.
    binder.Load(loaded);
    EXPECT_TRUE(first->calls.isEmpty());
    EXPECT_TRUE(second->calls.isEmpty());
    EXPECT_EQ(amount->value, Variant(5));

    TVariantDictionary saved;
    binder.Save(saved);
    EXPECT_EQ(saved, Dict({{"Amount", Variant(5)}}));
    TVariantDictionary filter;
    binder.GetFilter(filter);
    EXPECT_EQ(filter, Dict({{"Amount", Variant(5)}}));
    EXPECT_EQ(binder.FieldsName(), QStringList{QStringLiteral("Amount")});
    QStringList types;
    binder.GetFieldsNameAndType4Save(types);
    EXPECT_EQ(types, QStringList{QStringLiteral("Amount=int64")});
    // An empty name is not found for reading or for writing.
    EXPECT_THROW(binder.GetAFFields(QString()), Error);
    EXPECT_THROW(binder.SetAFFields(QString(), Variant(1)), Error);
    // Macros still expand the named fields.
    EXPECT_EQ(binder.ReplaceMacro(QStringLiteral("$Amount")), QStringLiteral("5"));

    binder.AFTakeImage();
    // A change to an unnamed control is no change to the form.
    first->value = 8; // not a field: no change
    EXPECT_FALSE(binder.AFIsChanged());
    amount->value = 6;
    EXPECT_TRUE(binder.AFIsChanged());

    binder.SetAFComponentsAsFilter();
    EXPECT_TRUE(first->calls.contains(QStringLiteral("SetForFilter")));
    binder.ClearAFComponents();
    // Clearing still goes by the flags, so both unnamed controls are cleared.
    EXPECT_EQ(first->value, Variant(0));
    EXPECT_EQ(second->value, Variant(QString()));

    second->SetAFEmptyErrorKind(eeError);
    TAFErrorKind kind = eeNone;
    QString message;
    IAFComponent *control = nullptr;
    // Completeness goes by the error kind and caption, so an empty unnamed control with an error
    // kind fails the check and is reported.
    EXPECT_FALSE(binder.AFIsComplete(kind, message, control));
    EXPECT_EQ(kind, eeError);
    EXPECT_EQ(control, static_cast<IAFComponent *>(second));
}

TEST_F(AutoFormTest, AControlDeletedDuringAnOperationIsSkipped)
{
    FakeControl *first = Add("First", Variant(0));
    std::unique_ptr<FakeControl> second(Add("Second", Variant(0)));
    // Setting "First" deletes "Second" through its unique_ptr, which also takes it out of the
    // form's children before the walk reaches it.
    first->onSet = [&] { second.reset(); };
    TVariantDictionary fields = Dict({{"First", Variant(1)}, {"Second", Variant(2)}});
    binder.Load(fields); // the second control is gone before its turn
    EXPECT_EQ(first->value, Variant(1));

    // Nested operations keep their own lists.
    FakeControl *third = Add("Third", Variant(0));
    // A Save nested inside a Load must not disturb the Load's walk.
    first->onSet = [&] {
        TVariantDictionary inner;
        binder.Save(inner);
    };
    binder.Load(fields);
    // "Third" is absent from the dictionary, so the outer Load clears it twice, as with the empty
    // dictionary; the nested Save did not cut that walk short.
    EXPECT_EQ(third->calls.count(QStringLiteral("AFClear")), 2);
}

} // namespace

#include "AutoFormTest.moc"
