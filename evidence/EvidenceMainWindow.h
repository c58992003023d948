#pragma once

#include "evidence/CocEntry.h"
#include "inventory/InventoryWindows.h"
#include "ui/ThemeForm.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

class QActionGroup;
class QGroupBox;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;

namespace ek {

class AccessModule;
class ColorLegend;
class EvidenceGrid;
class EvidenceModule;
class EvidenceRights;
class EvpSearchFrame;
class GridSorter;
class MastCfgModule;
class ProgressWindow;
class SavedSearchesFrame;
struct BulkProgress;
namespace inventory {
class InventoryModule;
}

// What the main window works with. The evidence module and the rights are required; the others
// are the program's when it has them.
struct EvidenceMainWindowContext
{
    EvidenceModule* evidence = nullptr;
    EvidenceRights* rights = nullptr;
    MastCfgModule* mastCfg = nullptr;  // agency name, employees, agency abbreviation
    AccessModule* access = nullptr;    // the saved searches follow its logins
    inventory::InventoryModule* inventory = nullptr; // the inventory audits; without it, none
    QString version;                   // the program's file version, for the status bar
};

// What the user may do at this moment, computed in one place and applied to every command.
struct MainWindowPermissions
{
    bool viewRecord = false;
    bool addRecord = false;
    bool deleteRecord = false;
    bool archive = false;
    bool archiveAll = false;
    bool updateLocationAll = false;
    bool addCocAll = false;
    bool find = true;
    bool sortOrder = true;
    bool scanBarcode = true;
    bool scanAndAddCoc = false;
    bool batchScanning = false;
    bool viewArchived = true;
    bool configuration = false;
    bool exportData = true;
    bool inventory = false;
    bool evidenceListing = false;
    bool evidenceListingAll = false;
    bool detailRecord = false;
    bool label = false;
    bool help = false;
    bool legend = false;
    bool about = false;
};

// The program's main window (frmEvidenceMain): the search area, the saved searches, the result grid
// coloured by item kind and state, and every list-level command.
class EvidenceMainWindow : public ThemeForm<QMainWindow>
{
    Q_OBJECT
public:
    static const QString noRecordToView;
    static const QString archivedVisible;
    static const QString archivedNotVisible;

    explicit EvidenceMainWindow(const EvidenceMainWindowContext& context, QWidget* parent = nullptr);
    ~EvidenceMainWindow() override;

    // The rights check, the status bar, the first sort and the first opening of the list. False when
    // the user may not run the module (the program then ends); the user has been told why.
    bool start();

    // --- commands (what the menus and buttons call; each checks its right again before it acts)
    void viewRecord();
    void addRecord();
    void deleteRecord();
    void archiveRecord();
    void archiveAllSearchResults();
    void addCocToAllSearchResults();
    void updateLocationOfAllSearchResults();
    // The batch-scan window, modal; the list shows the items as they are afterwards.
    void batchScanning();
    void scanBarcode();
    void scanPropertyBarcodeAndAddCoc();
    void setArchivedItemsVisible(bool visible);
    void toggleArchivedItems();
    void sortBy(const QString& sortFieldName);
    void exportData();
    // The print commands: their windows are the print preview and, for two of them, a dialog first.
    void printEvidenceListing();
    void printEvidenceListingForAllSearchResults();
    void printDetailRecord();
    void printLabel();
    // The inventory list ("Inventory Search"), modal; it tells a user without the right why not.
    void showInventory();
    // The configuration window, modal, for users with full access; afterwards the list and the pick
    // lists show the reference lists as they are now.
    void showConfiguration();
    void find();
    void popupSortMenu();
    void setSearchBarVisible(bool visible);
    void setToolBarVisible(bool visible);
    // The help contents; the colour legend (made once, then shown again, not modal); the about box.
    void showHelp();
    void showLegend();
    void showAbout();

    // Opens the record view on the item (qryViewEvp by its number); false when there is no such item.
    bool showEvidenceRecord(const QString& evpNo, bool addCoc);
    // The record view on the list's current item, then the list reopened on the same row.
    void showEvRecord(bool addCoc);

    // What the user may do now, and its application to the commands (also on idle).
    MainWindowPermissions permissions() const;
    void updateCommands();

    static QString captionFor(const QString& filterOption, const QString& sortOption);

    // --- hooks for windows that come later and for tests
    // The record view: shows the item (qryViewEvp is open on it), starting "Add COC" when asked.
    // Without one, the commands that open an item are disabled.
    using RecordView = std::function<void(EvidenceModule& module, const QString& evpNo, bool addCoc)>;
    void setRecordView(RecordView view);
    bool hasRecordView() const { return bool(m_recordView); }
    // The save-file dialog of the export; returns the chosen path or nothing.
    struct SaveFileRequest
    {
        QString title, fileName, defaultSuffix, filter;
    };
    using SaveFileDialog = std::function<QString(const SaveFileRequest&)>;
    void setSaveFileDialog(SaveFileDialog dialog) { m_saveFileDialog = std::move(dialog); }
    // The custody-entry dialog of the bulk entry; nothing when cancelled.
    using CocEntryDialog = std::function<std::optional<CocEntry>()>;
    void setCocEntryDialog(CocEntryDialog dialog) { m_cocEntryDialog = std::move(dialog); }
    // Told after each item of a bulk command, beside the progress window; false cancels there.
    void setProgressObserver(std::function<bool(int done, int total)> observer) { m_progressObserver = std::move(observer); }

    // --- parts, for hosts and tests
    EvidenceModule& module() const { return *m_context.evidence; }
    EvidenceGrid* grid() const { return m_grid; }
    GridSorter* sorter() const { return m_sorter; }
    EvpSearchFrame* searchFrame() const { return m_searchFrame; }
    SavedSearchesFrame* savedSearches() const { return m_savedSearches; }
    QGroupBox* searchBar() const { return m_searchBar; }
    QToolBar* toolBar() const { return m_toolBar; }
    QMenu* sortMenu() const { return m_sortMenu; }
    QString filterOption() const { return m_filterOption; }
    QString sortOption() const { return m_sortOption; }
    QList<QLabel*> statusPanels() const { return m_statusPanels; }
    ColorLegend* legend() const { return m_legend; }
    // Every command action by its object name ("actAdd", "miNew", ...).
    QAction* action(const QString& name) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createLayout();
    void createSorter();
    void connectFrames();
    QAction* addAction(const char* name, const QString& text, const QKeySequence& shortcut, void (EvidenceMainWindow::*handler)());
    void rebuildCaption();
    void afterSort();
    void fillStatusBar();
    void scheduleCommandUpdate();
    void focusChanged(QWidget* old, QWidget* now);
    void setSearchShortcutsRemoved(bool removed);

    // Runs a command: lock conflicts and other refusals in the error box, the rest to the crash reporter.
    void runCommand(const std::function<void()>& command);
    // Full access, checked again by a command before it acts; tells the user when it is missing.
    bool confirmFullAccess();
    // The current row's value, or empty when the list has no current row.
    QString currentText(const QString& field) const;
    // Reopens the list, keeping the user's place on the screen; `fallbackKey` is used when the
    // current row dropped out.
    void refreshKeepingGridPosition(int position, const QString& key, const QString& fallbackKey);
    // Opens the item in the record view when the program has one (after refusals and unarchiving).
    void openItemIfPossible(const QString& evpNo);
    // Walks the list with the grid suspended and a progress window. The walk refreshes the list
    // (once), also when it fails.
    void runBulk(const QString& caption, const std::function<void(const BulkProgress&)>& walk);
    bool locateExactEvpNo(const QString& evpNo);

    EvidenceMainWindowContext m_context;
    RecordView m_recordView;
    SaveFileDialog m_saveFileDialog;
    CocEntryDialog m_cocEntryDialog;
    std::function<bool(int, int)> m_progressObserver;

    QString m_filterOption;
    QString m_sortOption;
    QKeySequence m_oldDeleteShortCut;
    QKeySequence m_oldSearchShortCut;
    bool m_searchShortcutsRemoved = false;

    EvidenceGrid* m_grid = nullptr;
    GridSorter* m_sorter = nullptr;
    EvpSearchFrame* m_searchFrame = nullptr;
    SavedSearchesFrame* m_savedSearches = nullptr;
    QGroupBox* m_searchBar = nullptr;
    QSplitter* m_splitter = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_sortMenu = nullptr;
    QActionGroup* m_sortGroup = nullptr;
    QList<QLabel*> m_statusPanels;
    std::unique_ptr<inventory::InventoryWindowsSetup> m_inventory;
    QTimer* m_commandTimer = nullptr;
    ColorLegend* m_legend = nullptr; // a child of the window, made on first use
    QHash<QString, QAction*> m_actions;
};

} // namespace ek
