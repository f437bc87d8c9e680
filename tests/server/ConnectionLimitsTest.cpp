// What one connection, one login and one address may hold of the server:
// clients that write and never read, frames larger than any call, requests
// of countless values, connections per passport and per user, and the slots
// connections that have not logged in can never take.

#include "ServerFixture.h"
#include "StubbornClient.h"

#include "RequestLimits.h"
#include "rpc/RpcErrors.h"
#include "rpc/RpcFrame.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QtEndian>

using harkel::TdmMain;
using harkel::rpc::RpcJson;
using harkel::server::Database;
using harkel::test::ServerFixture;
using harkel::test::StubbornClient;
namespace rpc = harkel::rpc;
namespace ErrorCode = harkel::rpc::ErrorCode;

namespace {

const QString kInspector = QStringLiteral("بازرس");
const QString kClerk = QStringLiteral("حسابدار");

QByteArray pingFrame()
{
    return rpc::encodeFrame(rpc::dumpJson({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "$ping"}}));
}

class ConnectionLimits : public ServerFixture {
protected:
    // Restarts the server with changed options.
    template <typename Change>
    void restart(Change change)
    {
        harkel::server::ServerOptions o = options();
        change(o);
        restartServer(o);
    }
};

} // namespace

TEST_F(ConnectionLimits, AClientThatNeverReadsIsHeldToAFewFramesAndDropped)
{
    restart([](harkel::server::ServerOptions &o) { o.replyTimeoutMs = 1000; });
    struct Case {
        const char *what;
        bool logIn;
    };
    for (const Case &c : {Case{"before $connect", false}, Case{"logged in", true}}) {
        SCOPED_TRACE(c.what);
        StubbornClient client(server->port());
        ASSERT_TRUE(client.connected());
        if (c.logIn) {
            ASSERT_FALSE(client.logIn(kInspector, Database::demoPassword()).isEmpty());
        }
        // Unread replies fill the client's buffers; then the server stops
        // reading, and drops the client once a reply has stalled a second.
        const qint64 pushed = client.pushFor(pingFrame(), 30000);
        EXPECT_TRUE(client.failed()) << "still connected after pushing " << pushed << " bytes";
        EXPECT_LT(pushed, 32 * 1024 * 1024);
        EXPECT_TRUE(QTest::qWaitFor([&] { return server->activeConnections() == 0; }, 10000))
            << server->activeConnections() << " anon " << server->context().connectionSlots.anonymous() << " bound "
            << server->context().connectionSlots.bound();
    }
    expectServing();
}

TEST_F(ConnectionLimits, FramesAreRefusedFromTheirHeaderAndRequestsOfCountlessValuesUnread)
{
    StubbornClient client(server->port());
    ASSERT_TRUE(client.connected());
    ASSERT_FALSE(client.logIn(kInspector, Database::demoPassword()).isEmpty());
    // Many values, in a frame of ordinary length.
    ASSERT_TRUE(client.send(rpc::encodeFrame(harkel::test::PingOfManyValues(2 * harkel::server::kMaxRequestValues))));
    RpcJson reply = client.receive();
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    EXPECT_EQ(reply["error"]["code"], ErrorCode::InvalidRequest);
    EXPECT_TRUE(client.call("$ping", RpcJson::array()).contains("result"));

    // A header announcing more than the largest call (the demo's attachment
    // limit in base64) is answered without its body.
    const quint32 limit = harkel::server::maxFrameAfterLogin(options(), 2048);
    QByteArray header(4, '\0');
    qToBigEndian(limit + 1, header.data());
    ASSERT_TRUE(client.send(header));
    reply = client.receive(5000);
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    EXPECT_EQ(reply["error"]["code"], ErrorCode::InvalidRequest);
    EXPECT_TRUE(client.closedByServer(5000));
    expectServing();
}

TEST_F(ConnectionLimits, ConnectionsArePerPassportAndPerUserCapped)
{
    restart([](harkel::server::ServerOptions &o) {
        o.maxConnectionsPerPassport = 2;
        o.maxConnectionsPerUser = 3;
    });
    QString passport;
    {
        auto channel = connect();
        passport = admitAndLogin(*channel, kInspector, Database::demoPassword());
    }
    const auto reLogin = [&](const QString &with) {
        auto channel = connect();
        harkel::TZTServerMethodsClient(*channel).ReLogin(with);
        return channel;
    };
    std::vector<std::unique_ptr<rpc::TcpRpcChannel>> held;
    for (int i = 0; i < 2; ++i)
        ASSERT_NO_THROW(held.push_back(reLogin(passport)));
    try {
        reLogin(passport);
        ADD_FAILURE() << "a third connection of one passport";
    } catch (const rpc::RpcServerError &e) {
        EXPECT_EQ(
            e.message(),
            QStringLiteral(
                "تعداد اتصال‌های هم‌زمان این نشست به سرور به حد مجاز (2) "
                "رسیده "
                "است."));
    }
    // Another login of the user has one more place, then the user's cap holds.
    auto third = signIn(kInspector);
    try {
        signIn(kInspector);
        ADD_FAILURE() << "a fourth connection of one user";
    } catch (const rpc::RpcServerError &) {
    }
    EXPECT_THROW(reLogin(passport), rpc::RpcServerError);
    // Another user is not held up; one that leaves makes room.
    EXPECT_NO_THROW(signIn(kClerk));
    EXPECT_NO_THROW(held.front()->ping());
    held.pop_back();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            try {
                held.push_back(reLogin(passport));
                return true;
            } catch (const rpc::RpcServerError &) {
                return false;
            }
        },
        10000));
}

// A connection its client keeps for the next cycle leaves its passport's
// count at the handshake that starts that cycle, and its re-validation is
// held to the cap as a new connection's would be.
TEST_F(ConnectionLimits, AKeptConnectionIsCountedAfreshInItsNextCycle)
{
    restart([](harkel::server::ServerOptions &o) { o.maxConnectionsPerPassport = 1; });
    auto kept = connect();
    const QString passport = admitAndLogin(*kept, kInspector, Database::demoPassword());
    auto other = connect();
    EXPECT_THROW(harkel::TZTServerMethodsClient(*other).ReLogin(passport), rpc::RpcServerError)
        << "the kept connection holds the passport's one place";

    kept->connectSession(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("tests"));
    EXPECT_EQ(server->context().connectionSlots.bound(), 0);
    EXPECT_NO_THROW(harkel::TZTServerMethodsClient(*other).ReLogin(passport));
    EXPECT_THROW(harkel::TZTServerMethodsClient(*kept).ReLogin(passport), rpc::RpcServerError);
    EXPECT_NO_THROW(other->ping());
}

TEST_F(ConnectionLimits, AUserGetsInWhileOthersHoldEverySlotNotLoggedIn)
{
    restart([](harkel::server::ServerOptions &o) {
        o.maxConnections = 12;
        o.reservedConnections = 4;
        o.maxAnonymousPerAddress = 4;
    });
    // Three addresses take every slot, with TLS connections and plain ones
    // that never start TLS; those not logged in may hold only eight.
    std::vector<std::unique_ptr<StubbornClient>> held;
    for (const char *address : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        for (int i = 0; i < 4; ++i)
            held.push_back(std::make_unique<StubbornClient>(server->port(), address, i % 2 == 0));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->activeConnections() == 8; }, 10000));

    // A user from elsewhere logs in at once, twice.
    QElapsedTimer timer;
    timer.start();
    auto first = signIn(kInspector);
    auto second = signIn(kClerk);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_NO_THROW(first->ping());
    EXPECT_NO_THROW(second->ping());
}

// Connections that have not logged in, one from each of many addresses,
// never keep a newcomer out: the one held longest gives way. A user logs
// in from a fresh address, from an address among them and from here; and
// the program, whose connection waited past its admission check while its
// user typed and was closed for a newcomer meanwhile, logs in unawares.
TEST_F(ConnectionLimits, IdleConnectionsFromManyAddressesGiveWayToLogins)
{
    restart([](harkel::server::ServerOptions &o) {
        o.maxConnections = 40;
        o.reservedConnections = 8;
        o.maxAnonymousPerAddress = 4;
    });
    TdmMain module(nullptr, m_dir.filePath(QStringLiteral("fenwa.dat")));
    ASSERT_TRUE(harkel::test::SaveTestProfile(module.SysInfo(), QStringLiteral("Test"), server->port()));
    QString message;
    ASSERT_EQ(module.CanUseZTServer(message), 0) << message.toStdString();

    std::vector<std::unique_ptr<StubbornClient>> idle;
    for (int i = 1; i <= 60; ++i) {
        const QByteArray address = "127.1.0." + QByteArray::number(i);
        auto client = std::make_unique<StubbornClient>(server->port(), address.constData());
        if (client->connected())
            client->call("$connect", {{"protocol", 1}});
        idle.push_back(std::move(client));
    }
    EXPECT_LE(server->context().connectionSlots.anonymous(), 32);

    int loggedIn = 0;
    for (int i = 1; i <= 10; ++i) {
        const QByteArray address = "127.2.0." + QByteArray::number(i);
        StubbornClient fresh(server->port(), address.constData());
        loggedIn += fresh.logIn(kInspector, Database::demoPassword()).isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(loggedIn, 10) << "of 10 from fresh addresses";
    StubbornClient neighbour(server->port(), "127.1.0.7");
    EXPECT_FALSE(neighbour.logIn(kInspector, Database::demoPassword()).isEmpty()) << "from an idle one's address";
    EXPECT_NO_THROW(signIn(kClerk)) << "from 127.0.0.1";

    EXPECT_EQ(module.Login(Database::adminUserName(), Database::demoPassword(), message), 0) << message.toStdString();
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
}

// The server closes a connection left idle before its login; the program
// notices before it sends the login, and sends it on a new connection.
TEST_F(ConnectionLimits, AConnectionClosedBeforeLoginIsReplacedUnnoticed)
{
    restart([](harkel::server::ServerOptions &o) { o.idleTimeoutMs = 300; });
    TdmMain module(nullptr, m_dir.filePath(QStringLiteral("fenwa.dat")));
    ASSERT_TRUE(harkel::test::SaveTestProfile(module.SysInfo(), QStringLiteral("Test"), server->port()));
    QString message;
    ASSERT_EQ(module.CanUseZTServer(message), 0) << message.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->activeConnections() == 0; }, 10000));
    EXPECT_EQ(module.Login(Database::adminUserName(), Database::demoPassword(), message), 0) << message.toStdString();
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    EXPECT_TRUE(module.Login()) << "the session it opened is valid";
}

// Admission checks on fresh sessions, again and again, from one address and
// from many: the passports they leave are bounded per address and in all,
// the oldest giving way.
TEST_F(ConnectionLimits, AdmissionPassportsAreBoundedPerAddressAndInAll)
{
    restart([](harkel::server::ServerOptions &o) {
        o.maxAdmissionPassportsPerAddress = 5;
        o.maxAdmissionPassports = 12;
    });
    harkel::server::PassportStore &passports = server->context().passports;
    const auto admit = [](StubbornClient &client, bool freshSession) {
        RpcJson request{{"jsonrpc", "2.0"},
                        {"id", 1},
                        {"method", "TZTServerMethods.CanUseZTServer"},
                        {"params", {"Demo", "", "", ""}}};
        if (freshSession)
            request["session"] = {{"protocol", 1}};
        if (!client.send(rpc::encodeFrame(rpc::dumpJson(request))))
            return QString();
        const RpcJson reply = client.receive();
        return reply.contains("result") ? QString::fromStdString(reply["result"]["io"][0].get<std::string>())
                                        : QString();
    };
    // One connection, a fresh session for each check: the one before goes.
    StubbornClient one(server->port(), "127.5.0.1");
    QString last;
    for (int i = 0; i < 20; ++i)
        last = admit(one, i % 2 == 0 || i > 10);
    ASSERT_FALSE(last.isEmpty());
    EXPECT_EQ(passports.admissionPassports(), 1);

    // Connections of one address, then of many: the oldest give way.
    std::vector<std::unique_ptr<StubbornClient>> held;
    QStringList issued;
    for (int a = 1; a <= 4; ++a) {
        const QByteArray address = "127.5.1." + QByteArray::number(a);
        for (int i = 0; i < 8; ++i) {
            held.push_back(std::make_unique<StubbornClient>(server->port(), address.constData()));
            held.back()->call("$connect", {{"protocol", 1}});
            issued << admit(*held.back(), false);
            EXPECT_LE(passports.admissionPassports(), 12);
        }
    }
    EXPECT_EQ(passports.admissionPassports(), 12);
    EXPECT_FALSE(passports.isLive(issued.first()));
    EXPECT_FALSE(passports.isLive(issued[2])) << "beyond its address's five";
    EXPECT_TRUE(passports.isLive(issued.last()));
    EXPECT_TRUE(passports.isLive(issued[issued.size() - 5]));
    // A login from a connection whose admission passport went is let in all the same.
    EXPECT_FALSE(held.front()->logIn(kClerk, Database::demoPassword()).isEmpty());
}

TEST_F(ConnectionLimits, AHandshakeNotFinishedInTimeEndsTheConnection)
{
    StubbornClient plain(server->port(), "127.0.0.1", false);
    ASSERT_TRUE(plain.connected());
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(plain.closedByServer(15000));
    EXPECT_LT(timer.elapsed(), 7000) << "a few seconds";
}

// A login the user's connections have no room for is refused without ending
// any of the user's passports: the one in use stays valid.
TEST_F(ConnectionLimits, ALoginRefusedForWantOfConnectionsEndsNoOtherPassport)
{
    restart([](harkel::server::ServerOptions &o) {
        o.maxConnectionsPerUser = 1;
        o.maxPassportsPerUser = 1;
    });
    auto first = connect();
    const QString passport = admitAndLogin(*first, kInspector, Database::demoPassword());
    auto second = connect();
    harkel::TZTServerMethodsClient proxy(*second);
    QString admission, category, autoUpdate, granted;
    ASSERT_EQ(proxy.CanUseZTServer(QStringLiteral("Demo"), admission, category, autoUpdate), 0);
    EXPECT_THROW(proxy.Login(kInspector, Database::demoPassword(), admission, granted), rpc::RpcServerError);
    EXPECT_TRUE(server->context().passports.validUser(passport).has_value());
    EXPECT_TRUE(harkel::TZTServerMethodsClient(*first).ReLogin(passport));
}

// A client whose connection was refused sends nothing and says so, for the
// tests that start clients while a server may be going.
TEST_F(ConnectionLimits, AStubbornClientThatCouldNotConnectSendsNothing)
{
    const quint16 port = server->port();
    server.reset();
    StubbornClient client(port);
    ASSERT_FALSE(client.connected());
    EXPECT_FALSE(client.send(pingFrame()));
    EXPECT_EQ(client.pushFor(pingFrame(), 100), 0);
    EXPECT_TRUE(client.call("$ping", RpcJson::array()).is_null());
    EXPECT_TRUE(client.logIn(kInspector, Database::demoPassword()).isEmpty());
}

// An administrator's attachment limit, however large, gives frames of the
// protocol's own limit at most and never overflows on the way.
TEST(RequestLimits, AHugeAttachmentLimitGivesTheProtocolsLargestFrame)
{
    const harkel::server::ServerOptions o;
    for (const qint64 kb : {qint64(48 * 1024), qint64(4'500'000'000'000'000), qint64(5'000'000'000'000'000),
                            std::numeric_limits<qint64>::max() / 2, std::numeric_limits<qint64>::max()})
        EXPECT_EQ(harkel::server::maxFrameAfterLogin(o, kb), rpc::kMaxFrameSize) << kb;
    EXPECT_LT(harkel::server::maxFrameAfterLogin(o, 2048), rpc::kMaxFrameSize);
}
