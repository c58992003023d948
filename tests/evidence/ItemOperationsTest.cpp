/*
 * Tests the item commands of the evidence module: archiving and unarchiving, the archive and
 * delete refusals and their texts, deleting with its clearing of offense links, and archiveAll
 * over a search list. ItemFixture builds the Evidence and Offense databases for one engine and
 * inserts EVP_PRP rows and OFF_PRP links directly in SQL. It then opens an EvidenceModule logged
 * in as a user, and the commands run through that module. Each command works on an ItemLock taken
 * on the item's UNIQUEKEY, and the state read under that lock, not the list row, decides the
 * outcome. Locks held elsewhere come from a second connection editing the row or from a separate
 * worker process.
 */
#include "db/Error.h"
#include "db/RecordLocks.h"
#include "db/SqlRoutines.h"
#include "db/WdMSQuery.h"
#include "evidence/ItemOperations.h"
#include "tests/evidence/EvidenceFixture.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;
using namespace ek::items;

namespace {

// The archiveAll summary separates its lines with this, so the expected texts are built from it.
const QString crlf = QStringLiteral("\r\n");

struct ItemFlags
{
    bool archive = false;
    bool preventArchive = false;
    bool custody = false;
};

// Pads n with zeros to six digits, e.g. 1 gives "SO26EVP000001"; list order by EVPNO therefore
// follows n.
QString number(int n)
{
    return QStringLiteral("SO26EVP%1").arg(n, 6, 10, QLatin1Char('0'));
}

class ItemFixture
{
protected:
    // A separate connection to Offense lets the tests add and count the OFF_PRP links that delete
    // and archive must clear or keep.
    void start(Engine engine)
    {
        data = std::make_unique<EvidenceDatabases>(engine);
        offense = data->dbs.connect(QStringLiteral("Offense"));
    }
    // A lock holder still running is killed first, so its lock is gone before the databases are
    // released. Objects are released in the reverse order of their creation.
    void finish()
    {
        if (worker.state() != QProcess::NotRunning) {
            worker.kill();
            worker.waitForFinished();
        }
        module.reset();
        offense.reset();
        data.reset();
    }
    // Called only after the test has inserted its rows. It opens reference data and logs in before
    // any command runs.
    EvidenceModule& createModule()
    {
        module = std::make_unique<EvidenceModule>(data->connectionStrings());
        module->openReferenceData();
        module->applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
        return *module;
    }
    QString addItem(const QString& evpNo, ItemFlags f = {})
    {
        // Each item is marked as evidence, and each flag is written as 1 or 0. The new UNIQUEKEY
        // is returned because ItemLock is taken on it.
        const QString key = newUniqueKey();
        data->evidence().exec(QStringLiteral("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive) "
                                             "VALUES (:K, :N, 1, :C, :A, :P)"),
                              {{"K", key}, {"N", evpNo}, {"C", f.custody ? 1 : 0}, {"A", f.archive ? 1 : 0}, {"P", f.preventArchive ? 1 : 0}});
        return key;
    }
    void setFlags(const QString& evpNo, ItemFlags f)
    {
        // Changes the flags behind the module's back, which leaves stale any list already read.
        data->evidence().exec(QStringLiteral("UPDATE EVP_PRP SET CUSTODY = :C, ARCHIVE = :A, PreventArchive = :P WHERE EVPNO = :N"),
                              {{"C", f.custody ? 1 : 0}, {"A", f.archive ? 1 : 0}, {"P", f.preventArchive ? 1 : 0}, {"N", evpNo}});
    }
    bool archived(const QString& evpNo)
    {
        // Reads the flag from the database, not from the module's list, which may be stale.
        return data->flagsOf(evpNo).archive;
    }
    int rowsOf(const QString& evpNo)
    {
        return data->evidence().scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_PRP WHERE EVPNO = :N"), {{"N", evpNo}}).toInt();
    }
    void addOffenseProperty(const QString& evpNo)
    {
        // Each link gets its own key, and all the links share one offense number.
        offense->exec(QStringLiteral("INSERT INTO OFF_PRP (UNIQUEKEY, OFFENSENO, EVPNO) VALUES (:K, 'SO26OFF000001', :N)"),
                      {{"K", newUniqueKey()}, {"N", evpNo}});
    }
    int offenseLinksTo(const QString& evpNo)
    {
        return offense->scalar(QStringLiteral("SELECT COUNT(*) FROM OFF_PRP WHERE EVPNO = :N"), {{"N", evpNo}}).toInt();
    }
    // The main list over every item, ordered by number.
    WdMSQuery& openList()
    {
        // The list is closed before the order is changed, so the new order takes effect when it
        // opens. Rows follow item number, so a row index maps to a known item.
        WdMSQuery& list = module->tblEvpPrp();
        list.close();
        list.setOrderBy(QStringLiteral("F.EVPNO"));
        list.open();
        return list;
    }
    // Another process of the suite holds the item's lock until it is killed.
    void holdInOtherProcess(const QString& key)
    {
        // Starts the lock-holder program with the Evidence connection string, the table and the
        // key. It waits up to 30 seconds for the "LOCKED" line, so the lock is surely held before
        // the test continues.
        worker.start(QStringLiteral(EK_LOCK_HOLDER_WORKER), {data->dbs.connectionString("Evidence"), "EVP_PRP", key});
        ASSERT_TRUE(worker.waitForStarted());
        ASSERT_TRUE(worker.waitForReadyRead(30000));
        ASSERT_EQ(worker.readLine().trimmed(), "LOCKED");
    }

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<WdSqlDatabase> offense;
    std::unique_ptr<EvidenceModule> module;
    // Only holdInOtherProcess starts it, and finish kills it if it is still running.
    QProcess worker;
};

class ItemOperations : public ::testing::TestWithParam<Engine>, protected ItemFixture
{
protected:
    void SetUp() override
    {
        // On a machine without this engine the test is skipped rather than failed.
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        start(GetParam());
    }
    void TearDown() override { finish(); }
};

// ---------------------------------------------------------------- archive decisions

struct ArchiveCase
{
    const char* label;
    // When inList and inDatabase differ, the list the user sees is stale.
    ItemFlags inList;     // the item when the list was read
    ItemFlags inDatabase; // the item when the command runs
    ArchiveCheck expected;
};

// Lets gtest print a case by its label instead of by its bytes.
void PrintTo(const ArchiveCase& c, std::ostream* os)
{
    *os << c.label;
}

// Flags are given in the order archive, preventArchive, custody. With both refusals set,
// PreventArchive is reported. The stale cases show that the database decides: a list showing
// custody for an item whose custody was cleared still archives.
const ArchiveCase archiveCases[] = {
    {"Plain", {}, {}, ArchiveCheck::Ok},
    {"PreventArchive", {false, true, false}, {false, true, false}, ArchiveCheck::PreventArchive},
    {"InCustody", {false, false, true}, {false, false, true}, ArchiveCheck::InCustody},
    {"PreventArchiveIsToldBeforeCustody", {false, true, true}, {false, true, true}, ArchiveCheck::PreventArchive},
    {"StaleListMissesNewCustody", {}, {false, false, true}, ArchiveCheck::InCustody},
    {"StaleListMissesNewPreventArchive", {}, {false, true, false}, ArchiveCheck::PreventArchive},
    {"StaleListStillShowsCustody", {false, false, true}, {}, ArchiveCheck::Ok},
};

class ArchiveDecision : public ::testing::TestWithParam<std::tuple<Engine, ArchiveCase>>, protected ItemFixture
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(GetParam()));
        start(std::get<0>(GetParam()));
    }
    void TearDown() override { finish(); }
};

TEST_P(ArchiveDecision, IsMadeOnTheRowReadUnderTheLock)
{
    const ArchiveCase& c = std::get<1>(GetParam());
    const QString evpNo = number(1);
    const QString key = addItem(evpNo, c.inList);
    createModule();
    WdMSQuery& list = openList();
    ASSERT_EQ(list.text("UNIQUEKEY"), key);
    // The flags change after the list was read, and before the lock is taken.
    setFlags(evpNo, c.inDatabase);

    // The lock is taken on the key shown in the list, and state() rereads the row, so the checks
    // below see the database's flags, not the list's.
    ItemLock lock(*module, list.text("UNIQUEKEY"));
    const std::optional<ItemState> state = lock.state();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->evpNo, evpNo);
    EXPECT_EQ(state->custody, c.inDatabase.custody);
    EXPECT_EQ(state->preventArchive, c.inDatabase.preventArchive);
    EXPECT_TRUE(state->evidence);
    const ArchiveCheck check = checkArchive(*state);
    EXPECT_EQ(check, c.expected);
    // Only an Ok check archives; a refused item is left unarchived, which the next line checks.
    if (check == ArchiveCheck::Ok)
        setArchived(*module, lock, true);
    EXPECT_EQ(archived(evpNo), check == ArchiveCheck::Ok);
}

// Names each run by engine and case label, joined by an underscore.
INSTANTIATE_TEST_SUITE_P(Engines, ArchiveDecision, ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(archiveCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, ArchiveCase>>& info) {
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

TEST(ArchiveRefusalText, NamesTheItemInEachRefusal)
{
    EXPECT_EQ(archiveRefusalText(ArchiveCheck::PreventArchive, "SO26EVP000001"),
              "Cannot Archive SO26EVP000001.  The Prevent Archive option is selected for the record.");
    EXPECT_EQ(archiveRefusalText(ArchiveCheck::InCustody, "SO26EVP000001"),
              "Cannot Archive SO26EVP000001 Until Chain of Custody reflects item is out of custody.  i.e. Released");
    EXPECT_TRUE(archiveRefusalText(ArchiveCheck::Ok, "SO26EVP000001").isEmpty());
}

TEST_P(ItemOperations, UnarchiveLeavesCustodyAlone)
{
    // The item starts archived, with neither PreventArchive nor custody set.
    const QString key = addItem(number(1), {true, false, false});
    createModule();
    ItemLock lock(*module, key);
    ASSERT_TRUE(lock.state()->archived);
    setArchived(*module, lock, false);
    // After unarchiving, the item's flags equal {false, false}.
    EXPECT_EQ(data->flagsOf(number(1)), (EvidenceDatabases::Flags{false, false}));
}

TEST_P(ItemOperations, AGoneItemHasNoStateAndCannotBeArchived)
{
    const QString key = addItem(number(1));
    createModule();
    ItemLock lock(*module, key);
    // The row is deleted after the lock was granted; state() reads again and finds nothing.
    data->evidence().exec(QStringLiteral("DELETE FROM EVP_PRP"));
    EXPECT_FALSE(lock.state().has_value());
    try {
        setArchived(*module, lock, true);
        FAIL() << "a gone item was archived";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), noLongerAvailableText());
    }
    // The delete check on a gone item also throws instead of returning a DeleteCheck.
    EXPECT_THROW(checkDelete(*module, lock), Error);
}

// ---------------------------------------------------------------- locks held elsewhere

TEST_P(ItemOperations, AnotherConnectionEditingTheItemRefusesTheLock)
{
    const QString key = addItem(number(1));
    createModule();
    // The second connection puts the row in edit, which holds its lock until cancel.
    auto other = data->dbs.connect(QStringLiteral("Evidence"));
    WdMSQuery held(other.get(), {"SELECT * FROM EVP_PRP"});
    held.open();
    held.edit();
    try {
        ItemLock lock(*module, key);
        FAIL() << "the lock was granted twice";
    } catch (const WdDbLockError& e) {
        // The refusal comes with the holder's details, and its message says the record is already
        // being edited.
        ASSERT_TRUE(e.holder().has_value());
        EXPECT_TRUE(e.message().contains(QStringLiteral("The record is already being edited."))) << e.what();
    }
    // The row is released, so the lock can now be taken. While it is held, even the module's own
    // list is refused an edit of that row.
    held.cancel();
    // Given back: now it is ours, and the module's own list cannot edit the row meanwhile.
    ItemLock lock(*module, key);
    WdMSQuery& list = openList();
    EXPECT_THROW(list.edit(), WdDbLockError);
}

TEST_P(ItemOperations, AnotherProcessHoldingTheItemChangesNothing)
{
    // Item 1 is free. Item 2 has an offense link and is held by the worker process, so the checks
    // below can show that nothing of it changed.
    addItem(number(1));
    const QString heldKey = addItem(number(2));
    addOffenseProperty(number(2));
    createModule();
    holdInOtherProcess(heldKey);
    try {
        ItemLock lock(*module, heldKey);
        FAIL() << "the other process's lock was ignored";
    } catch (const WdDbLockError& e) {
        ASSERT_TRUE(e.holder().has_value());
        // The holder is identified by the worker's program name.
        EXPECT_EQ(e.holder()->programName, "lock_holder_worker");
    }
    WdMSQuery& list = openList();
    // archiveAll archives the free item and lists the held one in lockedNumbers instead of
    // failing. Afterwards the held item's flag, its row and its offense link are unchanged, and no
    // lock is left.
    const ArchiveAllResult r = archiveAll(*module, list);
    EXPECT_EQ(r.archived, 1);
    EXPECT_EQ(r.lockedNumbers, QStringList{number(2)});
    EXPECT_FALSE(archived(number(2)));
    EXPECT_EQ(rowsOf(number(2)), 1);
    EXPECT_EQ(offenseLinksTo(number(2)), 1);
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

// ---------------------------------------------------------------- delete

struct DeleteCase
{
    const char* label;
    // These flags say whether a custody entry, a person, an image or an analysis task is inserted
    // for the item.
    bool entry, person, image, analysisTask;
    DeleteCheck expected;
};

void PrintTo(const DeleteCase& c, std::ostream* os)
{
    *os << c.label;
}

// The checks run in a fixed order (custody entries, persons, images, analysis tasks), and only the
// first kind found is reported, as the last three cases show.
const DeleteCase deleteCases[] = {
    {"Nothing", false, false, false, false, DeleteCheck::Ok},
    {"CustodyEntry", true, false, false, false, DeleteCheck::HasCustody},
    {"Person", false, true, false, false, DeleteCheck::HasPersons},
    {"Image", false, false, true, false, DeleteCheck::HasImages},
    {"AnalysisTask", false, false, false, true, DeleteCheck::HasAnalysisTasks},
    {"EntryIsToldBeforePersonAndImage", true, true, true, false, DeleteCheck::HasCustody},
    {"PersonIsToldBeforeImage", false, true, true, false, DeleteCheck::HasPersons},
    {"ImageIsToldBeforeAnalysisTask", false, false, true, true, DeleteCheck::HasImages},
};

class DeleteRules : public ::testing::TestWithParam<std::tuple<Engine, DeleteCase>>, protected ItemFixture
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(GetParam()));
        start(std::get<0>(GetParam()));
    }
    void TearDown() override { finish(); }
};

TEST_P(DeleteRules, RelatedRowsRefuseTheDelete)
{
    const DeleteCase& c = std::get<1>(GetParam());
    const QString evpNo = number(1);
    // A second item with its own link shows that the delete touches only the locked item.
    const QString key = addItem(evpNo);
    addItem(number(2));
    addOffenseProperty(evpNo);
    addOffenseProperty(number(2));
    WdSqlDatabase& db = data->evidence();
    // Each related row is tied to the item by EVPNO in its own table: EVP_COC, EVP_PER, Evp_Img or
    // EvidenceAnalysis.
    if (c.entry)
        db.exec(QStringLiteral("INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, EVENT) VALUES (:K, :N, 'RECEIVED')"), {{"K", newUniqueKey()}, {"N", evpNo}});
    if (c.person)
        db.exec(QStringLiteral("INSERT INTO EVP_PER (UNIQUEKEY, EVPNO, NAME) VALUES (:K, :N, 'DOE, JOHN')"), {{"K", newUniqueKey()}, {"N", evpNo}});
    if (c.image)
        db.exec(QStringLiteral("INSERT INTO Evp_Img (UNIQUEKEY, EVPNO, DESCRIPT) VALUES (:K, :N, 'FRONT')"), {{"K", newUniqueKey()}, {"N", evpNo}});
    if (c.analysisTask)
        db.exec(QStringLiteral("INSERT INTO EvidenceAnalysis (UniqueKey, EvpNo, Description) VALUES (:K, :N, 'LATENT PRINTS')"),
                {{"K", newUniqueKey()}, {"N", evpNo}});
    createModule();

    ItemLock lock(*module, key);
    EXPECT_EQ(checkDelete(*module, lock), c.expected);
    if (c.expected == DeleteCheck::Ok) {
        // The delete removes the item's row, and its offense link loses its EVPNO rather than
        // being deleted. The one link with an empty EVPNO is that link, because item 2's link
        // still carries its number.
        deleteItem(*module, lock);
        EXPECT_EQ(rowsOf(evpNo), 0);
        EXPECT_EQ(offenseLinksTo(evpNo), 0);
        EXPECT_EQ(offense->scalar(QStringLiteral("SELECT COUNT(*) FROM OFF_PRP WHERE EVPNO = ''")).toInt(), 1);
    } else {
        // Asked to delete anyway, it refuses with the same text and changes nothing.
        try {
            // deleteItem runs the check again by itself, so a caller that skipped checkDelete
            // still gets the refusal text and no change.
            deleteItem(*module, lock);
            FAIL() << "a refused item was deleted";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), deleteRefusalText(c.expected));
        }
        EXPECT_EQ(rowsOf(evpNo), 1);
        EXPECT_EQ(offenseLinksTo(evpNo), 1);
    }
    // The other item and its link are untouched either way.
    EXPECT_EQ(rowsOf(number(2)), 1);
    EXPECT_EQ(offenseLinksTo(number(2)), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, DeleteRules, ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(deleteCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, DeleteCase>>& info) {
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

TEST(DeleteRefusalText, TextOfEachRefusal)
{
    EXPECT_EQ(deleteRefusalText(DeleteCheck::HasCustody), "RECORD CANNOT BE DELETED IF CHAIN OF CUSTODY EXISTS!");
    EXPECT_EQ(deleteRefusalText(DeleteCheck::HasPersons), "RECORD CANNOT BE DELETED IF PERSONS EXIST!");
    EXPECT_EQ(deleteRefusalText(DeleteCheck::HasImages), "RECORD CANNOT BE DELETED IF IMAGES EXIST!");
    EXPECT_EQ(deleteRefusalText(DeleteCheck::HasAnalysisTasks), "RECORD CANNOT BE DELETED IF ANALYSIS TASKS EXIST!");
    EXPECT_TRUE(deleteRefusalText(DeleteCheck::Ok).isEmpty());
}

TEST_P(ItemOperations, ADeleteThatFailsHalfWayKeepsTheOffenseLinks)
{
    const QString evpNo = number(1);
    const QString key = addItem(evpNo);
    addOffenseProperty(evpNo);
    // The item's row refuses to go, after the links were already cleared in the same transaction.
    data->failOn(QStringLiteral("keep_items"), QStringLiteral("DELETE"), QStringLiteral("EVP_PRP"));
    createModule();
    {
        // The lock lives in its own scope, so it is released before the lock count is checked.
        ItemLock lock(*module, key);
        ASSERT_EQ(checkDelete(*module, lock), DeleteCheck::Ok);
        EXPECT_THROW(deleteItem(*module, lock), DbError);
    }
    // The row and the link are both as they were, and no transaction is left open.
    EXPECT_EQ(rowsOf(evpNo), 1);
    EXPECT_EQ(offenseLinksTo(evpNo), 1);
    EXPECT_FALSE(module->dbEvidence().inTransaction());
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

// ---------------------------------------------------------------- archive all search results

TEST_P(ItemOperations, ArchiveAllCountsEachKindAndSkipsLockedItems)
{
    // Items 1 to 8 are: plain; archived; PreventArchive; in custody; to be locked elsewhere;
    // PreventArchive and custody; plain but archived later; plain but deleted later.
    addItem(number(1));
    addItem(number(2), {true, false, false});
    addItem(number(3), {false, true, false});
    addItem(number(4), {false, false, true});
    const QString lockedKey = addItem(number(5));
    addItem(number(6), {false, true, true});
    addItem(number(7));
    addItem(number(8));
    createModule();
    WdMSQuery& list = openList();
    // Counting from zero, row 3 is item 4, and the checks at the end expect the refreshed list to
    // be back on it.
    list.moveTo(3);
    // Since the search: item 7 was archived elsewhere, item 8 deleted elsewhere, item 5 is being edited.
    setFlags(number(7), {true, false, false});
    data->evidence().exec(QStringLiteral("DELETE FROM EVP_PRP WHERE EVPNO = :N"), {{"N", number(8)}});
    auto other = data->dbs.connect(QStringLiteral("Evidence"));
    WdMSQuery held(other.get(), {"SELECT * FROM EVP_PRP WHERE UNIQUEKEY = :K"});
    held.paramByName("K").value = lockedKey;
    held.open();
    held.edit();

    std::vector<std::pair<int, int>> told;
    // The callback records each (done, total) pair and returns true to go on.
    const ArchiveAllResult r = archiveAll(*module, list, {[&](int done, int total) {
                                              told.emplace_back(done, total);
                                              return true;
                                          }});
    // Item 1 is archived. Items 2 and 7 are already archived. Items 3 and 6 are refused for
    // PreventArchive, and 6 counts only there although it is also in custody. Item 4 is refused
    // for custody, item 5 is locked, and item 8 is gone. A kind with no items gets no line.
    EXPECT_EQ(r.summary(), "1 item(s) successfully archived.  " + crlf + crlf + "2 item(s) already archived.  " + crlf + crlf +
                               "2 item(s) could not be archived due to the Prevent Archive option.  Property Number(s): " + crlf + crlf +
                               number(3) + crlf + number(6) + crlf +
                               "1 item(s) could not be archived due to the Chain of Custody.  Property Number(s): " + crlf + crlf +
                               number(4) + crlf +
                               "1 item(s) could not be archived because they are being edited elsewhere.  Property Number(s): " + crlf +
                               crlf + number(5) + crlf + "1 item(s) no longer exist.  Property Number(s): " + crlf + crlf + number(8) + crlf);
    // The callback is called once for each of the eight rows read by the search, and the last call
    // is (8, 8).
    EXPECT_EQ(told.size(), 8u);
    EXPECT_EQ(told.back(), std::make_pair(8, 8));
    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(archived(number(1)));
    for (int n : {3, 4, 5, 6})
        EXPECT_FALSE(archived(number(n))) << n;
    EXPECT_EQ(recordlocks::heldCount(), 0);
    // The list was refreshed and kept its row.
    EXPECT_EQ(list.recordCount(), 7);
    EXPECT_EQ(list.text("EVPNO"), number(4));
    // The other connection's edit is released.
    held.cancel();
}

TEST_P(ItemOperations, ArchiveAllOverArchivedItemsReportsNoneArchived)
{
    for (int n = 1; n <= 3; ++n)
        addItem(number(n), {true, false, false});
    createModule();
    const ArchiveAllResult r = archiveAll(*module, openList());
    // With nothing archived, the first line still appears with 0, and only "already archived"
    // follows.
    EXPECT_EQ(r.summary(), "0 item(s) successfully archived.  " + crlf + crlf + "3 item(s) already archived.  " + crlf + crlf);
}

TEST_P(ItemOperations, ArchiveAllStopsWhereItIsCancelled)
{
    for (int n = 1; n <= 4; ++n)
        addItem(number(n));
    createModule();
    // The callback returns false when done reaches 2, so r.done is 2: items 1 and 2 are archived,
    // and 3 and 4 are left as they were.
    const ArchiveAllResult r = archiveAll(*module, openList(), {[](int done, int) { return done < 2; }});
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.done, 2);
    EXPECT_EQ(r.summary(), "2 item(s) successfully archived.  " + crlf + crlf + "Cancelled after 2 of 4 item(s); the remaining items were not changed." + crlf);
    EXPECT_TRUE(archived(number(1)));
    EXPECT_TRUE(archived(number(2)));
    EXPECT_FALSE(archived(number(3)));
    EXPECT_FALSE(archived(number(4)));
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

TEST_P(ItemOperations, ArchiveAllAcrossBatchesCancelledInTheSecond)
{
    {
        // All 700 inserts are in one transaction. Every hundredth item (100, 200, … 700) has
        // PreventArchive set.
        Transaction t(data->evidence());
        for (int n = 1; n <= 700; ++n)
            addItem(number(n), {false, n % 100 == 0, false});
        t.commit();
    }
    createModule();
    // Stopping at 650 covers items 1 to 650. Six of them (100 to 600) are prevented, so 644 are
    // archived, and the database count agrees, so work done before the cancel is kept.
    const ArchiveAllResult r = archiveAll(*module, openList(), {[](int done, int) { return done < 650; }});
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.archived, 644);
    EXPECT_EQ(r.prevented, 6);
    const int archivedRows = data->evidence().scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_PRP WHERE ARCHIVE = 1")).toInt();
    EXPECT_EQ(archivedRows, 644);
    // Item 649 is archived, and item 651, after the stop, is not.
    EXPECT_TRUE(archived(number(650 - 1)));
    EXPECT_FALSE(archived(number(651)));
}

TEST_P(ItemOperations, ArchiveAllRefreshesTheListWhenItFails)
{
    addItem(number(1));
    addItem(number(2));
    createModule();
    WdMSQuery& list = openList();
    try {
        // The callback throws on its first call, and the same Error comes out of archiveAll.
        archiveAll(*module, list, {[&](int, int) -> bool { throw Error(QStringLiteral("stop here")); }});
        FAIL() << "the failure was swallowed";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "stop here");
    }
    // Even after the failure the list is open again, no lock is held, and item 1 is not left
    // archived.
    EXPECT_TRUE(list.isActive());
    EXPECT_EQ(recordlocks::heldCount(), 0);
    EXPECT_FALSE(archived(number(1)));
}

// Each ItemOperations test runs once for every engine.
INSTANTIATE_TEST_SUITE_P(Engines, ItemOperations, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
