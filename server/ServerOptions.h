#pragma once

// The command line of ztserver.

#include <QString>
#include <QStringList>

namespace harkel::server {

struct ServerOptions {
    QString listen = QStringLiteral("127.0.0.1");
    int port = 501; // 0 picks a free port
    QString db = QStringLiteral("ztserver.db");
    QString certFile; // empty: a self-signed certificate kept next to the database
    QString keyFile;
    bool seedDemo = false;
    bool testMode = false;                 // allows fault injection
    QStringList faults;                    // "Method=fault" definitions (test mode only)
    int maxConnections = 1024;             // more at once are refused (each holds a thread)
    int maxAnonymousPerAddress = 64;       // connections not logged in one client address may hold
    int reservedConnections = 256;         // of maxConnections, never taken by connections not logged in
    int maxConnectionsPerUser = 32;        // connections logged in as one user
    int maxConnectionsPerPassport = 16;    // connections logged in with one passport
    int idleTimeoutMs = 10 * 60 * 1000;    // a connection without traffic is closed
    int partialFrameTimeoutMs = 30 * 1000; // an unfinished frame must complete within this
    int handshakeTimeoutMs = 5 * 1000;     // the TLS handshake must end within this
    int replyTimeoutMs = 5 * 1000;         // a client that takes none of its reply this long is dropped
    // The JSON text of one document (a save, a check, a list's filter) and
    // its number of fields; the frames a logged-in client may send follow
    // from these and the attachment limit.
    qint64 maxDocumentBytes = 1024 * 1024;
    int maxDocumentFields = 2000;
    qint64 maxRulesBytes = 256 * 1024;             // a consistency or journal rule document
    int maxPassportsPerUser = 16;                  // live logins of one user; a new one ends the oldest
    int maxAdmissionPassports = 10000;             // passports of admission checks held; a new one ends the oldest
    int maxAdmissionPassportsPerAddress = 64;      // of them, from one client address
    qint64 passportIdleMs = 12LL * 60 * 60 * 1000; // a passport unused this long expires
    int passportSweepMs = 60 * 1000;               // how often expired passports and their locks are released
    bool throttleLogins = true;                    // repeated failed logins wait (off only where pace is no concern)
    qint64 failedAttemptLogWindowMs = 60 * 1000;   // one event-log row per address and name tried in this time
    // The transport account $connect must name; empty: any is accepted.
    QString transportUser;
    QString transportPassword;
};

// Parses the program's arguments (the first is the program name). Throws
// harkel::Error with a usage text on bad arguments; sets helpShown and returns
// defaults for --help.
ServerOptions parseServerOptions(const QStringList &arguments, bool *helpShown = nullptr);

} // namespace harkel::server
