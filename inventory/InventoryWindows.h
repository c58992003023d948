#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace ek::inventory {

class InventoryModule;

enum class InventoryReportKind { ScannedItems, Exceptions };

// What the inventory windows need of the program: the data module, the login's rights and identity,
// and how one window opens the next. The program fills the openers with the real windows; tests put
// in their own.
struct InventoryWindowsSetup
{
    InventoryModule* module = nullptr;

    // Rights of the inventory sections: may view (use or full), the inventory right (full), the
    // approval right (full).
    bool mayView = false;
    bool inventoryRight = false;
    bool approvalRight = false;
    // The login's personnel number, and whose items it may see.
    QString perNo;
    bool seesEveryAgency = false;
    QString agencyAbbrev;
    // An officer's name by personnel number, for the list of who is scanning.
    std::function<QString(const QString& perNo)> officerName;

    // Modal windows over `parent`, on the inventory selected in the module's list.
    std::function<void(QWidget* parent, bool newRecord)> openRecord;
    std::function<void(QWidget* parent)> pickLocations;
    std::function<void(QWidget* parent)> scan;
    std::function<void(InventoryReportKind kind, QWidget* parent)> report;
};

// Fills the openers with the program's windows. They refer to `setup`, which must stay where it is
// for as long as they may be called.
void setProgramOpeners(InventoryWindowsSetup& setup);

} // namespace ek::inventory
