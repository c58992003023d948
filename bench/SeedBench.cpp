// Seeding property items with their custody chains into an embedded demo suite, as
// "ekadmin seed" does: items per second, wall-clock time (the commits write to disk).
//
//   bench_seed                   100,000 items
//   bench_seed --items=1000000   1,000,000 items
#include "db/PasswordHash.h"
#include "db/WdSqlDatabase.h"
#include "tools/Seeder.h"
#include "tools/SuiteCreation.h"
#include "tools/SuiteReferenceData.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

using namespace ek;
using namespace ek::tools;

namespace {

void seedSqlite(benchmark::State& state)
{
    // Sets the cheapest password-hash settings before any suite is made; they stay in force for
    // the whole process.
    setPasswordHashLimits(PasswordHashLimits::minimum());
    qint64 custodyEntries = 0;
    // Each round builds a fresh demo suite with timing paused, so only seedItems is measured.
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        DemoOptions demo;
        // The suite starts with no items, so every item in the round comes from the timed
        // seedItems call.
        demo.items = 0;
        demo.password = QStringLiteral("Bench2024pw");
        const DemoSuiteResult suite = createDemoSuite(dir.filePath(QStringLiteral("suite")), false, demo);
        {
            WdSqlDatabase db;
            db.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + suite.folder + QStringLiteral("/data/Evidence.db"));
            db.open();
            const SuiteReferenceData reference = SuiteReferenceData::load(db);
            SeedOptions options;
            options.items = state.range(0);
            state.ResumeTiming();
            custodyEntries = seedItems(db, reference, options).custodyEntries;
            state.PauseTiming();
        }
        // Timing must be running again when a round ends.
        state.ResumeTiming();
    }
    // kIsRate divides by the elapsed real time: for example, 100,000 items in one round of 4 s
    // gives 25,000 items/s.
    state.counters["items/s"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
    // This holds the count from the last round only.
    state.counters["custody_entries"] = double(custodyEntries);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    long long items = 100000;
    std::vector<char*> rest;
    // The loop starts at 0, so argv[0] is kept in rest, as benchmark::Initialize expects.
    for (int i = 0; i < argc; ++i) {
        // "--items=250000" gives 250000; text that is not a number gives 0.
        if (std::strncmp(argv[i], "--items=", 8) == 0)
            items = std::atoll(argv[i] + 8);
        else
            rest.push_back(argv[i]);
    }
    benchmark::RegisterBenchmark("SeedSQLite", seedSqlite)->Arg(items)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
    // Initialize may remove the flags it recognises, which lowers restCount.
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
