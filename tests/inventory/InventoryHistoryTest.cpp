// An item's history across inventories, on both engines: each scan classified, newest first, with
// the locations' descriptions and the employees' names.
#include "db/WdMSQuery.h"
#include "inventory/InventoryHistory.h"
#include "inventory/ItemStatus.h"
#include "tests/evidence/EvidenceFixture.h"

#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// Parameterised over Engine, so each test runs once for every engine that allEngines() lists. The
// fixture seeds two locations and two employees. The history query joins to them to show place
// descriptions and people's names.
class InventoryHistoryTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        // Must run before the databases are built: on an engine that is not available, the test
        // stops here.
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        data = std::make_unique<EvidenceDatabases>(GetParam());
        WdSqlDatabase& db = data->evidence();
        db.exec("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM) VALUES ('L1', 'MAIN', 'A1')");
        db.exec("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM) VALUES ('L2', 'ANNEX', 'B2')");
        // LOCNO is not supplied by the inserts, so it is read back by UNIQUEKEY. The scans below
        // store these numbers, and the history turns them into "BUILDING/ROOM" text.
        shelf = db.scalar("SELECT LOCNO FROM EVP_LOC WHERE UNIQUEKEY = 'L1'").toLongLong();
        annex = db.scalar("SELECT LOCNO FROM EVP_LOC WHERE UNIQUEKEY = 'L2'").toLongLong();
        // PERNO 1001 matches every scan row's UserID and 1002 every inventory's ApprovedBy. Those
        // are the links that yield ScannedByName and ApprovedByName.
        db.exec("INSERT INTO EmpMast..EMPMAST (UNIQUEKEY, PERNO, NAME) VALUES ('E1', '1001', 'DOE, JANE')");
        db.exec("INSERT INTO EmpMast..EMPMAST (UNIQUEKEY, PERNO, NAME) VALUES ('E2', '1002', 'ROE, RICHARD')");
    }

    // One inventory with the item's row in it; a null scan date for a row the inventory missed.
    void addScan(const char* inventory, int day, bool scanned, QVariant expected, QVariant found, bool archive, bool custody)
    {
        WdSqlDatabase& db = data->evidence();
        const QDateTime when(QDate(2026, 5, day), QTime(10, 0));
        // The inventory starts and is approved at 10:00 on the given May day, so a higher day
        // means a newer scan. Its description is "AUDIT " plus the inventory key, e.g. "AUDIT I3".
        db.exec("INSERT INTO EvidenceInv (UniqueKey, Description, DateStart, IsPartial, ApprovedBy, DateApproved) "
                "VALUES (:K, :D, :S, 0, '1002', :S)",
                {{"K", QString::fromLatin1(inventory)}, {"D", QStringLiteral("AUDIT ") + QLatin1String(inventory)}, {"S", when}});
        // Every row is for SO26EVP000001. When scanned is false, ScanDate binds as a null
        // QVariant.
        db.exec("INSERT INTO EvidenceInvItems (UniqueKey, EvidenceInvKey, Evpno, ScanDate, ExpectedLocno, FoundLocno, Archive, Custody, "
                "UserID) VALUES (:K, :I, 'SO26EVP000001', :S, :E, :F, :A, :C, '1001')",
                {{"K", newUniqueKey()},
                 {"I", QString::fromLatin1(inventory)},
                 {"S", scanned ? QVariant(when) : QVariant()},
                 {"E", expected},
                 {"F", found},
                 {"A", archive ? 1 : 0},
                 {"C", custody ? 1 : 0}});
    }

    std::unique_ptr<EvidenceDatabases> data;
    qint64 shelf = 0;
    qint64 annex = 0;
};

} // namespace

// I5 is archived and out of custody yet reads Archived, so archive outranks custody. I3 has no
// expected location but still reads Wrong Location.
TEST_P(InventoryHistoryTest, EachScanIsClassifiedNewestFirstWithPlacesAndNames)
{
    addScan("I1", 1, true, shelf, shelf, false, true);          // where it belongs
    addScan("I2", 2, true, shelf, annex, false, true);          // elsewhere
    addScan("I3", 3, true, QVariant(), shelf, false, true);     // expected nowhere
    addScan("I4", 4, true, shelf, shelf, false, false);         // out of custody
    addScan("I5", 5, true, shelf, shelf, true, false);          // archived comes first
    addScan("I6", 6, false, shelf, QVariant(), false, false);   // never scanned
    // Another item's scans are not this item's history.
    data->evidence().exec("INSERT INTO EvidenceInvItems (UniqueKey, EvidenceInvKey, Evpno, ScanDate) VALUES ('X', 'I1', 'SO26EVP000002', :S)",
                          {{"S", QDateTime(QDate(2026, 5, 9), QTime(9, 0))}});

    // One history object is opened once per item number. Its rows() query is reused across opens.
    inventory::InventoryHistory history(data->evidence());
    history.open(QStringLiteral("SO26EVP000001"));
    WdMSQuery& rows = history.rows();
    QStringList seen;
    for (rows.first(); !rows.eof(); rows.next())
        seen << rows.text("Description") + QLatin1Char(':') + rows.text("Status");
    // The row never scanned has no scan date: descending, it comes last on both engines.
    EXPECT_EQ(seen, (QStringList{"AUDIT I5:Archived", "AUDIT I4:Not In Custody", "AUDIT I3:Wrong Location",
                                 "AUDIT I2:Wrong Location", "AUDIT I1:Match", "AUDIT I6:Missing"}));
    // Moves the cursor to the I2 row, which was found in the annex while it belongs on the shelf,
    // so the joined columns below are read from that row.
    ASSERT_TRUE(rows.locate("Description", "AUDIT I2"));
    EXPECT_EQ(rows.text("Expected"), QStringLiteral("MAIN/A1"));
    EXPECT_EQ(rows.text("Found"), QStringLiteral("ANNEX/B2"));
    EXPECT_EQ(rows.text("ScannedByName"), QStringLiteral("DOE, JANE"));
    EXPECT_EQ(rows.text("ApprovedByName"), QStringLiteral("ROE, RICHARD"));

    // Reopening for an item with no scans leaves the same query reference empty. itemStatus on an
    // empty query gives Unknown.
    history.open(QStringLiteral("SO26EVP000003"));
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(inventory::itemStatus(rows), inventory::ItemStatus::Unknown);
}

INSTANTIATE_TEST_SUITE_P(Engines, InventoryHistoryTest, ::testing::ValuesIn(allEngines()), engineParamName);
