/*
 * Tests the plug-in manager on packages built as shared libraries. It covers loading and
 * unloading, the class functions that read a package's const text and images, and instances the
 * manager parents to its application owner and frees on unload. It also covers before-unload
 * callbacks, failed loads that leave nothing set, reloading a file replaced on disk, and logging
 * when a library stays loaded. Properties on the application owner, zeroed by the fixture, count
 * starts, stops and live instances, and helpers ask dlopen and /proc/self/maps whether a library
 * is still in the process. The last tests cover the const text reader, byte order mark decoding
 * and strict GUID parsing.
 */
#include "OrvelPlugCore.h"
#include "TempDir.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QPointer>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace harkel;

namespace {

QString Package(const char *name)
{
    return QDir(QStringLiteral(HARKEL_TEST_PACKAGES)).filePath(QString::fromLatin1(name) + QStringLiteral(".ZTRep"));
}

QString ReloadPackage(const char *name)
{
    return QDir(QStringLiteral(HARKEL_RELOAD_PACKAGES)).filePath(QString::fromLatin1(name) + QStringLiteral(".ZTRep"));
}

// Whether the file is still loaded, asked without loading it, or any part
// of it is still mapped into the process.
bool Loaded(const QString &path)
{
    // RTLD_NOLOAD returns a handle only if the library is already loaded and never loads it. That
    // handle adds a reference, so it is closed at once and the check does not keep the library
    // alive.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// True if any line of the process's memory map names the path, even after dlopen no longer knows
// it.
bool Mapped(const QString &path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}

// The messages logged on a category while it lives.
class LogCapture {
public:
    // The object is stored as current before the handler is installed, because Handle reads
    // s_current. Only one capture can be active at a time.
    explicit LogCapture(const char *category) : m_category(category)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::Handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList Messages() const { return m_messages; }

private:
    // Messages on the watched category are kept, and all others go to the handler that was in
    // place before, so unrelated output still appears.
    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_current && context.category && qstrcmp(context.category, s_current->m_category) == 0)
            s_current->m_messages << message;
        else if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, message);
    }
    // Static, because a Qt message handler is a plain function with no context argument.
    static inline LogCapture *s_current = nullptr;
    const char *m_category;
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};

// Reads one of the counters SetUp zeroes on the manager's application owner.
int Counter(const char *name)
{
    return PluginManager->ApplicationOwner()->property(name).toInt();
}

// Every test starts and ends with an empty manager and zeroed counters.
class PlugCoreTest : public ::testing::Test {
protected:
    // Unloads anything left over and zeroes the counters, so each test counts from 0.
    void SetUp() override
    {
        ASSERT_NE(PluginManager, nullptr);
        PluginManager->UnLoad();
        for (const char *c : {"starts", "stops", "instances"})
            PluginManager->ApplicationOwner()->setProperty(c, 0);
    }
    void TearDown() override { PluginManager->UnLoad(); }

    static void ExpectEmpty()
    {
        EXPECT_EQ(PluginManager->PlugInClass(), nullptr);
        EXPECT_TRUE(PluginManager->FileName().isEmpty());
    }
};

TEST_F(PlugCoreTest, LoadingTheSameFileTwiceStartsItOnce)
{
    // The error is preset so the test can show that a success clears it.
    QString error = QStringLiteral("stale");
    ASSERT_TRUE(PluginManager->LoadAPlugIn(Package("good"), error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(PluginManager->FileName(), Package("good"));
    ASSERT_NE(PluginManager->PlugInClass(), nullptr);
    // Loading the same path again succeeds without starting the package a second time, so starts
    // stays 1.
    EXPECT_TRUE(PluginManager->LoadAPlugIn(Package("good"), error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(Counter("starts"), 1);
}

TEST_F(PlugCoreTest, ClassFunctionsReadThePackage)
{
    ASSERT_TRUE(PluginManager->LoadAPlugIn(Package("good")));
    TCustomPlugInClass cls = PluginManager->PlugInClass();
    EXPECT_EQ(cls->Caption(), QString::fromUtf8("تراز آزمایشی"));
    EXPECT_EQ(cls->GUID(), QUuid(QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}")));
    EXPECT_EQ(cls->PlugGUID(), QUuid(QStringLiteral("{A1B2C3D4-0000-1111-2222-333344445555}")));
    EXPECT_EQ(cls->GUIPath(), QStringLiteral("Reports/Tests"));
    EXPECT_EQ(cls->ImageSize(), TButtonSize::bsSmall); // "SMALL"
    EXPECT_EQ(cls->Kind(), QStringLiteral("Acc"));
    EXPECT_EQ(cls->Order(), 2.5);
    EXPECT_EQ(cls->PlugInName(), QStringLiteral("RepGood"));
    EXPECT_EQ(cls->PublishDate(), QStringLiteral("1403/01/05"));
    EXPECT_EQ(cls->Version(), QStringLiteral("1.2.0"));
    EXPECT_EQ(cls->PlugInFileName(), Package("good")); // the whole path
    EXPECT_NE(cls->Handle(), 0u);

    QImage small, smallDisabled, large, largeDisabled;
    cls->GetImage(small);
    cls->GetDisabledImage(smallDisabled);
    cls->GetLargeImage(large);
    cls->GetDisabledLargeImage(largeDisabled);
    // Unloading before the pixels are read shows that the images do not depend on the package's
    // memory.
    PluginManager->UnLoad(); // the images are the host's own copies
    EXPECT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(QColor(small.pixel(3, 3)), QColor(Qt::red));
    EXPECT_EQ(QColor(small.pixel(0, 15)), QColor(Qt::green)); // the bottom-left corner
    EXPECT_EQ(smallDisabled.size(), QSize(16, 16));           // missing: white
    EXPECT_EQ(QColor(smallDisabled.pixel(15, 15)), QColor(Qt::white));
    EXPECT_EQ(QColor(large.pixel(31, 0)), QColor(Qt::blue));
    // Small images are 16 by 16 and large ones 32 by 32.
    EXPECT_EQ(largeDisabled.size(), QSize(32, 32));
    EXPECT_EQ(QColor(largeDisabled.pixel(0, 0)), QColor(128, 128, 128));

    ASSERT_TRUE(PluginManager->LoadAPlugIn(Package("second")));
    cls = PluginManager->PlugInClass();
    EXPECT_EQ(cls->Caption(), QStringLiteral("Second")); // UTF-8 with a mark, LF lines
    EXPECT_EQ(cls->Order(), 0);                          // not a number
    EXPECT_EQ(cls->ImageSize(), TButtonSize::bsLarge);   // missing
    EXPECT_TRUE(cls->PlugGUID().isNull());               // missing
    QImage blank;
    cls->GetLargeImage(blank);
    EXPECT_EQ(blank.size(), QSize(32, 32));
    EXPECT_EQ(QColor(blank.pixel(16, 16)), QColor(Qt::white));
}

TEST_F(PlugCoreTest, BadGuidsAreEmptyAndMissingConstThrows)
{
    ASSERT_TRUE(PluginManager->LoadAPlugIn(Package("badguid")));
    EXPECT_TRUE(PluginManager->PlugInClass()->GUID().isNull());     // a blank before the brace
    EXPECT_TRUE(PluginManager->PlugInClass()->PlugGUID().isNull()); // one digit short
    ASSERT_TRUE(PluginManager->LoadAPlugIn(Package("noconst")));
    // Without const text the text functions throw Error.
    EXPECT_THROW(PluginManager->PlugInClass()->Caption(), Error);
    EXPECT_THROW(PluginManager->PlugInClass()->GUID(), Error);
    QImage image;
    PluginManager->PlugInClass()->GetImage(image); // images need no text
    EXPECT_EQ(image.size(), QSize(16, 16));
}

TEST_F(PlugCoreTest, LoadingAnotherPackageUnloadsTheFirstAndFreesItsInstances)
{
    ASSERT_TRUE(PluginManager->LoadAPlugIn(Package("good")));
    // The QPointer becomes null when the instance is deleted, which lets the test watch the unload
    // free it.
    QPointer<TCustomPlugIn> instance = PluginManager->PlugInClass()->Create();
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->parent(), PluginManager->ApplicationOwner());
    EXPECT_EQ(Counter("instances"), 1);

    TVariantDictionary params;
    PluginManager->PlugInClass()->Exec(instance, params);
    EXPECT_EQ(params.Items(QStringLiteral("RanBy")), Variant("good"));
    // The Fail parameter makes the package's Exec throw, and the test checks that the message
    // crosses back to the host.
    params.Add(QStringLiteral("Fail"), true);
    try {
        PluginManager->PlugInClass()->Exec(instance, params);
        ADD_FAILURE() << "Exec did not fail";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Exec failed on request")); // the message survives
    }

    // A second package that fails still unloads the first.
    EXPECT_FALSE(PluginManager->LoadAPlugIn(Package("throws")));
    EXPECT_TRUE(instance.isNull());
    EXPECT_EQ(Counter("instances"), 0);
    // Both packages ran their shutdown, one stop each.
    EXPECT_EQ(Counter("stops"), 2); // good, then the failed one
    ExpectEmpty();
}

TEST_F(PlugCoreTest, FailedLoadsLeaveNothingSet)
{
    const struct {
        const char *package;
        const char *error; // empty: any non-empty text
    } cases[] = {
        {"throws", "start-up failed"},
        {"neverregisters", "BPL is loaded but PlugClass Not Assigned"},
        {"otherabi", ""},
        {"missing", ""},
    };
    for (const auto &c : cases) {
        // Each case starts with good loaded, so the failed load must also have unloaded it.
        ASSERT_TRUE(PluginManager->LoadAPlugIn(Package("good")));
        QString error;
        EXPECT_FALSE(PluginManager->LoadAPlugIn(Package(c.package), error)) << c.package;
        if (*c.error)
            EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.package;
        else
            EXPECT_FALSE(error.isEmpty()) << c.package;
        ExpectEmpty();
    }
    QString error;
    EXPECT_FALSE(PluginManager->LoadAPlugIn(Package("missing"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.ZTRep"))) << error.toStdString(); // the loader's own text
    EXPECT_FALSE(PluginManager->LoadAPlugIn(QString(), error));                          // no name, no success
    EXPECT_FALSE(error.isEmpty());
    ExpectEmpty();
}

TEST_F(PlugCoreTest, DroppingTheClassUnloads)
{
    ASSERT_TRUE(PluginManager->LoadAPlugIn(Package("good")));
    QPointer<TCustomPlugIn> instance = PluginManager->PlugInClass()->Create();
    // Dropping the class performs a full unload: the instance is freed and the package's stop
    // runs.
    PluginManager->SetPlugInClass(nullptr);
    EXPECT_TRUE(instance.isNull());
    EXPECT_EQ(Counter("stops"), 1);
    ExpectEmpty();
    PluginManager->UnLoad(); // twice is safe
    PluginManager->UnLoad();

    // A package whose shutdown code drops its class does not re-enter.
    ASSERT_TRUE(PluginManager->LoadAPlugIn(Package("finidrops")));
    PluginManager->UnLoad();
    // One stop per package, so the shutdown ran only once.
    EXPECT_EQ(Counter("stops"), 2);
    ExpectEmpty();
}

TEST_F(PlugCoreTest, LoadCyclesAreClean)
{
    // Under AddressSanitizer: repeated loads, instances and unloads.
    for (int i = 0; i < 20; ++i) {
        // Even passes load second and odd passes load good. The path alternates, so each load
        // unloads the previous package.
        ASSERT_TRUE(PluginManager->LoadAPlugIn(Package(i % 2 ? "good" : "second")));
        TCustomPlugIn *instance = PluginManager->PlugInClass()->Create();
        // The host deletes instances at i = 0, 3, ..., 18, seven in all, and the manager frees the
        // rest on the next load or the final UnLoad.
        if (i % 3 == 0)
            delete instance; // the host may free an instance itself
    }
    PluginManager->UnLoad();
    EXPECT_EQ(Counter("instances"), 0);
    // Twenty starts, because no load repeats the path already loaded.
    EXPECT_EQ(Counter("starts"), 20);
    // The plug-ins' helpers and timers went with their packages.
    EXPECT_TRUE(PluginManager->ApplicationOwner()->children().isEmpty());
}

TEST_F(PlugCoreTest, BeforeUnloadCallbacksRunWhileThePackageIsThere)
{
    ASSERT_TRUE(PluginManager->LoadAPlugIn(Package("good")));
    QPointer<TCustomPlugIn> instance = PluginManager->PlugInClass()->Create();
    QObject context;
    QStringList seen;
    // The callback is bound to a context object and runs inside UnLoad while the class and
    // instance still exist, so PlugInName can be read.
    PluginManager->AddBeforeUnload(
        &context, [&] { seen << (instance ? PluginManager->PlugInClass()->PlugInName() : QStringLiteral("gone")); });
    {
        QObject shortLived;
        // This context is destroyed before the unload, so its callback must not run.
        PluginManager->AddBeforeUnload(&shortLived, [&] { seen << QStringLiteral("dead context"); });
    }
    PluginManager->UnLoad();
    EXPECT_EQ(seen, QStringList{QStringLiteral("RepGood")});
    EXPECT_TRUE(instance.isNull());
}

TEST_F(PlugCoreTest, APackageReplacedOnDiskIsLoadedAnewInTheSameRun)
{
    // Its own type in QVariant and its class's pointer type are entered in
    // Qt's type registry; after each unload the old package is gone, from the
    // process and from the registry, and the new one on disk runs.
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("versioned.ZTRep"));
    for (const char *version : {"1", "2", "1"}) {
        SCOPED_TRACE(version);
        // QFile::copy does not overwrite an existing file, so the old copy is removed first.
        QFile::remove(path); // as an update puts a new file in place
        ASSERT_TRUE(QFile::copy(ReloadPackage(version[0] == '1' ? "versioned1" : "versioned2"), path));
        QString error;
        ASSERT_TRUE(PluginManager->LoadAPlugIn(path, error)) << error.toStdString();
        EXPECT_EQ(PluginManager->PlugInClass()->Version(), QString::fromLatin1(version));
        TCustomPlugIn *instance = PluginManager->PlugInClass()->Create();
        TVariantDictionary params;
        PluginManager->PlugInClass()->Exec(instance, params);
        EXPECT_EQ(params.Items(QStringLiteral("Stamp")).toString(),
                  QStringLiteral("TFixtureStamp ") + QLatin1String(version));
        EXPECT_TRUE(QMetaType::fromName("TFixtureStamp").isValid());

        PluginManager->UnLoad();
        // After the unload neither dlopen nor the memory map sees the path, so the next copy loads
        // as a new library instead of reusing the old image.
        EXPECT_FALSE(Loaded(path));
        EXPECT_FALSE(Mapped(path));
        EXPECT_FALSE(QMetaType::fromName("TFixtureStamp").isValid());
        EXPECT_FALSE(QMetaType::fromName("TFixturePlugIn*").isValid());
    }
    EXPECT_EQ(Counter("starts"), 3);
    EXPECT_EQ(Counter("stops"), 3);
}

TEST_F(PlugCoreTest, APackageThatStaysLoadedIsLogged)
{
    // Linked so that the dynamic linker never unloads it.
    LogCapture log("harkel.plugcore");
    // This package stays loaded. Unload still runs its stop and clears the manager, and logs one
    // message naming the path.
    ASSERT_TRUE(PluginManager->LoadAPlugIn(ReloadPackage("nodelete")));
    PluginManager->UnLoad();
    ExpectEmpty();
    EXPECT_EQ(Counter("stops"), 1);
    EXPECT_TRUE(Loaded(ReloadPackage("nodelete")));
    ASSERT_EQ(log.Messages().size(), 1);
    EXPECT_TRUE(log.Messages()[0].contains(ReloadPackage("nodelete"))) << log.Messages()[0].toStdString();

    // A package that goes logs nothing.
    ASSERT_TRUE(PluginManager->LoadAPlugIn(Package("good")));
    PluginManager->UnLoad();
    EXPECT_EQ(log.Messages().size(), 1);
}

TEST(PlugCoreLifetimeTest, ShutdownClearsTheManager)
{
    // Shutdown sets the global to null, and Startup creates a new empty manager so later tests
    // still have one.
    OrvelPlugCoreShutdown();
    EXPECT_EQ(PluginManager, nullptr);
    OrvelPlugCoreStartup();
    ASSERT_NE(PluginManager, nullptr);
    EXPECT_TRUE(PluginManager->FileName().isEmpty());
}

TEST(ConstTextTest, ReadsKeysAndValues)
{
    // The text mixes CRLF, CR and LF line endings.
    const QString text = QStringLiteral("Caption=One\r\nkind=Acc\rGUIPath=a=b\n Name=Spaced\nName=First\nName=Second\n"
                                        "Version=  1.0 \r\nEmpty=\n");
    const struct {
        const char *key;
        const char *value;
    } cases[] = {
        {"Caption", "One"}, {"Kind", "Acc"},       {"KIND", "Acc"}, {"GUIPath", "a=b"},
        {"Name", "First"},  {"Version", "  1.0 "}, {"Empty", ""},   {"Missing", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConstTextValue(text, QString::fromLatin1(c.key)), QString::fromLatin1(c.value)) << c.key;
    EXPECT_EQ(ConstTextValue(QString(), QStringLiteral("Name")), QString());
}

TEST(ConstTextTest, DecodesByByteOrderMark)
{
    const QString expected = QString::fromUtf8("Caption=گزارش");
    const QByteArray utf8 = expected.toUtf8();
    QByteArray utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2);
    // Builds the UTF-16 bytes by hand from each code unit, low byte first for LE, after the
    // matching byte order mark.
    for (const QChar c : expected) {
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    // Without a byte order mark the bytes are read as UTF-8, and a UTF-8 mark is dropped.
    EXPECT_EQ(DecodeConstText(utf8), expected);
    EXPECT_EQ(DecodeConstText(QByteArray("\xEF\xBB\xBF") + utf8), expected);
    EXPECT_EQ(DecodeConstText(utf16le), expected);
    EXPECT_EQ(DecodeConstText(utf16be), expected);
}

TEST(ConstTextTest, StrictGuids)
{
    const QString good = QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
    EXPECT_EQ(ParseStrictGuid(good), QUuid(good));
    EXPECT_EQ(ParseStrictGuid(GUID_EMPTY_STR), QUuid());
    // Only the exact braced form is accepted. Missing braces, a blank before or after, '+' in
    // place of a hyphen, a non-hex digit, parentheses and empty text all give a null QUuid.
    for (const char *bad : {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", " {3F2504E0-4F89-11D3-9A0C-0305E82C3301}",
                            "{3F2504E0-4F89-11D3-9A0C-0305E82C3301} ", "{3F2504E0+4F89-11D3-9A0C-0305E82C3301}",
                            "{3F2504E0-4F89-11D3-9A0C-0305E82C330G}", "(3F2504E0-4F89-11D3-9A0C-0305E82C3301)", ""})
        EXPECT_TRUE(ParseStrictGuid(QString::fromLatin1(bad)).isNull()) << bad;
}

} // namespace
