// The ztserver program as a process: options, start on a free port, $ping
// over TLS, clean stop on SIGTERM and SIGINT.

#include "ServerOptions.h"
#include "TempDir.h"
#include "rpc/TcpRpcChannel.h"
#include "variant/Error.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <csignal>

namespace {

// Builds an argument list in the shape parseServerOptions expects from a command line: the program
// name comes first, then each given word converted from Latin-1. Without the leading name, the
// first option would be read as the program name.
QStringList args(std::initializer_list<const char *> list)
{
    QStringList out{QStringLiteral("ztserver")};
    for (const char *a : list)
        out << QString::fromLatin1(a);
    return out;
}

} // namespace

TEST(ServerOptions, ParsesTheCommandLine)
{
    // With no options the defaults apply: the loopback address, port 501 and test mode off. This
    // value is reused near the end of the test for the per-address default of 64.
    const harkel::server::ServerOptions defaults = harkel::server::parseServerOptions(args({}));
    EXPECT_EQ(defaults.listen, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(defaults.port, 501);
    EXPECT_FALSE(defaults.testMode);

    // "--fault" may be given more than once, and every occurrence is kept in the order given.
    // "--cert" is paired with "--key" here because a lone "--cert" is among the refused lists
    // below.
    const harkel::server::ServerOptions o = harkel::server::parseServerOptions(
        args({"--port", "0", "--db", "/tmp/x.db", "--seed-demo", "--test", "--fault", "Login=result:13", "--fault",
              "GetDoc=delay:10", "--cert", "c.pem", "--key", "k.pem", "--listen", "0.0.0.0"}));
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.db, QStringLiteral("/tmp/x.db"));
    EXPECT_TRUE(o.seedDemo);
    EXPECT_TRUE(o.testMode);
    EXPECT_EQ(o.faults, (QStringList{QStringLiteral("Login=result:13"), QStringLiteral("GetDoc=delay:10")}));
    EXPECT_EQ(o.certFile, QStringLiteral("c.pem"));
    EXPECT_EQ(o.listen, QStringLiteral("0.0.0.0"));
    EXPECT_TRUE(o.transportUser.isEmpty()) << "without the options any transport account is accepted";

    // The transport account is accepted only as a complete pair. Either option alone, or an empty
    // user name with a password, is refused in the loop below.
    const harkel::server::ServerOptions account =
        harkel::server::parseServerOptions(args({"--transport-user", "harkel", "--transport-password", "s3cret"}));
    EXPECT_EQ(account.transportUser, QStringLiteral("harkel"));
    EXPECT_EQ(account.transportPassword, QStringLiteral("s3cret"));
    EXPECT_EQ(defaults.maxAnonymousPerAddress, 64);
    EXPECT_EQ(harkel::server::parseServerOptions(args({"--max-anonymous-per-address", "8"})).maxAnonymousPerAddress, 8);

    // Each of these lists must make parseServerOptions throw harkel::Error. They cover a port
    // above 65535 or not a number, a certificate without its key, and a fault action the parser
    // does not accept. They also cover an unknown option, a stray word, half a transport account,
    // an empty user, and a per-address limit of zero or not a number.
    for (const QStringList &bad :
         {args({"--port", "70000"}), args({"--port", "abc"}), args({"--cert", "c.pem"}),
          args({"--fault", "Login=exception"}), args({"--bogus"}), args({"extra"}),
          args({"--transport-user", "harkel"}), args({"--transport-password", "s3cret"}),
          args({"--transport-user", "", "--transport-password", "s3cret"}), args({"--max-anonymous-per-address", "0"}),
          args({"--max-anonymous-per-address", "many"})}) {
        EXPECT_THROW(harkel::server::parseServerOptions(bad), harkel::Error)
            << bad.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(ServerProgram, StartsOnAFreePortServesPingAndStopsOnSignals)
{
    // The whole start, ping and stop cycle runs once per signal. Each run gets a fresh temporary
    // directory and database, so the second run never opens the first one's file.
    for (int signal : {SIGTERM, SIGINT}) {
        harkel::test::TempDir dir;
        QProcess process;
        process.start(QStringLiteral(ZTSERVER_PATH),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                       dir.filePath(QStringLiteral("zt.db")), QStringLiteral("--seed-demo")});
        ASSERT_TRUE(process.waitForStarted(10000));
        QByteArray out;
        QRegularExpressionMatch match;
        // Port 0 lets the system pick a free port. The program prints the port it actually got, so
        // the test reads standard output until this line appears.
        const QRegularExpression portLine(QStringLiteral("listening on 127\\.0\\.0\\.1 port (\\d+)"));
        // The output is appended and the whole buffer is matched again on each pass, since the
        // line may arrive split over several reads. The loop stops on a match or when no data
        // arrives within 20 seconds.
        while (!(match = portLine.match(QString::fromUtf8(out))).hasMatch() && process.waitForReadyRead(20000))
            out += process.readAllStandardOutput();
        ASSERT_TRUE(match.hasMatch()) << out.toStdString() << process.readAllStandardError().toStdString();
        const quint16 port = static_cast<quint16>(match.captured(1).toUInt());
        EXPECT_NE(port, 0);

        harkel::rpc::TcpRpcChannel channel;
        channel.open(QStringLiteral("127.0.0.1"), port);
        // ping throws on failure, so EXPECT_NO_THROW checks a full request and reply on the
        // discovered port.
        EXPECT_NO_THROW(channel.ping());
        channel.close();

        ::kill(static_cast<pid_t>(process.processId()), signal);
        // After the signal, the process must end by itself with normal status and exit code 0, and
        // print "ztserver stopped". This shows the signal is handled and the server shuts down
        // rather than being killed.
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().contains("ztserver stopped"));
    }
}

TEST(ServerProgram, BadStartIsReportedWithExitCode)
{
    harkel::test::TempDir dir;
    QProcess process;
    // The database path lies inside folders that do not exist, so the start fails. The program
    // must report this with exit code 1 and an error text beginning "ztserver: ".
    process.start(QStringLiteral(ZTSERVER_PATH), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                                                  dir.filePath(QStringLiteral("missing/folder/zt.db"))});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().startsWith("ztserver: "));
}

// The server is headless: it loads the records library it shares with the
// client, never the desktop library or Qt's display stack, so it starts on
// a machine without one.
TEST(ServerProgram, LoadsNoDesktopLibrary)
{
    QProcess ldd;
    // ldd prints the shared libraries the dynamic loader resolves for the binary. The check
    // therefore needs ldd on the path and a loader that lists dependencies this way.
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(ZTSERVER_PATH)});
    ASSERT_TRUE(ldd.waitForFinished(20000));
    ASSERT_EQ(ldd.exitCode(), 0) << ldd.readAllStandardError().toStdString();
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    EXPECT_TRUE(libraries.contains(QStringLiteral("libharkelrecords.so"))) << libraries.toStdString();
    // The pattern matches only whole library names: "libharkel" followed directly by ".so", or a
    // Qt 6 Widgets, Gui, Pdf-prefixed or PrintSupport library. "libharkelrecords.so", which must
    // be present, does not match.
    const QRegularExpression desktop(
        QStringLiteral("\\b(libharkel\\.so|libQt6(Widgets|Gui|Pdf\\w*|PrintSupport)\\.so)"));
    EXPECT_FALSE(desktop.match(libraries).hasMatch()) << libraries.toStdString();
}
