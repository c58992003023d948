#pragma once

#include "inventory/InventoryWindows.h"
#include "ui/ThemeForm.h"

#include <QDialog>
#include <QHash>

class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;
class QTableView;

namespace ek {

class GridRowLink;
class OptionalDateEdit;

namespace inventory {

struct InventorySearch;

// The inventory list ("Inventory Search"): finds inventories by start date, state and approver,
// creates and deletes them, and opens the record window on the one selected in the module's list.
class InventoryListWindow : public ThemeForm<QDialog>
{
    Q_OBJECT
  public:
    explicit InventoryListWindow(InventoryWindowsSetup& setup, QWidget* parent = nullptr);

    // "actNew", "actView", "actDelete", "actSearch", "actClear", "actClose".
    QAction* action(const QString& name) const { return m_actions.value(name); }
    OptionalDateEdit* fromDate() const { return m_from; }
    OptionalDateEdit* toDate() const { return m_to; }
    // 0 Yes, 1 No, 2 All, as the boxes list them.
    QButtonGroup* finishedChoice() const { return m_finished; }
    QButtonGroup* approvedChoice() const { return m_approved; }
    QComboBox* approvedByBox() const { return m_approvedBy; }
    QSpinBox* maxRecordsBox() const { return m_maxRecords; }
    QGroupBox* resultsGroup() const { return m_results; }
    QTableView* grid() const { return m_grid; }

    // The search the controls describe.
    InventorySearch search() const;
    // Reads the approvers again (the choice is lost) and the list, keeping its row.
    void refreshWindow();
    // Recomputes what is enabled and the results caption.
    void updateCommands();

    static QString resultsCaption(int rowCount);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QAction* addCommand(const char* name, const QString& caption, const QString& hint,
                        const QKeySequence& shortcut, void (InventoryListWindow::*handler)());
    void createLayout();
    void runSearch();
    void clearSearch();
    void newInventory();
    void viewInventory();
    void deleteInventory();
    bool listHasRows() const;

    InventoryWindowsSetup& m_setup;
    QHash<QString, QAction*> m_actions;
    OptionalDateEdit* m_from = nullptr;
    OptionalDateEdit* m_to = nullptr;
    QButtonGroup* m_finished = nullptr;
    QButtonGroup* m_approved = nullptr;
    QLabel* m_approvedByLabel = nullptr;
    QComboBox* m_approvedBy = nullptr;
    QSpinBox* m_maxRecords = nullptr;
    QGroupBox* m_results = nullptr;
    QTableView* m_grid = nullptr;
    GridRowLink* m_rowLink = nullptr;
    QStringList m_approverPerNos; // by position in the approver box
    bool m_shown = false;
};

// Opens the list modally over `parent` for a user who may view inventories; tells others why not.
void showInventoryList(InventoryWindowsSetup& setup, QWidget* parent);

} // namespace inventory
} // namespace ek
