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
#include "PictureSamples.h"

#include "docviewer/DocumentPrinter.h"
#include "docviewer/DocumentViewer.h"
#include "docviewer/PageSource.h"
#include "docviewer/PictureReader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>

#include <malloc.h>

using namespace harkel;
using harkel::docviewer::DocumentViewer;

namespace {

// A field of a process's status in kibibytes ("VmRSS:", "VmHWM:"), this
// program's by default.
double StatusKib(const char *field, const QString &file = QStringLiteral("/proc/self/status"))
{
    QFile status(file);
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

// The peak resident memory of a case's steps, each above what the program
// held as it began.
class PeakMemory {
public:
    // Gives memory freed by the step before back to the system, so that this
    // step's peak is not hidden in it, and starts the kernel's peak again;
    // false when it cannot be started again.
    bool Begin()
    {
        malloc_trim(0);
        const bool reset = ResetPeak();
        m_before = StatusKib("VmRSS:");
        return reset;
    }
    void End() { m_peak = std::max(m_peak, (StatusKib("VmHWM:") - m_before) / 1024); }
    double Mib() const { return m_peak; }

private:
    double m_before = 0;
    double m_peak = 0;
};

struct Document {
    const char *label;
    std::function<QByteArray()> make;
};

// The label of a case's document and its size.
QString SizedLabel(const char *Label, const QByteArray &Bytes)
{
    return QString::fromLatin1(Label) + QStringLiteral(" %1 KB").arg(Bytes.size() / 1024);
}

// The viewer at the size of a large window, shown.
struct ShownViewer : DocumentViewer {
    ShownViewer()
    {
        resize(1600, 1000);
        show();
    }
};

// Opens the bytes in the viewer and draws its page; a page not drawn, or
// bytes refused, are told in Label. Settle: the events the drawing posted
// are handled before its error is read.
void OpenAndDraw(DocumentViewer &Viewer, const QByteArray &Bytes, QString &Label, bool Settle = false)
{
    try {
        Viewer.Load(Bytes);
        benchmark::DoNotOptimize(Viewer.viewport()->grab());
        if (Settle)
            QApplication::processEvents();
        if (!Viewer.PageError().isEmpty())
            Label += QStringLiteral(" not drawn: ") + Viewer.PageError();
    } catch (const docviewer::LoadError &e) {
        Label += QStringLiteral(" refused: ") + e.message();
    }
}

// A printer to a PDF file in the folder, made before a case times its
// printing.
class PdfPrinter {
public:
    explicit PdfPrinter(const QTemporaryDir &Dir) : m_printer(QPrinter::HighResolution)
    {
        m_printer.setOutputFormat(QPrinter::PdfFormat);
        m_printer.setOutputFileName(Dir.filePath(QStringLiteral("printed.pdf")));
    }
    // Prints the pages of the bytes ("from-to"; every page when empty).
    void Print(const QByteArray &Bytes, const QString &Pages)
    {
        docviewer::DocumentPrinter().Print(Bytes, m_printer, Pages);
    }

private:
    QPrinter m_printer;
};

// Each case of the list once, timed by the clock on the wall.
template <const auto &Cases>
void EachOnce(benchmark::internal::Benchmark *Case)
{
    Case->DenseRange(0, int(Cases.size()) - 1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}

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
    ShownViewer viewer;
    PeakMemory peak;
    for (auto _ : state) {
        viewer.Close();
        QApplication::processEvents();
        if (!peak.Begin()) {
            state.SkipWithError("the peak memory cannot be reset (/proc/self/clear_refs)");
            return;
        }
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
        peak.End();
    }
    state.counters["peak_MB"] = peak.Mib();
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
    PeakMemory peak;
    for (auto _ : state) {
        if (!peak.Begin()) {
            state.SkipWithError("the peak memory cannot be reset (/proc/self/clear_refs)");
            return;
        }
        PdfPrinter printer(dir);
        try {
            printer.Print(bytes, QStringLiteral("1-3"));
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            return;
        }
        peak.End();
    }
    state.counters["peak_MB"] = peak.Mib();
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

// The picture Make makes of the most rows whose work is within the bound.
QByteArray AtTheBound(const std::function<QByteArray(int Rows)> &Make)
{
    int rows = 1024;
    const double work = double(test::OpenPicture(Make(rows))->Info(0).work);
    rows = int(std::min(double(INT_MAX), rows * double(docviewer::MaxPageWork) / work));
    QByteArray bytes = Make(rows);
    while (test::OpenPicture(bytes)->Info(0).work > docviewer::MaxPageWork)
        bytes = Make(rows -= std::max(1, rows / 1000));
    return bytes;
}

const std::array TimedDocuments{
    Timed{"fax-10000x48000", [] { return test::FaxTiff(QSize(10000, 48000)); }},
    Timed{"11000-tiff", [] { return Bytes(5); }},
    Timed{"8000-tiff-40-pages", [] { return Bytes(6); }},
    Timed{"A4-600dpi-png", [] { return Bytes(2); }},
    Timed{"8000x6000-jpeg", [] { return Bytes(7); }},
    Timed{"8000-progressive-jpeg", [] { return Bytes(8); }},
    Timed{"bound-png-1-wide", [] { return AtTheBound([](int Rows) { return test::PlainPng(QSize(1, Rows), 0); }); }},
    Timed{"bound-png-20000-wide",
          [] { return AtTheBound([](int Rows) { return test::PlainPng(QSize(20000, Rows), 0); }); }},
    Timed{"bound-tiff-1-wide", [] { return AtTheBound([](int Rows) { return test::PlainTiff(QSize(1, Rows)); }); }},
    Timed{"bound-tiff-20000-wide",
          [] { return AtTheBound([](int Rows) { return test::PlainTiff(QSize(20000, Rows)); }); }},
    Timed{"bound-jpeg-8000-198-scans", [] { return test::ManyScansJpeg(QSize(8000, 8000), 198); }},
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
    ShownViewer viewer;
    QString label = SizedLabel(document.label, bytes);
    for (auto _ : state) {
        viewer.Close();
        OpenAndDraw(viewer, bytes, label);
    }
    state.SetLabel(label.toStdString());
}
BENCHMARK(BM_ViewerOpensAndDraws)->Apply(EachOnce<TimedDocuments>);

// JPEGs of each kind of scan at the most work the viewer accepts (each
// the largest picture of its shape whose work, counted from what the file
// declares, stays within the bound), a photo of 108 megapixels, and small
// files declaring far more, refused as they are opened: the time the
// viewer takes to open one and draw it fitted to the window, and the time
// its page takes to print (to a PDF file). The work promised at open and
// the work the last decoding counted are shown beside.
//
// Target: a page accepted opens and draws within 3 s and prints within 6 s;
// one refused from what the file declares is refused within about a second.

// The estimate of the bytes' work; 0 when they are refused.
qint64 JpegWork(const QByteArray &Bytes)
{
    try {
        return docviewer::OpenJpegReader(Bytes)->Info(0).work;
    } catch (const docviewer::LoadError &) {
        return 0;
    }
}

// The largest picture of the aspect whose file Make writes within the bound
// (the bound's work, less a hundredth): from the scale of a picture of the
// aspect, the side scaled by the root of the work left, a few times.
QByteArray JpegAtTheBound(QSize Aspect, const std::function<QByteArray(QSize)> &Make)
{
    constexpr double Aim = 0.99 * double(docviewer::MaxPageWork);
    double scale = 1;
    QByteArray bytes;
    for (int round = 0; round < 6; ++round) {
        const QSize size = (QSizeF(Aspect) * scale).toSize();
        bytes = Make(size);
        const qint64 work = JpegWork(bytes);
        if (work > 0 && std::abs(double(work) - Aim) < 0.01 * Aim)
            break;
        scale *= work > 0 ? std::sqrt(Aim / double(work)) : 0.9;
    }
    return bytes;
}

const std::array JpegShapes{
    Timed{"huffman-first-ac-scans-8000", [] { return test::ManyScansJpeg(QSize(8000, 8000), 198); }},
    Timed{"huffman-each-coefficient-refined",
          [] {
              return JpegAtTheBound(QSize(800, 800), [](QSize Size) {
                  return test::ShapedJpeg(
                      {.size = Size, .progressive = true, .scans = test::RefiningScript(3), .plain = true});
              });
          }},
    Timed{"huffman-band-refined",
          [] {
              const QList<test::JpegScan> script{
                  {-1, 0, 0, 0, 1}, {0, 1, 63, 0, 2}, {0, 1, 63, 2, 1}, {-1, 0, 0, 1, 0}, {0, 1, 63, 1, 0}};
              return JpegAtTheBound(QSize(1000, 1000), [&](QSize Size) {
                  return test::ShapedJpeg({.size = Size, .progressive = true, .scans = script, .plain = true});
              });
          }},
    Timed{"huffman-baseline-grey-plain",
          [] {
              return JpegAtTheBound(QSize(1000, 1000),
                                    [](QSize Size) { return test::ShapedJpeg({.size = Size, .plain = true}); });
          }},
    Timed{"huffman-baseline-photo",
          [] {
              return JpegAtTheBound(QSize(1200, 900),
                                    [](QSize Size) { return test::ShapedJpeg({.size = Size, .colour = true}, 95); });
          }},
    Timed{"huffman-progressive-photo",
          [] {
              return JpegAtTheBound(QSize(1200, 900), [](QSize Size) {
                  return test::ShapedJpeg({.size = Size, .colour = true, .progressive = true}, 95);
              });
          }},
    Timed{"arithmetic-baseline-444-plain",
          [] {
              const QByteArray small = test::ShapedJpeg(
                  {.size = QSize(64, 64), .colour = true, .lumaSampling = 1, .arithmetic = true, .plain = true});
              return JpegAtTheBound(QSize(1000, 1000), [&](QSize Size) { return test::DeclaringSize(small, Size); });
          }},
    Timed{"arithmetic-baseline-photo",
          [] {
              return JpegAtTheBound(QSize(1200, 900), [](QSize Size) {
                  return test::ShapedJpeg({.size = Size, .colour = true, .arithmetic = true}, 95);
              });
          }},
    Timed{"arithmetic-each-coefficient-refined",
          [] {
              return JpegAtTheBound(QSize(800, 800), [](QSize Size) {
                  return test::ShapedJpeg({.size = Size,
                                           .progressive = true,
                                           .arithmetic = true,
                                           .scans = test::RefiningScript(3),
                                           .plain = true});
              });
          }},
    Timed{"arithmetic-progressive-photo",
          [] {
              return JpegAtTheBound(QSize(1200, 900), [](QSize Size) {
                  return test::ShapedJpeg({.size = Size, .colour = true, .progressive = true, .arithmetic = true}, 95);
              });
          }},
    Timed{"photo-108-megapixels",
          [] {
              return test::ScanJpeg({QSize(12000, 9000), 0, true}, 72, false);
          }},
    Timed{"photo-108-megapixels-detailed",
          [] { return test::ShapedJpeg({.size = QSize(12000, 9000), .colour = true}, 85); }},
    Timed{"8000-progressive-jpeg", [] { return Bytes(8); }},
    Timed{"hostile-arithmetic-65500-444",
          [] {
              return test::DeclaringSize(
                  test::ShapedJpeg(
                      {.size = QSize(64, 64), .colour = true, .lumaSampling = 1, .arithmetic = true, .plain = true}),
                  QSize(65500, 65500));
          }},
    Timed{"hostile-progressive-8000-253-refining-scans",
          [] {
              return test::DeclaringSize(
                  test::ShapedJpeg(
                      {.size = QSize(64, 64), .progressive = true, .scans = test::RefiningScript(3), .plain = true}),
                  QSize(8000, 8000));
          }},
};

void BM_JpegAtTheBound(benchmark::State &state)
{
    const Timed &shape = JpegShapes.at(size_t(state.range(0)));
    const QByteArray bytes = shape.make();
    std::unique_ptr<docviewer::PictureReader> reader;
    QString label = SizedLabel(shape.label, bytes);
    try {
        reader = docviewer::OpenJpegReader(bytes);
        const docviewer::PictureInfo info = reader->Info(0);
        label += QStringLiteral(" %1x%2").arg(info.size.width()).arg(info.size.height());
        state.counters["work_M"] = double(info.work) / 1e6;
    } catch (const docviewer::LoadError &) {
    }
    QTemporaryDir dir;
    double openDraw = 0;
    double print = 0;
    for (auto _ : state) {
        ShownViewer viewer;
        QElapsedTimer timer;
        timer.start();
        OpenAndDraw(viewer, bytes, label);
        openDraw = double(timer.nsecsElapsed()) / 1e9;
        if (!reader)
            continue;
        PdfPrinter printer(dir);
        timer.restart();
        try {
            printer.Print(bytes, QString());
        } catch (const std::exception &e) {
            label += QStringLiteral(" not printed: ") + QString::fromUtf8(e.what());
        }
        print = double(timer.nsecsElapsed()) / 1e9;
        // A decoding at the largest scale, as a printer may ask, its bands
        // let go.
        const QSize size = reader->Info(0).size;
        try {
            reader->ReadBands(0, QRect(QPoint(0, 0), size), size, 64, [](const QImage &, int) {});
        } catch (const docviewer::LoadError &e) {
            label += QStringLiteral(" not decoded: ") + e.message();
        }
        state.counters["last_M"] = double(reader->LastWork()) / 1e6;
    }
    state.counters["open_draw_s"] = openDraw;
    state.counters["print_s"] = print;
    state.SetLabel(label.toStdString());
}
BENCHMARK(BM_JpegAtTheBound)->Apply(EachOnce<JpegShapes>);

// The time a reader takes to decode a page of each shape whole, drawn
// small (as the viewer fits it to its window), beside the work counted at
// open (work_M) and while decoding (counted_M): the measure of the work's
// weights. Target: at most about three seconds at MaxPageWork.
struct Shape {
    const char *label;
    std::function<QByteArray()> make;
    std::unique_ptr<docviewer::PictureReader> (*open)(const QByteArray &);
};

const std::array Shapes{
    Shape{"tiff-grey8-strips16-8000", [] { return test::ScanTiff({{QSize(8000, 8000)}}, 0); },
          docviewer::OpenTiffReader},
    Shape{"tiff-grey8-onestrip-20000x12800", [] { return test::ShapedTiff({.size = QSize(20000, 12800)}); },
          docviewer::OpenTiffReader},
    Shape{"tiff-fax-10000x48000", [] { return test::FaxTiff(QSize(10000, 48000)); }, docviewer::OpenTiffReader},
    Shape{"tiff-rgb8-strips16-8000",
          [] {
              return test::ShapedTiff({.size = QSize(8000, 8000), .rowsPerStrip = 16, .samples = 3, .photometric = 2});
          },
          docviewer::OpenTiffReader},
    Shape{"tiff-grey16-strips16-8000",
          [] { return test::ShapedTiff({.size = QSize(8000, 8000), .rowsPerStrip = 16, .bits = 16}); },
          docviewer::OpenTiffReader},
    Shape{"tiff-grey8-tiles256-8000",
          [] { return test::ShapedTiff({.size = QSize(8000, 8000), .tile = QSize(256, 256)}); },
          docviewer::OpenTiffReader},
    Shape{"tiff-rgb8-planar-strips16-8000",
          [] {
              return test::ShapedTiff(
                  {.size = QSize(8000, 8000), .rowsPerStrip = 16, .samples = 3, .photometric = 2, .planar = true});
          },
          docviewer::OpenTiffReader},
    Shape{"tiff-ycbcr22-strips16-8000",
          [] {
              return test::ShapedTiff({.size = QSize(8000, 8000),
                                       .rowsPerStrip = 16,
                                       .samples = 3,
                                       .photometric = 6,
                                       .subsampling = QSize(2, 2)});
          },
          docviewer::OpenTiffReader},
    Shape{"tiff-grey8-4samples-8000x2000",
          [] { return test::ShapedTiff({.size = QSize(8000, 2000), .rowsPerStrip = 16, .samples = 4}); },
          docviewer::OpenTiffReader},
    Shape{"tiff-palette8-strips16-8000",
          [] { return test::ShapedTiff({.size = QSize(8000, 8000), .rowsPerStrip = 16, .photometric = 3}); },
          docviewer::OpenTiffReader},
    Shape{"tiff-grey8-strips16-1x20000000",
          [] { return test::ShapedTiff({.size = QSize(1, 20000000), .rowsPerStrip = 16}); }, docviewer::OpenTiffReader},
    Shape{"tiff-grey8-tiles16-16x4000000",
          [] { return test::ShapedTiff({.size = QSize(16, 4000000), .tile = QSize(16, 16)}); },
          docviewer::OpenTiffReader},
    Shape{"tiff-grey8-tiles16x32768-128x3300000",
          [] { return test::ShapedTiff({.size = QSize(128, 3300000), .tile = QSize(16, 32768)}); },
          docviewer::OpenTiffReader},
    Shape{"tiff-grey8-tiles16-16x20000000",
          [] { return test::ShapedTiff({.size = QSize(16, 20000000), .tile = QSize(16, 16)}); },
          docviewer::OpenTiffReader},
    // A page shorter than its one tile: only the page's rows are decoded.
    Shape{"tiff-grey1-tile16x16777216-16x4096",
          [] { return test::ShapedTiff({.size = QSize(16, 4096), .tile = QSize(16, 16777216), .bits = 1}); },
          docviewer::OpenTiffReader},
    Shape{"tiff-grey8-tiles256x2048-8192x2048",
          [] { return test::ShapedTiff({.size = QSize(8192, 2048), .tile = QSize(256, 2048)}); },
          docviewer::OpenTiffReader},
    Shape{"tiff-grey8-tiles256x2048-40960x2048",
          [] { return test::ShapedTiff({.size = QSize(40960, 2048), .tile = QSize(256, 2048)}); },
          docviewer::OpenTiffReader},
    Shape{"tiff-jpeg-ycbcr-tiles256-8000",
          [] { return test::CodedTiff(QSize(8000, 8000), QSize(256, 256), true, 7, 90); }, docviewer::OpenTiffReader},
    Shape{"tiff-jpeg-grey-strips16-8000", [] { return test::CodedTiff(QSize(8000, 8000), {}, false, 7, 90); },
          docviewer::OpenTiffReader},
    Shape{"tiff-lzw-rgb-tiles256-8000", [] { return test::CodedTiff(QSize(8000, 8000), QSize(256, 256), true, 5, 90); },
          docviewer::OpenTiffReader},
    Shape{"png-grey8-20000x10000", [] { return test::ShapedPng({.size = QSize(20000, 10000)}); },
          docviewer::OpenPngReader},
    Shape{"png-palette8-20000x10000", [] { return test::ShapedPng({.size = QSize(20000, 10000), .colourType = 3}); },
          docviewer::OpenPngReader},
    Shape{"png-rgb8-8000", [] { return test::ShapedPng({.size = QSize(8000, 8000), .colourType = 2}); },
          docviewer::OpenPngReader},
    Shape{"png-greyalpha16-8000",
          [] { return test::ShapedPng({.size = QSize(8000, 8000), .colourType = 4, .bits = 16}); },
          docviewer::OpenPngReader},
    Shape{"png-rgb8-interlaced-4000",
          [] { return test::ShapedPng({.size = QSize(4000, 4000), .colourType = 2, .interlaced = true}); },
          docviewer::OpenPngReader},
    Shape{"png-grey1-20000", [] { return test::ShapedPng({.size = QSize(20000, 20000), .bits = 1}); },
          docviewer::OpenPngReader},
    Shape{"png-grey8-1x20000000", [] { return test::ShapedPng({.size = QSize(1, 20000000)}); },
          docviewer::OpenPngReader},
};

void BM_PictureWork(benchmark::State &state)
{
    const Shape &shape = Shapes.at(size_t(state.range(0)));
    const QByteArray bytes = shape.make();
    double work = 0;
    double counted = 0;
    std::string label = shape.label;
    for (auto _ : state) {
        try {
            const std::unique_ptr<docviewer::PictureReader> reader = shape.open(bytes);
            const QSize size = reader->Info(0).size;
            work = double(reader->Info(0).work);
            const QSize drawn = size.scaled(QSize(1000, 1000), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            benchmark::DoNotOptimize(reader->Read(0, QRect(QPoint(0, 0), size), drawn));
            counted = double(reader->LastWork());
        } catch (const docviewer::LoadError &e) {
            label += " refused: " + e.message().toStdString();
        }
    }
    state.counters["work_M"] = work / 1e6;
    state.counters["counted_M"] = counted / 1e6;
    state.SetLabel(label);
}
BENCHMARK(BM_PictureWork)->Apply(EachOnce<Shapes>);

// Pages of each shape of TIFF and PNG at the most work the viewer accepts
// (the tallest page of the width whose estimate at open is within
// MaxPageWork), with the costliest shapes of each format, and the shapes
// that ask for more, which are refused from what their files declare: the
// time the viewer takes to open each and draw it (range 1: 0), and to print
// it to a PDF file (1).
//
// Target: a page shown opens and draws within 3 s and prints within 6 s; a
// page refused is refused within about a second; peak_MB (above the memory
// held before) under 150.
const std::array BoundDocuments{
    Timed{"tiff-grey-strips-16-20000-wide",
          [] {
              return AtTheBound(
                  [](int Rows) { return test::ShapedTiff({.size = QSize(20000, Rows), .rowsPerStrip = 16}); });
          }},
    Timed{"tiff-fax-10000-wide", [] { return AtTheBound([](int Rows) { return test::FaxTiff(QSize(10000, Rows)); }); }},
    Timed{"tiff-rgb-tiles-256-20000-wide",
          [] {
              return AtTheBound([](int Rows) {
                  return test::ShapedTiff(
                      {.size = QSize(20000, Rows), .tile = QSize(256, 256), .samples = 3, .photometric = 2});
              });
          }},
    Timed{"tiff-ycbcr22-strips-20000-wide",
          [] {
              return AtTheBound([](int Rows) {
                  return test::ShapedTiff({.size = QSize(20000, Rows),
                                           .rowsPerStrip = 16,
                                           .samples = 3,
                                           .photometric = 6,
                                           .subsampling = QSize(2, 2)});
              });
          }},
    Timed{"tiff-grey-tiles-256x2048-40960-wide",
          [] {
              return AtTheBound(
                  [](int Rows) { return test::ShapedTiff({.size = QSize(40960, Rows), .tile = QSize(256, 2048)}); });
          }},
    Timed{"tiff-grey-one-wide-strips-16",
          [] {
              return AtTheBound(
                  [](int Rows) { return test::ShapedTiff({.size = QSize(1, Rows), .rowsPerStrip = 16}); });
          }},
    Timed{"png-grey-alpha-16-20000-wide",
          [] {
              return AtTheBound(
                  [](int Rows) { return test::ShapedPng({.size = QSize(20000, Rows), .colourType = 4, .bits = 16}); });
          }},
    Timed{"png-rgba-20000-wide",
          [] {
              return AtTheBound(
                  [](int Rows) { return test::ShapedPng({.size = QSize(20000, Rows), .colourType = 6}); });
          }},
    Timed{"png-rgb-interlaced-20000-wide",
          [] {
              return AtTheBound([](int Rows) {
                  return test::ShapedPng({.size = QSize(20000, Rows), .colourType = 2, .interlaced = true});
              });
          }},
    Timed{"png-grey-one-wide",
          [] { return AtTheBound([](int Rows) { return test::ShapedPng({.size = QSize(1, Rows)}); }); }},
    Timed{"png-palette-plot-20000", [] { return test::ShapedPng({.size = QSize(20000, 20000), .colourType = 3}); }},
    Timed{"png-rgb-plot-20000", [] { return test::ShapedPng({.size = QSize(20000, 20000), .colourType = 2}); }},
    Timed{"refused-tiff-grey-20480x24208-jpeg-tiles-256x24208",
          [] { return test::ShapedTiff({.size = QSize(20480, 24208), .tile = QSize(256, 24208), .compression = 7}); }},
    Timed{"refused-tiff-grey-128x3300000-tiles-16x3300000",
          [] { return test::ShapedTiff({.size = QSize(128, 3300000), .tile = QSize(16, 3300000)}); }},
    Timed{"refused-tiff-999936x496-tiles-256x496",
          [] { return test::ShapedTiff({.size = QSize(999936, 496), .tile = QSize(256, 496)}); }},
    Timed{"refused-tiff-65535-samples-1x20000000",
          [] { return test::ShapedTiff({.size = QSize(1, 20000000), .samples = 65535}); }},
    Timed{"refused-png-grey-alpha-16-20000x24000",
          [] { return test::ShapedPng({.size = QSize(20000, 24000), .colourType = 4, .bits = 16}); }},
};

void BM_PictureAtTheBound(benchmark::State &state)
{
    const Timed &document = BoundDocuments.at(size_t(state.range(0)));
    const bool print = state.range(1) == 1;
    const QByteArray bytes = document.make();
    QString label = SizedLabel(document.label, bytes);
    try {
        const std::unique_ptr<docviewer::PictureReader> reader = test::OpenPicture(bytes);
        const docviewer::PictureInfo info = reader->Info(0);
        label += QStringLiteral(" %1 x %2").arg(info.size.width()).arg(info.size.height());
        state.counters["work_M"] = double(info.work) / 1e6;
    } catch (const docviewer::LoadError &e) {
        label += QStringLiteral(" not opened: ") + e.message();
    }
    QTemporaryDir dir;
    PeakMemory peak;
    for (auto _ : state) {
        peak.Begin();
        try {
            if (print) {
                PdfPrinter printer(dir);
                printer.Print(bytes, QStringLiteral("1-1"));
            } else {
                ShownViewer viewer;
                OpenAndDraw(viewer, bytes, label);
            }
        } catch (const Error &e) {
            label += QStringLiteral(" refused: ") + e.message();
        }
        peak.End();
    }
    state.counters["peak_MB"] = peak.Mib();
    state.SetLabel(label.toStdString());
}
BENCHMARK(BM_PictureAtTheBound)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(BoundDocuments.size()) - 1, 1), {0, 1}})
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
        return StatusKib("VmHWM:", QStringLiteral("/proc/%1/status").arg(QString::fromLatin1(Pid)));
    }

    std::atomic<bool> m_stop = false;
    std::atomic<double> m_peak = 0;
    std::thread m_thread;
};

void BM_PdfOpensAndDraws(benchmark::State &state)
{
    const PdfDocument &document = PdfDocuments.at(size_t(state.range(0)));
    const QByteArray bytes = document.make();
    ShownViewer viewer;
    QString label = SizedLabel(document.label, bytes);
    PeakMemory peak;
    double helperPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        viewer.Close();
        QApplication::processEvents();
        peak.Begin();
        state.ResumeTiming();
        {
            const ChildPeak helper;
            OpenAndDraw(viewer, bytes, label, true);
            helperPeak = std::max(helperPeak, helper.Mib());
        }
        peak.End();
    }
    state.counters["peak_MB"] = peak.Mib();
    state.counters["helper_peak_MB"] = helperPeak;
    state.SetLabel(label.toStdString());
}
BENCHMARK(BM_PdfOpensAndDraws)->Apply(EachOnce<PdfDocuments>);

void BM_PdfPrints(benchmark::State &state)
{
    const PdfDocument &document = PdfDocuments.at(size_t(state.range(0)));
    const QByteArray bytes = document.make();
    QTemporaryDir dir;
    QString label = QString::fromLatin1(document.label);
    PeakMemory peak;
    double helperPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        peak.Begin();
        state.ResumeTiming();
        {
            const ChildPeak helper;
            PdfPrinter printer(dir);
            try {
                printer.Print(bytes, QString());
            } catch (const Error &e) {
                label += QStringLiteral(" refused: ") + e.message();
            } catch (const std::exception &e) {
                label += QStringLiteral(" refused: ") + QString::fromUtf8(e.what());
            }
            helperPeak = std::max(helperPeak, helper.Mib());
        }
        peak.End();
    }
    state.counters["peak_MB"] = peak.Mib();
    state.counters["helper_peak_MB"] = helperPeak;
    state.SetLabel(label.toStdString());
}
BENCHMARK(BM_PdfPrints)->Apply(EachOnce<PdfDocuments>);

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
