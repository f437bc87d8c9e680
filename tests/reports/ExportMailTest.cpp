// The export manager's e-mails against a loopback SMTP server (aiosmtpd):
// a parted send with an invalid address among the others, a single send
// that succeeds and one the server refuses, and the attachment's private
// folder.

#include "FakePrompter.h"
#include "PythonServer.h"
#include "TempDir.h"
#include "TwelvePages.h"

#include "reports/ExportManager.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::test::FakePrompter;
using harkel::test::TwelvePages;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Returns the page count of a PDF held in memory, or -1 when the bytes do not load into a ready
// document.
int PdfPagesOf(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    return document.status() == QPdfDocument::Status::Ready ? document.pageCount() : -1;
}

class ExportMailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink script writes each message it accepts to out as one JSON line; SetUp stops,
        // reporting the server's error, if the server does not start.
        out = dir.filePath(QStringLiteral("mail.jsonl"));
        ASSERT_TRUE(server.start(QStringLiteral(HARKEL_REPORTS_TEST_DIR "/smtp_sink.py"), {out}))
            << server.error().toStdString();
        manager.SetPreview(&fixture.preview);
        manager.InitEMailServer(QStringLiteral("127.0.0.1"), server.port(), {}, {},
                                QStringLiteral("reports@example.org"), U("واحد گزارش"), TEncryptionOfConnection::TryTLS,
                                U("با احترام"), 20000, QStringLiteral("UTF-8"));
        // While the report is exported, the attachment's folder is there and
        // only its owner may read it.
        manager.OnExportProgressStart = [this](QObject *, int, int) {
            // Runs when export progress starts, while the attachment folder exists; any group or
            // other permission bit on the folder counts as not private.
            const QFileInfo folder(manager.LastAttachmentFolder());
            folderWasPrivate = folder.isDir() &&
                               (folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)) == 0;
        };
    }

    // The messages the server accepted, in order.
    QList<QJsonObject> Received() const
    {
        // Returns an empty list when the file was never written; blank lines, such as the one
        // after the trailing newline, are skipped.
        QList<QJsonObject> messages;
        QFile file(out);
        if (!file.open(QIODevice::ReadOnly))
            return messages;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                messages << QJsonDocument::fromJson(line).object();
        return messages;
    }

    test::TempDir dir;
    QString out;
    test::PythonServer server;
    // fixture is declared before manager, so the preview that the manager is given outlives the
    // manager.
    TwelvePages fixture;
    TExportManager manager;
    FakePrompter prompter;
    ScopedPrompter scoped{prompter};
    bool folderWasPrivate = false;
};

TEST_F(ExportMailTest, PartedSendSkipsAnInvalidAddressAndSendsTheOthers)
{
    // Three addresses, the middle one invalid, with the page list 1,5,9 and true for the parted
    // send; each accepted message carries a four-page PDF.
    manager.ExportToEmail(QStringLiteral("north@example.org, not an address, south@example.org"),
                          QStringLiteral("1,5,9"), QStringLiteral("Sales"), U("فروش"), U("گزارش پیوست است."), true);
    // The invalid address produces a single plain message and the send goes on; only the two valid
    // addresses reach the server, in their order.
    EXPECT_EQ(prompter.Messages(), QStringList{U("بدون توقف جریان ارسال Email گزارش خرابی")});
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].kind, FakePrompter::Kind::PlainMessage);
    const QList<QJsonObject> received = Received();
    ASSERT_EQ(received.size(), 2);
    const struct {
        const char *to;
        int pages;
    } expected[] = {{"north@example.org", 4}, {"south@example.org", 4}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(received[i][QStringLiteral("rcpt_tos")].toArray().first().toString(),
                  QString::fromLatin1(expected[i].to));
        EXPECT_EQ(received[i][QStringLiteral("subject")].toString(), U("فروش"));
        const QJsonArray attachments = received[i][QStringLiteral("attachments")].toArray();
        ASSERT_EQ(attachments.size(), 1);
        EXPECT_EQ(attachments[0][QStringLiteral("name")].toString(), QStringLiteral("Sales.pdf"));
        EXPECT_EQ(PdfPagesOf(QByteArray::fromBase64(attachments[0][QStringLiteral("content")].toString().toLatin1())),
                  expected[i].pages);
    }
    EXPECT_TRUE(folderWasPrivate);
    // Once the send is over, the attachment folder is gone and the export label is empty.
    EXPECT_FALSE(QFileInfo::exists(manager.LastAttachmentFolder()));
    EXPECT_TRUE(manager.CurrentExportLabel().isEmpty());
}

TEST_F(ExportMailTest, SingleSendTellsSuccessAndTheServersRefusal)
{
    // A terminated flag left set on the report does not stop this send.
    fixture.report.setTerminated(true); // left by an earlier cancel: no hindrance
    prompter.Answer(mrOk);
    EXPECT_TRUE(manager.ExportToEmail(QStringLiteral("boss@example.org"), QStringLiteral("Attach"), U("فروش"), U("متن"),
                                      false));
    EXPECT_EQ(prompter.Messages(), QStringList{U("نامه با موفقیت ارسال شد")});
    EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtInformation);
    ASSERT_EQ(Received().size(), 1);
    const QJsonArray attachments = Received()[0][QStringLiteral("attachments")].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0][QStringLiteral("name")].toString(), QStringLiteral("Attach.pdf"));
    EXPECT_EQ(PdfPagesOf(QByteArray::fromBase64(attachments[0][QStringLiteral("content")].toString().toLatin1())),
              TwelvePages::kPages);
    EXPECT_TRUE(folderWasPrivate);
    EXPECT_FALSE(QFileInfo::exists(manager.LastAttachmentFolder()));
    // After a single send the label names the recipient, whereas the parted send leaves it empty.
    EXPECT_EQ(manager.CurrentExportLabel(), QStringLiteral("boss@example.org"));

    prompter.Answer(mrOk);
    // The sink refuses this address; its 550 reply is quoted inside the error message, no new
    // message is received, and the folder is still removed.
    EXPECT_FALSE(manager.ExportToEmail(QStringLiteral("refused@example.org"), QStringLiteral("Attach"), U("فروش"),
                                       U("متن"), false));
    const QString refusal = prompter.Messages().back();
    EXPECT_TRUE(refusal.startsWith(U("خطا در ارسال پست الکترونیکی!!\n"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("550"))) << refusal.toStdString(); // the server's answer
    EXPECT_TRUE(refusal.endsWith(U("\nنامه ارسال نشد."))) << refusal.toStdString();
    EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtError);
    EXPECT_EQ(Received().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(manager.LastAttachmentFolder()));
}

// An attachment name that would leave the private folder is refused.
TEST_F(ExportMailTest, AttachmentNameStaysInItsFolder)
{
    // The name ../Attach would put the file outside the attachment folder, so the send stops with
    // the file-name message before anything reaches the server.
    prompter.Answer(mrOk);
    EXPECT_FALSE(manager.ExportToEmail(QStringLiteral("boss@example.org"), QStringLiteral("../Attach"), U("فروش"),
                                       U("متن"), false));
    EXPECT_EQ(prompter.Messages(), QStringList{U("اشکال در نام فایل ضمیمه!!")});
    EXPECT_TRUE(Received().isEmpty());
}

} // namespace
