/*
 * Reads the schema's rule texts into trees of TSchemaRule and checks JSON values against them. The
 * singleton TSchema is built once: the definitions array is parsed into rules kept by name, then
 * one rule per RecordRule is parsed, each but DocData's a bare inherit of a definition. Validate
 * walks a value and a rule together through ValidateAt, following inherit chains through the named
 * definitions with Resolve and keeping a path of member names and indexes that becomes text only
 * when a breach is listed. Texts that do not read give rules marked malformed rather than
 * exceptions, and the validator reports those as RuleMalformated.
 */
#include "records/SerializeSchema.h"

#include <QStringList>

namespace harkel {
namespace {

using json = TJson;
using ordered_json = nlohmann::ordered_json;

// The 24 definitions, in the schema's relaxed notation: member names and
// word values are not quoted.
const char16_t kDefinitions[] =
    u"["
    u"{type: map, name: TDocActionLog, mapping: {IP: {type: str},Name: {type: str},Date: {type: str}}},"
    u"{type: map, name: TClientSettings, mapping: {EmailEncryptionOfConnection: {type: str},"
    u"EmailFromAddr: {type: str},EmailFromName: {type: str},EmailHost: {type: str},EmailPassword: {type: str},"
    u"EmailPort: {type: int},EmailTimeOut: {type: int},EmailUserName: {type: str},MaxDocAttachSize: {type: int},"
    u"OrganizationTitle: {type: str},EmailSignature: {type: str}}},"
    u"{type: seq, name: TDocFields, sequence: {type: map, mapping: {FieldName: {type: str},"
    u"FieldType: {type: str},FieldValue: {type: str}}}},"
    u"{type: seq, name: TDocList, sequence: {type: map, mapping: {SerialID: {type: int, range: {min: 1}},"
    u"SaveDate: {type: str},Description: {type: str},DocNo: {type: str},DocDate: {type: str},"
    u"State: {type: int, range: {min: 0, max: 2}}}}},"
    u"{type: seq, name: TJournal, sequence: {type: map, mapping: {AccountNo: {type: str},"
    u"CreditAmount: {type: int},DebtAmount: {type: int},Description: {type: str},"
    u"ID: {type: int, range: {min: 1}},MoneyKindNo: {type: str},RefID: {type: str},RefDate: {type: str},"
    u"SubjectNo: {type: str},UnitNo: {type: str}}}},"
    u"{type: map, name: TCodingItem, mapping: {Num: {type: str},Title: {type: str},Description: {type: str},"
    u"Active: {type: bool},SelfActive: {type: bool},SelfReadonly: {type: int},Version: {type: str}}},"
    u"{type: seq, name: TCodingList, sequence: {inherit: TCodingItem}},"
    u"{type: map, name: TAccessLevelElement, mapping: {Kind: {type: str},Name: {type: str},Title: {type: str}}},"
    u"{type: seq, name: TAccessLevelElementAry, sequence: {inherit: TAccessLevelElement}},"
    u"{type: map, name: TRole_User, mapping: {IsRole: {type: bool},Title_Name: {type: str},"
    u"Description_FullName: {type: str},ID: {type: str},Parent: {type: str},Readonly_Active: {type: bool}}},"
    u"{type: seq, name: TRole_UserList, sequence: {inherit: TRole_User}},"
    u"{type: map, name: TAuthorizedCode, mapping: {CodeTypeID: {type: int},Authorized: {type: int},"
    u"Mask: {type: str}}},"
    u"{type: seq, name: TAuthorizedCodeAry, sequence: {inherit: TAuthorizedCode}},"
    u"{type: map, name: TPermission, mapping: {Kind: {type: str},ItemName: {type: str},ActionName: {type: str},"
    u"EffectiveOwner: {type: str},EffectiveOwnerTitle: {type: str},"
    u"Permission: {type: int, range: {min: 0, max: 2}},Version: {type: str}}},"
    u"{type: seq, name: TPermissionAry, sequence: {inherit: TPermission}},"
    u"{type: map, name: TDashboardParam, mapping: {RepCode: {type: str},Name: {type: str},Caption: {type: str},"
    u"Value: {type: int},Date: {type: str}}},"
    u"{type: seq, name: TDashboard, sequence: {inherit: TDashboardParam}},"
    u"{type: seq, name: TStrings, sequence: {type: str}},"
    u"{type: seq, name: TStringsAry, sequence: {inherit: TStrings}},"
    u"{type: map, name: TNTTRow, mapping: {NTTID: {type: int},Caption: {type: str},RowVersion: {type: str},"
    u"CreateDate: {type: str},ModifyDate: {type: str}}},"
    u"{type: map, name: TNTTParam, mapping: {Name: {type: str},Value: {type: str},Kind: {type: str}}},"
    u"{type: seq, name: TNTTParams, sequence: {inherit: TNTTParam}},"
    u"{type: map, name: TCodeFieldsDef, mapping: {DocType: {type: str},FieldName: {type: str},"
    u"FieldCodeTypeID: {type: int},Mask: {type: str},Authorized: {type: bool},OnlyLevel: {type: str},"
    u"TitleMask: {type: str},OnlyActive: {type: bool},KeyFieldName: {type: str},KeyCodeTypeID: {type: int},"
    u"RelationID: {type: str},Caption: {type: str},LoopFrom: {type: int},LoopTo: {type: int},"
    u"AmountCondition: {type: str},Version: {type: int}}},"
    u"{type: seq, name: TCodeFieldsDefAry, sequence: {inherit: TCodeFieldsDef}}"
    u"]";

// The document record's rule is written inline rather than as a named definition; its inherits
// resolve against the definitions map.
const char16_t kDocumentRule[] =
    u"{type: map, mapping: {RequestLog: {inherit: TDocActionLog},AcceptLog: {inherit: TDocActionLog},"
    u"RevokeLog: {inherit: TDocActionLog},EditLog: {inherit: TDocActionLog},DocFields: {inherit: TDocFields},"
    u"Journal: {inherit: TJournal},Description: {type: str},DocDate: {type: str},DocNo: {type: str},"
    u"SerialID: {type: int, range: {min: 1}},SaveDate: {type: str},State: {type: int, range: {min: 0, max: 2}}}}";

// A rule chain longer than this is taken as a loop of inherits.
constexpr int kMaxInheritDepth = 16;

// The relaxed notation as strict JSON: every bare word is quoted.
std::string QuoteBareWords(const QString &relaxed)
{
    // Words are found byte by byte in the UTF-8 text: a letter or underscore starts one, and
    // letters, digits and underscores continue it. So {type: int, range: {min: 1}} becomes
    // {"type": "int", "range": {"min": 1}}, while digits and punctuation pass through unchanged
    // and numbers stay JSON numbers.
    const std::string in = relaxed.toStdString();
    std::string out;
    out.reserve(in.size() * 2);
    for (std::size_t i = 0; i < in.size();) {
        const char c = in[i];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t j = i;
            while (j < in.size() && (std::isalnum(static_cast<unsigned char>(in[j])) || in[j] == '_'))
                ++j;
            out += '"';
            out.append(in, i, j - i);
            out += '"';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// A rule carrying only the malformed mark, its type left at None; Resolve gives nullptr for it, so
// ValidateAt reports RuleMalformated wherever it is used.
std::shared_ptr<TSchemaRule> Malformed()
{
    auto rule = std::make_shared<TSchemaRule>();
    rule->malformed = true;
    return rule;
}

// Schema texts are read keeping the order in which members are written, so
// "not found" lines follow the schema's order.
std::shared_ptr<const TSchemaRule> RuleFromJson(const ordered_json &j)
{
    // Every member of the rule object must be a known key with a value of the right JSON kind;
    // anything else, including a name or inherit that is not a string or a mapping that is not an
    // object, makes the whole rule malformed.
    if (!j.is_object())
        return Malformed();
    auto rule = std::make_shared<TSchemaRule>();
    for (const auto &[key, value] : j.items()) {
        if (key == "type") {
            static const std::map<std::string, TSchemaRule::Type> kTypes = {{"map", TSchemaRule::Type::Map},
                                                                            {"seq", TSchemaRule::Type::Seq},
                                                                            {"str", TSchemaRule::Type::Str},
                                                                            {"int", TSchemaRule::Type::Int},
                                                                            {"bool", TSchemaRule::Type::Bool}};
            // The type must be one of the five words; a non-string or an unknown word makes the
            // rule malformed.
            const auto it = value.is_string() ? kTypes.find(value.get<std::string>()) : kTypes.end();
            if (it == kTypes.end())
                return Malformed();
            rule->type = it->second;
        } else if (key == "name" && value.is_string()) {
            rule->name = value.get<std::string>();
        } else if (key == "inherit" && value.is_string()) {
            rule->inherit = value.get<std::string>();
        } else if (key == "mapping" && value.is_object()) {
            rule->hasMapping = true;
            // Member rules are parsed recursively and kept in written order. A malformed member
            // does not mark this rule; it is reported only when a value reaches that member.
            for (const auto &[member, memberRule] : value.items())
                rule->mapping.emplace_back(member, RuleFromJson(memberRule));
        } else if (key == "sequence") {
            // The sequence value is parsed whatever its kind; a non-object gives a malformed
            // element rule, reported for each element of an array.
            rule->sequence = RuleFromJson(value);
        } else if (key == "range" && value.is_object()) {
            // Only integer min and max are accepted, and a bound left out stays unset so that side
            // goes unchecked: {min: 0, max: 2} accepts 0, 1 and 2.
            for (const auto &[bound, v] : value.items()) {
                if (!v.is_number_integer() || (bound != "min" && bound != "max"))
                    return Malformed();
                (bound == "min" ? rule->min : rule->max) = v.get<long long>();
            }
        } else {
            return Malformed();
        }
    }
    return rule;
}

} // namespace

QString ValidationErrorName(TValidationErrorKind kind)
{
    // Indexed by the enum's position, so this array must keep TValidationErrorKind's order and its
    // count of nine.
    static const char *const kNames[] = {"RuleMalformated", "FieldIsRequired",   "InvalidDataType",
                                         "FieldNotFound",   "UnexpectedField",   "DuplicateEntry",
                                         "ValueNotInEnum",  "InvalidLengthRule", "InvalidRange"};
    return QString::fromLatin1(kNames[int(kind)]);
}

void TValidationCollector::Report(TValidationErrorKind kind, const QString &path)
{
    if (!Lists()) {
        Count();
        return;
    }
    // The separator goes before every line but the first, so the text never starts with one.
    if (m_count++ > 0)
        m_text += QStringLiteral("\n\r");
    m_text += ValidationErrorName(kind) + QStringLiteral(" -> ") + path;
}

QString TValidationCollector::Text() const
{
    // With 13 breaches, ten lines are listed and the added last line carries 13 - 10 = 3.
    if (m_count <= kListed)
        return m_text;
    return m_text + QStringLiteral("\n\r… و %1 مورد دیگر").arg(m_count - kListed);
}

const QString &TSchema::DefinitionsText()
{
    static const QString text = QString::fromUtf16(kDefinitions);
    return text;
}

const QString &TSchema::DocumentRuleText()
{
    static const QString text = QString::fromUtf16(kDocumentRule);
    return text;
}

std::shared_ptr<const TSchemaRule> TSchema::ParseRule(const QString &text)
{
    // The third argument turns a parse failure into a discarded value instead of an exception, and
    // that becomes a malformed rule.
    const ordered_json parsed = ordered_json::parse(QuoteBareWords(text), nullptr, false);
    if (parsed.is_discarded())
        return Malformed();
    return RuleFromJson(parsed);
}

TSchema::TSchema()
{
    // Each definition is stored under its name; a later definition with the same name replaces the
    // earlier one.
    const ordered_json parsed = ordered_json::parse(QuoteBareWords(DefinitionsText()), nullptr, false);
    for (const ordered_json &definition : parsed) {
        const auto rule = RuleFromJson(definition);
        m_definitions[rule->name] = rule;
    }
    // Relies on the RecordRule enumerators running from 0 with CodeFieldsDefAry last: an
    // enumerator added after it gets no rule, and Rule() would then throw std::out_of_range from
    // map::at.
    for (int i = 0; i <= int(RecordRule::CodeFieldsDefAry); ++i)
        m_recordRules[RecordRule(i)] = ParseRule(RuleText(RecordRule(i)));
}

const TSchema &TSchema::Instance()
{
    static const TSchema schema;
    return schema;
}

QString TSchema::RuleText(RecordRule which)
{
    switch (which) {
    case RecordRule::DocData:
        return DocumentRuleText();
    case RecordRule::DocFields:
        return QStringLiteral("{inherit: TDocFields}");
    case RecordRule::DocList:
        return QStringLiteral("{inherit: TDocList}");
    case RecordRule::CodingList:
        return QStringLiteral("{inherit: TCodingList}");
    case RecordRule::CodingItem:
        return QStringLiteral("{inherit: TCodingItem}");
    case RecordRule::ClientSettings:
        return QStringLiteral("{inherit: TClientSettings}");
    case RecordRule::AccessLevelElementAry:
        return QStringLiteral("{inherit: TAccessLevelElementAry}");
    case RecordRule::PermissionAry:
        return QStringLiteral("{inherit: TPermissionAry}");
    case RecordRule::AuthorizedCodeAry:
        return QStringLiteral("{inherit: TAuthorizedCodeAry}");
    case RecordRule::Role_UserList:
        return QStringLiteral("{inherit: TRole_UserList}");
    case RecordRule::StringsArray:
        return QStringLiteral("{inherit: TStringsAry}");
    case RecordRule::Dashboard:
        return QStringLiteral("{inherit: TDashboard}");
    case RecordRule::NTTRow:
        return QStringLiteral("{inherit: TNTTRow}");
    case RecordRule::NTTParams:
        return QStringLiteral("{inherit: TNTTParams}");
    case RecordRule::CodeFieldsDefAry:
        return QStringLiteral("{inherit: TCodeFieldsDefAry}");
    }
    // A value outside the switch gets an empty text, which does not parse and so yields a
    // malformed rule.
    return {};
}

const TSchemaRule &TSchema::Rule(RecordRule which) const
{
    return *m_recordRules.at(which);
}

const TSchemaRule *TSchema::Definition(const std::string &name) const
{
    const auto it = m_definitions.find(name);
    return it == m_definitions.end() ? nullptr : it->second.get();
}

const TSchemaRule *TSchema::Resolve(const TSchemaRule &rule) const
{
    // Hops are counted so that a cycle, such as A inheriting B inheriting A, gives nullptr after
    // kMaxInheritDepth steps instead of looping. {inherit: TCodingList} resolves in one hop to the
    // TCodingList definition, a Seq. A rule with both inherit and type resolves to the inherited
    // definition, and its own type is ignored.
    const TSchemaRule *r = &rule;
    for (int depth = 0; !r->malformed && !r->inherit.empty(); ++depth) {
        if (depth == kMaxInheritDepth)
            return nullptr;
        r = Definition(r->inherit);
        if (!r)
            return nullptr;
    }
    // A chain ending on a malformed rule or on one with no type cannot be validated against.
    return r->malformed || r->type == TSchemaRule::Type::None ? nullptr : r;
}

bool TSchema::Validate(const json &value, const TSchemaRule &rule, TValidationCollector &collector) const
{
    // The result compares the counts before and after, so it reflects only the breaches this call
    // adds.
    const int before = collector.Breaches();
    Path path;
    ValidateAt(value, rule, path, collector);
    return collector.Breaches() == before;
}

QString TSchema::PathText(const Path &path)
{
    QString text;
    // Members add ".Name" and elements "[i]", so a field of the third document field reads
    // ".DocFields[2].FieldName"; a breach on the root value has an empty path.
    for (const PathStep &step : path) {
        if (step.member)
            text += QLatin1Char('.') + QString::fromStdString(*step.member);
        else
            text += QStringLiteral("[%1]").arg(step.index);
    }
    return text;
}

void TSchema::ValidateAt(const json &value, const TSchemaRule &rule, Path &path, TValidationCollector &collector) const
{
    // The path text is built only when the collector will list the breach; past the listed ones
    // only the count grows.
    const auto report = [&](TValidationErrorKind kind) {
        if (collector.Lists())
            collector.Report(kind, PathText(path));
        else
            collector.Count();
    };
    const TSchemaRule *resolved = Resolve(rule);
    if (!resolved) {
        report(TValidationErrorKind::RuleMalformated);
        return;
    }
    // The range is the rule's own, else the first one met along the inherit chain.
    std::optional<long long> min = rule.min, max = rule.max;
    // Only the rule itself and the definition at the end of its chain are consulted, and their
    // bounds are taken as a pair: a rule with only its own min does not pick up the definition's
    // max.
    if (!min && !max) {
        min = resolved->min;
        max = resolved->max;
    }
    switch (resolved->type) {
    case TSchemaRule::Type::Str:
        if (!value.is_string())
            report(TValidationErrorKind::InvalidDataType);
        return;
    case TSchemaRule::Type::Bool:
        if (!value.is_boolean())
            report(TValidationErrorKind::InvalidDataType);
        return;
    case TSchemaRule::Type::Int: {
        // A JSON float such as 1.0 is not an integer; it is reported as a wrong type and never
        // range-checked.
        if (!value.is_number_integer()) {
            report(TValidationErrorKind::InvalidDataType);
            return;
        }
        // Compare in a way that holds both 64-bit ranges.
        const bool isUnsigned = value.is_number_unsigned();
        const unsigned long long u = isUnsigned ? value.get<unsigned long long>() : 0;
        const long long s = isUnsigned ? 0 : value.get<long long>();
        const auto below = [&](long long bound) {
            return isUnsigned ? (bound >= 0 && u < static_cast<unsigned long long>(bound)) : s < bound;
        };
        const auto above = [&](long long bound) {
            return isUnsigned ? (bound < 0 || u > static_cast<unsigned long long>(bound)) : s > bound;
        };
        if ((min && below(*min)) || (max && above(*max)))
            report(TValidationErrorKind::InvalidRange);
        return;
    }
    case TSchemaRule::Type::Map: {
        // A non-object where a map is expected is reported as RuleMalformated, not
        // InvalidDataType.
        if (!value.is_object()) {
            report(TValidationErrorKind::RuleMalformated);
            return;
        }
        const auto declared = [&](const std::string &name) -> const TSchemaRule * {
            for (const auto &[member, memberRule] : resolved->mapping) {
                if (member == name)
                    return memberRule.get();
            }
            return nullptr;
        };
        // Present members are checked in the value's order. Each either recurses with its declared
        // rule, found by a linear scan of the mapping, or is an UnexpectedField. The path step
        // points at the key inside the value, which outlives the recursion.
        for (auto it = value.begin(); it != value.end(); ++it) {
            path.push_back({&it.key(), 0});
            if (const TSchemaRule *memberRule = declared(it.key()))
                ValidateAt(it.value(), *memberRule, path, collector);
            else
                report(TValidationErrorKind::UnexpectedField);
            path.pop_back();
        }
        // Declared members the value lacks are then reported in the schema's order, so every
        // declared member counts as required.
        for (const auto &[member, memberRule] : resolved->mapping) {
            if (value.find(member) == value.end()) {
                path.push_back({&member, 0});
                report(TValidationErrorKind::FieldNotFound);
                path.pop_back();
            }
        }
        return;
    }
    case TSchemaRule::Type::Seq: {
        if (!value.is_array()) {
            report(TValidationErrorKind::RuleMalformated);
            return;
        }
        // A seq rule with no element rule accepts only an empty array.
        if (!resolved->sequence) {
            if (!value.empty())
                report(TValidationErrorKind::RuleMalformated);
            return;
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Each element is checked with its index on the path, so breaches in several elements
            // are all reported.
            path.push_back({nullptr, i});
            ValidateAt(value[i], *resolved->sequence, path, collector);
            path.pop_back();
        }
        return;
    }
    case TSchemaRule::Type::None:
        break;
    }
    report(TValidationErrorKind::RuleMalformated);
}

} // namespace harkel
