#include "db/RecordLocks.h"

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
#include <map>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace ek {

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
    explicit FileLockBackend(QString folder) : m_folder(std::move(folder)) {}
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

    bool tryAcquire(const QString& lockName, const LockHolder& holder) override
    {
        return tryAcquireAll({lockName}, {holder.uniqueKey}, holder).isEmpty();
    }

    QList<int> tryAcquireAll(const QStringList& lockNames, const QStringList& uniqueKeys, const LockHolder& holder) override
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
                // Held here already (a second editor in this program), or its byte is: one open file
                // shares its locks, so the kernel would not refuse it.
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

    void release(const QString& lockName) override { releaseAll({lockName}); }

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

    std::optional<LockHolder> readHolder(const QString& lockName) override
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
        if (!QDir().mkpath(m_folder))
            throw DbError(QStringLiteral("Cannot create the lock folder '%1'.").arg(m_folder));
        const QByteArray folder = QFile::encodeName(m_folder);
        QByteArray holderPath;
        int holderFd = -1;
        for (int attempt = 0; holderFd < 0 && attempt < 10; ++attempt) {
            holderPath = folder + "/holder-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16) + ".txt";
            holderFd = ::open(holderPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
        m_holderFd = holderFd;
        m_holderPath = holderPath;
    }

    // The kernel keeps a file's locks in one list that every lock walks: spread over several files,
    // the lists of a big batch stay short.
    int rangeFile(qint64 offset)
    {
        int& fd = m_rangeFds[offset % rangeFileCount];
        if (fd < 0) {
            const QByteArray path = QFile::encodeName(m_folder) + "/records-" + QByteArray::number(offset % rangeFileCount, 16) + ".lock";
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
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
// trusted only while its advisory lock is held. Advisory locks stack within one session, so the
// names this connection holds are tracked here to refuse a second dataset of the same program.
class AdvisoryLockBackend final : public LockBackend
{
public:
    explicit AdvisoryLockBackend(WdSqlDatabase& connection) : m_connection(connection) {}

    bool tryAcquire(const QString& lockName, const LockHolder& holder) override
    {
        const QString name = upperName(lockName);
        if (m_held.contains(name))
            return false;
        ensureHolderTable();
        // Take the advisory lock and, only when it was granted, write the holder row: one round trip.
        const QVariant taken = m_connection.scalar(
            QStringLiteral("WITH l AS (SELECT pg_try_advisory_lock(:Key) AS ok), "
                           "w AS (INSERT INTO RecordLocks (LockName, DatabaseName, TableName, UniqueKey, ComputerName, "
                           "UserName, ProgramName, TimeLocked) SELECT :LockName, :DatabaseName, :TableName, :UniqueKey, "
                           ":ComputerName, :UserName, :ProgramName, :TimeLocked FROM l WHERE l.ok "
                           "ON CONFLICT (LockName) DO UPDATE SET DatabaseName = EXCLUDED.DatabaseName, "
                           "TableName = EXCLUDED.TableName, UniqueKey = EXCLUDED.UniqueKey, "
                           "ComputerName = EXCLUDED.ComputerName, UserName = EXCLUDED.UserName, "
                           "ProgramName = EXCLUDED.ProgramName, TimeLocked = EXCLUDED.TimeLocked RETURNING 1) "
                           "SELECT ok FROM l"),
            {{QStringLiteral("Key"), keyOf(name)},
             {QStringLiteral("LockName"), name},
             {QStringLiteral("DatabaseName"), holder.databaseName},
             {QStringLiteral("TableName"), holder.tableName},
             {QStringLiteral("UniqueKey"), holder.uniqueKey},
             {QStringLiteral("ComputerName"), holder.computerName},
             {QStringLiteral("UserName"), holder.userName},
             {QStringLiteral("ProgramName"), holder.programName},
             {QStringLiteral("TimeLocked"), holder.timeLocked}});
        if (!taken.toBool())
            return false;
        m_held.insert(name);
        return true;
    }

    void release(const QString& lockName) override
    {
        const QString name = upperName(lockName);
        if (!m_held.remove(name))
            return;
        // A stale holder row would be harmless (it is trusted only while its advisory lock is held),
        // but the row and the lock go together in one round trip anyway.
        m_connection.scalar(QStringLiteral("WITH d AS (DELETE FROM RecordLocks WHERE LockName = :LockName) "
                                           "SELECT pg_advisory_unlock(:Key)"),
                            {{QStringLiteral("LockName"), name}, {QStringLiteral("Key"), keyOf(name)}});
    }

    QList<int> tryAcquireAll(const QStringList& lockNames, const QStringList& uniqueKeys, const LockHolder& holder) override
    {
        // Names this connection holds, or that come twice, are refused here: advisory locks stack.
        QList<int> refused;
        QStringList names;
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
            asked << i;
        }
        if (names.isEmpty())
            return refused;
        ensureHolderTable();
        QStringList hexNames, hexKeys, keys;
        for (int j = 0; j < names.size(); ++j) {
            hexNames << QString::fromLatin1(names[j].toUtf8().toHex());
            hexKeys << QString::fromLatin1(uniqueKeys.value(asked[j]).toUtf8().toHex());
            keys << QString::number(keyOf(names[j]));
        }
        // One round trip for the batch: every advisory lock is tried (the main query reads them all
        // before the insert runs), and the holder rows are written only when all were granted.
        QSqlQuery q = m_connection.exec(
            QStringLiteral("WITH u AS (SELECT t.ord, convert_from(decode(t.n, 'hex'), 'UTF8') AS name, "
                           "convert_from(decode(t.uk, 'hex'), 'UTF8') AS uk, CAST(t.k AS bigint) AS key "
                           "FROM unnest(string_to_array(:Names, ','), string_to_array(:UniqueKeys, ','), "
                           "string_to_array(:Keys, ',')) WITH ORDINALITY AS t(n, uk, k, ord)), "
                           "l AS MATERIALIZED (SELECT ord, name, uk, pg_try_advisory_lock(key) AS ok FROM u), "
                           "w AS (INSERT INTO RecordLocks (LockName, DatabaseName, TableName, UniqueKey, ComputerName, "
                           "UserName, ProgramName, TimeLocked) SELECT name, :DatabaseName, :TableName, uk, "
                           ":ComputerName, :UserName, :ProgramName, :TimeLocked FROM l "
                           "WHERE NOT EXISTS (SELECT 1 FROM l WHERE NOT l.ok) "
                           "ON CONFLICT (LockName) DO UPDATE SET DatabaseName = EXCLUDED.DatabaseName, "
                           "TableName = EXCLUDED.TableName, UniqueKey = EXCLUDED.UniqueKey, "
                           "ComputerName = EXCLUDED.ComputerName, UserName = EXCLUDED.UserName, "
                           "ProgramName = EXCLUDED.ProgramName, TimeLocked = EXCLUDED.TimeLocked RETURNING 1) "
                           "SELECT ord, ok FROM l ORDER BY ord"),
            {{QStringLiteral("Names"), hexNames.join(QLatin1Char(','))},
             {QStringLiteral("UniqueKeys"), hexKeys.join(QLatin1Char(','))},
             {QStringLiteral("Keys"), keys.join(QLatin1Char(','))},
             {QStringLiteral("DatabaseName"), holder.databaseName},
             {QStringLiteral("TableName"), holder.tableName},
             {QStringLiteral("ComputerName"), holder.computerName},
             {QStringLiteral("UserName"), holder.userName},
             {QStringLiteral("ProgramName"), holder.programName},
             {QStringLiteral("TimeLocked"), holder.timeLocked}});
        QStringList taken;
        while (q.next()) {
            const int j = q.value(0).toInt() - 1;
            if (j < 0 || j >= names.size())
                continue;
            if (q.value(1).toBool())
                taken << names[j];
            else
                refused << asked[j];
        }
        q.finish();
        std::sort(refused.begin(), refused.end());
        for (const QString& name : taken)
            m_held.insert(name);
        if (!refused.isEmpty())
            releaseAll(taken);
        return refused;
    }

    void releaseAll(const QStringList& lockNames) override
    {
        QStringList hexNames, keys;
        for (const QString& lockName : lockNames) {
            const QString name = upperName(lockName);
            if (!m_held.remove(name))
                continue;
            hexNames << QString::fromLatin1(name.toUtf8().toHex());
            keys << QString::number(keyOf(name));
        }
        if (hexNames.isEmpty())
            return;
        m_connection.scalar(QStringLiteral("WITH u AS (SELECT convert_from(decode(t.n, 'hex'), 'UTF8') AS name, "
                                           "CAST(t.k AS bigint) AS key FROM unnest(string_to_array(:Names, ','), "
                                           "string_to_array(:Keys, ',')) AS t(n, k)), "
                                           "d AS (DELETE FROM RecordLocks WHERE LockName IN (SELECT name FROM u)) "
                                           "SELECT COUNT(*) FROM u WHERE pg_advisory_unlock(u.key)"),
                            {{QStringLiteral("Names"), hexNames.join(QLatin1Char(','))},
                             {QStringLiteral("Keys"), keys.join(QLatin1Char(','))}});
    }

    std::optional<LockHolder> readHolder(const QString& lockName) override
    {
        QSqlQuery q = m_connection.exec(QStringLiteral("SELECT DatabaseName, TableName, UniqueKey, ComputerName, UserName, ProgramName, "
                                                       "TimeLocked FROM RecordLocks WHERE LockName = :LockName"),
                                        {{QStringLiteral("LockName"), upperName(lockName)}});
        if (!q.next())
            return std::nullopt;
        return LockHolder{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                          q.value(4).toString(), q.value(5).toString(), q.value(6).toDateTime()};
    }

private:
    // The holder rows live in the connection's own schema; a database made before they existed
    // gets the table on first use, created under a lock so two workstations cannot race. Unlogged:
    // the rows matter only while their holders live, so no lock waits for a disk flush, and a
    // server crash, which ends every holder's session, may as well empty the table.
    void ensureHolderTable()
    {
        if (m_tableChecked)
            return;
        if (m_connection.scalar(QStringLiteral("SELECT to_regclass('recordlocks') IS NOT NULL")).toBool()) {
            m_tableChecked = true;
            return;
        }
        const qint64 guard = keyOf(QStringLiteral("##LOCK-TABLE"));
        m_connection.exec(QStringLiteral("SELECT pg_advisory_lock(:Key)"), {{QStringLiteral("Key"), guard}});
        try {
            m_connection.exec(QStringLiteral("CREATE UNLOGGED TABLE IF NOT EXISTS RecordLocks (LockName VARCHAR(200) PRIMARY KEY, "
                                             "DatabaseName VARCHAR(30), TableName VARCHAR(100), UniqueKey VARCHAR(22), "
                                             "ComputerName VARCHAR(30), UserName VARCHAR(30), ProgramName VARCHAR(30), "
                                             "TimeLocked TIMESTAMP)"));
        } catch (...) {
            m_connection.exec(QStringLiteral("SELECT pg_advisory_unlock(:Key)"), {{QStringLiteral("Key"), guard}});
            throw;
        }
        m_connection.exec(QStringLiteral("SELECT pg_advisory_unlock(:Key)"), {{QStringLiteral("Key"), guard}});
        m_tableChecked = true;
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
    QSet<QString> m_held;
    bool m_tableChecked = false;
};

} // namespace

QList<int> LockBackend::tryAcquireAll(const QStringList& lockNames, const QStringList& uniqueKeys, const LockHolder& holder)
{
    LockHolder h = holder;
    return acquireAllOrNone(lockNames, [&](int i) {
        h.uniqueKey = uniqueKeys.value(i);
        return tryAcquire(lockNames[i], h);
    });
}

QList<int> LockBackend::acquireAllOrNone(const QStringList& lockNames, const std::function<bool(int)>& tryOne)
{
    QList<int> refused;
    QStringList taken;
    try {
        for (int i = 0; i < lockNames.size(); ++i) {
            if (tryOne(i))
                taken << lockNames[i];
            else
                refused << i;
        }
    } catch (...) {
        releaseAll(taken);
        throw;
    }
    if (!refused.isEmpty())
        releaseAll(taken);
    return refused;
}

void LockBackend::releaseAll(const QStringList& lockNames)
{
    for (const QString& name : lockNames)
        release(name);
}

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

RecordLockService::RecordLockService(WdSqlDatabase& connection) : m_connection(connection)
{
    if (connection.engine() == Engine::SQLite)
        m_backend = std::make_unique<FileLockBackend>(QFileInfo(connection.handle().databaseName()).absolutePath()
                                                      + QStringLiteral("/locks"));
    else
        m_backend = std::make_unique<AdvisoryLockBackend>(connection);
}

RecordLockService::~RecordLockService() = default;

QString RecordLockService::lockName(const QString& databaseName, const QString& tableName, const QString& uniqueKey)
{
    return QStringLiteral("##LOCK-") + databaseName + QLatin1Char('.') + tableName + QLatin1Char('.') + uniqueKey;
}

void RecordLockService::acquire(DataSet& dataSet)
{
    const QString table = dataSet.updatingTable();
    const QString key = dataSet.text(QStringLiteral("UniqueKey"));
    const QString name = lockName(m_connection.databaseName(), table, key);
    dataSet.setLockName(name);
    bool taken = false;
    try {
        taken = m_backend->tryAcquire(name, LockHolder::current(m_connection.databaseName(), table, key));
    } catch (...) {
        dataSet.setLockName(QString());
        throw;
    }
    if (!taken) {
        dataSet.setLockName(QString());
        std::optional<LockHolder> holder;
        try {
            holder = m_backend->readHolder(name);
        } catch (...) {
            // The holder went away meanwhile: the error carries its first line alone.
        }
        throw WdDbLockError(name, holder);
    }
}

QList<RefusedLock> RecordLockService::acquireKeys(const QString& table, const QStringList& keys)
{
    QStringList names;
    names.reserve(keys.size());
    for (const QString& key : keys)
        names << lockName(m_connection.databaseName(), table, key);
    const QList<int> refused = m_backend->tryAcquireAll(names, keys, LockHolder::current(m_connection.databaseName(), table, QString()));
    QList<RefusedLock> result;
    for (int i : refused) {
        std::optional<LockHolder> holder;
        try {
            holder = m_backend->readHolder(names[i]);
        } catch (...) {
            // The holder went away meanwhile.
        }
        result.append(RefusedLock{keys[i], holder});
    }
    return result;
}

void RecordLockService::releaseKeys(const QString& table, const QStringList& keys)
{
    QStringList names;
    names.reserve(keys.size());
    for (const QString& key : keys)
        names << lockName(m_connection.databaseName(), table, key);
    m_backend->releaseAll(names);
}

void RecordLockService::release(DataSet& dataSet)
{
    const QString name = dataSet.lockName();
    dataSet.setLockName(QString());
    if (!name.isEmpty())
        m_backend->release(name);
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

void checkTableName(const QString& table)
{
    static const QRegularExpression valid(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*(\.{1,2}[A-Za-z_][A-Za-z0-9_]*)?$)"));
    if (!valid.match(table).hasMatch())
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
    QList<RefusedLock> refused;
    // Keys this program already holds by key are refused like any second editor.
    QStringList asked;
    asked.reserve(keys.size());
    for (const QString& key : keys) {
        if (registry().count(upperName(key)))
            refused.append(RefusedLock{key, std::nullopt});
        else
            asked << key;
    }
    const QList<RefusedLock> refusedHere = service->acquireKeys(table, asked);
    if (!refused.isEmpty() && refusedHere.isEmpty())
        service->releaseKeys(table, asked);
    if (!refused.isEmpty() || !refusedHere.isEmpty()) {
        refused.append(refusedHere);
        QHash<QString, int> position;
        for (int i = 0; i < keys.size(); ++i)
            position.insert(upperName(keys[i]), i);
        std::stable_sort(refused.begin(), refused.end(), [&](const RefusedLock& a, const RefusedLock& b) {
            return position.value(upperName(a.key)) < position.value(upperName(b.key));
        });
        return refused;
    }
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
