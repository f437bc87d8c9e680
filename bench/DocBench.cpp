// Document reads end to end over loopback with TLS: GetDoc of a document with
// 1,000 journal lines and GetDocList of 10,000 documents, on one kept
// connection. Each call is split into the transport (request, server work,
// reply) and the client's validation of the reply (the serializer's schema
// check and read); the counters give both per call and validation's share.

#include "Database.h"
#include "ZtServer.h"
#include "core/ZTServerMethodsClient.h"
#include "records/DocContent.h"
#include "records/Serialize.h"
#include "rpc/TcpRpcChannel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace harkel;

// Server starts a ztserver with demo data on a free loopback port in a temporary folder and adds
// the benchmark rows straight into its SQLite file. It then opens one channel, connects a session
// and logs in as the administrator. main publishes it through gServer for both benchmarks. Each
// benchmark times the proxy call and the serializer's UnMarshall separately with one QElapsedTimer
// and sums both over all iterations. report turns the sums into milliseconds per call and
// validation's share of the total.
struct Server {
    QTemporaryDir dir;
    std::unique_ptr<server::ZtServer> zt;
    rpc::TcpRpcChannel channel;
    // The row id of the "Big" document, set by fill; it stays 0 until then.
    qint64 bigDoc = 0;

    Server()
    {
        server::ServerOptions options;
        // Port 0 lets the server take a free port, which zt->port() reads back for the channel.
        options.port = 0;
        options.db = dir.filePath(QStringLiteral("bench.db"));
        options.seedDemo = true;
        zt = std::make_unique<server::ZtServer>(options);
        zt->start();
        // fill writes through its own connection to the file the server uses, before the channel
        // opens, so every row exists before the first call.
        fill(options.db);
        channel.open(QStringLiteral("127.0.0.1"), zt->port());
        // The session is connected before CanUseZTServer and Login, and their output values are
        // ignored.
        channel.connectSession(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("bench"));
        TZTServerMethodsClient proxy(channel);
        QString passport, category, update, permissions;
        proxy.CanUseZTServer(QStringLiteral("Demo"), passport, category, update);
        proxy.Login(server::Database::adminUserName(), server::Database::demoPassword(), passport, permissions);
    }

    // One "Big" document with 1,000 journal lines and 10,000 "Many" documents.
    void fill(const QString &path)
    {
        {
            // A named connection leaves Qt's default connection untouched. It is removed only
            // after the inner scope has destroyed db and q, because removeDatabase expects no live
            // handles.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("benchfill"));
            db.setDatabaseName(path);
            db.open();
            QSqlQuery q(db);
            // One transaction wraps all 10,001 inserts; without it each insert would commit on its
            // own.
            q.exec(QStringLiteral("BEGIN"));
            QString lines;
            // Builds the array's elements, with no leading comma before the first. For example, i
            // = 2 gives ",{"ID":2,...,"DebtAmount":2000,...,"Description":"... 2"}".
            for (int i = 1; i <= 1000; ++i)
                lines += QStringLiteral("%1{\"ID\":%2,\"AccountNo\":\"1101\",\"DebtAmount\":%3,\"CreditAmount\":0,"
                                        "\"Description\":\"ردیف %2\"}")
                             .arg(i == 1 ? QString() : QStringLiteral(","))
                             .arg(i)
                             .arg(i * 1000);
            q.prepare(QStringLiteral("INSERT INTO documents (form_type, category, doc_no, doc_date, description, "
                                     "journal) VALUES ('Big', 'dcArchive', '1', 45300, 'سند بزرگ', ?)"));
            q.addBindValue(QLatin1Char('[') + lines + QLatin1Char(']'));
            q.exec();
            // The new row's id is the document GetDoc asks for.
            bigDoc = q.lastInsertId().toLongLong();
            q.prepare(QStringLiteral("INSERT INTO documents (form_type, category, doc_no, doc_date, description, "
                                     "request_date) VALUES ('Many', 'dcArchive', ?, ?, ?, ?)"));
            // The query is prepared once, and each exec consumes the four values bound
            // positionally before it.
            for (int i = 1; i <= 10000; ++i) {
                q.addBindValue(QString::number(i));
                // Dates cycle through 400 values: i = 1 gives 45001, i = 400 gives 45000.
                q.addBindValue(45000 + i % 400);
                q.addBindValue(QStringLiteral("شرح سند شماره %1").arg(i));
                q.addBindValue(45000 + i % 400);
                q.exec();
            }
            q.exec(QStringLiteral("COMMIT"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("benchfill"));
    }
};

Server *gServer = nullptr;

// Valid only while main has gServer set, which spans RunSpecifiedBenchmarks; there is no null
// check.
Server &server()
{
    return *gServer;
}

void report(benchmark::State &state, qint64 transportNs, qint64 validationNs)
{
    const double n = double(state.iterations());
    // The sums are divided by the iteration count and 1e6. For example, 50,000,000 ns over 10
    // iterations gives 5 ms per call.
    state.counters["transport_ms"] = double(transportNs) / n / 1e6;
    state.counters["validation_ms"] = double(validationNs) / n / 1e6;
    // For example, 4 ms of transport and 1 ms of validation give a share of 0.2.
    state.counters["validation_share"] = double(validationNs) / double(transportNs + validationNs);
}

void BM_GetDoc1000Lines(benchmark::State &state)
{
    Server &s = server();
    // The proxy runs over the server's single channel, so every call reuses the one kept
    // connection.
    TZTServerMethodsClient proxy(s.channel);
    TSerialize serialize;
    qint64 transport = 0, validation = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QString json, error;
        qint64 lock = -1;
        proxy.GetDoc(s.bigDoc, QStringLiteral("Big"), QStringLiteral("dcArchive"), QStringLiteral("naGoto"), json, lock,
                     error, false);
        // The transport time ends when the call returns; restart then times the client-side read
        // on its own.
        transport += t.nsecsElapsed();
        t.restart();
        TDocData doc;
        // The line count is checked as well, so a reply that parses but is short is still reported
        // as an error.
        if (!serialize.UnMarshall(doc, json, error) || doc.Journal().Count() != 1000)
            state.SkipWithError("bad document");
        validation += t.nsecsElapsed();
    }
    report(state, transport, validation);
}
BENCHMARK(BM_GetDoc1000Lines)->Unit(benchmark::kMillisecond);

void BM_GetDocList10000(benchmark::State &state)
{
    Server &s = server();
    TZTServerMethodsClient proxy(s.channel);
    TSerialize serialize;
    QString ignored;
    // The filter is marshalled once from an empty TDocFields, outside the timed loop.
    const QString filter = serialize.Marshall(TDocFields(), ignored);
    qint64 transport = 0, validation = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QString json, error;
        proxy.GetDocList(QStringLiteral("Many"), QStringLiteral("dcArchive"), filter, json, error);
        transport += t.nsecsElapsed();
        t.restart();
        TDocList list;
        // The list must hold exactly the 10,000 "Many" documents that fill inserted.
        if (!serialize.UnMarshall(list, json, error) || list.size() != 10000)
            state.SkipWithError("bad list");
        validation += t.nsecsElapsed();
    }
    report(state, transport, validation);
}
BENCHMARK(BM_GetDocList10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Server setup runs before any benchmark, so it is never timed. gServer is cleared before the
    // object is destroyed.
    Server s;
    gServer = &s;
    benchmark::RunSpecifiedBenchmarks();
    gServer = nullptr;
    benchmark::Shutdown();
    return 0;
}
