// The attachment viewer's memory at each zoom step: the peak resident
// memory above what the program held before the step, while the viewer
// loads the document and shows its page at the zoom, scrolled to its top
// left corner, its centre and its bottom right corner; and the printer's,
// while it prints the document to a PDF file. The documents: an A4 PDF, a
// PDF of a few hundred bytes whose page is 14400 x 14400 points, scans (PNG
// and TIFF, up to 11000 pixels square), a phone's photo of 48 megapixels
// at 72 dpi and a progressive JPEG of 8000 x 8000 (whose decoder holds its
// coefficients whole, two bytes a sample, besides), and small pictures, one turned by its orientation.
//
// Target: under 150 MB above the program's own at every step.

#include "AttachSamples.h"
#include "PdfSamples.h"

#include "docviewer/DocumentPrinter.h"
#include "docviewer/DocumentViewer.h"
#include "docviewer/PageSource.h"
#include "docviewer/PictureReader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>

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

struct Document {
    const char *label;
    std::function<QByteArray()> make;
};

const std::array Documents{
    Document{"A4", [] { return test::SamplePdf(1); }},
    Document{"14400pt", [] { return test::TinyPdf(QSizeF(14400, 14400)); }},
    Document{"A4-600dpi-png", [] { return test::ScanPng({QSize(4960, 7016)}, 600); }},
    Document{"5700-png",
             [] {
                 return test::ScanPng({QSize(5700, 5700), 0, true}, 0);
             }},
    Document{"8000-png",
             [] {
                 return test::ScanPng({QSize(8000, 8000), 0, true}, 0);
             }},
    Document{"11000-tiff", [] { return test::ScanTiff({{QSize(11000, 11000)}}, 0); }},
    Document{"8000-tiff", [] { return test::ScanTiff(QList<test::ScanPage>(40, {QSize(8000, 8000)}), 0); }},
    Document{"8000x6000-jpeg",
             [] {
                 return test::ScanJpeg({QSize(8000, 6000), 0, true}, 72, false);
             }},
    Document{"8000-progressive-jpeg",
             [] {
                 return test::ScanJpeg({QSize(8000, 8000), 0, true}, 72, true);
             }},
    Document{"2400x1800-png",
             [] {
                 return test::ScanPng({QSize(2400, 1800), 0, true}, 72);
             }},
    Document{"2400x1800-turned-tiff",
             [] {
                 return test::ScanTiff({{QSize(2400, 1800), 0, false, false, true}}, 72);
             }},
};

// Each document is made once, before any case measures.
const QByteArray &Bytes(int Which)
{
    static std::map<int, QByteArray> made;
    auto found = made.find(Which);
    if (found == made.end())
        found = made.emplace(Which, Documents.at(size_t(Which)).make()).first;
    return found->second;
}

void BM_ViewerPeakMemory(benchmark::State &state)
{
    const QByteArray &bytes = Bytes(int(state.range(0)));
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
        try {
            viewer.Load(bytes);
        } catch (const docviewer::LoadError &e) {
            state.SkipWithError(e.message().toStdString().c_str());
            return;
        }
        viewer.SetZoomPercent(zoom);
        QScrollBar *h = viewer.horizontalScrollBar();
        QScrollBar *v = viewer.verticalScrollBar();
        const QList<int> pages = viewer.PageCount() > 1 ? QList<int>{0, viewer.PageCount() - 1} : QList<int>{0};
        for (const int page : pages) {
            viewer.GoToPage(page);
            for (const double at : {0.0, 0.5, 1.0}) {
                h->setValue(h->minimum() + int((h->maximum() - h->minimum()) * at));
                v->setValue(v->minimum() + int((v->maximum() - v->minimum()) * at));
                benchmark::DoNotOptimize(viewer.viewport()->grab());
                if (!viewer.PageError().isEmpty()) {
                    state.SkipWithError(viewer.PageError().toStdString().c_str());
                    return;
                }
            }
        }
        peak = std::max(peak, (StatusKib("VmHWM:") - before) / 1024);
    }
    state.counters["peak_MB"] = peak;
    state.SetLabel(Documents.at(size_t(state.range(0))).label);
}
BENCHMARK(BM_ViewerPeakMemory)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {10, 25, 50, 75, 100, 125, 150, 200, 300, 400, 800, 1600}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_PrinterPeakMemory(benchmark::State &state)
{
    const QByteArray &bytes = Bytes(int(state.range(0)));
    QTemporaryDir dir;
    double peak = 0;
    for (auto _ : state) {
        malloc_trim(0);
        if (!ResetPeak()) {
            state.SkipWithError("the peak memory cannot be reset (/proc/self/clear_refs)");
            return;
        }
        const double before = StatusKib("VmRSS:");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        try {
            docviewer::DocumentPrinter().Print(bytes, printer, QStringLiteral("1-3"));
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            return;
        }
        peak = std::max(peak, (StatusKib("VmHWM:") - before) / 1024);
    }
    state.counters["peak_MB"] = peak;
    state.SetLabel(Documents.at(size_t(state.range(0))).label);
}
BENCHMARK(BM_PrinterPeakMemory)->DenseRange(2, 10)->Iterations(1)->Unit(benchmark::kMillisecond);

// The time the viewer takes to open a document and draw its first page
// fitted to the window: the largest real documents, pages of each shape
// at the most decoding work the viewer accepts, and small hostile files
// that ask for far more, which are refused.
//
// Target: a few seconds for every document shown; a hostile file refused
// in well under a second, or, a progressive JPEG, as its scans pass the
// bound.
struct Timed {
    const char *label;
    std::function<QByteArray()> make;
};

// The height of a picture of the width whose decoding takes the most work
// the viewer accepts, row by row.
int HeightAtTheBound(int Width)
{
    return int(docviewer::MaxPageWork / (Width + docviewer::RowWork));
}

const std::array TimedDocuments{
    Timed{"fax-10000x48000", [] { return test::FaxTiff(QSize(10000, 48000)); }},
    Timed{"11000-tiff", [] { return Bytes(5); }},
    Timed{"8000-tiff-40-pages", [] { return Bytes(6); }},
    Timed{"A4-600dpi-png", [] { return Bytes(2); }},
    Timed{"8000x6000-jpeg", [] { return Bytes(7); }},
    Timed{"8000-progressive-jpeg", [] { return Bytes(8); }},
    Timed{"bound-png-1-wide", [] { return test::PlainPng(QSize(1, HeightAtTheBound(1)), 0); }},
    Timed{"bound-png-20000-wide", [] { return test::PlainPng(QSize(20000, HeightAtTheBound(20000)), 0); }},
    Timed{"bound-tiff-1-wide", [] { return test::PlainTiff(QSize(1, HeightAtTheBound(1))); }},
    Timed{"bound-tiff-20000-wide", [] { return test::PlainTiff(QSize(20000, HeightAtTheBound(20000))); }},
    Timed{"bound-jpeg-8000-250-scans", [] { return test::ManyScansJpeg(QSize(8000, 8000), 250); }},
    Timed{"hostile-png-1x1000000000", [] { return test::PlainPng(QSize(1, 1000000000), 0); }},
    Timed{"hostile-png-1x200000000", [] { return test::PlainPng(QSize(1, 200000000), 0); }},
    Timed{"hostile-tiff-1x400000000", [] { return test::PlainTiff(QSize(1, 400000000)); }},
    Timed{"hostile-png-1000000x2000", [] { return test::PlainPng(QSize(1000000, 2000), 0); }},
    Timed{"hostile-jpeg-8000-5000-scans", [] { return test::ManyScansJpeg(QSize(8000, 8000), 5000); }},
};

void BM_ViewerOpensAndDraws(benchmark::State &state)
{
    const Timed &document = TimedDocuments.at(size_t(state.range(0)));
    const QByteArray bytes = document.make();
    DocumentViewer viewer;
    viewer.resize(1600, 1000);
    viewer.show();
    QString label = QString::fromLatin1(document.label) + QStringLiteral(" %1 KB").arg(bytes.size() / 1024);
    for (auto _ : state) {
        viewer.Close();
        try {
            viewer.Load(bytes);
            benchmark::DoNotOptimize(viewer.viewport()->grab());
            if (!viewer.PageError().isEmpty())
                label += QStringLiteral(" not drawn: ") + viewer.PageError();
        } catch (const docviewer::LoadError &e) {
            label += QStringLiteral(" refused: ") + e.message();
        }
    }
    state.SetLabel(label.toStdString());
}
BENCHMARK(BM_ViewerOpensAndDraws)
    ->DenseRange(0, int(TimedDocuments.size()) - 1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// PDF pages, drawn by the helper process: the time to open a PDF and draw
// its first page fitted to the window, and to print it whole to a PDF file,
// with the peak memory of the program (above what it held before) and of the
// helper. Real PDFs (a dense drawing of 200,000 strokes, 300 pages of text)
// and costly ones (nested forms, millions of fills, a 1-bit picture of 65500
// pixels square), which are stopped at the limits.
//
// Target: real PDFs within 1.2 times their times drawn in the program's own
// process; costly ones stopped within the time limit (5 s); the program's
// peak under 150 MB, the helper's within its limit (1 GB).
struct PdfDocument {
    const char *label;
    std::function<QByteArray()> make;
};

QByteArray OnePage(const std::function<void(test::PdfWriter &)> &Add)
{
    test::PdfWriter writer;
    Add(writer);
    return writer.Finish();
}

const std::array PdfDocuments{
    PdfDocument{"dense-200000-strokes", [] { return OnePage([](auto &w) { test::AddDenseDrawingPage(w, 200000); }); }},
    PdfDocument{"text-300-pages", [] { return test::TextPdf(300); }},
    PdfDocument{"forms-8x6", [] { return OnePage([](auto &w) { test::AddNestedFormsPage(w, 8, 6); }); }},
    PdfDocument{"forms-8x7", [] { return OnePage([](auto &w) { test::AddNestedFormsPage(w, 8, 7); }); }},
    PdfDocument{"forms-16x6", [] { return OnePage([](auto &w) { test::AddNestedFormsPage(w, 16, 6); }); }},
    PdfDocument{"fills-3000000", [] { return OnePage([](auto &w) { test::AddFillsPage(w, 3000000); }); }},
    PdfDocument{"bitmap-65500", [] { return OnePage([](auto &w) { test::AddHugeBitmapPage(w, 65500); }); }},
};

// The most memory any child process of the program holds while it lives
// (its peak resident memory), looked at every few milliseconds.
class ChildPeak {
public:
    ChildPeak()
        : m_thread([this] {
              while (!m_stop) {
                  const QDir tasks(QStringLiteral("/proc/self/task"));
                  for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                      QFile children(tasks.filePath(task + QStringLiteral("/children")));
                      if (!children.open(QIODevice::ReadOnly))
                          continue;
                      for (const QByteArray &pid : children.readAll().split(' '))
                          if (!pid.trimmed().isEmpty())
                              m_peak = std::max(m_peak.load(), ChildKib(pid.trimmed()));
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~ChildPeak()
    {
        m_stop = true;
        m_thread.join();
    }
    double Mib() const { return m_peak / 1024; }

private:
    static double ChildKib(const QByteArray &Pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(QString::fromLatin1(Pid)));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble();
        return 0;
    }

    std::atomic<bool> m_stop = false;
    std::atomic<double> m_peak = 0;
    std::thread m_thread;
};

void BM_PdfOpensAndDraws(benchmark::State &state)
{
    const PdfDocument &document = PdfDocuments.at(size_t(state.range(0)));
    const QByteArray bytes = document.make();
    DocumentViewer viewer;
    viewer.resize(1600, 1000);
    viewer.show();
    QString label = QString::fromLatin1(document.label) + QStringLiteral(" %1 KB").arg(bytes.size() / 1024);
    double peak = 0;
    double helperPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        viewer.Close();
        QApplication::processEvents();
        malloc_trim(0);
        ResetPeak();
        const double before = StatusKib("VmRSS:");
        state.ResumeTiming();
        {
            const ChildPeak helper;
            try {
                viewer.Load(bytes);
                benchmark::DoNotOptimize(viewer.viewport()->grab());
                QApplication::processEvents();
                if (!viewer.PageError().isEmpty())
                    label += QStringLiteral(" not drawn: ") + viewer.PageError();
            } catch (const docviewer::LoadError &e) {
                label += QStringLiteral(" refused: ") + e.message();
            }
            helperPeak = std::max(helperPeak, helper.Mib());
        }
        peak = std::max(peak, (StatusKib("VmHWM:") - before) / 1024);
    }
    state.counters["peak_MB"] = peak;
    state.counters["helper_peak_MB"] = helperPeak;
    state.SetLabel(label.toStdString());
}
BENCHMARK(BM_PdfOpensAndDraws)
    ->DenseRange(0, int(PdfDocuments.size()) - 1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_PdfPrints(benchmark::State &state)
{
    const PdfDocument &document = PdfDocuments.at(size_t(state.range(0)));
    const QByteArray bytes = document.make();
    QTemporaryDir dir;
    QString label = QString::fromLatin1(document.label);
    double peak = 0;
    double helperPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        ResetPeak();
        const double before = StatusKib("VmRSS:");
        state.ResumeTiming();
        {
            const ChildPeak helper;
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
            try {
                docviewer::DocumentPrinter().Print(bytes, printer, QString());
            } catch (const Error &e) {
                label += QStringLiteral(" refused: ") + e.message();
            } catch (const std::exception &e) {
                label += QStringLiteral(" refused: ") + QString::fromUtf8(e.what());
            }
            helperPeak = std::max(helperPeak, helper.Mib());
        }
        peak = std::max(peak, (StatusKib("VmHWM:") - before) / 1024);
    }
    state.counters["peak_MB"] = peak;
    state.counters["helper_peak_MB"] = helperPeak;
    state.SetLabel(label.toStdString());
}
BENCHMARK(BM_PdfPrints)
    ->DenseRange(0, int(PdfDocuments.size()) - 1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The documents are made before the first case: their bytes are part of
    // the program's own memory, not of a step's.
    for (size_t i = 0; i < Documents.size(); ++i)
        Bytes(int(i));
    benchmark::RunSpecifiedBenchmarks();
    std::printf("target: peak_MB (above the memory held before each step) under 150 at every zoom and while printing;\n"
                "a document opened and drawn in a few seconds, a hostile one refused in well under one\n");
    benchmark::Shutdown();
    return 0;
}
