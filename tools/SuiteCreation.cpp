/*
 * Creates new suites in two ways. On SQLite, a demo suite is built complete in a sibling work
 * folder, with empty database files, tables, access catalogue, demo data, ConnectLib and
 * configuration file. Any old suite is then removed and the work folder renamed into place. On
 * PostgreSQL, names and the configuration path are checked first and the database is optionally
 * created. Then schemas, tables, catalogue, demo data, ConnectLib, roles and grants are made in
 * one transaction. The configuration file is written to a temporary name and renamed only after
 * the commit. On failure the work folder or temporary file is removed and a database made here is
 * dropped.
 */
#include "tools/SuiteCreation.h"

#include "db/ConnectionString.h"
#include "db/Connector.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "db/Soundex.h"
#include "db/ServerRoutines.h"
#include "db/SuiteDatabases.h"
#include "db/WdSqlDatabase.h"
#include "tools/PostgresTools.h"
#include "tools/SuiteConfig.h"
#include "tools/UserAdmin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace ek::tools {

namespace {

// The configuration file's fixed place under a suite folder, used both for the work folder and the
// final one.
QString iniPathIn(const QString& folder)
{
    return folder + QStringLiteral("/WardLINE.Cfg/WardLINE.ini");
}

bool holdsSuite(const QString& folder)
{
    // Either marker counts as a suite. This is all that lets checkDemoTarget accept a non-empty
    // folder under force.
    return QFileInfo::exists(iniPathIn(folder)) || QFileInfo::exists(folder + QStringLiteral("/data/Cfg.db"));
}

QString sqliteConnectionString(const QString& file)
{
    // The file name is appended without quoting, which is why createDemoSuite refuses folders
    // containing ';'.
    return QStringLiteral("Provider=SQLite;Data Source=") + file;
}

// Checks the target before anything is written.
void checkDemoTarget(const QString& folder, bool force)
{
    // Outcomes: missing or empty folder passes; a file is refused; a non-empty folder is refused
    // without force, and with force unless it holds a suite.
    const QFileInfo target(folder);
    if (!target.exists())
        return;
    if (!target.isDir())
        throw Error(QStringLiteral("'%1' exists and is not a folder.").arg(folder));
    if (QDir(folder).isEmpty())
        return;
    if (!force)
        throw Error(QStringLiteral("'%1' is not empty; use --force to replace the suite in it.").arg(folder));
    // --force replaces a suite, never an arbitrary folder that a mistyped path points at.
    if (!holdsSuite(folder))
        throw Error(QStringLiteral("'%1' is not empty and holds no suite (no WardLINE.Cfg/WardLINE.ini or data/Cfg.db); "
                                   "it is left as it is.")
                        .arg(folder));
}

void buildDemoSuite(const QString& work, const QString& finalFolder, const DemoOptions& options, DemoResult* result)
{
    // The folders are made in the work folder, not the target, so an incomplete build never
    // touches the target.
    for (const QString& sub : {QStringLiteral("WardLINE.Cfg"), QStringLiteral("data"), QStringLiteral("logs"), QStringLiteral("lib")})
        if (!QDir().mkpath(work + QLatin1Char('/') + sub))
            throw Error(QStringLiteral("Cannot create the folder '%1/%2'.").arg(work, sub));
    // Every database file exists before the first connection, which attaches its siblings.
    for (const QString& name : suiteDatabaseNames()) {
        QFile file(work + QStringLiteral("/data/") + name + QStringLiteral(".db"));
        if (!file.open(QIODevice::WriteOnly))
            throw Error(QStringLiteral("Cannot create '%1': %2").arg(file.fileName(), file.errorString()));
    }

    SuiteIniSettings settings;
    // The settings name the final folder, not the work folder, because the files are renamed into
    // place and the configuration file and ConnectLib must name where the suite will live.
    settings.connectionString = sqliteConnectionString(finalFolder + QStringLiteral("/data/Cfg.db"));
    settings.logPath = finalFolder + QStringLiteral("/logs");
    settings.libPath = finalFolder + QStringLiteral("/lib");
    {
        WdSqlDatabase db;
        // The one connection is made on Evidence.db; the tables of the other databases are created
        // through it.
        db.setConnectionString(sqliteConnectionString(work + QStringLiteral("/data/Evidence.db")));
        db.open();
        {
            // The tables and access catalogue are committed together before the demo data is
            // filled in.
            Transaction transaction(db);
            for (const QString& name : suiteDatabaseNames())
                schema::createTablesOf(db, name);
            writeAccessCatalogue(db);
            transaction.commit();
        }
        *result = fillDemoSuite(db, options);
        settings.serverKey = result->serverKey;
        Transaction transaction(db);
        writeConnectLib(
            db, [&](const QString& database) { return sqliteConnectionString(finalFolder + QStringLiteral("/data/") + database + QStringLiteral(".db")); },
            settings);
        transaction.commit();
    }
    // Written after the inner scope has closed the connection, into the work folder, as the last
    // step before the rename.
    writeSuiteIni(iniPathIn(work), settings);
}

} // namespace

DemoSuiteResult createDemoSuite(const QString& folder, bool force, const DemoOptions& options)
{
    if (folder.trimmed().isEmpty())
        throw Error(QStringLiteral("No folder given for the demo suite."));
    // Relative paths and "." or ".." parts are resolved, e.g. "x/../demo" becomes "<current
    // folder>/demo", so the checks below see the real target.
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The root is refused since the old target may be removed recursively below.
    if (QDir(target).isRoot())
        throw Error(QStringLiteral("A demo suite cannot be created in the root folder."));
    // The folder goes into connection strings, whose entries end at ";".
    if (target.contains(QLatin1Char(';')))
        throw Error(QStringLiteral("The folder of a suite may not contain ';': '%1'.").arg(target));
    checkDemoTarget(target, force);
    QString refusal;
    // The password is checked against the ADMIN login only when one is given; an empty one skips
    // the check.
    if (!options.password.isEmpty() && typeablePassword(QStringLiteral("ADMIN"), options.password, &refusal).isEmpty())
        throw Error(QStringLiteral("The demo password is refused: %1").arg(refusal));

    // A sibling named after the process id, e.g. "/srv/demo.tmp-4242", so the final rename stays
    // within the same parent folder.
    const QString work = target + QStringLiteral(".tmp-") + QString::number(QCoreApplication::applicationPid());
    // A leftover folder of that name is never reused or removed.
    if (QFileInfo::exists(work))
        throw Error(QStringLiteral("'%1' is in the way; remove it first.").arg(work));
    DemoSuiteResult result;
    try {
        buildDemoSuite(work, target, options, &result.demo);
        // The old target goes only after the new suite is complete. A non-empty target reached
        // here passed checkDemoTarget, so it holds a suite.
        if (QFileInfo::exists(target)) {
            const bool removed = QDir(target).isEmpty() ? QDir().rmdir(target) : QDir(target).removeRecursively();
            if (!removed)
                throw Error(QStringLiteral("Cannot remove the old suite in '%1'.").arg(target));
        }
        if (!QDir().rename(work, target))
            throw Error(QStringLiteral("Cannot move the new suite from '%1' to '%2'.").arg(work, target));
    } catch (...) {
        // Every failure, including a failed rename, removes the work folder and rethrows the
        // original error.
        QDir(work).removeRecursively();
        throw;
    }
    result.folder = target;
    result.iniPath = iniPathIn(target);
    return result;
}

PostgresSuiteResult createPostgresSuite(const PostgresSuiteOptions& options)
{
    const ConnectionSettings given =
        ConnectionSettings::parse(connstr::applyOverlay(options.connectionString, QStringLiteral("Schema=public")), QStringLiteral("ekadmin"));
    if (given.engine != Engine::PostgreSQL)
        throw Error(QStringLiteral("The connection string must name Provider=PostgreSQL."));
    // Up to 63 characters, starting with a letter or underscore: "ek_main" passes, while "2ek" and
    // "ek-main" are refused.
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (!validName.match(given.catalog).hasMatch())
        throw Error(QStringLiteral("Invalid database name '%1': letters, digits and underscores expected.").arg(given.catalog));
    if (options.iniPath.trimmed().isEmpty())
        throw Error(QStringLiteral("No configuration file given."));
    const QString iniPath = QFileInfo(options.iniPath).absoluteFilePath();
    // Checked before any server change, so a refusal here leaves the server untouched.
    if (QFileInfo::exists(iniPath) && !options.replaceIni)
        throw Error(QStringLiteral("'%1' exists already; use --force to replace it.").arg(iniPath));

    PostgresSuiteResult result;
    result.database = given.catalog;
    // The names are checked before anything is made.
    result.roles = privileges::defaultSuiteRoles(given.catalog);
    if (!options.ownerRole.isEmpty())
        result.roles.owner = options.ownerRole;
    if (!options.workstationRole.isEmpty())
        result.roles.workstation = options.workstationRole;
    // Both names are checked before anything is created.
    privileges::checkRoleName(result.roles.owner);
    privileges::checkRoleName(result.roles.workstation);
    if (result.roles.owner == result.roles.workstation)
        throw Error(QStringLiteral("The owner role and the workstation role must differ."));
    // Password and Schema are cleared once. Each database then gets its lowercased schema, e.g.
    // "Evidence" gives Schema=evidence.
    const QString noPassword = connstr::applyOverlay(options.connectionString, QStringLiteral("Password=;Schema="));
    const auto connectionStringOf = [&](const QString& database) {
        return connstr::applyOverlay(noPassword, QStringLiteral("Schema=") + database.toLower());
    };
    if (options.createDatabase) {
        // Creating the database is not part of the transaction below, so the catch block drops it
        // again.
        createServerDatabase(given);
    }

    // The file is written under this temporary name inside the transaction's try block, so a
    // failed commit leaves no configuration file behind.
    const QString iniWork = iniPath + QStringLiteral(".tmp-") + QString::number(QCoreApplication::applicationPid());
    try {
        // On the Evidence schema, where the demo data goes; the other schemas are reached by name.
        WdSqlDatabase db;
        db.setConnectionString(connstr::applyOverlay(options.connectionString, QStringLiteral("Schema=evidence")));
        db.open();
        // A database created here needs no check; only an existing one can have other settings,
        // and these only produce warnings.
        if (!options.createDatabase) {
            const QString collation = db.scalar(QStringLiteral("SELECT datcollate FROM pg_database WHERE datname = current_database()")).toString();
            if (collation != QLatin1String("C") && collation != QLatin1String("POSIX"))
                result.warnings << QStringLiteral("The database collates text as '%1': prefix searches (LIKE 'X%') cannot use indexes. "
                                                  "Create the database with LC_COLLATE 'C' (--create-database does).")
                                       .arg(collation);
            if (db.scalar(QStringLiteral("SELECT current_setting('jit')")).toString() == QLatin1String("on"))
                result.warnings << QStringLiteral("JIT is on for this database; 'ALTER DATABASE %1 SET jit = off' makes searches faster.")
                                       .arg(given.catalog);
        }
        SuiteIniSettings settings;
        // The base string reaches the configuration database's schema, as every program first
        // opens that one.
        settings.connectionString = connectionStringOf(configurationDatabaseName());
        // PostgreSQL runs schema and table creation inside transactions, so a failure before the
        // commit rolls back every schema, table, row, role and grant made below.
        Transaction transaction(db);
        for (const QString& name : suiteDatabaseNames()) {
            QSqlQuery create(db.handle());
            // The unquoted name is folded to lower case by PostgreSQL anyway; result.schemas
            // records the names as they will exist.
            const QString sql = QStringLiteral("CREATE SCHEMA ") + name.toLower();
            if (!create.exec(sql))
                throw DbError(create.lastError().text().trimmed(), sql);
            result.schemas << name.toLower();
        }
        if (db.engine() == Engine::PostgreSQL)
            db.executeNonQuery(postgresSoundexSetup());
        for (const QString& name : suiteDatabaseNames())
            schema::createTablesOf(db, name);
        writeAccessCatalogue(db);
        if (options.demo) {
            result.demo = fillDemoSuite(db, *options.demo);
            settings.serverKey = result.demo->serverKey;
        }
        writeConnectLib(db, connectionStringOf, settings);
        // Roles and grants come after every table exists, so the grants cover all of them.
        privileges::createSuiteRoles(db, result.roles);
        privileges::applyWorkstationGrants(db, result.roles);
        writeSuiteIni(iniWork, settings);
        transaction.commit();
    } catch (...) {
        QFile::remove(iniWork);
        if (options.createDatabase) {
            try {
                // A failed drop is swallowed so that the original error is the one raised.
                dropServerDatabase(given);
            } catch (...) {
            }
        }
        throw;
    }
    // QFile::rename does not overwrite an existing file, so the old file is removed first.
    // Replacement was already allowed by the replaceIni check.
    if (QFileInfo::exists(iniPath))
        QFile::remove(iniPath);
    if (!QFile::rename(iniWork, iniPath)) {
        QFile::remove(iniWork);
        // The transaction is committed at this point, so the schemas remain even though this error
        // is raised.
        throw Error(QStringLiteral("The suite was created, but the configuration file '%1' could not be written.").arg(iniPath));
    }
    return result;
}

} // namespace ek::tools
