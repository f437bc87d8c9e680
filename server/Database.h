#pragma once

// The server's SQLite store through Qt Sql. Every thread gets its own
// connection to the one file (WAL mode, so readers do not block the writer);
// writes run inside WriteTransaction (BEGIN IMMEDIATE). The schema carries
// its version in schema_version and is brought up to date by the migrations
// on start.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

namespace harkel::server {

struct Migration {
    int version;
    QStringList statements;
};

class Database {
public:
    explicit Database(QString path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Creates the file when missing, applies pending migrations and, when
    // asked, the demo data. Throws harkel::Error.
    void initialise(bool seedDemo);

    const QString &path() const { return m_path; }

    // This thread's connection, opened on first use. Throws harkel::Error.
    QSqlDatabase connection();
    // Closes this thread's connection; a thread that used connection() calls
    // it before it ends.
    void releaseThreadConnection();

    int schemaVersion();

    // The migrations in order; later work appends to the list.
    static const std::vector<Migration> &migrations();

    // Runs one statement; throws harkel::Error with the driver's text.
    static void exec(QSqlQuery &query);
    static void exec(QSqlDatabase &db, const QString &sql);

    // A stored password: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>",
    // PBKDF2-HMAC-SHA256 over a fresh random salt. Throws harkel::Error when
    // the random source or the hash fails.
    static QString hashPassword(const QString &password, int iterations = kPasswordIterations);
    // Whether the password matches a stored one; false for any other form.
    static bool verifyPassword(const QString &stored, const QString &password);
    static constexpr int kPasswordIterations = 60000;
    // How long a connection waits for another's write before it fails.
    static constexpr int kBusyTimeoutMs = 10000;

    // The demo organisation's administrator and the password of every demo user.
    static QString adminUserName() { return QStringLiteral("مدیر"); }
    static QString demoPassword() { return QStringLiteral("1234"); }
    // The demo voucher form type.
    static QString demoFormType() { return QStringLiteral("Voucher"); }
    // The demo voucher's journal rule, and the one demo databases were
    // seeded with before the voucher carried its accounts.
    static QString demoVoucherJournal();
    static QString formerDemoVoucherJournal();

private:
    QString connectionName() const;
    void seedDemo();
    // The demo vouchers, their journals built by the voucher's journal rule.
    void seedDemoDocuments(QSqlDatabase &db);
    // The codes of the four code types, relations, code relations and the
    // coded fields of the demo voucher.
    void seedDemoCodes(QSqlDatabase &db);
    void seedDemoRegistry(QSqlDatabase &db);
    // The demo voucher's consistency and journal rules, each installed when
    // the voucher has none.
    void seedDemoRules(QSqlDatabase &db);

    QString m_path;
};

// BEGIN IMMEDIATE on construction; rolled back unless commit() ran. The
// writers of this process take turns on one lock per database file before
// they begin: waiting in SQLite's busy handler, which polls, a writer could
// lose every turn to a steady stream of others. Throws harkel::Error when
// the turn does not come within the busy time-out.
class WriteTransaction {
public:
    explicit WriteTransaction(QSqlDatabase db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;
    void commit();

private:
    QSqlDatabase m_db;
    std::unique_lock<std::recursive_timed_mutex> m_turn;
    bool m_open = true;
};

} // namespace harkel::server
