// Moving listed items to a storage location on real databases: record locks, archived and vanished
// items, the rows counted, a refused location, a cancel and a failure half-way.
#include "db/Error.h"
#include "db/RecordLocks.h"
#include "evidence/StorageLocations.h"
#include "tests/evidence/CustodyFixture.h"
#include "tests/evidence/LocationFixture.h"
#include "tests/support/ScriptedPrompter.h"

using namespace ek;
using namespace ek::test;

namespace {

// Summaries join their lines with carriage return and line feed, so the expected texts are built
// from this constant.
const QString crlf = QStringLiteral("\r\n");

// Pads i to six digits: number(7) gives "SO26EVP000007" and number(2050) gives "SO26EVP002050".
QString number(int i)
{
    return QStringLiteral("SO26EVP%1").arg(i, 6, 10, QLatin1Char('0'));
}

class StorageLocationsTest : public CustodyEngineTest
{
protected:
    // All items are added in one transaction, so the 2,100 items of the batch test commit once.
    void addItems(int count)
    {
        Transaction transaction(data->evidence());
        for (int i = 1; i <= count; ++i)
            data->addItem(number(i));
        transaction.commit();
    }
    // LOCNO is matched against the decimal text of the number, the form in which locations are
    // stored.
    int itemsAt(qint64 locNo)
    {
        return data->evidence()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_PRP WHERE LOCNO = :L"), {{"L", QString::number(locNo)}})
            .toInt();
    }
};

} // namespace

// Each group of items left in place is a count line, a blank line, then one number per line, with
// two blank lines before the next group. The cancel note comes last.
TEST(LocationUpdateSummary, TellsTheRowsChangedAndEachItemLeftWhereItWas)
{
    LocationUpdateResult plain;
    plain.changed = 3;
    // With only changed set, the summary is that single line, with no trailing line break.
    EXPECT_EQ(plain.summary(), QStringLiteral("3 storage location(s) updated."));

    LocationUpdateResult mixed;
    mixed.changed = 1;
    mixed.locked = 1;
    mixed.lockedNumbers = {number(2)};
    mixed.archived = 2;
    mixed.archivedNumbers = {number(3), number(5)};
    mixed.gone = 1;
    mixed.goneNumbers = {number(4)};
    mixed.cancelled = true;
    EXPECT_EQ(mixed.summary(),
              "1 storage location(s) updated." + crlf + crlf
                  + "1 item(s) were not moved because they are being edited elsewhere.  Property Number(s): " + crlf + crlf + number(2)
                  + crlf + crlf + crlf + "2 item(s) were not moved because they are archived.  Property Number(s): " + crlf + crlf
                  + number(3) + crlf + number(5) + crlf + crlf + crlf + "1 item(s) no longer exist.  Property Number(s): " + crlf + crlf
                  + number(4) + crlf + crlf + "Cancelled: the remaining items were not moved." + crlf);

    LocationUpdateResult cancelledOnly;
    cancelledOnly.changed = 2;
    cancelledOnly.cancelled = true;
    // A cancel alone adds a blank line and the cancel note after the count line.
    EXPECT_EQ(cancelledOnly.summary(), "2 storage location(s) updated." + crlf + crlf
                                           + "Cancelled: the remaining items were not moved." + crlf);
}

// Of six items: 1, 5 and 6 move (5 even though it is already there), 2 is locked, 3 is archived
// and 4 is deleted. That gives changed 3, total 6 and progress calls 1 to 6.
TEST_P(StorageLocationsTest, MovesTheListedItemsAndLeavesTheLockedArchivedAndVanishedOnes)
{
    Locations locations(*data);
    const qint64 shelf = locations.add(QStringLiteral("MAIN"), QStringLiteral("A1"));
    const qint64 locker = locations.add(QStringLiteral("ANNEX"), QStringLiteral("B2"));
    addItems(6);
    data->evidence().exec(QStringLiteral("UPDATE EVP_PRP SET ARCHIVE = 1 WHERE EVPNO = :N"), {{"N", number(3)}});
    locations.put(number(3), shelf);
    locations.put(number(5), locker); // already there: moved all the same
    EvidenceModule& m = createModule();
    ScriptedPrompter prompts; // the core asks nothing
    auto list = itemList(data->evidence());
    list->open();
    // Positions the list on the record that the refresh check below must find again, number(5).
    list->moveTo(4);
    // Another workstation edits the second item; the fourth is deleted after the list was read.
    auto other = data->dbs.connect(QStringLiteral("Evidence"));
    WdMSQuery held(other.get(), QStringList{"SELECT * FROM EVP_PRP WHERE EVPNO = :N"});
    held.paramByName("N").value = number(2);
    held.open();
    held.edit();
    // The deletion comes after the list was opened, so the list still has a row for item 4, and
    // that row is reported as no longer existing.
    data->evidence().exec(QStringLiteral("DELETE FROM EVP_PRP WHERE EVPNO = :N"), {{"N", number(4)}});

    std::vector<int> told;
    // total is the number of listed rows, 6, including the vanished item. Returning true lets the
    // move go on.
    const LocationUpdateResult r = updateStorageLocation(m, *list, locker, {[&](int done, int total) {
                                                             EXPECT_EQ(total, 6);
                                                             told.push_back(done);
                                                             return true;
                                                         }});
    EXPECT_EQ(r.summary(), "3 storage location(s) updated." + crlf + crlf
                               + "1 item(s) were not moved because they are being edited elsewhere.  Property Number(s): " + crlf + crlf
                               + number(2) + crlf + crlf + crlf
                               + "1 item(s) were not moved because they are archived.  Property Number(s): " + crlf + crlf + number(3)
                               + crlf + crlf + crlf + "1 item(s) no longer exist.  Property Number(s): " + crlf + crlf + number(4) + crlf);
    EXPECT_EQ(r.total, 6);
    EXPECT_EQ(r.changed, 3);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(told, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // The number is stored as its decimal text, which is what the lists join the locations on.
    for (int i : {1, 5, 6})
        EXPECT_EQ(locations.of(number(i)), QString::number(locker)) << i;
    EXPECT_EQ(locations.of(number(2)), QString());
    EXPECT_EQ(locations.of(number(3)), QString::number(shelf));
    // Three rows at the locker: items 1, 5 and 6.
    EXPECT_EQ(itemsAt(locker), 3);
    EXPECT_EQ(recordlocks::heldCount(), 0);
    // No transaction may be left open once the move returns, whatever items were skipped.
    EXPECT_FALSE(m.dbEvidence().inTransaction());
    // The list was refreshed without the deleted item, and is still on the item it was on.
    EXPECT_EQ(list->recordCount(), 5);
    EXPECT_EQ(list->text(QStringLiteral("EVPNO")).trimmed(), number(5));

    // The other workstation is done: the item moves now.
    held.cancel();
    WdMSQuery one(&data->evidence(), QStringList{"SELECT EVPNO FROM EVP_PRP WHERE EVPNO = :N"});
    one.paramByName("N").value = number(2);
    one.open();
    EXPECT_EQ(updateStorageLocation(m, one, locker).changed, 1);
    EXPECT_EQ(locations.of(number(2)), QString::number(locker));
}

// The list has no keys, so items are found by property number. Item 1 appears twice but counts
// once (changed 2, not 3), and the made-up number counts as gone.
TEST_P(StorageLocationsTest, AListWithoutKeysFindsItsItemsByNumberAndMovesEachOnce)
{
    Locations locations(*data);
    const qint64 shelf = locations.add(QStringLiteral("MAIN"), QStringLiteral("A1"));
    addItems(2);
    EvidenceModule& m = createModule();
    // The first item twice, and a number no item has.
    WdMSQuery list(&data->evidence(), QStringList{"SELECT EVPNO FROM EVP_PRP",
                                                  "UNION ALL SELECT EVPNO FROM EVP_PRP WHERE EVPNO = 'SO26EVP000001'",
                                                  "UNION ALL SELECT 'SO26EVP999999'"});
    list.open();
    // 2 items plus the repeated item 1 plus the made-up number gives 4 rows.
    ASSERT_EQ(list.recordCount(), 4);
    const LocationUpdateResult r = updateStorageLocation(m, list, shelf);
    EXPECT_EQ(r.changed, 2);
    EXPECT_EQ(r.gone, 1);
    EXPECT_EQ(r.goneNumbers, QStringList{QStringLiteral("SO26EVP999999")});
    EXPECT_EQ(itemsAt(shelf), 2);
}

// The refusal must be an Error and not a DbError. The DbError handler comes first, so a database
// failure never reaches the message check.
TEST_P(StorageLocationsTest, AnUnknownLocationIsRefusedBeforeAnythingChanges)
{
    Locations locations(*data);
    const qint64 shelf = locations.add(QStringLiteral("MAIN"), QStringLiteral("A1"));
    addItems(2);
    locations.put(number(1), shelf);
    EvidenceModule& m = createModule();
    auto list = itemList(data->evidence());
    list->open();
    // shelf + 1000 is not among the added locations, and -1 is the dialog's value for no choice.
    // Both must be refused with their own number in the message.
    for (const qint64 unknown : {shelf + 1000, qint64(-1)}) {
        try {
            updateStorageLocation(m, *list, unknown);
            ADD_FAILURE() << "items were moved to location " << unknown;
        } catch (const DbError& e) {
            ADD_FAILURE() << "a database error instead of a refusal: " << e.what();
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Storage location %1 does not exist.").arg(unknown));
        }
    }
    // Item 1 is still on the shelf and item 2 still has no location, so both refusals happened
    // before any write.
    EXPECT_EQ(locations.of(number(1)), QString::number(shelf));
    EXPECT_EQ(locations.of(number(2)), QString());
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

TEST_P(StorageLocationsTest, AnEmptyListMovesNothing)
{
    Locations locations(*data);
    const qint64 shelf = locations.add(QStringLiteral("MAIN"), QStringLiteral("A1"));
    EvidenceModule& m = createModule();
    auto list = itemList(data->evidence());
    list->open();
    // An empty list gives just the zero-count line.
    const LocationUpdateResult r = updateStorageLocation(m, *list, shelf);
    EXPECT_EQ(r.summary(), QStringLiteral("0 storage location(s) updated."));
}

TEST_P(StorageLocationsTest, ACancelKeepsTheItemsMovedSoFarAndSaysHowFar)
{
    Locations locations(*data);
    const qint64 shelf = locations.add(QStringLiteral("MAIN"), QStringLiteral("A1"));
    addItems(4);
    EvidenceModule& m = createModule();
    auto list = itemList(data->evidence());
    list->open();
    // The callback answers after each item: done 1 returns true and done 2 returns false. Item 2
    // therefore stays moved, item 3 is never reached, and cancelled is set.
    const LocationUpdateResult r = updateStorageLocation(m, *list, shelf, {[](int done, int) { return done < 2; }});
    EXPECT_EQ(r.summary(), "2 storage location(s) updated." + crlf + crlf + "Cancelled: the remaining items were not moved." + crlf);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(locations.of(number(2)), QString::number(shelf));
    EXPECT_EQ(locations.of(number(3)), QString());
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

// Items go in batches of 2,000, each in a transaction of its own: a failure in the second batch
// leaves the first moved and the second as it was, and the error tells how far it got.
TEST_P(StorageLocationsTest, AFailureInTheSecondBatchKeepsTheFirstAndUndoesTheSecondWhole)
{
    Locations locations(*data);
    const qint64 shelf = locations.add(QStringLiteral("MAIN"), QStringLiteral("A1"));
    const qint64 locker = locations.add(QStringLiteral("ANNEX"), QStringLiteral("B2"));
    // 2,100 items make a first batch of 2,000 and a second batch of 100.
    addItems(2100);
    // Every item starts on the shelf, so itemsAt(shelf) later counts what the failed batch left in
    // place.
    data->evidence().exec(QStringLiteral("UPDATE EVP_PRP SET LOCNO = :L"), {{"L", QString::number(shelf)}});
    // Makes the engine refuse the update of number(2050), which falls in the second batch (2001 to
    // 2100). Items 2001 to 2049 are written before the refusal and must be undone with the rest of
    // their batch.
    data->failOn(QStringLiteral("refuse_move"), QStringLiteral("UPDATE"), QStringLiteral("EVP_PRP"),
                 QStringLiteral("NEW.EVPNO = '") + number(2050) + QStringLiteral("'"));
    EvidenceModule& m = createModule();
    auto list = itemList(data->evidence());
    list->open();
    try {
        updateStorageLocation(m, *list, locker);
        FAIL() << "the refused write went unnoticed";
    } catch (const DbError& e) {
        // The database message is kept, and the count moved before the failure is appended at its
        // end.
        EXPECT_TRUE(e.message().endsWith(
            QStringLiteral("2000 storage location(s) were updated before this failure; the other items were not moved.")))
            << e.what();
    }
    EXPECT_EQ(itemsAt(locker), 2000);
    EXPECT_EQ(locations.of(number(2000)), QString::number(locker));
    EXPECT_EQ(locations.of(number(2001)), QString::number(shelf));
    // 100 items on the shelf means the whole second batch was undone, including the rows written
    // before 2050.
    EXPECT_EQ(itemsAt(shelf), 100);
    EXPECT_EQ(recordlocks::heldCount(), 0);
    EXPECT_FALSE(m.dbEvidence().inTransaction());
    // The list was refreshed all the same.
    EXPECT_EQ(list->recordCount(), 2100);
    // The items of the failed batch can be edited at once: their locks were given back.
    auto other = data->dbs.connect(QStringLiteral("Evidence"));
    WdMSQuery item(other.get(), QStringList{"SELECT * FROM EVP_PRP WHERE EVPNO = :N"});
    item.paramByName("N").value = number(2001);
    item.open();
    // Editing from another connection succeeds, showing that the failed batch's item 2001 holds no
    // lock.
    EXPECT_NO_THROW(item.edit());
    item.cancel();
}

// Every core test runs once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, StorageLocationsTest, ::testing::ValuesIn(allEngines()), engineParamName);
