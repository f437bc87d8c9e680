/*
 * Decides which spelling each field name has within a form type. FieldKey folds A-Z to a-z, and
 * names with the same key are one field. load() reads a form type's key-to-spelling map from
 * doc_field_names. remember() adds names under their keys. apply() and applyStored() rename a
 * document's fields to the known spellings.
 */
#include "FieldSpelling.h"

#include "ServerSql.h"

#include <QSet>

namespace harkel::server {

namespace {

const QString kNamedTwice = QStringLiteral("سند یک فیلد را دو بار، با دو نگارش «%1» و «%2»، دارد؛ نام‌هایی که "
                                           "فقط "
                                           "در "
                                           "بزرگی و کوچکی "
                                           "حروف فرق دارند یک فیلدند.");

} // namespace

// Only ASCII A-Z is folded, so "Amount" becomes "amount" while Persian or accented letters stay as
// they are.
QString FieldKey(const QString &name)
{
    QString key = name;
    for (QChar &c : key)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return key;
}

const Variant *FindField(const TDocFields &fields, const QString &name)
{
    // An exact match is tried first; otherwise a linear scan returns the first field, in the
    // fields' order, whose key matches.
    if (const Variant *exact = fields.Find(name))
        return exact;
    const QString key = FieldKey(name);
    for (const auto &[fieldName, value] : fields)
        if (FieldKey(fieldName) == key)
            return &value;
    return nullptr;
}

FieldSpelling FieldSpelling::load(QSqlDatabase &db, const QString &formType)
{
    QSqlQuery q =
        RunSql(db, QStringLiteral("SELECT field_key, field_name FROM doc_field_names WHERE form_type = ?"), {formType});
    QHash<QString, QString> known;
    while (q.next())
        known.insert(q.value(0).toString(), q.value(1).toString());
    return FieldSpelling(std::move(known));
}

void FieldSpelling::remember(QSqlDatabase &db, const QString &formType, const QStringList &names)
{
    for (const QString &name : names)
        RunSql(db,
               QStringLiteral("INSERT OR IGNORE INTO doc_field_names (form_type, field_key, field_name) "
                              "VALUES (?, ?, ?)"),
               {formType, FieldKey(name), name});
}

QStringList FieldSpelling::unknown(const QStringList &names) const
{
    QStringList out;
    for (const QString &name : names)
        if (!m_known.contains(FieldKey(name)))
            out << name;
    return out;
}

std::optional<TDocFields> FieldSpelling::apply(const TDocFields &fields, QString &error) const
{
    QHash<QString, QString> seen; // key -> the spelling the document used
    TDocFields out;
    for (const auto &[name, value] : fields) {
        const QString key = FieldKey(name);
        // For example, "Total" and "TOTAL" in one document share the key "total" and are refused
        // with both spellings named.
        if (const auto it = seen.constFind(key); it != seen.constEnd()) {
            error = kNamedTwice.arg(*it, name);
            return std::nullopt;
        }
        seen.insert(key, name);
        // A key with no known spelling keeps the document's own spelling.
        out.Add(m_known.value(key, name), value);
    }
    return out;
}

TDocFields FieldSpelling::applyStored(const TDocFields &fields) const
{
    // A field already spelt as known keeps that spelling; of the others of
    // its key, the first takes the known spelling when it is free.
    QSet<QString> taken;
    // With known "Total" and fields "TOTAL" then "Total", "Total" is taken first and "TOTAL" keeps
    // its own spelling. With "TOTAL" then "total", the first becomes "Total" and the second stays
    // "total".
    for (const auto &[name, value] : fields)
        if (m_known.value(FieldKey(name), name) == name)
            taken.insert(name);
    TDocFields out;
    for (const auto &[name, value] : fields) {
        const QString known = m_known.value(FieldKey(name), name);
        if (known == name || taken.contains(known)) {
            out.Add(name, value);
        } else {
            taken.insert(known);
            out.Add(known, value);
        }
    }
    return out;
}

} // namespace harkel::server
