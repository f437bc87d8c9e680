// The connections kept between cycles, against a scripted peer over plain
// TCP that serves any number of connections and records every request with
// the connection it came on.

#include "rpc/ChannelPool.h"
#include "LoopbackListener.h"
#include "rpc/RpcErrors.h"
#include "rpc/RpcFrame.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSslCertificate>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

using harkel::rpc::RpcJson;
namespace rpc = harkel::rpc;

namespace {

// One request as the peer saw it: its method, with "+session" when it
// carried the parameters of a fresh session.
struct Seen {
    int connection;
    std::string method;
    bool operator==(const Seen &) const = default;
};

void PrintTo(const Seen &seen, std::ostream *out)
{
    *out << seen.connection << ':' << seen.method;
}

// Accepts connections until destroyed, each served on a thread of its own:
// every request frame goes to the script with the connection's number
// (from 0, in the order they came), which answers with the bytes to send,
// or with nothing to close the connection there.
class FramePeer {
public:
    using Script = std::function<std::optional<QByteArray>(int connection, const RpcJson &request)>;

    explicit FramePeer(Script script = {}) : m_script(std::move(script))
    {
        m_listen = harkel::test::ListenOnLoopback(16, m_port);
        m_acceptor = std::thread([this] {
            for (int n = 0;; ++n) {
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd < 0)
                    return;
                std::lock_guard lock(m_mutex);
                m_fds.push_back(fd);
                m_servers.emplace_back([this, fd, n] { serve(fd, n); });
            }
        });
    }

    ~FramePeer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        m_acceptor.join();
        {
            std::lock_guard lock(m_mutex);
            for (const int fd : m_fds)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread &t : m_servers)
            t.join();
        for (const int fd : m_fds)
            ::close(fd);
        ::close(m_listen);
    }

    quint16 port() const { return m_port; }
    // Takes no more connections.
    void stopListening() { ::shutdown(m_listen, SHUT_RDWR); }

    std::vector<Seen> seen() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    // Connections whose client has closed them.
    int closedByClient() const { return m_closedByClient; }

    static QByteArray reply(const RpcJson &request, const RpcJson &result)
    {
        return rpc::encodeFrame(
            rpc::dumpJson(RpcJson{{"jsonrpc", "2.0"}, {"id", request.at("id")}, {"result", result}}));
    }

    static QByteArray error(const RpcJson &request, int code, const std::string &message)
    {
        return rpc::encodeFrame(rpc::dumpJson(
            RpcJson{{"jsonrpc", "2.0"}, {"id", request.at("id")}, {"error", {{"code", code}, {"message", message}}}}));
    }

private:
    void serve(int fd, int connection)
    {
        rpc::FrameReader reader;
        char buffer[4096];
        for (;;) {
            QByteArray payload;
            while (reader.next(payload) != rpc::FrameReader::Status::Frame) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0) {
                    if (n == 0)
                        ++m_closedByClient;
                    return;
                }
                reader.append(QByteArray(buffer, n));
            }
            RpcJson request;
            rpc::parseJson(payload, request);
            {
                std::lock_guard lock(m_mutex);
                m_seen.push_back({connection, request.value("method", std::string()) +
                                                  (request.contains("session") ? "+session" : "")});
            }
            const std::optional<QByteArray> answer =
                m_script ? m_script(connection, request) : reply(request, RpcJson::object());
            if (!answer) {
                ::shutdown(fd, SHUT_RDWR);
                return;
            }
            if (::write(fd, answer->constData(), static_cast<size_t>(answer->size())) != answer->size())
                return;
        }
    }

    Script m_script;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_servers;
    std::vector<int> m_fds;
    std::vector<Seen> m_seen;
    std::atomic<int> m_closedByClient{0};
};

// A self-signed certificate, only to be pinned (plain TCP checks no pin).
QSslCertificate pinnedCertificate()
{
    return QSslCertificate(QByteArrayLiteral("-----BEGIN CERTIFICATE-----\n"
                                             "MIIBczCCARmgAwIBAgIUCxIq3JZPdkAjVfSwbplNDS32IF4wCgYIKoZIzj0EAwIw\n"
                                             "DjEMMAoGA1UEAwwDcGluMCAXDTI2MTIxMzA0NDgwOFoYDzIxMjYxMTE5MDQ0ODA4\n"
                                             "WjAOMQwwCgYDVQQDDANwaW4wWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAARwbBlH\n"
                                             "bIJYDw1fR9TWJ39fhT2szyr2c3Q0gf09zssuURQtkc0/a8qPocPjZxW95UhCe0Rb\n"
                                             "enV/whgvH0A7kCwNo1MwUTAdBgNVHQ4EFgQUNW6CcVeiwJUg0zEYisMdjB2Gw9Uw\n"
                                             "HwYDVR0jBBgwFoAUNW6CcVeiwJUg0zEYisMdjB2Gw9UwDwYDVR0TAQH/BAUwAwEB\n"
                                             "/zAKBggqhkjOPQQDAgNIADBFAiEAxrhHNEA5Bji37bmvafYbDiVA2agQu4789oQn\n"
                                             "E3ZKciwCIFTov5+Rt17iYxlZY7plb0t8y+gNLuoNf+QaqR9SJJ3f\n"
                                             "-----END CERTIFICATE-----\n"));
}

rpc::ChannelEndpoint endpoint(quint16 port)
{
    rpc::ChannelEndpoint e;
    e.host = QStringLiteral("127.0.0.1");
    e.port = port;
    e.user = QStringLiteral("ZTVer3");
    e.password = QStringLiteral("7093");
    e.options.tls = false;
    e.options.callTimeoutMs = 5000;
    return e;
}

// The pool of the test's thread, emptied before and after each test.
class ChannelPoolTest : public ::testing::Test {
protected:
    void SetUp() override { pool.clear(); }
    void TearDown() override
    {
        pool.clear();
        rpc::ChannelPool::setIdleTimeout(rpc::ChannelPool::kDefaultIdleMs);
    }

    std::unique_ptr<rpc::TcpRpcChannel> acquire(const rpc::ChannelEndpoint &e)
    {
        return pool.acquire(e, QStringLiteral("tests"), QString());
    }

    rpc::ChannelPool &pool = *rpc::ChannelPool::local();
};

} // namespace

TEST_F(ChannelPoolTest, AKeptConnectionServesTheNextCycleOfItsEndpointOnly)
{
    FramePeer peer;
    const rpc::ChannelEndpoint home = endpoint(peer.port());
    auto channel = acquire(home);
    channel->ping();
    pool.release(std::move(channel));
    EXPECT_EQ(pool.size(), 1);

    // Another account or pinned certificate is another place: each gets a
    // connection of its own, and the kept one stays. (Host and port are part
    // of the key as well.)
    struct Case {
        const char *what;
        std::function<void(rpc::ChannelEndpoint &)> change;
    } cases[] = {
        {"user", [](rpc::ChannelEndpoint &e) { e.user = QStringLiteral("other"); }},
        {"password", [](rpc::ChannelEndpoint &e) { e.password = QStringLiteral("other"); }},
        {"pinned certificate", [](rpc::ChannelEndpoint &e) { e.options.pinnedCertificate = pinnedCertificate(); }},
        {"host", [](rpc::ChannelEndpoint &e) { e.host = QStringLiteral("localhost"); }},
        {"port", [](rpc::ChannelEndpoint &e) { ++e.port; }},
    };
    int connections = 1;
    for (const Case &c : cases) {
        rpc::ChannelEndpoint other = home;
        c.change(other);
        EXPECT_NE(other.key(), home.key()) << c.what;
        if (other.host != home.host || other.port != home.port)
            continue;
        auto elsewhere = acquire(other);
        EXPECT_EQ(peer.seen().back(), (Seen{connections++, "$connect"})) << c.what;
        elsewhere->close();
    }
    EXPECT_EQ(pool.size(), 1);

    // The same place takes the kept connection, with a fresh $connect on it.
    channel = acquire(home);
    EXPECT_EQ(pool.size(), 0);
    EXPECT_EQ(peer.seen().back(), (Seen{0, "$connect"}));
    channel->ping();
    EXPECT_EQ(peer.seen().back(), (Seen{0, "$ping"}));
}

// A kept connection found dead while its session starts is replaced: at its
// $connect, or at the request that carries the session (which may be sent
// twice, and is sent once more on the new connection). A call after that is
// never sent again, and when no new connection can be made the channel says
// so.
TEST_F(ChannelPoolTest, ADeadKeptConnectionIsReplacedWhileConnectingButACallIsNeverSentTwice)
{
    // Each connection dies at the request named for it.
    const std::map<int, std::string> dies = {{0, "$connect"},
                                             {1, "TZTServerMethods.GetAppVersion"},
                                             {2, "TZTServerMethods.ReLogin"},
                                             {3, "TZTServerMethods.GetAppVersion"},
                                             {4, "TZTServerMethods.ReLogin"}};
    auto connects = std::make_shared<std::atomic<int>>(0);
    FramePeer peer([connects, dies](int connection, const RpcJson &request) -> std::optional<QByteArray> {
        const std::string method = request.value("method", std::string());
        const auto it = dies.find(connection);
        // The first $connect of connection 0 is answered.
        const bool first = connection == 0 && method == "$connect" && ++*connects == 1;
        if (it != dies.end() && it->second == method && !first)
            return std::nullopt;
        return FramePeer::reply(request, RpcJson::object());
    });
    const rpc::ChannelEndpoint e = endpoint(peer.port());
    const RpcJson versionParams = RpcJson::array({"", ""});
    const RpcJson reLoginParams = RpcJson::array({"passport"});
    pool.release(acquire(e));

    auto channel = acquire(e);
    EXPECT_THROW(channel->request(QStringLiteral("TZTServerMethods.GetAppVersion"), versionParams),
                 rpc::RpcConnectionError);
    pool.release(std::move(channel));
    EXPECT_EQ(pool.size(), 0) << "a connection that failed is not kept";

    pool.release(acquire(e));
    channel = pool.acquire(e, QStringLiteral("tests"), QString(), rpc::ChannelPool::SessionStart::WithNextRequest);
    EXPECT_NO_THROW(channel->request(QStringLiteral("TZTServerMethods.ReLogin"), reLoginParams));
    EXPECT_THROW(channel->request(QStringLiteral("TZTServerMethods.GetAppVersion"), versionParams),
                 rpc::RpcConnectionError);
    EXPECT_EQ(peer.seen(), (std::vector<Seen>{{0, "$connect"},
                                              {0, "$connect"},
                                              {1, "$connect"},
                                              {1, "TZTServerMethods.GetAppVersion"},
                                              {2, "$connect"},
                                              {2, "TZTServerMethods.ReLogin+session"},
                                              {3, "$connect"},
                                              {3, "TZTServerMethods.ReLogin"},
                                              {3, "TZTServerMethods.GetAppVersion"}}));

    // Gone, with no server to take its place.
    channel = acquire(e);
    pool.release(std::move(channel));
    peer.stopListening();
    channel = pool.acquire(e, QStringLiteral("tests"), QString(), rpc::ChannelPool::SessionStart::WithNextRequest);
    try {
        channel->request(QStringLiteral("TZTServerMethods.ReLogin"), reLoginParams);
        ADD_FAILURE() << "answered without a server";
    } catch (const rpc::RpcReconnectError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("اتصال به سرور"))) << e.message().toStdString();
    }
    EXPECT_FALSE(channel->isOpen());
}

// A kept connection that refuses its $connect, or does not answer it in time,
// is not gone: the cycle gets what it said, after one time-out at most, and
// the refused $connect is not sent again, on it or on a new connection.
TEST_F(ChannelPoolTest, AKeptConnectionThatRefusesOrDoesNotAnswerItsConnectIsNotReplaced)
{
    for (const bool answersLate : {false, true}) {
        SCOPED_TRACE(answersLate ? "late" : "refused");
        // Every $connect after the first is refused or answered late.
        auto connects = std::make_shared<std::atomic<int>>(0);
        FramePeer peer([connects, answersLate](int, const RpcJson &request) -> std::optional<QByteArray> {
            if (request.value("method", std::string()) != "$connect" || ++*connects == 1)
                return FramePeer::reply(request, RpcJson::object());
            if (!answersLate)
                return FramePeer::error(request, rpc::ErrorCode::NotAdmitted, "account refused");
            QThread::msleep(600);
            return FramePeer::reply(request, RpcJson::object());
        });
        rpc::ChannelEndpoint e = endpoint(peer.port());
        e.options.callTimeoutMs = 200;
        pool.release(acquire(e));
        ASSERT_EQ(pool.size(), 1);
        try {
            acquire(e);
            ADD_FAILURE() << "a session began on a connection that did not start it";
        } catch (const rpc::RpcServerError &error) {
            EXPECT_FALSE(answersLate);
            EXPECT_EQ(error.code(), rpc::ErrorCode::NotAdmitted);
            EXPECT_EQ(error.message(), QStringLiteral("account refused"));
        } catch (const rpc::RpcTimeoutError &) {
            EXPECT_TRUE(answersLate);
        }
        EXPECT_EQ(peer.seen(), (std::vector<Seen>{{0, "$connect"}, {0, "$connect"}}));
        EXPECT_EQ(pool.size(), 0);
    }
}

TEST_F(ChannelPoolTest, OnlyAChannelInStepIsKeptAndOnlyAFewPerEndpoint)
{
    // "$echo-twice" is answered, then answered again unasked; "$slow" not
    // before the client has given up.
    FramePeer peer([](int, const RpcJson &request) -> std::optional<QByteArray> {
        const std::string method = request.value("method", std::string());
        if (method == "$echo-twice")
            return FramePeer::reply(request, 1) + FramePeer::reply(request, 2);
        if (method == "$slow")
            QThread::msleep(600);
        return FramePeer::reply(request, RpcJson::object());
    });
    rpc::ChannelEndpoint e = endpoint(peer.port());
    {
        auto channel = acquire(e);
        channel->request(QStringLiteral("$echo-twice"), RpcJson::object());
        QThread::msleep(100);
        pool.release(std::move(channel));
        EXPECT_EQ(pool.size(), 0) << "a reply nobody asked for waits on it";
    }
    {
        e.options.callTimeoutMs = 200;
        auto channel = acquire(e);
        EXPECT_THROW(channel->request(QStringLiteral("$slow"), RpcJson::object()), rpc::RpcTimeoutError);
        pool.release(std::move(channel));
        EXPECT_EQ(pool.size(), 0) << "a call cut short by its time-out";
        e.options.callTimeoutMs = 5000;
    }
    std::vector<std::unique_ptr<rpc::TcpRpcChannel>> many;
    for (int i = 0; i < rpc::ChannelPool::kMaxPerKey + 2; ++i)
        many.push_back(acquire(e));
    for (auto &channel : many)
        pool.release(std::move(channel));
    EXPECT_EQ(pool.size(), rpc::ChannelPool::kMaxPerKey);
}

TEST_F(ChannelPoolTest, AnIdleConnectionIsClosedAndReplaced)
{
    FramePeer peer;
    const rpc::ChannelEndpoint e = endpoint(peer.port());
    rpc::ChannelPool::setIdleTimeout(150);
    pool.release(acquire(e));
    EXPECT_EQ(pool.size(), 1);
    QThread::msleep(300);
    // Also in a thread without an event loop, the next use of the pool
    // closes it: the peer sees the close, and the cycle a new connection.
    auto channel = acquire(e);
    EXPECT_EQ(peer.seen().back(), (Seen{1, "$connect"}));
    QElapsedTimer timer;
    timer.start();
    while (peer.closedByClient() < 1 && timer.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_EQ(peer.closedByClient(), 1);

    // An idle time of 0 keeps nothing.
    rpc::ChannelPool::setIdleTimeout(0);
    pool.release(std::move(channel));
    EXPECT_EQ(pool.size(), 0);
}
