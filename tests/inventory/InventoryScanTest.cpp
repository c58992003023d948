// One scanning session on both engines: each barcode classified as the user is told, item scans
// recorded at once, hostile text taken as an unknown barcode.
#include "db/Error.h"
#include "db/UniqueKey.h"
#include "inventory/InventoryModule.h"
#include "inventory/InventoryScan.h"
#include "tests/evidence/EvidenceFixture.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace ek;
using namespace ek::inventory;
using namespace ek::test;

namespace {

const QDateTime now(QDate(2026, 5, 4), QTime(10, 0));

class InventoryScanTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        data = std::make_unique<EvidenceDatabases>(GetParam());
        WdSqlDatabase& db = data->evidence();
        // Only the shelf location has SUBLOC1, which becomes the third part of the found location
        // text, MAIN/A1/SHELF 2.
        db.exec("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM, SUBLOC1) VALUES ('L1', 'MAIN', 'A1', 'SHELF 2')");
        db.exec("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM) VALUES ('L2', 'ANNEX', 'B2')");
        shelf = db.scalar("SELECT LOCNO FROM EVP_LOC WHERE UNIQUEKEY = 'L1'").toLongLong();
        annex = db.scalar("SELECT LOCNO FROM EVP_LOC WHERE UNIQUEKEY = 'L2'").toLongLong();
        db.exec("INSERT INTO Cfg..CfgPropertyType (UniqueKey, Description) VALUES ('PT1', 'Bicycle')");
        addItem("SO26EVP000001", true, false, QString::number(shelf));
        addItem("SO26EVP000002", true, false, QString::number(annex));
        addItem("SO26EVP000003", true, true, QString::number(shelf));
        addItem("SO26EVP000004", false, false, QString::number(shelf));
        addItem("SO26EVP000005", true, false, {});
        addItem("PD26EVP000001", true, false, QString::number(shelf));
        module = std::make_unique<InventoryModule>(db);
        key = module->createInventory(now);
        // The session scans as user 1001 with the prefix "so". PD26EVP000001 is in custody at the
        // shelf like item 1, yet it is told it belongs to another agency.
        session = std::make_unique<InventoryScanSession>(*module, key, QStringLiteral("1001"), false, QStringLiteral("so"));
    }
    void TearDown() override
    {
        session.reset();
        module.reset();
        data.reset();
    }

    void addItem(const char* evpNo, bool custody, bool archive, const QString& locNo)
    {
        // An empty locNo is stored as a typed null string, which gives item 5 a NULL LOCNO.
        data->evidence().exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive, LOCNO, FK_PropertyType, "
                              "DESCRIPT) VALUES (:K, :N, 1, :C, :A, 0, :L, 'PT1', 'RED BIKE')",
                              {{"K", newUniqueKey()},
                               {"N", QLatin1String(evpNo)},
                               {"C", custody ? 1 : 0},
                               {"A", archive ? 1 : 0},
                               {"L", locNo.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(locNo)}});
    }

    // The location number is padded to ten digits, so LOCNO 7 becomes LOCNO0000000007.
    QString locationBarcode(qint64 locNo) const { return QStringLiteral("LOCNO%1").arg(locNo, 10, 10, QLatin1Char('0')); }

    // Counts only the scan rows of this test's inventory.
    int rows() { return data->evidence().scalar("SELECT COUNT(*) FROM EvidenceInvItems WHERE EvidenceInvKey = :K", {{"K", key}}).toInt(); }

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<InventoryModule> module;
    std::unique_ptr<InventoryScanSession> session;
    QString key;
    qint64 shelf = 0;
    qint64 annex = 0;
};

TEST_P(InventoryScanTest, AnItemBeforeAnyLocationIsNotRecorded)
{
    const ScanOutcome o = session->process(QStringLiteral("SO26EVP000001"), now);
    EXPECT_EQ(o.message, QStringLiteral("Location not scanned!"));
    EXPECT_TRUE(o.error);
    EXPECT_FALSE(o.recorded);
    EXPECT_EQ(rows(), 0);
}

TEST_P(InventoryScanTest, EachItemIsToldAsTheRoomHasItAndRecorded)
{
    // The barcode is sent in lower case and is still taken as the shelf location.
    const ScanOutcome location = session->process(locationBarcode(shelf).toLower(), now);
    EXPECT_EQ(location.message, QStringLiteral("Location found."));
    ASSERT_TRUE(location.location);
    EXPECT_EQ(location.location->subLoc1, QStringLiteral("SHELF 2"));

    struct Case
    {
        const char* barcode;
        QString message;
        bool error;
        bool recorded;
        bool canMove;
    };
    // Only the five SO26 items of the room are recorded. The other-agency and unknown barcodes get
    // no row, which gives the count of 5 below. A move is offered only for the wrong-location item
    // and the item without a location.
    const Case cases[] = {
        {"SO26EVP000001", QStringLiteral("Item found at expected location."), false, true, false},
        {"so26evp000002", QStringLiteral("Item found at wrong location!\nExpected: ANNEX/B2\nFound: MAIN/A1/SHELF 2"), true, true, true},
        {"SO26EVP000003", QStringLiteral("Item is archived!"), true, true, false},
        {"SO26EVP000004", QStringLiteral("Item is not in custody!"), true, true, false},
        {"SO26EVP000005", QStringLiteral("Item has no assigned location!"), true, true, true},
        {"PD26EVP000001", QStringLiteral("Item belongs to another agency!"), true, false, false},
        {"SO26EVP999999", QStringLiteral("Unknown item!"), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.barcode);
        const ScanOutcome o = session->process(QLatin1String(c.barcode), now);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(o.recorded, c.recorded);
        EXPECT_EQ(o.canMove, c.canMove);
        ASSERT_TRUE(o.item);
        // Even unrecorded scans return an item, whose barcode is the upper-cased input.
        EXPECT_EQ(o.item->barcode, QString::fromLatin1(c.barcode).toUpper());
    }
    EXPECT_EQ(rows(), 5);
    // The items query is refreshed after the scans before it is read. The statuses are then sorted
    // because the test does not fix the query's row order.
    module->refreshInventory();
    QStringList statuses;
    WdMSQuery& items = module->qryEvidenceInvItems();
    for (items.first(); !items.eof(); items.next())
        statuses << items.text(QStringLiteral("Evpno")) + QLatin1Char('=') + items.text(QStringLiteral("Status"));
    statuses.sort();
    EXPECT_EQ(statuses, (QStringList{"SO26EVP000001=Match", "SO26EVP000002=Wrong Location", "SO26EVP000003=Archived",
                                     "SO26EVP000004=Not In Custody", "SO26EVP000005=Wrong Location"}));
}

TEST_P(InventoryScanTest, AnExpectedLocationNumberWrittenWithALeadingZeroIsStillNamed)
{
    // LOCNO is stored as text, here "0" followed by the annex number; the expected location must
    // still resolve to ANNEX/B2.
    data->evidence().exec("UPDATE EVP_PRP SET LOCNO = :L WHERE EVPNO = 'SO26EVP000002'", {{"L", QStringLiteral("0%1").arg(annex)}});
    session->process(locationBarcode(shelf), now);
    EXPECT_EQ(session->process(QStringLiteral("SO26EVP000002"), now).message,
              QStringLiteral("Item found at wrong location!\nExpected: ANNEX/B2\nFound: MAIN/A1/SHELF 2"));
}

TEST_P(InventoryScanTest, MovingTheLastItemMakesItsRecordAndRowAgree)
{
    session->process(locationBarcode(shelf), now);
    ASSERT_TRUE(session->process(QStringLiteral("SO26EVP000002"), now).canMove);
    const ScanOutcome moved = session->moveLastItem();
    EXPECT_EQ(moved.message, QStringLiteral("Location updated for current item."));
    // LOCNO is read back as text and trimmed before it is compared with the shelf number.
    EXPECT_EQ(data->evidence().scalar("SELECT LOCNO FROM EVP_PRP WHERE EVPNO = 'SO26EVP000002'").toString().trimmed(), QString::number(shelf));
    // Nothing more to move until another item asks for it.
    EXPECT_TRUE(session->moveLastItem().message.isEmpty());
    // After the move, the item's record says shelf, so a second scan there is a match.
    EXPECT_EQ(session->process(QStringLiteral("SO26EVP000002"), now).message, QStringLiteral("Item found at expected location."));
}

TEST_P(InventoryScanTest, LocationsUnknownOrOutsideAPartialInventory)
{
    // Makes the inventory partial and limits it to the annex, so that the shelf falls outside it.
    data->evidence().exec("UPDATE EvidenceInv SET IsPartial = 1 WHERE UniqueKey = :K", {{"K", key}});
    module->setLocations(key, {annex});
    // These are a number with no location, no number at all, a non-digit and a negative value.
    // None of them leaves a current location.
    for (const QString& unknown : {QStringLiteral("LOCNO9999999"), QStringLiteral("LOCNO"), QStringLiteral("LOCNOX1"), QStringLiteral("LOCNO-1")}) {
        const ScanOutcome o = session->process(unknown, now);
        EXPECT_EQ(o.message, QStringLiteral("Unknown location!")) << unknown.toStdString();
        EXPECT_FALSE(session->hasLocation());
    }
    const ScanOutcome outside = session->process(locationBarcode(shelf), now);
    EXPECT_EQ(outside.message, QStringLiteral("The current inventory does not include this location!"));
    EXPECT_TRUE(outside.error);
    EXPECT_TRUE(session->hasLocation()) << "it stays current all the same";
    EXPECT_EQ(session->process(locationBarcode(annex), now).message, QStringLiteral("Location found."));
}

TEST_P(InventoryScanTest, HostileTextIsAnUnknownBarcode)
{
    session->process(locationBarcode(shelf), now);
    // Quotes, LIKE wildcards, an SQL statement, a backslash, a NUL, bidi and emoji characters,
    // Cyrillic and a 5000-character string are each matched as plain text and come back as an
    // unknown item.
    const QString hostile[] = {QStringLiteral("' OR '1'='1"),
                               QStringLiteral("SO26EVP%"),
                               QStringLiteral("SO26EVP_00001"),
                               QStringLiteral("x'); DELETE FROM EvidenceInvItems; --"),
                               QStringLiteral("back\\slash"),
                               QString(QChar(0)) + QStringLiteral("NUL"),
                               QStringLiteral("\u202Eright to left"),
                               QStringLiteral("\U0001F600 emoji"),
                               QStringLiteral("ПРЕДМЕТ"),
                               QString(5000, QLatin1Char('A'))};
    for (const QString& text : hostile) {
        const ScanOutcome o = session->process(text, now);
        EXPECT_EQ(o.message, QStringLiteral("Unknown item!")) << text.left(40).toStdString();
    }
    // No row was written for any of the hostile inputs.
    EXPECT_EQ(rows(), 0);
}

TEST_P(InventoryScanTest, AnInventoryDeletedElsewhereEndsTheSession)
{
    session->process(locationBarcode(shelf), now);
    // The inventory is deleted through the module while the session still holds its key; the next
    // item scan must throw.
    module->deleteInventory(key);
    try {
        session->process(QStringLiteral("SO26EVP000001"), now);
        // Reached only if process returned without throwing.
        ADD_FAILURE() << "scanned into a deleted inventory";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Inventory has been deleted."));
    }
    EXPECT_EQ(rows(), 0);
}

// Two workstations scanning the same 500 items at the same moment count each item once.
TEST_P(InventoryScanTest, TwoWorkstationsScanningTheSameItemsWriteOneRowEach)
{
    constexpr int count = 500;
    QStringList items;
    for (int i = 1; i <= count; ++i)
        items << QStringLiteral("SO27EVP%1").arg(i, 6, 10, QLatin1Char('0'));
    {
        // All 500 items are inserted in one transaction.
        Transaction transaction(data->evidence());
        for (const QString& evpNo : items)
            addItem(evpNo.toLatin1().constData(), true, false, QString::number(shelf));
        transaction.commit();
    }
    std::vector<std::unique_ptr<QProcess>> workers;
    for (const char* perNo : {"1001", "1002"}) {
        auto worker = std::make_unique<QProcess>();
        worker->start(QStringLiteral(EK_SCAN_ITEMS_WORKER),
                      QStringList{data->dbs.connectionString(QStringLiteral("Evidence")), key, QLatin1String(perNo), locationBarcode(shelf)} + items);
        ASSERT_TRUE(worker->waitForStarted());
        workers.push_back(std::move(worker));
    }
    // Both workers are started first and only then told to go, so their scans of the same items
    // overlap.
    for (auto& worker : workers)
        worker->write("go\n");
    for (auto& worker : workers) {
        // Each worker has two minutes to finish and must report DONE 500 on standard output.
        // Standard error is printed when it does not.
        ASSERT_TRUE(worker->waitForFinished(120000));
        EXPECT_EQ(QString::fromLocal8Bit(worker->readAllStandardOutput()).trimmed(), QStringLiteral("DONE %1").arg(count))
            << worker->readAllStandardError().toStdString();
    }
    // Despite two scans of each item, exactly one row per item exists.
    EXPECT_EQ(rows(), count);
    // Every row carries a scan date, the shelf as the found location, and one of the two users.
    EXPECT_EQ(data->evidence()
                  .scalar("SELECT COUNT(*) FROM EvidenceInvItems WHERE EvidenceInvKey = :K AND ScanDate IS NOT NULL AND FoundLocno = :L "
                          "AND UserID IN ('1001', '1002')",
                          {{"K", key}, {"L", shelf}})
                  .toInt(),
              count);
}

INSTANTIATE_TEST_SUITE_P(Engines, InventoryScanTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
