// scripts/demo against stand-ins for the build, ztserver, the profile writer
// and the program: whatever signal ends the script, neither the server nor
// the program is left running.

#include "TempDir.h"

#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using harkel::test::TempDir;

namespace {

constexpr int kServerPort = 4321;

// A stand-in that records its pid, prints what it is told and waits to be
// stopped (a loop of short sleeps, so that a signal's trap runs at once).
QByteArray Stub(const QByteArray &name, const QByteArray &body, bool stays)
{
    QByteArray text = "#!/usr/bin/env bash\n"
                      "echo $$ > \"$STUB_DIR/" +
                      name + ".pid\"\n" + body + "\n";
    if (stays)
        text += "trap 'exit 0' TERM\nwhile :; do sleep 0.02; done\n";
    return text;
}

class DemoScript : public ::testing::Test {
protected:
    DemoScript()
    {
        Write(QStringLiteral("build/CMakeCache.txt"), "");
        Write(QStringLiteral("path/cmake"), "#!/bin/sh\necho \"$@\" > \"$STUB_DIR/cmake.args\"\nexit 0\n");
        Write(QStringLiteral("build/bin/ztserver"), Stub("ztserver",
                                                         "echo \"$@\" > \"$STUB_DIR/ztserver.args\"\n"
                                                         "echo \"ztserver listening on 127.0.0.1 port " +
                                                             QByteArray::number(kServerPort) + "\"",
                                                         true));
        Write(QStringLiteral("build/bin/harkel-demo-profile"),
              Stub("profile", "echo \"$@\" > \"$STUB_DIR/profile.args\"\necho \"$STUB_DIR/fenwa.dat\"", false));
    }

    void Write(const QString &name, const QByteArray &text)
    {
        const QString path = dir.writeFile(name, text);
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }
    // The program stand-in: it ends at once, or stays until stopped.
    void SetProgram(bool stays) { Write(QStringLiteral("build/bin/harkel"), Stub("harkel", "", stays)); }
    QString ServerLog() const { return dir.filePath(QStringLiteral("data/harkel-demo/ztserver.log")); }

    // The stand-ins never open a window; the script wants a display all the
    // same unless a Qt platform is named, so one is named unless told not.
    void Start(QProcess &demo, const QString &parallelLevel = {}, bool display = true)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (display)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("CMAKE_BUILD_PARALLEL_LEVEL"));
        if (!parallelLevel.isEmpty())
            env.insert(QStringLiteral("CMAKE_BUILD_PARALLEL_LEVEL"), parallelLevel);
        env.insert(QStringLiteral("PATH"),
                   dir.filePath(QStringLiteral("path")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("HARKEL_BUILD_DIR"), dir.filePath(QStringLiteral("build")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("STUB_DIR"), dir.path());
        demo.setProcessEnvironment(env);
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start(QStringLiteral("bash"), {QStringLiteral(HARKEL_SOURCE_DIR "/scripts/demo")});
        ASSERT_TRUE(demo.waitForStarted());
    }
    qint64 Pid(const char *stub) const
    {
        return dir.readFile(QString::fromLatin1(stub) + QStringLiteral(".pid")).trimmed().toLongLong();
    }
    static bool Alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }
    // Waits up to ten seconds for the process to be gone.
    static bool Gone(qint64 pid)
    {
        for (int i = 0; i < 500 && Alive(pid); ++i)
            QThread::msleep(20);
        return !Alive(pid);
    }

    TempDir dir;
};

TEST_F(DemoScript, ASignalStopsTheProgramAndTheServer)
{
    struct Case {
        int signal;
        int status;
    };
    for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
        SetProgram(true);
        QFile::remove(dir.filePath(QStringLiteral("harkel.pid")));
        QProcess demo;
        Start(demo);
        // Once the program runs, the signal goes to the script alone.
        for (int i = 0; i < 500 && Pid("harkel") == 0; ++i)
            QThread::msleep(20);
        const qint64 program = Pid("harkel");
        const qint64 server = Pid("ztserver");
        ASSERT_TRUE(Alive(program)) << c.signal << demo.readAll().toStdString();
        ASSERT_TRUE(Alive(server)) << c.signal;
        ::kill(pid_t(demo.processId()), c.signal);
        ASSERT_TRUE(demo.waitForFinished(20000)) << c.signal;
        EXPECT_EQ(demo.exitCode(), c.status) << c.signal;
        EXPECT_TRUE(Gone(program)) << c.signal;
        EXPECT_TRUE(Gone(server)) << c.signal;
        // Nothing is left behind for the next case.
        if (Alive(program))
            ::kill(pid_t(program), SIGKILL);
        if (Alive(server))
            ::kill(pid_t(server), SIGKILL);
    }
}

// The server gets a transport account and the demo profile the same pair.
TEST_F(DemoScript, ServerAndProfileShareATransportAccount)
{
    SetProgram(false);
    QProcess demo;
    Start(demo);
    ASSERT_TRUE(demo.waitForFinished(20000));
    const QString output = QString::fromUtf8(demo.readAll());
    ASSERT_EQ(demo.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(Gone(Pid("ztserver")));

    const auto valueAfter = [](const QStringList &args, const QString &option) {
        const qsizetype i = args.indexOf(option);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
    };
    const QStringList server =
        QString::fromUtf8(dir.readFile(QStringLiteral("ztserver.args"))).simplified().split(QLatin1Char(' '));
    const QStringList profile =
        QString::fromUtf8(dir.readFile(QStringLiteral("profile.args"))).simplified().split(QLatin1Char(' '));
    const QString user = valueAfter(server, QStringLiteral("--transport-user"));
    const QString password = valueAfter(server, QStringLiteral("--transport-password"));
    EXPECT_FALSE(user.isEmpty());
    EXPECT_GE(password.size(), 16) << password.toStdString();
    EXPECT_EQ(valueAfter(profile, QStringLiteral("--user")), user);
    EXPECT_EQ(valueAfter(profile, QStringLiteral("--password")), password);
    EXPECT_EQ(valueAfter(profile, QStringLiteral("--port")), QString::number(kServerPort));
    EXPECT_TRUE(output.contains(password)) << "the pair is shown for the connection panel";
}

// The build runs as many jobs as CMAKE_BUILD_PARALLEL_LEVEL says, else one
// per processor.
TEST_F(DemoScript, TheBuildHonoursTheParallelLevel)
{
    SetProgram(false);
    QProcess nproc;
    nproc.start(QStringLiteral("nproc"), {});
    ASSERT_TRUE(nproc.waitForFinished());
    const QString processors = QString::fromUtf8(nproc.readAll()).trimmed();
    for (const QString &level : {QStringLiteral("3"), QString()}) {
        QProcess demo;
        Start(demo, level);
        ASSERT_TRUE(demo.waitForFinished(20000));
        ASSERT_EQ(demo.exitCode(), 0) << demo.readAll().toStdString();
        const QStringList args =
            QString::fromUtf8(dir.readFile(QStringLiteral("cmake.args"))).simplified().split(QLatin1Char(' '));
        const qsizetype i = args.indexOf(QStringLiteral("--parallel"));
        ASSERT_TRUE(i >= 0 && i + 1 < args.size()) << args.join(u' ').toStdString();
        EXPECT_EQ(args.at(i + 1), level.isEmpty() ? processors : level);
    }
}

// Without a display the script says so and builds, starts and writes
// nothing: no server left behind, no profile pointing at nothing.
TEST_F(DemoScript, WithoutADisplayItSaysSoBeforeStartingAnything)
{
    SetProgram(false);
    QProcess demo;
    Start(demo, {}, false);
    ASSERT_TRUE(demo.waitForFinished(20000));
    const QString output = QString::fromUtf8(demo.readAll());
    EXPECT_EQ(demo.exitCode(), 1) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("needs a display"))) << output.toStdString();
    for (const char *trace : {"cmake.args", "ztserver.pid", "profile.pid", "harkel.pid"})
        EXPECT_FALSE(QFile::exists(dir.filePath(QString::fromLatin1(trace)))) << trace;
}

// The real profile writer, run from a folder of its own so that it writes
// the settings file there: beside a profile of the user's own server it
// says which profile the demo is, and keeps the other.
TEST(DemoProfile, BesideAnotherProfileItSaysWhichToChoose)
{
    TempDir dir;
    const QString program = dir.filePath(QStringLiteral("harkel-demo-profile"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DEMO_PROFILE_PATH), program));
    const auto run = [&](const QString &name, const QString &port) {
        QProcess writer;
        writer.start(program, {QStringLiteral("--name"), name, QStringLiteral("--port"), port});
        EXPECT_TRUE(writer.waitForFinished(20000));
        EXPECT_EQ(writer.exitCode(), 0);
        return std::pair{QString::fromUtf8(writer.readAllStandardOutput()).trimmed(),
                         QString::fromUtf8(writer.readAllStandardError())};
    };
    const auto [alone, aloneNote] = run(QStringLiteral("Demo"), QStringLiteral("5010"));
    EXPECT_EQ(alone, dir.filePath(QStringLiteral("fenwa.dat")));
    EXPECT_TRUE(aloneNote.isEmpty()) << aloneNote.toStdString();

    run(QStringLiteral("-"), QStringLiteral("5501"));
    const auto [settings, note] = run(QStringLiteral("Demo"), QStringLiteral("5011"));
    EXPECT_EQ(settings, dir.filePath(QStringLiteral("fenwa.dat"))) << "the script reads the file's name alone";
    EXPECT_TRUE(note.contains(QStringLiteral("other profiles too (-)"))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("choose \"Demo\""))) << note.toStdString();
}

} // namespace
