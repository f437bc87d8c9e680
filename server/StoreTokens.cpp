#include "StoreTokens.h"

#include "ServerSql.h"
#include "variant/DateTime.h"

#include <QCryptographicHash>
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

QString StoreCallDigest(qint64 serialID, const QString &formType, const QString &fieldsJson)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each part ends where the next begins: the id and the form type end at
    // a line break, which neither holds.
    hash.addData(QString::number(serialID).toUtf8() + '\n' + formType.toLower().toUtf8() + '\n');
    hash.addData(fieldsJson.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

StoreTokenUse lookUpStoreToken(QSqlDatabase &db, const QString &token, const QString &userId, const QString &method,
                               const QString &formType, const QString &digest)
{
    QSqlQuery q = RunSql(db,
                         QStringLiteral("SELECT user_id, method, form_type, serial_id, digest FROM store_tokens "
                                        "WHERE token = ? AND stored >= ?"),
                         {token, oldest()});
    if (!q.next())
        return {};
    const bool same = q.value(0).toString().compare(userId, Qt::CaseInsensitive) == 0 &&
                      q.value(1).toString() == method &&
                      q.value(2).toString().compare(formType, Qt::CaseInsensitive) == 0;
    if (!same)
        return {StoreTokenUse::Kind::Foreign, 0};
    // A token kept before digests were kept answers for its call alone.
    const QString kept = q.value(4).toString();
    if (!kept.isEmpty() && kept != digest)
        return {StoreTokenUse::Kind::Altered, q.value(3).toLongLong()};
    return {StoreTokenUse::Kind::Stored, q.value(3).toLongLong()};
}

void keepStoreToken(QSqlDatabase &db, const QString &token, const QString &userId, const QString &method,
                    const QString &formType, const QString &digest, qint64 serialID)
{
    RunSql(db, QStringLiteral("DELETE FROM store_tokens WHERE stored < ?"), {oldest()});
    RunSql(db,
           QStringLiteral("INSERT INTO store_tokens (token, user_id, method, form_type, serial_id, stored, digest) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {token, userId, method, formType, serialID, NowDateTime(), digest});
}

} // namespace harkel::server
