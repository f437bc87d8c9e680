// The document import over a workbook of 10,000 receipts written by openpyxl
// with a fixed seed: the structure check (one pass that also counts the
// rows), the in-memory stage against a bare reader pass over the same sheet
// (target: at most 3x), and the save stage against a loopback ztserver, ms
// per new and per overwritten row (a sample of the rows; each row is one
// connect, re-login, store and disconnect cycle, and an overwrite adds the
// reservation and the release). The in-memory stage's progress events are
// counted: one per row.

#include "DemoBenchServer.h"
#include "core/dmMain.h"
#include "documents/ImportDM.h"
#include "xlsx/WorkbookReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace harkel;

namespace {

constexpr int kRows = 10000;
// The rows the save stage stores per run.
constexpr int kSavedRows = 200;

const QStringList kFields = {QStringLiteral("DocTitle=string"), QStringLiteral("Amount=int64"),
                             QStringLiteral("DocDate=datetime"), QStringLiteral("DueDate=datetime"),
                             QStringLiteral("IsPaid=boolean")};
const QString kForm = QStringLiteral("Receipt");

QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// A workbook of `rows` receipts; with `serials`, each names document
// `firstSerial` + its index to overwrite.
QString MakeWorkbook(const QString &name, int rows, qint64 firstSerial = 0)
{
    const QString path = Dir().filePath(name);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, random, openpyxl
path, rows, first = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(1403)
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "DocReceipt"
ws.append(["DocTitle", "Amount", "DocDate", "DueDate", "IsPaid", "_SerialID"])
for i in range(rows):
    ws.append(["receipt %d %06d" % (i, random.randrange(10**6)), random.randrange(1, 10**9),
               "14%02d/%02d/%02d" % (random.randrange(0, 4), random.randrange(1, 13), random.randrange(1, 30)),
               "1403/%02d/%02d" % (random.randrange(1, 13), random.randrange(1, 30)),
               random.random() < 0.5, first + i if first else None])
wb.save(path)
)"),
                                                 path, QString::number(rows), QString::number(firstSerial)});
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return {};
    return path;
}

const QString &ReadWorkbook()
{
    static const QString path = MakeWorkbook(QStringLiteral("read.xlsx"), kRows);
    return path;
}

void BM_BareReaderPass(benchmark::State &state)
{
    if (ReadWorkbook().isEmpty())
        return state.SkipWithError("python3-openpyxl did not run");
    for (auto _ : state) {
        xlsx::WorkbookReader reader(ReadWorkbook());
        qint64 cells = 0;
        reader.readSheet(reader.findSheet(QStringLiteral("DocReceipt")), [&](const xlsx::Row &row) {
            cells += row.cells.size();
            return true;
        });
        benchmark::DoNotOptimize(cells);
    }
}

void BM_ImportCheck(benchmark::State &state)
{
    if (ReadWorkbook().isEmpty())
        return state.SkipWithError("python3-openpyxl did not run");
    TdmMain module;
    TdmImport importer(module);
    for (auto _ : state) {
        importer.GoToFirstStage();
        importer.Import(kForm, TDocCategory::dcTemp, kFields, ReadWorkbook(), -1);
    }
    if (importer.TotalFileRec() != kRows)
        state.SkipWithError("wrong row count");
}

void BM_ImportToMemory(benchmark::State &state)
{
    if (ReadWorkbook().isEmpty())
        return state.SkipWithError("python3-openpyxl did not run");
    TdmMain module;
    TdmImport importer(module);
    qint64 events = 0;
    importer.SetOnProgressNextImportStage([&](QObject *, qint32) { ++events; });
    for (auto _ : state) {
        state.PauseTiming();
        importer.GoToFirstStage();
        importer.Import(kForm, TDocCategory::dcTemp, kFields, ReadWorkbook(), -1);
        events = 0;
        state.ResumeTiming();
        if (!importer.GoNextStage())
            return state.SkipWithError(importer.Mess().toStdString().c_str());
    }
    if (importer.CheckDocsResultCount().NewDocs != kRows)
        return state.SkipWithError("rows refused");
    state.counters["progress_events_per_row"] = double(events) / kRows;
}

// A ztserver on loopback and a data module logged in to it.
struct SaveServer : DemoBenchServer {
    SaveServer() { LogIn(); }
};

// Saves kSavedRows rows: new ones, or (overwrite) the documents the first
// run stored.
void SaveRows(benchmark::State &state, bool overwrite)
{
    static SaveServer server;
    static const QString fresh = MakeWorkbook(QStringLiteral("new.xlsx"), kSavedRows);
    if (fresh.isEmpty())
        return state.SkipWithError("python3-openpyxl did not run");
    TdmImport importer(*server.dm);
    QString path = fresh;
    if (overwrite) {
        // Store the rows once, then overwrite those documents.
        importer.Import(kForm, TDocCategory::dcTemp, kFields, fresh, -1);
        importer.GoNextStage();
        importer.GoNextStage();
        const qint64 first = importer.ImportedDocs().value(0).Items(QStringLiteral("_IMPORT_SERIALID")).toInt64();
        path = MakeWorkbook(QStringLiteral("overwrite.xlsx"), kSavedRows, first);
    }
    double savingMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        importer.GoToFirstStage();
        importer.Import(kForm, TDocCategory::dcTemp, kFields, path, -1);
        importer.GoNextStage();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        importer.GoNextStage();
        savingMs += double(timer.nsecsElapsed()) / 1e6;
        if (importer.SaveResultCount().SavedDocs != kSavedRows)
            return state.SkipWithError("rows not saved");
    }
    state.counters["ms_per_row"] = savingMs / (double(kSavedRows) * double(state.iterations()));
}

void BM_SaveNewRows(benchmark::State &state)
{
    SaveRows(state, false);
}

void BM_SaveOverwrittenRows(benchmark::State &state)
{
    SaveRows(state, true);
}

BENCHMARK(BM_BareReaderPass)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ImportCheck)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ImportToMemory)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SaveNewRows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SaveOverwrittenRows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    harkel::bench::RatioReporter reporter({{"ImportToMemory", "BM_ImportToMemory/iterations:5/real_time",
                                            "BM_BareReaderPass/iterations:5/real_time", 3, true}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
