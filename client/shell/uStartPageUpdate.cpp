/*
 * Binds the update component's events to the start page's rules and drives one update run. Run
 * applies the settings, resets the state and the pending deletes, and calls DoUpdate. During that
 * call the component asks FileVersionCheck whether each entry is new. It calls BeforeFileDownload
 * before each download, which marks the state Failed and resolves relative names, then
 * FileDownloaded, and Success marks the state Succeeded. Older versioned libraries found by the
 * checks wait in FPendingDeletes and are removed only when DoUpdate returns true; all output goes
 * through the Log callbacks and Prompter dialogs.
 */
#include "uStartPageUpdate.h"

#include "OrvelPlugCore.h"
#include "core/Prompter.h"
#include "text/FarsiText.h"
#include "webupdate/WebUpdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace harkel {

namespace {

const QByteArray kVersionMarker = QByteArrayLiteral("HarkelFileVersion:");
const QString kVersionOnName = QStringLiteral("VersionOnName:");
// The extension of the program's shared libraries, compared exactly.
const QString kLibrarySuffix = QStringLiteral("so");

// Versions compare as texts, character by character (so "1.10" is older
// than "1.9"); whoever publishes updates keeps that in mind.
bool NewerText(const QString &NewVersion, const QString &Local)
{
    return QString::compare(NewVersion, Local, Qt::CaseSensitive) > 0;
}

} // namespace

QString GetFileVersionString(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return QString();
    const uchar *mapped = file.map(0, file.size());
    if (!mapped)
        return QString();
    const QByteArrayView bytes(reinterpret_cast<const char *>(mapped), file.size());
    static const QRegularExpression version(QStringLiteral("^(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})$"));
    QString result;
    // The search resumes one byte after each hit and stops at the first marker followed by a valid
    // version, so an earlier marker with stray bytes after it does not hide a later real one.
    for (qsizetype at = bytes.indexOf(kVersionMarker); at >= 0 && result.isEmpty();
         at = bytes.indexOf(kVersionMarker, at + 1)) {
        const qsizetype start = at + kVersionMarker.size();
        // The version text runs to the next NUL; a marker with no NUL after it, or more than 24
        // bytes before the NUL, is passed over.
        const qsizetype end = bytes.indexOf('\0', start);
        if (end < 0 || end - start > 24)
            continue;
        const QRegularExpressionMatch m = version.match(QString::fromLatin1(bytes.sliced(start, end - start)));
        if (!m.hasMatch())
            continue; // the marker's own text in the reading code, or stray bytes
        result = QStringLiteral("%1.%2.%3.%4")
                     .arg(m.captured(1).toInt())
                     .arg(m.captured(2).toInt())
                     .arg(m.captured(3).toInt())
                     .arg(m.captured(4).toInt());
    }
    file.unmap(const_cast<uchar *>(mapped));
    return result;
}

bool IsVersionSuffix(const QString &Text)
{
    for (const QChar c : Text) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

QString ExtractVersionSuffix(const QString &Prefix, const QString &FileName)
{
    // completeBaseName drops only the last extension, so "Reps7.1.so" gives "Reps7.1" and, with
    // prefix "Reps", the suffix "7.1".
    const QString name = QFileInfo(FileName).completeBaseName();
    if (!name.startsWith(Prefix, Qt::CaseInsensitive))
        return QString();
    const QString rest = name.mid(Prefix.size());
    return IsVersionSuffix(rest) ? rest : QString();
}

TVersionedPackages FindVersionedPackages(const QString &ProgramFolder, const QString &Prefix,
                                         const QString &WantedVersion)
{
    TVersionedPackages result;
    // The prefix may name a sub-folder of the program's folder.
    const QFileInfo prefixPath(QDir(ProgramFolder).filePath(Prefix));
    const QString namePrefix = prefixPath.fileName();
    const QDir dir = prefixPath.dir();
    bool wantedOk = false;
    const qint64 wanted = WantedVersion.toLongLong(&wantedOk);
    const QStringList names =
        dir.entryList({namePrefix + QStringLiteral("*.") + kLibrarySuffix}, QDir::Files, QDir::Unsorted);
    for (const QString &name : names) {
        const QString suffix = ExtractVersionSuffix(namePrefix, name);
        // A file already carrying the wanted version (compared case-insensitively; an empty suffix
        // matches an empty wanted version) marks the entry as not new and is never listed as
        // older.
        if (suffix.compare(WantedVersion, Qt::CaseInsensitive) == 0) {
            result.IsNew = false;
            continue;
        }
        // A suffix with dots or a wanted version that is not a whole number
        // is not compared: such a file is left alone.
        bool ok = false;
        const qint64 have = suffix.toLongLong(&ok);
        // Example with wanted "7": Reps5.so is listed, Reps7.so clears IsNew, and Reps9.so,
        // Reps7.1.so and Reps.so are all left.
        if (!suffix.isEmpty() && ok && wantedOk && have < wanted)
            result.Older += dir.filePath(name);
    }
    return result;
}

QStringList DeleteOlderVersionedPackages(const QStringList &Files)
{
    QStringList failed;
    for (const QString &file : Files) {
        // A file that is already gone counts as deleted; only an existing file that cannot be
        // removed is reported.
        if (QFile::exists(file) && !QFile::remove(file))
            failed += file;
    }
    return failed;
}

TStartPageUpdate::TStartPageUpdate(TWebUpdate &Update, Log Log) : FUpdate(Update), FLog(std::move(Log))
{
    // The lambdas capture this, so this object must outlive every event the component raises
    // through them.
    FUpdate.OnFileVersionCheck = [this](const QString &NewVersion, const QString &LocalVersion, bool &IsNew) {
        FileVersionCheck(NewVersion, LocalVersion, IsNew);
    };
    FUpdate.OnBeforeFileDownload = [this](int Index, const QString &Description, QString &URL) {
        BeforeFileDownload(Index, Description, URL);
    };
    FUpdate.OnFileDownloaded = [this](int, const QString &) { FileDownloaded(); };
    FUpdate.OnSuccess = [this] { Success(); };
    FUpdate.OnAppRestart = [this](bool &Allow) { AppRestart(Allow); };
}

int TStartPageUpdate::Run(const QStringList &Settings, const QString &ProfileHost)
{
    using namespace StartPageUpdateText;
    // The settings are checked before anything is reset, so a disabled update leaves the previous
    // state and pending deletes as they were.
    if (!ApplyUpdateSettings(FUpdate, Settings, ProfileHost))
        return UpdateState::Idle;
    FUpdateSuccess = UpdateState::Idle;
    FPendingDeletes.clear();
    FLog.AddLine(Connecting);
    if (!FUpdate.DoUpdate()) {
        // Also an update that failed before any download (an unreadable
        // control file raises no event) counts as failed.
        for (const QString &line : FUpdate.ErrorText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            FLog.AddLine(line);
        FUpdateSuccess = UpdateState::Failed;
    } else {
        // Each file that could not be deleted is logged with its native path.
        for (const QString &file : DeleteOlderVersionedPackages(FPendingDeletes))
            FLog.AddLine(NotDeleted.arg(LeftToRightIsolate(QDir::toNativeSeparators(file))));
    }
    FPendingDeletes.clear();

    if (FUpdateSuccess == UpdateState::Failed) {
        // ProcessMessages lets the log show its last lines before the modal dialog blocks.
        FLog.ProcessMessages();
        if (Prompter().MessageDlg(AskContinue, TMsgDlgType::mtWarning, mbYesNo) == mrYes)
            FUpdateSuccess = UpdateState::GoOn;
    } else if (FUpdateSuccess == UpdateState::Succeeded) {
        FLog.ProcessMessages();
        Prompter().MessageDlg(Succeeded, TMsgDlgType::mtInformation, mbOKOnly);
    }
    return FUpdateSuccess;
}

void TStartPageUpdate::FileVersionCheck(const QString &NewVersion, const QString &LocalVersion, bool &IsNew)
{
    // Each check resets the state to Idle; only a later BeforeFileDownload or Success sets it
    // again.
    FUpdateSuccess = UpdateState::Idle;
    const QDir programDir(FUpdate.ProgramFolder);
    // With "VersionOnName:7" and LocalVersion "Reps", LocalVersion is the name prefix and Reps7.so
    // is the wanted file.
    if (NewVersion.startsWith(kVersionOnName, Qt::CaseInsensitive)) {
        const TVersionedPackages found =
            FindVersionedPackages(FUpdate.ProgramFolder, LocalVersion, NewVersion.mid(kVersionOnName.size()));
        IsNew = found.IsNew;
        FPendingDeletes += found.Older;
        return;
    }
    const QString head = LocalVersion.left(4);
    if (head.compare(QStringLiteral("Reps"), Qt::CaseInsensitive) == 0 ||
        head.compare(QStringLiteral("Docs"), Qt::CaseInsensitive) == 0) {
        QString error;
        // A missing plug-in manager, a failed load or a missing plug-in class all count as new, so
        // the file is downloaded.
        if (!PluginManager || !PluginManager->LoadAPlugIn(programDir.filePath(LocalVersion), error) ||
            !PluginManager->PlugInClass()) {
            IsNew = true;
        } else {
            try {
                IsNew = NewerText(NewVersion, PluginManager->PlugInClass()->Version());
            } catch (const std::exception &) { // a package without a description
                IsNew = true;
            }
            // UnLoad runs only after a successful load, and also when Version threw.
            PluginManager->UnLoad();
        }
        // Document packages are never updated.
        if (LocalVersion.endsWith(QStringLiteral(".ZTDoc"), Qt::CaseInsensitive))
            IsNew = false;
        return;
    }
    // Shared libraries compare against the version compiled into the local file, and a missing
    // file is new; any other entry leaves IsNew as the component set it.
    if (QFileInfo(LocalVersion).suffix() == kLibrarySuffix && !QFileInfo(LocalVersion).completeBaseName().isEmpty()) {
        const QString path = programDir.filePath(LocalVersion);
        IsNew = QFile::exists(path) ? NewerText(NewVersion, GetFileVersionString(path)) : true;
    }
}

void TStartPageUpdate::BeforeFileDownload(int FileIndex, const QString &FileDescription, QString &URL)
{
    Q_UNUSED(FileIndex);
    // Set before each download so that a run in which no Success follows stays Failed.
    FUpdateSuccess = UpdateState::Failed;
    // The control file is read as UTF-8 already: the description is shown as it came.
    FLog.AddLine(StartPageUpdateText::Downloading.arg(FileDescription, LeftToRightIsolate(URL)));
    if (FUpdate.UpdateType != TUpdateType::FileLocation)
        return;
    // A relative name is taken from the folder of the control file.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    // Names with a scheme (two or more characters before the colon) or a leading slash or
    // backslash are used as they are.
    if (scheme.match(URL).hasMatch() || URL.startsWith(QLatin1Char('/')) || URL.startsWith(QLatin1Char('\\')))
        return;
    const QString location = FUpdate.URL.trimmed();
    if (!scheme.match(location).hasMatch()) {
        // With a plain path, "/srv/upd/list.txt" and "a.so" give "/srv/upd/a.so".
        URL = QFileInfo(location).absolutePath() + QLatin1Char('/') + URL;
        return;
    }
    const qsizetype slash = location.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        URL = location.left(slash + 1) + URL;
}

void TStartPageUpdate::FileDownloaded()
{
    QString line = FLog.LastLine();
    // The dots that end the Downloading line are dropped before the Downloaded text is appended to
    // that line.
    if (line.endsWith(QStringLiteral("...")))
        line.chop(3);
    FLog.ReplaceLastLine(line + StartPageUpdateText::Downloaded);
}

void TStartPageUpdate::Success()
{
    FUpdateSuccess = UpdateState::Succeeded;
    FLog.AddLine(StartPageUpdateText::Finished);
}

void TStartPageUpdate::AppRestart(bool &Allow)
{
    Q_UNUSED(Allow); // left as the component set it
    Prompter().MessageDlg(StartPageUpdateText::Restart, TMsgDlgType::mtInformation, mbOKOnly);
}

} // namespace harkel
