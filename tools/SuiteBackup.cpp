/*
 * Backs up a suite's databases into one archive file and restores such an archive as a new suite.
 * A backup reads the suite's configuration file and its ConnectLib connection strings to learn the
 * engine, the SQLite files or PostgreSQL schemas, and the schema versions; it writes them as
 * archive members into a `.partial` file that is renamed into place only once complete. A restore
 * reads the archive header and rejects unknown schema versions before anything is made. It then
 * rebuilds an SQLite suite in a work folder moved into place in one step, or loads the dump into a
 * PostgreSQL database with new roles. Both paths repoint ConnectLib, write a rewritten
 * configuration file and check the result, and on any failure they undo what they made before
 * rethrowing.
 */
#include "tools/SuiteBackup.h"

#include "db/ConnectionString.h"
#include "db/Connector.h"
#include "db/Error.h"
#include "db/IniFile.h"
#include "db/SchemaVersion.h"
#include "db/Soundex.h"
#include "db/SuiteDatabases.h"
#include "db/SuitePrivileges.h"
#include "db/WardlineIni.h"
#include "db/WdSqlDatabase.h"
#include "tools/PostgresTools.h"
#include "tools/SqliteSnapshot.h"
#include "tools/SuiteConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ek::tools {

namespace {

// Where a suite's databases are, as its configuration file and ConnectLib say.
struct SuiteLocation
{
    // Set from the first database that locateSuite reads; every other database must then match it.
    Engine engine = Engine::SQLite;
    QVector<SqliteDatabaseFile> files; // SQLite
    ConnectionSettings server;         // PostgreSQL: the database all the suite's schemas are in
    QStringList schemas;               // PostgreSQL
    // Schema version per database name, read through the configuration database; it goes into the
    // archive header and is compared again after a restore.
    QMap<QString, int> versions;
    // The configuration file's raw text as UTF-8, stored in the header so a restore can rewrite
    // it.
    QString iniText;
};

// Looks the database up among the suite's programs; if no program names it, the database name
// itself is used as the program id.
QString programIdOf(const QString& database)
{
    for (const ProgramConnection& p : suitePrograms())
        if (p.database == database)
            return p.programId;
    return database;
}

// Every suite database must have a connection string, and all must be on one engine. SQLite files
// must exist, and PostgreSQL schemas must share one host, port and catalog. Any break of these
// rules throws before anything is written.
SuiteLocation locateSuite(const QString& iniPath)
{
    QFile iniFile(iniPath);
    if (!QFileInfo(iniPath).isFile() || !iniFile.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read the configuration file '%1'.").arg(iniPath));
    SuiteLocation suite;
    suite.iniText = QString::fromUtf8(iniFile.readAll());

    // The given file is set as the configuration before loaded(), so the connection strings come
    // from it and not from a default location.
    WdConfigInfo config(nullptr, false);
    config.setOverrideIniFileName(true);
    config.setWardlineIni(QFileInfo(iniPath).absoluteFilePath());
    config.loaded();
    // The first database fixes the engine and, for PostgreSQL, the server settings; every later
    // one is compared against them.
    bool first = true;
    for (const QString& database : suiteDatabaseNames()) {
        const QString connectionString = config.getConnectString(programIdOf(database));
        if (connectionString.isEmpty())
            throw Error(QStringLiteral("The suite of '%1' names no connection for its database %2 (ConnectLib).").arg(iniPath, database));
        const ConnectionSettings s = ConnectionSettings::parse(connectionString, programIdOf(database));
        if (first)
            suite.engine = s.engine;
        else if (s.engine != suite.engine)
            throw Error(QStringLiteral("The databases of the suite of '%1' are on two engines; a backup takes one.").arg(iniPath));
        if (s.engine == Engine::SQLite) {
            if (!QFileInfo(s.dataSource).isFile())
                throw Error(QStringLiteral("The database file '%1' of %2 does not exist.").arg(s.dataSource, database));
            suite.files << SqliteDatabaseFile{database, s.dataSource};
        } else {
            if (first)
                suite.server = s;
            else if (s.dataSource != suite.server.dataSource || s.port != suite.server.port || s.catalog != suite.server.catalog)
                throw Error(QStringLiteral("The schemas of the suite of '%1' are in more than one PostgreSQL database; a backup takes one.")
                                .arg(iniPath));
            // Lowercased, as restorePostgres lowercases the suite database names too, so both
            // sides use one spelling.
            suite.schemas << s.schema.toLower();
        }
        first = false;
    }
    // The versions are probed in the configuration database with VersionProbe::LookFirst; the same
    // probe is used again in checkRestoredSuite so both readings compare.
    config.useConfigurationDatabase([&suite](QSqlDatabase& db, const SqlDialect& dialect) {
        for (const schema::DatabaseVersion& v : schema::suiteVersions(db, dialect, schema::VersionProbe::LookFirst))
            suite.versions.insert(v.database, v.version);
    });
    return suite;
}

// Each addMember callback gets the offset where its member starts and returns the bytes it wrote.
// finish is called once every member is written, and its header is what the caller gets.
ArchiveHeader writeArchive(const SuiteLocation& suite, int fd, const QString& fileName, const ByteProgress& progress,
                           QStringList* warnings)
{
    ArchiveWriter archive(fd, fileName);
    ArchiveHeader header;
    header.engine = suite.engine;
    header.created = QDateTime::currentDateTimeUtc();
    header.schemaVersions = suite.versions;
    header.suiteIni = suite.iniText;
    if (suite.engine == Engine::SQLite) {
        // Built before the loop so its read transactions on all files begin before the first copy;
        // it lives until the function returns.
        SqliteSnapshot snapshot(suite.files);
        for (const SqliteDatabaseFile& file : suite.files)
            archive.addMember(
                file.name, [&](qint64 offset) { return snapshot.copyInto(file.name, archive, offset, progress); }, progress);
    } else {
        archive.addMember(
            QStringLiteral("dump"),
            [&](qint64 offset) {
                // dumpSchemas reports each chunk at a position `at` inside the dump, so it lands
                // at offset + at in the archive, e.g. offset 4096 and at 100 write at 4196.
                return dumpSchemas(suite.server, suite.schemas, [&](qint64 at, const char* data, qint64 size) { archive.writeAt(offset + at, data, size); },
                                   progress, warnings);
            },
            progress);
    }
    return archive.finish(header);
}

// Makes the folder's entry for a renamed file durable too.
void syncFolderOf(const QString& path)
{
    // A folder that cannot be opened is passed over without an error: the rename has already
    // succeeded by then.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The configuration file of a restored suite: the saved text with the base connection string
// replaced and the paths of the old place moved to the new one; everything else as it was.
QString rewrittenIni(const QString& text, const QString& connectionString, const std::function<QString(const QString&)>& movedPath)
{
    // A line break would split the value over two lines of the file and leave the key with only
    // its first part.
    if (connectionString.contains(QLatin1Char('\n')) || connectionString.contains(QLatin1Char('\r')))
        throw Error(QStringLiteral("A value of the configuration file may not contain a line break."));
    QStringList lines = text.split(QLatin1Char('\n'));
    QString section;
    bool replaced = false;
    for (QString& line : lines) {
        const QString trimmed = line.trimmed();
        // A `[Name]` line switches the section for the lines after it; the section name is stored
        // trimmed.
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            section = trimmed.mid(1, trimmed.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
        // Lines without '=', with an empty key, or starting with ';' or '#' stay as they were.
        if (eq <= 0 || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const QString key = trimmed.left(eq).trimmed();
        // Only the first ConnStr of DataProvider is replaced; a later duplicate is left unchanged.
        if (section.compare(QLatin1String("DataProvider"), Qt::CaseInsensitive) == 0 && key.compare(QLatin1String("ConnStr"), Qt::CaseInsensitive) == 0
            && !replaced) {
            line = key + QLatin1Char('=') + connectionString;
            replaced = true;
        } else if (section.compare(QLatin1String("Paths"), Qt::CaseInsensitive) == 0) {
            line = key + QLatin1Char('=') + movedPath(trimmed.mid(eq + 1).trimmed());
        }
    }
    if (!replaced)
        throw Error(QStringLiteral("The backup holds no configuration file with a connection string."));
    return lines.join(QLatin1Char('\n'));
}

// QSaveFile writes to a temporary file and commit() puts it in place, so a failed write leaves no
// half-written file at `path`.
void writeTextFile(const QString& path, const QString& text)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw Error(QStringLiteral("Cannot create the folder of '%1'.").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw Error(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
}

QString savedBaseConnectionString(const ArchiveHeader& header)
{
    return IniFile::fromText(header.suiteIni).readString(QStringLiteral("DataProvider"), QStringLiteral("ConnStr"));
}

// Every ConnectLib row of a restored suite pointed at the new place.
void repointConnectLib(WdSqlDatabase& db, const std::function<QString(const QString&)>& moved)
{
    // The rows are read in full first and updated afterwards inside one transaction. Matching on
    // the old ConnString as well as on ProgramID leaves a row alone if its value no longer equals
    // what was read.
    QVector<std::pair<QString, QString>> rows;
    QSqlQuery read = db.exec(QStringLiteral("SELECT ProgramID, ConnString FROM Cfg..ConnectLib"));
    while (read.next())
        rows.append({read.value(0).toString(), read.value(1).toString()});
    Transaction transaction(db);
    for (const auto& [program, connectionString] : rows)
        db.exec(QStringLiteral("UPDATE Cfg..ConnectLib SET ConnString = :New WHERE ProgramID = :Program AND ConnString = :Old"),
                {{QStringLiteral("New"), moved(connectionString)}, {QStringLiteral("Program"), program}, {QStringLiteral("Old"), connectionString}});
    transaction.commit();
}

// The restored suite opens the way the program opens it, at the schema versions it was saved at, and
// its custody chains are checked as `ekadmin verify` checks them. A broken chain is no failure: it
// was in the backup, and a restore that dropped the suite would lose the evidence of the change.
ChainVerification checkRestoredSuite(const QString& iniPath, const ArchiveHeader& header, const custodyseals::RoomProgress& chainProgress)
{
    // Opens the suite through its configuration file, as the program does, with the Cfg database.
    SuiteConnection connection(iniPath, QStringLiteral("Cfg"));
    QMap<QString, int> versions;
    {
        // The dialect and the handle copy live only in this block, so they are gone before
        // verifyChains uses the connection.
        const auto dialect = SqlDialect::create(connection.db().engine(), configurationDatabaseName());
        QSqlDatabase handle = connection.db().handle();
        for (const schema::DatabaseVersion& v : schema::suiteVersions(handle, *dialect, schema::VersionProbe::LookFirst))
            versions.insert(v.database, v.version);
    }
    // The maps are compared whole, so a missing or extra database fails as well as a differing
    // version.
    if (versions != header.schemaVersions)
        throw Error(QStringLiteral("The restored suite does not show the schema versions of the backup."));
    return verifyChains(connection.db(), chainProgress);
}

// Any database saved at a schema version above this program's current one stops the restore before
// anything is made.
void checkVersionsKnown(const ArchiveHeader& header, const QString& archivePath)
{
    for (auto it = header.schemaVersions.cbegin(); it != header.schemaVersions.cend(); ++it)
        if (it.value() > schema::currentVersion())
            throw Error(QStringLiteral("The backup '%1' holds %2 at schema version %3, newer than this program's (%4): restore it with "
                                       "the program that made it. Nothing was restored.")
                            .arg(archivePath, it.key())
                            .arg(it.value())
                            .arg(schema::currentVersion()));
}

RestoreResult restoreSqlite(const RestoreOptions& options, const ArchiveHeader& header)
{
    // ';' is refused because the folder becomes part of `Data Source=...` in connection strings,
    // where ';' separates the settings.
    const QString target = QDir::cleanPath(QFileInfo(options.folder).absoluteFilePath());
    if (target.contains(QLatin1Char(';')))
        throw Error(QStringLiteral("The folder of a suite may not contain ';': '%1'.").arg(target));
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !targetInfo.isDir())
        throw Error(QStringLiteral("'%1' exists and is not a folder. Nothing was restored.").arg(target));
    // Only a missing or empty folder is accepted; an empty one is removed later so the work folder
    // can take its name.
    if (targetInfo.exists() && !QDir(target).isEmpty())
        throw Error(QStringLiteral("'%1' is not empty: a backup is restored only into a new or empty folder. Nothing was restored.").arg(target));
    // Member names become file names under data/, so only names of suite databases are accepted.
    for (const ArchiveMember& member : header.members)
        if (!suiteDatabaseNames().contains(member.name))
            throw Error(QStringLiteral("The backup '%1' holds '%2', which is no database of the suite. Nothing was restored.")
                            .arg(options.archivePath, member.name));

    const QString base = savedBaseConnectionString(header);
    // oldData is the folder of the saved Data Source file and oldRoot its parent. With Data Source
    // /srv/s/data/a.db and target /new, /srv/s/data/x maps to /new/data/x, /srv/s/logs to
    // /new/logs, and /srv/s2 or /other stay as they are, since a prefix must end at '/'.
    const QString oldData = QFileInfo(connstr::value(base, QStringLiteral("Data Source"))).absolutePath();
    const QString oldRoot = QFileInfo(oldData).absolutePath();
    const QString newData = target + QStringLiteral("/data");
    const auto movedPath = [&](const QString& path) {
        if (path == oldData || path.startsWith(oldData + QLatin1Char('/')))
            return newData + path.mid(oldData.size());
        if (path == oldRoot || path.startsWith(oldRoot + QLatin1Char('/')))
            return target + path.mid(oldRoot.size());
        return path;
    };
    // Replaces only the Data Source of a connection string through an overlay, moving its path as
    // movedPath does.
    const auto moved = [&](const QString& connectionString) {
        return connstr::applyOverlay(connectionString,
                                     QStringLiteral("Data Source=") + movedPath(connstr::value(connectionString, QStringLiteral("Data Source"))));
    };

    // The suite is built in a sibling folder named with the process id and moved to the target in
    // one rename, so the target never holds a half-restored suite.
    const QString work = target + QStringLiteral(".restore-") + QString::number(QCoreApplication::applicationPid());
    if (QFileInfo::exists(work))
        throw Error(QStringLiteral("'%1' is in the way; remove it first.").arg(work));
    const QString iniPath = target + QStringLiteral("/WardLINE.Cfg/WardLINE.ini");
    // Once the rename has happened, a failure removes the target instead of the work folder.
    bool placed = false;
    RestoreResult result{header, iniPath, target, std::nullopt, {}};
    try {
        if (!QDir().mkpath(work + QStringLiteral("/data")))
            throw Error(QStringLiteral("Cannot create the folder '%1/data'.").arg(work));
        for (const ArchiveMember& member : header.members) {
            // Each member becomes `<name>.db`, flushed and fsynced so its bytes are on disk before
            // the rename.
            QFile file(work + QStringLiteral("/data/") + member.name + QStringLiteral(".db"));
            if (!file.open(QIODevice::WriteOnly))
                throw Error(QStringLiteral("Cannot write '%1': %2").arg(file.fileName(), file.errorString()));
            readMember(
                options.archivePath, member,
                [&file](const char* data, qint64 size) {
                    if (file.write(data, size) != size)
                        throw Error(QStringLiteral("Cannot write '%1': %2").arg(file.fileName(), file.errorString()));
                },
                options.progress);
            if (!file.flush() || ::fsync(file.handle()) != 0)
                throw Error(QStringLiteral("Cannot write '%1': %2").arg(file.fileName(), systemError(errno)));
        }
        {
            // The configuration database in the work folder is opened to repoint its ConnectLib
            // rows; the connection closes at the end of the block, before the folder is moved.
            WdSqlDatabase db;
            db.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + work + QStringLiteral("/data/") + configurationDatabaseName()
                                   + QStringLiteral(".db"));
            db.open();
            repointConnectLib(db, moved);
        }
        // The base connection string is moved like the ConnectLib rows, and the Paths entries like
        // the files.
        const QString ini = rewrittenIni(header.suiteIni, moved(base), movedPath);
        writeTextFile(work + QStringLiteral("/WardLINE.Cfg/WardLINE.ini"), ini);
        const IniFile written = IniFile::fromText(ini);
        // The log and library folders that lie inside the target are made in the work folder so
        // they exist after the move; paths outside the target are not created.
        for (const char* key : {"LogPath", "LibPath"}) {
            const QString path = written.readString(QStringLiteral("Paths"), QLatin1String(key));
            if (path.startsWith(target + QLatin1Char('/')))
                QDir().mkpath(work + path.mid(target.size()));
        }
        // An empty target folder is removed first, since the work folder takes its name.
        if (targetInfo.exists() && !QDir().rmdir(target))
            throw Error(QStringLiteral("Cannot replace the empty folder '%1'.").arg(target));
        if (!QDir().rename(work, target))
            throw Error(QStringLiteral("Cannot move the restored suite from '%1' to '%2'.").arg(work, target));
        placed = true;
        // The check runs after the move because the rewritten paths point into the target; if it
        // fails, the whole target, including a folder that was empty before, is removed.
        result.chains = checkRestoredSuite(iniPath, header, options.chainProgress);
    } catch (...) {
        QDir(placed ? target : work).removeRecursively();
        throw;
    }
    return result;
}

// The roles of a restored server suite, named before anything is made.
privileges::SuiteRoles restoredSuiteRoles(const RestoreOptions& options, const QString& database)
{
    // Roles the options leave empty are filled from the defaults for the target database, then
    // both names are checked and must differ.
    privileges::SuiteRoles roles{options.ownerRole, options.workstationRole};
    if (roles.owner.isEmpty() || roles.workstation.isEmpty()) {
        const privileges::SuiteRoles defaults = privileges::defaultSuiteRoles(database);
        if (roles.owner.isEmpty())
            roles.owner = defaults.owner;
        if (roles.workstation.isEmpty())
            roles.workstation = defaults.workstation;
    }
    privileges::checkRoleName(roles.owner);
    privileges::checkRoleName(roles.workstation);
    if (roles.owner == roles.workstation)
        throw Error(QStringLiteral("The owner role and the workstation role must differ."));
    return roles;
}

RestoreResult restorePostgres(const RestoreOptions& options, const ArchiveHeader& header)
{
    // A PostgreSQL archive must hold exactly one member, the dump.
    if (header.members.size() != 1)
        throw Error(QStringLiteral("The backup '%1' is damaged: a PostgreSQL backup holds one dump. Nothing was restored.").arg(options.archivePath));
    const ConnectionSettings target = serverSettings(options.connectionString);
    if (options.iniPath.trimmed().isEmpty())
        throw Error(QStringLiteral("No configuration file given."));
    const QString iniPath = QFileInfo(options.iniPath).absoluteFilePath();
    // The configuration file must be new; on failure it is removed, which is why an existing one
    // is never overwritten.
    if (QFileInfo::exists(iniPath))
        throw Error(QStringLiteral("'%1' exists already: the restored suite gets a configuration file of its own. Nothing was restored.")
                        .arg(iniPath));
    QStringList schemas;
    for (const QString& name : suiteDatabaseNames())
        schemas << name.toLower();
    const privileges::SuiteRoles roles = restoredSuiteRoles(options, target.catalog);

    // Points every connection string at the target's host, port, catalog and user, and sets
    // Password to empty.
    const QString overlay = QStringLiteral("Data Source=%1;Port=%2;Initial Catalog=%3;User ID=%4;Password=")
                                .arg(target.dataSource)
                                .arg(target.port)
                                .arg(target.catalog, target.userId);
    const auto moved = [&](const QString& connectionString) { return connstr::applyOverlay(connectionString, overlay); };

    // Created before the try block: if it fails there is nothing to undo, and after it every
    // failure drops the whole database.
    if (options.createDatabase)
        createServerDatabase(target);
    bool restored = false;
    QStringList rolesMade;
    RestoreResult result{header, iniPath, target.catalog, roles, {}};
    try {
        // The suite's schemas must not exist yet in the target, so the restore never mixes with
        // another suite.
        if (const QStringList present = suiteSchemasIn(target, schemas); !present.isEmpty())
            throw Error(QStringLiteral("The database '%1' holds the suite schemas %2 already: a backup is restored only into a database "
                                       "without them. Nothing was restored.")
                            .arg(target.catalog, present.join(QStringLiteral(", "))));
        runOnServer(target, postgresSoundexSetup());
        // From here on a failure drops the suite schemas when the database was not created here,
        // including any a dump left half loaded.
        restored = true;
        restoreDump(target, options.archivePath, header.members.first(), options.progress);
        {
            WdSqlDatabase db;
            db.setConnectionString(connstr::applyOverlay(options.connectionString, QStringLiteral("Schema=cfg")));
            db.open();
            repointConnectLib(db, moved);
            // The dump was restored without the old suite's owners and grants, which name the roles
            // of another database (perhaps of another server): the new suite's roles take their place,
            // as `ekadmin init` makes them.
            const QStringList before = rolesOnServer(target, {roles.owner, roles.workstation});
            // Closing functions to PUBLIC, making the roles and granting the workstation role
            // commit together or not at all.
            Transaction transaction(db);
            closeFunctionsToPublic(db, schemas);
            privileges::createSuiteRoles(db, roles);
            privileges::applyWorkstationGrants(db, roles);
            transaction.commit();
            for (const QString& role : {roles.owner, roles.workstation})
                if (!before.contains(role))
                    rolesMade << role;
        }
        // Paths stay unchanged: a server suite moves no files, and only the connection strings are
        // repointed.
        writeTextFile(iniPath, rewrittenIni(header.suiteIni, moved(savedBaseConnectionString(header)), [](const QString& path) { return path; }));
        result.chains = checkRestoredSuite(iniPath, header, options.chainProgress);
    } catch (...) {
        // Undoes in reverse: the configuration file, then the database or schemas, then the roles
        // made. Errors while undoing are swallowed so the original error is the one rethrown.
        QFile::remove(iniPath);
        try {
            if (options.createDatabase)
                dropServerDatabase(target);
            else if (restored)
                dropSchemas(target, schemas);
            dropRoles(target, rolesMade, !options.createDatabase);
        } catch (...) {
        }
        throw;
    }
    return result;
}

} // namespace

// Writes the archive to a descriptor the caller owns; warnings from the dump are collected and
// then discarded.
ArchiveHeader writeBackup(const QString& iniPath, int fd, const QString& fileName, const ByteProgress& progress)
{
    QStringList warnings;
    return writeArchive(locateSuite(iniPath), fd, fileName, progress, &warnings);
}

// Checks the path, writes to `<path>.partial` and renames it only after the archive is complete,
// so an existing backup is replaced only by a finished one.
BackupResult backupSuite(const BackupOptions& options)
{
    if (options.archivePath.trimmed().isEmpty())
        throw Error(QStringLiteral("No file given for the backup."));
    const QString path = QFileInfo(options.archivePath).absoluteFilePath();
    const QFileInfo info(path);
    if (info.isDir())
        throw Error(QStringLiteral("'%1' is a folder; name the backup file.").arg(path));
    if (info.exists() && !options.replace)
        throw Error(QStringLiteral("'%1' exists already; use --force to replace it.").arg(path));
    if (!QFileInfo(info.absolutePath()).isDir())
        throw Error(QStringLiteral("The folder '%1' of the backup does not exist.").arg(info.absolutePath()));
    const SuiteLocation suite = locateSuite(options.iniPath);

    const QString partial = path + QStringLiteral(".partial");
    // The backup holds the password hashes of the suite's users: for its owner's eyes only.
    const int fd = ::open(QFile::encodeName(partial).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Error(QStringLiteral("Cannot write the backup '%1': %2.").arg(path, systemError(errno)));
    BackupResult result;
    // Tracks whether the descriptor still needs closing in the catch block; it is cleared before
    // close() so a failing close is not followed by a second one.
    bool open = true;
    try {
        result.header = writeArchive(suite, fd, path, options.progress, &result.warnings);
        // Read from the partial file once writing is done, which is the length the renamed backup
        // will have.
        result.bytes = QFileInfo(partial).size();
        open = false;
        if (::close(fd) != 0)
            throw Error(QStringLiteral("Cannot write the backup '%1': %2.").arg(path, systemError(errno)));
        // rename() replaces an existing backup in one step, which the replace check above allowed;
        // syncFolderOf then makes the new entry durable.
        if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0)
            throw Error(QStringLiteral("Cannot write the backup '%1': %2.").arg(path, systemError(errno)));
        syncFolderOf(path);
    } catch (...) {
        if (open)
            ::close(fd);
        ::unlink(QFile::encodeName(partial).constData());
        throw;
    }
    return result;
}

RestoreResult restoreSuite(const RestoreOptions& options)
{
    // The header decides the engine, and each engine accepts exactly one target form: SQLite a
    // folder and no connection string, PostgreSQL a connection string and no folder.
    const ArchiveHeader header = readArchive(options.archivePath, options.progress);
    checkVersionsKnown(header, options.archivePath);
    if (header.engine == Engine::SQLite) {
        if (options.folder.isEmpty() || !options.connectionString.isEmpty())
            throw Error(QStringLiteral("The backup '%1' holds an embedded SQLite suite: restore it into a folder with --to DIR.")
                            .arg(options.archivePath));
        return restoreSqlite(options, header);
    }
    if (options.connectionString.isEmpty() || !options.folder.isEmpty())
        throw Error(QStringLiteral("The backup '%1' holds a PostgreSQL suite: restore it with --conn CONNECTION --ini FILE.")
                        .arg(options.archivePath));
    return restorePostgres(options, header);
}

} // namespace ek::tools
