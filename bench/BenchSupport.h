#pragma once

#include "db/Params.h"
#include "db/WdSqlDatabase.h"

#include <QTemporaryDir>

namespace benchmark {
class State;
}

namespace ek::bench {

// An empty database for one benchmark run: a SQLite file in a temporary folder, or a PostgreSQL
// schema of the database that EK_TEST_PG names (made afresh, dropped at the end).
class BenchConnection
{
public:
    BenchConnection(Engine engine, const QString& postgresSchema);
    ~BenchConnection();
    BenchConnection(const BenchConnection&) = delete;
    BenchConnection& operator=(const BenchConnection&) = delete;

    WdSqlDatabase db;

private:
    Engine m_engine;
    QString m_schema;
    QTemporaryDir m_dir;
};

bool postgresConfigured();

// Skips the benchmark when it runs on PostgreSQL and no server is named (EK_TEST_PG); true then.
bool skipWithoutServer(benchmark::State& state, Engine engine);

// Runs a dataset's final statement through a bare QSqlQuery on `db`, as the engine's plain client
// would: prepared, its parameters bound, every value of every row read once. Returns the rows.
qint64 runRaw(WdSqlDatabase& db, const QString& finalSql, const Params& params);

} // namespace ek::bench
