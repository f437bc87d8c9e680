#pragma once

// A ztserver with the demo data on a loopback port (TLS), in a temporary
// folder, and a data module that logs in to it as the administrator, as the
// start page leaves it.

#include "Database.h"
#include "ZtServer.h"
#include "core/dmMain.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

struct DemoBenchServer {
    QTemporaryDir dir;
    std::unique_ptr<harkel::server::ZtServer> zt;
    std::unique_ptr<harkel::TdmMain> dm;

    DemoBenchServer()
    {
        harkel::server::ServerOptions options;
        options.port = 0;
        options.db = DatabasePath();
        options.seedDemo = true;
        zt = std::make_unique<harkel::server::ZtServer>(options);
        zt->start();
    }

    QString DatabasePath() const { return dir.filePath(QStringLiteral("bench.db")); }

    // Writes the server's profile into a settings file of its own and logs in.
    void LogIn()
    {
        dm = std::make_unique<harkel::TdmMain>(nullptr, dir.filePath(QStringLiteral("fenwa.dat")));
        harkel::TSysInfo &info = dm->SysInfo();
        info.SetSection(QStringLiteral("Bench"));
        info.SetSysName(QStringLiteral("Demo"));
        info.SetHostName(QStringLiteral("127.0.0.1"));
        info.SetHostPort(zt->port());
        info.SetHostUserName(QStringLiteral("ZTVer3"));
        info.Save(QStringLiteral("7093"));
        QString message;
        dm->CanUseZTServer(message);
        dm->Disconnect();
        dm->Login(harkel::server::Database::adminUserName(), harkel::server::Database::demoPassword(), message);
        dm->Disconnect();
    }
};
