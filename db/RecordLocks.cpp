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

QString holderText(const LockHolder& h)
{
    QStringList lines;
    lines << QStringLiteral("DatabaseName=") + h.databaseName << QStringLiteral("TableName=") + h.tableName
          << QStringLiteral("UniqueKey=") + h.uniqueKey << QStringLiteral("ComputerName=") + h.computerName
          << QStringLiteral("UserName=") + h.userName << QStringLiteral("ProgramName=") + h.programName
          << QStringLiteral("TimeLocked=") + h.timeLocked.toString(Qt::ISODateWithMs);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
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
            ::close(it.value());
    }

    bool tryAcquire(const QString& lockName, const LockHolder& holder) override
    {
        if (m_held.contains(lockName.toUpper()))
            return false;
        if (!QDir().mkpath(m_folder))
            throw DbError(QStringLiteral("Cannot create the lock folder '%1'.").arg(m_folder));
        const QByteArray path = QFile::encodeName(pathOf(lockName));
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            throw DbError(QStringLiteral("Cannot open the lock file '%1': %2").arg(pathOf(lockName), QString::fromLocal8Bit(strerror(errno))));
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EAGAIN || error == EACCES)
                return false;
            throw DbError(QStringLiteral("Cannot lock '%1': %2").arg(pathOf(lockName), QString::fromLocal8Bit(strerror(error))));
        }
        const QByteArray text = holderText(holder).toUtf8();
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.constData(), size_t(text.size()), 0) != text.size()) {
            const int error = errno;
            ::close(fd);
            throw DbError(QStringLiteral("Cannot write the lock holder to '%1': %2").arg(pathOf(lockName), QString::fromLocal8Bit(strerror(error))));
        }
        m_held.insert(lockName.toUpper(), fd);
        return true;
    }

    void release(const QString& lockName) override
    {
        const int fd = m_held.take(lockName.toUpper());
        if (fd <= 0)
            return;
        // Clear the holder before the lock goes, so nobody reads a stale holder as current.
        (void)::ftruncate(fd, 0);
        ::close(fd);
    }

    std::optional<LockHolder> readHolder(const QString& lockName) override
    {
        QFile f(pathOf(lockName));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return parseHolder(QString::fromUtf8(f.readAll()));
    }

private:
    QString pathOf(const QString& lockName) const
    {
        return m_folder + QLatin1Char('/') + QString::fromLatin1(lockDigest(lockName).toHex().left(40)) + QStringLiteral(".lock");
    }

    QString m_folder;
    QHash<QString, int> m_held;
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

struct HeldLock
{
    WdSqlDatabase* connection;
    std::unique_ptr<WdMSQuery> statement;
};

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
    std::unique_ptr<WdMSQuery> statement = std::move(it->second.statement);
    registry().erase(it);
    statement->cancel();
    return true;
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
            entry.second.statement->cancel();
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
