/*
 * Tests ParseControlFile, which turns the text of an update control file into one UpdateEntry per
 * section, in file order, or throws UpdateError with a Persian message. The first test feeds a
 * well-formed file and checks how each value comes out normalised. The second runs a table of bad
 * files and compares only the start of each refusal, so the tail of a message may change freely.
 */
#include "webupdate/ControlFile.h"

#include <gtest/gtest.h>

using namespace harkel;

namespace {

QString Utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// The message of the refusal, or "accepted".
QString ParseError(const QByteArray &text)
{
    // Only UpdateError is caught; any other exception escapes and fails the test.
    try {
        ParseControlFile(text);
    } catch (const UpdateError &e) {
        return e.message();
    }
    return QStringLiteral("accepted");
}

} // namespace

TEST(ControlFile, ReadsEntriesInFileOrder)
{
    // Mixes CRLF and LF line ends, comment lines opened by ';' and '#', a blank line, spaces
    // around '=' and a lower-case key name, all of which must parse.
    const QByteArray text = "\xEF\xBB\xBF; update control file\r\n"
                            "[main]\r\n"
                            "Local = harkel\r\n"
                            "version=2.0.1\r\n"
                            "URL=bin\\harkel\r\n"
                            "Description=برنامه اصلی\r\n"
                            "Size=1024\r\n"
                            "SHA256=" +
                            QByteArray(64, 'a') +
                            "\r\n"
                            "\r\n"
                            "# versioned package\n"
                            "[quessa]\n"
                            "Local=Reps\\libquessa\n"
                            "Version=VersionOnName:12\n"
                            "URL=libquessa12.bpl\n"
                            "Target=./Reps//libquessa12.bpl\n";
    const QList<UpdateEntry> entries = ParseControlFile(text);
    ASSERT_EQ(entries.size(), 2);
    const UpdateEntry &main = entries.at(0);
    EXPECT_EQ(main.section, QStringLiteral("main"));
    EXPECT_EQ(main.local, QStringLiteral("harkel"));
    // With no Target key the target is the local name.
    EXPECT_EQ(main.target, QStringLiteral("harkel"));
    EXPECT_EQ(main.version, QStringLiteral("2.0.1"));
    // Backslashes in paths become slashes.
    EXPECT_EQ(main.url, QStringLiteral("bin/harkel"));
    EXPECT_EQ(main.description, Utf8("برنامه اصلی"));
    EXPECT_EQ(main.size, 1024);
    // 64 hex digits 'a' decode to 32 bytes of 0xAA.
    EXPECT_EQ(main.sha256, QByteArray(32, '\xAA'));
    const UpdateEntry &quessa = entries.at(1);
    EXPECT_EQ(quessa.local, QStringLiteral("Reps/libquessa"));
    // "./Reps//libquessa12.bpl" loses its "./" and its doubled slash.
    EXPECT_EQ(quessa.target, QStringLiteral("Reps/libquessa12.bpl"));
    // No Size gives -1 and no SHA256 gives an empty hash.
    EXPECT_EQ(quessa.size, -1);
    EXPECT_TRUE(quessa.sha256.isEmpty());
}

TEST(ControlFile, RefusesWhatWouldLeaveTheProgramFolderOrIsMalformed)
{
    const QByteArray head = "[a]\nVersion=1\n";
    struct Case {
        const char *name;
        QByteArray text;
        const char *message; // start of the Persian refusal
    } cases[] = {
        {"parent folder", head + "Local=../x\nURL=x", "مسیر \"\u2066../x\u2069\" خارج از پوشه برنامه است"},
        {"parent inside", head + "Local=Reps/../../x\nURL=x", "مسیر \"\u2066Reps/../../x\u2069\""},
        {"backslash parent", head + "Local=x\nTarget=..\\x\nURL=x", "مسیر \"\u2066..\\x\u2069\""},
        {"absolute", head + "Local=/etc/passwd\nURL=x", "مسیر \"\u2066/etc/passwd\u2069\""},
        {"drive", head + "Local=C:\\apps\\x.dll\nURL=x", "مسیر \"\u2066C:\\apps\\x.dll\u2069\""},
        {"wildcard prefix", "[a]\nVersion=VersionOnName:3\nLocal=Reps/*\nTarget=Reps/p3.bpl\nURL=x",
         "مسیر \"\u2066Reps/*\u2069\""},
        {"only dots", head + "Local=./.\nURL=x", "مسیر \"\u2066./.\u2069\""},
        {"absolute URL", head + "Local=x\nURL=http://example.com/x", "مسیر \"\u2066http://example.com/x\u2069\""},
        {"rooted URL", head + "Local=x\nURL=/srv/x", "مسیر \"\u2066/srv/x\u2069\""},
        {"missing URL", head + "Local=x", "در بخش [a] فایل کنترل به روز رسانی مقدار URL نیامده است."},
        {"versioned without target", "[a]\nVersion=VersionOnName:3\nLocal=p\nURL=x", "در بخش [a]"},
        {"bad size", head + "Local=x\nURL=x\nSize=-4", "فایل کنترل به روز رسانی در سطر 5 نادرست است: Size=-4"},
        {"bad hash", head + "Local=x\nURL=x\nSHA256=abc", "فایل کنترل به روز رسانی در سطر 5"},
        {"unknown key", head + "Local=x\nURL=x\nExec=rm", "فایل کنترل به روز رسانی در سطر 5"},
        {"repeated key", head + "Local=x\nLocal=y\nURL=x", "فایل کنترل به روز رسانی در سطر 4"},
        {"key outside a section", "Local=x\n", "فایل کنترل به روز رسانی در سطر 1"},
        {"repeated section", head + "Local=x\nURL=x\n[A]\n", "فایل کنترل به روز رسانی در سطر 5"},
        {"same target twice", head + "Local=x\nURL=x\n[b]\nVersion=1\nLocal=X\nURL=y",
         "فایل \"\u2066X\u2069\" در فایل کنترل"},
        {"not UTF-8", head + "Local=\xD8\n", "فایل کنترل به روز رسانی متن UTF-8 معتبر نیست."},
    };
    // [A] after [a] and Local=X after Local=x are refused as repeats, so sections and targets
    // compare without case; a failing case parses again only to print its message.
    for (const Case &c : cases)
        EXPECT_TRUE(ParseError(c.text).startsWith(Utf8(c.message)))
            << c.name << ": " << ParseError(c.text).toStdString();
}
