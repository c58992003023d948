#pragma once

#include "inventory/LocationChoice.h"
#include "ui/ThemeForm.h"

#include <QDialog>

class QPushButton;
class QTableView;

namespace ek::inventory {

class InventoryModule;
struct InventoryWindowsSetup;

// The record window's Edit locations command: picks the locations of the selected (partial) inventory
// in a modal window. Refusals and failures are shown here, nothing is raised.
void pickInventoryLocations(InventoryWindowsSetup& setup, QWidget* parent = nullptr);

// "Pick locations for inventory": storage locations move between the available ones and those the
// inventory audits; OK replaces the inventory's set in one go, and only when something was moved.
class PickLocationsWindow : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    // Reads the locations; raises when the database fails.
    PickLocationsWindow(InventoryModule& module, QString inventoryKey, QWidget* parent = nullptr);
    ~PickLocationsWindow() override;

    void includeChosen();
    void excludeChosen();
    void includeAll();
    void excludeAll();
    // Writes the included set when anything was moved, then closes; a failure is shown and the
    // window stays open with the user's choice.
    void accept() override;

    const LocationList& available() const { return m_available; }
    const LocationList& included() const { return m_included; }
    bool isModified() const { return m_modified; }

    QTableView* availableGrid() const { return m_availableGrid; }
    QTableView* includedGrid() const { return m_includedGrid; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* addAllButton() const { return m_addAll; }
    QPushButton* removeAllButton() const { return m_removeAll; }
    QPushButton* okButton() const { return m_ok; }

private:
    class ListModel;
    void moveCurrent(QTableView* grid, LocationList& from, LocationList& to);
    void moveAll(LocationList& from, LocationList& to);
    void showLists();
    void updateCommands();

    InventoryModule& m_module;
    QString m_inventoryKey;
    LocationList m_available;
    LocationList m_included;
    bool m_modified = false;
    ListModel* m_availableModel;
    ListModel* m_includedModel;
    QTableView* m_availableGrid;
    QTableView* m_includedGrid;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_addAll;
    QPushButton* m_removeAll;
    QPushButton* m_ok;
};

} // namespace ek::inventory
