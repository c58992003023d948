// The main window: what it shows, what the rights enable, the caption after sorts and the archived
// toggle, the grid's colours, the shortcuts while searching, closing; and its two small dialogs.
#include "db/DataSetModel.h"
#include "evidence/EvidenceGrid.h"
#include "search/GridSorter.h"
#include "search/SavedSearchesFrame.h"
#include "tests/evidence/MainWindowFixture.h"
#include "tests/evidence/StatementRuns.h"
#include "ui/ProgressWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTest>

using namespace ek;
using namespace ek::test;

namespace {

// The error shown when a user may not start the module at all.
const QString noRights = QStringLiteral("You do not have sufficient rights to access this module");
// The error a full-access command raises for a user without full access.
const QString noFullAccess = QStringLiteral("You do not have sufficient rights to change evidence records.");

// Builds the exact window title for a filter and a sort name; the runs of spaces are part of what
// is compared.
QString caption(const char* filter, const char* sort)
{
    return QStringLiteral("EXHIBIT KEEPER           [FILTER OPTION: %1]          [SORT OPTION: %2]")
        .arg(QLatin1String(filter), QLatin1String(sort));
}

// Texts of a menu's entries, with separators left out.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    return texts;
}

class MainWindowTest : public MainWindowFixture
{
};

} // namespace

TEST_P(MainWindowTest, ShowsTheLayoutTheStatusAndTheFirstOrder)
{
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    EvidenceMainWindow& w = *window;
    // At start the window shows archived items as hidden and sorts by offense number.
    EXPECT_EQ(w.windowTitle(), caption("Archive Items NOT Visible", "Offense Number"));
    EXPECT_EQ(w.minimumSize(), QSize(800, 345));
    EXPECT_EQ(w.searchBar()->title(), QStringLiteral("Search"));
    EXPECT_TRUE(w.searchBar()->isAncestorOf(w.searchFrame()));
    auto* splitter = qobject_cast<QSplitter*>(w.centralWidget());
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->widget(1), static_cast<QWidget*>(w.savedSearches()));

    QStringList buttons;
    for (QAction* a : w.toolBar()->actions())
        buttons << a->text();
    EXPECT_EQ(buttons, (QStringList{"&View Record", "&Add Record", "&Delete Record", "A&rchive", "&Find", "E&xit"}));
    EXPECT_EQ(w.toolBarArea(w.toolBar()), Qt::BottomToolBarArea);

    QStringList panels;
    for (QLabel* l : w.statusPanels()) {
        panels << l->text();
        EXPECT_TRUE(l->alignment() & Qt::AlignHCenter);
    }
    // The third status panel is empty; the user and access level come from the login used by
    // openWindow.
    EXPECT_EQ(panels, (QStringList{"Username: EVIDTECH", "Access: FA", "", "Version: 1.2.3"}));

    QStringList menus;
    for (QAction* a : w.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"File", "View", "&Options", "&Help"}));
    EXPECT_EQ(menuTexts(w.menuBar()->actions()[2]->menu()),
              (QStringList{"A&rchive Record", "Archive All Search Results", "Update Storage Location For All Search Results",
                           "Add COC Entry For All Search Results", "&Find", "&Sort Order", "Scan Barcode",
                           "Scan Property Barcode && Add COC Entry", "Batch Scanning", "View Archived Items",
                           "Configuration", "Export Data", "Inventory"}));
    // Fifteen sort entries, with the first one checked at start.
    EXPECT_EQ(menuTexts(w.sortMenu()).size(), 15);
    EXPECT_TRUE(w.sortMenu()->actions()[0]->isChecked());
    // Ties under any sort fall back to offense, padded exhibit number and then the unique key.
    EXPECT_EQ(w.sorter()->secondarySortFields(), QStringLiteral("OFFENSENO, EXHIBITNOPADDED, F.UNIQUEKEY"));
    EXPECT_EQ(w.sorter()->altSortDefs(),
              (QStringList{"OffenseNoExhibitNo=[Offense # and Exhibit #]OFFENSENO, EXHIBITNOPADDED", "ExhibitNo=ExhibitNoPadded",
                           "CustodyInt=[In Custody]Custody", "RecordState=[Is Evidence]Evidence"}));
}

// The list is read once while the window is built and started, empty, with the user's agency, the
// first order and archived items hidden: not before the login, not again for each setting.
TEST_P(MainWindowTest, StartingReadsTheListOnceWithNoRows)
{
    ScriptedPrompter prompts;
    std::unique_ptr<StatementRuns> runs;
    // The callback gets the module before the window starts, so the counter is attached to
    // tblEvpPrp before its first run and the take() below counts that run.
    ASSERT_TRUE(openWindow(fullAccessUser, [&](EvidenceModule& m) { runs = std::make_unique<StatementRuns>(m.tblEvpPrp()); }));
    EXPECT_EQ(runs->take(), 1);
    WdMSQuery& list = module->tblEvpPrp();
    EXPECT_TRUE(list.isActive());
    EXPECT_EQ(list.recordCount(), 0);
    // The first statement hides archived rows and sorts by offense number.
    EXPECT_TRUE(list.finalSql().contains(QStringLiteral("AND ARCHIVE = 0")));
    EXPECT_TRUE(list.finalSql().contains(QStringLiteral("ORDER BY OFFENSENO")));
    // The counter is released before the fixture destroys the window and the module.
    runs.reset();
}

struct ShortcutCase
{
    const char* action;
    QKeySequence shortcut;
};

class MainWindowShortcuts : public MainWindowFixture
{
protected:
    // Shows the window, makes it the active one and puts the focus into the first search field; true
    // when the field has the focus. The window is made active by the application itself, so that no
    // platform decides whether the test runs.
    bool focusFirstSearchField()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        // The line edit on the first page of the search frame's pages.
        QWidget* field = window->searchFrame()->pages()->widget(0)->findChild<QLineEdit*>();
        if (!field) {
            ADD_FAILURE() << "the first search page has no text field";
            return false;
        }
        field->setFocus();
        // Lets the focus change take effect before it is read back.
        QApplication::processEvents();
        return QApplication::focusWidget() == field;
    }
};

TEST_P(MainWindowShortcuts, EachCommandHasItsKey)
{
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    // The primary shortcut expected for each action, found by its object name.
    const ShortcutCase cases[] = {
        {"miNew", QKeySequence(Qt::Key_Insert)},      {"miOpen", QKeySequence(Qt::ALT | Qt::Key_V)},
        {"miDelete", QKeySequence(Qt::Key_Delete)},   {"actDelete", QKeySequence(Qt::ALT | Qt::Key_D)},
        {"miExit", QKeySequence(Qt::ALT | Qt::Key_X)}, {"miArchiveRecord", QKeySequence(Qt::ALT | Qt::Key_R)},
        {"miUpdateLocationAll", QKeySequence(Qt::Key_F9)}, {"miFind", QKeySequence(Qt::Key_Space)},
        {"actFind", QKeySequence(Qt::ALT | Qt::Key_F)}, {"miSortOrder", QKeySequence(Qt::Key_F4)},
        {"miScanBarcode", QKeySequence(Qt::CTRL | Qt::Key_B)}, {"miScanAndAddCoc", QKeySequence(Qt::ALT | Qt::Key_B)},
        {"miConfiguration", QKeySequence(Qt::ALT | Qt::Key_C)}, {"miHelp", QKeySequence(Qt::Key_F1)},
    };
    for (const ShortcutCase& c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_NE(window->action(QLatin1String(c.action)), nullptr);
        EXPECT_EQ(window->action(QLatin1String(c.action))->shortcut(), c.shortcut);
    }
    // The exit action also answers Escape, as one more of its shortcuts.
    EXPECT_TRUE(window->action("miExit")->shortcuts().contains(QKeySequence(Qt::Key_Escape)));
}

// While the focus is in the search area, Delete and Space are taken off their actions so that they
// reach the field; once the grid has the focus they are back.
TEST_P(MainWindowShortcuts, DeleteAndSpaceLeaveWhileTheFocusIsInTheSearchArea)
{
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(focusFirstSearchField());
    EXPECT_TRUE(window->action("miDelete")->shortcut().isEmpty());
    EXPECT_TRUE(window->action("miFind")->shortcut().isEmpty());
    window->grid()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(window->action("miDelete")->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(window->action("miFind")->shortcut(), QKeySequence(Qt::Key_Space));
    // A shown window asks before it closes, so the close is answered with Yes.
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Are you sure you want to exit?"));
    window->close();
}

TEST_P(MainWindowShortcuts, AWindowDestroyedWhileShownWithTheFocusInsideEndsCleanly)
{
    // What happens when the program is ended by a signal: the window goes without being closed.
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(focusFirstSearchField());
    window.reset();
    // Destroying the window leaves the application with no focus widget.
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

// --- rights

struct RightsCase
{
    const char* label;
    const char* login;
    bool full;
};

// OFFICER may only run the module and EVIDTECH has full access; VISITOR, further down, may not run
// it at all.
const RightsCase rightsCases[] = {{"RunOnly", "OFFICER", false}, {"FullAccess", "EVIDTECH", true}};

class MainWindowRights : public MainWindowFixture
{
};

TEST_P(MainWindowRights, FullCommandsFollowTheModuleLevel)
{
    // A current item, so that only the rights decide.
    addItem({number(1)});
    // One current item in each pass, so that only the login decides which commands are enabled.
    for (const RightsCase& c : rightsCases) {
        SCOPED_TRACE(c.label);
        ScriptedPrompter prompts;
        ASSERT_TRUE(openWindow(QLatin1String(c.login)));
        searchAll();
        ASSERT_GE(list().currentRow(), 0);
        // Exactly these commands follow full access.
        for (const char* name : {"actDelete", "miDelete", "actArchive", "miArchiveRecord", "miArchiveAll", "miAddCocAll",
                                 "miUpdateLocationAll", "miConfiguration"})
            EXPECT_EQ(window->action(QLatin1String(name))->isEnabled(), c.full) << name;
        // Open to every user.
        for (const char* name : {"actFind", "miFind", "miSortOrder", "miScanBarcode", "miViewArchived", "miExportData", "miBatchScanning",
                                 "miEvidenceListing", "miEvidenceListingAll", "miDetailRecord", "miLabel", "miHelp", "miLegend"})
            EXPECT_TRUE(window->action(QLatin1String(name))->isEnabled()) << name;
        // The window was given no inventory module and no about box: never enabled.
        for (const char* name : {"miInventory", "miAbout"})
            EXPECT_FALSE(window->action(QLatin1String(name))->isEnabled()) << name;
        // Without a record view nothing can be opened; with one, opening follows the rights.
        for (const char* name : {"actView", "miOpen", "actAdd", "miNew", "miScanAndAddCoc"})
            EXPECT_FALSE(window->action(QLatin1String(name))->isEnabled()) << name;
        // Once a record view is given, viewing is open to both users, while adding and
        // scan-and-add still need full access.
        window->setRecordView([](EvidenceModule&, const QString&, bool) {});
        EXPECT_TRUE(window->action("actView")->isEnabled());
        EXPECT_EQ(window->action("actAdd")->isEnabled(), c.full);
        EXPECT_EQ(window->action("miScanAndAddCoc")->isEnabled(), c.full);
        window.reset();
    }
}

// Each full-access handler, called directly, must raise the same error for a run-only user before
// any other prompt, input box or database change.
TEST_P(MainWindowRights, HandlersOfFullCommandsRefuseWithoutFullAccess)
{
    addItem({number(1)});
    addItem({number(2), true, false, true});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow(runOnlyUser));
    window->setRecordView([](EvidenceModule&, const QString&, bool) { ADD_FAILURE() << "opened"; });
    searchAll();
    ASSERT_TRUE(moveTo(number(1)));
    // The commands are disabled, but a handler reached another way still refuses, before any question.
    for (auto command : {&EvidenceMainWindow::deleteRecord, &EvidenceMainWindow::archiveRecord,
                         &EvidenceMainWindow::archiveAllSearchResults, &EvidenceMainWindow::addCocToAllSearchResults,
                         &EvidenceMainWindow::addRecord, &EvidenceMainWindow::scanPropertyBarcodeAndAddCoc,
                         &EvidenceMainWindow::updateLocationOfAllSearchResults}) {
        prompts.expectError(noFullAccess);
        (window.get()->*command)();
    }
    EXPECT_TRUE(prompts.scriptDone());
    // The item's flags, the row count and the custody table are all unchanged.
    EXPECT_EQ(data->flagsOf(number(1)), (EvidenceDatabases::Flags{false, false}));
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EVP_PRP").toInt(), 2);
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EVP_COC").toInt(), 0);
    EXPECT_TRUE(inputRequests.empty());
}

TEST_P(MainWindowRights, AUserWithoutTheRunRightIsToldAndTheWindowDoesNotStart)
{
    ScriptedPrompter prompts;
    prompts.expectError(noRights);
    // openWindow returns false after the error, and no window starts.
    EXPECT_FALSE(openWindow(QStringLiteral("VISITOR")));
    EXPECT_TRUE(prompts.scriptDone());
}

// --- caption and sort

struct SortCase
{
    const char* label;
    int menuItem;       // -1: a click on the column title of `titleField`
    const char* titleField;
    // The name expected after SORT OPTION in the title.
    const char* sortOption;
    int checkedItem;    // the menu item checked afterwards, -1 for none
};

// Menu entries check themselves. Column titles check nothing, except the serial title, which
// checks menu entry 8. The location entry shows the field name LOCNO because that field is no grid
// column.
const SortCase sortCases[] = {
    {"OffenseMenu", 0, "", "Offense Number", 0},
    {"EvpMenu", 2, "", "Property Number", 2},
    {"BrandMenu", 6, "", "Brand", 6},
    {"OffenseAndExhibitMenu", 10, "", "Offense # and Exhibit #", 10},
    {"LocationMenu", 14, "", "LOCNO", 14},
    {"SwatchTitle", -1, "RecordState", "Is Evidence", -1},
    {"CustodyTitle", -1, "CUSTODYINT", "In Custody", -1},
    {"SerialTitle", -1, "SERNO", "Serial", 8},
};

class MainWindowSort : public MainWindowFixture
{
};

TEST_P(MainWindowSort, AfterEverySortTheMenuAndTheCaptionFollow)
{
    addItem({number(1), true, false, false, false, QStringLiteral("SO26OFF000002"), QStringLiteral("ZETA")});
    addItem({number(2), false, false, false, false, QStringLiteral("SO26OFF000001"), QStringLiteral("ALPHA")});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    searchAll();
    for (const SortCase& c : sortCases) {
        SCOPED_TRACE(c.label);
        if (c.menuItem >= 0) {
            window->sortMenu()->actions()[c.menuItem]->trigger();
        } else {
            const int section = window->grid()->columnOfField(QLatin1String(c.titleField));
            ASSERT_GE(section, 0);
            // A title click goes to the sorter by the column's section.
            window->sorter()->titleClicked(section);
        }
        // A field that is no grid column is labelled with its name, as the engine spells it.
        EXPECT_EQ(window->windowTitle().compare(caption("Archive Items NOT Visible", c.sortOption), Qt::CaseInsensitive), 0)
            << window->windowTitle().toStdString();
        for (int i = 0; i < window->sortMenu()->actions().size(); ++i)
            EXPECT_EQ(window->sortMenu()->actions()[i]->isChecked(), i == c.checkedItem) << i;
        // A sort keeps both rows.
        EXPECT_EQ(list().recordCount(), 2);
    }
    window->sortMenu()->actions()[6]->trigger();
    EXPECT_EQ(listedNumbers(), (QStringList{number(1), number(2)}));
    // Under the brand order, row 0 holds ALPHA, the brand of number(2).
    EXPECT_EQ(list().valueAt(0, list().fieldIndex("BRAND")).toString().trimmed(), QStringLiteral("ALPHA"));
}

TEST_P(MainWindowSort, TheArchivedToggleShowsTheColumnAndRebuildsTheCaption)
{
    addItem({number(1)});
    addItem({number(2), true, false, true});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    searchAll();
    EvidenceGrid* grid = window->grid();
    const int archiveColumn = grid->columnOfField(QStringLiteral("ARCHIVE"));
    // A width of 0 hides the archive column while archived items are hidden.
    EXPECT_EQ(grid->columnWidth(archiveColumn), 0);
    EXPECT_EQ(listedNumbers(), QStringList{number(1)});

    window->action("miViewArchived")->trigger();
    EXPECT_TRUE(window->action("miViewArchived")->isChecked());
    // Showing archived items widens the column to 60 and adds the archived item to the list.
    EXPECT_EQ(grid->columnWidth(archiveColumn), 60);
    EXPECT_EQ(window->windowTitle(), caption("Archive Items Visible", "Offense Number"));
    EXPECT_EQ(listedNumbers(), (QStringList{number(1), number(2)}));

    ASSERT_TRUE(moveTo(number(1)));
    window->action("miViewArchived")->trigger();
    EXPECT_FALSE(window->action("miViewArchived")->isChecked());
    EXPECT_EQ(grid->columnWidth(archiveColumn), 0);
    EXPECT_EQ(window->windowTitle(), caption("Archive Items NOT Visible", "Offense Number"));
    EXPECT_EQ(listedNumbers(), QStringList{number(1)});
    // Hiding them again rebuilds the list and returns to the row that was current before.
    EXPECT_EQ(list().text("EVPNO").trimmed(), number(1)) << "back on the remembered row";
}

// --- the grid

class MainWindowGrid : public MainWindowFixture
{
};

TEST_P(MainWindowGrid, ShowsEveryColumnWithItsTitleWidthAndColours)
{
    addItem({number(1), true, true, false});
    addItem({number(2), false, false, true});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    window->setArchivedItemsVisible(true);
    searchAll();
    EvidenceGrid* grid = window->grid();
    DataSetModel* model = grid->dataModel();
    // The model has one column for each column definition, in the same order.
    ASSERT_EQ(model->columnCount(), EvidenceGrid::columnDefs().size());
    for (int i = 0; i < model->columnCount(); ++i) {
        const EvidenceGridColumn& c = EvidenceGrid::columnDefs()[i];
        SCOPED_TRACE(c.field);
        // Field names are compared in upper case, since engines may return them in another case.
        EXPECT_EQ(model->headerData(i, Qt::Horizontal, DataSetModel::FieldNameRole).toString().toUpper(),
                  QString::fromLatin1(c.field).toUpper());
        EXPECT_EQ(model->headerData(i, Qt::Horizontal).toString(), QLatin1String(c.title));
        // Check columns are not tied to a width in characters, so their width is not compared.
        if (c.kind != GridCellKind::Check) {
            EXPECT_EQ(grid->columnWidth(i), grid->pixelsForChars(c.widthChars));
        }
    }
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(grid->wordWrap());

    ASSERT_TRUE(moveTo(number(1)));
    const int evidenceRow = list().currentRow();
    ASSERT_TRUE(moveTo(number(2)));
    const int foundRow = list().currentRow();
    const int swatch = grid->columnOfField("RecordState");
    const int archive = grid->columnOfField("ARCHIVE");
    const int custody = grid->columnOfField("CUSTODYINT");
    const int brand = grid->columnOfField("BRAND");
    auto cell = [&](int row, int column, int role) { return model->data(model->index(row, column), role); };
    // The swatch is navy on the evidence row and yellow on the found-property row.
    EXPECT_EQ(cell(evidenceRow, swatch, Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 128));
    EXPECT_EQ(cell(foundRow, swatch, Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
    EXPECT_EQ(cell(foundRow, archive, Qt::BackgroundRole).value<QColor>(), QColor(192, 192, 192));
    // Only archived rows colour the archive cell; other cells carry no background.
    EXPECT_FALSE(cell(evidenceRow, archive, Qt::BackgroundRole).isValid());
    EXPECT_FALSE(cell(evidenceRow, brand, Qt::BackgroundRole).isValid());
    EXPECT_EQ(cell(foundRow, archive, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(cell(evidenceRow, archive, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The archive cell shows a check state and no text.
    EXPECT_EQ(cell(evidenceRow, archive, Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(cell(evidenceRow, custody, Qt::EditRole).toInt(), 1);
    // Custody icons are compared by cache key against the grid's icon for the same value.
    EXPECT_EQ(cell(evidenceRow, custody, Qt::DecorationRole).value<QIcon>().cacheKey(), grid->custodyIcon(1).cacheKey());
    EXPECT_EQ(cell(foundRow, custody, Qt::DecorationRole).value<QIcon>().cacheKey(), grid->custodyIcon(0).cacheKey());
    EXPECT_EQ(cell(evidenceRow, grid->columnOfField("EVPNO"), Qt::DisplayRole).toString().trimmed(), number(1));
    EXPECT_FALSE(model->flags(model->index(evidenceRow, brand)) & Qt::ItemIsEditable);
}

TEST_P(MainWindowGrid, GridAndListKeepOneCurrentRow)
{
    for (int i = 1; i <= 3; ++i)
        addItem({number(i)});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    searchAll();
    EvidenceGrid* grid = window->grid();
    ASSERT_TRUE(moveTo(number(3)));
    EXPECT_EQ(grid->currentIndex().row(), list().currentRow());
    // Setting the grid's index moves the list to that row.
    grid->setCurrentIndex(grid->model()->index(0, 3));
    EXPECT_EQ(list().currentRow(), 0);
}

TEST_P(MainWindowGrid, AnEmptyResultShowsNoRowAndDisablesTheItemCommands)
{
    addItem({number(1)});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    window->setRecordView([](EvidenceModule&, const QString&, bool) {});
    // Gives the grid room to paint its rows before the grab below.
    window->resize(1000, 650);
    EvidenceGrid* grid = window->grid();
    // What needs an item, and what does not.
    const char* const itemCommands[] = {"actView", "miOpen", "actDelete", "miDelete", "actArchive",
                                        "miArchiveRecord", "miArchiveAll", "miAddCocAll"};
    const char* const otherCommands[] = {"actAdd", "miNew", "actFind", "miScanBarcode", "miScanAndAddCoc", "miViewArchived",
                                         "miExportData"};
    // Rows painted in the selection's colour: a grab of the grid holds pixels of it.
    const auto highlightShown = [grid] {
        const QImage image = grid->viewport()->grab().toImage();
        const QRgb highlight = grid->palette().color(QPalette::Highlight).rgb();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == highlight)
                    return true;
        return false;
    };

    // For a row count, checks the list and the grid, the window's permissions, the enabled state
    // of the item commands and whether a selected row is painted; adding and the other commands
    // stay enabled either way.
    const auto expectForRows = [&](int rows) {
        QApplication::processEvents();
        ASSERT_EQ(list().recordCount(), rows);
        EXPECT_EQ(grid->model()->rowCount(), rows);
        const bool hasItem = rows > 0;
        const MainWindowPermissions p = window->permissions();
        EXPECT_EQ(p.viewRecord, hasItem);
        EXPECT_EQ(p.deleteRecord, hasItem);
        EXPECT_EQ(p.archive, hasItem);
        EXPECT_EQ(p.archiveAll, hasItem);
        EXPECT_EQ(p.addCocAll, hasItem);
        EXPECT_TRUE(p.addRecord);
        for (const char* name : itemCommands)
            EXPECT_EQ(window->action(QLatin1String(name))->isEnabled(), hasItem) << name;
        for (const char* name : otherCommands)
            EXPECT_TRUE(window->action(QLatin1String(name))->isEnabled()) << name;
        EXPECT_EQ(highlightShown(), hasItem);
    };
    {
        SCOPED_TRACE("found");
        searchAll();
        expectForRows(1);
    }
    {
        SCOPED_TRACE("nothing found");
        // A number that is not in the room finds nothing, so the search returns false and leaves
        // zero rows.
        EXPECT_FALSE(window->searchFrame()->searchForEvpNumber(QStringLiteral("SO99EVP999999")));
        expectForRows(0);
    }
    {
        SCOPED_TRACE("found again");
        // Searching for an existing number brings the row back and enables the item commands
        // again.
        EXPECT_TRUE(window->searchFrame()->searchForEvpNumber(number(1)));
        expectForRows(1);
    }
}

TEST_P(MainWindowGrid, ClosingAsksFirst)
{
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    window->show();
    prompts.expectConfirm(PromptAnswer::No, QStringLiteral("Are you sure you want to exit?"));
    // A No keeps the window open and close() returns false.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Are you sure you want to exit?"));
    EXPECT_TRUE(window->close());
}

INSTANTIATE_TEST_SUITE_P(Engines, MainWindowTest, ::testing::ValuesIn(allEngines()), engineParamName);
INSTANTIATE_TEST_SUITE_P(Engines, MainWindowShortcuts, ::testing::ValuesIn(allEngines()), engineParamName);
INSTANTIATE_TEST_SUITE_P(Engines, MainWindowRights, ::testing::ValuesIn(allEngines()), engineParamName);
INSTANTIATE_TEST_SUITE_P(Engines, MainWindowSort, ::testing::ValuesIn(allEngines()), engineParamName);
INSTANTIATE_TEST_SUITE_P(Engines, MainWindowGrid, ::testing::ValuesIn(allEngines()), engineParamName);

// --- the input box and the progress window (no database)

struct FitCase
{
    const char* typed;
    int maxLength;
    const char* letterCase;
    const char* expected;
};
// Lets the test framework print a case as typed text, length and letter case.
void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.typed << "/" << c.maxLength << "/" << c.letterCase;
}

class InputBoxFit : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(InputBoxFit, PadsAndCutsToTheLengthInTheLetterCase)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(InputBoxGeneric::fitted(QLatin1String(c.typed), c.maxLength, QLatin1String(c.letterCase)),
              QLatin1String(c.expected));
}

// Worked cases: upper case pads so26evp1 to 15; L keeps the typed case; any other letter lowers
// it; a 16-character entry is cut to 15; an empty entry becomes 3 spaces.
INSTANTIATE_TEST_SUITE_P(Cases, InputBoxFit,
                         ::testing::Values(FitCase{"so26evp1", 15, "U", "SO26EVP1       "},
                                           FitCase{"So26Evp1", 10, "L", "So26Evp1  "},
                                           FitCase{"So26Evp1", 10, "x", "so26evp1  "},
                                           FitCase{"SO26EVP000000123", 15, "U", "SO26EVP00000012"},
                                           FitCase{"", 3, "U", "   "}),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return "Case" + std::to_string(info.index); });

TEST(InputBoxGeneric, ShowsItsPartsAndAnswersWithTheFittedText)
{
    InputBoxRequest request;
    request.caption = QStringLiteral("Search for Evidence Property or Location Number");
    request.message = QStringLiteral("Scan Barcode");
    request.maxLength = 15;
    InputBoxGeneric box(request);
    EXPECT_EQ(box.windowTitle(), request.caption);
    EXPECT_EQ(box.messageLabel()->text(), request.message);
    EXPECT_TRUE(box.messageLabel()->wordWrap());
    EXPECT_TRUE(box.messageLabel()->alignment() & Qt::AlignHCenter);
    // The global search box is hidden by default but starts checked.
    EXPECT_FALSE(box.globalSearch()->isVisibleTo(&box));
    EXPECT_TRUE(box.globalSearch()->isChecked());
    EXPECT_EQ(box.okButton()->text(), QStringLiteral("&Ok"));
    EXPECT_EQ(box.edit()->maxLength(), 15);
    box.edit()->setFocus();
    QTest::keyClicks(box.edit(), QStringLiteral("so26"));
    // Typing is raised to upper case in the field itself.
    EXPECT_EQ(box.edit()->text(), QStringLiteral("SO26"));
    box.okButton()->click();
    const InputBoxResult r = box.result();
    EXPECT_TRUE(r.accepted);
    // The accepted result is padded to the maximum length of 15.
    EXPECT_EQ(r.text, QStringLiteral("SO26           "));

    InputBoxGeneric cancelled(request);
    // Rejecting the box gives a result that is not accepted.
    cancelled.reject();
    EXPECT_FALSE(cancelled.result().accepted);
}

TEST(ProgressWindow, CountsAndStopsAfterCancel)
{
    ProgressWindow window(QStringLiteral("Archive All Search Results"));
    // A step reports "done of total" and returns true until the user cancels.
    EXPECT_TRUE(window.step(1, 4));
    EXPECT_EQ(window.countLabel()->text(), QStringLiteral("1 of 4"));
    EXPECT_EQ(window.bar()->value(), 1);
    EXPECT_EQ(window.bar()->maximum(), 4);
    window.cancelButton()->click();
    // After the cancel button, the next step returns false and the window reports itself as
    // cancelled.
    EXPECT_FALSE(window.step(2, 4));
    EXPECT_TRUE(window.cancelled());
}
