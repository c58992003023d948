#pragma once

#include "db/Connector.h"
#include "tools/BackupArchive.h"

#include <QStringList>
#include <functional>

namespace ek {
class WdSqlDatabase;
}

namespace ek::tools {

// The server's own dump and restore programs, run as child processes, and the few statements around
// them. The connection's password goes to the programs only through their environment (PGPASSWORD),
// never on a command line; without one they take it from the client library's password file.

// The settings of a connection string that names a PostgreSQL database; raises Error when it names
// another engine or a database name that is not a plain identifier.
ConnectionSettings serverSettings(const QString& connectionString);

// Writes one dump, in the server's custom format, of the schemas into `write` (offset within the
// dump, bytes) and returns its length. What the dump program says besides a successful dump goes to
// `warnings`. Raises Error with the program's message when it fails or is not installed.
qint64 dumpSchemas(const ConnectionSettings& server, const QStringList& schemas,
                   const std::function<void(qint64 at, const char* data, qint64 size)>& write, const ByteProgress& progress,
                   QStringList* warnings);

// Restores a dump member of an archive into the database, in one transaction: on failure nothing
// of it stays. Raises Error with the restore program's message.
void restoreDump(const ConnectionSettings& server, const QString& archivePath, const ArchiveMember& dump, const ByteProgress& progress);

// Creates the database (C collation, JIT off, as the suite wants it) or drops it again.
void createServerDatabase(const ConnectionSettings& server);
void dropServerDatabase(const ConnectionSettings& server);

// Which of the schemas the database holds already.
QStringList suiteSchemasIn(const ConnectionSettings& server, const QStringList& schemas);
void dropSchemas(const ConnectionSettings& server, const QStringList& schemas);
void runOnServer(const ConnectionSettings& server, const QString& sql);

// Which of the roles the server has.
QStringList rolesOnServer(const ConnectionSettings& server, const QStringList& roles);
// Drops roles made for a restore that then failed. The database they were given rights on is gone,
// or (`databaseKept`) those rights are taken back first.
void dropRoles(const ConnectionSettings& server, const QStringList& roles, bool databaseKept);

// Closes the functions of the schemas to PUBLIC, which every role of the server is part of: a dump
// restored without its privileges leaves them open to it, as the server does for a new function.
// The trigger functions stay open, as the suite made them. Joins the caller's transaction.
void closeFunctionsToPublic(WdSqlDatabase& db, const QStringList& schemas);

} // namespace ek::tools
