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
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <map>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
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

// The holder file's text around its unique key, so that a batch of one holder builds it once.
struct HolderText
{
    QByteArray head;
    QByteArray tail;
    QByteArray with(const QString& uniqueKey) const { return head + uniqueKey.toUtf8() + tail; }
};

HolderText holderText(const LockHolder& h)
{
    return HolderText{(QStringLiteral("DatabaseName=") + h.databaseName + QStringLiteral("\nTableName=") + h.tableName
                       + QStringLiteral("\nUniqueKey="))
                          .toUtf8(),
                      (QStringLiteral("\nComputerName=") + h.computerName + QStringLiteral("\nUserName=") + h.userName
                       + QStringLiteral("\nProgramName=") + h.programName + QStringLiteral("\nTimeLocked=")
                       + h.timeLocked.toString(Qt::ISODateWithMs) + QLatin1Char('\n'))
                          .toUtf8()};
}

std::optional<LockHolder> parseHolder(const QString& text)
{
    QHash<QString, QString> values;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1));
    }
    LockHolder h;
    h.timeLocked = QDateTime::fromString(values.value(QStringLiteral("TimeLocked")), Qt::ISODateWithMs);
    if (!h.timeLocked.isValid())
        return std::nullopt; // not written yet, or half-written
    h.databaseName = values.value(QStringLiteral("DatabaseName"));
    h.tableName = values.value(QStringLiteral("TableName"));
    h.uniqueKey = values.value(QStringLiteral("UniqueKey"));
    h.computerName = values.value(QStringLiteral("ComputerName"));
    h.userName = values.value(QStringLiteral("UserName"));
    h.programName = values.value(QStringLiteral("ProgramName"));
    return h;
}

QByteArray lockDigest(const QString& lockName)
{
    return QCryptographicHash::hash(lockName.toUpper().toUtf8(), QCryptographicHash::Sha256);
}

// SQLite: one lock file per lock name in a "locks" folder beside the database, locked with an
// open-file-description lock. Such a lock conflicts with every other open of the file, in this
// process too, and the kernel drops it when the process dies.
class FileLockBackend final : public LockBackend
{
public:
    explicit FileLockBackend(QString folder) : m_folder(std::move(folder)) {}
    ~FileLockBackend() override
    {
        for (auto it = m_held.cbegin(); it != m_held.cend(); ++it)
            ::close(it.value().fd);
    }

    bool tryAcquire(const QString& lockName, const LockHolder& holder) override
    {
        if (m_held.contains(lockName.toUpper()))
            return false;
        ensureFolder();
        return take(lockName.toUpper(), holderText(holder).with(holder.uniqueKey));
    }

    QList<int> tryAcquireAll(const QStringList& lockNames, const QStringList& uniqueKeys, const LockHolder& holder) override
    {
        ensureFolder();
        const HolderText text = holderText(holder);
        return acquireAllOrNone(lockNames, [&](int i) {
            const QString name = lockNames[i].toUpper();
            return !m_held.contains(name) && take(name, text.with(uniqueKeys.value(i)));
        });
    }

    void release(const QString& lockName) override
    {
        const HeldFile held = m_held.take(lockName.toUpper());
        if (held.fd <= 0)
            return;
        // Clear the holder before the lock goes, so nobody reads a stale holder as current. Blanks
        // keep the file's block, which the next holder overwrites, where truncating would free it.
        const QByteArray blank(held.size, ' ');
        if (::pwrite(held.fd, blank.constData(), size_t(blank.size()), 0) != blank.size())
            (void)::ftruncate(held.fd, 0);
        ::close(held.fd);
    }

    std::optional<LockHolder> readHolder(const QString& lockName) override
    {
        QFile f(pathOf(lockName));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return parseHolder(QString::fromUtf8(f.readAll()));
    }

private:
    void ensureFolder()
    {
        if (m_folderChecked)
            return;
        if (!QDir().mkpath(m_folder))
            throw DbError(QStringLiteral("Cannot create the lock folder '%1'.").arg(m_folder));
        m_folderChecked = true;
    }

    // Takes the lock file of an upper-case name that this connection does not hold.
    bool take(const QString& name, const QByteArray& text)
    {
        const QByteArray path = m_folderBytes + QByteArray("/") + lockDigest(name).toHex().left(40) + QByteArray(".lock");
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            throw DbError(QStringLiteral("Cannot open the lock file '%1': %2").arg(QFile::decodeName(path), QString::fromLocal8Bit(strerror(errno))));
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EAGAIN || error == EACCES)
                return false;
            throw DbError(QStringLiteral("Cannot lock '%1': %2").arg(QFile::decodeName(path), QString::fromLocal8Bit(strerror(error))));
        }
        // Written over what the last holder left (blanks), cut only when that was longer.
        struct stat st = {};
        if (::fstat(fd, &st) != 0 || ::pwrite(fd, text.constData(), size_t(text.size()), 0) != text.size()
            || (st.st_size > text.size() && ::ftruncate(fd, text.size()) != 0)) {
            const int error = errno;
            ::close(fd);
            throw DbError(QStringLiteral("Cannot write the lock holder to '%1': %2").arg(QFile::decodeName(path), QString::fromLocal8Bit(strerror(error))));
        }
        m_held.insert(name, HeldFile{fd, text.size()});
        return true;
    }

    QString pathOf(const QString& lockName) const
    {
        return m_folder + QLatin1Char('/') + QString::fromLatin1(lockDigest(lockName).toHex().left(40)) + QStringLiteral(".lock");
    }

    QString m_folder;
    QByteArray m_folderBytes = QFile::encodeName(m_folder);
    bool m_folderChecked = false;
    struct HeldFile
    {
        int fd = -1;
        qsizetype size = 0;
    };
    QHash<QString, HeldFile> m_held;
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
        const QString name = lockName.toUpper();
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
        const QString name = lockName.toUpper();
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
            const QString name = lockNames[i].toUpper();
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
            const QString name = lockName.toUpper();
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
                                        {{QStringLiteral("LockName"), lockName.toUpper()}});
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

    static qint64 keyOf(const QString& upperName)
    {
        const QByteArray d = lockDigest(upperName);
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
    registry().insert_or_assign(key.toUpper(), HeldLock{&connection, std::move(statement)});
    return true;
}

bool unlockRecordByKey(WdSqlDatabase&, const QString&, const QString& key)
{
    auto it = registry().find(key.toUpper());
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
        if (registry().count(key.toUpper()))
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
            position.insert(keys[i].toUpper(), i);
        std::stable_sort(refused.begin(), refused.end(), [&](const RefusedLock& a, const RefusedLock& b) {
            return position.value(a.key.toUpper()) < position.value(b.key.toUpper());
        });
        return refused;
    }
    for (const QString& key : keys)
        registry().insert_or_assign(key.toUpper(), HeldLock{&connection, nullptr, service, table});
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
        auto it = registry().find(key.toUpper());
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
