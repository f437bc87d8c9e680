// The main data module against a real ztserver on loopback: admission, login,
// settings and logo, a dataset, a bad password, an expired passport, a code
// edited by two clients at once, and the connection kept from one cycle to
// the next.

#include "ServerFixture.h"

#include "Database.h"
#include "SideDb.h"
#include "core/dmMain.h"
#include "rpc/ChannelPool.h"

#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using harkel::TdmMain;
using harkel::server::Database;
using harkel::test::ServerFixture;
using harkel::test::SideDb;

namespace {

const QString kSep = QStringLiteral("\n\r");
const QString kReLoginFailed = QStringLiteral("خطا در کسب مجوز دسترسی کاربر به سرور!");

class DmMainEndToEnd : public ServerFixture {
protected:
    // A data module whose profile points at the test server.
    std::unique_ptr<TdmMain> makeModule(quint16 port)
    {
        auto dm = std::make_unique<TdmMain>(nullptr, m_dir.filePath(QStringLiteral("fenwa.dat")));
        EXPECT_TRUE(harkel::test::SaveTestProfile(dm->SysInfo(), QStringLiteral("Test"), port));
        return dm;
    }

    // The start page's sequence: admission, login, settings; each followed by a disconnect.
    void signIn(TdmMain &dm, const QString &password, qint32 loginCode)
    {
        QString message;
        ASSERT_EQ(dm.CanUseZTServer(message), 0) << message.toStdString();
        dm.Disconnect();
        ASSERT_EQ(dm.Login(Database::adminUserName(), password, message), loginCode) << message.toStdString();
        dm.Disconnect();
    }

    // A whole cycle with a small method; its message on failure.
    static QString appVersionCycle(TdmMain &dm)
    {
        QString version, message;
        if (dm.GetAppServerVersion(version, message) && !version.isEmpty())
            return QString();
        return message.isEmpty() ? QStringLiteral("no version") : message;
    }

    // Serves the database on the same port again, as a restarted server.
    void restartOnTheSamePort(harkel::server::ServerOptions o)
    {
        o.port = server->port();
        restartServer(o);
        ASSERT_EQ(server->port(), o.port);
    }
};

TEST_F(DmMainEndToEnd, StartPageSequence)
{
    auto dm = makeModule(server->port());
    signIn(*dm, Database::demoPassword(), 0);
    EXPECT_EQ(dm->AutoUpdateServer(), QStringList{QStringLiteral("DoAutoUpdate=False")});
    EXPECT_EQ(dm->SysCategory(), QString());
    EXPECT_EQ(dm->UserName(), Database::adminUserName());
    EXPECT_TRUE(dm->AccessManager().GetRight(QStringLiteral("DocVoucher"), QStringLiteral("Save")).Enabled);

    QString message;
    ASSERT_TRUE(dm->InitClientSettings(message)) << message.toStdString();
    EXPECT_EQ(dm->ClientSettings->OrganizationTitle(), QStringLiteral("شرکت نمونه"));
    EXPECT_TRUE(dm->ClientSettings->OrganizationLogo().startsWith("\x89PNG"));
    EXPECT_FALSE(dm->Connected());
    EXPECT_EQ(dm->Params().Value(QStringLiteral("Port")), QStringLiteral("0"));

    // A document dataset connects as it opens and disconnects as it closes.
    dm->cdsLog.ParamByName(QStringLiteral("UserLogin")).SetValue(harkel::Variant(true));
    dm->cdsLog.Open();
    EXPECT_TRUE(dm->Connected());
    ASSERT_FALSE(dm->cdsLog.Eof());
    EXPECT_EQ(dm->cdsLog.FieldByName(QStringLiteral("LogTitle")).AsString(), QStringLiteral("ورود به نرم افزار"));
    EXPECT_EQ(dm->cdsLog.FieldByName(QStringLiteral("UserName")).AsString(), Database::adminUserName());
    EXPECT_EQ(dm->cdsLog.FieldByName(QStringLiteral("IP")).AsString(), QStringLiteral("127.0.0.1"));
    dm->cdsLog.Close();
    EXPECT_FALSE(dm->Connected());

    // The main window's re-validation leaves the connection open for a report.
    ASSERT_TRUE(dm->Login());
    dm->cdsRep.CreateParam(QStringLiteral("RepCode"), harkel::dataset::TFieldType::ftString)
        .SetValue(harkel::Variant(QStringLiteral("Balance")));
    dm->cdsRep.Open();
    EXPECT_EQ(dm->cdsRep.Fields().size(), 6u);
    EXPECT_FALSE(dm->cdsRep.Eof());
    dm->cdsRep.Close();
    dm->Disconnect();
}

TEST_F(DmMainEndToEnd, BadPasswordAndUnreachableServer)
{
    auto dm = makeModule(server->port());
    signIn(*dm, QStringLiteral("wrong"), 13);
    EXPECT_FALSE(dm->Connected());
    EXPECT_EQ(dm->UserName(), QString());
    QString message;
    EXPECT_FALSE(dm->InitClientSettings(message));
    EXPECT_EQ(message, QStringLiteral("خطا در بار گذاری تنظیمات اولیه") + kSep + kReLoginFailed);

    // A port where nothing listens.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    auto lost = makeModule(closedPort);
    message.clear();
    EXPECT_EQ(lost->CanUseZTServer(message), 100);
    EXPECT_FALSE(message.isEmpty());
    message.clear();
    EXPECT_FALSE(lost->ServerOperation(message, false, [](harkel::TZTServerMethodsClient &) {
        ADD_FAILURE() << "no server method on a failed connect";
    }));
    EXPECT_TRUE(message.endsWith(kSep + QStringLiteral("ارتباط با سرور برقرار نشد!"))) << message.toStdString();
    EXPECT_GT(message.size(), kSep.size() + 26);
}

// The profile's connection user and password go into every connection, and a
// server with a transport account lets in only that pair.
TEST_F(DmMainEndToEnd, ProfileCarriesTheTransportAccount)
{
    harkel::server::ServerOptions o = options();
    o.transportUser = QStringLiteral("ZTVer3");
    o.transportPassword = QStringLiteral("pass-of-profile");
    restartServer(o);

    auto dm = std::make_unique<TdmMain>(nullptr, m_dir.filePath(QStringLiteral("fenwa.dat")));
    ASSERT_TRUE(
        harkel::test::SaveTestProfile(dm->SysInfo(), QStringLiteral("Right"), server->port(), o.transportPassword));
    signIn(*dm, Database::demoPassword(), 0);

    auto wrong = std::make_unique<TdmMain>(nullptr, m_dir.filePath(QStringLiteral("fenwa.dat")));
    ASSERT_TRUE(harkel::test::SaveTestProfile(wrong->SysInfo(), QStringLiteral("Wrong"), server->port()));
    QString message;
    EXPECT_EQ(wrong->CanUseZTServer(message), 100);
    EXPECT_TRUE(message.contains(QStringLiteral("اتصال به سرور پذیرفته نشد"))) << message.toStdString();
    EXPECT_FALSE(wrong->Connected());
}

TEST_F(DmMainEndToEnd, ExpiredPassport)
{
    harkel::server::ServerOptions o = options();
    o.passportIdleMs = 1000;
    restartServer(o);

    auto dm = makeModule(server->port());
    signIn(*dm, Database::demoPassword(), 0);
    QThread::msleep(1300);
    QString message;
    EXPECT_FALSE(dm->ServerOperation(message, false, [](harkel::TZTServerMethodsClient &) {
        ADD_FAILURE() << "no server method after a failed re-validation";
    }));
    EXPECT_EQ(message, kReLoginFailed);
    EXPECT_FALSE(dm->Connected());
    EXPECT_FALSE(dm->Login());
    EXPECT_FALSE(dm->Connected());
}

// The admission check and the login that lose their connection answer 12,
// as a database fault does, but with the connection's own text.
TEST_F(DmMainEndToEnd, ConnectionLostDuringAdmissionOrLogin)
{
    for (const char *method : {"CanUseZTServer", "Login"}) {
        SCOPED_TRACE(method);
        harkel::rpc::TcpRpcChannelOptions options;
        options.callTimeoutMs = 500;
        TdmMain dm(std::make_unique<harkel::TTcpServerConnection>(options),
                   m_dir.filePath(QStringLiteral("fenwa.dat")));
        ASSERT_TRUE(harkel::test::SaveTestProfile(dm.SysInfo(), QStringLiteral("Test"), server->port()));
        auto admin = connect();
        setFault(*admin, QStringLiteral("%1=delay:3000").arg(QLatin1String(method)));
        QString message;
        const qint32 code =
            qstrcmp(method, "Login") == 0
                ? (dm.CanUseZTServer(message), dm.Login(Database::adminUserName(), Database::demoPassword(), message))
                : dm.CanUseZTServer(message);
        EXPECT_EQ(code, harkel::ConnectionCode::DatabaseUnusable);
        EXPECT_EQ(message,
                  QStringLiteral("پاسخ سرور به TZTServerMethods.%1 در زمان مقرر نرسید.").arg(QLatin1String(method)));
        setFault(*admin, QStringLiteral("%1=none").arg(QLatin1String(method)));
    }
}

// Two users edit one account through their own data modules: the second save
// carries a stale version and gets the current item back instead of
// overwriting the first; saved with that item, it goes through.
TEST_F(DmMainEndToEnd, CodeVersionConflictBetweenTwoClients)
{
    auto first = makeModule(server->port());
    auto second = makeModule(server->port());
    signIn(*first, Database::demoPassword(), 0);
    signIn(*second, Database::demoPassword(), 0);

    const auto account = [](TdmMain &dm, const QString &num) {
        harkel::TCodingList list;
        QString message;
        dm.OnGetCoding4Rep(nullptr, 1, list, message, false, num, QString(), 0, QString(), QString(), QString(), false);
        dm.Disconnect();
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        EXPECT_EQ(list.size(), 1);
        return list.isEmpty() ? harkel::TCodingItem{} : list.first();
    };
    const harkel::TCodingItem original = account(*first, QStringLiteral("1101"));
    ASSERT_FALSE(original.Version.isEmpty());
    EXPECT_EQ(account(*second, QStringLiteral("1101")), original);

    QString message;
    harkel::TCodingItem edited = original;
    edited.Title = QStringLiteral("صندوق مرکزی");
    harkel::TCodingItem saved;
    ASSERT_EQ(first->SetCodingItem(1, edited, saved, message), 0) << message.toStdString();
    first->Disconnect();
    EXPECT_EQ(saved.Title, edited.Title);
    EXPECT_NE(saved.Version, original.Version);

    harkel::TCodingItem stale = original;
    stale.Description = QStringLiteral("شرح کاربر دوم");
    harkel::TCodingItem current;
    ASSERT_EQ(second->SetCodingItem(1, stale, current, message), 1) << message.toStdString();
    EXPECT_EQ(current.Title, edited.Title);
    EXPECT_EQ(current.Version, saved.Version);
    EXPECT_EQ(account(*second, QStringLiteral("1101")).Title, edited.Title) << "the stale save changed nothing";

    current.Description = stale.Description;
    harkel::TCodingItem again;
    ASSERT_EQ(second->SetCodingItem(1, current, again, message), 0) << message.toStdString();
    second->Disconnect();
    const harkel::TCodingItem last = account(*first, QStringLiteral("1101"));
    EXPECT_EQ(last.Title, edited.Title);
    EXPECT_EQ(last.Description, stale.Description);
}

// The cycles of a data module go over one kept connection, but the server
// re-validates the passport of each: one revoked (as when its user is
// deactivated) or expired meanwhile is refused on that connection exactly as
// on a new one.
TEST_F(DmMainEndToEnd, APassportRevokedBetweenCyclesOnAKeptConnectionIsRefused)
{
    struct Case {
        const char *what;
        qint64 passportIdleMs;
        std::function<void(const QString &database, harkel::server::ZtServer &)> revoke;
    } cases[] = {
        {"revoked", harkel::server::PassportStore::kDefaultIdleMs,
         [](const QString &database, harkel::server::ZtServer &zt) {
             SideDb db(database);
             const QString admin =
                 db.value(QStringLiteral("SELECT id FROM users WHERE name = '%1'").arg(Database::adminUserName()))
                     .toString();
             ASSERT_FALSE(admin.isEmpty());
             zt.context().passports.expireUser(admin);
         }},
        {"expired", 1000, [](const QString &, harkel::server::ZtServer &) { QThread::msleep(1300); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearKeptConnections();
        harkel::server::ServerOptions o = options();
        o.passportIdleMs = c.passportIdleMs;
        restartOnTheSamePort(o);
        auto dm = makeModule(server->port());
        signIn(*dm, Database::demoPassword(), 0);
        EXPECT_EQ(appVersionCycle(*dm), QString());
        EXPECT_EQ(server->activeConnections(), 1) << "every cycle so far on one connection";
        EXPECT_EQ(harkel::rpc::ChannelPool::local()->size(), 1);

        c.revoke(dbPath(), *server);
        EXPECT_EQ(appVersionCycle(*dm), kReLoginFailed);
        EXPECT_FALSE(dm->Connected());
        EXPECT_FALSE(dm->Login());
        EXPECT_EQ(server->activeConnections(), 1) << "refused on the kept connection";
    }
}

// The kept connection of a server that has stopped is not used: the next
// cycle reaches the server on a new one.
TEST_F(DmMainEndToEnd, AServerRestartedBetweenCyclesIsReachedAgain)
{
    auto dm = makeModule(server->port());
    signIn(*dm, Database::demoPassword(), 0);
    EXPECT_EQ(appVersionCycle(*dm), QString());
    ASSERT_EQ(harkel::rpc::ChannelPool::local()->size(), 1);
    restartOnTheSamePort(options());
    EXPECT_EQ(appVersionCycle(*dm), QString()) << "the login is kept across the restart";
    EXPECT_EQ(server->activeConnections(), 1);
}

// Two data modules of one process take turns on one kept connection; what
// one cycle leaves on it (here the table chosen for export) never reaches the
// other's.
TEST_F(DmMainEndToEnd, TwoDataModulesNeverShareASessionsState)
{
    auto first = makeModule(server->port());
    auto second = makeModule(server->port());
    signIn(*first, Database::demoPassword(), 0);
    signIn(*second, Database::demoPassword(), 0);
    QString message;
    ASSERT_TRUE(first->SetTable4Export(QStringLiteral("log"), message)) << message.toStdString();
    first->Disconnect();

    try {
        second->cdsTable4Export.Open();
        ADD_FAILURE() << "the other module's table was served";
    } catch (const harkel::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("جدولی برای استخراج انتخاب نشده است."));
    }
    second->Disconnect();
    EXPECT_EQ(server->activeConnections(), 1) << "both modules on the one kept connection";

    ASSERT_TRUE(second->SetTable4Export(QStringLiteral("codes"), message)) << message.toStdString();
    second->cdsTable4Export.Open();
    EXPECT_TRUE(second->cdsTable4Export.FindField(QStringLiteral("num")));
    second->cdsTable4Export.Close();
}

// A kept connection closes after its idle time, by the program's event
// loop, and the server's thread for it ends.
TEST_F(DmMainEndToEnd, AnIdleKeptConnectionCloses)
{
    harkel::rpc::ChannelPool::setIdleTimeout(200);
    auto dm = makeModule(server->port());
    signIn(*dm, Database::demoPassword(), 0);
    EXPECT_EQ(harkel::rpc::ChannelPool::local()->size(), 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return harkel::rpc::ChannelPool::local()->size() == 0 && server->activeConnections() == 0; }, 10000))
        << harkel::rpc::ChannelPool::local()->size() << " kept, " << server->activeConnections() << " on the server";
    EXPECT_EQ(appVersionCycle(*dm), QString()) << "a new connection serves the next cycle";
}

} // namespace
