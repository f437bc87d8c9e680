// Calls per second and latency of a small server method over loopback with
// TLS: the client's connection cycle (connect, re-validate, call,
// disconnect) on a new connection, with a full handshake and with the TLS
// session resumed (the first cycle of a run, or one after the kept
// connection has closed), on a kept connection (every later cycle), and as
// the data module runs it (reading the transport password from the settings
// file too), against one call on a kept connection, and a raw TCP echo of a
// payload of the same size as the limit.

#include "RatioReporter.h"

#include "Database.h"
#include "DemoBenchServer.h"
#include "ZtServer.h"
#include "core/ZTServerMethodsClient.h"
#include "rpc/ChannelPool.h"
#include "rpc/RpcFrame.h"
#include "rpc/TcpRpcChannel.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

namespace {

using harkel::TZTServerMethodsClient;
namespace rpc = harkel::rpc;

struct Server {
    QTemporaryDir dir;
    std::unique_ptr<harkel::server::ZtServer> server;
    QString passport;
    bool loggedIn = false;
    qsizetype requestSize = 0;

    Server()
    {
        harkel::server::ServerOptions options;
        options.port = 0;
        options.db = dir.filePath(QStringLiteral("bench.db"));
        options.seedDemo = true;
        server = std::make_unique<harkel::server::ZtServer>(options);
        server->start();
        rpc::TcpRpcChannel channel;
        open(channel);
        TZTServerMethodsClient proxy(channel);
        QString category, update, permissions;
        proxy.CanUseZTServer(QStringLiteral("Demo"), passport, category, update);
        loggedIn = proxy.Login(harkel::server::Database::adminUserName(), harkel::server::Database::demoPassword(),
                               passport, permissions) == 0;
        // The size of one GetAppVersion request frame, for the echo.
        requestSize = rpc::encodeFrame(rpc::dumpJson(rpc::RpcJson{{"jsonrpc", "2.0"},
                                                                  {"id", 1},
                                                                  {"method", "TZTServerMethods.GetAppVersion"},
                                                                  {"params", rpc::RpcJson::array({"", ""})}}))
                          .size();
    }

    void open(rpc::TcpRpcChannel &channel) const
    {
        channel.open(QStringLiteral("127.0.0.1"), server->port());
        channel.connectSession(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("bench"));
    }
};

Server &server()
{
    static Server s;
    return s;
}

void callSmallMethod(TZTServerMethodsClient &proxy)
{
    QString version, error;
    if (!proxy.GetAppVersion(version, error))
        throw std::runtime_error("GetAppVersion failed");
    benchmark::DoNotOptimize(version);
}

// The client's cycle for every call: connect, TLS handshake, re-validate the
// passport, call, disconnect. Argument 1 resumes the TLS session of the
// previous connection, as the data module's connections do; 0 makes a full
// handshake each time.
void BM_Call_ConnectEachTime(benchmark::State &state)
{
    Server &s = server();
    if (!s.loggedIn) {
        state.SkipWithError("the demo administrator's login was refused");
        return;
    }
    rpc::TcpRpcChannelOptions options;
    if (state.range(0) != 0)
        options.sessionCache = std::make_shared<rpc::TlsSessionCache>();
    for (auto _ : state) {
        rpc::TcpRpcChannel channel(options);
        s.open(channel);
        TZTServerMethodsClient proxy(channel);
        if (!proxy.ReLogin(s.passport)) {
            state.SkipWithError("ReLogin refused");
            break;
        }
        callSmallMethod(proxy);
        channel.close();
    }
    state.SetItemsProcessed(state.iterations());
}

// The cycle on a connection kept from the cycle before: re-validate (the
// request that starts the fresh session), call, hand the connection back.
void BM_Call_PooledCycle(benchmark::State &state)
{
    Server &s = server();
    if (!s.loggedIn) {
        state.SkipWithError("the demo administrator's login was refused");
        return;
    }
    rpc::ChannelPool &pool = *rpc::ChannelPool::local();
    const rpc::ChannelEndpoint endpoint{QStringLiteral("127.0.0.1"), s.server->port(), QStringLiteral("ZTVer3"),
                                        QStringLiteral("7093"), rpc::TcpRpcChannelOptions()};
    for (auto _ : state) {
        std::unique_ptr<rpc::TcpRpcChannel> channel =
            pool.acquire(endpoint, QStringLiteral("bench"), {}, rpc::ChannelPool::SessionStart::WithNextRequest);
        TZTServerMethodsClient proxy(*channel);
        if (!proxy.ReLogin(s.passport)) {
            state.SkipWithError("ReLogin refused");
            break;
        }
        callSmallMethod(proxy);
        pool.release(std::move(channel));
    }
    pool.clear();
    state.SetItemsProcessed(state.iterations());
}

// The same call as one operation of the data module, which also reads the
// transport password from the settings file for each cycle.
std::unique_ptr<DemoBenchServer> gDemo;

void BM_Call_DataModuleCycle(benchmark::State &state)
{
    if (!gDemo) {
        gDemo = std::make_unique<DemoBenchServer>();
        gDemo->LogIn();
    }
    for (auto _ : state) {
        QString version, error;
        if (!gDemo->dm->GetAppServerVersion(version, error)) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        benchmark::DoNotOptimize(version);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Call_KeptConnection(benchmark::State &state)
{
    Server &s = server();
    rpc::TcpRpcChannel channel;
    s.open(channel);
    TZTServerMethodsClient proxy(channel);
    if (!s.loggedIn || !proxy.ReLogin(s.passport)) {
        state.SkipWithError("the demo administrator's login was refused");
        return;
    }
    for (auto _ : state)
        callSmallMethod(proxy);
    state.SetItemsProcessed(state.iterations());
}

// A plain TCP echo server on loopback: the floor any request and reply on
// one connection can reach.
class EchoServer {
public:
    EchoServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listen, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0 || ::write(fd, buffer, static_cast<size_t>(n)) != n)
                    break;
            }
            ::close(fd);
        });
    }
    ~EchoServer()
    {
        m_thread.join();
        ::close(m_listen);
    }
    quint16 port() const { return m_port; }

private:
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

void BM_RawTcpEcho(benchmark::State &state)
{
    const QByteArray payload(server().requestSize, 'x');
    EchoServer echo;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(echo.port());
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        state.SkipWithError("cannot connect to the echo server");
        ::close(fd);
        return;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    QByteArray back(payload.size(), Qt::Uninitialized);
    for (auto _ : state) {
        if (::write(fd, payload.constData(), static_cast<size_t>(payload.size())) != payload.size())
            state.SkipWithError("write failed");
        qsizetype got = 0;
        while (got < back.size()) {
            const ssize_t n = ::read(fd, back.data() + got, static_cast<size_t>(back.size() - got));
            if (n <= 0) {
                state.SkipWithError("read failed");
                break;
            }
            got += n;
        }
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Call_ConnectEachTime)->ArgName("resume")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Call_PooledCycle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Call_DataModuleCycle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Call_KeptConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawTcpEcho)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Targets: a kept connection within 10 times the raw echo; the cycle on a
    // kept connection, bare and as the data module runs it, within 3 times a
    // call on a kept connection. The cycle on a new connection (full
    // handshake, session resumed) is shown beside it.
    harkel::bench::RatioReporter reporter(
        {{"Kept connection vs raw TCP echo", "BM_Call_KeptConnection/real_time", "BM_RawTcpEcho/real_time", 10, true},
         {"Cycle on a kept connection vs a call on it", "BM_Call_PooledCycle/real_time",
          "BM_Call_KeptConnection/real_time", 3, true},
         {"Data module's cycle vs a call on a kept connection", "BM_Call_DataModuleCycle/real_time",
          "BM_Call_KeptConnection/real_time", 3, true},
         {"Cycle on a new connection, full handshake, vs kept connection", "BM_Call_ConnectEachTime/resume:0/real_time",
          "BM_Call_KeptConnection/real_time", 30, true},
         {"Cycle on a new connection, session resumed, vs kept connection",
          "BM_Call_ConnectEachTime/resume:1/real_time", "BM_Call_KeptConnection/real_time", 10, true}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    gDemo.reset();
    server().server->stop();
    return 0;
}
