/*
 * Points the setup's four openers at the program's windows: the modal record window, location
 * picking, scanning and the report preview, each handed the same setup.
 */
#include "inventory/InventoryWindows.h"

#include "inventory/InventoryRecordWindow.h"
#include "inventory/InventoryReportPreview.h"
#include "inventory/PickLocationsWindow.h"
#include "inventory/ScanningWindow.h"

namespace ek::inventory {

void setProgramOpeners(InventoryWindowsSetup& setup)
{
    // The lambdas capture this pointer rather than a copy, so each call reads the setup's fields
    // as they are at that moment.
    InventoryWindowsSetup* s = &setup;
    setup.openRecord = [s](QWidget* parent, bool newRecord) {
        InventoryRecordWindow window(*s, newRecord, parent);
        window.exec();
    };
    setup.pickLocations = [s](QWidget* parent) { pickInventoryLocations(*s, parent); };
    setup.scan = [s](QWidget* parent) { scanInventory(*s, parent); };
    setup.report = [s](InventoryReportKind kind, QWidget* parent) { showInventoryReport(*s, kind, parent); };
}

} // namespace ek::inventory
