#include "CodeStore.h"

#include "SqlRun.h"

#include <QHash>

namespace harkel::server {

namespace {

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

const QString kCodeColumns = QStringLiteral("num, title, description, self_active, self_readonly, version");

} // namespace

QList<CodeType> CodeStore::codeTypes()
{
    QList<CodeType> out;
    QSqlQuery q = runSql(m_db, QStringLiteral("SELECT id, title, lens, right_item FROM code_types ORDER BY id"));
    while (q.next()) {
        const std::optional<CodePartitions> partitions = CodePartitions::fromLens(q.value(2).toString());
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
    for (const CodeType &type : codeTypes()) {
        if (type.id == id)
            return type;
    }
    return std::nullopt;
}

TCodingList CodeStore::codes(const CodeType &type)
{
    TCodingList list;
    QSqlQuery q = runSql(
        m_db, QStringLiteral("SELECT %1 FROM codes WHERE code_type = ? ORDER BY num").arg(kCodeColumns), {type.id});
    QHash<QString, bool> selfActive;
    while (q.next()) {
        list.append(itemOf(q));
        selfActive.insert(list.last().Num, list.last().SelfActive);
    }
    const CodePartitions &p = type.partitions;
    for (TCodingItem &item : list) {
        const int level = p.levelOf(item.Num);
        for (int l = 1; l < level && item.Active; ++l)
            item.Active = selfActive.value(p.ancestorAt(item.Num, l), true);
    }
    return list;
}

std::optional<TCodingItem> CodeStore::code(const CodeType &type, const QString &num)
{
    QSqlQuery q = runSql(m_db, QStringLiteral("SELECT %1 FROM codes WHERE code_type = ? AND num = ?").arg(kCodeColumns),
                         {type.id, num});
    if (!q.next())
        return std::nullopt;
    TCodingItem item = itemOf(q);
    const CodePartitions &p = type.partitions;
    const int level = p.levelOf(item.Num);
    for (int l = 1; l < level && item.Active; ++l) {
        QSqlQuery a = runSql(m_db, QStringLiteral("SELECT self_active FROM codes WHERE code_type = ? AND num = ?"),
                             {type.id, p.ancestorAt(item.Num, l)});
        if (a.next())
            item.Active = a.value(0).toInt() != 0;
    }
    return item;
}

} // namespace harkel::server
