#pragma once

// The inventory windows over a property room of two locations and five items, on both engines, with
// the openers of the next windows recorded instead of shown.

#include "db/WdSqlDatabase.h"
#include "inventory/InventoryModule.h"
#include "inventory/InventoryWindows.h"
#include "tests/inventory/InventoryRoomFixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace ek::test {

class InventoryListRecordTest : public InventoryRoomTest
{
  protected:
    void SetUp() override
    {
        InventoryRoomTest::SetUp();
        if (IsSkipped())
            return;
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
        InventoryRoomTest::TearDown();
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

    std::unique_ptr<WdSqlDatabase> otherConnection;
    std::unique_ptr<inventory::InventoryModule> other;
    inventory::InventoryWindowsSetup setup;
    std::vector<Opened> opened;
    int scans = 0;
};

} // namespace ek::test
