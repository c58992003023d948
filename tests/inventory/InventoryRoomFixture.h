#pragma once

// A property room of two storage locations and five items, each in another state, with the inventory
// module over it and the scans an inventory of it records; on both engines.

#include "db/UniqueKey.h"
#include "db/WdSqlDatabase.h"
#include "inventory/InventoryModule.h"
#include "tests/evidence/EvidenceFixture.h"

#include <QDateTime>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace ek::test {

class InventoryRoomTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        data = std::make_unique<EvidenceDatabases>(GetParam());
        WdSqlDatabase& db = data->evidence();
        shelf = addLocation("L1", "MAIN", "A1");
        annex = addLocation("L2", "ANNEX", "B2");
        db.exec("INSERT INTO EmpMast..EMPMAST (UNIQUEKEY, PERNO, NAME) VALUES ('E1', '1001', 'DOE, JANE')");
        db.exec("INSERT INTO EmpMast..EMPMAST (UNIQUEKEY, PERNO, NAME) VALUES ('E2', '1002', 'ROE, RICHARD')");
        // In custody at the shelf, in custody at the annex, archived, out of custody, without a location.
        addItem("SO26EVP000001", true, false, shelf);
        addItem("SO26EVP000002", true, false, annex);
        addItem("SO26EVP000003", true, true, shelf);
        addItem("SO26EVP000004", false, false, shelf);
        addItem("SO26EVP000005", true, false, {});
        module = std::make_unique<inventory::InventoryModule>(db);
    }
    void TearDown() override
    {
        module.reset();
        data.reset();
    }

    qint64 addLocation(const char* key, const char* building, const char* room)
    {
        data->evidence().exec("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM) VALUES (:K, :B, :R)",
                              {{"K", QLatin1String(key)}, {"B", QLatin1String(building)}, {"R", QLatin1String(room)}});
        return data->evidence().scalar("SELECT LOCNO FROM EVP_LOC WHERE UNIQUEKEY = :K", {{"K", QLatin1String(key)}}).toLongLong();
    }

    void addItem(const char* evpNo, bool custody, bool archive, std::optional<qint64> locNo)
    {
        data->evidence().exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive, LOCNO) "
                              "VALUES (:K, :N, 1, :C, :A, 0, :L)",
                              {{"K", newUniqueKey()},
                               {"N", QLatin1String(evpNo)},
                               {"C", custody ? 1 : 0},
                               {"A", archive ? 1 : 0},
                               {"L", locNo ? QVariant(QString::number(*locNo)) : QVariant(QMetaType(QMetaType::QString))}});
    }

    // A scan as the scanning window records it: the item's record at the time, where it was found;
    // each scan a minute after the one before.
    void scan(const QString& key, const char* evpNo, qint64 found)
    {
        QSqlQuery item = data->evidence().exec("SELECT LOCNO, ARCHIVE, CUSTODY FROM EVP_PRP WHERE EVPNO = :N", {{"N", QLatin1String(evpNo)}});
        ASSERT_TRUE(item.next()) << evpNo;
        inventory::ScanRecord r;
        r.inventoryKey = key;
        r.evpNo = QLatin1String(evpNo);
        r.foundLocNo = found;
        bool isNumber = false;
        const qint64 expected = item.value(0).toString().toLongLong(&isNumber);
        if (isNumber)
            r.expectedLocNo = expected;
        r.archive = item.value(1).toInt() != 0;
        r.custody = item.value(2).toInt() != 0;
        r.perNo = QStringLiteral("1001");
        r.scanned = QDateTime(QDate(2026, 5, 4), QTime(9, 30)).addSecs(60 * ++scanCount);
        module->recordScan(r);
    }

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<inventory::InventoryModule> module;
    qint64 shelf = -1;
    qint64 annex = -1;
    int scanCount = 0;
};

} // namespace ek::test
