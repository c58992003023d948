#pragma once

#include "db/SqlDialect.h"
#include "inventory/ItemStatus.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace ek {

class WdMSQuery;
class WdSqlDatabase;

namespace inventory {

// What a finished inventory found, in the order the totals are shown.
struct TotalResults
{
    int totalItems = 0;
    int scannedItems = 0;
    int matchingItems = 0;
    int wrongLocationItems = 0;
    int archivedItems = 0;
    int notInCustodyItems = 0;
    int missingItems = 0;

    bool operator==(const TotalResults&) const = default;
};

enum class YesNoAll { Yes, No, All };

// Which inventories the list shows. The To day counts whole.
struct InventorySearch
{
    QDate startedFrom;
    QDate startedTo;
    YesNoAll finished = YesNoAll::All;
    YesNoAll approved = YesNoAll::All;
    QString approvedBy; // a personnel number; counts only with approved Yes
    int maxRecords = 100;
};

// One item scan as it is recorded: the item's location in its record (none: keep the row's), where it
// was found, its flags at the time.
struct ScanRecord
{
    QString inventoryKey;
    QString evpNo;
    qint64 foundLocNo = 0;
    std::optional<qint64> expectedLocNo;
    bool archive = false;
    bool custody = false;
    QString perNo;
    QDateTime scanned;
};

// The inventory data module (dtmInventory): the inventories, their locations and item rows, the
// status and totals of what an inventory found, and the changes of an inventory's state. Every
// change of state is one transaction under the inventory's record lock, and is refused with the
// reason when the inventory is no longer in the state it needs (another workstation changed it).
class InventoryModule : public QObject
{
    Q_OBJECT
public:
    // `evidence` is the evidence data module's connection; employee names come from the EmpMast
    // database attached to it.
    explicit InventoryModule(WdSqlDatabase& evidence, QObject* parent = nullptr);

    WdSqlDatabase& dbEvidence() const { return m_evidence; }

    // --- statements the windows show
    // The inventory list; its current row is the selected inventory.
    WdMSQuery& qryEvidenceInv() const { return *m_list; }
    // The selected inventory's own row, which edits go through.
    WdMSQuery& qryEvidenceInvDetail() const { return *m_detail; }
    WdMSQuery& qryEvidenceInvLocations() const { return *m_locations; }
    WdMSQuery& qryEvidenceInvItems() const { return *m_items; }
    WdMSQuery& qryEvidenceInvExceptions() const { return *m_exceptions; }
    // The employees who approved any inventory, by name (PerNo, Name).
    WdMSQuery& qryApprovedByLookup() const { return *m_approvers; }

    // Runs the list's search; every value is bound.
    void search(const InventorySearch& search);
    // The selected inventory's key; empty when the list has no current row.
    QString selectedKey() const;

    // Reads the selected inventory's row, locations, items and exceptions again, keeping each
    // statement on its row.
    void refreshInventory();
    // Reads the selected inventory's row again; false when it no longer exists.
    bool refreshInventoryDetail();
    bool isFinished() const;
    bool isApproved() const;

    // A finished inventory's totals as they were when it was finished; zeros while it is not finished.
    TotalResults totalResults(const QString& inventoryKey);
    // The totals as the rows say now.
    TotalResults countTotals(const QString& inventoryKey);
    // The statement countTotals runs (three times the inventory's key as its values).
    static QString totalsStatement(Engine engine);
    // Keeps the totals as the rows say now with the inventory: what finishing does.
    void keepTotals(const QString& inventoryKey);

    // --- changes of an inventory (each one transaction)
    // A new inventory started now, selected in the list; its key.
    QString createInventory(const QDateTime& started);
    // Refused with "Inventory scanning in progress." while any workstation scans it.
    void deleteInventory(const QString& inventoryKey);
    // The items never scanned (the "missing" rows of an earlier finish).
    int unscannedCount(const QString& inventoryKey);
    void clearUnscanned(const QString& inventoryKey);
    // The items that finishing would add as missing: in custody, not archived, not yet in the
    // inventory, in its locations when it is partial.
    int missingCandidateCount(const QString& inventoryKey);
    void finish(const QString& inventoryKey, const QDateTime& finished);
    void unfinish(const QString& inventoryKey);
    void approve(const QString& inventoryKey, const QString& perNo, const QDateTime& approved);
    void unapprove(const QString& inventoryKey);
    // Replaces the locations of a partial inventory.
    void setLocations(const QString& inventoryKey, QList<qint64> locNos);

    // Deletes a scanned row of an inventory's items under its record lock; a row never scanned (a
    // missing one) stays. False when there was no such scanned row.
    bool deleteScannedItem(const QString& rowKey);

    // --- scanning
    // Writes the scan: the item's row of the inventory is created or, when another scan (on any
    // workstation) made it already, overwritten; the newest scan wins and the item is counted once.
    void recordScan(const ScanRecord& scan);
    // The scan's write in two halves, for statements that make the values themselves: the insert's
    // head with its column list (UniqueKey, EvidenceInvKey, Evpno, ScanDate, ExpectedLocno,
    // FoundLocno, Archive, Custody, UserID), and what a second scan of the item overwrites.
    static QString scanInsert();
    static QString scanConflict(Engine engine);
    // Moves the item to where the inventory found it, under the item's record lock, and makes that
    // its expected location in the inventory: both in one transaction.
    void updateLocationFromScan(const QString& inventoryKey, const QString& evpNo);
    // The location's description, empty for an unknown location or one without a building.
    QString locationDescription(qint64 locNo);

private:
    void setTotals(const QString& inventoryKey, const std::optional<TotalResults>& totals);
    // The items in custody, not archived, not yet in the inventory, in its locations when it is
    // partial: what a finish adds as missing. Selects `columns` of them (F: the item table).
    QString missingCandidates(const QString& columns) const;

    WdSqlDatabase& m_evidence;
    WdMSQuery* m_list;
    WdMSQuery* m_detail;
    WdMSQuery* m_locations;
    WdMSQuery* m_items;
    WdMSQuery* m_exceptions;
    WdMSQuery* m_approvers;
    bool m_refreshing = false;
};

} // namespace inventory
} // namespace ek
