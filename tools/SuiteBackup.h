#pragma once

#include "db/SuitePrivileges.h"
#include "tools/BackupArchive.h"
#include "tools/ChainVerification.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ek::tools {

struct BackupOptions
{
    QString iniPath;
    QString archivePath;
    bool replace = false; // an existing archive of that name is replaced only when asked for
    ByteProgress progress;
};

struct BackupResult
{
    ArchiveHeader header;
    qint64 bytes = 0;
    QStringList warnings; // what the server's dump program said besides its dump
};

// Takes a consistent copy of the suite of a configuration file while workstations keep working, into
// one archive (tools/BackupArchive.h). SQLite: the engine's online backup of every suite file, at
// nearly one moment (tools/SqliteSnapshot.h). PostgreSQL: one dump of all the suite's schemas in the
// server's custom format, which is one snapshot. The archive is written beside its final name and
// renamed only when it is complete and on the disk; on any failure nothing is left. Raises Error.
BackupResult backupSuite(const BackupOptions& options);

// The same into a file the caller opened (used to show how a full disk is reported).
ArchiveHeader writeBackup(const QString& iniPath, int fd, const QString& fileName, const ByteProgress& progress);

struct RestoreOptions
{
    QString archivePath;
    // SQLite: the folder of the new suite, which must not exist or be empty.
    QString folder;
    // PostgreSQL: the database to restore into (its suite schemas must not exist yet), created first
    // with createDatabase, and the configuration file to write for it.
    QString connectionString;
    QString iniPath;
    bool createDatabase = false;
    // PostgreSQL: the new suite's own roles, by default "<database>_owner" and "<database>_workstation".
    QString ownerRole;
    QString workstationRole;
    ByteProgress progress;
    custodyseals::RoomProgress chainProgress;
};

struct RestoreResult
{
    ArchiveHeader header;
    QString iniPath;
    QString location; // the folder or the database
    std::optional<privileges::SuiteRoles> roles; // PostgreSQL
    // The custody chains of the restored suite. Broken ones were broken in the backup already: the
    // suite is restored all the same, since the evidence of the change must survive.
    ChainVerification chains;
};

// Restores an archive into an empty target after checking all of it (tools/BackupArchive.h
// readArchive), points the restored suite's configuration at its new place, checks that it opens
// at the schema versions it was saved at and checks its custody chains. On PostgreSQL the restored
// database is a suite of its own: its roles are made where missing, everything in it belongs to its
// owner role and its workstation role has the rights it gives; nothing refers to the roles of the
// suite that was backed up. On any failure the target is left as it was. Raises Error.
RestoreResult restoreSuite(const RestoreOptions& options);

} // namespace ek::tools
