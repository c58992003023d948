// Taking and giving back 10,000 record locks, through the dataset path a user's edit takes (edit, then
// cancel). SQLite always; PostgreSQL when EK_TEST_PG holds a suite connection string of a role that
// may create schemas.
#include "db/ConnectionString.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <stdexcept>

using namespace ek;

namespace {

constexpr int lockCount = 10000;

class LockDatabase
{
public:
    explicit LockDatabase(Engine engine) : m_engine(engine)
    {
        QString connectionString;
        if (engine == Engine::SQLite) {
            QFile file(m_dir.filePath(QStringLiteral("Evidence.db")));
            if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot create the SQLite file");
            connectionString = QStringLiteral("Provider=SQLite;Data Source=") + file.fileName();
        } else {
            const QString admin = qEnvironmentVariable("EK_TEST_PG");
            WdSqlDatabase setup;
            setup.setConnectionString(connstr::applyOverlay(admin, QStringLiteral("Schema=public")));
            setup.executeNonQuery(QStringLiteral("DROP SCHEMA IF EXISTS ek_lockbench CASCADE"));
            setup.executeNonQuery(QStringLiteral("CREATE SCHEMA ek_lockbench"));
            connectionString = connstr::applyOverlay(admin, QStringLiteral("Schema=ek_lockbench"));
        }
        db.setConnectionString(connectionString);
        db.open();
        db.executeNonQuery(QStringLiteral("CREATE TABLE ITEMS (UniqueKey VARCHAR(22) PRIMARY KEY, NOTE VARCHAR(20))"));
        Transaction tx(db);
        for (int i = 0; i < lockCount; ++i)
            db.exec(QStringLiteral("INSERT INTO ITEMS VALUES (:k, 'x')"), {{QStringLiteral("k"), QStringLiteral("K%1").arg(i, 21, 10, QLatin1Char('0'))}});
        tx.commit();
    }
    ~LockDatabase()
    {
        if (m_engine == Engine::PostgreSQL)
            db.executeNonQuery(QStringLiteral("DROP SCHEMA ek_lockbench CASCADE"));
    }

    WdSqlDatabase db;

private:
    Engine m_engine;
    QTemporaryDir m_dir;
};

void takeAndGiveBack(benchmark::State& state, Engine engine)
{
    if (engine == Engine::PostgreSQL && qEnvironmentVariableIsEmpty("EK_TEST_PG")) {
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
