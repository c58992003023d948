#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace ek {

class WdSqlDatabase;

namespace inventory {

// Who is scanning an inventory: one open scanning window on one workstation.
struct ScanningLockInfo
{
    QString lockedBy;     // personnel number of the scanning user
    QString computerName; // the workstation
    QDateTime startDateTime;
};

// A scanning lock held for as long as the object lives: a committed EvidenceInvLocks row, which every
// workstation reads, together with the record lock of that row, which tells a live row from one whose
// holder has gone. Both sit on a connection of the lock's own, so the record lock dies with that
// connection or with the process (even one killed outright), and readers then pass the row by.
class ScanningLock
{
public:
    // Connects a second time to the evidence database, as `evidence` does, and takes the lock.
    // Raises Error "Inventory has been deleted." when the inventory is gone, DbError on failures.
    // Not while `evidence` has a transaction open: the lock's own transaction would wait for it (on
    // SQLite for any, on PostgreSQL for one that wrote the inventory row), in this very thread.
    ScanningLock(WdSqlDatabase& evidence, const QString& inventoryKey, const QString& lockedBy,
                 const QString& computerName = thisComputer());
    ~ScanningLock();
    ScanningLock(const ScanningLock&) = delete;
    ScanningLock& operator=(const ScanningLock&) = delete;

    // Removes the row, gives the lock back and closes the connection; never raises (a row that could
    // not be removed is passed by once the connection is gone). Does nothing the second time.
    void release() noexcept;
    bool isHeld() const { return m_connection != nullptr; }
    // The EvidenceInvLocks row's UniqueKey.
    const QString& key() const { return m_key; }

    // This workstation's computer name, as the lock rows hold it (empty when it cannot be read).
    static QString thisComputer();

private:
    std::unique_ptr<WdSqlDatabase> m_connection;
    QString m_key;
};

// The live scanning locks of an inventory, oldest first, this workstation's own included. A row whose
// holder has gone is removed on the way. Works inside and outside a transaction of `evidence`.
//
// A delete of the inventory that must not race a scan starting reads the locks in its transaction
// after it has deleted (or updated) the inventory row: a lock being taken then either committed first
// and is listed, or waits for the delete and finds the inventory gone.
QList<ScanningLockInfo> scanningLocks(WdSqlDatabase& evidence, const QString& inventoryKey);
bool scanningInProgress(WdSqlDatabase& evidence, const QString& inventoryKey);

// Who is scanning, for the user: "officer name (computer)" per lock, sorted without regard to case,
// with an empty line between two locks. `nameOf` turns a personnel number into the officer's name.
QString scanningUsersText(const QList<ScanningLockInfo>& locks, const std::function<QString(const QString&)>& nameOf);

} // namespace inventory
} // namespace ek
