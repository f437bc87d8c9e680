#pragma once

// The passports bound to users, kept in the database's passports table with
// their expiry, and the release of the document locks they hold.

#include "Passports.h"

namespace harkel::server {

class Database;

class PassportTable : public PassportKeeper {
public:
    explicit PassportTable(Database &database) : m_database(database) {}

    std::vector<KeptPassport> restore(qint64 nowMs) override;
    void add(const KeptPassport &passport) override;
    void touch(const QString &passport, qint64 expiresMs) override;
    void remove(const QStringList &passports) override;

private:
    Database &m_database;
};

} // namespace harkel::server
