#pragma once

#include "report/Report.h"

#include <memory>

namespace harkel::test {

// A Persian sales report over an in-memory table: a title with a logo, page
// header and footer ("صفحه N از M"), a group per region with its total, one
// row per sale and a summary with the grand total and the row count.
struct SampleReport {
    static constexpr int kRegions = 10;
    static constexpr int kRowsPerRegion = 300;

    SampleReport();
    std::unique_ptr<Report> report;
    MemoryDataset *sales = nullptr;

    static qint64 amount(int row) { return (row * 37) % 1000 + 1; }
    static QString regionName(int region);
    static qint64 regionTotal(int region);
    static qint64 grandTotal();
};

} // namespace harkel::test
