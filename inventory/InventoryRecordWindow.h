#pragma once

#include "inventory/InventoryRecordRules.h"
#include "inventory/InventoryWindows.h"
#include "ui/ThemeForm.h"

#include <QDialog>
#include <QList>
#include <QMap>

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;
class QTimer;

namespace ek {

class DataSet;
class GridRowLink;

namespace inventory {

// One inventory ("Inventory Record"), the one selected in the module's list: its properties and
// locations, what it found, and its state changes (edit, scan, finish, approve and back), each
// refused with the reason when the inventory is no longer in the state it needs. A timer reads the
// inventory's state again every five seconds, so that scans and state changes made on other
// workstations show.
class InventoryRecordWindow : public ThemeForm<QDialog>
{
    Q_OBJECT
  public:
    // `newRecord`: the inventory was just created, and editing starts when the window shows.
    InventoryRecordWindow(InventoryWindowsSetup& setup, bool newRecord, QWidget* parent = nullptr);
    ~InventoryRecordWindow() override;

    QAction* action(InventoryCommand command) const { return m_actions.value(command); }
    bool isEditing() const { return m_editing; }
    // The state as last read, with the page shown and its current row.
    InventoryRecordState state() const;
    // What the user may do now.
    InventoryCommands permitted() const;

    QLineEdit* descriptionEdit() const { return m_description; }
    QCheckBox* partialBox() const { return m_partial; }
    QLabel* stateLabel() const { return m_stateLabel; }
    QLabel* operationLabel() const { return m_operationLabel; }
    QGroupBox* locationsGroup() const { return m_locations; }
    QTabWidget* itemPages() const { return m_pages; }
    QTableView* scannedGrid() const { return m_scannedGrid; }
    QTableView* exceptionsGrid() const { return m_exceptionsGrid; }
    // The seven totals, in the order they are shown.
    const QList<QLineEdit*>& totalFields() const { return m_totals; }
    // The five-second timer's work, as one tick does it.
    void timerTick();

    // Reads the inventory row and its scanning locks again.
    void refreshStatus();
    // Reads the inventory with its locations and items again, and its totals.
    void refreshData();
    // Enables the commands that are permitted, and shows the state.
    void updateControls();

    static constexpr int refreshInterval = 5000;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  public slots:
    // Escape: saves while editing, closes otherwise.
    void reject() override;

  private:
    QAction* addCommand(InventoryCommand command, const char* name, const QString& caption,
                        const QString& hint, const QKeySequence& shortcut,
                        void (InventoryRecordWindow::*handler)());
    void createActions();
    void createLayout();
    QWidget* createTotalsPage();
    void run(void (InventoryRecordWindow::*command)());
    // False, after the reason is shown, when `command` is not permitted now.
    bool mayRun(InventoryCommand command);
    QString inventoryKey() const;
    DataSet& pageRows() const;
    void fillProperties();
    void setEditing(bool editing);
    void showContextMenu(QTableView* grid, const QPoint& at);

    void edit();
    void save();
    void scan();
    void finish();
    void unfinish();
    void approve();
    void unapprove();
    void showScanningUsers();
    void editLocations();
    void refreshCommand();
    void deleteItem();
    void updateLocation();
    void scannedItemsReport();
    void exceptionsReport();
    // Saves a pending edit as the window closes, or cancels it when it cannot be saved: either way
    // the inventory's record lock goes back.
    void endEditOnClose();

    InventoryWindowsSetup& m_setup;
    const bool m_newRecord;
    bool m_editing = false;
    bool m_scanningOpen = false;
    bool m_exists = false;
    bool m_closing = false;
    bool m_shown = false;
    QMap<InventoryCommand, QAction*> m_actions;
    QList<QFrame*> m_separators;
    QLabel* m_stateLabel = nullptr;
    QLabel* m_operationLabel = nullptr;
    QGroupBox* m_properties = nullptr;
    QLineEdit* m_description = nullptr;
    QLineEdit* m_dateStarted = nullptr;
    QLineEdit* m_dateFinished = nullptr;
    QLineEdit* m_approvedBy = nullptr;
    QLineEdit* m_dateApproved = nullptr;
    QCheckBox* m_partial = nullptr;
    QGroupBox* m_locations = nullptr;
    QTabWidget* m_pages = nullptr;
    QTableView* m_scannedGrid = nullptr;
    QTableView* m_exceptionsGrid = nullptr;
    QList<GridRowLink*> m_rowLinks;
    QList<QLineEdit*> m_totals;
    QTimer* m_refreshTimer = nullptr;
    QTimer* m_idle = nullptr;
};

} // namespace inventory
} // namespace ek
