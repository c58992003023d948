/*
 * Shared helpers for the benchmarks. BenchConnection gives one benchmark an empty database of its
 * own: a fresh SQLite file in a temporary folder, or a PostgreSQL schema that is dropped and
 * created anew and then dropped again at the end. skipWithoutServer lets PostgreSQL benchmarks
 * skip when no server is named. runRaw is the plain-client baseline that reads every value of a
 * statement's result.
 */
#include "bench/BenchSupport.h"

#include "db/ConnectionString.h"
#include "db/Schema.h"
#include "db/SqlText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

#include <QFile>
#include <stdexcept>

namespace ek::bench {

bool postgresConfigured()
{
    return !qEnvironmentVariableIsEmpty("EK_TEST_PG");
}

bool skipWithoutServer(benchmark::State& state, Engine engine)
{
    if (engine != Engine::PostgreSQL || postgresConfigured())
        return false;
    state.SkipWithError("EK_TEST_PG is not set");
    return true;
}

qint64 runRaw(WdSqlDatabase& db, const QString& finalSql, const Params& params)
{
    // Named parameters become positional placeholders; their values are then taken in the order
    // the names appear and bound by index after dialect translation.
    const sqltext::PositionalSql positional = sqltext::toPositional(finalSql);
    const QVariantList values = params.positionalValues(positional.names, QStringLiteral("bench"));
    QSqlQuery q(db.handle());
    // Forward-only, so Qt does not keep the rows already read.
    q.setForwardOnly(true);
    if (!q.prepare(db.dialect().translate(positional.sql)))
        throw std::runtime_error(q.lastError().text().toStdString());
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    qint64 rows = 0;
    const int columns = q.record().count();
    while (q.next()) {
        // DoNotOptimize keeps each read from being optimised away.
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(q.value(c));
        ++rows;
    }
    return rows;
}

BenchConnection::BenchConnection(Engine engine, const QString& postgresSchema) : m_engine(engine), m_schema(postgresSchema)
{
    QString connectionString;
    // SQLite only needs the file to exist; it is created empty in the temporary folder.
    if (engine == Engine::SQLite) {
        QFile file(m_dir.filePath(QStringLiteral("Evidence.db")));
        if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot create the SQLite file");
        connectionString = QStringLiteral("Provider=SQLite;Data Source=") + file.fileName();
    } else {
        const QString admin = qEnvironmentVariable("EK_TEST_PG");
        WdSqlDatabase setup;
        setup.setConnectionString(connstr::applyOverlay(admin, QStringLiteral("Schema=public")));
        // The schema name goes into the SQL unquoted. The setup connection uses the admin string's
        // public schema and is closed when the constructor ends.
        setup.executeNonQuery(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_schema));
        setup.executeNonQuery(QStringLiteral("CREATE SCHEMA %1").arg(m_schema));
        connectionString = connstr::applyOverlay(admin, QStringLiteral("Schema=") + m_schema);
    }
    db.setConnectionString(connectionString);
    db.open();
    // As a suite database has it, so that the benchmarks' rows can be locked.
    schema::createLockHolderTable(db, db.databaseName());
}

// Only PostgreSQL needs cleanup; the SQLite file goes with the temporary folder. Errors are
// swallowed because a destructor must not throw.
BenchConnection::~BenchConnection()
{
    if (m_engine == Engine::PostgreSQL) {
        try {
            db.executeNonQuery(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema));
        } catch (...) {
        }
    }
}

} // namespace ek::bench
