// The inventory record window: what is permitted in which state for which user (a table), the
// reasons of refusals, the questions' texts, and the window driven as a user drives it, headless, on
// both engines, with other workstations changing the inventory meanwhile.
#include "inventory/InventoryRecordWindow.h"
#include "db/RecordLocks.h"
#include "db/WdMSQuery.h"
#include "inventory/InventoryRecordRules.h"
#include "inventory/ScanningLocks.h"
#include "tests/inventory/InventoryListRecordFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace ek;
using namespace ek::inventory;
using namespace ek::test;

namespace ek::inventory {
void PrintTo(const InventoryCommands& c, std::ostream* os)
{
    *os << "{" << c.names().toStdString() << "}";
}
} // namespace ek::inventory

namespace {

using C = InventoryCommand;
using Page = InventoryItemPage;

// --- what is permitted

struct PermittedCase
{
    const char* name;
    InventoryRecordState state;
    InventoryCommands expected;
};

void PrintTo(const PermittedCase& c, std::ostream* os)
{
    *os << c.name;
}

InventoryRecordState full(InventoryRecordState s)
{
    s.inventoryRight = true;
    s.approvalRight = true;
    return s;
}

const PermittedCase permittedCases[] = {
    {"ViewerNotFinished",
     {.pageHasRows = true, .currentRowScanned = true, .currentRowStatus = ItemStatus::WrongLocation},
     {}},
    {"ViewerFinished", {.approvalRight = true, .finished = true}, {}},
    {"ViewerWhileScanning", {.approvalRight = true, .scanningOpen = true}, {}},
    {"NotFinished", full({}), {C::Edit, C::Scan, C::Finish, C::Refresh}},
    {"NotFinishedNoApprovalRight", {.inventoryRight = true}, {C::Edit, C::Scan, C::Finish}},
    {"Editing", full({.editing = true, .scanningOpen = true}), {C::Save}},
    {"ScanningOpen", full({.scanningOpen = true}), {C::Scan, C::ShowScanningUsers, C::Refresh}},
    {"ScanningOpenNoApprovalRight",
     {.inventoryRight = true, .scanningOpen = true},
     {C::Scan, C::ShowScanningUsers}},
    {"ScanningOpenWithRows",
     full({.scanningOpen = true, .pageHasRows = true, .currentRowScanned = true}),
     {C::Scan, C::ShowScanningUsers, C::Refresh, C::DeleteItem}},
    {"Finished",
     full({.finished = true,
           .pageHasRows = true,
           .currentRowScanned = true,
           .currentRowStatus = ItemStatus::WrongLocation}),
     {C::Unfinish, C::Approve, C::ScannedItemsReport, C::ExceptionsReport, C::Refresh}},
    {"FinishedNoApprovalRight",
     {.inventoryRight = true, .finished = true},
     {C::Unfinish, C::ScannedItemsReport, C::ExceptionsReport}},
    {"FinishedWhileScanning",
     full({.scanningOpen = true, .finished = true}),
     {C::Scan, C::ShowScanningUsers, C::Refresh}},
    {"Approved",
     full({.finished = true, .approved = true}),
     {C::Unapprove, C::ScannedItemsReport, C::ExceptionsReport, C::Refresh}},
    {"ApprovedNoApprovalRight",
     {.inventoryRight = true, .finished = true, .approved = true},
     {C::ScannedItemsReport, C::ExceptionsReport}},
    {"ScannedRowInWrongPlace",
     full({.pageHasRows = true, .currentRowScanned = true, .currentRowStatus = ItemStatus::WrongLocation}),
     {C::Edit, C::Scan, C::Finish, C::Refresh, C::DeleteItem, C::UpdateLocation}},
    {"ScannedRowMatching",
     full({.pageHasRows = true, .currentRowScanned = true, .currentRowStatus = ItemStatus::Match}),
     {C::Edit, C::Scan, C::Finish, C::Refresh, C::DeleteItem}},
    {"ExceptionScannedArchived",
     full({.page = Page::Exceptions,
           .pageHasRows = true,
           .currentRowScanned = true,
           .currentRowStatus = ItemStatus::Archived}),
     {C::Edit, C::Scan, C::Finish, C::Refresh, C::DeleteItem}},
    {"ExceptionMissing",
     full({.page = Page::Exceptions, .pageHasRows = true, .currentRowStatus = ItemStatus::Missing}),
     {C::Edit, C::Scan, C::Finish, C::Refresh}},
    {"ExceptionWrongLocation",
     full({.page = Page::Exceptions,
           .pageHasRows = true,
           .currentRowScanned = true,
           .currentRowStatus = ItemStatus::WrongLocation}),
     {C::Edit, C::Scan, C::Finish, C::Refresh, C::DeleteItem, C::UpdateLocation}},
    {"EmptyList", full({.pageHasRows = false}), {C::Edit, C::Scan, C::Finish, C::Refresh}},
    {"TotalsPage",
     full({.page = Page::Totals,
           .pageHasRows = true,
           .currentRowScanned = true,
           .currentRowStatus = ItemStatus::WrongLocation}),
     {C::Edit, C::Scan, C::Finish, C::Refresh}},
};

class PermittedCommandsTest : public ::testing::TestWithParam<PermittedCase>
{
};

TEST_P(PermittedCommandsTest, FollowStateAndRights)
{
    EXPECT_EQ(permittedCommands(GetParam().state), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(States, PermittedCommandsTest, ::testing::ValuesIn(permittedCases),
                         [](const ::testing::TestParamInfo<PermittedCase>& info) {
                             return std::string(info.param.name);
                         });

struct RefusalCase
{
    const char* name;
    InventoryCommand command;
    InventoryRecordState state;
    const char* expected;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

const RefusalCase refusalCases[] = {
    {"EditApproved", C::Edit, full({.finished = true, .approved = true}), "Inventory is Approved."},
    {"EditFinished", C::Edit, full({.finished = true}), "Inventory is Finished."},
    {"EditWhileScanning", C::Edit, full({.scanningOpen = true}), "Cannot modify inventory."},
    {"EditViewer", C::Edit, {}, "You do not have sufficient rights to modify an inventory."},
    {"ScanFinished", C::Scan, full({.finished = true}), "Inventory is Finished."},
    {"ScanApproved", C::Scan, full({.finished = true, .approved = true}), "Inventory is Approved."},
    {"ScanEditing", C::Scan, full({.editing = true}), "Cannot start scan."},
    {"FinishWhileScanning", C::Finish, full({.scanningOpen = true}), "Cannot Finish inventory."},
    {"FinishViewer", C::Finish, {}, "You do not have sufficient rights to modify an inventory."},
    {"UnfinishApproved", C::Unfinish, full({.finished = true, .approved = true}), "Inventory is Approved."},
    {"UnfinishWhileScanning", C::Unfinish, full({.scanningOpen = true, .finished = true}),
     "Cannot Un-finish inventory."},
    {"UnfinishViewer",
     C::Unfinish,
     {.finished = true},
     "You do not have sufficient rights to modify an inventory."},
    {"UnfinishNotFinished", C::Unfinish, full({}), "Inventory is not Finished."},
    {"ApproveWhileScanning", C::Approve, full({.scanningOpen = true, .finished = true}),
     "Scanning in progress"},
    {"ApproveNoRight",
     C::Approve,
     {.inventoryRight = true, .finished = true},
     "You do not have sufficient rights to approve an inventory."},
    {"ApproveApproved", C::Approve, full({.finished = true, .approved = true}), "Cannot Approve inventory."},
    {"ApproveNotFinished", C::Approve, full({}), "Inventory is not Finished."},
    {"UnapproveWhileScanning", C::Unapprove, full({.scanningOpen = true, .finished = true, .approved = true}),
     "Scanning in progress"},
    {"UnapproveNoRight",
     C::Unapprove,
     {.inventoryRight = true, .finished = true, .approved = true},
     "You do not have sufficient rights to approve an inventory."},
    {"UnapproveNotApproved", C::Unapprove, full({.finished = true}), "Inventory is not Approved."},
    {"DeleteItemSilent", C::DeleteItem, full({.finished = true}), ""},
};

class RefusalMessageTest : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(RefusalMessageTest, NamesTheFirstReason)
{
    EXPECT_EQ(refusalMessage(GetParam().command, GetParam().state), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Reasons, RefusalMessageTest, ::testing::ValuesIn(refusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

// --- the questions' texts

struct TaskCase
{
    int count;
    const char* finishCount;
    const char* finishLink;
    const char* unfinishCount;
    const char* unfinishLink;
};

const QString finishIntro = QStringLiteral(
    "Finishing an inventory will prevent any further changes from being made to the inventory after "
    "identifying and adding any exceptions or missing items.\n\n\r");
const QString unfinishIntro = QStringLiteral(
    "Unfinishing an inventory will clear any exceptions and missing items before allowing any changes "
    "to be made to the inventory.\n\n\r");

TEST(InventoryTaskTexts, CountTheItemsInWords)
{
    const TaskCase cases[] = {
        {0, "There are 0 exceptions or missing items that need to be added to this inventory.",
         "Change the inventory's state to Finished.",
         "There are 0 exceptions or missing items that needs to be cleared for this inventory.",
         "Change the inventory's state to Unfinished."},
        {1, "There is 1 exception or missing item that needs to be added to this inventory.",
         "Change the inventory's state to Finished and add the exception or missing item.",
         "There is 1 exception or missing item that needs to be cleared for this inventory.",
         "Change the inventory's state to Unfinished and clear the 1 exception or missing item."},
        {7, "There are 7 exceptions or missing items that need to be added to this inventory.",
         "Change the inventory's state to Finished and add the 7 exceptions or missing items.",
         "There are 7 exceptions or missing items that needs to be cleared for this inventory.",
         "Change the inventory's state to Unfinished and clear the 7 exceptions or missing items."},
    };
    for (const TaskCase& c : cases) {
        SCOPED_TRACE(c.count);
        const TaskDialogSpec f = finishTask(c.count);
        EXPECT_EQ(f.title, QStringLiteral("Finish Inventory"));
        EXPECT_EQ(f.instruction, QStringLiteral("Are you sure you want to change the status to Finished?"));
        EXPECT_EQ(f.icon, PromptIcon::Question);
        EXPECT_EQ(f.content, finishIntro + QLatin1String(c.finishCount));
        EXPECT_EQ(f.commandLinks,
                  (QStringList{QLatin1String(c.finishLink),
                               QStringLiteral("Cancel and leave the inventory's state as Unfinished.")}));
        const TaskDialogSpec u = unfinishTask(c.count);
        EXPECT_EQ(u.title, QStringLiteral("Unfinish Inventory"));
        EXPECT_EQ(u.instruction, QStringLiteral("Are you sure you want to change the state to Unfinished?"));
        EXPECT_EQ(u.content, unfinishIntro + QLatin1String(c.unfinishCount));
        EXPECT_EQ(u.commandLinks,
                  (QStringList{QLatin1String(c.unfinishLink),
                               QStringLiteral("Cancel and leave the inventory's state as Finished.")}));
    }
    EXPECT_EQ(prepareScanTask(1).content,
              QStringLiteral("There is 1 exception or missing item that needs to be cleared before scanning "
                             "can continue for this inventory."));
    EXPECT_EQ(prepareScanTask(1).commandLinks[0],
              QStringLiteral("Continue scanning and clear the 1 exception or missing item. (Recommended)"));
    EXPECT_EQ(prepareScanTask(3).content,
              QStringLiteral("There are 3 exceptions or missing items that need to be cleared before "
                             "scanning can continue for this inventory."));
    EXPECT_EQ(
        prepareScanTask(3).commandLinks,
        (QStringList{
            QStringLiteral("Continue scanning and clear the 3 exceptions or missing items. (Recommended)"),
            QStringLiteral("Cancel scanning items.")}));
}

// --- the window

const QString finishInstruction = QStringLiteral("Are you sure you want to change the status to Finished?");
const QString unfinishInstruction =
    QStringLiteral("Are you sure you want to change the state to Unfinished?");
const QString shortApprove = QStringLiteral("Are you sure you want to approve the current inventory?");
const QString longApprove = QStringLiteral("The current inventory contains missing or exception items. Are "
                                           "you sure you want to approve the current inventory?");

class InventoryRecordWindowTest : public InventoryListRecordTest
{
  protected:
    // Every scan: one at its place, one elsewhere, the archived and the out-of-custody item, the
    // item without a location; the list selects it.
    QString scannedInventory()
    {
        const QString key = newInventory();
        scan(key, "SO26EVP000001", shelf);
        scan(key, "SO26EVP000002", shelf);
        scan(key, "SO26EVP000003", shelf);
        scan(key, "SO26EVP000004", shelf);
        scan(key, "SO26EVP000005", shelf);
        return key;
    }

    std::unique_ptr<InventoryRecordWindow> openWindow(bool newRecord = false)
    {
        auto window = std::make_unique<InventoryRecordWindow>(setup, newRecord);
        window->show();
        return window;
    }

    static InventoryCommands enabled(const InventoryRecordWindow& window)
    {
        InventoryCommands on;
        for (int c = 0; c <= static_cast<int>(C::ExceptionsReport); ++c)
            if (window.action(static_cast<C>(c))->isEnabled())
                on.add(static_cast<C>(c));
        return on;
    }

    QVariant column(const QString& column, const QString& key)
    {
        return data->evidence().scalar(
            QStringLiteral("SELECT %1 FROM EvidenceInv WHERE UniqueKey = :K").arg(column), {{"K", key}});
    }
};

TEST_P(InventoryRecordWindowTest, ShowsTheStateAndEnablesWhatIsPermitted)
{
    const QString key = scannedInventory();
    auto window = openWindow();
    window->updateControls();
    EXPECT_EQ(window->stateLabel()->text(), QStringLiteral("Not Finished"));
    EXPECT_EQ(window->operationLabel()->text(), QString());
    EXPECT_FALSE(window->itemPages()->isTabVisible(2));
    // The newest scan comes first: the item without a location of its own, which reads as found elsewhere.
    EXPECT_EQ(enabled(*window),
              (InventoryCommands{C::Edit, C::Scan, C::Finish, C::Refresh, C::DeleteItem, C::UpdateLocation}));
    EXPECT_FALSE(window->locationsGroup()->isVisible());

    setup.inventoryRight = false;
    window->updateControls();
    EXPECT_EQ(enabled(*window), InventoryCommands()) << "a viewing user";
    Q_UNUSED(key);
}

TEST_P(InventoryRecordWindowTest, EscapeSavesWhileEditingAndClosesOtherwise)
{
    const QString key = newInventory();
    auto window = openWindow(true);
    ASSERT_TRUE(window->isEditing()) << "a new inventory starts in editing";
    EXPECT_EQ(window->operationLabel()->text(), QStringLiteral("Editing"));
    EXPECT_EQ(enabled(*window), InventoryCommands{C::Save});
    window->descriptionEdit()->setText(QStringLiteral("SPRING AUDIT"));
    window->partialBox()->click();
    EXPECT_TRUE(window->locationsGroup()->isVisible());
    EXPECT_TRUE(window->action(C::EditLocations)->isEnabled());

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isEditing());
    EXPECT_EQ(column("Description", key).toString(), QStringLiteral("SPRING AUDIT"));
    EXPECT_EQ(column("IsPartial", key).toInt(), 1);
    EXPECT_TRUE(window->descriptionEdit()->isReadOnly());

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_P(InventoryRecordWindowTest, LocationsArePickedWhileEditing)
{
    const QString key = newInventory();
    setup.pickLocations = [&](QWidget*) { module->setLocations(key, {annex, shelf}); };
    auto window = openWindow();
    window->action(C::Edit)->trigger();
    window->descriptionEdit()->setText(QStringLiteral("ANNEX CHECK"));
    window->partialBox()->click();
    ASSERT_TRUE(window->action(C::EditLocations)->isEnabled());
    window->action(C::EditLocations)->trigger();
    EXPECT_EQ(count("SELECT COUNT(*) FROM EvidenceInvLocations WHERE EvidenceInvKey = :K", key), 2);
    EXPECT_EQ(module->qryEvidenceInvLocations().recordCount(), 2);
    EXPECT_TRUE(window->isEditing()) << "the edit goes on";
    EXPECT_EQ(column("Description", key).toString(), QStringLiteral("ANNEX CHECK"));
    EXPECT_EQ(column("IsPartial", key).toInt(), 1);
    window->action(C::Save)->trigger();
    EXPECT_FALSE(window->isEditing());
}

TEST_P(InventoryRecordWindowTest, CloseBoxWhileEditingSavesAndGivesTheLockBack)
{
    const QString key = newInventory();
    auto window = openWindow();
    window->action(C::Edit)->trigger();
    ASSERT_TRUE(window->isEditing());
    window->descriptionEdit()->setText(QStringLiteral("NIGHT SHIFT"));
    auto elsewhere = data->dbs.connect(QStringLiteral("Evidence"));
    EXPECT_THROW(recordlocks::lockRecordByKey(*elsewhere, QStringLiteral("EvidenceInv"), key), WdDbLockError)
        << "edited here";

    EXPECT_TRUE(window->close());
    EXPECT_EQ(column("Description", key).toString(), QStringLiteral("NIGHT SHIFT"));
    EXPECT_TRUE(recordlocks::lockRecordByKey(*elsewhere, QStringLiteral("EvidenceInv"), key));
    recordlocks::unlockRecordByKey(*elsewhere, QStringLiteral("EvidenceInv"), key);
}

TEST_P(InventoryRecordWindowTest, CloseBoxCancelsAnEditThatCannotBeSaved)
{
    const QString key = newInventory();
    data->failOn(QStringLiteral("no_inventory_update"), QStringLiteral("UPDATE"),
                 QStringLiteral("EvidenceInv"));
    auto window = openWindow();
    window->action(C::Edit)->trigger();
    window->descriptionEdit()->setText(QStringLiteral("LOST"));
    {
        ScriptedPrompter prompts;
        prompts.setAcceptUnscriptedMessages(true);
        EXPECT_TRUE(window->close());
        EXPECT_FALSE(prompts.prompts().empty()) << "the failure is shown";
    }
    auto elsewhere = data->dbs.connect(QStringLiteral("Evidence"));
    EXPECT_TRUE(recordlocks::lockRecordByKey(*elsewhere, QStringLiteral("EvidenceInv"), key));
    recordlocks::unlockRecordByKey(*elsewhere, QStringLiteral("EvidenceInv"), key);
}

TEST_P(InventoryRecordWindowTest, FinishAddsTheMissingItemsAndShowsTheStoredTotals)
{
    const QString key = newInventory();
    scan(key, "SO26EVP000001", shelf);
    scan(key, "SO26EVP000002", shelf);
    auto window = openWindow();
    {
        ScriptedPrompter prompts;
        prompts.expectTask(0, finishInstruction);
        window->action(C::Finish)->trigger();
        ASSERT_EQ(prompts.prompts().size(), 1u);
        // The item elsewhere is an exception; the one without a location is missing.
        EXPECT_EQ(prompts.prompts()[0].detail,
                  finishIntro +
                      QStringLiteral("There are 2 exceptions or missing items that need to be added "
                                     "to this inventory."));
        EXPECT_EQ(prompts.prompts()[0].choices[0],
                  QStringLiteral(
                      "Change the inventory's state to Finished and add the 2 exceptions or missing items."));
    }
    EXPECT_FALSE(column("DateEnd", key).isNull());
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM EvidenceInvItems WHERE EvidenceInvKey = :K AND ScanDate IS NULL", key),
        1);
    window->updateControls();
    EXPECT_EQ(window->stateLabel()->text(), QStringLiteral("Finished"));
    EXPECT_TRUE(window->itemPages()->isTabVisible(2));

    // The totals are those kept at the finish, whatever the rows say later.
    const TotalResults stored = module->totalResults(key);
    data->evidence().exec("DELETE FROM EvidenceInvItems WHERE EvidenceInvKey = :K AND ScanDate IS NULL",
                          {{"K", key}});
    window->action(C::Refresh)->trigger();
    QStringList shown;
    for (QLineEdit* field : window->totalFields())
        shown << field->text();
    EXPECT_EQ(shown, (QStringList{QString::number(stored.totalItems), QStringLiteral("2"),
                                  QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                                  QStringLiteral("0"), QStringLiteral("0")}));
}

TEST_P(InventoryRecordWindowTest, CancelledFinishChangesNothing)
{
    const QString key = newInventory();
    auto window = openWindow();
    ScriptedPrompter prompts;
    prompts.expectTask(1, finishInstruction);
    window->action(C::Finish)->trigger();
    EXPECT_TRUE(column("DateEnd", key).isNull());
    EXPECT_EQ(count("SELECT COUNT(*) FROM EvidenceInvItems WHERE EvidenceInvKey = :K", key), 0);
}

TEST_P(InventoryRecordWindowTest, RefusesWhenAnotherWorkstationChangedTheState)
{
    const QString key = scannedInventory();
    auto window = openWindow();
    ASSERT_TRUE(window->action(C::Finish)->isEnabled());
    {
        // Finished elsewhere while the user reads the question.
        ScriptedPrompter prompts;
        prompts.expectTask(0, finishInstruction).whileShown([&] {
            otherWorkstation(key).finish(key, QDateTime::currentDateTime());
        });
        prompts.expectError(QStringLiteral("Inventory is Finished."));
        window->action(C::Finish)->trigger();
    }
    EXPECT_EQ(window->stateLabel()->text(), QStringLiteral("Finished"));

    // The window still offers Scan from before; the other workstation approves meanwhile.
    window->action(C::Scan)->setEnabled(true);
    {
        ScriptedPrompter prompts;
        prompts.expectError(QStringLiteral("Inventory is Finished."));
        window->action(C::Scan)->trigger();
    }
    otherWorkstation(key).approve(key, QStringLiteral("1002"), QDateTime::currentDateTime());
    window->action(C::Scan)->setEnabled(true);
    {
        ScriptedPrompter prompts;
        prompts.expectError(QStringLiteral("Inventory is Approved."));
        window->action(C::Scan)->trigger();
    }
    EXPECT_EQ(scans, 0);
}

TEST_P(InventoryRecordWindowTest, ApproveIsRefusedWhenUnfinishedElsewhere)
{
    const QString key = newInventory();
    module->finish(key, QDateTime::currentDateTime());
    auto window = openWindow();
    ScriptedPrompter prompts;
    prompts.expectConfirm(PromptAnswer::Yes, longApprove).whileShown([&] {
        otherWorkstation(key).unfinish(key);
    });
    prompts.expectError(QStringLiteral("Inventory is not Finished."));
    window->action(C::Approve)->trigger();
    EXPECT_TRUE(column("ApprovedBy", key).isNull());
}

TEST_P(InventoryRecordWindowTest, ApproveAsksAboutExceptionsAndUnapproveReverts)
{
    // Without exceptions: every item in custody and not archived was scanned at its place.
    data->evidence().exec("DELETE FROM EVP_PRP WHERE EVPNO <> 'SO26EVP000001'");
    const QString clean = newInventory();
    scan(clean, "SO26EVP000001", shelf);
    module->finish(clean, QDateTime::currentDateTime());
    {
        auto window = openWindow();
        ScriptedPrompter prompts;
        prompts.expectConfirm(PromptAnswer::Yes, shortApprove);
        window->action(C::Approve)->trigger();
        EXPECT_EQ(column("ApprovedBy", clean).toString(), QStringLiteral("1001"));
        EXPECT_FALSE(column("DateApproved", clean).isNull());
        EXPECT_EQ(window->stateLabel()->text(), QStringLiteral("Approved"));
        EXPECT_EQ(enabled(*window),
                  (InventoryCommands{C::Unapprove, C::ScannedItemsReport, C::ExceptionsReport, C::Refresh}));

        prompts.expectConfirm(PromptAnswer::No,
                              QStringLiteral("Are you sure you want to un-approve the current inventory?"));
        window->action(C::Unapprove)->trigger();
        EXPECT_EQ(column("ApprovedBy", clean).toString(), QStringLiteral("1001"));
        prompts.expectConfirm(PromptAnswer::Yes,
                              QStringLiteral("Are you sure you want to un-approve the current inventory?"));
        window->action(C::Unapprove)->trigger();
        EXPECT_TRUE(column("ApprovedBy", clean).isNull());
        EXPECT_TRUE(column("DateApproved", clean).isNull());
        EXPECT_EQ(window->stateLabel()->text(), QStringLiteral("Finished"));
    }
    addItem("SO26EVP000009", true, false, annex);
    const QString withExceptions = newInventory();
    module->finish(withExceptions, QDateTime::currentDateTime());
    auto window = openWindow();
    ScriptedPrompter prompts;
    prompts.expectConfirm(PromptAnswer::No, longApprove);
    window->action(C::Approve)->trigger();
    EXPECT_TRUE(column("ApprovedBy", withExceptions).isNull());
}

TEST_P(InventoryRecordWindowTest, UnfinishClearsTheMissingItems)
{
    const QString key = newInventory();
    scan(key, "SO26EVP000001", shelf);
    module->finish(key, QDateTime::currentDateTime());
    const int missing = module->unscannedCount(key);
    ASSERT_GT(missing, 1);
    auto window = openWindow();
    ScriptedPrompter prompts;
    prompts.expectTask(0, unfinishInstruction);
    window->action(C::Unfinish)->trigger();
    ASSERT_EQ(prompts.prompts().size(), 1u);
    EXPECT_EQ(prompts.prompts()[0].detail, unfinishTask(missing).content);
    EXPECT_TRUE(column("DateEnd", key).isNull());
    EXPECT_EQ(module->unscannedCount(key), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM EvidenceInvItems WHERE EvidenceInvKey = :K", key), 1);
    EXPECT_EQ(window->stateLabel()->text(), QStringLiteral("Not Finished"));
}

TEST_P(InventoryRecordWindowTest, ScanningElsewhereLeavesScanShowUsersAndRefresh)
{
    const QString key = scannedInventory();
    auto window = openWindow();
    window->itemPages()->setCurrentIndex(2);
    const ScanningLock elsewhere(data->evidence(), key, QStringLiteral("1001"), QStringLiteral("DESK7"));
    window->timerTick();
    EXPECT_EQ(window->operationLabel()->text(), QStringLiteral("Scanning Open"));
    EXPECT_EQ(enabled(*window), (InventoryCommands{C::Scan, C::ShowScanningUsers, C::Refresh}));
    {
        ScriptedPrompter prompts;
        prompts.expectInformation(
            QStringLiteral("The following users are currently scanning: \r\n\r\nDOE, JANE (DESK7)"));
        window->action(C::ShowScanningUsers)->trigger();
    }
    // A third user may scan too, but not finish.
    window->action(C::Scan)->trigger();
    EXPECT_EQ(scans, 1);
    window->action(C::Finish)->setEnabled(true);
    ScriptedPrompter prompts;
    prompts.expectError(QStringLiteral("Cannot Finish inventory."));
    window->action(C::Finish)->trigger();
}

TEST_P(InventoryRecordWindowTest, ScanClearsMissingRowsOnlyWhenTheUserAgrees)
{
    const QString key = newInventory();
    scan(key, "SO26EVP000001", shelf);
    // Rows never scanned, as an earlier finish leaves them.
    data->evidence().exec("INSERT INTO EvidenceInvItems (UniqueKey, EvidenceInvKey, Evpno, Archive) VALUES "
                          "('M1', :K, 'SO26EVP000002', 0)",
                          {{"K", key}});
    auto window = openWindow();
    const QString instruction =
        QStringLiteral("Are you sure you want to continue the scanning operation for the current inventory?");
    {
        ScriptedPrompter prompts;
        prompts.expectTask(1, instruction);
        window->action(C::Scan)->trigger();
    }
    EXPECT_EQ(scans, 0);
    EXPECT_EQ(module->unscannedCount(key), 1);
    {
        ScriptedPrompter prompts;
        prompts.expectTask(0, instruction);
        window->action(C::Scan)->trigger();
    }
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(module->unscannedCount(key), 0);
}

TEST_P(InventoryRecordWindowTest, DeleteAndUpdateLocationWorkOnTheScannedRow)
{
    const QString key = newInventory();
    scan(key, "SO26EVP000001", shelf);
    scan(key, "SO26EVP000002", shelf); // expected at the annex
    auto window = openWindow();
    window->itemPages()->setCurrentIndex(1);
    WdMSQuery& exceptions = module->qryEvidenceInvExceptions();
    ASSERT_TRUE(exceptions.locate(QStringLiteral("Evpno"), QStringLiteral("SO26EVP000002")));
    window->updateControls();
    ASSERT_TRUE(window->action(C::UpdateLocation)->isEnabled());
    {
        ScriptedPrompter prompts;
        prompts.expectConfirm(
            PromptAnswer::Yes,
            QStringLiteral("Move the selected item \r\nfrom location ANNEX/B2\r\nto location MAIN/A1?"));
        window->action(C::UpdateLocation)->trigger();
    }
    EXPECT_EQ(data->evidence().scalar("SELECT LOCNO FROM EVP_PRP WHERE EVPNO = 'SO26EVP000002'").toString(),
              QString::number(shelf));
    EXPECT_EQ(exceptions.recordCount(), 0);

    window->itemPages()->setCurrentIndex(0);
    ASSERT_TRUE(
        module->qryEvidenceInvItems().locate(QStringLiteral("Evpno"), QStringLiteral("SO26EVP000001")));
    window->updateControls();
    {
        ScriptedPrompter prompts;
        prompts.expectConfirm(PromptAnswer::Yes,
                              QStringLiteral("Are you sure you want to delete the selected item?"));
        window->action(C::DeleteItem)->trigger();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM EvidenceInvItems WHERE EvidenceInvKey = :K", key), 1);
    EXPECT_EQ(module->qryEvidenceInvItems().recordCount(), 1);
}

// The actions of the menu a right click on the grid opens, none when no menu opens.
QList<QAction*> contextMenuOf(QTableView* grid)
{
    QList<QAction*> shown;
    bool opened = false;
    QTimer::singleShot(0, grid, [&shown, &opened] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            opened = true;
            shown = menu->actions();
            menu->close();
        }
    });
    Q_EMIT grid->customContextMenuRequested(grid->visualRect(grid->currentIndex()).center());
    // A menu that never opened leaves the timer to run here.
    QCoreApplication::processEvents();
    return opened ? shown : QList<QAction*>{};
}

TEST_P(InventoryRecordWindowTest, RightClickOffersWhatTheRowAllows)
{
    const QString key = newInventory();
    scan(key, "SO26EVP000001", shelf);
    scan(key, "SO26EVP000002", shelf); // expected at the annex
    auto window = openWindow();

    window->itemPages()->setCurrentIndex(0);
    ASSERT_TRUE(module->qryEvidenceInvItems().locate(QStringLiteral("Evpno"), QStringLiteral("SO26EVP000001")));
    EXPECT_EQ(contextMenuOf(window->scannedGrid()), (QList<QAction*>{window->action(C::DeleteItem)}));
    ASSERT_TRUE(module->qryEvidenceInvItems().locate(QStringLiteral("Evpno"), QStringLiteral("SO26EVP000002")));
    EXPECT_EQ(contextMenuOf(window->scannedGrid()),
              (QList<QAction*>{window->action(C::DeleteItem), window->action(C::UpdateLocation)}));

    // Once finished nothing on the lists may change: no menu at all.
    module->finish(key, QDateTime(QDate(2026, 5, 5), QTime(10, 0)));
    window->itemPages()->setCurrentIndex(1);
    EXPECT_TRUE(contextMenuOf(window->exceptionsGrid()).isEmpty());
}

TEST_P(InventoryRecordWindowTest, PointingAtScanningOpenNamesWhoScans)
{
    const QString key = scannedInventory();
    auto window = openWindow();
    const auto hover = [&window] {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(window->operationLabel(), &enter);
        return window->operationLabel()->toolTip();
    };
    EXPECT_TRUE(hover().isEmpty());
    {
        const ScanningLock elsewhere(data->evidence(), key, QStringLiteral("1001"), QStringLiteral("DESK7"));
        window->timerTick();
        EXPECT_EQ(hover(), QStringLiteral("DOE, JANE (DESK7)"));
    }
    // The scanner left: the next look names nobody.
    window->timerTick();
    EXPECT_TRUE(hover().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, InventoryRecordWindowTest, ::testing::ValuesIn(allEngines()),
                         engineParamName);

} // namespace
