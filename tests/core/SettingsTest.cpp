/*
 * Tests the settings layer in two parts. KeyValueStore is an ordered text of sections and
 * key=value lines with a UTF-8 byte-order mark and CRLF line ends. TSysInfo keeps named connection
 * profiles in one encrypted file, fenwa.dat. The helpers encrypt and decrypt with PasswordCodec
 * under GetSettingsKey, so a test can plant a file the way the program writes one and can read
 * back what Save wrote. Each TSysInfo test works in its own TempDir: it builds the object on a
 * path, picks a profile with SetSection, changes it through setters and writes only through Save.
 */
#include "core/KeyValueStore.h"
#include "core/dmMain.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace harkel;
using harkel::test::TempDir;

namespace {

QString Q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Ascii is the default encoding; the older-file test passes Utf16LE to check that the codec
// variant is kept.
QByteArray Decrypted(const QByteArray &cipher, PasswordEncoding encoding = PasswordEncoding::Ascii)
{
    return PasswordCodec(GetSettingsKey(), encoding).Decrypt(cipher);
}

// Writes a plain settings text encrypted as the program does.
QString WriteSettings(const TempDir &dir, const QByteArray &plain)
{
    // Returns the full path of the written file, so the caller can hand it straight to TSysInfo.
    return dir.writeFile(QStringLiteral("fenwa.dat"),
                         PasswordCodec(GetSettingsKey(), PasswordEncoding::Ascii).Encrypt(plain));
}

TEST(KeyValueStoreTest, TextFormKeepsOrderAndLayout)
{
    KeyValueStore store;
    store.WriteString(QStringLiteral("Main"), QStringLiteral("HostName"), QStringLiteral("a=b"));
    store.WriteString(Q("مرکزی"), QStringLiteral("SysName"), Q("مالی"));
    store.WriteInteger(QStringLiteral("main"), QStringLiteral("HostPort"), 502);
    // Section and key match the first write regardless of ASCII case, so this replaces "a=b" in
    // place but keeps the stored spelling "Main" and "HostName". HostPort stays after HostName
    // because entries keep their insertion order.
    store.WriteString(QStringLiteral("MAIN"), QStringLiteral("hostname"), QStringLiteral("h2"));
    EXPECT_EQ(store.ToBytes(), QByteArray("\xEF\xBB\xBF") + Q("[Main]\r\nHostName=h2\r\nHostPort=502\r\n\r\n"
                                                              "[مرکزی]\r\nSysName=مالی\r\n\r\n")
                                                                .toUtf8());
    EXPECT_EQ(store.ReadString(QStringLiteral("mAiN"), QStringLiteral("HOSTNAME"), {}), QStringLiteral("h2"));
    // Only A-Z folds: a different Persian letter form is another section.
    EXPECT_FALSE(store.SectionExists(Q("مرکزی ")));
    // U+06CC and U+064A are the Persian and Arabic forms of yeh; they do not fold together, so the
    // section is not found.
    EXPECT_FALSE(store.SectionExists(Q("مرکزی").replace(QChar(0x06CC), QChar(0x064A))));
}

TEST(KeyValueStoreTest, ReadsFilesOfOtherWriters)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"no byte-order mark, LF only", Q("[A]\nK=v=w \n").toUtf8()},
        {"UTF-16LE with its mark",
         QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom).encode(Q("[A]\r\nK=v=w \r\n"))},
        {"comments, blanks and stray lines",
         Q("stray=1\r\n; note\r\n  [ A ]  \r\n\r\nno equals\r\n k =v=w \r\n").toUtf8()},
        {"repeated section and key", Q("[A]\r\nK=v=w \r\n[B]\r\nX=1\r\n[a]\r\nk=later\r\nZ=2\r\n").toUtf8()},
    };
    // Every case must read as section "A" with key "K" and value "v=w ". Names are trimmed and
    // matched case-insensitively, the value runs from the first "=" to the end of the line with
    // its trailing space kept, and lines before any section, comment lines and lines without "="
    // are skipped.
    for (const auto &c : cases) {
        const KeyValueStore store = KeyValueStore::FromBytes(c.bytes);
        // In the repeated case this still yields "v=w ", not "later": the first value of a
        // duplicated key wins.
        EXPECT_EQ(store.ReadString(QStringLiteral("a"), QStringLiteral("k"), {}), QStringLiteral("v=w ")) << c.name;
        EXPECT_EQ(store.Sections().first(), QStringLiteral("A")) << c.name;
    }
    // The second "[a]" block merges into the first "A" section. It keeps the first spelling and
    // appends only its new key Z.
    const KeyValueStore merged = KeyValueStore::FromBytes(cases[3].bytes);
    EXPECT_EQ(merged.Sections(), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(merged.Keys(QStringLiteral("A")), QStringList({QStringLiteral("K"), QStringLiteral("Z")}));
}

TEST(KeyValueStoreTest, RefusesWhatTheTextFormCannotHold)
{
    KeyValueStore store;
    const struct {
        QString section, key, value;
    } cases[] = {
        {QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("two\r\nlines")},
        {QStringLiteral("A"), QStringLiteral("K=1"), QStringLiteral("v")},
        {QStringLiteral("A"), QString(), QStringLiteral("v")},
        {QStringLiteral("A\n[B]"), QStringLiteral("K"), QStringLiteral("v")},
        {QStringLiteral(" A"), QStringLiteral("K"), QStringLiteral("v")},
        {QStringLiteral("A"), QStringLiteral("[K"), QStringLiteral("v]")}, // would read back as a section
        {QStringLiteral("A"), QStringLiteral(";K"), QStringLiteral("v")},  // would read back as a comment
    };
    // Each write would change how the text reads back, through a broken line, a shifted "=" split,
    // an empty key, a trimmed name, a false section header or a comment.
    for (const auto &c : cases)
        EXPECT_THROW(store.WriteString(c.section, c.key, c.value), Error) << c.section.toStdString();
    // A refused write adds nothing, not even an empty section.
    EXPECT_TRUE(store.IsEmpty());
}

TEST(SysInfoTest, WithoutFileThereAreNoProfilesAndDefaults)
{
    TempDir dir;
    // A null QByteArray means that no file is written. The empty literal is not null, so the
    // second pass creates a zero-length file. Neither case counts as an error.
    for (const QByteArray &content : {QByteArray(), QByteArray("")}) {
        if (!content.isNull())
            dir.writeFile(QStringLiteral("fenwa.dat"), content); // an empty file
        TSysInfo info(dir.filePath(QStringLiteral("fenwa.dat")));
        QString sections = QStringLiteral("x");
        // The out-parameter is cleared, not appended to, which is why it starts as "x".
        info.GetSections(sections);
        EXPECT_EQ(sections, QString());
        info.SetSection(QStringLiteral("Any"));
        EXPECT_EQ(info.SysName(), QString());
        EXPECT_EQ(info.HostName(), QStringLiteral("localhost"));
        // 501 and "localhost" are the defaults when a profile has no value.
        EXPECT_EQ(info.HostPort(), 501);
        EXPECT_EQ(info.HostUserName(), QString());
        EXPECT_EQ(info.ErrorMessage(), QString());
    }
}

TEST(SysInfoTest, SaveCreatesPrivateFileWithFiveKeys)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/fenwa.dat"));
    TSysInfo info(path);
    info.SetSection(Q("دفتر مرکزی"));
    info.SetSysName(QStringLiteral("Fin"));
    info.SetHostName(QStringLiteral("10.0.0.5"));
    info.SetHostPort(601);
    info.SetHostUserName(QStringLiteral("admin"));
    // Save creates the missing "sub" directory and stores the password as the HostPass key inside
    // the encrypted text.
    ASSERT_TRUE(info.Save(QStringLiteral("p@ss")));

    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &status), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A new profile gets its five keys in a fixed order: SysName, HostName, HostPort,
    // HostUserName, HostPass.
    EXPECT_EQ(Decrypted(file.readAll()),
              QByteArray("\xEF\xBB\xBF") + Q("[دفتر مرکزی]\r\nSysName=Fin\r\nHostName=10.0.0.5\r\nHostPort=601\r\n"
                                             "HostUserName=admin\r\nHostPass=p@ss\r\n\r\n")
                                               .toUtf8());
    // The name list is the one read at creation; a new object lists the profile.
    EXPECT_TRUE(info.SectionList().isEmpty());
    QString sections;
    TSysInfo(path).GetSections(sections);
    // GetSections ends each profile name with CRLF.
    EXPECT_EQ(sections, Q("دفتر مرکزی\r\n"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList(QStringLiteral("fenwa.dat")));
}

TEST(SysInfoTest, SaveChangesProfileInPlace)
{
    TempDir dir;
    const QString path =
        WriteSettings(dir, QByteArray("\xEF\xBB\xBF[Main]\r\nExtra=1\r\nHostName=old\r\nHostPort=abc\r\n\r\n"
                                      "[Other]\r\nHostName=o\r\n\r\n"));
    TSysInfo info(path);
    EXPECT_EQ(info.SectionList(), QStringList({QStringLiteral("Main"), QStringLiteral("Other")}));
    info.SetSection(QStringLiteral("main"));
    EXPECT_EQ(info.HostName(), QStringLiteral("old"));
    // A HostPort that is not a number reads as the default 501, and Save writes that default back.
    EXPECT_EQ(info.HostPort(), 501); // "abc" is not a number
    info.SetHostName(QStringLiteral("new"));
    ASSERT_TRUE(info.Save(QStringLiteral("pw")));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Existing keys, including the unknown Extra, keep their place. The missing keys are appended
    // in setter order, the section keeps its stored spelling "Main", and the Other section is
    // untouched.
    EXPECT_EQ(
        Decrypted(file.readAll()),
        QByteArray("\xEF\xBB\xBF[Main]\r\nExtra=1\r\nHostName=new\r\nHostPort=501\r\nSysName=\r\nHostUserName=\r\n"
                   "HostPass=pw\r\n\r\n[Other]\r\nHostName=o\r\n\r\n"));
}

TEST(SysInfoTest, OlderFilesKeyedWithUtf16AreReadAndWrittenBack)
{
    TempDir dir;
    QFile golden(QStringLiteral(HARKEL_PLATFORM_TEST_DATA "/settings-utf16.bin"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // The golden file was encrypted with the key encoded as UTF-16LE. TSysInfo detects this when
    // reading.
    const QString path = dir.writeFile(QStringLiteral("fenwa.dat"), golden.readAll());
    TSysInfo info(path);
    EXPECT_EQ(info.SectionList(), QStringList({Q("دفتر مرکزی"), QStringLiteral("Test")}));
    info.SetSection(QStringLiteral("test"));
    EXPECT_EQ(info.HostName(), QStringLiteral("localhost"));
    info.SetSection(Q("دفتر مرکزی"));
    EXPECT_EQ(info.HostUserName(), QStringLiteral("admin"));
    ASSERT_TRUE(info.Save(QStringLiteral("s3cret")));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Saving must keep the UTF-16LE key form rather than switch to Ascii.
    EXPECT_TRUE(Decrypted(file.readAll(), PasswordEncoding::Utf16LE).startsWith("\xEF\xBB\xBF[")) << "key changed";
}

TEST(SysInfoTest, CorruptFileIsKeptUntilAProfileIsSaved)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"shorter than the nonce", QByteArray("abc")},
        {"random bytes", QByteArray::fromHex("00112233445566778899aabbccddeeff0011223344556677")},
        {"another key", PasswordCodec(QStringLiteral("other"), PasswordEncoding::Ascii).Encrypt("\xEF\xBB\xBF[A]\r\n")},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const QString path = dir.writeFile(QStringLiteral("fenwa.dat"), c.bytes);
        TSysInfo info(path);
        EXPECT_TRUE(info.SectionList().isEmpty()) << c.name;
        EXPECT_TRUE(info.ErrorMessage().contains(Q("خراب"))) << c.name;
        info.SetSection(QStringLiteral("A"));
        EXPECT_EQ(info.HostPort(), 501) << c.name;
        // A failed read leaves the file as it was. Defaults are served until the user saves.
        EXPECT_EQ(dir.readFile(QStringLiteral("fenwa.dat")), c.bytes) << c.name;

        info.SetHostName(QStringLiteral("h"));
        ASSERT_TRUE(info.Save(QStringLiteral("pw"))) << c.name;
        EXPECT_EQ(info.ErrorMessage(), QString());
        // On the first save after a failed read, the old bytes are kept in exactly one side copy
        // named fenwa.dat.corrupt-*, and the error message is cleared.
        const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("fenwa.dat.corrupt-*")});
        ASSERT_EQ(copies.size(), 1) << c.name;
        EXPECT_EQ(dir.readFile(copies.first()), c.bytes) << c.name;
        TSysInfo reread(path);
        EXPECT_EQ(reread.SectionList(), QStringList(QStringLiteral("A"))) << c.name;
    }
}

TEST(SysInfoTest, FailedSaveLeavesTheOldFile)
{
    TempDir dir;
    const QByteArray old = PasswordCodec(GetSettingsKey(), PasswordEncoding::Ascii)
                               .Encrypt(QByteArray("\xEF\xBB\xBF[Main]\r\nHostName=old\r\n\r\n"));
    const QString path = dir.writeFile(QStringLiteral("fenwa.dat"), old);
    TSysInfo info(path);
    info.SetSection(QStringLiteral("Main"));
    info.SetHostName(QStringLiteral("a much longer host name than before"));

    // A value the text cannot hold.
    EXPECT_FALSE(info.Save(QStringLiteral("line\nbreak")));
    EXPECT_FALSE(info.ErrorMessage().isEmpty());
    EXPECT_EQ(dir.readFile(QStringLiteral("fenwa.dat")), old);

    // A write that fails half-way (the file-size limit): the old file stays.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of killing the
    // test process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 40 bytes is too small for the new, longer text, so the write stops part of the way through.
    small.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = info.Save(QStringLiteral("pw"));
    // The limit and the signal are restored before any check, so assertion output and later tests
    // run without the cap.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved_ok) << QFileInfo(path).size();
    EXPECT_TRUE(info.ErrorMessage().contains(Q("ذخیره نشد")));
    EXPECT_EQ(dir.readFile(QStringLiteral("fenwa.dat")), old);
    // The partly written temporary file is removed. Only the untouched original remains.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList(QStringLiteral("fenwa.dat")));

    // A settings "file" that cannot be opened is never replaced.
    TempDir other;
    // A directory in place of the file makes the constructor report an error, and Save then
    // refuses rather than replace it.
    QDir(other.path()).mkdir(QStringLiteral("fenwa.dat"));
    TSysInfo blocked(other.filePath(QStringLiteral("fenwa.dat")));
    EXPECT_FALSE(blocked.ErrorMessage().isEmpty());
    EXPECT_FALSE(blocked.Save(QStringLiteral("pw")));
    EXPECT_TRUE(QFileInfo(other.filePath(QStringLiteral("fenwa.dat"))).isDir());
}

TEST(SysInfoTest, SettingsFileLocation)
{
    TempDir dir;
    // An existing program directory is used as is. A missing one falls back to the user's
    // configuration directory.
    EXPECT_EQ(detail::ChooseSettingsFileName(dir.path(), QStringLiteral("/user/config")),
              dir.filePath(QStringLiteral("fenwa.dat")));
    EXPECT_EQ(detail::ChooseSettingsFileName(dir.filePath(QStringLiteral("missing")), QStringLiteral("/user/config")),
              QStringLiteral("/user/config/fenwa.dat"));
    EXPECT_TRUE(GetSettingsFileName().endsWith(QStringLiteral("/fenwa.dat")));
}

} // namespace
