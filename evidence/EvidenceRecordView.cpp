/*
 * Shows one evidence item in a modal dialog and runs the commands that act on it. The item is
 * shown in a header, an information panel, and tabbed pages for notes, related persons, custody
 * entries, analysis tasks, an optional inventory history and an audit history. Every edit widget
 * is registered in m_fields under its upper-cased column name. loadFields copies the record into
 * those widgets, and fieldEdited and pushField copy edits back into m_record, but only after
 * editInformation has turned editing on. Commands go through run(), which shows refusals and then
 * re-enables the commands from permissions(). A zero-interval timer also refreshes the commands
 * whenever the item's data sets change. Closing the window always tries to save first.
 */
#include "evidence/EvidenceRecordView.h"

#include "db/BusyCursor.h"
#include "db/DataSetModel.h"
#include "db/Error.h"
#include "db/Prompter.h"
#include "db/SqlRoutines.h"
#include "db/WdMSQuery.h"
#include "access/EvidenceRights.h"
#include "config/MastCfgModule.h"
#include "evidence/AnalysisTaskDialog.h"
#include "evidence/CocEntryForm.h"
#include "evidence/CustodyChain.h"
#include "evidence/EvidenceImageList.h"
#include "evidence/EvidenceMainWindow.h"
#include "evidence/DetailRecordDialog.h"
#include "evidence/EvidenceModule.h"
#include "evidence/OffenseImportWindow.h"
#include "evidence/StorageLocationDialog.h"
#include "evidence/StorageLocations.h"
#include "evidence/ItemHistoryPage.h"
#include "inventory/InventoryHistory.h"
#include "offense/NameIndexModule.h"
#include "offense/NameIndexSearchDialog.h"
#include "search/EvpSearchFrame.h"
#include "search/LookupComboBox.h"
#include "search/OptionalDateEdit.h"
#include "ui/CommandFailures.h"
#include "ui/HelpTopics.h"
#include "ui/HelpWindow.h"
#include "ui/ProgramAbout.h"
#include "ui/ResultGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace ek {

namespace {

const QString evpNoField = QStringLiteral("EVPNO");
// Boolean column that marks a configurable choice as offered; offerIncludedOnly filters on it.
const QString includeField = QStringLiteral("Include");
// Used both to show and to parse Released Date/Time: two-digit month and day, four-digit year,
// then 12-hour time with AM or PM.
const QString releasedAtFormat = QStringLiteral("MM/dd/yyyy hh:mm AP");

// The item's text fields typed in directly: column, caption.
struct TextField
{
    const char* column;
    const char* caption;
};

// How a grid column shows its field: as stored, as a date, a time of day, or a check box.
enum class Shown { Value, Date, DateTime, Time, Check };

// One column of a read-only grid: the data field, its header title, and how its value is shown (as
// stored unless given).
struct GridColumn
{
    const char* field;
    const char* title;
    Shown shown = Shown::Value;
};

// Builds a table over a DataSet through a DataSetModel limited to the listed fields, with display
// and check-state hooks chosen per column. The grid owns the model. The lambdas keep a reference
// to rows, so the rows must live as long as the grid.
QTableView* readOnlyGrid(DataSet& rows, const QList<GridColumn>& columns, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    auto* model = new DataSetModel(&rows, grid);
    QStringList fields;
    // Keyed by the upper-cased field name, so the lookup matches whatever case the model reports
    // for a column's field name.
    QHash<QString, Shown> shown;
    for (const GridColumn& c : columns) {
        fields << QLatin1String(c.field);
        model->setTitle(QLatin1String(c.field), QLatin1String(c.title));
        shown.insert(QString::fromLatin1(c.field).toUpper(), c.shown);
    }
    model->setColumns(fields);
    // Finds a cell's Shown kind from its header's field name. A name not in the list gives the
    // default-constructed Shown, which is Value, the first enumerator.
    const auto kindOf = [model, shown](const QModelIndex& index) {
        return shown.value(model->headerData(index.column(), Qt::Horizontal, DataSetModel::FieldNameRole).toString().toUpper());
    };
    // The display text is formatted from the EditRole value, and a null shows as empty text. Check
    // columns show no text, so only the check box appears. Value columns return an empty QVariant
    // from this hook.
    model->setRoleHook(Qt::DisplayRole, [model, kindOf](const QModelIndex& index) -> QVariant {
        const QVariant value = model->data(index, Qt::EditRole);
        switch (kindOf(index)) {
        case Shown::Date:
            return value.isNull() ? QString() : QLocale().toString(value.toDateTime().date(), QLocale::ShortFormat);
        case Shown::DateTime:
            return value.isNull() ? QString() : QLocale().toString(value.toDateTime(), QLocale::ShortFormat);
        case Shown::Time:
            // Hour without a leading zero, for example 14:05 shows as "2:05 PM".
            return value.isNull() ? QString() : value.toDateTime().time().toString(QStringLiteral("h:mm AP"));
        case Shown::Check:
            return QString();
        case Shown::Value:
            break;
        }
        return {};
    });
    // Only Check columns get a check state. Any non-zero integer counts as checked: 1 or -1 is
    // checked, while 0, or a null that converts to 0, is unchecked.
    model->setRoleHook(Qt::CheckStateRole, [model, kindOf](const QModelIndex& index) -> QVariant {
        if (kindOf(index) != Shown::Check)
            return {};
        return model->data(index, Qt::EditRole).toInt() != 0 ? Qt::Checked : Qt::Unchecked;
    });
    grid->setModel(model);
    setUpResultGrid(*grid);
    // Columns as wide as what they show, whenever the rows are read again.
    QObject::connect(&rows, &DataSet::rowsReset, grid, [grid] { grid->resizeColumnsToContents(); });
    // The grid's row is the rows' current one, which the commands act on.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid, [&rows](const QModelIndex& index) {
        // The index is invalid when the selection is cleared, and rows that are not open cannot
        // move. The same-row test skips a moveTo that would change nothing.
        if (index.isValid() && rows.isActive() && index.row() != rows.currentRow())
            rows.moveTo(index.row());
    });
    return grid;
}

// While a pick list of configurable choices is dropped down it offers only the included ones.
void offerIncludedOnly(LookupComboBox* box)
{
    // The filter exists only while the list is dropped down, so the rows are unfiltered outside
    // it. A lookup table with no Include column is never filtered.
    box->beforeDropDown = [box] {
        if (DataSet* rows = box->lookupTable(); rows && rows->hasField(includeField))
            rows->setFilter([](const DataSet& d) { return d.boolean(includeField); });
    };
    // An empty filter shows every row again.
    box->afterCloseUp = [box] {
        if (DataSet* rows = box->lookupTable())
            rows->setFilter({});
    };
}

// The label fills its own background, so the Window colour that setStateLabel puts in its palette
// becomes visible.
QLabel* stateLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAutoFillBackground(true);
    label->setMargin(4);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// Draws the text in the given colour on black.
void setStateLabel(QLabel* label, const QString& text, const QColor& colour)
{
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// "Select Person Type": one drop-down of the enabled person types; OK only once one is chosen.
QString askPersonType(EvidenceModule& module, QWidget* parent)
{
    // The person types are read on first use and left open for later calls.
    WdMSQuery& types = module.qryCfgOffenseReportPersonType();
    if (!types.isActive())
        types.open();
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Select Person Type"));
    auto* box = new QComboBox(&dialog);
    // The leading empty entry means nothing is chosen at first. OK is enabled only for an index
    // above 0.
    box->addItem(QString());
    for (int row = 0; row < types.recordCount(); ++row)
        box->addItem(types.valueAt(row, types.fieldIndexOrThrow(QStringLiteral("Description"))).toString().trimmed(),
                     types.valueAt(row, types.fieldIndexOrThrow(QStringLiteral("Code"))).toString().trimmed());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(false);
    QObject::connect(box, &QComboBox::currentIndexChanged, ok, [box, ok] { ok->setEnabled(box->currentIndex() > 0); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Person Type"), box);
    form->addRow(buttons);
    // The return expression is evaluated while the stack dialog and its child box still exist.
    // Cancel gives an empty string, which addPerson treats as giving up.
    return dialog.exec() == QDialog::Accepted ? box->currentData().toString() : QString();
}

} // namespace

// Each empty setup callback gets a default that uses the module, so a caller can supply its own.
// Actions are created before the layout, because the layout looks them up by name. Fields are
// connected after the layout has filled m_fields.
EvidenceRecordView::EvidenceRecordView(EvidenceModule& module, RecordViewSetup setup, QWidget* parent)
    : ThemeForm<QDialog>(parent), m_module(module), m_setup(std::move(setup)), m_record(module)
{
    setObjectName(QStringLiteral("frmEVRecordView"));
    setWindowTitle(QStringLiteral("Evidence Record View"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    if (!m_setup.cocEntryDialog)
        m_setup.cocEntryDialog = [this](DataSet& entry) { return editCocEntryRow(m_module, entry, this); };
    if (!m_setup.analysisTaskDialog)
        m_setup.analysisTaskDialog = AnalysisTaskDialog::editor(m_setup.employeeDb, this);
    if (!m_setup.offenseImport)
        m_setup.offenseImport = [this](const QString& offenseNo, QWidget* parent) { showOffenseImport(m_module, offenseNo, parent); };
    if (!m_setup.imageList)
        m_setup.imageList = [this](QWidget* parent) { showEvidenceImages(m_module, m_setup.fullAccess, parent); };
    if (!m_setup.personTypeDialog)
        m_setup.personTypeDialog = [this] { return askPersonType(m_module, this); };
    if (!m_setup.locationDialog)
        m_setup.locationDialog = [this](qint64 currentLocNo, QWidget* parent) {
            // Passes the item's current location number on to the storage-location picker.
            return selectNewStorageLocation(m_module, parent, 1, currentLocNo);
        };
    createActions();
    createLayout();
    connectFields();
    // Commands follow what is permitted whenever the application has nothing else to do.
    auto* idle = new QTimer(this);
    // A single-shot timer with zero interval merges a burst of signals from the four data sets and
    // the tabs into one updateCommands call, once the event loop is free again.
    idle->setInterval(0);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, this, &EvidenceRecordView::updateCommands);
    for (DataSet* rows : {static_cast<DataSet*>(&m_module.qryViewEvp()), static_cast<DataSet*>(&m_module.qryEvpPer()),
                          static_cast<DataSet*>(&m_module.qryEvpCoc()), static_cast<DataSet*>(&m_module.qryAnalysis())}) {
        connect(rows, &DataSet::stateChanged, idle, qOverload<>(&QTimer::start));
        connect(rows, &DataSet::rowsReset, idle, qOverload<>(&QTimer::start));
        connect(rows, &DataSet::scrolled, idle, qOverload<>(&QTimer::start));
    }
    connect(m_pages, &QTabWidget::currentChanged, idle, qOverload<>(&QTimer::start));
    resize(980, 720);
    // Loads the item only after every widget it fills exists.
    showItem();
}

EvidenceRecordView::~EvidenceRecordView()
{
    // Removes the filter that showItem put on the shared employee list, so other users of that
    // list see all its rows again.
    if (m_setup.employees)
        m_setup.employees->setFilter({});
}

// Creates an action owned by the dialog and files it in m_actions under its object name, where
// action() and the tool bar find it. Adding it to the dialog makes its shortcut work anywhere in
// the window. A second action with the same name would replace the first in the map.
QAction* EvidenceRecordView::addAction(const char* name, const QString& text, const QKeySequence& shortcut,
                                       void (EvidenceRecordView::*handler)())
{
    auto* a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    if (handler)
        connect(a, &QAction::triggered, this, [this, handler] { run([this, handler] { (this->*handler)(); }); });
    m_actions.insert(a->objectName(), a);
    QDialog::addAction(a);
    return a;
}

void EvidenceRecordView::createActions()
{
    using V = EvidenceRecordView;
    addAction("actEditInformation", QStringLiteral("Edit &Information"), QKeySequence(Qt::Key_F1), &V::editInformation);
    addAction("actImportOffense", QStringLiteral("Import &Offense"), QKeySequence(Qt::Key_F2), &V::importOffense);
    addAction("actAddCoc", QStringLiteral("Add &COC"), QKeySequence(Qt::Key_F3), &V::addCoc);
    addAction("actDeleteCoc", QStringLiteral("&Delete COC"), QKeySequence(Qt::Key_F4), &V::deleteCoc);
    addAction("actImages", QStringLiteral("&View/Edit Image"), QKeySequence(Qt::Key_F5), &V::viewImages);
    addAction("actAddTask", QStringLiteral("Add Analysis Task"), QKeySequence(Qt::Key_F6), &V::addAnalysisTask);
    addAction("actEditTask", QStringLiteral("Edit Analysis Task"), QKeySequence(Qt::Key_F7), &V::editAnalysisTask);
    addAction("actDeleteTask", QStringLiteral("Delete Analysis Task"), QKeySequence(Qt::Key_F8), &V::deleteAnalysisTask);
    addAction("actUpdateLocation", QStringLiteral("Update Storage Location"), QKeySequence(Qt::Key_F9), &V::updateStorageLocation);
    addAction("actPrintDetail", QStringLiteral("Print &Detail Report"), QKeySequence(Qt::ALT | Qt::Key_D), &V::printDetailReport);
    addAction("actPrintReceipt", QStringLiteral("Print &Receipt"), QKeySequence(Qt::ALT | Qt::Key_R), &V::printReceipt);
    addAction("actAddAnother", QStringLiteral("&Add Another"), QKeySequence(Qt::ALT | Qt::Key_A), &V::addAnother);
    // Save/Exit has no handler of its own: accept leads to done(), which saves before closing.
    QAction* save = addAction("actSaveExit", QStringLiteral("Save/E&xit"), QKeySequence(Qt::ALT | Qt::Key_X), nullptr);
    connect(save, &QAction::triggered, this, &QDialog::accept);
    addAction("actAddPerson", QStringLiteral("Add &Person"), QKeySequence(Qt::ALT | Qt::Key_P), &V::addPerson);
    addAction("actEditMni", QStringLiteral("Edit/View &MNI"), QKeySequence(Qt::ALT | Qt::Key_M), &V::editMni);
    addAction("actDeletePerson", QStringLiteral("De&lete Person"), QKeySequence(Qt::ALT | Qt::Key_L), &V::deletePerson);
    const QHash<QString, QStyle::StandardPixmap> icons{
        {QStringLiteral("actEditInformation"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("actImportOffense"), QStyle::SP_ArrowDown},
        {QStringLiteral("actPrintDetail"), QStyle::SP_FileIcon},
        {QStringLiteral("actAddAnother"), QStyle::SP_FileDialogNewFolder},
        {QStringLiteral("actAddCoc"), QStyle::SP_DialogYesButton},
        {QStringLiteral("actDeleteCoc"), QStyle::SP_DialogNoButton},
        {QStringLiteral("actAddPerson"), QStyle::SP_DialogYesButton},
        {QStringLiteral("actEditMni"), QStyle::SP_FileDialogInfoView},
        {QStringLiteral("actDeletePerson"), QStyle::SP_DialogNoButton},
        {QStringLiteral("actAddTask"), QStyle::SP_DialogYesButton},
        {QStringLiteral("actEditTask"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("actDeleteTask"), QStyle::SP_DialogNoButton},
        {QStringLiteral("actUpdateLocation"), QStyle::SP_DirHomeIcon},
        {QStringLiteral("actSaveExit"), QStyle::SP_DialogSaveButton}};
    // Every key must name an action created above, because the lookup result is dereferenced
    // without a check. The image and receipt commands get no icon.
    for (auto it = icons.cbegin(); it != icons.cend(); ++it)
        m_actions.value(it.key())->setIcon(style()->standardIcon(it.value()));
}

void EvidenceRecordView::createLayout()
{
    auto* menus = new QMenuBar(this);
    QMenu* file = menus->addMenu(QStringLiteral("&File"));
    QMenu* print = file->addMenu(QStringLiteral("&Print"));
    auto* detail = print->addAction(QStringLiteral("&Detail Report"));
    auto* receipt = print->addAction(QStringLiteral("&Receipt"));
    // The Print submenu entries are separate actions that copy the enabled state of the print
    // commands each time those commands change.
    connect(m_actions.value(QStringLiteral("actPrintDetail")), &QAction::changed, detail,
            [detail, a = m_actions.value(QStringLiteral("actPrintDetail"))] { detail->setEnabled(a->isEnabled()); });
    connect(m_actions.value(QStringLiteral("actPrintReceipt")), &QAction::changed, receipt,
            [receipt, a = m_actions.value(QStringLiteral("actPrintReceipt"))] { receipt->setEnabled(a->isEnabled()); });
    file->addAction(action(QStringLiteral("actSaveExit")));
    QMenu* edit = menus->addMenu(QStringLiteral("&Edit"));
    for (const char* name : {"actEditInformation", "actImportOffense", "actAddCoc", "actDeleteCoc", "actImages", "actAddTask",
                             "actEditTask", "actDeleteTask", "actUpdateLocation", "actAddAnother", "actAddPerson", "actEditMni",
                             "actDeletePerson"})
        edit->addAction(action(QLatin1String(name)));
    QMenu* help = menus->addMenu(QStringLiteral("&Help"));
    // F1 is Edit Information's here; the help pages open from the menu.
    help->addAction(QStringLiteral("&Help"), this, [this] { HelpWindow::showTopic(helpTopicForWindow(this)); })
        ->setObjectName(QStringLiteral("actHelp"));
    addAboutItem(help, this);

    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const char* name : {"actEditInformation", "actImportOffense", "actPrintDetail", "actAddAnother"})
        m_toolBar->addAction(action(QLatin1String(name)));
    // Kept so that updateCommands can hide the separator when no page with buttons is shown.
    m_pageDivider = m_toolBar->addSeparator();
    // The page buttons come and go with their page, while their commands and shortcuts stay: the
    // tool bar shows stand-ins that follow the commands' enabling.
    for (const char* name : {"actAddCoc", "actDeleteCoc", "actAddPerson", "actEditMni", "actDeletePerson", "actAddTask", "actEditTask",
                             "actDeleteTask"}) {
        QAction* command = action(QLatin1String(name));
        auto* button = m_toolBar->addAction(command->icon(), command->text());
        connect(button, &QAction::triggered, command, &QAction::trigger);
        m_pageButtons.insert(command->objectName(), button);
    }
    m_toolBar->addAction(action(QStringLiteral("actUpdateLocation")));
    m_toolBar->addSeparator();
    m_toolBar->addAction(action(QStringLiteral("actSaveExit")));

    // The panel registers its widgets in m_fields as it builds them.
    m_panel = createInformationPanel();

    m_pages = new QTabWidget(this);
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("NOTE"));
    // The notes box is a plain text edit, so connectFields gives it no editing signal. It is
    // pushed when it loses focus, in eventFilter.
    m_fields.insert(QStringLiteral("NOTE"), m_notes);
    m_pages->addTab(m_notes, QStringLiteral("Notes"));
    // This also creates m_personGrid, which the context menus below need.
    m_personPage = createPersonPage();
    m_pages->addTab(m_personPage, QStringLiteral("Person"));
    m_cocGrid = readOnlyGrid(m_module.qryEvpCoc(),
                             {{"EVPNO", "Evidence #"},
                              {"DATE", "Date", Shown::Date},
                              {"TIME", "Time", Shown::Time},
                              {"PERSON", "Person"},
                              {"EVENT", "Event"},
                              {"LOCATION", "Location"},
                              {"SEALED", "Sealed", Shown::Check},
                              {"SEALBROKE", "Seal Broke", Shown::Check},
                              {"RESEALED", "Resealed", Shown::Check}},
                             this);
    m_cocPage = m_cocGrid;
    m_pages->addTab(m_cocPage, QStringLiteral("COC"));
    m_analysisGrid = readOnlyGrid(m_module.qryAnalysis(),
                                  {{"TypeDescription", "Type"},
                                   {"StatusDescription", "Status"},
                                   {"Description", "Description"},
                                   {"Effective", "Effective", Shown::Date},
                                   {"PerformerName", "Assigned To"},
                                   {"Created", "Created"},
                                   {"CreatedByName", "Created By"},
                                   {"Modified", "Last Modified"},
                                   {"ModifiedByName", "Modified By"}},
                                  this);
    // Double-clicking only edits when the Edit Analysis Task command would be enabled.
    connect(m_analysisGrid, &QAbstractItemView::doubleClicked, this, [this] {
        if (permissions().editTask)
            run([this] { editAnalysisTask(); });
    });
    m_analysisPage = m_analysisGrid;
    m_pages->addTab(m_analysisPage, QStringLiteral("Analysis"));
    // Users who work on inventories see where the item was found in each of them.
    if (m_setup.inventoryAccess) {
        // The history object owns the rows the grid reads, so it is created first. The unique_ptr
        // keeps it alive as long as the dialog.
        m_history = std::make_unique<inventory::InventoryHistory>(m_module.dbEvidence());
        m_inventoryGrid = readOnlyGrid(m_history->rows(),
                                       {{"ScanDate", "Scan Date", Shown::DateTime},
                                        {"Description", "Inventory Description"},
                                        {"Status", "Item Status"},
                                        {"Expected", "Expected Location"},
                                        {"Found", "Found at Location"},
                                        {"Archive", "Archived", Shown::Check},
                                        {"Custody", "In Custody", Shown::Check},
                                        {"ApprovedByName", "Approved By"},
                                        {"DateApproved", "Date Approved", Shown::DateTime},
                                        {"IsPartial", "Partial Inventory", Shown::Check},
                                        {"ScannedByName", "Scanned By"}},
                                       this);
        m_inventoryPage = m_inventoryGrid;
        m_pages->addTab(m_inventoryPage, QStringLiteral("Inventory History"));
    }
    // Every change of the item and of its rows, as the audit trail holds it.
    auto* auditHistory = new ItemHistoryPage(m_module.dbEvidence(), this);
    m_pages->addTab(auditHistory, QStringLiteral("History"));
    // The audit trail is read only when its tab becomes current. showItem gives the page the item
    // number.
    connect(m_pages, &QTabWidget::currentChanged, auditHistory, [this, auditHistory] {
        if (m_pages->currentWidget() == auditHistory)
            run([auditHistory] { auditHistory->fill(); });
    });
    // Context menus of the grids offer their page's commands.
    const auto contextMenu = [this](QTableView* grid, const QStringList& names) {
        // ActionsContextMenu lists the grid's actions. These are the same QAction objects as the
        // commands, so the menu follows their enabling.
        grid->setContextMenuPolicy(Qt::ActionsContextMenu);
        for (const QString& name : names)
            grid->addAction(action(name));
    };
    contextMenu(m_cocGrid, {QStringLiteral("actAddCoc"), QStringLiteral("actDeleteCoc")});
    contextMenu(m_personGrid, {QStringLiteral("actAddPerson"), QStringLiteral("actEditMni"), QStringLiteral("actDeletePerson")});
    contextMenu(m_analysisGrid, {QStringLiteral("actAddTask"), QStringLiteral("actEditTask"), QStringLiteral("actDeleteTask")});

    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(true);

    // From top to bottom: header, tool bar, information panel, the pages (which take the spare
    // height), and the status bar.
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menus);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(createHeader());
    layout->addWidget(m_toolBar);
    layout->addWidget(m_panel);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_statusBar);
}

QWidget* EvidenceRecordView::createHeader()
{
    auto* header = new QWidget(this);
    // The evidence number is bold, at one and a half times the default point size.
    m_evpNoLabel = new QLabel(header);
    QFont big = m_evpNoLabel->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.5);
    m_evpNoLabel->setFont(big);
    m_custodyLabel = stateLabel(header);
    m_kindLabel = stateLabel(header);
    m_archivedLabel = stateLabel(header);
    m_chainAlteredLabel = new QLabel(custodychain::alteredWarning(), header);
    m_chainAlteredLabel->setObjectName(QStringLiteral("chainAlteredLabel"));
    m_chainAlteredLabel->setStyleSheet(QStringLiteral("QLabel { color: white; background: #c00000; font-weight: bold; padding: 2px 6px; }"));
    // Stays hidden until refreshChainMark finds a broken link.
    m_chainAlteredLabel->hide();
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(m_evpNoLabel);
    layout->addWidget(m_chainAlteredLabel);
    layout->addStretch();
    layout->addWidget(m_custodyLabel);
    layout->addWidget(m_kindLabel);
    layout->addWidget(m_archivedLabel);
    return header;
}

// Each helper creates a widget named after its column and registers it in m_fields under the
// upper-cased column. loadFields, pushField and eventFilter find it there.
QFrame* EvidenceRecordView::createInformationPanel()
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlInformation"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);

    const auto lineEdit = [&](const char* column) {
        auto* e = new QLineEdit(panel);
        e->setObjectName(QLatin1String(column));
        m_fields.insert(QString::fromLatin1(column).toUpper(), e);
        return e;
    };
    const auto lookup = [&](const char* column, DataSet* rows, const QString& valueField, const QStringList& shown) {
        auto* box = new LookupComboBox(panel);
        box->setObjectName(QLatin1String(column));
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        // With no rows (no employee list), the box is created without a lookup.
        if (rows)
            box->setLookup(rows, valueField, shown);
        m_fields.insert(QString::fromLatin1(column).toUpper(), box);
        return box;
    };
    const auto dateEdit = [&](const char* column) {
        auto* e = new OptionalDateEdit(panel);
        e->setObjectName(QLatin1String(column));
        m_fields.insert(QString::fromLatin1(column).toUpper(), e);
        return e;
    };
    const auto checkBox = [&](const char* column, const QString& caption) {
        auto* c = new QCheckBox(caption, panel);
        c->setObjectName(QLatin1String(column));
        m_fields.insert(QString::fromLatin1(column).toUpper(), c);
        return c;
    };
    // Column pair p puts the caption in grid column 2p and the widget from column 2p+1 over
    // 2·span−1 columns. For example, pair 1 with span 2 puts the label in column 2 and the widget
    // in columns 3 to 5.
    const auto place = [&](int row, int pair, const QString& caption, QWidget* w, int span = 1) {
        auto* label = new QLabel(caption, panel);
        label->setBuddy(w);
        grid->addWidget(label, row, pair * 2);
        grid->addWidget(w, row, pair * 2 + 1, 1, span * 2 - 1);
    };

    // Null when there is no master configuration. The officer boxes are then created without a
    // lookup.
    WdMSQuery* employees = m_setup.employees;
    place(0, 0, QStringLiteral("Offense Number"), lineEdit("OFFENSENO"));
    // Offense codes are matched by their trimmed code, and the list shows both code and
    // description.
    auto* offense = lookup("OFFENSE", &m_module.tblDISPCOD1(), QStringLiteral("CodeTrim"), {QStringLiteral("CodeTrim"), QStringLiteral("DESCRIPT")});
    place(0, 1, QStringLiteral("Offense Description"), offense, 2);
    grid->addWidget(checkBox("EVIDENCE", QStringLiteral("IS EVIDENCE")), 0, 7);
    place(1, 0, QStringLiteral("Court Case Number"), lineEdit("COURTNO"));
    place(1, 1, QStringLiteral("State Case Number"), lineEdit("STATENO"));
    place(1, 2, QStringLiteral("Other Number"), lineEdit("FEDERALNO"));
    auto* article = lookup("FK_PropertyType", &m_module.qryPropertyTypes(), QStringLiteral("UniqueKey"), {QStringLiteral("Description")});
    offerIncludedOnly(article);
    place(2, 0, QStringLiteral("Article"), article);
    place(2, 1, QStringLiteral("Description"), lineEdit("DESCRIPT"), 2);
    place(3, 0, QStringLiteral("Exhibit Number"), lineEdit("EXHIBITNO"));
    auto* status = lookup("ANALYSISID", &m_module.qryEvpAnalysisStatus(), QStringLiteral("UniqueKey"), {QStringLiteral("Description")});
    offerIncludedOnly(status);
    place(3, 1, QStringLiteral("Analysis Status"), status);
    place(3, 2, QStringLiteral("Year"), lineEdit("YEAR"));
    place(4, 0, QStringLiteral("Brand"), lineEdit("BRAND"));
    place(4, 1, QStringLiteral("Model"), lineEdit("MODELNO"));
    place(4, 2, QStringLiteral("Serial"), lineEdit("SERNO"));
    place(5, 0, QStringLiteral("OAN"), lineEdit("OAN"));
    place(5, 1, QStringLiteral("Value"), lineEdit("VALUE"));
    place(5, 2, QStringLiteral("Value Recovered"), lineEdit("VALRECOVER"));
    place(6, 0, QStringLiteral("Date Recovered"), dateEdit("RECOVERED"));
    place(6, 1, QStringLiteral("Reporting Officer Name"), lookup("OFFREPNAME", employees, QStringLiteral("NAME"), {QStringLiteral("NAME")}));
    place(6, 2, QStringLiteral("Officer #"), lookup("OFFREPNO", employees, QStringLiteral("CALLNOTRIM"), {QStringLiteral("CALLNOTRIM")}));
    auto* location = lookup("LOCNO", &m_module.qryEvpLocLookup(), QStringLiteral("LOCNO"), {QStringLiteral("Description")});
    // A location barcode typed or scanned into the box selects its location.
    location->onLocate = &EvpSearchFrame::locateStorageLocation;
    place(7, 0, QStringLiteral("Storage Location"), location, 2);
    place(7, 2, QStringLiteral("Purge Date"), dateEdit("PurgeDate"));
    grid->addWidget(checkBox("PreventArchive", QStringLiteral("PREVENT ARCHIVING")), 7, 7);
    auto* drugType = lookup("DrugType", &m_module.qryDrugType(), QStringLiteral("LongDescr"), {QStringLiteral("LongDescr")});
    offerIncludedOnly(drugType);
    place(8, 0, QStringLiteral("Drug Type"), drugType);
    place(8, 1, QStringLiteral("Drug Quantity"), lineEdit("DrugQuantity"));
    auto* measurement =
        lookup("DrugMeasurement", &m_module.qryDrugMeasurement(), QStringLiteral("LongDescr"), {QStringLiteral("LongDescr")});
    offerIncludedOnly(measurement);
    place(8, 2, QStringLiteral("Drug Quantity Type/Measurement"), measurement);
    // Only the widget columns stretch; the caption columns keep their natural width.
    for (int column : {1, 3, 5})
        grid->setColumnStretch(column, 1);
    return panel;
}

QWidget* EvidenceRecordView::createPersonPage()
{
    auto* page = new QWidget(this);
    auto* group = new QGroupBox(QStringLiteral("Related Person (If Applicable)"), page);
    m_personGroup = group;
    WdMSQuery& persons = m_module.qryEvpPer();
    // Owner, Seized From and Released To each choose among the item's own persons by UNIQUEKEY and
    // show the NAME. refillPersonBoxes reloads them when that list changes.
    const auto personBox = [&](const char* column) {
        auto* box = new LookupComboBox(group);
        box->setObjectName(QLatin1String(column));
        box->setLookup(&persons, QStringLiteral("UNIQUEKEY"), {QStringLiteral("NAME")});
        m_fields.insert(QString::fromLatin1(column).toUpper(), box);
        return box;
    };
    m_owner = personBox("PersonOwnerFKey");
    m_seizedFrom = personBox("PersonSeizedFromFKey");
    m_releasedTo = personBox("PersonReleasedToFKey");
    // The release time is plain text, parsed by pushField with releasedAtFormat or the locale's
    // short format.
    m_releasedAt = new QLineEdit(group);
    m_releasedAt->setObjectName(QStringLiteral("PersonReleasedToDateTime"));
    m_releasedAt->setPlaceholderText(QStringLiteral("mm/dd/yyyy hh:nn AM/PM"));
    m_fields.insert(QStringLiteral("PERSONRELEASEDTODATETIME"), m_releasedAt);
    auto* form = new QGridLayout(group);
    form->addWidget(new QLabel(QStringLiteral("Owner"), group), 0, 0);
    form->addWidget(m_owner, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("Seized From"), group), 0, 2);
    form->addWidget(m_seizedFrom, 0, 3);
    form->addWidget(new QLabel(QStringLiteral("Released To"), group), 1, 0);
    form->addWidget(m_releasedTo, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("Released Date/Time"), group), 1, 2);
    form->addWidget(m_releasedAt, 1, 3);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    m_personGrid = readOnlyGrid(persons,
                                {{"Description", "Person Type"}, {"NAME", "Name"}, {"MNINO", "MNI #"}},
                                page);
    // Double-clicking opens the name index only when Edit/View MNI would be enabled.
    connect(m_personGrid, &QAbstractItemView::doubleClicked, this, [this] {
        if (permissions().editMni)
            run([this] { editMni(); });
    });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addWidget(m_personGrid, 1);
    return page;
}

void EvidenceRecordView::connectFields()
{
    // Lookup boxes push when a value is chosen and check boxes push when clicked. Line edits push
    // when editing finishes, so a value is written once per edit rather than on every keystroke.
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        const QString column = it.key();
        QWidget* w = it.value();
        if (auto* box = qobject_cast<LookupComboBox*>(w)) {
            connect(box, &LookupComboBox::valueChosen, this, [this, column] { fieldEdited(column); });
            // Text typed into an editable lookup is resolved when the user leaves it.
            if (box->lineEdit())
                connect(box->lineEdit(), &QLineEdit::editingFinished, box, [box] { box->locateTyped(); });
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            connect(check, &QCheckBox::clicked, this, [this, column] { fieldEdited(column); });
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            connect(edit, &QLineEdit::editingFinished, this, [this, column] { fieldEdited(column); });
        }
        // Every field goes through eventFilter for its focus handling.
        w->installEventFilter(this);
    }
    m_notes->installEventFilter(this);
    // The officer lists are ordered by the column the user picks from.
    for (const char* column : {"OFFREPNAME", "OFFREPNO"})
        if (auto* box = qobject_cast<LookupComboBox*>(field(QLatin1String(column))))
            box->beforeDropDown = [this, column] {
                // The number box sorts the shared employee list by callno, and the name box sorts
                // it by name.
                if (m_setup.employees)
                    sqlroutines::setOrderByIfChangedSingle(*m_setup.employees,
                                                           QLatin1String(column) == QLatin1String("OFFREPNO") ? QStringLiteral("callno")
                                                                                                               : QStringLiteral("name"));
            };
}

bool EvidenceRecordView::eventFilter(QObject* watched, QEvent* event)
{
    // Focus handling applies only while editing and never while loadFields is filling the widgets.
    if (event->type() == QEvent::FocusIn && !m_loading && m_editing) {
        if (watched == field(QStringLiteral("OFFENSENO"))) {
            // An empty offense number is pre-filled with "OFF" and the agency abbreviation.
            EvpSearchFrame::prefillReportNumber(static_cast<QLineEdit*>(watched), QStringLiteral("OFF"), m_module.agencyAbbrev());
        } else if (watched == field(QStringLiteral("EXHIBITNO"))) {
            auto* edit = static_cast<QLineEdit*>(watched);
            run([this, edit] {
                // A refusal to assign an exhibit number is shown through run. When a number is
                // assigned, the box shows the stored number.
                if (m_record.fillExhibitNumber())
                    edit->setText(m_record.item().text(QStringLiteral("EXHIBITNO")));
            });
            // The selection is made once the focus event has been handled, so the focus handling
            // cannot undo it.
            QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
        }
    } else if (event->type() == QEvent::FocusOut && watched == m_notes && m_editing && !m_loading) {
        // The plain text notes have no editingFinished signal, so leaving the box stands in for
        // it.
        fieldEdited(QStringLiteral("NOTE"));
    }
    // Never consumes the event; the base class still sees it.
    return ThemeForm<QDialog>::eventFilter(watched, event);
}

bool EvidenceRecordView::run(const std::function<void()>& command)
{
    // Whatever the outcome, the commands are re-enabled straight away, because the command may
    // have changed what is permitted.
    const bool done = runShowingRefusals(command);
    updateCommands();
    return done;
}

void EvidenceRecordView::showModal(bool addCoc)
{
    if (addCoc)
        QTimer::singleShot(100, this, [this] {
            if (permissions().addCoc)
                run([this] { this->addCoc(); });
        });
    exec();
}

void EvidenceRecordView::showItem()
{
    const QString evpNo = m_record.evpNo();
    setWindowTitle(QStringLiteral("Evidence Number: ") + evpNo);
    m_evpNoLabel->setText(evpNo);
    WdMSQuery& item = m_record.item();
    m_statusBar->showMessage(QStringLiteral("Entered By: ") + item.text(QStringLiteral("ENTERBY")) + QLatin1Char(' ')
                             + QLocale().toString(item.dateTime(QStringLiteral("ENTERD")), QLocale::ShortFormat));
    // The officer lists offer only employees with a non-blank CALLNO who are not apparatus. The
    // destructor removes this filter.
    if (WdMSQuery* employees = m_setup.employees) {
        if (!employees->isActive())
            employees->open();
        employees->setFilter([](const DataSet& e) {
            return !e.text(QStringLiteral("CALLNO")).trimmed().isEmpty() && !e.boolean(QStringLiteral("ISAPPARATUS"));
        });
    }
    // The item's person, custody and analysis rows are opened before the person boxes are refilled
    // and the widgets are loaded, since both read them.
    m_record.openDetails();
    refreshChainMark();
    if (m_history)
        m_history->open(evpNo);
    if (auto* auditHistory = findChild<ItemHistoryPage*>())
        auditHistory->setItem(evpNo);
    refillPersonBoxes();
    loadFields();
    // Every item shown, including one made by Add Another, starts read-only on the Notes page.
    setEditing(false);
    m_pages->setCurrentIndex(0);
    updateCommands();
}

void EvidenceRecordView::refillPersonBoxes()
{
    for (LookupComboBox* box : {m_owner, m_seizedFrom, m_releasedTo})
        box->refill();
}

void EvidenceRecordView::loadFields()
{
    // While this is true, fieldEdited and eventFilter ignore the signals that setting the widgets
    // causes.
    m_loading = true;
    const WdMSQuery& item = m_record.item();
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        const QString column = it.key();
        const QVariant value = item.value(column);
        QWidget* w = it.value();
        if (auto* box = qobject_cast<LookupComboBox*>(w)) {
            box->setLookupValue(value.toString().trimmed());
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            check->setChecked(item.boolean(column));
        } else if (auto* date = qobject_cast<OptionalDateEdit*>(w)) {
            date->setDate(value.isNull() ? QDate() : item.dateTime(column).date());
        } else if (w == m_releasedAt) {
            m_releasedAt->setText(value.isNull() ? QString() : item.dateTime(column).toString(releasedAtFormat));
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // Doubles are shown in the locale with up to 15 significant digits, for example 1234.5
            // as "1,234.5" in an English locale. Other values are shown trimmed.
            if (value.typeId() == QMetaType::Double)
                edit->setText(value.isNull() ? QString() : QLocale().toString(value.toDouble(), 'g', 15));
            else
                edit->setText(value.toString().trimmed());
        } else if (w == m_notes) {
            m_notes->setPlainText(value.toString());
        }
    }
    m_loading = false;
    // Runs after the check boxes are set, because the evidence label reads the EVIDENCE box.
    refreshStateLabels();
}

void EvidenceRecordView::refreshStateLabels()
{
    const WdMSQuery& item = m_record.item();
    // Custody and archive come from the stored item. Evidence comes from the check box, so an
    // unsaved click shows at once.
    if (item.boolean(QStringLiteral("CUSTODY")))
        setStateLabel(m_custodyLabel, QStringLiteral("IN CUSTODY"), Qt::white);
    else
        setStateLabel(m_custodyLabel, QStringLiteral("NOT IN CUSTODY"), QColor(0, 255, 0));
    const bool evidence = static_cast<QCheckBox*>(field(QStringLiteral("EVIDENCE")))->isChecked();
    if (evidence)
        setStateLabel(m_kindLabel, QStringLiteral("EVIDENCE"), Qt::red);
    else
        setStateLabel(m_kindLabel, QStringLiteral("FOUND PROPERTY"), Qt::white);
    setStateLabel(m_archivedLabel, QStringLiteral("ARCHIVED"), QColor(255, 0, 255));
    // The archived label only appears for archived items.
    m_archivedLabel->setVisible(item.boolean(QStringLiteral("ARCHIVE")));
}

// Checked each time an item is shown: one item's chain is one short read.
void EvidenceRecordView::refreshChainMark()
{
    // No value means the chain is intact. An empty entry key means the item's own custody and
    // archive flags failed the check rather than one entry.
    const auto broken = custodychain::verifyItem(m_module.dbEvidence(), m_record.item().text(QStringLiteral("UNIQUEKEY")));
    m_chainAlteredLabel->setVisible(broken.has_value());
    m_chainAlteredLabel->setToolTip(
        !broken ? QString()
        : broken->entryKey.isEmpty()
            ? QStringLiteral("First broken link: the item's custody and archive flags (%1).").arg(custodyseals::problemText(broken->problem))
            : QStringLiteral("First broken link: the entry of %1 %2 (%3).")
                  .arg(broken->date, broken->time, custodyseals::problemText(broken->problem)));
}

void EvidenceRecordView::setEditing(bool editing)
{
    // In read-only mode, the panel and person boxes are disabled and the notes are read-only,
    // while the grids stay usable.
    m_editing = editing;
    m_panel->setEnabled(editing);
    m_personGroup->setEnabled(editing);
    m_notes->setReadOnly(!editing);
    QPalette palette = m_panel->palette();
    // The panel turns light blue while editing, and returns to the application's button colour
    // otherwise.
    palette.setColor(QPalette::Window, editing ? QColor(153, 180, 209) : QApplication::palette().color(QPalette::Button));
    m_panel->setPalette(palette);
}

void EvidenceRecordView::fieldEdited(const QString& column)
{
    // Signals caused by loading, or arriving outside edit mode, change nothing.
    if (m_loading || !m_editing)
        return;
    run([this, column] {
        pushField(column);
        // The offense and exhibit numbers are written as the user leaves them.
        if ((column == QLatin1String("OFFENSENO") || column == QLatin1String("EXHIBITNO")) && m_record.isEditing())
            m_record.save();
    });
    // Runs even if the push was refused, so the label always follows the box.
    if (column == QLatin1String("EVIDENCE"))
        refreshStateLabels();
}

void EvidenceRecordView::pushField(const QString& column)
{
    QWidget* w = field(column);
    if (auto* box = qobject_cast<LookupComboBox*>(w)) {
        const QString value = box->lookupValue();
        // An empty or unchanged offense code does nothing. A code that matches no row leaves the
        // record as it is. Either way, the box is reset to the stored code, so it shows what the
        // record holds.
        if (column == QLatin1String("OFFENSE")) {
            if (value.isEmpty() || value == m_record.item().text(column).trimmed())
                return;
            const WdMSTable& codes = m_module.tblDISPCOD1();
            for (int row = 0; row < codes.recordCount(); ++row)
                if (codes.valueAt(row, codes.fieldIndexOrThrow(QStringLiteral("CODE"))).toString().trimmed() == value) {
                    m_record.chooseOffenseCode(value, codes.valueAt(row, codes.fieldIndexOrThrow(QStringLiteral("DESCRIPT"))).toString());
                    break;
                }
            box->setLookupValue(m_record.item().text(column));
        } else if (column == QLatin1String("OFFREPNAME") || column == QLatin1String("OFFREPNO")) {
            if (value == m_record.item().text(column).trimmed())
                return;
            const WdMSQuery* employees = m_setup.employees;
            const QString keyField = column == QLatin1String("OFFREPNO") ? QStringLiteral("CALLNOTRIM") : QStringLiteral("NAME");
            for (int row = 0; employees && row < employees->recordCount(); ++row)
                if (employees->valueAt(row, employees->fieldIndexOrThrow(keyField)).toString().trimmed() == value) {
                    m_record.chooseOfficer(employees->valueAt(row, employees->fieldIndexOrThrow(QStringLiteral("CALLNOTRIM"))).toString(),
                                           employees->valueAt(row, employees->fieldIndexOrThrow(QStringLiteral("NAME"))).toString());
                    break;
                }
            if (value.isEmpty())
                m_record.chooseOfficer(QString(), QString());
            static_cast<LookupComboBox*>(field(QStringLiteral("OFFREPNAME")))->setLookupValue(m_record.item().text(QStringLiteral("OFFREPNAME")));
            static_cast<LookupComboBox*>(field(QStringLiteral("OFFREPNO")))->setLookupValue(m_record.item().text(QStringLiteral("OFFREPNO")));
        } else {
            // Other lookups store their value, or a null when it is empty.
            m_record.setFieldValue(column, value.isEmpty() ? QVariant() : QVariant(value));
        }
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
        m_record.setFieldValue(column, check->isChecked());
    } else if (auto* date = qobject_cast<OptionalDateEdit*>(w)) {
        // Text that is not a valid date stops the push with an Error. A valid date is stored at
        // midnight, and an empty box stores a null.
        if (!date->isEmpty() && !date->date().isValid())
            throw Error(QStringLiteral("%1 is not a date: \"%2\".").arg(EvidenceRecord::fieldLabel(column), date->text()));
        m_record.setFieldValue(column, date->date().isValid() ? QVariant(QDateTime(date->date(), QTime(0, 0))) : QVariant());
    } else if (w == m_releasedAt) {
        // The fixed format is tried first, then the locale's short date and time. Blank text
        // stores a null, and text neither format accepts stops with an Error.
        const QString typed = m_releasedAt->text().trimmed();
        QDateTime at;
        if (!typed.isEmpty()) {
            at = QDateTime::fromString(typed, releasedAtFormat);
            if (!at.isValid())
                at = QLocale().toDateTime(typed, QLocale::ShortFormat);
            if (!at.isValid())
                throw Error(QStringLiteral("Released Date/Time is not a date and time (mm/dd/yyyy hh:nn AM/PM): \"%1\".").arg(typed));
        }
        m_record.setFieldValue(column, at.isValid() ? QVariant(at) : QVariant());
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (column == QLatin1String("OFFENSENO"))
            EvpSearchFrame::clearEmptyReportNumber(edit);
        m_record.setFieldText(column, edit->text());
        if (column != QLatin1String("OFFENSENO"))
            edit->setText(edit->text().trimmed().toUpper());
    } else if (w == m_notes) {
        m_record.setFieldText(column, m_notes->toPlainText());
    }
}

// Only typed-in widgets are pushed here (line edits, date edits and the notes). Lookups and check
// boxes already push when they change. Outside edit mode, nothing is pushed.
void EvidenceRecordView::pushAllFields()
{
    if (!m_editing)
        return;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        if (qobject_cast<QLineEdit*>(it.value()) || it.value() == m_notes || qobject_cast<OptionalDateEdit*>(it.value()))
            pushField(it.key());
}

// Returns false when the push or the save was refused, and the refusal has already been shown.
bool EvidenceRecordView::saveItem()
{
    return run([this] {
        pushAllFields();
        m_record.save();
    });
}

// Every way of closing ends here (Save/Exit, Escape, the close button). A failed save returns
// early, and the dialog stays open.
void EvidenceRecordView::done(int result)
{
    // Closing writes what was typed; a refusal keeps the window open with the values.
    if (!saveItem())
        return;
    // The custody entries are closed only once the dialog is really going away.
    m_module.qryEvpCoc().close();
    ThemeForm<QDialog>::done(result);
}

void EvidenceRecordView::keyPressEvent(QKeyEvent* event)
{
    // Escape is handled here, so it never rejects the dialog directly.
    if (event->key() == Qt::Key_Escape) {
        escape();
        return;
    }
    ThemeForm<QDialog>::keyPressEvent(event);
}

// The first Escape leaves edit mode and keeps the typed values pending. The next one closes the
// window through accept(), which saves.
void EvidenceRecordView::escape()
{
    if (m_editing) {
        // The changes stay pending: they are written when the window closes.
        run([this] { pushAllFields(); });
        setEditing(false);
        updateCommands();
        return;
    }
    accept();
}

EvidenceRecordView::Permissions EvidenceRecordView::permissions() const
{
    const bool full = m_setup.fullAccess;
    // The edit and delete task commands need an open, non-empty analysis list.
    const bool hasTasks = m_module.qryAnalysis().isActive() && !m_module.qryAnalysis().isEmpty();
    const bool hasPersons = m_record.hasPersons();
    Permissions p;
    // Edit Information is offered only to full-access users, and only while not already editing.
    p.editInformation = full && !m_editing;
    p.importOffense = full;
    p.addCoc = full;
    p.deleteCoc = full;
    p.images = true;
    p.addTask = full;
    p.editTask = full && hasTasks;
    p.deleteTask = full && hasTasks;
    // The person commands need edit mode. Adding a person and opening the name index also need the
    // name-index link, which recordViewSetup sets only when that module is running.
    p.addPerson = m_editing && bool(m_setup.nameIndexLink);
    p.editMni = m_editing && hasPersons && bool(m_setup.nameIndexLink);
    p.deletePerson = m_editing && hasPersons;
    p.addAnother = full;
    p.updateLocation = full;
    return p;
}

void EvidenceRecordView::updateCommands()
{
    const Permissions p = permissions();
    const std::pair<const char*, bool> enabled[] = {
        {"actEditInformation", p.editInformation}, {"actImportOffense", p.importOffense}, {"actAddCoc", p.addCoc},       {"actDeleteCoc", p.deleteCoc},
        {"actImages", p.images},                   {"actAddTask", p.addTask},     {"actEditTask", p.editTask},
        {"actDeleteTask", p.deleteTask},           {"actAddPerson", p.addPerson}, {"actEditMni", p.editMni},
        {"actDeletePerson", p.deletePerson},       {"actAddAnother", p.addAnother},
        {"actUpdateLocation", p.updateLocation}};
    for (const auto& [name, on] : enabled)
        action(QLatin1String(name))->setEnabled(on);
    // The custody, person and analysis buttons are there while their page is.
    QWidget* page = m_pages->currentWidget();
    const auto showOn = [this](QWidget* shownPage, QWidget* current, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            QAction* button = toolBarButton(QLatin1String(name));
            button->setVisible(shownPage == current);
            button->setEnabled(action(QLatin1String(name))->isEnabled());
        }
    };
    showOn(m_cocPage, page, {"actAddCoc", "actDeleteCoc"});
    showOn(m_personPage, page, {"actAddPerson", "actEditMni", "actDeletePerson"});
    showOn(m_analysisPage, page, {"actAddTask", "actEditTask", "actDeleteTask"});
    // The separator is shown only when one of those three pages is current.
    m_pageDivider->setVisible(page == m_cocPage || page == m_personPage || page == m_analysisPage);
}

// The handler repeats the permission check, because a shortcut or a queued call can arrive before
// the command is disabled.
void EvidenceRecordView::editInformation()
{
    if (!m_setup.fullAccess || m_editing)
        return;
    // The record enters edit mode before the widgets do, so pushes made from the widgets go into
    // an edit.
    m_record.beginEdit();
    setEditing(true);
    if (QWidget* offense = field(QStringLiteral("OFFENSE")))
        offense->setFocus();
}

void EvidenceRecordView::importOffense()
{
    if (!m_setup.fullAccess)
        return;
    // The import writes the item under its own lock: what was typed is saved first.
    pushAllFields();
    m_record.save();
    m_setup.offenseImport(m_record.item().text(QStringLiteral("OFFENSENO")).trimmed(), this);
    // The import changed the stored item and its rows, so all of them are read again and the
    // widgets refilled.
    m_record.item().refresh();
    m_record.openDetails();
    refillPersonBoxes();
    loadFields();
}

void EvidenceRecordView::addCoc()
{
    if (!m_setup.fullAccess)
        return;
    m_pages->setCurrentWidget(m_cocPage);
    // Values typed into the panel are kept before the custody entry dialog opens.
    run([this] { pushAllFields(); });
    const recordview::AddCocResult result = recordview::addCoc(m_module, m_setup.cocEntryDialog);
    loadFields();
    // An entry that archives the item also closes the window.
    if (result == recordview::AddCocResult::Archived)
        accept();
}

void EvidenceRecordView::deleteCoc()
{
    if (!m_setup.fullAccess)
        return;
    m_pages->setCurrentWidget(m_cocPage);
    // The widgets are reloaded only when an entry was actually deleted.
    if (recordview::deleteCoc(m_module))
        loadFields();
}

void EvidenceRecordView::viewImages()
{
    if (m_setup.imageList)
        m_setup.imageList(this);
}

void EvidenceRecordView::addAnalysisTask()
{
    // The page is switched even without full access, so the user sees where the command belongs.
    m_pages->setCurrentWidget(m_analysisPage);
    if (m_setup.fullAccess)
        recordview::addAnalysisTask(m_module, m_setup.analysisTaskDialog);
}

void EvidenceRecordView::editAnalysisTask()
{
    m_pages->setCurrentWidget(m_analysisPage);
    if (m_setup.fullAccess)
        recordview::editAnalysisTask(m_module, m_setup.analysisTaskDialog);
}

void EvidenceRecordView::deleteAnalysisTask()
{
    m_pages->setCurrentWidget(m_analysisPage);
    if (m_setup.fullAccess)
        recordview::deleteAnalysisTask(m_module);
}

void EvidenceRecordView::addPerson()
{
    m_pages->setCurrentWidget(m_personPage);
    if (!m_editing || !m_setup.nameIndexLink)
        return;
    // Cancelling the type dialog or the name index (both give an empty string) stops the command
    // without changing anything.
    const QString type = m_setup.personTypeDialog();
    if (type.isEmpty())
        return;
    const QString mniNo = m_setup.nameIndexLink(QString());
    if (mniNo.isEmpty())
        return;
    // A false result means the chosen MNI number was not found, and the user is told so.
    if (!m_record.addPerson(type, mniNo)) {
        prompter().information(QStringLiteral("The person ") + mniNo + QStringLiteral(" was not found in the MNI."));
        return;
    }
    refillPersonBoxes();
}

void EvidenceRecordView::editMni()
{
    m_pages->setCurrentWidget(m_personPage);
    if (!m_record.hasPersons() || !m_setup.nameIndexLink)
        return;
    // Works on the person selected in the grid, which is the current row of the person list.
    const WdMSQuery& persons = m_module.qryEvpPer();
    const QString mniNo = persons.text(QStringLiteral("MNINO")).trimmed();
    // An empty number, or one containing NOLINK, means the person has no name-index entry to open.
    if (mniNo.isEmpty() || mniNo.contains(QStringLiteral("NOLINK"), Qt::CaseInsensitive)) {
        prompter().information(persons.text(QStringLiteral("NAME")) + QStringLiteral(" is not linked to the MNI."));
        return;
    }
    m_setup.nameIndexLink(mniNo);
}

void EvidenceRecordView::deletePerson()
{
    m_pages->setCurrentWidget(m_personPage);
    if (!m_editing || !m_record.hasPersons())
        return;
    const QString name = m_module.qryEvpPer().text(QStringLiteral("NAME"));
    // Nothing is deleted unless the user answers Yes.
    if (prompter().confirm(QStringLiteral("Are you sure you want to delete ") + name + QStringLiteral("?")) != PromptAnswer::Yes)
        return;
    m_record.deleteCurrentPerson();
    refillPersonBoxes();
    loadFields();
}

void EvidenceRecordView::addAnother()
{
    if (!m_setup.fullAccess)
        return;
    // Yes starts a new item with the current case information, and No starts one without it.
    // Cancel leaves the current item as it was.
    const PromptAnswer answer = prompter().confirm(QStringLiteral("Use the same case information as current record?"),
                                                   PromptButtons::YesNoCancel);
    if (answer == PromptAnswer::Cancel)
        return;
    pushAllFields();
    m_record.addAnother(answer == PromptAnswer::Yes);
    // Loads the new item into the window, read-only.
    showItem();
}

void EvidenceRecordView::updateStorageLocation()
{
    if (!m_setup.fullAccess)
        return;
    // The move takes the item's lock itself: what was typed is saved first, and the lock given back.
    pushAllFields();
    m_record.save();
    WdMSQuery& item = m_record.item();
    bool isNumber = false;
    // A LOCNO that is not a number is passed to the picker as -1. A negative choice means the
    // picker was cancelled.
    const qint64 current = item.text(QStringLiteral("LOCNO")).trimmed().toLongLong(&isNumber);
    const qint64 chosen = m_setup.locationDialog(isNumber ? current : -1, this);
    if (chosen < 0)
        return;
    LocationUpdateResult result;
    {
        // The busy cursor lasts only as long as the update.
        BusyCursor busy;
        result = ek::updateStorageLocation(m_module, item, chosen);
    }
    loadFields();
    // The item stayed where it was (held elsewhere, archived or gone): the user is told why.
    if (result.changed == 0)
        prompter().information(result.summary());
}

void EvidenceRecordView::printDetailReport()
{
    // Saving first means the report reads the values on screen. A refused save prints nothing.
    if (!saveItem())
        return;
    DetailReportRequest request;
    request.evpNo = m_record.item().text(QStringLiteral("EVPNO"));
    ek::printDetailReport(m_module, request, this);
}

void EvidenceRecordView::printReceipt()
{
    const WdMSQuery& entries = m_module.qryEvpCoc();
    // A receipt belongs to one custody entry, so a current row on the COC page is required.
    if (!entries.isActive() || entries.currentRow() < 0) {
        prompter().warning(QStringLiteral("Select the custody entry on the COC page to print its receipt."));
        return;
    }
    // The entry's key is handed to the module before saving. The request then takes it back from
    // the module.
    m_module.setCurrentCocKey(entries.text(QStringLiteral("UNIQUEKEY")));
    if (!saveItem())
        return;
    DetailReportRequest request;
    request.evpNo = m_record.item().text(QStringLiteral("EVPNO"));
    request.receiptCocKey = m_module.currentCocKey();
    ek::printDetailReport(m_module, request, this);
}

RecordViewSetup recordViewSetup(const EvidenceMainWindowContext& context)
{
    RecordViewSetup setup;
    // Access comes from the user's rights. Without a master configuration, the employee list and
    // its database stay null.
    setup.fullAccess = context.rights->hasEvidenceFullAccess();
    setup.inventoryAccess = context.rights->hasInventoryAccess();
    setup.employees = context.mastCfg ? context.mastCfg->qryEmpMast() : nullptr;
    setup.employeeDb = context.mastCfg ? context.mastCfg->dbEmpMast() : nullptr;
    // With no running name-index module, nameIndexLink stays empty, and permissions() then
    // disables adding persons and opening the name index.
    if (NameIndexModule* nameIndex = NameIndexModule::programInstance()) {
        const QString login = context.rights->evidenceLoginName();
        setup.nameIndexLink = [nameIndex, login](const QString& mniNo) {
            return masterNameIndexLink(*nameIndex, mniNo, login, QStringLiteral("Evidence"));
        };
    }
    return setup;
}

// Builds the window on the stack and blocks until it closes. With addCoc, the custody entry dialog
// opens as soon as the window does.
void showEvidenceRecordView(EvidenceModule& module, const RecordViewSetup& setup, bool addCoc, QWidget* parent)
{
    EvidenceRecordView view(module, setup, parent);
    view.showModal(addCoc);
}

} // namespace ek
