#pragma once

// The server's own queries (reports, report filters, dashboard values): SQL
// text kept in the database by the server, never sent by a client, with
// named parameters (":FromDate") whose values come from the client and are
// always bound, never spliced into the text. Queries run with the
// connection in query-only mode, so a stored text cannot change data.

#include "ProviderParams.h"
#include "rpc/RpcChannel.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <vector>

namespace harkel::server {

// A query text with its named parameters turned into positional ones.
struct PreparedText {
    QString sql;       // ":Name" replaced by "?"
    QStringList names; // the parameter of each "?", in order (repeats kept)
};

// Finds ":Name" parameters outside quoted texts, quoted names and comments.
PreparedText PrepareNamedParameters(const QString &sql);

// The declared fields of a stored query: a JSON array of {name, type, size}.
// Throws harkel::Error for a declaration that does not read.
std::vector<rpc::RpcField> ParseFieldList(const QString &json);

// Runs a stored query with the parameters bound by name (missing ones bound
// as NULL) and returns its rows as the declared fields. Throws harkel::Error
// when the query fails or its columns do not match the declaration.
rpc::RpcDataset RunStoredQuery(QSqlDatabase &db, const QString &sql, const std::vector<rpc::RpcField> &fields,
                               const ProviderParams &params);

// The one integer a stored value query answers (0 without a row). Throws
// harkel::Error.
qint64 RunStoredValueQuery(QSqlDatabase &db, const QString &sql);

} // namespace harkel::server
