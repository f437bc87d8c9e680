// Base tables: the registered tables (a group code and a table code each)
// with their stored JSON content, and the rows kept one by one with typed
// fields and a version stamp that a stale update is refused by.

#include "EventLog.h"
#include "ServerContext.h"
#include "ServerSql.h"
#include "variant/DateTime.h"
#include "variant/Error.h"

#include "records/JalaliDate.h"
#include "records/Serialize.h"
#include "records/Types.h"

#include <QTime>

namespace harkel::server {

namespace {

const QString kNotRegistered = QStringLiteral("جدول پایه با کد گروه %1 و کد جدول %2 ثبت نشده است.");
const QString kBadCodes = QStringLiteral("کد گروه و کد جدول باید عدد مثبت باشند (%1، %2).");
const QString kBadJson = QStringLiteral("محتوای جدول پایه یک JSON معتبر نیست.");
const QString kBadFields = QStringLiteral("اطلاعات ردیف قابل خواندن نیست: %1");
const QString kBadValue = QStringLiteral("مقدار «%1» برای «%2» از نوع %3 معتبر نیست.");
const QString kNoRow = QStringLiteral("ردیف شماره %1 وجود ندارد؛ احتمالا کاربر دیگری آن را حذف کرده است.");
const QString kStale =
    QStringLiteral("ردیف شماره %1 پس از خواندن، توسط کاربر دیگری تغییر کرده است؛ مقادیر جدید آن برگردانده شد.");

// Codes of the row methods, as the code methods answer theirs.
constexpr qint32 kSaved = 0;
constexpr qint32 kStaleCode = 1;
constexpr qint32 kDeletedCode = 2;
constexpr qint32 kRefusedCode = 3;

QString TableLabel(qint64 group, qint64 table)
{
    return QStringLiteral("%1,%2").arg(group).arg(table);
}

bool Registered(QSqlDatabase &db, qint64 group, qint64 table)
{
    return RunSql(db, QStringLiteral("SELECT 1 FROM base_tables WHERE group_code = ? AND table_code = ?"),
                  {group, table})
        .next();
}

void regBaseTable(MethodCall &call)
{
    // GroupCode, TableCode, ErrorMessage io -> B
    const qint64 group = call.integer(0);
    const qint64 table = call.integer(1);
    call.result = false;
    call.setText(2, QString());
    if (group <= 0 || table <= 0) {
        call.setText(2, kBadCodes.arg(group).arg(table));
        return;
    }
    QSqlDatabase db = call.context.database.connection();
    WriteTransaction tx(db);
    if (!Registered(db, group, table)) {
        RunSql(db, QStringLiteral("INSERT INTO base_tables (group_code, table_code) VALUES (?, ?)"), {group, table});
        WriteLog(db, call.session,
                 {LogAction::Config, {}, 0, 0, {}, QStringLiteral("ثبت جدول پایه %1").arg(TableLabel(group, table))});
    }
    tx.commit();
    call.result = true;
}

void delBaseTable(MethodCall &call)
{
    // GroupCode, TableCodde, ErrorMessage io -> B
    const qint64 group = call.integer(0);
    const qint64 table = call.integer(1);
    call.result = false;
    call.setText(2, QString());
    QSqlDatabase db = call.context.database.connection();
    WriteTransaction tx(db);
    if (!Registered(db, group, table)) {
        call.setText(2, kNotRegistered.arg(group).arg(table));
        return;
    }
    RunSql(db, QStringLiteral("DELETE FROM base_tables WHERE group_code = ? AND table_code = ?"), {group, table});
    WriteLog(db, call.session,
             {LogAction::Config, {}, 0, 0, {}, QStringLiteral("حذف جدول پایه %1").arg(TableLabel(group, table))});
    tx.commit();
    call.result = true;
}

void getRegBaseTables(MethodCall &call)
{
    // BTList io (one "GroupCode,TableCode" a line), ErrorMessage io -> B
    QSqlDatabase db = call.context.database.connection();
    QSqlQuery q =
        RunSql(db, QStringLiteral("SELECT group_code, table_code FROM base_tables ORDER BY group_code, table_code"));
    QStringList lines;
    while (q.next())
        lines << TableLabel(q.value(0).toLongLong(), q.value(1).toLongLong());
    call.setText(0, Lines(lines));
    call.setText(1, QString());
    call.result = true;
}

void loadBaseTable(MethodCall &call)
{
    // GroupCode, TableCode, strJSON io, ErrorMessage io -> None
    call.result = nullptr;
    QSqlDatabase db = call.context.database.connection();
    QSqlQuery q = RunSql(db, QStringLiteral("SELECT content FROM base_tables WHERE group_code = ? AND table_code = ?"),
                         {call.integer(0), call.integer(1)});
    const bool found = q.next();
    call.setText(2, found ? q.value(0).toString() : QString());
    call.setText(3, found ? QString() : kNotRegistered.arg(call.integer(0)).arg(call.integer(1)));
}

void saveBaseTable(MethodCall &call)
{
    // GroupCode, TableCode, strJSON, ErrorMessage io -> None
    call.result = nullptr;
    call.setText(3, QString());
    const QString content = call.text(2);
    rpc::RpcJson parsed;
    if (!rpc::parseJson(content.toUtf8(), parsed)) {
        call.setText(3, kBadJson);
        return;
    }
    QSqlDatabase db = call.context.database.connection();
    WriteTransaction tx(db);
    if (!Registered(db, call.integer(0), call.integer(1))) {
        call.setText(3, kNotRegistered.arg(call.integer(0)).arg(call.integer(1)));
        return;
    }
    RunSql(db, QStringLiteral("UPDATE base_tables SET content = ? WHERE group_code = ? AND table_code = ?"),
           {content, call.integer(0), call.integer(1)});
    WriteLog(db, call.session,
             {LogAction::Config,
              {},
              0,
              0,
              {},
              QStringLiteral("ذخیره جدول پایه %1").arg(TableLabel(call.integer(0), call.integer(1)))});
    tx.commit();
}

// ---- rows

// A date-time as the row's date text: the Jalali date and the time of day.
QString RowDateText(TDateTime value)
{
    return DateTimeToJalaliText(value, true) + QLatin1Char(' ') +
           QTime::fromMSecsSinceStartOfDay(DateTimeToMsecOfDay(value)).toString(u"HH:mm:ss");
}

// Why a typed value does not read as its kind; empty when it does.
QString CheckParams(const TNTTParams &params)
{
    for (const TNTTParam &p : params) {
        const QString value = p.Value.trimmed();
        if (value.isEmpty())
            continue;
        bool ok = true;
        switch (p.Kind) {
        case TNTTParamKind::pkInteger:
            value.toLongLong(&ok);
            break;
        case TNTTParamKind::pkReal:
            value.toDouble(&ok);
            break;
        case TNTTParamKind::pkDateTime: {
            TDateTime ignored = 0;
            value.toDouble(&ok);
            ok = ok || IsValidJalaliText(value) || TryParseDateTimeText(value, ignored);
            break;
        }
        case TNTTParamKind::pkString:
            break;
        }
        if (!ok)
            return kBadValue.arg(p.Value, p.Name, EnumName(p.Kind));
    }
    return QString();
}

// Reads the fields and the row of a call; false with the code and Report set.
bool ReadRowCall(MethodCall &call, int fieldsAt, int rowAt, int reportAt, TNTTParams &params, TNTTRow &row)
{
    TSerialize serialize;
    QString error;
    if (!serialize.UnMarshall(params, call.text(fieldsAt), error) ||
        !serialize.UnMarshall(row, call.text(rowAt), error)) {
        call.setText(reportAt, kBadFields.arg(error));
        call.result = kRefusedCode;
        return false;
    }
    const QString bad = CheckParams(params);
    if (!bad.isEmpty()) {
        call.setText(reportAt, bad);
        call.result = kRefusedCode;
        return false;
    }
    return true;
}

// The stored row of an id.
std::optional<TNTTRow> StoredRow(QSqlDatabase &db, qint64 id)
{
    QSqlQuery q = RunSql(
        db, QStringLiteral("SELECT caption, row_version, create_date, modify_date FROM ntt_rows WHERE ntt_id = ?"),
        {id});
    if (!q.next())
        return std::nullopt;
    return TNTTRow{id, q.value(0).toString(), q.value(1).toString(), RowDateText(q.value(2).toDouble()),
                   RowDateText(q.value(3).toDouble())};
}

void SetRow(MethodCall &call, int ordinal, const TNTTRow &row)
{
    QString error;
    const QString json = TSerialize().Marshall(row, error);
    if (!error.isEmpty())
        throw Error(error);
    call.setText(ordinal, json);
}

QString ParamsJson(const TNTTParams &params)
{
    QString error;
    const QString json = TSerialize().Marshall(params, error);
    if (!error.isEmpty())
        throw Error(error);
    return json;
}

// Runs NTTInsert or NTTUpdate: reads and checks the fields and the row, then
// runs the body in a write transaction. A body that wrote the row gives its id:
// the stored row goes back and the change is committed; one that did not has
// answered the call itself.
template <typename Body>
void writeRow(MethodCall &call, int fieldsAt, int rowAt, int reportAt, Body body)
{
    call.setText(reportAt, QString());
    TNTTParams params;
    TNTTRow row;
    if (!ReadRowCall(call, fieldsAt, rowAt, reportAt, params, row))
        return;
    QSqlDatabase db = call.context.database.connection();
    WriteTransaction tx(db);
    const std::optional<qint64> written = body(db, params, row);
    if (!written)
        return;
    SetRow(call, rowAt, *StoredRow(db, *written));
    tx.commit();
    call.result = kSaved;
}

void nttInsert(MethodCall &call)
{
    // Script, jsonFields, jsonNTTRow io, Report io -> I32: 0 inserted, 3 refused
    writeRow(call, 1, 2, 3,
             [&call](QSqlDatabase &db, const TNTTParams &params, const TNTTRow &row) -> std::optional<qint64> {
                 const TDateTime now = NowDateTime();
                 QSqlQuery ins = RunSql(db,
                                        QStringLiteral("INSERT INTO ntt_rows (script, caption, row_version, "
                                                       "create_date, modify_date, fields) VALUES (?, ?, '1', ?, ?, ?)"),
                                        {call.text(0), row.Caption, now, now, ParamsJson(params)});
                 return ins.lastInsertId().toLongLong();
             });
}

void nttUpdate(MethodCall &call)
{
    // jsonFields, jsonNTTRow io, Report io -> I32: 0 updated (the row's new
    // version and dates returned), 1 stale (the stored row returned), 2 gone,
    // 3 refused
    writeRow(call, 0, 1, 2,
             [&call](QSqlDatabase &db, const TNTTParams &params, const TNTTRow &row) -> std::optional<qint64> {
                 const std::optional<TNTTRow> stored = StoredRow(db, row.NTTID);
                 if (!stored) {
                     call.setText(2, kNoRow.arg(row.NTTID));
                     call.result = kDeletedCode;
                     return std::nullopt;
                 }
                 if (stored->RowVersion != row.RowVersion) {
                     SetRow(call, 1, *stored);
                     call.setText(2, kStale.arg(row.NTTID));
                     call.result = kStaleCode;
                     return std::nullopt;
                 }
                 RunSql(db,
                        QStringLiteral("UPDATE ntt_rows SET caption = ?, row_version = ?, modify_date = ?, fields = ? "
                                       "WHERE ntt_id = ?"),
                        {row.Caption, NextVersion(stored->RowVersion), NowDateTime(), ParamsJson(params), row.NTTID});
                 return row.NTTID;
             });
}

void nttDelete(MethodCall &call)
{
    // NTTID, Report io -> I32: 0 deleted, 2 gone already
    call.setText(1, QString());
    QSqlDatabase db = call.context.database.connection();
    WriteTransaction tx(db);
    QSqlQuery del = RunSql(db, QStringLiteral("DELETE FROM ntt_rows WHERE ntt_id = ?"), {call.integer(0)});
    if (del.numRowsAffected() < 1) {
        call.setText(1, kNoRow.arg(call.integer(0)));
        call.result = kDeletedCode;
        return;
    }
    tx.commit();
    call.result = kSaved;
}

} // namespace

void registerBaseTableMethods(Dispatcher &dispatcher)
{
    dispatcher.setHandler(QStringLiteral("RegBaseTable"), regBaseTable);
    dispatcher.setHandler(QStringLiteral("DelBaseTable"), delBaseTable);
    dispatcher.setHandler(QStringLiteral("GetRegBaseTables"), getRegBaseTables);
    dispatcher.setHandler(QStringLiteral("LoadBaseTable"), loadBaseTable);
    dispatcher.setHandler(QStringLiteral("SaveBaseTable"), saveBaseTable);
    dispatcher.setHandler(QStringLiteral("NTTInsert"), nttInsert);
    dispatcher.setHandler(QStringLiteral("NTTUpdate"), nttUpdate);
    dispatcher.setHandler(QStringLiteral("NTTDelete"), nttDelete);
}

} // namespace harkel::server
