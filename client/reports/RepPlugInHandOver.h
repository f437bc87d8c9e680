#pragma once

// The program's side of the report plug-in interface: what the main window
// hands a report plug-in before its Exec, in the order the plug-ins rely
// on, and what it takes back for the preview.

#include "reports/OrvelIntfZTRepPlugIn.h"

#include <QImage>
#include <QString>

#include <functional>

namespace harkel {

class TRepPreViewFrame;

namespace PlugInText {
// A status operation of a plug-in failed: the plug-in's name and the
// operation; the plug-in's reason follows on the next line when it gives one.
inline const QString OperationFailed = QStringLiteral("افزونه «%1» عملیات %2 را نپذیرفت.");
} // namespace PlugInText

// The code a plug-in is handed: its name without the three-letter kind
// prefix ("RepBalance" gives "Balance").
QString PlugInCode(const QString &PlugInName);

// Throws harkel::Error naming the plug-in and the operation when the status
// is a failure.
void CheckPlugInStatus(const TPlugInStatus &Status, const QString &PlugInName, const QString &Operation);

// What the main window gives every report plug-in.
struct TRepHandOverSource {
    dataset::ClientDataSet *FilterDataSet = nullptr;
    dataset::ClientDataSet *ReportDataSet = nullptr;
    QString OrganizationTitle;
    QImage OrganizationLogo;
    TOnGetCodingEvent CodingProvider;
    std::function<void()> EnableButtons;
    TReportSQLCallback ReportSQL;
};

// Hands the plug-in what it needs, in this order: BeginSetup(0), the filter
// and report datasets, GetReport (into the preview), GetPlainExportDataSet
// (the preview's plain-data export), the organisation's title, its logo into
// GetLogoPicture, the report code, the coding-list provider, the
// enable-buttons callback and the report-SQL callback. The callbacks are
// handed over wrapped so that nothing they raise reaches the plug-in: an
// error becomes their error text or a failure status. A failure status of
// the plug-in stops the hand-over with harkel::Error.
void HandOverToReportPlugIn(IRepPlugIn &PlugIn, const QString &PlugInName, const TRepHandOverSource &Source,
                            TRepPreViewFrame &Preview);

} // namespace harkel
