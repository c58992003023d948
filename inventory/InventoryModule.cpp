/*
 * Holds the queries behind the inventory windows and the statements that change inventories.
 * search() rewrites the list's statement, selectedKey() follows the list's current row, and
 * refreshInventory() points the detail, locations, items and exceptions queries at that key.
 * Deleting, finishing, unfinishing, approving, unapproving and setting locations each run in a
 * transaction while holding a record lock on the inventory row. Finishing, unfinishing, approving
 * and unapproving guard the inventory's state with a conditional UPDATE that must touch exactly
 * one row. Totals are counted by one statement, stored when an inventory is finished and cleared
 * when it is unfinished; scans are written as upserts keyed by inventory and item.
 */
#include "inventory/InventoryModule.h"

#include "db/Error.h"
#include "db/RowReader.h"
#include "db/RecordLocks.h"
#include "db/Schema.h"
#include "db/SqlRoutines.h"
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "inventory/ScanningLocks.h"

#include <QSqlQuery>
#include <algorithm>

namespace ek::inventory {

namespace {

// Both the table the detail query writes back to and the table whose rows the scoped locks take.
const QString inventoryTable = QStringLiteral("EvidenceInv");
// Missing rows of a finish are written this many to a statement: one round trip per item would
// make finishing a big room's inventory take minutes on a server.
constexpr int insertBatch = 200;

// The item rows of an inventory with the item's own details, where the inventory expected and found
// it, and who scanned it; `condition` selects among them.
QStringList itemStatement(const QString& condition)
{
    // Every join is a LEFT JOIN, so an item row stays in the result even when its property, type,
    // location or scanner has no matching row; those columns then come back NULL.
    return {QStringLiteral("SELECT I.*, UPPER(T.Description) AS ARTICLE, P.DESCRIPT, P.SERNO, P.OAN, P.MODELNO, P.BRAND,"),
            QStringLiteral("  ") + itemStatusSql(QStringLiteral("I")) + QStringLiteral(" AS Status,"),
            schema::locationDescription(QStringLiteral("E")) + QStringLiteral(" AS Expected,"),
            schema::locationDescription(QStringLiteral("F")) + QStringLiteral(" AS Found,"),
            QStringLiteral("  S.NAME AS ScannedBy"),
            QStringLiteral("FROM EvidenceInvItems I"),
            QStringLiteral("LEFT JOIN EVP_PRP P ON P.EVPNO = I.Evpno"),
            QStringLiteral("LEFT JOIN Cfg..CfgPropertyType T (READUNCOMMITTED) ON T.UniqueKey = P.FK_PropertyType"),
            QStringLiteral("LEFT JOIN EVP_LOC E ON E.LOCNO = I.ExpectedLocno"),
            QStringLiteral("LEFT JOIN EVP_LOC F ON F.LOCNO = I.FoundLocno"),
            QStringLiteral("LEFT JOIN EmpMast..EMPMAST S (READUNCOMMITTED) ON S.PERNO = I.UserID"),
            QStringLiteral("WHERE"),
            condition,
            QStringLiteral("ORDER BY I.ScanDate DESC")};
}

// Returns the same pointer, so it can wrap the `new` inside the constructor's initializer list.
WdMSQuery* readOnly(WdMSQuery* query, const char* name)
{
    query->setObjectName(QLatin1String(name));
    query->setReadOnly(true);
    query->setRecordLocksMake(false);
    return query;
}

// An empty optional becomes a NULL of type LongLong, so the bound parameter is a null integer.
QVariant optionalNumber(const std::optional<qint64>& value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::LongLong));
}

// An item's location as its record holds it (text); none when it is not a number.
std::optional<qint64> locationNumber(const QVariant& stored)
{
    // Leading and trailing blanks are trimmed first: " 12 " gives 12, while "A3" or an empty text
    // gives no number.
    bool isNumber = false;
    const qint64 number = stored.toString().trimmed().toLongLong(&isNumber);
    return isNumber ? std::optional<qint64>(number) : std::nullopt;
}

// A row's record lock for the scope of a change; held() is false when the table has no such row.
// Declared after the change's transaction, it is given back as the scope ends and stays taken until
// the transaction has ended.
class ScopedRowLock
{
public:
    // The lock is tried once, here; m_held keeps the result for held() and for the destructor.
    ScopedRowLock(WdSqlDatabase& db, const QString& table, const QString& key)
        : m_db(db), m_table(table), m_key(key), m_held(recordlocks::lockRecordByKey(db, table, key))
    {
    }
    // The same for a row the change cannot do without: raises Error `missing` when it is not there.
    ScopedRowLock(WdSqlDatabase& db, const QString& table, const QString& key, const QString& missing)
        : ScopedRowLock(db, table, key)
    {
        // The delegated constructor has already finished, so this throw runs the destructor, which
        // returns at once because nothing is held.
        if (!m_held)
            throw Error(missing);
    }
    ~ScopedRowLock()
    {
        // Only a lock this object took is given back.
        if (!m_held)
            return;
        // This runs while a failed change's exception unwinds the stack; a second exception
        // escaping the destructor would call std::terminate.
        try {
            recordlocks::unlockRecordByKey(m_db, m_table, m_key);
        } catch (...) {
            // Kept by the lock service and given back with its next call.
        }
    }
    // A copy would give back the same lock a second time.
    ScopedRowLock(const ScopedRowLock&) = delete;
    ScopedRowLock& operator=(const ScopedRowLock&) = delete;

    bool held() const { return m_held; }

private:
    WdSqlDatabase& m_db;
    QString m_table;
    QString m_key;
    bool m_held;
};

// Raised when the lock finds no inventory row for the key.
const QString inventoryDeleted = QStringLiteral("Inventory has been deleted.");

} // namespace

// m_list starts with an empty statement; search({}) below gives it its real one. m_detail is the
// one query left writable.
InventoryModule::InventoryModule(WdSqlDatabase& evidence, QObject* parent)
    : QObject(parent), m_evidence(evidence),
      m_list(readOnly(new WdMSQuery(&evidence, {}, this), "qryEvidenceInv")),
      m_detail(new WdMSQuery(&evidence, {QStringLiteral("select * from EvidenceInv"), QStringLiteral("where UniqueKey = :UniqueKey")}, this)),
      m_locations(readOnly(new WdMSQuery(&evidence,
                                         {QStringLiteral("SELECT L.*,") + schema::locationDescription(QStringLiteral("G"))
                                              + QStringLiteral(" AS Description"),
                                          QStringLiteral("FROM EvidenceInvLocations L"),
                                          QStringLiteral("LEFT JOIN EVP_LOC G ON G.LOCNO = L.Locno"),
                                          QStringLiteral("WHERE L.EvidenceInvKey = :UniqueKey"), QStringLiteral("ORDER BY L.Locno")},
                                         this),
                           "qryEvidenceInvLocations")),
      m_items(readOnly(new WdMSQuery(&evidence,
                                     itemStatement(QStringLiteral("I.EvidenceInvKey = :UniqueKey AND I.ScanDate IS NOT NULL")), this),
                       "qryEvidenceInvItems")),
      // Expected and found differ (a location that is not there counts as none: a missing row, and an
      // item scanned without a location of its own), or the item was archived, or out of custody
      // when it was scanned.
      m_exceptions(readOnly(new WdMSQuery(&evidence,
                                          itemStatement(QStringLiteral("I.EvidenceInvKey = :UniqueKey AND (COALESCE(I.ExpectedLocno, 0) "
                                                                       "<> COALESCE(I.FoundLocno, 0) OR I.Archive = 1 OR "
                                                                       "(I.Custody = 0 AND I.ScanDate IS NOT NULL))")),
                                          this),
                            "qryEvidenceInvExceptions")),
      m_approvers(readOnly(new WdMSQuery(&evidence,
                                         {QStringLiteral("SELECT PerNo, Name FROM EmpMast..EmpMast (READUNCOMMITTED)"),
                                          QStringLiteral("WHERE PerNo IN (SELECT ApprovedBy FROM EvidenceInv WHERE "
                                                         "COALESCE(ApprovedBy, '') <> '')"),
                                          QStringLiteral("ORDER BY Name")},
                                         this),
                           "qryApprovedByLookup"))
{
    // The name and updating table are set here because the detail query is not passed through
    // readOnly().
    m_detail->setObjectName(QStringLiteral("qryEvidenceInvDetail"));
    m_detail->setUpdatingTable(inventoryTable);
    // Gives the list a statement with the default filters; the list is not opened here.
    search({});
}

void InventoryModule::search(const InventorySearch& s)
{
    // Conditions and their parameter values are gathered separately and joined with AND below.
    QStringList conditions;
    QVariantMap values;
    if (s.startedFrom.isValid()) {
        conditions << QStringLiteral("V.DateStart >= :DateStart1");
        values.insert(QStringLiteral("DateStart1"), QDateTime(s.startedFrom, QTime(0, 0)));
    }
    if (s.startedTo.isValid()) {
        conditions << QStringLiteral("V.DateStart < :DateStart2");
        // The end is the next day's midnight, compared with <, so every start time during the To
        // day is included.
        values.insert(QStringLiteral("DateStart2"), QDateTime(s.startedTo.addDays(1), QTime(0, 0)));
    }
    // Finished means DateEnd is set; All adds no condition.
    if (s.finished != YesNoAll::All)
        conditions << (s.finished == YesNoAll::Yes ? QStringLiteral("V.DateEnd IS NOT NULL") : QStringLiteral("V.DateEnd IS NULL"));
    if (s.approved != YesNoAll::All)
        conditions << (s.approved == YesNoAll::Yes ? QStringLiteral("COALESCE(V.ApprovedBy, '') <> ''")
                                                   : QStringLiteral("COALESCE(V.ApprovedBy, '') = ''"));
    // An approver narrows the list only when the search asks for approved inventories; with No or
    // All it is ignored.
    if (s.approved == YesNoAll::Yes && !s.approvedBy.isEmpty()) {
        conditions << QStringLiteral("V.ApprovedBy = :ApprovedBy");
        values.insert(QStringLiteral("ApprovedBy"), s.approvedBy);
    }
    // Written into TOP as a literal number rather than a parameter; a value of 0 gives 1 and 5000
    // gives 1000.
    const int limit = std::clamp(s.maxRecords, 1, 1000);
    // Closed before its statement is replaced; the caller opens it again.
    m_list->close();
    m_list->setSql({QStringLiteral("SELECT TOP %1 V.*, A.NAME AS ApprovedByName").arg(limit),
                    QStringLiteral("FROM EvidenceInv V"),
                    QStringLiteral("LEFT JOIN EmpMast..EMPMAST A (READUNCOMMITTED) ON A.PERNO = V.ApprovedBy"),
                    QStringLiteral("WHERE"),
                    conditions.isEmpty() ? QStringLiteral("1=1") : conditions.join(QStringLiteral(" AND ")),
                    QStringLiteral("ORDER BY V.DateStart DESC")});
    // Values are assigned after setSql, so they reach the parameters of the new statement.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_list->paramByName(it.key()).value = it.value();
}

QString InventoryModule::selectedKey() const
{
    // Empty when the list is closed or has no current row.
    return m_list->isActive() && m_list->currentRow() >= 0 ? m_list->text(QStringLiteral("UniqueKey")) : QString();
}

// While the detail is being edited it is left as it is, so pending edits are not lost. When it is
// already open on the selected key it is refreshed; otherwise it is reopened on the new key.
bool InventoryModule::refreshInventoryDetail()
{
    const QString key = selectedKey();
    if (m_detail->isActive() && !m_detail->isEditing() && m_detail->paramByName(QStringLiteral("UniqueKey")).value.toString() == key)
        m_detail->refresh();
    else if (!m_detail->isEditing())
        sqlroutines::reopenWithParam(*m_detail, QStringLiteral("UniqueKey"), key);
    // True only when a key is selected and its row was found.
    return !key.isEmpty() && !m_detail->isEmpty();
}

void InventoryModule::refreshInventory()
{
    // A call made while a refresh is running returns at once.
    if (m_refreshing)
        return;
    m_refreshing = true;
    // The flag is cleared before rethrowing, so one failure does not block every later refresh.
    try {
        refreshInventoryDetail();
        const QString key = selectedKey();
        // All three child queries follow the key the list has selected, in the same pass.
        for (WdMSQuery* q : {m_locations, m_items, m_exceptions}) {
            q->paramByName(QStringLiteral("UniqueKey")).value = key;
            sqlroutines::refreshKeepPosition(*q, true);
        }
    } catch (...) {
        m_refreshing = false;
        throw;
    }
    m_refreshing = false;
}

bool InventoryModule::isFinished() const
{
    return m_detail->isActive() && !m_detail->isEmpty() && !m_detail->isNull(QStringLiteral("DateEnd"));
}

bool InventoryModule::isApproved() const
{
    // An approver holding only blanks counts as not approved here.
    return m_detail->isActive() && !m_detail->isEmpty() && !m_detail->text(QStringLiteral("ApprovedBy")).trimmed().isEmpty();
}

// The statement has three `?` placeholders (the locations subquery, the join and the WHERE), all
// given the same key. The column order is fixed by totalsStatement.
TotalResults InventoryModule::countTotals(const QString& key)
{
    TotalResults t;
    QList<QVariant> row;
    const std::unique_ptr<RowReader> rows = m_evidence.openRows(totalsStatement(m_evidence.engine()), {key, key, key});
    // No row comes back when the key has no inventory, because the GROUP BY then has no group; the
    // totals stay at their defaults.
    if (rows->appendRow(row)) {
        t.scannedItems = row[0].toInt();
        t.matchingItems = row[1].toInt();
        t.wrongLocationItems = row[2].toInt();
        t.archivedItems = row[3].toInt();
        t.notInCustodyItems = row[4].toInt();
        t.missingItems = row[5].toInt();
        t.totalItems = row[6].toInt();
    }
    return t;
}

TotalResults InventoryModule::totalResults(const QString& key)
{
    QSqlQuery q = m_evidence.exec(QStringLiteral("SELECT DateEnd, TotalItems, ScannedItems, MatchingItems, WrongLocationItems, "
                                                 "ArchivedItems, NotInCustodyItems, MissingItems FROM EvidenceInv WHERE UniqueKey = :K"),
                                  {{QStringLiteral("K"), key}});
    // Defaults for a missing or unfinished inventory.
    if (!q.next() || q.value(0).isNull())
        return {};
    // Finished before the totals were kept: what the rows say now is all there is.
    if (q.value(1).isNull())
        return countTotals(key);
    // Relies on TotalResults declaring its fields in this column order, total first.
    return {q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt(),
            q.value(5).toInt(), q.value(6).toInt(), q.value(7).toInt()};
}

// Scanned counts rows with a ScanDate. Matching and wrong location need a scan, no archive flag
// and custody. A NULL FoundLocno or ExpectedLocno makes both comparisons untrue, so that scan
// counts in neither. An archived scan counts as scanned and archived only. Missing counts
// unscanned rows, and I.UniqueKey IS NOT NULL keeps out the empty row the LEFT JOIN gives an
// inventory without items. %1 turns the location number into text to compare with F.LOCNO.
QString InventoryModule::totalsStatement(Engine engine)
{
    // One statement, one round trip: the window refreshes the totals every few seconds. A full
    // inventory counts every item that is not archived, a partial one those in custody in its
    // locations; only the branch the inventory needs is counted.
    return QStringLiteral("SELECT COUNT(I.ScanDate),"
                          " SUM(CASE WHEN I.ScanDate IS NOT NULL AND I.FoundLocno = I.ExpectedLocno AND I.Archive = 0 AND I.Custody = 1"
                          " THEN 1 ELSE 0 END),"
                          " SUM(CASE WHEN I.ScanDate IS NOT NULL AND I.FoundLocno <> I.ExpectedLocno AND I.Archive = 0 AND I.Custody = 1"
                          " THEN 1 ELSE 0 END),"
                          " SUM(CASE WHEN I.ScanDate IS NOT NULL AND I.Archive = 1 THEN 1 ELSE 0 END),"
                          " SUM(CASE WHEN I.ScanDate IS NOT NULL AND I.Custody = 0 THEN 1 ELSE 0 END),"
                          " SUM(CASE WHEN I.UniqueKey IS NOT NULL AND I.ScanDate IS NULL THEN 1 ELSE 0 END),"
                          " CASE WHEN V.IsPartial = 1"
                          " THEN (SELECT COUNT(*) FROM EVP_PRP F WHERE F.ARCHIVE = 0 AND F.CUSTODY = 1 AND F.LOCNO IN"
                          " (SELECT %1 FROM EvidenceInvLocations L WHERE L.EvidenceInvKey = ?))"
                          " ELSE (SELECT COUNT(*) FROM EVP_PRP F WHERE F.ARCHIVE = 0) END"
                          " FROM EvidenceInv V LEFT JOIN EvidenceInvItems I ON I.EvidenceInvKey = ?"
                          " WHERE V.UniqueKey = ? GROUP BY V.IsPartial")
        .arg(schema::locationNumberAsText(engine, QStringLiteral("L")));
}

// Stores what the rows count now as the inventory's kept totals.
void InventoryModule::keepTotals(const QString& key)
{
    setTotals(key, countTotals(key));
}

void InventoryModule::setTotals(const QString& key, const std::optional<TotalResults>& t)
{
    // The pointer to member picks one field; with no totals every column gets a typed NULL.
    const auto value = [&t](int TotalResults::*field) { return t ? QVariant(*t.*field) : QVariant(QMetaType(QMetaType::Int)); };
    // Writing NULLs makes totalResults count live again.
    m_evidence.exec(QStringLiteral("UPDATE EvidenceInv SET TotalItems = :T, ScannedItems = :S, MatchingItems = :M, "
                                   "WrongLocationItems = :W, ArchivedItems = :A, NotInCustodyItems = :N, MissingItems = :X "
                                   "WHERE UniqueKey = :K"),
                    {{QStringLiteral("T"), value(&TotalResults::totalItems)},
                     {QStringLiteral("S"), value(&TotalResults::scannedItems)},
                     {QStringLiteral("M"), value(&TotalResults::matchingItems)},
                     {QStringLiteral("W"), value(&TotalResults::wrongLocationItems)},
                     {QStringLiteral("A"), value(&TotalResults::archivedItems)},
                     {QStringLiteral("N"), value(&TotalResults::notInCustodyItems)},
                     {QStringLiteral("X"), value(&TotalResults::missingItems)},
                     {QStringLiteral("K"), key}});
}


// New inventories start as full (IsPartial 0) and unfinished.
QString InventoryModule::createInventory(const QDateTime& started)
{
    const QString key = newUniqueKey();
    m_evidence.exec(QStringLiteral("INSERT INTO EvidenceInv (UniqueKey, DateStart, IsPartial) VALUES (:K, :D, 0)"),
                    {{QStringLiteral("K"), key}, {QStringLiteral("D"), started}});
    // Opened when it has never been opened, refreshed otherwise, so the new row can appear before
    // it is located.
    if (!m_list->isActive())
        m_list->open();
    else
        m_list->refresh();
    // Moves the list onto the new row when the current search shows it, so selectedKey() returns
    // it.
    m_list->locate(QStringLiteral("UniqueKey"), key);
    return key;
}

void InventoryModule::deleteInventory(const QString& key)
{
    Transaction transaction(m_evidence);
    // Throws "Inventory has been deleted." when the row is already gone.
    const ScopedRowLock locked(m_evidence, inventoryTable, key, inventoryDeleted);
    const QVariantMap k{{QStringLiteral("Key"), key}};
    // The inventory row goes first: a scan starting from now on waits for this transaction and then
    // finds the inventory gone, and one that started before is among the locks read next.
    m_evidence.exec(QStringLiteral("DELETE FROM EvidenceInv WHERE UniqueKey = :Key"), k);
    // The throw leaves the transaction uncommitted, so the delete above does not stand.
    if (scanningInProgress(m_evidence, key))
        throw Error(QStringLiteral("Inventory scanning in progress."));
    // Child rows go in the same transaction as their inventory.
    m_evidence.exec(QStringLiteral("DELETE FROM EvidenceInvLocations WHERE EvidenceInvKey = :Key"), k);
    m_evidence.exec(QStringLiteral("DELETE FROM EvidenceInvItems WHERE EvidenceInvKey = :Key"), k);
    transaction.commit();
}

int InventoryModule::unscannedCount(const QString& key)
{
    // Unscanned rows are the missing rows that finish() writes.
    return m_evidence
        .scalar(QStringLiteral("SELECT COUNT(*) FROM EvidenceInvItems WHERE EvidenceInvKey = :K AND ScanDate IS NULL"),
                {{QStringLiteral("K"), key}})
        .toInt();
}

void InventoryModule::clearUnscanned(const QString& key)
{
    m_evidence.exec(QStringLiteral("DELETE FROM EvidenceInvItems WHERE EvidenceInvKey = :K AND ScanDate IS NULL"),
                    {{QStringLiteral("K"), key}});
}

QString InventoryModule::missingCandidates(const QString& columns) const
{
    // Items not archived, in custody and not yet in this inventory; a partial inventory also
    // limits them to its own locations. :K appears three times, all bound to the same key. %1 is
    // the select list, for example "COUNT(*)" or "F.EVPNO, F.LOCNO".
    return QStringLiteral("SELECT %1 FROM EVP_PRP F WHERE F.ARCHIVE = 0 AND F.CUSTODY = 1"
                          " AND NOT EXISTS (SELECT 1 FROM EvidenceInvItems I WHERE I.EvidenceInvKey = :K AND I.Evpno = F.EVPNO)"
                          " AND ((SELECT IsPartial FROM EvidenceInv WHERE UniqueKey = :K) = 0 OR F.LOCNO IN"
                          " (SELECT %2 FROM EvidenceInvLocations L WHERE L.EvidenceInvKey = :K))")
        .arg(columns, schema::locationNumberAsText(m_evidence.engine(), QStringLiteral("L")));
}

int InventoryModule::missingCandidateCount(const QString& key)
{
    return m_evidence.scalar(missingCandidates(QStringLiteral("COUNT(*)")), {{QStringLiteral("K"), key}}).toInt();
}

void InventoryModule::finish(const QString& key, const QDateTime& finished)
{
    Transaction transaction(m_evidence);
    const ScopedRowLock locked(m_evidence, inventoryTable, key, inventoryDeleted);
    // The lock has already shown the row exists, so touching no row means DateEnd was already set.
    if (m_evidence.executeNonQuery(QStringLiteral("UPDATE EvidenceInv SET DateEnd = :D WHERE UniqueKey = :K AND DateEnd IS NULL"),
                                   {{QStringLiteral("D"), finished}, {QStringLiteral("K"), key}})
        != 1)
        throw Error(QStringLiteral("Inventory is Finished."));
    // The whole result is read and released before any insert, so the inserts do not change the
    // set being read.
    QSqlQuery candidates = m_evidence.exec(missingCandidates(QStringLiteral("F.EVPNO, F.LOCNO")), {{QStringLiteral("K"), key}});
    QVector<std::pair<QString, std::optional<qint64>>> missing;
    while (candidates.next())
        missing.append({candidates.value(0).toString(), locationNumber(candidates.value(1))});
    candidates.finish();
    // For example, 450 missing items are written in batches of 200, 200 and 50.
    for (qsizetype from = 0; from < missing.size(); from += insertBatch) {
        const qsizetype count = std::min<qsizetype>(insertBatch, missing.size() - from);
        QStringList rows;
        QVariantList values;
        for (qsizetype i = from; i < from + count; ++i) {
            // ScanDate is left NULL, which is what marks a row as missing; Archive is always 0.
            rows << QStringLiteral("(?, ?, ?, ?, 0)");
            values << newUniqueKey() << key << missing[i].first << optionalNumber(missing[i].second);
        }
        m_evidence.execPositional(QStringLiteral("INSERT INTO EvidenceInvItems (UniqueKey, EvidenceInvKey, Evpno, ExpectedLocno, Archive) VALUES ")
                                      + rows.join(QStringLiteral(", ")),
                                  values);
    }
    // Counted after the missing rows are written and inside the same transaction, so the kept
    // totals include them.
    keepTotals(key);
    transaction.commit();
}

void InventoryModule::unfinish(const QString& key)
{
    Transaction transaction(m_evidence);
    const ScopedRowLock locked(m_evidence, inventoryTable, key, inventoryDeleted);
    // Matches only a finished inventory that nobody has approved.
    if (m_evidence.executeNonQuery(QStringLiteral("UPDATE EvidenceInv SET DateEnd = NULL WHERE UniqueKey = :K AND DateEnd IS NOT NULL "
                                                  "AND COALESCE(ApprovedBy, '') = ''"),
                                   {{QStringLiteral("K"), key}})
        != 1)
        throw Error(m_evidence.scalar(QStringLiteral("SELECT COUNT(*) FROM EvidenceInv WHERE UniqueKey = :K AND COALESCE(ApprovedBy, '') <> ''"),
                                      {{QStringLiteral("K"), key}})
                            .toInt()
                        ? QStringLiteral("Inventory is Approved.")
                        : QStringLiteral("Inventory is not Finished."));
    // Clearing the totals and the missing rows lets a later finish() compute both afresh.
    setTotals(key, std::nullopt);
    clearUnscanned(key);
    transaction.commit();
}

void InventoryModule::approve(const QString& key, const QString& perNo, const QDateTime& approved)
{
    Transaction transaction(m_evidence);
    const ScopedRowLock locked(m_evidence, inventoryTable, key, inventoryDeleted);
    // Matches only a finished inventory that nobody has approved; any other case raises the error
    // below.
    if (m_evidence.executeNonQuery(QStringLiteral("UPDATE EvidenceInv SET ApprovedBy = :P, DateApproved = :D WHERE UniqueKey = :K "
                                                  "AND DateEnd IS NOT NULL AND COALESCE(ApprovedBy, '') = ''"),
                                   {{QStringLiteral("P"), perNo}, {QStringLiteral("D"), approved}, {QStringLiteral("K"), key}})
        != 1)
        throw Error(QStringLiteral("Inventory is not Finished."));
    transaction.commit();
}

void InventoryModule::unapprove(const QString& key)
{
    Transaction transaction(m_evidence);
    const ScopedRowLock locked(m_evidence, inventoryTable, key, inventoryDeleted);
    // Matches only an approved inventory.
    if (m_evidence.executeNonQuery(QStringLiteral("UPDATE EvidenceInv SET ApprovedBy = NULL, DateApproved = NULL WHERE UniqueKey = :K "
                                                  "AND COALESCE(ApprovedBy, '') <> ''"),
                                   {{QStringLiteral("K"), key}})
        != 1)
        throw Error(QStringLiteral("Inventory is not Approved."));
    transaction.commit();
}

void InventoryModule::setLocations(const QString& key, QList<qint64> locNos)
{
    // Sorted and made unique: {5, 3, 5} becomes {3, 5}. An empty list removes every location.
    std::sort(locNos.begin(), locNos.end());
    locNos.erase(std::unique(locNos.begin(), locNos.end()), locNos.end());
    Transaction transaction(m_evidence);
    const ScopedRowLock locked(m_evidence, inventoryTable, key, inventoryDeleted);
    // The inventory's locations are replaced as a whole.
    m_evidence.exec(QStringLiteral("DELETE FROM EvidenceInvLocations WHERE EvidenceInvKey = :K"), {{QStringLiteral("K"), key}});
    for (qint64 locNo : locNos)
        m_evidence.exec(QStringLiteral("INSERT INTO EvidenceInvLocations (UniqueKey, EvidenceInvKey, Locno) VALUES (:U, :K, :L)"),
                        {{QStringLiteral("U"), newUniqueKey()}, {QStringLiteral("K"), key}, {QStringLiteral("L"), locNo}});
    transaction.commit();
}

bool InventoryModule::deleteScannedItem(const QString& rowKey)
{
    Transaction transaction(m_evidence);
    // Refused with the holder's name while another workstation writes the row.
    const ScopedRowLock locked(m_evidence, QStringLiteral("EvidenceInvItems"), rowKey);
    // Nothing is deleted while another workstation holds the row.
    if (!locked.held())
        return false;
    // Only scanned rows are deleted; missing rows written by finish() stay.
    const int deleted = m_evidence.executeNonQuery(QStringLiteral("DELETE FROM EvidenceInvItems WHERE UniqueKey = :U AND ScanDate IS NOT NULL"),
                                                   {{QStringLiteral("U"), rowKey}});
    transaction.commit();
    // False also when the row is gone or was never scanned.
    return deleted > 0;
}

QString InventoryModule::scanInsert()
{
    // Nine columns, matching the nine placeholders in recordScan.
    return QStringLiteral("INSERT INTO EvidenceInvItems (UniqueKey, EvidenceInvKey, Evpno, ScanDate, ExpectedLocno, FoundLocno, Archive, "
                          "Custody, UserID) ");
}

QString InventoryModule::scanConflict(Engine engine)
{
    // The engines name the unique index's columns differently: the server compares the number
    // upper-cased, SQLite through the column's own rule.
    const QString target = engine == Engine::PostgreSQL ? QStringLiteral("(EvidenceInvKey, UPPER(Evpno))") : QStringLiteral("(EvidenceInvKey, Evpno)");
    // A second scan of the same item in the same inventory replaces the earlier scan's details.
    // The expected location is kept when the new scan brings none, so a missing row from finish()
    // keeps its expected location once it is scanned.
    return QStringLiteral(" ON CONFLICT ") + target
           + QStringLiteral(" DO UPDATE SET ScanDate = excluded.ScanDate, FoundLocno = excluded.FoundLocno, "
                            "ExpectedLocno = COALESCE(excluded.ExpectedLocno, EvidenceInvItems.ExpectedLocno), "
                            "Archive = excluded.Archive, Custody = excluded.Custody, UserID = excluded.UserID");
}

void InventoryModule::recordScan(const ScanRecord& scan)
{
    // One round trip: a scanning window writes many of these while the user waits for its beep.
    m_evidence
        .openRows(scanInsert() + QStringLiteral("VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)") + scanConflict(m_evidence.engine()),
                  {newUniqueKey(), scan.inventoryKey, scan.evpNo, scan.scanned, optionalNumber(scan.expectedLocNo), scan.foundLocNo,
                   scan.archive ? 1 : 0, scan.custody ? 1 : 0, scan.perNo})
        ->readToEnd();
}

void InventoryModule::updateLocationFromScan(const QString& inventoryKey, const QString& evpNo)
{
    // Read before the transaction starts; an unknown item stops here with an error.
    const QString itemKey = m_evidence.scalar(QStringLiteral("SELECT UNIQUEKEY FROM EVP_PRP WHERE EVPNO = :E"), {{QStringLiteral("E"), evpNo}})
                                .toString();
    if (itemKey.isEmpty())
        throw Error(QStringLiteral("The item %1 no longer exists.").arg(evpNo));
    Transaction transaction(m_evidence);
    // Refused with the holder's name while the item is edited elsewhere.
    const ScopedRowLock locked(m_evidence, QStringLiteral("EVP_PRP"), itemKey, QStringLiteral("The item %1 no longer exists.").arg(evpNo));
    const QVariant found = m_evidence.scalar(QStringLiteral("SELECT FoundLocno FROM EvidenceInvItems WHERE EvidenceInvKey = :K AND Evpno = :E"),
                                             {{QStringLiteral("K"), inventoryKey}, {QStringLiteral("E"), evpNo}});
    // NULL both when the item has no row in this inventory and when it was scanned without a
    // location.
    if (found.isNull())
        throw Error(QStringLiteral("The item %1 has not been scanned in this inventory.").arg(evpNo));
    // The property's location is stored as text, hence the conversion.
    m_evidence.exec(QStringLiteral("UPDATE EVP_PRP SET LOCNO = :L WHERE UNIQUEKEY = :U"),
                    {{QStringLiteral("L"), QString::number(found.toLongLong())}, {QStringLiteral("U"), itemKey}});
    // Expected is set to found, so the row now counts as matching in the totals.
    m_evidence.exec(QStringLiteral("UPDATE EvidenceInvItems SET ExpectedLocno = FoundLocno WHERE EvidenceInvKey = :K AND Evpno = :E"),
                    {{QStringLiteral("K"), inventoryKey}, {QStringLiteral("E"), evpNo}});
    transaction.commit();
}

QString InventoryModule::locationDescription(qint64 locNo)
{
    // Empty when the location does not exist or its building is blank.
    return m_evidence
        .scalar(QStringLiteral("SELECT") + schema::locationDescription(QStringLiteral("G"))
                    + QStringLiteral(" FROM EVP_LOC G WHERE G.LOCNO = :L AND COALESCE(G.BUILDING, '') <> ''"),
                {{QStringLiteral("L"), locNo}})
        .toString();
}

} // namespace ek::inventory
