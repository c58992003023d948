// The inventory list driven as a user drives it, headless, on both engines: the search through its
// controls, the results caption, the rights of New and Delete, and a delete that is whole or refused.
#include "inventory/InventoryListWindow.h"
#include "db/WdMSQuery.h"
#include "inventory/ScanningLocks.h"
#include "search/OptionalDateEdit.h"
#include "tests/inventory/InventoryListRecordFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

using namespace ek;
using namespace ek::inventory;
using namespace ek::test;

namespace {

// Builds on the room fixture that records opened windows. It adds three inventories in distinct
// states and a helper that reads the list's current order.
class InventoryListWindowTest : public InventoryListRecordTest
{
  protected:
    // A finished and approved inventory, a finished one started late on the 2nd, an open one.
    void threeInventories()
    {
        // Start times are 5/1 10:00, 5/2 23:30 and 5/3 8:00, so newest first the list reads open,
        // finished, approved.
        approvedKey = newInventory(QDateTime(QDate(2026, 5, 1), QTime(10, 0)));
        module->finish(approvedKey, QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
        module->approve(approvedKey, QStringLiteral("1001"), QDateTime(QDate(2026, 5, 1), QTime(13, 0)));
        finishedKey = newInventory(QDateTime(QDate(2026, 5, 2), QTime(23, 30)));
        module->finish(finishedKey, QDateTime(QDate(2026, 5, 3), QTime(1, 0)));
        openKey = newInventory(QDateTime(QDate(2026, 5, 3), QTime(8, 0)));
    }

    // Reads module->qryEvidenceInv(), the query the window searches into. Its order is the order
    // shown to the user.
    QStringList listedKeys()
    {
        QStringList keys;
        WdMSQuery& list = module->qryEvidenceInv();
        for (list.first(); !list.eof(); list.next())
            keys << list.text(QStringLiteral("UniqueKey"));
        return keys;
    }

    QString approvedKey, finishedKey, openKey;
};

// Groups one set of control settings with its expected result, for one run through the search.
struct SearchCase
{
    const char* name;
    QDate from;
    QDate to;
    // finished and approved are button ids in the choice groups: 0 is Yes, 1 is No, 2 is All.
    int finished = 2; // Yes, No, All
    int approved = 2;
    bool chooseApprover = false;
    int maxRecords = 100;
    // A function, because the inventory keys exist only after threeInventories() has run.
    QStringList (*expected)(const QString& approved, const QString& finished, const QString& open);
};

// SameDayCountsWhole: with from and to both 5/2, the inventory started at 23:30 that day is found.
// The To date therefore covers the whole day, not just midnight.
const SearchCase searchCases[] = {
    {"SameDayCountsWhole", QDate(2026, 5, 2), QDate(2026, 5, 2), 2, 2, false, 100,
     [](const QString&, const QString& f, const QString&) { return QStringList{f}; }},
    {"FromOnly",
     QDate(2026, 5, 2),
     {},
     2,
     2,
     false,
     100,
     [](const QString&, const QString& f, const QString& o) {
         // From 5/2 excludes the approved inventory started on 5/1. It keeps the finished one (5/2
         // 23:30) and the open one (5/3), newest first.
         return QStringList{o, f};
     }},
    {"Finished",
     {},
     {},
     0,
     2,
     false,
     100,
     [](const QString& a, const QString& f, const QString&) {
         // Finished = Yes returns both the finished inventory and the approved one, because the
         // approved one was finished first.
         return QStringList{f, a};
     }},
    {"NotFinished",
     {},
     {},
     1,
     2,
     false,
     100,
     [](const QString&, const QString&, const QString& o) { return QStringList{o}; }},
    {"ApprovedAnyone",
     {},
     {},
     2,
     0,
     false,
     100,
     [](const QString& a, const QString&, const QString&) { return QStringList{a}; }},
    {"ApprovedByChosen",
     {},
     {},
     2,
     0,
     true,
     100,
     [](const QString& a, const QString&, const QString&) { return QStringList{a}; }},
    {"NotApproved",
     {},
     {},
     2,
     1,
     false,
     100,
     [](const QString&, const QString& f, const QString& o) {
         // Approved = No keeps the two inventories never approved, open and finished.
         return QStringList{o, f};
     }},
    // The approver stays chosen but counts only while Approved is Yes.
    {"ApproverIgnoredForAll",
     {},
     {},
     2,
     2,
     true,
     100,
     [](const QString& a, const QString& f, const QString& o) {
         // With Approved set to All, all three inventories are listed even though DOE, JANE is
         // still chosen as approver.
         return QStringList{o, f, a};
     }},
    {"MaxRecords",
     {},
     {},
     2,
     2,
     false,
     2,
     [](const QString&, const QString& f, const QString& o) {
         // A limit of 2 keeps the two newest, open and finished, and drops the approved one
         // started on 5/1.
         return QStringList{o, f};
     }},
};

} // namespace

// The table of cases is driven through the real widgets and actions. Each case ends in a triggered
// Search and a comparison of the listed keys.
TEST_P(InventoryListWindowTest, SearchFollowsTheControls)
{
    threeInventories();
    InventoryListWindow window(setup);
    window.show();
    // Showing the window fills the list with no filter applied.
    EXPECT_EQ(listedKeys(), (QStringList{openKey, finishedKey, approvedKey})) << "the newest at once";
    // Only inventory 1001 has been approved, so the approver box holds one entry, named through
    // setup.officerName.
    ASSERT_EQ(window.approvedByBox()->count(), 1);
    EXPECT_EQ(window.approvedByBox()->itemText(0), QStringLiteral("DOE, JANE"));

    for (const SearchCase& c : searchCases) {
        SCOPED_TRACE(c.name);
        // Clear first, so each case starts from the defaults and not from the previous case's
        // settings.
        window.action(QStringLiteral("actClear"))->trigger();
        window.fromDate()->setDate(c.from);
        window.toDate()->setDate(c.to);
        window.finishedChoice()->button(c.finished)->setChecked(true);
        // Approved is set to Yes before the approver is chosen. Index -1 leaves no approver. The
        // case's own Approved choice is applied after the approver.
        window.approvedChoice()->button(0)->setChecked(true);
        window.approvedByBox()->setCurrentIndex(c.chooseApprover ? 0 : -1);
        window.approvedChoice()->button(c.approved)->setChecked(true);
        window.updateCommands();
        EXPECT_EQ(window.approvedByBox()->isEnabled(), c.approved == 0);
        window.maxRecordsBox()->setValue(c.maxRecords);
        window.action(QStringLiteral("actSearch"))->trigger();
        EXPECT_EQ(listedKeys(), c.expected(approvedKey, finishedKey, openKey));
    }

    // After the cases, Clear must restore the defaults: no From date, Finished and Approved both
    // All (id 2), no approver.
    window.action(QStringLiteral("actClear"))->trigger();
    EXPECT_FALSE(window.fromDate()->date().isValid());
    EXPECT_EQ(window.finishedChoice()->checkedId(), 2);
    EXPECT_EQ(window.approvedChoice()->checkedId(), 2);
    EXPECT_EQ(window.approvedByBox()->currentIndex(), -1);
}

// The three captions differ in spacing as well as wording: the zero case has no trailing space.
// The comparisons are exact, so that spacing is part of the contract.
TEST_P(InventoryListWindowTest, ResultsCaptionCountsTheRows)
{
    EXPECT_EQ(InventoryListWindow::resultsCaption(0), QStringLiteral(" Results (no records found)"));
    EXPECT_EQ(InventoryListWindow::resultsCaption(1), QStringLiteral(" Results (1 record found) "));
    EXPECT_EQ(InventoryListWindow::resultsCaption(12), QStringLiteral(" Results (12 records) "));

    InventoryListWindow window(setup);
    window.show();
    // With no inventories, nothing is selected, so View and Delete are disabled.
    window.updateCommands();
    EXPECT_EQ(window.resultsGroup()->title(), QStringLiteral(" Results (no records found)"));
    EXPECT_FALSE(window.action(QStringLiteral("actView"))->isEnabled());
    EXPECT_FALSE(window.action(QStringLiteral("actDelete"))->isEnabled());
    // Inventories created after the window opened appear only when Search runs again. Finished =
    // No (button 1) then leaves only the open one.
    threeInventories();
    window.action(QStringLiteral("actSearch"))->trigger();
    EXPECT_EQ(window.resultsGroup()->title(), QStringLiteral(" Results (3 records) "));
    window.finishedChoice()->button(1)->setChecked(true);
    window.action(QStringLiteral("actSearch"))->trigger();
    EXPECT_EQ(window.resultsGroup()->title(), QStringLiteral(" Results (1 record found) "));
}

// New is expected to create the inventory itself, select it, and then call setup.openRecord with
// newRecord true.
TEST_P(InventoryListWindowTest, NewOpensTheRecordOnTheNewInventory)
{
    InventoryListWindow window(setup);
    window.show();
    window.action(QStringLiteral("actNew"))->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].newRecord);
    // The new row must be a full inventory (IsPartial 0) that is not yet finished (DateEnd null).
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM EvidenceInv WHERE UniqueKey = :K AND IsPartial = 0 AND DateEnd IS NULL",
              opened[0].key),
        1);
    // The fixture's openRecord stores module->selectedKey() at the moment of the call. This check
    // shows the new inventory was already selected by then.
    EXPECT_EQ(module->selectedKey(), opened[0].key);
    EXPECT_EQ(window.resultsGroup()->title(), QStringLiteral(" Results (1 record found) "));

    // A double click views the selected inventory.
    QTableView* grid = window.grid();
    // The window must be exposed before visualRect gives real coordinates. The single click
    // selects the row before the double click views it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint cell = grid->visualRect(grid->model()->index(0, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_FALSE(opened[1].newRecord);
}

// Without the inventory right, New stays enabled but refuses with an error when triggered. Delete
// is disabled outright, and View needs only the view right.
TEST_P(InventoryListWindowTest, ViewingUserMayViewButNotCreateOrDelete)
{
    threeInventories();
    setup.inventoryRight = false;
    InventoryListWindow window(setup);
    window.show();
    window.updateCommands();
    EXPECT_TRUE(window.action(QStringLiteral("actNew"))->isEnabled());
    EXPECT_TRUE(window.action(QStringLiteral("actView"))->isEnabled());
    EXPECT_FALSE(window.action(QStringLiteral("actDelete"))->isEnabled());
    {
        ScriptedPrompter prompts;
        prompts.expectError(
            QStringLiteral("You do not have sufficient rights to create an inventory record."));
        window.action(QStringLiteral("actNew"))->trigger();
    }
    EXPECT_TRUE(opened.empty());
    // The refused New must leave the three existing inventories and add none.
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EvidenceInv").toInt(), 3);
}

TEST_P(InventoryListWindowTest, OnlyViewersOpenTheList)
{
    setup.mayView = false;
    ScriptedPrompter prompts;
    prompts.expectError(QStringLiteral("You do not have sufficient rights to access inventory."));
    // With mayView false, opening the list must only show the rights error.
    showInventoryList(setup, nullptr);
}

TEST_P(InventoryListWindowTest, DeleteRemovesTheInventoryWithItsRows)
{
    threeInventories();
    InventoryListWindow window(setup);
    window.show();
    // The open inventory is given locations and a scanned row, so deleting it must clear
    // EvidenceInvLocations and EvidenceInvItems as well as EvidenceInv.
    module->setLocations(openKey, {shelf, annex});
    scan(openKey, "SO26EVP000001", shelf);
    scan(finishedKey, "SO26EVP000001", shelf);
    const inventory::ScanningLock elsewhere(data->evidence(), finishedKey, QStringLiteral("1002"));
    // Delete acts on the selected row, so the open inventory is selected first.
    ASSERT_TRUE(module->qryEvidenceInv().locate(QStringLiteral("UniqueKey"), openKey));

    {
        ScriptedPrompter prompts;
        // Answering No must leave the inventory in place. Only the later Yes deletes it.
        prompts.expectConfirm(PromptAnswer::No,
                              QStringLiteral("Are you sure you want to delete the selected Inventory?"));
        window.action(QStringLiteral("actDelete"))->trigger();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM EvidenceInv WHERE UniqueKey = :K", openKey), 1);
    {
        ScriptedPrompter prompts;
        prompts.expectConfirm(PromptAnswer::Yes,
                              QStringLiteral("Are you sure you want to delete the selected Inventory?"));
        window.action(QStringLiteral("actDelete"))->trigger();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM EvidenceInv WHERE UniqueKey = :K", openKey), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM EvidenceInvLocations WHERE EvidenceInvKey = :K", openKey), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM EvidenceInvItems WHERE EvidenceInvKey = :K", openKey), 0);
    // After the delete the list is reread and its caption recounted.
    EXPECT_EQ(listedKeys(), (QStringList{finishedKey, approvedKey}));
    EXPECT_EQ(window.resultsGroup()->title(), QStringLiteral(" Results (2 records) "));
    EXPECT_TRUE(inventory::scanningInProgress(data->evidence(), finishedKey))
        << "another inventory's scan goes on";
}

TEST_P(InventoryListWindowTest, DeleteIsRefusedWhileAnyoneScans)
{
    threeInventories();
    const QString itemRows =
        QStringLiteral("SELECT COUNT(*) FROM EvidenceInvItems WHERE EvidenceInvKey = :K");
    // The finished inventory already has rows, added when it was finished. The refused delete must
    // keep exactly this many.
    const int rowsBefore = count(itemRows, finishedKey);
    ASSERT_GT(rowsBefore, 0);
    InventoryListWindow window(setup);
    window.show();
    ASSERT_TRUE(module->qryEvidenceInv().locate(QStringLiteral("UniqueKey"), finishedKey));
    {
        // While the lock exists, Delete warns before asking anything, so no confirmation is
        // expected.
        const inventory::ScanningLock elsewhere(data->evidence(), finishedKey, QStringLiteral("1002"));
        ScriptedPrompter prompts;
        prompts.expectWarning(QStringLiteral("Inventory scanning in progress."));
        window.action(QStringLiteral("actDelete"))->trigger();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM EvidenceInv WHERE UniqueKey = :K", finishedKey), 1);
    EXPECT_EQ(count(itemRows, finishedKey), rowsBefore);

    // A scan that starts while the user is asked is found by the delete itself, which then keeps all.
    std::unique_ptr<inventory::ScanningLock> late;
    {
        ScriptedPrompter prompts;
        // The lock is taken inside the confirmation. The delete therefore has to check again after
        // the Yes, and it then reports an error instead of a warning.
        prompts.expectConfirm(PromptAnswer::Yes).whileShown([&] {
            late = std::make_unique<inventory::ScanningLock>(data->evidence(), finishedKey,
                                                             QStringLiteral("1002"));
        });
        prompts.expectError(QStringLiteral("Inventory scanning in progress."));
        window.action(QStringLiteral("actDelete"))->trigger();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM EvidenceInv WHERE UniqueKey = :K", finishedKey), 1);
    EXPECT_EQ(count(itemRows, finishedKey), rowsBefore);
}

TEST_P(InventoryListWindowTest, EscapeCloses)
{
    InventoryListWindow window(setup);
    window.show();
    // Escape alone must hide the window.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Engines, InventoryListWindowTest, ::testing::ValuesIn(allEngines()),
                         engineParamName);
