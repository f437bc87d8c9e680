/*
 * Maps the font families that report templates name to families installed on the system and
 * registers each pair as a Qt font substitution, so text set in a missing family is drawn with the
 * mapped one.
 */
#include "report/ReportFonts.h"

#include <QFont>

namespace harkel {

QList<std::pair<QString, QString>> ReportFontSubstitutions()
{
    const QString sans = QStringLiteral("Noto Sans Arabic");
    const QString nazli = QStringLiteral("Nazli");
    return {
        {QStringLiteral("Tahoma"), sans},    {QStringLiteral("IRAN SANS"), sans},
        {QStringLiteral("NazaninF"), nazli}, {QStringLiteral("IRRoya"), nazli},
        {QStringLiteral("IRAmir"), nazli},   {QStringLiteral("IRTitr"), QStringLiteral("Titr")},
    };
}

void InstallReportFontSubstitutions()
{
    for (const auto &[family, installed] : ReportFontSubstitutions()) {
        // Qt returns substitutes in lower case, so the comparison lowers the installed name; a
        // pair already in place is left alone, and otherwise the old substitutes are removed first
        // so that the installed family becomes the only one.
        if (QFont::substitutes(family) != QStringList{installed.toLower()}) { // Qt keeps them in lower case
            QFont::removeSubstitutions(family);
            QFont::insertSubstitutions(family, {installed});
        }
    }
}

} // namespace harkel
