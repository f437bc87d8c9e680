// The start page's update rules without a server: version suffixes, file
// versions, which entries count as new, and the download log lines.

#include "FakePrompter.h"
#include "TempDir.h"
#include "shell/uStartPageUpdate.h"
#include "webupdate/WebUpdate.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::test::TempDir;

namespace {

// The table sets IsVersionSuffix's rule: text made only of ASCII digits and dots passes, the empty
// text included, while a letter, a sign, a space or digits outside ASCII fail.
TEST(VersionSuffix, Table)
{
    struct Case {
        const char *text;
        bool suffix;
    };
    const Case cases[] = {{"", true},     {"12", true},  {"1.2.3", true}, {".", true},
                          {"12a", false}, {"-1", false}, {" 1", false},   {"۱۲", false}};
    for (const Case &c : cases)
        EXPECT_EQ(IsVersionSuffix(QString::fromUtf8(c.text)), c.suffix) << c.text;

    struct Extract {
        const char *prefix;
        const char *file;
        const char *result;
    };
    // ExtractVersionSuffix matches the prefix in any case against the file name without its folder
    // and takes what lies between the prefix and the final extension, giving the empty text when
    // that is no version suffix; "libpart1.2.so" with "libpart" leaves "1.2".
    const Extract extracts[] = {
        {"libpart", "/opt/harkel/libpart12.so", "12"},
        {"LIBPART", "libpart12.so", "12"}, // the prefix in any case
        {"libpart", "libpart1.2.so", "1.2"},
        {"libpart", "libpart.so", ""},    // nothing after the prefix
        {"libpart", "libpart12x.so", ""}, // not a version
        {"libpart", "libother12.so", ""},
        {"libpart", "libpart12", "12"}, // no extension
    };
    for (const Extract &e : extracts)
        EXPECT_EQ(ExtractVersionSuffix(QString::fromLatin1(e.prefix), QString::fromLatin1(e.file)),
                  QString::fromLatin1(e.result))
            << e.prefix << " " << e.file;
}

TEST(FileVersion, ComesFromTheBuildAndIsEmptyWithoutOne)
{
    // The library under test must carry exactly the version the build stamped, while a file
    // without the marker and a missing file both give the empty text.
    EXPECT_EQ(GetFileVersionString(QStringLiteral(HARKEL_LIB_FILE)), QStringLiteral(HARKEL_FILE_VERSION));
    TempDir dir;
    EXPECT_EQ(GetFileVersionString(dir.writeFile(QStringLiteral("plain.so"), "no version here")), QString());
    EXPECT_EQ(GetFileVersionString(dir.filePath(QStringLiteral("missing.so"))), QString());
    // The marker without a version, then a real one: the real one counts.
    // The marker is put together at run time, so that this test program
    // carries no version but the build's.
    const QByteArray marker = QByteArray("Harkel") + "FileVersion:";
    const QByteArray bytes = "x" + marker + '\0' + "y" + marker + "2.10.0.7" + '\0';
    EXPECT_EQ(GetFileVersionString(dir.writeFile(QStringLiteral("lib.so"), bytes)), QStringLiteral("2.10.0.7"));
}

class UpdateRules : public ::testing::Test {
protected:
    // The callbacks send the run's output into lines: the first appends a line, the second reads
    // the last one, empty while there is none because value() falls back, the third overwrites the
    // last one, and the fourth does nothing.
    UpdateRules()
        : run(update, {[this](const QString &line) { lines << line; }, [this] { return lines.value(lines.size() - 1); },
                       [this](const QString &line) { lines.last() = line; }, [] {}})
    {
        // The relative local names the tests pass are looked up under this temporary folder.
        update.ProgramFolder = dir.path();
    }

    // FileVersionCheck takes the component's offer in its last argument and may overwrite it; the
    // helper returns what is left, so offered decides every file the check leaves alone.
    bool isNew(const QString &newVersion, const QString &local, bool offered = true)
    {
        bool result = offered;
        run.FileVersionCheck(newVersion, local, result);
        return result;
    }

    TempDir dir;
    // Declared before run because run is built on it, and members are constructed in declaration
    // order; lines comes later, which works because the lambdas only reach it through this once
    // they are called.
    TWebUpdate update;
    TStartPageUpdate run;
    QStringList lines;
};

TEST_F(UpdateRules, PluginPackagesCompareTheirVersionAsText)
{
    // One package under two names: as .ZTRep it is compared by version, and as .ZTDoc it is never
    // offered.
    QDir(dir.path()).mkpath(QStringLiteral("Reps"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(HARKEL_TEST_PACKAGES "/good.ZTRep"),
                            dir.filePath(QStringLiteral("Reps/good.ZTRep"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(HARKEL_TEST_PACKAGES "/good.ZTRep"),
                            dir.filePath(QStringLiteral("Reps/good.ZTDoc"))));
    struct Case {
        const char *version;
        const char *local;
        bool isNew;
    };
    // The package says Version=1.2.0.
    const Case cases[] = {
        {"1.3.0", "Reps/good.ZTRep", true},   {"1.2.0", "Reps/good.ZTRep", false},
        {"1.10.0", "Reps/good.ZTRep", false}, // "1.1" sorts before "1.2"
        {"1.0", "Reps/missing.ZTRep", true},  // cannot be loaded
        {"9.9", "Reps/good.ZTDoc", false},    // document packages are never updated
        {"9.9", "Docs/missing.ztdoc", false},
    };
    // Versions compare as text, so "1.10.0" sorts before the local "1.2.0" and is not new, while a
    // package that cannot be loaded counts as new.
    for (const Case &c : cases)
        EXPECT_EQ(isNew(QString::fromLatin1(c.version), QString::fromLatin1(c.local)), c.isNew)
            << c.version << " " << c.local;
    // Checking versions alone leaves the run idle.
    EXPECT_EQ(run.State(), UpdateState::Idle);
}

TEST_F(UpdateRules, SharedLibrariesCompareTheirBuildVersion)
{
    QFile::copy(QStringLiteral(HARKEL_LIB_FILE), dir.filePath(QStringLiteral("libharkel.so")));
    const QString built = QStringLiteral(HARKEL_FILE_VERSION);
    EXPECT_FALSE(isNew(built, QStringLiteral("libharkel.so")));
    EXPECT_TRUE(isNew(QStringLiteral("9.0.0.0"), QStringLiteral("libharkel.so")));
    EXPECT_FALSE(isNew(QStringLiteral("0.0.1.0"), QStringLiteral("libharkel.so")));
    EXPECT_TRUE(isNew(QStringLiteral("0.0.1.0"), QStringLiteral("libmissing.so")));
    // Another kind of file keeps what the component offered.
    EXPECT_FALSE(isNew(QStringLiteral("9"), QStringLiteral("harkel"), false));
    // The upper-case ".SO" is not judged as a library here: the answer follows the offer either
    // way.
    EXPECT_TRUE(isNew(QStringLiteral("9"), QStringLiteral("libharkel.SO"), true));
    EXPECT_FALSE(isNew(QStringLiteral("9"), QStringLiteral("libharkel.SO"), false));
}

TEST_F(UpdateRules, VersionedPackagesWaitForTheUpdateBeforeOlderOnesGo)
{
    // Prefix P with versions 10 to 13, one P.so without a version, P1.5.so, and Q10.so under
    // another prefix.
    for (const char *name : {"P10.so", "P11.so", "P12.so", "P13.so", "P.so", "P1.5.so", "Q10.so"})
        dir.writeFile(QString::fromLatin1(name), "x");
    // The wanted version is there: not new, and the older ones wait.
    EXPECT_FALSE(isNew(QStringLiteral("versiononname:12"), QStringLiteral("P")));
    // Asking for 12 while P12.so exists answers not new and queues only P10 and P11; nothing is
    // deleted yet, so all seven files remain.
    QStringList pending = run.PendingDeletes();
    for (QString &file : pending)
        file = QFileInfo(file).fileName();
    pending.sort();
    EXPECT_EQ(pending, (QStringList{QStringLiteral("P10.so"), QStringLiteral("P11.so")}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 7);

    // Deleting the queued files returns an empty list here and leaves P13, the files without a
    // whole-number version, and the other prefix.
    EXPECT_TRUE(DeleteOlderVersionedPackages(run.PendingDeletes()).isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("P.so"), QStringLiteral("P1.5.so"), QStringLiteral("P12.so"),
                           QStringLiteral("P13.so"), QStringLiteral("Q10.so")}));

    // A version not yet in the folder is new.
    const TVersionedPackages found = FindVersionedPackages(dir.path(), QStringLiteral("P"), QStringLiteral("14"));
    // Version 14 has no file, so it is new, and the two remaining P versions count as older.
    EXPECT_TRUE(found.IsNew);
    EXPECT_EQ(found.Older.size(), 2); // P12 and P13
}

TEST_F(UpdateRules, DownloadLinesAndTheFileLocationAddress)
{
    // With FileLocation a relative download name is joined to the update URL's folder:
    // "files/a.so" under "/srv/updates/update.ini" becomes "/srv/updates/files/a.so".
    update.UpdateType = TUpdateType::FileLocation;
    update.URL = QStringLiteral("/srv/updates/update.ini");
    QString url = QStringLiteral("files/a.so");
    run.BeforeFileDownload(0, QStringLiteral("کتابخانه گزارش"), url);
    EXPECT_EQ(url, QStringLiteral("/srv/updates/files/a.so"));
    // The run counts as failed until Success is called, even while a download is under way.
    EXPECT_EQ(run.State(), UpdateState::Failed);
    run.FileDownloaded();
    // The line names the component and its relative name, wrapped in the isolates U+2066 and
    // U+2069 so that the path keeps left-to-right order inside right-to-left text.
    EXPECT_EQ(lines, QStringList{QStringLiteral("به روز رسانی کتابخانه گزارش (\u2066files/a.so\u2069) انجام شد.")});

    update.URL = QStringLiteral("https://example.org/app/update.ini");
    url = QStringLiteral("b.so");
    run.BeforeFileDownload(1, QStringLiteral("b"), url);
    EXPECT_EQ(url, QStringLiteral("https://example.org/app/b.so"));

    // For Ftp the name is left exactly as given.
    update.UpdateType = TUpdateType::Ftp;
    url = QStringLiteral("c.so");
    run.BeforeFileDownload(2, QStringLiteral("c"), url);
    EXPECT_EQ(url, QStringLiteral("c.so"));

    // Success moves the state to Succeeded and leaves its closing line last in the log.
    run.Success();
    EXPECT_EQ(run.State(), UpdateState::Succeeded);
    EXPECT_EQ(lines.last(), QStringLiteral("به روز رسانی با موفقیت پایان یافت."));
}

} // namespace
