#include "ReportQuery.h"

#include "Database.h"
#include "variant/Error.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

namespace harkel::server {

namespace {

using rpc::RpcJson;

bool IsNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Switches the connection to query-only mode for the life of the object.
class QueryOnly {
public:
    explicit QueryOnly(QSqlDatabase &db) : m_db(db) { Database::exec(m_db, QStringLiteral("PRAGMA query_only = 1")); }
    ~QueryOnly()
    {
        QSqlQuery q(m_db);
        // The result is ignored here, so the destructor raises nothing of its own while an Error
        // from the query is unwinding.
        q.exec(QStringLiteral("PRAGMA query_only = 0"));
    }
    QueryOnly(const QueryOnly &) = delete;
    QueryOnly &operator=(const QueryOnly &) = delete;

private:
    QSqlDatabase &m_db;
};

// The only types ParseFieldList accepts; Cell sends "string", "memo" and anything else not matched
// below as text.
const QStringList kFieldTypes = {QStringLiteral("string"),   QStringLiteral("integer"),  QStringLiteral("largeint"),
                                 QStringLiteral("float"),    QStringLiteral("currency"), QStringLiteral("boolean"),
                                 QStringLiteral("datetime"), QStringLiteral("memo")};

// A cell as the JSON its field's type calls for.
RpcJson Cell(const rpc::RpcField &field, const QVariant &value)
{
    // A SQL NULL becomes JSON null whatever the declared type.
    if (value.isNull())
        return nullptr;
    const QString &type = field.type;
    if (type == u"integer" || type == u"largeint")
        return value.toLongLong();
    // An amount SQLite holds as an integer goes as one: a double would round
    // it past 2^53, where the client could no longer tell it exactly.
    if (type == u"currency" && (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int))
        return value.toLongLong();
    // A currency stored as a real lands here, as do floats and datetimes. NaN or infinity becomes
    // null because JSON has no such numbers.
    if (type == u"float" || type == u"currency" || type == u"datetime") {
        const double d = value.toDouble();
        return std::isfinite(d) ? RpcJson(d) : RpcJson(nullptr);
    }
    // Zero is false and any other integer is true; a text that does not read as a number converts
    // to 0 and so is false.
    if (type == u"boolean")
        return value.toLongLong() != 0;
    return rpc::toStd(value.toString());
}

} // namespace

// For example, "WHERE d >= :From AND n = ':X' AND e <= :From" becomes "WHERE d >= ? AND n = ':X'
// AND e <= ?" with names ["From", "From"]; the quoted ':X' is left alone.
PreparedText PrepareNamedParameters(const QString &sql)
{
    PreparedText out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // A quoted text or name runs to its closing mark; a doubled mark is part of it.
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = i + 1;
            while (j < n) {
                if (sql.at(j) == close) {
                    // Doubling only applies to quote marks: 'it''s' stays one text, while "]]"
                    // inside brackets ends the name. An unclosed quote runs to the end, and i then
                    // passes n, which ends the loop.
                    if (close != u']' && j + 1 < n && sql.at(j + 1) == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.sql += sql.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            // The newline itself is not consumed; the plain-character branch copies it on the next
            // pass.
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? n : end;
            out.sql += sql.mid(i, stop - i);
            i = stop;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out.sql += sql.mid(i, stop - i);
            i = stop;
        } else if (c == u':' && i + 1 < n && IsNameStart(sql.at(i + 1)) && (i == 0 || sql.at(i - 1) != u':')) {
            qsizetype j = i + 1;
            while (j < n && IsNameChar(sql.at(j)))
                ++j;
            out.names << sql.mid(i + 1, j - i - 1);
            out.sql += QLatin1Char('?');
            i = j;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

// [{"name":"Total","type":"currency","size":10}] gives one field of size 10. A missing or
// non-integer size gives 0. The first bad entry rejects the whole list.
std::vector<rpc::RpcField> ParseFieldList(const QString &json)
{
    RpcJson array;
    if (!rpc::parseJson(json.toUtf8(), array) || !array.is_array())
        throw Error(QStringLiteral("stored query: the field list is not a JSON array"));
    std::vector<rpc::RpcField> fields;
    for (const RpcJson &f : array) {
        if (!f.is_object() || !f.contains("name") || !f.at("name").is_string() || !f.contains("type") ||
            !f.at("type").is_string() || !kFieldTypes.contains(rpc::fromStd(f.at("type").get<std::string>())))
            throw Error(QStringLiteral("stored query: a field needs a name and a known type"));
        const qint64 size = f.contains("size") && f.at("size").is_number_integer() ? f.at("size").get<qint64>() : 0;
        fields.push_back(
            {rpc::fromStd(f.at("name").get<std::string>()), rpc::fromStd(f.at("type").get<std::string>()), size});
    }
    return fields;
}

rpc::RpcDataset RunStoredQuery(QSqlDatabase &db, const QString &sql, const std::vector<rpc::RpcField> &fields,
                               const ProviderParams &params)
{
    const PreparedText text = PrepareNamedParameters(sql);
    rpc::RpcDataset dataset;
    dataset.fields = fields;
    // Declared before the QSqlQuery, so the query object is destroyed before query-only mode is
    // turned off.
    const QueryOnly guard(db);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(text.sql))
        throw Error(QStringLiteral("stored query does not prepare: %1").arg(query.lastError().text()));
    // A name used twice gets two bind values, one per "?", in the order PrepareNamedParameters
    // recorded them.
    for (const QString &name : text.names)
        query.addBindValue(params.bindValue(name));
    Database::exec(query);
    // This is checked before any row is read, so Cell never indexes past the record.
    if (query.record().count() != static_cast<int>(fields.size()))
        throw Error(QStringLiteral("stored query answers %1 columns for %2 declared fields")
                        .arg(query.record().count())
                        .arg(fields.size()));
    while (query.next()) {
        std::vector<RpcJson> row;
        row.reserve(fields.size());
        for (size_t c = 0; c < fields.size(); ++c)
            row.push_back(Cell(fields[c], query.value(static_cast<int>(c))));
        dataset.rows.push_back(std::move(row));
    }
    return dataset;
}

// Runs the text unprepared, without parameters. It returns the first column of the first row; no
// row, or a value that is not a number, gives 0.
qint64 RunStoredValueQuery(QSqlDatabase &db, const QString &sql)
{
    const QueryOnly guard(db);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql))
        throw Error(QStringLiteral("stored value query failed: %1").arg(query.lastError().text()));
    return query.next() ? query.value(0).toLongLong() : 0;
}

} // namespace harkel::server
