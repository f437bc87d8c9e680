#include "StoreTokens.h"

#include "ServerSql.h"
#include "variant/DateTime.h"

#include <QSqlQuery>

namespace harkel::server {

namespace {

// How long a token is kept, in days.
constexpr double kKeptDays = 1.0;

TDateTime oldest()
{
    return NowDateTime() - kKeptDays;
}

} // namespace

StoreTokenUse lookUpStoreToken(QSqlDatabase &db, const QString &token, const QString &userId, const QString &method,
                               const QString &formType)
{
    QSqlQuery q = RunSql(db,
                         QStringLiteral("SELECT user_id, method, form_type, serial_id FROM store_tokens "
                                        "WHERE token = ? AND stored >= ?"),
                         {token, oldest()});
    if (!q.next())
        return {};
    const bool same = q.value(0).toString().compare(userId, Qt::CaseInsensitive) == 0 &&
                      q.value(1).toString() == method &&
                      q.value(2).toString().compare(formType, Qt::CaseInsensitive) == 0;
    if (!same)
        return {StoreTokenUse::Kind::Foreign, 0};
    return {StoreTokenUse::Kind::Stored, q.value(3).toLongLong()};
}

void keepStoreToken(QSqlDatabase &db, const QString &token, const QString &userId, const QString &method,
                    const QString &formType, qint64 serialID)
{
    RunSql(db, QStringLiteral("DELETE FROM store_tokens WHERE stored < ?"), {oldest()});
    RunSql(db,
           QStringLiteral("INSERT INTO store_tokens (token, user_id, method, form_type, serial_id, stored) "
                          "VALUES (?, ?, ?, ?, ?, ?)"),
           {token, userId, method, formType, serialID, NowDateTime()});
}

} // namespace harkel::server
