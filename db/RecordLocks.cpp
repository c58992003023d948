#include "db/RecordLocks.h"

#include "db/RowReader.h"
#include "db/SqlText.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ek {

// How one engine makes locks that vanish with the connection or process that holds them. Lock names
// compare without regard to letter case. Each lock is held once: the caller refuses a name that is
// held already.
class LockBackend
{
public:
    virtual ~LockBackend() = default;
    // Takes every lock or none, never waiting: returns the positions refused (empty when all were
    // taken). The rows live in one suite database; the holder is the same for all but its uniqueKey,
    // which comes from uniqueKeys. When it raises, the locks it may have taken count as held, for
    // releaseAll() to give back.
    virtual QList<int> tryAcquireAll(const QString& database, const QStringList& lockNames,
                                     const QStringList& uniqueKeys, const LockHolder& holder) = 0;
    // Gives the locks back; a lock is forgotten only once it is given back. Raises DbError when the
    // engine refused, and the locks it could not give back stay held.
    virtual void releaseAll(const QStringList& lockNames) = 0;
    virtual bool holds(const QString& lockName) const = 0;
    // The holder's details, when they can be read.
    virtual std::optional<LockHolder> readHolder(const QString& database, const QString& lockName) = 0;
    // The connection's outermost transaction ended. Raises DbError.
    virtual void transactionEnded(bool committed) { (void)committed; }
};

namespace {

QString cut(const QString& s, int n)
{
    return s.left(n);
}

QString operatingSystemUser()
{
    // The account of the real user id, never what the environment claims.
    if (const passwd* pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(getuid());
}

QString displayTime(const QDateTime& t)
{
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1String(" t")).remove(QLatin1Char('t'));
    return locale.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(t.time(), timeFormat.trimmed());
}

// Lock names and keys compare without regard to letter case. They are ASCII but for rare exceptions,
// and the general conversion is slow enough to show in bulk work over thousands of rows.
QString upperName(const QString& text)
{
    const QChar* chars = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = chars[i].unicode();
        if (c >= 0x80)
            return text.toUpper();
        if (c >= u'a' && c <= u'z')
            break;
    }
    if (i == n)
        return text;
    QString upper = text;
    QChar* out = upper.data();
    for (; i < n; ++i) {
        const char16_t c = out[i].unicode();
        if (c >= 0x80)
            return text.toUpper();
        if (c >= u'a' && c <= u'z')
            out[i] = QChar(char16_t(c - u'a' + u'A'));
    }
    return upper;
}

QByteArray lockDigest(const QString& lockName)
{
    return QCryptographicHash::hash(upperName(lockName).toUtf8(), QCryptographicHash::Sha256);
}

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

// A table as the suite's statements name it: "T", "D.T", "D..T" or "D.dbo.T", each part plain, in
// [brackets] or in "double quotes". The dialects turn "D..T" and "D.dbo.T" into "D.T", and both engines
// read "D.T" as table T of suite database D (an attached file on SQLite, a schema on PostgreSQL).
// Null for anything else, which is never put into a statement.
struct TableRef
{
    QString database; // empty: the connection's own
    QString table;
};

std::optional<TableRef> parseTableName(const QString& text)
{
    static const QRegularExpression part(QStringLiteral(
        R"re(^(?:\[([A-Za-z_][A-Za-z0-9_$]*)\]|"([A-Za-z_][A-Za-z0-9_$]*)"|([A-Za-z_][A-Za-z0-9_$]*))$)re"));
    QStringList names;
    for (const QString& piece : text.trimmed().split(QLatin1Char('.'))) {
        if (piece.isEmpty()) {
            names << QString();
            continue;
        }
        const QRegularExpressionMatch m = part.match(piece);
        if (!m.hasMatch())
            return std::nullopt;
        names << m.captured(1) + m.captured(2) + m.captured(3);
    }
    switch (names.size()) {
    case 1:
        if (!names[0].isEmpty())
            return TableRef{QString(), names[0]};
        break;
    case 2:
        if (!names[0].isEmpty() && !names[1].isEmpty())
            return TableRef{names[0], names[1]};
        break;
    case 3:
        if (!names[0].isEmpty() && !names[2].isEmpty() &&
            (names[1].isEmpty() || names[1].compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0))
            return TableRef{names[0], names[2]};
        break;
    default:
        break;
    }
    return std::nullopt;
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

// PostgreSQL: a session advisory lock on a 64-bit hash of the lock name, with a holder row that is
// trusted only while its advisory lock is held. The holder rows live beside the rows they lock, in the
// schema of the lock's suite database. An advisory lock belongs to the session and outlives a rolled
// back transaction, but a holder row is a row like any other: gone when the transaction that wrote it
// rolls back. The rows of a rolled-back transaction are therefore written again for the locks still
// held.
class AdvisoryLockBackend final : public LockBackend
{
public:
    explicit AdvisoryLockBackend(WdSqlDatabase& connection) : m_connection(connection) {}

    QList<int> tryAcquireAll(const QString& database, const QStringList& lockNames,
                             const QStringList& uniqueKeys, const LockHolder& holder) override
    {
        // Advisory locks stack within a session: names held here, or that come twice, are refused here.
        QList<int> refused;
        QStringList names;
        QStringList keys;
        QList<int> asked;
        QSet<QString> seen;
        for (int i = 0; i < lockNames.size(); ++i) {
            const QString name = upperName(lockNames[i]);
            if (m_held.contains(name) || seen.contains(name)) {
                refused << i;
                continue;
            }
            seen.insert(name);
            names << name;
            keys << uniqueKeys.value(i);
            asked << i;
        }
        if (names.isEmpty())
            return refused;
        const QString table = holderTable(database);
        ensureHolderTable(table);
        QList<bool> granted;
        try {
            granted = names.size() == 1 ? QList<bool>{tryOne(table, names[0], keys[0], holder)}
                                        : tryBatch(table, names, keys, holder);
        } catch (...) {
            // The statement may have taken some locks before it failed (a holder row that could not be
            // written): whether it did is asked when they are given back.
            for (const QString& name : std::as_const(names)) {
                m_held.insert(name, table);
                m_uncertain.insert(name);
            }
            throw;
        }
        QStringList taken;
        for (int j = 0; j < names.size(); ++j) {
            if (granted.value(j))
                taken << names[j];
            else
                refused << asked[j];
        }
        for (const QString& name : std::as_const(taken))
            m_held.insert(name, table);
        if (!refused.isEmpty()) {
            std::sort(refused.begin(), refused.end());
            releaseAll(taken);
            return refused;
        }
        if (m_connection.inTransaction())
            m_writtenInTransaction.push_back(Written{table, holder, names, keys});
        return refused;
    }

    void releaseAll(const QStringList& lockNames) override
    {
        // One statement per holder table; the locks a failed statement may have taken go apart.
        std::map<std::pair<QString, bool>, QStringList> groups;
        for (const QString& lockName : lockNames) {
            const QString name = upperName(lockName);
            const auto it = m_held.constFind(name);
            if (it != m_held.cend())
                groups[{it.value(), m_uncertain.contains(name)}] << name;
        }
        for (const auto& [group, names] : groups) {
            giveBack(group.first, names, group.second);
            for (const QString& name : names) {
                m_held.remove(name);
                m_uncertain.remove(name);
            }
        }
    }

    bool holds(const QString& lockName) const override { return m_held.contains(upperName(lockName)); }

    std::optional<LockHolder> readHolder(const QString& database, const QString& lockName) override
    {
        QSqlQuery q = m_connection.exec(
            QStringLiteral("SELECT DatabaseName, TableName, UniqueKey, ComputerName, UserName, ProgramName, "
                           "TimeLocked FROM %1 WHERE LockName = :LockName")
                .arg(holderTable(database)),
            {{QStringLiteral("LockName"), upperName(lockName)}});
        if (!q.next())
            return std::nullopt;
        return LockHolder{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                          q.value(4).toString(), q.value(5).toString(), q.value(6).toDateTime()};
    }

    void transactionEnded(bool committed) override
    {
        const std::vector<Written> written = std::exchange(m_writtenInTransaction, {});
        const QSet<QString> madeInTransaction = std::exchange(m_tablesMadeInTransaction, {});
        if (committed)
            return;
        m_checkedTables.subtract(madeInTransaction);
        for (const Written& w : written) {
            QStringList names;
            QStringList keys;
            for (int j = 0; j < w.names.size(); ++j) {
                if (m_held.contains(w.names[j]) && !m_uncertain.contains(w.names[j])) {
                    names << w.names[j];
                    keys << w.uniqueKeys[j];
                }
            }
            if (names.isEmpty())
                continue;
            ensureHolderTable(w.table);
            m_connection.exec(QStringLiteral("WITH u AS (%1) ").arg(decodedNames) +
                                  holderInsert(w.table, QStringLiteral("u"), {}),
                              holderValues(w.holder, names, keys));
        }
    }

private:
    struct Statement
    {
        QString sql;
        QString engineSql;
        QStringList names;
    };

    // Holder rows written inside the open transaction, with what they said.
    struct Written
    {
        QString table;
        LockHolder holder;
        QStringList names;
        QStringList uniqueKeys;
    };

    // Lists go to the server as comma-separated hexadecimal texts: names and keys may hold commas.
    static QString hexList(const QStringList& texts)
    {
        QStringList hex;
        hex.reserve(texts.size());
        for (const QString& text : texts)
            hex << QString::fromLatin1(text.toUtf8().toHex());
        return hex.join(QLatin1Char(','));
    }

    static QString numberList(const QStringList& names)
    {
        QStringList numbers;
        numbers.reserve(names.size());
        for (const QString& name : names)
            numbers << QString::number(keyOf(name));
        return numbers.join(QLatin1Char(','));
    }

    // The rows (ord, name, uk, key) of the :Names, :UniqueKeys and :Keys lists.
    static inline const QString decodedNames =
        QStringLiteral("SELECT t.ord, convert_from(decode(t.n, 'hex'), 'UTF8') AS name, "
                       "convert_from(decode(t.uk, 'hex'), 'UTF8') AS uk, CAST(t.k AS bigint) AS key "
                       "FROM unnest(string_to_array(:Names, ','), string_to_array(:UniqueKeys, ','), "
                       "string_to_array(:Keys, ',')) WITH ORDINALITY AS t(n, uk, k, ord)");

    // Writes the holder rows of the locks that `source` (name, uk) lists, over any row left behind.
    static QString holderInsert(const QString& table, const QString& source, const QString& condition)
    {
        return QStringLiteral("INSERT INTO %1 (LockName, DatabaseName, TableName, UniqueKey, ComputerName, UserName, "
                              "ProgramName, TimeLocked) SELECT name, :DatabaseName, :TableName, uk, :ComputerName, "
                              ":UserName, :ProgramName, :TimeLocked FROM %2 %3 ON CONFLICT (LockName) DO UPDATE SET "
                              "DatabaseName = EXCLUDED.DatabaseName, TableName = EXCLUDED.TableName, "
                              "UniqueKey = EXCLUDED.UniqueKey, ComputerName = EXCLUDED.ComputerName, "
                              "UserName = EXCLUDED.UserName, ProgramName = EXCLUDED.ProgramName, "
                              "TimeLocked = EXCLUDED.TimeLocked")
            .arg(table, source, condition);
    }

    static QVariantMap holderValues(const LockHolder& holder)
    {
        return {{QStringLiteral("DatabaseName"), holder.databaseName},
                {QStringLiteral("TableName"), holder.tableName},
                {QStringLiteral("ComputerName"), holder.computerName},
                {QStringLiteral("UserName"), holder.userName},
                {QStringLiteral("ProgramName"), holder.programName},
                {QStringLiteral("TimeLocked"), holder.timeLocked}};
    }

    // The holder's values and the lists that decodedNames reads.
    static QVariantMap holderValues(const LockHolder& holder, const QStringList& names,
                                    const QStringList& uniqueKeys)
    {
        QVariantMap values = holderValues(holder);
        values.insert(QStringLiteral("Names"), hexList(names));
        values.insert(QStringLiteral("UniqueKeys"), hexList(uniqueKeys));
        values.insert(QStringLiteral("Keys"), numberList(names));
        return values;
    }

    // The statements of this class are written in PostgreSQL's own SQL: they skip the suite dialect,
    // and each is put into its positional form once per holder table, so that a lock costs its round
    // trip and little more. They go through the engine's client, as scalar() does: no prepare.
    std::unique_ptr<RowReader> run(const QString& kind, const QString& table,
                                   const std::function<QString()>& text, const QVariantMap& values)
    {
        const QString key = kind + QLatin1Char(' ') + table;
        auto it = m_statements.constFind(key);
        if (it == m_statements.cend()) {
            const QString sql = text();
            sqltext::PositionalSql positional = sqltext::toPositional(sql);
            it = m_statements.insert(key,
                                     Statement{sql, std::move(positional.sql), std::move(positional.names)});
        }
        QVariantList ordered;
        ordered.reserve(it->names.size());
        for (const QString& name : it->names)
            ordered << values.value(name);
        return RowReader::open(m_connection.handle(), it->engineSql, ordered, it->sql);
    }

    static QVariant firstValue(RowReader& rows)
    {
        QList<QVariant> row;
        return rows.appendRow(row) && !row.isEmpty() ? row.first() : QVariant();
    }

    // Takes the advisory lock and, only when it was granted, writes the holder row: one round trip.
    bool tryOne(const QString& table, const QString& name, const QString& uniqueKey, const LockHolder& holder)
    {
        QVariantMap values = holderValues(holder);
        values.insert(QStringLiteral("Key"), keyOf(name));
        values.insert(QStringLiteral("LockName"), name);
        values.insert(QStringLiteral("UniqueKey"), uniqueKey);
        const auto rows = run(
            QStringLiteral("take"), table,
            [&] {
                return QStringLiteral("WITH l AS (SELECT pg_try_advisory_lock(:Key) AS ok, "
                                      "CAST(:LockName AS varchar) AS name, CAST(:UniqueKey AS varchar) AS uk), w AS (") +
                       holderInsert(table, QStringLiteral("l"), QStringLiteral("WHERE l.ok")) +
                       QStringLiteral(" RETURNING 1) SELECT ok FROM l");
            },
            values);
        return firstValue(*rows).toBool();
    }

    // One round trip for a batch: every advisory lock is tried (the main query reads them all before
    // the insert runs), and the holder rows are written only when all were granted.
    QList<bool> tryBatch(const QString& table, const QStringList& names, const QStringList& uniqueKeys,
                         const LockHolder& holder)
    {
        const auto rows = run(
            QStringLiteral("take all"), table,
            [&] {
                return QStringLiteral("WITH u AS (%1), l AS MATERIALIZED (SELECT ord, name, uk, "
                                      "pg_try_advisory_lock(key) AS ok "
                                      "FROM u), w AS (")
                           .arg(decodedNames) +
                       holderInsert(table, QStringLiteral("l"),
                                    QStringLiteral("WHERE NOT EXISTS (SELECT 1 FROM l WHERE NOT l.ok)")) +
                       QStringLiteral(" RETURNING 1) SELECT ord, ok FROM l");
            },
            holderValues(holder, names, uniqueKeys));
        QList<bool> granted(names.size(), false);
        for (QList<QVariant> row; rows->appendRow(row); row.clear()) {
            const qsizetype j = row.value(0).toLongLong() - 1;
            if (j >= 0 && j < granted.size())
                granted[j] = row.value(1).toBool();
        }
        return granted;
    }

    // The holder rows and the locks go together, in one round trip. The unlocks read what the delete
    // returned, so they run only once it has succeeded: a statement that fails leaves the locks held.
    // For the locks a failed statement may have taken, only those the session holds: another
    // session's row is not this one's to delete.
    void giveBack(const QString& table, const QStringList& names, bool uncertain)
    {
        ensureHolderTable(table);
        if (names.size() == 1 && !uncertain) {
            run(QStringLiteral("give back"), table,
                [&] {
                    return QStringLiteral(
                               "WITH d AS (DELETE FROM %1 WHERE LockName = :LockName RETURNING 1) "
                               "SELECT pg_advisory_unlock(:Key) FROM (SELECT COUNT(*) FROM d) AS deleted")
                        .arg(table);
                },
                {{QStringLiteral("LockName"), names[0]}, {QStringLiteral("Key"), keyOf(names[0])}});
            return;
        }
        run(uncertain ? QStringLiteral("give back held") : QStringLiteral("give back all"), table,
            [&] {
                const QString held =
                    uncertain
                        ? QStringLiteral(
                              ", h AS (SELECT u.name, u.key FROM u WHERE EXISTS (SELECT 1 FROM pg_locks l "
                              "WHERE l.locktype = 'advisory' AND l.pid = pg_backend_pid() AND l.granted "
                              "AND l.objsubid = 1 AND l.classid = CAST((u.key >> 32) & 4294967295 AS oid) "
                              "AND l.objid = CAST(u.key & 4294967295 AS oid)))")
                        : QString();
                const QString source = uncertain ? QStringLiteral("h") : QStringLiteral("u");
                return QStringLiteral(
                           "WITH u AS (SELECT convert_from(decode(t.n, 'hex'), 'UTF8') AS name, "
                           "CAST(t.k AS bigint) AS key FROM unnest(string_to_array(:Names, ','), "
                           "string_to_array(:Keys, ',')) AS t(n, k))%1, "
                           "d AS (DELETE FROM %2 WHERE LockName IN (SELECT name FROM %3) RETURNING 1) "
                           "SELECT COUNT(pg_advisory_unlock(%3.key)) FROM %3 "
                           "CROSS JOIN (SELECT COUNT(*) FROM d) AS deleted")
                    .arg(held, table, source);
            },
            {{QStringLiteral("Names"), hexList(names)}, {QStringLiteral("Keys"), numberList(names)}});
    }

    QString holderTable(const QString& database) const
    {
        if (database.isEmpty() || database.compare(m_connection.databaseName(), Qt::CaseInsensitive) == 0)
            return QStringLiteral("RecordLocks");
        return m_connection.dialect().databaseQualifier(database) + QStringLiteral(".RecordLocks");
    }

    // A database made before the holder rows existed gets their table on first use, created under a
    // lock so two workstations cannot race; the lock is the transaction's, so that it goes with it
    // whatever happens. Made inside a transaction, the table is others' to use (and to wait for) only
    // once that commits, and a rollback takes it away again. Unlogged: the rows matter only while
    // their holders live, so no lock waits for a disk flush, and a server crash, which ends every
    // holder's session, may as well empty it.
    void ensureHolderTable(const QString& table)
    {
        if (m_checkedTables.contains(table))
            return;
        if (!m_connection
                 .scalar(QStringLiteral("SELECT to_regclass(:Name) IS NOT NULL"),
                         {{QStringLiteral("Name"), table}})
                 .toBool()) {
            m_connection.exec(
                QStringLiteral(
                    "DO $$ BEGIN PERFORM pg_advisory_xact_lock(%1); CREATE UNLOGGED TABLE IF NOT EXISTS %2 "
                    "(LockName VARCHAR(200) PRIMARY KEY, DatabaseName VARCHAR(30), TableName VARCHAR(100), "
                    "UniqueKey VARCHAR(22), ComputerName VARCHAR(30), UserName VARCHAR(30), "
                    "ProgramName VARCHAR(30), TimeLocked TIMESTAMP); END $$")
                    .arg(keyOf(QStringLiteral("##LOCK-TABLE")))
                    .arg(table));
            if (m_connection.inTransaction())
                m_tablesMadeInTransaction.insert(table);
        }
        m_checkedTables.insert(table);
    }

    static qint64 keyOf(const QString& name)
    {
        const QByteArray d = lockDigest(name);
        qint64 key = 0;
        for (int i = 0; i < 8; ++i)
            key = (key << 8) | quint8(d[i]);
        return key;
    }

    WdSqlDatabase& m_connection;
    // Upper-cased lock name -> its holder table.
    QHash<QString, QString> m_held;
    // Taken or not by a statement that failed.
    QSet<QString> m_uncertain;
    std::vector<Written> m_writtenInTransaction;
    QSet<QString> m_checkedTables;
    QSet<QString> m_tablesMadeInTransaction;
    QHash<QString, Statement> m_statements;
};

} // namespace

LockHolder LockHolder::current(const QString& databaseName, const QString& tableName, const QString& uniqueKey)
{
    return LockHolder{cut(databaseName, 30),
                      cut(tableName, 100),
                      cut(uniqueKey, 22),
                      cut(QSysInfo::machineHostName(), 30),
                      cut(operatingSystemUser(), 30),
                      cut(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), 30),
                      QDateTime::currentDateTime()};
}

WdDbLockError::WdDbLockError(const QString& lockName, const std::optional<LockHolder>& holder)
    : DbError(QStringLiteral("The requested lock could not be granted.")), m_lockName(lockName), m_holder(holder)
{
    if (!holder)
        return;
    const QString crlf = QStringLiteral("\r\n");
    setMessage(message() + crlf + crlf + QStringLiteral("The record is already being edited.") + crlf
               + QStringLiteral("     User Name: ") + holder->userName + crlf
               + QStringLiteral("     Computer Name: ") + holder->computerName + crlf
               + QStringLiteral("     Program Name: ") + holder->programName + crlf
               + QStringLiteral("     Time Locked: ") + displayTime(holder->timeLocked) + crlf
               + QStringLiteral("     Table Name: ") + holder->tableName);
}

// The rows of one table, however it was written: their database, their bare table name, and the
// start of their lock names, which the key ends.
struct RecordLockService::Target
{
    QString database;
    QString table;
    QString prefix;
};

RecordLockService::Target RecordLockService::targetIn(const QString& ownDatabase, const QString& ownAlias,
                                                      const QString& tableName)
{
    const std::optional<TableRef> ref = parseTableName(tableName);
    QString database = ownDatabase;
    if (ref && !ref->database.isEmpty() && ref->database.compare(ownDatabase, Qt::CaseInsensitive) != 0 &&
        ref->database.compare(ownAlias, Qt::CaseInsensitive) != 0)
        database = ref->database;
    const QString table = ref ? ref->table : tableName.trimmed();
    return {database, table,
            QStringLiteral("##LOCK-") + database + QLatin1Char('.') + table + QLatin1Char('.')};
}

RecordLockService::RecordLockService(WdSqlDatabase& connection) : m_connection(connection)
{
    if (connection.engine() == Engine::SQLite) {
        const QFileInfo file(connection.handle().databaseName());
        m_backend = std::make_unique<FileLockBackend>(file.absolutePath() + QStringLiteral("/locks"),
                                                      file.absoluteFilePath());
    } else {
        m_backend = std::make_unique<AdvisoryLockBackend>(connection);
    }
}

RecordLockService::~RecordLockService() = default;

QString RecordLockService::lockName(const QString& databaseName, const QString& tableName, const QString& uniqueKey)
{
    return targetIn(databaseName, databaseName, tableName).prefix + uniqueKey;
}

RecordLockService::Target RecordLockService::targetOf(const QString& table) const
{
    const QString own = m_connection.databaseName();
    return targetIn(own, m_connection.dialect().databaseQualifier(own), table);
}

void RecordLockService::acquire(DataSet& dataSet)
{
    const Target target = targetOf(dataSet.updatingTable());
    const QString key = dataSet.text(QStringLiteral("UniqueKey"));
    const QString name = target.prefix + key;
    if (!take(target, {name}, {key}).isEmpty())
        throw WdDbLockError(name, holderOf(target, name));
    dataSet.setLockName(name);
}

QList<RefusedLock> RecordLockService::acquireKeys(const QString& table, const QStringList& keys)
{
    const Target target = targetOf(table);
    QStringList names;
    names.reserve(keys.size());
    for (const QString& key : keys)
        names << target.prefix + key;
    QList<RefusedLock> result;
    for (int i : take(target, names, keys))
        result.append(RefusedLock{keys[i], holderOf(target, names[i])});
    return result;
}

QList<int> RecordLockService::take(const Target& target, const QStringList& names, const QStringList& keys)
{
    giveBackKept();
    QList<int> refused;
    QList<int> asked;
    QSet<QString> reclaimed;
    asked.reserve(names.size());
    for (int i = 0; i < names.size(); ++i) {
        // Given back inside the open transaction, or not yet given back at all: still taken here,
        // and held by no one in this program, so it is this caller's now.
        if (!m_kept.isEmpty()) {
            const QString upper = upperName(names[i]);
            if (m_kept.contains(upper)) {
                if (reclaimed.contains(upper))
                    refused << i;
                else
                    reclaimed.insert(upper);
                continue;
            }
        }
        // Held by another dataset or key lock of this program: refused like any other editor.
        if (m_backend->holds(names[i]))
            refused << i;
        else
            asked << i;
    }
    if (!asked.isEmpty()) {
        QStringList askedNames;
        QStringList askedKeys;
        askedNames.reserve(asked.size());
        askedKeys.reserve(asked.size());
        for (int i : std::as_const(asked)) {
            askedNames << names[i];
            askedKeys << keys.value(i);
        }
        const LockHolder holder = LockHolder::current(m_connection.databaseName(), target.table,
                                                      keys.size() == 1 ? keys[0] : QString());
        QList<int> refusedAsked;
        try {
            refusedAsked = m_backend->tryAcquireAll(target.database, askedNames, askedKeys, holder);
        } catch (...) {
            // Whatever the failed call took, nobody here holds: it goes back now, or after the
            // transaction that the failure spoilt.
            keepHeld(askedNames);
            giveBackKept();
            throw;
        }
        for (int j : std::as_const(refusedAsked))
            refused << asked[j];
        // Refused before the engine was asked: what it granted goes back at once, never used.
        if (refusedAsked.isEmpty() && !refused.isEmpty()) {
            try {
                m_backend->releaseAll(askedNames);
            } catch (...) {
                keepHeld(askedNames);
            }
        }
    }
    if (refused.isEmpty()) {
        for (const QString& upper : std::as_const(reclaimed))
            m_kept.remove(upper);
    } else {
        std::sort(refused.begin(), refused.end());
    }
    return refused;
}

std::optional<LockHolder> RecordLockService::holderOf(const Target& target, const QString& name)
{
    try {
        return m_backend->readHolder(target.database, name);
    } catch (...) {
        // The holder went away meanwhile: the error carries its first line alone.
        return std::nullopt;
    }
}

void RecordLockService::release(DataSet& dataSet)
{
    const QString name = dataSet.lockName();
    dataSet.setLockName(QString());
    if (!name.isEmpty())
        giveBack({name});
}

void RecordLockService::releaseKeys(const QString& table, const QStringList& keys)
{
    const Target target = targetOf(table);
    QStringList names;
    names.reserve(keys.size());
    for (const QString& key : keys)
        names << target.prefix + key;
    giveBack(names);
}

void RecordLockService::giveBack(const QStringList& names)
{
    if (m_connection.inTransaction()) {
        keepHeld(names);
        return;
    }
    try {
        m_backend->releaseAll(names);
    } catch (...) {
        keepHeld(names);
        return;
    }
    giveBackKept();
}

void RecordLockService::keepHeld(const QStringList& names)
{
    for (const QString& name : names)
        if (m_backend->holds(name))
            m_kept.insert(upperName(name));
}

void RecordLockService::giveBackKept() noexcept
{
    if (m_kept.isEmpty() || m_connection.inTransaction())
        return;
    try {
        m_backend->releaseAll(QStringList(m_kept.cbegin(), m_kept.cend()));
    } catch (...) {
        // Those the engine refused stay kept, for the next try.
    }
    m_kept.removeIf([this](const QString& name) { return !m_backend->holds(name); });
}

void RecordLockService::transactionEnded(bool committed)
{
    // What the transaction took with it is put right first; then the kept locks go back.
    try {
        m_backend->transactionEnded(committed);
    } catch (...) {
        // The holder rows of a rolled-back transaction were not written again: the locks still hold,
        // and a refused editor is told so without the holder's name.
    }
    giveBackKept();
}

// ---------------------------------------------------------------- locks by key

namespace recordlocks {

namespace {

// A lock taken by key: through an edited statement, or (taken in a batch) directly from the
// connection's lock service.
struct HeldLock
{
    WdSqlDatabase* connection;
    std::unique_ptr<WdMSQuery> statement;
    RecordLockService* service = nullptr;
    QString table;
};

// The key is the registry's (upper-case): lock names do not depend on case.
void giveBack(const QString& key, HeldLock& lock)
{
    if (lock.statement)
        lock.statement->cancel();
    else if (lock.service)
        lock.service->releaseKeys(lock.table, {key});
}

RecordLockService* lockServiceOf(WdSqlDatabase& connection)
{
    connection.ensureOpen();
    return dynamic_cast<RecordLockService*>(connection.recordLocker());
}

std::map<QString, HeldLock>& registry()
{
    static std::map<QString, HeldLock> held;
    return held;
}

// Only a table name goes into the statements that find the rows to lock.
void checkTableName(const QString& table)
{
    if (!parseTableName(table))
        throw DbError(QStringLiteral("Invalid table name '%1'").arg(table));
}

QStringList keysWhere(WdSqlDatabase& connection, const QString& table, const QString& condition)
{
    checkTableName(table);
    QSqlQuery q = connection.exec(QStringLiteral("SELECT UniqueKey FROM ") + table + QStringLiteral(" WHERE ") + condition);
    QStringList keys;
    while (q.next())
        keys << q.value(0).toString();
    return keys;
}

} // namespace

bool lockRecordByKey(WdSqlDatabase& connection, const QString& table, const QString& key)
{
    checkTableName(table);
    auto statement = std::make_unique<WdMSQuery>(&connection,
                                                  QStringList{QStringLiteral("SELECT UniqueKey FROM ") + table
                                                              + QStringLiteral(" WHERE UniqueKey = :UniqueKey")});
    statement->paramByName(QStringLiteral("UniqueKey")).value = key;
    statement->setRefreshBeforeEdit(false);
    statement->open();
    if (statement->isEmpty())
        return false;
    statement->edit();
    registry().insert_or_assign(upperName(key), HeldLock{&connection, std::move(statement)});
    return true;
}

bool unlockRecordByKey(WdSqlDatabase&, const QString&, const QString& key)
{
    auto it = registry().find(upperName(key));
    if (it == registry().end())
        return false;
    HeldLock lock = std::move(it->second);
    const QString registered = it->first;
    registry().erase(it);
    giveBack(registered, lock);
    return true;
}

QList<RefusedLock> tryLockRecordsByKeys(WdSqlDatabase& connection, const QString& table, const QStringList& keys)
{
    checkTableName(table);
    RecordLockService* service = lockServiceOf(connection);
    if (!service) {
        // Another locker was put on the connection: it knows only locks by statement.
        QStringList taken;
        QList<RefusedLock> refused;
        for (const QString& key : keys) {
            try {
                if (lockRecordByKey(connection, table, key))
                    taken << key;
            } catch (const WdDbLockError& e) {
                refused.append(RefusedLock{key, e.holder()});
            }
        }
        if (!refused.isEmpty())
            unlockRecordsByKeys(connection, table, taken);
        return refused;
    }
    // Keys this program holds already, by key or in a dataset, are refused like any second editor's.
    const QList<RefusedLock> refused = service->acquireKeys(table, keys);
    if (!refused.isEmpty())
        return refused;
    for (const QString& key : keys)
        registry().insert_or_assign(upperName(key), HeldLock{&connection, nullptr, service, table});
    return {};
}

void lockRecordsByKeys(WdSqlDatabase& connection, const QString& table, const QStringList& keys)
{
    const QList<RefusedLock> refused = tryLockRecordsByKeys(connection, table, keys);
    if (!refused.isEmpty())
        throw WdDbLockError(RecordLockService::lockName(connection.databaseName(), table, refused.first().key), refused.first().holder);
}

void unlockRecordsByKeys(WdSqlDatabase& connection, const QString& table, const QStringList& keys)
{
    // Batch-taken locks of one service go back together; the others one by one.
    QHash<RecordLockService*, QStringList> batched;
    for (const QString& key : keys) {
        auto it = registry().find(upperName(key));
        if (it == registry().end())
            continue;
        HeldLock lock = std::move(it->second);
        const QString registered = it->first;
        registry().erase(it);
        if (!lock.statement && lock.service && lock.table == table)
            batched[lock.service] << registered;
        else
            giveBack(registered, lock);
    }
    (void)connection;
    for (auto it = batched.cbegin(); it != batched.cend(); ++it)
        it.key()->releaseKeys(table, it.value());
}

void lockRecordsWhere(WdSqlDatabase& connection, const QString& table, const QString& condition)
{
    const QStringList keys = keysWhere(connection, table, condition);
    for (int i = 0; i < keys.size(); ++i) {
        try {
            lockRecordByKey(connection, table, keys[i]);
        } catch (...) {
            for (int j = i - 1; j >= 0; --j)
                unlockRecordByKey(connection, table, keys[j]);
            throw;
        }
    }
}

void unlockRecordsWhere(WdSqlDatabase& connection, const QString& table, const QString& condition)
{
    for (const QString& key : keysWhere(connection, table, condition))
        unlockRecordByKey(connection, table, key);
}

void releaseAll()
{
    auto held = std::move(registry());
    registry().clear();
    for (auto& entry : held) {
        try {
            giveBack(entry.first, entry.second);
        } catch (...) {
        }
    }
}

int heldCount()
{
    return int(registry().size());
}

} // namespace recordlocks
} // namespace ek
