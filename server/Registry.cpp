/*
 * Reads the registered document types and reports from registered_items and maps plug-in names
 * onto them. Every query selects kColumns, and Read takes the columns by position in that order,
 * so the two must change together. FindNamedItem tries the text as an item's own name first, and
 * only then splits off a "Doc" or "Rep" prefix.
 */
#include "Registry.h"

#include "ServerSql.h"

namespace harkel::server {

namespace {

const QString kColumns = QStringLiteral(
    "item_name, kind, caption, view_order, version, consistency_script, consistency_version, journal_script, "
    "journal_version, report_json, report_version");

RegisteredItem Read(const QSqlQuery &q)
{
    RegisteredItem item;
    item.name = q.value(0).toString();
    item.kind = q.value(1).toString();
    item.caption = q.value(2).toString();
    item.viewOrder = q.value(3).toInt();
    item.version = q.value(4).toString();
    item.consistency = q.value(5).toString();
    item.consistencyVersion = q.value(6).toString();
    item.journal = q.value(7).toString();
    item.journalVersion = q.value(8).toString();
    item.report = q.value(9).toString();
    item.reportVersion = q.value(10).toString();
    return item;
}

} // namespace

std::optional<RegisteredItem> FindItem(QSqlDatabase &db, const QString &name, const QString &kind)
{
    // An empty kind matches items of any kind. Only the first row returned is read.
    QSqlQuery q =
        kind.isEmpty()
            ? RunSql(db, QStringLiteral("SELECT %1 FROM registered_items WHERE item_name = ?").arg(kColumns), {name})
            : RunSql(db,
                     QStringLiteral("SELECT %1 FROM registered_items WHERE item_name = ? AND kind = ?").arg(kColumns),
                     {name, kind});
    if (!q.next())
        return std::nullopt;
    return Read(q);
}

namespace {

const QString kDocPrefix = QStringLiteral("Doc");
const QString kRepPrefix = QStringLiteral("Rep");

} // namespace

std::optional<std::pair<QString, QString>> SplitPlugInName(const QString &text)
{
    // Text no longer than the prefix has no name after it, so "Doc" alone gives nothing. Both
    // prefixes are three characters, so kDocPrefix's length serves for either.
    if (text.size() <= kDocPrefix.size())
        return std::nullopt;
    const QString prefix = text.left(kDocPrefix.size());
    if (prefix.compare(kDocPrefix, Qt::CaseInsensitive) == 0)
        return std::pair{kDocKind, text.mid(kDocPrefix.size())};
    if (prefix.compare(kRepPrefix, Qt::CaseInsensitive) == 0)
        return std::pair{kRepKind, text.mid(kRepPrefix.size())};
    return std::nullopt;
}

QString PlugInNameOf(const QString &kind, const QString &name)
{
    // Any kind other than kDocKind gets the Rep prefix. For example, ("doc", "Invoice") gives
    // "DocInvoice".
    return (kind == kDocKind ? kDocPrefix : kRepPrefix) + name;
}

std::optional<RegisteredItem> FindNamedItem(QSqlDatabase &db, const QString &text)
{
    // A registered name that itself begins with Doc or Rep is found here first. For example,
    // "DocX" finds the item "DocX" if it exists, and otherwise the doc-kind item "X".
    if (std::optional<RegisteredItem> item = FindItem(db, text))
        return item;
    if (const auto split = SplitPlugInName(text))
        return FindItem(db, split->second, split->first);
    return std::nullopt;
}

QList<RegisteredItem> ItemsOf(QSqlDatabase &db, const QString &kind)
{
    // Items with the same view_order fall back to name order, so the list keeps a fixed order.
    QSqlQuery q = RunSql(
        db,
        QStringLiteral("SELECT %1 FROM registered_items WHERE kind = ? ORDER BY view_order, item_name").arg(kColumns),
        {kind});
    QList<RegisteredItem> items;
    while (q.next())
        items << Read(q);
    return items;
}

} // namespace harkel::server
