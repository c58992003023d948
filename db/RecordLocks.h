#pragma once

#include "db/DataSet.h"
#include "db/Error.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace ek {

class WdSqlDatabase;

// Who holds a record lock: written by the holder when it takes the lock, read by whoever is refused.
struct LockHolder
{
    QString databaseName;
    QString tableName;
    QString uniqueKey;
    QString computerName;
    QString userName;
    QString programName;
    QDateTime timeLocked;

    // This workstation, this operating-system account and this program, now.
    static LockHolder current(const QString& databaseName, const QString& tableName, const QString& uniqueKey);
};

// The row is being edited elsewhere (another workstation, or another dataset of this program).
class WdDbLockError : public DbError
{
public:
    // The message names the holder when its details could be read.
    WdDbLockError(const QString& lockName, const std::optional<LockHolder>& holder);
    const std::optional<LockHolder>& holder() const { return m_holder; }
    const QString& lockName() const { return m_lockName; }

private:
    QString m_lockName;
    std::optional<LockHolder> m_holder;
};

// How one engine makes locks that vanish with the connection or process that holds them.
class LockBackend
{
public:
    virtual ~LockBackend() = default;
    // True when taken; false (at once, never waiting) when someone holds it.
    virtual bool tryAcquire(const QString& lockName, const LockHolder& holder) = 0;
    virtual void release(const QString& lockName) = 0;
    // The holder's details, when they can be read.
    virtual std::optional<LockHolder> readHolder(const QString& lockName) = 0;
    // Takes every name or none; returns the positions refused (empty when all were taken). The
    // holder is the same for all but its uniqueKey, which comes from uniqueKeys.
    virtual QList<int> tryAcquireAll(const QStringList& lockNames, const QStringList& uniqueKeys, const LockHolder& holder);
    virtual void releaseAll(const QStringList& lockNames);

protected:
    // All or none: tries each lock with tryOne(i); after a refusal or a failure, gives back those taken.
    QList<int> acquireAllOrNone(const QStringList& lockNames, const std::function<bool(int)>& tryOne);
};

// A key of a batch that could not be locked, and who holds it when that could be read.
struct RefusedLock
{
    QString key;
    std::optional<LockHolder> holder;
};

// The record locks of one connection: a dataset's row is locked when it goes into edit or is deleted,
// and given back when the edit ends. Installed on every connection when it opens.
class RecordLockService : public RecordLocker
{
public:
    explicit RecordLockService(WdSqlDatabase& connection);
    ~RecordLockService() override;

    void acquire(DataSet& dataSet) override;
    void release(DataSet& dataSet) override;

    // The locks of many rows of one table, all or none: returns the refused keys with their holders.
    QList<RefusedLock> acquireKeys(const QString& table, const QStringList& keys);
    void releaseKeys(const QString& table, const QStringList& keys);

    // The lock of one row: "##LOCK-" + database + "." + table + "." + key.
    static QString lockName(const QString& databaseName, const QString& tableName, const QString& uniqueKey);

private:
    WdSqlDatabase& m_connection;
    std::unique_ptr<LockBackend> m_backend;
};

// Locks taken by key, without a visible edit, around server routines that rewrite rows.
namespace recordlocks {

// False when the table has no row with that key; raises WdDbLockError when someone holds it.
bool lockRecordByKey(WdSqlDatabase& connection, const QString& table, const QString& key);
// False when this program holds no lock by that key.
bool unlockRecordByKey(WdSqlDatabase& connection, const QString& table, const QString& key);
// Locks the rows of all keys or of none, without reading the rows (whoever writes them re-reads
// them under the lock). Returns the refused keys with their holders; empty when all were taken.
QList<RefusedLock> tryLockRecordsByKeys(WdSqlDatabase& connection, const QString& table, const QStringList& keys);
// The same, raising WdDbLockError for the first refused key.
void lockRecordsByKeys(WdSqlDatabase& connection, const QString& table, const QStringList& keys);
// Gives back the locks of those keys that this program holds.
void unlockRecordsByKeys(WdSqlDatabase& connection, const QString& table, const QStringList& keys);
// Locks every row the condition selects, or none: a refusal gives back those already taken.
void lockRecordsWhere(WdSqlDatabase& connection, const QString& table, const QString& condition);
void unlockRecordsWhere(WdSqlDatabase& connection, const QString& table, const QString& condition);
// Gives back every lock taken by key (at program end).
void releaseAll();
int heldCount();

} // namespace recordlocks
} // namespace ek
