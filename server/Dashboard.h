#pragma once

// The dashboard values: the number of temporary, permanent and revoked
// documents of every registered document type, and the values of the
// server's own value queries. GetDashboard serves the values as last
// computed, each with the time it was computed; UpdateDashboard and
// UpdateDashboard4ARep compute them again.

#include <QSqlDatabase>
#include <QString>

namespace harkel::server {

// Computes the values again: all of them for an empty code, otherwise those
// of one document type or report. False when the code has no values. Throws
// harkel::Error, for a value query that fails one naming the value by its
// caption (the database's text goes to the server's log); the caller holds
// the write transaction.
bool RefreshDashboard(QSqlDatabase &db, const QString &repCode = {});

} // namespace harkel::server
