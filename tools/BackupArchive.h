#pragma once

#include "db/SqlDialect.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

namespace ek::tools {

// A suite backup is one file of our own: a fixed header area, then the members (one per suite
// database on SQLite, one dump of all the suite's schemas on PostgreSQL) back to back.
//   0..15   magic "EK SUITE BACKUP\n"
//   16..19  format version, big-endian
//   20..23  length of the description, big-endian
//   24..55  SHA-256 of the description
//   56..    the description (JSON), then zeros up to archiveHeaderArea, where the first member starts.
// The description names the engine, the schema version of every suite database, the suite's
// configuration file and, for each member, its name, offset, length and checksum: the SHA-256 of the
// SHA-256 digests of its blocks of checksumBlock bytes in order, so that each block is hashed as the
// copy writes it. (SHA-256 rather than BLAKE2b: the processor's SHA instructions make it about twice as
// fast here, and the checksum is most of a backup's own work.)

constexpr int archiveFormatVersion = 1;
constexpr qint64 archiveHeaderArea = 65536;
constexpr qint64 checksumBlock = 16 << 20;

struct ArchiveMember
{
    QString name;
    qint64 offset = 0;
    qint64 length = 0;
    QByteArray checksum; // SHA-256, 32 bytes
};

struct ArchiveHeader
{
    Engine engine = Engine::SQLite;
    QDateTime created;
    QMap<QString, int> schemaVersions; // suite database -> its schema version
    QString suiteIni;                  // the configuration file's text as the suite had it
    QVector<ArchiveMember> members;

    qint64 end() const { return members.isEmpty() ? archiveHeaderArea : members.last().offset + members.last().length; }
};

// Progress of a long step: bytes (or pages) done of a total.
using ByteProgress = std::function<void(const QString& what, qint64 done, qint64 total)>;

// Incremental SHA-256.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(const char* data, qint64 size);
    QByteArray result();

private:
    void* m_context; // the library's digest context
};

class MemberHasher;

class ArchiveWriter
{
public:
    ArchiveWriter(int fd, const QString& fileName);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // `fill` writes the member's bytes at `offset` of the file (writeAt() does that) and returns
    // their count; the member's checksum is taken from what the file then holds.
    void addMember(const QString& name, const std::function<qint64(qint64 offset)>& fill, const ByteProgress& progress);
    void writeAt(qint64 offset, const char* data, qint64 size);
    // The same without raising: 0, or the system's error number.
    int tryWriteAt(qint64 offset, const char* data, qint64 size);
    // Writes the header with the members added and flushes the file to the disk; returns that header.
    ArchiveHeader finish(ArchiveHeader header);

    int fd() const { return m_fd; }
    [[noreturn]] void fail(int error) const;

private:
    int m_fd;
    QString m_fileName;
    QVector<ArchiveMember> m_members;
    std::unique_ptr<MemberHasher> m_hasher;
};

// Reads and checks an archive before anything is restored from it: magic, format version, the
// description's checksum, the file's length against its members and every member's checksum.
// Raises Error with what is wrong (not a backup, a newer format, truncated, damaged).
ArchiveHeader readArchive(const QString& path, const ByteProgress& progress);

// Copies one member of a checked archive to `write`, in chunks.
void readMember(const QString& archivePath, const ArchiveMember& member, const std::function<void(const char*, qint64)>& write,
                const ByteProgress& progress);

// The system's text for an errno value.
QString systemError(int error);

} // namespace ek::tools
