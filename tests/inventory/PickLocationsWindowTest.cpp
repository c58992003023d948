// Picking the locations of a partial inventory on both engines: moves between the two lists, the set
// written only when something moved, stored in number order, and kept whole when the write fails.
#include "inventory/PickLocationsWindow.h"
#include "tests/inventory/InventoryWindowFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace ek;
using namespace ek::inventory;
using namespace ek::test;

namespace {

// Opens the pick window on the fixture's inventory; TearDown destroys the window before the base
// class releases the module and databases it refers to.
class PickLocationsWindowTest : public InventoryWindowTest<Engine>
{
protected:
    void TearDown() override
    {
        window.reset();
        InventoryWindowTest<Engine>::TearDown();
    }

    PickLocationsWindow& open()
    {
        window = std::make_unique<PickLocationsWindow>(*module, inventoryKey);
        window->show();
        return *window;
    }

    // The location numbers of a window list, in the order the list holds them.
    static QList<qint64> numbers(const LocationList& list)
    {
        QList<qint64> out;
        for (const Location& l : list.items())
            out.append(l.locNo);
        return out;
    }
    // The location numbers of stored rows, dropping their keys.
    static QList<qint64> numbers(const QList<QPair<qint64, QString>>& rows)
    {
        QList<qint64> out;
        for (const auto& r : rows)
            out.append(r.first);
        return out;
    }

    // Makes the row showing `locNo` current in `grid`.
    void select(QTableView* grid, qint64 locNo)
    {
        // Compares column 0 of each row with locNo; when no row matches, FAIL records a fatal
        // failure and returns from this helper only, so the calling test goes on.
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (grid->model()->index(row, 0).data().toLongLong() == locNo) {
                grid->setCurrentIndex(grid->model()->index(row, 0));
                return;
            }
        FAIL() << "location " << locNo << " is not listed";
    }

    std::unique_ptr<PickLocationsWindow> window;
};

TEST_P(PickLocationsWindowTest, ListsEveryLocationOnOneSideWithItsDescription)
{
    // Only annex is in the set, so the other two locations fill the available list.
    makePartial({annex});
    open();
    EXPECT_EQ(window->windowTitle(), "Pick locations for inventory");
    // The available list is in number order, shelf before bare.
    EXPECT_EQ(numbers(window->available()), (QList<qint64>{shelf, bare}));
    EXPECT_EQ(numbers(window->included()), QList<qint64>{annex});
    // The description joins building and room with a slash: ANNEX and B2 give ANNEX/B2.
    EXPECT_EQ(window->included().find(annex)->description, "ANNEX/B2");
    // A location without a building has no description.
    EXPECT_EQ(window->available().find(bare)->description, "");
    QAbstractItemModel* grid = window->availableGrid()->model();
    EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), "LocNo");
    EXPECT_EQ(grid->headerData(1, Qt::Horizontal).toString(), "Description");
    // Row 0 of the available grid is shelf, so its description column reads MAIN/A1.
    EXPECT_EQ(grid->index(0, 1).data().toString(), "MAIN/A1");
}

TEST_P(PickLocationsWindowTest, OkWithoutAMoveWritesNothing)
{
    ScriptedPrompter prompts;
    makePartial({bare, annex});
    // Read before the window opens; comparing rows with their keys shows whether anything was
    // deleted and written again.
    const auto before = locationRows();
    open();
    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(locationRows(), before); // the same rows, keys and all
}

TEST_P(PickLocationsWindowTest, MovesAreStoredInNumberOrderAndAMoveThereAndBackStillRewrites)
{
    ScriptedPrompter prompts;
    makePartial({annex});
    const auto before = locationRows();
    open();
    // bare is added before shelf, yet the included list below reads shelf, annex, bare, so it
    // keeps number order rather than the order of moves.
    select(window->availableGrid(), bare);
    QTest::mouseClick(window->addButton(), Qt::LeftButton);
    select(window->availableGrid(), shelf);
    QTest::mouseClick(window->addButton(), Qt::LeftButton);
    EXPECT_EQ(numbers(window->included()), (QList<qint64>{shelf, annex, bare}));
    EXPECT_TRUE(window->available().isEmpty());
    // With nothing left to add, both add buttons are disabled.
    EXPECT_FALSE(window->addButton()->isEnabled());
    EXPECT_FALSE(window->addAllButton()->isEnabled());
    select(window->includedGrid(), bare);
    QTest::mouseClick(window->removeButton(), Qt::LeftButton);
    select(window->includedGrid(), shelf);
    QTest::mouseClick(window->removeButton(), Qt::LeftButton);
    EXPECT_EQ(numbers(window->included()), QList<qint64>{annex});
    // The set is back to annex alone, yet the window still counts as modified, so OK writes the
    // set again.
    EXPECT_TRUE(window->isModified());

    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    EXPECT_EQ(window->result(), QDialog::Accepted);
    const auto after = locationRows();
    EXPECT_EQ(numbers(after), QList<qint64>{annex});
    // The numbers match the old set but the keys differ, which shows the rows were replaced.
    EXPECT_NE(after, before);
}

TEST_P(PickLocationsWindowTest, AddAllRemoveAllAndDoubleClicksMoveAndTheButtonsFollowTheLists)
{
    ScriptedPrompter prompts;
    open();
    // A full inventory starts with every location available and none included, so both remove
    // buttons start disabled.
    EXPECT_FALSE(window->removeButton()->isEnabled());
    EXPECT_FALSE(window->removeAllButton()->isEnabled());
    QTest::mouseClick(window->addAllButton(), Qt::LeftButton);
    EXPECT_EQ(numbers(window->included()), (QList<qint64>{shelf, annex, bare}));
    // Add on an empty list does nothing.
    window->includeChosen();
    EXPECT_EQ(window->included().size(), 3);
    QTest::mouseClick(window->removeAllButton(), Qt::LeftButton);
    EXPECT_TRUE(window->included().isEmpty());

    // A double-click on a row moves it across.
    select(window->availableGrid(), annex);
    // The signal is emitted with the current index directly rather than sending a mouse
    // double-click, so no row position is needed.
    emit window->availableGrid()->doubleClicked(window->availableGrid()->currentIndex());
    EXPECT_EQ(numbers(window->included()), QList<qint64>{annex});
    EXPECT_TRUE(window->removeButton()->isEnabled());
    select(window->includedGrid(), annex);
    emit window->includedGrid()->doubleClicked(window->includedGrid()->currentIndex());
    EXPECT_TRUE(window->included().isEmpty());
    select(window->availableGrid(), annex);
    // Moves annex again, so the set written on OK is annex alone.
    window->includeChosen();

    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    EXPECT_EQ(numbers(locationRows()), QList<qint64>{annex});
    // The inventory's own statement shows the new set at once.
    EXPECT_EQ(module->qryEvidenceInvLocations().recordCount(), 1);
}

TEST_P(PickLocationsWindowTest, CancelWritesNothing)
{
    ScriptedPrompter prompts;
    makePartial({annex});
    const auto before = locationRows();
    open();
    // Every location is moved across before the window is rejected, yet the stored rows stay as
    // they were.
    window->includeAll();
    window->reject();
    EXPECT_EQ(locationRows(), before);
}

TEST_P(PickLocationsWindowTest, AFailedWriteKeepsTheStoredSetWholeAndTheWindowOpen)
{
    ScriptedPrompter prompts;
    makePartial({annex, bare});
    const auto before = locationRows();
    open();
    // Moves shelf in as well, so the new set holds all three locations and OK must write it.
    window->includeAll();
    // The last row of the set fails: the rows before it must not stay.
    data->failOn("nolocation", "INSERT", "EvidenceInvLocations", "NEW.Locno = " + QString::number(bare));
    prompts.expectError();
    // The write fails on bare's row; the error goes through the prompter, the window stays open
    // and modified, and the stored rows still equal the ones read before, keys included.
    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(locationRows(), before);
    EXPECT_TRUE(window->isModified());
}

// Runs every test once per engine, naming each instance after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, PickLocationsWindowTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
