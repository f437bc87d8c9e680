#pragma once

// What every connection of one server shares.

#include "ConnectionSlots.h"
#include "Database.h"
#include "Dispatcher.h"
#include "FailedAttemptLog.h"
#include "FaultTable.h"
#include "FormRules.h"
#include "LoginThrottle.h"
#include "PassportTable.h"
#include "Passports.h"
#include "RequestLimits.h"
#include "ServerOptions.h"
#include "SessionTickets.h"

#include <QSslConfiguration>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace harkel::server {

struct ServerContext {
    explicit ServerContext(ServerOptions serverOptions)
        : options(std::move(serverOptions)), database(options.db), passportTable(database),
          passports(options.passportIdleMs, &passportTable), dispatcher(*this),
          connectionSlots({options.maxConnections, options.reservedConnections, options.maxAnonymousPerAddress,
                           options.maxConnectionsPerUser, options.maxConnectionsPerPassport}),
          loginLog(QStringLiteral("ورود ناموفق با نام کاربری «%1»"),
                   QStringLiteral("ورود ناموفق با نام‌های کاربری دیگر"),
                   options.failedAttemptLogWindowMs),
          transportLog(QStringLiteral("اتصال ناموفق با نام کاربری اتصال «%1»"),
                       QStringLiteral("اتصال ناموفق با نام‌های کاربری اتصال دیگر"),
                       options.failedAttemptLogWindowMs)
    {
        passports.setMaxPerUser(options.maxPassportsPerUser);
        passports.setAdmissionCaps(options.maxAdmissionPassports, options.maxAdmissionPassportsPerAddress);
    }

    ServerOptions options;
    Database database;
    PassportTable passportTable;
    PassportStore passports;
    LoginThrottle loginThrottle;     // keyed on the source, and the source with the name
    LoginThrottle transportThrottle; // refused transport accounts of $connect, keyed on the source
    FaultTable faults;
    FormCache forms;
    Dispatcher dispatcher;
    QSslConfiguration tls;
    // Every connection's TLS context reads the tickets the others issued.
    SessionTicketKeys ticketKeys;
    std::atomic_bool stopping{false};

    // The connection threads. Each one records itself as finished as its
    // last use of the context; finished threads are joined on the next
    // connection and all of them on stop, so none outlives the server.
    std::mutex connectionsMutex;
    std::condition_variable connectionsIdle;
    std::unordered_map<std::thread::id, std::thread> connectionThreads;
    std::vector<std::thread::id> finishedThreads;
    int activeConnections = 0;
    // Who holds the connections: addresses, users and passports.
    ConnectionSlots connectionSlots;
    LargeCallTurns largeCalls;
    // Failed logins and refused transport accounts, as the event log shows them.
    FailedAttemptLog loginLog;
    FailedAttemptLog transportLog;
};

// Sleeps, in slices so that a stopping server is not held up.
void sleepUnlessStopping(const ServerContext &context, qint64 ms);
// Waits for an attempt's turn with the session's connection idle (Session::
// pause); false when the call is to end unanswered.
bool waitForTurn(const ServerContext &context, Session &session, qint64 ms);

// Installs the handlers of the methods this server implements.
void registerAdmissionMethods(Dispatcher &dispatcher);
// Installs the document methods.
void registerDocumentMethods(Dispatcher &dispatcher);
// Installs the code methods: code types, partitions, code lists, codes and
// the coded fields of document types.
void registerCodingMethods(Dispatcher &dispatcher);
// Installs the relation and code-relation methods.
void registerRelationMethods(Dispatcher &dispatcher);
// Installs the user, role, access-level and password methods.
void registerAccessMethods(Dispatcher &dispatcher);
// Installs the registration, script and pack methods.
void registerRegistryMethods(Dispatcher &dispatcher);
// Installs the report methods, dspRep and dspRepFilter, and the server
// module's own event handlers.
void registerReportMethods(Dispatcher &dispatcher);
// Installs the dashboard methods.
void registerDashboardMethods(Dispatcher &dispatcher);
// Installs the base-table methods.
void registerBaseTableMethods(Dispatcher &dispatcher);
// Installs the table-export methods and dspTable4Export.
void registerExportMethods(Dispatcher &dispatcher);
// Installs dspLog.
void registerEventLog(Dispatcher &dispatcher);
// Installs all of the above: the whole server as the ztserver program runs it.
void registerServerMethods(Dispatcher &dispatcher);

} // namespace harkel::server
