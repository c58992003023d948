/*
 * Writes and reads ekadmin backup archives. An archive is a fixed-size header area followed by
 * members laid back to back. The header holds a 16-byte magic string, a big-endian format version
 * at offset 16, and a JSON length at offset 20. Next come a 32-byte SHA-256 of the JSON at offset
 * 24 and the compact JSON itself, which lists the engine, the creation time, the schema versions,
 * the suite ini and each member's name, offset, length and checksum. ArchiveWriter zeroes the
 * header area, lets each member's fill callback write while MemberHasher hashes the bytes, and
 * writes the header last. readArchive verifies the header, the file size and every member before
 * returning, and readMember streams one member again and re-verifies it.
 */
#include "tools/BackupArchive.h"

#include "db/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <cerrno>
#include <vector>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

namespace ek::tools {

namespace {

const QByteArray magic("EK SUITE BACKUP\n");
// 56 = 16 bytes of magic + 4 of version + 4 of JSON length + 32 of checksum.
constexpr qint64 fixedPart = 56; // magic, version, length, checksum
// A 1 MiB read buffer; hashRange's static_assert needs checksumBlock to be a whole multiple of it.
constexpr qint64 chunkSize = 1 << 20;
constexpr int checksumBytes = 32;

QString engineText(Engine engine)
{
    return engine == Engine::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

// Offsets and lengths go out as decimal strings, so 64-bit values survive JSON's double-based
// numbers exactly; parseDescription reads them back with toLongLong.
QByteArray description(const ArchiveHeader& header)
{
    QJsonObject versions;
    for (auto it = header.schemaVersions.cbegin(); it != header.schemaVersions.cend(); ++it)
        versions.insert(it.key(), it.value());
    QJsonArray members;
    for (const ArchiveMember& m : header.members)
        members.append(QJsonObject{{"name", m.name},
                                   {"offset", QString::number(m.offset)},
                                   {"length", QString::number(m.length)},
                                   {"sha256", QString::fromLatin1(m.checksum.toHex())}});
    return QJsonDocument(QJsonObject{{"format", archiveFormatVersion},
                                     {"engine", engineText(header.engine)},
                                     {"created", header.created.toUTC().toString(Qt::ISODate)},
                                     {"schemaVersions", versions},
                                     {"suiteIni", header.suiteIni},
                                     {"members", members}})
        .toJson(QJsonDocument::Compact);
}

QByteArray checksumOf(const QByteArray& bytes)
{
    Sha256 hash;
    hash.add(bytes.constData(), bytes.size());
    return hash.result();
}

// Reads exactly `size` bytes at `offset`; false at the end of the file.
bool readFully(int fd, qint64 offset, char* data, qint64 size)
{
    // EINTR is retried. A return of 0 (end of file) and any other error both end in false, and
    // errno is left set only in the error case.
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        offset += n;
        size -= n;
    }
    return true;
}

class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString& path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        if (m_fd < 0)
            throw Error(QStringLiteral("Cannot read the backup '%1': %2").arg(path, systemError(errno)));
    }
    ~ReadOnlyFile() { ::close(m_fd); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Reads `length` bytes from `offset` in chunks, handing each to `consume`; a read that fails goes to
// `failed` with its errno.
void readChunks(int fd, qint64 offset, qint64 length, const std::function<void(int)>& failed,
                const std::function<void(const char*, qint64)>& consume)
{
    // The buffer is at least 1 byte even for an empty range and at most chunkSize; with length 0
    // the loop does not run at all.
    QByteArray buffer(int(std::min(std::max<qint64>(length, 1), chunkSize)), Qt::Uninitialized);
    for (qint64 at = 0; at < length;) {
        const qint64 n = std::min(chunkSize, length - at);
        // errno is cleared so that `failed` receives 0 for an end-of-file short read; the callers
        // turn 0 into EIO.
        errno = 0;
        // Every caller passes a `failed` that throws, so `consume` never sees a short read.
        if (!readFully(fd, offset + at, buffer.data(), n))
            failed(errno);
        consume(buffer.constData(), n);
        at += n;
    }
}

// The checksum of `length` bytes from `offset` (see checksumBlock), giving each chunk to `use` too.
QByteArray hashRange(int fd, qint64 offset, qint64 length, const std::function<void(const char*, qint64)>& use,
                     const std::function<void(qint64)>& done, const std::function<void(int)>& failed)
{
    // The member's checksum is a SHA-256 over the SHA-256 digests of its successive
    // checksumBlock-sized blocks. For example, 2.5 blocks give three digests, the last one
    // covering half a block, and an empty member hashes no digests at all. MemberHasher::finish
    // builds the same structure, so the two results can be compared.
    static_assert(checksumBlock % chunkSize == 0, "a chunk never spans two blocks");
    Sha256 outer;
    std::unique_ptr<Sha256> block;
    qint64 at = 0;
    readChunks(fd, offset, length, failed, [&](const char* data, qint64 n) {
        if (!block)
            block = std::make_unique<Sha256>();
        block->add(data, n);
        if (use)
            use(data, n);
        at += n;
        // Because chunks divide blocks evenly, `at` lands exactly on each block boundary; `at ==
        // length` closes the final partial block.
        if (at % checksumBlock == 0 || at == length) {
            const QByteArray digest = block->result();
            outer.add(digest.constData(), digest.size());
            block.reset();
        }
        if (done)
            done(at);
    });
    return outer.result();
}

// The plain SHA-256 of one block.
QByteArray blockDigest(int fd, qint64 offset, qint64 length, const std::function<void(int)>& failed)
{
    Sha256 hash;
    readChunks(fd, offset, length, failed, [&hash](const char* data, qint64 n) { hash.add(data, n); });
    return hash.result();
}

ArchiveHeader parseDescription(const QString& path, const QByteArray& json)
{
    const auto damaged = [&path](const QString& what) {
        return Error(QStringLiteral("The backup '%1' is damaged: %2. Nothing was restored.").arg(path, what));
    };
    QJsonParseError parseError;
    const QJsonObject root = QJsonDocument::fromJson(json, &parseError).object();
    // Input that is not a JSON object yields an empty root, and the engine check below then
    // rejects it.
    if (parseError.error != QJsonParseError::NoError)
        throw damaged(QStringLiteral("its description cannot be read"));
    ArchiveHeader header;
    const QString engine = root.value("engine").toString();
    if (engine == QLatin1String("SQLite"))
        header.engine = Engine::SQLite;
    else if (engine == QLatin1String("PostgreSQL"))
        header.engine = Engine::PostgreSQL;
    else
        throw damaged(QStringLiteral("it names no known engine"));
    // The creation time is not validated; an unreadable string leaves an invalid QDateTime.
    header.created = QDateTime::fromString(root.value("created").toString(), Qt::ISODate);
    const QJsonObject versions = root.value("schemaVersions").toObject();
    for (auto it = versions.constBegin(); it != versions.constEnd(); ++it)
        header.schemaVersions.insert(it.key(), it.value().toInt());
    header.suiteIni = root.value("suiteIni").toString();
    // A name is one letter followed by up to 62 letters, digits or underscores, so at most 63
    // characters.
    static const QRegularExpression memberName(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,62}$"));
    // Names are compared in lower case, so "Data" and "data" count as duplicates.
    QSet<QString> names;
    qint64 expectedOffset = archiveHeaderArea;
    for (const QJsonValue& value : root.value("members").toArray()) {
        const QJsonObject m = value.toObject();
        ArchiveMember member;
        member.name = m.value("name").toString();
        bool offsetOk = false, lengthOk = false;
        member.offset = m.value("offset").toString().toLongLong(&offsetOk);
        member.length = m.value("length").toString().toLongLong(&lengthOk);
        member.checksum = QByteArray::fromHex(m.value("sha256").toString().toLatin1());
        // Members are back to back from the end of the header area: nothing in the file is unaccounted for.
        if (!memberName.match(member.name).hasMatch() || names.contains(member.name.toLower()) || !offsetOk || !lengthOk
            || member.offset != expectedOffset || member.length < 0 || member.checksum.size() != checksumBytes)
            throw damaged(QStringLiteral("its list of contents is inconsistent"));
        names.insert(member.name.toLower());
        expectedOffset += member.length;
        header.members << member;
    }
    // A description with no members is rejected even when everything else checks out.
    if (header.members.isEmpty())
        throw damaged(QStringLiteral("it lists no contents"));
    return header;
}

} // namespace

// Hashes the blocks of the member being written from the bytes as they are written, so that the
// copy is not read back, and starts writing each finished block to the disk rather than all at once
// in the final flush. A block whose bytes do not come in order, or that is written again after it was
// finished (the copy's first page, whose header the engine updates last), is read back at the end.
class MemberHasher
{
public:
    explicit MemberHasher(int fd) : m_fd(fd) {}

    // Must be called before a member's bytes are written; it discards the previous member's
    // blocks.
    void begin(qint64 offset)
    {
        m_offset = offset;
        m_active = true;
        m_blocks.clear();
    }

    // Called after bytes at `from` of the file were written.
    void written(qint64 from, const char* data, qint64 size)
    {
        // Writes that end before the member are ignored, and so is every write while the hasher is
        // inactive. That covers the constructor's zeroed header and the header written in finish.
        if (!m_active || from + size <= m_offset)
            return;
        // A write that straddles the member's start is trimmed. For example, 30 bytes from
        // m_offset - 10 become 20 bytes at m_offset.
        if (from < m_offset) {
            data += m_offset - from;
            size -= m_offset - from;
            from = m_offset;
        }
        qint64 at = from - m_offset;
        while (size > 0) {
            // Each pass handles at most the rest of one block, so a write that spans a boundary is
            // split across two blocks.
            const std::size_t b = std::size_t(at / checksumBlock);
            if (m_blocks.size() <= b)
                m_blocks.resize(b + 1);
            Block& block = m_blocks[b];
            const qint64 within = at - qint64(b) * checksumBlock;
            const qint64 n = std::min(size, checksumBlock - within);
            if (!block.stale) {
                // A block turns stale when it is written after its digest was taken, or when a
                // write does not continue exactly where the previous one ended. A stale block is
                // never hashed again from memory.
                if (!block.digest.isEmpty() || within != block.filled) {
                    block.stale = true;
                } else {
                    if (!block.running)
                        block.running = std::make_unique<Sha256>();
                    block.running->add(data, n);
                    block.filled += n;
                    // Once a full block has been hashed in order, sync_file_range starts writing
                    // it back on Linux without waiting for completion.
                    if (block.filled == checksumBlock) {
                        block.digest = block.running->result();
                        block.running.reset();
#ifdef __linux__
                        ::sync_file_range(m_fd, off_t(m_offset + qint64(b) * checksumBlock), off_t(checksumBlock), SYNC_FILE_RANGE_WRITE);
#endif
                    }
                }
            }
            data += n;
            at += n;
            size -= n;
        }
    }

    // The member's checksum once its `length` bytes are written.
    QByteArray finish(qint64 length, const std::function<void(qint64)>& done, const std::function<void(int)>& failed)
    {
        m_active = false;
        // The block count is rounded up: length 0 gives 0 blocks, and one byte past a block
        // boundary adds another block.
        const std::size_t count = std::size_t((length + checksumBlock - 1) / checksumBlock);
        // The resize gives blocks that never received a write a default entry; with no hash
        // running and no digest, such a block falls to the read-back branch.
        m_blocks.resize(std::max(count, m_blocks.size()));
        Sha256 outer;
        for (std::size_t b = 0; b < count; ++b) {
            Block& block = m_blocks[b];
            const qint64 start = qint64(b) * checksumBlock;
            const qint64 blockLength = std::min(checksumBlock, length - start);
            QByteArray digest;
            // A final partial block that arrived in order and has exactly the member's remaining
            // length uses its running hash.
            if (!block.stale && block.digest.isEmpty() && block.running && block.filled == blockLength)
                digest = block.running->result();
            else if (!block.stale && !block.digest.isEmpty() && blockLength == checksumBlock)
                digest = block.digest;
            else
                digest = blockDigest(m_fd, m_offset + start, blockLength, failed);
            outer.add(digest.constData(), digest.size());
            if (done)
                done(start + blockLength);
        }
        m_blocks.clear();
        return outer.result();
    }

private:
    struct Block
    {
        std::unique_ptr<Sha256> running; // over the first `filled` bytes, while they came in order
        qint64 filled = 0;
        bool stale = false; // read back at the end
        QByteArray digest;  // of the whole block, once filled
    };

    const int m_fd;
    qint64 m_offset = 0;
    bool m_active = false;
    // Indexed by block number counted from m_offset.
    std::vector<Block> m_blocks;
};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

Sha256::Sha256() : m_context(EVP_MD_CTX_new())
{
    // A null context or a failed initialisation throws, so a constructed Sha256 is always ready
    // for add().
    if (!m_context || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_context), EVP_sha256(), nullptr) != 1)
        throw Error(QStringLiteral("The checksum cannot be computed: the cryptography library failed."));
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_context));
}

void Sha256::add(const char* data, qint64 size)
{
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_context), data, size_t(size));
}

QByteArray Sha256::result()
{
    // Finalizing ends the context. Every caller here calls result() once and then drops or resets
    // the object.
    QByteArray out(checksumBytes, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_context), reinterpret_cast<unsigned char*>(out.data()), &length);
    return out;
}

// m_hasher stays inactive until begin(), so the zeroed header area below is not hashed.
ArchiveWriter::ArchiveWriter(int fd, const QString& fileName)
    : m_fd(fd), m_fileName(fileName), m_hasher(std::make_unique<MemberHasher>(fd))
{
    // The header area stays zero until the end: a file cut short never passes for a backup.
    const QByteArray zeros(int(archiveHeaderArea), '\0');
    writeAt(0, zeros.constData(), zeros.size());
}

ArchiveWriter::~ArchiveWriter() = default;

void ArchiveWriter::fail(int error) const
{
    throw Error(QStringLiteral("Cannot write the backup '%1': %2.").arg(m_fileName, systemError(error)));
}

void ArchiveWriter::writeAt(qint64 offset, const char* data, qint64 size)
{
    if (const int error = tryWriteAt(offset, data, size))
        fail(error);
}

// Returns 0 on success or an errno value; a pwrite that writes nothing is reported as ENOSPC. The
// hasher sees the bytes only after all of them are written, using the saved start, pointer and
// length.
int ArchiveWriter::tryWriteAt(qint64 offset, const char* data, qint64 size)
{
    const qint64 start = offset;
    const char* const bytes = data;
    const qint64 length = size;
    while (size > 0) {
        const ssize_t n = ::pwrite(m_fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        data += n;
        offset += n;
        size -= n;
    }
    m_hasher->written(start, bytes, length);
    return 0;
}

void ArchiveWriter::addMember(const QString& name, const std::function<qint64(qint64)>& fill, const ByteProgress& progress)
{
    ArchiveMember member;
    member.name = name;
    // The first member starts at archiveHeaderArea and each later one where the previous one
    // ended, the same layout that parseDescription requires.
    member.offset = m_members.isEmpty() ? archiveHeaderArea : m_members.last().offset + m_members.last().length;
    m_hasher->begin(member.offset);
    // `fill` receives the start offset and returns the member's length. Only bytes written through
    // this writer reach m_hasher; any other bytes are read back in finish.
    member.length = fill(member.offset);
    // Read back: what the checksum vouches for is what the file holds.
    member.checksum = m_hasher->finish(
        member.length,
        [&](qint64 done) {
            if (progress)
                progress(QStringLiteral("checksum %1").arg(name), done, member.length);
        },
        [this](int error) { fail(error ? error : EIO); });
    m_members << member;
}

ArchiveHeader ArchiveWriter::finish(ArchiveHeader header)
{
    header.members = m_members;
    const QByteArray json = description(header);
    // The description must fit after the 56 fixed bytes, or readArchive's size check would reject
    // the file.
    if (fixedPart + json.size() > archiveHeaderArea)
        throw Error(QStringLiteral("The description of the backup '%1' does not fit its header (%2 bytes).").arg(m_fileName).arg(json.size()));
    QByteArray head = magic;
    head.append(4, '\0');
    // The version goes at offset 16 and the length at 20, both big-endian, followed by the
    // checksum and the JSON. These are the offsets readArchive reads back.
    qToBigEndian<quint32>(archiveFormatVersion, head.data() + 16);
    head.append(4, '\0');
    qToBigEndian<quint32>(quint32(json.size()), head.data() + 20);
    head += checksumOf(json);
    head += json;
    // Cut the file where the last member ends: a member may have shrunk after it was written.
    if (::ftruncate(m_fd, off_t(header.end())) != 0)
        fail(errno);
    // The header goes in only after every member is complete and the file is cut to size. A crash
    // before this point leaves zeros, which fail the magic check. fsync then makes the header and
    // the data durable before the header is returned.
    writeAt(0, head.constData(), head.size());
    if (::fsync(m_fd) != 0)
        fail(errno);
    return header;
}

ArchiveHeader readArchive(const QString& path, const ByteProgress& progress)
{
    // This existence check comes before the open, so a missing file gets its own message.
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("The backup '%1' does not exist.").arg(path));
    ReadOnlyFile file(path);
    const qint64 size = QFileInfo(path).size();
    const QString notOurs = QStringLiteral("'%1' is not a suite backup made by ekadmin. Nothing was restored.").arg(path);
    QByteArray fixed(int(fixedPart), '\0');
    // A file shorter than 56 bytes, or one without the magic string, is reported as not a backup
    // at all.
    if (!readFully(file.fd(), 0, fixed.data(), fixedPart) || !fixed.startsWith(magic))
        throw Error(notOurs);
    const quint32 version = qFromBigEndian<quint32>(fixed.constData() + 16);
    if (version != archiveFormatVersion)
        throw Error(QStringLiteral("The backup '%1' is in format %2, which this program does not read (it reads format %3). "
                                   "Nothing was restored.")
                        .arg(path)
                        .arg(version)
                        .arg(archiveFormatVersion));
    const quint32 length = qFromBigEndian<quint32>(fixed.constData() + 20);
    // The buffer is capped at the header area. The first test in the condition below rejects any
    // length that does not fit before reading, so a read always fills a buffer of exactly `length`
    // bytes.
    QByteArray json(int(std::min<qint64>(length, archiveHeaderArea)), '\0');
    if (fixedPart + qint64(length) > archiveHeaderArea || !readFully(file.fd(), fixedPart, json.data(), length)
        || checksumOf(json) != fixed.mid(24, checksumBytes))
        throw Error(QStringLiteral("The backup '%1' is damaged: its description does not match its checksum. Nothing was restored.").arg(path));
    const ArchiveHeader header = parseDescription(path, json);
    // The size must match exactly: a shorter file is reported as truncated, a longer one as
    // damaged.
    if (size != header.end())
        throw Error(size < header.end() ? QStringLiteral("The backup '%1' is truncated: %2 bytes expected, %3 found. Nothing was restored.")
                                              .arg(path)
                                              .arg(header.end())
                                              .arg(size)
                                        : QStringLiteral("The backup '%1' is damaged: %2 bytes expected, %3 found. Nothing was restored.")
                                              .arg(path)
                                              .arg(header.end())
                                              .arg(size));
    // Every member is re-hashed in full, with "checking" progress, so the function returns only
    // for an archive that is intact throughout.
    for (const ArchiveMember& member : header.members) {
        const QByteArray sum = hashRange(
            file.fd(), member.offset, member.length, {},
            [&](qint64 done) {
                if (progress)
                    progress(QStringLiteral("checking %1").arg(member.name), done, member.length);
            },
            [&](int error) { throw Error(QStringLiteral("Cannot read the backup '%1': %2").arg(path, systemError(error ? error : EIO))); });
        if (sum != member.checksum)
            throw Error(QStringLiteral("The backup '%1' is damaged: the contents of %2 do not match their checksum. Nothing was restored.")
                            .arg(path, member.name));
    }
    return header;
}

void readMember(const QString& archivePath, const ArchiveMember& member, const std::function<void(const char*, qint64)>& write,
                const ByteProgress& progress)
{
    ReadOnlyFile file(archivePath);
    // `write` receives each chunk as soon as it is read, before the checksum is known, so the
    // consumer must be ready to discard everything when this function throws.
    const QByteArray sum = hashRange(
        file.fd(), member.offset, member.length, write,
        [&](qint64 done) {
            if (progress)
                progress(QStringLiteral("restoring %1").arg(member.name), done, member.length);
        },
        [&](int error) { throw Error(QStringLiteral("Cannot read the backup '%1': %2").arg(archivePath, systemError(error ? error : EIO))); });
    // The file was checked before; a change since then must not slip through.
    if (sum != member.checksum)
        throw Error(QStringLiteral("The backup '%1' changed while it was restored.").arg(archivePath));
}

} // namespace ek::tools
