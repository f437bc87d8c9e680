/*
 * Converts band types to and from their template names, deep-copies bands together with their
 * objects, and gives pages their oriented size and the stacking position of each band added.
 */
#include "report/ReportModel.h"

namespace harkel {

namespace {
// One table serves both directions, so a type added here gets a name for saving and for loading
// alike.
const std::pair<BandType, const char *> kBandNames[] = {
    {BandType::ReportTitle, "ReportTitle"}, {BandType::ReportSummary, "ReportSummary"},
    {BandType::PageHeader, "PageHeader"},   {BandType::PageFooter, "PageFooter"},
    {BandType::MasterData, "MasterData"},   {BandType::DetailData, "DetailData"},
    {BandType::GroupHeader, "GroupHeader"}, {BandType::GroupFooter, "GroupFooter"},
};
} // namespace

QString BandTypeName(BandType type)
{
    for (const auto &[t, n] : kBandNames)
        if (t == type)
            return QString::fromLatin1(n);
    // A type missing from the table gets an empty name.
    return {};
}

bool BandTypeFromName(const QString &name, BandType &type)
{
    for (const auto &[t, n] : kBandNames) {
        // Matching ignores case, so "pageheader" reads as PageHeader; on no match, type is left
        // untouched and false is returned.
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) {
            type = t;
            return true;
        }
    }
    return false;
}

Band::Band(const Band &other)
{
    *this = other;
}

Band &Band::operator=(const Band &other)
{
    // Without this check, clearing objects below would destroy the very objects about to be
    // cloned.
    if (this == &other)
        return *this;
    type = other.type;
    name = other.name;
    top = other.top;
    height = other.height;
    visible = other.visible;
    dataset = other.dataset;
    condition = other.condition;
    drillDown = other.drillDown;
    expanded = other.expanded;
    reprintOnNewPage = other.reprintOnNewPage;
    startNewPage = other.startNewPage;
    stretch = other.stretch;
    onBeforePrint = other.onBeforePrint;
    onAfterPrint = other.onAfterPrint;
    // Objects are owned through unique_ptr, so each one is cloned and the copy never shares an
    // object with the original.
    objects.clear();
    for (const auto &object : other.objects)
        objects.push_back(object->clone());
    return *this;
}

QSizeF ReportPage::pageSize() const
{
    const double shortSide = qMin(paperWidth, paperHeight);
    const double longSide = qMax(paperWidth, paperHeight);
    // The landscape flag alone decides the orientation: paper of 297 by 210 with landscape off
    // still gives 210 by 297.
    return landscape ? QSizeF(longSide, shortSide) : QSizeF(shortSide, longSide);
}

Band &ReportPage::addBand(BandType type, const QString &bandName, double height)
{
    Band band;
    band.type = type;
    band.name = bandName;
    band.height = height;
    // A new band starts where the last one ends: after a band at 0 of height 20, the next gets top
    // 20.
    band.top = bands.empty() ? 0 : bands.back().top + bands.back().height;
    bands.push_back(std::move(band));
    return bands.back();
}

} // namespace harkel
