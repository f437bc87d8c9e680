/*
 * Reads code types and codes from the database and answers the two questions that decide whether a
 * code may be deleted. Code types come from code_types, and their lens text is parsed into
 * CodePartitions. Codes come from codes, and Active is narrowed by the self_active flag of each
 * stored ancestor. documentUsing searches documents, and ruleNaming searches code relations and
 * the rules of roles and users; both look inside JSON with SQLite's json_each. Every query runs
 * through RunSql on the one connection the store holds.
 */
#include "CodeStore.h"

#include "ServerSql.h"

#include <QHash>

namespace harkel::server {

namespace {

// Columns are read by position in kCodeColumns order. Active starts as the code's own flag, and
// codes or code then narrows it by ancestors. self_readonly is kept as an integer rather than
// folded to a bool.
TCodingItem itemOf(const QSqlQuery &q)
{
    TCodingItem item;
    item.Num = q.value(0).toString();
    item.Title = q.value(1).toString();
    item.Description = q.value(2).toString();
    item.SelfActive = q.value(3).toInt() != 0;
    item.SelfReadonly = q.value(4).toInt();
    item.Version = q.value(5).toString();
    item.Active = item.SelfActive;
    return item;
}

// Shared by codes and code, so itemOf's positional reads fit both queries.
const QString kCodeColumns = QStringLiteral("num, title, description, self_active, self_readonly, version");

} // namespace

QList<CodeType> CodeStore::codeTypes()
{
    QList<CodeType> out;
    QSqlQuery q = RunSql(m_db, QStringLiteral("SELECT id, title, lens, right_item FROM code_types ORDER BY id"));
    while (q.next()) {
        const std::optional<CodePartitions> partitions = CodePartitions::fromLens(q.value(2).toString());
        // A type whose lens text fromLens rejects is skipped, so codeType and every handler later
        // report that id as unknown.
        if (!partitions) {
            qWarning("ztserver: code type %d has unreadable partitions", q.value(0).toInt());
            continue;
        }
        out.append({q.value(0).toInt(), q.value(1).toString(), *partitions, q.value(3).toString()});
    }
    return out;
}

std::optional<CodeType> CodeStore::codeType(qint64 id)
{
    // Every call rereads and reparses all types, then scans them for the id.
    for (const CodeType &type : codeTypes()) {
        if (type.id == id)
            return type;
    }
    return std::nullopt;
}

TCodingList CodeStore::codes(const CodeType &type)
{
    TCodingList list;
    QSqlQuery q = RunSql(
        m_db, QStringLiteral("SELECT %1 FROM codes WHERE code_type = ? ORDER BY num").arg(kCodeColumns), {type.id});
    // Own flags by number, so ancestors are found without further queries.
    QHash<QString, bool> selfActive;
    while (q.next()) {
        list.append(itemOf(q));
        selfActive.insert(list.last().Num, list.last().SelfActive);
    }
    const CodePartitions &p = type.partitions;
    for (TCodingItem &item : list) {
        const int level = p.levelOf(item.Num);
        // Ancestors are consulted from level 1 downward, stopping at the first inactive one; an
        // ancestor that is not stored counts as active. With lengths 1,1,2, "1203" consults "1000"
        // and then "1200".
        for (int l = 1; l < level && item.Active; ++l)
            item.Active = selfActive.value(p.ancestorAt(item.Num, l), true);
    }
    return list;
}

std::optional<TCodingItem> CodeStore::code(const CodeType &type, const QString &num)
{
    QSqlQuery q = RunSql(m_db, QStringLiteral("SELECT %1 FROM codes WHERE code_type = ? AND num = ?").arg(kCodeColumns),
                         {type.id, num});
    if (!q.next())
        return std::nullopt;
    TCodingItem item = itemOf(q);
    const CodePartitions &p = type.partitions;
    const int level = p.levelOf(item.Num);
    // Same rule as codes, but with one query per ancestor; an ancestor that is not stored leaves
    // Active as it was.
    for (int l = 1; l < level && item.Active; ++l) {
        QSqlQuery a = RunSql(m_db, QStringLiteral("SELECT self_active FROM codes WHERE code_type = ? AND num = ?"),
                             {type.id, p.ancestorAt(item.Num, l)});
        if (a.next())
            item.Active = a.value(0).toInt() != 0;
    }
    return item;
}

std::optional<CodeUse> CodeStore::documentUsing(const CodeType &type, const QString &prefix)
{
    // The journal column of each code type.
    static const QHash<qint32, QString> journalColumns = {{1, QStringLiteral("AccountNo")},
                                                          {2, QStringLiteral("SubjectNo")},
                                                          {3, QStringLiteral("UnitNo")},
                                                          {4, QStringLiteral("MoneyKindNo")}};
    // Both queries return the caption, serial id, document number, code and field caption in
    // columns 0 to 4, so one reader serves both.
    const auto useOf = [](const QSqlQuery &q, bool inJournal) {
        return CodeUse{
            q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toString(), inJournal,
            q.value(4).toString()};
    };
    // The fields the user fills come first: a journal line holds the code
    // a field gave it (the voucher's credit account becomes its credit
    // line's account). A stored text that is not JSON is read as holding
    // nothing, so that json_each never sees it.
    const QString caption = QStringLiteral("(SELECT r.caption FROM registered_items r "
                                           "WHERE r.kind = 'doc' AND r.item_name = d.form_type)");
    // Each definition of this code type is joined to the documents of its form type. A candidate
    // is each object in the document's fields array whose FieldName equals the definition's field
    // name and whose trimmed FieldValue starts with the prefix. The lowest serial id wins, and
    // within it the lowest field position.
    QSqlQuery q = RunSql(m_db,
                         QStringLiteral("SELECT %1, d.serial_id, d.doc_no, "
                                        "trim(json_extract(j.value, '$.FieldValue')), f.caption "
                                        "FROM code_fields_def f JOIN documents d ON f.doc_type = d.form_type, "
                                        "json_each(CASE WHEN json_valid(d.fields) THEN d.fields ELSE '[]' END) j "
                                        "WHERE f.field_code_type = ? AND j.type = 'object' "
                                        "AND f.field_name = json_extract(j.value, '$.FieldName') "
                                        "AND substr(trim(json_extract(j.value, '$.FieldValue')), 1, ?) = ? "
                                        "ORDER BY d.serial_id, f.position LIMIT 1")
                             .arg(caption),
                         {type.id, static_cast<int>(prefix.size()), prefix});
    if (q.next())
        return useOf(q, false);
    const QString column = journalColumns.value(type.id);
    // Only type ids 1 to 4 have a journal column; any other type is searched in coded fields
    // alone.
    if (column.isEmpty())
        return std::nullopt;
    // The journal path, such as "$.AccountNo" for type 1, is bound twice: once for the selected
    // value and once for the filter. The field caption column is left empty.
    q = RunSql(m_db,
               QStringLiteral("SELECT %1, d.serial_id, d.doc_no, trim(json_extract(j.value, ?)), '' "
                              "FROM documents d, "
                              "json_each(CASE WHEN json_valid(d.journal) THEN d.journal ELSE '[]' END) j "
                              "WHERE j.type = 'object' AND substr(trim(json_extract(j.value, ?)), 1, ?) = ? "
                              "ORDER BY d.serial_id LIMIT 1")
                   .arg(caption),
               {QStringLiteral("$.") + column, QStringLiteral("$.") + column, static_cast<int>(prefix.size()), prefix});
    if (q.next())
        return useOf(q, true);
    return std::nullopt;
}

std::optional<CodeNaming> CodeStore::ruleNaming(const CodeType &type, const QString &prefix)
{
    // A mask names a code only when it holds no wildcard.
    const auto names = [](const QString &mask) {
        // Each condition consumes two parameters, the prefix length and the prefix, so match
        // follows each type id in the parameter lists below.
        return QStringLiteral("instr(%1, '_') = 0 AND instr(%1, '%') = 0 AND substr(%1, 1, ?) = ?").arg(mask);
    };
    const QVariantList match{static_cast<int>(prefix.size()), prefix};
    // The follower mask is searched where this type is the follower, and the key mask where it is
    // the key. LIMIT 1 applies to the whole union, and its first column, rel_id, becomes the
    // holder.
    QSqlQuery relations =
        RunSql(m_db,
               QStringLiteral("SELECT rel_id, rel_code_mask FROM code_relations "
                              "WHERE rel_code_type = ? AND %1 "
                              "UNION ALL SELECT rel_id, key_code_mask FROM code_relations "
                              "WHERE key_code_type = ? AND %2 LIMIT 1")
                   .arg(names(QStringLiteral("rel_code_mask")), names(QStringLiteral("key_code_mask"))),
               QVariantList{type.id} + match + QVariantList{type.id} + match);
    if (relations.next())
        return CodeNaming{CodeNaming::Kind::CodeRelation, relations.value(0).toString(), relations.value(1).toString()};
    const QString mask = QStringLiteral("trim(json_extract(a.value, '$.Mask'))");
    const QString rules = QStringLiteral("json_each(CASE WHEN json_valid(h.authorized_codes) THEN h.authorized_codes "
                                         "ELSE '[]' END) a WHERE a.type = 'object' AND "
                                         "json_extract(a.value, '$.CodeTypeID') = ? AND json_type(a.value, '$.Mask') "
                                         "= 'text' AND %1")
                              .arg(names(mask));
    // Roles and users are searched alike. Each element of authorized_codes must be an object whose
    // CodeTypeID is this type and whose Mask is text; a role reports its title and a user its
    // name.
    QSqlQuery holders = RunSql(m_db,
                               QStringLiteral("SELECT h.title, %1 FROM roles h, %2 "
                                              "UNION ALL SELECT h.name, %1 FROM users h, %2 LIMIT 1")
                                   .arg(mask, rules),
                               QVariantList{type.id} + match + QVariantList{type.id} + match);
    if (holders.next())
        return CodeNaming{CodeNaming::Kind::AuthorizedCode, holders.value(0).toString(), holders.value(1).toString()};
    return std::nullopt;
}

} // namespace harkel::server
