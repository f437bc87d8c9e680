#pragma once

// What every connection of one server shares.

#include "Database.h"
#include "Dispatcher.h"
#include "FaultTable.h"
#include "Passports.h"
#include "ServerOptions.h"

#include <QSslConfiguration>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace harkel::server {

struct ServerContext {
    explicit ServerContext(ServerOptions serverOptions)
        : options(std::move(serverOptions)), database(options.db), dispatcher(*this)
    {
    }

    ServerOptions options;
    Database database;
    PassportStore passports;
    FaultTable faults;
    Dispatcher dispatcher;
    QSslConfiguration tls;
    std::atomic_bool stopping{false};

    // The connection threads, counted so that stopping can wait for them.
    std::mutex connectionsMutex;
    std::condition_variable connectionsIdle;
    int activeConnections = 0;
};

// Installs the handlers of the methods this server implements.
void registerAdmissionMethods(Dispatcher &dispatcher);

} // namespace harkel::server
