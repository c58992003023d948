// The batch-scan list against real engines: what a scanned code collects (the user's agency only),
// what it refuses, and the moves and custody entries over the list, also when they fail part-way.
#include "db/Barcodes.h"
#include "db/RecordLocks.h"
#include "evidence/BatchScan.h"
#include "evidence/StorageLocations.h"
#include "tests/evidence/CustodyFixture.h"
#include "tests/evidence/LocationFixture.h"

#include <QSqlQuery>

using namespace ek;
using namespace ek::test;

namespace {

using Kind = BatchScan::Outcome::Kind;

// Fixture on the custody engine fixture. It sets up two locations in one place and puts three
// items of the user's agency and one item of another agency on the shelf. It then builds a
// BatchScan on the module, so each test starts with an empty list.
class BatchScanTest : public CustodyEngineTest
{
protected:
    void SetUp() override
    {
        CustodyEngineTest::SetUp();
        // When the base fixture skipped the test because its engine is not available, no data was
        // prepared, so the rest of the setup must not run.
        if (IsSkipped())
            return;
        // Locations works on the same data as the custody engine. The ids it returns for shelf and
        // vault are what the tests later compare, as decimal text, with locations->of.
        locations = std::make_unique<Locations>(*data);
        shelf = locations->add(QStringLiteral("HQ"), QStringLiteral("SHELF A"));
        vault = locations->add(QStringLiteral("HQ"), QStringLiteral("VAULT"));
        for (const char* n : {"SO26EVP000001", "SO26EVP000002", "SO26EVP000003"}) {
            data->addItem(QString::fromLatin1(n));
            locations->put(QString::fromLatin1(n), shelf);
        }
        // Another agency's item on the same shelf.
        data->addItem(QStringLiteral("PD26EVP000001"));
        locations->put(QStringLiteral("PD26EVP000001"), shelf);
        // The BatchScan takes the module by reference, so createModule has to come before it.
        createModule();
        batch = std::make_unique<BatchScan>(*module);
    }
    void TearDown() override
    {
        // The batch goes first and the base TearDown last, so nothing built on the module outlives
        // it.
        batch.reset();
        locations.reset();
        CustodyEngineTest::TearDown();
    }

    // Gives the property numbers in list order, which is the order the tests expect, for example
    // scan order rather than sorted order.
    QStringList listed() const
    {
        QStringList numbers;
        for (const BatchScan::Item& item : batch->items())
            numbers << item.evpNo;
        return numbers;
    }

    std::unique_ptr<Locations> locations;
    std::unique_ptr<BatchScan> batch;
    // Stays -1 until SetUp adds the location.
    qint64 shelf = -1;
    qint64 vault = -1;
};

} // namespace

// The instruction wording depends on whether the list is empty. On an empty list a location scan
// selects items; once items are listed it moves them. A lowercase rescan of a listed number counts
// as already listed. The other agency's item gets the same message as a number that does not
// exist.
TEST_P(BatchScanTest, ItemsAreListedOnceAndOnlyTheUsersAgencys)
{
    EXPECT_EQ(batch->instruction(), QStringLiteral("Scan the item barcodes you wish to perform a batch operation on or scan a location "
                                                   "barcode to select all items from that location."));
    EXPECT_EQ(batch->scan(QStringLiteral("SO26EVP000002")).kind, Kind::ItemAdded);
    EXPECT_EQ(batch->scan(QStringLiteral("so26evp000002")).kind, Kind::ItemAlreadyListed) << "the same item in other letters";
    EXPECT_EQ(batch->scan(QStringLiteral("SO26EVP000001")).kind, Kind::ItemAdded);
    const BatchScan::Outcome other = batch->scan(QStringLiteral("PD26EVP000001"));
    EXPECT_EQ(other.kind, Kind::ItemNotFound) << "another agency's item is not collected";
    EXPECT_EQ(other.message, QStringLiteral("Evidence record not found."));
    EXPECT_EQ(listed(), (QStringList{"SO26EVP000002", "SO26EVP000001"}));
    // The location shows as place and name joined by a slash.
    EXPECT_EQ(batch->items().first().location, QStringLiteral("HQ/SHELF A"));
    EXPECT_EQ(batch->instruction(), QStringLiteral("Scan the item barcodes you wish to perform a batch operation on or scan a location "
                                                   "barcode to move the scanned items to that location."));
    // remove takes a list position, so 0 drops the first item scanned.
    batch->remove(0);
    EXPECT_EQ(listed(), (QStringList{"SO26EVP000001"}));
}

// One item is listed first so the test can show that none of the following codes adds to the list
// or takes from it.
TEST_P(BatchScanTest, CodesThatNameNothingChangeNothing)
{
    ASSERT_EQ(batch->scan(QStringLiteral("SO26EVP000003")).kind, Kind::ItemAdded);
    // The % and _ codes check that wildcard characters match nothing. The quoted codes check that
    // scanned text is not run as SQL. The short or lettered codes after the location prefix are
    // refused with the code in the message.
    const struct
    {
        const char* code;
        Kind kind;
        const char* message;
    } cases[] = {
        {"SO26EVP999999", Kind::ItemNotFound, "Evidence record not found."},
        {"SO26EVP00000%", Kind::ItemNotFound, "Evidence record not found."},
        {"SO26EVP_00001", Kind::ItemNotFound, "Evidence record not found."},
        {"' OR 1=1 --", Kind::ItemNotFound, "Evidence record not found."},
        {"SO26EVP000001' OR 'a'='a", Kind::ItemNotFound, "Evidence record not found."},
        {"LOCNOABCDEFGHIJ", Kind::Refused, "LOCNOABCDEFGHIJ is not a location barcode."},
        {"LOCNO12", Kind::Refused, "LOCNO12 is not a location barcode."},
        {"SO26EVP\t000001", Kind::Refused, nullptr},
        {"   ", Kind::Refused, "Nothing was scanned."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const BatchScan::Outcome outcome = batch->scan(QString::fromLatin1(c.code));
        EXPECT_EQ(outcome.kind, c.kind);
        // A null message means only the kind is checked, as for the code with a tab in it.
        if (c.message) {
            EXPECT_EQ(outcome.message, QString::fromLatin1(c.message));
        }
    }
    // A 5000-digit code is looked up like any other number and is reported as not found, not
    // refused.
    const BatchScan::Outcome huge = batch->scan(QString(5000, QLatin1Char('9')));
    EXPECT_EQ(huge.kind, Kind::ItemNotFound);
    EXPECT_EQ(listed(), (QStringList{"SO26EVP000003"}));
}

// A location barcode is matched in any case, so a lowercased shelf code still collects.
TEST_P(BatchScanTest, ALocationCollectsIntoAnEmptyListAndOffersAMoveOverAFullOne)
{
    const BatchScan::Outcome collected = batch->scan(barcode::locNoToBarcode(shelf).toLower());
    EXPECT_EQ(collected.kind, Kind::LocationCollected);
    // Three items are added, not four, because the other agency's item on the same shelf is left
    // out.
    EXPECT_EQ(collected.added, 3);
    EXPECT_EQ(listed(), (QStringList{"SO26EVP000001", "SO26EVP000002", "SO26EVP000003"})) << "the user's agency only";

    const BatchScan::Outcome offered = batch->scan(barcode::locNoToBarcode(vault));
    EXPECT_EQ(offered.kind, Kind::MoveOffered);
    EXPECT_EQ(offered.locNo, vault);
    EXPECT_EQ(offered.question, QStringLiteral("Update storage location of the selected property item(s) to HQ/VAULT?"));
    EXPECT_EQ(listed().size(), 3) << "an offer changes nothing";

    // A location id that does not exist, scanned over a full list, is reported as unknown.
    const BatchScan::Outcome unknown = batch->scan(barcode::locNoToBarcode(vault + 1000));
    EXPECT_EQ(unknown.kind, Kind::UnknownLocation);
    EXPECT_EQ(unknown.message, QStringLiteral("Unknown location."));

    // A second, empty list on the same module. The same unknown location collects zero items
    // instead of being refused.
    BatchScan empty(*module);
    const BatchScan::Outcome nothingThere = empty.scan(barcode::locNoToBarcode(vault + 1000));
    EXPECT_EQ(nothingThere.kind, Kind::LocationCollected);
    EXPECT_EQ(nothingThere.added, 0);
}

// The true passed to addItem marks the fourth item as archived, which the result counts below rely
// on. That item is never put on a location.
TEST_P(BatchScanTest, AMoveLeavesTheLockedItemsListedAndTheOthersMoved)
{
    data->addItem(QStringLiteral("SO26EVP000004"), true);
    for (const char* n : {"SO26EVP000001", "SO26EVP000002", "SO26EVP000003", "SO26EVP000004"})
        ASSERT_EQ(batch->scan(QString::fromLatin1(n)).kind, Kind::ItemAdded) << n;
    // A second connection holds an edit on item 2, so its row is locked by a session other than
    // the batch's own.
    auto other = data->dbs.connect(QStringLiteral("Evidence"));
    WdMSQuery held(other.get(), QStringList{"SELECT * FROM EVP_PRP WHERE EVPNO = 'SO26EVP000002'"});
    held.open();
    held.edit();

    const LocationUpdateResult result = batch->moveTo(vault);
    // Items 1 and 3 are changed, item 2 counts as locked and item 4 as archived, which together
    // account for all four listed items.
    EXPECT_EQ(result.changed, 2);
    EXPECT_EQ(result.locked, 1);
    EXPECT_EQ(result.archived, 1);
    EXPECT_EQ(locations->of(QStringLiteral("SO26EVP000001")), QString::number(vault));
    EXPECT_EQ(locations->of(QStringLiteral("SO26EVP000002")), QString::number(shelf));
    EXPECT_EQ(locations->of(QStringLiteral("SO26EVP000004")), QString()) << "an archived item is not moved";
    EXPECT_EQ(listed(), (QStringList{"SO26EVP000002"})) << "the locked item stays for another try";
    // Ends the edit, which releases the row held by the second connection.
    held.cancel();
}

// The shelf collects items 1 to 3, and the archived item 4 is added by its number.
TEST_P(BatchScanTest, ACustodyEntryGoesToEveryListedItemAndEmptiesTheList)
{
    data->addItem(QStringLiteral("SO26EVP000004"), true);
    ASSERT_EQ(batch->scan(barcode::locNoToBarcode(shelf)).kind, Kind::LocationCollected);
    ASSERT_EQ(batch->scan(QStringLiteral("SO26EVP000004")).kind, Kind::ItemAdded);
    const BulkCocResult result = batch->addCustodyEntry(entry("TO LAB", 2));
    EXPECT_EQ(result.added, 3);
    // The archived item gets no entry but is still reported, and it leaves the list along with the
    // others.
    EXPECT_EQ(result.alreadyArchived, 1);
    for (const char* n : {"SO26EVP000001", "SO26EVP000002", "SO26EVP000003"})
        EXPECT_EQ(data->entriesOf(QString::fromLatin1(n)), 1) << n;
    EXPECT_EQ(data->entriesOf(QStringLiteral("PD26EVP000001")), 0);
    EXPECT_TRUE(batch->isEmpty());
    // No record lock may remain held after the entries are written.
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

// A failure in the second chunk: the first chunk and the items of the second before the failing
// one keep their entries and leave the list; exactly the untouched items stay listed.
TEST_P(BatchScanTest, AnEntryThatFailsPartWayLeavesOnlyTheUntouchedItemsListed)
{
    // chunkSize plus 40 items make one full chunk followed by a second chunk of 40.
    const int count = BatchScan::chunkSize + 40;
    {
        // All rows are added inside one transaction that is committed once.
        Transaction tx(data->evidence());
        for (int i = 1; i <= count; ++i)
            data->addItem(QStringLiteral("SO25EVP%1").arg(i, 6, 10, QLatin1Char('0')));
        tx.commit();
    }
    for (int i = 1; i <= count; ++i)
        ASSERT_EQ(batch->scan(QStringLiteral("SO25EVP%1").arg(i, 6, 10, QLatin1Char('0'))).kind, Kind::ItemAdded);
    // failOn makes any INSERT into EVP_COC for that one property number fail, so the entry breaks
    // off at that item.
    data->failOn(QStringLiteral("fail_entry"), QStringLiteral("INSERT"), QStringLiteral("EVP_COC"),
                 QStringLiteral("NEW.EVPNO = 'SO25EVP000520'"));

    bool failed = false;
    try {
        batch->addCustodyEntry(entry("TO LAB", 2));
    } catch (const BatchScan::PartlyDone& e) {
        failed = true;
        // At least the whole first chunk has to be counted as done.
        EXPECT_GE(e.done(), BatchScan::chunkSize);
        EXPECT_EQ(e.done() + e.untouched(), count);
        EXPECT_TRUE(e.message().contains(QStringLiteral("were done before the error"))) << e.what();
    }
    ASSERT_TRUE(failed);
    QStringList stillListed = listed();
    EXPECT_TRUE(stillListed.contains(QStringLiteral("SO25EVP000520")));
    for (int i = 1; i <= count; ++i) {
        const QString n = QStringLiteral("SO25EVP%1").arg(i, 6, 10, QLatin1Char('0'));
        // Each item that is still listed has no entry and each item that left the list has exactly
        // one. So no item can both keep its place and have an entry, or leave the list without
        // one.
        EXPECT_EQ(data->entriesOf(n), stillListed.contains(n) ? 0 : 1) << n.toStdString();
    }
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

// Runs every test once for each engine in allEngines, with names from engineParamName.
INSTANTIATE_TEST_SUITE_P(Engines, BatchScanTest, ::testing::ValuesIn(allEngines()), engineParamName);
