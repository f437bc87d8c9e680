/*
 * Drives the in-process server end to end over loopback TLS, checking what a client sees at each
 * stage of a connection. A connection first does the $connect handshake with the transport
 * account, then passes the admission check and logs in for a passport, and later connections
 * re-validate that passport with ReLogin. Most tests use ServerFixture's fresh server on a seeded
 * database and either a TcpRpcChannel with the TZTServerMethodsClient proxy or a RawClient that
 * writes frames by hand for input a proper client never sends. serverErrorCode turns a refusal
 * into its code so it can be compared with an ErrorCode value.
 */
#include "ServerFixture.h"
#include "SideDb.h"

#include "RequestLimits.h"
#include "records/Serialize.h"
#include "rpc/RpcErrors.h"

#include <QThread>

#include <gtest/gtest.h>

using harkel::TZTServerMethodsClient;
using harkel::rpc::RpcJson;
using harkel::test::RawClient;
using harkel::test::ServerFixture;
using harkel::test::SideDb;
namespace rpc = harkel::rpc;
namespace ErrorCode = harkel::rpc::ErrorCode;

namespace {

// Runs the call and returns the code of the RpcServerError it throws, or 0 when it returns
// normally. Any other exception, such as a connection, time-out or protocol error, is not caught
// and reaches the test, so a transport failure is never read as a refusal.
int serverErrorCode(const std::function<void()> &call)
{
    try {
        call();
    } catch (const rpc::RpcServerError &e) {
        return e.code();
    }
    return 0;
}

} // namespace

using ServerTest = ServerFixture;

TEST_F(ServerTest, PingOverTls)
{
    auto channel = connect();
    EXPECT_NO_THROW(channel->ping());

    // Pinning the server's own certificate passes; another one is refused.
    rpc::TcpRpcChannelOptions pinned;
    pinned.pinnedCertificate = server->certificate();
    rpc::TcpRpcChannel good(pinned);
    good.open(QStringLiteral("127.0.0.1"), server->port());
    EXPECT_NO_THROW(good.ping());

    // Any system CA certificate will do as one that is not the server's own; with an empty system
    // store the refusal case is skipped.
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    if (!system.isEmpty()) {
        pinned.pinnedCertificate = system.first();
        rpc::TcpRpcChannel wrong(pinned);
        // The wrong pin fails at open, during the TLS handshake, before any call is made.
        EXPECT_THROW(wrong.open(QStringLiteral("127.0.0.1"), server->port()), rpc::RpcConnectionError);
    }

    // A client without TLS gets no service.
    rpc::TcpRpcChannelOptions plain;
    // A plain TCP client against the TLS listener; the short call time-out keeps the failing ping
    // from waiting long.
    plain.tls = false;
    plain.callTimeoutMs = 3000;
    rpc::TcpRpcChannel clear(plain);
    clear.open(QStringLiteral("127.0.0.1"), server->port());
    EXPECT_THROW(clear.ping(), rpc::RpcConnectionError);
    // The failure closes the channel, so later calls on it fail too.
    EXPECT_FALSE(clear.isOpen());
}

TEST_F(ServerTest, AdmissionLoginAndReLogin)
{
    auto channel = connect();
    TZTServerMethodsClient proxy(*channel);
    QString passport, category, autoUpdate, permissions;
    // An unknown system name answers 11 and leaves the passport empty. The seeded system is then
    // accepted under the lower-case name, so the name is matched here without regard to letter
    // case.
    EXPECT_EQ(proxy.CanUseZTServer(QStringLiteral("NoSuchSystem"), passport, category, autoUpdate), 11);
    EXPECT_TRUE(passport.isEmpty());
    ASSERT_EQ(proxy.CanUseZTServer(QStringLiteral("demo"), passport, category, autoUpdate), 0);
    EXPECT_FALSE(passport.isEmpty());
    EXPECT_EQ(autoUpdate, QStringLiteral("DoAutoUpdate=False"));
    // The admission check's passport does not admit to other methods.
    EXPECT_FALSE(proxy.ReLogin(passport));

    // The admission passport is kept because a wrong password (code 13) must leave the caller's
    // passport exactly as it was.
    const QString admission = passport;
    EXPECT_EQ(proxy.Login(harkel::server::Database::adminUserName(), QStringLiteral("wrong"), passport, permissions),
              13);
    EXPECT_EQ(passport, admission);
    ASSERT_EQ(proxy.Login(harkel::server::Database::adminUserName(), harkel::server::Database::demoPassword(), passport,
                          permissions),
              0);
    // A successful login replaces the admission passport with a new one, and only that one is
    // accepted by ReLogin.
    EXPECT_NE(passport, admission);
    harkel::TSerialize serialize;
    harkel::TPermissionAry table;
    QString error;
    // The permissions come back as JSON text that must read as a TPermissionAry.
    EXPECT_TRUE(serialize.UnMarshall(table, permissions, error)) << error.toStdString();

    // The next operation's cycle: a new connection re-validates the passport.
    auto next = connect();
    TZTServerMethodsClient again(*next);
    // A passport the server never issued is refused before the real one is tried on the same
    // connection.
    EXPECT_FALSE(again.ReLogin(QStringLiteral("0123456789abcdef")));
    ASSERT_TRUE(again.ReLogin(passport));
    QString dbVersion;
    EXPECT_TRUE(again.GetDbVer(dbVersion, error));
    // The version reported is that of the last migration in the list, so the database is fully
    // migrated after seeding.
    EXPECT_EQ(dbVersion, QString::number(harkel::server::Database::migrations().back().version));
}

TEST_F(ServerTest, SessionWithoutValidPassportIsRefused)
{
    auto channel = connect();
    TZTServerMethodsClient proxy(*channel);
    QString version, error;
    // A connected session that has neither logged in nor re-validated is refused every method with
    // NotValidated.
    EXPECT_EQ(serverErrorCode([&] { proxy.GetAppVersion(version, error); }), ErrorCode::NotValidated);

    const QString passport = login(*channel);
    auto other = connect();
    TZTServerMethodsClient otherProxy(*other);
    // A login on one connection does not carry over to another; each connection must ReLogin with
    // the passport first.
    EXPECT_EQ(serverErrorCode([&] { otherProxy.GetAppVersion(version, error); }), ErrorCode::NotValidated);
    ASSERT_TRUE(otherProxy.ReLogin(passport));
    EXPECT_TRUE(otherProxy.GetAppVersion(version, error));
    EXPECT_FALSE(version.isEmpty());
    // A failed re-validation drops the session's admission again.
    EXPECT_FALSE(otherProxy.ReLogin(QStringLiteral("stale")));
    EXPECT_EQ(serverErrorCode([&] { otherProxy.GetAppVersion(version, error); }), ErrorCode::NotValidated);
}

// A client keeps its connection for its next cycle, which starts with a
// $connect or with a request carrying the $connect's parameters as its
// member "session": the session starts afresh there, keeping nothing of the
// cycle before (its login, its chosen export table, its large frames), also
// when that start is refused, and a request whose session is refused is not
// run.
TEST_F(ServerTest, AConnectStartsAFreshSessionOnTheSameConnection)
{
    // The two ways a new cycle starts on a kept connection. Both run in turn on the same channel,
    // each after the previous one's ReLogin.
    const std::pair<const char *, std::function<void(rpc::TcpRpcChannel &)>> starts[] = {
        {"$connect",
         [](rpc::TcpRpcChannel &c) {
             c.connectSession(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("tests"));
         }},
        {"with the next request",
         [](rpc::TcpRpcChannel &c) {
             c.startSessionWithNextRequest(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("tests"));
         }},
    };
    auto channel = connect();
    TZTServerMethodsClient proxy(*channel);
    const QString passport = login(*channel);
    QString version, error;
    for (const auto &[what, start] : starts) {
        SCOPED_TRACE(what);
        // Choosing an export table and opening its dataset gives the session state that the
        // restart below must discard.
        ASSERT_TRUE(proxy.SetTable4Export(QStringLiteral("log"), error)) << harkel::test::Str(error);
        channel->openDataset(QStringLiteral("dspTable4Export"));
        start(*channel);
        // Right after the restart the session is unvalidated again, even though the connection
        // stayed open.
        EXPECT_EQ(serverErrorCode([&] { proxy.GetAppVersion(version, error); }), ErrorCode::NotValidated);
        ASSERT_TRUE(proxy.ReLogin(passport));
        EXPECT_TRUE(proxy.GetAppVersion(version, error));
        // ReLogin brings the login back, but the table chosen before the restart is gone, so the
        // dataset is refused with InvalidParams.
        EXPECT_EQ(serverErrorCode([&] { channel->openDataset(QStringLiteral("dspTable4Export")); }),
                  ErrorCode::InvalidParams)
            << "no table chosen in this session";
    }

    // A $connect with an unsupported protocol is refused and leaves the session not connected at
    // all.
    EXPECT_EQ(serverErrorCode([&] {
                  channel->request(QStringLiteral("$connect"), RpcJson{{"protocol", 99}});
              }),
              ErrorCode::InvalidParams);
    // With no session, even ReLogin is refused with NotConnected instead of being answered false.
    EXPECT_EQ(serverErrorCode([&] { proxy.ReLogin(passport); }), ErrorCode::NotConnected);
    {
        RawClient raw(server->port());
        ASSERT_TRUE(raw.encrypted);
        // The request's "session" member asks for a protocol the server refuses, so ReLogin is not
        // run; the reply carries the session's InvalidParams.
        raw.sendJson({{"jsonrpc", "2.0"},
                      {"id", 1},
                      {"method", "TZTServerMethods.ReLogin"},
                      {"params", {passport.toStdString()}},
                      {"session", {{"protocol", 99}}}});
        const RpcJson reply = raw.receive();
        EXPECT_EQ(reply.value("error", RpcJson::object()).value("code", 0), ErrorCode::InvalidParams) << reply.dump();
        // After that refusal the raw connection still answers a $ping.
        raw.sendJson({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "$ping"}});
        EXPECT_TRUE(raw.receive().contains("result"));
    }

    // Frames are small again until the next login.
    channel->connectSession(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("tests"));
    // A payload of kMaxFrameBeforeLogin bytes plus the JSON around it is over the pre-login frame
    // limit. The fresh $connect above brought that limit back, so the server drops the connection
    // instead of answering.
    const std::string padding(harkel::server::kMaxFrameBeforeLogin, 'x');
    EXPECT_THROW(channel->request(QStringLiteral("$ping"), RpcJson{{"padding", padding}}), rpc::RpcConnectionError);
    EXPECT_FALSE(channel->isOpen());
    // Dropping that one connection leaves the server accepting new clients.
    expectServing();
}

TEST_F(ServerTest, BadRequestsGetTheirErrorAndTheConnectionServesOn)
{
    struct Case {
        const char *what;
        QByteArray payload;
        int code;
    };
    // Builds a well-formed request with a fixed id, so in those cases only the method name or the
    // parameters are wrong.
    const auto call = [](const char *method, RpcJson params) {
        return rpc::dumpJson(RpcJson{{"jsonrpc", "2.0"}, {"id", 9}, {"method", method}, {"params", params}});
    };
    // Each case is one payload and the error code expected for it. Bytes that do not parse,
    // including very deep nesting, give ParseError. Valid JSON that is not a proper request object
    // gives InvalidRequest. Unknown or unqualified method names give MethodNotFound. A wrong
    // parameter count, type, range, encoding, provider or protocol gives InvalidParams.
    const Case cases[] = {
        {"bytes that are not JSON", "hello, server", ErrorCode::ParseError},
        {"truncated JSON", "{\"jsonrpc\": \"2.0\", \"id\": ", ErrorCode::ParseError},
        {"invalid UTF-8", "\"\xff\xfe\"", ErrorCode::ParseError},
        {"not an object", "[1, 2, 3]", ErrorCode::InvalidRequest},
        {"arrays nested a million deep", QByteArray(1000000, '[') + QByteArray(1000000, ']'), ErrorCode::ParseError},
        {"no method", R"({"jsonrpc": "2.0", "id": 1})", ErrorCode::InvalidRequest},
        {"no version", R"({"id": 1, "method": "$ping"})", ErrorCode::InvalidRequest},
        {"an id that is an object", R"({"jsonrpc": "2.0", "id": {}, "method": "$ping"})", ErrorCode::InvalidRequest},
        {"unknown method", call("TZTServerMethods.NoSuchMethod", RpcJson::array()), ErrorCode::MethodNotFound},
        {"method without the class", call("GetAppVersion", RpcJson::array({"", ""})), ErrorCode::MethodNotFound},
        {"too few parameters", call("TZTServerMethods.GetAppVersion", RpcJson::array({""})), ErrorCode::InvalidParams},
        {"too many parameters", call("TZTServerMethods.GetAppVersion", RpcJson::array({"", "", ""})),
         ErrorCode::InvalidParams},
        {"parameters not an array", call("TZTServerMethods.GetAppVersion", RpcJson::object()),
         ErrorCode::InvalidParams},
        {"text where a Boolean goes", call("TZTServerMethods.IsDocLock", RpcJson::array({"Voucher", "1"})),
         ErrorCode::InvalidParams},
        {"fraction where an integer goes", call("TZTServerMethods.IsDocLock", RpcJson::array({"Voucher", 1.5})),
         ErrorCode::InvalidParams},
        {"32-bit parameter out of range",
         call("TZTServerMethods.DelCodingItem", RpcJson::array({std::int64_t(1) << 32, "1", ""})),
         ErrorCode::InvalidParams},
        {"stream that is not base64",
         call("TZTServerMethods.SaveDocAttach", RpcJson::array({1, "Voucher", "***", "pdf", ""})),
         ErrorCode::InvalidParams},
        {"unknown dataset provider", call("$dataset.open", RpcJson{{"provider", "dspNope"}}), ErrorCode::InvalidParams},
        {"wrong protocol version", call("$connect", RpcJson{{"protocol", 2}}), ErrorCode::InvalidParams},
    };

    auto channel = connect();
    const QString passport = login(*channel);
    RawClient raw(server->port());
    ASSERT_TRUE(raw.encrypted);
    // The raw client does its own handshake and re-validates with the fixture channel's passport.
    // Method cases therefore reach method lookup and parameter checks instead of stopping at
    // NotConnected or NotValidated.
    raw.sendJson({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "$connect"}, {"params", {{"protocol", 1}}}});
    ASSERT_TRUE(raw.receive().contains("result"));
    raw.sendJson(
        {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "TZTServerMethods.ReLogin"}, {"params", {passport.toStdString()}}});
    ASSERT_EQ(raw.receive().at("result").at("return"), true);

    for (const Case &c : cases) {
        // encodeFrame adds a proper length header, so only the payload itself is bad.
        raw.send(rpc::encodeFrame(c.payload));
        const RpcJson reply = raw.receive();
        ASSERT_TRUE(reply.is_object() && reply.contains("error")) << c.what << ": " << reply.dump();
        EXPECT_EQ(reply.at("error").at("code"), c.code) << c.what;
        EXPECT_FALSE(reply.at("error").at("message").get<std::string>().empty()) << c.what;
        // The same connection still answers.
        raw.sendJson({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "$ping"}});
        EXPECT_TRUE(raw.receive().contains("result")) << "after " << c.what;
    }
}

TEST_F(ServerTest, MethodsBeforeTheHandshakeAreRefused)
{
    RawClient raw(server->port());
    ASSERT_TRUE(raw.encrypted);
    raw.sendJson({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "TZTServerMethods.ReLogin"}, {"params", {"x"}}});
    // Before $connect a method call is answered NotConnected and not run, while $ping is answered
    // without a session.
    EXPECT_EQ(raw.receive().at("error").at("code"), ErrorCode::NotConnected);
    raw.sendJson({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "$ping"}});
    EXPECT_TRUE(raw.receive().contains("result"));
}

TEST_F(ServerTest, BadFrameLengthClosesOnlyThatConnection)
{
    // The server refuses each of these length headers: it answers InvalidRequest and then closes
    // only that connection.
    for (const QByteArray &header :
         {QByteArray::fromHex("00000000"), QByteArray::fromHex("04000001"), QByteArray::fromHex("ffffffff")}) {
        // A fresh bystander for each header, connected before the raw client, shows that other
        // open connections keep working.
        auto bystander = connect();
        RawClient raw(server->port());
        ASSERT_TRUE(raw.encrypted);
        raw.send(header + "{}");
        const RpcJson reply = raw.receive();
        ASSERT_TRUE(reply.is_object()) << header.toHex().toStdString();
        EXPECT_EQ(reply.at("error").at("code"), ErrorCode::InvalidRequest);
        EXPECT_TRUE(raw.closedByServer());
        EXPECT_NO_THROW(bystander->ping());
        expectServing();
    }
}

TEST_F(ServerTest, TruncatedFramesAndKilledClientsLeaveTheServerServing)
{
    {
        // Half a frame, then the client vanishes.
        RawClient raw(server->port());
        ASSERT_TRUE(raw.encrypted);
        // Only part of a frame is sent, and abort then drops the socket with no orderly close.
        raw.send(QByteArray::fromHex("00000100") + "{\"jsonrpc\": ");
        raw.socket.abort();
    }
    {
        // A client killed while its call runs.
        auto victim = connect();
        login(*victim);
        // The delay fault is set through the logged-in victim channel before the raw client sends
        // its GetAppVersion and aborts.
        setFault(*victim, QStringLiteral("GetAppVersion=delay:300"));
        RawClient raw(server->port());
        ASSERT_TRUE(raw.encrypted);
        raw.sendJson({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "$connect"}, {"params", {{"protocol", 1}}}});
        raw.receive();
        raw.sendJson(
            {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "TZTServerMethods.GetAppVersion"}, {"params", {"", ""}}});
        raw.socket.abort();
    }
    expectServing();
    // Every connection thread ends once its client is gone.
    QDeadlineTimer deadline(10000);
    // Connection threads end some time after their sockets go, so the count is polled for up to
    // ten seconds instead of being read once.
    while (server->activeConnections() > 0 && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(server->activeConnections(), 0);
}

TEST_F(ServerTest, CallbackRoundTrip)
{
    // A batch save that reports each document and stops when told to.
    server->dispatcher().setHandler(QStringLiteral("BatchSaveJournal"), [](harkel::server::MethodCall &call) {
        int sent = 0;
        for (int i = 1; i <= 5; ++i) {
            // Odd documents report saved with an empty message, and even ones report not saved
            // with a non-ASCII message, so both shapes and the text's round trip can be checked.
            const rpc::TBatchProgressReport report{QStringLiteral("5"), QString::number(100 + i),
                                                   i % 2 ? QStringLiteral("TRUE") : QStringLiteral("False"),
                                                   i % 2 ? QString() : QStringLiteral("قفل است")};
            ++sent;
            if (!call.callback(report.toJson()).get<bool>())
                break;
        }
        // The number sent is returned in the method's third parameter (index 2), which the proxy
        // hands back as error.
        call.setText(2, QStringLiteral("sent %1").arg(sent));
        call.result = true;
    });

    auto channel = connect();
    login(*channel);
    TZTServerMethodsClient proxy(*channel);
    std::vector<rpc::TBatchProgressReport> received;
    // Answers true while fewer than three reports are kept. Reports 1 and 2 leave sizes 1 and 2,
    // so the answer is true; report 3 makes size 3, so the answer is false. The server then breaks
    // with sent = 3, giving "sent 3".
    const rpc::RpcCallback onProgress = [&](const RpcJson &argument) {
        received.push_back(rpc::TBatchProgressReport::fromJson(argument));
        return RpcJson(received.size() < 3);
    };
    QString error;
    EXPECT_TRUE(proxy.BatchSaveJournal(QStringLiteral("Voucher"), QStringLiteral("{}"), error, onProgress));
    EXPECT_EQ(error, QStringLiteral("sent 3"));
    ASSERT_EQ(received.size(), 3u);
    // The first report is document 100 + 1 = 101; it is odd, so it is saved.
    EXPECT_EQ(received[0].SerialID, QStringLiteral("101"));
    EXPECT_TRUE(received[0].saved());
    EXPECT_FALSE(received[1].saved());
    EXPECT_EQ(received[1].ErrorMessage, QStringLiteral("قفل است"));

    // Without a handler on the client the server's callback is refused, and
    // the method's failure comes back as a server error.
    EXPECT_EQ(
        serverErrorCode([&] { proxy.BatchSaveJournal(QStringLiteral("Voucher"), QStringLiteral("{}"), error, {}); }),
        ErrorCode::ServerError);
    // The refused callback fails only that call, and the channel stays usable.
    EXPECT_NO_THROW(channel->ping());
}

TEST_F(ServerTest, InjectedFaults)
{
    auto admin = connect();
    const QString passport = login(*admin);

    struct Case {
        const char *fault;
        std::function<void(TZTServerMethodsClient &)> check;
    };
    QString version, error;
    // Each case is one injected fault and what the client sees. A false result leaves the out
    // parameter as it was, and a forced return code comes through unchanged. A malformed reply is
    // a protocol error on the client, and an exception is ServerError. A delay under the call
    // time-out still succeeds, and an expired passport gives NotValidated.
    const Case cases[] = {
        {"GetAppVersion=result:false",
         [&](TZTServerMethodsClient &p) {
             version = QStringLiteral("mine");
             EXPECT_FALSE(p.GetAppVersion(version, error));
             EXPECT_EQ(version, QStringLiteral("mine"));
         }},
        {"Login=result:14",
         [&](TZTServerMethodsClient &p) {
             QString pass, permissions;
             EXPECT_EQ(p.Login(harkel::server::Database::adminUserName(), harkel::server::Database::demoPassword(),
                               pass, permissions),
                       14);
         }},
        {"GetAppVersion=malformed",
         [&](TZTServerMethodsClient &p) { EXPECT_THROW(p.GetAppVersion(version, error), rpc::RpcProtocolError); }},
        {"GetAppVersion=exception",
         [&](TZTServerMethodsClient &p) {
             EXPECT_EQ(serverErrorCode([&] { p.GetAppVersion(version, error); }), ErrorCode::ServerError);
         }},
        {"GetAppVersion=delay:200", [&](TZTServerMethodsClient &p) { EXPECT_TRUE(p.GetAppVersion(version, error)); }},
        {"GetAppVersion=expired",
         [&](TZTServerMethodsClient &p) {
             EXPECT_EQ(serverErrorCode([&] { p.GetAppVersion(version, error); }), ErrorCode::NotValidated);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        // Each case gets its own connection while faults are set and cleared through the admin
        // channel, so a session spoiled by the expired case stays on its own channel.
        auto channel = connect();
        TZTServerMethodsClient proxy(*channel);
        // login returns the passport from this channel's login, which ReLogin then re-validates on
        // the same channel.
        ASSERT_TRUE(proxy.ReLogin(login(*channel)));
        setFault(*admin, QString::fromLatin1(c.fault));
        c.check(proxy);
        // Clears the fault by setting the method to none, using the text before the first '='; for
        // example, "GetAppVersion=delay:200" becomes "GetAppVersion=none".
        setFault(*admin, QString::fromLatin1(c.fault).section(QLatin1Char('='), 0, 0) + QStringLiteral("=none"));
    }

    // An expired passport stays expired for the next cycle too.
    auto channel = connect();
    TZTServerMethodsClient proxy(*channel);
    const QString doomed = login(*channel);
    setFault(*admin, QStringLiteral("GetAppVersion=expired"));
    EXPECT_EQ(serverErrorCode([&] { proxy.GetAppVersion(version, error); }), ErrorCode::NotValidated);
    setFault(*admin, QStringLiteral("GetAppVersion=none"));
    auto next = connect();
    EXPECT_FALSE(TZTServerMethodsClient(*next).ReLogin(doomed));

    // Bad fault definitions are refused.
    for (const char *bad : {"NoSuchMethod=exception", "GetAppVersion=explode", "GetAppVersion=result:7",
                            "GetAppVersion=delay:soon", "no-equals"}) {
        // Each definition here is refused with InvalidParams: an unknown method, an unknown
        // action, result:7 (where result:14 above was taken), a delay that is not a number, and
        // text with no '='.
        EXPECT_EQ(serverErrorCode([&] { setFault(*admin, QString::fromLatin1(bad)); }), ErrorCode::InvalidParams)
            << bad;
    }
    Q_UNUSED(passport);
}

TEST_F(ServerTest, CallTimeOutClosesTheChannelAndTheServerServesOn)
{
    auto admin = connect();
    // The slow password hash of a login stays off the short time-out channel.
    const QString passport = login(*admin);
    // The 1500 ms delay is far beyond the 200 ms call time-out of the channel made next.
    setFault(*admin, QStringLiteral("GetAppVersion=delay:1500"));
    auto channel = connect(200);
    TZTServerMethodsClient proxy(*channel);
    // ReLogin, rather than a login, is used on the short channel, so only GetAppVersion meets the
    // delay.
    ASSERT_TRUE(proxy.ReLogin(passport));
    QString version, error;
    // The time-out closes the channel rather than leaving the late reply to arrive on it, so the
    // next ping fails as a connection error.
    EXPECT_THROW(proxy.GetAppVersion(version, error), rpc::RpcTimeoutError);
    EXPECT_FALSE(channel->isOpen());
    EXPECT_THROW(channel->ping(), rpc::RpcConnectionError);
    expectServing();
}

TEST_F(ServerTest, CertificateAndSchemaAreKeptAcrossRestarts)
{
    const QSslCertificate first = server->certificate();
    // The server writes its certificate and key into the same folder as the database, and a
    // restart loads that pair again.
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("ztserver-cert.pem"))));
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("ztserver-key.pem"))));
    restartServer(options());
    EXPECT_EQ(server->certificate(), first);

    // The configured pair is used when given.
    harkel::test::TempDir other;
    harkel::server::ServerOptions o = options();
    o.db = other.filePath(QStringLiteral("other.db"));
    o.certFile = m_dir.filePath(QStringLiteral("ztserver-cert.pem"));
    o.keyFile = m_dir.filePath(QStringLiteral("ztserver-key.pem"));
    // Given certFile and keyFile, a server on another database uses that pair and writes none into
    // its own folder.
    harkel::server::ZtServer configured(o);
    configured.start();
    EXPECT_EQ(configured.certificate(), first);
    EXPECT_FALSE(QFile::exists(other.filePath(QStringLiteral("ztserver-cert.pem"))));

    // A side connection reads the database directly after two starts with seeding on it.
    SideDb side(dbPath());
    EXPECT_EQ(side.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    // One schema_version row per migration, so the second start applied none again.
    EXPECT_EQ(side.count(QStringLiteral("SELECT count(*) FROM schema_version")),
              static_cast<int>(harkel::server::Database::migrations().size()))
        << "each migration is applied once";
    EXPECT_EQ(side.count(QStringLiteral("SELECT count(*) FROM users")), 5) << "seeding twice adds nothing";
    EXPECT_EQ(side.count(QStringLiteral("SELECT count(*) FROM code_relations")), 3)
        << "seeding twice adds no code relations";
}

TEST_F(ServerTest, TransportAccountIsChecked)
{
    harkel::server::ServerOptions o = options();
    o.transportUser = QStringLiteral("harkel");
    o.transportPassword = QStringLiteral("رمز-انتقال");
    restartServer(o);

    struct Case {
        const char *what;
        QString user;
        QString password;
        bool accepted;
    };
    // Only the exact configured pair is accepted; the user name is compared with letter case, and
    // empty values are refused.
    const Case cases[] = {
        {"the server's pair", o.transportUser, o.transportPassword, true},
        {"another password", o.transportUser, QStringLiteral("7093"), false},
        {"another user", QStringLiteral("ZTVer3"), o.transportPassword, false},
        {"the user in other letter case", QStringLiteral("HARKEL"), o.transportPassword, false},
        {"nothing", QString(), QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A channel with default options; open succeeds in every case, and the account is checked
        // only at connectSession.
        rpc::TcpRpcChannel channel;
        channel.open(QStringLiteral("127.0.0.1"), server->port());
        if (c.accepted) {
            EXPECT_NO_THROW(channel.connectSession(c.user, c.password, QStringLiteral("tests")));
            QString passport;
            // passport fills all three out parameters because only the return code matters here.
            EXPECT_EQ(
                TZTServerMethodsClient(channel).CanUseZTServer(QStringLiteral("Demo"), passport, passport, passport),
                0);
            continue;
        }
        try {
            channel.connectSession(c.user, c.password, QStringLiteral("tests"));
            // Reaching this line means a wrong pair was admitted.
            ADD_FAILURE() << "accepted";
        } catch (const rpc::RpcServerError &e) {
            EXPECT_EQ(e.code(), ErrorCode::NotAdmitted);
            // The refusal carries the server's fixed message text, checked as a substring.
            EXPECT_TRUE(e.message().contains(QStringLiteral("اتصال به سرور پذیرفته نشد"))) << e.message().toStdString();
        }
        // Refused, the session stays closed.
        EXPECT_EQ(serverErrorCode([&] {
                      QString passport;
                      TZTServerMethodsClient(channel).CanUseZTServer(QStringLiteral("Demo"), passport, passport,
                                                                     passport);
                  }),
                  ErrorCode::NotConnected);
    }
    // Keys that are missing are no pair either.
    RawClient raw(server->port());
    ASSERT_TRUE(raw.encrypted);
    // A $connect that sends only the protocol, with no user or password fields, is refused as
    // NotAdmitted, not as InvalidParams.
    raw.sendJson({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "$connect"}, {"params", {{"protocol", 1}}}});
    EXPECT_EQ(raw.receive().value("error", RpcJson::object()).value("code", 0), ErrorCode::NotAdmitted);
}

TEST(ServerLimits, AConnectionBeyondTheLimitTakesThePlaceOfTheOldestNotLoggedIn)
{
    harkel::test::TempDir dir;
    harkel::server::ServerOptions o;
    o.port = 0;
    o.db = dir.filePath(QStringLiteral("zt.db"));
    // A limit of two connections with none reserved, so the third connection opened is over the
    // limit.
    o.maxConnections = 2;
    o.reservedConnections = 0;
    harkel::server::ZtServer server(o);
    server.start();
    auto open = [&] {
        auto channel = std::make_unique<rpc::TcpRpcChannel>();
        channel->open(QStringLiteral("127.0.0.1"), server.port());
        // The ping makes sure each connection is accepted before the next opens, which fixes the
        // order of their ages.
        channel->ping();
        return channel;
    };
    auto first = open();
    auto second = open();
    // Not logged in, the first gives its place to a third.
    auto third = open();
    // The first, oldest and not logged in, was dropped, so its ping fails.
    EXPECT_THROW(first->ping(), rpc::RpcConnectionError);
    EXPECT_NO_THROW(second->ping());
    EXPECT_NO_THROW(third->ping());
    // Just after the drop, the old connection's thread may still be counted, so up to three is
    // allowed; polling then waits for the count to settle at two.
    EXPECT_LE(server.activeConnections(), 3);
    QDeadlineTimer deadline(10000);
    while (server.activeConnections() > 2 && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(server.activeConnections(), 2);
}

TEST(ServerStart, FailuresAreClearErrors)
{
    harkel::test::TempDir dir;
    harkel::server::ServerOptions o;
    o.port = 0;
    o.db = dir.filePath(QStringLiteral("zt.db"));
    o.certFile = dir.filePath(QStringLiteral("missing.pem"));
    o.keyFile = dir.filePath(QStringLiteral("missing.key"));
    // Certificate and key files that do not exist make start throw harkel::Error.
    EXPECT_THROW(harkel::server::ZtServer(o).start(), harkel::Error);

    o.certFile.clear();
    o.keyFile.clear();
    o.listen = QStringLiteral("not-an-address");
    // A listen value that is not an address throws the same error type.
    EXPECT_THROW(harkel::server::ZtServer(o).start(), harkel::Error);

    o.listen = QStringLiteral("127.0.0.1");
    // A database path inside a folder that does not exist throws too.
    o.db = dir.filePath(QStringLiteral("no/such/folder/zt.db"));
    EXPECT_THROW(harkel::server::ZtServer(o).start(), harkel::Error);
}
