#pragma once

// Small pieces the registry, report, dashboard and base-table methods share:
// a prepared statement run with its values bound, the JSON check of the
// texts they store, version stamps and the lines of a list reply.

#include "Database.h"
#include "rpc/RpcJson.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

namespace harkel::server {

// Runs one statement with its values bound in order; throws harkel::Error
// with the driver's text. A null text binds as the empty text, since the
// text columns are NOT NULL.
inline QSqlQuery RunSql(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant &v : values)
        query.addBindValue(v.typeId() == QMetaType::QString && v.toString().isNull() ? QVariant(QStringLiteral(""))
                                                                                     : v);
    Database::exec(query);
    return query;
}

// True for the empty text or one complete JSON value.
inline bool IsJsonOrEmpty(const QString &text)
{
    if (text.trimmed().isEmpty())
        return true;
    rpc::RpcJson ignored;
    return rpc::parseJson(text.toUtf8(), ignored);
}

// The next version stamp after a stored one: "1" for a new item. Stamps are
// opaque to clients; here they count updates.
inline QString NextVersion(const QString &stored)
{
    bool ok = false;
    const qint64 n = stored.toLongLong(&ok);
    return QString::number(ok && n > 0 ? n + 1 : 1);
}

// One text per line, as the list replies carry them.
inline QString Lines(const QStringList &items)
{
    return items.join(QLatin1Char('\n'));
}

} // namespace harkel::server
