#include "FormRules.h"

#include "ServerSql.h"

namespace harkel::server {

namespace {

const QString kStoredUnreadable = QStringLiteral("نوع سند «%1»: %2");

} // namespace

bool CheckRuleText(RuleKind kind, const QString &text, QString &error)
{
    return kind == RuleKind::Consistency ? ConsistencyRules::read(text, error).has_value()
                                         : JournalRule::read(text, error).has_value();
}

bool StoreFormRule(QSqlDatabase &db, const RegisteredItem &item, RuleKind kind, const QString &text, QString &error)
{
    QStringList names;
    if (kind == RuleKind::Consistency) {
        const std::optional<ConsistencyRules> rules = ConsistencyRules::read(text, error);
        if (!rules)
            return false;
        names = rules->fieldNames();
        RunSql(db,
               QStringLiteral("UPDATE registered_items SET consistency_script = ?, consistency_version = ? "
                              "WHERE item_name = ?"),
               {text, NextVersion(item.consistencyVersion), item.name});
    } else {
        const std::optional<JournalRule> rule = JournalRule::read(text, error);
        if (!rule)
            return false;
        names = rule->fieldNames();
        RunSql(db,
               QStringLiteral("UPDATE registered_items SET journal_script = ?, journal_version = ? "
                              "WHERE item_name = ?"),
               {text, NextVersion(item.journalVersion), item.name});
    }
    FieldSpelling::remember(db, item.name, names);
    return true;
}

std::optional<FormRules> LoadFormRules(QSqlDatabase &db, const QString &formType, QString &error)
{
    FormRules out;
    const std::optional<RegisteredItem> item = FindItem(db, formType, kDocKind);
    if (!item)
        return out;
    QString reason;
    std::optional<ConsistencyRules> consistency = ConsistencyRules::read(item->consistency, reason);
    std::optional<JournalRule> journal;
    if (consistency)
        journal = JournalRule::read(item->journal, reason);
    if (!journal) {
        error = kStoredUnreadable.arg(item->name, reason);
        return std::nullopt;
    }
    out.consistency = std::move(*consistency);
    out.journal = std::move(*journal);
    return out;
}

PreparedDocument PrepareDocument(const FieldSpelling &spelling, const FormRules &rules, const TDocFields &fields,
                                 bool tempSave)
{
    PreparedDocument out;
    QString error;
    std::optional<TDocFields> spelt = spelling.apply(fields, error);
    if (!spelt) {
        out.check.add(TErrorLevel::elError, error);
        return out;
    }
    out.fields = std::move(*spelt);
    std::optional<QList<TJournalRow>> journal = rules.journal.build(out.fields, error);
    if (!journal) {
        out.check.add(TErrorLevel::elError, error);
        return out;
    }
    out.journal = std::move(*journal);
    out.check = rules.consistency.check(out.fields, out.journal, tempSave);
    return out;
}

PreparedDocument PrepareDocument(QSqlDatabase &db, const QString &formType, const TDocFields &fields, bool tempSave)
{
    QString error;
    const std::optional<FormRules> rules = LoadFormRules(db, formType, error);
    if (!rules) {
        PreparedDocument out;
        out.check.add(TErrorLevel::elError, error);
        return out;
    }
    return PrepareDocument(FieldSpelling::load(db, formType), *rules, fields, tempSave);
}

} // namespace harkel::server
