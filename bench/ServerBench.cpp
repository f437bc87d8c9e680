// The login's password check for a known user with a wrong password against
// one for a user that does not exist (the same work, so the answer's time
// tells nothing), and the issue and look-up of passports among 100,000 live
// ones (found by key, so their number does not matter).

#include "RatioReporter.h"

#include "Database.h"
#include "LoginCheck.h"
#include "Passports.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace harkel;

struct SeededDatabase {
    QTemporaryDir dir;
    server::Database database{dir.filePath(QStringLiteral("bench.db"))};

    SeededDatabase() { database.initialise(true); }
};

SeededDatabase &seeded()
{
    static SeededDatabase s;
    return s;
}

void checkLogin(benchmark::State &state, const QString &user)
{
    QSqlDatabase db = seeded().database.connection();
    for (auto _ : state) {
        if (server::checkLogin(db, user, QStringLiteral("wrong")))
            state.SkipWithError("a wrong password was accepted");
    }
}

void BM_CheckLogin_KnownUserWrongPassword(benchmark::State &state)
{
    checkLogin(state, server::Database::adminUserName());
}

void BM_CheckLogin_UnknownUser(benchmark::State &state)
{
    checkLogin(state, QStringLiteral("ناشناس"));
}

void BM_Passport_IssueAndValidate(benchmark::State &state)
{
    server::PassportStore store;
    for (int i = 0; i < state.range(0); ++i)
        store.issue(i % 2 ? QString() : QStringLiteral("{U%1}").arg(i), QStringLiteral("u"));
    const QString user = store.issue(QStringLiteral("{U}"), QStringLiteral("u"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.issue());
        benchmark::DoNotOptimize(store.validUser(user));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CheckLogin_KnownUserWrongPassword)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckLogin_UnknownUser)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Passport_IssueAndValidate)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Targets: an unknown user's check takes the time of a known user's
    // (within 20 % either way); passports among 100,000 cost at most twice
    // what they cost among 100.
    harkel::bench::RatioReporter reporter(
        {{"Known user vs unknown user", "BM_CheckLogin_KnownUserWrongPassword/real_time",
          "BM_CheckLogin_UnknownUser/real_time", 1.2, true},
         {"Unknown user vs known user", "BM_CheckLogin_UnknownUser/real_time",
          "BM_CheckLogin_KnownUserWrongPassword/real_time", 1.2, true},
         {"Passports among 100,000 vs among 100", "BM_Passport_IssueAndValidate/100000",
          "BM_Passport_IssueAndValidate/100", 2, true}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    seeded().database.releaseThreadConnection();
    return 0;
}
