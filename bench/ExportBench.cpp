// The document export end to end: 10,000 archive documents of one form type
// on a loopback ztserver (TLS), written to a workbook through the program's
// data module, one connection cycle per document as every document
// operation makes. The counters give the time per document and the number
// of progress events per listed document (one each).

#include "Database.h"
#include "ZtServer.h"
#include "core/DocContent.h"
#include "core/Serialize.h"
#include "core/dmMain.h"
#include "documents/ExportDM.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace harkel;

constexpr int kDocuments = 10000;
const QString kFormType = QStringLiteral("Many");

struct Server {
    QTemporaryDir dir;
    std::unique_ptr<server::ZtServer> zt;
    std::unique_ptr<TdmMain> dm;

    Server()
    {
        server::ServerOptions options;
        options.port = 0;
        options.db = dir.filePath(QStringLiteral("bench.db"));
        options.seedDemo = true;
        zt = std::make_unique<server::ZtServer>(options);
        zt->start();
        fill(options.db);

        dm = std::make_unique<TdmMain>(nullptr, dir.filePath(QStringLiteral("fenwa.dat")));
        TSysInfo &info = dm->SysInfo();
        info.SetSection(QStringLiteral("Bench"));
        info.SetSysName(QStringLiteral("Demo"));
        info.SetHostName(QStringLiteral("127.0.0.1"));
        info.SetHostPort(zt->port());
        info.SetHostUserName(QStringLiteral("ZTVer3"));
        info.Save(QStringLiteral("7093"));
        QString message;
        dm->CanUseZTServer(message);
        dm->Disconnect();
        dm->Login(server::Database::adminUserName(), server::Database::demoPassword(), message);
        dm->Disconnect();
    }

    // kDocuments archive documents with five fields each.
    void fill(const QString &path)
    {
        {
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
                fields.Add(QStringLiteral("DocDate"), Variant::fromDateTime(45000 + i % 400));
                fields.Add(QStringLiteral("Description"), Variant(QStringLiteral("شرح سند شماره %1").arg(i)));
                fields.Add(QStringLiteral("Debit"), Variant(Currency::fromScaled(qint64(i) * 10000)));
                fields.Add(QStringLiteral("Paid"), Variant(i % 2 == 0));
                QString error;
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
    module.OnProgressExport = [&](QObject *, qint32) { ++progress; };
    const QStringList fields = {QStringLiteral("DocNo=string"), QStringLiteral("DocDate=datetime"),
                                QStringLiteral("Description=string"), QStringLiteral("Debit=currency"),
                                QStringLiteral("Paid=boolean")};
    TDocFields filter;
    filter.Add(QStringLiteral("ExportRevoked"), Variant(qint32(1)));
    const QString file = gServer->dir.filePath(QStringLiteral("export.xlsx"));
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        QString error;
        if (!module.XlsxExport(kFormType, TDocCategory::dcArchive, fields, filter, file, error) || !error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    }
    const double documents = double(state.iterations()) * kDocuments;
    state.counters["ms_per_document"] = double(timer.elapsed()) / documents;
    state.counters["progress_events_per_document"] = double(progress) / documents;
}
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
