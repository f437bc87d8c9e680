/*
 * Checks a login: it reads the active user of the name, then verifies the password against that
 * user's stored hash or, with no such row, against a hash made once from a random token, so both
 * paths pay one verification.
 */
#include "LoginCheck.h"

#include "Database.h"
#include "RandomToken.h"
#include "ServerSql.h"

namespace harkel::server {

namespace {

// What the password of an unknown or inactive user is checked against.
const QString &unknownUserHash()
{
    static const QString hash = Database::hashPassword(randomToken128());
    return hash;
}

} // namespace

std::optional<LoginUser> checkLogin(QSqlDatabase &db, const QString &userName, const QString &password)
{
    std::optional<LoginUser> user;
    QString stored;
    {
        QSqlQuery query = RunSql(
            db, QStringLiteral("SELECT id, name, password_hash FROM users WHERE name = ? AND active <> 0"), {userName});
        if (query.next()) {
            user = LoginUser{query.value(0).toString(), query.value(1).toString()};
            stored = query.value(2).toString();
        }
    }
    const bool matches = Database::verifyPassword(user ? stored : unknownUserHash(), password);
    return matches && user ? user : std::nullopt;
}

} // namespace harkel::server
