// Building and writing a 1,000-page report against drawing the same text
// items straight onto a PDF writer.

#include "RatioReporter.h"

#include "report/Report.h"
#include "report/ReportExport.h"
#include "report/ReportFonts.h"

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <memory>

using namespace harkel;

namespace {

// Fifty thousand rows in groups of 100 give 500 distinct values in the Group column (0 to 499).
constexpr int kRows = 50000;
constexpr int kRowsPerGroup = 100;

// Row r goes to group r / 100, so rows 0 to 99 are group 0 and row 12345 is group 123. The label
// carries the 1-based row number. Amount is (r * 37) % 100000, so it stays within 0..99999; for
// example, row 3000 gives 111000 % 100000 = 11000.
std::unique_ptr<MemoryDataset> makeData()
{
    auto data = std::make_unique<MemoryDataset>(
        QStringLiteral("D"), QStringList{QStringLiteral("Group"), QStringLiteral("Name"), QStringLiteral("Amount")});
    for (int row = 0; row < kRows; ++row)
        data->appendRow(
            {row / kRowsPerGroup, QString::fromUtf8("حساب شماره %1").arg(row + 1), double((row * 37) % 100000)});
    return data;
}

// Each call builds a fresh report over the dataset the caller passes. Both benchmarks keep that
// dataset alive for as long as the report is used.
std::unique_ptr<Report> makeReport(MemoryDataset *data)
{
    auto report = std::make_unique<Report>();
    report->addDataset(data);
    ReportPage &page = report->addPage(QStringLiteral("P"));
    // The width is in the units BM_Report_StraightPdf scales as millimetres. The three row items
    // fill it without overlap: Amount spans 0 to 50, Name spans 50 to 170, and Line spans 170 to
    // 190.
    const double width = 190;
    // The helper returns the new item so that callers can set bold or a display format on it after
    // adding it.
    auto text = [](Band &band, const char *name, const QRectF &rect, const char *utf8) {
        TextObject *t = band.add<TextObject>(QString::fromLatin1(name), rect);
        t->text = QString::fromUtf8(utf8);
        return t;
    };
    Band &header = page.addBand(BandType::PageHeader, QStringLiteral("H"), 8);
    text(header, "Title", QRectF(0, 1, width, 6), "دفتر حساب ها");
    Band &group = page.addBand(BandType::GroupHeader, QStringLiteral("G"), 5);
    group.condition = QStringLiteral("<D.\"Group\">");
    // The group's total in its header takes the look-ahead pass over the records.
    text(group, "GroupNo", QRectF(0, 0, width, 5), "گروه [D.\"Group\"]: [SUM(<D.\"Amount\">)]")->bold = true;
    Band &rows = page.addBand(BandType::MasterData, QStringLiteral("M"), 5);
    rows.dataset = QStringLiteral("D");
    text(rows, "Line", QRectF(width - 20, 0, 20, 5), "[Line#]");
    text(rows, "Name", QRectF(50, 0, width - 70, 5), "[D.\"Name\"]");
    TextObject *amount = text(rows, "Amount", QRectF(0, 0, 50, 5), "[D.\"Amount\"]");
    amount->format = DisplayFormat::Numeric;
    // With this mask the largest amount, 99999, would read "99,999", with no decimals.
    amount->formatMask = QStringLiteral("#,##0");
    Band &footer = page.addBand(BandType::PageFooter, QStringLiteral("F"), 8);
    text(footer, "PageNo", QRectF(0, 1, width, 6), "صفحه [Page#]");
    return report;
}

// ru_maxrss is the process's peak since it started, in kilobytes on Linux. A later benchmark
// therefore reports at least the peak of every run before it.
void reportPeak(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// The timing covers building the report, preparing it and exporting it. The dataset is made once,
// outside the loop. The page count reported is that of the last iteration.
void BM_Report_PrepareAndPdf(benchmark::State &state)
{
    auto data = makeData();
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        auto report = makeReport(data.get());
        report->prepare();
        ExportToPdf(*report, dir.filePath(QStringLiteral("report.pdf")));
        pages = report->prepared().pageCount();
    }
    state.counters["pages"] = pages;
    // kIsRate divides by the elapsed time; for example, 1000 pages × 2 iterations in 4 s gives 500
    // pages/s.
    state.counters["pages/s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    reportPeak(state);
}

// The limit: the same text items drawn one by one with QPainter::drawText.
void BM_Report_StraightPdf(benchmark::State &state)
{
    auto data = makeData();
    auto report = makeReport(data.get());
    // Preparation happens outside the timing loop, so only the drawing of the prepared items is
    // timed.
    report->prepare();
    const PreparedReport &prepared = report->prepared();
    QTemporaryDir dir;
    for (auto _ : state) {
        QPdfWriter writer(dir.filePath(QStringLiteral("straight.pdf")));
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.setLayoutDirection(Qt::RightToLeft);
        // This gives 1200 dots per inch ÷ 25.4 mm per inch ≈ 47.24 dots per millimetre, so the
        // 190-unit title is about 8976 dots wide.
        const double k = 1200 / 25.4;
        for (int p = 0; p < prepared.pageCount(); ++p) {
            if (p > 0)
                writer.newPage();
            for (const PreparedItem &item : prepared.pages[p].items) {
                // A QFont is built and set for every item, so per-item font setup is part of the
                // measured limit.
                QFont font(item.fontFamily);
                font.setPointSizeF(item.fontSize);
                font.setBold(item.bold);
                painter.setFont(font);
                const QRectF r(item.rect.x() * k, item.rect.y() * k, item.rect.width() * k, item.rect.height() * k);
                // Every item is drawn right-aligned and vertically centred, whatever format its
                // text object had.
                painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, item.text);
            }
        }
    }
    state.counters["pages/s"] =
        benchmark::Counter(double(prepared.pageCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
    reportPeak(state);
}

// A fixed count of 2 makes both names end in "/iterations:2", which is how the reporter below
// looks them up.
BENCHMARK(BM_Report_StraightPdf)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Report_PrepareAndPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The font substitutions are installed before any benchmark, so both runs draw with the same
    // fonts.
    InstallReportFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    // The full path's run is compared with the straight drawing, with 1.5 as its limit.
    harkel::bench::RatioReporter reporter(
        {{"Report to PDF", "BM_Report_PrepareAndPdf/iterations:2", "BM_Report_StraightPdf/iterations:2", 1.5, true}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
