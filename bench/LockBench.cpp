// Taking and giving back 10,000 record locks, through the dataset path a user's edit takes (edit, then
// cancel). SQLite always; PostgreSQL when EK_TEST_PG holds a suite connection string of a role that
// may create schemas.
#include "bench/BenchSupport.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <stdexcept>

using namespace ek;

namespace {

constexpr int lockCount = 10000;

// A table of lockCount rows to lock one after the other.
class LockDatabase
{
public:
    explicit LockDatabase(Engine engine) : m_connection(engine, QStringLiteral("ek_lockbench")), db(m_connection.db)
    {
        db.executeNonQuery(QStringLiteral("CREATE TABLE ITEMS (UniqueKey VARCHAR(22) PRIMARY KEY, NOTE VARCHAR(20))"));
        Transaction tx(db);
        for (int i = 0; i < lockCount; ++i)
            db.exec(QStringLiteral("INSERT INTO ITEMS VALUES (:k, 'x')"),
                    {{QStringLiteral("k"), QStringLiteral("K%1").arg(i, 21, 10, QLatin1Char('0'))}});
        tx.commit();
    }

private:
    bench::BenchConnection m_connection;

public:
    WdSqlDatabase& db;
};

void takeAndGiveBack(benchmark::State& state, Engine engine)
{
    if (engine == Engine::PostgreSQL && !bench::postgresConfigured()) {
        state.SkipWithError("EK_TEST_PG is not set");
        return;
    }
    LockDatabase data(engine);
    WdMSQuery items(&data.db, {QStringLiteral("SELECT * FROM ITEMS")});
    items.setRefreshBeforeEdit(false);
    items.open();
    for (auto _ : state) {
        for (items.first(); !items.eof(); items.next()) {
            items.edit();
            items.cancel();
        }
    }
    state.SetItemsProcessed(state.iterations() * items.recordCount());
}

} // namespace

BENCHMARK_CAPTURE(takeAndGiveBack, SQLite, Engine::SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(takeAndGiveBack, PostgreSQL, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
