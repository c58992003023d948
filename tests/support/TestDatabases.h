#pragma once

#include "db/SqlDialect.h"
#include "db/WdSqlDatabase.h"
#include "tests/support/Printers.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace ek::test {

// Engines a database test runs on. PostgreSQL needs EK_TEST_PG (a suite connection string of a test
// role that may create databases); without it PostgreSQL cases are skipped, with it they must connect.
inline const std::vector<Engine>& allEngines()
{
    static const std::vector<Engine> engines{Engine::SQLite, Engine::PostgreSQL};
    return engines;
}
std::string engineName(Engine engine);
inline std::string engineParamName(const ::testing::TestParamInfo<Engine>& info)
{
    return engineName(info.param);
}
bool postgresConfigured();
QString postgresAdminConnectionString();

// A fresh, empty set of suite databases for one test: SQLite files in a temporary folder, or a new
// PostgreSQL database (C collation) with one schema per suite database, which holds the table of its
// record locks' holders. Removed at the end.
class TestDatabases
{
public:
    explicit TestDatabases(Engine engine, const QStringList& names = {});
    ~TestDatabases();
    TestDatabases(const TestDatabases&) = delete;
    TestDatabases& operator=(const TestDatabases&) = delete;

    Engine engine() const { return m_engine; }
    // Suite connection string of one database ("Evidence", "Cfg", ...).
    QString connectionString(const QString& suiteDatabase) const;
    // An open connection to it, owned by the caller.
    std::unique_ptr<WdSqlDatabase> connect(const QString& suiteDatabase) const;
    // The SQLite folder (empty on PostgreSQL).
    QString folder() const { return m_dir ? m_dir->path() : QString(); }
    // The PostgreSQL database name (empty on SQLite).
    QString postgresDatabase() const { return m_pgDatabase; }

private:
    Engine m_engine;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pgDatabase;
};

// How many rows the engine's planner believes the table of the connection's own database holds, from
// the statistics that ANALYZE gathers; -1 when it has gathered none for the table.
qint64 plannerRowCount(WdSqlDatabase& db, const QString& table);

// For TEST_P suites over allEngines(): skips PostgreSQL when it is not configured.
#define EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine)                                                             \
    do {                                                                                                   \
        if ((engine) == ::ek::Engine::PostgreSQL && !::ek::test::postgresConfigured())                     \
            GTEST_SKIP() << "EK_TEST_PG is not set";                                                       \
    } while (0)

} // namespace ek::test
