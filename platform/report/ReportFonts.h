#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace harkel {

// The font families that report templates and forms name, with the installed
// family that draws each of them.
QList<std::pair<QString, QString>> ReportFontSubstitutions();

// Installs ReportFontSubstitutions with QFont::insertSubstitutions. Calling it
// again changes nothing.
void InstallReportFontSubstitutions();

} // namespace harkel
