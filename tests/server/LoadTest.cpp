// Many clients at once, each running the client's full cycle per call:
// connect with TLS, handshake, re-validate the passport, call, disconnect.

#include "ServerFixture.h"
#include "variant/Error.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <mutex>
#include <thread>

using harkel::TZTServerMethodsClient;
using harkel::test::ServerFixture;

using LoadTest = ServerFixture;

TEST_F(LoadTest, FiftyClientsTimesTwoHundredCycles)
{
    constexpr int kClients = 50;
    constexpr int kCalls = 200;
    QString passport;
    {
        auto channel = connect();
        passport = login(*channel);
    }

    std::atomic<int> answered{0};
    std::mutex errorsMutex;
    QStringList errors;
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; i < kCalls; ++i) {
                try {
                    harkel::rpc::TcpRpcChannel channel;
                    channel.open(QStringLiteral("127.0.0.1"), server->port());
                    channel.connectSession(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("load"));
                    TZTServerMethodsClient proxy(channel);
                    if (!proxy.ReLogin(passport))
                        throw harkel::Error(QStringLiteral("re-validation refused"));
                    // The in-out text carries the call's identity there and back.
                    QString version;
                    QString error = QStringLiteral("%1/%2").arg(c).arg(i);
                    if (!proxy.GetAppVersion(version, error) || version.isEmpty() || !error.isEmpty())
                        throw harkel::Error(QStringLiteral("wrong answer"));
                    channel.close();
                    ++answered;
                } catch (const harkel::Error &e) {
                    std::lock_guard lock(errorsMutex);
                    errors << QStringLiteral("client %1 call %2: %3").arg(c).arg(i).arg(e.message());
                }
            }
        });
    }
    // How many connection threads the server holds at most meanwhile.
    int peak = 0;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            peak = std::max(peak, server->activeConnections());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    for (std::thread &t : clients)
        t.join();
    done = true;
    watcher.join();
    std::printf("load: %d cycles in %lld ms, at most %d connections at once\n", kClients * kCalls,
                static_cast<long long>(timer.elapsed()), peak);

    EXPECT_EQ(answered.load(), kClients * kCalls);
    EXPECT_TRUE(errors.isEmpty()) << errors.mid(0, 5).join(QLatin1Char('\n')).toStdString();
}
