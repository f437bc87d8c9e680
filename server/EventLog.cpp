// The event log's rows and the dspLog provider with the filter of the
// event-log page: date range, user, address, the kinds of event, and the
// document and code the rows are about.

#include "EventLog.h"

#include "ProviderParams.h"
#include "ServerContext.h"
#include "ServerSql.h"
#include "rpc/RpcChannel.h"
#include "text/FarsiText.h"
#include "variant/DateTime.h"

#include <QTime>

#include <cmath>

namespace harkel::server {

// Builds the row from three sources: the current time from NowDateTime, the user name and peer
// address from the session, and every other column from the entry. The statement names its nine
// columns, so the table's other columns take their defaults.
qint64 WriteLog(QSqlDatabase &db, const Session &session, const LogEntry &entry)
{
    const QSqlQuery q =
        RunSql(db,
               QStringLiteral("INSERT INTO log (at, user_name, ip, action, form_type, serial_id, code_type_id, num, "
                              "message) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {NowDateTime(), session.userName, session.peer, entry.action, entry.formType, entry.serialID,
                entry.codeTypeID, entry.num, entry.message});
    // The new row's id comes from the query's last insert id, converted to a 64-bit integer.
    return q.lastInsertId().toLongLong();
}

namespace {

using rpc::RpcJson;

// The page's check boxes and the actions each one shows.
struct KindFilter {
    // The name of the page's check-box flag that ProviderParams::flag is asked for.
    const char *param;
    // A reference bound to a LogAction constant; its text is both the value stored in the log's
    // action column and the value matched against it.
    const QString &action;
    // The UTF-8 title that TitleOf shows in the LogTitle column.
    const char *title;
};

const KindFilter kKinds[] = {
    {"UserLogin", LogAction::Login, "ورود به نرم افزار"}, {"TempSaveDoc", LogAction::TempSave, "ذخیره موقت سند"},
    {"SaveDoc", LogAction::Save, "ذخیره دائم سند"},       {"DelDoc", LogAction::Delete, "حذف سند"},
    {"RevokeDoc", LogAction::Revoke, "ابطال سند"},        {"Config", LogAction::Config, "تغییر تنظیمات"},
    {"Coding", LogAction::Coding, "تغییر شماره بندی"},    {"Error", LogAction::Error, "عملیات ناموفق"},
};

// Searches kKinds in order for a matching action. An action with no entry, such as one a newer
// writer stores, is shown as its raw text rather than dropped.
QString TitleOf(const QString &action)
{
    for (const KindFilter &k : kKinds)
        if (k.action == action)
            return QString::fromUtf8(k.title);
    return action;
}

rpc::RpcDataset EmptyLog()
{
    rpc::RpcDataset dataset;
    // The column order here is the order each row is pushed in logProvider, so the two must change
    // together.
    dataset.fields = {{QStringLiteral("ID"), QStringLiteral("largeint"), 0},
                      {QStringLiteral("LogTitle"), QStringLiteral("string"), 50},
                      {QStringLiteral("TargetID"), QStringLiteral("string"), 50},
                      {QStringLiteral("Date"), QStringLiteral("largeint"), 0},
                      {QStringLiteral("Time"), QStringLiteral("string"), 8},
                      {QStringLiteral("UserName"), QStringLiteral("string"), 50},
                      {QStringLiteral("IP"), QStringLiteral("string"), 45},
                      {QStringLiteral("Comment"), QStringLiteral("memo"), 0}};
    return dataset;
}

// The user name of an id given without its braces; nothing for an unknown id.
std::optional<QString> UserNameOf(QSqlDatabase &db, const QString &bareId)
{
    // Removing braces and upper-casing both sides lets a stored id in any case, with or without
    // braces, match the bare id.
    QSqlQuery q = RunSql(db,
                         QStringLiteral("SELECT name FROM users WHERE "
                                        "upper(replace(replace(id, '{', ''), '}', '')) = upper(?)"),
                         {bareId});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

// dspLog: the rows of the checked kinds that pass the filter, oldest first.
RpcJson logProvider(Session &, ServerContext &context, const RpcJson &json)
{
    const ProviderParams params(json);
    rpc::RpcDataset dataset = EmptyLog();
    QStringList where;
    QVariantList values;

    QStringList marks;
    // Each checked box adds one placeholder and its action. For example, SaveDoc and DelDoc
    // checked give "action IN (?,?)" bound to save and delete.
    for (const KindFilter &k : kKinds) {
        if (params.flag(QString::fromLatin1(k.param))) {
            marks << QStringLiteral("?");
            values << k.action;
        }
    }
    // With no kind checked, no row could match, so the empty dataset is returned without querying.
    if (marks.isEmpty())
        return dataset.toJson();
    where << QStringLiteral("action IN (%1)").arg(marks.join(QLatin1Char(',')));

    // Whole days, both bounds included.
    if (params.flag(QStringLiteral("DoFromDate"))) {
        if (const std::optional<double> from = params.number(QStringLiteral("FromDate"))) {
            where << QStringLiteral("at >= ?");
            // The floor moves the start back to midnight. A FromDate of 10.6 keeps rows with at >=
            // 10.
            values << std::floor(*from);
        }
    }
    if (params.flag(QStringLiteral("DoToDate"))) {
        if (const std::optional<double> to = params.number(QStringLiteral("ToDate"))) {
            where << QStringLiteral("at < ?");
            // Adding one after the floor makes the bound exclusive at the next midnight. A ToDate
            // of 12.3 keeps rows with at < 13, which is all of day 12.
            values << std::floor(*to) + 1;
        }
    }
    // The untouched address field reads 0.0.0.0 and filters nothing.
    const QString ip = params.text(QStringLiteral("IP")).trimmed();
    if (!ip.isEmpty() && ip != u"0.0.0.0") {
        where << QStringLiteral("ip = ?");
        values << ip;
    }
    QSqlDatabase db = context.database.connection();
    QString userId = params.text(QStringLiteral("UserID")).trimmed();
    userId.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    if (!userId.isEmpty()) {
        const std::optional<QString> name = UserNameOf(db, userId);
        // An unknown user returns no rows rather than ignoring the filter.
        if (!name)
            return dataset.toJson();
        where << QStringLiteral("user_name = ?");
        // Rows store the user's name, not the id, so the filter compares names.
        values << *name;
    }
    // The document filters narrow the rows about documents, the code filters
    // the coding changes; other rows pass them.
    const QString docType = params.text(QStringLiteral("DocType")).trimmed();
    if (!docType.isEmpty()) {
        where << QStringLiteral("(form_type = '' OR form_type = ? COLLATE NOCASE)");
        values << docType;
    }
    const QString serialID = params.text(QStringLiteral("SerialID")).trimmed();
    if (!serialID.isEmpty()) {
        where << QStringLiteral("(form_type = '' OR CAST(serial_id AS TEXT) = ?)");
        values << serialID;
    }
    const QString codeType = params.text(QStringLiteral("CodeTypeID")).trimmed();
    if (!codeType.isEmpty()) {
        bool ok = false;
        const qint64 id = codeType.toLongLong(&ok);
        where << QStringLiteral("(action <> ? OR code_type_id = ?)");
        values << LogAction::Coding << (ok ? id : qint64(-1));
    }
    // Codes are stored with Latin digits; the page's field may hold Persian ones.
    const QString num = LatinDigits(params.text(QStringLiteral("Num"))).trimmed();
    if (!num.isEmpty()) {
        where << QStringLiteral("(action <> ? OR num = ?)");
        values << LogAction::Coding << num;
    }

    // The where list always holds at least the action condition, so the joined clause is never
    // empty. Sorting by id after at keeps rows with the same time in insertion order.
    QSqlQuery q = RunSql(db,
                         QStringLiteral("SELECT id, action, form_type, serial_id, num, at, user_name, ip, message "
                                        "FROM log WHERE %1 ORDER BY at, id")
                             .arg(where.join(QStringLiteral(" AND "))),
                         values);
    while (q.next()) {
        const QString action = q.value(1).toString();
        const QString formType = q.value(2).toString();
        const double at = q.value(5).toDouble();
        QString target;
        // A document row's target is its serial, a coding row's is its code, and any other row's
        // is empty.
        if (!formType.isEmpty())
            target = QString::number(q.value(3).toLongLong());
        else if (action == LogAction::Coding)
            target = q.value(4).toString();
        QStringList comment;
        if (!formType.isEmpty())
            comment << QStringLiteral("نوع سند: %1").arg(formType);
        if (!q.value(8).toString().isEmpty())
            comment << q.value(8).toString();
        // The values follow the field order set in EmptyLog. The fractional at value is split into
        // a day count and a time of day.
        dataset.rows.push_back(
            {RpcJson(q.value(0).toLongLong()), RpcJson(rpc::toStd(TitleOf(action))), RpcJson(rpc::toStd(target)),
             RpcJson(DateTimeToDayCount(at)),
             RpcJson(rpc::toStd(QTime::fromMSecsSinceStartOfDay(DateTimeToMsecOfDay(at)).toString(u"HH:mm:ss"))),
             RpcJson(rpc::toStd(q.value(6).toString())), RpcJson(rpc::toStd(q.value(7).toString())),
             RpcJson(rpc::toStd(comment.join(QLatin1Char('\n'))))});
    }
    return dataset.toJson();
}

} // namespace

void registerEventLog(Dispatcher &dispatcher)
{
    // The page asks for this provider by the name dspLog.
    dispatcher.setDatasetProvider(QStringLiteral("dspLog"), logProvider);
}

QString ShownText(const QString &text)
{
    // A 100-character text becomes its first 64 characters plus an ellipsis. A text of exactly 64
    // characters is returned unchanged.
    constexpr qsizetype kShownLength = 64;
    return text.size() > kShownLength ? text.left(kShownLength) + QStringLiteral("…") : text;
}

} // namespace harkel::server
