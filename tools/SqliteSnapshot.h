#pragma once

#include "tools/BackupArchive.h"

#include <QString>
#include <QVector>

struct sqlite3;

namespace ek::tools {

class ArchiveWriter;

struct SqliteDatabaseFile
{
    QString name; // suite database name
    QString file;
};

// Consistent copies of a suite's SQLite files while workstations keep writing. One connection of our
// own opens the files and starts a read transaction on every one of them before the first copy:
// each copy shows its file at that moment (WAL lets writers go on meanwhile), and the files are
// taken at nearly one moment, as close as the engine allows, since it commits a transaction over
// several files in WAL mode file by file anyway.
class SqliteSnapshot
{
public:
    explicit SqliteSnapshot(const QVector<SqliteDatabaseFile>& files);
    ~SqliteSnapshot();
    SqliteSnapshot(const SqliteSnapshot&) = delete;
    SqliteSnapshot& operator=(const SqliteSnapshot&) = delete;

    // Writes the copy of one database straight into the archive at `offset` through the engine's
    // online backup, without a file in between; returns its length.
    qint64 copyInto(const QString& name, ArchiveWriter& archive, qint64 offset, const ByteProgress& progress);

private:
    sqlite3* m_db = nullptr;
    QVector<SqliteDatabaseFile> m_files;
};

} // namespace ek::tools
