// TLS session resumption across a client's connections: a second connection
// resumes the first one's session, and a resumed session authenticates the
// server exactly as a full handshake does.

#include "ServerFixture.h"

#include "Certificate.h"
#include "Database.h"
#include "core/dmMain.h"
#include "rpc/RpcErrors.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using harkel::server::Database;
using harkel::test::ServerFixture;
namespace rpc = harkel::rpc;

namespace {

// Records, for every client-side TLS connection of this process as it is
// freed, whether its handshake resumed a session (SSL_session_reused).
class ResumptionRecorder {
public:
    static ResumptionRecorder &instance()
    {
        static ResumptionRecorder recorder;
        return recorder;
    }

    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_reused.clear();
    }

    std::vector<bool> reused() const
    {
        const std::lock_guard lock(m_mutex);
        return m_reused;
    }

private:
    ResumptionRecorder()
    {
        CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL, 0, this, nullptr, nullptr, &ResumptionRecorder::onFree);
    }

    static void onFree(void *parent, void *, CRYPTO_EX_DATA *, int, long, void *self)
    {
        auto *ssl = static_cast<SSL *>(parent);
        if (!ssl || SSL_is_server(ssl) || !SSL_is_init_finished(ssl))
            return;
        auto *recorder = static_cast<ResumptionRecorder *>(self);
        const std::lock_guard lock(recorder->m_mutex);
        recorder->m_reused.push_back(SSL_session_reused(ssl) == 1);
    }

    mutable std::mutex m_mutex;
    std::vector<bool> m_reused;
};

class TlsResumption : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        ResumptionRecorder::instance().clear();
    }

    // One connection of the cycle: connect, handshake, a call, disconnect. A
    // pinned channel opens only when the server shows the pinned certificate.
    void cycle(const rpc::TcpRpcChannelOptions &options, quint16 port)
    {
        rpc::TcpRpcChannel channel(options);
        channel.open(QStringLiteral("127.0.0.1"), port);
        channel.connectSession(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("tests"));
        channel.ping();
        channel.close();
    }

    static std::vector<bool> reused() { return ResumptionRecorder::instance().reused(); }
};

TEST_F(TlsResumption, TheSecondConnectionOfAClientResumesOnlyWithASessionCache)
{
    const struct {
        const char *what;
        bool cache;
        std::vector<bool> expected;
    } cases[] = {{"with a cache", true, {false, true, true}}, {"without one", false, {false, false, false}}};
    for (const auto &c : cases) {
        ResumptionRecorder::instance().clear();
        rpc::TcpRpcChannelOptions options;
        if (c.cache)
            options.sessionCache = std::make_shared<rpc::TlsSessionCache>();
        for (int i = 0; i < 3; ++i)
            cycle(options, server->port());
        EXPECT_EQ(reused(), c.expected) << c.what;
    }
}

// The data module's cycles keep their connection; the first cycle after it
// has closed resumes its TLS session on a new one.
TEST_F(TlsResumption, TheDataModuleResumesOnceItsKeptConnectionHasClosed)
{
    harkel::TdmMain dm(nullptr, m_dir.filePath(QStringLiteral("fenwa.dat")));
    ASSERT_TRUE(harkel::test::SaveTestProfile(dm.SysInfo(), QStringLiteral("Test"), server->port()));
    QString message;
    ASSERT_EQ(dm.CanUseZTServer(message), 0) << message.toStdString();
    dm.Disconnect();
    ASSERT_EQ(dm.Login(Database::adminUserName(), Database::demoPassword(), message), 0) << message.toStdString();
    dm.Disconnect();
    EXPECT_EQ(reused(), std::vector<bool>{}) << "one connection, still kept";
    clearKeptConnections();
    EXPECT_EQ(reused(), (std::vector<bool>{false}));

    ASSERT_TRUE(dm.InitClientSettings(message)) << message.toStdString();
    clearKeptConnections();
    EXPECT_EQ(reused(), (std::vector<bool>{false, true}));
}

TEST_F(TlsResumption, AResumedSessionStillAuthenticatesTheServer)
{
    const QSslCertificate first = server->certificate();
    const quint16 port = server->port();
    rpc::TcpRpcChannelOptions pinned;
    pinned.pinnedCertificate = first;
    pinned.sessionCache = std::make_shared<rpc::TlsSessionCache>();
    cycle(pinned, port);
    cycle(pinned, port);
    EXPECT_EQ(reused(), (std::vector<bool>{false, true}));

    // Another server with another certificate takes over the address: the
    // session held for the first is not accepted, the handshake is a full
    // one, and the pin refuses the stranger.
    server.reset();
    harkel::test::TempDir otherDir;
    harkel::server::ServerOptions options;
    options.port = port;
    options.db = otherDir.filePath(QStringLiteral("other.db"));
    options.seedDemo = true;
    restartServer(options);
    ASSERT_EQ(server->port(), port);
    ASSERT_NE(server->certificate(), first);

    ResumptionRecorder::instance().clear();
    rpc::TcpRpcChannel refused(pinned);
    EXPECT_THROW(refused.open(QStringLiteral("127.0.0.1"), port), rpc::RpcConnectionError);
    EXPECT_FALSE(refused.isOpen());

    // Unpinned, the same cache still gets a full handshake with the new server.
    rpc::TcpRpcChannelOptions open;
    open.sessionCache = pinned.sessionCache;
    cycle(open, port);
    EXPECT_EQ(reused(), (std::vector<bool>{false, false}));
}

TEST_F(TlsResumption, ARefusedServerLeavesNoSessionToResume)
{
    rpc::TcpRpcChannelOptions wrong;
    wrong.pinnedCertificate = harkel::server::ensureSelfSignedIdentity(m_dir.filePath(QStringLiteral("c.pem")),
                                                                       m_dir.filePath(QStringLiteral("k.pem")))
                                  .certificate;
    wrong.sessionCache = std::make_shared<rpc::TlsSessionCache>();
    for (int i = 0; i < 2; ++i) {
        rpc::TcpRpcChannel channel(wrong);
        EXPECT_THROW(channel.open(QStringLiteral("127.0.0.1"), server->port()), rpc::RpcConnectionError);
    }
    EXPECT_EQ(reused(), (std::vector<bool>{false, false}));
}

} // namespace
