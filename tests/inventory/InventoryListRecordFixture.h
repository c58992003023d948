#pragma once

// The inventory windows over a property room of two locations and five items, on both engines, with
// the openers of the next windows recorded instead of shown.

#include "db/WdSqlDatabase.h"
#include "inventory/InventoryModule.h"
#include "inventory/InventoryWindows.h"
#include "tests/evidence/EvidenceFixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace ek::test {

class InventoryListRecordTest : public ::testing::TestWithParam<Engine>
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
        db.exec(
            "INSERT INTO EmpMast..EMPMAST (UNIQUEKEY, PERNO, NAME) VALUES ('E2', '1002', 'ROE, RICHARD')");
        // In custody at the shelf, in custody at the annex, archived, out of custody, without a location.
        addItem("SO26EVP000001", true, false, shelf);
        addItem("SO26EVP000002", true, false, annex);
        addItem("SO26EVP000003", true, true, shelf);
        addItem("SO26EVP000004", false, false, shelf);
        addItem("SO26EVP000005", true, false, {});
        module = std::make_unique<inventory::InventoryModule>(db);
        setup.module = module.get();
        setup.mayView = setup.inventoryRight = setup.approvalRight = true;
        setup.perNo = QStringLiteral("1001");
        setup.officerName = [](const QString& perNo) {
            return perNo == QLatin1String("1001") ? QStringLiteral("DOE, JANE") : perNo;
        };
        setup.openRecord = [this](QWidget*, bool newRecord) {
            opened.push_back({module->selectedKey(), newRecord});
        };
        setup.scan = [this](QWidget*) { ++scans; };
        setup.pickLocations = [](QWidget*) {};
        setup.report = [](inventory::InventoryReportKind, QWidget*) {};
    }
    void TearDown() override
    {
        other.reset();
        otherConnection.reset();
        module.reset();
        data.reset();
    }

    qint64 addLocation(const char* key, const char* building, const char* room)
    {
        data->evidence().exec(
            "INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM) VALUES (:K, :B, :R)",
            {{"K", QLatin1String(key)}, {"B", QLatin1String(building)}, {"R", QLatin1String(room)}});
        return data->evidence()
            .scalar("SELECT LOCNO FROM EVP_LOC WHERE UNIQUEKEY = :K", {{"K", QLatin1String(key)}})
            .toLongLong();
    }

    void addItem(const char* evpNo, bool custody, bool archive, std::optional<qint64> locNo)
    {
        data->evidence().exec(
            "INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive, LOCNO) "
            "VALUES (:K, :N, 1, :C, :A, 0, :L)",
            {{"K", newUniqueKey()},
             {"N", QLatin1String(evpNo)},
             {"C", custody ? 1 : 0},
             {"A", archive ? 1 : 0},
             {"L", locNo ? QVariant(QString::number(*locNo)) : QVariant(QMetaType(QMetaType::QString))}});
    }

    // A scan as the scanning window records it: the item's record at the time, where it was found.
    void scan(const QString& key, const char* evpNo, qint64 found)
    {
        QSqlQuery item = data->evidence().exec("SELECT LOCNO, ARCHIVE, CUSTODY FROM EVP_PRP WHERE EVPNO = :N",
                                               {{"N", QLatin1String(evpNo)}});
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
        r.scanned = QDateTime(QDate(2026, 5, 4), QTime(10, 0)).addSecs(60 * ++scanCount);
        module->recordScan(r);
    }

    // A new inventory, selected in the list.
    QString newInventory(const QDateTime& started = QDateTime(QDate(2026, 5, 4), QTime(9, 30)))
    {
        return module->createInventory(started);
    }

    // Another workstation: its own connection and data module, on the same inventory.
    inventory::InventoryModule& otherWorkstation(const QString& key)
    {
        if (!other) {
            otherConnection = data->dbs.connect(QStringLiteral("Evidence"));
            other = std::make_unique<inventory::InventoryModule>(*otherConnection);
        }
        other->qryEvidenceInv().open();
        other->qryEvidenceInv().locate(QStringLiteral("UniqueKey"), key);
        return *other;
    }

    int count(const QString& sql, const QString& key)
    {
        return data->evidence().scalar(sql, {{"K", key}}).toInt();
    }

    struct Opened
    {
        QString key;
        bool newRecord = false;
    };

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<inventory::InventoryModule> module;
    std::unique_ptr<WdSqlDatabase> otherConnection;
    std::unique_ptr<inventory::InventoryModule> other;
    inventory::InventoryWindowsSetup setup;
    std::vector<Opened> opened;
    int scans = 0;
    int scanCount = 0;
    qint64 shelf = -1;
    qint64 annex = -1;
};

} // namespace ek::test
