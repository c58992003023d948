#pragma once

#include "db/RecordLocks.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the record locks of db/RecordLocks.h ask of an engine; the backends are in FileLockBackend
// (SQLite) and AdvisoryLockBackend (PostgreSQL).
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

// Lock names and keys compare without regard to letter case. They are ASCII but for rare exceptions,
// and the general conversion is slow enough to show in bulk work over thousands of rows.
QString upperName(const QString& text);

// A lock name's hash, without regard to letter case: both backends take the place of a lock from it.
QByteArray lockDigest(const QString& lockName);

} // namespace ek
