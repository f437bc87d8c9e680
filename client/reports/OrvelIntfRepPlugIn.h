#pragma once

// What the report and document plug-in interfaces share: the status that
// some of their operations report, and the callbacks the program hands a
// plug-in. Nothing here is code of the program; a package compiles against
// these declarations.
//
// No exception crosses between a package and the program, in either
// direction. Every interface operation is noexcept; an operation that can
// fail reports a status. The callbacks the program hands over catch
// everything themselves and report through their error text or status.

#include "core/dmMain.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace harkel {

// The result of an interface operation or callback that reports a status:
// success, or a failure with the reason (which may be empty).
class [[nodiscard]] TPlugInStatus {
public:
    static TPlugInStatus Ok() { return TPlugInStatus(true, {}); }
    static TPlugInStatus Failure(const QString &Message) { return TPlugInStatus(false, Message); }

    bool Succeeded() const { return FSucceeded; }
    const QString &Message() const { return FMessage; }

private:
    TPlugInStatus(bool Succeeded, QString Message) : FSucceeded(Succeeded), FMessage(std::move(Message)) {}

    bool FSucceeded;
    QString FMessage;
};

// Enables the preview's buttons as the user's rights allow, once the plug-in
// has prepared its report.
using TEnableButtonsCallback = std::function<TPlugInStatus()>;

// Fetches the server's SQL of a report for the filter parameters (one
// "Name=Value" a line); the SQL replaces the lines of SQL. A failure is
// reported in ErrorMessage.
using TReportSQLCallback = std::function<void(const QString &RepCode, const QStringList &FilterParameters,
                                              QStringList &SQL, QString &ErrorMessage)>;

// The coding-list provider (TOnGetCodingEvent) and the code-field definition
// provider (TOnGetListsDefEvent) are the data module's own event types.

} // namespace harkel
