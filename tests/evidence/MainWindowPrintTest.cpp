// The main window's print commands, as a user with the right to use the module (not full access)
// runs them: each previews its report, and the list keeps its rows and its current item.
#include "evidence/DetailRecordDialog.h"
#include "evidence/EvidenceListingDialog.h"
#include "reports/ReportOutput.h"
#include "tests/evidence/MainWindowFixture.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/ScriptedPrompter.h"

#include <QAction>
#include <QDialog>
#include <QCheckBox>
#include <QPrintPreviewDialog>
#include <QPushButton>

using namespace ek;
using namespace ek::test;

namespace {

// The preview runner is cleared after each test, because the runner set in the test captures a
// local list of titles by reference.
class MainWindowPrintTest : public MainWindowFixture
{
protected:
    void TearDown() override
    {
        reports::setReportPreviewRunner({});
        MainWindowFixture::TearDown();
    }
};

TEST_P(MainWindowPrintTest, EachPrintCommandPreviewsItsReportAndTheListStaysWhereItWas)
{
    // Three items: number 1 is evidence, number 2 is found property (evidence false), and number 3
    // is evidence under a second offense; the positional fields follow RoomItem's order.
    addItem({number(1)});
    addItem({number(2), false});
    addItem({number(3), true, false, false, false, QStringLiteral("SO26OFF000002")});
    ASSERT_TRUE(openWindow(runOnlyUser));
    searchAll();
    // Item 2 is made current so the end of the test can check that every print command left it
    // current.
    ASSERT_TRUE(moveTo(number(2)));
    // The row count before any printing, compared with the count after all four commands.
    const int rows = list().recordCount();

    QStringList previews;
    // Each preview is recorded by its window title instead of being shown, so no command waits on
    // a dialog.
    reports::setReportPreviewRunner(
        [&](QPrintPreviewDialog& preview, reports::ReportOutput&) { previews << preview.windowTitle(); });
    ScriptedPrompter prompts;
    for (const char* name : {"miLabel", "miEvidenceListing", "miEvidenceListingAll", "miDetailRecord"})
        ASSERT_TRUE(window->action(QLatin1String(name))->isEnabled()) << name;

    window->action(QStringLiteral("miLabel"))->trigger();
    window->action(QStringLiteral("miEvidenceListingAll"))->trigger();
    // The answer to the options dialog is registered before the command that opens it; the dialog
    // is accepted with its default options.
    whenModalOpens<EvidenceListingDialog>("listing options", [](EvidenceListingDialog& dialog) { dialog.okButton()->click(); });
    window->action(QStringLiteral("miEvidenceListing"))->trigger();
    // The detail record dialog gets all exhibits ticked and is then accepted.
    whenModalOpens<DetailRecordDialog>("detail record dialog", [](DetailRecordDialog& dialog) {
        dialog.allExhibitsBox()->setChecked(true);
        dialog.okButton()->click();
    });
    window->action(QStringLiteral("miDetailRecord"))->trigger();

    // One preview for each command, in the order they ran: the label, the listing for all, the
    // listing, and the detail record.
    ASSERT_EQ(previews.size(), 4);
    EXPECT_EQ(previews[0], QStringLiteral("Evidence Label"));
    EXPECT_EQ(previews[1], previews[2]) << "both listings are the same report";
    // The current item, number 2, was added as found property, and this is the title of the detail
    // report.
    EXPECT_EQ(previews[3], QStringLiteral("Found Property Detail Report"));
    EXPECT_TRUE(list().isActive());
    EXPECT_EQ(list().recordCount(), rows);
    EXPECT_EQ(list().text(QStringLiteral("EVPNO")), number(2));
}

TEST_P(MainWindowPrintTest, WithoutACurrentItemOnlyTheListingWithItsOptionsIsOffered)
{
    ASSERT_TRUE(openWindow(runOnlyUser));
    searchAll();
    // No items were added, so the search leaves the list empty and there is no current item.
    ASSERT_TRUE(list().isEmpty());
    EXPECT_TRUE(window->action(QStringLiteral("miEvidenceListing"))->isEnabled());
    for (const char* name : {"miEvidenceListingAll", "miDetailRecord", "miLabel"})
        EXPECT_FALSE(window->action(QLatin1String(name))->isEnabled()) << name;
}

// The inventory audits open from the main window for users with the inventory right; others are
// told why not.
TEST_P(MainWindowPrintTest, InventoryOpensTheListForUsersWhoMaySeeInventories)
{
    // Set before openWindow so that the window's context carries the inventory module and the
    // access module.
    withInventory = true;
    ASSERT_TRUE(openWindow(QStringLiteral("EVIDTECH")));
    // EVIDTECH has the command enabled, yet triggering it shows only this error.
    ASSERT_TRUE(window->action(QStringLiteral("miInventory"))->isEnabled());
    {
        ScriptedPrompter prompts;
        prompts.expectError(QStringLiteral("You do not have sufficient rights to access inventory."));
        window->action(QStringLiteral("miInventory"))->trigger();
        // The scripted error was shown.
        EXPECT_TRUE(prompts.scriptDone());
    }
    // openWindow rebuilds the suite, the modules and the window for the second login.
    ASSERT_TRUE(openWindow(QStringLiteral("CLERK")));
    QString caption;
    // The inventory list opens as a modal dialog; its title is read and the dialog is rejected so
    // that the trigger returns.
    whenModalOpens<QDialog>("inventory list", [&caption](QDialog& list) {
        caption = list.windowTitle();
        list.reject();
    });
    ScriptedPrompter prompts;
    // Any other message shown while the list opens is accepted instead of failing the test.
    prompts.setAcceptUnscriptedMessages(true);
    window->action(QStringLiteral("miInventory"))->trigger();
    EXPECT_EQ(caption, QStringLiteral("Inventory Search"));
}

INSTANTIATE_TEST_SUITE_P(Engines, MainWindowPrintTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
