#include "inventory/InventoryScan.h"

#include "db/Error.h"
#include "db/RowReader.h"
#include "db/Schema.h"
#include "db/UniqueKey.h"
#include "db/WdSqlDatabase.h"
#include "inventory/InventoryModule.h"

#include <QSqlQuery>
#include <algorithm>

namespace ek::inventory {

namespace {

const QString locationPrefix = QStringLiteral("LOCNO");

// Scanners and keyboards send the letters in either case; barcodes are read in capitals.
QString upperAscii(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return out;
}

// No barcode holds control characters, and the server cannot hold a NUL in text: such a text is an
// unknown barcode without asking the database.
bool hasControlCharacters(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

ScanOutcome failed(const QString& message)
{
    ScanOutcome o;
    o.message = message;
    o.error = true;
    return o;
}

ScanOutcome succeeded(const QString& message)
{
    ScanOutcome o;
    o.message = message;
    return o;
}

// A location's description as the wrong-location message writes it, NULL for one without a building.
QString messageDescription(const QString& alias)
{
    return QStringLiteral(" CASE WHEN COALESCE(%1.BUILDING, '') <> '' THEN").arg(alias) + schema::locationDescription(alias)
           + QStringLiteral(" END");
}

} // namespace

InventoryScanSession::InventoryScanSession(InventoryModule& module, QString inventoryKey, QString perNo, bool seesEveryAgency,
                                           QString agencyAbbrev)
    : m_module(module), m_inventoryKey(std::move(inventoryKey)), m_perNo(std::move(perNo)), m_everyAgency(seesEveryAgency),
      m_agencyAbbrev(std::move(agencyAbbrev).trimmed().toUpper())
{
}

ScanOutcome InventoryScanSession::process(const QString& barcode, const QDateTime& now)
{
    m_canMove = false;
    const QString text = upperAscii(barcode.trimmed());
    return text.startsWith(locationPrefix) ? scanLocation(text) : scanItem(text, now);
}

void InventoryScanSession::requireInventory()
{
    if (m_module.dbEvidence().scalar(QStringLiteral("SELECT COUNT(*) FROM EvidenceInv WHERE UniqueKey = :K"), {{QStringLiteral("K"), m_inventoryKey}})
            .toInt()
        == 0)
        throw Error(QStringLiteral("Inventory has been deleted."));
}

ScanOutcome InventoryScanSession::scanLocation(const QString& barcode)
{
    requireInventory();
    WdSqlDatabase& db = m_module.dbEvidence();
    bool isNumber = false;
    const QString digits = barcode.mid(locationPrefix.size());
    const qint64 locNo = digits.toLongLong(&isNumber);
    QSqlQuery row;
    // A location barcode that is not one (a typing slip after the five letters) is an unknown
    // location: scanning goes on.
    if (isNumber && !digits.startsWith(u'+') && !digits.startsWith(u'-') && !hasControlCharacters(digits)) {
        row = db.exec(QStringLiteral("SELECT G.LOCNO, G.BUILDING, G.ROOM, G.SUBLOC1, G.SUBLOC2, G.SUBLOC3,") + messageDescription(QStringLiteral("G"))
                          + QStringLiteral(" FROM EVP_LOC G WHERE G.LOCNO = :L"),
                      {{QStringLiteral("L"), locNo}});
    }
    if (!row.isActive() || !row.next()) {
        m_location.reset();
        ScanOutcome o = failed(QStringLiteral("Unknown location!"));
        return o;
    }
    ScannedLocation location;
    location.locNo = locNo;
    location.barcode = barcode;
    location.building = row.value(1).toString().trimmed();
    location.room = row.value(2).toString().trimmed();
    location.subLoc1 = row.value(3).toString().trimmed();
    location.subLoc2 = row.value(4).toString().trimmed();
    location.subLoc3 = row.value(5).toString().trimmed();
    location.description = row.value(6).toString();
    m_location = location;

    const bool partial = db.scalar(QStringLiteral("SELECT IsPartial FROM EvidenceInv WHERE UniqueKey = :K"), {{QStringLiteral("K"), m_inventoryKey}})
                             .toInt()
                         != 0;
    const bool included = !partial
                          || db.scalar(QStringLiteral("SELECT COUNT(*) FROM EvidenceInvLocations WHERE EvidenceInvKey = :K AND Locno = :L"),
                                       {{QStringLiteral("K"), m_inventoryKey}, {QStringLiteral("L"), locNo}})
                                     .toInt()
                                 > 0;
    // Outside a partial inventory the location becomes current all the same: the user is warned.
    ScanOutcome o = included ? succeeded(QStringLiteral("Location found."))
                             : failed(QStringLiteral("The current inventory does not include this location!"));
    o.location = location;
    return o;
}

ScanOutcome InventoryScanSession::scanItem(const QString& barcode, const QDateTime& now)
{
    ScannedItem shown;
    shown.barcode = barcode;
    if (!m_location) {
        requireInventory();
        ScanOutcome o = failed(QStringLiteral("Location not scanned!"));
        o.itemScan = true;
        o.item = shown;
        return o;
    }
    WdSqlDatabase& db = m_module.dbEvidence();
    const QString itemColumns = QStringLiteral("F.UNIQUEKEY, T.Description AS Article, F.DESCRIPT, F.SERNO, F.OAN, F.CUSTODY, F.MODELNO, "
                                               "F.BRAND, F.LOCNO, F.ARCHIVE,");
    QString items = QStringLiteral(" AS ExpectedDescription FROM EVP_PRP F LEFT JOIN Cfg..CfgPropertyType T (READUNCOMMITTED) "
                                   "ON T.UniqueKey = F.FK_PropertyType LEFT JOIN EVP_LOC G (READUNCOMMITTED) ON ")
                    + schema::locationNumberAsText(db.dialect(), QStringLiteral("G")) + QStringLiteral(" = F.LOCNO WHERE F.EVPNO = ?");
    QVariantList itemValues{barcode};
    if (!m_everyAgency) {
        items += QStringLiteral(" AND ") + schema::itemAgencyCondition().replace(QStringLiteral(":Agency"), QStringLiteral("?"));
        itemValues << m_agencyAbbrev;
    }
    const qint64 found = m_location->locNo;
    // Where a statement is a round trip, the item is read and its row written by one statement
    // whose "InventoryThere" says whether the row was written: a scan costs one round trip.
    // Elsewhere the inventory and the item's own location are read with the item, and the row is
    // written after.
    const bool readAndWrite = db.dialect().statementsAreRoundTrips();
    QString sql;
    QVariantList values;
    if (readAndWrite) {
        // The row's number is the item's own, which the barcode equals: a value typed by the
        // inserted column would be refused for its length before any row is looked at.
        sql = QStringLiteral("WITH I AS (SELECT ") + itemColumns
              + QStringLiteral(" F.EVPNO AS ItemNumber, CASE WHEN TRIM(F.LOCNO) ~ '^[+]{0,1}[0-9]{1,18}$' THEN CAST(TRIM(F.LOCNO) AS BIGINT) END AS ExpectedLocno,")
              + messageDescription(QStringLiteral("G")) + items + QStringLiteral("), W AS (") + InventoryModule::scanInsert()
              + QStringLiteral("SELECT ?, V.UniqueKey, I.ItemNumber, CAST(? AS TIMESTAMP), I.ExpectedLocno, CAST(? AS BIGINT), COALESCE(I.ARCHIVE, 0), "
                               "COALESCE(I.CUSTODY, 0), ? "
                               "FROM I JOIN EvidenceInv V ON V.UniqueKey = ?")
              + InventoryModule::scanConflict(db.engine())
              + QStringLiteral(" RETURNING 1) SELECT I.UNIQUEKEY, I.Article, I.DESCRIPT, I.SERNO, I.OAN, I.CUSTODY, I.MODELNO, I.BRAND, "
                               "I.LOCNO, I.ARCHIVE, (SELECT COUNT(*) FROM W) AS InventoryThere, I.ExpectedDescription FROM I");
        values = itemValues;
        values << newUniqueKey() << now << found << m_perNo << m_inventoryKey;
    } else {
        sql = QStringLiteral("SELECT ") + itemColumns
              + QStringLiteral(" (SELECT COUNT(*) FROM EvidenceInv V WHERE V.UniqueKey = ?) AS InventoryThere,") + messageDescription(QStringLiteral("G"))
              + items;
        values = QVariantList{m_inventoryKey} + itemValues;
    }
    QList<QVariant> row;
    const bool known = !hasControlCharacters(barcode) && db.openPreparedRows(sql, values)->appendRow(row);
    if (!known) {
        requireInventory();
        const bool elsewhere = !m_everyAgency && !hasControlCharacters(barcode)
                               && db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_PRP WHERE EVPNO = :E"), {{QStringLiteral("E"), barcode}})
                                          .toInt()
                                      > 0;
        ScanOutcome o = failed(elsewhere ? QStringLiteral("Item belongs to another agency!") : QStringLiteral("Unknown item!"));
        o.itemScan = true;
        o.item = shown;
        return o;
    }
    shown.article = row[1].toString().trimmed();
    shown.descript = row[2].toString().trimmed();
    shown.serNo = row[3].toString().trimmed();
    shown.oan = row[4].toString().trimmed();
    const bool custody = row[5].toInt() != 0;
    shown.modelNo = row[6].toString().trimmed();
    shown.brand = row[7].toString().trimmed();
    bool isNumber = false;
    const qint64 expected = row[8].toString().trimmed().toLongLong(&isNumber);
    const bool hasExpected = isNumber && expected >= 0;
    const bool archive = row[9].toInt() != 0;
    const bool inventoryThere = row[10].toInt() != 0;
    if (!inventoryThere)
        throw Error(QStringLiteral("Inventory has been deleted."));

    ScanOutcome o;
    if (archive) {
        o = failed(QStringLiteral("Item is archived!"));
    } else if (!custody) {
        o = failed(QStringLiteral("Item is not in custody!"));
    } else if (hasExpected && expected == found) {
        o = succeeded(QStringLiteral("Item found at expected location."));
    } else if (!hasExpected) {
        o = failed(QStringLiteral("Item has no assigned location!"));
        o.canMove = true;
    } else {
        // A number written other than the way locations are numbered (blanks, leading zeros) misses
        // the join: its description is asked for on its own, as is one without a building.
        const QString expectedDescription = row[11].isNull() ? m_module.locationDescription(expected) : row[11].toString();
        o = failed(QStringLiteral("Item found at wrong location!%1Expected: %2%1Found: %3")
                       .arg(QStringLiteral("\n"), expectedDescription, m_location->description));
        o.canMove = true;
    }
    o.itemScan = true;
    o.item = shown;

    if (!readAndWrite) {
        ScanRecord record;
        record.inventoryKey = m_inventoryKey;
        record.evpNo = barcode;
        record.foundLocNo = found;
        if (hasExpected)
            record.expectedLocNo = expected;
        record.archive = archive;
        record.custody = custody;
        record.perNo = m_perNo;
        record.scanned = now;
        m_module.recordScan(record);
    }
    o.recorded = true;
    m_lastItem = barcode;
    m_canMove = o.canMove;
    return o;
}

ScanOutcome InventoryScanSession::moveLastItem()
{
    if (!m_canMove || m_lastItem.isEmpty())
        return {};
    m_module.updateLocationFromScan(m_inventoryKey, m_lastItem);
    m_canMove = false;
    return succeeded(QStringLiteral("Location updated for current item."));
}

} // namespace ek::inventory
