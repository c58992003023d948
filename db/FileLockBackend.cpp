#include "db/FileLockBackend.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ek {

namespace {

// A holder detail on one line of a holder file: tabs and line breaks would break the line up.
QByteArray holderField(const QString& value)
{
    QByteArray bytes = value.toUtf8();
    bytes.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
    return bytes;
}

// A holder file holds one block per call that took locks: a line "G", database, table, computer,
// user, program and time, then one line "L", lock offset (hex) and unique key per lock.
QByteArray holderGroupLine(const LockHolder& h)
{
    return "G\t" + holderField(h.databaseName) + '\t' + holderField(h.tableName) + '\t' + holderField(h.computerName) + '\t'
           + holderField(h.userName) + '\t' + holderField(h.programName) + '\t' + h.timeLocked.toString(Qt::ISODateWithMs).toUtf8()
           + '\n';
}

std::optional<LockHolder> parseHolder(const QByteArray& groupLine, const QByteArray& lockLine)
{
    const QList<QByteArray> g = groupLine.split('\t');
    const QList<QByteArray> l = lockLine.split('\t');
    if (g.size() != 7 || l.size() != 3)
        return std::nullopt;
    LockHolder h{QString::fromUtf8(g[1]), QString::fromUtf8(g[2]), QString::fromUtf8(l[2]), QString::fromUtf8(g[3]),
                 QString::fromUtf8(g[4]), QString::fromUtf8(g[5]), QDateTime::fromString(QString::fromUtf8(g[6]), Qt::ISODateWithMs)};
    if (!h.timeLocked.isValid())
        return std::nullopt; // half-written
    return h;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// Who may use the lock files: whoever may use the database they guard. The files get its read and
// write bits and its group, the folder the same and the search bits that go with them. They are set
// after the file is made, so that the umask of whoever happened to make it narrows nothing.
struct GuardedAccess
{
    mode_t fileMode = 0;
    gid_t group = gid_t(-1);
    bool known = false;
};

GuardedAccess accessOf(const QString& guardedFile)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(guardedFile).constData(), &st) != 0)
        return {};
    return GuardedAccess{mode_t(st.st_mode & 0666), st.st_gid, true};
}

mode_t folderModeOf(mode_t fileMode)
{
    mode_t mode = fileMode;
    for (const mode_t who : {mode_t(S_IRWXU), mode_t(S_IRWXG), mode_t(S_IRWXO)})
        if (fileMode & who)
            mode |= who & 0111;
    return mode;
}

// The group first: a change of owner may clear mode bits. A group this account is not in is left.
void applyAccess(int fd, const GuardedAccess& access, mode_t mode)
{
    if (!access.known)
        return;
    if (::fchown(fd, uid_t(-1), access.group) != 0) {
        // Not a member of the database's group: the file keeps this account's.
    }
    (void)::fchmod(fd, mode);
}

// SQLite: every lock is an open-file-description lock on one byte of a shared lock file in a "locks"
// folder beside the database, at an offset taken from the lock name's hash (62 bits: a collision
// only refuses a lock that was free; the offset also picks one of a few such files). Such a lock
// conflicts with every other open of the file, in this process too, and the kernel drops it when
// the process dies; a batch of locks costs two system calls per lock (take, give back) and a few
// per batch.
//
// Who holds a lock is written in the connection's own holder file in the same folder, once per
// call. The connection keeps its holder file locked while it lives, so a file that nobody holds is
// left over from a process that died.
class FileLockBackend final : public LockBackend
{
public:
    FileLockBackend(QString folder, QString guardedFile) : m_folder(std::move(folder)), m_guardedFile(std::move(guardedFile))
    {
    }
    ~FileLockBackend() override
    {
        if (m_holderFd >= 0) {
            (void)::unlink(m_holderPath.constData());
            ::close(m_holderFd);
        }
        for (int fd : m_rangeFds)
            if (fd >= 0)
                ::close(fd);
    }

    QList<int> tryAcquireAll(const QString&, const QStringList& lockNames, const QStringList& uniqueKeys,
                             const LockHolder& holder) override
    {
        open();
        QList<int> refused;
        Group group{holderGroupLine(holder), {}};
        QStringList names;
        names.reserve(lockNames.size());
        group.locks.reserve(lockNames.size());
        try {
            QSet<qint64> offsets;
            for (int i = 0; i < lockNames.size(); ++i) {
                QString name = upperName(lockNames[i]);
                const qint64 offset = offsetOf(name);
                // Held here already, or its byte is: one open file shares its locks, so the kernel
                // would not refuse it.
                if (m_held.contains(name) || m_offsets.contains(offset) || offsets.contains(offset) || !setRange(offset, F_WRLCK)) {
                    refused << i;
                    continue;
                }
                offsets.insert(offset);
                names << std::move(name);
                group.locks.append(Lock{offset, holderField(uniqueKeys.value(i))});
            }
            if (refused.isEmpty())
                appendToHolderFile(group);
        } catch (...) {
            unlockRanges(group.locks);
            throw;
        }
        if (!refused.isEmpty()) {
            unlockRanges(group.locks);
            return refused;
        }
        const int id = m_nextGroup++;
        for (int j = 0; j < names.size(); ++j) {
            m_held.insert(names[j], Held{group.locks[j].offset, id});
            m_offsets.insert(group.locks[j].offset);
        }
        m_groups.insert(id, std::move(group));
        return refused;
    }

    // Unlocking a byte cannot fail but with a broken descriptor, which has lost the lock anyway: every
    // lock asked for is given back, even when its holder line could not be taken out.
    void releaseAll(const QStringList& lockNames) override
    {
        QList<Lock> released;
        QHash<int, QSet<qint64>> releasedByGroup;
        for (const QString& lockName : lockNames) {
            const auto it = m_held.constFind(upperName(lockName));
            if (it == m_held.cend())
                continue;
            const Held held = it.value();
            m_held.erase(it);
            m_offsets.remove(held.offset);
            released.append(Lock{held.offset, {}});
            releasedByGroup[held.group].insert(held.offset);
        }
        if (released.isEmpty())
            return;
        for (auto it = releasedByGroup.cbegin(); it != releasedByGroup.cend(); ++it) {
            Group& group = m_groups[it.key()];
            group.locks.removeIf([&](const Lock& l) { return it.value().contains(l.offset); });
            if (group.locks.isEmpty())
                m_groups.remove(it.key());
        }
        // The holder lines go before the locks, so nobody reads a stale holder as current.
        try {
            rewriteHolderFile();
        } catch (...) {
            unlockRanges(released);
            throw;
        }
        unlockRanges(released);
    }

    bool holds(const QString& lockName) const override { return m_held.contains(upperName(lockName)); }

    std::optional<LockHolder> readHolder(const QString&, const QString& lockName) override
    {
        const QByteArray wanted = "L\t" + QByteArray::number(offsetOf(upperName(lockName)), 16) + '\t';
        const QFileInfoList files = QDir(m_folder).entryInfoList({QStringLiteral("holder-*.txt")}, QDir::Files);
        for (const QFileInfo& info : files) {
            const QByteArray path = QFile::encodeName(info.absoluteFilePath());
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            const bool alive = isLockedElsewhere(fd);
            QByteArray content;
            if (alive) {
                char buffer[65536];
                for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                    content.append(buffer, n);
            }
            ::close(fd);
            if (!alive) {
                // Left by a process that died; a file this new may still be on its way to being locked.
                if (info.lastModified().secsTo(QDateTime::currentDateTime()) > 60)
                    (void)::unlink(path.constData());
                continue;
            }
            QByteArray groupLine;
            for (const QByteArray& line : content.split('\n')) {
                if (line.startsWith("G\t"))
                    groupLine = line;
                else if (line.startsWith(wanted))
                    return parseHolder(groupLine, line);
            }
        }
        return std::nullopt;
    }

private:
    struct Lock
    {
        qint64 offset = 0;
        QByteArray uniqueKey;
    };
    // The locks of one call, which share their holder details.
    struct Group
    {
        QByteArray line;
        QList<Lock> locks;
    };
    struct Held
    {
        qint64 offset = 0;
        int group = 0;
    };

    static qint64 offsetOf(const QString& name)
    {
        const QByteArray d = lockDigest(name);
        quint64 value = 0;
        for (int i = 0; i < 8; ++i)
            value = (value << 8) | quint8(d[i]);
        return qint64(value >> 2);
    }

    // The shared lock files and this connection's holder file, opened at the first lock.
    void open()
    {
        if (m_holderFd >= 0)
            return;
        m_access = accessOf(m_guardedFile);
        makeFolder();
        const QByteArray folder = QFile::encodeName(m_folder);
        QByteArray holderPath;
        int holderFd = -1;
        for (int attempt = 0; holderFd < 0 && attempt < 10; ++attempt) {
            holderPath = folder + "/holder-" + randomName() + ".txt";
            holderFd = ::open(holderPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        }
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (holderFd < 0 || ::fcntl(holderFd, F_OFD_SETLK, &whole) != 0) {
            const int error = errno;
            if (holderFd >= 0) {
                (void)::unlink(holderPath.constData());
                ::close(holderFd);
            }
            throw DbError(QStringLiteral("Cannot create a lock holder file in '%1': %2").arg(m_folder, systemError(error)));
        }
        // Readable by whoever may be refused a lock it holds.
        applyAccess(holderFd, m_access, m_access.fileMode);
        m_holderFd = holderFd;
        m_holderPath = holderPath;
    }

    static QByteArray randomName()
    {
        return QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    }

    // Made under a name of its own and renamed into place with its access set, so that nobody else
    // finds the folder before they may use it. A folder made meanwhile by someone else is kept.
    void makeFolder()
    {
        const QByteArray folder = QFile::encodeName(m_folder);
        struct stat st = {};
        if (::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return;
        const QByteArray fresh = folder + ".new-" + randomName();
        if (::mkdir(fresh.constData(), 0700) != 0)
            throw DbError(
                QStringLiteral("Cannot create the lock folder '%1': %2").arg(m_folder, systemError(errno)));
        if (const int fd = ::open(fresh.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
            applyAccess(fd, m_access, folderModeOf(m_access.fileMode));
            ::close(fd);
        }
        if (::rename(fresh.constData(), folder.constData()) != 0) {
            const int error = errno;
            (void)::rmdir(fresh.constData());
            if (error != EEXIST && error != ENOTEMPTY)
                throw DbError(QStringLiteral("Cannot create the lock folder '%1': %2")
                                  .arg(m_folder, systemError(error)));
        }
    }

    // A shared lock file, made the same way: complete under a name of its own, then linked into place.
    int openShared(const QByteArray& path)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
            if (fd >= 0 || errno != ENOENT)
                return fd;
            const QByteArray fresh = QFile::encodeName(m_folder) + "/new-" + randomName() + ".tmp";
            fd = ::open(fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                return fd;
            applyAccess(fd, m_access, m_access.fileMode);
            const bool linked = ::link(fresh.constData(), path.constData()) == 0;
            const int error = errno;
            (void)::unlink(fresh.constData());
            if (linked)
                return fd;
            ::close(fd);
            if (error != EEXIST) {
                errno = error;
                return -1;
            }
        }
        errno = EAGAIN;
        return -1;
    }

    // The kernel keeps a file's locks in one list that every lock walks: spread over several files,
    // the lists of a big batch stay short.
    int rangeFile(qint64 offset)
    {
        int& fd = m_rangeFds[offset % rangeFileCount];
        if (fd < 0) {
            const QByteArray path = QFile::encodeName(m_folder) + "/records-" + QByteArray::number(offset % rangeFileCount, 16) + ".lock";
            fd = openShared(path);
            if (fd < 0)
                throw DbError(QStringLiteral("Cannot open the lock file '%1': %2").arg(QFile::decodeName(path), systemError(errno)));
        }
        return fd;
    }

    // False when another open of the file holds the byte; raises DbError for any other failure.
    bool setRange(qint64 offset, short type)
    {
        struct flock fl = {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = offset;
        fl.l_len = 1;
        if (::fcntl(rangeFile(offset), F_OFD_SETLK, &fl) == 0)
            return true;
        const int error = errno;
        if (type != F_UNLCK && (error == EAGAIN || error == EACCES))
            return false;
        throw DbError(QStringLiteral("Cannot lock in '%1': %2").arg(m_folder, systemError(error)));
    }

    void unlockRanges(const QList<Lock>& locks)
    {
        for (const Lock& l : locks) {
            try {
                setRange(l.offset, F_UNLCK);
            } catch (...) {
                // An unlock fails only with a broken descriptor, and then the lock is gone anyway.
            }
        }
    }

    static bool isLockedElsewhere(int fd)
    {
        struct flock probe = {};
        probe.l_type = F_RDLCK;
        probe.l_whence = SEEK_SET;
        return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    }

    static void appendBlock(QByteArray& out, const Group& group)
    {
        out += group.line;
        for (const Lock& l : group.locks) {
            out += "L\t";
            out += QByteArray::number(l.offset, 16);
            out += '\t';
            out += l.uniqueKey;
            out += '\n';
        }
    }

    void appendToHolderFile(const Group& group)
    {
        QByteArray block;
        block.reserve(group.line.size() + group.locks.size() * 48);
        appendBlock(block, group);
        writeHolder(block, m_holderSize);
        m_holderSize += block.size();
    }

    void rewriteHolderFile()
    {
        QByteArray content;
        for (const Group& g : std::as_const(m_groups))
            appendBlock(content, g);
        writeHolder(content, 0);
        if (::ftruncate(m_holderFd, content.size()) != 0)
            throw DbError(QStringLiteral("Cannot write the lock holder file '%1': %2").arg(QFile::decodeName(m_holderPath), systemError(errno)));
        m_holderSize = content.size();
    }

    void writeHolder(const QByteArray& bytes, qint64 at)
    {
        if (!bytes.isEmpty() && ::pwrite(m_holderFd, bytes.constData(), size_t(bytes.size()), at) != bytes.size())
            throw DbError(QStringLiteral("Cannot write the lock holder file '%1': %2").arg(QFile::decodeName(m_holderPath), systemError(errno)));
    }

    static constexpr int rangeFileCount = 16;
    QString m_folder;
    QString m_guardedFile;
    GuardedAccess m_access;
    int m_rangeFds[rangeFileCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int m_holderFd = -1;
    QByteArray m_holderPath;
    qint64 m_holderSize = 0;
    QHash<QString, Held> m_held;
    QSet<qint64> m_offsets;
    QHash<int, Group> m_groups;
    int m_nextGroup = 0;
};

} // namespace

std::unique_ptr<LockBackend> createFileLockBackend(QString folder, QString guardedFile)
{
    return std::make_unique<FileLockBackend>(std::move(folder), std::move(guardedFile));
}

} // namespace ek
