#include "Database.h"

#include "variant/Error.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QThread>
#include <QUuid>

namespace harkel::server {

namespace {

[[noreturn]] void fail(const QString &what, const QSqlError &error)
{
    throw Error(QStringLiteral("database: %1: %2").arg(what, error.text()));
}

} // namespace

Database::Database(QString path) : m_path(std::move(path))
{
}

Database::~Database()
{
    releaseThreadConnection();
}

QString Database::connectionName() const
{
    return QStringLiteral("ztserver-%1-%2")
        .arg(reinterpret_cast<quintptr>(this))
        .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

QSqlDatabase Database::connection()
{
    const QString name = connectionName();
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.isValid() && db.isOpen())
        return db;
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(m_path);
    if (!db.open())
        fail(QStringLiteral("cannot open %1").arg(m_path), db.lastError());
    exec(db, QStringLiteral("PRAGMA busy_timeout = 10000"));
    exec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    return db;
}

void Database::releaseThreadConnection()
{
    const QString name = connectionName();
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void Database::exec(QSqlQuery &query)
{
    if (!query.exec())
        fail(query.lastQuery(), query.lastError());
}

void Database::exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        fail(sql, query.lastError());
}

QString Database::passwordHash(const QString &salt, const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256).toHex());
}

const std::vector<Migration> &Database::migrations()
{
    static const std::vector<Migration> list = {
        {1,
         {QStringLiteral("CREATE TABLE systems (name TEXT PRIMARY KEY COLLATE NOCASE, "
                         "category TEXT NOT NULL DEFAULT '', auto_update TEXT NOT NULL DEFAULT '')"),
          QStringLiteral("CREATE TABLE users (id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE, "
                         "salt TEXT NOT NULL, password_hash TEXT NOT NULL, active INTEGER NOT NULL DEFAULT 1, "
                         "permissions TEXT NOT NULL DEFAULT '[]')"),
          QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)")}},
    };
    return list;
}

int Database::schemaVersion()
{
    QSqlDatabase db = connection();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT max(version) FROM schema_version")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

void Database::initialise(bool seed)
{
    QSqlDatabase db = connection();
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !query.next() ||
            query.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
            fail(QStringLiteral("cannot switch %1 to WAL").arg(m_path), query.lastError());
    }
    {
        WriteTransaction tx(db);
        exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
        tx.commit();
    }
    for (const Migration &m : migrations()) {
        WriteTransaction tx(db);
        // Read inside the transaction, so two servers starting on one file
        // do not both apply a migration.
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT count(*) FROM schema_version WHERE version >= %1").arg(m.version)) ||
            !query.next())
            fail(QStringLiteral("reading schema_version"), query.lastError());
        if (query.value(0).toInt() > 0)
            continue;
        for (const QString &statement : m.statements)
            exec(db, statement);
        exec(db, QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(m.version));
        tx.commit();
    }
    if (seed)
        seedDemo();
}

void Database::seedDemo()
{
    QSqlDatabase db = connection();
    WriteTransaction tx(db);
    QSqlQuery system(db);
    system.prepare(QStringLiteral("INSERT OR IGNORE INTO systems (name, category, auto_update) VALUES (?, ?, ?)"));
    system.addBindValue(QStringLiteral("Demo"));
    system.addBindValue(QStringLiteral(""));
    system.addBindValue(QStringLiteral("DoAutoUpdate=0"));
    exec(system);
    const QString salt = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlQuery user(db);
    user.prepare(QStringLiteral("INSERT OR IGNORE INTO users (id, name, salt, password_hash) VALUES (?, ?, ?, ?)"));
    user.addBindValue(QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
    user.addBindValue(QStringLiteral("admin"));
    user.addBindValue(salt);
    user.addBindValue(passwordHash(salt, QStringLiteral("admin")));
    exec(user);
    tx.commit();
}

WriteTransaction::WriteTransaction(QSqlDatabase db) : m_db(std::move(db))
{
    Database::exec(m_db, QStringLiteral("BEGIN IMMEDIATE"));
}

WriteTransaction::~WriteTransaction()
{
    if (m_open) {
        QSqlQuery query(m_db);
        query.exec(QStringLiteral("ROLLBACK"));
    }
}

void WriteTransaction::commit()
{
    Database::exec(m_db, QStringLiteral("COMMIT"));
    m_open = false;
}

} // namespace harkel::server
