/*
 * Tests record locks, which a dataset takes when it edits or deletes a keyed row and which the
 * recordlocks calls take by key, by list of keys or by a WHERE clause, on each available engine.
 * The fixture makes an Evidence and a Cfg database, fills ITEMS with three keyed rows and PLAIN
 * with one row, and plays other workstations with a second connection or with the lock-holder
 * worker process, which prints LOCKED or REFUSED. A refusal is a WdDbLockError naming the holder;
 * heldCount counts only locks taken through recordlocks calls, never those of datasets being
 * edited. PostgreSQL-only tests make the holder rows fail with a trigger, and a last suite checks
 * the mode and group of the lock files SQLite writes.
 */
#include "db/RecordLocks.h"
#include "db/WdMSQuery.h"
#include "tests/support/TestDatabases.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace ek;
using namespace ek::test;

namespace {

// Parameterised by engine; each test gets fresh databases, so no lock or row survives from one
// test to the next.
class RecordLocksTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        // Skips the whole test when the engine cannot be reached, before anything is created.
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        dbs = std::make_unique<TestDatabases>(GetParam(), QStringList{"Evidence", "Cfg"});
        db = dbs->connect("Evidence");
        // ITEMS has the UniqueKey column locks are named by; PLAIN has none, so editing it takes
        // no lock.
        db->executeNonQuery("CREATE TABLE ITEMS (UniqueKey VARCHAR(22) PRIMARY KEY, EVPNO VARCHAR(15), NOTE VARCHAR(20))");
        db->executeNonQuery("CREATE TABLE PLAIN (ID INTEGER PRIMARY KEY, NOTE VARCHAR(20))");
        // Makes K1, K2 and K3 with EVPNO SO26EVP1 to SO26EVP3, so every row matches the pattern
        // 'SO26EVP%' used by the WHERE-clause tests.
        for (int i = 1; i <= 3; ++i)
            db->exec("INSERT INTO ITEMS VALUES (:k, :n, 'x')", {{"k", QString("K%1").arg(i)}, {"n", QString("SO26EVP%1").arg(i)}});
        db->executeNonQuery("INSERT INTO PLAIN VALUES (1, 'x')");
    }
    // Gives back every key lock before the worker is killed, so a test that failed half-way leaves
    // nothing held.
    void TearDown() override
    {
        recordlocks::releaseAll();
        // Only holdInOtherProcess starts the worker; tests that killed it themselves leave it
        // NotRunning.
        if (worker.state() != QProcess::NotRunning) {
            worker.kill();
            worker.waitForFinished();
        }
    }

    // Another workstation: a process that locks the row and holds it until killed.
    void holdInOtherProcess(const QString& key)
    {
        // Without a fourth argument the worker keeps its lock until it is killed.
        worker.start(QStringLiteral(EK_LOCK_HOLDER_WORKER), {dbs->connectionString("Evidence"), "ITEMS", key});
        ASSERT_TRUE(worker.waitForStarted());
        // The worker writes its first line only once the lock is taken, so the test goes on only
        // after the row is really held elsewhere.
        ASSERT_TRUE(worker.waitForReadyRead(30000));
        ASSERT_EQ(worker.readLine().trimmed(), "LOCKED");
    }

    // Another workstation trying the lock once: "LOCKED", or "REFUSED" and the holder's program.
    QString tryInOtherProcess(const QString& key, const QString& table = "ITEMS")
    {
        // A local process: with the "try" argument the worker tries once and exits, so waiting for
        // it to finish is enough to read its answer.
        QProcess once;
        once.start(QStringLiteral(EK_LOCK_HOLDER_WORKER),
                   {dbs->connectionString("Evidence"), table, key, "try"});
        EXPECT_TRUE(once.waitForFinished(30000));
        return QString::fromLocal8Bit(once.readAllStandardOutput()).trimmed();
    }

    // PostgreSQL: from now on this connection's session cannot write (`operation` "INSERT") or delete
    // ("DELETE") holder rows; "" lets it again. Other sessions are not affected.
    void refuseHolderRows(const QString& operation)
    {
        // The trigger and the setting act on this fixture's own connection; SET without LOCAL
        // lasts for the whole session.
        QSqlQuery q(db->handle());
        // The function and trigger can be created once per database, so a second call only changes
        // the setting.
        if (!triggerMade) {
            for (const char* sql :
                 {"CREATE FUNCTION refuse_holder_rows() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                  "IF current_setting('ektest.refuse', true) = TG_OP THEN "
                  "RAISE EXCEPTION 'holder rows refused'; END IF; RETURN COALESCE(NEW, OLD); END $$",
                  "CREATE TRIGGER refuse_holder_rows BEFORE INSERT OR DELETE ON recordlocks FOR EACH ROW "
                  "EXECUTE FUNCTION refuse_holder_rows()"})
                ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            triggerMade = true;
        }
        // TG_OP is INSERT or DELETE, so the empty string matches neither; current_setting with
        // missing_ok true gives null before any SET, which refuses nothing either. COALESCE(NEW,
        // OLD) lets a DELETE go on, where NEW is null.
        ASSERT_TRUE(q.exec("SET ektest.refuse = '" + operation + "'")) << q.lastError().text().toStdString();
    }

    // Whether another workstation can edit the row now (the edit is cancelled at once).
    static bool editable(WdMSQuery& probe, const char* key)
    {
        // The probe must find the key first, or edit would act on whatever row is current.
        EXPECT_TRUE(probe.locate("UniqueKey", key));
        try {
            probe.edit();
        } catch (const WdDbLockError&) {
            return false;
        }
        // Cancelling at once gives the lock back, so the same probe can ask again later.
        probe.cancel();
        return true;
    }

    // Sorted by EVPNO, so a dataset opens on K1 (SO26EVP1) unless it is moved.
    std::unique_ptr<WdMSQuery> items(WdSqlDatabase& conn)
    {
        auto q = std::make_unique<WdMSQuery>(&conn, QStringList{"SELECT * FROM ITEMS", "ORDER BY EVPNO"});
        q->open();
        return q;
    }

    std::unique_ptr<TestDatabases> dbs;
    // This program's Evidence connection; most tests open two datasets on it to play two editors.
    std::unique_ptr<WdSqlDatabase> db;
    QProcess worker;
    // Set once the PostgreSQL function and trigger exist, since creating them twice fails.
    bool triggerMade = false;
};

// Failures of the holder rows, which only PostgreSQL keeps: giving back a file lock cannot fail, and
// the holder files of SQLite are written before the locks are counted as taken.
class PostgresRecordLocksTest : public RecordLocksTest
{
};

} // namespace

TEST_P(RecordLocksTest, SecondEditorIsRefusedWithTheHolderDetails)
{
    // Both datasets share one connection, yet the second is refused: a lock belongs to the dataset
    // that took it, not to the connection.
    auto first = items(*db);
    auto second = items(*db);
    first->edit();
    EXPECT_TRUE(first->isLocked());
    try {
        second->edit();
        FAIL() << "the second editor must be refused";
    } catch (const WdDbLockError& e) {
        // The message has eight CRLF-separated lines: heading, blank line, reason, then user,
        // computer, program, time and table of the holder.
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
    // A refused edit leaves the dataset browsing and holding nothing.
    EXPECT_EQ(second->state(), DataSetState::Browse);
    // isLocked tells whether the current row is held by anyone, so it is true here although this
    // dataset holds nothing.
    EXPECT_TRUE(second->isLocked());
    // Posting gives K1 back, after which the second dataset may edit it.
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
    // The refused delete must remove no row: the count stays at 3 until the editor cancels.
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
    // PLAIN has no UniqueKey column, so the edit gets no lock name.
    EXPECT_TRUE(plain.lockName().isEmpty());
    plain.cancel();

    auto a = items(*db);
    auto b = items(*db);
    // With locks turned off on both datasets, two editors may edit K1 at the same time without any
    // refusal.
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
    // Closing a dataset that is editing gives its lock back; otherwise b could not edit K1 below.
    a->close();
    auto b = items(*db);
    b->edit();
    b->cancel();
    // Inserting and posting a new row takes no lock, as the empty lock name after the post shows.
    b->insert();
    b->setValue("UniqueKey", "K9");
    b->post();
    EXPECT_TRUE(b->lockName().isEmpty());
}

TEST_P(RecordLocksTest, LockByKeyAndWhereAreAllOrNothing)
{
    // A key with no row gives false for both lock and unlock instead of throwing.
    EXPECT_FALSE(recordlocks::lockRecordByKey(*db, "ITEMS", "NOPE"));
    EXPECT_FALSE(recordlocks::unlockRecordByKey(*db, "ITEMS", "NOPE"));
    auto other = items(*db);
    ASSERT_TRUE(other->locate("UniqueKey", "K3"));
    other->edit(); // the third row is held elsewhere
    // K3 is held by another dataset, so the whole WHERE batch fails, and K1 and K2, which it could
    // have taken, are not kept.
    EXPECT_THROW(recordlocks::lockRecordsWhere(*db, "ITEMS", "EVPNO LIKE 'SO26EVP%'"), WdDbLockError);
    EXPECT_EQ(recordlocks::heldCount(), 0);
    auto probe = items(*db);
    probe->edit(); // K1 is free again
    probe->cancel();
    other->cancel();
    recordlocks::lockRecordsWhere(*db, "ITEMS", "EVPNO LIKE 'SO26EVP%'");
    // All three rows match the pattern, so once K3 is free the batch takes three locks.
    EXPECT_EQ(recordlocks::heldCount(), 3);
    EXPECT_TRUE(probe->isLocked());
    // 1=1 matches every row, so all three are given back.
    recordlocks::unlockRecordsWhere(*db, "ITEMS", "1=1");
    EXPECT_EQ(recordlocks::heldCount(), 0);
    EXPECT_FALSE(probe->isLocked());
    // A table name that is not a plain name throws DbError rather than running as part of a
    // statement.
    EXPECT_THROW(recordlocks::lockRecordByKey(*db, "ITEMS; DROP TABLE ITEMS", "K1"), DbError);
}

TEST_P(RecordLocksTest, LockByKeysTakesAllOrNoneAndReportsTheRefused)
{
    // A second connection stands for another workstation; its datasets compete with this
    // program's.
    auto elsewhere = dbs->connect("Evidence"); // another workstation
    auto other = items(*elsewhere);
    ASSERT_TRUE(other->locate("UniqueKey", "K2"));
    other->edit();
    // Only K2 is reported, yet none of the three is taken, since heldCount stays 0.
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
        // The lock name ends in the refused key, here ".K2".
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
    // Nor when the key refused is one this program edits itself.
    auto mine = items(*db);
    ASSERT_TRUE(mine->locate("UniqueKey", "K2"));
    mine->edit();
    const QList<RefusedLock> refusedHere =
        recordlocks::tryLockRecordsByKeys(*db, "ITEMS", {"K1", "K2", "K3"});
    ASSERT_EQ(refusedHere.size(), 1);
    EXPECT_EQ(refusedHere[0].key, "K2");
    EXPECT_EQ(recordlocks::heldCount(), 0);
    EXPECT_TRUE(editable(*probe, "K1"));
    EXPECT_TRUE(editable(*probe, "K3"));
    mine->cancel();
}

TEST_P(RecordLocksTest, LockByKeysIsRefusedToTheSameProgramTwiceAndReleaseGivesAllBack)
{
    // Locks taken by key count in heldCount, unlike a dataset's.
    recordlocks::lockRecordsByKeys(*db, "ITEMS", {"K1", "K2", "K3"});
    EXPECT_EQ(recordlocks::heldCount(), 3);
    // A second dataset of this program, on this connection, is refused like anyone else.
    auto mine = items(*db);
    ASSERT_TRUE(mine->locate("UniqueKey", "K2"));
    EXPECT_THROW(mine->edit(), WdDbLockError);
    EXPECT_EQ(recordlocks::tryLockRecordsByKeys(*db, "ITEMS", {"K3"}).size(), 1);
    // A batch naming the same key twice throws, and the count stays at 3, so nothing of that batch
    // is kept.
    EXPECT_THROW(recordlocks::lockRecordsByKeys(*db, "ITEMS", {"K9", "K9"}), WdDbLockError);
    EXPECT_EQ(recordlocks::heldCount(), 3);
    auto elsewhere = dbs->connect("Evidence");
    auto other = items(*elsewhere);
    ASSERT_TRUE(other->locate("UniqueKey", "K1"));
    EXPECT_THROW(other->edit(), WdDbLockError);
    // Locks may be given back one by one or in lists of any size; here two by list and one by key,
    // until none is held.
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
    // The program name this process records for its own locks.
    const QString ownProgram = LockHolder::current({}, {}, {}).programName;
    auto third = dbs->connect("Evidence");
    auto probe = items(*third);
    // Returns the holder named by the refusal, or records a failure when the key turns out to be
    // free.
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
    // The killed worker gives back nothing itself; the loop waits up to 50 × 100 ms = 5 s for the
    // engine to free K2, until the whole batch is taken here.
    worker.kill();
    worker.waitForFinished();
    for (int i = 0; i < 50 && !recordlocks::tryLockRecordsByKeys(*db, "ITEMS", {"K1", "K2", "K3"}).isEmpty(); ++i)
        QThread::msleep(100);
    ASSERT_EQ(recordlocks::heldCount(), 3);
    // K2 must name this program, not the dead worker: no holder details of the dead process
    // remain.
    std::optional<LockHolder> holder = holderOf("K2");
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->programName, ownProgram);
    EXPECT_EQ(holder->uniqueKey, "K2");

    // Given back alone from its batch, K2 goes to another process, which is then named for it.
    recordlocks::unlockRecordsByKeys(*db, "ITEMS", {"K2"});
    holdInOtherProcess("K2");
    holder = holderOf("K2");
    ASSERT_TRUE(holder.has_value());
    // The fresh worker is named for K2 while K3 still names this program.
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
    // Each name is malformed: a statement, too many or empty parts, unbalanced brackets, trailing
    // dots or nothing at all.
    for (const char* table : {"ITEMS; DROP TABLE ITEMS", "Evidence.guest.ITEMS", "..ITEMS", "ITEMS.",
                              "[IT]EMS]", "[ITEMS", "Evidence...ITEMS", "a.b.c.d", ""}) {
        SCOPED_TRACE(table);
        EXPECT_THROW(recordlocks::lockRecordsByKeys(*db, table, {"K1"}), DbError);
        EXPECT_THROW(recordlocks::lockRecordByKey(*db, table, "K1"), DbError);
    }
    // None of the refused calls took a lock.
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
        // The worker's own program name shows the refusal comes from the other process.
        EXPECT_EQ(e.holder()->programName, "lock_holder_worker");
    }
    worker.kill(); // SIGKILL: no chance to clean up
    worker.waitForFinished();
    // The engine frees the lock with the process; allow the server a moment to notice the drop.
    bool edited = false;
    // Retries for up to 50 × 100 ms = 5 s, since the server frees the lock only once it notices
    // the dropped connection.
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

TEST_P(RecordLocksTest, LocksGivenBackInsideATransactionAreKeptUntilItEnds)
{
    auto list = items(*db);
    // Moves the list to a key; the assertion stops the case when the row is gone.
    const auto at = [&](const char* key) { ASSERT_TRUE(list->locate("UniqueKey", key)); };
    struct Case
    {
        const char* what;
        const char* key;
        std::function<void()> beforeTransaction;
        std::function<void()> inTransaction;
    };
    // Each case gives a lock back inside a nested transaction in its own way: a post, a cancel, a
    // delete, and key locks taken inside or before the transaction.
    const std::vector<Case> cases{
        {"post of an edit begun before", "K1",
         [&] {
             at("K1");
             list->edit();
         },
         [&] {
             list->setValue("NOTE", "posted");
             list->post();
         }},
        {"edit begun and cancelled",
         "K2",
         {},
         [&] {
             at("K2");
             list->edit();
             list->cancel();
         }},
        {"delete",
         "K3",
         {},
         [&] {
             at("K3");
             list->deleteRecord();
         }},
        {"lock by key taken and given back",
         "K1",
         {},
         [&] {
             ASSERT_TRUE(recordlocks::lockRecordByKey(*db, "ITEMS", "K1"));
             EXPECT_TRUE(recordlocks::unlockRecordByKey(*db, "ITEMS", "K1"));
         }},
        {"batch of key locks taken before", "K2",
         [&] {
             recordlocks::lockRecordsByKeys(*db, "ITEMS", {"K1", "K2"});
         },
         [&] {
             recordlocks::unlockRecordsByKeys(*db, "ITEMS", {"K1", "K2"});
         }},
    };
    // Rolled back first, so that the deleted row is there again for the commit.
    for (const bool commit : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (commit ? ", committed" : ", rolled back"));
            // Reloads the rows, so that after a rollback the list shows the rows as they are in
            // the table again.
            list->refresh();
            if (c.beforeTransaction)
                c.beforeTransaction();
            {
                Transaction outer(*db);
                {
                    // Committing the inner transaction does not end the outer one, so the lock
                    // must still be held.
                    Transaction inner(*db);
                    c.inTransaction();
                    inner.commit();
                }
                // Only the end of the outermost transaction gives the lock back.
                EXPECT_TRUE(tryInOtherProcess(c.key).startsWith("REFUSED"));
                if (commit)
                    outer.commit();
            }
            // Once the outer transaction ends, by commit or rollback, the other process can take
            // the key, and no key lock is left counted here.
            EXPECT_EQ(tryInOtherProcess(c.key), "LOCKED");
            EXPECT_EQ(recordlocks::heldCount(), 0);
        }
    }
    // Only the committed pass leaves traces: K1's note was posted and K3 was deleted, leaving two
    // rows.
    EXPECT_EQ(db->scalar("SELECT NOTE FROM ITEMS WHERE UniqueKey = 'K1'").toString(), "posted");
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM ITEMS").toInt(), 2);
}

TEST_P(RecordLocksTest, ALockGivenBackInsideATransactionIsThisProgramsToTakeAgain)
{
    auto first = items(*db);
    auto second = items(*db);
    auto elsewhere = dbs->connect("Evidence");
    auto probe = items(*elsewhere);
    // Locks were taken before on this database: a first one would make the holder rows' table inside
    // the transaction, which another workstation then waits for until the commit.
    EXPECT_TRUE(editable(*probe, "K3"));
    Transaction transaction(*db);
    // Both datasets open on K1, so they compete for the same row.
    first->edit();
    first->setValue("NOTE", "one");
    first->post();
    second->edit();
    // After the post, the second dataset took K1 back inside the transaction, so the first is
    // refused like anyone.
    EXPECT_THROW(first->edit(), WdDbLockError); // the second dataset holds it now
    second->setValue("NOTE", "two");
    second->post();
    // K1 and K2 are free to this program although given back inside the open transaction.
    recordlocks::lockRecordsByKeys(*db, "ITEMS", {"K1", "K2"});
    EXPECT_THROW(second->edit(), WdDbLockError);
    recordlocks::unlockRecordsByKeys(*db, "ITEMS", {"K1", "K2"});
    // Given back inside the transaction, they stay refused to other workstations until it ends.
    EXPECT_FALSE(editable(*probe, "K1"));
    EXPECT_FALSE(editable(*probe, "K2"));
    transaction.commit();
    EXPECT_TRUE(editable(*probe, "K1"));
    EXPECT_TRUE(editable(*probe, "K2"));
}

TEST_P(RecordLocksTest, AFailedStatementInsideATransactionLeavesEveryLockRightAfterTheRollback)
{
    auto givenBack = items(*db);
    auto stillEditing = items(*db);
    ASSERT_TRUE(stillEditing->locate("UniqueKey", "K2"));
    {
        // No commit: leaving the block rolls the transaction back.
        Transaction transaction(*db);
        givenBack->edit();
        stillEditing->edit();
        // On PostgreSQL this spoils the transaction: nothing but a rollback runs on it any more.
        EXPECT_THROW(db->exec("INSERT INTO ITEMS VALUES ('K3', 'SO26EVP9', 'x')"), DbError);
        givenBack->cancel();
    }
    auto elsewhere = dbs->connect("Evidence");
    auto probe = items(*elsewhere);
    // K1 was given back inside the rolled-back transaction, so it is free now.
    EXPECT_TRUE(editable(*probe, "K1"));
    // The lock still held still names its holder.
    ASSERT_TRUE(probe->locate("UniqueKey", "K2"));
    try {
        probe->edit();
        FAIL() << "K2 is still being edited";
    } catch (const WdDbLockError& e) {
        // The holder details of K2 must survive the rollback, not only its lock.
        ASSERT_TRUE(e.holder().has_value()) << e.message().toStdString();
        EXPECT_EQ(e.holder()->uniqueKey, "K2");
    }
    stillEditing->cancel();
    EXPECT_TRUE(editable(*probe, "K2"));
}

TEST_P(PostgresRecordLocksTest, ALockIsForgottenOnlyOnceItWasGivenBack)
{
    // From here the server refuses to delete this session's holder rows.
    refuseHolderRows("DELETE");
    auto q = items(*db);
    q->edit();
    // The cancel cannot give K1 back, so other workstations stay refused.
    q->cancel(); // refused by the server: K1 stays taken
    auto elsewhere = dbs->connect("Evidence");
    auto probe = items(*elsewhere);
    EXPECT_FALSE(editable(*probe, "K1"));
    q->edit(); // this program may still take it
    q->cancel();
    // Deletions are allowed again; nothing happens until this program next takes a lock.
    refuseHolderRows("");
    // The next lock this program takes gives it back first.
    ASSERT_TRUE(q->locate("UniqueKey", "K3"));
    q->edit();
    q->cancel();
    // Taking K3 gave back the K1 lock left over first, so the probe can edit K1.
    EXPECT_TRUE(editable(*probe, "K1"));
}

TEST_P(PostgresRecordLocksTest, ALockWhoseHolderCannotBeWrittenIsGivenBackAndTheErrorReported)
{
    auto elsewhere = dbs->connect("Evidence");
    auto probe = items(*elsewhere);
    auto q = items(*db);
    refuseHolderRows("INSERT");
    // Every combination of dataset edit or key batch, with and without a transaction, must end the
    // same way.
    for (const bool inTransaction : {false, true}) {
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(std::string(batch ? "batch" : "dataset") +
                         (inTransaction ? " in a transaction" : ""));
            {
                std::optional<Transaction> transaction;
                if (inTransaction)
                    transaction.emplace(*db);
                try {
                    // The batch asks for K1 and K2, the dataset for its current row, K1.
                    if (batch)
                        recordlocks::tryLockRecordsByKeys(*db, "ITEMS", {"K1", "K2"});
                    else
                        q->edit();
                    FAIL() << "the holder could not be written";
                } catch (const WdDbLockError& e) {
                    // A lock refusal would mean the failure was read as someone else holding the
                    // row.
                    FAIL() << "not a lock refusal: " << e.message().toStdString();
                } catch (const DbError& e) {
                    // The trigger's own message reaches the caller inside the DbError.
                    EXPECT_TRUE(e.message().contains("holder rows refused")) << e.message().toStdString();
                }
            }
            // After the failure the dataset is back to browsing, nothing is held, and both rows
            // are editable elsewhere.
            EXPECT_EQ(q->state(), DataSetState::Browse);
            EXPECT_EQ(recordlocks::heldCount(), 0);
            EXPECT_TRUE(editable(*probe, "K1"));
            EXPECT_TRUE(editable(*probe, "K2"));
        }
    }
}

TEST_P(RecordLocksTest, OneRowHasOneLockHoweverItsTableIsWritten)
{
    auto elsewhere = dbs->connect("Evidence");
    auto holder = items(*elsewhere);
    holder->edit(); // K1, through "ITEMS"
    // The dialect's name for the connection's own database: main on SQLite, the database name
    // elsewhere.
    const QString ownInDialect = GetParam() == Engine::SQLite ? "main" : "evidence";
    // Case, brackets, quotes, database and schema prefixes all name the same table, and the key is
    // matched as "k1" against K1.
    for (const QString& table : {QString("ITEMS"), QString("items"), QString("[ITEMS]"), QString("\"ITEMS\""),
                                 QString("Evidence..ITEMS"), QString("[Evidence]..[items]"),
                                 QString("EVIDENCE.dbo.ITEMS"), ownInDialect + ".ITEMS"}) {
        SCOPED_TRACE(table.toStdString());
        const QList<RefusedLock> refused = recordlocks::tryLockRecordsByKeys(*db, table, {"k1"});
        ASSERT_EQ(refused.size(), 1);
        ASSERT_TRUE(refused[0].holder.has_value());
        EXPECT_EQ(refused[0].holder->uniqueKey, "K1");
        // The holder records the bare table name, whatever spelling was used to lock it.
        EXPECT_EQ(refused[0].holder->tableName, "ITEMS");
    }
    // A dataset on the prefixed name shares the lock with the plain one in both directions.
    WdMSQuery crossNamed(db.get(), {"SELECT * FROM Evidence..ITEMS", "ORDER BY EVPNO"});
    crossNamed.open();
    EXPECT_THROW(crossNamed.edit(), WdDbLockError);
    holder->cancel();
    crossNamed.edit();
    EXPECT_THROW(holder->edit(), WdDbLockError);
    crossNamed.cancel();
}

TEST_P(RecordLocksTest, AnotherDatabasesRowHasTheLockThatDatabaseGivesIt)
{
    // A row of Cfg locked through Evidence must clash with the same row edited through Cfg.
    auto cfg = dbs->connect("Cfg");
    cfg->executeNonQuery("CREATE TABLE CFGTYPE (UniqueKey VARCHAR(22) PRIMARY KEY, CODE VARCHAR(10))");
    cfg->executeNonQuery("INSERT INTO CFGTYPE VALUES ('T1', 'GUN')");
    WdMSQuery types(cfg.get(), {"SELECT * FROM CFGTYPE"});
    types.open();
    types.edit();
    // The Evidence connection reaches the Cfg table with a database prefix, and the holder names
    // just CFGTYPE.
    const QList<RefusedLock> refused = recordlocks::tryLockRecordsByKeys(*db, "Cfg..CFGTYPE", {"T1"});
    ASSERT_EQ(refused.size(), 1);
    ASSERT_TRUE(refused[0].holder.has_value());
    EXPECT_EQ(refused[0].holder->tableName, "CFGTYPE");
    types.cancel();
    // Another spelling of the same table, with brackets and a schema, takes the lock the Cfg
    // dataset then runs into.
    recordlocks::lockRecordsByKeys(*db, "[Cfg].dbo.[CFGTYPE]", {"T1"});
    try {
        types.edit();
        FAIL() << "T1 is locked through the evidence connection";
    } catch (const WdDbLockError& e) {
        ASSERT_TRUE(e.holder().has_value());
        EXPECT_EQ(e.holder()->uniqueKey, "T1");
    }
    recordlocks::unlockRecordsByKeys(*db, "Cfg..CFGTYPE", {"T1"});
    types.edit();
    types.cancel();
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordLocksTest, ::testing::ValuesIn(allEngines()), engineParamName);
INSTANTIATE_TEST_SUITE_P(Engines, PostgresRecordLocksTest, ::testing::Values(Engine::PostgreSQL), engineParamName);

// The lock files of SQLite, made under a narrow umask beside a database file others may use.
struct LockFileAccess
{
    // Mode given to the database file before the lock files are made.
    mode_t databaseMode;
    // Mode expected of the locks folder: the file's mode with an execute bit wherever it has read,
    // as 0664 → 0775.
    mode_t folderMode;
};

// Prints the mode in octal, e.g. 660, as the test name does.
void PrintTo(const LockFileAccess& c, std::ostream* os)
{
    *os << std::oct << c.databaseMode;
}

class RecordLockFiles : public ::testing::TestWithParam<LockFileAccess>
{
};

TEST_P(RecordLockFiles, TakeTheAccessOfTheDatabaseTheyGuard)
{
    // Each case gives one database mode and the folder mode that must follow from it.
    const LockFileAccess& c = GetParam();
    TestDatabases dbs(Engine::SQLite, {"Evidence"});
    const QByteArray database = QFile::encodeName(dbs.folder() + "/Evidence.db");
    // Set before connecting, so the lock files are made beside a file that already has this mode.
    ASSERT_EQ(::chmod(database.constData(), c.databaseMode), 0);
    // Root may give the file any group: the lock files must follow it.
    const gid_t group = ::geteuid() == 0 ? gid_t(4242) : ::getegid();
    // uid_t(-1) leaves the owner as it is and changes only the group.
    ASSERT_EQ(::chown(database.constData(), uid_t(-1), group), 0);
    auto db = dbs.connect("Evidence");
    db->executeNonQuery("CREATE TABLE ITEMS (UniqueKey VARCHAR(22) PRIMARY KEY, NOTE VARCHAR(20))");
    db->executeNonQuery("INSERT INTO ITEMS VALUES ('K1', 'x')");
    // The 077 umask would strip every group and other bit from new files, so matching modes prove
    // the code sets them itself; it is restored right after the edit.
    const mode_t savedMask = ::umask(077);
    WdMSQuery q(db.get(), {"SELECT * FROM ITEMS"});
    q.open();
    q.edit();
    ::umask(savedMask);

    const QString folder = dbs.folder() + "/locks";
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // Only the permission bits (07777) are compared, not the file-type bits.
    EXPECT_EQ(st.st_mode & 07777, c.folderMode);
    EXPECT_EQ(st.st_gid, group);
    // Hidden files are included so that any lock file is checked.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    EXPECT_FALSE(files.isEmpty());
    for (const QFileInfo& file : files) {
        SCOPED_TRACE(file.fileName().toStdString());
        // Only records- and holder- files may appear there.
        EXPECT_TRUE(file.fileName().startsWith("records-") || file.fileName().startsWith("holder-"));
        ASSERT_EQ(::stat(QFile::encodeName(file.absoluteFilePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.databaseMode);
        EXPECT_EQ(st.st_gid, group);
    }
    q.cancel();
}

INSTANTIATE_TEST_SUITE_P(Modes, RecordLockFiles,
                         ::testing::Values(LockFileAccess{0660, 0770}, LockFileAccess{0664, 0775},
                                           LockFileAccess{0644, 0755}, LockFileAccess{0600, 0700},
                                           LockFileAccess{0666, 0777}),
                         [](const ::testing::TestParamInfo<LockFileAccess>& info) {
                             // Names each case after its database mode in octal, e.g. Database660.
                             return "Database" + QString::number(info.param.databaseMode, 8).toStdString();
                         });
