// The inventory data module on both engines: the list's search, the item rows and exceptions with
// their status, the totals kept when an inventory is finished, and the changes of state, each whole
// or not at all.
#include "db/Error.h"
#include "db/RecordLocks.h"
#include "db/WdMSQuery.h"
#include "inventory/InventoryModule.h"
#include "inventory/ItemStatus.h"
#include "inventory/ScanningLocks.h"
#include "tests/inventory/InventoryRoomFixture.h"

#include <gtest/gtest.h>

using namespace ek;
using namespace ek::inventory;
using namespace ek::test;

namespace ek::inventory {
// Declared in ek::inventory so googletest finds it through argument-dependent lookup. Failed
// EXPECT_EQ on TotalResults then print the named counts instead of raw bytes.
void PrintTo(const TotalResults& t, std::ostream* os)
{
    *os << "{total " << t.totalItems << ", scanned " << t.scannedItems << ", matching " << t.matchingItems << ", wrong "
        << t.wrongLocationItems << ", archived " << t.archivedItems << ", not in custody " << t.notInCustodyItems << ", missing "
        << t.missingItems << "}";
}
} // namespace ek::inventory

namespace {

// The single start time shared by most inventories here. Other times are derived from it with
// addSecs and addDays.
const QDateTime started(QDate(2026, 5, 4), QTime(9, 30));

class InventoryModuleTest : public InventoryRoomTest
{
protected:
    // Every scan of the fixture: one at its place, one elsewhere, the archived and the out-of-custody
    // item at the shelf, the item without a location at the shelf.
    QString scannedInventory()
    {
        // Item 002 belongs in the annex and 005 has no location. Scanning all five at the shelf
        // therefore gives one match, two wrong locations, one archived and one out of custody.
        const QString key = module->createInventory(started);
        scan(key, "SO26EVP000001", shelf);
        scan(key, "SO26EVP000002", shelf);
        scan(key, "SO26EVP000003", shelf);
        scan(key, "SO26EVP000004", shelf);
        scan(key, "SO26EVP000005", shelf);
        return key;
    }

    // Sorted, so the comparison does not depend on the order the query returns rows in.
    QStringList statuses(WdMSQuery& rows)
    {
        QStringList out;
        for (rows.first(); !rows.eof(); rows.next())
            out << rows.text(QStringLiteral("Evpno")) + QLatin1Char('=') + rows.text(QStringLiteral("Status"));
        out.sort();
        return out;
    }

    // Counts the stored item rows, scanned or added as missing, for one inventory.
    int itemRows(const QString& key)
    {
        return data->evidence().scalar("SELECT COUNT(*) FROM EvidenceInvItems WHERE EvidenceInvKey = :K", {{"K", key}}).toInt();
    }

};

TEST_P(InventoryModuleTest, ScannedItemsAndExceptionsCarryTheirStatus)
{
    const QString key = scannedInventory();
    // createInventory leaves the new inventory selected. The refresh reloads its item and
    // exception queries.
    module->refreshInventory();
    EXPECT_EQ(module->selectedKey(), key);
    EXPECT_EQ(statuses(module->qryEvidenceInvItems()),
              (QStringList{"SO26EVP000001=Match", "SO26EVP000002=Wrong Location", "SO26EVP000003=Archived",
                           "SO26EVP000004=Not In Custody", "SO26EVP000005=Wrong Location"}));
    // The exceptions are the item rows minus the Match row.
    EXPECT_EQ(statuses(module->qryEvidenceInvExceptions()),
              (QStringList{"SO26EVP000002=Wrong Location", "SO26EVP000003=Archived", "SO26EVP000004=Not In Custody",
                           "SO26EVP000005=Wrong Location"}));
    WdMSQuery& items = module->qryEvidenceInvItems();
    ASSERT_TRUE(items.locate(QStringLiteral("Evpno"), QStringLiteral("SO26EVP000002")));
    // Expected is where the item's record places it and Found is where it was scanned. Both appear
    // as "BUILDING/ROOM".
    EXPECT_EQ(items.text(QStringLiteral("Expected")), QStringLiteral("ANNEX/B2"));
    EXPECT_EQ(items.text(QStringLiteral("Found")), QStringLiteral("MAIN/A1"));
    EXPECT_EQ(items.text(QStringLiteral("ScannedBy")), QStringLiteral("DOE, JANE"));
}

// The server's classification of a whole inventory and the program's of one row are one rule.
TEST_P(InventoryModuleTest, TheServerClassifiesRowsAsTheProgramDoes)
{
    const QString key = module->createInventory(started);
    // Null values typed as LongLong and Int, so the null locations and flags are bound like their
    // non-null counterparts.
    const QVariant nullNumber(QMetaType(QMetaType::LongLong));
    const QVariant nullFlag(QMetaType(QMetaType::Int));
    int n = 0;
    // Gives 2 scan states × 3 archive values × 3 custody values × 4 location pairs = 72 rows, each
    // with its own Evpno X1..X72.
    for (const QVariant& scanned : {QVariant(started), QVariant(QMetaType(QMetaType::QDateTime))})
        for (const QVariant& archive : {QVariant(0), QVariant(1), nullFlag})
            for (const QVariant& custody : {QVariant(0), QVariant(1), nullFlag})
                for (const auto& [expected, found] : {std::pair{QVariant(shelf), QVariant(shelf)}, std::pair{QVariant(shelf), QVariant(annex)},
                                                     std::pair{nullNumber, QVariant(shelf)}, std::pair{nullNumber, nullNumber}})
                    data->evidence().exec("INSERT INTO EvidenceInvItems (UniqueKey, EvidenceInvKey, Evpno, ScanDate, ExpectedLocno, "
                                          "FoundLocno, Archive, Custody) VALUES (:U, :K, :E, :D, :X, :F, :A, :C)",
                                          {{"U", newUniqueKey()}, {"K", key}, {"E", QStringLiteral("X%1").arg(++n)}, {"D", scanned},
                                           {"X", expected}, {"F", found}, {"A", archive}, {"C", custody}});
    // itemStatusSql("I") yields a SQL expression over the alias I. Each row's server result is
    // compared with itemStatus() computed in the program on the same row.
    WdMSQuery rows(&data->evidence(), {QStringLiteral("SELECT I.*, ") + itemStatusSql(QStringLiteral("I")) + QStringLiteral(" AS ServerStatus"),
                                       QStringLiteral("FROM EvidenceInvItems I WHERE I.EvidenceInvKey = :K")});
    rows.paramByName(QStringLiteral("K")).value = key;
    rows.open();
    ASSERT_EQ(rows.recordCount(), n);
    for (rows.first(); !rows.eof(); rows.next())
        EXPECT_EQ(rows.text(QStringLiteral("ServerStatus")), itemStatusText(itemStatus(rows))) << rows.text(QStringLiteral("Evpno")).toStdString();
}

TEST_P(InventoryModuleTest, AnItemScannedTwiceOrInAnotherLetterCaseHasOneRowWithTheLatestScan)
{
    const QString key = module->createInventory(started);
    scan(key, "SO26EVP000002", shelf);
    // Scanning the same item again must update its one row, not add a second. The later annex scan
    // replaces the shelf scan.
    scan(key, "SO26EVP000002", annex);
    ScanRecord lower;
    lower.inventoryKey = key;
    lower.evpNo = QStringLiteral("so26evp000002");
    lower.foundLocNo = annex;
    lower.custody = true;
    lower.scanned = started.addSecs(3600);
    module->recordScan(lower); // no location in the record: the row keeps the one it expected
    EXPECT_EQ(itemRows(key), 1);
    // Found is the latest scan's annex. Expected is the annex too, which is where item 002
    // belongs.
    QSqlQuery row = data->evidence().exec("SELECT FoundLocno, ExpectedLocno FROM EvidenceInvItems WHERE EvidenceInvKey = :K", {{"K", key}});
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toLongLong(), annex);
    EXPECT_EQ(row.value(1).toLongLong(), annex);
}

TEST_P(InventoryModuleTest, UnfinishedInventoriesHaveNoTotals)
{
    const QString key = scannedInventory();
    // totalResults reads the totals stored at finish, so an unfinished inventory gives an empty
    // TotalResults. countTotals computes them live from the room.
    EXPECT_EQ(module->totalResults(key), TotalResults{});
    // An inventory without rows counts nothing as missing; its room has four items not archived.
    const QString empty = module->createInventory(started);
    // The room has five items, one archived, so four are counted. An unknown key counts nothing at
    // all.
    EXPECT_EQ(module->countTotals(empty), (TotalResults{4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(module->countTotals(QStringLiteral("NO SUCH INVENTORY")), TotalResults{});
}

TEST_P(InventoryModuleTest, FinishAddsTheMissingItemsAndKeepsTheTotalsAsTheyWere)
{
    const QString key = module->createInventory(started);
    scan(key, "SO26EVP000001", shelf);
    scan(key, "SO26EVP000002", shelf);
    scan(key, "SO26EVP000005", shelf);
    // Missing: in custody, not archived, not scanned — the item without a location too.
    addItem("SO26EVP000006", true, false, annex);
    // Of the room's items, only 006 qualifies as missing. 001, 002 and 005 were scanned, 003 is
    // archived and 004 is out of custody.
    EXPECT_EQ(module->missingCandidateCount(key), 1);
    module->finish(key, started.addDays(1));
    // Finishing adds one unscanned row, the missing item 006.
    EXPECT_EQ(module->unscannedCount(key), 1);
    // Five items not archived in the room (the one out of custody counts); an item without an
    // expected location is neither matching nor in the wrong location.
    const TotalResults expected{5, 3, 1, 1, 0, 0, 1};
    EXPECT_EQ(module->totalResults(key), expected);

    // What happens in the room later changes nothing of the finished audit.
    addItem("SO26EVP000007", true, false, shelf);
    data->evidence().exec("UPDATE EVP_PRP SET ARCHIVE = 0 WHERE EVPNO = 'SO26EVP000003'");
    // After a new item and an un-archived 003, the stored totals stay put while a live count now
    // differs. That shows finish froze them.
    EXPECT_EQ(module->totalResults(key), expected);
    EXPECT_NE(module->countTotals(key), expected);

    module->refreshInventory();
    EXPECT_TRUE(module->isFinished());
    EXPECT_FALSE(module->isApproved());
    // An inventory that is already finished cannot be finished again.
    EXPECT_THROW(module->finish(key, started.addDays(2)), Error);
}

TEST_P(InventoryModuleTest, APartialInventoryCountsAndMissesOnlyItemsInCustodyInItsLocations)
{
    const QString key = module->createInventory(started);
    // Made partial directly in the table. The test then checks that only the annex location limits
    // the totals and missing items.
    data->evidence().exec("UPDATE EvidenceInv SET IsPartial = 1 WHERE UniqueKey = :K", {{"K", key}});
    module->setLocations(key, {annex});
    EXPECT_EQ(module->missingCandidateCount(key), 1); // only the annex item
    module->finish(key, started.addDays(1));
    const TotalResults t = module->totalResults(key);
    EXPECT_EQ(t.totalItems, 1);
    EXPECT_EQ(t.missingItems, 1);
}

TEST_P(InventoryModuleTest, UnfinishClearsTheMissingRowsAndTheTotalsApprovalGoesBothWays)
{
    const QString key = scannedInventory();
    module->finish(key, started.addDays(1));
    // Only an approved inventory can be unapproved.
    EXPECT_THROW(module->unapprove(key), Error);
    module->approve(key, QStringLiteral("1001"), started.addDays(2));
    try {
        module->unfinish(key);
        ADD_FAILURE() << "an approved inventory was unfinished";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Inventory is Approved."));
    }
    // Searches by approver. The result must carry the approver's name through ApprovedByName.
    module->search({.approved = YesNoAll::Yes, .approvedBy = QStringLiteral("1001")});
    module->qryEvidenceInv().open();
    ASSERT_EQ(module->qryEvidenceInv().recordCount(), 1);
    EXPECT_EQ(module->qryEvidenceInv().text(QStringLiteral("ApprovedByName")), QStringLiteral("DOE, JANE"));

    module->unapprove(key);
    // Unfinishing after unapproval removes the missing rows added by finish and keeps the five
    // scanned rows. The stored totals are cleared back to null.
    module->unfinish(key);
    EXPECT_EQ(module->unscannedCount(key), 0);
    EXPECT_EQ(itemRows(key), 5);
    EXPECT_EQ(module->totalResults(key), TotalResults{});
    EXPECT_TRUE(data->evidence().scalar("SELECT TotalItems FROM EvidenceInv WHERE UniqueKey = :K", {{"K", key}}).isNull());
}

TEST_P(InventoryModuleTest, AFailedFinishLeavesTheInventoryAsItWas)
{
    const QString key = module->createInventory(started);
    // Makes any INSERT into EvidenceInvItems fail. Finish adds missing rows there, so it must roll
    // back DateEnd and release every record lock it took.
    data->failOn(QStringLiteral("no_missing_rows"), QStringLiteral("INSERT"), QStringLiteral("EvidenceInvItems"));
    EXPECT_THROW(module->finish(key, started.addDays(1)), DbError);
    EXPECT_TRUE(data->evidence().scalar("SELECT DateEnd FROM EvidenceInv WHERE UniqueKey = :K", {{"K", key}}).isNull());
    EXPECT_EQ(itemRows(key), 0);
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

TEST_P(InventoryModuleTest, TheLocationSetIsWrittenWholeOrNotAtAll)
{
    const QString key = module->createInventory(started);
    // The duplicate annex collapses, leaving two rows. The first row holds the smaller location
    // number.
    module->setLocations(key, {annex, shelf, annex});
    module->refreshInventory();
    WdMSQuery& locations = module->qryEvidenceInvLocations();
    ASSERT_EQ(locations.recordCount(), 2);
    locations.first();
    EXPECT_EQ(locations.value(QStringLiteral("Locno")).toLongLong(), std::min(shelf, annex));

    // Fails only the annex insert. The count stays 2, so the delete of the old set was rolled back
    // along with the failed insert.
    data->failOn(QStringLiteral("no_second_location"), QStringLiteral("INSERT"), QStringLiteral("EvidenceInvLocations"),
                 QStringLiteral("NEW.Locno = %1").arg(annex));
    EXPECT_THROW(module->setLocations(key, {shelf, annex}), DbError);
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EvidenceInvLocations WHERE EvidenceInvKey = :K", {{"K", key}}).toInt(), 2);
}

TEST_P(InventoryModuleTest, DeletingTakesTheInventoryWithItsRowsUnlessSomeoneScansIt)
{
    const QString key = scannedInventory();
    const QString other = module->createInventory(started.addDays(1));
    module->setLocations(key, {shelf});
    {
        // A scanning lock held under the same PERNO as the module still blocks the delete.
        ScanningLock scanning(data->evidence(), key, QStringLiteral("1001"));
        try {
            module->deleteInventory(key);
            ADD_FAILURE() << "deleted while scanned";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Inventory scanning in progress."));
        }
        EXPECT_EQ(itemRows(key), 5);
        EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EvidenceInv WHERE UniqueKey = :K", {{"K", key}}).toInt(), 1);
    }
    // A lock on another inventory must not stop this delete, and must survive it.
    ScanningLock otherScan(data->evidence(), other, QStringLiteral("1001"));
    module->deleteInventory(key);
    EXPECT_EQ(itemRows(key), 0);
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EvidenceInvLocations WHERE EvidenceInvKey = :K", {{"K", key}}).toInt(), 0);
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EvidenceInv").toInt(), 1);
    EXPECT_TRUE(scanningInProgress(data->evidence(), other));
    // Deleting a key that no longer exists is an error, not a silent no-op.
    EXPECT_THROW(module->deleteInventory(key), Error) << "already gone";
}

TEST_P(InventoryModuleTest, MovingAnItemToWhereItWasFoundChangesItsRecordAndTheRowTogether)
{
    const QString key = scannedInventory();
    // Item 002 was expected in the annex and found on the shelf. The update writes the shelf into
    // EVP_PRP.LOCNO and into the row's expected location, so the row becomes Match.
    module->updateLocationFromScan(key, QStringLiteral("SO26EVP000002"));
    EXPECT_EQ(data->evidence().scalar("SELECT LOCNO FROM EVP_PRP WHERE EVPNO = 'SO26EVP000002'").toString().trimmed(),
              QString::number(shelf));
    module->refreshInventory();
    WdMSQuery& items = module->qryEvidenceInvItems();
    ASSERT_TRUE(items.locate(QStringLiteral("Evpno"), QStringLiteral("SO26EVP000002")));
    EXPECT_EQ(items.text(QStringLiteral("Status")), QStringLiteral("Match"));
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

TEST_P(InventoryModuleTest, AnItemEditedElsewhereIsNotMoved)
{
    const QString key = scannedInventory();
    auto other = data->dbs.connect(QStringLiteral("Evidence"));
    const QString itemKey = data->evidence().scalar("SELECT UNIQUEKEY FROM EVP_PRP WHERE EVPNO = 'SO26EVP000002'").toString();
    // A second connection locks the item's record, standing in for another workstation editing it.
    ASSERT_TRUE(recordlocks::lockRecordByKey(*other, QStringLiteral("EVP_PRP"), itemKey));
    // The move must fail with WdDbLockError and change neither the item's LOCNO nor the row's
    // ExpectedLocno.
    EXPECT_THROW(module->updateLocationFromScan(key, QStringLiteral("SO26EVP000002")), WdDbLockError);
    EXPECT_EQ(data->evidence().scalar("SELECT LOCNO FROM EVP_PRP WHERE EVPNO = 'SO26EVP000002'").toString().trimmed(),
              QString::number(annex));
    EXPECT_EQ(data->evidence()
                  .scalar("SELECT ExpectedLocno FROM EvidenceInvItems WHERE EvidenceInvKey = :K AND Evpno = 'SO26EVP000002'", {{"K", key}})
                  .toLongLong(),
              annex);
    // Released, so the lock does not outlive the test.
    recordlocks::unlockRecordByKey(*other, QStringLiteral("EVP_PRP"), itemKey);
}

struct SearchCase
{
    const char* label;
    InventorySearch search;
    int expected;
};

TEST_P(InventoryModuleTest, SearchFollowsDatesStatesAndTheLimit)
{
    // Started on the 4th at 9:30 and 23:59, on the 5th; one of them finished, one approved.
    const QString a = module->createInventory(started);
    // b starts at 23:59:59 on the same day as a, so a one-day search must cover the day to its
    // last second.
    const QString b = module->createInventory(QDateTime(started.date(), QTime(23, 59, 59)));
    const QString c = module->createInventory(started.addDays(1));
    module->finish(b, started.addDays(2));
    module->finish(c, started.addDays(2));
    module->approve(c, QStringLiteral("1001"), started.addDays(3));
    const QDate day = started.date();
    const SearchCase cases[] = {
        {"everything", {}, 3},
        {"one day whole", {.startedFrom = day, .startedTo = day}, 2},
        {"from the next day", {.startedFrom = day.addDays(1)}, 1},
        {"finished", {.finished = YesNoAll::Yes}, 2},
        {"not finished", {.finished = YesNoAll::No}, 1},
        {"approved", {.approved = YesNoAll::Yes}, 1},
        {"not approved", {.approved = YesNoAll::No}, 2},
        {"approved by someone else", {.approved = YesNoAll::Yes, .approvedBy = QStringLiteral("9999")}, 0},
        {"approver ignored unless approved", {.approved = YesNoAll::All, .approvedBy = QStringLiteral("9999")}, 3},
        {"limit", {.maxRecords = 2}, 2},
    };
    for (const SearchCase& sc : cases) {
        SCOPED_TRACE(sc.label);
        module->search(sc.search);
        module->qryEvidenceInv().open();
        EXPECT_EQ(module->qryEvidenceInv().recordCount(), sc.expected);
    }
    module->search({});
    module->qryEvidenceInv().open();
    // With no filter, the newest inventory c comes first and is the selected one.
    EXPECT_EQ(module->selectedKey(), c) << "newest first";
    // a is created only to make up the dataset and is never referenced, hence Q_UNUSED.
    Q_UNUSED(a);
}

INSTANTIATE_TEST_SUITE_P(Engines, InventoryModuleTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
