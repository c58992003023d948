/*
 * The inventory record dialog: shows one inventory's properties, its locations, its scanned items,
 * exceptions and totals, and runs the state changes through InventoryModule. Every command is a
 * QAction whose trigger goes through run, which shows a refusal instead of letting it escape and
 * then sets each action's enabled state from permittedCommands on the state the window gathers.
 * Commands re-read the inventory's status before checking whether they may run, and again after
 * each question, because another workstation may change the inventory meanwhile. A zero-interval
 * single-shot timer collects the data sets' change signals into one control update, and a periodic
 * timer re-reads the status while the user is not editing. Edit keeps the detail row in edit, and
 * with it the inventory's record lock, until save or close ends it.
 */
#include "inventory/InventoryRecordWindow.h"

#include "db/BusyCursor.h"
#include "db/Prompter.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "inventory/InventoryGrids.h"
#include "inventory/InventoryModule.h"
#include "inventory/ScanningLocks.h"
#include "ui/CommandFailures.h"
#include "ui/GridRowLink.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <optional>

namespace ek::inventory {

namespace {

using C = InventoryCommand;

// The columns of both item pages, which show the same fields: the data set's field name first,
// then the caption.
const QList<GridColumn> itemColumns = {
    {"Status", "Status"},
    {"ScanDate", "Scan Date"},
    {"Evpno", "Property Number"},
    {"ARTICLE", "Article"},
    {"DESCRIPT", "Description"},
    {"SERNO", "Serial"},
    {"Expected", "Expected Location"},
    {"Found", "Found at Location"},
    {"Archive", "Archived", true},
    {"Custody", "In Custody", true},
    {"ScannedBy", "Scanned By"},
};

// field points at a member of TotalResults, so one table gives each total's caption, explanation
// and value.
struct TotalLine
{
    const char* caption;
    const char* explanation;
    int TotalResults::*field;
};

// The order here is the order shown on the Totals page and of m_totals: entry i fills field i, so
// Missing comes before Archived although TotalResults declares them the other way.
const TotalLine totalLines[] = {
    {"Total Inventory Items:", "Items in the inventory.", &TotalResults::totalItems},
    {"Scanned Items:", "Items that were scanned in this inventory.", &TotalResults::scannedItems},
    {"Matching Items:", "Items that were scanned at the expected location, are in custody and not archived.",
     &TotalResults::matchingItems},
    {"Items in Wrong Location:", "Items that were scanned in a different location than expected.",
     &TotalResults::wrongLocationItems},
    {"Missing Items:", "Items not scanned.", &TotalResults::missingItems},
    {"Archived Items:", "Scanned items that are archived.", &TotalResults::archivedItems},
    {"Items not in Custody:", "Scanned items that are not in custody.", &TotalResults::notInCustodyItems},
};

// Empty when there is no row to read or the field is null; otherwise the date and time in the
// locale's short format.
QString shownDateTime(const DataSet& row, const QString& field)
{
    if (!row.hasRowToRead() || row.isNull(field))
        return {};
    return QLocale().toString(row.dateTime(field), QLocale::ShortFormat);
}

QLineEdit* readOnlyField(QWidget* parent, const char* name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setReadOnly(true);
    return field;
}

} // namespace

InventoryRecordWindow::InventoryRecordWindow(InventoryWindowsSetup& setup, bool newRecord, QWidget* parent)
    : ThemeForm<QDialog>(parent), m_setup(setup), m_newRecord(newRecord), m_refreshTimer(new QTimer(this)),
      m_idle(new QTimer(this))
{
    // The window reads everything through the module and holds no other way to the data.
    Q_ASSERT(setup.module);
    setObjectName(QStringLiteral("frmInventoryRecord"));
    setWindowTitle(QStringLiteral("Inventory Record"));
    createActions();
    createLayout();

    // Interval 0 and single-shot: many signals in one pass of the event loop restart the same
    // timer, so updateControls runs once after all of them.
    m_idle->setInterval(0);
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, &InventoryRecordWindow::updateControls);
    InventoryModule& module = *m_setup.module;
    // The locations data set is left out: the commands do not depend on it.
    for (DataSet* rows : {static_cast<DataSet*>(&module.qryEvidenceInvDetail()),
                          static_cast<DataSet*>(&module.qryEvidenceInvItems()),
                          static_cast<DataSet*>(&module.qryEvidenceInvExceptions())}) {
        connect(rows, &DataSet::stateChanged, m_idle, qOverload<>(&QTimer::start));
        connect(rows, &DataSet::rowsReset, m_idle, qOverload<>(&QTimer::start));
        connect(rows, &DataSet::scrolled, m_idle, qOverload<>(&QTimer::start));
    }
    connect(m_pages, &QTabWidget::currentChanged, m_idle, qOverload<>(&QTimer::start));

    // Re-reads the status periodically, so scanning or a state change on another workstation shows
    // up without a refresh.
    m_refreshTimer->setInterval(refreshInterval);
    connect(m_refreshTimer, &QTimer::timeout, this, &InventoryRecordWindow::timerTick);
    m_refreshTimer->start();

    // Status and properties are read before the window is shown; a refusal is shown to the user
    // instead of leaving the constructor.
    runShowingRefusals([this] {
        refreshStatus();
        fillProperties();
    });
    updateControls();
    resize(960, 700);
}

InventoryRecordWindow::~InventoryRecordWindow()
{
    // A window that goes without being closed (its owner ended) leaves no edit and no lock behind.
    if (m_editing && m_setup.module->qryEvidenceInvDetail().isEditing()) {
        // A destructor must not let an exception out, so a failing cancel is swallowed.
        try {
            m_setup.module->qryEvidenceInvDetail().cancel();
        } catch (...) {
            // The lock goes with the connection at the latest.
        }
    }
}

// The trigger runs the handler through run, so refusals are shown and the controls follow
// afterwards. The action is kept by its command for action() and updateControls, and added to the
// window so its shortcut works whether or not a menu or strip shows it.
QAction* InventoryRecordWindow::addCommand(InventoryCommand command, const char* name, const QString& caption,
                                           const QString& hint, const QKeySequence& shortcut,
                                           void (InventoryRecordWindow::*handler)())
{
    auto* a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    a->setShortcut(shortcut);
    connect(a, &QAction::triggered, this, [this, handler] { run(handler); });
    m_actions.insert(command, a);
    QWidget::addAction(a);
    return a;
}

void InventoryRecordWindow::createActions()
{
    using W = InventoryRecordWindow;
    // Every command's shortcut is Ctrl with a letter.
    const auto key = [](int k) { return QKeySequence(Qt::CTRL | k); };
    addCommand(C::Edit, "actEdit", QStringLiteral("Edit Inventory"), QStringLiteral("Edit Inventory record"),
               key(Qt::Key_E), &W::edit);
    addCommand(C::Save, "actSave", QStringLiteral("Save Inventory"),
               QStringLiteral("Apply changes to Inventory record"), key(Qt::Key_S), &W::save);
    addCommand(C::Approve, "actApprove", QStringLiteral("Approve Inventory"),
               QStringLiteral("Approve the Inventory record"), key(Qt::Key_A), &W::approve);
    addCommand(C::Unapprove, "actUnapprove", QStringLiteral("Un-approve Inventory"),
               QStringLiteral("Un-approve the Inventory record"), key(Qt::Key_U), &W::unapprove);
    addCommand(C::Scan, "actScan", QStringLiteral("Scan Items"), QStringLiteral("Scan Items"), key(Qt::Key_C),
               &W::scan);
    addCommand(C::ShowScanningUsers, "actShowScanningUsers", QStringLiteral("Display users who are scanning"),
               QStringLiteral("Display users who are scanning"), key(Qt::Key_T), &W::showScanningUsers);
    addCommand(C::EditLocations, "actEditLocations", QStringLiteral("Edit Locations"),
               QStringLiteral("Edit Locations included in Inventory"), key(Qt::Key_L), &W::editLocations);
    addCommand(C::Refresh, "actRefresh", QStringLiteral("Refresh Data"), QStringLiteral("Refresh Data"),
               key(Qt::Key_R), &W::refreshCommand);
    addCommand(C::Finish, "actFinish", QStringLiteral("Finish Inventory"),
               QStringLiteral("Change Inventory status to Finished"), key(Qt::Key_F), &W::finish);
    addCommand(C::Unfinish, "actUnfinish", QStringLiteral("Unfinish Inventory"),
               QStringLiteral("Change Inventory status to Unfinished"), key(Qt::Key_N), &W::unfinish);
    addCommand(C::DeleteItem, "actDeleteItem", QStringLiteral("Delete Item"),
               QStringLiteral("Delete current inventory item"), key(Qt::Key_D), &W::deleteItem);
    addCommand(C::UpdateLocation, "actUpdateLocation", QStringLiteral("Update Location"),
               QStringLiteral("Update location for current inventory item"), key(Qt::Key_P),
               &W::updateLocation);
    addCommand(C::ScannedItemsReport, "actReportScanned", QStringLiteral("Report - Scanned Items"),
               QStringLiteral("Preview Scanned Items Report"), key(Qt::Key_G), &W::scannedItemsReport);
    addCommand(C::ExceptionsReport, "actReportExceptions", QStringLiteral("Report - Exceptions"),
               QStringLiteral("Preview Exceptions Report"), key(Qt::Key_I), &W::exceptionsReport);
}

void InventoryRecordWindow::createLayout()
{
    auto* menus = new QMenuBar(this);
    QMenu* editMenu = menus->addMenu(QStringLiteral("Edit"));
    editMenu->addActions({action(C::Edit), action(C::Save)});
    editMenu->addSeparator();
    editMenu->addActions({action(C::EditLocations), action(C::DeleteItem), action(C::UpdateLocation)});
    editMenu->addSeparator();
    editMenu->addAction(action(C::Refresh));
    menus->addMenu(QStringLiteral("Scanning"))->addActions({action(C::Scan), action(C::ShowScanningUsers)});
    QMenu* options = menus->addMenu(QStringLiteral("Options"));
    options->addActions({action(C::Finish), action(C::Unfinish)});
    options->addSeparator();
    options->addActions({action(C::Approve), action(C::Unapprove)});
    QMenu* reports = menus->addMenu(QStringLiteral("Reports"));
    // These report entries are actions of their own that trigger the command's action; they do not
    // follow its enabled state by themselves.
    reports->addAction(QStringLiteral("Preview Report - Scanned Items"), action(C::ScannedItemsReport),
                       &QAction::trigger);
    reports->addAction(QStringLiteral("Preview Report - Exceptions"), action(C::ExceptionsReport),
                       &QAction::trigger);
    // Copies the enabled state when the menu opens; entries[0] and entries[1] rely on the order
    // the two entries were added in.
    connect(reports, &QMenu::aboutToShow, this, [this, reports] {
        const QList<QAction*> entries = reports->actions();
        entries[0]->setEnabled(action(C::ScannedItemsReport)->isEnabled());
        entries[1]->setEnabled(action(C::ExceptionsReport)->isEnabled());
    });

    const auto toolStrip = [this](const char* name, const QList<QAction*>& actions) {
        auto* strip = new QToolBar(this);
        strip->setObjectName(QLatin1String(name));
        strip->setToolButtonStyle(Qt::ToolButtonTextOnly);
        strip->addActions(actions);
        strip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return strip;
    };
    // The separators are numbered from 1 in the order they are made and kept, so setEditing can
    // colour them.
    const auto separator = [this] {
        auto* panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("pnlSeparator%1").arg(m_separators.size() + 1));
        panel->setFixedHeight(4);
        panel->setAutoFillBackground(true);
        m_separators << panel;
        return panel;
    };

    // Two rows of strips beside the status panel: in one row their captions would not fit the window.
    auto* strips = new QGridLayout;
    strips->setHorizontalSpacing(12);
    strips->addWidget(toolStrip("tbEdit", {action(C::Edit), action(C::Save), action(C::Refresh),
                                           action(C::UpdateLocation), action(C::DeleteItem)}),
                      0, 0, 1, 2);
    strips->addWidget(toolStrip("tbScan", {action(C::Scan), action(C::Finish), action(C::Unfinish)}), 1, 0);
    strips->addWidget(toolStrip("tbApprove", {action(C::Approve), action(C::Unapprove)}), 1, 1);
    // Column 2 stays empty and takes all spare width, pushing the status panel in column 3 to the
    // right edge.
    strips->setColumnStretch(2, 1);
    auto* status = new QFrame(this);
    status->setObjectName(QStringLiteral("pnlStatus"));
    status->setFrameShape(QFrame::StyledPanel);
    m_stateLabel = new QLabel(status);
    m_stateLabel->setObjectName(QStringLiteral("lblState"));
    m_operationLabel = new QLabel(status);
    m_operationLabel->setObjectName(QStringLiteral("lblOperation"));
    // The filter fills the label's tooltip with the scanning users when the pointer enters it.
    m_operationLabel->installEventFilter(this);
    QFont bold = m_stateLabel->font();
    bold.setBold(true);
    m_stateLabel->setFont(bold);
    m_operationLabel->setFont(bold);
    auto* statusLayout = new QVBoxLayout(status);
    statusLayout->setContentsMargins(8, 2, 8, 2);
    statusLayout->addWidget(m_stateLabel);
    statusLayout->addWidget(m_operationLabel);
    status->setMinimumWidth(130);
    strips->addWidget(status, 0, 3, 2, 1, Qt::AlignTop);

    m_properties = new QGroupBox(QStringLiteral(" Properties "), this);
    m_properties->setObjectName(QStringLiteral("gbProperties"));
    m_description = new QLineEdit(m_properties);
    m_description->setObjectName(QStringLiteral("edDescription"));
    m_description->setMaxLength(100);
    m_dateStarted = readOnlyField(m_properties, "edDateStarted");
    m_dateFinished = readOnlyField(m_properties, "edDateFinished");
    m_approvedBy = readOnlyField(m_properties, "edApprovedBy");
    m_dateApproved = readOnlyField(m_properties, "edDateApproved");
    m_partial = new QCheckBox(QStringLiteral("Is Partial Inventory"), m_properties);
    m_partial->setObjectName(QStringLiteral("cbIsPartial"));
    // Follows the check before it is saved: the locations box and Edit Locations depend on it.
    connect(m_partial, &QCheckBox::clicked, this, &InventoryRecordWindow::updateControls);
    auto* properties = new QGridLayout(m_properties);
    properties->addWidget(new QLabel(QStringLiteral("Description:"), m_properties), 0, 0);
    properties->addWidget(m_description, 0, 1, 1, 3);
    properties->addWidget(new QLabel(QStringLiteral("Date Started:"), m_properties), 1, 0);
    properties->addWidget(m_dateStarted, 1, 1);
    properties->addWidget(new QLabel(QStringLiteral("Date Finished:"), m_properties), 1, 2);
    properties->addWidget(m_dateFinished, 1, 3);
    properties->addWidget(new QLabel(QStringLiteral("Approved By:"), m_properties), 2, 0);
    properties->addWidget(m_approvedBy, 2, 1);
    properties->addWidget(new QLabel(QStringLiteral("Date Approved:"), m_properties), 2, 2);
    properties->addWidget(m_dateApproved, 2, 3);
    properties->addWidget(m_partial, 3, 1);

    InventoryModule& module = *m_setup.module;
    m_locations = new QGroupBox(QStringLiteral(" Locations "), this);
    m_locations->setObjectName(QStringLiteral("gbLocations"));
    auto* locationGrid = new QTableView(m_locations);
    locationGrid->setObjectName(QStringLiteral("grdLocations"));
    showRows(*locationGrid, module.qryEvidenceInvLocations(),
             {{"Locno", "LocNo"}, {"Description", "Description"}});
    auto* editLocations = new QPushButton(QStringLiteral("Edit Locations"), m_locations);
    editLocations->setObjectName(QStringLiteral("btnEditLocations"));
    connect(editLocations, &QPushButton::clicked, action(C::EditLocations), &QAction::trigger);
    // The button has no state of its own: it mirrors the action's enabled state and triggers it.
    connect(action(C::EditLocations), &QAction::enabledChanged, editLocations, &QWidget::setEnabled);
    auto* locations = new QHBoxLayout(m_locations);
    locations->addWidget(locationGrid, 1);
    locations->addWidget(editLocations, 0, Qt::AlignTop);
    m_locations->setMaximumHeight(150);

    auto* items = new QGroupBox(QStringLiteral(" Items "), this);
    m_pages = new QTabWidget(items);
    m_pages->setObjectName(QStringLiteral("pcItems"));
    // A grid's change of current row moves its data set under the same refusal handling as the
    // commands.
    const auto runner = [](const std::function<void()>& move) { runShowingRefusals(move); };
    m_scannedGrid = new QTableView(m_pages);
    m_scannedGrid->setObjectName(QStringLiteral("grdScannedItems"));
    showRows(*m_scannedGrid, module.qryEvidenceInvItems(), itemColumns);
    m_exceptionsGrid = new QTableView(m_pages);
    m_exceptionsGrid->setObjectName(QStringLiteral("grdExceptions"));
    showRows(*m_exceptionsGrid, module.qryEvidenceInvExceptions(), itemColumns);
    // refreshData asks each link to follow its data set after the rows are read again.
    m_rowLinks << new GridRowLink(*m_scannedGrid, module.qryEvidenceInvItems(), runner, this)
               << new GridRowLink(*m_exceptionsGrid, module.qryEvidenceInvExceptions(), runner, this);
    for (QTableView* grid : {m_scannedGrid, m_exceptionsGrid}) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid](const QPoint& at) { showContextMenu(grid, at); });
    }
    // The tab indexes are fixed: 0 scanned items, 1 exceptions, 2 totals; pageRows, state and
    // updateControls depend on them.
    m_pages->addTab(m_scannedGrid, QStringLiteral("Scanned Items"));
    m_pages->addTab(m_exceptionsGrid, QStringLiteral("Exceptions"));
    m_pages->addTab(createTotalsPage(), QStringLiteral("Totals"));
    auto* itemsLayout = new QVBoxLayout(items);
    itemsLayout->addWidget(m_pages);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menus);
    layout->addLayout(strips);
    layout->addWidget(separator());
    layout->addWidget(m_properties);
    layout->addWidget(m_locations);
    layout->addWidget(separator());
    layout->addWidget(items, 1);
}

// One row per totalLines entry; each field is appended to m_totals in the same order, which
// refreshData relies on.
QWidget* InventoryRecordWindow::createTotalsPage()
{
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("tsTotals"));
    auto* grid = new QGridLayout(page);
    int row = 0;
    for (const TotalLine& line : totalLines) {
        auto* field = readOnlyField(page, "edTotal");
        // The field is renamed edTotal1, edTotal2, … by its row.
        field->setObjectName(QStringLiteral("edTotal%1").arg(row + 1));
        field->setMaximumWidth(90);
        field->setAlignment(Qt::AlignRight);
        grid->addWidget(new QLabel(QLatin1String(line.caption), page), row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(new QLabel(QLatin1String(line.explanation), page), row, 2);
        m_totals << field;
        ++row;
    }
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(row, 1);
    return page;
}

QString InventoryRecordWindow::inventoryKey() const
{
    return m_setup.module->selectedKey();
}

// Index 1 is the exceptions; any other index, the Totals page included, gives the scanned items.
DataSet& InventoryRecordWindow::pageRows() const
{
    if (m_pages->currentIndex() == 1)
        return m_setup.module->qryEvidenceInvExceptions();
    return m_setup.module->qryEvidenceInvItems();
}

InventoryRecordState InventoryRecordWindow::state() const
{
    InventoryRecordState s;
    s.inventoryRight = m_setup.inventoryRight;
    s.approvalRight = m_setup.approvalRight;
    s.editing = m_editing;
    s.scanningOpen = m_scanningOpen;
    s.finished = m_setup.module->isFinished();
    s.approved = m_setup.module->isApproved();
    // qBound keeps the cast inside the enumeration, e.g. -1 for no current tab becomes
    // ScannedItems.
    s.page = static_cast<InventoryItemPage>(qBound(0, m_pages->currentIndex(), 2));
    // On the Totals page, or without a readable row, the row fields keep their defaults (not
    // scanned, Unknown status), which add no row commands.
    if (s.page != InventoryItemPage::Totals) {
        const DataSet& rows = pageRows();
        s.pageHasRows = rows.isActive() && !rows.isEmpty();
        if (s.pageHasRows && rows.hasRowToRead()) {
            // A row counts as scanned when it has a scan date; the missing rows of a finish have
            // none.
            s.currentRowScanned = !rows.isNull(QStringLiteral("ScanDate"));
            s.currentRowStatus = itemStatus(rows);
        }
    }
    return s;
}

InventoryCommands InventoryRecordWindow::permitted() const
{
    // An inventory deleted on another workstation is only looked at.
    return m_exists ? permittedCommands(state()) : InventoryCommands();
}

// The state is gathered again, so the answer follows the status just read. An empty refusal
// refuses silently; a deleted inventory always gets the same fixed text.
bool InventoryRecordWindow::mayRun(InventoryCommand command)
{
    if (permitted().contains(command))
        return true;
    const QString reason =
        m_exists ? refusalMessage(command, state()) : QStringLiteral("Inventory has been deleted.");
    if (!reason.isEmpty())
        prompter().error(reason);
    return false;
}

// updateControls runs whether the command succeeded, was refused or failed.
void InventoryRecordWindow::run(void (InventoryRecordWindow::*command)())
{
    runShowingRefusals([this, command] { (this->*command)(); });
    updateControls();
}

void InventoryRecordWindow::refreshStatus()
{
    m_exists = m_setup.module->refreshInventoryDetail();
    // Scanning is only looked up for an inventory that still exists; otherwise it counts as not
    // scanning.
    m_scanningOpen = m_exists && scanningInProgress(m_setup.module->dbEvidence(), inventoryKey());
}

// Reads all of the inventory's statements again, then the totals, the grids and the properties. An
// inventory exists here only with a selected key and a detail row.
void InventoryRecordWindow::refreshData()
{
    m_setup.module->refreshInventory();
    m_exists = !inventoryKey().isEmpty() && !m_setup.module->qryEvidenceInvDetail().isEmpty();
    // totalResults gives zeros while the inventory is not finished, and a deleted inventory shows
    // zeros too.
    const TotalResults totals = m_exists ? m_setup.module->totalResults(inventoryKey()) : TotalResults();
    for (int i = 0; i < m_totals.size(); ++i)
        m_totals[i]->setText(QString::number(totals.*totalLines[i].field));
    for (GridRowLink* link : m_rowLinks)
        link->follow();
    for (QTableView* grid : {m_scannedGrid, m_exceptionsGrid})
        grid->resizeColumnsToContents();
    fillProperties();
}

void InventoryRecordWindow::fillProperties()
{
    // While editing, the fields hold the user's unsaved input, so a refresh leaves them alone.
    if (m_editing)
        return;
    const DataSet& row = m_setup.module->qryEvidenceInvDetail();
    const bool readable = row.isActive() && row.hasRowToRead();
    m_description->setText(readable ? row.text(QStringLiteral("Description")) : QString());
    m_partial->setChecked(readable && row.integer(QStringLiteral("IsPartial")) != 0);
    m_dateStarted->setText(shownDateTime(row, QStringLiteral("DateStart")));
    m_dateFinished->setText(shownDateTime(row, QStringLiteral("DateEnd")));
    m_dateApproved->setText(shownDateTime(row, QStringLiteral("DateApproved")));
    const QString approver = readable ? row.text(QStringLiteral("ApprovedBy")).trimmed() : QString();
    // The personnel number is shown as it is when it is empty or no name lookup was given;
    // otherwise the lookup's name is shown.
    m_approvedBy->setText(approver.isEmpty() || !m_setup.officerName ? approver
                                                                     : m_setup.officerName(approver));
}

// EditLocations is never in permittedCommands: it is enabled only while editing with the partial
// box checked, which may still be unsaved.
void InventoryRecordWindow::updateControls()
{
    const InventoryCommands allowed = permitted();
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        it.value()->setEnabled(it.key() == C::EditLocations ? m_partial->isChecked() && m_editing
                                                            : allowed.contains(it.key()));
    m_description->setReadOnly(!m_editing);
    m_partial->setEnabled(m_editing);
    m_properties->setEnabled(m_editing);
    const bool finished = m_setup.module->isFinished();
    const bool approved = m_setup.module->isApproved();
    m_stateLabel->setText(approved   ? QStringLiteral("Approved")
                          : finished ? QStringLiteral("Finished")
                                     : QStringLiteral("Not Finished"));
    m_operationLabel->setText(m_editing        ? QStringLiteral("Editing")
                              : m_scanningOpen ? QStringLiteral("Scanning Open")
                                               : QString());
    m_locations->setVisible(m_partial->isChecked());
    // The Totals tab appears only for a finished inventory, whose totals were kept by the finish.
    m_pages->setTabVisible(2, finished);
}

void InventoryRecordWindow::setEditing(bool editing)
{
    m_editing = editing;
    for (QFrame* panel : m_separators) {
        QPalette colours = panel->palette();
        // The separators take the highlight colour while editing and the button colour otherwise,
        // so the editing state is visible across the window.
        colours.setColor(QPalette::Window, palette().color(editing ? QPalette::Highlight : QPalette::Button));
        panel->setPalette(colours);
    }
    updateControls();
}

void InventoryRecordWindow::timerTick()
{
    // An error box must not pile up under the next tick.
    m_refreshTimer->stop();
    // The status is not re-read while the detail row is in edit; the controls are still updated
    // each tick.
    if (!m_editing)
        runShowingRefusals([this] { refreshStatus(); });
    updateControls();
    m_refreshTimer->start();
}

void InventoryRecordWindow::showEvent(QShowEvent* event)
{
    ThemeForm<QDialog>::showEvent(event);
    // Only the first show reads the data, and a new record then starts in edit.
    if (m_shown)
        return;
    m_shown = true;
    setEditing(false);
    runShowingRefusals([this] { refreshData(); });
    if (m_newRecord)
        run(&InventoryRecordWindow::edit);
    updateControls();
}

void InventoryRecordWindow::reject()
{
    // Escape or the close button while editing saves and keeps the window open; closing again
    // afterwards closes it. During closeEvent, m_closing skips this, because the edit has been
    // ended there already.
    if (m_editing && !m_closing) {
        run(&InventoryRecordWindow::save);
        return;
    }
    ThemeForm<QDialog>::reject();
}

void InventoryRecordWindow::closeEvent(QCloseEvent* event)
{
    if (m_editing)
        endEditOnClose();
    m_closing = true;
    // QDialog's closeEvent calls reject, which would otherwise save a second time.
    ThemeForm<QDialog>::closeEvent(event);
    m_closing = false;
}

void InventoryRecordWindow::endEditOnClose()
{
    // true when the save went through; on a failure the error has been shown already.
    if (runShowingRefusals([this] { save(); }))
        return;
    // The error was shown; what cannot be stored must not keep the inventory locked.
    runShowingRefusals([this] {
        if (m_setup.module->qryEvidenceInvDetail().isEditing())
            m_setup.module->qryEvidenceInvDetail().cancel();
    });
    // The window leaves the editing state even when the cancel failed, so the close is not
    // blocked.
    setEditing(false);
}

bool InventoryRecordWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_operationLabel && event->type() == QEvent::Enter) {
        QString hint;
        // Only while scanning is open is the lock table read; otherwise the tooltip is cleared.
        if (m_scanningOpen)
            runShowingRefusals([this, &hint] {
                hint = scanningUsersText(scanningLocks(m_setup.module->dbEvidence(), inventoryKey()),
                                         m_setup.officerName);
            });
        m_operationLabel->setToolTip(hint);
    }
    return ThemeForm<QDialog>::eventFilter(watched, event);
}

void InventoryRecordWindow::showContextMenu(QTableView* grid, const QPoint& at)
{
    // Read again so the menu offers only what the current rows allow now.
    runShowingRefusals([this] { refreshData(); });
    const InventoryCommands allowed = permitted();
    QMenu menu(this);
    for (InventoryCommand command : {C::DeleteItem, C::UpdateLocation})
        if (allowed.contains(command)) {
            // Enabled directly, because the idle update for the refresh has not run yet when the
            // menu opens.
            action(command)->setEnabled(true);
            menu.addAction(action(command));
        }
    // No menu appears when neither row command is allowed.
    if (menu.isEmpty())
        return;
    menu.exec(grid->viewport()->mapToGlobal(at));
}

// --- commands

void InventoryRecordWindow::edit()
{
    // A change on another workstation since the last tick refuses the edit here.
    refreshStatus();
    if (!mayRun(C::Edit))
        return;
    WdMSQuery& row = m_setup.module->qryEvidenceInvDetail();
    // Putting the detail row in edit takes the inventory's record lock until save or cancel ends
    // it.
    row.edit();
    setEditing(true);
    m_description->setFocus();
}

void InventoryRecordWindow::save()
{
    if (!m_editing)
        return;
    // When the edit was already cancelled, only the window leaves the editing state.
    WdMSQuery& row = m_setup.module->qryEvidenceInvDetail();
    if (row.isEditing()) {
        row.setValue(QStringLiteral("Description"), m_description->text());
        row.setValue(QStringLiteral("IsPartial"), m_partial->isChecked() ? 1 : 0);
        // When post fails, the exception leaves before setEditing, so the window stays in editing
        // with the user's input.
        row.post();
    }
    // Clearing focus makes an open in-place editor let go before the window leaves editing.
    if (focusWidget())
        focusWidget()->clearFocus();
    setEditing(false);
}

void InventoryRecordWindow::scan()
{
    refreshStatus();
    if (!mayRun(C::Scan))
        return;
    try {
        // Optional, so the busy cursor can be taken down for a question and put up again
        // afterwards.
        std::optional<BusyCursor> busy(std::in_place);
        refreshData();
        // Refused with the holder's name while another workstation edits the inventory.
        WdMSQuery& row = m_setup.module->qryEvidenceInvDetail();
        row.edit();
        row.cancel();
        const QString key = inventoryKey();
        const int unscanned = m_setup.module->unscannedCount(key);
        if (unscanned > 0) {
            busy.reset();
            // Any answer but the first link cancels, and the status is read again before leaving.
            if (prompter().task(prepareScanTask(unscanned)) != 0) {
                refreshStatus();
                return;
            }
            // Missing rows belong to a finish: cleared only while the inventory still is unfinished.
            refreshStatus();
            if (!mayRun(C::Scan))
                return;
            busy.emplace();
            m_setup.module->clearUnscanned(key);
        }
        busy.reset();
        // The scanning work itself is done by the setup's callback; without one only the data is
        // read again.
        if (m_setup.scan)
            m_setup.scan(this);
        refreshData();
    } catch (...) {
        runShowingRefusals([this] { refreshStatus(); });
        throw;
    }
    refreshStatus();
}

void InventoryRecordWindow::finish()
{
    refreshStatus();
    if (!mayRun(C::Finish))
        return;
    refreshData();
    const QString key = inventoryKey();
    // The exceptions already listed plus the items the finish would add as missing, e.g. 2
    // exceptions and 3 candidates ask about 5.
    const int count =
        m_setup.module->qryEvidenceInvExceptions().recordCount() + m_setup.module->missingCandidateCount(key);
    if (prompter().task(finishTask(count)) != 0)
        return;
    // Checked again after the question: the inventory may have changed while it was open.
    refreshStatus();
    if (!mayRun(C::Finish))
        return;
    {
        const BusyCursor busy;
        m_setup.module->finish(key, QDateTime::currentDateTime());
    }
    refreshData();
    refreshStatus();
}

void InventoryRecordWindow::unfinish()
{
    refreshStatus();
    if (!mayRun(C::Unfinish))
        return;
    const QString key = inventoryKey();
    // The count asked about is the unscanned rows, the missing items that unfinishing clears.
    if (prompter().task(unfinishTask(m_setup.module->unscannedCount(key))) != 0)
        return;
    refreshStatus();
    if (!mayRun(C::Unfinish))
        return;
    {
        const BusyCursor busy;
        m_setup.module->unfinish(key);
    }
    refreshData();
    refreshStatus();
}

void InventoryRecordWindow::approve()
{
    refreshStatus();
    if (!mayRun(C::Approve))
        return;
    const DataSet& exceptions = m_setup.module->qryEvidenceInvExceptions();
    // Based on the exceptions as last read: a row there means the warning variant of the question.
    const bool hasExceptions = exceptions.isActive() && exceptions.hasRowToRead();
    if (prompter().confirm(approveQuestion(hasExceptions)) != PromptAnswer::Yes)
        return;
    refreshStatus();
    if (!mayRun(C::Approve))
        return;
    // Approved under the signed-in user's personnel number.
    m_setup.module->approve(inventoryKey(), m_setup.perNo, QDateTime::currentDateTime());
    refreshData();
    refreshStatus();
}

void InventoryRecordWindow::unapprove()
{
    refreshStatus();
    if (!mayRun(C::Unapprove))
        return;
    if (prompter().confirm(unapproveQuestion) != PromptAnswer::Yes)
        return;
    refreshStatus();
    if (!mayRun(C::Unapprove))
        return;
    m_setup.module->unapprove(inventoryKey());
    refreshData();
    refreshStatus();
}

void InventoryRecordWindow::showScanningUsers()
{
    prompter().information(
        scanningUsersIntro +
        scanningUsersText(scanningLocks(m_setup.module->dbEvidence(), inventoryKey()), m_setup.officerName));
}

void InventoryRecordWindow::editLocations()
{
    // The picking window stores the locations under the inventory's record lock, which this window's
    // edit holds: the edit is stored first and taken up again afterwards.
    const bool wasEditing = m_editing;
    // Only stores an edit that is open: save does nothing outside editing.
    save();
    try {
        if (m_setup.pickLocations)
            m_setup.pickLocations(this);
        refreshData();
    } catch (...) {
        // The edit is taken up again even when picking failed, and the failure goes on.
        if (wasEditing)
            runShowingRefusals([this] { edit(); });
        throw;
    }
    if (wasEditing)
        edit();
}

void InventoryRecordWindow::refreshCommand()
{
    refreshData();
}

void InventoryRecordWindow::deleteItem()
{
    // DeleteItem depends on the current row, so the rows are read again first; a refusal here
    // gives no message.
    refreshData();
    if (!permitted().contains(C::DeleteItem))
        return;
    if (prompter().confirm(deleteItemQuestion) != PromptAnswer::Yes)
        return;
    refreshStatus();
    // Checked again after the question, since another workstation may have finished the inventory
    // meanwhile.
    if (!permitted().contains(C::DeleteItem))
        return;
    // On either page the row deleted is the scanned item's own row: a missing row stays.
    const QString itemKey = pageRows().text(QStringLiteral("UniqueKey"));
    m_setup.module->deleteScannedItem(itemKey);
    refreshData();
}

void InventoryRecordWindow::updateLocation()
{
    refreshData();
    if (!permitted().contains(C::UpdateLocation))
        return;
    WdMSQuery& scanned = m_setup.module->qryEvidenceInvItems();
    // The move's texts and the item number come from the scanned items; on the Exceptions page the
    // same row is looked up there by its key, and nothing happens when it is not found.
    if (m_pages->currentIndex() == 1 &&
        !scanned.locate(QStringLiteral("UniqueKey"),
                        m_setup.module->qryEvidenceInvExceptions().value(QStringLiteral("UniqueKey"))))
        return;
    if (prompter().confirm(moveItemQuestion(scanned.text(QStringLiteral("Expected")),
                                            scanned.text(QStringLiteral("Found")))) == PromptAnswer::Yes)
        m_setup.module->updateLocationFromScan(inventoryKey(), scanned.text(QStringLiteral("Evpno")));
    // Read again whatever the answer, so the pages show the moved item or the rows as they are
    // now.
    refreshData();
}

void InventoryRecordWindow::scannedItemsReport()
{
    // Reports are produced by the setup's callback; without one the command does nothing.
    if (m_setup.report)
        m_setup.report(InventoryReportKind::ScannedItems, this);
}

void InventoryRecordWindow::exceptionsReport()
{
    if (m_setup.report)
        m_setup.report(InventoryReportKind::Exceptions, this);
}

} // namespace ek::inventory
