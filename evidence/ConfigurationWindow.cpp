/*
 * Builds and drives the configuration dialog: four tabs, each holding a ReferenceGrid over one of
 * ReferenceLists' data sets, with a column of command buttons beside it. Every command goes
 * through run, which shows a refusal through runShowingRefusals and then sets the row-dependent
 * buttons again. Those buttons are also updated on the locations' and events' data-set signals.
 * The lists are read in the constructor and again on each show. Closing first commits an open cell
 * editor and posts all lists, stays open if that fails, and otherwise refreshes lookups before
 * closing.
 */
#include "evidence/ConfigurationWindow.h"

#include "db/DataSetModel.h"
#include "db/Prompter.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceModule.h"
#include "evidence/LabelPrinting.h"
#include "evidence/ReferenceGrid.h"
#include "evidence/ReferenceLists.h"
#include "search/GridSorter.h"
#include "ui/CommandFailures.h"
#include "ui/ProgramAbout.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ek {

const QString ConfigurationWindow::caption = QStringLiteral("Evidence/Property Configuration Utility");

namespace {

using Kind = ReferenceColumn::Kind;

// Field names read by the font hooks of the status and type grids: an Include of 0 strikes a row
// out, and a nonzero Default (status grid only) makes it bold.
const QString includeField = QStringLiteral("Include");
const QString defaultField = QStringLiteral("Default");
// Asked when a grid itself requests a delete; the buttons of the locations and events pages ask
// their own questions.
const QString gridDeleteQuestion = QStringLiteral("Delete record?");

QLabel* boldLabel(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A label whose blanks line up a sample table, as typed.
QLabel* sampleLine(const QString& text, bool underlined)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setUnderline(underlined);
    label->setFont(font);
    return label;
}

QCheckBox* sampleCheck(const QString& text, bool checked)
{
    auto* box = new QCheckBox(text);
    box->setChecked(checked);
    return box;
}

// The explanations under a grid: for reading only.
QFrame* explanationPanel(QGridLayout* content)
{
    auto* panel = new QFrame;
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setLayout(content);
    // Disabling the frame disables every child, so the sample check boxes in the events legend
    // cannot be toggled.
    panel->setEnabled(false);
    return panel;
}

QWidget* locationsExplanation()
{
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(2);
    grid->addWidget(boldLabel(QStringLiteral("LocNo - ")), 0, 0);
    grid->addWidget(
        new QLabel(QStringLiteral("Unique Location Number for each storage location (Bin/Shelf)")), 0, 1);
    grid->addWidget(boldLabel(QStringLiteral("SubLoc - ")), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Subdivided Locations")), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral(
                        "i.e. A weapon could be stored on Shelf 2 of locker 1 in Room 6 of Building E.")),
                    2, 0, 1, 2);
    grid->addWidget(sampleLine(QStringLiteral("Building   Room   SubLoc1   SubLoc2"), true), 3, 1);
    grid->addWidget(sampleLine(QStringLiteral("     E            6       Locker 1    Shelf 2"), false), 4, 1);
    // Only the text column stretches, so the bold captions in column 0 stay narrow and the
    // descriptions take the spare width.
    grid->setColumnStretch(1, 1);
    return explanationPanel(grid);
}

QWidget* eventsExplanation()
{
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(2);
    grid->addWidget(boldLabel(QStringLiteral("Legend")), 0, 0, 1, 3);
    grid->addWidget(boldLabel(QStringLiteral("Custody - ")), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Event will cause the property to leave custodian's control.")),
                    1, 1, 1, 2);
    grid->addWidget(
        new QLabel(QStringLiteral("i.e. Property 'CHECKED OUT TO COURT' is not in the custodian's custody.")),
        2, 1, 1, 2);
    grid->addWidget(sampleCheck(QStringLiteral("Leaves Custodian Control"), false), 3, 1);
    grid->addWidget(sampleCheck(QStringLiteral("Maintain Physical Control"), true), 3, 2);
    grid->addWidget(boldLabel(QStringLiteral("Archive - ")), 4, 0);
    grid->addWidget(new QLabel(QStringLiteral("Event will Initiate the property archive process.")), 4, 1, 1,
                    2);
    grid->addWidget(new QLabel(QStringLiteral(
                        "i.e. Property 'DESTROYED COURT ORDER' will no longer need to be tracked actively.")),
                    5, 1, 1, 2);
    grid->addWidget(sampleCheck(QStringLiteral("No Archive Action Taken"), false), 6, 1);
    grid->addWidget(sampleCheck(QStringLiteral("Causes Archive Process"), true), 6, 2);
    grid->setColumnStretch(2, 1);
    return explanationPanel(grid);
}

} // namespace

// No minimize or maximize hint is given, so the title bar offers only the system menu and the
// close button.
ConfigurationWindow::ConfigurationWindow(EvidenceModule& module, QWidget* parent)
    : ThemeForm<QDialog>(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                     Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_lists(std::make_unique<ReferenceLists>(module)), m_module(module)
{
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(caption);
    // Centred on the window that opened it, every time.
    theme()->setRemembersGeometry(false);
    // Looks up m_module each time it is called; setLabelPrinter replaces this default.
    m_labelPrinter = [this](qint64 locNo) { printLocationLabel(m_module, locNo, this); };

    // The grids need their lists' fields; a list that cannot be read leaves its grid empty.
    run([this] { m_lists->showAll(); });

    auto* layout = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    QMenu* file = menus->addMenu(QStringLiteral("&File"));
    QAction* exitItem = file->addAction(QStringLiteral("&Exit "));
    exitItem->setObjectName(QStringLiteral("miExit"));
    // The action is also added to the window itself, so Alt+X works while the window has focus
    // without opening the menu.
    exitItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    connect(exitItem, &QAction::triggered, this, &QWidget::close);
    addAction(exitItem);
    QMenu* help = menus->addMenu(QStringLiteral("&Help"));
    addAboutItem(help, this);
    layout->setMenuBar(menus);

    auto* instruction = new QLabel(QStringLiteral("Select appropiate tab for desired configuration change."));
    instruction->setFrameShape(QFrame::StyledPanel);
    instruction->setMargin(4);
    layout->addWidget(instruction);

    m_pages = new QTabWidget;
    m_pages->addTab(locationsPage(), QStringLiteral("Storage Locations"));
    m_pages->addTab(eventsPage(), QStringLiteral("COC Events"));
    m_pages->addTab(statusPage(), QStringLiteral("Analysis Status"));
    m_pages->addTab(typePage(), QStringLiteral("Analysis Type"));
    layout->addWidget(m_pages);

    // Only these two lists are watched, because only their current rows decide a button in
    // updateButtons (Print Label, Delete Location, Delete Event).
    for (DataSet* list :
         {static_cast<DataSet*>(&m_lists->locations()), static_cast<DataSet*>(&m_lists->events())}) {
        connect(list, &DataSet::scrolled, this, &ConfigurationWindow::updateButtons);
        connect(list, &DataSet::stateChanged, this, &ConfigurationWindow::updateButtons);
        connect(list, &DataSet::rowsReset, this, &ConfigurationWindow::updateButtons);
        connect(list, &DataSet::rowChanged, this, &ConfigurationWindow::updateButtons);
        connect(list, &DataSet::rowRemoved, this, &ConfigurationWindow::updateButtons);
    }
    // All buttons exist by now, so this first call sets every row-dependent button.
    updateButtons();

    // The window is never smaller than 600x415: a size hint of 580x450 becomes a fixed 600x450.
    const QSize wanted = sizeHint().expandedTo(QSize(600, 415));
    setFixedSize(wanted);
}

ConfigurationWindow::~ConfigurationWindow() = default;

ReferenceGrid* ConfigurationWindow::grid(DataSet& rows, const QList<ReferenceColumn>& columns)
{
    // The grid's own commands pass through run, so its failures show as refusals and the buttons
    // are updated afterwards.
    auto* g =
        new ReferenceGrid(rows, columns, [this](const std::function<void()>& action) { return run(action); });
    // Posting goes through ReferenceLists for the data set this grid shows, not through the grid.
    g->postPending = [this, &rows] { m_lists->post(rows); };
    g->deleteRequested = [this, g] { deleteRow(*g, gridDeleteQuestion); };
    return g;
}

// The button is stored under its object name, which is the name button() and updateButtons look it
// up by. Auto-default is off, so pressing Enter in a grid cell does not click it.
QPushButton* ConfigurationWindow::addButton(const char* name, const QString& text,
                                            void (ConfigurationWindow::*command)())
{
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, command);
    m_buttons.insert(QLatin1String(name), button);
    return button;
}

QWidget* ConfigurationWindow::page(QWidget* above, ReferenceGrid* grid, QWidget* below,
                                   const QList<QPushButton*>& buttons)
{
    auto* tab = new QWidget;
    auto* row = new QHBoxLayout(tab);
    auto* left = new QVBoxLayout;
    if (above)
        left->addWidget(above);
    // A stretch of 1 gives the grid all the spare height; the optional widgets above and below it
    // keep their natural size.
    left->addWidget(grid, 1);
    if (below)
        left->addWidget(below);
    row->addLayout(left, 1);
    auto* panel = new QVBoxLayout;
    for (QPushButton* button : buttons) {
        button->setMinimumWidth(110);
        panel->addWidget(button);
    }
    panel->addStretch(1);
    row->addLayout(panel);
    return tab;
}

QWidget* ConfigurationWindow::locationsPage()
{
    m_locationGrid = grid(m_lists->locations(), {{"LOCNO", 6, "LocNo", Kind::ReadOnly},
                                                 {"BUILDING", 9, "Building", Kind::UpperText, 15},
                                                 {"ROOM", 6, "Room", Kind::UpperText, 15},
                                                 {"SUBLOC1", 8, "SubLoc1", Kind::UpperText, 15},
                                                 {"SUBLOC2", 9, "SubLoc2", Kind::UpperText, 15},
                                                 {"SUBLOC3", 9, "SubLoc3", Kind::UpperText, 15},
                                                 {"DropOffPoint", 5, "Drop Off Point", Kind::Check}});
    m_locationGrid->setObjectName(QStringLiteral("grdLocations"));
    // The sorter works on the locations data set behind the grid and is parented to the window.
    m_sorter = new GridSorter(m_locationGrid, &m_lists->locations(), this);
    // Rows with equal values in the clicked column are ordered by the full location path.
    m_sorter->setSecondarySortFields(QStringLiteral("BUILDING, ROOM, SUBLOC1, SUBLOC2, SUBLOC3"));
    // A title click posts the row in edit first: the sort reads the table again.
    QHeaderView* header = m_locationGrid->horizontalHeader();
    // Any direct connection from the header to the sorter is removed, so a click sorts only
    // through the wrapper below, after the post.
    disconnect(header, &QHeaderView::sectionClicked, m_sorter, &GridSorter::titleClicked);
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        run([this, section] {
            m_lists->post(m_lists->locations());
            m_sorter->titleClicked(section);
        });
    });
    // The first order is by BUILDING, run through run so a failure shows as a refusal rather than
    // leaving the constructor.
    run([this] { m_sorter->setSortOrder(QStringLiteral("BUILDING"), false); });
    return page(
        nullptr, m_locationGrid, locationsExplanation(),
        {addButton("btnDeleteLocation", QStringLiteral("Delete Location"),
                   &ConfigurationWindow::deleteLocation),
         addButton("btnNewLocation", QStringLiteral("New Location"), &ConfigurationWindow::newLocation),
         addButton("btnPrintLabel", QStringLiteral("Print Label"), &ConfigurationWindow::printLabel)});
}

QWidget* ConfigurationWindow::eventsPage()
{
    m_eventGrid = grid(m_lists->events(), {{"EVENT", 25, "Event", Kind::UpperText, 25},
                                           {"CUSTODY", 5, "Custody", Kind::Check},
                                           {"ARCHIVE", 5, "Archive", Kind::Check}});
    m_eventGrid->setObjectName(QStringLiteral("grdEvents"));
    return page(
        nullptr, m_eventGrid, eventsExplanation(),
        {addButton("btnNewEvent", QStringLiteral("New Event"), &ConfigurationWindow::newEvent),
         addButton("btnDeleteEvent", QStringLiteral("Delete Event"), &ConfigurationWindow::deleteEvent)});
}

QWidget* ConfigurationWindow::statusPage()
{
    m_statusGrid = grid(m_lists->statuses(), {{"Description", 50, "Description", Kind::Text, 50}});
    m_statusGrid->setObjectName(QStringLiteral("grdAnalysisStatus"));
    DataSetModel* model = m_statusGrid->dataModel();
    const QFont gridFont = m_statusGrid->font();
    // The font is worked out per row when the view asks for it, starting from the grid's font as
    // it was at build time. A row with Include 0 and Default 1 is drawn both struck out and bold.
    model->setRoleHook(Qt::FontRole, [model, gridFont](const QModelIndex& index) -> QVariant {
        QFont font = gridFont;
        // A null Include reads as 0 through toInt, so such a row is also struck out.
        font.setStrikeOut(model->fieldValue(index.row(), includeField).toInt() == 0);
        font.setBold(model->fieldValue(index.row(), defaultField).toInt() != 0);
        return font;
    });
    return page(
        new QLabel(QStringLiteral("* The Bold item is the Default Status.")), m_statusGrid, nullptr,
        {addButton("btnNewStatus", QStringLiteral("New Status"), &ConfigurationWindow::newStatus),
         addButton("btnStatusActive", QStringLiteral("Active/Inactive"),
                   &ConfigurationWindow::toggleStatusActive),
         addButton("btnSetDefault", QStringLiteral("Set Default"), &ConfigurationWindow::setDefaultStatus)});
}

QWidget* ConfigurationWindow::typePage()
{
    m_typeGrid = grid(m_lists->types(), {{"Description", 50, "Description", Kind::Text, 50}});
    m_typeGrid->setObjectName(QStringLiteral("grdAnalysisType"));
    DataSetModel* model = m_typeGrid->dataModel();
    const QFont gridFont = m_typeGrid->font();
    // The type grid has no default, so only the Include strike-out applies.
    model->setRoleHook(Qt::FontRole, [model, gridFont](const QModelIndex& index) -> QVariant {
        QFont font = gridFont;
        font.setStrikeOut(model->fieldValue(index.row(), includeField).toInt() == 0);
        return font;
    });
    return page(nullptr, m_typeGrid, nullptr,
                {addButton("btnNewType", QStringLiteral("New Type"), &ConfigurationWindow::newType),
                 addButton("btnTypeActive", QStringLiteral("Active/Inactive"),
                           &ConfigurationWindow::toggleTypeActive)});
}

// Buttons are updated whether the command succeeded or was refused, because a partial command can
// still move the current row.
bool ConfigurationWindow::run(const std::function<void()>& command)
{
    const bool done = runShowingRefusals(command);
    updateButtons();
    return done;
}

// ---------------------------------------------------------------- commands

void ConfigurationWindow::newLocation()
{
    // The new row is opened for editing only when it was actually added.
    if (run([this] { m_lists->newLocation(); }))
        m_locationGrid->editCurrentRow();
}

void ConfigurationWindow::deleteLocation()
{
    deleteRow(*m_locationGrid, QStringLiteral("Delete current Location?"));
}

void ConfigurationWindow::printLabel()
{
    // The label is read from the table: a change still in edit is written first.
    if (!run([this] { m_lists->post(m_lists->locations()); }))
        return;
    // A negative LocNo means there is no row to print. An empty printer function also prints
    // nothing.
    const qint64 locNo = m_lists->labelLocNo();
    if (locNo >= 0 && m_labelPrinter)
        m_labelPrinter(locNo);
}

void ConfigurationWindow::newEvent()
{
    // A new event only gets focus; unlike locations, statuses and types, its row is not opened for
    // editing.
    if (run([this] { m_lists->newEvent(); }))
        m_eventGrid->setFocus();
}

void ConfigurationWindow::deleteEvent()
{
    deleteRow(*m_eventGrid, QStringLiteral("Delete current COC Event?"));
}

void ConfigurationWindow::newStatus()
{
    if (run([this] { m_lists->newStatus(); }))
        m_statusGrid->editCurrentRow();
}

void ConfigurationWindow::toggleStatusActive()
{
    // Starts as NoRow, so a refused toggle leaves no outcome and shows no extra message.
    ReferenceLists::StatusToggle outcome = ReferenceLists::StatusToggle::NoRow;
    run([this, &outcome] { outcome = m_lists->toggleStatusActive(); });
    // The default status cannot be made inactive; the user is told with an information box, not an
    // error.
    if (outcome == ReferenceLists::StatusToggle::DefaultRefused)
        prompter().information(ReferenceLists::defaultStatusInactive);
}

void ConfigurationWindow::setDefaultStatus()
{
    run([this] { m_lists->setDefaultStatus(); });
}

void ConfigurationWindow::newType()
{
    if (run([this] { m_lists->newType(); }))
        m_typeGrid->editCurrentRow();
}

void ConfigurationWindow::toggleTypeActive()
{
    run([this] { m_lists->toggleTypeActive(); });
}

void ConfigurationWindow::deleteRow(ReferenceGrid& grid, const QString& question)
{
    DataSet& rows = grid.rows();
    // With no active list or no current row, nothing is asked and nothing is deleted.
    if (!rows.isActive() || rows.currentRow() < 0)
        return;
    // Any answer other than Yes, including closing the prompt, keeps the row.
    if (prompter().confirm(question, PromptButtons::YesNo) != PromptAnswer::Yes)
        return;
    run([this, &rows] { m_lists->deleteCurrent(rows); });
}

void ConfigurationWindow::updateButtons()
{
    const auto hasRow = [](const DataSet& list) { return list.isActive() && list.currentRow() >= 0; };
    // For example, a current location whose label number is 12 enables Print Label; an empty
    // locations list disables Print Label and Delete Location.
    const std::pair<const char*, bool> states[] = {{"btnPrintLabel", m_lists->labelLocNo() >= 0},
                                                   {"btnDeleteLocation", hasRow(m_lists->locations())},
                                                   {"btnDeleteEvent", hasRow(m_lists->events())}};
    // While the window is being built some buttons are not there yet.
    for (const auto& [name, enabled] : states)
        if (QPushButton* b = button(QLatin1String(name)))
            b->setEnabled(enabled);
}

// ---------------------------------------------------------------- showing and closing

void ConfigurationWindow::showEvent(QShowEvent* event)
{
    ThemeForm<QDialog>::showEvent(event);
    // Each showing starts on the first tab and reads the lists again, so a reopened window does
    // not show rows from an earlier opening.
    m_pages->setCurrentIndex(0);
    run([this] { m_lists->showAll(); });
}

void ConfigurationWindow::done(int result)
{
    // What is typed into a cell still open belongs to its row.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    // A row that cannot be written keeps the window open, with the refusal shown.
    if (!run([this] { m_lists->postAll(); }))
        return;
    // A refusal while refreshing lookups is shown but does not keep the window open.
    runShowingRefusals([this] { m_lists->refreshLookups(); });
    ThemeForm<QDialog>::done(result);
}

} // namespace ek
