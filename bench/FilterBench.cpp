// The filter threads over 100,000 Persian items: a filter's time from the
// wake-up until its rows are shown, the GUI thread's time to show a pass's
// result, and the longest time the GUI thread is held while filters change
// every 10 ms.
//
// Targets: a filter's rows are shown within 20 ms; the GUI thread is never
// held longer than 50 ms.

#include "OrvelAFStandardLookup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace harkel;

namespace {

constexpr int kItems = 100000;

QString ItemText(int i)
{
    static const char *const kinds[] = {"حساب معین", "تفصیلی", "مرکز هزینه", "پروژه", "کالای انبار"};
    static const char *const places[] = {"تهران", "اصفهان", "شیراز", "تبریز", "مشهد", "کرمان", "یزد"};
    return QStringLiteral("%1 %2 شماره %3")
        .arg(QString::fromUtf8(kinds[i % 5]), QString::fromUtf8(places[(i / 5) % 7]))
        .arg(i);
}

void Fill(TWholeItems &items)
{
    for (int i = 0; i < kItems; ++i)
        items.Add(MakeListItem(ItemText(i), QString::number(i), i % 50 == 0));
}

// A new filter's time until its rows are shown, read on the GUI thread:
// from the wake-up until the waiting protocol returns after the hand-over.
// (The worker's own clock would be read before it is written: the hand-over
// may run before the worker goes on.)
void BM_FilterPass(benchmark::State &state)
{
    const QString filters[] = {QStringLiteral("شیراز شماره 7"), QStringLiteral("شماره")};
    const QString filter = filters[state.range(0)];
    TWholeItems items;
    Fill(items);
    TLookupListModel rows;
    TCLBFilterThread thread(&items, &rows);
    int flip = 0;
    for (auto _ : state) {
        // Two spellings of one filter: a change every time, the same matches.
        thread.SetFilter(flip++ % 2 ? filter : QString(filter).replace(QStringLiteral("ی"), QStringLiteral("\u064A")));
        QElapsedTimer clock;
        clock.start();
        thread.Wake();
        thread.WaitForFilterThread();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["matches"] = double(rows.rowCount());
}
BENCHMARK(BM_FilterPass)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The GUI thread's time to show a result of n matches in a shown
// check-list box, its layout and painting included.
void BM_HandOver(benchmark::State &state)
{
    const int matches = int(state.range(0));
    TAFLUCheckListBox box;
    box.resize(400, 600);
    box.show();
    TListItems batches[2];
    for (int i = 0; i < matches; ++i) {
        batches[0].append(MakeListItem(ItemText(i), QString::number(i), false));
        batches[1].append(MakeListItem(ItemText(i + 1), QString::number(i + 1), false));
    }
    QCoreApplication::processEvents();
    int flip = 0;
    for (auto _ : state) {
        box.Rows()->SetRows(batches[flip++ % 2], {}, false);
        QCoreApplication::processEvents(); // the view lays out and paints
    }
}
BENCHMARK(BM_HandOver)->Arg(100000)->Arg(100)->Unit(benchmark::kMillisecond);

// The longest gap between 1 ms ticks of the GUI thread while 20 filters
// arrive 10 ms apart at a shown box of 100,000 items, until the last is shown.
void BM_GuiStall(benchmark::State &state)
{
    TAFLUCheckListBox box;
    box.resize(400, 600);
    for (int i = 0; i < kItems; ++i)
        box.Add(ItemText(i), QString::number(i), i % 50 == 0);
    box.show();
    box.ShowAllItems();
    box.WaitForFilterThread();
    const QString typed = QStringLiteral("کالای انبار تهران شماره 1");
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        qint64 longest = 0;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - lastTick);
            lastTick = now;
        });
        int changes = 0;
        QTimer typing;
        typing.setTimerType(Qt::PreciseTimer);
        typing.setInterval(10);
        QEventLoop loop;
        QObject::connect(&typing, &QTimer::timeout, [&] {
            // Typing a word, and taking it back now and then.
            const int length = 1 + (changes * 7) % int(typed.size());
            box.FilterThread()->SetFilter(typed.left(length));
            box.FilterThread()->Wake();
            if (++changes == 20) {
                typing.stop();
                QTimer::singleShot(0, &loop, [&] {
                    box.WaitForFilterThread();
                    loop.quit();
                });
            }
        });
        lastTick = clock.nsecsElapsed();
        ticks.start();
        typing.start();
        loop.exec();
        ticks.stop();
        const double ms = double(longest) / 1e6;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["longest_stall_ms"] = worst;
}
BENCHMARK(BM_GuiStall)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf(
        "targets: a filter shown (BM_FilterPass) within 20 ms; the GUI thread held (longest_stall_ms) under 50 ms\n");
    benchmark::Shutdown();
    return 0;
}
