#include "widgets/GridSizes.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace harkel {

namespace {

constexpr int kNarrowest = 4;

} // namespace

void AllowFormSizes(QTableView *Grid)
{
    // Before any size is given: the minimum also bounds the sizes set later.
    Grid->horizontalHeader()->setMinimumSectionSize(kNarrowest);
    Grid->verticalHeader()->setMinimumSectionSize(kNarrowest);
}

int RowHeightFor(const QTableView *Grid, int Height)
{
    return std::max(Height, Grid->fontMetrics().height() + 2);
}

void SetFormRowHeight(QTableView *Grid, int Height)
{
    AllowFormSizes(Grid);
    Grid->verticalHeader()->setDefaultSectionSize(RowHeightFor(Grid, Height));
}

} // namespace harkel
