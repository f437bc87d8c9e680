// The channel's read loop against a scripted peer (plain TCP, so the script
// controls every byte), and the handshake and dataset requests on a fake.

#include "FakeChannel.h"
#include "LogCapture.h"
#include "LoopbackListener.h"
#include "rpc/RpcErrors.h"
#include "rpc/RpcFrame.h"
#include "rpc/TcpRpcChannel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

using harkel::rpc::RpcJson;
namespace rpc = harkel::rpc;

namespace {

// Accepts one connection and hands it to the script, for peers that never
// speak the protocol; the scripted peer below speaks it.
class RawPeer {
public:
    // The listener is bound before the thread starts, so port() is valid as soon as the
    // constructor returns. The script is moved into the thread, which serves exactly one
    // connection and closes it once the script returns.
    explicit RawPeer(std::function<void(int fd)> script)
    {
        m_listen = harkel::test::ListenOnLoopback(1, m_port);
        m_thread = std::thread([this, script = std::move(script)] {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            // accept fails here when the destructor shuts the listener down before any client
            // connected, and the thread then ends without running the script.
            if (fd < 0)
                return;
            script(fd);
            ::close(fd);
        });
    }
    // The listening socket is shut down before join so that a thread still waiting in accept can
    // return. join then also waits for a script that is running, including any hold it makes.
    ~RawPeer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    quint16 port() const { return m_port; }

private:
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

// Accepts one connection, reads one request frame and hands its id to the
// script, which returns the bytes to answer; then closes unless told to wait.
class ScriptedPeer : public RawPeer {
public:
    using Script = std::function<QByteArray(const RpcJson &id)>;

    // holdMs keeps the connection open after the answer is written, so a client still waiting for
    // more bytes sees its own timeout rather than a closed connection.
    ScriptedPeer(Script script, int holdMs = 0)
        : RawPeer([script = std::move(script), holdMs](int fd) {
              rpc::FrameReader reader;
              QByteArray payload;
              char buffer[4096];
              // Bytes go into a FrameReader until it yields one whole frame. A read of zero or an
              // error ends the loop early with whatever payload is there.
              while (reader.next(payload) != rpc::FrameReader::Status::Frame) {
                  const ssize_t n = ::read(fd, buffer, sizeof buffer);
                  if (n <= 0)
                      break;
                  reader.append(QByteArray(buffer, n));
              }
              RpcJson request;
              rpc::parseJson(payload, request);
              // Only the request's id reaches the script, so a reply can echo it to match the
              // call, or carry a different id on purpose.
              const QByteArray answer = script(request.value("id", RpcJson()));
              [[maybe_unused]] const auto written = ::write(fd, answer.constData(), static_cast<size_t>(answer.size()));
              if (holdMs > 0)
                  std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
          })
    {
    }
};

// Serializes a message and wraps it in a length-prefixed frame, which is the form the channel
// reads from the wire.
QByteArray frame(const RpcJson &message)
{
    return rpc::encodeFrame(rpc::dumpJson(message));
}

// Opens a fresh plain-TCP channel to the loopback port and sends one $ping with empty params. The
// channel is local, so each call uses its own connection, and any failure comes out as the
// exception thrown by open or request.
RpcJson ping(quint16 port, int timeoutMs = 5000)
{
    rpc::TcpRpcChannelOptions options;
    options.tls = false;
    options.callTimeoutMs = timeoutMs;
    rpc::TcpRpcChannel channel(options);
    channel.open(QStringLiteral("127.0.0.1"), port);
    return channel.request(QStringLiteral("$ping"), RpcJson::object());
}

// The kind of exception a call ended in; Result means nothing was thrown.
enum class Outcome { Result, ServerError, ProtocolError, Timeout, ConnectionLost };

} // namespace

TEST(TcpChannel, ReadsRepliesAndRefusesBadOnes)
{
    const QString unreadable = rpc::unreadableReplyText();
    struct Case {
        const char *what;
        ScriptedPeer::Script script;
        Outcome outcome;
        QString message;         // the start of the exception's text
        const char *logged = ""; // what the log must hold of the reply
        int holdMs = 0;
    };
    // Some expectations are derived from raw bytes. Header 04000001 announces 67,108,865 bytes,
    // one past 64 MiB, so the log must name that number. Header 00000010 announces 16 bytes, but
    // only the 10 bytes of {"jsonrpc" follow before the peer closes. That case expects a lost
    // connection rather than a protocol error.
    const Case cases[] = {
        {"a result",
         [](const RpcJson &id) {
             return frame({{"jsonrpc", "2.0"}, {"id", id}, {"result", {{"pong", true}}}});
         },
         Outcome::Result, QString()},
        {"an error reply",
         [](const RpcJson &id) {
             return frame({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", -32000}, {"message", "خطا"}}}});
         },
         Outcome::ServerError, QStringLiteral("خطا")},
        {"an error reply without text",
         [](const RpcJson &id) {
             // An empty message and a missing message member (the next case) both expect the text
             // serverErrorWithoutText builds from the code, so the user still reads which code
             // came back.
             return frame({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", -32000}, {"message", ""}}}});
         },
         Outcome::ServerError, rpc::serverErrorWithoutText(-32000)},
        {"an error reply without a message member",
         [](const RpcJson &id) {
             return frame({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", -32001}}}});
         },
         Outcome::ServerError, rpc::serverErrorWithoutText(-32001)},
        {"a frame length beyond 64 MiB", [](const RpcJson &) { return QByteArray::fromHex("04000001") + "{}"; },
         Outcome::ProtocolError, unreadable, "67108865"},
        {"a zero frame length", [](const RpcJson &) { return QByteArray::fromHex("00000000"); }, Outcome::ProtocolError,
         unreadable},
        {"bytes that are not JSON", [](const RpcJson &) { return rpc::encodeFrame("<html>{\"x\": 1}"); },
         Outcome::ProtocolError, unreadable, "<html>{\"x\": 1}"},
        {"a result nested 100,000 deep",
         [](const RpcJson &id) {
             // The nesting is written as raw text because it must reach the channel unparsed.
             // JsonTest shows that 100,000 levels are refused, so the channel must turn this reply
             // into a protocol error.
             return rpc::encodeFrame("{\"jsonrpc\": \"2.0\", \"id\": " + rpc::dumpJson(id) +
                                     ", \"result\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}");
         },
         Outcome::ProtocolError, unreadable},
        {"a reply to another request",
         [](const RpcJson &) {
             // Id 999 is fixed rather than echoed, so it cannot match the channel's request, and
             // the log must show 999.
             return frame({{"jsonrpc", "2.0"}, {"id", 999}, {"result", 1}});
         },
         Outcome::ProtocolError, unreadable, "999"},
        {"neither result nor error",
         [](const RpcJson &id) {
             // A reply with an id but with neither result nor error. The logged text must include
             // the reply itself, which the check finds through "jsonrpc".
             return frame({{"jsonrpc", "2.0"}, {"id", id}});
         },
         Outcome::ProtocolError, unreadable, "jsonrpc"},
        {"the connection closes mid-frame",
         [](const RpcJson &) { return QByteArray::fromHex("00000010") + "{\"jsonrpc\""; }, Outcome::ConnectionLost,
         QStringLiteral("ارتباط با سرور قطع شد: ") + rpc::socketErrorSentence(QAbstractSocket::RemoteHostClosedError)},
        {"no answer at all", [](const RpcJson &) { return QByteArray(); }, Outcome::Timeout,
         QStringLiteral("پاسخ سرور به $ping در زمان مقرر نرسید."), "", 1500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture of the harkel.rpc log for each case, so one case's text cannot satisfy
        // another case's check.
        harkel::test::LogCapture log("harkel.rpc");
        // peer is destroyed before log at the end of each iteration, and its destructor joins the
        // thread. The case that holds for 1500 ms therefore makes the loop wait out the hold.
        ScriptedPeer peer(c.script, c.holdMs);
        // Stays Result when ping returns without throwing, which is what the "a result" case
        // expects.
        Outcome got = Outcome::Result;
        QString message;
        try {
            // Every case uses a 300 ms call timeout. In "no answer at all" the peer keeps the
            // connection open for 1500 ms, so the call gives up at 300 ms first and yields Timeout
            // rather than ConnectionLost.
            ping(peer.port(), 300);
        } catch (const rpc::RpcServerError &e) {
            got = Outcome::ServerError;
            message = e.message();
        } catch (const rpc::RpcProtocolError &e) {
            got = Outcome::ProtocolError;
            message = e.message();
        } catch (const rpc::RpcTimeoutError &e) {
            got = Outcome::Timeout;
            message = e.message();
        } catch (const rpc::RpcConnectionError &e) {
            got = Outcome::ConnectionLost;
            message = e.message();
        }
        // The enum is compared as int so that gtest can print both sides on failure.
        EXPECT_EQ(int(got), int(c.outcome));
        // A reply that does not read is never shown: the user reads that it
        // could not be read, and the log holds what it was.
        if (c.outcome == Outcome::ProtocolError) {
            // A protocol error must show exactly the generic unreadable text. The other outcomes
            // fix only the start of the message, as the table's message field says.
            EXPECT_EQ(message, c.message);
        } else {
            EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        }
        // logged defaults to the empty string, which every log text contains. Cases without a
        // logged part therefore pass this check whatever was logged.
        EXPECT_TRUE(log.Text().contains(QString::fromUtf8(c.logged))) << log.Text().toStdString();
    }
}

// Binds a socket to loopback with port 0 (zeroed by the initializer), so the system picks a free
// port. It reads the port back with getsockname and closes the socket, so nothing listens there
// afterwards.
quint16 FreePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    const quint16 port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

// Reads until the client closes the connection.
void UntilClosed(int fd)
{
    char buffer[4096];
    // read returns 0 at the end of the stream and a negative value on error; either ends the loop.
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

// A connection that cannot be made says why in Persian, before the
// platform's own words, and names the server as the user typed it.
TEST(TcpChannel, FailedConnectionsSayWhyInPersian)
{
    struct Case {
        const char *what;
        QString host;
        bool tls;
        std::function<void(int)> peer; // empty: nothing listens
        QAbstractSocket::SocketError error;
        // The 10 s default is long enough for the cases that fail fast. The handshake case sets
        // 300 ms, so its wait ends with a socket timeout.
        int timeoutMs = 10000;
    };
    // "no%1host" cannot resolve, which gives HostNotFound. It also holds a %1, which tests that
    // the message names the host exactly as given rather than substituting into it.
    const Case cases[] = {
        {"refused", QStringLiteral("127.0.0.1"), false, {}, QAbstractSocket::ConnectionRefusedError},
        {"refused, TLS", QStringLiteral("127.0.0.1"), true, {}, QAbstractSocket::ConnectionRefusedError},
        {"a host name that cannot be", QStringLiteral("no%1host"), true, {}, QAbstractSocket::HostNotFoundError},
        {"a server that never answers the handshake", QStringLiteral("127.0.0.1"), true, UntilClosed,
         QAbstractSocket::SocketTimeoutError, 300},
        {"a peer that does not speak TLS", QStringLiteral("127.0.0.1"), true,
         [](int fd) {
             // An HTTP answer that the TLS client reads as a failed handshake. The peer then keeps
             // reading, so the connection stays open until the client closes it.
             const char answer[] = "HTTP/1.0 400 Bad Request\r\n\r\nnot TLS at all";
             [[maybe_unused]] const auto written = ::write(fd, answer, sizeof answer - 1);
             UntilClosed(fd);
         },
         QAbstractSocket::SslHandshakeFailedError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A case without a peer script gets no listener and a port from FreePort, so nothing
        // accepts the connection there.
        std::unique_ptr<RawPeer> peer = c.peer ? std::make_unique<RawPeer>(c.peer) : nullptr;
        const quint16 port = peer ? peer->port() : FreePort();
        rpc::TcpRpcChannelOptions options;
        options.tls = c.tls;
        options.connectTimeoutMs = c.timeoutMs;
        // channel is declared after peer, so it is destroyed first. The peer scripts end in
        // UntilClosed, which returns only once the client side closes, and ~RawPeer joins that
        // thread.
        rpc::TcpRpcChannel channel(options);
        try {
            channel.open(c.host, port);
            ADD_FAILURE() << "connected";
        } catch (const rpc::RpcConnectionError &e) {
            // The two-argument arg replaces %1 and %2 in one pass. The %1 inside "no%1host" is
            // therefore kept as typed instead of being replaced by the port.
            const QString start =
                QStringLiteral("اتصال به سرور %1:%2 برقرار نشد: ").arg(c.host, QString::number(port)) +
                rpc::socketErrorSentence(c.error) + QStringLiteral(" (");
            EXPECT_TRUE(e.message().startsWith(start)) << e.message().toStdString();
            // The message closes with text in parentheses after the sentence; only the closing
            // parenthesis is checked, since the wording inside is not fixed.
            EXPECT_TRUE(e.message().endsWith(QLatin1Char(')'))) << e.message().toStdString();
        }
        EXPECT_FALSE(channel.isOpen());
    }
}

// socketErrorSentence gives an empty sentence for ProxyConnectionRefusedError. socketFailureText
// then joins the context and the platform's text with ": ", turning "x" and "Proxy refused" into
// "x: Proxy refused".
TEST(RpcErrorTexts, ASocketErrorWithoutASentenceKeepsThePlatformsText)
{
    EXPECT_FALSE(rpc::socketErrorSentence(QAbstractSocket::HostNotFoundError).isEmpty());
    EXPECT_TRUE(rpc::socketErrorSentence(QAbstractSocket::ProxyConnectionRefusedError).isEmpty());
    EXPECT_EQ(rpc::socketFailureText(QStringLiteral("x"), QAbstractSocket::ProxyConnectionRefusedError,
                                     QStringLiteral("Proxy refused")),
              QStringLiteral("x: Proxy refused"));
}

TEST(TcpChannel, UnreachableServerIsAConnectionError)
{
    rpc::TcpRpcChannelOptions options;
    options.connectTimeoutMs = 2000;
    rpc::TcpRpcChannel channel(options);
    // A port that was just free: nothing listens there.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    const quint16 port = ntohs(address.sin_port);
    ::close(probe);
    // A refused open leaves the channel closed, and a later ping on that channel also fails with a
    // connection error.
    EXPECT_THROW(channel.open(QStringLiteral("127.0.0.1"), port), rpc::RpcConnectionError);
    EXPECT_FALSE(channel.isOpen());
    EXPECT_THROW(channel.ping(), rpc::RpcConnectionError);
}

TEST(Channel, HandshakeAndDatasetRequests)
{
    harkel::test::FakeChannel channel;
    // The fake answers $dataset.open with two fields and two rows. Every other method, $connect
    // included, gets protocol 1.
    channel.answer = [](const harkel::test::FakeChannel::Request &r) -> RpcJson {
        if (r.method == QStringLiteral("$dataset.open"))
            return RpcJson::parse(R"({"fields": [{"name": "DocType", "type": "S", "size": 40},
                                                 {"name": "SerialID", "type": "I64", "size": 8}],
                                      "rows": [["Voucher", 12], ["Voucher", 13]]})");
        return RpcJson{{"protocol", 1}};
    };
    // connectSession's $connect is the first request recorded. The expected params show user,
    // password, application name and context passing through unchanged, together with protocol 1.
    channel.connectSession(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("harkel"),
                           QStringLiteral("ctx/"));
    EXPECT_EQ(channel.requests[0].method, QStringLiteral("$connect"));
    EXPECT_EQ(channel.requests[0].params, RpcJson::parse(R"({"protocol": 1, "context": "ctx/", "user": "ZTVer3",
                                                             "password": "7093", "appName": "harkel"})"));

    // openDataset is the second request; its params wrap the provider name and the filter object.
    // The reply is read into fields, each with a name, type and size, and into rows indexed as
    // rows[row][column].
    const rpc::RpcDataset dataset = channel.openDataset(QStringLiteral("dspLog"), RpcJson{{"DocType", "Voucher"}});
    EXPECT_EQ(channel.requests[1].params,
              RpcJson::parse(R"({"provider": "dspLog", "params": {"DocType": "Voucher"}})"));
    ASSERT_EQ(dataset.fields.size(), 2u);
    EXPECT_EQ(dataset.fields[1].name, QStringLiteral("SerialID"));
    EXPECT_EQ(dataset.fields[0].size, 40);
    ASSERT_EQ(dataset.rows.size(), 2u);
    // rows[1][1] is 13, the SerialID value of the second row.
    EXPECT_EQ(dataset.rows[1][1], 13);
}

TEST(Channel, MalformedDatasetsAreRefused)
{
    // Each text breaks the dataset shape in a different way. They are: an array instead of an
    // object, fields with no rows, a field with only a name, a row with more values than fields,
    // and a row that is not an array.
    for (const char *text : {R"([])", R"({"fields": []})", R"({"fields": [{"name": "A"}], "rows": []})",
                             R"({"fields": [{"name": "A", "type": "S", "size": 1}], "rows": [[1, 2]]})",
                             R"({"fields": [{"name": "A", "type": "S", "size": 1}], "rows": [3]})"}) {
        EXPECT_THROW(rpc::RpcDataset::fromJson(RpcJson::parse(text)), rpc::RpcProtocolError) << text;
    }
}
