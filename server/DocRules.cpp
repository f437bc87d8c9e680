/*
 * Reads an administrator's JSON rule documents into lists of consistency rules and journal line
 * rules, and applies them to a document's fields. ReadDocument parses the text, insists on one
 * list member, and passes each item to ReadRule or ReadLine. These share one Reader, which keeps
 * only the first fault together with a place such as "Rules[2].Value". JournalRule::build turns
 * the fields into numbered journal rows through RuleSource::of. ConsistencyRules::check tests each
 * rule against the fields and those rows through Compare and Holds, and collects the messages by
 * level in a CheckResult.
 */
#include "DocRules.h"

#include "FieldSpelling.h"
#include "rpc/RpcJson.h"
#include "variant/Money.h"

#include <QtNumeric>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace harkel::server {

namespace {

using rpc::RpcJson;

// The texts of a rule document that does not read.
const QString kConsistencyUnreadable = QStringLiteral("قواعد سازگاری خوانا نیست: %1");
const QString kJournalUnreadable = QStringLiteral("قاعده آرتیکل‌های سند خوانا نیست: %1");
const QString kNotJson = QStringLiteral("متن، JSON معتبر نیست.");
// Formats a fault with its place in front; Reader::fail uses it only when the place is not empty.
const QString kAt = QStringLiteral("«%1»: %2");
const QString kNotObject = QStringLiteral("باید یک شیء JSON باشد.");
const QString kUnknownMember = QStringLiteral("عضو «%1» شناخته نیست.");
const QString kMissingMember = QStringLiteral("عضو «%1» لازم است.");
const QString kNotArray = QStringLiteral("باید فهرست باشد.");
const QString kNotText = QStringLiteral("باید متن باشد.");
const QString kEmptyText = QStringLiteral("نباید خالی باشد.");
const QString kUnknownKind = QStringLiteral(
    "نوع «%1» شناخته نیست؛ Required، Compare یا Balance پذیرفته می‌شود.");
const QString kUnknownLevel = QStringLiteral("سطح «%1» شناخته نیست؛ elInformation، elWarning، elError یا "
                                             "elExplicitError پذیرفته می‌شود.");
const QString kUnknownTempLevel = QStringLiteral("سطح «%1» شناخته نیست؛ elNone، elInformation، elWarning، elError یا "
                                                 "elExplicitError پذیرفته می‌شود.");
const QString kUnknownOp = QStringLiteral(
    "عملگر «%1» شناخته نیست؛ =، <>، <، <=، > یا >= پذیرفته می‌شود.");
const QString kNotForKind = QStringLiteral("عضو «%1» برای نوع «%2» به کار نمی‌رود.");
const QString kCompareNeedsOne = QStringLiteral("مقایسه یکی از OtherField یا Value را لازم دارد، نه هر دو.");
const QString kSourceNeedsOne = QStringLiteral("یکی از Field یا Value را لازم دارد، نه هر دو.");
const QString kBadConstant = QStringLiteral("مقدار ثابت باید متن، عدد یا true/false باشد.");
const QString kConstantText = QStringLiteral("مقدار ثابت این عضو باید متن باشد.");
const QString kConstantAmount = QStringLiteral("مقدار ثابت مبلغ باید عدد صحیح نامنفی باشد.");
const QString kBadSide = QStringLiteral("طرف باید Debit یا Credit باشد.");
const QString kFieldOnly =
    QStringLiteral("این عضو فقط از یک فیلد (Field) خوانده می‌شود.");

// The texts of a journal line that cannot be made.
const QString kLineAt = QStringLiteral("سطر %1 قاعده آرتیکل‌ها: %2");
const QString kAmountNotWhole = QStringLiteral("مبلغ «%1» عدد صحیح نیست.");
const QString kAmountNegative = QStringLiteral("مبلغ «%1» منفی است.");
const QString kSideUnknown = QStringLiteral("طرف «%1» نه Debit است نه Credit.");
const QString kNoAccount = QStringLiteral("حساب آرتیکلی با مبلغ %1 خالی است.");
const QString kRefDateNotDate = QStringLiteral("تاریخ مرجع «%1» تاریخ نیست.");

const QString kDebit = QStringLiteral("Debit");
const QString kCredit = QStringLiteral("Credit");

// Builds the dotted path of a member for fault texts: Member("Rules[2]", "Value") gives
// "Rules[2].Value", and at the top level (empty where) just "Value".
QString Member(const QString &where, const char *name)
{
    return where.isEmpty() ? QLatin1String(name) : where + QLatin1Char('.') + QLatin1String(name);
}

// Reads one rule document; the first fault found is kept with its place.
class Reader {
public:
    // The text of the first fault found; once it is set, later calls to fail leave it as it is.
    QString error;

    bool fail(const QString &where, const QString &what)
    {
        // Only the first fault is kept, so an outer check that fails after an inner one does not
        // hide the more precise place. It returns false so that callers can write "return
        // fail(...)".
        if (error.isEmpty())
            error = where.isEmpty() ? what : kAt.arg(where, what);
        return false;
    }

    // The object has no member beyond the known ones and every required one.
    bool members(const RpcJson &object, const QString &where, std::initializer_list<const char *> known,
                 std::initializer_list<const char *> required)
    {
        // Unknown members are looked for before missing ones, so an object that has both faults
        // reports the unknown member.
        if (!object.is_object())
            return fail(where, kNotObject);
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool isKnown = false;
            for (const char *k : known)
                isKnown = isKnown || it.key() == k;
            if (!isKnown)
                return fail(where, kUnknownMember.arg(rpc::fromStd(it.key())));
        }
        for (const char *r : required)
            if (!object.contains(r))
                return fail(where, kMissingMember.arg(QLatin1String(r)));
        return true;
    }

    // A text member that is not blank.
    std::optional<QString> text(const RpcJson &object, const char *name, const QString &where)
    {
        // at() needs the member to be present; each caller has made sure of that, either through
        // the required list of members or through a contains check.
        const RpcJson &v = object.at(name);
        if (!v.is_string()) {
            fail(Member(where, name), kNotText);
            return std::nullopt;
        }
        const QString t = rpc::fromStd(v.get<std::string>());
        // Only the test for blankness trims; the text returned keeps any spaces around it.
        if (t.trimmed().isEmpty()) {
            fail(Member(where, name), kEmptyText);
            return std::nullopt;
        }
        return t;
    }

    // noneToo lets elNone through, which only TempSaveLevel uses; the fault text then lists elNone
    // among the accepted names.
    std::optional<TErrorLevel> level(const RpcJson &object, const char *name, const QString &where, bool noneToo)
    {
        const std::optional<QString> t = text(object, name, where);
        if (!t)
            return std::nullopt;
        const std::optional<TErrorLevel> l = ErrorLevelFromName(*t);
        if (!l || (*l == TErrorLevel::elNone && !noneToo)) {
            fail(Member(where, name), (noneToo ? kUnknownTempLevel : kUnknownLevel).arg(*t));
            return std::nullopt;
        }
        return l;
    }

    // A constant of a comparison: a text, a number or a Boolean.
    std::optional<Variant> constant(const RpcJson &v, const QString &where)
    {
        // Checked in order: text, Boolean, then integers that fit qint64. An unsigned integer
        // above qint64's maximum falls through to the double branch, so 18446744073709551615
        // becomes a double. Null, arrays and objects are refused.
        if (v.is_string())
            return Variant(rpc::fromStd(v.get<std::string>()));
        if (v.is_boolean())
            return Variant(v.get<bool>());
        if (v.is_number_integer() &&
            !(v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<qint64>::max())))
            return Variant(v.get<qint64>());
        if (v.is_number())
            return Variant(v.get<double>());
        fail(where, kBadConstant);
        return std::nullopt;
    }

    // What a constant Value may be where a source is read; a Field source is accepted for every
    // Want.
    enum class Want { Text, Amount, Side, FieldOnly };

    // A value source {"Field": name} or {"Value": constant}.
    std::optional<RuleSource> source(const RpcJson &object, const char *name, const QString &where, Want want)
    {
        const QString at = Member(where, name);
        const RpcJson &s = object.at(name);
        if (!members(s, at, {"Field", "Value"}, {}))
            return std::nullopt;
        // Exactly one of Field and Value must be present: both present or both absent fails with
        // the same text.
        if (s.contains("Field") == s.contains("Value")) {
            fail(at, kSourceNeedsOne);
            return std::nullopt;
        }
        RuleSource out;
        if (s.contains("Field")) {
            const std::optional<QString> field = text(s, "Field", at);
            if (!field)
                return std::nullopt;
            out.field = *field;
            return out;
        }
        const RpcJson &v = s.at("Value");
        const QString valueAt = Member(at, "Value");
        switch (want) {
        case Want::FieldOnly:
            fail(at, kFieldOnly);
            return std::nullopt;
        case Want::Text:
            if (!v.is_string()) {
                fail(valueAt, kConstantText);
                return std::nullopt;
            }
            out.value = Variant(rpc::fromStd(v.get<std::string>()));
            return out;
        case Want::Amount:
            // The unsigned test runs before get<qint64>, so a value above qint64's range is
            // refused and never converted. 1.5 fails as not an integer, and -3 fails the sign
            // test.
            if (!v.is_number_integer() ||
                (v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<qint64>::max())) ||
                v.get<qint64>() < 0) {
                fail(valueAt, kConstantAmount);
                return std::nullopt;
            }
            out.value = Variant(v.get<qint64>());
            return out;
        case Want::Side: {
            // The side is trimmed and compared through FieldKey, so " debit " is accepted and
            // stored in the canonical spelling "Debit". A non-string gives an empty text, which
            // fails.
            const QString side = v.is_string() ? FieldKey(rpc::fromStd(v.get<std::string>()).trimmed()) : QString();
            if (side != FieldKey(kDebit) && side != FieldKey(kCredit)) {
                fail(valueAt, kBadSide);
                return std::nullopt;
            }
            out.value = Variant(side == FieldKey(kDebit) ? kDebit : kCredit);
            return out;
        }
        }
        // Not reached, because every Want returns inside the switch.
        return std::nullopt;
    }
};

// A value that counts as not given: absent, empty, null or blank text.
bool IsBlank(const Variant &v)
{
    // The type is masked with varTypeMask before the string test, so text made only of spaces
    // counts as not given, just like empty or null.
    return v.isEmptyOrNull() || (IsStringVarType(v.type() & varTypeMask) && v.toString().trimmed().isEmpty());
}

bool IsFloatType(TVarType t)
{
    // varDate counts as floating, so dates are compared as doubles.
    return t == varSingle || t == varDouble || t == varDate;
}

template <typename T>
int Sign(T a, T b)
{
    // Uses only operator<, so two values where neither is less than the other give 0.
    return a < b ? -1 : b < a ? 1 : 0;
}

// How a value compares with another: texts as texts, a Boolean as a
// Boolean, otherwise as numbers (a text read as a number). Nothing when the
// two cannot be compared.
std::optional<int> Compare(const Variant &a, const Variant &b)
{
    // The order of the cases decides how mixed types compare. A Boolean on either side compares as
    // a Boolean. Any floating or date side compares as a double, and NaN gives nothing. Two
    // integers, neither of them varUInt64, compare as qint64. Everything else, for example a text
    // against an integer, goes through currency and falls back to doubles on overflow. Any other
    // VariantError, such as a text that is not a number, gives nothing, and the rule then fails.
    const TVarType ta = a.type() & varTypeMask;
    const TVarType tb = b.type() & varTypeMask;
    try {
        if (IsStringVarType(ta) && IsStringVarType(tb))
            return Sign(a.toString().compare(b.toString()), 0);
        if (ta == varBoolean || tb == varBoolean)
            return Sign(int(a.toBool()), int(b.toBool()));
        if (IsFloatType(ta) || IsFloatType(tb)) {
            const double x = a.toDouble();
            const double y = b.toDouble();
            if (std::isnan(x) || std::isnan(y))
                return std::nullopt;
            return Sign(x, y);
        }
        if (IsIntegerVarType(ta) && IsIntegerVarType(tb) && ta != varUInt64 && tb != varUInt64)
            return Sign(a.toInt64(), b.toInt64());
        try {
            return Sign(a.toCurrency().scaled, b.toCurrency().scaled);
        } catch (const VariantError &e) {
            if (e.kind() != VariantError::Kind::Overflow)
                throw;
            return Sign(a.toDouble(), b.toDouble());
        }
    } catch (const VariantError &) {
        return std::nullopt;
    }
}

// Maps a three-way order (-1, 0, 1) onto the operator: with order -1, Less and LessOrEqual hold
// and Equal does not.
bool Holds(ConsistencyRule::Op op, int order)
{
    switch (op) {
    case ConsistencyRule::Op::Equal:
        return order == 0;
    case ConsistencyRule::Op::NotEqual:
        return order != 0;
    case ConsistencyRule::Op::Less:
        return order < 0;
    case ConsistencyRule::Op::LessOrEqual:
        return order <= 0;
    case ConsistencyRule::Op::Greater:
        return order > 0;
    case ConsistencyRule::Op::GreaterOrEqual:
        return order >= 0;
    }
    return false;
}

// Whether one rule is met. Required fails for an absent or blank field. Compare fails when the two
// values cannot be compared at all. Balance compares the summed debit and credit columns of the
// built rows.
bool Holds(const ConsistencyRule &rule, const TDocFields &fields, const QList<TJournalRow> &journal)
{
    switch (rule.kind) {
    case ConsistencyRule::Kind::Required: {
        const Variant *v = FindField(fields, rule.field);
        return v && !IsBlank(*v);
    }
    case ConsistencyRule::Kind::Compare: {
        const Variant *v = FindField(fields, rule.field);
        const Variant other = rule.other.of(fields);
        // A value not given is for a Required rule to demand.
        if (!v || IsBlank(*v) || IsBlank(other))
            return true;
        const std::optional<int> order = Compare(*v, other);
        return order && Holds(rule.op, *order);
    }
    case ConsistencyRule::Kind::Balance: {
        // Totals past the 64-bit range balance nothing.
        qint64 debit = 0;
        qint64 credit = 0;
        // Debit rows of 100 and 50 against one credit row of 150 balance; the first addition that
        // overflows ends the loop unbalanced.
        for (const TJournalRow &row : journal)
            if (qAddOverflow(debit, row.DebtAmount, &debit) || qAddOverflow(credit, row.CreditAmount, &credit))
                return false;
        return debit == credit;
    }
    }
    return false;
}

// Operators are matched exactly as spelled, with no trimming, so " =" is refused.
const std::pair<const char *, ConsistencyRule::Op> kOps[] = {
    {"=", ConsistencyRule::Op::Equal},   {"<>", ConsistencyRule::Op::NotEqual},
    {"<", ConsistencyRule::Op::Less},    {"<=", ConsistencyRule::Op::LessOrEqual},
    {">", ConsistencyRule::Op::Greater}, {">=", ConsistencyRule::Op::GreaterOrEqual},
};

// Checks run in a fixed order: the members, Kind, the members the kind needs, those it refuses,
// Field, then the operator and other side for Compare, Level, TempSaveLevel and Message. The first
// failure ends the read.
std::optional<ConsistencyRule> ReadRule(Reader &r, const RpcJson &json, const QString &where)
{
    if (!r.members(json, where,
                   {"Kind", "Field", "Operator", "OtherField", "Value", "Level", "TempSaveLevel", "Message"},
                   {"Kind", "Level", "Message"}))
        return std::nullopt;
    const std::optional<QString> kindName = r.text(json, "Kind", where);
    if (!kindName)
        return std::nullopt;
    ConsistencyRule rule;
    QList<const char *> needs;
    QList<const char *> refused;
    // Kind names are compared case-sensitively, so "required" is an unknown kind.
    if (*kindName == u"Required") {
        rule.kind = ConsistencyRule::Kind::Required;
        needs = {"Field"};
        refused = {"Operator", "OtherField", "Value"};
    } else if (*kindName == u"Compare") {
        rule.kind = ConsistencyRule::Kind::Compare;
        needs = {"Field", "Operator"};
    } else if (*kindName == u"Balance") {
        rule.kind = ConsistencyRule::Kind::Balance;
        refused = {"Field", "Operator", "OtherField", "Value"};
    } else {
        r.fail(Member(where, "Kind"), kUnknownKind.arg(*kindName));
        return std::nullopt;
    }
    for (const char *name : needs)
        if (!json.contains(name)) {
            r.fail(where, kMissingMember.arg(QLatin1String(name)));
            return std::nullopt;
        }
    for (const char *name : refused)
        if (json.contains(name)) {
            r.fail(where, kNotForKind.arg(QLatin1String(name), *kindName));
            return std::nullopt;
        }
    // Only Required and Compare reach this step with a Field, because Balance refuses it above.
    if (json.contains("Field")) {
        const std::optional<QString> field = r.text(json, "Field", where);
        if (!field)
            return std::nullopt;
        rule.field = *field;
    }
    if (rule.kind == ConsistencyRule::Kind::Compare) {
        const std::optional<QString> op = r.text(json, "Operator", where);
        if (!op)
            return std::nullopt;
        bool known = false;
        // The loop does not break, but the names in kOps are all different, so at most one entry
        // matches.
        for (const auto &[name, value] : kOps)
            if (*op == QLatin1String(name)) {
                rule.op = value;
                known = true;
            }
        if (!known) {
            r.fail(Member(where, "Operator"), kUnknownOp.arg(*op));
            return std::nullopt;
        }
        // Only Compare can hold these members here, because the other kinds refuse them; it needs
        // exactly one of them.
        if (json.contains("OtherField") == json.contains("Value")) {
            r.fail(where, kCompareNeedsOne);
            return std::nullopt;
        }
        if (json.contains("OtherField")) {
            const std::optional<QString> other = r.text(json, "OtherField", where);
            if (!other)
                return std::nullopt;
            rule.other.field = *other;
        } else {
            const std::optional<Variant> value = r.constant(json.at("Value"), Member(where, "Value"));
            if (!value)
                return std::nullopt;
            rule.other.value = *value;
        }
    }
    const std::optional<TErrorLevel> level = r.level(json, "Level", where, false);
    if (!level)
        return std::nullopt;
    rule.level = *level;
    // Without TempSaveLevel, a temporary save applies the rule at the same level as a normal save.
    rule.tempSaveLevel = *level;
    if (json.contains("TempSaveLevel")) {
        const std::optional<TErrorLevel> temp = r.level(json, "TempSaveLevel", where, true);
        if (!temp)
            return std::nullopt;
        rule.tempSaveLevel = *temp;
    }
    const std::optional<QString> message = r.text(json, "Message", where);
    if (!message)
        return std::nullopt;
    rule.message = *message;
    return rule;
}

// AccountNo, Amount and Side are required; the optional members are text sources, and RefDate may
// only name a field.
std::optional<JournalLineRule> ReadLine(Reader &r, const RpcJson &json, const QString &where)
{
    if (!r.members(
            json, where,
            {"AccountNo", "Amount", "Side", "Description", "SubjectNo", "UnitNo", "MoneyKindNo", "RefID", "RefDate"},
            {"AccountNo", "Amount", "Side"}))
        return std::nullopt;
    JournalLineRule line;
    // Reads a required source into its member and reports whether it read; on failure the member
    // keeps its default.
    const auto need = [&](const char *name, Reader::Want want, RuleSource &into) {
        const std::optional<RuleSource> s = r.source(json, name, where, want);
        if (s)
            into = *s;
        return s.has_value();
    };
    // An absent optional member stays nullopt and counts as success; a present one must be a field
    // or a text constant.
    const auto optional = [&](const char *name, std::optional<RuleSource> &into) {
        if (!json.contains(name))
            return true;
        into = r.source(json, name, where, Reader::Want::Text);
        return into.has_value();
    };
    // Short-circuit order: the first member that fails to read is the one reported, and the later
    // ones are not read.
    if (!need("AccountNo", Reader::Want::Text, line.accountNo) || !need("Amount", Reader::Want::Amount, line.amount) ||
        !need("Side", Reader::Want::Side, line.side) || !optional("Description", line.description) ||
        !optional("SubjectNo", line.subjectNo) || !optional("UnitNo", line.unitNo) ||
        !optional("MoneyKindNo", line.moneyKindNo) || !optional("RefID", line.refID))
        return std::nullopt;
    if (json.contains("RefDate")) {
        const std::optional<RuleSource> s = r.source(json, "RefDate", where, Reader::Want::FieldOnly);
        if (!s)
            return std::nullopt;
        // FieldOnly refuses constants, so a source read here always names a field.
        line.refDateField = s->field;
    }
    return line;
}

// The list member of a rule document's object, each item read by one reader.
template <typename T, typename ReadItem>
std::optional<std::vector<T>> ReadDocument(const QString &text, const char *listName, ReadItem readItem,
                                           QString &reason)
{
    // A blank text is an empty list and not an error. Otherwise the top object must hold exactly
    // the one list member.
    std::vector<T> items;
    if (text.trimmed().isEmpty())
        return items;
    RpcJson json;
    if (!rpc::parseJson(text.toUtf8(), json)) {
        reason = kNotJson;
        return std::nullopt;
    }
    Reader r;
    if (!r.members(json, QString(), {listName}, {listName})) {
        reason = r.error;
        return std::nullopt;
    }
    const RpcJson &list = json.at(listName);
    if (!list.is_array()) {
        r.fail(QLatin1String(listName), kNotArray);
        reason = r.error;
        return std::nullopt;
    }
    // Items are named from 1 in fault texts ("Rules[1]"), and the first item that does not read
    // ends the whole document.
    for (size_t i = 0; i < list.size(); ++i) {
        const QString where = QStringLiteral("%1[%2]").arg(QLatin1String(listName), QString::number(i + 1));
        std::optional<T> item = readItem(r, list.at(i), where);
        if (!item) {
            reason = r.error;
            return std::nullopt;
        }
        items.push_back(std::move(*item));
    }
    return items;
}

// A whole amount of a value; nothing with the reason set. A whole figure
// too large either way for the client's currency is refused as too large,
// named as it was sent: also where no 64-bit integer holds it.
std::optional<qint64> Amount(const Variant &v, QString &reason)
{
    const std::optional<WholeNumber> whole = ReadWholeNumber(v);
    // An amount below zero is refused for its sign first, however large.
    if (whole && whole->negative()) {
        reason = kAmountNegative.arg(v.toString());
        return std::nullopt;
    }
    if (!whole) {
        reason = kAmountNotWhole.arg(v.toString());
        return std::nullopt;
    }
    // The client holds amounts as currency: one it cannot hold is never
    // stored, so no report turns it into another figure.
    if (!whole->fitsMoney()) {
        reason = MoneyTooLargeText(v);
        return std::nullopt;
    }
    return whole->value;
}

// An absent optional member gives the empty text; a present one gives its value's text, trimmed.
QString TextOf(const std::optional<RuleSource> &source, const TDocFields &fields)
{
    return source ? source->of(fields).toString().trimmed() : QString();
}

} // namespace

// A constant is returned as it stands. A field missing from the document gives an empty Variant,
// which IsBlank treats as not given.
Variant RuleSource::of(const TDocFields &fields) const
{
    if (!isField())
        return value;
    const Variant *v = FindField(fields, field);
    return v ? *v : Variant();
}

// elNone adds nothing. Otherwise the message goes to its list and the overall level rises to the
// highest seen: a warning then an error leave level at elError, so refuses() is true.
void CheckResult::add(TErrorLevel at, const QString &message)
{
    switch (at) {
    case TErrorLevel::elNone:
        return;
    case TErrorLevel::elInformation:
        infos << message;
        break;
    case TErrorLevel::elWarning:
        warnings << message;
        break;
    case TErrorLevel::elError:
    case TErrorLevel::elExplicitError:
        errors << message;
        break;
    }
    level = std::max(level, at);
}

// The Reader's reason, which already carries its place, is wrapped in the consistency document's
// own fault text.
std::optional<ConsistencyRules> ConsistencyRules::read(const QString &text, QString &error)
{
    QString reason;
    std::optional<std::vector<ConsistencyRule>> rules = ReadDocument<ConsistencyRule>(text, "Rules", ReadRule, reason);
    if (!rules) {
        error = kConsistencyUnreadable.arg(reason);
        return std::nullopt;
    }
    ConsistencyRules out;
    out.m_rules = std::move(*rules);
    return out;
}

// Names come in rule order, field first and then the other field. Duplicates are kept, and Balance
// rules and constants add nothing.
QStringList ConsistencyRules::fieldNames() const
{
    QStringList names;
    for (const ConsistencyRule &rule : m_rules)
        for (const QString &name : {rule.field, rule.other.field})
            if (!name.isEmpty())
                names << name;
    return names;
}

// Every rule is tested and every failing one adds its message, so one check can report several
// errors. A rule whose level for this kind of save is elNone is skipped without being tested.
CheckResult ConsistencyRules::check(const TDocFields &fields, const QList<TJournalRow> &journal, bool tempSave) const
{
    CheckResult result;
    for (const ConsistencyRule &rule : m_rules) {
        const TErrorLevel at = tempSave ? rule.tempSaveLevel : rule.level;
        if (at != TErrorLevel::elNone && !Holds(rule, fields, journal))
            result.add(at, rule.message);
    }
    return result;
}

// Same as ConsistencyRules::read, with the journal document's own fault text and "Lines" as the
// list member.
std::optional<JournalRule> JournalRule::read(const QString &text, QString &error)
{
    QString reason;
    std::optional<std::vector<JournalLineRule>> lines = ReadDocument<JournalLineRule>(text, "Lines", ReadLine, reason);
    if (!lines) {
        error = kJournalUnreadable.arg(reason);
        return std::nullopt;
    }
    JournalRule out;
    out.m_lines = std::move(*lines);
    return out;
}

// Per line, in order: account, amount, side, then the optional members and the reference date;
// duplicates are kept.
QStringList JournalRule::fieldNames() const
{
    QStringList names;
    for (const JournalLineRule &line : m_lines) {
        for (const RuleSource &s : {line.accountNo, line.amount, line.side})
            if (s.isField())
                names << s.field;
        for (const std::optional<RuleSource> &s :
             {line.description, line.subjectNo, line.unitNo, line.moneyKindNo, line.refID})
            if (s && s->isField())
                names << s->field;
        if (line.refDateField)
            names << *line.refDateField;
    }
    return names;
}

// Both names go through FieldKey, so "Amount" and "amount" match.
bool JournalRule::takesAmountFrom(const QString &name) const
{
    const QString key = FieldKey(name);
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const JournalLineRule &line) {
        return line.amount.isField() && FieldKey(line.amount.field) == key;
    });
}

std::optional<QList<TJournalRow>> JournalRule::build(const TDocFields &fields, QString &error) const
{
    QList<TJournalRow> rows;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const JournalLineRule &line = m_lines[i];
        const auto fail = [&](const QString &reason) {
            error = kLineAt.arg(QString::number(i + 1), reason);
            return std::nullopt;
        };
        const Variant amountValue = line.amount.of(fields);
        // A blank or absent amount leaves the line out before any other member is looked at, so
        // its side or account is never checked.
        if (IsBlank(amountValue))
            continue;
        QString reason;
        const std::optional<qint64> amount = Amount(amountValue, reason);
        if (!amount)
            return fail(reason);
        if (*amount == 0)
            continue;
        // A side taken from a field may hold any text, so it is checked again here against the two
        // canonical spellings, with case ignored.
        const QString side = FieldKey(line.side.of(fields).toString().trimmed());
        if (side != FieldKey(kDebit) && side != FieldKey(kCredit))
            return fail(kSideUnknown.arg(line.side.of(fields).toString()));
        TJournalRow row;
        row.AccountNo = line.accountNo.of(fields).toString().trimmed();
        if (row.AccountNo.isEmpty())
            return fail(kNoAccount.arg(QString::number(*amount)));
        (side == FieldKey(kDebit) ? row.DebtAmount : row.CreditAmount) = *amount;
        // The description is kept untrimmed, unlike the other text members, which go through
        // TextOf.
        row.Description = line.description ? line.description->of(fields).toString() : QString();
        row.SubjectNo = TextOf(line.subjectNo, fields);
        row.UnitNo = TextOf(line.unitNo, fields);
        row.MoneyKindNo = TextOf(line.moneyKindNo, fields);
        row.RefID = TextOf(line.refID, fields);
        if (line.refDateField) {
            const Variant *date = FindField(fields, *line.refDateField);
            // An absent or blank date leaves RefDate as the row's default; a value that does not
            // convert fails the build with the value's text.
            if (date && !IsBlank(*date)) {
                try {
                    row.RefDate = date->toDateTime();
                } catch (const VariantError &) {
                    return fail(kRefDateNotDate.arg(date->toString()));
                }
            }
        }
        row.ID = rows.size() + 1;
        rows << row;
    }
    return rows;
}

} // namespace harkel::server
