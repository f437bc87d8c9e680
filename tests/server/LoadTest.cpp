// Many clients at once, each running the client's full cycle per call:
// connect with TLS, handshake, re-validate the passport, call, disconnect;
// every fourth cycle is a whole sign-in instead (admission check, login, a
// document read), while other clients keep saving documents. Every call, every
// login and every save must succeed: none may find the database busy.

#include "ServerFixture.h"
#include "variant/Error.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <mutex>
#include <thread>

using harkel::TZTServerMethodsClient;
using harkel::server::Database;
using harkel::test::ServerFixture;

// The fifty clients share one login and one user, far beyond what one
// user's program holds at once.
class LoadTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        harkel::server::ServerOptions o = options();
        o.maxConnectionsPerUser = o.maxConnectionsPerPassport = 128;
        server = std::make_unique<harkel::server::ZtServer>(o);
        server->start();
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
    harkel::TDocFields fields;
    fields.Add(QStringLiteral("DocNo"), harkel::Variant(QStringLiteral("9")));
    fields.Add(QStringLiteral("DocDate"), harkel::Variant::fromDateTime(45500));
    fields.Add(QStringLiteral("Description"), harkel::Variant(QStringLiteral("بار")));
    fields.Add(QStringLiteral("AccountNo"), harkel::Variant(QStringLiteral("1101")));
    fields.Add(QStringLiteral("CreditAccountNo"), harkel::Variant(QStringLiteral("4101")));
    fields.Add(QStringLiteral("Debit"), harkel::Variant(qint64(100)));
    fields.Add(QStringLiteral("Credit"), harkel::Variant(qint64(100)));
    QString error;
    const QString json = harkel::TSerialize().Marshall(fields, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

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
            for (int i = 0; i < kCycles; ++i) {
                try {
                    harkel::rpc::TcpRpcChannel channel;
                    open(channel);
                    TZTServerMethodsClient proxy(channel);
                    if ((c + i) % kSignInEvery == 0) {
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
                    channel.close();
                    ++answered;
                } catch (const harkel::Error &e) {
                    fail(QStringLiteral("client %1 cycle %2: %3").arg(c).arg(i).arg(e.message()));
                }
            }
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
