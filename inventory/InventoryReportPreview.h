#pragma once

#include "inventory/InventoryWindows.h"

class QWidget;

namespace ek::inventory {

// The scanned-items or exceptions report of the selected inventory in the print preview, from where
// it is printed or saved as PDF. Failures are shown; nothing is printed then.
void showInventoryReport(InventoryWindowsSetup& setup, InventoryReportKind kind, QWidget* parent);

} // namespace ek::inventory
