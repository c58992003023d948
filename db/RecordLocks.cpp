#include "db/RecordLocks.h"

#include "db/AdvisoryLockBackend.h"
#include "db/FileLockBackend.h"
#include "db/LockBackend.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QSysInfo>

#include <algorithm>
#include <map>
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
        m_backend = createFileLockBackend(file.absolutePath() + QStringLiteral("/locks"), file.absoluteFilePath());
    } else {
        m_backend = createAdvisoryLockBackend(connection);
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
    // Upper-cased once here: every step below compares names without regard to case.
    QStringList names;
    names.reserve(keys.size());
    for (const QString& key : keys)
        names << upperName(target.prefix + key);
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
    // Upper-cased once here: every step below compares names without regard to case.
    QStringList names;
    names.reserve(keys.size());
    for (const QString& key : keys)
        names << upperName(target.prefix + key);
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

QSet<QString> tryLockFreeRecordsByKeys(WdSqlDatabase& connection, const QString& table, QStringList& keys)
{
    // A batch is locked all or none: the keys refused are left out and the others tried again.
    QSet<QString> heldElsewhere;
    for (QList<RefusedLock> refused = tryLockRecordsByKeys(connection, table, keys); !refused.isEmpty();
         refused = tryLockRecordsByKeys(connection, table, keys)) {
        for (const RefusedLock& r : refused)
            heldElsewhere.insert(r.key);
        keys.removeIf([&](const QString& key) { return heldElsewhere.contains(key); });
    }
    return heldElsewhere;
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
