// The server against clients that do not behave: frames built to exhaust it,
// clients that have not logged in, guessed passwords.

#include "ServerFixture.h"
#include "SideDb.h"

#include "Connection.h"
#include "Database.h"
#include "LoginThrottle.h"
#include "rpc/RpcErrors.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

using harkel::TZTServerMethodsClient;
using harkel::rpc::RpcJson;
using harkel::server::Database;
using harkel::server::LoginThrottle;
using harkel::test::RawClient;
using harkel::test::ServerFixture;
using harkel::test::SideDb;
namespace rpc = harkel::rpc;
namespace ErrorCode = harkel::rpc::ErrorCode;

namespace {

QByteArray request(int id, const QByteArray &method, const QByteArray &paramsText)
{
    return "{\"jsonrpc\": \"2.0\", \"id\": " + QByteArray::number(id) + ", \"method\": \"" + method +
           "\", \"params\": " + paramsText + "}";
}

} // namespace

using HardeningTest = ServerFixture;

TEST_F(HardeningTest, DeepNestingIsRefusedAndTheServerServesOn)
{
    // Far deeper than the parser's limit, within a frame before the login.
    const QByteArray deep = QByteArray(10000, '[') + QByteArray(10000, ']');
    struct Case {
        const char *what;
        QByteArray payload;
    };
    const Case cases[] = {
        {"params nested 10,000 deep", request(1, "TZTServerMethods.ReLogin", deep)},
        {"the same under another key",
         "{\"jsonrpc\": \"2.0\", \"id\": 2, \"method\": \"$ping\", \"extra\": " + deep + "}"},
        {"objects nested 10,000 deep",
         request(3, "$connect", QByteArray(10000, '{').replace("{", "{\"a\":") + "1" + QByteArray(10000, '}'))},
    };
    // No handshake first: the frame alone must not hurt the server.
    RawClient raw(server->port());
    ASSERT_TRUE(raw.encrypted);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        raw.send(rpc::encodeFrame(c.payload));
        const RpcJson reply = raw.receive();
        ASSERT_TRUE(reply.is_object() && reply.contains("error")) << reply.dump();
        EXPECT_EQ(reply.at("error").at("code"), ErrorCode::ParseError);
        raw.sendJson({{"jsonrpc", "2.0"}, {"id", 9}, {"method", "$ping"}});
        EXPECT_TRUE(raw.receive().contains("result"));
    }
    // Deep JSON inside a text parameter is only text.
    raw.sendJson({{"jsonrpc", "2.0"}, {"id", 10}, {"method", "$connect"}, {"params", {{"protocol", 1}}}});
    ASSERT_TRUE(raw.receive().contains("result"));
    raw.send(rpc::encodeFrame(request(11, "TZTServerMethods.ReLogin", "[\"" + deep + "\"]")));
    EXPECT_EQ(raw.receive().at("result").at("return"), false);
    expectServing();
}

namespace {

struct ThrottleFixture {
    qint64 now = 1000;
    LoginThrottle throttle{[this] { return now; }};

    // An attempt that fails: the wait it was given (-1 when refused).
    qint64 fail(const QString &user, const QString &address)
    {
        const std::optional<qint64> wait = throttle.admit(user, address);
        if (!wait)
            return -1;
        now += *wait;
        throttle.failed(user, address);
        return *wait;
    }
};

const QString kAdmin = QStringLiteral("مدیر");
const QString kHere = QStringLiteral("10.0.0.1");
const QString kThere = QStringLiteral("10.0.0.2");

} // namespace

TEST(LoginThrottle, RepeatedFailuresWaitLongerUpToTheCap)
{
    ThrottleFixture f;
    QList<qint64> waits;
    for (int i = 0; i < 10; ++i)
        waits << f.fail(kAdmin, kHere);
    // Three free, one more at once, then each waits the delay its
    // predecessor reserved: 0.5 s doubling up to 8 s.
    EXPECT_EQ(waits, (QList<qint64>{0, 0, 0, 0, 500, 1000, 2000, 4000, 8000, 8000}));

    // A success clears the name's record only: the address's failures stay,
    // so a login with one's own account between guesses gains nothing.
    ASSERT_TRUE(f.throttle.admit(kAdmin, kHere));
    f.now += 8000;
    f.throttle.succeeded(kAdmin);
    EXPECT_EQ(f.throttle.admit(kAdmin, kThere), 0);
    EXPECT_GT(f.throttle.admit(QStringLiteral("Clerk"), kHere).value_or(LoginThrottle::kMaxWaitMs + 1), 0);
    // The address's record ages with time alone.
    f.now += LoginThrottle::kForgetMs + LoginThrottle::kMaxWaitMs;
    EXPECT_EQ(f.throttle.admit(QStringLiteral("Clerk"), kHere), 0);
}

TEST(LoginThrottle, NameAndAddressAreThrottledApart)
{
    const auto throttledAfterFailures = [](const QString &failUser, const QString &failAddress, const QString &user,
                                           const QString &address) {
        ThrottleFixture f;
        for (int i = 0; i < 6; ++i)
            f.fail(failUser, failAddress);
        return f.throttle.admit(user, address).value_or(LoginThrottle::kMaxWaitMs + 1) > 0;
    };
    const QString clerk = QStringLiteral("Clerk");
    // The name from anywhere, in any letter case; the address for any name.
    EXPECT_TRUE(throttledAfterFailures(kAdmin, kHere, kAdmin, kThere));
    EXPECT_TRUE(throttledAfterFailures(clerk, kHere, QStringLiteral("CLERK"), kThere));
    EXPECT_TRUE(throttledAfterFailures(kAdmin, kHere, clerk, kHere));
    EXPECT_FALSE(throttledAfterFailures(kAdmin, kHere, clerk, kThere));

    // Attempts at a throttled name do not hold up their address's other names.
    ThrottleFixture f;
    for (int i = 0; i < 6; ++i)
        f.fail(kAdmin, kHere);
    for (int i = 0; i < 3; ++i)
        f.throttle.admit(kAdmin, kThere);
    EXPECT_EQ(f.throttle.admit(clerk, kThere), 0);
}

TEST(LoginThrottle, ParallelAttemptsQueueAndTheFarOnesAreRefused)
{
    ThrottleFixture f;
    for (int i = 0; i < 5; ++i)
        f.fail(kAdmin, kHere);
    // Five failures: each attempt now reserves 2 s; those that would wait
    // more than 10 s are refused at once instead of holding a thread.
    QList<qint64> waits;
    for (int i = 0; i < 8; ++i)
        waits << f.throttle.admit(kAdmin, kHere).value_or(-1);
    EXPECT_EQ(waits, (QList<qint64>{1000, 3000, 5000, 7000, 9000, -1, -1, -1}));
}

TEST(LoginThrottle, FailuresAreForgottenAfterAQuietTime)
{
    ThrottleFixture f;
    for (int i = 0; i < 8; ++i)
        f.fail(kAdmin, kHere);
    f.now += LoginThrottle::kForgetMs + 8000;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.fail(kAdmin, kHere), 0) << i;
}

TEST(LoginThrottle, PruningPastItsBoundKeepsTheNewest)
{
    ThrottleFixture f;
    for (int i = 0; i < 3 * LoginThrottle::kMaxEntries; ++i) {
        f.fail(QStringLiteral("guess-%1").arg(i), QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256));
        ++f.now;
    }
    // The newest are still remembered.
    const QString last = QStringLiteral("guess-%1").arg(3 * LoginThrottle::kMaxEntries - 1);
    for (int i = 0; i < 3; ++i)
        f.fail(last, kThere);
    EXPECT_GT(f.throttle.admit(last, QStringLiteral("10.9.9.9")).value_or(1), 0);
}

TEST_F(HardeningTest, FailedLoginsAreLoggedAndSlowedDown)
{
    auto channel = connect();
    TZTServerMethodsClient proxy(*channel);
    QString passport, category, autoUpdate, permissions;
    ASSERT_EQ(proxy.CanUseZTServer(QStringLiteral("Demo"), passport, category, autoUpdate), 0);
    const QString unknown = QStringLiteral("ناشناس");
    for (const QString &user : {kAdmin, unknown, kAdmin})
        ASSERT_EQ(proxy.Login(user, QStringLiteral("wrong"), passport, permissions), 13);

    const QStringList logged = SideDb(dbPath()).rows(
        QStringLiteral("SELECT action, user_name, ip, message FROM log WHERE action = 'error' ORDER BY id"));
    EXPECT_EQ(logged, (QStringList{QStringLiteral("error||127.0.0.1|ورود ناموفق با نام کاربری «مدیر»"),
                                   QStringLiteral("error||127.0.0.1|ورود ناموفق با نام کاربری «ناشناس»"),
                                   QStringLiteral("error||127.0.0.1|ورود ناموفق با نام کاربری «مدیر»")}));

    // A fourth failure reserves the next turn half a second on; the right
    // password then waits for it, and is accepted.
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(proxy.Login(kAdmin, QStringLiteral("wrong"), passport, permissions), 13);
    EXPECT_EQ(proxy.Login(kAdmin, Database::demoPassword(), passport, permissions), 0);
    EXPECT_GE(timer.elapsed(), LoginThrottle::kFirstDelayMs);
}

TEST_F(HardeningTest, RefusedTransportAccountsAreLoggedAndSlowedDown)
{
    harkel::server::ServerOptions o = options();
    o.transportUser = QStringLiteral("demo");
    o.transportPassword = QStringLiteral("secret");
    restartServer(o);
    RawClient raw(server->port());
    ASSERT_TRUE(raw.encrypted);
    const auto connectAs = [&raw](const char *user, const char *password) {
        raw.sendJson({{"jsonrpc", "2.0"},
                      {"id", 1},
                      {"method", "$connect"},
                      {"params", {{"protocol", 1}, {"user", user}, {"password", password}}}});
        return raw.receive().contains("result");
    };
    for (int i = 0; i < 4; ++i)
        ASSERT_FALSE(connectAs("demo", "guess"));
    EXPECT_EQ(SideDb(dbPath()).rows(QStringLiteral("SELECT message FROM log WHERE action = 'error'")),
              QStringList(4, QStringLiteral("اتصال ناموفق با نام کاربری اتصال «demo»")));
    // A fourth failure reserves the next turn half a second on; the right
    // pair waits for it, and is accepted.
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(connectAs("demo", "secret"));
    EXPECT_GE(timer.elapsed(), LoginThrottle::kFirstDelayMs - 50);
}

TEST_F(HardeningTest, FramesBeforeLoginAreSmall)
{
    const qsizetype big = harkel::server::kMaxFrameBeforeLogin + 1;
    const QByteArray bigPing =
        "{\"jsonrpc\": \"2.0\", \"id\": 5, \"method\": \"$ping\", \"padding\": \"" + QByteArray(big, 'x') + "\"}";
    {
        // Not logged in: refused from its header on, and closed.
        RawClient raw(server->port());
        ASSERT_TRUE(raw.encrypted);
        raw.sendJson({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "$connect"}, {"params", {{"protocol", 1}}}});
        ASSERT_TRUE(raw.receive().contains("result"));
        raw.send(rpc::encodeFrame(bigPing));
        const RpcJson reply = raw.receive();
        ASSERT_TRUE(reply.is_object()) << reply.dump();
        EXPECT_EQ(reply.at("error").at("code"), ErrorCode::InvalidRequest);
        EXPECT_TRUE(raw.closedByServer());
    }
    // Logged in, the same frame is answered.
    QString passport;
    {
        auto channel = connect();
        passport = login(*channel);
    }
    RawClient raw(server->port());
    ASSERT_TRUE(raw.encrypted);
    raw.sendJson({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "$connect"}, {"params", {{"protocol", 1}}}});
    ASSERT_TRUE(raw.receive().contains("result"));
    raw.sendJson(
        {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "TZTServerMethods.ReLogin"}, {"params", {passport.toStdString()}}});
    ASSERT_EQ(raw.receive().at("result").at("return"), true);
    raw.send(rpc::encodeFrame(bigPing));
    EXPECT_TRUE(raw.receive().contains("result"));
    expectServing();
}

TEST_F(HardeningTest, ConnectionsNotLoggedInAreCappedPerAddress)
{
    harkel::server::ServerOptions o = options();
    o.maxAnonymousPerAddress = 3;
    restartServer(o);

    std::vector<std::unique_ptr<rpc::TcpRpcChannel>> waiting;
    for (int i = 0; i < 3; ++i)
        waiting.push_back(connect());
    EXPECT_THROW(connect(), rpc::RpcConnectionError) << "a fourth that has not logged in";

    // A login frees its place at once; logged in, it counts no more.
    login(*waiting.front());
    auto fourth = connect();
    EXPECT_THROW(connect(), rpc::RpcConnectionError);
    EXPECT_NO_THROW(waiting.front()->ping());

    // One that leaves frees its place once its thread has ended.
    waiting.back().reset();
    QDeadlineTimer deadline(10000);
    std::unique_ptr<rpc::TcpRpcChannel> again;
    while (!again && !deadline.hasExpired()) {
        try {
            again = connect();
        } catch (const rpc::RpcConnectionError &) {
            QThread::msleep(50);
        }
    }
    EXPECT_TRUE(again);
}

// A connection kept by its client and started afresh with $connect counts
// against its address again until it logs in; with the address at its cap,
// it is closed as a new one would be refused.
TEST_F(HardeningTest, AFreshSessionOnAKeptConnectionCountsAgainstItsAddress)
{
    harkel::server::ServerOptions o = options();
    o.maxAnonymousPerAddress = 1;
    restartServer(o);

    auto kept = connect();
    const QString passport = login(*kept);
    auto waiting = connect();
    EXPECT_THROW(kept->connectSession(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("tests")),
                 rpc::RpcConnectionError);
    EXPECT_FALSE(kept->isOpen());

    // Once the other has logged in, there is room for a fresh session again,
    // and the login takes it out of the count once more.
    login(*waiting);
    waiting->connectSession(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("tests"));
    EXPECT_THROW(connect(), rpc::RpcConnectionError) << "the fresh session holds the address's place";
    ASSERT_TRUE(TZTServerMethodsClient(*waiting).ReLogin(passport));
    EXPECT_NO_THROW(connect());
}

TEST(ServerFiles, WhatTheServerWritesIsReadableByItsOwnerOnly)
{
    // The usual mask, which leaves files readable by everyone unless their
    // mode says otherwise.
    const mode_t previous = ::umask(022);
    harkel::test::TempDir dir;
    {
        harkel::server::ServerOptions o;
        o.port = 0;
        o.db = dir.filePath(QStringLiteral("zt.db"));
        o.seedDemo = true;
        harkel::server::ZtServer server(o);
        server.start();
        // The journal files are there while a connection writes.
        {
            QSqlDatabase db = server.context().database.connection();
            harkel::server::Database::exec(db, QStringLiteral("INSERT INTO settings (key, value) VALUES ('k', 'v')"));
        }
        for (const char *file : {"zt.db", "zt.db-wal", "zt.db-shm", "ztserver-cert.pem", "ztserver-key.pem"}) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QString::fromLatin1(file))).constData(), &info), 0) << file;
            EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
        }
        server.context().database.releaseThreadConnection();
    }
    ::umask(previous);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("ztserver-key.pem.new"))));
}
