/*
 * Runs PostgreSQL client programs and short server statements for ekadmin. pg_dump streams the
 * suite's schemas out through a caller's write callback, and pg_restore is fed a dump read from an
 * archive member. Other helpers create and drop databases, schemas and roles and revoke PUBLIC
 * rights on functions. The client programs receive the connection through PG environment
 * variables, never through their arguments, and their error text has the password masked.
 * Statements run on short-lived physical connections opened by withServer, which targets the
 * maintenance database postgres for database and role work.
 */
#include "tools/PostgresTools.h"

#include "db/CatalogueRows.h"
#include "db/ConnectionString.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "db/WdSqlDatabase.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace ek::tools {

namespace {

QProcessEnvironment environmentFor(const ConnectionSettings& server)
{
    // Starts from the process's own environment, so PATH and the like still reach the program. An
    // empty user or password leaves any value already set there in place. PGCONNECT_TIMEOUT is
    // given in seconds.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), server.dataSource);
    env.insert(QStringLiteral("PGPORT"), QString::number(server.port));
    env.insert(QStringLiteral("PGDATABASE"), server.catalog);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("5"));
    if (!server.userId.isEmpty())
        env.insert(QStringLiteral("PGUSER"), server.userId);
    if (!server.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), server.password);
    return env;
}

QString withoutPassword(QString text, const ConnectionSettings& server)
{
    // Masks every occurrence of the password, so server messages that echo it never reach the
    // user.
    if (!server.password.isEmpty())
        text.replace(server.password, QStringLiteral("*****"));
    return text.trimmed();
}

void start(QProcess& process, const QString& program, const QStringList& arguments, const ConnectionSettings& server)
{
    process.setProcessEnvironment(environmentFor(server));
    process.start(program, arguments);
    // Waits without a time limit. Failure here means the program could not be started at all, for
    // example when it is not installed.
    if (!process.waitForStarted(-1))
        throw Error(QStringLiteral("Cannot run %1: %2. It comes with the PostgreSQL client programs (package postgresql-client).")
                        .arg(program, process.errorString()));
}

void requireSuccess(QProcess& process, const QString& program, const ConnectionSettings& server)
{
    // Standard error is read before the exit is checked, so the message carries what the program
    // said.
    const QString said = withoutPassword(QString::fromLocal8Bit(process.readAllStandardError()), server);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Error(QStringLiteral("%1 failed (exit code %2)%3").arg(program).arg(process.exitCode()).arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said));
}

// One connection for a few statements, outside any transaction; `maintenance` goes to the server's
// own database, for creating and dropping databases.
void withServer(const ConnectionSettings& server, bool maintenance, const std::function<void(QSqlDatabase&)>& work)
{
    // Works on a copy, so the caller's settings are never changed.
    ConnectionSettings s = server;
    if (maintenance)
        s.catalog = QStringLiteral("postgres");
    s.schema = QStringLiteral("public");
    const QString name = newQtConnectionName(QStringLiteral("ekadmin-restore"));
    // The destructor closes the connection even when work throws. The closer is declared before
    // db, so db is destroyed first and no handle is left open when the connection closes.
    struct Closer
    {
        QString name;
        ~Closer() { closePhysicalConnection(name); }
    } closer{name};
    QSqlDatabase db = openPhysicalConnection(s, name);
    work(db);
}

// Statements without values: the server prepares no CREATE DATABASE.
void exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(q.lastError().text().trimmed(), sql);
}

QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

} // namespace

ConnectionSettings serverSettings(const QString& connectionString)
{
    // The overlay forces Schema=public before parsing.
    const ConnectionSettings s = ConnectionSettings::parse(connstr::applyOverlay(connectionString, QStringLiteral("Schema=public")), QStringLiteral("ekadmin"));
    if (s.engine != Engine::PostgreSQL)
        throw Error(QStringLiteral("The connection string must name Provider=PostgreSQL."));
    // The name reaches the restore program's command line and statements as it stands.
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    // Accepts 1 to 63 characters starting with a letter or underscore, so the name fits a
    // PostgreSQL identifier.
    if (!validName.match(s.catalog).hasMatch())
        throw Error(QStringLiteral("Invalid database name '%1': letters, digits and underscores expected.").arg(s.catalog));
    return s;
}

qint64 dumpSchemas(const ConnectionSettings& server, const QStringList& schemas,
                   const std::function<void(qint64, const char*, qint64)>& write, const ByteProgress& progress, QStringList* warnings)
{
    // Custom format suits pg_restore. Because of --no-password the program fails instead of
    // prompting when the environment gives no password.
    QStringList arguments{QStringLiteral("--format=custom"), QStringLiteral("--no-password")};
    // Schema names come from the suite's connection strings, which admit plain identifiers only.
    for (const QString& schema : schemas)
        arguments << QStringLiteral("--schema=") + schema;
    QProcess process;
    start(process, QStringLiteral("pg_dump"), arguments, server);
    qint64 length = 0;
    for (;;) {
        // The state is read before the output, so a chunk written just before the program ends is
        // still collected on the last pass.
        const bool running = process.state() != QProcess::NotRunning;
        const QByteArray chunk = process.readAllStandardOutput();
        if (!chunk.isEmpty()) {
            // write receives the offset of the chunk in the dump. For example, a 100-byte first
            // chunk is written at 0 and the next at 100.
            write(length, chunk.constData(), chunk.size());
            length += chunk.size();
            if (progress)
                progress(QStringLiteral("dumping the suite's schemas"), length, 0);
        }
        if (!running)
            break;
        process.waitForReadyRead(200);
    }
    process.waitForFinished(-1);
    requireSuccess(process, QStringLiteral("pg_dump"), server);
    // A successful exit with no output is still treated as a failure.
    if (length == 0)
        throw Error(QStringLiteral("pg_dump wrote nothing."));
    const QString said = withoutPassword(QString::fromLocal8Bit(process.readAllStandardError()), server);
    // On success, whatever pg_dump still printed is handed back as warnings, with the password
    // masked.
    if (warnings && !said.isEmpty())
        *warnings << said;
    return length;
}

void restoreDump(const ConnectionSettings& server, const QString& archivePath, const ArchiveMember& dump, const ByteProgress& progress)
{
    // Objects belong to whoever restores them, without grants: the dump's owners and grants name the
    // roles of the suite that was backed up, which need not exist here and must not reach the
    // restored suite, which gets roles of its own.
    const QStringList arguments{QStringLiteral("--no-owner"),  QStringLiteral("--no-privileges"), QStringLiteral("--exit-on-error"),
                                QStringLiteral("--single-transaction"), QStringLiteral("--no-password"), QStringLiteral("--dbname=") + server.catalog};
    QProcess process;
    start(process, QStringLiteral("pg_restore"), arguments, server);
    try {
        readMember(
            archivePath, dump,
            [&process](const char* data, qint64 size) {
                // Bounds memory: once more than 4 MiB (4 << 20 bytes) waits in the write buffer,
                // reading of the archive pauses until the program takes it.
                if (process.write(data, size) != size)
                    throw Error(QStringLiteral("pg_restore stopped reading: %1").arg(process.errorString()));
                while (process.bytesToWrite() > (4 << 20))
                    if (!process.waitForBytesWritten(-1))
                        throw Error(QStringLiteral("pg_restore stopped reading: %1").arg(process.errorString()));
            },
            progress);
        // Drains the buffer. If a wait fails, the exit status checked below decides the outcome.
        while (process.bytesToWrite() > 0)
            if (!process.waitForBytesWritten(-1))
                break;
        process.closeWriteChannel();
        process.waitForFinished(-1);
    } catch (...) {
        // A restore program that ended by itself says best what went wrong.
        if (process.state() == QProcess::NotRunning)
            requireSuccess(process, QStringLiteral("pg_restore"), server);
        process.kill();
        process.waitForFinished(-1);
        throw;
    }
    requireSuccess(process, QStringLiteral("pg_restore"), server);
}

void createServerDatabase(const ConnectionSettings& server)
{
    // Runs against the maintenance database, since a database cannot be created from inside
    // itself.
    withServer(server, true, [&](QSqlDatabase& db) {
        // C collation: under any other, LIKE 'X%' cannot use an index. JIT only slows the program's
        // statements down.
        exec(db, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'").arg(quoted(server.catalog)));
        exec(db, QStringLiteral("ALTER DATABASE %1 SET jit = off").arg(quoted(server.catalog)));
    });
}

void dropServerDatabase(const ConnectionSettings& server)
{
    withServer(server, true,
               [&](QSqlDatabase& db) { exec(db, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoted(server.catalog))); });
}

namespace {

// The names of `names` that a catalogue query finds; it is given them as one comma-separated value.
QStringList namesFound(const ConnectionSettings& server, bool maintenanceDatabase, const QString& sql, const QStringList& names)
{
    QStringList present;
    withServer(server, maintenanceDatabase, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(sql);
        // The names travel as one comma-joined value, which the query splits back with
        // string_to_array.
        q.addBindValue(names.join(QLatin1Char(',')));
        if (!q.exec())
            throw DbError(q.lastError().text().trimmed(), q.lastQuery());
        while (q.next())
            present << q.value(0).toString();
    });
    return present;
}

} // namespace

QStringList suiteSchemasIn(const ConnectionSettings& server, const QStringList& schemas)
{
    // Schemas belong to one database, so the query runs in the suite's database and not in the
    // maintenance one.
    return namesFound(server, false,
                      QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname = ANY (string_to_array(?, ',')) ORDER BY nspname"),
                      schemas);
}

void dropSchemas(const ConnectionSettings& server, const QStringList& schemas)
{
    withServer(server, false, [&](QSqlDatabase& db) {
        for (const QString& schema : schemas)
            exec(db, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quoted(schema)));
    });
}

void runOnServer(const ConnectionSettings& server, const QString& sql)
{
    withServer(server, false, [&](QSqlDatabase& db) { exec(db, sql); });
}

QStringList rolesOnServer(const ConnectionSettings& server, const QStringList& roles)
{
    // pg_roles covers the whole server, so the maintenance database serves.
    return namesFound(server, true,
                      QStringLiteral("SELECT rolname FROM pg_roles WHERE rolname = ANY (string_to_array(?, ',')) ORDER BY rolname"), roles);
}

void dropRoles(const ConnectionSettings& server, const QStringList& roles, bool databaseKept)
{
    if (roles.isEmpty())
        return;
    QStringList names;
    for (const QString& role : roles)
        names << quoted(role);
    // When the database stays, the roles' rights on it are revoked first, since PostgreSQL refuses
    // to drop a role that still holds privileges.
    if (databaseKept)
        withServer(server, true, [&](QSqlDatabase& db) {
            exec(db, QStringLiteral("REVOKE ALL ON DATABASE %1 FROM %2").arg(quoted(server.catalog), names.join(QStringLiteral(", "))));
        });
    // One statement drops all the roles, and IF EXISTS skips those already gone.
    withServer(server, true, [&](QSqlDatabase& db) { exec(db, QStringLiteral("DROP ROLE IF EXISTS %1").arg(names.join(QStringLiteral(", ")))); });
}

void closeFunctionsToPublic(WdSqlDatabase& db, const QStringList& schemas)
{
    schema::execute(db, catalogueColumn(db,
                                        QStringLiteral("SELECT format('REVOKE ALL ON FUNCTION %I.%I(%s) FROM PUBLIC', n.nspname, p.proname, "
                                                       "pg_get_function_identity_arguments(p.oid)) "
                                                       "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                                       "WHERE n.nspname = ANY (string_to_array(?, ',')) AND p.prokind = 'f' "
                                                       "AND p.prorettype <> 'trigger'::regtype ORDER BY n.nspname, p.proname"),
                                        {schemas.join(QLatin1Char(','))}));
}

} // namespace ek::tools
