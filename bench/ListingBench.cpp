// The evidence listing of a whole seeded property room (10,000 items by default, EK_BENCH_ITEMS
// names others): from opening the listing query with every item, archived ones included, to the PDF
// written whole at 300 dpi, with a Code 128 barcode per item. SQLite always; PostgreSQL when
// EK_TEST_PG names a server.
//
//   bench_listing --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include "bench/BenchRooms.h"
#include "bench/BenchSupport.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "evidence/EvidenceListing.h"
#include "evidence/EvidenceModule.h"
#include "evidence/PrintedBy.h"
#include "reports/ListingLayout.h"
#include "reports/ReportRenderer.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace ek;

namespace {

// The modules live until the end of main: they go before the application does.
std::map<Engine, std::unique_ptr<EvidenceModule>> modules;

EvidenceModule* roomModule(benchmark::State& state, Engine engine)
{
    if (bench::skipWithoutServer(state, engine))
        return nullptr;
    std::unique_ptr<EvidenceModule>& m = modules[engine];
    if (!m)
        m = bench::roomModule(bench::seededRoom(engine, bench::roomSizes(10000).first()));
    return m.get();
}

void printListing(benchmark::State& state, Engine engine)
{
    EvidenceModule* module = roomModule(state, engine);
    if (!module)
        return;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("listing.pdf"));
    ListingOptions options;
    options.includeArchived = true;
    const reports::ReportLayout layout =
        reports::evidenceListingLayout(listing::criteriaLines(options), printedByText(QStringLiteral("BENCH"), QDateTime::currentDateTime()));
    WdMSQuery& query = module->qryEvidenceListingRpt();
    reports::RenderResult result;
    int items = 0;
    for (auto _ : state) {
        listing::prepare(*module, options);
        query.open();
        items = query.recordCount();
        ListingRows rows(query);
        result = reports::renderToPdf(layout, rows, path);
        query.close();
    }
    state.counters["items"] = items;
    state.counters["pages"] = result.pageCount;
    state.counters["problems"] = double(result.problems.size());
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts and painting need a platform; no screen is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (const auto& [engine, name] : {std::pair{Engine::SQLite, "SQLite"}, std::pair{Engine::PostgreSQL, "PostgreSQL"}})
        benchmark::RegisterBenchmark((std::string("Listing/") + name).c_str(), printListing, engine)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    modules.clear();
    return 0;
}
