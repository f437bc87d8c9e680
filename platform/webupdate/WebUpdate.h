#pragma once

#include "webupdate/ControlFile.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace harkel {

enum class TUpdateType {
    FileLocation = 0, // URL names the control file: a local path or a file://, http(s):// or ftp:// address
    Ftp = 1,          // the control file is URL inside FTPDirectory on the FTP server Host:Port
};

// The automatic-update component. DoUpdate reads the control file, raises
// OnFileVersionCheck for every entry, then downloads the new files one by
// one (OnBeforeFileDownload, progress, OnFileDownloaded), each into a
// temporary file beside its target, checked against the size and SHA-256
// given. Only when every download succeeded are the files put in place;
// then OnSuccess and OnAppRestart follow (neither when nothing was new). A
// failed transfer or check leaves every program file as it was. Transfers run on a worker thread while the event loop of
// the calling thread keeps running.
class TWebUpdate : public QObject {
public:
    explicit TWebUpdate(QObject *parent = nullptr);

    TUpdateType UpdateType = TUpdateType::FileLocation;
    QString URL;
    QString Host;
    int Port = 21;
    QString UserID;
    QString Password;
    QString FTPDirectory;
    bool FTPPassive = true;
    bool ExistingConnection = false; // kept from the settings; every update opens its own connection
    QString ProgramFolder;           // where local names point; the program's folder by default
    int ConnectTimeout = 20000;      // milliseconds
    int StallTimeout = 30000;        // milliseconds without a byte before a transfer is given up
    QString CAFile;                  // extra trusted authorities for https and ftps

    // NewVersion, LocalVersion (the local name), IsNew. IsNew comes set to
    // True unless the target exists and matches the SHA-256 given.
    std::function<void(const QString &, const QString &, bool &)> OnFileVersionCheck;
    // Index of the entry, its description, its URL (may be changed; a
    // relative one is taken from the control file's folder).
    std::function<void(int, const QString &, QString &)> OnBeforeFileDownload;
    // Index of the entry and the target's path relative to the program folder.
    std::function<void(int, const QString &)> OnFileDownloaded;
    std::function<void()> OnSuccess;
    // Asked after files were replaced; allow comes False. When the handler
    // sets it, Restart runs.
    std::function<void(bool &)> OnAppRestart;
    // Index of the entry, bytes received, bytes expected (0 when unknown).
    std::function<void(int, qint64, qint64)> OnProgress;
    // Starts the program again and ends this one; replaceable for tests.
    std::function<void()> Restart;

    // Runs the whole update. True when it ran to the end without a failure
    // (also when nothing was new); False with ErrorText() otherwise.
    bool DoUpdate();
    QString ErrorText() const { return m_error; }

    // The address of the control file the settings name; raises UpdateError
    // when they name none.
    QString ControlFileUrl() const;

private:
    QString m_error;
};

// Applies the Name=Value update settings of the admission check to the
// component: Type 0 (or missing) for a file location with URL; Type 1 for
// FTP with Host (profileHost when blank), Port (21 when missing), UserID,
// Password, FTPDirectory, URL, FTPPassive and ExistingConnection ("True"
// in any case for on). Another type changes nothing. Returns whether
// DoAutoUpdate is "True".
bool ApplyUpdateSettings(TWebUpdate &update, const QStringList &settings, const QString &profileHost);

} // namespace harkel
