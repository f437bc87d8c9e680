/*
 * Runs the update that TWebUpdate declares. ControlFileUrl builds the control file's address from
 * the settings, and Fetch runs one libcurl transfer into a Sink. DoUpdate chains them: it fetches
 * the control file into memory, parses it and decides for every entry whether it is new. It then
 * stages each new file in a QSaveFile while checking its size and SHA-256, and commits the staged
 * files only after all have arrived. Any UpdateError ends DoUpdate with its message in m_error,
 * and an uncommitted QSaveFile drops its temporary file when destroyed. ApplyUpdateSettings fills
 * the component's fields from Name=Value lines.
 */
#include "webupdate/WebUpdate.h"

#include "text/FarsiText.h"
#include "transfer/CurlEasy.h"
#include "transfer/Worker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <memory>
#include <vector>

namespace harkel {

namespace {

const QString kNoControlUrl = QStringLiteral("نشانی فایل کنترل به روز رسانی تنظیم نشده است.");
const QString kNoHost = QStringLiteral("نشانی سرور FTP به روز رسانی تنظیم نشده است.");
const QString kControlUnreadable = QStringLiteral("فایل کنترل به روز رسانی دریافت نشد: %1");
const QString kControlTooLarge = QStringLiteral("فایل کنترل به روز رسانی بیش از اندازه بزرگ است.");
const QString kDownloadFailed = QStringLiteral("دریافت فایل %1 ناموفق بود.");
const QString kSizeMismatch = QStringLiteral("اندازه فایل دریافت شده %1 با فایل کنترل نمی خواند.");
const QString kHashMismatch = QStringLiteral("چکیده SHA-256 فایل دریافت شده %1 با فایل کنترل نمی خواند.");
const QString kCannotWrite = QStringLiteral("فایل %1 نوشته نشد.");

// The control file is held in memory, so it is capped at 1 << 20 = 1,048,576 bytes; a larger one
// sets Sink::tooLarge.
constexpr qint64 kMaxControlFile = 1 << 20;
// Schemes libcurl may use for the first request; redirects are narrowed further to http and https
// in Fetch.
constexpr char kProtocols[] = "file,ftp,ftps,http,https";

// Where a transfer's bytes go, with what it checks on the way. Lives on the
// worker thread's stack while the transfer runs.
struct Sink {
    QIODevice *device = nullptr; // null: keep in memory
    QByteArray memory;
    qint64 limit = -1; // abort when more bytes arrive
    // Bytes accepted so far; the limit is checked against it before each chunk.
    qint64 received = 0;
    // Fed only with accepted chunks, so its result is the hash of exactly what was stored.
    QCryptographicHash hash{QCryptographicHash::Sha256};
    // Read by the caller after the transfer, because returning 0 from WriteSink only shows up as a
    // generic libcurl write error.
    bool writeFailed = false;
    bool tooLarge = false;
    std::function<void(qint64, qint64)> progress; // runs on the worker thread
};

// libcurl write callback: returning anything other than size * count aborts the transfer. With
// limit 100 and 90 received, a 20-byte chunk gives 110 > 100, so nothing of it is stored and
// tooLarge is set. A limit equal to the file size accepts the whole file.
size_t WriteSink(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const qint64 n = static_cast<qint64>(size * count);
    if (sink->limit >= 0 && sink->received + n > sink->limit) {
        sink->tooLarge = true;
        return 0;
    }
    if (sink->device) {
        if (sink->device->write(data, n) != n) {
            sink->writeFailed = true;
            return 0;
        }
    } else {
        sink->memory.append(data, n);
    }
    sink->hash.addData(QByteArrayView(data, n));
    sink->received += n;
    return size * count;
}

// libcurl progress callback; returning 0 lets the transfer continue, and total is 0 while the size
// is unknown.
int ProgressSink(void *user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto *sink = static_cast<Sink *>(user);
    if (sink->progress)
        sink->progress(now, total);
    return 0;
}

// True for a path, false for an address with a scheme ("C:" is a drive).
bool IsLocalPath(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return !scheme.match(text).hasMatch();
}

} // namespace

TWebUpdate::TWebUpdate(QObject *parent) : QObject(parent)
{
    // Without an application object applicationDirPath is unavailable, so the current directory is
    // used.
    ProgramFolder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    Restart = [] {
        // mid(1) drops the program name, passing only the original arguments to the new process.
        QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
        QCoreApplication::quit();
    };
}

QString TWebUpdate::ControlFileUrl() const
{
    if (URL.trimmed().isEmpty())
        throw UpdateError(kNoControlUrl);
    if (UpdateType == TUpdateType::Ftp) {
        if (Host.trimmed().isEmpty())
            throw UpdateError(kNoHost);
        QUrl url;
        url.setScheme(QStringLiteral("ftp"));
        url.setHost(Host.trimmed());
        url.setPort(Port > 0 ? Port : 21);
        QString dir = FTPDirectory.trimmed();
        dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (dir.endsWith(QLatin1Char('/')))
            dir.chop(1);
        while (dir.startsWith(QLatin1Char('/')))
            dir.remove(0, 1);
        QString name = URL.trimmed();
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        url.setPath(QLatin1Char('/') + (dir.isEmpty() ? name : dir + QLatin1Char('/') + name));
        return url.toString(QUrl::FullyEncoded);
    }
    const QString text = URL.trimmed();
    // A relative local path is made absolute against the current directory.
    if (IsLocalPath(text))
        return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath()).toString(QUrl::FullyEncoded);
    return QUrl(text).toString(QUrl::FullyEncoded);
}

namespace {

// One transfer from url into the sink, on a worker thread. Raises with the
// given Persian text and libcurl's detail when it fails.
void Fetch(const TWebUpdate &settings, const QString &url, Sink &sink, const QString &failure)
{
    const QByteArray urlText = url.toUtf8();
    const QByteArray user = settings.UserID.toUtf8();
    const QByteArray password = settings.Password.toUtf8();
    const QByteArray caFile = settings.CAFile.toLocal8Bit();
    // Milliseconds rounded up to whole seconds, at least 1: 30000 gives 30, 1500 gives 2, 0 gives
    // 1.
    const long stallSeconds = std::max(1L, (static_cast<long>(settings.StallTimeout) + 999) / 1000);

    CurlEasy curl;
    CURL *h = curl.handle();
    curl_easy_setopt(h, CURLOPT_URL, urlText.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    // An HTTP error status fails the transfer instead of writing the error page into the sink.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    // Credentials are sent only for the FTP type; any user info for a file location must be inside
    // its URL.
    if (settings.UpdateType == TUpdateType::Ftp && !settings.UserID.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    }
    if (!settings.FTPPassive) {
        // "-" selects active FTP on the default address; the accept timeout bounds the wait for
        // the server to connect back.
        curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
        curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(std::max(1000, settings.ConnectTimeout)));
    }
    if (!settings.CAFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1000, settings.ConnectTimeout)));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, stallSeconds);
    // A speed under 1 byte per second for stallSeconds aborts the transfer, so this is the stall
    // timeout.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteSink);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ProgressSink);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &sink);

    CURLcode code = CURLE_OK;
    // code is captured by reference and read only after the transfer has returned.
    RunOffMainThread([&] { code = curl.perform(); });
    // An abort for exceeding the limit is not raised here; the caller checks sink.tooLarge and
    // reports it with its own message.
    if (code != CURLE_OK && !sink.tooLarge)
        throw UpdateError(failure + QLatin1Char('\n') + curl.detail(code));
}

} // namespace

bool TWebUpdate::DoUpdate()
{
    m_error.clear();
    try {
        const QString controlUrl = ControlFileUrl();
        Sink control;
        control.limit = kMaxControlFile;
        Fetch(*this, controlUrl, control,
              kControlUnreadable.arg(LeftToRightIsolate(QUrl(controlUrl).toDisplayString(QUrl::RemoveUserInfo))));
        if (control.tooLarge)
            throw UpdateError(kControlTooLarge);
        const QList<UpdateEntry> entries = ParseControlFile(control.memory);
        const QDir programDir(ProgramFolder);

        // Every version check comes before the first download.
        QList<int> wanted;
        for (int i = 0; i < entries.size(); ++i) {
            const UpdateEntry &entry = entries.at(i);
            bool isNew = true;
            // An entry without a hash always counts as new; with one, a missing or unreadable
            // target also stays new.
            if (!entry.sha256.isEmpty()) {
                QFile local(programDir.filePath(entry.target));
                if (local.open(QIODevice::ReadOnly)) {
                    QCryptographicHash hash(QCryptographicHash::Sha256);
                    isNew = !hash.addData(&local) || hash.result() != entry.sha256;
                }
            }
            // The handler may change isNew either way, and its value decides the download.
            if (OnFileVersionCheck)
                OnFileVersionCheck(entry.version, entry.local, isNew);
            if (isNew)
                wanted += i;
        }

        // Each file goes to a temporary file beside its target; none is put
        // in place before all arrived intact.
        std::vector<std::unique_ptr<QSaveFile>> staged;
        for (int i : wanted) {
            const UpdateEntry &entry = entries.at(i);
            QString url = entry.url;
            // The handler may rewrite url before it is resolved.
            if (OnBeforeFileDownload)
                OnBeforeFileDownload(i, entry.description, url);
            url.replace(QLatin1Char('\\'), QLatin1Char('/'));
            QUrl relative;
            if (!IsLocalPath(url))
                relative = QUrl(url); // a full address set by the handler
            else if (url.startsWith(QLatin1Char('/')))
                relative = QUrl::fromLocalFile(url);
            else
                relative.setPath(url, QUrl::DecodedMode); // "#" and "?" are part of the name
            const QString source = QUrl(controlUrl).resolved(relative).toString(QUrl::FullyEncoded);

            const QString targetPath = programDir.filePath(entry.target);
            // The target's folder is created first, since a new entry may name a subfolder that
            // does not exist yet.
            if (!QDir().mkpath(QFileInfo(targetPath).absolutePath()))
                throw UpdateError(kCannotWrite.arg(LeftToRightIsolate(entry.target)));
            // QSaveFile writes to a temporary file and replaces the target only on commit.
            auto file = std::make_unique<QSaveFile>(targetPath);
            if (!file->open(QIODevice::WriteOnly))
                throw UpdateError(kCannotWrite.arg(LeftToRightIsolate(entry.target)) + QLatin1Char('\n') +
                                  file->errorString());

            Sink sink;
            sink.device = file.get();
            // The limit is the size the control file gives; -1 disables the check.
            sink.limit = entry.size;
            // Runs on the worker thread, so the handler call is queued to this object's thread.
            sink.progress = [this, i](qint64 now, qint64 total) {
                QMetaObject::invokeMethod(
                    this,
                    [this, i, now, total] {
                        if (OnProgress)
                            OnProgress(i, now, total);
                    },
                    Qt::QueuedConnection);
            };
            Fetch(*this, source, sink, kDownloadFailed.arg(LeftToRightIsolate(entry.target)));
            // Delivers the queued progress calls so every OnProgress for this file comes before
            // OnFileDownloaded.
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
            if (sink.writeFailed)
                throw UpdateError(kCannotWrite.arg(LeftToRightIsolate(entry.target)) + QLatin1Char('\n') +
                                  file->errorString());
            // tooLarge catches a file longer than Size, and the received count catches a shorter
            // one.
            if (sink.tooLarge || (entry.size >= 0 && sink.received != entry.size))
                throw UpdateError(kSizeMismatch.arg(LeftToRightIsolate(entry.target)));
            if (!entry.sha256.isEmpty() && sink.hash.result() != entry.sha256)
                throw UpdateError(kHashMismatch.arg(LeftToRightIsolate(entry.target)));
            if (OnFileDownloaded)
                OnFileDownloaded(i, entry.target);
            staged.push_back(std::move(file));
        }
        // Nothing new: OnSuccess and OnAppRestart are skipped.
        if (staged.empty())
            return true;
        // Committed in download order; a failure stops with the files before it already replaced.
        for (const auto &file : staged) {
            if (!file->commit())
                throw UpdateError(kCannotWrite.arg(LeftToRightIsolate(file->fileName())) + QLatin1Char('\n') +
                                  file->errorString());
        }
        if (OnSuccess)
            OnSuccess();
        // allow starts false, so only a handler that sets it restarts the program.
        bool allow = false;
        if (OnAppRestart)
            OnAppRestart(allow);
        if (allow && Restart)
            Restart();
        return true;
    } catch (const UpdateError &error) {
        m_error = error.message();
        return false;
    }
}

bool ApplyUpdateSettings(TWebUpdate &update, const QStringList &settings, const QString &profileHost)
{
    // Returns the untrimmed text after "=" on the first line whose name matches in any case: "url
    // = x" gives " x" for "URL".
    auto value = [&settings](const QString &name) {
        for (const QString &line : settings) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(eq + 1);
        }
        return QString();
    };
    auto isTrue = [&](const QString &name) {
        return value(name).trimmed().compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
    };
    const bool enabled = isTrue(QStringLiteral("DoAutoUpdate"));
    const QString typeText = value(QStringLiteral("Type")).trimmed();
    bool ok = true;
    // An empty type counts as 0; a type that is not a number returns at once and changes no field.
    const int type = typeText.isEmpty() ? 0 : typeText.toInt(&ok);
    if (!ok)
        return enabled;
    if (type == 0) {
        update.UpdateType = TUpdateType::FileLocation;
        update.URL = value(QStringLiteral("URL"));
    } else if (type == 1) {
        update.UpdateType = TUpdateType::Ftp;
        const QString host = value(QStringLiteral("Host")).trimmed();
        update.Host = host.isEmpty() ? profileHost : host;
        const QString port = value(QStringLiteral("Port")).trimmed();
        // A port that is not a number gives 0, which ControlFileUrl replaces with 21.
        update.Port = port.isEmpty() ? 21 : port.toInt();
        update.ExistingConnection = isTrue(QStringLiteral("ExistingConnection"));
        update.FTPPassive = isTrue(QStringLiteral("FTPPassive"));
        update.UserID = value(QStringLiteral("UserID"));
        update.Password = value(QStringLiteral("Password"));
        update.FTPDirectory = value(QStringLiteral("FTPDirectory"));
        update.URL = value(QStringLiteral("URL"));
    }
    return enabled;
}

} // namespace harkel
