// Ordering 100,000 codes by title with the Persian sort key, against
// QCollator for the "fa" locale sorting the same titles in the same run.

#include "records/DocContent.h"

#include <QCollator>
#include <QCoreApplication>
#include <QRandomGenerator>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace harkel;

namespace {

// Times TCodingList::Order on 100,000 generated codes against std::stable_sort with a QCollator
// for Persian (Iran) over the same items. main hands both benchmark names to RatioReporter with a
// target of 3. Codes builds the list once, and each benchmark copies it per iteration with timing
// paused, so every timed sort starts from the same unsorted order.
constexpr int kCodes = 100000;

// Titles of two to four Persian words drawn from the whole alphabet.
const TCodingList &Codes()
{
    // Built once, on the first call. That call comes inside a paused region, so generating 100,000
    // titles is never timed.
    static const TCodingList codes = [] {
        const QString letters = QString::fromUtf16(u"\u0627\u0628\u067E\u062A\u062B\u062C\u0686\u062D\u062E\u062F"
                                                   u"\u0630\u0631\u0632\u0698\u0633\u0634\u0635\u0636\u0637\u0638"
                                                   u"\u0639\u063A\u0641\u0642\u06A9\u06AF\u0644\u0645\u0646\u0648"
                                                   u"\u0647\u06CC");
        // The fixed seed gives the same titles in every run, so both benchmarks sort identical
        // data.
        QRandomGenerator rng(1405);
        TCodingList list;
        list.reserve(kCodes);
        for (int i = 0; i < kCodes; ++i) {
            TCodingItem item;
            // Numbers start at 1000000, so each is distinct and seven digits long: i = 0 gives
            // "1000000", i = 99999 gives "1099999".
            item.Num = QString::number(1000000 + i);
            // bounded's upper limit is exclusive, so a title has 2 to 4 words and, below, each
            // word has 2 to 6 letters.
            const int words = rng.bounded(2, 5);
            for (int w = 0; w < words; ++w) {
                if (w)
                    item.Title += QLatin1Char(' ');
                const int len = rng.bounded(2, 7);
                for (int k = 0; k < len; ++k)
                    item.Title += letters.at(rng.bounded(letters.size()));
            }
            item.Active = true;
            list.append(item);
        }
        return list;
    }();
    return codes;
}

void BM_OrderByTitle_FarsiKey(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TCodingList list = Codes();
        // The copy shares the static list's data until it is detached. Detaching while paused
        // keeps any copy-on-write out of the timed sort and leaves Codes unsorted for the next
        // iteration.
        list.detach();
        state.ResumeTiming();
        list.Order();
        // Keeps the sorted result observable, so the sort cannot be optimised away.
        benchmark::DoNotOptimize(list.constData());
    }
}

void BM_OrderByTitle_QCollator(benchmark::State &state)
{
    // The collator is built once, outside the loop, so its setup is not timed.
    QCollator collator{QLocale(QLocale::Persian, QLocale::Iran)};
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TCodingItem> items(Codes().cbegin(), Codes().cend());
        state.ResumeTiming();
        // The sort is stable, so items with titles that compare equal keep their generated order.
        std::stable_sort(items.begin(), items.end(), [&](const TCodingItem &l, const TCodingItem &r) {
            return collator.compare(l.Title, r.Title) < 0;
        });
        benchmark::DoNotOptimize(items.data());
    }
}

// These names must match the strings given to RatioReporter in main, or no ratio is printed.
BENCHMARK(BM_OrderByTitle_FarsiKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderByTitle_QCollator)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // A target of 3 means the key sort should be at least three times faster than QCollator. The
    // reporter prints the QCollator time divided by ours.
    harkel::bench::RatioReporter reporter(
        {{"OrderByTitle", "BM_OrderByTitle_FarsiKey", "BM_OrderByTitle_QCollator", 3}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
