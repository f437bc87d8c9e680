#pragma once

// The check of a user name and password at login.

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace harkel::server {

struct LoginUser {
    QString id;
    QString name; // as stored
};

// The active user with this name and password; nothing for an unknown or
// inactive user or a wrong password. An unknown user costs the same password
// hash as a known one, so the time of the answer tells nothing. Its reads are
// finished on return. Throws harkel::Error when the database fails.
std::optional<LoginUser> checkLogin(QSqlDatabase &db, const QString &userName, const QString &password);

} // namespace harkel::server
