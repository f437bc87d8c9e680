// The document export end to end: 10,000 archive documents of one form type
// on a loopback ztserver (TLS), written to a workbook through the program's
// data module, one connection cycle per document as every document
// operation makes. The counters give the time per document and the number
// of progress events per listed document (one each).

#include "DemoBenchServer.h"
#include "documents/ExportDM.h"
#include "records/DocContent.h"
#include "records/Serialize.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace harkel;

// Server reuses DemoBenchServer's loopback ztserver, writes kDocuments rows of form kFormType into
// its SQLite file, then logs the data module in; main keeps it in gServer. The benchmark runs
// TdmExport::XlsxExport with a five-column field list and one filter field, counting
// OnProgressExport calls. It divides the wall time and the count by iterations times kDocuments.
constexpr int kDocuments = 10000;
const QString kFormType = QStringLiteral("Many");

struct Server : DemoBenchServer {
    Server()
    {
        // The rows are written before LogIn, so they are in the file before the module connects.
        fill(DatabasePath());
        LogIn();
    }

    // kDocuments archive documents with five fields each.
    void fill(const QString &path)
    {
        {
            // A separate named connection is used, removed only once the inner scope has destroyed
            // db and q.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("benchfill"));
            db.setDatabaseName(path);
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("BEGIN"));
            q.prepare(QStringLiteral("INSERT INTO documents (form_type, category, doc_no, doc_date, description, "
                                     "fields, request_date) VALUES (?, 'dcArchive', ?, ?, ?, ?, ?)"));
            TSerialize serialize;
            for (int i = 1; i <= kDocuments; ++i) {
                TDocFields fields;
                fields.Add(QStringLiteral("DocNo"), Variant(QString::number(i)));
                // The field's day number matches the doc_date and request_date columns bound
                // below.
                fields.Add(QStringLiteral("DocDate"), Variant::fromDateTime(45000 + i % 400));
                fields.Add(QStringLiteral("Description"), Variant(QStringLiteral("شرح سند شماره %1").arg(i)));
                fields.Add(QStringLiteral("Debit"), Variant(Currency::fromScaled(qint64(i) * 10000)));
                fields.Add(QStringLiteral("Paid"), Variant(i % 2 == 0));
                // Any marshalling error is ignored.
                QString error;
                // The six bound values fill the six placeholders in order: form type, number,
                // date, description, marshalled fields, request date.
                q.addBindValue(kFormType);
                q.addBindValue(QString::number(i));
                q.addBindValue(45000 + i % 400);
                q.addBindValue(QStringLiteral("شرح سند شماره %1").arg(i));
                q.addBindValue(serialize.Marshall(fields, error));
                q.addBindValue(45000 + i % 400);
                q.exec();
            }
            q.exec(QStringLiteral("COMMIT"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("benchfill"));
    }
};

Server *gServer = nullptr;

void BM_ExportDocs10000(benchmark::State &state)
{
    TdmExport module;
    qint64 progress = 0;
    // The callback only counts calls. It captures progress by reference, so the total is read
    // after the loop.
    module.OnProgressExport = [&](QObject *, qint32) { ++progress; };
    // Each entry is "name=type", naming the five fields fill stored with each document.
    const QStringList fields = {QStringLiteral("DocNo=string"), QStringLiteral("DocDate=datetime"),
                                QStringLiteral("Description=string"), QStringLiteral("Debit=currency"),
                                QStringLiteral("Paid=boolean")};
    TDocFields filter;
    filter.Add(QStringLiteral("ExportRevoked"), Variant(qint32(1)));
    // The workbook is written into the server's temporary folder, so it is removed along with it.
    const QString file = gServer->dir.filePath(QStringLiteral("export.xlsx"));
    QElapsedTimer timer;
    // The timer starts before the loop, so ms_per_document covers every iteration together.
    timer.start();
    for (auto _ : state) {
        QString error;
        // A call fails if it returns false or leaves any error text.
        if (!module.XlsxExport(kFormType, TDocCategory::dcArchive, fields, filter, file, error) || !error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    }
    // For example, one iteration taking 60,000 ms gives 60,000 / 10,000 = 6 ms per document.
    const double documents = double(state.iterations()) * kDocuments;
    state.counters["ms_per_document"] = double(timer.elapsed()) / documents;
    state.counters["progress_events_per_document"] = double(progress) / documents;
}
// A single wall-clock iteration, reported in seconds.
BENCHMARK(BM_ExportDocs10000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Server s;
    gServer = &s;
    benchmark::RunSpecifiedBenchmarks();
    gServer = nullptr;
    benchmark::Shutdown();
    return 0;
}
