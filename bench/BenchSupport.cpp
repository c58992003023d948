#include "bench/BenchSupport.h"

#include "db/ConnectionString.h"

#include <QFile>
#include <stdexcept>

namespace ek::bench {

bool postgresConfigured()
{
    return !qEnvironmentVariableIsEmpty("EK_TEST_PG");
}

BenchConnection::BenchConnection(Engine engine, const QString& postgresSchema) : m_engine(engine), m_schema(postgresSchema)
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
        setup.executeNonQuery(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_schema));
        setup.executeNonQuery(QStringLiteral("CREATE SCHEMA %1").arg(m_schema));
        connectionString = connstr::applyOverlay(admin, QStringLiteral("Schema=") + m_schema);
    }
    db.setConnectionString(connectionString);
    db.open();
}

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
