#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace ek::inventory {

class InventoryModule;

// A storage location as the scanning window shows it.
struct ScannedLocation
{
    qint64 locNo = 0;
    QString barcode; // as scanned, upper-cased
    QString building;
    QString room;
    QString subLoc1;
    QString subLoc2;
    QString subLoc3;
    QString description; // as messages name it: building/room/..., empty without a building
};

// A property item as the scanning window shows it.
struct ScannedItem
{
    QString barcode; // as scanned, upper-cased
    QString article;
    QString descript;
    QString serNo;
    QString oan;
    QString modelNo;
    QString brand;
};

// What one barcode did: the message for the user (red for an error, green otherwise), what the window
// shows of the location and the item, and whether the item may be moved to the scanned location.
struct ScanOutcome
{
    QString message;
    bool error = false;
    std::optional<ScannedLocation> location; // a location scan: the location, when it is known
    std::optional<ScannedItem> item;         // an item scan: the item, when it is known
    bool itemScan = false;
    bool recorded = false; // the item's row of the inventory was written
    bool canMove = false;
};

// One scanning session of an inventory: location barcodes ("LOCNO" and the number) make a location
// current, any other barcode is an item found there, recorded at once. Whose items the login may see
// is the main list's rule; another agency's item is refused.
class InventoryScanSession
{
public:
    InventoryScanSession(InventoryModule& module, QString inventoryKey, QString perNo, bool seesEveryAgency, QString agencyAbbrev);

    // Upper-cases and classifies the barcode and records an item scan. Raises Error "Inventory has
    // been deleted." when the inventory is gone, DbError when the database fails; a barcode that
    // names nothing known is an outcome, never a failure.
    ScanOutcome process(const QString& barcode, const QDateTime& now);
    // The last recorded item moved to the current location (the F5 command): only after an outcome
    // with canMove. Raises like process, and WdDbLockError when the item is edited elsewhere.
    ScanOutcome moveLastItem();

    bool hasLocation() const { return m_location.has_value(); }
    const QString& inventoryKey() const { return m_inventoryKey; }

private:
    // Raises Error "Inventory has been deleted." when it is.
    void requireInventory();
    ScanOutcome scanLocation(const QString& barcode);
    ScanOutcome scanItem(const QString& barcode, const QDateTime& now);

    InventoryModule& m_module;
    QString m_inventoryKey;
    QString m_perNo;
    bool m_everyAgency;
    QString m_agencyAbbrev;
    std::optional<ScannedLocation> m_location;
    QString m_lastItem;
    bool m_canMove = false;
};

} // namespace ek::inventory
