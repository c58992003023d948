#include "inventory/ScanningLocks.h"

#include "db/Error.h"
#include "db/RecordLocks.h"
#include "db/UniqueKey.h"
#include "db/WdSqlDatabase.h"

#include <QSqlQuery>
#include <QSysInfo>

#include <algorithm>

namespace ek::inventory {

namespace {

const QString lockTable = QStringLiteral("EvidenceInvLocks");
// The width of EvidenceInvLocks.ComputerName.
constexpr int computerNameWidth = 64;

struct LockRow
{
    QString key;
    ScanningLockInfo info;
};

QList<LockRow> lockRows(WdSqlDatabase& evidence, const QString& inventoryKey)
{
    QSqlQuery q = evidence.exec(QStringLiteral("SELECT UniqueKey, LockedBy, ComputerName, StartDateTime FROM EvidenceInvLocks "
                                               "WHERE EvidenceInvKey = :EvidenceInvKey ORDER BY StartDateTime"),
                                {{QStringLiteral("EvidenceInvKey"), inventoryKey}});
    QList<LockRow> rows;
    while (q.next())
        rows.append(LockRow{q.value(0).toString(),
                            ScanningLockInfo{q.value(1).toString(), q.value(2).toString(), q.value(3).toDateTime()}});
    return rows;
}

// The row's holder has gone when its record lock can be taken here: the row goes, then the lock.
// Inside a transaction the lock stays taken until it ends, so no other reader deletes the row twice
// meanwhile; they list it until then.
bool holderAlive(WdSqlDatabase& evidence, const QString& key)
{
    if (!recordlocks::tryLockRecordsByKeys(evidence, lockTable, {key}).isEmpty())
        return true;
    try {
        evidence.exec(QStringLiteral("DELETE FROM EvidenceInvLocks WHERE UniqueKey = :UniqueKey"),
                      {{QStringLiteral("UniqueKey"), key}});
    } catch (...) {
        recordlocks::unlockRecordsByKeys(evidence, lockTable, {key});
        throw;
    }
    recordlocks::unlockRecordsByKeys(evidence, lockTable, {key});
    return false;
}

} // namespace

QString ScanningLock::thisComputer()
{
    return QSysInfo::machineHostName().left(computerNameWidth);
}

ScanningLock::ScanningLock(WdSqlDatabase& evidence, const QString& inventoryKey, const QString& lockedBy,
                           const QString& computerName)
{
    // A connection of its own: the lock lives exactly as long as this connection does.
    auto connection = std::make_unique<WdSqlDatabase>();
    connection->setObjectName(QStringLiteral("dbEvidenceLock"));
    connection->setProgramName(evidence.programName());
    connection->setLoginPrompt(false);
    connection->setDefaultLockTimeout(evidence.defaultLockTimeout());
    if (evidence.wdConfigInfo())
        connection->setWdConfigInfo(evidence.wdConfigInfo());
    else
        connection->setConnectionString(evidence.connectionString());
    connection->open();

    // The record lock first: the moment the row can be read, its holder is seen alive.
    const QString key = newUniqueKey();
    recordlocks::lockRecordsByKeys(*connection, lockTable, {key});
    try {
        Transaction transaction(*connection);
        // The inventory row stays write-locked until the commit: a delete of the inventory running
        // meanwhile either finished first, and this finds no row, or waits and then sees this lock.
        if (connection->executeNonQuery(QStringLiteral("UPDATE EvidenceInv SET Description = Description "
                                                       "WHERE UniqueKey = :UniqueKey"),
                                        {{QStringLiteral("UniqueKey"), inventoryKey}}) == 0)
            throw Error(QStringLiteral("Inventory has been deleted."));
        connection->exec(QStringLiteral("INSERT INTO EvidenceInvLocks (EvidenceInvKey, LockedBy, ComputerName, StartDateTime, "
                                        "UniqueKey) VALUES (:EvidenceInvKey, :LockedBy, :ComputerName, GETDATE(), :UniqueKey)"),
                         {{QStringLiteral("EvidenceInvKey"), inventoryKey},
                          {QStringLiteral("LockedBy"), lockedBy},
                          {QStringLiteral("ComputerName"), computerName.left(computerNameWidth)},
                          {QStringLiteral("UniqueKey"), key}});
        transaction.commit();
    } catch (...) {
        recordlocks::unlockRecordsByKeys(*connection, lockTable, {key});
        throw;
    }
    m_connection = std::move(connection);
    m_key = key;
}

ScanningLock::~ScanningLock()
{
    release();
}

void ScanningLock::release() noexcept
{
    if (!m_connection)
        return;
    const std::unique_ptr<WdSqlDatabase> connection = std::move(m_connection);
    // The row goes before the lock, so no reader ever finds this row with its lock free while this
    // program still scans.
    try {
        connection->exec(QStringLiteral("DELETE FROM EvidenceInvLocks WHERE UniqueKey = :UniqueKey"),
                         {{QStringLiteral("UniqueKey"), m_key}});
    } catch (...) {
        // Left behind with a lock that goes with the connection below: readers pass it by.
    }
    try {
        recordlocks::unlockRecordsByKeys(*connection, lockTable, {m_key});
    } catch (...) {
    }
    connection->close();
}

QList<ScanningLockInfo> scanningLocks(WdSqlDatabase& evidence, const QString& inventoryKey)
{
    QList<ScanningLockInfo> live;
    for (const LockRow& row : lockRows(evidence, inventoryKey)) {
        // A row without a key has no holder that could keep it alive.
        if (!row.key.isEmpty() && holderAlive(evidence, row.key))
            live.append(row.info);
    }
    return live;
}

bool scanningInProgress(WdSqlDatabase& evidence, const QString& inventoryKey)
{
    return !scanningLocks(evidence, inventoryKey).isEmpty();
}

QString scanningUsersText(const QList<ScanningLockInfo>& locks, const std::function<QString(const QString&)>& nameOf)
{
    const QString lineBreak = QStringLiteral("\r\n");
    QStringList lines;
    lines.reserve(locks.size());
    for (const ScanningLockInfo& lock : locks)
        lines << QStringLiteral("%1 (%2)%3").arg(nameOf(lock.lockedBy), lock.computerName, lineBreak);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QString text;
    for (const QString& line : std::as_const(lines))
        text += line + lineBreak;
    return text.trimmed();
}

} // namespace ek::inventory
