// The attachment viewer's memory at each zoom step: the peak resident
// memory above what the program held before the step, while the viewer
// loads the document and shows its page at the zoom, scrolled to its top
// left corner, its centre and its bottom right corner. Two documents: an A4
// PDF, and a PDF of a few hundred bytes whose page is 14400 x 14400 points.
//
// Target: under 150 MB above the program's own at every step.

#include "AttachSamples.h"

#include "docviewer/DocumentViewer.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include <malloc.h>

using namespace harkel;
using harkel::docviewer::DocumentViewer;

namespace {

// A field of /proc/self/status in kibibytes ("VmRSS:", "VmHWM:").
double StatusKib(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// The kernel's peak (VmHWM) starts again from the resident memory now.
bool ResetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

QByteArray Document(int Which)
{
    return Which == 0 ? test::SamplePdf(1) : test::TinyPdf(QSizeF(14400, 14400));
}

void BM_ViewerPeakMemory(benchmark::State &state)
{
    const QByteArray bytes = Document(int(state.range(0)));
    const int zoom = int(state.range(1));
    DocumentViewer viewer;
    viewer.resize(1600, 1000);
    viewer.show();
    double peak = 0;
    for (auto _ : state) {
        viewer.Close();
        QApplication::processEvents();
        // Memory freed by the step before goes back to the system, so that
        // this step's peak is not hidden in it.
        malloc_trim(0);
        if (!ResetPeak()) {
            state.SkipWithError("the peak memory cannot be reset (/proc/self/clear_refs)");
            return;
        }
        const double before = StatusKib("VmRSS:");
        viewer.Load(bytes);
        viewer.SetZoomPercent(zoom);
        QScrollBar *h = viewer.horizontalScrollBar();
        QScrollBar *v = viewer.verticalScrollBar();
        for (const double at : {0.0, 0.5, 1.0}) {
            h->setValue(h->minimum() + int((h->maximum() - h->minimum()) * at));
            v->setValue(v->minimum() + int((v->maximum() - v->minimum()) * at));
            benchmark::DoNotOptimize(viewer.viewport()->grab());
        }
        peak = std::max(peak, (StatusKib("VmHWM:") - before) / 1024);
    }
    state.counters["peak_MB"] = peak;
    state.SetLabel(state.range(0) == 0 ? "A4" : "14400pt");
}
BENCHMARK(BM_ViewerPeakMemory)
    ->ArgsProduct({{0, 1}, {10, 25, 50, 75, 100, 125, 150, 200, 300, 400, 800, 1600}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("target: peak_MB (above the memory held before each step) under 150 at every zoom\n");
    benchmark::Shutdown();
    return 0;
}
