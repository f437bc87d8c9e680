// The server against clients that do not behave: frames built to exhaust it,
// clients that have not logged in, guessed passwords.

#include "ServerFixture.h"
#include "SideDb.h"
#include "StubbornClient.h"

#include "Connection.h"
#include "Database.h"
#include "FailedAttemptLog.h"
#include "LoginThrottle.h"
#include "rpc/RpcErrors.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using harkel::TZTServerMethodsClient;
using harkel::rpc::RpcJson;
using harkel::server::Database;
using harkel::server::LoginThrottle;
using harkel::test::RawClient;
using harkel::test::ServerFixture;
using harkel::test::SideDb;
using harkel::test::StubbornClient;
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

    // A login that fails: the wait it was given (-1 when refused).
    qint64 fail(const QString &user, const QString &address)
    {
        const std::optional<qint64> wait = throttle.admit(LoginThrottle::loginKeys(address, user));
        if (!wait)
            return -1;
        now += *wait;
        throttle.failed(LoginThrottle::loginKeys(address, user));
        return *wait;
    }
    // A login that succeeds after its wait, which it returns.
    qint64 succeed(const QString &user, const QString &address)
    {
        const qint64 wait = throttle.admit(LoginThrottle::loginKeys(address, user)).value_or(-1);
        now += std::max<qint64>(0, wait);
        throttle.forget(LoginThrottle::nameKey(address, user));
        return wait;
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

    // A success forgets the address's failures with that name only: a
    // login with one's own account between guesses at others gains nothing.
    f.now += 8000;
    EXPECT_EQ(f.succeed(kAdmin, kHere), 0);
    EXPECT_GT(f.throttle.admit(LoginThrottle::loginKeys(kHere, QStringLiteral("Clerk"))).value_or(1), 0);
    // The address's record ages with time alone.
    f.now += LoginThrottle::kForgetMs + LoginThrottle::kMaxWaitMs;
    EXPECT_EQ(f.throttle.admit(LoginThrottle::loginKeys(kHere, QStringLiteral("Clerk"))), 0);
}

// Guesses slow down the address they come from, for every name; never the
// name from another address.
TEST(LoginThrottle, TheSourceOfGuessesIsThrottledNeverTheName)
{
    const auto throttledAfterFailures = [](const QString &failUser, const QString &failAddress, const QString &user,
                                           const QString &address) {
        ThrottleFixture f;
        for (int i = 0; i < 6; ++i)
            f.fail(failUser, failAddress);
        return f.throttle.admit(LoginThrottle::loginKeys(address, user)).value_or(LoginThrottle::kMaxWaitMs + 1) > 0;
    };
    const QString clerk = QStringLiteral("Clerk");
    EXPECT_FALSE(throttledAfterFailures(kAdmin, kHere, kAdmin, kThere));
    EXPECT_TRUE(throttledAfterFailures(kAdmin, kHere, kAdmin, kHere));
    EXPECT_TRUE(throttledAfterFailures(kAdmin, kHere, clerk, kHere));
    EXPECT_FALSE(throttledAfterFailures(kAdmin, kHere, clerk, kThere));
    EXPECT_EQ(LoginThrottle::nameKey(kHere, clerk), LoginThrottle::nameKey(kHere, QStringLiteral("CLERK")));
    // An address written as IPv6 is the same source; an IPv6 client's
    // network of 64 bits is one source.
    EXPECT_TRUE(throttledAfterFailures(kAdmin, kHere, kAdmin, QStringLiteral("::ffff:10.0.0.1")));
    EXPECT_TRUE(throttledAfterFailures(kAdmin, QStringLiteral("2001:db8:1:2::5"), clerk,
                                       QStringLiteral("2001:db8:1:2:ffff::9")));
    EXPECT_FALSE(
        throttledAfterFailures(kAdmin, QStringLiteral("2001:db8:1:2::5"), clerk, QStringLiteral("2001:db8:1:3::5")));

    // Guessing from many addresses at once leaves the user's own address
    // free, whatever the number.
    ThrottleFixture f;
    for (int a = 0; a < 200; ++a)
        for (int i = 0; i < 8; ++i)
            f.fail(kAdmin, QStringLiteral("10.1.%1.%2").arg(a / 250).arg(a % 250));
    EXPECT_EQ(f.throttle.admit(LoginThrottle::loginKeys(kThere, kAdmin)), 0);
}

// One address trying many names, with a successful login of its own
// between each two, is held to the pace of a single guesser.
TEST(LoginThrottle, ASprayOfNamesIsHeldDespiteOwnLoginsBetween)
{
    ThrottleFixture f;
    QList<qint64> waits;
    for (int i = 0; i < 8; ++i) {
        waits << f.fail(QStringLiteral("guess-%1").arg(i), kHere);
        f.succeed(QStringLiteral("Clerk"), kHere);
    }
    EXPECT_EQ(waits.mid(0, 3), (QList<qint64>{0, 0, 0}));
    EXPECT_GE(waits.last(), LoginThrottle::kMaxDelayMs / 2) << "waits " << waits.size();
    // Sent all at once, the far ones are refused unchecked.
    int refused = 0;
    for (int i = 0; i < 8; ++i)
        refused += f.throttle.admit(LoginThrottle::loginKeys(kHere, QStringLiteral("more-%1").arg(i))) ? 0 : 1;
    EXPECT_GT(refused, 0);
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
        waits << f.throttle.admit(LoginThrottle::loginKeys(kHere, kAdmin)).value_or(-1);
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
    const auto address = [](int i) { return QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256); };
    const int count = 2 * LoginThrottle::kMaxEntries;
    for (int i = 0; i < count; ++i) {
        f.fail(QStringLiteral("guess"), address(i));
        ++f.now;
    }
    // A recent one still has its failure: three more make it wait.
    for (int i = 0; i < 3; ++i)
        f.fail(QStringLiteral("guess"), address(count - 100));
    EXPECT_GT(f.throttle.admit(LoginThrottle::loginKeys(address(count - 100), QStringLiteral("other"))).value_or(1), 0);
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
    // One row per address and name as the first failure comes; the
    // window's later ones are counted in it.
    EXPECT_EQ(logged, (QStringList{QStringLiteral("error||127.0.0.1|ورود ناموفق با نام کاربری «مدیر»"),
                                   QStringLiteral("error||127.0.0.1|ورود ناموفق با نام کاربری «ناشناس»")}));

    // A fourth failure reserves the next turn half a second on; the right
    // password then waits for it, and is accepted.
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(proxy.Login(kAdmin, QStringLiteral("wrong"), passport, permissions), 13);
    EXPECT_EQ(proxy.Login(kAdmin, Database::demoPassword(), passport, permissions), 0);
    EXPECT_GE(timer.elapsed(), LoginThrottle::kFirstDelayMs);
}

// One row per address and name tried in each window, written at its first
// failure; its counts once the window has closed, also when no attempt
// follows. Attempts refused with a name that failed no check count in one
// row for their address.
TEST_F(HardeningTest, FailedAttemptsAreCountedPerAddressAndNameInEachWindow)
{
    qint64 now = 0;
    harkel::server::FailedAttemptLog log(
        QStringLiteral("ورود ناموفق با نام کاربری «%1»"),
        QStringLiteral("ورود ناموفق با نام‌های کاربری دیگر"), 60000,
        [&now] { return now; });
    QSqlDatabase db = server->context().database.connection();
    const auto rows = [this] {
        return SideDb(dbPath()).rows(QStringLiteral("SELECT ip, message FROM log WHERE action = 'error' ORDER BY id"));
    };
    const QString here = QStringLiteral("10.0.0.1");
    const QString there = QStringLiteral("10.0.0.2");
    log.failed(db, here, kAdmin);
    for (int i = 0; i < 3; ++i)
        log.refused(db, here, kAdmin);
    log.failed(db, here, kAdmin);
    log.refused(db, here, QStringLiteral("x"));
    log.refused(db, here, QStringLiteral("y"));
    log.failed(db, there, kAdmin);
    const QStringList first{QStringLiteral("10.0.0.1|ورود ناموفق با نام کاربری «مدیر»"),
                            QStringLiteral("10.0.0.2|ورود ناموفق با نام کاربری «مدیر»")};
    EXPECT_EQ(rows(), first);
    now += 30000;
    log.flush(db);
    EXPECT_EQ(rows(), first) << "the windows are still open";
    now += 30000;
    log.flush(db);
    EXPECT_EQ(rows(),
              (QStringList{
                  QStringLiteral("10.0.0.1|ورود ناموفق با نام کاربری «مدیر»؛ 5 تلاش در 60 "
                                 "ثانیه: 2 با رمز نادرست، 3 رد شده پیش از بررسی رمز"),
                  first[1],
                  QStringLiteral(
                      "10.0.0.1|ورود ناموفق با نام‌های کاربری دیگر؛ 2 تلاش در 60 "
                      "ثانیه: 0 با رمز نادرست، 2 رد شده پیش از بررسی رمز")}));
    log.failed(db, here, kAdmin);
    EXPECT_EQ(rows().size(), 4) << "a new window, a new row";
    db = QSqlDatabase();
    server->context().database.releaseThreadConnection();
}

namespace {

// Clients on other addresses that send the same request over and over as
// fast as the server answers, each on a connection of its own, until
// stopped: what a guesser of passwords does.
class Hammer {
public:
    // first: what each connection sends once before (may be null).
    Hammer(quint16 port, const std::vector<const char *> &addresses, const RpcJson &first,
           std::function<RpcJson(const RpcJson &firstReply)> request)
    {
        for (const char *address : addresses) {
            m_threads.emplace_back([this, port, address, first, request] {
                StubbornClient client(port, address);
                RpcJson firstReply;
                if (!first.is_null()) {
                    firstReply = client.call(first.at(0).get<std::string>().c_str(), first.at(1));
                    if (!firstReply.contains("result"))
                        return;
                }
                const RpcJson sent = request(firstReply);
                const QDeadlineTimer deadline(60000);
                while (!m_stop && !deadline.hasExpired()) {
                    const RpcJson reply = client.call(sent.at(0).get<std::string>().c_str(), sent.at(1));
                    if (reply.is_null())
                        return;
                    ++m_answered;
                }
            });
        }
    }
    ~Hammer() { stop(); }

    // Waits until the server has answered that many requests in all.
    bool waitFor(int answered) const
    {
        return QTest::qWaitFor([&] { return m_answered >= answered; }, 30000);
    }
    // Stops, and returns how many requests were answered.
    int stop()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            if (t.joinable())
                t.join();
        return m_answered;
    }

private:
    std::atomic_bool m_stop{false};
    std::atomic<int> m_answered{0};
    std::vector<std::thread> m_threads;
};

// How many attempts an event-log row of refused attempts counts: the number
// its message gives, or one for a row that gives none.
int attemptsOf(const QString &message)
{
    static const QRegularExpression count(QStringLiteral("؛ (\\d+) تلاش"));
    const QRegularExpressionMatch m = count.match(message);
    return m.hasMatch() ? m.captured(1).toInt() : 1;
}

} // namespace

// Wrong passwords for a name slow down the addresses they come from, never
// the name: its user logs in at once from an address that has not been
// guessing. Every attempt reaches the event log, in one row per address
// and name that counts them.
TEST_F(HardeningTest, GuessesAtANameNeverKeepItsUserOut)
{
    const std::string admin = kAdmin.toStdString();
    Hammer guessers(server->port(), {"127.3.0.1", "127.3.0.1", "127.3.0.2", "127.3.0.2"},
                    RpcJson::array({"$connect", {{"protocol", 1}}}), [&](const RpcJson &) {
                        return RpcJson::array({"TZTServerMethods.Login", {admin, "wrong", "", ""}});
                    });
    ASSERT_TRUE(guessers.waitFor(200));
    for (int i = 0; i < 3; ++i) {
        StubbornClient user(server->port());
        EXPECT_FALSE(user.logIn(kAdmin, Database::demoPassword()).isEmpty()) << "login " << i;
        ASSERT_TRUE(guessers.waitFor(200 + 50 * i));
    }
    const int attempts = guessers.stop();

    // The counts of windows still open are written as the server stops.
    server.reset();
    const QStringList rows =
        SideDb(dbPath()).rows(QStringLiteral("SELECT ip, message FROM log WHERE action = 'error' ORDER BY ip"));
    ASSERT_EQ(rows.size(), 2) << rows.join(u'\n').toStdString();
    int logged = 0;
    for (const QString &row : rows) {
        EXPECT_TRUE(row.contains(QStringLiteral("«مدیر»"))) << row.toStdString();
        logged += attemptsOf(row);
    }
    EXPECT_TRUE(rows[0].startsWith(u"127.3.0.1|") && rows[1].startsWith(u"127.3.0.2|"));
    EXPECT_EQ(logged, attempts);
}

// The transport account is the same in every client's settings: wrong
// passwords for it say something only about the address they come from.
TEST_F(HardeningTest, WrongTransportPasswordsKeepOnlyTheirOwnAddressOut)
{
    harkel::server::ServerOptions o = options();
    o.transportUser = QStringLiteral("demo");
    o.transportPassword = QStringLiteral("secret");
    restartServer(o);
    Hammer guesser(server->port(), {"127.4.0.1", "127.4.0.2"}, nullptr, [](const RpcJson &) {
        return RpcJson::array({"$connect", {{"protocol", 1}, {"user", "demo"}, {"password", "guess"}}});
    });
    ASSERT_TRUE(guesser.waitFor(12));
    for (int i = 0; i < 3; ++i) {
        StubbornClient client(server->port());
        const RpcJson reply = client.call("$connect", {{"protocol", 1}, {"user", "demo"}, {"password", "secret"}});
        EXPECT_TRUE(reply.contains("result")) << i << ": " << reply.dump();
    }
    guesser.stop();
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
              QStringList(1, QStringLiteral("اتصال ناموفق با نام کاربری اتصال «demo»")));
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

// An address holds a few connections not logged in at most; its newcomer
// takes the place of its one waiting longest, so that its own idle ones
// never keep it out.
TEST_F(HardeningTest, ConnectionsNotLoggedInAreCappedPerAddress)
{
    harkel::server::ServerOptions o = options();
    o.maxAnonymousPerAddress = 3;
    restartServer(o);

    std::vector<std::unique_ptr<rpc::TcpRpcChannel>> waiting;
    for (int i = 0; i < 4; ++i)
        waiting.push_back(connect());
    EXPECT_THROW(waiting[0]->ping(), rpc::RpcConnectionError) << "the first gave way to the fourth";
    EXPECT_NO_THROW(waiting[1]->ping());

    // A login frees its place at once; logged in, it gives way no more.
    login(*waiting[1]);
    waiting.push_back(connect());
    EXPECT_NO_THROW(waiting[2]->ping());
    waiting.push_back(connect());
    EXPECT_THROW(waiting[2]->ping(), rpc::RpcConnectionError);
    EXPECT_NO_THROW(waiting[1]->ping());
    EXPECT_NO_THROW(waiting[3]->ping());
    EXPECT_NO_THROW(waiting.back()->ping());
}

// A connection kept by its client and started afresh with $connect counts
// against its address again until it logs in, as a newcomer would: at the
// address's cap, the one waiting longest gives way to it.
TEST_F(HardeningTest, AFreshSessionOnAKeptConnectionCountsAgainstItsAddress)
{
    harkel::server::ServerOptions o = options();
    o.maxAnonymousPerAddress = 1;
    restartServer(o);

    auto kept = connect();
    const QString passport = login(*kept);
    auto waiting = connect();
    EXPECT_NO_THROW(kept->connectSession(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("tests")));
    EXPECT_THROW(waiting->ping(), rpc::RpcConnectionError) << "it held the address's place";

    // Logged in again, it leaves the place to a newcomer.
    ASSERT_TRUE(TZTServerMethodsClient(*kept).ReLogin(passport));
    auto newcomer = connect();
    EXPECT_NO_THROW(newcomer->ping());
    EXPECT_NO_THROW(kept->ping());
    EXPECT_EQ(server->context().connectionSlots.anonymous(), 1);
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
