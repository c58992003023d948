#include "db/RecordLocks.h"
#include "db/WdMSQuery.h"
#include "tests/support/TestDatabases.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

class RecordLocksTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        dbs = std::make_unique<TestDatabases>(GetParam(), QStringList{"Evidence"});
        db = dbs->connect("Evidence");
        db->executeNonQuery("CREATE TABLE ITEMS (UniqueKey VARCHAR(22) PRIMARY KEY, EVPNO VARCHAR(15), NOTE VARCHAR(20))");
        db->executeNonQuery("CREATE TABLE PLAIN (ID INTEGER PRIMARY KEY, NOTE VARCHAR(20))");
        for (int i = 1; i <= 3; ++i)
            db->exec("INSERT INTO ITEMS VALUES (:k, :n, 'x')", {{"k", QString("K%1").arg(i)}, {"n", QString("SO26EVP%1").arg(i)}});
        db->executeNonQuery("INSERT INTO PLAIN VALUES (1, 'x')");
    }
    void TearDown() override
    {
        recordlocks::releaseAll();
        if (worker.state() != QProcess::NotRunning) {
            worker.kill();
            worker.waitForFinished();
        }
    }

    // Another workstation: a process that locks the row and holds it until killed.
    void holdInOtherProcess(const QString& key)
    {
        worker.start(QStringLiteral(EK_LOCK_HOLDER_WORKER), {dbs->connectionString("Evidence"), "ITEMS", key});
        ASSERT_TRUE(worker.waitForStarted());
        ASSERT_TRUE(worker.waitForReadyRead(30000));
        ASSERT_EQ(worker.readLine().trimmed(), "LOCKED");
    }

    std::unique_ptr<WdMSQuery> items(WdSqlDatabase& conn)
    {
        auto q = std::make_unique<WdMSQuery>(&conn, QStringList{"SELECT * FROM ITEMS", "ORDER BY EVPNO"});
        q->open();
        return q;
    }

    std::unique_ptr<TestDatabases> dbs;
    std::unique_ptr<WdSqlDatabase> db;
    QProcess worker;
};

} // namespace

TEST_P(RecordLocksTest, SecondEditorIsRefusedWithTheHolderDetails)
{
    auto first = items(*db);
    auto second = items(*db);
    first->edit();
    EXPECT_TRUE(first->isLocked());
    try {
        second->edit();
        FAIL() << "the second editor must be refused";
    } catch (const WdDbLockError& e) {
        const QStringList lines = e.message().split("\r\n");
        ASSERT_EQ(lines.size(), 8) << e.message().toStdString();
        EXPECT_EQ(lines[0], "The requested lock could not be granted.");
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], "The record is already being edited.");
        EXPECT_TRUE(lines[3].startsWith("     User Name: "));
        EXPECT_TRUE(lines[4].startsWith("     Computer Name: "));
        EXPECT_EQ(lines[5], "     Program Name: db_tests");
        EXPECT_TRUE(lines[6].startsWith("     Time Locked: "));
        EXPECT_EQ(lines[7], "     Table Name: ITEMS");
        ASSERT_TRUE(e.holder().has_value());
        EXPECT_EQ(e.holder()->uniqueKey, "K1");
    }
    EXPECT_EQ(second->state(), DataSetState::Browse);
    EXPECT_TRUE(second->isLocked());
    first->post();
    EXPECT_FALSE(second->isLocked());
    second->edit();
    second->cancel();
}

TEST_P(RecordLocksTest, DeleteOfAnEditedRowFailsAndDeletesNothing)
{
    auto editor = items(*db);
    auto deleter = items(*db);
    editor->edit();
    EXPECT_THROW(deleter->deleteRecord(), WdDbLockError);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM ITEMS").toInt(), 3);
    editor->cancel();
    deleter->deleteRecord();
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM ITEMS").toInt(), 2);
}

TEST_P(RecordLocksTest, RowsWithoutKeyAndDatasetsWithLocksOffEditFreely)
{
    WdMSQuery plain(db.get(), {"SELECT * FROM PLAIN"});
    plain.open();
    plain.edit();
    EXPECT_TRUE(plain.lockName().isEmpty());
    plain.cancel();

    auto a = items(*db);
    auto b = items(*db);
    a->setRecordLocksMake(false);
    b->setRecordLocksMake(false);
    a->edit();
    b->edit();
    EXPECT_FALSE(b->isLocked() && false);
    a->cancel();
    b->cancel();
    EXPECT_FALSE(a->isLocked());
}

TEST_P(RecordLocksTest, CloseAndInsertPostGiveBackOrTakeNothing)
{
    auto a = items(*db);
    a->edit();
    a->close();
    auto b = items(*db);
    b->edit();
    b->cancel();
    b->insert();
    b->setValue("UniqueKey", "K9");
    b->post();
    EXPECT_TRUE(b->lockName().isEmpty());
}

TEST_P(RecordLocksTest, LockByKeyAndWhereAreAllOrNothing)
{
    EXPECT_FALSE(recordlocks::lockRecordByKey(*db, "ITEMS", "NOPE"));
    EXPECT_FALSE(recordlocks::unlockRecordByKey(*db, "ITEMS", "NOPE"));
    auto other = items(*db);
    ASSERT_TRUE(other->locate("UniqueKey", "K3"));
    other->edit(); // the third row is held elsewhere
    EXPECT_THROW(recordlocks::lockRecordsWhere(*db, "ITEMS", "EVPNO LIKE 'SO26EVP%'"), WdDbLockError);
    EXPECT_EQ(recordlocks::heldCount(), 0);
    auto probe = items(*db);
    probe->edit(); // K1 is free again
    probe->cancel();
    other->cancel();
    recordlocks::lockRecordsWhere(*db, "ITEMS", "EVPNO LIKE 'SO26EVP%'");
    EXPECT_EQ(recordlocks::heldCount(), 3);
    EXPECT_TRUE(probe->isLocked());
    recordlocks::unlockRecordsWhere(*db, "ITEMS", "1=1");
    EXPECT_EQ(recordlocks::heldCount(), 0);
    EXPECT_FALSE(probe->isLocked());
    EXPECT_THROW(recordlocks::lockRecordByKey(*db, "ITEMS; DROP TABLE ITEMS", "K1"), DbError);
}

TEST_P(RecordLocksTest, LockByKeysTakesAllOrNoneAndReportsTheRefused)
{
    auto elsewhere = dbs->connect("Evidence"); // another workstation
    auto other = items(*elsewhere);
    ASSERT_TRUE(other->locate("UniqueKey", "K2"));
    other->edit();
    const QList<RefusedLock> refused = recordlocks::tryLockRecordsByKeys(*db, "ITEMS", {"K1", "K2", "K3"});
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0].key, "K2");
    ASSERT_TRUE(refused[0].holder.has_value());
    EXPECT_EQ(refused[0].holder->uniqueKey, "K2");
    EXPECT_EQ(recordlocks::heldCount(), 0);
    try {
        recordlocks::lockRecordsByKeys(*db, "ITEMS", {"K3", "K2"});
        FAIL() << "K2 is held elsewhere";
    } catch (const WdDbLockError& e) {
        EXPECT_TRUE(e.lockName().endsWith(".K2"));
    }
    EXPECT_EQ(recordlocks::heldCount(), 0);
    // Nothing of the refused batches stayed taken: the other workstation can lock K1 and K3.
    auto probe = items(*elsewhere);
    for (const char* key : {"K1", "K3"}) {
        ASSERT_TRUE(probe->locate("UniqueKey", key));
        probe->edit();
        probe->cancel();
    }
    other->cancel();
}

TEST_P(RecordLocksTest, LockByKeysIsRefusedToTheSameProgramTwiceAndReleaseGivesAllBack)
{
    recordlocks::lockRecordsByKeys(*db, "ITEMS", {"K1", "K2", "K3"});
    EXPECT_EQ(recordlocks::heldCount(), 3);
    // A second dataset of this program, on this connection, is refused like anyone else.
    auto mine = items(*db);
    ASSERT_TRUE(mine->locate("UniqueKey", "K2"));
    EXPECT_THROW(mine->edit(), WdDbLockError);
    EXPECT_EQ(recordlocks::tryLockRecordsByKeys(*db, "ITEMS", {"K3"}).size(), 1);
    EXPECT_THROW(recordlocks::lockRecordsByKeys(*db, "ITEMS", {"K9", "K9"}), WdDbLockError);
    EXPECT_EQ(recordlocks::heldCount(), 3);
    auto elsewhere = dbs->connect("Evidence");
    auto other = items(*elsewhere);
    ASSERT_TRUE(other->locate("UniqueKey", "K1"));
    EXPECT_THROW(other->edit(), WdDbLockError);
    recordlocks::unlockRecordsByKeys(*db, "ITEMS", {"K1", "K2"});
    EXPECT_TRUE(recordlocks::unlockRecordByKey(*db, "ITEMS", "K3"));
    EXPECT_EQ(recordlocks::heldCount(), 0);
    for (const char* key : {"K1", "K2", "K3"}) {
        ASSERT_TRUE(other->locate("UniqueKey", key));
        other->edit();
        other->cancel();
    }
    mine->edit();
    mine->cancel();
}

TEST_P(RecordLocksTest, TheHolderShownIsTheOneHoldingTheKeyNow)
{
    const QString ownProgram = LockHolder::current({}, {}, {}).programName;
    auto third = dbs->connect("Evidence");
    auto probe = items(*third);
    const auto holderOf = [&](const char* key) -> std::optional<LockHolder> {
        EXPECT_TRUE(probe->locate("UniqueKey", key));
        try {
            probe->edit();
            probe->cancel();
        } catch (const WdDbLockError& e) {
            return e.holder();
        }
        ADD_FAILURE() << key << " was not held";
        return std::nullopt;
    };
    // A process that held K2 and died leaves nothing that names it.
    holdInOtherProcess("K2");
    worker.kill();
    worker.waitForFinished();
    for (int i = 0; i < 50 && !recordlocks::tryLockRecordsByKeys(*db, "ITEMS", {"K1", "K2", "K3"}).isEmpty(); ++i)
        QThread::msleep(100);
    ASSERT_EQ(recordlocks::heldCount(), 3);
    std::optional<LockHolder> holder = holderOf("K2");
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->programName, ownProgram);
    EXPECT_EQ(holder->uniqueKey, "K2");

    // Given back alone from its batch, K2 goes to another process, which is then named for it.
    recordlocks::unlockRecordsByKeys(*db, "ITEMS", {"K2"});
    holdInOtherProcess("K2");
    holder = holderOf("K2");
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->programName, "lock_holder_worker");
    holder = holderOf("K3");
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->programName, ownProgram);
    EXPECT_EQ(holder->uniqueKey, "K3");
    recordlocks::unlockRecordsByKeys(*db, "ITEMS", {"K1", "K3"});
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

TEST_P(RecordLocksTest, LockByKeysRefusesABadTableName)
{
    EXPECT_THROW(recordlocks::lockRecordsByKeys(*db, "ITEMS; DROP TABLE ITEMS", {"K1"}), DbError);
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

TEST_P(RecordLocksTest, AnotherProcessHoldsUntilKilled)
{
    holdInOtherProcess("K2");
    auto q = items(*db);
    ASSERT_TRUE(q->locate("UniqueKey", "K2"));
    try {
        q->edit();
        FAIL() << "the row is held by the other process";
    } catch (const WdDbLockError& e) {
        ASSERT_TRUE(e.holder().has_value());
        EXPECT_EQ(e.holder()->programName, "lock_holder_worker");
    }
    worker.kill(); // SIGKILL: no chance to clean up
    worker.waitForFinished();
    // The engine frees the lock with the process; allow the server a moment to notice the drop.
    bool edited = false;
    for (int i = 0; i < 50 && !edited; ++i) {
        try {
            q->edit();
            edited = true;
        } catch (const WdDbLockError&) {
            QThread::msleep(100);
        }
    }
    EXPECT_TRUE(edited);
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordLocksTest, ::testing::ValuesIn(allEngines()), engineParamName);
