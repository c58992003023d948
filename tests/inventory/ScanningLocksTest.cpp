// Scanning locks on both engines: seen by every connection and process while their holder lives,
// gone when it gives them back or is killed, and never taken on an inventory that is gone.
#include "db/RecordLocks.h"
#include "db/Schema.h"
#include "db/WdSqlDatabase.h"
#include "inventory/ScanningLocks.h"
#include "tests/support/TestDatabases.h"

#include <QHash>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

using namespace ek;
using namespace ek::test;
using ek::inventory::ScanningLock;

namespace {

class ScanningLocksTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        dbs = std::make_unique<TestDatabases>(GetParam(), QStringList{"Evidence"});
        db = dbs->connect("Evidence");
        schema::createTables(*db);
        for (const char* key : {"I1", "I2"})
            db->exec("INSERT INTO EvidenceInv (UniqueKey, Description, DateStart, IsPartial) VALUES (:K, 'AUDIT', :S, 0)",
                     {{"K", QString::fromLatin1(key)}, {"S", QDateTime::currentDateTime()}});
        other = dbs->connect("Evidence");
    }
    void TearDown() override
    {
        for (auto& worker : workers) {
            if (worker->state() != QProcess::NotRunning) {
                worker->kill();
                worker->waitForFinished();
            }
        }
        EXPECT_EQ(recordlocks::heldCount(), 0) << "a lock was left in the registry";
        recordlocks::releaseAll();
    }

    // Another workstation scanning: a process that holds a scanning lock until told or killed. Its
    // first line of output ("LOCKED", or "ERROR" and the message) once it has taken the lock or failed.
    QProcess& startWorker(const QString& inventory, const QString& perNo, const QString& computer)
    {
        workers.push_back(std::make_unique<QProcess>());
        QProcess& worker = *workers.back();
        worker.start(QStringLiteral(EK_SCAN_LOCK_WORKER), {dbs->connectionString("Evidence"), inventory, perNo, computer});
        EXPECT_TRUE(worker.waitForStarted());
        return worker;
    }
    static QString firstLine(QProcess& worker)
    {
        while (!worker.canReadLine() && worker.waitForReadyRead(30000)) {
        }
        return QString::fromLocal8Bit(worker.readLine()).trimmed();
    }
    QProcess& holdInOtherProcess(const QString& inventory, const QString& perNo, const QString& computer)
    {
        QProcess& worker = startWorker(inventory, perNo, computer);
        EXPECT_EQ(firstLine(worker), "LOCKED");
        return worker;
    }

    // The live locks as a reader on `reader` sees them: "perno@computer", sorted.
    static QStringList seen(WdSqlDatabase& reader, const QString& inventory = "I1")
    {
        QStringList result;
        for (const inventory::ScanningLockInfo& lock : inventory::scanningLocks(reader, inventory)) {
            EXPECT_TRUE(lock.startDateTime.isValid());
            result << lock.lockedBy + QLatin1Char('@') + lock.computerName;
        }
        result.sort();
        return result;
    }
    // A server notices a killed client within moments, not at once: ask again for a while.
    static QStringList seenOnceSettled(WdSqlDatabase& reader, const QStringList& expected)
    {
        QStringList now = seen(reader);
        for (int i = 0; i < 50 && now != expected; ++i) {
            QThread::msleep(100);
            now = seen(reader);
        }
        return now;
    }

    int rows(WdSqlDatabase& reader)
    {
        return reader.scalar("SELECT COUNT(*) FROM EvidenceInvLocks").toInt();
    }

    // A row whose holder died with its lock: committed, its record lock free.
    void addOrphanRow(const QString& key, const QString& inventory = "I1")
    {
        db->exec("INSERT INTO EvidenceInvLocks (EvidenceInvKey, LockedBy, ComputerName, StartDateTime, UniqueKey) "
                 "VALUES (:I, '1009', 'CRASHED', GETDATE(), :K)",
                 {{"I", inventory}, {"K", key}});
    }

    std::unique_ptr<TestDatabases> dbs;
    std::unique_ptr<WdSqlDatabase> db;
    std::unique_ptr<WdSqlDatabase> other;
    std::vector<std::unique_ptr<QProcess>> workers;
};

} // namespace

TEST_P(ScanningLocksTest, SeenByOtherConnectionsAndProcessesUntilGivenBack)
{
    auto own = std::make_unique<ScanningLock>(*db, "I1", "1001", "WS-A");
    // The workstation's own lock counts, on its own evidence connection as on any other.
    EXPECT_EQ(seen(*db), QStringList{"1001@WS-A"});
    EXPECT_EQ(seen(*other), QStringList{"1001@WS-A"});
    EXPECT_TRUE(inventory::scanningInProgress(*other, "I1"));
    EXPECT_FALSE(inventory::scanningInProgress(*other, "I2"));

    QProcess& worker = holdInOtherProcess("I1", "1002", "WS-B");
    EXPECT_EQ(seen(*db), (QStringList{"1001@WS-A", "1002@WS-B"}));

    const QString ownKey = own->key();
    own.reset();
    EXPECT_EQ(seen(*other), QStringList{"1002@WS-B"});
    EXPECT_EQ(rows(*other), 1);
    // Given back, not left held by the closed connection or kept in the registry.
    EXPECT_TRUE(recordlocks::tryLockRecordsByKeys(*other, "EvidenceInvLocks", {ownKey}).isEmpty());
    recordlocks::unlockRecordsByKeys(*other, "EvidenceInvLocks", {ownKey});

    worker.write("release\n");
    EXPECT_EQ(firstLine(worker), "RELEASED");
    EXPECT_TRUE(worker.waitForFinished(30000));
    EXPECT_EQ(seen(*db), QStringList{});
    EXPECT_FALSE(inventory::scanningInProgress(*db, "I1"));
    EXPECT_EQ(rows(*db), 0);
}

TEST_P(ScanningLocksTest, ReleaseGivesTheLockBackOnce)
{
    ScanningLock lock(*db, "I1", "1001", "WS-A");
    ASSERT_TRUE(lock.isHeld());
    EXPECT_EQ(lock.key().size(), 22);
    lock.release();
    EXPECT_FALSE(lock.isHeld());
    EXPECT_EQ(rows(*db), 0);
    lock.release();
    // Another lock on the same inventory by the same user is a lock of its own.
    ScanningLock again(*db, "I1", "1001", "WS-A");
    EXPECT_NE(again.key(), lock.key());
    EXPECT_EQ(seen(*other), QStringList{"1001@WS-A"});
}

TEST_P(ScanningLocksTest, AKilledHolderIsPassedByAndItsRowRemoved)
{
    ScanningLock own(*db, "I1", "1001", "WS-A");
    QProcess& worker = holdInOtherProcess("I1", "1002", "WS-B");
    ASSERT_EQ(seen(*other), (QStringList{"1001@WS-A", "1002@WS-B"}));
    worker.kill(); // SIGKILL: the worker removes nothing itself
    worker.waitForFinished();
    EXPECT_EQ(seenOnceSettled(*other, {"1001@WS-A"}), QStringList{"1001@WS-A"});
    EXPECT_EQ(rows(*db), 1);
    EXPECT_EQ(seen(*db), QStringList{"1001@WS-A"});
}

// The reader's transaction keeps the lock it took on a dead holder's row until it ends: a reader on
// another connection meanwhile neither deletes the row nor waits for the transaction.
TEST_P(ScanningLocksTest, AReaderInsideATransaction)
{
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        ScanningLock live(*db, "I1", "1001", "WS-A");
        addOrphanRow("ORPHAN");
        db->beginTransaction();
        EXPECT_EQ(seen(*db), QStringList{"1001@WS-A"});
        EXPECT_EQ(rows(*db), 1);
        EXPECT_EQ(seen(*db), QStringList{"1001@WS-A"}) << "asked again in the same transaction";
        EXPECT_TRUE(seen(*other).contains("1001@WS-A"));
        if (commit)
            db->commit();
        else
            db->rollback();
        EXPECT_EQ(rows(*other), commit ? 1 : 2);
        EXPECT_EQ(seen(*other), QStringList{"1001@WS-A"});
        EXPECT_EQ(rows(*other), 1);
        live.release();
    }
}

TEST_P(ScanningLocksTest, ARowWithoutAKeyIsNotALiveLock)
{
    db->exec("INSERT INTO EvidenceInvLocks (EvidenceInvKey, LockedBy, ComputerName, StartDateTime) "
             "VALUES ('I1', '1009', 'OLD', GETDATE())");
    EXPECT_EQ(seen(*db), QStringList{});
}

TEST_P(ScanningLocksTest, WhoIsScanningIsListedByOfficerNameWithAnEmptyLineBetween)
{
    const QHash<QString, QString> officers{{"1001", "doe, jane"}, {"1002", "ROE, RICHARD"}, {"1003", "Adams, Ann"}};
    const auto nameOf = [&](const QString& perNo) { return officers.value(perNo); };
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> locks; // perno, computer
        QString expected;
    };
    const std::vector<Case> cases{
        {"nobody", {}, ""},
        {"one user", {{"1001", "WS-1"}}, "doe, jane (WS-1)"},
        {"two users, sorted without regard to case", {{"1002", "WS-2"}, {"1001", "WS-1"}},
         "doe, jane (WS-1)\r\n\r\nROE, RICHARD (WS-2)"},
        {"one user on two workstations", {{"1001", "WS-2"}, {"1001", "WS-1"}}, "doe, jane (WS-1)\r\n\r\ndoe, jane (WS-2)"},
        {"three", {{"1002", "WS-9"}, {"1001", "WS-1"}, {"1003", "WS-3"}},
         "Adams, Ann (WS-3)\r\n\r\ndoe, jane (WS-1)\r\n\r\nROE, RICHARD (WS-9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<ScanningLock>> held;
        for (const auto& [perNo, computer] : c.locks)
            held.push_back(std::make_unique<ScanningLock>(*db, "I1", perNo, computer));
        EXPECT_EQ(inventory::scanningUsersText(inventory::scanningLocks(*other, "I1"), nameOf), c.expected);
        EXPECT_EQ(inventory::scanningUsersText(inventory::scanningLocks(*other, "I2"), nameOf), QString());
    }
}

TEST_P(ScanningLocksTest, AnInventoryThatIsGoneIsNotLocked)
{
    db->exec("DELETE FROM EvidenceInv WHERE UniqueKey = 'I2'");
    for (const char* key : {"I2", "NEVER"}) {
        SCOPED_TRACE(key);
        try {
            ScanningLock lock(*db, key, "1001", "WS-A");
            ADD_FAILURE() << "locked";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "Inventory has been deleted.");
        }
        EXPECT_EQ(rows(*db), 0);
        EXPECT_EQ(recordlocks::heldCount(), 0);
    }
}

// A delete that reads the locks after deleting the row, in its transaction: a scan starting meanwhile
// waits for it and then finds the inventory gone.
TEST_P(ScanningLocksTest, AScanStartingWhileTheInventoryIsDeletedIsRefused)
{
    db->beginTransaction();
    db->exec("DELETE FROM EvidenceInv WHERE UniqueKey = 'I1'");
    EXPECT_FALSE(inventory::scanningInProgress(*db, "I1"));
    QProcess& worker = startWorker("I1", "1002", "WS-B");
    EXPECT_FALSE(worker.waitForReadyRead(500)) << "the scan did not wait for the delete";
    db->commit();
    EXPECT_EQ(firstLine(worker), "ERROR Inventory has been deleted.");
    EXPECT_EQ(rows(*db), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ScanningLocksTest, ::testing::ValuesIn(allEngines()), engineParamName);
