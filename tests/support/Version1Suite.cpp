/*
 * Reads each engine's version-1 fixture SQL into statement lists grouped by database, and runs
 * those lists on every database of a test suite. readFixture splits a fixture file at its "--
 * Database: " markers and at lines ending in ';'. version1Statements parses both engines' fixtures
 * once, on its first call, into a function-local static and then only looks them up.
 * createVersion1Suite connects to each suite database in turn and executes that database's list.
 */
#include "tests/support/Version1Suite.h"

#include "db/Schema.h"
#include "db/SuiteDatabases.h"

#include <QFile>
#include <QHash>
#include <stdexcept>

namespace ek::test {

namespace {

// Database name (upper case) -> its statements, read once per engine.
QHash<QString, QStringList> readFixture(Engine engine)
{
    // The fixture folder is fixed at build time by EK_TEST_FIXTURES; every engine other than
    // SQLite reads the postgresql file.
    const QString path = QStringLiteral(EK_TEST_FIXTURES "/suite-v1.%1.sql")
                             .arg(engine == Engine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    const QString databaseLine = QStringLiteral("-- Database: ");
    QHash<QString, QStringList> statements;
    QString database;
    QString statement;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(databaseLine)) {
            // Database names are stored upper-cased, so version1Statements finds "Evidence" and
            // "EVIDENCE" alike.
            database = line.mid(databaseLine.size()).trimmed().toUpper();
            continue;
        }
        if (line.startsWith(QLatin1String("--")) || line.trimmed().isEmpty())
            continue;
        // A statement may span several lines. It ends only at a line ending in ';', which is then
        // dropped: "CREATE TABLE T (" followed by "A INT);" gives one entry without the semicolon.
        statement += statement.isEmpty() ? line : QLatin1Char('\n') + line;
        if (statement.endsWith(QLatin1Char(';'))) {
            statements[database] << statement.chopped(1);
            statement.clear();
        }
    }
    return statements;
}

} // namespace

QStringList version1Statements(Engine engine, const QString& suiteDatabase)
{
    static const QHash<QString, QStringList> fixtures[] = {readFixture(Engine::SQLite), readFixture(Engine::PostgreSQL)};
    return fixtures[engine == Engine::SQLite ? 0 : 1].value(suiteDatabase.toUpper());
}

void createVersion1Suite(const TestDatabases& dbs)
{
    for (const QString& name : suiteDatabaseNames()) {
        auto db = dbs.connect(name);
        QStringList statements = version1Statements(dbs.engine(), name);
        // The fresh test database already holds a table of record-lock holders, so it is dropped
        // first to match a version-1 suite, which had none.
        if (db->dialect().keepsLockHoldersInTables())
            statements.prepend(QStringLiteral("DROP TABLE RecordLocks"));
        schema::execute(*db, statements);
    }
}

} // namespace ek::test
