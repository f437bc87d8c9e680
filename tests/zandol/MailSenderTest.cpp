/*
 * Exercises TMailSender end to end. FakeSmtpServer, in this process, checks the envelope,
 * authentication and the error raised for each kind of server misbehaviour. DecodeMail then parses
 * the transmitted message independently of the code that built it. The MailSenderTls fixture runs
 * a Python SMTP server with an openssl-made certificate to cover the three encryption modes.
 * SenderFor gives every test the same base settings, and SendError turns a thrown MailError into
 * its message text.
 */
#include "DecodeMail.h"
#include "FakeSmtpServer.h"
#include "PythonServer.h"
#include "TempDir.h"

#include "zandol/MailSender.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTimer>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::test::FakeSmtpServer;

namespace {

QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TMailSender SenderFor(quint16 port)
{
    // The sender name and the two-line signature are non-ASCII, so header encoding and the
    // signature block are exercised in every test.
    TMailSender sender;
    sender.Host = QStringLiteral("127.0.0.1");
    sender.Port = port;
    sender.FromAddr = QStringLiteral("reports@example.com");
    sender.FromName = Text("واحد مالی");
    sender.Signature = Text("با احترام\nواحد مالی");
    sender.Timeout = 3000;
    return sender;
}

// The message of a failed Send, or "no error".
QString SendError(TMailSender &sender, const QString &to, const QStringList &files = {})
{
    // Only MailError is caught; any other exception escapes and fails the test.
    try {
        // The subject is "s", the body "b" and the last flag is false, so SendError's callers only
        // look at the error text.
        sender.Send(to, QStringLiteral("s"), QStringLiteral("b"), files, false);
    } catch (const MailError &e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

} // namespace

TEST(MailSender, SendsEnvelopeAndMessageThroughSmtp)
{
    FakeSmtpServer server;
    harkel::test::TempDir dir;
    // The attachment is 9 + 200000 + 8 = 200017 bytes and includes a line holding only a dot. It
    // is compared byte for byte after the round trip at the end of the test.
    const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(200000, 'x') + QByteArray("\n.\n%%EOF");
    const QString attachment = dir.writeFile(Text("گزارش آذر.pdf"), pdf);
    ASSERT_FALSE(attachment.isEmpty());

    TMailSender sender = SenderFor(server.port());
    sender.UserName = QStringLiteral("reports");
    sender.Password = Text("رمز عبور");
    // The worker thread must leave this thread's event loop running.
    int ticks = 0;
    // The fake server runs on this thread's event loop. A zero-interval timer fires on every pass
    // of that loop, so ticks > 0 after Send shows that the loop kept turning while Send waited;
    // without that the server could never answer.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    // The recipient string mixes spaces, ";", "," and empty entries, yet exactly two RCPT commands
    // are expected. The true flag goes with the signature block that appears in the decoded body
    // below.
    sender.Send(QStringLiteral(" a@example.com ; b@example.org, ,"), Text("گزارش ماهانه"), Text("متن نامه"),
                {attachment}, true);
    timer.stop();
    EXPECT_GT(ticks, 0);

    EXPECT_TRUE(server.sawAuth);
    EXPECT_EQ(server.authUser, QStringLiteral("reports"));
    EXPECT_EQ(server.authPassword, Text("رمز عبور"));
    // The sender wraps envelope addresses in angle brackets, and the fake server records them as
    // received.
    EXPECT_EQ(server.mailFrom, QStringLiteral("<reports@example.com>"));
    EXPECT_EQ(server.rcptTo, (QStringList{QStringLiteral("<a@example.com>"), QStringLiteral("<b@example.org>")}));

    const QJsonObject decoded = DecodeMail(server.data);
    ASSERT_FALSE(decoded.isEmpty());
    EXPECT_EQ(decoded.value(QStringLiteral("subject")).toString(), Text("گزارش ماهانه"));
    EXPECT_EQ(decoded.value(QStringLiteral("from_name")).toString(), Text("واحد مالی"));
    // Body lines come back with CRLF endings, and the signature follows the "-- " separator line.
    EXPECT_EQ(decoded.value(QStringLiteral("body")).toString(), Text("متن نامه\r\n\r\n-- \r\nبا احترام\r\nواحد مالی"));
    const QJsonArray attachments = decoded.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments.at(0)[QStringLiteral("filename")].toString(), Text("گزارش آذر.pdf"));
    // DecodeMail reports attachment data as base64 text, which is decoded here before the
    // comparison.
    EXPECT_EQ(QByteArray::fromBase64(attachments.at(0)[QStringLiteral("data")].toString().toLatin1()), pdf);
}

TEST(MailSender, NoUserMeansNoLogin)
{
    FakeSmtpServer server;
    TMailSender sender = SenderFor(server.port());
    // A password with no user name must still produce no AUTH, and delivery must succeed without
    // one.
    sender.Password = QStringLiteral("unused");
    sender.Send(QStringLiteral("a@example.com"), QStringLiteral("s"), QStringLiteral("b"), {}, true);
    EXPECT_FALSE(server.sawAuth);
    EXPECT_EQ(server.rcptTo, QStringList{QStringLiteral("<a@example.com>")});
    EXPECT_FALSE(server.data.isEmpty());
}

TEST(MailSender, ServerFailuresRaiseWithTheirCause)
{
    struct Case {
        const char *name;
        FakeSmtpServer::Fault fault;
        TEncryptionOfConnection encryption;
        const char *text;   // the Persian first line
        const char *detail; // a piece of the second line
    } cases[] = {
        {"auth refused", FakeSmtpServer::Fault::RejectAuth, TEncryptionOfConnection::TryTLS,
         "سرور پست الکترونیکی نام کاربری یا رمز عبور را نپذیرفت.", ""},
        {"recipient refused", FakeSmtpServer::Fault::RejectRcpt, TEncryptionOfConnection::TryTLS,
         "سرور پست الکترونیکی گیرنده نامه را نپذیرفت.", "550"},
        {"connection dropped", FakeSmtpServer::Fault::DropAtMail, TEncryptionOfConnection::TryTLS,
         "ارتباط با سرور پست الکترونیکی قطع شد.", ""},
        {"server stalls", FakeSmtpServer::Fault::StallAtMail, TEncryptionOfConnection::TryTLS,
         "سرور پست الکترونیکی در زمان مقرر پاسخ نداد.", ""},
        {"STARTTLS required but not offered", FakeSmtpServer::Fault::None, TEncryptionOfConnection::StartTLS,
         "سرور پست الکترونیکی ارتباط رمزنگاری شده را نمی پذیرد.", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSmtpServer server(c.fault);
        TMailSender sender = SenderFor(server.port());
        sender.UserName = QStringLiteral("u");
        sender.Password = QStringLiteral("p");
        sender.Encryption = c.encryption;
        // The short timeout together with the 8000 ms bound makes sure the stalled case ends
        // through the timeout instead of hanging.
        sender.Timeout = 1000;
        QElapsedTimer clock;
        clock.start();
        const QString error = SendError(sender, QStringLiteral("a@example.com"));
        EXPECT_LT(clock.elapsed(), 8000);
        EXPECT_TRUE(error.startsWith(Text(c.text) + QLatin1Char('\n'))) << error.toStdString();
        EXPECT_TRUE(error.contains(Text(c.detail))) << error.toStdString();
    }
}

TEST(MailSender, ClosedPortRaisesCannotConnect)
{
    quint16 port = 0;
    {
        // The probe takes a free loopback port and is destroyed at the end of the block, so
        // nothing listens on that port when Send runs.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    TMailSender sender = SenderFor(port);
    EXPECT_TRUE(SendError(sender, QStringLiteral("a@example.com"))
                    .startsWith(Text("اتصال به سرور پست الکترونیکی برقرار نشد.")));
}

TEST(MailSender, BadInputRaisesBeforeConnecting)
{
    harkel::test::TempDir dir;
    struct Case {
        const char *to;
        QString file;
        const char *text;
    } cases[] = {
        {" ; ", {}, "نشانی گیرنده نامه خالی است."},
        {"a@example.com; not an address", {}, "نشانی گیرنده نامه معتبر نیست: not an address"},
        {"a@example.com", dir.filePath(QStringLiteral("missing.pdf")), "فایل ضمیمه خوانده نشد: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        FakeSmtpServer server;
        TMailSender sender = SenderFor(server.port());
        EXPECT_TRUE(SendError(sender, Text(c.to), c.file.isEmpty() ? QStringList() : QStringList{c.file})
                        .startsWith(Text(c.text)));
        // An empty mailFrom shows that no MAIL FROM reached the server, so the checks ran before
        // any transaction.
        EXPECT_TRUE(server.mailFrom.isEmpty());
    }
}

// TLS against a real SMTP server (aiosmtpd) with a self-signed certificate
// made by openssl for 127.0.0.1.
class MailSenderTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key(),
                       QStringLiteral("-out"), cert()});
        ASSERT_TRUE(openssl.waitForFinished(20000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().constData();
    }
    // Starts the server: "starttls" or "implicit".
    void startServer(const char *mode)
    {
        // The certificate, key, output path and mode are passed as arguments; received() later
        // reads the JSON found at the output path.
        ASSERT_TRUE(server.start(QStringLiteral(HARKEL_ZANDOL_TEST_DIR "/tls_smtp_server.py"),
                                 {cert(), key(), out(), QString::fromLatin1(mode)}))
            << server.error().toStdString();
    }
    TMailSender sender(TEncryptionOfConnection encryption) const
    {
        TMailSender s = SenderFor(static_cast<quint16>(server.port()));
        s.Encryption = encryption;
        s.Timeout = 5000;
        return s;
    }
    QJsonObject received() const
    {
        QFile file(out());
        // A missing or unreadable file gives an empty object, which UntrustedCertificateIsRefused
        // takes as "nothing delivered".
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    QString cert() const { return dir.filePath(QStringLiteral("cert.pem")); }
    QString key() const { return dir.filePath(QStringLiteral("key.pem")); }
    QString out() const { return dir.filePath(QStringLiteral("received.json")); }

    harkel::test::TempDir dir;
    harkel::test::PythonServer server;
};

TEST_F(MailSenderTls, StartTlsWithTrustedCertificateDelivers)
{
    startServer("starttls");
    TMailSender s = sender(TEncryptionOfConnection::StartTLS);
    // Naming the self-signed certificate as the CA file is what lets the handshake succeed.
    // Without it, as in UntrustedCertificateIsRefused, the certificate is refused.
    s.CAFile = cert();
    s.Send(QStringLiteral("a@example.com,b@example.org"), Text("گزارش امن"), Text("متن"), {}, false);

    const QJsonObject got = received();
    EXPECT_TRUE(got.value(QStringLiteral("tls")).toBool());
    EXPECT_EQ(got.value(QStringLiteral("mail_from")).toString(), QStringLiteral("reports@example.com"));
    EXPECT_EQ(got.value(QStringLiteral("rcpt_tos")).toVariant().toStringList(),
              (QStringList{QStringLiteral("a@example.com"), QStringLiteral("b@example.org")}));
    const QJsonObject decoded =
        DecodeMail(QByteArray::fromBase64(got.value(QStringLiteral("content")).toString().toLatin1()));
    EXPECT_EQ(decoded.value(QStringLiteral("subject")).toString(), Text("گزارش امن"));
}

TEST_F(MailSenderTls, TryTlsUpgradesWhenOffered)
{
    startServer("starttls");
    TMailSender s = sender(TEncryptionOfConnection::TryTLS);
    s.CAFile = cert();
    s.Send(QStringLiteral("a@example.com"), QStringLiteral("s"), QStringLiteral("b"), {}, false);
    // Unlike the fake-server cases, this server offers STARTTLS, so TryTLS must upgrade the
    // connection.
    EXPECT_TRUE(received().value(QStringLiteral("tls")).toBool());
}

TEST_F(MailSenderTls, ImplicitTlsDelivers)
{
    startServer("implicit");
    TMailSender s = sender(TEncryptionOfConnection::ImplicitTLS);
    s.CAFile = cert();
    s.Send(QStringLiteral("a@example.com"), QStringLiteral("s"), QStringLiteral("b"), {}, false);
    EXPECT_TRUE(received().value(QStringLiteral("tls")).toBool());
}

TEST_F(MailSenderTls, UntrustedCertificateIsRefused)
{
    startServer("starttls");
    TMailSender s = sender(TEncryptionOfConnection::StartTLS);
    EXPECT_TRUE(
        SendError(s, QStringLiteral("a@example.com")).startsWith(Text("گواهی سرور پست الکترونیکی پذیرفته نشد.")));
    EXPECT_TRUE(received().isEmpty());
}
