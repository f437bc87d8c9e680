// The dashboard methods and the computation of its values.

#include "Dashboard.h"

#include "Registry.h"
#include "ReportQuery.h"
#include "ServerContext.h"
#include "ServerSql.h"
#include "variant/DateTime.h"
#include "variant/Error.h"

#include "records/Serialize.h"
#include "records/Types.h"

namespace harkel::server {

namespace {

// The message for a code with no dashboard values; %1 gets the code, empty when none was sent.
const QString kNoValues = QStringLiteral("برای «%1» مقداری در داشبورد تعریف نشده است.");
// %1 gets the text of the error that stopped the update.
const QString kNotUpdated = QStringLiteral("داشبورد به روز نشد: %1");
// %1 gets the value's caption, or its name when the caption is blank.
const QString kValueNotComputed = QStringLiteral("مقدار «%1» محاسبه نشد.");

// The document counts of one document type.
void CountDocuments(QSqlDatabase &db, const RegisteredItem &item, TDateTime now)
{
    struct Count {
        const char *name;
        const char *caption;
        const char *where;
    };
    // The where clauses split a type's documents into temporary ones, permanent ones not revoked
    // (state other than 2) and revoked permanent ones; they are pasted into the SQL, while the
    // form type is bound.
    static const Count counts[] = {
        {"TempDocs", "اسناد موقت %1", "category = 'dcTemp'"},
        {"ArchiveDocs", "اسناد دائم %1", "category = 'dcArchive' AND state <> 2"},
        {"RevokedDocs", "اسناد باطل شده %1", "category = 'dcArchive' AND state = 2"},
    };
    int order = 0;
    for (const Count &c : counts) {
        QSqlQuery q = RunSql(
            db, QStringLiteral("SELECT count(*) FROM documents WHERE form_type = ? AND %1").arg(QLatin1String(c.where)),
            {item.name});
        // A missing row reads as 0.
        const qint64 value = q.next() ? q.value(0).toLongLong() : 0;
        // The upsert on (rep_code, name) never writes value_sql, so these rows keep it empty. That
        // marks them as counts for the full refresh's delete and keeps them out of the
        // stored-query pass. view_order is viewOrder * 10 + 1..3, so a type with view order 2 gets
        // 21, 22 and 23.
        RunSql(db,
               QStringLiteral("INSERT INTO dashboard (rep_code, name, caption, view_order, value, at) "
                              "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (rep_code, name) DO UPDATE SET "
                              "caption = excluded.caption, view_order = excluded.view_order, "
                              "value = excluded.value, at = excluded.at"),
               {item.name, QString::fromLatin1(c.name), QString::fromUtf8(c.caption).arg(item.caption),
                item.viewOrder * 10 + ++order, value, now});
    }
}

} // namespace

bool RefreshDashboard(QSqlDatabase &db, const QString &repCode)
{
    // One time stamp serves every value this refresh writes.
    const TDateTime now = NowDateTime();
    bool any = false;
    if (repCode.isEmpty()) {
        // Counts of document types no longer registered go.
        RunSql(db, QStringLiteral("DELETE FROM dashboard WHERE value_sql = '' AND rep_code NOT IN "
                                  "(SELECT item_name FROM registered_items WHERE kind = 'doc')"));
        for (const RegisteredItem &item : ItemsOf(db, kDocKind))
            CountDocuments(db, item, now);
        // A full refresh has values even when no document type is registered.
        any = true;
    } else if (const std::optional<RegisteredItem> item = FindItem(db, repCode, kDocKind)) {
        CountDocuments(db, *item, now);
        any = true;
    }
    const QString select = QStringLiteral("SELECT rowid, value_sql, rep_code, name, caption FROM dashboard "
                                          "WHERE value_sql <> ''");
    QSqlQuery q =
        repCode.isEmpty() ? RunSql(db, select) : RunSql(db, select + QStringLiteral(" AND rep_code = ?"), {repCode});
    struct Stored {
        qint64 rowid;
        QString sql;
        QString key;     // rep_code.name, for the server's log
        QString caption; // as the dashboard shows the value
    };
    QList<Stored> stored;
    // Every row is read and the select finished before any value query or update runs on the
    // connection.
    while (q.next()) {
        const QString name = q.value(3).toString();
        const QString caption = q.value(4).toString().trimmed();
        stored.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString() + u'.' + name,
                       caption.isEmpty() ? name : caption});
    }
    q.finish();
    for (const Stored &s : stored) {
        qint64 value = 0;
        try {
            value = RunStoredValueQuery(db, s.sql);
        } catch (const Error &e) {
            // The user is told which value, the log why (the database's text).
            qWarning("ztserver: the dashboard value %s was not computed: %s", qUtf8Printable(s.key),
                     qUtf8Printable(e.message()));
            // Thrown out of the loop, so the caller's transaction rolls back the values already
            // updated.
            throw Error(kValueNotComputed.arg(s.caption));
        }
        RunSql(db, QStringLiteral("UPDATE dashboard SET value = ?, at = ? WHERE rowid = ?"), {value, now, s.rowid});
        any = true;
    }
    // False only for a code that is no document type and has no stored query.
    return any;
}

namespace {

void getDashboard(MethodCall &call)
{
    // jsonDashboard io, ErrorMessage io -> B
    QSqlDatabase db = call.context.database.connection();
    QSqlQuery q = RunSql(db, QStringLiteral("SELECT rep_code, name, caption, value, at FROM dashboard "
                                            "ORDER BY view_order, rep_code, name"));
    TDashboardParams params;
    // Ordered by view_order, so a type's three counts stay together; at is read back as the
    // TDateTime number it was stored as.
    while (q.next())
        params.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong(),
                       q.value(4).toDouble()});
    QString error;
    const QString json = TSerialize().Marshall(params, error);
    // On a serialisation error the JSON text is sent empty and the error goes in the second text.
    call.setText(0, error.isEmpty() ? json : QString());
    call.setText(1, error);
    call.result = error.isEmpty();
}

// Computes the values of one code (all for an empty one) in one
// transaction: a value that cannot be computed leaves every value as it was.
bool Update(MethodCall &call, const QString &repCode, int errorAt)
{
    try {
        QSqlDatabase db = call.context.database.connection();
        // Leaving without commit, by the false return or an exception, rolls the transaction back
        // in its destructor.
        WriteTransaction tx(db);
        if (!RefreshDashboard(db, repCode)) {
            call.setText(errorAt, kNoValues.arg(repCode));
            return false;
        }
        tx.commit();
    } catch (const Error &e) {
        call.setText(errorAt, kNotUpdated.arg(e.message()));
        return false;
    }
    // Success clears the error text the client sent in.
    call.setText(errorAt, QString());
    return true;
}

void updateDashboard(MethodCall &call)
{
    // ErrorMessage io -> B
    call.result = Update(call, QString(), 0);
}

void updateDashboard4ARep(MethodCall &call)
{
    // RepCode, ErrorMessage io -> B
    const QString repCode = call.text(0).trimmed();
    // A blank code is refused here, since passed on it would refresh every value.
    if (repCode.isEmpty()) {
        call.setText(1, kNoValues.arg(repCode));
        call.result = false;
        return;
    }
    call.result = Update(call, repCode, 1);
}

} // namespace

void registerDashboardMethods(Dispatcher &dispatcher)
{
    dispatcher.setHandler(QStringLiteral("GetDashboard"), getDashboard);
    dispatcher.setHandler(QStringLiteral("UpdateDashboard"), updateDashboard);
    dispatcher.setHandler(QStringLiteral("UpdateDashboard4ARep"), updateDashboard4ARep);
}

} // namespace harkel::server
