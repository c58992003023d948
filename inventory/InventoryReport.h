#pragma once

#include "inventory/InventoryWindows.h"
#include "reports/DataSetRows.h"
#include "reports/InventoryReportLayout.h"

namespace ek::inventory {

class InventoryModule;

// The title band of the selected inventory's report: its description, dates and approver, whether
// it is partial and over how many of the room's locations, and the totals it was finished with.
reports::InventoryReportHeader inventoryReportHeader(InventoryModule& module, InventoryReportKind kind, const QString& officerName);

// The rows of the scanned-items or exceptions statement as the report prints them: the scan date
// written out, everything else as read.
class InventoryReportRows : public reports::DataSetRows
{
public:
    using DataSetRows::DataSetRows;
    QVariant value(const QString& column) const override;
};

} // namespace ek::inventory
