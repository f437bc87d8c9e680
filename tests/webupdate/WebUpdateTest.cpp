/*
 * Drives TWebUpdate through whole updates, with control files and payloads written into the
 * fixture's server folder or served by a small HTTP server run on the test's event loop. The tests
 * check the order of the logged events, the bytes left in the program folder and the error text.
 * Above all they check that a failed or refused update leaves every program file as it was, with
 * no temporary file behind. The last test checks how ApplyUpdateSettings maps name=value lines
 * onto the component's fields, starting from a new component each time.
 */
#include "UpdateFixture.h"

#include <QFileInfo>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

using namespace harkel;
using namespace harkel::test;

namespace {

// 12 + 300000 = 300012 bytes; the cut-download test serves only its first 100000.
const QByteArray kNewProgram = QByteArray("new program ") + QByteArray(300000, 'n');
const QByteArray kOldProgram = "old program";
const QByteArray kPlugin = "new plug-in";
const QByteArray kSame = "unchanged data";

} // namespace

using FileUpdate = UpdateFixture;

TEST_F(FileUpdate, ChecksAllThenDownloadsTheNewFilesIntoPlace)
{
    // Four entries: a new program with size and hash, a new plug-in in a Persian-named subfolder,
    // a document the fixture's version handler turns down, and a file whose program copy already
    // holds the hashed bytes.
    const QString control =
        server(QStringLiteral("update.ini"), "[main]\nLocal=harkel\nVersion=2.0\nURL=files/harkel.new\n"
                                             "Description=برنامه اصلی\nSize=" +
                                                 QByteArray::number(kNewProgram.size()) +
                                                 "\nSHA256=" + Sha256Hex(kNewProgram).toLatin1() +
                                                 "\n"
                                                 "[plugin]\nLocal=Reps/گزارش فروش.ZTRep\nVersion=1.5\n"
                                                 "URL=files/Reps/گزارش فروش.ZTRep\nDescription=افزونه\n"
                                                 "[doc]\nLocal=Docs/sanad.ZTDoc\nVersion=9\nURL=files/sanad.ZTDoc\n"
                                                 "[same]\nLocal=same.dat\nVersion=1\nURL=files/same.dat\nSHA256=" +
                                                 Sha256Hex(kSame).toLatin1() + "\n");
    server(QStringLiteral("files/harkel.new"), kNewProgram);
    server(Utf8("files/Reps/گزارش فروش.ZTRep"), kPlugin);
    server(QStringLiteral("files/sanad.ZTDoc"), "doc");
    server(QStringLiteral("files/same.dat"), kSame);
    program(QStringLiteral("harkel"), kOldProgram);
    program(QStringLiteral("same.dat"), kSame);

    update.URL = control;
    // Like the program's handler: a file-location download named by the
    // folder of the control file and the entry's URL.
    update.OnBeforeFileDownload = [this](int index, const QString &description, QString &url) {
        log += QStringLiteral("before %1 %2").arg(index).arg(description);
        // Only entry 0 gets an absolute path here; entry 1 keeps its URL as given and is still
        // expected to arrive.
        if (index == 0)
            url = QFileInfo(update.URL).absolutePath() + QLatin1Char('/') + url;
    };
    EXPECT_TRUE(update.DoUpdate()) << update.ErrorText().toStdString();

    // Every check comes before the first download. sanad.ZTDoc is offered as new but the fixture's
    // handler turns it down, and same.dat is offered as old, so neither gets a before or
    // downloaded event.
    EXPECT_EQ(log, (QStringList{
                       QStringLiteral("check harkel 2.0 new"),
                       Utf8("check Reps/گزارش فروش.ZTRep 1.5 new"),
                       QStringLiteral("check Docs/sanad.ZTDoc 9 new"),
                       QStringLiteral("check same.dat 1 old"),
                       Utf8("before 0 برنامه اصلی"),
                       QStringLiteral("downloaded 0 harkel"),
                       Utf8("before 1 افزونه"),
                       Utf8("downloaded 1 Reps/گزارش فروش.ZTRep"),
                       QStringLiteral("success"),
                       QStringLiteral("restart"),
                   }));
    EXPECT_EQ(programFile(QStringLiteral("harkel")), kNewProgram);
    EXPECT_EQ(programFile(Utf8("Reps/گزارش فروش.ZTRep")), kPlugin);
    // Sorted by code point, so "Reps/..." comes before "harkel"; no Docs folder and no temporary
    // file may remain.
    EXPECT_EQ(programFiles(),
              (QStringList{Utf8("Reps/گزارش فروش.ZTRep"), QStringLiteral("harkel"), QStringLiteral("same.dat")}));
    // The last progress report belongs to the last download and carries its whole size, 11 bytes.
    EXPECT_EQ(lastProgress, kPlugin.size());
    EXPECT_FALSE(restarted); // the handler did not allow it
}

TEST_F(FileUpdate, NothingNewRaisesNoSuccessAndRestart)
{
    // Its only entry matches the program copy, so after the check no download, success or restart
    // event follows.
    update.URL = server(QStringLiteral("update.ini"),
                        "[same]\nLocal=same.dat\nVersion=1\nURL=same.dat\nSHA256=" + Sha256Hex(kSame).toLatin1());
    program(QStringLiteral("same.dat"), kSame);
    EXPECT_TRUE(update.DoUpdate());
    EXPECT_EQ(log, QStringList{QStringLiteral("check same.dat 1 old")});
}

TEST_F(FileUpdate, RestartRunsOnlyWhenTheHandlerAllowsIt)
{
    update.URL = server(QStringLiteral("update.ini"), "[a]\nLocal=a\nVersion=1\nURL=a.new");
    server(QStringLiteral("a.new"), "a");
    // Setting allow makes the component call Restart, which the fixture records in restarted.
    update.OnAppRestart = [](bool &allow) { allow = true; };
    EXPECT_TRUE(update.DoUpdate());
    EXPECT_TRUE(restarted);
}

TEST_F(FileUpdate, AFailedDownloadLeavesEveryProgramFileAsItWas)
{
    // "new b" is 5 bytes, so Size=3 and Size=1 both disagree with what arrives; the hash case
    // names the hash of other bytes.
    struct Case {
        const char *name;
        QByteArray second; // the second entry's extra lines
        const char *error;
    } cases[] = {
        {"size differs", "Size=3\n", "اندازه فایل دریافت شده \u2066b\u2069 با فایل کنترل نمی خواند."},
        {"larger than its size", "Size=1\n", "اندازه فایل دریافت شده \u2066b\u2069 با فایل کنترل نمی خواند."},
        {"hash differs", "SHA256=" + Sha256Hex("other").toLatin1() + "\n",
         "چکیده SHA-256 فایل دریافت شده \u2066b\u2069 با فایل کنترل نمی خواند."},
        {"source missing", "URL=missing.bin\n", "دریافت فایل \u2066b\u2069 ناموفق بود.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The source-missing case brings its own URL line, so the default one is left out; every
        // other case has entry b read b.new.
        const QByteArray secondUrl = c.second.startsWith("URL=") ? QByteArray() : QByteArray("URL=b.new\n");
        // Entry a is valid in every case, so the checks below show that its new bytes are not put
        // in place when entry b fails.
        update.URL = server(QStringLiteral("update.ini"),
                            "[a]\nLocal=a\nVersion=2\nURL=a.new\n[b]\nLocal=b\nVersion=2\n" + secondUrl + c.second);
        server(QStringLiteral("a.new"), "new a");
        server(QStringLiteral("b.new"), "new b");
        program(QStringLiteral("a"), "old a");
        program(QStringLiteral("b"), "old b");

        EXPECT_FALSE(update.DoUpdate());
        EXPECT_TRUE(update.ErrorText().startsWith(Utf8(c.error))) << update.ErrorText().toStdString();
        EXPECT_EQ(programFile(QStringLiteral("a")), "old a");
        EXPECT_EQ(programFile(QStringLiteral("b")), "old b");
        // Exactly the two program files: no partial or temporary download is left beside them.
        EXPECT_EQ(programFiles(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        EXPECT_FALSE(log.contains(QStringLiteral("success")));
    }
}

TEST_F(FileUpdate, AControlFileLeavingTheProgramFolderIsRefusedBeforeAnyEvent)
{
    // A parent path, an absolute path into the temporary folder, and a bad Target in a second
    // section that follows a valid first one.
    const QByteArray cases[] = {
        "[a]\nLocal=../x\nVersion=2\nURL=x.new",
        "[a]\nLocal=" + dir.filePath(QStringLiteral("outside")).toUtf8() + "\nVersion=2\nURL=x.new",
        "[ok]\nLocal=ok\nVersion=2\nURL=x.new\n[a]\nLocal=ok2\nTarget=Reps/../../x\nVersion=2\nURL=x.new",
    };
    server(QStringLiteral("x.new"), "payload");
    for (const QByteArray &text : cases) {
        SCOPED_TRACE(text.constData());
        log.clear();
        update.URL = server(QStringLiteral("update.ini"), text);
        EXPECT_FALSE(update.DoUpdate());
        EXPECT_TRUE(update.ErrorText().contains(Utf8("خارج از پوشه برنامه"))) << update.ErrorText().toStdString();
        // Even the valid first section of the third case raises no check event: the whole file is
        // refused before any entry is handled.
        EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(programFiles().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("outside"))));
        // With the program folder at <tmp>/program, ../x would land at <tmp>/x.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
    }
}

TEST_F(FileUpdate, MissingControlFileFails)
{
    // A path in the server folder where nothing was written.
    update.URL = dir.filePath(QStringLiteral("server/none.ini"));
    EXPECT_FALSE(update.DoUpdate());
    EXPECT_TRUE(update.ErrorText().startsWith(Utf8("فایل کنترل به روز رسانی دریافت نشد: ")))
        << update.ErrorText().toStdString();
    // An empty URL is refused with its own message rather than as a failed fetch.
    update.URL.clear();
    EXPECT_FALSE(update.DoUpdate());
    EXPECT_EQ(update.ErrorText(), Utf8("نشانی فایل کنترل به روز رسانی تنظیم نشده است."));
}

namespace {

// A tiny HTTP server on 127.0.0.1 served by the test's event loop. Each path
// has its bytes and the length it announces; when the announced length is
// larger, the connection is closed after the bytes: a download cut mid-way.
class FakeHttpServer : public QObject {
public:
    struct Resource {
        QByteArray bytes;
        // The Content-Length value sent, which may be larger than the bytes that follow it.
        qint64 announced;
    };
    FakeHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // The socket is the context, so its handler goes with it once deleteLater removes
                // it after it disconnects.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port, which url() reads back from serverPort().
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }
    QHash<QByteArray, Resource> resources;

private:
    void serve(QTcpSocket *socket)
    {
        // A request may arrive in pieces, so each socket keeps what it has read until the blank
        // line that ends the headers.
        QByteArray &request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        // The request line reads like "GET /upd/update.ini HTTP/1.1", so its second
        // space-separated word is the path, the key into resources.
        const QByteArray path = request.split(' ').value(1);
        // Cleared so that a later request on the same kept-alive connection starts fresh.
        request.clear();
        if (!resources.contains(path)) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        const Resource &r = resources.value(path);
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(r.announced) + "\r\n\r\n" + r.bytes);
        // Closing once the bytes are written leaves the client short of the announced length.
        if (r.announced > r.bytes.size())
            socket->disconnectFromHost();
    }
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

} // namespace

TEST_F(FileUpdate, ADownloadCutMidWayKeepsTheOriginal)
{
    FakeHttpServer http;
    const QByteArray control = "[a]\nLocal=harkel\nVersion=2\nURL=files/harkel.new\nDescription=d\n";
    // Keys carry the leading slash, as paths stand in the request line.
    http.resources.insert("/upd/update.ini", {control, control.size()});
    // Announces all 300012 bytes but sends only the first 100000.
    http.resources.insert("/upd/files/harkel.new", {kNewProgram.left(100000), kNewProgram.size()});
    program(QStringLiteral("harkel"), kOldProgram);
    update.URL = http.url(QStringLiteral("upd/update.ini"));

    EXPECT_FALSE(update.DoUpdate());
    EXPECT_TRUE(update.ErrorText().startsWith(Utf8("دریافت فایل \u2066harkel\u2069 ناموفق بود.\n")))
        << update.ErrorText().toStdString();
    EXPECT_EQ(programFile(QStringLiteral("harkel")), kOldProgram);
    EXPECT_EQ(programFiles(), QStringList{QStringLiteral("harkel")});
    // A check and a before event but no downloaded event: the cut file never counts as received.
    EXPECT_EQ(log, (QStringList{QStringLiteral("check harkel 2 new"), QStringLiteral("before 0 d")}));
    EXPECT_GT(lastProgress, 0); // progress came while the loop served the fake server
}

TEST(UpdateSettings, NameValueLinesConfigureTheComponent)
{
    // DoAutoUpdate matches True, true and TRUE but "yes" does not enable; a blank Host takes the
    // profile host; Type 7 or x leaves the component disabled and its URL unset even though a URL
    // line is given.
    struct Case {
        const char *name;
        QStringList lines;
        bool enabled;
        TUpdateType type;
        const char *host;
        int port;
        bool passive;
        const char *url;
    } cases[] = {
        {"file location",
         {QStringLiteral("DoAutoUpdate=True"), QStringLiteral("Type=0"),
          QStringLiteral("URL=\\\\srv\\upd\\update.ini")},
         true,
         TUpdateType::FileLocation,
         "",
         21,
         true,
         "\\\\srv\\upd\\update.ini"},
        {"type missing",
         {QStringLiteral("DoAutoUpdate=true"), QStringLiteral("URL=/u.ini")},
         true,
         TUpdateType::FileLocation,
         "",
         21,
         true,
         "/u.ini"},
        {"ftp",
         {QStringLiteral("DoAutoUpdate=TRUE"), QStringLiteral("Type=1"), QStringLiteral("Host=ftp.example.com"),
          QStringLiteral("Port=2121"), QStringLiteral("FTPPassive=false"), QStringLiteral("URL=update.ini")},
         true,
         TUpdateType::Ftp,
         "ftp.example.com",
         2121,
         false,
         "update.ini"},
        {"ftp blank host",
         {QStringLiteral("DoAutoUpdate=yes"), QStringLiteral("Type=1"), QStringLiteral("Host=  "),
          QStringLiteral("FTPPassive=True")},
         false,
         TUpdateType::Ftp,
         "profile.example.com",
         21,
         true,
         ""},
        {"other type",
         {QStringLiteral("Type=7"), QStringLiteral("URL=x")},
         false,
         TUpdateType::FileLocation,
         "",
         21,
         true,
         ""},
        {"type not a number",
         {QStringLiteral("Type=x"), QStringLiteral("URL=x")},
         false,
         TUpdateType::FileLocation,
         "",
         21,
         true,
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new component in each case, so the expected port 21, passive true and empty host and
        // URL are its defaults wherever no line sets them.
        TWebUpdate update;
        // The third argument is the profile's host, used here when Host is blank.
        EXPECT_EQ(ApplyUpdateSettings(update, c.lines, QStringLiteral("profile.example.com")), c.enabled);
        EXPECT_EQ(update.UpdateType, c.type);
        EXPECT_EQ(update.Host, QString::fromUtf8(c.host));
        EXPECT_EQ(update.Port, c.port);
        EXPECT_EQ(update.FTPPassive, c.passive);
        EXPECT_EQ(update.URL, QString::fromUtf8(c.url));
    }
}
