// The demo organisation's admission, login, settings, logo and datasets, and
// the passports' idle expiry, on a ztserver in this process.

#include "ServerFixture.h"
#include "SideDb.h"

#include "Database.h"
#include "records/Serialize.h"
#include "rpc/RpcErrors.h"

#include <QThread>

#include <gtest/gtest.h>

#include <map>

using harkel::TPermissionAry;
using harkel::TSerialize;
using harkel::TZTServerMethodsClient;
using harkel::rpc::RpcJson;
using harkel::server::Database;
using harkel::test::ServerFixture;
using harkel::test::SideDb;
namespace rpc = harkel::rpc;

namespace {

} // namespace

TEST(PasswordHash, SaltedAndVerified)
{
    const QString a = Database::hashPassword(QStringLiteral("رمز-1234"), 1000);
    const QString b = Database::hashPassword(QStringLiteral("رمز-1234"), 1000);
    EXPECT_NE(a, b) << "each hash has its own salt";
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    // The stored text is the scheme, the count and hex: never the password
    // (a check for its digits would fail whenever the random hex held them).
    EXPECT_FALSE(a.contains(QStringLiteral("رمز")));
    EXPECT_TRUE(Database::verifyPassword(a, QStringLiteral("رمز-1234")));
    EXPECT_TRUE(Database::verifyPassword(b, QStringLiteral("رمز-1234")));
    EXPECT_FALSE(Database::verifyPassword(a, QStringLiteral("رمز-1235")));
    EXPECT_FALSE(Database::verifyPassword(a, QString()));

    const QStringList parts = a.split(QLatin1Char('$'));
    for (const QString &stored : {QString(), QStringLiteral("1234"), QStringLiteral("sha256$1000$00$00"),
                                  QStringLiteral("pbkdf2-sha256$x$%1$%2").arg(parts[2], parts[3]),
                                  QStringLiteral("pbkdf2-sha256$0$%1$%2").arg(parts[2], parts[3]),
                                  QStringLiteral("pbkdf2-sha256$1000$$%1").arg(parts[3]),
                                  QStringLiteral("pbkdf2-sha256$1000$%1$%2").arg(parts[2], parts[3].left(10)),
                                  parts.mid(0, 3).join(QLatin1Char('$'))}) {
        EXPECT_FALSE(Database::verifyPassword(stored, QStringLiteral("رمز-1234"))) << stored.toStdString();
    }
}

using OrganisationTest = ServerFixture;

TEST_F(OrganisationTest, LoginGivesEffectivePermissions)
{
    using Rights = std::map<QString, qint32>; // "Kind/Item/Action" -> level
    struct Case {
        QString user;
        QString password;
        qint32 code;
        Rights rights; // checked entries (all of them for the administrator)
        size_t count;
    };
    // Every user gets every cell of the grid: 15 document, 8 report and 10 tool rights.
    const Case cases[] = {
        {Database::adminUserName(), Database::demoPassword(), 0,
         Rights{{QStringLiteral("ZTMisc/UserManagement/Main"), 2}, {QStringLiteral("ZTDoc/DocVoucher/Revoke"), 2}}, 33},
        // Own entries over the role's over its parent's: PDF is the user's own,
        // Save the role's, ChangePassword the parent's, and RepBalance/Main the
        // role's 2 over the parent's 1.
        {QStringLiteral("حسابدار"), Database::demoPassword(), 0,
         Rights{{QStringLiteral("ZTRep/RepBalance/PDF"), 2},
                {QStringLiteral("ZTDoc/DocVoucher/Save"), 2},
                {QStringLiteral("ZTMisc/ChangePassword/Main"), 2},
                {QStringLiteral("ZTRep/RepBalance/Main"), 2},
                {QStringLiteral("ZTDoc/DocVoucher/Delete"), 0}},
         33},
        {QStringLiteral("بازرس"), Database::demoPassword(), 0,
         Rights{{QStringLiteral("ZTDoc/DocVoucher/Main"), 1},
                {QStringLiteral("ZTDoc/DocVoucher/Search"), 2},
                {QStringLiteral("ZTDoc/DocVoucher/Save"), 0}},
         33},
        {QStringLiteral("بایگانی"), Database::demoPassword(), 13, {}, 0}, // inactive
        {QStringLiteral("حسابدار"), QStringLiteral("12345"), 13, {}, 0},  // bad password
        {QStringLiteral("ناشناس"), Database::demoPassword(), 13, {}, 0},  // no such user
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user.toStdString() + " / " + c.password.toStdString());
        auto channel = connect();
        TZTServerMethodsClient proxy(*channel);
        QString passport, category, autoUpdate, permissions;
        ASSERT_EQ(proxy.CanUseZTServer(QStringLiteral("Demo"), passport, category, autoUpdate), 0);
        EXPECT_EQ(autoUpdate, QStringLiteral("DoAutoUpdate=False"));
        EXPECT_EQ(proxy.Login(c.user, c.password, passport, permissions), c.code);
        EXPECT_EQ(proxy.ReLogin(passport), c.code == 0);
        if (c.code != 0)
            continue;
        TPermissionAry table;
        QString error;
        ASSERT_TRUE(TSerialize().UnMarshall(table, permissions, error)) << error.toStdString();
        EXPECT_EQ(size_t(table.size()), c.count);
        Rights got;
        for (const auto &p : table)
            got[p.Kind + u'/' + p.ItemName + u'/' + p.ActionName] = p.Permission;
        for (const auto &[key, level] : c.rights) {
            ASSERT_TRUE(got.count(key)) << key.toStdString();
            EXPECT_EQ(got[key], level) << key.toStdString();
        }
    }
    // No password is kept as it was typed.
    EXPECT_EQ(SideDb(dbPath()).count(
                  QStringLiteral("SELECT count(*) FROM users WHERE password_hash = '1234' OR salt = '1234' "
                                 "OR password_hash NOT LIKE 'pbkdf2-sha256$%'")),
              0);
}

TEST_F(OrganisationTest, SettingsLogoAndDatasets)
{
    auto channel = connect();
    TZTServerMethodsClient proxy(*channel);
    QString json, error;
    // Not before a login.
    EXPECT_THROW(proxy.GetClientSettingsStrFields(json, error), rpc::RpcServerError);
    EXPECT_THROW(channel->openDataset(QStringLiteral("dspDoc")), rpc::RpcServerError);

    login(*channel);
    ASSERT_TRUE(proxy.GetClientSettingsStrFields(json, error)) << error.toStdString();
    harkel::TClientSetting settings;
    ASSERT_TRUE(TSerialize().UnMarshall(settings, json, error)) << error.toStdString();
    EXPECT_EQ(settings.OrganizationTitle(), QStringLiteral("شرکت نمونه"));
    EXPECT_EQ(settings.EmailPort(), 587);
    EXPECT_EQ(settings.MaxDocAttachSize(), 2048);
    EXPECT_TRUE(proxy.GetOrganizationLogo().startsWith("\x89PNG\r\n\x1a\n"));

    // Providers whose filter selects nothing open empty with their fields;
    // those that need a report code or a chosen table refuse without one.
    const std::map<QString, size_t> fields = {{QStringLiteral("dspDoc"), 5}, {QStringLiteral("dspLog"), 8}};
    for (const auto &[provider, count] : fields) {
        const rpc::RpcDataset ds = channel->openDataset(provider, RpcJson{{"UserID", "x"}});
        EXPECT_EQ(ds.fields.size(), count) << provider.toStdString();
        EXPECT_TRUE(ds.rows.empty());
    }
    for (const char *provider : {"dspRep", "dspRepFilter", "dspTable4Export"})
        EXPECT_THROW(channel->openDataset(QString::fromLatin1(provider), RpcJson{{"UserID", "x"}}), rpc::RpcServerError)
            << provider;

    // A setting that is not a number is refused with a text, not a broken reply.
    const QString db = dbPath();
    SideDb(db).exec(QStringLiteral("UPDATE settings SET value = 'x' WHERE key = 'EmailPort'"));
    EXPECT_FALSE(proxy.GetClientSettingsStrFields(json, error));
    EXPECT_TRUE(error.contains(QStringLiteral("EmailPort")));
    // Without a logo the stream is empty.
    SideDb(db).exec(QStringLiteral("DELETE FROM organization_logo"));
    EXPECT_TRUE(proxy.GetOrganizationLogo().isEmpty());
}

// Only the report preview's e-mail uses the mail server's password, so only a
// user granted "Mail" on some report gets it; the other settings go to all.
TEST_F(OrganisationTest, TheMailPasswordGoesOnlyToUsersWhoMaySendMail)
{
    const QString db = dbPath();
    SideDb(db).exec(QStringLiteral("UPDATE settings SET value = 'mail-secret' WHERE key = 'EmailPassword'"));
    const QString inspector = QStringLiteral("بازرس");
    // The inspector's own entries with one more: the balance report's e-mail
    // at a level.
    const QString own =
        SideDb(db).value(QStringLiteral("SELECT permissions FROM users WHERE name = '%1'").arg(inspector)).toString();
    const auto grantMail = [&](int level) {
        SideDb(db).exec(QStringLiteral("UPDATE users SET permissions = json_insert(?, '$[#]', json(?)) WHERE name = ?"),
                        {own,
                         QStringLiteral("{\"Kind\":\"ZTRep\",\"ItemName\":\"RepBalance\",\"ActionName\":\"Mail\","
                                        "\"EffectiveOwner\":\"\",\"EffectiveOwnerTitle\":\"\",\"Permission\":%1,"
                                        "\"Version\":\"1\"}")
                             .arg(level),
                         inspector});
    };
    struct Case {
        QString user;
        int mailLevel; // of the inspector's own entry, before the call; -1 none
        QString password;
    };
    const Case cases[] = {
        {Database::adminUserName(), -1, QStringLiteral("mail-secret")},
        {QStringLiteral("حسابدار"), -1, QString()},
        {QStringLiteral("سرپرست"), -1, QString()},
        {inspector, -1, QString()},
        {inspector, 1, QString()}, // shown, not usable
        {inspector, 2, QStringLiteral("mail-secret")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user.toStdString() + " " + std::to_string(c.mailLevel));
        if (c.mailLevel >= 0)
            grantMail(c.mailLevel);
        auto channel = signIn(c.user);
        TZTServerMethodsClient proxy(*channel);
        QString json, error;
        ASSERT_TRUE(proxy.GetClientSettingsStrFields(json, error)) << error.toStdString();
        harkel::TClientSetting settings;
        ASSERT_TRUE(TSerialize().UnMarshall(settings, json, error)) << error.toStdString();
        EXPECT_EQ(settings.EmailPassword(), c.password);
        EXPECT_EQ(settings.EmailHost(), QStringLiteral("mail.example.ir"));
        EXPECT_EQ(settings.EmailUserName(), QStringLiteral("info"));
    }
}

TEST_F(OrganisationTest, IdlePassportExpiresWithItsLocks)
{
    harkel::server::ServerOptions o = options();
    o.passportIdleMs = 400;
    restartServer(o);

    auto channel = connect();
    const QString passport = login(*channel);
    const QString db = dbPath();
    SideDb(db).exec(QStringLiteral("INSERT INTO doc_locks (doc_id, passport) VALUES ('{D1}', ?), ('{D2}', 'other')"),
                    {passport});
    QThread::msleep(600);
    auto next = connect();
    EXPECT_FALSE(TZTServerMethodsClient(*next).ReLogin(passport));
    EXPECT_EQ(SideDb(db).count(QStringLiteral("SELECT count(*) FROM doc_locks WHERE passport <> 'other'")), 0);
    EXPECT_EQ(SideDb(db).count(QStringLiteral("SELECT count(*) FROM doc_locks")), 1);
    // The old session is refused too.
    EXPECT_THROW(channel->openDataset(QStringLiteral("dspLog")), rpc::RpcServerError);
}

TEST_F(OrganisationTest, AdmissionCodes)
{
    auto channel = connect();
    TZTServerMethodsClient proxy(*channel);
    QString passport, category, autoUpdate;
    EXPECT_EQ(proxy.CanUseZTServer(QStringLiteral("NoSuchSystem"), passport, category, autoUpdate), 11);
    EXPECT_TRUE(passport.isEmpty());
    ASSERT_EQ(proxy.CanUseZTServer(QStringLiteral("Demo"), passport, category, autoUpdate), 0);
    EXPECT_EQ(passport.size(), 32);

    // The system's category and update settings are the configured ones.
    const QString db = dbPath();
    SideDb(db).exec(QStringLiteral("UPDATE systems SET category = 'Sales', auto_update = 'DoAutoUpdate=True' "
                                   "WHERE name = 'Demo'"));
    ASSERT_EQ(proxy.CanUseZTServer(QStringLiteral("demo"), passport, category, autoUpdate), 0);
    EXPECT_EQ(category, QStringLiteral("Sales"));
    EXPECT_EQ(autoUpdate, QStringLiteral("DoAutoUpdate=True"));

    // A database that cannot answer gives 12.
    SideDb(db).exec(QStringLiteral("ALTER TABLE systems RENAME TO systems_gone"));
    EXPECT_EQ(proxy.CanUseZTServer(QStringLiteral("Demo"), passport, category, autoUpdate), 12);
}
