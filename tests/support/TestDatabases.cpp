/*
 * Builds throwaway databases for one engine and hands out connections to them. For SQLite it
 * creates an empty .db file per suite database in a temporary folder, removed with the folder. For
 * PostgreSQL it creates one new database per object, with a schema for each suite database, and
 * drops it again in the destructor. connectionString and connect map a suite database name to its
 * file or schema. Admin statements go through short-lived physical connections that are closed
 * after use.
 */
#include "tests/support/TestDatabases.h"

#include "db/ConnectionString.h"
#include "db/Connector.h"
#include "db/Schema.h"
#include "db/Soundex.h"
#include "db/SuiteDatabases.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

namespace ek::test {

std::string engineName(Engine engine)
{
    return engine == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

bool postgresConfigured()
{
    return !qEnvironmentVariableIsEmpty("EK_TEST_PG");
}

QString postgresAdminConnectionString()
{
    return qEnvironmentVariable("EK_TEST_PG");
}

// Returns -1 when the engine holds no statistics for the table; run binds the table name as the
// only parameter and reports whether a row came back.
qint64 plannerRowCount(WdSqlDatabase& db, const QString& table)
{
    db.ensureOpen();
    QSqlQuery q(db.handle());
    const auto run = [&](const QString& sql) {
        q.prepare(sql);
        q.addBindValue(table);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
        return q.next();
    };
    if (db.engine() == Engine::SQLite) {
        // sqlite_stat1 exists only once ANALYZE has run, so its absence means there are no
        // statistics.
        q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat1'"));
        if (!q.next())
            return -1;
        // Each row's statistics begin with the number of rows its index holds: the table's for a
        // whole index, fewer for an index over some rows.
        if (!run(QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE tbl = ? COLLATE NOCASE")))
            return -1;
        // The largest leading count over all rows wins: stats "1000 10" and "40 2" give 1000.
        qint64 rows = 0;
        do
            rows = qMax(rows, q.value(0).toString().section(QLatin1Char(' '), 0, 0).toLongLong());
        while (q.next());
        return rows;
    }
    // Column statistics exist only once the table was analysed; the row count alone is also set by
    // creating an index.
    if (!run(QStringLiteral("SELECT c.reltuples FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                            "WHERE n.nspname = current_schema() AND c.relname = LOWER(?) AND EXISTS "
                            "(SELECT 1 FROM pg_stats s WHERE s.schemaname = n.nspname AND s.tablename = c.relname)")))
        return -1;
    // reltuples is a floating-point estimate, truncated to an integer.
    return qint64(q.value(0).toDouble());
}

namespace {

void adminExec(const QString& sql)
{
    // Overlays Schema=public on the admin connection string, so statements run outside any test
    // schema.
    ConnectionSettings s = ConnectionSettings::parse(
        connstr::applyOverlay(postgresAdminConnectionString(), QStringLiteral("Schema=public")), QStringLiteral("tests"));
    const QString name = newQtConnectionName(QStringLiteral("test-admin"));
    {
        QSqlDatabase db = openPhysicalConnection(s, name);
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            const QString error = q.lastError().text();
            // The query and handle are released before the connection is closed, as the scope end
            // does on success.
            q = QSqlQuery();
            db = QSqlDatabase();
            closePhysicalConnection(name);
            throw std::runtime_error((QStringLiteral("PostgreSQL admin statement failed: ") + sql + QStringLiteral(": ") + error).toStdString());
        }
    }
    closePhysicalConnection(name);
}

} // namespace

TestDatabases::TestDatabases(Engine engine, const QStringList& names) : m_engine(engine)
{
    // An empty list means every suite database.
    const QStringList databases = names.isEmpty() ? suiteDatabaseNames() : names;
    if (engine == Engine::SQLite) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            throw std::runtime_error("cannot create a temporary folder");
        for (const QString& db : databases) {
            // An empty file opens in SQLite as an empty database.
            QFile f(m_dir->filePath(db + QStringLiteral(".db")));
            if (!f.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot create a SQLite file");
        }
        return;
    }
    if (!postgresConfigured())
        throw std::runtime_error("EK_TEST_PG is not set");
    static QAtomicInteger<int> counter;
    // The process id and a per-process counter keep names distinct across objects and concurrent
    // test runs, e.g. ek_t_4312_1, then ek_t_4312_2.
    m_pgDatabase = QStringLiteral("ek_t_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    // Removes a leftover database of the same name first; FORCE ends sessions still connected to
    // it.
    adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
    // template0 with C collation makes string ordering byte order, whatever the server's locale.
    adminExec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'").arg(m_pgDatabase));
    const ConnectionSettings s = ConnectionSettings::parse(
        connstr::applyOverlay(postgresAdminConnectionString(), QStringLiteral("Schema=public;Initial Catalog=") + m_pgDatabase));
    const QString name = newQtConnectionName(QStringLiteral("test-schemas"));
    {
        QSqlDatabase db = openPhysicalConnection(s, name);
        QSqlQuery q(db);
        q.exec(QStringLiteral("ALTER DATABASE %1 SET jit = off").arg(m_pgDatabase));
        if (!q.exec(postgresSoundexSetup()))
            throw std::runtime_error(q.lastError().text().toStdString());
        // Each schema as ekadmin makes a suite database on a server: with the holders of its record
        // locks, so that rows of tables that a test makes itself can be locked too.
        const auto dialect = SqlDialect::create(Engine::PostgreSQL, databases.first());
        for (const QString& suiteDb : databases) {
            // Schema names are lowercased, matching the Schema in connectionString and LOWER(?) in
            // plannerRowCount.
            QStringList statements{QStringLiteral("CREATE SCHEMA ") + suiteDb.toLower()};
            statements << schema::createStatements(schema::lockHolderTable(suiteDb), *dialect);
            if (!q.exec(statements.join(QStringLiteral(";\n"))))
                throw std::runtime_error(q.lastError().text().toStdString());
        }
    }
    closePhysicalConnection(name);
}

TestDatabases::~TestDatabases()
{
    // Only the PostgreSQL path sets a database name; errors while dropping are swallowed so the
    // destructor never throws.
    if (!m_pgDatabase.isEmpty()) {
        try {
            adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
        } catch (...) {
        }
    }
}

QString TestDatabases::connectionString(const QString& suiteDatabase) const
{
    if (m_engine == Engine::SQLite)
        return QStringLiteral("Provider=SQLite;Data Source=") + m_dir->filePath(suiteDatabase + QStringLiteral(".db"));
    // Each suite database maps to its own schema inside the shared test database.
    return connstr::applyOverlay(postgresAdminConnectionString(),
                                 QStringLiteral("Initial Catalog=%1;Schema=%2").arg(m_pgDatabase, suiteDatabase.toLower()));
}

std::unique_ptr<WdSqlDatabase> TestDatabases::connect(const QString& suiteDatabase) const
{
    // The connection is opened before it is returned.
    auto db = std::make_unique<WdSqlDatabase>();
    db->setConnectionString(connectionString(suiteDatabase));
    db->open();
    return db;
}

} // namespace ek::test
