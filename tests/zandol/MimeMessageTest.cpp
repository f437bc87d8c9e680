/*
 * Checks the message builder and the address and setting helpers without any network.
 * SampleMessage fixes every variable field, including date, message id and boundary, so
 * BuildMimeMessage produces the same bytes on every run. Those bytes are checked twice: once by
 * reading them back through Python's e-mail parser with DecodeMail, and once line by line for CRLF
 * endings, line length and headers. The remaining tests drive ComposeMailBody, IsValidEmail,
 * SplitRecipients and the EncryptionName/EncryptionFromName pair with tables of inputs and
 * expected results.
 */
#include "DecodeMail.h"

#include "zandol/MailSender.h"
#include "zandol/MimeMessage.h"

#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

MailMessage SampleMessage()
{
    MailMessage m;
    m.fromAddress = QStringLiteral("reports@example.com");
    m.fromName = Text("واحد گزارش‌ها");
    m.to = {QStringLiteral("a@example.com"), QStringLiteral("b@example.org")};
    // Long enough for several encoded words.
    m.subject = Text("گزارش ماهانه اسناد حسابداری شعبه مرکزی برای ماه آذر ۱۴۰۵");
    // The body has a line that starts with a dot, and the signature flag is true, so the expected
    // body includes the signature block.
    m.body = ComposeMailBody(Text("سلام\nگزارش پیوست است.\n.خطی که با نقطه آغاز می شود"), Text("با احترام\nواحد مالی"),
                             true);
    QByteArray binary;
    // Because 7 is coprime with 256, the first 256 values of i*7%256 hit every byte value (i=37
    // gives 259%256=3). The data therefore includes NUL, CR and LF.
    for (int i = 0; i < 3000; ++i)
        binary += static_cast<char>(i * 7 % 256);
    m.attachments = {
        {QStringLiteral("report.pdf"), binary},
        // Long enough for RFC 2231 continuations.
        {Text("گزارش ماهانه حسابداری شعبه مرکزی تهران ۱۴۰۵.pdf"), QByteArray("%PDF-1.4\n.\r\n.\n")},
    };
    // 3*3600+1800 = 12600 seconds east, which the Date header must show as +0330.
    m.date = QDateTime(QDate(2026, 12, 12), QTime(14, 5, 9), QTimeZone(3 * 3600 + 1800));
    m.messageId = QStringLiteral("1234@example.com");
    // A fixed boundary keeps the multipart output the same on every run.
    m.boundary = "=_part_test";
    return m;
}

} // namespace

TEST(MimeMessage, PythonReadsEveryPartBack)
{
    const MailMessage m = SampleMessage();
    const QJsonObject decoded = DecodeMail(BuildMimeMessage(m));
    ASSERT_FALSE(decoded.isEmpty());
    // The Python parser lists any structural problems it found under "defects"; the list must be
    // empty, and it is printed on failure.
    EXPECT_TRUE(decoded.value(QStringLiteral("defects")).toArray().isEmpty())
        << QJsonDocument(decoded.value(QStringLiteral("defects")).toArray()).toJson().constData();
    EXPECT_EQ(decoded.value(QStringLiteral("from_name")).toString(), m.fromName);
    EXPECT_EQ(decoded.value(QStringLiteral("from_addr")).toString(), m.fromAddress);
    EXPECT_EQ(decoded.value(QStringLiteral("to")).toVariant().toStringList(), m.to);
    EXPECT_EQ(decoded.value(QStringLiteral("subject")).toString(), m.subject);
    EXPECT_TRUE(decoded.value(QStringLiteral("date_ok")).toBool());
    EXPECT_EQ(decoded.value(QStringLiteral("message_id")).toString(), QStringLiteral("<1234@example.com>"));
    QString body = m.body;
    // The decoder returns CRLF line endings, so the expected body is converted the same way.
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    EXPECT_EQ(decoded.value(QStringLiteral("body")).toString(), body);

    const QJsonArray attachments = decoded.value(QStringLiteral("attachments")).toArray();
    // ASSERT stops the test on a count mismatch, so at(i) below is always in range on both sides.
    ASSERT_EQ(attachments.size(), m.attachments.size());
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        const QJsonObject a = attachments.at(i).toObject();
        EXPECT_EQ(a.value(QStringLiteral("filename")).toString(), m.attachments.at(i).fileName);
        EXPECT_EQ(QByteArray::fromBase64(a.value(QStringLiteral("data")).toString().toLatin1()),
                  m.attachments.at(i).data);
        EXPECT_EQ(a.value(QStringLiteral("type")).toString(), QStringLiteral("application/pdf"));
    }
}

TEST(MimeMessage, LinesEndInCrlfAndStayShort)
{
    const QByteArray bytes = BuildMimeMessage(SampleMessage());
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    // Splitting on LF after the endsWith check leaves an empty last element, so the loop skips it.
    // Every other line must end in CR, be at most 79 bytes including that CR, and hold no other
    // CR.
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(lines.at(i).endsWith('\r')) << "line " << i << ": " << lines.at(i).constData();
        EXPECT_LE(lines.at(i).size(), 79) << lines.at(i).constData();
        EXPECT_FALSE(lines.at(i).chopped(1).contains('\r'));
    }
    EXPECT_TRUE(bytes.contains("\r\nDate: Sat, 12 Dec 2026 14:05:09 +0330\r\n"));
    // The RFC 2231 continuation name filename*1*= appears only for the long Persian file name,
    // while the ASCII name stays a plain quoted filename.
    EXPECT_TRUE(bytes.contains("filename*1*=")); // the Persian name is continued
    EXPECT_TRUE(bytes.contains("filename=\"report.pdf\""));
}

TEST(MimeMessage, BodyOnlyIsOneTextPart)
{
    MailMessage m = SampleMessage();
    m.attachments.clear();
    m.subject = QStringLiteral("Monthly report");
    const QByteArray bytes = BuildMimeMessage(m);
    // With no attachments the message has no multipart structure, and an ASCII subject appears
    // unencoded.
    EXPECT_FALSE(bytes.contains("multipart"));
    EXPECT_TRUE(bytes.contains("\r\nSubject: Monthly report\r\n"));
    const QJsonObject decoded = DecodeMail(bytes);
    QString body = m.body;
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    EXPECT_EQ(decoded.value(QStringLiteral("body")).toString(), body);
    EXPECT_EQ(decoded.value(QStringLiteral("subject")).toString(), m.subject);
    EXPECT_EQ(decoded.value(QStringLiteral("attachments")).toArray().size(), 0);
}

TEST(MimeMessage, HeaderTextCannotInjectLines)
{
    MailMessage m = SampleMessage();
    m.subject = QStringLiteral("Hi\r\nBcc: victim@example.com");
    m.fromName = QStringLiteral("Name\nX-Evil: 1");
    const QByteArray bytes = BuildMimeMessage(m);
    // CR and LF inside the subject and sender name must not start a new header line. The test only
    // checks that neither injected header appears at the start of a line.
    EXPECT_FALSE(bytes.contains("\r\nBcc:"));
    EXPECT_FALSE(bytes.contains("\nX-Evil"));
}

TEST(MimeMessage, SignatureIsAppendedOnlyWhenAskedAndPresent)
{
    struct Case {
        const char *body, *signature;
        bool add;
        const char *expected;
    } cases[] = {
        {"متن", "امضا", true, "متن\n\n-- \nامضا"},
        {"متن\n", "امضا", true, "متن\n\n-- \nامضا"},
        {"متن", "امضا", false, "متن"},
        {"متن", "  ", true, "متن"},
        {"", "امضا", true, "\n-- \nامضا"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ComposeMailBody(Text(c.body), Text(c.signature), c.add), Text(c.expected)) << c.body;
}

TEST(MailAddress, IsValidEmail)
{
    // IsValidEmail is called through an instance, so a default TMailSender is made for it.
    const TMailSender sender;
    struct Case {
        const char *address;
        bool valid;
    } cases[] = {
        {"user@example.com", true},
        {"first.last+tag@mail.example.co.ir", true},
        {"o'brien@example.org", true},
        {"", false},
        {"user", false},
        {"user@", false},
        {"@example.com", false},
        {"user@localhost", false},
        {"user@@example.com", false},
        {"first..last@example.com", false},
        {".user@example.com", false},
        {"user@-example.com", false},
        {"user@example.com ", false},
        {"us er@example.com", false},
        {"user@example.com\r\nBcc: x@example.com", false},
        {"علی@example.com", false},
        {"a@b.com;c@d.com", false},
        {"Name <user@example.com>", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sender.IsValidEmail(Text(c.address)), c.valid) << c.address;
}

TEST(MailAddress, SplitRecipientsOnSemicolonAndComma)
{
    // Both ";" and "," separate addresses; entries are trimmed and empty ones dropped. Input made
    // only of separators gives an empty list.
    EXPECT_EQ(TMailSender::SplitRecipients(QStringLiteral(" a@x.com ; b@y.org,c@z.net ,, ;")),
              (QStringList{QStringLiteral("a@x.com"), QStringLiteral("b@y.org"), QStringLiteral("c@z.net")}));
    EXPECT_TRUE(TMailSender::SplitRecipients(QStringLiteral(" ; , ")).isEmpty());
}

TEST(MailAddress, EncryptionNamesRoundTripAndUnknownMeansTryTls)
{
    for (auto e :
         {TEncryptionOfConnection::TryTLS, TEncryptionOfConnection::StartTLS, TEncryptionOfConnection::ImplicitTLS})
        EXPECT_EQ(EncryptionFromName(EncryptionName(e)), e);
    // Parsing trims surrounding spaces and ignores case, and an empty or unknown name falls back
    // to TryTLS.
    EXPECT_EQ(EncryptionFromName(QStringLiteral(" starttls ")), TEncryptionOfConnection::StartTLS);
    EXPECT_EQ(EncryptionFromName(QStringLiteral("ImplicitTLS")), TEncryptionOfConnection::ImplicitTLS);
    EXPECT_EQ(EncryptionFromName(QStringLiteral("")), TEncryptionOfConnection::TryTLS);
    EXPECT_EQ(EncryptionFromName(QStringLiteral("SSLv23")), TEncryptionOfConnection::TryTLS);
}
