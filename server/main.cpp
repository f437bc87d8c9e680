// ztserver: the application server for the client, on loopback by default.

#include "ServerOptions.h"
#include "ZtServer.h"
#include "variant/Error.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected socket pair used as a self-pipe: the handler writes to element 1, and the event loop
// reads element 0.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // Only write is called here, which may be used inside a signal handler; a failed write is
    // ignored.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop through a pipe, so the server stops
// from the main thread rather than inside the signal handler.
void installSignalHandlers(QCoreApplication &app)
{
    // If the pair cannot be made, no handler is installed, and SIGINT and SIGTERM keep their
    // default action, ending the process without stop.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // The notifier is turned off after the first byte, so later signals only fill the socket
        // and quit is asked for once.
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ztserver"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HARKEL_SERVER_VERSION));
    // With SIGPIPE ignored, a write to a socket whose peer has closed fails with an error instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        bool help = false;
        const harkel::server::ServerOptions options =
            harkel::server::parseServerOptions(QCoreApplication::arguments(), &help);
        if (help) {
            std::printf("Usage: ztserver [--listen address] [--port n] [--db file] [--cert file --key file]\n"
                        "                [--seed-demo] [--passport-idle seconds]\n"
                        "                [--transport-user name --transport-password password]\n"
                        "                [--max-anonymous-per-address n] [--reserved-connections n]\n"
                        "                [--max-connections-per-user n] [--max-connections-per-passport n]\n"
                        "                [--max-passports-per-user n] [--max-document-kb n]\n"
                        "                [--max-document-fields n] [--max-rules-kb n]\n"
                        "                [--test [--fault Method=kind[:arg]]...]\n");
            return 0;
        }
        // Installed after a help request has returned and before the server starts. A signal that
        // arrives during start is acted on once app.exec runs.
        installSignalHandlers(app);
        harkel::server::ZtServer server(options);
        server.start();
        std::printf("ztserver listening on %s port %u\n", options.listen.toUtf8().constData(),
                    static_cast<unsigned>(server.port()));
        std::fflush(stdout);
        // Returns after quit. stop then runs here on the main thread, and the destructor's later
        // stop has little left to do.
        const int code = app.exec();
        server.stop();
        std::printf("ztserver stopped\n");
        return code;
    } catch (const harkel::Error &e) {
        // A failure in parsing, start or stop prints one line and exits with 1; leaving the try
        // block runs the server's destructor, which calls stop.
        std::fprintf(stderr, "ztserver: %s\n", e.message().toUtf8().constData());
        return 1;
    }
}
