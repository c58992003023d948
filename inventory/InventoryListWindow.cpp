/*
 * A modal search window over the module's inventory list query. The criteria widgets make an
 * InventorySearch that is handed to the module before the query is opened. The grid shows the
 * query's rows, and a GridRowLink keeps the grid's row and the query's current row together.
 * Command handlers run through runShowingRefusals and are followed by updateCommands. An idle
 * timer also updates the commands whenever the list opens, closes, resets, scrolls or loses a row.
 * New, view and delete go to the module or the setup's openRecord callback, and refreshWindow then
 * reloads the approver list and the rows.
 */
#include "inventory/InventoryListWindow.h"

#include "db/Prompter.h"
#include "db/RecordLocks.h"
#include "db/SqlRoutines.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "inventory/InventoryGrids.h"
#include "inventory/InventoryModule.h"
#include "inventory/ScanningLocks.h"
#include "search/OptionalDateEdit.h"
#include "ui/CommandFailures.h"
#include "ui/GridRowLink.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace ek::inventory {

namespace {

const QString inventoryTable = QStringLiteral("EvidenceInv");

// A group of the three choices " Yes ", " No ", " All ", All chosen.
QButtonGroup* yesNoAllGroup(QGroupBox* box, const char* name)
{
    // Button ids are 0, 1 and 2 in the order Yes, No, All; choiceOf and updateCommands rely on
    // these ids.
    auto* group = new QButtonGroup(box);
    group->setObjectName(QLatin1String(name));
    auto* row = new QHBoxLayout(box);
    int id = 0;
    for (const char* caption : {"Yes", "No", "All"}) {
        auto* button = new QRadioButton(QLatin1String(caption), box);
        group->addButton(button, id++);
        row->addWidget(button);
    }
    group->button(2)->setChecked(true);
    return group;
}

YesNoAll choiceOf(const QButtonGroup* group)
{
    // With no button checked the id is -1, which falls to All like id 2.
    switch (group->checkedId()) {
    case 0:
        return YesNoAll::Yes;
    case 1:
        return YesNoAll::No;
    default:
        return YesNoAll::All;
    }
}

} // namespace

InventoryListWindow::InventoryListWindow(InventoryWindowsSetup& setup, QWidget* parent)
    : ThemeForm<QDialog>(parent), m_setup(setup)
{
    // setup.module is dereferenced throughout the window without further checks.
    Q_ASSERT(setup.module);
    setObjectName(QStringLiteral("frmInventory"));
    setWindowTitle(QStringLiteral("Inventory Search"));
    using W = InventoryListWindow;
    addCommand("actNew", QStringLiteral("New Inventory"), QStringLiteral("Create new Inventory"),
               QKeySequence(Qt::CTRL | Qt::Key_N), &W::newInventory);
    addCommand("actView", QStringLiteral("View Inventory"), QStringLiteral("View/Modify selected Inventory"),
               QKeySequence(Qt::CTRL | Qt::Key_V), &W::viewInventory);
    addCommand("actDelete", QStringLiteral("Delete Inventory"), QStringLiteral("Delete selected Inventory"),
               QKeySequence(Qt::CTRL | Qt::Key_D), &W::deleteInventory);
    addCommand("actSearch", QStringLiteral("Search"), QStringLiteral("Search Inventory"),
               QKeySequence(Qt::CTRL | Qt::Key_S), &W::runSearch);
    addCommand("actClear", QStringLiteral("Clear"), {}, QKeySequence(Qt::CTRL | Qt::Key_L), &W::clearSearch);
    // Close has no handler, so it skips runShowingRefusals and updateCommands and only closes the
    // window.
    QAction* close = addCommand("actClose", QStringLiteral("Close"), QStringLiteral("Close"),
                                QKeySequence(Qt::CTRL | Qt::Key_C), nullptr);
    connect(close, &QAction::triggered, this, &QWidget::close);
    createLayout();

    // Commands follow the list whenever the program has nothing else to do.
    auto* idle = new QTimer(this);
    // A zero-interval single-shot timer: several list signals in one burst restart the same timer,
    // so updateCommands runs once when the event loop is idle.
    idle->setInterval(0);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, this, &InventoryListWindow::updateCommands);
    WdMSQuery& list = m_setup.module->qryEvidenceInv();
    for (auto signal : {&DataSet::opened, &DataSet::closed, &DataSet::rowsReset, &DataSet::scrolled})
        connect(&list, signal, idle, qOverload<>(&QTimer::start));
    connect(&list, &DataSet::rowRemoved, idle, qOverload<>(&QTimer::start));
    // Sets the commands and caption for the list as it is before any search.
    updateCommands();
    resize(720, 520);
}

QAction* InventoryListWindow::addCommand(const char* name, const QString& caption, const QString& hint,
                                         const QKeySequence& shortcut, void (InventoryListWindow::*handler)())
{
    auto* a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint.isEmpty() ? caption : hint);
    a->setStatusTip(hint);
    a->setShortcut(shortcut);
    if (handler)
        connect(a, &QAction::triggered, this, [this, handler] {
            // Each command's refusal is shown as a message, and the commands are set again from
            // the list's state afterwards.
            runShowingRefusals([this, handler] { (this->*handler)(); });
            updateCommands();
        });
    // Kept by object name so action() can find each command for the menu, the toolbar and
    // updateCommands.
    m_actions.insert(a->objectName(), a);
    QWidget::addAction(a);
    return a;
}

void InventoryListWindow::createLayout()
{
    auto* menus = new QMenuBar(this);
    QMenu* options = menus->addMenu(QStringLiteral("Options"));
    options->addActions({action(QStringLiteral("actNew")), action(QStringLiteral("actView")),
                         action(QStringLiteral("actDelete"))});
    options->addSeparator();
    options->addActions({action(QStringLiteral("actSearch")), action(QStringLiteral("actClear"))});
    options->addSeparator();
    options->addAction(action(QStringLiteral("actClose")));

    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("tbInventory"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->addActions({action(QStringLiteral("actNew")), action(QStringLiteral("actView")),
                       action(QStringLiteral("actDelete"))});
    tools->addSeparator();
    tools->addActions({action(QStringLiteral("actSearch")), action(QStringLiteral("actClear"))});
    tools->addSeparator();
    tools->addAction(action(QStringLiteral("actClose")));

    auto* criteria = new QGroupBox(QStringLiteral(" Select inventories to display "), this);
    auto* dates = new QGroupBox(QStringLiteral(" Date Started "), criteria);
    m_from = new OptionalDateEdit(dates);
    m_from->setObjectName(QStringLiteral("dtFrom"));
    m_to = new OptionalDateEdit(dates);
    m_to->setObjectName(QStringLiteral("dtTo"));
    auto* dateRows = new QGridLayout(dates);
    dateRows->addWidget(new QLabel(QStringLiteral("From:"), dates), 0, 0);
    dateRows->addWidget(m_from, 0, 1);
    dateRows->addWidget(new QLabel(QStringLiteral("To:"), dates), 1, 0);
    dateRows->addWidget(m_to, 1, 1);

    auto* finished = new QGroupBox(QStringLiteral(" Finished "), criteria);
    m_finished = yesNoAllGroup(finished, "rgFinished");
    auto* approved = new QGroupBox(QStringLiteral(" Approved "), criteria);
    m_approved = yesNoAllGroup(approved, "rgApproved");
    m_approvedByLabel = new QLabel(QStringLiteral("Approved By:"), criteria);
    m_approvedBy = new QComboBox(criteria);
    m_approvedBy->setObjectName(QStringLiteral("cbApprovedBy"));
    m_approvedBy->setMinimumContentsLength(24);
    m_approvedByLabel->setBuddy(m_approvedBy);
    // The approver choice is enabled only while Approved is Yes; updateCommands does the enabling.
    connect(m_approved, &QButtonGroup::idToggled, this, [this] { updateCommands(); });

    m_maxRecords = new QSpinBox(criteria);
    m_maxRecords->setObjectName(QStringLiteral("seMaxRecords"));
    // Caps how many inventories a search returns; it starts at 100.
    m_maxRecords->setRange(1, 1000);
    m_maxRecords->setValue(100);
    auto* max = new QHBoxLayout;
    max->addWidget(new QLabel(QStringLiteral("Max"), criteria));
    max->addWidget(m_maxRecords);
    max->addWidget(new QLabel(QStringLiteral("records"), criteria));
    max->addStretch();

    auto* criteriaLayout = new QGridLayout(criteria);
    criteriaLayout->addWidget(dates, 0, 0, 3, 1);
    criteriaLayout->addWidget(finished, 0, 1);
    criteriaLayout->addWidget(approved, 0, 2);
    auto* approver = new QHBoxLayout;
    approver->addWidget(m_approvedByLabel);
    approver->addWidget(m_approvedBy, 1);
    criteriaLayout->addLayout(approver, 1, 1, 1, 2);
    criteriaLayout->addLayout(max, 2, 1, 1, 2);
    criteriaLayout->setColumnStretch(3, 1);

    m_results = new QGroupBox(resultsCaption(0), this);
    m_results->setObjectName(QStringLiteral("gbResults"));
    m_grid = new QTableView(m_results);
    m_grid->setObjectName(QStringLiteral("grdInventory"));
    WdMSQuery& list = m_setup.module->qryEvidenceInv();
    showRows(*m_grid, list,
             {{"DateStart", "Date Start"},
              {"DateEnd", "Date End"},
              {"Description", "Description"},
              {"IsPartial", "Partial", true},
              {"ApprovedByName", "Approved By"},
              {"DateApproved", "Date Approved"}});
    // Moving the grid's row moves the query's current row; a refused move is shown as a message.
    m_rowLink = new GridRowLink(
        *m_grid, list, [](const std::function<void()>& move) { runShowingRefusals(move); }, this);
    // A double-click acts like View, including its rights check in viewInventory.
    connect(m_grid, &QTableView::doubleClicked, this, [this] {
        runShowingRefusals([this] { viewInventory(); });
        updateCommands();
    });
    auto* resultsLayout = new QVBoxLayout(m_results);
    resultsLayout->addWidget(m_grid);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menus);
    layout->addWidget(tools);
    layout->addWidget(criteria);
    layout->addWidget(m_results, 1);
}

// For example 0 gives "no records found", 1 gives "1 record found" and 5 gives "(5 records)".
QString InventoryListWindow::resultsCaption(int rowCount)
{
    if (rowCount == 0)
        return QStringLiteral(" Results (no records found)");
    if (rowCount == 1)
        return QStringLiteral(" Results (1 record found) ");
    return QStringLiteral(" Results (%1 records) ").arg(rowCount);
}

bool InventoryListWindow::listHasRows() const
{
    const WdMSQuery& list = m_setup.module->qryEvidenceInv();
    // A closed query counts as having no rows, so View and Delete stay disabled.
    return list.isActive() && !list.isEmpty();
}

void InventoryListWindow::updateCommands()
{
    const bool rows = listHasRows();
    action(QStringLiteral("actView"))->setEnabled(m_setup.mayView && rows);
    action(QStringLiteral("actDelete"))->setEnabled(m_setup.inventoryRight && rows);
    // Id 0 is Yes.
    const bool byApprover = m_approved->checkedId() == 0;
    m_approvedBy->setEnabled(byApprover);
    m_approvedByLabel->setEnabled(byApprover);
    const WdMSQuery& list = m_setup.module->qryEvidenceInv();
    // A closed query is captioned as having no records.
    m_results->setTitle(resultsCaption(list.isActive() ? list.recordCount() : 0));
}

InventorySearch InventoryListWindow::search() const
{
    InventorySearch s;
    s.startedFrom = m_from->date();
    s.startedTo = m_to->date();
    s.finished = choiceOf(m_finished);
    s.approved = choiceOf(m_approved);
    const int approver = m_approvedBy->currentIndex();
    // m_approverPerNos runs parallel to the combo's items, as refreshWindow fills both; no choice
    // (-1) or an index out of range leaves approvedBy unset.
    if (approver >= 0 && approver < m_approverPerNos.size())
        s.approvedBy = m_approverPerNos[approver];
    s.maxRecords = m_maxRecords->value();
    return s;
}

void InventoryListWindow::runSearch()
{
    // The criteria go to the module before the query opens, so the open reads with them.
    m_setup.module->search(search());
    m_setup.module->qryEvidenceInv().open();
    // After the open, the grid's selection is moved to match the query's current row.
    m_rowLink->follow();
    m_grid->resizeColumnsToContents();
}

void InventoryListWindow::clearSearch()
{
    // Resets the criteria only; the list keeps its rows until the next search, and the record
    // limit keeps its value.
    m_from->setDate({});
    m_to->setDate({});
    m_finished->button(2)->setChecked(true);
    m_approved->button(2)->setChecked(true);
    m_approvedBy->setCurrentIndex(-1);
}

void InventoryListWindow::refreshWindow()
{
    WdMSQuery& approvers = m_setup.module->qryApprovedByLookup();
    // The first load opens the approver lookup; later loads read it again.
    if (approvers.isActive())
        approvers.refresh();
    else
        approvers.open();
    m_approvedBy->clear();
    m_approverPerNos.clear();
    // Names and personnel numbers are appended together so that combo index i matches
    // m_approverPerNos[i].
    for (approvers.first(); !approvers.eof(); approvers.next()) {
        m_approvedBy->addItem(approvers.text(QStringLiteral("Name")));
        m_approverPerNos << approvers.text(QStringLiteral("PerNo"));
    }
    // After a reload no approver is chosen, so an earlier choice is cleared.
    m_approvedBy->setCurrentIndex(-1);
    WdMSQuery& list = m_setup.module->qryEvidenceInv();
    if (list.isActive())
        sqlroutines::refreshKeepPosition(list);
    m_rowLink->follow();
    // The rows came anew: the columns take their widths from them again.
    m_grid->resizeColumnsToContents();
}

void InventoryListWindow::showEvent(QShowEvent* event)
{
    ThemeForm<QDialog>::showEvent(event);
    // Only the first show loads data; later shows keep what is there.
    if (m_shown)
        return;
    m_shown = true;
    // The newest inventories at once, without a click.
    runShowingRefusals([this] {
        refreshWindow();
        runSearch();
    });
    // Runs even when the load was refused, so the commands match whatever the list holds.
    updateCommands();
}

void InventoryListWindow::newInventory()
{
    if (!m_setup.inventoryRight) {
        prompter().error(QStringLiteral("You do not have sufficient rights to create an inventory record."));
        return;
    }
    // The module creates the inventory stamped with the current time; the grid then follows the
    // query to the new row.
    m_setup.module->createInventory(QDateTime::currentDateTime());
    m_rowLink->follow();
    if (m_setup.openRecord)
        m_setup.openRecord(this, true);
    refreshWindow();
}

void InventoryListWindow::viewInventory()
{
    // Checked again because a double-click calls this directly, even while the View command is
    // disabled.
    if (!(m_setup.mayView && listHasRows()))
        return;
    if (m_setup.openRecord)
        m_setup.openRecord(this, false);
    refreshWindow();
}

void InventoryListWindow::deleteInventory()
{
    InventoryModule& module = *m_setup.module;
    const QString key = module.selectedKey();
    // An empty key means there is no selected inventory, so nothing is done.
    if (key.isEmpty())
        return;
    // The scanning check comes before the rights check, so the scanning warning is shown to any
    // user.
    if (scanningInProgress(module.dbEvidence(), key)) {
        prompter().warning(QStringLiteral("Inventory scanning in progress."));
        return;
    }
    if (!m_setup.inventoryRight) {
        prompter().error(QStringLiteral("You do not have sufficient rights to delete an inventory record."));
        return;
    }
    // Someone editing the inventory elsewhere is named before the user is asked; the delete itself
    // takes the lock again for its transaction.
    if (recordlocks::lockRecordByKey(module.dbEvidence(), inventoryTable, key))
        recordlocks::unlockRecordByKey(module.dbEvidence(), inventoryTable, key);
    if (prompter().confirm(QStringLiteral("Are you sure you want to delete the selected Inventory?")) !=
        PromptAnswer::Yes)
        return;
    // The list is reloaded on failure too, then the error is passed on for runShowingRefusals to
    // show.
    try {
        module.deleteInventory(key);
    } catch (...) {
        refreshWindow();
        throw;
    }
    refreshWindow();
}

void showInventoryList(InventoryWindowsSetup& setup, QWidget* parent)
{
    // Rights are checked before the window is built, so a user without them never sees it.
    if (!setup.mayView) {
        prompter().error(QStringLiteral("You do not have sufficient rights to access inventory."));
        return;
    }
    InventoryListWindow window(setup, parent);
    // Runs modally; the window lives on the stack and is destroyed when exec returns.
    window.exec();
}

} // namespace ek::inventory
