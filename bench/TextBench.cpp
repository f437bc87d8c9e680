// NormalizeFarsi throughput on one megabyte of Persian text.

#include "text/FarsiText.h"

#include <benchmark/benchmark.h>

using namespace harkel;

namespace {

// The line is appended until the text holds at least 512K UTF-16 units, then cut to exactly that
// count, so the last copy may end partway through a line. Reserving one extra line up front means
// the appends never reallocate.
QString PersianMegabyte()
{
    // A voucher-like line with every folded letter, blanks and tatweels.
    const QString line = QString::fromUtf16(
        u"\u0633\u0646\u062F \u062D\u0633\u0627\u0628\u062F\u0627\u0631\u06CC \u0634\u0645\u0627\u0631\u0647 "
        u"\u06F1\u06F2\u06F3 \u0628\u0627\u0628\u062A \u062E\u0631\u06CC\u062F \u06A9\u0627\u0644\u0627\u06CC "
        u"\u0645\u0640\u0640\u0633\u0626\u0648\u0644 \u0622\u0628 \u0623\u0645\u0648\u0631 "
        u"\u0625\u062F\u0627\u0631\u0647 "
        u"\u0645\u0624\u0633\u0633\u0647 \u0634\u06CC\u0621\n");
    QString text;
    // 512 × 1024 = 524288 units of 2 bytes each, which is 1,048,576 bytes.
    const qsizetype units = 512 * 1024; // 1 MB of UTF-16
    text.reserve(units + line.size());
    while (text.size() < units)
        text += line;
    text.truncate(units);
    return text;
}

void BM_NormalizeFarsi_1MB(benchmark::State &state)
{
    const QString text = PersianMegabyte();
    for (auto _ : state)
        benchmark::DoNotOptimize(NormalizeFarsi(text));
    // Each iteration counts 524288 × 2 = 1,048,576 bytes.
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}

BENCHMARK(BM_NormalizeFarsi_1MB);

} // namespace
