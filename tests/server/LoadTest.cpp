// Many clients at once, each running the client's full cycle per call:
// connect (on the connection its cycle before kept, or every tenth time on a
// new one with a TLS handshake), start the session, re-validate the
// passport, call, disconnect; every fourth cycle is a whole sign-in instead
// (admission check, login, a document read), while other clients keep
// saving documents. Every call, every login and every save must succeed:
// none may find the database busy.

#include "RequestLimits.h"
#include "ServerFixture.h"
#include "ServerOptions.h"
#include "StubbornClient.h"
#include "rpc/ChannelPool.h"
#include "variant/Error.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>

#include <atomic>
#include <mutex>
#include <thread>

using harkel::TZTServerMethodsClient;
using harkel::server::Database;
using harkel::test::ServerFixture;

namespace {

// A balanced voucher's fields as the client sends them to be saved.
QString voucherJson(const QString &description)
{
    harkel::TDocFields fields;
    fields.Add(QStringLiteral("DocNo"), harkel::Variant(QStringLiteral("9")));
    fields.Add(QStringLiteral("DocDate"), harkel::Variant::fromDateTime(45500));
    fields.Add(QStringLiteral("Description"), harkel::Variant(description));
    fields.Add(QStringLiteral("AccountNo"), harkel::Variant(QStringLiteral("1101")));
    fields.Add(QStringLiteral("CreditAccountNo"), harkel::Variant(QStringLiteral("4101")));
    fields.Add(QStringLiteral("Debit"), harkel::Variant(qint64(100)));
    fields.Add(QStringLiteral("Credit"), harkel::Variant(qint64(100)));
    QString error;
    const QString json = harkel::TSerialize().Marshall(fields, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return json;
}

} // namespace

// The fifty clients share one login and one user, and sign in as that user
// hundreds of times: far beyond what one user's program holds at once.
class LoadTest : public ServerFixture {
protected:
    harkel::server::ServerOptions options() const override
    {
        harkel::server::ServerOptions o = ServerFixture::options();
        o.maxConnectionsPerUser = o.maxConnectionsPerPassport = 128;
        o.maxPassportsPerUser = 1000;
        return o;
    }
};

TEST_F(LoadTest, FiftyClientsSigningInAndCallingWhileOthersSave)
{
    constexpr int kClients = 50;
    constexpr int kCycles = 40;
    constexpr int kSignInEvery = 4;
    constexpr int kWriters = 2;
    QString passport;
    {
        auto channel = connect();
        passport = login(*channel);
    }
    const QString json = voucherJson(QStringLiteral("بار"));

    std::atomic<int> answered{0};
    std::atomic<int> logins{0};
    std::atomic<int> saves{0};
    std::atomic<bool> done{false};
    std::mutex errorsMutex;
    QStringList errors;
    const auto fail = [&](const QString &what) {
        std::lock_guard lock(errorsMutex);
        errors << what;
    };
    const auto open = [this](harkel::rpc::TcpRpcChannel &channel) {
        channel.open(QStringLiteral("127.0.0.1"), server->port());
        channel.connectSession(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("load"));
    };
    harkel::rpc::ChannelEndpoint endpoint;
    endpoint.host = QStringLiteral("127.0.0.1");
    endpoint.port = server->port();
    endpoint.user = QStringLiteral("ZTVer3");
    endpoint.password = QStringLiteral("7093");

    // The writers save on one connection each until the callers are done.
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            try {
                harkel::rpc::TcpRpcChannel channel;
                open(channel);
                TZTServerMethodsClient proxy(channel);
                if (!proxy.ReLogin(passport))
                    throw harkel::Error(QStringLiteral("re-validation refused"));
                qint64 id = 0;
                while (!done) {
                    QString message;
                    id = proxy.TempSaveDoc(id, Database::demoFormType(), json, message);
                    if (id <= 0)
                        throw harkel::Error(QStringLiteral("save refused: ") + message);
                    ++saves;
                }
            } catch (const harkel::Error &e) {
                fail(QStringLiteral("writer %1: %2").arg(w).arg(e.message()));
            }
        });
    }

    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            // This thread's kept connections.
            harkel::rpc::ChannelPool &pool = *harkel::rpc::ChannelPool::local();
            for (int i = 0; i < kCycles; ++i) {
                try {
                    const bool signIn = (c + i) % kSignInEvery == 0;
                    // A re-validation may start the session itself; a sign-in
                    // starts with a $connect.
                    std::unique_ptr<harkel::rpc::TcpRpcChannel> channel =
                        pool.acquire(endpoint, QStringLiteral("load"), QString(),
                                     signIn ? harkel::rpc::ChannelPool::SessionStart::Connect
                                            : harkel::rpc::ChannelPool::SessionStart::WithNextRequest);
                    TZTServerMethodsClient proxy(*channel);
                    if (signIn) {
                        QString own, category, autoUpdate, permissions;
                        qint32 code = proxy.CanUseZTServer(QStringLiteral("Demo"), own, category, autoUpdate);
                        if (code != 0)
                            throw harkel::Error(QStringLiteral("admission check answered %1").arg(code));
                        code = proxy.Login(Database::adminUserName(), Database::demoPassword(), own, permissions);
                        if (code != 0)
                            throw harkel::Error(QStringLiteral("login answered %1").arg(code));
                        ++logins;
                        QString doc, message;
                        qint64 lock = -1;
                        if (proxy.GetDoc(0, Database::demoFormType(), QStringLiteral("dcTemp"),
                                         QStringLiteral("naFirst"), doc, lock, message, false) <= 0)
                            throw harkel::Error(QStringLiteral("no document: ") + message);
                    } else {
                        if (!proxy.ReLogin(passport))
                            throw harkel::Error(QStringLiteral("re-validation refused"));
                        // The in-out text carries the call's identity there and back.
                        QString version;
                        QString text = QStringLiteral("%1/%2").arg(c).arg(i);
                        if (!proxy.GetAppVersion(version, text) || version.isEmpty() || !text.isEmpty())
                            throw harkel::Error(QStringLiteral("wrong answer"));
                    }
                    if (i % 10 == 9)
                        channel->close();
                    else
                        pool.release(std::move(channel));
                    ++answered;
                } catch (const harkel::Error &e) {
                    fail(QStringLiteral("client %1 cycle %2: %3").arg(c).arg(i).arg(e.message()));
                }
            }
            pool.clear();
        });
    }
    // How many connection threads the server holds at most meanwhile.
    int peak = 0;
    std::atomic<bool> watched{false};
    std::thread watcher([&] {
        while (!watched) {
            peak = std::max(peak, server->activeConnections());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    for (std::thread &t : clients)
        t.join();
    done = true;
    for (std::thread &t : writers)
        t.join();
    watched = true;
    watcher.join();
    std::printf("load: %d cycles (%d sign-ins) beside %d saves in %lld ms, at most %d connections at once\n",
                kClients * kCycles, logins.load(), saves.load(), static_cast<long long>(timer.elapsed()), peak);

    EXPECT_EQ(answered.load(), kClients * kCycles);
    EXPECT_EQ(logins.load(), kClients * kCycles / kSignInEvery);
    EXPECT_GE(saves.load(), kWriters) << "the saves ran beside the logins";
    EXPECT_TRUE(errors.isEmpty()) << errors.mid(0, 5).join(QLatin1Char('\n')).toStdString();
}

namespace {

// The ztserver program in a process of its own on a free port, so that its
// memory is its own to measure.
class ServerProcess {
public:
    explicit ServerProcess(const QString &db)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Under the address sanitizer, freed memory is held back for a while;
        // a small quarantine keeps what is measured near what the server holds.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) +
                       QStringLiteral(":quarantine_size_mb=16:thread_local_quarantine_size_kb=64:detect_leaks=0"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ZTSERVER_PATH), {QStringLiteral("--port"), QStringLiteral("0"),
                                                      QStringLiteral("--db"), db, QStringLiteral("--seed-demo")});
        QByteArray out;
        QRegularExpressionMatch match;
        const QRegularExpression portLine(QStringLiteral("port (\\d+)"));
        while (!(match = portLine.match(QString::fromUtf8(out))).hasMatch() && process.waitForReadyRead(60000))
            out += process.readAllStandardOutput();
        port = match.hasMatch() ? static_cast<quint16>(match.captured(1).toUInt()) : 0;
    }
    ~ServerProcess()
    {
        process.terminate();
        if (!process.waitForFinished(20000))
            process.kill();
    }

    // The resident memory's peak so far, in MB.
    qint64 peakMB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
        return -1;
    }

    QProcess process;
    quint16 port = 0;
};

} // namespace

TEST(LoadUnderAttack, NormalUsersLoginAndSaveBesideOversizedAndNeverReadingClients)
{
    harkel::test::TempDir dir;
    ServerProcess server(dir.filePath(QStringLiteral("zt.db")));
    ASSERT_NE(server.port, 0);
    const qint64 start = server.peakMB();
    std::atomic<bool> done{false};
    std::atomic<qint64> attacks{0};
    std::vector<std::thread> attackers;

    // Clients that write and never read, before the login and after it.
    for (int i = 0; i < 4; ++i) {
        attackers.emplace_back([&, i] {
            while (!done) {
                harkel::test::StubbornClient client(server.port);
                if (!client.connected() ||
                    (i % 2 == 1 && client.logIn(QStringLiteral("بازرس"), Database::demoPassword()).isEmpty()))
                    continue;
                client.pushFor(harkel::rpc::encodeFrame(
                                   harkel::rpc::dumpJson({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "$ping"}})),
                               3000);
                ++attacks;
            }
        });
    }
    // One user's parallel connections sending frames as large as they may
    // (the demo's attachment limit), frames of values far beyond the limit,
    // and headers of frames beyond any call.
    const QByteArray large = harkel::rpc::encodeFrame(
        harkel::test::LongPing(harkel::server::maxFrameAfterLogin(harkel::server::ServerOptions(), 2048) - 1024));
    const QByteArray manyValues =
        harkel::rpc::encodeFrame(harkel::test::PingOfManyValues(20 * harkel::server::kMaxRequestValues));
    for (int i = 0; i < 4; ++i) {
        attackers.emplace_back([&, i] {
            while (!done) {
                harkel::test::StubbornClient client(server.port);
                if (client.logIn(QStringLiteral("بازرس"), Database::demoPassword()).isEmpty())
                    continue;
                for (int round = 0; round < 5 && !done; ++round) {
                    if (i == 3) {
                        QByteArray header(4, '\0');
                        qToBigEndian(quint32(60 * 1024 * 1024), header.data());
                        client.send(header + QByteArray(1024 * 1024, 'x'));
                        break;
                    }
                    client.send(i == 2 ? manyValues : large);
                    client.receive(60000);
                    ++attacks;
                }
            }
        });
    }

    // Normal users meanwhile: every login and every save succeeds.
    const QString voucher = voucherJson(QStringLiteral("زیر بار"));
    std::atomic<int> logins{0};
    std::atomic<int> saves{0};
    std::mutex errorsMutex;
    QStringList errors;
    std::vector<std::thread> users;
    for (int u = 0; u < 6; ++u) {
        users.emplace_back([&, u] {
            for (int cycle = 0; cycle < 8; ++cycle) {
                try {
                    harkel::rpc::TcpRpcChannel channel;
                    channel.open(QStringLiteral("127.0.0.1"), server.port);
                    channel.connectSession(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("load"));
                    TZTServerMethodsClient proxy(channel);
                    QString passport, category, autoUpdate, permissions;
                    if (proxy.CanUseZTServer(QStringLiteral("Demo"), passport, category, autoUpdate) != 0 ||
                        proxy.Login(u % 2 ? QStringLiteral("سرپرست") : Database::adminUserName(),
                                    Database::demoPassword(), passport, permissions) != 0)
                        throw harkel::Error(QStringLiteral("login refused"));
                    ++logins;
                    QString message;
                    if (proxy.TempSaveDoc(0, Database::demoFormType(), voucher, message) <= 0)
                        throw harkel::Error(QStringLiteral("save refused: ") + message);
                    ++saves;
                } catch (const harkel::Error &e) {
                    std::lock_guard lock(errorsMutex);
                    errors << QStringLiteral("user %1 cycle %2: %3").arg(u).arg(cycle).arg(e.message());
                }
            }
        });
    }
    for (std::thread &t : users)
        t.join();
    done = true;
    for (std::thread &t : attackers)
        t.join();
    const qint64 peak = server.peakMB();
    std::printf("load under attack: %d logins and %d saves beside %lld attacks; server memory %lld MB at start, "
                "%lld MB at its peak\n",
                logins.load(), saves.load(), static_cast<long long>(attacks.load()), static_cast<long long>(start),
                static_cast<long long>(peak));
    EXPECT_TRUE(errors.isEmpty()) << errors.mid(0, 5).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(saves.load(), 6 * 8);
    EXPECT_GT(attacks.load(), 0);
    // The goal is 300 MB for the server as shipped, which starts near 40 MB;
    // a sanitizer build starts far higher, so what the attacks add is held
    // to the difference.
    EXPECT_LT(peak - start, 300 - 40);
}
