#pragma once

// A ztserver running in this process on a free loopback port, with a seeded
// database in a temporary folder and fault injection allowed, plus clients
// for it.

#include "Database.h"
#include "Dispatcher.h"
#include "ServerContext.h"
#include "TempDir.h"
#include "ZtServer.h"
#include "core/ZTServerMethodsClient.h"
#include "core/dmMain.h"
#include "records/Serialize.h"
#include "rpc/ChannelPool.h"
#include "rpc/TcpRpcChannel.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QSslSocket>

#include <memory>

namespace harkel::test {

inline std::string Str(const QString &s)
{
    return s.toStdString();
}

// The value a JSON text carries, read as the client reads it; a text that
// does not read fails the test.
template <typename T>
T fromJson(const QString &json)
{
    T out;
    QString error;
    EXPECT_TRUE(TSerialize().UnMarshall(out, json, error)) << Str(error) << " in " << Str(json);
    return out;
}

// Points a server profile at the test server on loopback and saves it with
// the connection password; false (with the profile's error) when the
// settings file is not written.
inline bool SaveTestProfile(TSysInfo &info, const QString &section, quint16 port,
                            const QString &password = QStringLiteral("7093"))
{
    info.SetSection(section);
    info.SetSysName(QStringLiteral("Demo"));
    info.SetHostName(QStringLiteral("127.0.0.1"));
    info.SetHostPort(port);
    info.SetHostUserName(QStringLiteral("ZTVer3"));
    return info.Save(password);
}

// The program's server connection with another call time-out, for a data
// module that must give up on a reply sooner; none (the program's own) for 0.
inline std::unique_ptr<IServerConnection> ConnectionWithCallTimeout(int callTimeoutMs)
{
    if (callTimeoutMs <= 0)
        return {};
    rpc::TcpRpcChannelOptions options;
    options.callTimeoutMs = callTimeoutMs;
    return std::make_unique<TTcpServerConnection>(options);
}

// The program's data module as the start page leaves it: its profile (in the
// settings file) pointing at the test server, past the admission check and
// logged in as the user with the demo password, disconnected after each. A
// call time-out other than 0 replaces the program's.
inline std::unique_ptr<TdmMain> SignedInModule(quint16 port, const QString &settings, const QString &user,
                                               int callTimeoutMs = 0)
{
    auto module = std::make_unique<TdmMain>(ConnectionWithCallTimeout(callTimeoutMs), settings);
    EXPECT_TRUE(SaveTestProfile(module->SysInfo(), QStringLiteral("Test"), port));
    QString message;
    EXPECT_EQ(module->CanUseZTServer(message), 0) << Str(message);
    module->Disconnect();
    EXPECT_EQ(module->Login(user, server::Database::demoPassword(), message), 0) << Str(message);
    module->Disconnect();
    return module;
}

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearKeptConnections();
        ASSERT_TRUE(m_dir.isValid());
        restartServer(options());
    }

    void TearDown() override
    {
        clearKeptConnections();
        rpc::ChannelPool::setIdleTimeout(rpc::ChannelPool::kDefaultIdleMs);
        server.reset();
    }

    // Closes the connections the thread's cycles have kept: each test starts
    // without any, and those of its server go with it.
    static void clearKeptConnections()
    {
        if (rpc::ChannelPool *pool = rpc::ChannelPool::local())
            pool->clear();
    }

    // Replaces the server (if any) by one with these options, started and
    // listening.
    void restartServer(const server::ServerOptions &o)
    {
        server.reset();
        server = std::make_unique<server::ZtServer>(o);
        server->start();
        ASSERT_NE(server->port(), 0);
    }

    // The server's database file.
    QString dbPath() const { return m_dir.filePath(QStringLiteral("zt.db")); }

    // The options each test's server starts with: the seeded database on a
    // free port, fault injection allowed.
    virtual server::ServerOptions options() const
    {
        server::ServerOptions o;
        o.port = 0;
        o.db = dbPath();
        o.seedDemo = true;
        o.testMode = true;
        return o;
    }

    // A channel with the handshake done.
    std::unique_ptr<rpc::TcpRpcChannel> connect(int callTimeoutMs = 20000)
    {
        rpc::TcpRpcChannelOptions o;
        o.callTimeoutMs = callTimeoutMs;
        auto channel = std::make_unique<rpc::TcpRpcChannel>(o);
        channel->open(QStringLiteral("127.0.0.1"), server->port());
        channel->connectSession(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("tests"));
        return channel;
    }

    // Admission check and login as the user on the channel; the passport, and
    // the permissions the login answers when asked for.
    QString admitAndLogin(rpc::IRpcChannel &channel, const QString &user, const QString &password,
                          QString *permissions = nullptr)
    {
        TZTServerMethodsClient proxy(channel);
        QString passport, category, autoUpdate, granted;
        EXPECT_EQ(proxy.CanUseZTServer(QStringLiteral("Demo"), passport, category, autoUpdate), 0);
        EXPECT_EQ(proxy.Login(user, password, passport, granted), 0) << Str(user);
        if (permissions)
            *permissions = granted;
        return passport;
    }

    // Admission check and login as the demo administrator; the passport.
    QString login(rpc::IRpcChannel &channel)
    {
        return admitAndLogin(channel, harkel::server::Database::adminUserName(),
                             harkel::server::Database::demoPassword());
    }

    // A channel past the admission check and logged in as the user.
    std::unique_ptr<rpc::TcpRpcChannel> signIn(const QString &user,
                                               const QString &password = harkel::server::Database::demoPassword())
    {
        auto channel = connect();
        admitAndLogin(*channel, user, password);
        return channel;
    }

    void setFault(rpc::IRpcChannel &channel, const QString &definition)
    {
        channel.request(QStringLiteral("$test.fault"), rpc::RpcJson{{"fault", definition.toStdString()}});
    }

    // The server still answers a new client.
    void expectServing()
    {
        auto channel = connect();
        EXPECT_NO_THROW(channel->ping());
    }

    TempDir m_dir;
    std::unique_ptr<server::ZtServer> server;
};

// A server with one channel logged in as the demo administrator and a proxy on it.
class SignedInFixture : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        channel = connect();
        login(*channel);
        proxy = std::make_unique<TZTServerMethodsClient>(*channel);
    }

    std::unique_ptr<rpc::TcpRpcChannel> channel;
    std::unique_ptr<TZTServerMethodsClient> proxy;
};

// A TLS socket that sends raw bytes and reads raw frames, for what a proper
// client never sends.
class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.setSslConfiguration(config);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        encrypted = socket.waitForEncrypted(10000);
    }

    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
        }
    }

    void sendJson(const rpc::RpcJson &message) { send(rpc::encodeFrame(rpc::dumpJson(message))); }

    // The next reply, or null when the connection closed or nothing came.
    rpc::RpcJson receive(int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            reader.append(socket.readAll());
            QByteArray payload;
            if (reader.next(payload) == rpc::FrameReader::Status::Frame) {
                rpc::RpcJson json;
                return rpc::parseJson(payload, json) ? json : rpc::RpcJson("not json");
            }
            if (deadline.hasExpired())
                return nullptr;
            if (!socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))) &&
                socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
                return nullptr;
        }
    }

    // True when the server closes the connection within the time.
    bool closedByServer(int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            socket.waitForReadyRead(50);
            socket.readAll();
        }
        return socket.state() != QAbstractSocket::ConnectedState;
    }

    QSslSocket socket;
    rpc::FrameReader reader;
    bool encrypted = false;
};

} // namespace harkel::test
