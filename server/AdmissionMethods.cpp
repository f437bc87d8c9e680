// The methods that open a session (admission check, login, re-validation)
// and the version queries.

#include "ServerContext.h"
#include "variant/Error.h"

#include <QSqlQuery>

namespace harkel::server {

namespace {

// Result codes of the admission check and the login.
constexpr qint64 kSuccess = 0;
constexpr qint64 kSystemNotConfigured = 11;
constexpr qint64 kDatabaseUnreachable = 12;
constexpr qint64 kBadUserOrPassword = 13;

void canUseZTServer(MethodCall &call)
{
    // SysName, Passport io, SysCategory io, AutoUpdateServer io -> I32
    try {
        QSqlDatabase db = call.context.database.connection();
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT category, auto_update FROM systems WHERE name = ?"));
        query.addBindValue(call.text(0));
        Database::exec(query);
        if (!query.next()) {
            call.result = kSystemNotConfigured;
            return;
        }
        const QString passport = call.context.passports.issue();
        call.session.passport = passport;
        call.session.validated = false;
        call.setText(1, passport);
        call.setText(2, query.value(0).toString());
        call.setText(3, query.value(1).toString());
        call.result = kSuccess;
    } catch (const Error &) {
        call.result = kDatabaseUnreachable;
    }
}

void login(MethodCall &call)
{
    // ZTUserName, ZTPassword, Passport io, JsonPermissionAry io -> I32
    try {
        QSqlDatabase db = call.context.database.connection();
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT id, name, salt, password_hash, permissions FROM users "
                                     "WHERE name = ? AND active <> 0"));
        query.addBindValue(call.text(0));
        Database::exec(query);
        if (!query.next() ||
            Database::passwordHash(query.value(2).toString(), call.text(1)) != query.value(3).toString()) {
            call.result = kBadUserOrPassword;
            return;
        }
        if (!call.session.passport.isEmpty())
            call.context.passports.expire(call.session.passport);
        const QString passport = call.context.passports.issue(query.value(0).toString(), query.value(1).toString());
        call.session.passport = passport;
        call.session.validated = true;
        call.session.userId = query.value(0).toString();
        call.session.userName = query.value(1).toString();
        call.setText(2, passport);
        call.setText(3, query.value(4).toString());
        call.result = kSuccess;
    } catch (const Error &) {
        call.result = kDatabaseUnreachable;
    }
}

void reLogin(MethodCall &call)
{
    // Passport -> B
    const QString passport = call.text(0);
    const std::optional<PassportInfo> user = call.context.passports.validUser(passport);
    call.session.validated = user.has_value();
    call.session.passport = user ? passport : QString();
    call.session.userId = user ? user->userId : QString();
    call.session.userName = user ? user->userName : QString();
    call.result = user.has_value();
}

void getAppVersion(MethodCall &call)
{
    // Version io, ErrorMessage io -> B
    call.setText(0, QStringLiteral(HARKEL_SERVER_VERSION));
    call.setText(1, QString());
    call.result = true;
}

void getDbVer(MethodCall &call)
{
    // DBVer io, ErrorMessage io -> B
    call.setText(0, QString::number(call.context.database.schemaVersion()));
    call.setText(1, QString());
    call.result = true;
}

} // namespace

void registerAdmissionMethods(Dispatcher &dispatcher)
{
    dispatcher.setHandler(QStringLiteral("CanUseZTServer"), canUseZTServer);
    dispatcher.setHandler(QStringLiteral("Login"), login);
    dispatcher.setHandler(QStringLiteral("ReLogin"), reLogin);
    dispatcher.setHandler(QStringLiteral("GetAppVersion"), getAppVersion);
    dispatcher.setHandler(QStringLiteral("GetDbVer"), getDbVer);
}

} // namespace harkel::server
