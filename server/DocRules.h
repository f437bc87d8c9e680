#pragma once

// The consistency rules and the journal rule of a document type: JSON
// documents an administrator stores per form type (their format is in the
// README, "Consistency and journal rules"), read here into plain rules and
// applied to a document's fields. Rules are data: nothing in them is run.
//
// Field names in rules match a document's fields with A-Z taken as a-z, the
// way the server keeps one spelling of a field name per form type.

#include "records/DocContent.h"
#include "variant/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace harkel::server {

// Where a value of a rule comes from: a field of the document, or a constant.
struct RuleSource {
    QString field; // empty for a constant
    Variant value; // the constant

    bool isField() const { return !field.isEmpty(); }
    // The field's value or the constant; empty when the field is absent.
    Variant of(const TDocFields &fields) const;
};

// The outcome of applying rules: the highest level reached and the messages
// of each level (errors hold those of elError and elExplicitError).
struct CheckResult {
    TErrorLevel level = TErrorLevel::elNone;
    QStringList errors;
    QStringList warnings;
    QStringList infos;

    void add(TErrorLevel at, const QString &message);
    // An error: the document is not stored.
    bool refuses() const { return level >= TErrorLevel::elError; }
};

struct ConsistencyRule {
    enum class Kind { Required, Compare, Balance };
    enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };
    Kind kind = Kind::Required;
    QString field; // Required and Compare
    Op op = Op::Equal;
    RuleSource other; // Compare: the other field or the constant
    TErrorLevel level = TErrorLevel::elError;
    TErrorLevel tempSaveLevel = TErrorLevel::elError; // elNone: not applied to a temporary save
    QString message;
};

class ConsistencyRules {
public:
    // The rules of a rule document; the empty text has none. Nothing, with a
    // Persian reason in error, for a text that does not read.
    static std::optional<ConsistencyRules> read(const QString &text, QString &error);

    bool isEmpty() const { return m_rules.empty(); }
    const std::vector<ConsistencyRule> &rules() const { return m_rules; }
    // The field names the rules use, in their order.
    QStringList fieldNames() const;

    // Applies every rule to the fields and the journal lines built for them.
    CheckResult check(const TDocFields &fields, const QList<TJournalRow> &journal, bool tempSave) const;

private:
    std::vector<ConsistencyRule> m_rules;
};

// One journal line a rule makes of a document: where each member of the
// line comes from. Unset optional members stay empty.
struct JournalLineRule {
    RuleSource accountNo;
    RuleSource amount;
    RuleSource side; // "Debit" or "Credit"
    std::optional<RuleSource> description;
    std::optional<RuleSource> subjectNo;
    std::optional<RuleSource> unitNo;
    std::optional<RuleSource> moneyKindNo;
    std::optional<RuleSource> refID;
    std::optional<QString> refDateField;
};

class JournalRule {
public:
    // The rule of a rule document; the empty text makes no lines. Nothing,
    // with a Persian reason in error, for a text that does not read.
    static std::optional<JournalRule> read(const QString &text, QString &error);

    bool isEmpty() const { return m_lines.empty(); }
    const std::vector<JournalLineRule> &lines() const { return m_lines; }
    QStringList fieldNames() const;
    // Whether a line takes its amount from the field the name means.
    bool takesAmountFrom(const QString &name) const;

    // The journal lines of the fields, numbered from 1; a line whose amount
    // is empty or zero is left out. Nothing, with a Persian reason in error,
    // when a value does not fit its place.
    std::optional<QList<TJournalRow>> build(const TDocFields &fields, QString &error) const;

private:
    std::vector<JournalLineRule> m_lines;
};

} // namespace harkel::server
