/*
 * Shows the selected inventory's scanned-items or exceptions report inside runShowingRefusals. It
 * first refreshes the inventory and builds the header under a busy cursor. It then picks the item
 * or exception query and a matching PDF name for the preview.
 */
#include "inventory/InventoryReportPreview.h"

#include "db/BusyCursor.h"
#include "db/WdMSQuery.h"
#include "inventory/InventoryModule.h"
#include "inventory/InventoryReport.h"
#include "reports/ReportOutput.h"
#include "ui/CommandFailures.h"

namespace ek::inventory {

void showInventoryReport(InventoryWindowsSetup& setup, InventoryReportKind kind, QWidget* parent)
{
    runShowingRefusals([&] {
        InventoryModule& module = *setup.module;
        reports::InventoryReportHeader header;
        {
            BusyCursor busy;
            module.refreshInventory();
            // The printed officer is setup.officerName's answer when one is set, otherwise the
            // personnel number itself.
            header = inventoryReportHeader(module, kind, setup.officerName ? setup.officerName(setup.perNo) : setup.perNo);
        }
        InventoryReportRows rows(kind == InventoryReportKind::ScannedItems ? module.qryEvidenceInvItems() : module.qryEvidenceInvExceptions());
        const QString file = kind == InventoryReportKind::ScannedItems ? QStringLiteral("Inventory Scanned Items.pdf")
                                                                       : QStringLiteral("Inventory Exceptions.pdf");
        reports::showReport(reports::inventoryReportLayout(header), rows, parent, file);
    });
}

} // namespace ek::inventory
