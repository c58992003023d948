#include "db/SuiteDatabases.h"
#include "db/schema/Columns.h"
#include "db/schema/Tables.h"

// Tables that every suite database has for the program's own upkeep rather than for its data.
namespace ek::schema {

using namespace col;

// One row per version the database was created at or upgraded to; the highest is its version.
TableDef schemaVersionTable(const QString& suiteDatabase)
{
    return TableDef{.database = suiteDatabase,
                    .name = QStringLiteral("SchemaVersion"),
                    .columns = {notNull(integer(QStringLiteral("Version"))), dateTime(QStringLiteral("Applied")),
                                text(QStringLiteral("Description"), 255)},
                    .primaryKey = {QStringLiteral("Version")}};
}

QVector<TableDef> versionTables()
{
    QVector<TableDef> tables;
    for (const QString& name : suiteDatabaseNames())
        tables << schemaVersionTable(name);
    return tables;
}

// Who holds the record locks of the database's rows (db/AdvisoryLockBackend.cpp). The rows matter only
// while their holders' sessions live, and a server crash ends every one of those.
TableDef lockHolderTable(const QString& suiteDatabase)
{
    return TableDef{.database = suiteDatabase,
                    .name = QStringLiteral("RecordLocks"),
                    .columns = {notNull(exactText(QStringLiteral("LockName"), 200)),
                                exactText(QStringLiteral("DatabaseName"), 30),
                                exactText(QStringLiteral("TableName"), 100),
                                exactText(QStringLiteral("UniqueKey"), 22),
                                exactText(QStringLiteral("ComputerName"), 30),
                                exactText(QStringLiteral("UserName"), 30),
                                exactText(QStringLiteral("ProgramName"), 30),
                                dateTime(QStringLiteral("TimeLocked"))},
                    .primaryKey = {QStringLiteral("LockName")},
                    .transient = true};
}

} // namespace ek::schema
