/*
 * Stores the passports bound to users in the passports table, and removes the document locks held
 * by each passport with it. Each method opens its own write transaction on the database's
 * connection and commits it once all of its statements have run.
 */
#include "PassportTable.h"

#include "ServerSql.h"

namespace harkel::server {

std::vector<KeptPassport> PassportTable::restore(qint64 nowMs)
{
    QSqlDatabase db = m_database.connection();
    WriteTransaction tx(db);
    // Locks never outlive their passport: also those of passports that were
    // never kept (a database from before passports were).
    RunSql(db,
           QStringLiteral("DELETE FROM doc_locks WHERE passport NOT IN "
                          "(SELECT passport FROM passports WHERE expires >= ?)"),
           {nowMs});
    // The subquery keeps the locks of live passports only; the expired passports themselves then
    // go, and what remains is returned as kept.
    RunSql(db, QStringLiteral("DELETE FROM passports WHERE expires < ?"), {nowMs});
    std::vector<KeptPassport> kept;
    {
        QSqlQuery q = RunSql(db, QStringLiteral("SELECT passport, user_id, user_name, expires FROM passports"));
        while (q.next())
            kept.push_back(
                {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong()});
    }
    tx.commit();
    return kept;
}

void PassportTable::add(const KeptPassport &passport)
{
    QSqlDatabase db = m_database.connection();
    WriteTransaction tx(db);
    RunSql(db, QStringLiteral("INSERT INTO passports (passport, user_id, user_name, expires) VALUES (?, ?, ?, ?)"),
           {passport.passport, passport.userId, passport.userName, passport.expiresMs});
    tx.commit();
}

void PassportTable::touch(const QString &passport, qint64 expiresMs)
{
    QSqlDatabase db = m_database.connection();
    WriteTransaction tx(db);
    // The expiry only moves forward: a stored expiry equal to or later than the new one is left as
    // it is.
    RunSql(db, QStringLiteral("UPDATE passports SET expires = ? WHERE passport = ? AND expires < ?"),
           {expiresMs, passport, expiresMs});
    tx.commit();
}

void PassportTable::remove(const QStringList &passports)
{
    QSqlDatabase db = m_database.connection();
    WriteTransaction tx(db);
    for (const QString &passport : passports) {
        // A passport's locks go before it, in the same transaction.
        RunSql(db, QStringLiteral("DELETE FROM doc_locks WHERE passport = ?"), {passport});
        RunSql(db, QStringLiteral("DELETE FROM passports WHERE passport = ?"), {passport});
    }
    tx.commit();
}

} // namespace harkel::server
