// The main window on a seeded room: the first page of a search, from the search command until the
// grid's model holds the rows, against the engine running the same statement through a bare query;
// and start-up, from creating the window until it is shown, against a bare QMainWindow, and the check of
// the suite's schema versions that precedes it. SQLite always; PostgreSQL when EK_TEST_PG holds a suite
// connection string of a role that may create databases. The room's size comes from EK_BENCH_ITEMS (default 20,000 items).
//
//   EK_BENCH_ITEMS=200000 bench_main_window --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include "access/EvidenceRights.h"
#include "bench/BenchSupport.h"
#include "db/PasswordHash.h"
#include "db/Prompter.h"
#include "db/Schema.h"
#include "db/SchemaVersion.h"
#include "db/WardlineIni.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceGrid.h"
#include "evidence/EvidenceMainWindow.h"
#include "evidence/EvidenceModule.h"
#include "search/EvpSearchFrame.h"
#include "tests/support/TestDatabases.h"
#include "tools/DemoSuite.h"

#include <QApplication>
#include <QMainWindow>
#include <benchmark/benchmark.h>
#include <memory>
#include <stdexcept>

using namespace ek;

namespace {

const QStringList suiteNames{"Evidence", "Cfg", "Offense", "CAD", "EmpMast", "MNI", "UserAccess"};

qint64 roomSize()
{
    const QByteArray value = qgetenv("EK_BENCH_ITEMS");
    return value.isEmpty() ? 20000 : value.toLongLong();
}

// Neither the result-count warnings nor the closing question are what is measured.
class SilentPrompter final : public Prompter
{
public:
    void information(const QString&, const QString&) override {}
    void warning(const QString&, const QString&) override {}
    void error(const QString& text, const QString&) override { throw std::runtime_error(text.toStdString()); }
    PromptAnswer confirm(const QString&, PromptButtons, PromptIcon, const QString&) override { return PromptAnswer::Yes; }
    int task(const TaskDialogSpec&) override { return -1; }
    void timedMessage(const QString&, const QString&, int) override {}
};

struct Room
{
    explicit Room(Engine engine) : dbs(engine, suiteNames)
    {
        for (const QString& name : suiteNames)
            schema::createTables(*dbs.connect(name));
        evidence = dbs.connect(QStringLiteral("Evidence"));
        setPasswordHashLimits(PasswordHashLimits::minimum());
        tools::DemoOptions options;
        options.items = roomSize();
        options.password = QStringLiteral("BENCH2024PW");
        tools::fillDemoSuite(*evidence, options);
        module = std::make_unique<EvidenceModule>(EvidenceConnectionStrings{
            dbs.connectionString("Evidence"), dbs.connectionString("Offense"), dbs.connectionString("CAD"), dbs.connectionString("Cfg")});
        module->openReferenceData();
        // Every agency's items, as a user with access to all agencies sees them.
        module->applyLogin(QStringLiteral("BENCH"), QString(), true);
    }

    EvidenceMainWindowContext context()
    {
        EvidenceMainWindowContext c;
        c.evidence = module.get();
        c.rights = &rights;
        c.version = QStringLiteral("bench");
        return c;
    }

    test::TestDatabases dbs;
    std::unique_ptr<WdSqlDatabase> evidence;
    std::unique_ptr<EvidenceModule> module;
    EvidenceRights rights; // nobody logged in: the window shows, its full commands stay off
};

std::unique_ptr<Room> rooms[2];

Room* room(benchmark::State& state, Engine engine)
{
    if (engine == Engine::PostgreSQL && !test::postgresConfigured()) {
        state.SkipWithError("EK_TEST_PG is not set");
        return nullptr;
    }
    auto& slot = rooms[int(engine)];
    if (!slot)
        slot = std::make_unique<Room>(engine);
    return slot.get();
}

// The window as the program shows it first: archived items hidden, sorted by offense number.
void prepareWindow(EvidenceMainWindow& window)
{
    window.setArchivedItemsVisible(false);
    window.sortBy(QStringLiteral("OFFENSENO"));
}

// Runs the search command once in a window of its own, leaving the list with its rows.
void searchOnce(Room& r)
{
    EvidenceMainWindow window(r.context());
    prepareWindow(window);
    window.searchFrame()->search();
}

// The search command with empty fields: the first page of the whole room, in the window's order.
void windowSearch(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    SilentPrompter silent;
    setPrompter(&silent);
    EvidenceMainWindow window(r->context());
    prepareWindow(window);
    qint64 rows = 0;
    for (auto _ : state) {
        window.searchFrame()->search();
        rows = window.grid()->model()->rowCount();
        if (rows == 0)
            state.SkipWithError("the search found nothing");
    }
    setPrompter(nullptr);
    state.counters["rows"] = double(rows);
    state.SetItemsProcessed(state.iterations() * rows);
}

// The same list reopened by the data layer alone, without the search frame and the grid.
void listReopen(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    SilentPrompter silent;
    setPrompter(&silent);
    searchOnce(*r);
    setPrompter(nullptr);
    WdMSQuery& list = r->module->tblEvpPrp();
    for (auto _ : state) {
        list.close();
        list.open();
    }
    state.counters["rows"] = double(list.recordCount());
    state.SetItemsProcessed(state.iterations() * list.recordCount());
}

// The statement the search ran, through a bare query: every value of every row read once.
void rawQuery(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    SilentPrompter silent;
    setPrompter(&silent);
    searchOnce(*r);
    setPrompter(nullptr);
    const QString sql = r->module->tblEvpPrp().finalSql();
    const Params params = r->module->tblEvpPrp().params();
    qint64 rows = 0;
    for (auto _ : state)
        rows = bench::runRaw(r->module->dbEvidence(), sql, params);
    state.counters["rows"] = double(rows);
    state.SetItemsProcessed(state.iterations() * rows);
}

// From creating the window (search frame, saved searches, grid, sorter, the list opened empty) until
// it is shown and painted.
void windowStartUp(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    SilentPrompter silent;
    setPrompter(&silent);
    for (auto _ : state) {
        EvidenceMainWindow window(r->context());
        prepareWindow(window);
        window.show();
        QApplication::processEvents();
        state.PauseTiming();
        window.hide();
        r->module->tblEvpPrp().close();
        state.ResumeTiming();
    }
    setPrompter(nullptr);
}

// The program's check of the suite's schema versions at start-up, on the connection that the
// configuration reads ConnectLib through (open already: every start-up opens it for its first lookup).
void suiteCheck(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    WdConfigInfo configuration(nullptr, false);
    configuration.setOverrideIniFileName(true);
    configuration.setOverrideSettings(true);
    configuration.loaded();
    configuration.setConnectionString(r->dbs.connectionString(QStringLiteral("Cfg")));
    schema::requireCurrentVersion(configuration);
    for (auto _ : state)
        schema::requireCurrentVersion(configuration);
}

void bareWindowStartUp(benchmark::State& state)
{
    for (auto _ : state) {
        QMainWindow window;
        window.resize(1000, 650);
        window.show();
        QApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (Engine engine : {Engine::SQLite, Engine::PostgreSQL}) {
        const std::string name = test::engineName(engine);
        benchmark::RegisterBenchmark(("FirstPageWindowSearch/" + name).c_str(), windowSearch, engine)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("FirstPageListReopen/" + name).c_str(), listReopen, engine)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("FirstPageRawQuery/" + name).c_str(), rawQuery, engine)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("StartUpMainWindow/" + name).c_str(), windowStartUp, engine)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("StartUpSuiteCheck/" + name).c_str(), suiteCheck, engine)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("StartUpBareMainWindow", bareWindowStartUp)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rooms[0].reset();
    rooms[1].reset();
    return 0;
}
