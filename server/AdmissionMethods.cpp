// The methods that open a session (admission check, login, re-validation)
// and the version queries.

#include "AccessRights.h"
#include "EventLog.h"
#include "LoginCheck.h"
#include "ServerContext.h"
#include "ServerSql.h"
#include "variant/DateTime.h"
#include "variant/Error.h"

#include "records/Serialize.h"
#include "rpc/RpcJson.h"

#include <QSqlQuery>

#include <algorithm>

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
        QString category;
        QString autoUpdate;
        {
            QSqlQuery query =
                RunSql(db, QStringLiteral("SELECT category, auto_update FROM systems WHERE name = ?"), {call.text(0)});
            if (!query.next()) {
                call.result = kSystemNotConfigured;
                return;
            }
            category = query.value(0).toString();
            autoUpdate = query.value(1).toString();
        }
        // A repeated check replaces the connection's earlier passport.
        call.context.passports.dropAnonymous(call.session.passport);
        const QString passport = call.context.passports.issueAdmission(call.session.peer);
        call.session.passport = passport;
        call.session.validated = false;
        call.setText(1, passport);
        call.setText(2, category);
        call.setText(3, autoUpdate);
        call.result = kSuccess;
    } catch (const Error &) {
        call.result = kDatabaseUnreachable;
    }
}

void login(MethodCall &call)
{
    // ZTUserName, ZTPassword, Passport io, JsonPermissionAry io -> I32
    ServerContext &context = call.context;
    const QString userName = call.text(0);
    const QString &peer = call.session.peer;
    // Slowed down by the source of the wrong guesses: the address, and the
    // address with the name. The name alone is never held up, so guesses
    // from elsewhere cannot keep its user out.
    const QStringList keys = LoginThrottle::loginKeys(peer, userName);
    const std::optional<qint64> wait =
        context.options.throttleLogins ? context.loginThrottle.admit(keys) : std::optional<qint64>(0);
    try {
        QSqlDatabase db = context.database.connection();
        if (!wait) {
            // Too many failures from this address just now: refused without
            // a look at the password, and counted in the event log.
            context.loginLog.refused(db, peer, userName);
            call.result = kBadUserOrPassword;
            return;
        }
        if (!waitForTurn(context, call.session, *wait)) {
            call.result = kBadUserOrPassword;
            return;
        }
        const std::optional<LoginUser> user = checkLogin(db, userName, call.text(1));
        if (!user) {
            context.loginThrottle.failed(keys);
            context.loginLog.failed(db, peer, userName);
            call.result = kBadUserOrPassword;
            return;
        }
        context.loginThrottle.forget(LoginThrottle::nameKey(peer, userName));
        QString error;
        const QString permissions = TSerialize().Marshall(AccessRights(db).ofUser(user->id), error);
        if (!error.isEmpty())
            throw Error(error);
        // A login the user's connections have no room for ends none of the
        // user's other passports.
        const QString passport = context.passports.issue(user->id, user->name, PassportStore::Cap::Later);
        if (call.session.bind) {
            try {
                call.session.bind(passport, user->id);
            } catch (...) {
                context.passports.expire(passport);
                throw;
            }
        }
        context.passports.capUser(user->id, passport);
        // The admission check's passport has served; a user's stays, since
        // other connections may use it.
        context.passports.dropAnonymous(call.text(2));
        context.passports.dropAnonymous(call.session.passport);
        call.session.passport = passport;
        call.session.validated = true;
        call.session.userId = user->id;
        call.session.userName = user->name;
        call.setText(2, passport);
        call.setText(3, permissions);
        call.result = kSuccess;
        WriteTransaction tx(db);
        WriteLog(db, call.session, {LogAction::Login, {}, 0, 0, {}, {}});
        tx.commit();
    } catch (const Error &) {
        call.result = kDatabaseUnreachable;
    }
}

void reLogin(MethodCall &call)
{
    // Passport -> B
    const QString passport = call.text(0);
    const std::optional<PassportInfo> user = call.context.passports.validUser(passport);
    call.session.validated = false;
    if (user && call.session.bind)
        call.session.bind(passport, user->userId);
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

// Whether the user may send a report by e-mail: the action "Mail" usable on
// some report, as the report preview reads its items.
bool maySendMail(QSqlDatabase &db, const QString &userId)
{
    const TPermissionAry table = AccessRights(db).ofUser(userId);
    return std::any_of(table.begin(), table.end(), [](const TPermission &p) {
        return p.Kind.compare(AccessRights::repKind(), Qt::CaseInsensitive) == 0 &&
               p.ActionName.compare(u"Mail", Qt::CaseInsensitive) == 0 && p.Permission == 2;
    });
}

// The client settings: every member, read from the settings table; a
// missing key gives the empty text or 0.
void getClientSettingsStrFields(MethodCall &call)
{
    // jsonClientSettings io, ErrorMessage io -> B
    static const char *const texts[] = {
        "EmailEncryptionOfConnection", "EmailFromAddr", "EmailFromName", "EmailHost", "EmailPassword", "EmailUserName",
        "OrganizationTitle",           "EmailSignature"};
    static const char *const numbers[] = {"EmailPort", "EmailTimeOut", "MaxDocAttachSize"};
    QSqlDatabase db = call.context.database.connection();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT key, value FROM settings"));
    Database::exec(query);
    QHash<QString, QString> values;
    while (query.next())
        values.insert(query.value(0).toString(), query.value(1).toString());
    rpc::RpcJson out = rpc::RpcJson::object();
    // The mail server's password serves only the preview's e-mail.
    if (!maySendMail(db, call.session.userId))
        values.remove(QStringLiteral("EmailPassword"));
    for (const char *key : texts)
        out[key] = rpc::toStd(values.value(QString::fromLatin1(key)));
    for (const char *key : numbers) {
        const QString text = values.value(QString::fromLatin1(key), QStringLiteral("0"));
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        const bool int32 = qstrcmp(key, "MaxDocAttachSize") != 0;
        if (!ok || n < 0 || (int32 && n > std::numeric_limits<qint32>::max())) {
            call.setText(0, QString());
            call.setText(
                1, QStringLiteral("مقدار تنظیم «%1» روی سرور نامعتبر است: «%2»").arg(QString::fromLatin1(key), text));
            call.result = false;
            return;
        }
        out[key] = n;
    }
    call.setText(0, QString::fromUtf8(rpc::dumpJson(out)));
    call.setText(1, QString());
    call.result = true;
}

void getOrganizationLogo(MethodCall &call)
{
    // -> Stream (the PNG bytes, or nothing)
    QSqlDatabase db = call.context.database.connection();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT data FROM organization_logo WHERE id = 1"));
    Database::exec(query);
    const QByteArray logo = query.next() ? query.value(0).toByteArray() : QByteArray();
    call.result = std::string(logo.toBase64().constData());
}

} // namespace

void registerAdmissionMethods(Dispatcher &dispatcher)
{
    dispatcher.setHandler(QStringLiteral("CanUseZTServer"), canUseZTServer);
    dispatcher.setHandler(QStringLiteral("Login"), login);
    dispatcher.setHandler(QStringLiteral("ReLogin"), reLogin);
    dispatcher.setHandler(QStringLiteral("GetAppVersion"), getAppVersion);
    dispatcher.setHandler(QStringLiteral("GetDbVer"), getDbVer);
    dispatcher.setHandler(QStringLiteral("GetClientSettingsStrFields"), getClientSettingsStrFields);
    dispatcher.setHandler(QStringLiteral("GetOrganizationLogo"), getOrganizationLogo);
}

} // namespace harkel::server
