// The table export: the tables a client may export (a fixed list that
// leaves out passwords, settings, locks and binary data), the session's
// choice among them, and the dspTable4Export provider that serves the chosen
// table whole.

#include "ServerContext.h"
#include "ServerSql.h"
#include "rpc/RpcChannel.h"
#include "rpc/RpcErrors.h"

namespace harkel::server {

namespace {

using rpc::RpcJson;

const QString kNotAllowed = QStringLiteral("جدول «%1» برای استخراج مجاز نیست.");
const QString kNoChoice = QStringLiteral("جدولی برای استخراج انتخاب نشده است.");

// The tables that may leave the server, by name.
const QStringList &ExportableTables()
{
    static const QStringList tables = {QStringLiteral("documents"),        QStringLiteral("log"),
                                       QStringLiteral("registered_items"), QStringLiteral("dashboard"),
                                       QStringLiteral("base_tables"),      QStringLiteral("ntt_rows"),
                                       QStringLiteral("code_types"),       QStringLiteral("codes"),
                                       QStringLiteral("relations"),        QStringLiteral("code_relations")};
    return tables;
}

// The listed name a client's text stands for, compared without regard to case.
std::optional<QString> ListedTable(const QString &text)
{
    for (const QString &t : ExportableTables())
        if (t.compare(text, Qt::CaseInsensitive) == 0)
            return t;
    return std::nullopt;
}

void getTablesName4Export(MethodCall &call)
{
    // TablesName io, ErrorMessage io -> B
    call.setText(0, Lines(ExportableTables()));
    call.setText(1, QString());
    call.result = true;
}

void setTable4Export(MethodCall &call)
{
    // TableName, ErrorMessage io -> B. A refused name also clears an earlier
    // choice, so the next open cannot serve a table the client no longer means.
    const std::optional<QString> table = ListedTable(call.text(0).trimmed());
    call.session.exportTable = table.value_or(QString());
    call.setText(1, table ? QString() : kNotAllowed.arg(call.text(0)));
    call.result = table.has_value();
}

// The dataset type of a declared column type; empty for columns not sent.
QString FieldType(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(u"INT"))
        return QStringLiteral("largeint");
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB"))
        return QStringLiteral("float");
    if (t.contains(u"BLOB"))
        return QString();
    return QStringLiteral("string");
}

// dspTable4Export: every row of the session's chosen table.
RpcJson table4ExportProvider(Session &session, ServerContext &context, const RpcJson &)
{
    // The name comes from the list, never from the request.
    const std::optional<QString> table = ListedTable(session.exportTable);
    if (!table)
        throw MethodError(rpc::ErrorCode::InvalidParams, kNoChoice);
    QSqlDatabase db = context.database.connection();
    rpc::RpcDataset dataset;
    QStringList columns;
    {
        QSqlQuery info = RunSql(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(*table));
        while (info.next()) {
            const QString type = FieldType(info.value(2).toString());
            if (type.isEmpty())
                continue;
            const QString name = info.value(1).toString();
            columns << QStringLiteral("\"%1\"").arg(QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")));
            dataset.fields.push_back({name, type, 0});
        }
    }
    if (columns.isEmpty())
        return dataset.toJson();
    QSqlQuery q = RunSql(db, QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid").arg(columns.join(u','), *table));
    while (q.next()) {
        std::vector<RpcJson> row;
        for (size_t c = 0; c < dataset.fields.size(); ++c) {
            const QVariant v = q.value(static_cast<int>(c));
            const QString &type = dataset.fields[c].type;
            if (v.isNull())
                row.emplace_back(nullptr);
            else if (type == u"largeint")
                row.emplace_back(v.toLongLong());
            else if (type == u"float")
                row.emplace_back(v.toDouble());
            else
                row.emplace_back(rpc::toStd(v.toString()));
        }
        dataset.rows.push_back(std::move(row));
    }
    return dataset.toJson();
}

} // namespace

void registerExportMethods(Dispatcher &dispatcher)
{
    dispatcher.setHandler(QStringLiteral("GetTablesName4Export"), getTablesName4Export);
    dispatcher.setHandler(QStringLiteral("SetTable4Export"), setTable4Export);
    dispatcher.setDatasetProvider(QStringLiteral("dspTable4Export"), table4ExportProvider);
}

} // namespace harkel::server
