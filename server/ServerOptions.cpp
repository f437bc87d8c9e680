/*
 * Parses ztserver's arguments into ServerOptions. A QCommandLineParser is built from fixed options
 * plus a table of numeric limits, each entry carrying its range, a scale factor and a setter. The
 * arguments are parsed, each value is validated and copied into the options. Any error throws an
 * Error whose text ends with the full help. --help returns the defaults before any value is
 * checked. Some options must come in pairs (--cert with --key, --transport-user with
 * --transport-password), and --fault needs --test.
 */
#include "ServerOptions.h"

#include "variant/Error.h"

#include <QCommandLineParser>

#include <functional>
#include <vector>

namespace harkel::server {

ServerOptions parseServerOptions(const QStringList &arguments, bool *helpShown)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Harkel application server"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on (127.0.0.1)."),
                                    QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port (501); 0 picks a free one."),
                                  QStringLiteral("port"), QStringLiteral("501"));
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("SQLite database file (ztserver.db)."),
                                QStringLiteral("file"), QStringLiteral("ztserver.db"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("TLS certificate (PEM)."),
                                  QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("TLS private key (PEM)."),
                                 QStringLiteral("file"));
    const QCommandLineOption seed(QStringLiteral("seed-demo"), QStringLiteral("Fill the database with demo data."));
    const QCommandLineOption test(QStringLiteral("test"), QStringLiteral("Test mode: allow fault injection."));
    const QCommandLineOption fault(
        QStringLiteral("fault"),
        QStringLiteral("In test mode, a fault for one method (or *): Method=result:<json>, malformed, exception, "
                       "delay:<ms>, expired or none. May be repeated."),
        QStringLiteral("definition"));
    // The default of 43200 seconds is twelve hours, the same as ServerOptions' default
    // passportIdleMs.
    const QCommandLineOption passportIdle(
        QStringLiteral("passport-idle"),
        QStringLiteral("Seconds a login stays valid without use (43200); its locks go with it."),
        QStringLiteral("seconds"), QStringLiteral("43200"));
    const QCommandLineOption transportUser(
        QStringLiteral("transport-user"),
        QStringLiteral("The user name every connection must give (with --transport-password); without it any is "
                       "accepted."),
        QStringLiteral("name"));
    const QCommandLineOption transportPassword(QStringLiteral("transport-password"),
                                               QStringLiteral("The password that goes with --transport-user."),
                                               QStringLiteral("password"));
    // The limits: name, meaning, default, smallest and largest value, and
    // where the value goes (scaled by the factor).
    struct Limit {
        QCommandLineOption option;
        qint64 low;
        qint64 high;
        qint64 factor;
        std::function<void(ServerOptions &, qint64)> store;
    };
    const ServerOptions defaults;
    // The shown default is the stored value divided by the factor: 1048576 bytes gives "1024".
    // That same text fills the help's %1 and serves as the option's default value, so an absent
    // option parses back to the default.
    const auto limit = [](const char *name, const QString &meaning, qint64 value, qint64 low, qint64 high,
                          qint64 factor, std::function<void(ServerOptions &, qint64)> store) {
        const QString text = QString::number(value / factor);
        return Limit{QCommandLineOption(QString::fromLatin1(name), meaning.arg(text), QStringLiteral("n"), text), low,
                     high, factor, std::move(store)};
    };
    // Bounds refer to the default maxConnections, which no option here changes. For
    // reserved-connections, arg("%1", "1024") keeps %1 for the lambda, giving "Connections (of
    // 1024) that only logged-in clients may hold (256)."
    const std::vector<Limit> limits = {
        limit("max-anonymous-per-address",
              QStringLiteral("Connections one client address may hold before they log in (%1); more are refused."),
              defaults.maxAnonymousPerAddress, 1, defaults.maxConnections, 1,
              [](ServerOptions &o, qint64 v) { o.maxAnonymousPerAddress = int(v); }),
        limit("reserved-connections",
              QStringLiteral("Connections (of %2) that only logged-in clients may hold (%1).")
                  .arg(QStringLiteral("%1"), QString::number(defaults.maxConnections)),
              defaults.reservedConnections, 0, defaults.maxConnections - 1, 1,
              [](ServerOptions &o, qint64 v) { o.reservedConnections = int(v); }),
        limit("max-connections-per-user", QStringLiteral("Connections one user may hold logged in (%1)."),
              defaults.maxConnectionsPerUser, 1, defaults.maxConnections, 1,
              [](ServerOptions &o, qint64 v) { o.maxConnectionsPerUser = int(v); }),
        limit("max-connections-per-passport", QStringLiteral("Connections one login may hold (%1)."),
              defaults.maxConnectionsPerPassport, 1, defaults.maxConnections, 1,
              [](ServerOptions &o, qint64 v) { o.maxConnectionsPerPassport = int(v); }),
        limit("max-passports-per-user",
              QStringLiteral("Live logins of one user (%1); a further login ends the oldest."),
              defaults.maxPassportsPerUser, 1, 100000, 1,
              [](ServerOptions &o, qint64 v) { o.maxPassportsPerUser = int(v); }),
        limit("max-document-kb", QStringLiteral("KB of one document's JSON text (%1)."), defaults.maxDocumentBytes, 1,
              16 * 1024, 1024, [](ServerOptions &o, qint64 v) { o.maxDocumentBytes = v; }),
        limit("max-document-fields", QStringLiteral("Fields of one document (%1)."), defaults.maxDocumentFields, 1,
              1000000, 1, [](ServerOptions &o, qint64 v) { o.maxDocumentFields = int(v); }),
        limit("max-rules-kb", QStringLiteral("KB of one consistency or journal rule document (%1)."),
              defaults.maxRulesBytes, 1, 16 * 1024, 1024, [](ServerOptions &o, qint64 v) { o.maxRulesBytes = v; }),
    };
    parser.addOptions(
        {help, listen, port, db, cert, key, seed, test, fault, passportIdle, transportUser, transportPassword});
    for (const Limit &l : limits)
        parser.addOption(l.option);

    auto usage = [&parser](const QString &message) {
        return Error(message + QStringLiteral("\n\n") + parser.helpText());
    };
    // Parse errors, such as an unknown option or a missing value, throw with the parser's text
    // followed by the help.
    if (!parser.parse(arguments))
        throw usage(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        throw usage(QStringLiteral("unexpected argument: ") + parser.positionalArguments().first());

    ServerOptions options;
    // helpShown may be null; the caller then gets defaults without knowing help was asked for.
    if (parser.isSet(help)) {
        if (helpShown)
            *helpShown = true;
        return options;
    }
    options.listen = parser.value(listen);
    bool ok = false;
    // A non-number such as "abc" leaves ok false; 0 is allowed and lets the system pick a port.
    options.port = parser.value(port).toInt(&ok);
    if (!ok || options.port < 0 || options.port > 65535)
        throw usage(QStringLiteral("--port must be 0 to 65535"));
    const qint64 idleSeconds = parser.value(passportIdle).toLongLong(&ok);
    // 366 days allows a leap year: at most 31,622,400 seconds. This is stored in milliseconds, so
    // 43200 becomes 43,200,000.
    if (!ok || idleSeconds < 1 || idleSeconds > 366LL * 24 * 60 * 60)
        throw usage(QStringLiteral("--passport-idle must be 1 second to a year"));
    options.passportIdleMs = idleSeconds * 1000;
    // Every limit is read, including untouched ones, which parse their default text. The first
    // value out of range stops parsing, naming the option's first name.
    for (const Limit &l : limits) {
        const qint64 value = parser.value(l.option).toLongLong(&ok);
        if (!ok || value < l.low || value > l.high)
            throw usage(QStringLiteral("--%1 must be %2 to %3").arg(l.option.names().first()).arg(l.low).arg(l.high));
        l.store(options, value * l.factor);
    }
    options.db = parser.value(db);
    options.certFile = parser.value(cert);
    options.keyFile = parser.value(key);
    // Both or neither: one file alone throws.
    if (options.certFile.isEmpty() != options.keyFile.isEmpty())
        throw usage(QStringLiteral("--cert and --key go together"));
    // Presence is compared, not content, so an empty password is accepted while an empty user name
    // is refused below.
    if (parser.isSet(transportUser) != parser.isSet(transportPassword))
        throw usage(QStringLiteral("--transport-user and --transport-password go together"));
    options.transportUser = parser.value(transportUser);
    options.transportPassword = parser.value(transportPassword);
    if (parser.isSet(transportUser) && options.transportUser.isEmpty())
        throw usage(QStringLiteral("--transport-user must not be empty"));
    options.seedDemo = parser.isSet(seed);
    options.testMode = parser.isSet(test);
    // --fault may repeat; every definition is kept in order, and any at all without --test is
    // refused.
    options.faults = parser.values(fault);
    if (!options.faults.isEmpty() && !options.testMode)
        throw usage(QStringLiteral("--fault needs --test"));
    return options;
}

} // namespace harkel::server
