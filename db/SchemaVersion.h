#pragma once

#include <QString>
#include <QVector>
#include <optional>

class QSqlDatabase;

namespace ek {

class SqlDialect;
class WdConfigInfo;
class WdSqlDatabase;

// Every suite database records the schema version its tables are at: one row of its SchemaVersion
// table per version it was created at or upgraded to, the highest being its version. A database made
// before versions were recorded has no such table and is at version 1. The program works with the
// databases of exactly its own version; `ekadmin upgrade` brings older ones to it (db/SchemaUpgrade.h).
namespace schema {

constexpr int unrecordedVersion = 1;

// The version this program creates and works with: its last upgrade step's.
int currentVersion();

struct DatabaseVersion
{
    QString database; // suite database name, e.g. "Evidence"
    int version = unrecordedVersion;
    bool recorded = false; // it has its SchemaVersion table
};

// How the version of a database is read.
enum class VersionProbe {
    // One statement when the database records its version; only a database that does not is looked
    // up in the catalogue.
    ReadFirst,
    // The catalogue first, so that no statement fails: a failed statement spoils a PostgreSQL
    // transaction.
    LookFirst
};

// The version of one suite database reached through the connection; none when the suite lacks that
// database. Raises DbError.
std::optional<DatabaseVersion> databaseVersion(QSqlDatabase& db, const SqlDialect& dialect, const QString& suiteDatabase,
                                               VersionProbe probe);
// The versions of every suite database the connection reaches.
QVector<DatabaseVersion> suiteVersions(QSqlDatabase& db, const SqlDialect& dialect, VersionProbe probe);

// Records that the database is at `version` now, with what brought it there. Creates its
// SchemaVersion table where it has none. Joins the caller's transaction.
void recordVersion(WdSqlDatabase& db, const QString& suiteDatabase, int version, const QString& description);

// What the program says of a suite whose versions are not its own, naming `iniPath` in the command
// that upgrades it; empty when every database is at currentVersion().
QString versionRefusal(const QVector<DatabaseVersion>& versions, const QString& iniPath);

// Refuses, with versionRefusal()'s message, a suite whose databases are not at the program's version;
// one statement per suite database, through the connection that the configuration reads ConnectLib
// through. Raises Error.
void requireCurrentVersion(const WdConfigInfo& configuration);

} // namespace schema
} // namespace ek
