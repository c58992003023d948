// The configuration window driven as a user drives it, headless, on both engines: its tabs and
// explanations, the grids edited in place, the buttons and their states, the prompts, closing; and
// the main window's command that opens it.
#include "evidence/ConfigurationWindow.h"
#include "db/DataSetModel.h"
#include "db/WdMSQuery.h"
#include "evidence/ReferenceGrid.h"
#include "evidence/ReferenceLists.h"
#include "search/GridSorter.h"
#include "tests/evidence/CustodyFixture.h"
#include "tests/evidence/LocationFixture.h"
#include "tests/evidence/MainWindowFixture.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/ScriptedPrompter.h"
#include "ui/ProgramAbout.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace ek;
using namespace ek::test;

namespace {

// Item number placed at the shelf location in the deletion test, so that the location is in use
// there.
const QString evp1 = QStringLiteral("SO26EVP000001");

// Collects each label's text and each check box's caption with " [x]" or " [ ]" appended for its
// state. A sample box can then be matched with its state in one string, e.g. "Maintain Physical
// Control [x]".
QStringList labelTexts(const QWidget& window)
{
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts << label->text();
    for (const QCheckBox* box : window.findChildren<QCheckBox*>())
        texts << box->text() + (box->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]"));
    return texts;
}

// Header titles of every model column, in column order, as the grid displays them.
QStringList titles(const ReferenceGrid& grid)
{
    QStringList names;
    for (int column = 0; column < grid.model()->columnCount(); ++column)
        names << grid.model()->headerData(column, Qt::Horizontal).toString();
    return names;
}

// Parameterised over engines by INSTANTIATE_TEST_SUITE_P. SetUp adds two storage locations, three
// analysis statuses (PENDING as the default, OLD inactive) and two analysis types (FINGERPRINTS
// inactive). It then builds the module the window works on.
class ConfigurationWindowTest : public CustodyEngineTest
{
  protected:
    void SetUp() override
    {
        CustodyEngineTest::SetUp();
        // When the base SetUp has skipped the test, no rows are inserted and no module is created.
        if (IsSkipped())
            return;
        Locations places(*data);
        shelf = places.add(QStringLiteral("MAIN"), QStringLiteral("A1"));
        counter = places.add(QStringLiteral("FRONT"), QStringLiteral("DESK"));
        data->evidence().exec(QStringLiteral(
            "INSERT INTO CFG_AnalysisStatus (UniqueKey, Description, Include, [Default]) VALUES "
            "('S1', 'PENDING', 1, 1), ('S2', 'DONE', 1, 0), ('S3', 'OLD', 0, 0)"));
        data->evidence().exec(
            QStringLiteral("INSERT INTO CFG_AnalysisType (UniqueKey, Description, Include) VALUES "
                           "('T1', 'DNA', 1), ('T2', 'FINGERPRINTS', 0)"));
        // The module is created only after the inserts, so that what it reads includes these rows.
        createModule();
    }
    void TearDown() override
    {
        // The window was built on *module, so it is destroyed before the base fixture tears down;
        // the about-box hook is cleared so that a test's hook does not reach later tests.
        window.reset();
        setProgramAboutBox({});
        CustodyEngineTest::TearDown();
    }

    // Builds and shows the window, makes it active and lets pending events run so that layout and
    // focus are settled before any click. The label printer is replaced by one that records the
    // LocNo it is asked for in printed.
    ConfigurationWindow& open()
    {
        window = std::make_unique<ConfigurationWindow>(*module);
        window->setLabelPrinter([this](qint64 locNo) { printed << locNo; });
        window->show();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
        return *window;
    }
    QPushButton* button(const char* name) { return window->button(QLatin1String(name)); }
    // Finds the first row whose field matches value, comparing both as strings without regard to
    // case, and returns that row's index in the column for the field named by shown. An invalid
    // index comes back when no row matches.
    static QModelIndex cell(const ReferenceGrid& grid, const QString& field, const QVariant& value,
                            const QString& shown)
    {
        DataSetModel* model = grid.dataModel();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->fieldValue(row, field).toString().compare(value.toString(), Qt::CaseInsensitive) == 0)
                return model->index(row, grid.columnOfField(shown));
        return {};
    }
    // A click on a cell, as the mouse gives it.
    static void click(ReferenceGrid& grid, const QModelIndex& index)
    {
        // ASSERT_TRUE in a void helper returns only from click; the calling test goes on with its
        // own checks.
        ASSERT_TRUE(index.isValid());
        // Pending events run first so that visualRect reflects the grid's current layout.
        QApplication::processEvents();
        const QPoint centre = grid.visualRect(index).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre);
    }
    // Runs a scalar query on the evidence database and reads its first value as an int.
    int count(const QString& sql) { return data->evidence().scalar(sql).toInt(); }

    // LocNo values of the two locations added in SetUp; -1 until SetUp sets them.
    qint64 shelf = -1;
    qint64 counter = -1;
    // LocNo values handed to the label printer, in order, one per printed label.
    QList<qint64> printed;
    std::unique_ptr<ConfigurationWindow> window;
};

} // namespace

TEST_P(ConfigurationWindowTest, TheWindowShowsItsFourTabsWithTheirGridsButtonsAndExplanations)
{
    ScriptedPrompter prompts;
    window = std::make_unique<ConfigurationWindow>(*module);
    window->pages()->setCurrentIndex(3);
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Evidence/Property Configuration Utility"));
    EXPECT_GE(window->width(), 600);
    EXPECT_GE(window->height(), 415);
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "a fixed dialog border";
    EXPECT_EQ(window->pages()->currentIndex(), 0) << "opens on the storage locations";

    QStringList tabs;
    for (int i = 0; i < window->pages()->count(); ++i)
        tabs << window->pages()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Storage Locations", "COC Events", "Analysis Status", "Analysis Type"}));
    EXPECT_EQ(titles(*window->locationGrid()),
              (QStringList{"LocNo", "Building", "Room", "SubLoc1", "SubLoc2", "SubLoc3", "Drop Off Point"}));
    EXPECT_EQ(titles(*window->eventGrid()), (QStringList{"Event", "Custody", "Archive"}));
    EXPECT_EQ(titles(*window->statusGrid()), QStringList{"Description"});
    EXPECT_EQ(titles(*window->typeGrid()), QStringList{"Description"});
    // Inactive entries are listed too.
    EXPECT_EQ(window->statusGrid()->model()->rowCount(), 3);
    EXPECT_EQ(window->typeGrid()->model()->rowCount(), 2);

    struct ButtonCase
    {
        int tab;
        const char* name;
        const char* text;
    };
    // Each button's object name, its caption, and the index of the tab page that must contain it.
    const ButtonCase buttons[] = {{0, "btnDeleteLocation", "Delete Location"},
                                  {0, "btnNewLocation", "New Location"},
                                  {0, "btnPrintLabel", "Print Label"},
                                  {1, "btnNewEvent", "New Event"},
                                  {1, "btnDeleteEvent", "Delete Event"},
                                  {2, "btnNewStatus", "New Status"},
                                  {2, "btnStatusActive", "Active/Inactive"},
                                  {2, "btnSetDefault", "Set Default"},
                                  {3, "btnNewType", "New Type"},
                                  {3, "btnTypeActive", "Active/Inactive"}};
    for (const ButtonCase& b : buttons) {
        SCOPED_TRACE(b.name);
        QPushButton* found = button(b.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->text(), QLatin1String(b.text));
        // isAncestorOf confirms that the button sits on that tab's page and not elsewhere in the
        // window.
        EXPECT_TRUE(window->pages()->widget(b.tab)->isAncestorOf(found));
        // The button panel is on the right of the grid.
        window->pages()->setCurrentIndex(b.tab);
        QApplication::processEvents();
        ReferenceGrid* grids[] = {window->locationGrid(), window->eventGrid(), window->statusGrid(),
                                  window->typeGrid()};
        // The button's left edge, in window coordinates, must lie past the last pixel column of
        // its tab's grid (x + width - 1).
        EXPECT_GT(found->mapTo(window.get(), QPoint()).x(),
                  grids[b.tab]->mapTo(window.get(), QPoint()).x() + grids[b.tab]->width() - 1);
    }

    const QStringList texts = labelTexts(*window);
    for (const char* text :
         {"Select appropiate tab for desired configuration change.",
          "LocNo - ",
          "Unique Location Number for each storage location (Bin/Shelf)",
          "SubLoc - ",
          "Subdivided Locations",
          "i.e. A weapon could be stored on Shelf 2 of locker 1 in Room 6 of Building E.",
          "Building   Room   SubLoc1   SubLoc2",
          "     E            6       Locker 1    Shelf 2",
          "Legend",
          "Custody - ",
          "Event will cause the property to leave custodian's control.",
          "i.e. Property 'CHECKED OUT TO COURT' is not in the custodian's custody.",
          "Leaves Custodian Control [ ]",
          "Maintain Physical Control [x]",
          "Archive - ",
          "Event will Initiate the property archive process.",
          "i.e. Property 'DESTROYED COURT ORDER' will no longer need to be tracked actively.",
          "No Archive Action Taken [ ]",
          "Causes Archive Process [x]",
          "* The Bold item is the Default Status."})
        EXPECT_TRUE(texts.contains(QLatin1String(text))) << text;
    // The explanations are for reading: their sample check boxes cannot be changed.
    for (const QCheckBox* box : window->findChildren<QCheckBox*>())
        EXPECT_FALSE(box->isEnabled()) << box->text().toStdString();

    QStringList menus;
    for (QAction* menu : window->findChild<QMenuBar*>()->actions()) {
        menus << menu->text();
        for (QAction* item : menu->menu()->actions())
            menus << QStringLiteral("  ") + item->text();
    }
    // Each menu title is followed by its items indented by two spaces; the trailing space in
    // "&Exit " is part of the expected item text.
    EXPECT_EQ(menus, (QStringList{"&File", "  &Exit ", "&Help", "  &About"}));
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("miExit"))->shortcut(),
              QKeySequence(Qt::ALT | Qt::Key_X));
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("miAbout"))->isEnabled())
        << "no about box was given";
    // The location grid starts sorted on BUILDING, which makes FRONT come before MAIN in the
    // sorting test.
    EXPECT_EQ(window->locationSorter()->sortFieldName(), QStringLiteral("BUILDING"));
    // Opening the window must raise no prompt, since none was scripted.
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_P(ConfigurationWindowTest, APlaceNameLongerThanItsColumnIsShownWholeAndTheWindowWidensForIt)
{
    Locations places(*data);
    places.add(QStringLiteral("ANNEX"), QStringLiteral("BULK STORAGE"));
    ScriptedPrompter prompts;
    open();
    ReferenceGrid& grid = *window->locationGrid();
    const int room = grid.columnOfField(QStringLiteral("ROOM"));
    // The ROOM column must be at least as wide as "BULK STORAGE" measured in the grid's own font.
    EXPECT_GE(grid.horizontalHeader()->sectionSize(room), grid.fontMetrics().horizontalAdvance(QStringLiteral("BULK STORAGE")));
    // The buttons stay beside the grid, not over its last column.
    EXPECT_GE(window->findChild<QPushButton*>(QStringLiteral("btnDeleteLocation"))->mapTo(window.get(), QPoint()).x(),
              grid.mapTo(window.get(), QPoint()).x() + grid.minimumWidth());
}

TEST_P(ConfigurationWindowTest, AboutEscapeAndExitDoWhatTheirMenusSay)
{
    ScriptedPrompter prompts;
    QList<QWidget*> aboutsOver;
    // The hook records the parent it is given, so the test can check that About opens over the
    // configuration window.
    setProgramAboutBox([&aboutsOver](QWidget* parent) { aboutsOver << parent; });
    open();
    window->findChild<QAction*>(QStringLiteral("miAbout"))->trigger();
    EXPECT_EQ(aboutsOver, QList<QWidget*>{window.get()});
    // Escape in the grid, with no edit pending, hides the window.
    QTest::keyClick(window->locationGrid(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    // The window is shown again so that Exit is tested on its own.
    window->show();
    window->findChild<QAction*>(QStringLiteral("miExit"))->trigger();
    EXPECT_FALSE(window->isVisible());
}

TEST_P(ConfigurationWindowTest, LocationsSortByTheirTitles)
{
    ScriptedPrompter prompts;
    open();
    ReferenceGrid& grid = *window->locationGrid();
    const auto buildings = [&grid] {
        QStringList shown;
        for (int row = 0; row < grid.model()->rowCount(); ++row)
            shown << grid.dataModel()->fieldValue(row, QStringLiteral("BUILDING")).toString();
        return shown;
    };
    // Ascending by building to begin with; a click on the header of the column already sorted
    // reverses the order.
    EXPECT_EQ(buildings(), (QStringList{"FRONT", "MAIN"}));
    // The header's signal is emitted directly, as a click on that header section would emit it.
    grid.horizontalHeader()->sectionClicked(grid.columnOfField(QStringLiteral("BUILDING")));
    EXPECT_EQ(buildings(), (QStringList{"MAIN", "FRONT"}));
    EXPECT_TRUE(window->locationSorter()->sortDescending());
}

TEST_P(ConfigurationWindowTest, PrintLabelIsForTheCurrentLocationUnlessItIsADropOffPoint)
{
    ScriptedPrompter prompts;
    open();
    ReferenceGrid& grid = *window->locationGrid();
    QPushButton* print = button("btnPrintLabel");
    click(grid, cell(grid, QStringLiteral("LOCNO"), shelf, QStringLiteral("ROOM")));
    // Clicking a cell makes that row the table's current record, and the enabled state of Print
    // Label follows this record.
    ASSERT_EQ(module->tblEvpLoc().value(QStringLiteral("LOCNO")).toLongLong(), shelf);
    EXPECT_TRUE(print->isEnabled());
    print->click();
    EXPECT_EQ(printed, QList<qint64>{shelf});

    // One click on the check box makes it a drop-off point, and there is no label for one.
    click(grid, cell(grid, QStringLiteral("LOCNO"), shelf, QStringLiteral("DropOffPoint")));
    EXPECT_EQ(
        cell(grid, QStringLiteral("LOCNO"), shelf, QStringLiteral("DropOffPoint")).data(Qt::CheckStateRole),
        Qt::Checked);
    EXPECT_FALSE(print->isEnabled());
    // Leaving the row writes it.
    click(grid, cell(grid, QStringLiteral("LOCNO"), counter, QStringLiteral("ROOM")));
    EXPECT_EQ(
        count(
            QStringLiteral("SELECT COUNT(*) FROM EVP_LOC WHERE DropOffPoint = 1 AND LOCNO = %1").arg(shelf)),
        1);
    // The counter location is not a drop-off point, so moving to it enables printing again.
    EXPECT_TRUE(print->isEnabled());
    click(grid, cell(grid, QStringLiteral("LOCNO"), shelf, QStringLiteral("ROOM")));
    // Back on the shelf row, now a drop-off point, the button is disabled, and clicking it prints
    // nothing, so printed still holds one entry.
    EXPECT_FALSE(print->isEnabled());
    print->click();
    EXPECT_EQ(printed.size(), 1);

    // A new location has no number yet.
    button("btnNewLocation")->click();
    EXPECT_FALSE(print->isEnabled());
    // A new unsaved row can still be deleted even though it cannot be printed.
    EXPECT_TRUE(button("btnDeleteLocation")->isEnabled());
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_P(ConfigurationWindowTest, TextTypedIntoLocationsAndEventsIsInCapitalsAndWrittenWhenTheRowIsLeft)
{
    ScriptedPrompter prompts;
    open();
    ReferenceGrid& grid = *window->locationGrid();
    button("btnNewLocation")->click();
    // The new row's first text cell is open for typing, in capitals and no longer than the column.
    auto* editor = grid.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), 15);
    ASSERT_NE(editor->validator(), nullptr);
    // The letters are typed in lower case; the editor shows them in capitals as they are entered.
    QTest::keyClicks(editor, QStringLiteral("annex"));
    EXPECT_EQ(editor->text(), QStringLiteral("ANNEX"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The grid takes the typed text once the key has been handled.
    QApplication::processEvents();
    EXPECT_EQ(module->tblEvpLoc().text(QStringLiteral("BUILDING")), QStringLiteral("ANNEX"));
    const int row = module->tblEvpLoc().currentRow();
    // Setting data straight through the model also capitalises: "b2" is kept as "B2".
    EXPECT_TRUE(grid.model()->setData(grid.model()->index(row, grid.columnOfField(QStringLiteral("ROOM"))),
                                      QStringLiteral("b2")));
    EXPECT_EQ(module->tblEvpLoc().text(QStringLiteral("ROOM")), QStringLiteral("B2"));
    // The two rows counted here are the locations SetUp added.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVP_LOC")), 2)
        << "nothing written while the row is edited";
    // Moving to another row is what posts the new location.
    click(grid, cell(grid, QStringLiteral("LOCNO"), shelf, QStringLiteral("ROOM")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVP_LOC WHERE BUILDING = 'ANNEX' AND ROOM = 'B2'")),
              1);
    EXPECT_TRUE(module->qryEvpLocLookup().locate(QStringLiteral("Description"), QStringLiteral("ANNEX/B2")))
        << "pick lists offer it";

    ReferenceGrid& events = *window->eventGrid();
    window->pages()->setCurrentIndex(1);
    const QModelIndex lab =
        cell(events, QStringLiteral("EVENT"), QStringLiteral("TO LAB"), QStringLiteral("EVENT"));
    // Event names are capitalised the same way when edited through the model.
    EXPECT_TRUE(events.model()->setData(lab, QStringLiteral("to the lab")));
    EXPECT_EQ(lab.data().toString(), QStringLiteral("TO THE LAB"));
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_P(ConfigurationWindowTest, ANewEventIsShownAsNewWithBothFlagsClear)
{
    ScriptedPrompter prompts;
    open();
    window->pages()->setCurrentIndex(1);
    ReferenceGrid& grid = *window->eventGrid();
    button("btnNewEvent")->click();
    const int row = grid.currentIndex().row();
    // The new row is current both in the grid and in the table behind it.
    ASSERT_EQ(row, module->tblEvpEvent().currentRow());
    EXPECT_EQ(grid.model()->index(row, grid.columnOfField(QStringLiteral("EVENT"))).data().toString(),
              QStringLiteral("NEW"));
    for (const char* flag : {"CUSTODY", "ARCHIVE"})
        EXPECT_EQ(grid.model()->index(row, grid.columnOfField(QLatin1String(flag))).data(Qt::CheckStateRole),
                  Qt::Unchecked)
            << flag;
    // Focus stays on the grid after New, so keys typed next go to the grid.
    EXPECT_TRUE(grid.hasFocus());
    // The space bar ticks a flag as a click does.
    grid.setCurrentIndex(grid.model()->index(row, grid.columnOfField(QStringLiteral("ARCHIVE"))));
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_EQ(grid.currentIndex().data(Qt::CheckStateRole), Qt::Checked);
}

TEST_P(ConfigurationWindowTest, DeletingAsksFirstAndAnEntryInUseIsRefusedWithItsCount)
{
    data->addItem(evp1);
    // Putting the item at the shelf makes that location in use by exactly one item.
    Locations(*data).put(evp1, shelf);
    ScriptedPrompter prompts;
    open();
    ReferenceGrid& grid = *window->locationGrid();
    click(grid, cell(grid, QStringLiteral("LOCNO"), shelf, QStringLiteral("ROOM")));
    // Answering No leaves the location in place and raises nothing further.
    prompts.expectConfirm(PromptAnswer::No, QStringLiteral("Delete current Location?"));
    button("btnDeleteLocation")->click();
    // Answering Yes is followed by the refusal, which names the LocNo and the number of items
    // using it; the row count stays at 2.
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Delete current Location?"))
        .expectError(QStringLiteral("Location %1 cannot be deleted: it is used by 1 item.").arg(shelf));
    button("btnDeleteLocation")->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVP_LOC")), 2);

    click(grid, cell(grid, QStringLiteral("LOCNO"), counter, QStringLiteral("ROOM")));
    // The counter location is used by no item, so it is deleted, which leaves one location.
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Delete current Location?"));
    button("btnDeleteLocation")->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVP_LOC")), 1);

    // From the keyboard the grid asks its own question.
    window->pages()->setCurrentIndex(1);
    ReferenceGrid& events = *window->eventGrid();
    click(events, cell(events, QStringLiteral("EVENT"), QStringLiteral("TO LAB"), QStringLiteral("EVENT")));
    // The grid's own question differs from the button's, and answering Yes deletes TO LAB at once.
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Delete record?"));
    QTest::keyClick(&events, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVP_EVT WHERE EVENT = 'TO LAB'")), 0);
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Delete current COC Event?"));
    // The button then deletes whichever event has become current after the keyboard deletion.
    button("btnDeleteEvent")->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVP_EVT")), 2);
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_P(ConfigurationWindowTest, TheDefaultStatusIsBoldStaysActiveAndMovesWithSetDefault)
{
    ScriptedPrompter prompts;
    open();
    window->pages()->setCurrentIndex(2);
    ReferenceGrid& grid = *window->statusGrid();
    // Returns the font shown for the named status's Description cell; bold marks the default and
    // strike-out marks an inactive status.
    const auto font = [&grid](const char* name) {
        return cell(grid, QStringLiteral("Description"), QLatin1String(name), QStringLiteral("Description"))
            .data(Qt::FontRole)
            .value<QFont>();
    };
    EXPECT_TRUE(font("PENDING").bold());
    EXPECT_FALSE(font("PENDING").strikeOut());
    EXPECT_FALSE(font("DONE").bold());
    EXPECT_TRUE(font("OLD").strikeOut());

    click(grid, cell(grid, QStringLiteral("Description"), QStringLiteral("PENDING"),
                     QStringLiteral("Description")));
    // Trying to make the default status inactive is refused with an information message, and
    // PENDING stays active.
    prompts.expectInformation(ReferenceLists::defaultStatusInactive);
    button("btnStatusActive")->click();
    EXPECT_FALSE(font("PENDING").strikeOut());

    // Set Default on an inactive status does nothing.
    click(grid,
          cell(grid, QStringLiteral("Description"), QStringLiteral("OLD"), QStringLiteral("Description")));
    button("btnSetDefault")->click();
    EXPECT_TRUE(font("PENDING").bold());
    EXPECT_FALSE(font("OLD").bold());

    click(grid,
          cell(grid, QStringLiteral("Description"), QStringLiteral("DONE"), QStringLiteral("Description")));
    // Set Default on the active DONE status moves the bold from PENDING to DONE and writes the
    // flag to the database.
    button("btnSetDefault")->click();
    EXPECT_TRUE(font("DONE").bold());
    EXPECT_FALSE(font("PENDING").bold());
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT COUNT(*) FROM CFG_AnalysisStatus WHERE [Default] = 1 AND UniqueKey = 'S2'")),
              1);

    window->pages()->setCurrentIndex(3);
    ReferenceGrid& types = *window->typeGrid();
    click(types,
          cell(types, QStringLiteral("Description"), QStringLiteral("DNA"), QStringLiteral("Description")));
    // The Active/Inactive button toggles the type, so DNA, which was active, is now struck out.
    button("btnTypeActive")->click();
    EXPECT_TRUE(
        cell(types, QStringLiteral("Description"), QStringLiteral("DNA"), QStringLiteral("Description"))
            .data(Qt::FontRole)
            .value<QFont>()
            .strikeOut());
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_P(ConfigurationWindowTest, ClosingWritesWhatIsInEditAndARowThatCannotBeWrittenKeepsTheWindowOpen)
{
    ScriptedPrompter prompts;
    open();
    window->pages()->setCurrentIndex(3);
    ReferenceGrid& types = *window->typeGrid();
    // This in-place edit of DNA has not been written yet; closing the window is what writes it.
    EXPECT_TRUE(types.model()->setData(
        cell(types, QStringLiteral("Description"), QStringLiteral("DNA"), QStringLiteral("Description")),
        QStringLiteral("DNA ANALYSIS")));
    button("btnNewType")->click();
    // The user leaves the new row's cell without typing a description.
    auto* editor = types.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Escape closes the editor and leaves the new row with an empty Description.
    QTest::keyClick(editor, Qt::Key_Escape);
    prompts.expectError(ReferenceLists::emptyFieldMessage(QStringLiteral("Description")));
    // Closing tries to write every pending row; the empty Description raises the error and keeps
    // the window open, while the edited DNA row is written.
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM CFG_AnalysisType WHERE Description = 'DNA ANALYSIS'")), 1);

    // Esc in the grid drops the row that cannot be written; the next Esc closes the window.
    QTest::keyClick(&types, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    // After the unwritable row is dropped, the two types from SetUp remain.
    EXPECT_EQ(types.model()->rowCount(), 2);
    QTest::keyClick(&types, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_P(ConfigurationWindowTest, ARowEditedOnAnotherWorkstationShowsTheLockMessage)
{
    // A second connection opens the TO LAB row for edit and holds it, so the window's own edit of
    // that row meets a lock.
    const std::unique_ptr<WdSqlDatabase> other = data->dbs.connect(QStringLiteral("Evidence"));
    WdMSQuery held(other.get(), {QStringLiteral("SELECT * FROM EVP_EVT WHERE EVENT = 'TO LAB'")});
    held.open();
    held.edit();
    ScriptedPrompter prompts;
    open();
    window->pages()->setCurrentIndex(1);
    ReferenceGrid& events = *window->eventGrid();
    const QModelIndex lab =
        cell(events, QStringLiteral("EVENT"), QStringLiteral("TO LAB"), QStringLiteral("EVENT"));
    // The error's text is checked afterwards, and only its beginning, so the rest of the message
    // is free to vary.
    prompts.expectError();
    EXPECT_FALSE(events.model()->setData(lab, QStringLiteral("LAB")));
    ASSERT_EQ(prompts.prompts().size(), 1u);
    EXPECT_TRUE(
        prompts.prompts()[0].text.startsWith(QStringLiteral("The requested lock could not be granted.")))
        << prompts.prompts()[0].text.toStdString();
    // The refused edit leaves the cell unchanged and the table out of edit mode.
    EXPECT_EQ(lab.data().toString(), QStringLiteral("TO LAB"));
    EXPECT_FALSE(module->tblEvpEvent().isEditing());
    // Once the other connection cancels its edit, the same change goes through.
    held.cancel();
    EXPECT_TRUE(events.model()->setData(lab, QStringLiteral("LAB")));
}

// Each test runs once per engine returned by allEngines, named by engineParamName.
INSTANTIATE_TEST_SUITE_P(Engines, ConfigurationWindowTest, ::testing::ValuesIn(allEngines()),
                         engineParamName);

// --- the main window's command

class MainWindowConfigurationTest : public MainWindowFixture
{
};

TEST_P(MainWindowConfigurationTest, OnlyFullAccessOpensTheWindowAndTheMainWindowSeesItsChanges)
{
    {
        ScriptedPrompter prompts;
        ASSERT_TRUE(openWindow(runOnlyUser));
        EXPECT_FALSE(window->action(QStringLiteral("miConfiguration"))->isEnabled());
        // Reached another way, the command still refuses.
        prompts.expectError(QStringLiteral("You do not have sufficient rights to change evidence records."));
        // Called directly, bypassing the disabled menu command, showConfiguration still refuses
        // with the rights error.
        window->showConfiguration();
        EXPECT_TRUE(prompts.scriptDone());
    }
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow(fullAccessUser));
    QAction* command = window->action(QStringLiteral("miConfiguration"));
    EXPECT_TRUE(command->isEnabled());
    // The location is added after the module is open, and the lookup is refreshed so that it holds
    // the location; its later absence then shows that the main window re-read the lookup.
    const qint64 shelf = Locations(*data).add(QStringLiteral("MAIN"), QStringLiteral("A1"));
    module->qryEvpLocLookup().refresh();
    bool shown = false;
    // The handler runs while the modal window is open and acts through its ReferenceLists; it
    // closes the window so that trigger returns.
    whenModalOpens<ConfigurationWindow>("configuration window", [&](ConfigurationWindow& config) {
        shown = true;
        EXPECT_EQ(config.parentWidget(), window.get());
        ReferenceLists& lists = config.lists();
        ASSERT_TRUE(lists.locations().locate(QStringLiteral("LOCNO"), shelf));
        lists.deleteCurrent(lists.locations());
        lists.newEvent();
        lists.events().setValue(QStringLiteral("EVENT"), QStringLiteral("RETURNED"));
        config.close();
    });
    command->trigger();
    EXPECT_TRUE(shown);
    // The window wrote its new event on closing, and every pick list lost the deleted location.
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EVP_EVT WHERE EVENT = 'RETURNED'").toInt(), 1);
    // The main window's location lookup and event table both reflect what the configuration window
    // changed.
    EXPECT_FALSE(module->qryEvpLocLookup().locate(QStringLiteral("LOCNO"), shelf));
    EXPECT_TRUE(module->tblEvpEvent().locate(QStringLiteral("EVENT"), QStringLiteral("RETURNED")));
    EXPECT_TRUE(prompts.scriptDone());
}

INSTANTIATE_TEST_SUITE_P(Engines, MainWindowConfigurationTest, ::testing::ValuesIn(allEngines()),
                         engineParamName);
