// Reports: the dspRep and dspRepFilter providers, which run the server's own
// query of a report code with the client's filter values bound, the text of
// that query for display, the stored report texts, the names of the
// document fields, and the server module's own event handlers.

#include "EventLog.h"
#include "FieldSpelling.h"
#include "ProviderParams.h"
#include "Registry.h"
#include "ReportQuery.h"
#include "ServerContext.h"
#include "ServerSql.h"
#include "rpc/RpcErrors.h"

#include <QRegularExpression>
#include <QSet>

namespace harkel::server {

namespace {

using rpc::RpcJson;

const QString kNotReport = QStringLiteral("«%1» گزارش ثبت شده‌ای نیست.");
const QString kNoQuery =
    QStringLiteral("برای گزارش «%1» پرس‌وجویی روی سرور تعریف نشده است.");
const QString kNoRepCode = QStringLiteral("کد گزارش (RepCode) داده نشده است.");
const QString kBadJson = QStringLiteral("متن گزارش یک JSON معتبر نیست.");

struct StoredQuery {
    QString reportSql;
    QString reportFields;
    QString filterSql;
    QString filterFields;
};

// The stored queries of a registered report; nothing with the reason set.
std::optional<StoredQuery> QueryOf(QSqlDatabase &db, const QString &repCode, QString &error)
{
    const std::optional<RegisteredItem> item = FindItem(db, repCode, kRepKind);
    if (!item) {
        error = kNotReport.arg(repCode);
        return std::nullopt;
    }
    QSqlQuery q = RunSql(db,
                         QStringLiteral("SELECT report_sql, report_fields, filter_sql, filter_fields "
                                        "FROM report_queries WHERE rep_code = ?"),
                         {item->name});
    if (!q.next()) {
        error = kNoQuery.arg(repCode);
        return std::nullopt;
    }
    return StoredQuery{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
}

// dspRep and dspRepFilter: the report code comes as "RepCode", the filter
// values under the names of the query's parameters.
RpcJson runReport(ServerContext &context, const RpcJson &json, bool filter)
{
    const ProviderParams params(json);
    const QString repCode = params.text(QStringLiteral("RepCode")).trimmed();
    if (repCode.isEmpty())
        throw MethodError(rpc::ErrorCode::InvalidParams, kNoRepCode);
    QSqlDatabase db = context.database.connection();
    QString error;
    const std::optional<StoredQuery> query = QueryOf(db, repCode, error);
    if (!query)
        throw MethodError(rpc::ErrorCode::ServerError, error);
    const QString sql = filter ? query->filterSql : query->reportSql;
    const std::vector<rpc::RpcField> fields = ParseFieldList(filter ? query->filterFields : query->reportFields);
    if (sql.trimmed().isEmpty()) {
        rpc::RpcDataset empty;
        empty.fields = fields;
        return empty.toJson();
    }
    return RunStoredQuery(db, sql, fields, params).toJson();
}

RpcJson repProvider(Session &, ServerContext &context, const RpcJson &params)
{
    return runReport(context, params, false);
}

RpcJson repFilterProvider(Session &, ServerContext &context, const RpcJson &params)
{
    return runReport(context, params, true);
}

void getReportSQL(MethodCall &call)
{
    // RepCode, FilterParameters, SQL io, ErrorMessage io -> None. The text
    // is for display: the stored query, then the given filter values of its
    // parameters as comments.
    call.result = nullptr;
    call.setText(2, QString());
    call.setText(3, QString());
    QSqlDatabase db = call.context.database.connection();
    QString error;
    const std::optional<StoredQuery> query = QueryOf(db, call.text(0).trimmed(), error);
    if (!query) {
        call.setText(3, error);
        return;
    }
    const QStringList names = PrepareNamedParameters(query->reportSql).names;
    QStringList lines{query->reportSql.trimmed()};
    const QStringList given = call.text(1).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString &line : given) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed();
        if (names.contains(name, Qt::CaseInsensitive))
            lines << QStringLiteral("-- :%1 = %2").arg(name, line.mid(eq + 1));
    }
    call.setText(2, lines.join(QLatin1Char('\n')));
}

void loadReport(MethodCall &call)
{
    // RepCode, strJSON io, ErrorMessage io -> None
    call.result = nullptr;
    QSqlDatabase db = call.context.database.connection();
    const std::optional<RegisteredItem> item = FindItem(db, call.text(0).trimmed(), kRepKind);
    call.setText(1, item ? item->report : QString());
    call.setText(2, item ? QString() : kNotReport.arg(call.text(0)));
}

void saveReport(MethodCall &call)
{
    // RepCode, strJSON, ErrorMessage io -> None
    call.result = nullptr;
    call.setText(2, QString());
    const QString text = call.text(1);
    if (!IsJsonOrEmpty(text)) {
        call.setText(2, kBadJson);
        return;
    }
    QSqlDatabase db = call.context.database.connection();
    WriteTransaction tx(db);
    const std::optional<RegisteredItem> item = FindItem(db, call.text(0).trimmed(), kRepKind);
    if (!item) {
        call.setText(2, kNotReport.arg(call.text(0)));
        return;
    }
    RunSql(db, QStringLiteral("UPDATE registered_items SET report_json = ?, report_version = ? WHERE item_name = ?"),
           {text, NextVersion(item->reportVersion), item->name});
    WriteLog(db, call.session, {LogAction::Config, {}, 0, 0, {}, QStringLiteral("ذخیره گزارش «%1»").arg(item->name)});
    tx.commit();
}

void getZTDocsFieldsName(MethodCall &call)
{
    // ZTDocsFieldsName io, ErrorMessage io -> B: the members every document
    // has, then the names of the fields stored documents carry, each in the
    // known spelling of its form type, one a line.
    QStringList names = {QStringLiteral("SerialID"),    QStringLiteral("DocNo"), QStringLiteral("DocDate"),
                         QStringLiteral("Description"), QStringLiteral("State"), QStringLiteral("SaveDate")};
    QSqlDatabase db = call.context.database.connection();
    QHash<QString, std::shared_ptr<const FormData>> forms;
    QStringList found;
    QSqlQuery q = RunSql(db, QStringLiteral("SELECT DISTINCT d.form_type, json_extract(f.value, '$.FieldName') "
                                            "FROM documents d, json_each(d.fields) f "
                                            "WHERE json_valid(d.fields) AND f.type = 'object' "
                                            "AND json_type(f.value, '$.FieldName') = 'text'"));
    while (q.next()) {
        const QString formType = q.value(0).toString();
        auto it = forms.find(FieldKey(formType));
        if (it == forms.end())
            it = forms.insert(FieldKey(formType), call.context.forms.get(db, formType));
        found << (*it)->spelling.spell(q.value(1).toString());
    }
    found.sort();
    // Each name once, whatever its letter case: looked up, not searched for.
    QSet<QString> listed;
    for (const QString &name : std::as_const(names))
        listed.insert(name.toCaseFolded());
    for (const QString &name : std::as_const(found))
        if (!listed.contains(name.toCaseFolded())) {
            listed.insert(name.toCaseFolded());
            names << name;
        }
    call.setText(0, Lines(names));
    call.setText(1, QString());
    call.result = true;
}

// The server module's creation and destruction and the before-open events of
// its two report queries are the server's own business: the reports' queries
// are chosen by dspRep and dspRepFilter from the report code, so a client
// that calls these handlers changes nothing and gets no result.
void serverModuleEvent(MethodCall &call)
{
    call.result = nullptr;
}

} // namespace

void registerReportMethods(Dispatcher &dispatcher)
{
    dispatcher.setDatasetProvider(QStringLiteral("dspRep"), repProvider);
    dispatcher.setDatasetProvider(QStringLiteral("dspRepFilter"), repFilterProvider);
    dispatcher.setHandler(QStringLiteral("GetReportSQL"), getReportSQL);
    dispatcher.setHandler(QStringLiteral("LoadReport"), loadReport);
    dispatcher.setHandler(QStringLiteral("SaveReport"), saveReport);
    dispatcher.setHandler(QStringLiteral("GetZTDocsFieldsName"), getZTDocsFieldsName);
    for (const char *name :
         {"DSServerModuleCreate", "DSServerModuleDestroy", "quRepBeforeOpen", "quRepFilterBeforeOpen"})
        dispatcher.setHandler(QString::fromLatin1(name), serverModuleEvent);
}

} // namespace harkel::server
