/*
 * Sets up, for each engine under test, two suite databases. Evidence holds ITEMS with rows K1 to
 * K5, custody entries in COC, and a CHILD row pointing at K3; Cfg holds a two-row CFGTYPE table.
 * SetUp skips when the engine is unavailable, builds tables and rows, and only then hands the
 * RecordingLocker to the Evidence connection. Datasets using that connection then report their
 * acquire and release calls into locker.calls, which the tests compare along with server reads
 * through scalar.
 */
#pragma once

// A small evidence room on either engine for the dataset tests: five items, their custody entries,
// a child table that refers to one item, and a reference table in a second suite database.
#include "db/DataSet.h"
#include "db/Error.h"
#include "db/WdSqlDatabase.h"
#include "tests/support/TestDatabases.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace ek::test {

// Records what the datasets ask of the record locks; refuses the keys it is told to.
class RecordingLocker : public RecordLocker
{
  public:
    // Logs "acquire K1" before checking refusals, so refused attempts show up too. A refusal
    // throws without setting a lock name; success names the lock from the updating table and key,
    // such as "LOCK-ITEMS.K1".
    void acquire(DataSet& dataSet) override
    {
        const QString key = dataSet.text(QStringLiteral("UniqueKey"));
        calls << QStringLiteral("acquire ") + key;
        if (refuseAll || refused.contains(key))
            throw DbError(QStringLiteral("The requested lock could not be granted."));
        dataSet.setLockName(QStringLiteral("LOCK-") + dataSet.updatingTable() + QLatin1Char('.') + key);
    }
    // Logs the lock name that acquire set rather than the key, so tests can check both calls
    // matched up.
    void release(DataSet& dataSet) override { calls << QStringLiteral("release ") + dataSet.lockName(); }

    QStringList calls;
    // Keys listed here are refused; refuseAll refuses every key.
    QStringList refused;
    bool refuseAll = false;
};

class ItemsFixture : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        dbs = std::make_unique<TestDatabases>(GetParam(), QStringList{"Evidence", "Cfg"});
        {
            auto cfg = dbs->connect("Cfg");
            cfg->executeNonQuery(
                "CREATE TABLE CFGTYPE (CODE VARCHAR(10) NOT NULL PRIMARY KEY, DESCRIPT VARCHAR(40))");
            cfg->executeNonQuery(
                "INSERT INTO CFGTYPE (CODE, DESCRIPT) VALUES ('GUN', 'Firearm'), ('DRG', 'Drugs')");
        }
        db = dbs->connect("Evidence");
        db->executeNonQuery(
            "CREATE TABLE ITEMS (UniqueKey VARCHAR(22) NOT NULL PRIMARY KEY, EVPNO VARCHAR(15), QTY INTEGER, "
            "ENTERED TIMESTAMP, NOTE VARCHAR(50), ARCHIVE INTEGER DEFAULT 0 NOT NULL)");
        db->executeNonQuery(
            "CREATE TABLE COC (UniqueKey VARCHAR(22) NOT NULL PRIMARY KEY, EVPNO VARCHAR(15), SEQ INTEGER, "
            "EVENT VARCHAR(20))");
        // Row i gets key Ki, QTY i * 10, ENTERED on 1 January day i at 08:30, and an ARCHIVE flag
        // that is true only for i = 5.
        for (int i = 1; i <= 5; ++i) {
            db->exec(
                "INSERT INTO ITEMS (UniqueKey, EVPNO, QTY, ENTERED, ARCHIVE) VALUES (:k, :n, :q, :d, :a)",
                {{"k", key(i)},
                 {"n", evpNo(i)},
                 {"q", i * 10},
                 {"d", QDateTime(QDate(2026, 1, i), QTime(8, 30))},
                 {"a", i == 5}});
            // i % 3 custody rows per item: K1 has 1, K2 has 2, K3 has 0, K4 has 1 and K5 has 2.
            for (int seq = 1; seq <= i % 3; ++seq)
                db->exec("INSERT INTO COC (UniqueKey, EVPNO, SEQ, EVENT) VALUES (:k, :n, :s, 'RECEIVED')",
                         {{"k", QString("C%1-%2").arg(i).arg(seq)}, {"n", evpNo(i)}, {"s", seq}});
        }
        db->executeNonQuery("CREATE TABLE CHILD (UniqueKey VARCHAR(22) NOT NULL PRIMARY KEY, "
                            "ITEMKEY VARCHAR(22) REFERENCES ITEMS (UniqueKey))");
        // This reference makes the server refuse to delete K3 while CH1 exists.
        db->executeNonQuery("INSERT INTO CHILD (UniqueKey, ITEMKEY) VALUES ('CH1', 'K3')");
        // Members are destroyed in reverse order, so locker, declared before db, is still alive
        // when the connection goes.
        db->setRecordLocker(&locker);
    }

    static QString key(int i) { return QStringLiteral("K%1").arg(i); }
    // Pads i to six decimal digits with zeros, so evpNo(3) is "SO26EVP000003".
    static QString evpNo(int i) { return QStringLiteral("SO26EVP%1").arg(i, 6, 10, QLatin1Char('0')); }
    QVariant scalar(const QString& sql) { return db->scalar(sql); }

    RecordingLocker locker; // outlives the connection that calls it
    std::unique_ptr<TestDatabases> dbs;
    std::unique_ptr<WdSqlDatabase> db;
};

} // namespace ek::test
