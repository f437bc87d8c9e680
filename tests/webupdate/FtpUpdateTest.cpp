#include "PythonServer.h"
#include "UpdateFixture.h"

using namespace harkel;
using namespace harkel::test;

namespace {

// 10 + 150000 = 150010 bytes; SetUp writes its SHA-256 into the control file.
const QByteArray kNew = QByteArray("new build ") + QByteArray(150000, 'f');

} // namespace

// Updates over FTP from a real FTP server (pyftpdlib) on 127.0.0.1.
class FtpUpdate : public UpdateFixture {
protected:
    void SetUp() override
    {
        UpdateFixture::SetUp();
        // The server folder is the FTP root, so the control file is /updates/v2/update.ini there,
        // reached by settings() as FTPDirectory plus URL.
        server(QStringLiteral("updates/v2/update.ini"),
               "[main]\nLocal=harkel\nVersion=3\nURL=files/harkel.new\nDescription=برنامه\nSHA256=" +
                   Sha256Hex(kNew).toLatin1() + "\n");
        server(QStringLiteral("updates/v2/files/harkel.new"), kNew);
        program(QStringLiteral("harkel"), "old");
        // Arguments: the folder to serve, the user and the password; on failure the message
        // carries the script's error output.
        ASSERT_TRUE(
            ftp.start(QStringLiteral(HARKEL_WEBUPDATE_TEST_DIR "/ftp_server.py"),
                      {dir.filePath(QStringLiteral("server")), QStringLiteral("updater"), QStringLiteral("s3cret")}))
            << ftp.error().toStdString();
    }

    QStringList settings(const QString &host, const QString &passive, const QString &password)
    {
        return {QStringLiteral("DoAutoUpdate=True"),
                QStringLiteral("Type=1"),
                QStringLiteral("Host=") + host,
                QStringLiteral("Port=%1").arg(ftp.port()),
                QStringLiteral("ExistingConnection=True"),
                QStringLiteral("UserID=updater"),
                QStringLiteral("Password=") + password,
                QStringLiteral("FTPDirectory=/updates/v2/"),
                QStringLiteral("URL=update.ini"),
                QStringLiteral("FTPPassive=") + passive};
    }

    PythonServer ftp;
};

TEST_F(FtpUpdate, DownloadsInPassiveAndActiveModeAndFromTheProfileHost)
{
    struct Case {
        const char *name;
        const char *host;
        const char *passive;
    } cases[] = {
        {"passive", "127.0.0.1", "True"},
        {"active", "127.0.0.1", "False"},
        {"blank host takes the profile's", " ", "True"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restores the old file and clears the log, because the case before replaced the
        // one and filled the other.
        program(QStringLiteral("harkel"), "old");
        log.clear();
        // The third argument is the profile's host, which the blank-host case falls back to.
        ASSERT_TRUE(ApplyUpdateSettings(update, settings(Utf8(c.host), Utf8(c.passive), QStringLiteral("s3cret")),
                                        QStringLiteral("127.0.0.1")));
        EXPECT_TRUE(update.DoUpdate()) << update.ErrorText().toStdString();
        EXPECT_EQ(programFile(QStringLiteral("harkel")), kNew);
        EXPECT_EQ(log, (QStringList{QStringLiteral("check harkel 3 new"), Utf8("before 0 برنامه"),
                                    QStringLiteral("downloaded 0 harkel"), QStringLiteral("success"),
                                    QStringLiteral("restart")}));
    }
}

TEST_F(FtpUpdate, WrongPasswordFailsWithoutTouchingFiles)
{
    ApplyUpdateSettings(update, settings(QStringLiteral("127.0.0.1"), QStringLiteral("True"), QStringLiteral("wrong")),
                        QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(update.DoUpdate());
    EXPECT_TRUE(update.ErrorText().startsWith(Utf8("فایل کنترل به روز رسانی دریافت نشد: \u2066ftp://127.0.0.1:")))
        << update.ErrorText().toStdString();
    // The error names the ftp URL with host and port, but must not reveal the password.
    EXPECT_FALSE(update.ErrorText().contains(QStringLiteral("wrong")));
    EXPECT_EQ(programFile(QStringLiteral("harkel")), "old");
    // No event at all: the control file was never received.
    EXPECT_TRUE(log.isEmpty());
}
