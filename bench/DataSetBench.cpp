// Opening a dataset of 100,000 rows of ten mixed columns against reading the same statement through
// a raw forward-only QSqlQuery that touches every value. SQLite always; PostgreSQL when EK_TEST_PG
// holds a suite connection string of a role that may create schemas.
//
// On a busy machine compare the "min" of repetitions (CPU time), e.g.
//   bench_dataset --benchmark_repetitions=15 --benchmark_min_time=0.01
//   --benchmark_report_aggregates_only=true
#include "bench/BenchSupport.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <stdexcept>

using namespace ek;

namespace {

// This count must match the 100000 written into both fill statements; the BenchDatabase
// constructor checks it.
constexpr int rowCount = 100000;
const QString statement = QStringLiteral("SELECT * FROM BENCH");

const char* const createTable =
    "CREATE TABLE BENCH (UniqueKey VARCHAR(22) NOT NULL PRIMARY KEY, EVPNO VARCHAR(15), DESCRIPT "
    "VARCHAR(60), "
    "QTY INTEGER, PRICE FLOAT, ENTERED TIMESTAMP, CUSTODY INTEGER, LOCNO INTEGER, NOTE VARCHAR(100), "
    "OFFICER VARCHAR(30))";

// A recursive CTE counts i from 1 to 100000. For i = 7 the row is EVPNO SO26EVP000007, QTY 7,
// PRICE 8.75 and NOTE "note 7"; when i is a multiple of 3, NOTE is NULL, so a third of the rows
// hold a null.
const char* const fillSqlite =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
    "INSERT INTO BENCH SELECT printf('K%021d', i), printf('SO26EVP%06d', i), 'Item description number ' || "
    "i, i % 100, i * 1.25, "
    "strftime('%Y-%m-%dT%H:%M:%f', '2020-01-01', '+' || (i % 1000) || ' minutes'), i % 2, i % 2000, "
    "CASE WHEN i % 3 = 0 THEN NULL ELSE 'note ' || i END, 'OFFICER ' || (i % 50) FROM n";

// generate_series produces the same rows for PostgreSQL, whose unquoted name bench refers to the
// table created as BENCH.
const char* const fillPostgres =
    "INSERT INTO bench SELECT 'K' || lpad(i::text, 21, '0'), 'SO26EVP' || lpad(i::text, 6, '0'), 'Item "
    "description number ' || i, "
    "i % 100, i * 1.25, TIMESTAMP '2020-01-01' + (i % 1000) * INTERVAL '1 minute', i % 2, i % 2000, "
    "CASE WHEN i % 3 = 0 THEN NULL ELSE 'note ' || i END, 'OFFICER ' || (i % 50) FROM generate_series(1, "
    "100000) AS i";

// Sends the statement unchanged through a bare QSqlQuery and throws on failure.
void rawExec(WdSqlDatabase& db, const char* sql)
{
    QSqlQuery q(db.handle());
    if (!q.exec(QString::fromUtf8(sql)))
        throw std::runtime_error(q.lastError().text().toStdString());
}

// One filled database per engine, made once for the whole run.
class BenchDatabase
{
  public:
    // m_connection is declared before db, so it is built first and db can refer to its connection.
    // Swapping the declarations would bind db to an object not yet constructed.
    explicit BenchDatabase(Engine engine) : m_connection(engine, QStringLiteral("ek_bench")), db(m_connection.db)
    {
        db.executeNonQuery(QString::fromUtf8(createTable));
        rawExec(db, engine == Engine::SQLite ? fillSqlite : fillPostgres);
        // A row count other than 100000 stops the run, so every benchmark reads a table of the
        // stated size.
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM BENCH")).toInt() != rowCount)
            throw std::runtime_error("the bench table was not filled");
    }

  private:
    bench::BenchConnection m_connection;

  public:
    WdSqlDatabase& db;
};

std::unique_ptr<BenchDatabase> sqliteDatabase;
std::unique_ptr<BenchDatabase> postgresDatabase;

// Each engine's database is created on first use, before that benchmark's timed loop, and then
// shared by all benchmarks of that engine.
BenchDatabase& benchDatabase(Engine engine)
{
    std::unique_ptr<BenchDatabase>& slot = engine == Engine::SQLite ? sqliteDatabase : postgresDatabase;
    if (!slot)
        slot = std::make_unique<BenchDatabase>(engine);
    return *slot;
}

// The baseline reads every column of every row once through a bare forward-only query; a failed
// statement skips the benchmark instead of timing it.
void rawQuery(benchmark::State& state, Engine engine)
{
    WdSqlDatabase& db = benchDatabase(engine).db;
    for (auto _ : state) {
        QSqlQuery q(db.handle());
        q.setForwardOnly(true);
        if (!q.exec(statement)) {
            state.SkipWithError(q.lastError().text().toUtf8().constData());
            return;
        }
        const int columns = q.record().count();
        int rows = 0;
        while (q.next()) {
            for (int i = 0; i < columns; ++i) {
                QVariant v = q.value(i);
                benchmark::DoNotOptimize(v);
            }
            ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

// Open and close: what a data module pays to show a result.
void dataSetOpen(benchmark::State& state, Engine engine)
{
    WdSqlDatabase& db = benchDatabase(engine).db;
    for (auto _ : state) {
        // Each iteration builds the dataset anew, so the timing covers the statement, the fetch
        // and the teardown.
        WdMSQuery q(&db, {statement});
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

// Open, then read every value once (date-times included) through the dataset.
void dataSetOpenAndReadAll(benchmark::State& state, Engine engine)
{
    WdSqlDatabase& db = benchDatabase(engine).db;
    for (auto _ : state) {
        WdMSQuery q(&db, {statement});
        q.open();
        const int rows = q.recordCount();
        const int fields = q.fieldCount();
        for (int r = 0; r < rows; ++r)
            for (int f = 0; f < fields; ++f) {
                QVariant v = q.valueAt(r, f);
                benchmark::DoNotOptimize(v);
            }
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

// Registers the three benchmarks as label/engine, for example DataSetOpen/SQLite. Each also gets a
// "min" statistic across its repetitions.
void registerFor(Engine engine, const char* name)
{
    const std::string suffix = std::string("/") + name;
    for (auto [label, function] :
         {std::pair{"RawQSqlQuery", &rawQuery}, std::pair{"DataSetOpen", &dataSetOpen},
          std::pair{"DataSetOpenAndReadAll", &dataSetOpenAndReadAll}})
        benchmark::RegisterBenchmark((label + suffix).c_str(), function, engine)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics(
                "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerFor(Engine::SQLite, "SQLite");
    // PostgreSQL benchmarks are registered only when a server is named.
    if (!qEnvironmentVariableIsEmpty("EK_TEST_PG"))
        registerFor(Engine::PostgreSQL, "PostgreSQL");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sqliteDatabase.reset(); // while the application object still lives
    postgresDatabase.reset();
    return 0;
}
