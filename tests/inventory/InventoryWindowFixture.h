/*
 * Builds the shared starting state for the inventory window tests. SetUp creates an evidence
 * database for the test's engine, adds three locations and four items with direct SQL, creates a
 * full inventory through the module, and fills the window setup for a user who may view and run
 * inventories. A test that needs a partial inventory calls makePartial before opening a window,
 * because the window reads the stored set when it opens. TearDown drops the module before the
 * databases it uses, then clears the record-lock registry so no lock reaches the next test.
 */
#pragma once

#include "db/RecordLocks.h"
#include "db/UniqueKey.h"
#include "inventory/InventoryModule.h"
#include "inventory/InventoryWindows.h"
#include "tests/evidence/EvidenceFixture.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

namespace ek::test {

// An evidence database with three storage locations (one without a building) and items of every
// kind a scan tells apart, and a new full inventory selected in the module's list. `Param` is the
// engine, or a tuple of the engine and a case.
template <class Param = Engine> class InventoryWindowTest : public ::testing::TestWithParam<Param>
{
protected:
    // Returns the parameter itself when Param is Engine, otherwise the tuple's first element; if
    // constexpr keeps the branch that does not fit Param's shape from being compiled.
    static Engine engine()
    {
        if constexpr (std::is_same_v<Param, Engine>)
            return ::testing::TestWithParam<Param>::GetParam();
        else
            return std::get<0>(::testing::TestWithParam<Param>::GetParam());
    }

    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine());
        data = std::make_unique<EvidenceDatabases>(engine());
        shelf = addLocation("L1", "MAIN", "A1");
        annex = addLocation("L2", "ANNEX", "B2");
        bare = addLocation("L3", "", "LOOSE");
        // The four items are in custody at shelf, in custody at annex, in custody but archived at
        // shelf, and out of custody at shelf; the scan tests depend on these numbers and places.
        addItem("SO26EVP000001", true, false, shelf);
        addItem("SO26EVP000002", true, false, annex);
        addItem("SO26EVP000003", true, true, shelf);
        addItem("SO26EVP000004", false, false, shelf);
        module = std::make_unique<inventory::InventoryModule>(db());
        // The returned key identifies the inventory in every later query and window of the
        // fixture.
        inventoryKey = module->createInventory(QDateTime(QDate(2026, 5, 4), QTime(9, 30)));
        setup.module = module.get();
        setup.mayView = setup.inventoryRight = true;
        setup.perNo = QStringLiteral("1001");
        setup.seesEveryAgency = true;
    }
    void TearDown() override
    {
        module.reset();
        data.reset();
        // Runs after the module and databases are released so anything they left in the
        // record-lock registry is cleared too.
        recordlocks::releaseAll();
    }

    WdSqlDatabase& db() { return data->evidence(); }

    qint64 addLocation(const char* key, const char* building, const char* room)
    {
        db().exec("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM) VALUES (:K, :B, :R)",
                  {{"K", QLatin1String(key)}, {"B", QLatin1String(building)}, {"R", QLatin1String(room)}});
        // LOCNO is not given in the insert, so it is read back through the unique key just
        // written.
        return db().scalar("SELECT LOCNO FROM EVP_LOC WHERE UNIQUEKEY = :K", {{"K", QLatin1String(key)}}).toLongLong();
    }

    void addItem(const char* evpNo, bool custody, bool archive, std::optional<qint64> locNo)
    {
        // EVIDENCE is always 1 and PreventArchive always 0; a missing location binds a typed null
        // string so LOCNO is stored as NULL, and a given one is bound as its decimal text.
        db().exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive, LOCNO) "
                  "VALUES (:K, :N, 1, :C, :A, 0, :L)",
                  {{"K", newUniqueKey()},
                   {"N", QLatin1String(evpNo)},
                   {"C", custody ? 1 : 0},
                   {"A", archive ? 1 : 0},
                   {"L", locNo ? QVariant(QString::number(*locNo)) : QVariant(QMetaType(QMetaType::QString))}});
    }

    void makePartial(const QList<qint64>& locNos)
    {
        // The partial flag is set straight in the table, and the location set is then written
        // through the module.
        db().exec("UPDATE EvidenceInv SET IsPartial = 1 WHERE UniqueKey = :K", {{"K", inventoryKey}});
        module->setLocations(inventoryKey, locNos);
    }

    // The inventory's location rows as stored: number and row key, in number order.
    QList<QPair<qint64, QString>> locationRows()
    {
        QList<QPair<qint64, QString>> rows;
        // Ordering by Locno makes two reads comparable; the row keys let a test tell rewritten
        // rows from untouched ones even when the numbers match.
        QSqlQuery q = db().exec("SELECT Locno, UniqueKey FROM EvidenceInvLocations WHERE EvidenceInvKey = :K ORDER BY Locno",
                                {{"K", inventoryKey}});
        while (q.next())
            rows.append({q.value(0).toLongLong(), q.value(1).toString()});
        return rows;
    }

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<inventory::InventoryModule> module;
    // Filled in SetUp and handed to the windows under test; module points into the module owned
    // above.
    inventory::InventoryWindowsSetup setup;
    QString inventoryKey;
    // Location numbers from the database, 0 until SetUp runs.
    qint64 shelf = 0;
    qint64 annex = 0;
    qint64 bare = 0;
};

} // namespace ek::test
