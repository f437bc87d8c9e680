#pragma once

// One prepared statement with its values bound in order, run at once.

#include "Database.h"

#include <QSqlQuery>
#include <QVariantList>

namespace harkel::server {

// Throws harkel::Error with the driver's text when the statement fails. A
// null text binds as the empty text, which the NOT NULL columns accept.
inline QSqlQuery runSql(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant &v : values)
        query.addBindValue(v.typeId() == QMetaType::QString && v.toString().isNull() ? QVariant(QStringLiteral(""))
                                                                                     : v);
    Database::exec(query);
    return query;
}

} // namespace harkel::server
