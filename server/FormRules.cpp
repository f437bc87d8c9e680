/*
 * Reads, checks and stores the consistency and journal rules of document types, and applies them
 * with the field spellings to documents. A document is prepared in a fixed order: the spellings
 * are applied, then the journal is built, then the consistency rules check the fields and journal.
 * FormCache keeps a FormData per form type. It reuses an entry only while the form type's
 * FormStamp is unchanged, and that stamp changes because StoreFormRule moves versions on and
 * spellings are only added.
 */
#include "FormRules.h"

#include "ServerSql.h"

namespace harkel::server {

namespace {

const QString kStoredUnreadable = QStringLiteral("نوع سند «%1»: %2");
const QString kRulesTooLarge = QStringLiteral("حجم قواعد (%1 کیلوبایت) از حد مجاز (%2 کیلوبایت) بیشتر است.");

} // namespace

bool CheckRuleText(RuleKind kind, const QString &text, qint64 maxLength, QString &error)
{
    // Size is checked before parsing. The reason gives kilobytes, with the text rounded up, so
    // 3000 characters against a limit of 2048 shows 3 and 2.
    if (text.size() > maxLength) {
        error = kRulesTooLarge.arg((text.size() + 1023) / 1024).arg(maxLength / 1024);
        return false;
    }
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
        // NextVersion gives a new version, which changes the FormStamp and makes FormCache read
        // the rules again.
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
    // Spellings are recorded only after the text has read, so a rejected rule adds no names.
    FieldSpelling::remember(db, item.name, names);
    return true;
}

std::optional<FormRules> LoadFormRules(QSqlDatabase &db, const QString &formType, QString &error)
{
    FormRules out;
    const std::optional<RegisteredItem> item = FindItem(db, formType, kDocKind);
    // An unregistered type gets default-constructed rules, under which documents pass with no
    // journal lines.
    if (!item)
        return out;
    QString reason;
    std::optional<ConsistencyRules> consistency = ConsistencyRules::read(item->consistency, reason);
    std::optional<JournalRule> journal;
    // The journal is read only when the consistency text read, so reason holds the first failure's
    // explanation.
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
    // Spellings come first, because the journal rule and the consistency check look fields up by
    // their known spellings.
    std::optional<TDocFields> spelt = spelling.apply(fields, error);
    if (!spelt) {
        out.check.add(TErrorLevel::elError, error);
        return out;
    }
    out.fields = std::move(*spelt);
    // The journal is built before the check because consistency rules are checked against it as
    // well as the fields.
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
    // The spellings are loaded only once the rules have read.
    return PrepareDocument(FieldSpelling::load(db, formType), *rules, fields, tempSave);
}

PreparedDocument FormData::prepare(const TDocFields &fields, bool tempSave) const
{
    if (!rules) {
        PreparedDocument out;
        out.check.add(TErrorLevel::elError, rulesError);
        return out;
    }
    return PrepareDocument(spelling, *rules, fields, tempSave);
}

FormStamp FormCache::stamp(QSqlDatabase &db, const QString &formType)
{
    FormStamp out;
    QSqlQuery item = RunSql(db,
                            QStringLiteral("SELECT consistency_version, journal_version FROM registered_items "
                                           "WHERE item_name = ? AND kind = ?"),
                            {formType, kDocKind});
    if (item.next()) {
        out.registered = true;
        out.consistencyVersion = item.value(0).toString();
        out.journalVersion = item.value(1).toString();
    }
    QSqlQuery names =
        RunSql(db, QStringLiteral("SELECT count(*) FROM doc_field_names WHERE form_type = ?"), {formType});
    // The spelling count only grows, so a count change means new spellings that the cached entry
    // lacks.
    out.spellings = names.next() ? names.value(0).toLongLong() : 0;
    return out;
}

std::shared_ptr<const FormData> FormCache::get(QSqlDatabase &db, const QString &formType)
{
    const QString key = FieldKey(formType);
    const FormStamp now = stamp(db, formType);
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.constFind(key);
        // An entry is reused only if every part of the stamp is equal; otherwise the data is read
        // again outside the lock.
        if (it != m_entries.constEnd() && (*it)->stamp == now)
            return *it;
    }
    // Read after the stamp: a change in between leaves an entry whose stamp
    // is already old, so the next look-up reads again.
    auto data = std::make_shared<FormData>();
    data->stamp = now;
    data->spelling = FieldSpelling::load(db, formType);
    data->rules = LoadFormRules(db, formType, data->rulesError);
    std::lock_guard lock(m_mutex);
    // At 256 entries a new key empties the whole cache; replacing an existing key never clears it.
    if (m_entries.size() >= kMaxEntries && !m_entries.contains(key))
        m_entries.clear();
    m_entries.insert(key, data);
    // Callers share the data, so an entry replaced or cleared stays valid for anyone still holding
    // it.
    return data;
}

} // namespace harkel::server
