/*
 * Starts a virtual X server and the openbox window manager as child processes for the window
 * tests. Start makes a temporary folder, runs Xvfb, reads the display number Xvfb picked from its
 * standard output, exports it as DISPLAY, and then starts a first openbox on that display.
 * StartWindowManager writes openbox's settings into the temporary folder and waits for a marker
 * file that openbox's start-up command creates. Start must run before RestartWindowManager,
 * because the folder it creates holds both the settings and the marker. The destructor's Stop ends
 * openbox before the server.
 */
#include "XSession.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace harkel::test {

namespace {

// openbox's settings: its defaults, and optionally a rule that places every
// dialog at the top-left corner.
QByteArray WindowManagerSettings(bool DialogsTopLeft)
{
    // Left empty when DialogsTopLeft is false, which leaves the applications element empty so
    // openbox places windows its own way.
    QByteArray rules;
    if (DialogsTopLeft)
        rules = "<application class=\"*\" type=\"dialog\">"
                "<position force=\"yes\"><x>0</x><y>0</y></position></application>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<openbox_config xmlns=\"http://openbox.org/3.4/rc\"><applications>" +
           rules + "</applications></openbox_config>\n";
}

// A process that ends with the test program, however that ends.
std::unique_ptr<QProcess> ChildProcess()
{
    auto process = std::make_unique<QProcess>();
    // The modifier runs in the child before it starts the program, so the kernel sends SIGTERM to
    // the child when its parent dies, even on a crash.
    process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    return process;
}

// Asks the process to end, waits up to 5 s, then kills it and waits up to 5 s more. Resetting the
// pointer makes a second call on the same handle, or a call on a null one, return at once.
void End(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    process.reset();
}

} // namespace

// Set by main only while RUN_ALL_TESTS runs, and null before and after.
XSession *XSession::Current = nullptr;

XSession::XSession() = default;

XSession::~XSession()
{
    Stop();
}

bool XSession::Start()
{
    // Holds rc.xml and the ready marker; both go away when FDir is destroyed.
    FDir = std::make_unique<QTemporaryDir>();
    if (!FDir->isValid()) {
        FError = QStringLiteral("no temporary folder");
        return false;
    }
    // The server writes the display it took to its standard output once it
    // accepts connections.
    FServer = ChildProcess();
    // Kept separate so that standard output carries only the display number, while standard error
    // stays available for the failure message below.
    FServer->setProcessChannelMode(QProcess::SeparateChannels);
    // With -displayfd 1, Xvfb takes a free display itself and writes its number to descriptor 1;
    // -nolisten tcp leaves only local connections.
    FServer->start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!FServer->waitForStarted(10000)) {
        FError = QStringLiteral("Xvfb did not start: ") + FServer->errorString();
        return false;
    }
    // Reads until a full line arrives, 30 s pass, or the server exits, waiting at most 100 ms per
    // round.
    const QDeadlineTimer deadline(30000);
    QByteArray out;
    while (!out.contains('\n') && !deadline.hasExpired() && FServer->state() == QProcess::Running) {
        FServer->waitForReadyRead(100);
        out += FServer->readAllStandardOutput();
    }
    bool ok = false;
    // For example, output "99\n" trims to "99", giving 99 and the display ":99". Empty output from
    // a dead server fails toInt.
    const int number = out.trimmed().toInt(&ok);
    if (!ok) {
        FError = QStringLiteral("Xvfb named no display: ") + QString::fromLocal8Bit(FServer->readAllStandardError());
        return false;
    }
    FDisplay = QStringLiteral(":%1").arg(number);
    // Set in this process's environment, so the openbox started next and the QApplication created
    // later both connect to this display.
    qputenv("DISPLAY", FDisplay.toLocal8Bit());
    // No openbox runs yet, so it starts without --replace.
    return StartWindowManager(false, false);
}

bool XSession::RestartWindowManager(bool DialogsTopLeft)
{
    return StartWindowManager(DialogsTopLeft, true);
}

bool XSession::StartWindowManager(bool DialogsTopLeft, bool Replace)
{
    const QString settings = FDir->filePath(QStringLiteral("rc.xml"));
    const QString ready = FDir->filePath(QStringLiteral("ready"));
    // A marker left by the previous openbox would end the wait below at once, so it is removed
    // first.
    QFile::remove(ready);
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(WindowManagerSettings(DialogsTopLeft)) < 0) {
        FError = QStringLiteral("openbox's settings not written");
        return false;
    }
    file.close();
    auto manager = ChildProcess();
    // The --startup command touches the marker once openbox manages the screen. The --replace flag
    // added below makes the new openbox take over from the running one.
    QStringList arguments{QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), settings,
                          QStringLiteral("--startup"), QStringLiteral("touch ") + ready};
    if (Replace)
        arguments.prepend(QStringLiteral("--replace"));
    manager->setStandardOutputFile(QProcess::nullDevice());
    manager->setStandardErrorFile(QProcess::nullDevice());
    manager->start(QStringLiteral("openbox"), arguments);
    if (!manager->waitForStarted(10000)) {
        FError = QStringLiteral("openbox did not start: ") + manager->errorString();
        return false;
    }
    // openbox runs its start-up command once it manages the screen.
    const QDeadlineTimer deadline(30000);
    // Polls every 20 ms for up to 30 s, and stops early if the new openbox exits.
    while (!QFile::exists(ready) && !deadline.hasExpired() && manager->state() == QProcess::Running)
        QThread::msleep(20);
    // On failure FWindowManager still holds the earlier process, and the new one is dropped with
    // the local pointer.
    if (!QFile::exists(ready)) {
        FError = QStringLiteral("openbox did not take the screen");
        return false;
    }
    // The one it replaced has ended by now.
    End(FWindowManager);
    FWindowManager = std::move(manager);
    return true;
}

void XSession::Stop()
{
    // The window manager is a client of the server, so it ends first.
    End(FWindowManager);
    End(FServer);
}

} // namespace harkel::test
