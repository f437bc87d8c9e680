#pragma once

// The record schema: the JSON form of every record that crosses the wire, and
// the validator that every reply passes before a field is read.

#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harkel {

// The JSON value of records and replies. Members keep the order in which they
// were written or received, so written texts and error lines follow it.
using TJson = nlohmann::ordered_json;

// The kinds of breach, in the order whose position the validator reports.
enum class TValidationErrorKind {
    RuleMalformated,
    FieldIsRequired,
    InvalidDataType,
    FieldNotFound,
    UnexpectedField,
    DuplicateEntry,
    ValueNotInEnum,
    InvalidLengthRule,
    InvalidRange,
};
QString ValidationErrorName(TValidationErrorKind kind);

// Collects the breaches of one validation: one line "Kind -> path" each,
// lines after the first preceded by "\n\r". The first few are listed; of
// the rest, a last line tells how many there were. Each call has its own
// collector.
class TValidationCollector {
public:
    static constexpr int kListed = 10;

    void Report(TValidationErrorKind kind, const QString &path);
    // A breach beyond those listed: counted only.
    void Count() { ++m_count; }
    // Whether the next breach is listed, so its path is worth writing.
    bool Lists() const { return m_count < kListed; }
    bool IsEmpty() const { return m_count == 0; }
    int Breaches() const { return m_count; }
    QString Text() const;

private:
    QString m_text;
    int m_count = 0;
};

// One rule of the schema.
struct TSchemaRule {
    enum class Type { None, Map, Seq, Str, Int, Bool };
    Type type = Type::None;
    std::string name;
    std::string inherit;
    bool hasMapping = false;
    std::vector<std::pair<std::string, std::shared_ptr<const TSchemaRule>>> mapping;
    std::shared_ptr<const TSchemaRule> sequence;
    std::optional<long long> min;
    std::optional<long long> max;
    bool malformed = false; // the rule's text could not be read
};

// The schema's named definitions, read once from the schema text.
class TSchema {
public:
    static const TSchema &Instance();

    // The definitions text as the schema holds it (relaxed notation).
    static const QString &DefinitionsText();
    // The inline rule of the document record.
    static const QString &DocumentRuleText();

    // Reads a rule written in the schema's relaxed notation; a text that does
    // not read gives a rule marked malformed.
    static std::shared_ptr<const TSchemaRule> ParseRule(const QString &text);

    const TSchemaRule *Definition(const std::string &name) const;

    // Validates a value against a rule, reporting every breach; true when
    // nothing was reported.
    bool Validate(const TJson &value, const TSchemaRule &rule, TValidationCollector &collector) const;

    // The rules the serializer validates records with.
    enum class RecordRule {
        DocFields,
        DocData,
        DocList,
        CodingList,
        CodingItem,
        ClientSettings,
        AccessLevelElementAry,
        PermissionAry,
        AuthorizedCodeAry,
        Role_UserList,
        StringsArray,
        Dashboard,
        NTTRow,
        NTTParams,
        CodeFieldsDefAry,
    };
    const TSchemaRule &Rule(RecordRule which) const;
    static QString RuleText(RecordRule which);

private:
    TSchema();
    // The path to a value as member names and element indexes; it is turned
    // into text only for a breach.
    struct PathStep {
        const std::string *member; // nullptr for an element
        std::size_t index;
    };
    using Path = std::vector<PathStep>;
    static QString PathText(const Path &path);

    void ValidateAt(const TJson &value, const TSchemaRule &rule, Path &path, TValidationCollector &collector) const;
    // The rule with its inherit chain followed; nullptr when it cannot be.
    const TSchemaRule *Resolve(const TSchemaRule &rule) const;

    std::map<std::string, std::shared_ptr<const TSchemaRule>> m_definitions;
    std::map<RecordRule, std::shared_ptr<const TSchemaRule>> m_recordRules;
};

} // namespace harkel
