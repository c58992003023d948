#pragma once

#include "evidence/EvidenceRecord.h"
#include "evidence/RecordViewAnalysisCommands.h"
#include "evidence/RecordViewCocCommands.h"
#include "ui/ThemeForm.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolBar;

namespace ek {

class DataSet;
class EvidenceModule;
struct EvidenceMainWindowContext;
class LookupComboBox;
class OptionalDateEdit;
class WdMSQuery;
class WdSqlDatabase;
namespace inventory {
class InventoryHistory;
}

// What the record view needs from the program beyond the evidence module, and the dialogs it shows,
// which tests replace.
struct RecordViewSetup
{
    bool fullAccess = false;
    bool inventoryAccess = false;
    // The employee list of the shared configuration (the officer lists); none leaves them empty.
    WdMSQuery* employees = nullptr;
    // The employee database, where an analysis task's assignee is looked up.
    WdSqlDatabase* employeeDb = nullptr;
    // The single custody entry's dialog over the new entry row; by default the "COC Event" record dialog.
    recordview::CocEntryDialog cocEntryDialog;
    // The person type of a new person, from the enabled types; empty when cancelled. By default the
    // "Select Person Type" dialog.
    std::function<QString()> personTypeDialog;
    // Finds or creates a person in the name index and returns the person's number; empty when none
    // was chosen. Without one, persons cannot be added or opened in the index.
    std::function<QString(const QString& mniNo)> nameIndexLink;
    // The analysis task dialog over the task row, with notes; by default "Evidence Analysis Task".
    recordview::AnalysisTaskEditor analysisTaskDialog;
    // The offense import for the item's offense number; by default the "Offense Import" window.
    std::function<void(const QString& offenseNo, QWidget* parent)> offenseImport;
    // The item's images; by default the "Evidence/Property Image List" window.
    std::function<void(QWidget* parent)> imageList;
    // The choice of a new storage location for the item, its current one (-1: none) offered; -1 when
    // cancelled. By default the "Update Storage Location" dialog.
    std::function<qint64(qint64 currentLocNo, QWidget* parent)> locationDialog;
};

// One property item whole ("Evidence Record View"): the item's fields, its notes, persons, custody
// entries, analysis tasks and inventory history, edited under the item's record lock by users with
// full access. Opened modally by the main window on the item in qryViewEvp.
class EvidenceRecordView : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    EvidenceRecordView(EvidenceModule& module, RecordViewSetup setup, QWidget* parent = nullptr);
    ~EvidenceRecordView() override;

    // Shows the window modally; with `addCoc` it starts adding a custody entry once it is up.
    void showModal(bool addCoc = false);

    // --- for tests and the main window
    QAction* action(const QString& name) const { return m_actions.value(name); }
    // The tool bar's button of a page command (shown while its page is), else the command itself.
    QAction* toolBarButton(const QString& name) const { return m_pageButtons.value(name, action(name)); }
    QWidget* field(const QString& column) const { return m_fields.value(column.toUpper()); }
    QTabWidget* pages() const { return m_pages; }
    QLabel* custodyLabel() const { return m_custodyLabel; }
    QLabel* kindLabel() const { return m_kindLabel; }
    QLabel* archivedLabel() const { return m_archivedLabel; }
    // Shown over an item whose custody chain was changed outside the program.
    QLabel* chainAlteredLabel() const { return m_chainAlteredLabel; }
    QFrame* informationPanel() const { return m_panel; }
    QTableView* personGrid() const { return m_personGrid; }
    QTableView* cocGrid() const { return m_cocGrid; }
    QTableView* analysisGrid() const { return m_analysisGrid; }
    // The item's inventory history; null without inventory access.
    QTableView* inventoryGrid() const { return m_inventoryGrid; }
    QStatusBar* statusBar() const { return m_statusBar; }
    LookupComboBox* ownerBox() const { return m_owner; }
    LookupComboBox* seizedFromBox() const { return m_seizedFrom; }
    LookupComboBox* releasedToBox() const { return m_releasedTo; }
    bool isEditing() const { return m_editing; }
    EvidenceRecord& record() { return m_record; }

    // What the user may do now; the commands follow it whenever the application is idle.
    struct Permissions
    {
        bool editInformation = false;
        bool importOffense = false;
        bool addCoc = false;
        bool deleteCoc = false;
        bool images = false;
        bool addTask = false;
        bool editTask = false;
        bool deleteTask = false;
        bool addPerson = false;
        bool editMni = false;
        bool deletePerson = false;
        bool addAnother = false;
        bool updateLocation = false;
    };
    Permissions permissions() const;
    void updateCommands();

    // --- the commands
    void editInformation();
    void importOffense();
    void addCoc();
    void deleteCoc();
    void viewImages();
    void addAnalysisTask();
    void editAnalysisTask();
    void deleteAnalysisTask();
    void addPerson();
    void editMni();
    void deletePerson();
    void addAnother();
    // Saves what was typed, lets the user choose the item's new storage location and moves it there.
    void updateStorageLocation();
    // The item's detail report, and the receipt of the custody entry selected on the COC page, in the
    // print preview; what was typed is saved first.
    void printDetailReport();
    void printReceipt();
    // Esc: leaves editing, or closes the window when not editing.
    void escape();

    // Writes the fields shown into the item and saves it with a pending custody entry; false (with
    // the error shown) when something was refused: the typed values stay on screen.
    bool saveItem();

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addAction(const char* name, const QString& text, const QKeySequence& shortcut, void (EvidenceRecordView::*handler)());
    void createActions();
    void createLayout();
    QWidget* createHeader();
    QFrame* createInformationPanel();
    QWidget* createPersonPage();
    void connectFields();
    // Runs a command: refusals and lock conflicts are shown, other failures reported.
    bool run(const std::function<void()>& command);

    // Brings the window to the item: caption, status bar, details, labels, fields.
    void showItem();
    void loadFields();
    void refreshStateLabels();
    void refreshChainMark();
    void setEditing(bool editing);
    void fieldEdited(const QString& column);
    // Writes one field's shown value into the item; raises Error when the column refuses it.
    void pushField(const QString& column);
    void pushAllFields();
    void refillPersonBoxes();

    EvidenceModule& m_module;
    RecordViewSetup m_setup;
    EvidenceRecord m_record;
    bool m_editing = false;
    bool m_loading = false;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QAction*> m_pageButtons;
    QHash<QString, QWidget*> m_fields; // by upper-case column
    QLabel* m_evpNoLabel = nullptr;
    QLabel* m_custodyLabel = nullptr;
    QLabel* m_kindLabel = nullptr;
    QLabel* m_archivedLabel = nullptr;
    QLabel* m_chainAlteredLabel = nullptr;
    QToolBar* m_toolBar = nullptr;
    QAction* m_pageDivider = nullptr;
    QFrame* m_panel = nullptr;
    QTabWidget* m_pages = nullptr;
    QWidget* m_personPage = nullptr;
    QWidget* m_cocPage = nullptr;
    QWidget* m_analysisPage = nullptr;
    QWidget* m_inventoryPage = nullptr;
    QWidget* m_personGroup = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QTableView* m_personGrid = nullptr;
    QTableView* m_cocGrid = nullptr;
    QTableView* m_analysisGrid = nullptr;
    QTableView* m_inventoryGrid = nullptr;
    std::unique_ptr<inventory::InventoryHistory> m_history;
    LookupComboBox* m_owner = nullptr;
    LookupComboBox* m_seizedFrom = nullptr;
    LookupComboBox* m_releasedTo = nullptr;
    QLineEdit* m_releasedAt = nullptr;
    QStatusBar* m_statusBar = nullptr;
};

// What the program's record view is given: the user's rights and the shared employee list.
RecordViewSetup recordViewSetup(const EvidenceMainWindowContext& context);

// The main window's record view: the item in qryViewEvp shown modally.
void showEvidenceRecordView(EvidenceModule& module, const RecordViewSetup& setup, bool addCoc, QWidget* parent = nullptr);

} // namespace ek
