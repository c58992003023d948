/*
 * Reads and records each suite database's schema version and words the refusals that versions lead
 * to. A database's version is the highest Version in its SchemaVersion table: an empty table reads
 * as unrecordedVersion, a missing table as unrecordedVersion without a table, and a missing
 * database as no entry at all. VersionProbe::ReadFirst tries the read at once and asks the
 * catalogue only if the read fails, while LookFirst asks the catalogue first. Under ReadFirst,
 * suiteVersions first asks for every database in one statement. requireCurrentVersion combines
 * these over the configuration database's connection.
 */
#include "db/SchemaVersion.h"

#include "db/Error.h"
#include "db/Schema.h"
#include "db/SchemaUpgrade.h"
#include "db/SqlDialect.h"
#include "db/SuiteDatabases.h"
#include "db/WardlineIni.h"
#include "db/WdSqlDatabase.h"

#include <QDateTime>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace ek::schema {

namespace {

const QString versionTableName = QStringLiteral("SchemaVersion");

// Whether the suite database itself exists, and whether it holds the version table.
struct Presence
{
    bool database = false;
    bool versionTable = false;
};

Presence presenceOf(QSqlDatabase& db, const SqlDialect& dialect, const QString& qualifier)
{
    // The qualifier is bound twice, once for the database check and once for the table check,
    // followed by the table's name.
    const QSqlQuery q = catalogueRow(db, dialect.tablePresenceQuery(), {qualifier, qualifier, versionTableName});
    return Presence{q.value(0).toInt() != 0, q.value(1).toInt() != 0};
}

// The highest version recorded; an empty table records none. False when the statement failed, with
// the engine's message in `error`.
bool readHighestVersion(QSqlDatabase& db, const QString& sql, int* version, QString* error)
{
    QSqlQuery q(db);
    // MAX over a table always yields one row, so having no row at all counts as a failure, just as
    // a failed exec does.
    if (!q.exec(sql) || !q.next()) {
        *error = q.lastError().text().trimmed();
        return false;
    }
    *version = q.value(0).isNull() ? unrecordedVersion : q.value(0).toInt();
    return true;
}

// "Evidence, Cfg at version 1; MNI at version 2"
QString describeVersions(const QVector<DatabaseVersion>& versions)
{
    // QMap keeps versions in ascending order, and names keep their input order within a version:
    // Evidence 1, Cfg 1, MNI 2 give the text shown above.
    QMap<int, QStringList> byVersion;
    for (const DatabaseVersion& v : versions)
        byVersion[v.version] << v.database;
    QStringList parts;
    for (auto it = byVersion.cbegin(); it != byVersion.cend(); ++it)
        parts << QStringLiteral("%1 at version %2").arg(it.value().join(QStringLiteral(", "))).arg(it.key());
    return parts.join(QStringLiteral("; "));
}

} // namespace

int currentVersion()
{
    // upgradeSteps() must not be empty; the last step's version is the program's version.
    return upgradeSteps().last().version;
}

std::optional<DatabaseVersion> databaseVersion(QSqlDatabase& db, const SqlDialect& dialect, const QString& suiteDatabase,
                                               VersionProbe probe)
{
    const QString qualifier = dialect.databaseQualifier(suiteDatabase);
    const QString sql = QStringLiteral("SELECT MAX(Version) FROM ") + SqlDialect::qualifiedName(qualifier, versionTableName);
    int version = unrecordedVersion;
    QString error;
    // Under ReadFirst, a read that works settles the version without asking the catalogue at all.
    if (probe == VersionProbe::ReadFirst && readHighestVersion(db, sql, &version, &error))
        return DatabaseVersion{suiteDatabase, version, true};
    const Presence presence = presenceOf(db, dialect, qualifier);
    // With LookFirst the read runs only once the catalogue shows the table, so no statement fails
    // on a table that is missing.
    if (!presence.database)
        return std::nullopt;
    if (!presence.versionTable)
        return DatabaseVersion{suiteDatabase, unrecordedVersion, false};
    // Under ReadFirst the read has already failed although the table exists, so its error is the
    // one raised. Under LookFirst the read is tried now, and raises only if it fails.
    if (probe == VersionProbe::ReadFirst || !readHighestVersion(db, sql, &version, &error))
        throw DbError(error, sql);
    return DatabaseVersion{suiteDatabase, version, true};
}

QVector<DatabaseVersion> suiteVersions(QSqlDatabase& db, const SqlDialect& dialect, VersionProbe probe)
{
    QVector<DatabaseVersion> versions;
    if (probe == VersionProbe::ReadFirst) {
        // Every database's version in one statement, one round trip to a server; a database or a
        // version table missing makes it fail, and each database is then asked on its own.
        QStringList parts;
        // Each part selects its position in suiteDatabaseNames() and that database's highest
        // version, so each row maps back to its name by that number.
        for (const QString& name : suiteDatabaseNames())
            parts << QStringLiteral("SELECT %1, (SELECT MAX(Version) FROM %2)")
                         .arg(int(parts.size()))
                         .arg(SqlDialect::qualifiedName(dialect.databaseQualifier(name), versionTableName));
        QSqlQuery q(db);
        if (q.exec(parts.join(QStringLiteral(" UNION ALL ")))) {
            while (q.next()) {
                // MAX over an empty table is null, which is read as no version recorded.
                const int version = q.value(1).isNull() ? unrecordedVersion : q.value(1).toInt();
                versions << DatabaseVersion{suiteDatabaseNames().at(q.value(0).toInt()), version, true};
            }
            // The rows are sorted back into suite order rather than relying on the order UNION ALL
            // returns them in.
            std::sort(versions.begin(), versions.end(), [](const DatabaseVersion& a, const DatabaseVersion& b) {
                return suiteDatabaseNames().indexOf(a.database) < suiteDatabaseNames().indexOf(b.database);
            });
            // Fewer rows than databases falls back to asking each database on its own.
            if (versions.size() == suiteDatabaseNames().size())
                return versions;
            versions.clear();
        }
    }
    // Databases that do not exist are left out of the result.
    for (const QString& name : suiteDatabaseNames())
        if (const std::optional<DatabaseVersion> version = databaseVersion(db, dialect, name, probe))
            versions << *version;
    return versions;
}

void recordVersion(WdSqlDatabase& db, const QString& suiteDatabase, int version, const QString& description)
{
    // The table is created where missing, so recording works even in a database that never had
    // one.
    execute(db, createStatements(schemaVersionTable(suiteDatabase), db.dialect(), Creation::WhereMissing));
    // Descriptions longer than 255 characters are cut, and Applied takes the local time of
    // recording.
    db.exec(QStringLiteral("INSERT INTO %1..SchemaVersion (Version, Applied, Description) VALUES (:Version, :Applied, :Description)")
                .arg(suiteDatabase),
            {{QStringLiteral("Version"), version},
             {QStringLiteral("Applied"), QDateTime::currentDateTime()},
             {QStringLiteral("Description"), description.left(255)}});
}

QString versionRefusal(const QVector<DatabaseVersion>& versions, const QString& iniPath)
{
    const int current = currentVersion();
    QVector<DatabaseVersion> newer;
    QVector<DatabaseVersion> older;
    for (const DatabaseVersion& v : versions) {
        if (v.version > current)
            newer << v;
        else if (v.version < current)
            older << v;
    }
    // A newer database takes precedence over older ones: with the current version at 3, Evidence
    // at 4 and Cfg at 2 get only the "newer" message. The result is empty when every database is
    // at the current version.
    if (!newer.isEmpty())
        return QStringLiteral("The suite's schema is newer than this program knows: %1 (this program works with "
                              "version %2). Use the newer program that upgraded it.")
            .arg(describeVersions(newer))
            .arg(current);
    if (!older.isEmpty())
        return QStringLiteral("The suite's schema is older than this program needs: %1 (this program works with "
                              "version %2). Run \"ekadmin upgrade --ini %3\" to upgrade it.")
            .arg(describeVersions(older))
            .arg(current)
            .arg(iniPath);
    return {};
}

void requireCurrentVersion(const WdConfigInfo& configuration)
{
    QVector<DatabaseVersion> versions;
    // Versions are read through the configuration database's connection, trying the single
    // combined statement first.
    configuration.useConfigurationDatabase([&versions](QSqlDatabase& db, const SqlDialect& dialect) {
        versions = suiteVersions(db, dialect, VersionProbe::ReadFirst);
    });
    if (const QString refusal = versionRefusal(versions, configuration.wardlineIni()); !refusal.isEmpty())
        throw Error(refusal);
}

} // namespace ek::schema
