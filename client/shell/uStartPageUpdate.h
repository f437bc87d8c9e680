#pragma once

// The start page's automatic update: how the update settings of the
// admission check configure the update component, which entries of the
// control file count as new, and what the log shows while it runs. Kept
// apart from the window so that tests can drive it.

#include <QString>
#include <QStringList>

#include <functional>

namespace harkel {

class TWebUpdate;

// The version compiled into a file of this program (the program itself and
// each of its shared libraries carry the build's version) as "a.b.c.d";
// empty when the file carries none or cannot be read.
QString GetFileVersionString(const QString &FileName);

// True when nothing is left of the text after removing every digit and
// every "."; the empty text counts as a version suffix.
bool IsVersionSuffix(const QString &Text);

// The version in a versioned package's file name: the name without folder
// and extension, when it starts with Prefix (any case) and the rest is a
// version suffix, gives that rest; anything else gives the empty text.
QString ExtractVersionSuffix(const QString &Prefix, const QString &FileName);

// A shared library whose file name carries its version ("<prefix><n>.so"):
// IsNew is False when the wanted version is already in the folder. The
// files with a smaller whole-number version are listed in Older; they are
// deleted only once the update succeeded (DeleteOlderVersionedPackages), so
// a failed download leaves the program as it was.
struct TVersionedPackages {
    bool IsNew = true;
    QStringList Older; // paths
};
TVersionedPackages FindVersionedPackages(const QString &ProgramFolder, const QString &Prefix,
                                         const QString &WantedVersion);

// Deletes the files; returns those that could not be deleted.
QStringList DeleteOlderVersionedPackages(const QStringList &Files);

// The texts the update shows.
namespace StartPageUpdateText {
inline const QString Connecting = QStringLiteral("در حال ارتباط با سرور به روز رسانی ...");
inline const QString Downloading = QStringLiteral("به روز رسانی %1 (%2) ...");
inline const QString Downloaded = QStringLiteral("انجام شد.");
inline const QString Finished = QStringLiteral("به روز رسانی با موفقیت پایان یافت.");
inline const QString AskContinue = QStringLiteral("عملیات به روز رسانی ناموفق بود آیا ادامه می دهید؟");
inline const QString Succeeded = QStringLiteral("عملیات به روز رسانی با موفقیت به انجام رسید.");
inline const QString Restart =
    QStringLiteral("به روز رسانی نرم افزار انجام شد. برای تکمیل عملیات لازم است نرم افزار بسته و دوباره اجرا شود.");
inline const QString NotDeleted = QStringLiteral("نسخه قدیمی %1 حذف نشد.");
} // namespace StartPageUpdateText

// The states of the update, the values of FUpdateSuccess.
namespace UpdateState {
constexpr int Idle = 0;      // started, or reset by a version check
constexpr int Failed = 1;    // a download began and the update did not end in success
constexpr int Succeeded = 2; // the component reported success
constexpr int GoOn = 3;      // the user chose to go on after a failed update
} // namespace UpdateState

// One run of the automatic update, with the component's events bound to the
// start page's rules. The log goes through the two callbacks.
class TStartPageUpdate {
public:
    struct Log {
        std::function<void(const QString &)> AddLine;
        // The last line of the log, and a replacement for it.
        std::function<QString()> LastLine;
        std::function<void(const QString &)> ReplaceLastLine;
        std::function<void()> ProcessMessages;
    };

    TStartPageUpdate(TWebUpdate &Update, Log Log);

    // Runs the update the settings ask for and returns the state: 0 when
    // "DoAutoUpdate" is not "True" (nothing else happens then), otherwise
    // the state after the run and the questions that follow it.
    int Run(const QStringList &Settings, const QString &ProfileHost);

    // The component's events, public for tests.
    void FileVersionCheck(const QString &NewVersion, const QString &LocalVersion, bool &IsNew);
    void BeforeFileDownload(int FileIndex, const QString &FileDescription, QString &URL);
    void FileDownloaded();
    void Success();
    void AppRestart(bool &Allow);

    int State() const { return FUpdateSuccess; }
    // The older versioned packages waiting for the update to succeed.
    const QStringList &PendingDeletes() const { return FPendingDeletes; }

private:
    TWebUpdate &FUpdate;
    Log FLog;
    int FUpdateSuccess = UpdateState::Idle;
    QStringList FPendingDeletes;
};

} // namespace harkel
