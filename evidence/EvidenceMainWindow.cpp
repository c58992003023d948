/*
 * Builds the evidence main window and keeps its commands' enabled states in step with the main
 * list. The constructor creates every action in a map keyed by object name, then the menus, the
 * layout, the four status panels and the grid sorter. The layout puts the search frame and grid on
 * the left of a splitter, saved searches on the right and the tool bar at the bottom. Menu,
 * tool-bar and sort actions reach their handlers through runCommand, and updateCommands applies
 * permissions() to them from a zero-interval single-shot timer. start() must follow construction:
 * it checks admission, fills the status bar and makes the list's first read and sort. The title
 * shows the current archive filter and sort field and is rebuilt when either changes.
 */
#include "evidence/EvidenceMainWindow.h"

#include "access/AccessModule.h"
#include "access/EvidenceRights.h"
#include "config/MastCfgModule.h"
#include "db/Prompter.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceGrid.h"
#include "evidence/EvidenceModule.h"
#include "evidence/MainList.h"
#include "search/EvpSearchFrame.h"
#include "search/GridSorter.h"
#include "search/SavedSearchesFrame.h"
#include "ui/ProgramAbout.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace ek {

// Texts shared with the commands file. The two filter texts are stored in m_filterOption and so
// appear in the title.
const QString EvidenceMainWindow::noRecordToView = QStringLiteral("There is no record to View!");
const QString EvidenceMainWindow::archivedVisible = QStringLiteral("Archive Items Visible");
const QString EvidenceMainWindow::archivedNotVisible = QStringLiteral("Archive Items NOT Visible");

namespace {

// One entry of the grid's sort menu: its caption and the field name stored in the action's data,
// which afterSort compares with the sorter's field to set the check mark.
struct SortMenuItem
{
    const char* caption;
    const char* field;
};

const SortMenuItem sortMenuItems[] = {
    {"1) Offense #", "OFFENSENO"},
    {"2) Offense Description", "OFFENSE"},
    {"3) Evp #", "EVPNO"},
    {"4) Article/Description", "ARTICLE"},
    {"5) Officer Reporting", "OFFREPNAME"},
    {"6) Officer Call #", "OFFREPNO"},
    {"7) Brand", "BRAND"},
    {"8) Model", "MODELNO"},
    {"9) Serial Number", "SERNO"},
    {"10) OAN", "OAN"},
    {"11) Offense # and Exhibit #", "OffenseNoExhibitNo"},
    {"a) Court Case #", "COURTNO"},
    {"b) State Case #", "STATENO"},
    {"c) Other #", "FEDERALNO"},
    {"d) Location", "LOCNO"},
};

// Used for the sorter's first order in createSorter and for start()'s first sort after the list
// has been read.
const char* const initialSortField = "OFFENSENO";

} // namespace

// The context must provide the evidence module and the rights; the assert checks this in debug
// builds only.
EvidenceMainWindow::EvidenceMainWindow(const EvidenceMainWindowContext& context, QWidget* parent)
    : ThemeForm<QMainWindow>(parent), m_context(context), m_commandTimer(new QTimer(this))
{
    Q_ASSERT(context.evidence && context.rights);
    setObjectName(QStringLiteral("frmEvidenceMain"));
    setMinimumSize(800, 345);
    // Single shot with no delay: requests made during one pass of the event loop collapse into one
    // updateCommands call once control returns to the loop.
    m_commandTimer->setSingleShot(true);
    m_commandTimer->setInterval(0);
    connect(m_commandTimer, &QTimer::timeout, this, &EvidenceMainWindow::updateCommands);

    createActions();
    createMenus();
    createLayout();
    createSorter();
    connectFrames();

    WdMSQuery& list = module().tblEvpPrp();
    // Scrolling, a reset of the rows and a change of state can each change whether there is a
    // current row or any row at all, which the enabled states depend on.
    for (auto signal : {&DataSet::scrolled, &DataSet::rowsReset, &DataSet::stateChanged})
        connect(&list, signal, this, &EvidenceMainWindow::scheduleCommandUpdate);
    connect(qApp, &QApplication::focusChanged, this, &EvidenceMainWindow::focusChanged);
    // Key preview: the window sees the keys of its controls before they do.
    qApp->installEventFilter(this);

    // Archived items start hidden; start() calls setArchivedItemsVisible(false) to make the list
    // match.
    m_filterOption = archivedNotVisible;
    rebuildCaption();
    setSearchBarVisible(true);
    setToolBarVisible(true);
    updateCommands();

    // Opens at 1000 by 650 pixels unless the minimum size is larger, centred on the primary
    // screen's available area.
    resize(qMax(1000, minimumWidth()), qMax(650, minimumHeight()));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Removes the application-wide event filter installed in the constructor.
EvidenceMainWindow::~EvidenceMainWindow()
{
    qApp->removeEventFilter(this);
    // A window destroyed while shown (the program ended by a signal) moves the focus from its base
    // class destructor, after this part of it is gone.
    disconnect(qApp, &QApplication::focusChanged, this, &EvidenceMainWindow::focusChanged);
}

// Creates an action under an object name, which action() and every name table in this file use to
// find it. With a handler, triggering runs it through runCommand so that errors are reported and
// the commands are updated. With nullptr, the caller connects the action itself.
QAction* EvidenceMainWindow::addAction(const char* name, const QString& text, const QKeySequence& shortcut,
                                      void (EvidenceMainWindow::*handler)())
{
    auto* a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    if (handler)
        connect(a, &QAction::triggered, this, [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
    // A second action with the same name would replace the first in the map.
    m_actions.insert(a->objectName(), a);
    QMainWindow::addAction(a); // shortcuts work while the menus are closed and the tool bar hidden
    return a;
}

QAction* EvidenceMainWindow::action(const QString& name) const
{
    return m_actions.value(name);
}

void EvidenceMainWindow::createActions()
{
    using W = EvidenceMainWindow;
    // The tool bar's actions.
    addAction("actView", QStringLiteral("&View Record"), {}, &W::viewRecord);
    addAction("actAdd", QStringLiteral("&Add Record"), {}, &W::addRecord);
    addAction("actDelete", QStringLiteral("&Delete Record"), QKeySequence(Qt::ALT | Qt::Key_D), &W::deleteRecord);
    addAction("actArchive", QStringLiteral("A&rchive"), {}, &W::archiveRecord);
    addAction("actFind", QStringLiteral("&Find"), QKeySequence(Qt::ALT | Qt::Key_F), &W::find);
    // Exit closes the window, so closeEvent's confirmation applies to it just as to the title
    // bar's close button.
    QAction* exitButton = addAction("actExit", QStringLiteral("E&xit"), {}, nullptr);
    connect(exitButton, &QAction::triggered, this, &QWidget::close);

    // File
    addAction("miNew", QStringLiteral("New"), QKeySequence(Qt::Key_Insert), &W::addRecord);
    addAction("miOpen", QStringLiteral("Open"), QKeySequence(Qt::ALT | Qt::Key_V), &W::viewRecord);
    addAction("miDelete", QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete), &W::deleteRecord);
    addAction("miEvidenceListing", QStringLiteral("&Evidence Listing"), {}, &W::printEvidenceListing);
    addAction("miEvidenceListingAll", QStringLiteral("Evidence Listing For All Search Results"), {},
              &W::printEvidenceListingForAllSearchResults);
    addAction("miDetailRecord", QStringLiteral("&Detail Record"), {}, &W::printDetailRecord);
    addAction("miLabel", QStringLiteral("&Label"), {}, &W::printLabel);
    QAction* exitItem = addAction("miExit", QStringLiteral("E&xit"), {}, nullptr);
    // The exit item answers to both Alt+X and Escape.
    exitItem->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_X), QKeySequence(Qt::Key_Escape)});
    connect(exitItem, &QAction::triggered, this, &QWidget::close);

    // View
    QAction* searchBarItem = addAction("miShowHideSearchBar", QStringLiteral("Hide &Search Bar"), {}, nullptr);
    connect(searchBarItem, &QAction::triggered, this, [this] { setSearchBarVisible(!m_searchBar->isVisibleTo(this)); });
    // Has no handler here; connectFrames hands it to the saved-searches frame, which drives it.
    addAction("miShowHideSavedSearches", QStringLiteral("Hide Saved Sea&rches"), {}, nullptr);
    QAction* toolBarItem = addAction("miShowHideToolbar", QStringLiteral("Hide &Toolbar"), {}, nullptr);
    connect(toolBarItem, &QAction::triggered, this, [this] { setToolBarVisible(!m_toolBar->isVisibleTo(this)); });

    // Options
    addAction("miArchiveRecord", QStringLiteral("A&rchive Record"), QKeySequence(Qt::ALT | Qt::Key_R), &W::archiveRecord);
    addAction("miArchiveAll", QStringLiteral("Archive All Search Results"), {}, &W::archiveAllSearchResults);
    addAction("miUpdateLocationAll", QStringLiteral("Update Storage Location For All Search Results"),
              QKeySequence(Qt::Key_F9), &W::updateLocationOfAllSearchResults);
    addAction("miAddCocAll", QStringLiteral("Add COC Entry For All Search Results"), {}, &W::addCocToAllSearchResults);
    addAction("miFind", QStringLiteral("&Find"), QKeySequence(Qt::Key_Space), &W::find);
    addAction("miSortOrder", QStringLiteral("&Sort Order"), QKeySequence(Qt::Key_F4), &W::popupSortMenu);
    addAction("miScanBarcode", QStringLiteral("Scan Barcode"), QKeySequence(Qt::CTRL | Qt::Key_B), &W::scanBarcode);
    addAction("miScanAndAddCoc", QStringLiteral("Scan Property Barcode && Add COC Entry"), QKeySequence(Qt::ALT | Qt::Key_B),
              &W::scanPropertyBarcodeAndAddCoc);
    addAction("miBatchScanning", QStringLiteral("Batch Scanning"), {}, &W::batchScanning);
    addAction("miViewArchived", QStringLiteral("View Archived Items"), {}, &W::toggleArchivedItems)->setCheckable(true);
    addAction("miConfiguration", QStringLiteral("Configuration"), QKeySequence(Qt::ALT | Qt::Key_C), &W::showConfiguration);
    addAction("miExportData", QStringLiteral("Export Data"), {}, &W::exportData);
    addAction("miInventory", QStringLiteral("Inventory"), {}, &W::showInventory);

    // Help
    addAction("miHelp", QStringLiteral("&Help"), QKeySequence(Qt::Key_F1), &W::showHelp);
    addAction("miLegend", QStringLiteral("&Legend"), {}, &W::showLegend);
    addAction("miAbout", QStringLiteral("&About"), {}, &W::showAbout);
    // A check item toggles itself before its handler runs; the handler decides the state.
    action(QStringLiteral("miViewArchived"))->setChecked(false);
}

void EvidenceMainWindow::createMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(action(QStringLiteral("miNew")));
    file->addAction(action(QStringLiteral("miOpen")));
    file->addAction(action(QStringLiteral("miDelete")));
    QMenu* print = file->addMenu(QStringLiteral("&Print"));
    for (const char* name : {"miEvidenceListing", "miEvidenceListingAll", "miDetailRecord", "miLabel"})
        print->addAction(action(QLatin1String(name)));
    file->addSeparator();
    file->addAction(action(QStringLiteral("miExit")));

    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    for (const char* name : {"miShowHideSearchBar", "miShowHideSavedSearches", "miShowHideToolbar"})
        view->addAction(action(QLatin1String(name)));

    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    for (const char* name : {"miArchiveRecord", "miArchiveAll", "miUpdateLocationAll", "miAddCocAll", "miFind",
                             "miSortOrder", "miScanBarcode", "miScanAndAddCoc", "miBatchScanning", "miViewArchived",
                             "miConfiguration", "miExportData", "miInventory"})
        options->addAction(action(QLatin1String(name)));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    for (const char* name : {"miHelp", "miLegend", "miAbout"})
        help->addAction(action(QLatin1String(name)));

    // The sort menu is not on the menu bar: it pops up from the grid's context menu and from the
    // Sort Order command.
    m_sortMenu = new QMenu(QStringLiteral("&Sort Order"), this);
    m_sortGroup = new QActionGroup(this);
    // ExclusiveOptional keeps at most one sort item checked while allowing none, as when the
    // sorter's field has no menu item.
    m_sortGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const SortMenuItem& item : sortMenuItems) {
        QAction* a = m_sortMenu->addAction(QLatin1String(item.caption));
        a->setCheckable(true);
        a->setData(QLatin1String(item.field));
        m_sortGroup->addAction(a);
        const QString field = QLatin1String(item.field);
        // Each item captures its own field name by value and sorts through runCommand.
        connect(a, &QAction::triggered, this, [this, field] { runCommand([this, field] { sortBy(field); }); });
    }
}

void EvidenceMainWindow::createLayout()
{
    WdMSQuery& list = module().tblEvpPrp();

    // The search frame reads its choice lists from the evidence module's queries. Employees and
    // the agency abbreviation come from the master configuration when there is one.
    EvpSearchSources sources;
    sources.items = &module().mainList();
    sources.offenseCodes = &module().tblDISPCOD1();
    sources.articlesInUse = &module().qryPropertyInUse();
    sources.analysisStatuses = &module().qryEvpAnalysisStatus();
    sources.analysisTypes = &module().qryEvpAnalysisType();
    sources.storageLocations = &module().qryEvpLocLookup();
    if (MastCfgModule* cfg = m_context.mastCfg) {
        sources.employees = cfg->qryEmpMast();
        sources.agencyAbbrev = [cfg] { return cfg->getAgencyInfo(QStringLiteral("ABBREV")); };
    }

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_searchBar = new QGroupBox(QStringLiteral("Search"));
    auto* searchLayout = new QVBoxLayout(m_searchBar);
    m_searchFrame = new EvpSearchFrame(sources, m_searchBar);
    searchLayout->addWidget(m_searchFrame);
    // The grid shows the main list's query, the same one the commands read their current row from.
    m_grid = new EvidenceGrid(&list);
    leftLayout->addWidget(m_searchBar);
    leftLayout->addWidget(m_grid, 1);

    m_splitter = new QSplitter(Qt::Horizontal);
    m_savedSearches = new SavedSearchesFrame;
    m_splitter->addWidget(left);
    m_splitter->addWidget(m_savedSearches);
    // Only the left side takes extra width. It cannot be collapsed; the saved-searches side can.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setCollapsible(0, false);
    setCentralWidget(m_splitter);

    m_toolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_toolBar->setObjectName(QStringLiteral("tbMain"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The tool bar buttons reuse the actions created earlier, with standard style icons, so their
    // enabled state follows the same updateCommands.
    const std::pair<const char*, QStyle::StandardPixmap> buttons[] = {
        {"actView", QStyle::SP_FileDialogContentsView}, {"actAdd", QStyle::SP_FileDialogNewFolder},
        {"actDelete", QStyle::SP_TrashIcon},           {"actArchive", QStyle::SP_DialogSaveButton},
        {"actFind", QStyle::SP_FileDialogDetailedView}, {"actExit", QStyle::SP_DialogCloseButton}};
    for (const auto& [name, glyph] : buttons) {
        QAction* a = action(QLatin1String(name));
        a->setIcon(style()->standardIcon(glyph));
        m_toolBar->addAction(a);
    }
    addToolBar(Qt::BottomToolBarArea, m_toolBar);

    // Four equal panels, which fillStatusBar fills in this order: user name, access level, agency,
    // version.
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel;
        panel->setAlignment(Qt::AlignCenter);
        statusBar()->addWidget(panel, 1);
        m_statusPanels << panel;
    }

    // Activating a row, from the grid or from Enter through eventFilter, opens the item only if
    // viewing is allowed now. The permission is checked afresh rather than taken from an action's
    // state.
    connect(m_grid, &EvidenceGrid::rowActivated, this, [this] {
        if (permissions().viewRecord)
            runCommand([this] { viewRecord(); });
    });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click on the grid shows the sort menu at the pointer.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_sortMenu->popup(m_grid->viewport()->mapToGlobal(pos)); });
}

// Ties in the chosen order are broken by offense number, then padded exhibit number, then the key.
// The alternative definitions let sort names such as OffenseNoExhibitNo, which the sort menu uses,
// stand for other fields, some with a bracketed label.
void EvidenceMainWindow::createSorter()
{
    m_sorter = new GridSorter(m_grid, &module().mainList(), this);
    m_sorter->setSecondarySortFields(QStringLiteral("OFFENSENO, EXHIBITNOPADDED, F.UNIQUEKEY"));
    m_sorter->setAltSortDefs({QStringLiteral("OffenseNoExhibitNo=[Offense # and Exhibit #]OFFENSENO, EXHIBITNOPADDED"),
                              QStringLiteral("ExhibitNo=ExhibitNoPadded"), QStringLiteral("CustodyInt=[In Custody]Custody"),
                              QStringLiteral("RecordState=[Is Evidence]Evidence")});
    // Every sort made through the sorter updates the menu's check marks and the title.
    m_sorter->afterSort = [this](GridSorter&) { afterSort(); };
    m_sorter->setSortOrder(QLatin1String(initialSortField), false);
}

void EvidenceMainWindow::connectFrames()
{
    // A finished search moves focus to the grid. Through focusChanged, this also gives the Del and
    // Space shortcuts back to the commands.
    m_searchFrame->onSearchComplete = [this] { m_grid->setFocus(); };
    m_searchFrame->onSaveSearch = [this](const QString& state, const QString& summary) {
        m_savedSearches->saveSearch(state, summary);
    };
    m_savedSearches->setSavedSearchesSplitter(m_splitter);
    m_savedSearches->setShowHideSavedSearchesMenuItem(action(QStringLiteral("miShowHideSavedSearches")));
    // Opening a saved search makes the search bar visible before its criteria are set.
    m_savedSearches->onOpenSearch = [this](const QString& searchString) {
        runCommand([this, searchString] {
            setSearchBarVisible(true);
            m_searchFrame->setSearchString(searchString);
        });
    };
    m_savedSearches->setUseWindowsFontsAndColors(true);
    m_savedSearches->setEntryIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    if (m_context.access)
        m_savedSearches->attachToAccessModule(*m_context.access);
}

// Returns false when the user is not admitted, leaving the list unread. Inside the command,
// started is set to false first, so if the first read or sort throws, runCommand reports it and
// start returns false. It becomes true again only when both steps finish. Commands are updated
// before and after, so that their states match the list on each side of the read.
bool EvidenceMainWindow::start()
{
    EvidenceRights& rights = *m_context.rights;
    if (!admitToEvidenceModule(rights))
        return false;
    fillStatusBar();
    updateCommands();
    bool started = true;
    runCommand([this, &started] {
        started = false;
        // The list's first read, with no rows (the search frame's condition), once the login has set
        // its agency: the sorter and the grid take their fields from it.
        setArchivedItemsVisible(false);
        sortBy(QLatin1String(initialSortField));
        started = true;
    });
    updateCommands();
    m_grid->setFocus();
    return started;
}

// Trailing spaces are removed from the agency name; without a master configuration, the agency
// panel stays empty.
void EvidenceMainWindow::fillStatusBar()
{
    EvidenceRights& rights = *m_context.rights;
    QString agency;
    if (m_context.mastCfg) {
        agency = m_context.mastCfg->getAgencyInfo(QStringLiteral("NAME"));
        while (agency.endsWith(QLatin1Char(' ')))
            agency.chop(1);
    }
    m_statusPanels[0]->setText(QStringLiteral("Username: ") + rights.evidenceLoginName());
    m_statusPanels[1]->setText(QStringLiteral("Access: ") + rights.evidenceRunLevel());
    m_statusPanels[2]->setText(agency);
    m_statusPanels[3]->setText(QStringLiteral("Version: ") + m_context.version);
}

// Example: the filter "Archive Items NOT Visible" and the sort " Evp # " give the program's name,
// ten spaces, "[FILTER OPTION: Archive Items NOT Visible]", ten spaces and "[SORT OPTION: Evp #]".
// Both options are trimmed.
QString EvidenceMainWindow::captionFor(const QString& filterOption, const QString& sortOption)
{
    const QString gap(10, QLatin1Char(' '));
    return QStringLiteral("EXHIBIT KEEPER ") + gap + QStringLiteral("[FILTER OPTION: ") + filterOption.trimmed()
           + QStringLiteral("]") + gap + QStringLiteral("[SORT OPTION: ") + sortOption.trimmed() + QStringLiteral("]");
}

void EvidenceMainWindow::rebuildCaption()
{
    setWindowTitle(captionFor(m_filterOption, m_sortOption));
}

// Checks the menu item whose field matches the sorter's field, ignoring case, and unchecks the
// rest. The title then shows the sorter's label for that field.
void EvidenceMainWindow::afterSort()
{
    const QString field = m_sorter->sortFieldName();
    for (QAction* a : m_sortGroup->actions())
        a->setChecked(a->data().toString().compare(field, Qt::CaseInsensitive) == 0);
    m_sortOption = m_sorter->sortFieldDisplayLabel();
    rebuildCaption();
}

void EvidenceMainWindow::sortBy(const QString& sortFieldName)
{
    m_sorter->setSortOrder(sortFieldName, false);
}

// Pops the menu up at the centre of the grid's visible area, since F4 gives no pointer position.
void EvidenceMainWindow::popupSortMenu()
{
    m_sortMenu->popup(m_grid->viewport()->mapToGlobal(m_grid->viewport()->rect().center()));
}

// The menu text always names the opposite of the current state.
void EvidenceMainWindow::setSearchBarVisible(bool visible)
{
    m_searchBar->setVisible(visible);
    action(QStringLiteral("miShowHideSearchBar"))->setText(visible ? QStringLiteral("Hide &Search Bar")
                                                                     : QStringLiteral("Show &Search Bar"));
}

void EvidenceMainWindow::setToolBarVisible(bool visible)
{
    m_toolBar->setVisible(visible);
    action(QStringLiteral("miShowHideToolbar"))->setText(visible ? QStringLiteral("Hide &Toolbar")
                                                                   : QStringLiteral("Show &Toolbar"));
}

// Space and Alt+F reach here. Focus then moves into the search bar, which takes the Space shortcut
// away so that it can be typed.
void EvidenceMainWindow::find()
{
    setSearchBarVisible(true);
    m_searchFrame->focusFirstSearchField();
}

// Computed fresh each time from the rights, the record view and the list's state. Flags not set
// here, such as find, sort order, scan barcode, view archived and export, keep whatever
// MainWindowPermissions gives them.
MainWindowPermissions EvidenceMainWindow::permissions() const
{
    MainWindowPermissions p;
    const bool full = m_context.rights->hasEvidenceFullAccess();
    const bool recordView = hasRecordView();
    // The commands on one item need a current row; those on the whole result need a row at all.
    const WdMSQuery& list = module().tblEvpPrp();
    const bool hasItem = list.isActive() && list.currentRow() >= 0;
    const bool hasRows = list.isActive() && !list.isEmpty();
    p.viewRecord = recordView && hasItem;
    p.addRecord = full && recordView;
    p.deleteRecord = full && hasItem;
    p.archive = full && hasItem;
    p.archiveAll = full && hasRows;
    p.addCocAll = full && hasRows;
    p.updateLocationAll = full && hasRows;
    p.scanAndAddCoc = full && recordView;
    // Collecting items is open to every user of the module; moving them needs full access there.
    p.batchScanning = true;
    // Printing is open to every user of the module: the listing of any choice, the rest of what is listed.
    p.evidenceListing = true;
    p.evidenceListingAll = hasRows;
    p.detailRecord = hasItem;
    p.label = hasItem;
    // Whether the user may see inventories is told when the command runs.
    p.inventory = m_context.inventory != nullptr;
    // The property room's reference lists are changed only by users who may change records.
    p.configuration = full;
    // Help and the legend are for everyone; the about box is the program's, when it gives one.
    p.help = true;
    p.legend = true;
    p.about = hasProgramAboutBox();
    return p;
}

// Applies permissions() to every action named in the table. The exit, show/hide and sort menu
// items are not in it, so this never disables them.
void EvidenceMainWindow::updateCommands()
{
    const MainWindowPermissions p = permissions();
    const std::pair<const char*, bool> states[] = {
        {"actView", p.viewRecord},        {"miOpen", p.viewRecord},
        {"actAdd", p.addRecord},          {"miNew", p.addRecord},
        {"actDelete", p.deleteRecord},    {"miDelete", p.deleteRecord},
        {"actArchive", p.archive},        {"miArchiveRecord", p.archive},
        {"miArchiveAll", p.archiveAll},   {"miUpdateLocationAll", p.updateLocationAll},
        {"miAddCocAll", p.addCocAll},     {"actFind", p.find},
        {"miFind", p.find},               {"miSortOrder", p.sortOrder},
        {"miScanBarcode", p.scanBarcode}, {"miScanAndAddCoc", p.scanAndAddCoc},
        {"miBatchScanning", p.batchScanning}, {"miViewArchived", p.viewArchived},
        {"miConfiguration", p.configuration}, {"miExportData", p.exportData},
        {"miInventory", p.inventory},     {"miEvidenceListing", p.evidenceListing},
        {"miEvidenceListingAll", p.evidenceListingAll}, {"miDetailRecord", p.detailRecord},
        {"miLabel", p.label},             {"miHelp", p.help},
        {"miLegend", p.legend},           {"miAbout", p.about},
    };
    for (const auto& [name, enabled] : states)
        action(QLatin1String(name))->setEnabled(enabled);
}

// Restarting the single-shot timer postpones the one pending update rather than adding another.
void EvidenceMainWindow::scheduleCommandUpdate()
{
    m_commandTimer->start();
}

// Viewing, adding and scan-and-add depend on there being a record view, so the states are updated
// at once.
void EvidenceMainWindow::setRecordView(RecordView view)
{
    m_recordView = std::move(view);
    updateCommands();
}

// Focus inside the search bar or the saved-searches panel takes Del and Space from the commands;
// focus anywhere else gives them back. A null new widget, as when the application loses focus,
// counts as not searching.
void EvidenceMainWindow::focusChanged(QWidget*, QWidget* now)
{
    const bool searching = now && (m_searchBar->isAncestorOf(now) || m_savedSearches->isAncestorOf(now));
    setSearchShortcutsRemoved(searching);
    scheduleCommandUpdate();
}

// The guard matters: a second removal in a row would save the already cleared shortcuts over the
// stored ones and lose Del and Space for good.
void EvidenceMainWindow::setSearchShortcutsRemoved(bool removed)
{
    if (removed == m_searchShortcutsRemoved)
        return;
    m_searchShortcutsRemoved = removed;
    // Del and Space belong to the search fields while the user types there.
    QAction* deleteItem = action(QStringLiteral("miDelete"));
    QAction* findItem = action(QStringLiteral("miFind"));
    if (removed) {
        m_oldDeleteShortCut = deleteItem->shortcut();
        m_oldSearchShortCut = findItem->shortcut();
        deleteItem->setShortcut({});
        findItem->setShortcut({});
    } else {
        deleteItem->setShortcut(m_oldDeleteShortCut);
        findItem->setShortcut(m_oldSearchShortCut);
    }
}

// Installed on the whole application, so it sees key presses meant for the grid before the grid
// handles them. Return or Enter with no modifier is consumed and turned into rowActivated; every
// other event goes on to the base class.
bool EvidenceMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on the grid opens the record, before the grid moves to the next row.
    if (event->type() == QEvent::KeyPress && watched == m_grid) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            Q_EMIT m_grid->rowActivated();
            return true;
        }
    }
    return ThemeForm<QMainWindow>::eventFilter(watched, event);
}

// Every way of closing ends here: the Exit button, the menu item, Escape, Alt+X or the title bar.
// Declining keeps the window open.
void EvidenceMainWindow::closeEvent(QCloseEvent* event)
{
    if (prompter().confirm(QStringLiteral("Are you sure you want to exit?")) != PromptAnswer::Yes) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace ek
