#pragma once

// A second connection to a running server's database file, for the tests to
// arrange rows and read back what the server stored.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantList>

#include <initializer_list>

#include <gtest/gtest.h>

namespace harkel::test {

class SideDb {
public:
    explicit SideDb(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        m_open = db.open();
        if (m_open) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA busy_timeout = 10000"));
        }
    }
    ~SideDb() { QSqlDatabase::removeDatabase(m_name); }
    SideDb(const SideDb &) = delete;
    SideDb &operator=(const SideDb &) = delete;

    void exec(const QString &sql, const QVariantList &values = {})
    {
        ASSERT_TRUE(m_open);
        QSqlQuery q(QSqlDatabase::database(m_name));
        ASSERT_TRUE(q.prepare(sql)) << sql.toStdString();
        for (const QVariant &v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    // The first column of the first row, or an invalid value.
    QVariant value(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        if (!m_open || !q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }

    // The first column of the first row as a number, or -1 when the query fails.
    int count(const QString &sql)
    {
        const QVariant v = value(sql);
        return v.isValid() ? v.toInt() : -1;
    }

    // Every row of a query as one text per row, for comparing states.
    QStringList rows(const QString &sql)
    {
        QStringList out;
        QSqlQuery q(QSqlDatabase::database(m_name));
        if (!m_open || !q.exec(sql))
            return {QStringLiteral("<query failed>")};
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.record().count(); ++c)
                cells << q.value(c).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

private:
    QString m_name = QStringLiteral("side-%1").arg(reinterpret_cast<quintptr>(this));
    bool m_open = false;
};

// One row of the server's event log, as a test arranges it.
struct LogRow {
    int id;
    double at; // date-time: days since 1899-12-30
    const char *user;
    const char *ip;
    const char *action;
    const char *formType;
    int serial;
    int codeType;
    const char *num;
    const char *message;
};

// Replaces the event log with the rows.
inline void ReplaceLog(SideDb &side, std::initializer_list<LogRow> rows)
{
    side.exec(QStringLiteral("DELETE FROM log"));
    for (const LogRow &r : rows)
        side.exec(QStringLiteral("INSERT INTO log (id, at, user_name, ip, action, form_type, serial_id, code_type_id, "
                                 "num, message) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {r.id, r.at, QString::fromUtf8(r.user), QString::fromUtf8(r.ip), QString::fromUtf8(r.action),
                   QString::fromUtf8(r.formType), r.serial, r.codeType, QString::fromUtf8(r.num),
                   QString::fromUtf8(r.message)});
}

} // namespace harkel::test
