#pragma once

#include "db/DataSet.h"
#include "db/Error.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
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

class LockBackend;

// A key of a batch that could not be locked, and who holds it when that could be read.
struct RefusedLock
{
    QString key;
    std::optional<LockHolder> holder;
};

// The record locks of one connection: a dataset's row is locked when it goes into edit or is deleted,
// and given back when the edit ends. Installed on every connection when it opens.
//
// A lock given back while a transaction is open on the connection stays taken until that transaction
// commits or rolls back: until then the row's new values are not what other workstations read, so
// they must not edit it yet. Such a lock is not held by anyone in this program meanwhile: the next
// dataset or key lock of this program that asks for it gets it. A lock that could not be given back
// (the engine refused) stays taken too, and is given back again at the next lock call or the end of
// the next transaction.
class RecordLockService : public RecordLocker
{
public:
    explicit RecordLockService(WdSqlDatabase& connection);
    ~RecordLockService() override;

    void acquire(DataSet& dataSet) override;
    void release(DataSet& dataSet) override;
    void transactionEnded(bool committed) override;

    // The locks of many rows of one table, all or none: returns the refused keys with their holders.
    QList<RefusedLock> acquireKeys(const QString& table, const QStringList& keys);
    void releaseKeys(const QString& table, const QStringList& keys);

    // The lock of one row: "##LOCK-" + database + "." + table + "." + key. However the table is
    // written ("EVP_PRP", "[EVP_PRP]", "Evidence..EVP_PRP", "Evidence.dbo.EVP_PRP", "evp_prp"), one row
    // has one lock: the name carries the database the row lives in (the prefix's, else databaseName)
    // and the bare table name; lock names compare without regard to letter case.
    static QString lockName(const QString& databaseName, const QString& tableName, const QString& uniqueKey);

private:
    struct Target;
    // `ownAlias` is another name of the own database in the connection's dialect ("main" on SQLite).
    static Target targetIn(const QString& ownDatabase, const QString& ownAlias, const QString& tableName);
    Target targetOf(const QString& table) const;
    // Takes the locks of one table all or none; the positions refused (empty when all were taken).
    QList<int> take(const Target& target, const QStringList& names, const QStringList& keys);
    std::optional<LockHolder> holderOf(const Target& target, const QString& name);
    void giveBack(const QStringList& names);
    // Gives back the kept locks, unless a transaction is open; those the engine refuses stay kept.
    void giveBackKept() noexcept;
    void keepHeld(const QStringList& names);

    WdSqlDatabase& m_connection;
    std::unique_ptr<LockBackend> m_backend;
    // Upper-cased names of the locks given back by this program but still taken (see above).
    QSet<QString> m_kept;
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
// Locks as many of the rows as other workstations leave free, all at once: the keys held elsewhere
// are taken out of `keys` and returned, and `keys` then names the rows now locked here.
QSet<QString> tryLockFreeRecordsByKeys(WdSqlDatabase& connection, const QString& table, QStringList& keys);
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
