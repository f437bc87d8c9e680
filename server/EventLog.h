#pragma once

// The event log: one row per login, document save, delete or revoke,
// configuration or coding change and failure, written by the methods and
// served to the event-log page by the dspLog provider.

#include <QSqlDatabase>
#include <QString>

namespace harkel::server {

struct Session;

// The actions a log row records.
namespace LogAction {
const QString Login = QStringLiteral("login");
const QString TempSave = QStringLiteral("tempsave");
const QString Save = QStringLiteral("save");
const QString Delete = QStringLiteral("delete");
const QString Revoke = QStringLiteral("revoke");
const QString Config = QStringLiteral("config");
const QString Coding = QStringLiteral("coding");
const QString Error = QStringLiteral("error");
} // namespace LogAction

struct LogEntry {
    QString action;
    QString formType; // documents
    qint64 serialID = 0;
    qint32 codeTypeID = 0; // coding changes
    QString num;
    QString message;
};

// Adds a row for the session's user and address, stamped now, and returns
// its id. Throws harkel::Error.
qint64 WriteLog(QSqlDatabase &db, const Session &session, const LogEntry &entry);

// A text of a client's as a message quotes it: its start, however long it
// was.
QString ShownText(const QString &text);

} // namespace harkel::server
