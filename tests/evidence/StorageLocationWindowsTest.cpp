// The storage-location choice and the two commands that move items with it, the record view's and
// the main window's, driven as a user drives them, headless, on both engines.
#include "db/Barcodes.h"
#include "db/RecordLocks.h"
#include "evidence/BatchScanWindow.h"
#include "evidence/EvidenceGrid.h"
#include "evidence/EvidenceRecordView.h"
#include "evidence/StorageLocationDialog.h"
#include "search/LookupComboBox.h"
#include "tests/evidence/CustodyFixture.h"
#include "tests/evidence/LocationFixture.h"
#include "tests/evidence/MainWindowFixture.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/ScriptedPrompter.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>

using namespace ek;
using namespace ek::test;

namespace {

// The expected messages below join their lines with carriage return and line feed, so every
// multi-line text is built from this constant.
const QString crlf = QStringLiteral("\r\n");
// Property number of the one item the record-view tests add, place on the shelf and open.
const QString evp1 = QStringLiteral("SO26EVP000001");

// Picks the location by its description, as a user picks it from the list.
void pick(StorageLocationDialog& dialog, const QString& description)
{
    // ASSERT_TRUE in a void helper returns only from pick, so a failed pick fails the test while
    // the caller carries on. The description is streamed into the message so the failure shows
    // which text was not in the list.
    ASSERT_TRUE(dialog.locationBox()->selectRowByText(description, true)) << description.toStdString();
}

// --- the dialog

class LocationDialogTest : public CustodyEngineTest
{
protected:
    // Both locations are added before createModule. When the base SetUp has skipped the engine,
    // the early return leaves everything unprepared, and GoogleTest then skips the test body.
    void SetUp() override
    {
        CustodyEngineTest::SetUp();
        if (IsSkipped())
            return;
        Locations locations(*data);
        // The numbers come from add rather than being fixed, so every later check compares against
        // shelf and locker and never against literal values.
        shelf = locations.add(QStringLiteral("MAIN"), QStringLiteral("A1"));
        locker = locations.add(QStringLiteral("ANNEX"), QStringLiteral("B2"));
        createModule();
    }

    // Both stay -1 until SetUp assigns them. -1 is also the value the tests pass to setLocNo for a
    // dialog that opens with no location.
    qint64 shelf = -1;
    qint64 locker = -1;
};

// One row of the OK-button table: how many items the dialog is told about, whether it opens on the
// shelf, what is picked, the single prompt expected with its answer, and whether the dialog should
// end accepted.
struct OkCase
{
    const char* name;
    int itemCount;
    bool startOnShelf; // the dialog opens on MAIN/A1
    const char* chosen; // description picked; none leaves the box as it opened
    // A Warning row scripts expectWarning and never reads answer; any other kind scripts
    // expectConfirm with answer.
    PromptKind prompt;
    const char* text;
    PromptAnswer answer;
    bool accepted;
};

// The rows cover the rules in turn: nothing chosen warns, choosing the location already shown
// warns, and otherwise a confirmation whose answer decides acceptance. The question's wording
// changes with the count, 1 against 3.
const OkCase okCases[] = {
    {"NothingSelected", 3, false, nullptr, PromptKind::Warning, "No storage location selected.", PromptAnswer::Yes, false},
    {"SameAsShown", 1, true, "MAIN/A1", PromptKind::Warning, "Storage location is already set to MAIN/A1.", PromptAnswer::Yes, false},
    {"OneItemAgreed", 1, true, "ANNEX/B2", PromptKind::Confirmation, "Update storage location to ANNEX/B2?", PromptAnswer::Yes, true},
    {"OneItemDeclined", 1, false, "ANNEX/B2", PromptKind::Confirmation, "Update storage location to ANNEX/B2?", PromptAnswer::No, false},
    // For several items nothing is shown at first, so any location may be chosen.
    {"SeveralItems", 3, false, "MAIN/A1", PromptKind::Confirmation,
     "Update storage location of the 3 selected property items to MAIN/A1?", PromptAnswer::Yes, true},
};

} // namespace

// Each row gets its own prompter and dialog inside the loop, so neither a row's script nor its
// dialog state reaches the next row. SCOPED_TRACE tags every failure with the row's name.
TEST_P(LocationDialogTest, OkFollowsItsThreeRules)
{
    for (const OkCase& c : okCases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompter prompts;
        if (c.prompt == PromptKind::Warning)
            prompts.expectWarning(QLatin1String(c.text));
        else
            prompts.expectConfirm(c.answer, QLatin1String(c.text));
        StorageLocationDialog dialog(*module);
        dialog.setPropertyItemCount(c.itemCount);
        // SameAsShown depends on opening on the shelf and then picking MAIN/A1 again.
        // NothingSelected opens on -1 and picks nothing.
        dialog.setLocNo(c.startOnShelf ? shelf : -1);
        dialog.show();
        if (c.chosen)
            pick(dialog, QLatin1String(c.chosen));
        dialog.okButton()->click();
        EXPECT_TRUE(prompts.scriptDone());
        // Only a Yes to the confirmation accepts. Both warnings and a No leave the result short of
        // Accepted.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(dialog.isVisible(), !c.accepted) << "a refusal keeps the dialog open";
        if (c.accepted) {
            // Traced: OneItemAgreed picks ANNEX/B2, so locNo must be locker. SeveralItems picks
            // MAIN/A1, so it must be shelf.
            EXPECT_EQ(dialog.locNo(), QString::fromLatin1(c.chosen) == QLatin1String("MAIN/A1") ? shelf : locker);
        }
    }
}

// Text goes into the combo box's own line edit. Emitting editingFinished runs the same lookup that
// leaving the field or finishing a scan would run.
TEST_P(LocationDialogTest, ALocationBarcodeTypedOrScannedSelectsItsLocation)
{
    StorageLocationDialog dialog(*module);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Update Storage Location"));
    EXPECT_TRUE(dialog.okButton()->isDefault());
    QLineEdit* typed = dialog.locationBox()->lineEdit();
    // locNoToBarcode turns the locker's number into its barcode text, and the box must map that
    // text back to the same location.
    typed->setText(barcode::locNoToBarcode(locker));
    Q_EMIT typed->editingFinished();
    EXPECT_EQ(dialog.locNo(), locker);
    EXPECT_EQ(dialog.locationBox()->currentText(), QStringLiteral("ANNEX/B2"));
    // The start of a description finds it too; a barcode of no location leaves the choice as it was.
    typed->setText(QStringLiteral("mai"));
    Q_EMIT typed->editingFinished();
    EXPECT_EQ(dialog.locNo(), shelf);
    // locker + 1000 is neither of the two locations added in SetUp, so the lookup finds nothing
    // and locNo keeps shelf from the previous step.
    typed->setText(barcode::locNoToBarcode(locker + 1000));
    Q_EMIT typed->editingFinished();
    EXPECT_EQ(dialog.locNo(), shelf);
}

// selectNewStorageLocation returns the chosen number, or -1. It is called here with no parent, 2
// items and shelf as the default. The first handler cancels and the second picks ANNEX/B2 and
// confirms.
TEST_P(LocationDialogTest, TheChoiceComesBackOnOkAndNoneOnCancel)
{
    ScriptedPrompter prompts;
    whenModalOpens<StorageLocationDialog>("location dialog", [](StorageLocationDialog& d) { d.reject(); });
    // A cancel gives -1 even though shelf was passed as the default.
    EXPECT_EQ(selectNewStorageLocation(*module, nullptr, 2, shelf), -1);

    // With 2 items the plural wording is expected, even though a default location was given.
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Update storage location of the 2 selected property items to ANNEX/B2?"));
    whenModalOpens<StorageLocationDialog>("location dialog", [this](StorageLocationDialog& d) {
        EXPECT_EQ(d.locNo(), shelf) << "the default is selected";
        pick(d, QStringLiteral("ANNEX/B2"));
        d.okButton()->click();
    });
    EXPECT_EQ(selectNewStorageLocation(*module, nullptr, 2, shelf), locker);
}

// Every test of the suite runs once per engine from allEngines, each named by engineParamName.
INSTANTIATE_TEST_SUITE_P(Engines, LocationDialogTest, ::testing::ValuesIn(allEngines()), engineParamName);

// --- the record view's command

namespace {

// The fixture derives from LocationDialogTest only for its shelf and locker fields. SetUp calls
// CustodyEngineTest::SetUp directly, so the parent's SetUp, which would add both locations and
// create the module a second time, never runs.
class RecordViewLocationTest : public LocationDialogTest
{
protected:
    void SetUp() override
    {
        CustodyEngineTest::SetUp();
        if (IsSkipped())
            return;
        Locations locations(*data);
        shelf = locations.add(QStringLiteral("MAIN"), QStringLiteral("A1"));
        locker = locations.add(QStringLiteral("ANNEX"), QStringLiteral("B2"));
        // The item is added and placed on the shelf before createModule, so the module is created
        // with evp1 already stored on MAIN/A1.
        data->addItem(evp1);
        locations.put(evp1, shelf);
        createModule();
    }
    // The view is reset first, so it is destroyed before the base TearDown releases anything it
    // was built over.
    void TearDown() override
    {
        view.reset();
        CustodyEngineTest::TearDown();
    }

    // The module's item query is closed before EvpNo is set, so the reopen runs with evp1.
    // updateCommands sets the actions' enabled state from fullAccess, which the tests read right
    // after openView.
    EvidenceRecordView& openView(bool fullAccess)
    {
        WdMSQuery& item = module->qryViewEvp();
        item.close();
        item.paramByName(QStringLiteral("EvpNo")).value = evp1;
        item.open();
        RecordViewSetup setup;
        setup.fullAccess = fullAccess;
        view = std::make_unique<EvidenceRecordView>(*module, setup);
        view->updateCommands();
        return *view;
    }
    // Reads the description that the view's LOCNO box shows, such as MAIN/A1, rather than the
    // stored number.
    QString shownLocation() const { return static_cast<LookupComboBox*>(view->field(QStringLiteral("LOCNO")))->currentText(); }

    std::unique_ptr<EvidenceRecordView> view;
};

} // namespace

// The brand is typed but not saved when the command runs. Afterwards the typed text must be
// stored, the item moved, the box showing the new place and no record lock left.
TEST_P(RecordViewLocationTest, MovesTheItemAfterSavingWhatWasTyped)
{
    EvidenceRecordView& v = openView(true);
    ASSERT_TRUE(v.action(QStringLiteral("actUpdateLocation"))->isEnabled());
    EXPECT_EQ(v.action(QStringLiteral("actUpdateLocation"))->shortcut(), QKeySequence(Qt::Key_F9));
    // Enters edit mode so that unsaved text exists when the command is triggered.
    v.editInformation();
    auto* brand = qobject_cast<QLineEdit*>(v.field(QStringLiteral("BRAND")));
    brand->setText(QStringLiteral("acme"));
    ScriptedPrompter prompts;
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Update storage location to ANNEX/B2?"));
    whenModalOpens<StorageLocationDialog>("location dialog", [this](StorageLocationDialog& d) {
        EXPECT_EQ(d.locNo(), shelf) << "the item's location is offered";
        EXPECT_EQ(d.propertyItemCount(), 1);
        pick(d, QStringLiteral("ANNEX/B2"));
        d.okButton()->click();
    });
    v.action(QStringLiteral("actUpdateLocation"))->trigger();
    EXPECT_TRUE(prompts.scriptDone());
    Locations locations(*data);
    // Locations reads the stored location as the decimal text of its number, so the expected value
    // is QString::number(locker).
    EXPECT_EQ(locations.of(evp1), QString::number(locker));
    // Typed as "acme", expected back as "ACME". The value is trimmed before the comparison.
    EXPECT_EQ(data->evidence().scalar("SELECT BRAND FROM EVP_PRP").toString().trimmed(), QStringLiteral("ACME"));
    EXPECT_EQ(shownLocation(), QStringLiteral("ANNEX/B2"));
    // A count of zero shows that the command gave back every record lock it took.
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

// A second connection puts the same item into edit and keeps it there for the rest of the test.
// The move then reports 0 updated and lists evp1 under items being edited elsewhere.
TEST_P(RecordViewLocationTest, AnItemHeldElsewhereStaysAndTheUserIsTold)
{
    EvidenceRecordView& v = openView(true);
    auto other = data->dbs.connect(QStringLiteral("Evidence"));
    WdMSQuery held(other.get(), QStringList{"SELECT * FROM EVP_PRP WHERE EVPNO = :N"});
    held.paramByName("N").value = evp1;
    held.open();
    held.edit();
    ScriptedPrompter prompts;
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Update storage location to ANNEX/B2?"));
    prompts.expectInformation("0 storage location(s) updated." + crlf + crlf
                              + "1 item(s) were not moved because they are being edited elsewhere.  Property Number(s): " + crlf
                              + crlf + evp1 + crlf);
    whenModalOpens<StorageLocationDialog>("location dialog", [](StorageLocationDialog& d) {
        pick(d, QStringLiteral("ANNEX/B2"));
        d.okButton()->click();
    });
    // The command's method is called directly instead of through the action. The dialog and both
    // prompts are still expected.
    v.updateStorageLocation();
    EXPECT_TRUE(prompts.scriptDone());
    // The item stays on the shelf and the box still reads MAIN/A1, so a refused move leaves both
    // the row and the display unchanged.
    EXPECT_EQ(Locations(*data).of(evp1), QString::number(shelf));
    EXPECT_EQ(shownLocation(), QStringLiteral("MAIN/A1"));
}

// In the item's own storage-location box, a location barcode typed or scanned selects its location.
TEST_P(RecordViewLocationTest, ALocationBarcodeTypedIntoTheItemsBoxSelectsIt)
{
    EvidenceRecordView& v = openView(true);
    v.editInformation();
    auto* box = qobject_cast<LookupComboBox*>(v.field(QStringLiteral("LOCNO")));
    ASSERT_NE(box, nullptr);
    // Without clearing, keyClicks would append the barcode to the description the box already
    // shows.
    box->setEditText(QString());
    QTest::keyClicks(box->lineEdit(), barcode::locNoToBarcode(locker));
    Q_EMIT box->lineEdit()->editingFinished();
    // lookupValue is the stored number as decimal text, while currentText is the description.
    EXPECT_EQ(box->lookupValue(), QString::number(locker));
    EXPECT_EQ(box->currentText(), QStringLiteral("ANNEX/B2"));
}

TEST_P(RecordViewLocationTest, IsRefusedWithoutFullAccess)
{
    EvidenceRecordView& v = openView(false);
    EXPECT_FALSE(v.action(QStringLiteral("actUpdateLocation"))->isEnabled());
    ScriptedPrompter prompts; // no dialog, no question
    // Calling the method despite the disabled action must still move nothing. The prompter has no
    // script, so no dialog or question is expected.
    v.updateStorageLocation();
    EXPECT_EQ(Locations(*data).of(evp1), QString::number(shelf));
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordViewLocationTest, ::testing::ValuesIn(allEngines()), engineParamName);

// --- the main window's command over the search result

namespace {

// Each test calls addLocations itself, before openWindow, rather than relying on SetUp.
class MainWindowLocationTest : public MainWindowFixture
{
protected:
    void addLocations()
    {
        Locations locations(*data);
        shelf = locations.add(QStringLiteral("MAIN"), QStringLiteral("A1"));
        locker = locations.add(QStringLiteral("ANNEX"), QStringLiteral("B2"));
    }
    // The command is found by its object name, miUpdateLocationAll.
    QAction* command() { return window->action(QStringLiteral("miUpdateLocationAll")); }

    qint64 shelf = -1;
    qint64 locker = -1;
};

} // namespace

// Four items are listed: item 2 is held by another connection and item 4 is the one the summary
// reports as archived. Only items 1 and 3 move, and the progress observer is called once per
// listed item.
TEST_P(MainWindowLocationTest, MovesEveryListedItemAndSaysWhatStayed)
{
    addLocations();
    for (int i = 1; i <= 3; ++i)
        addItem({number(i)});
    // Of the four, only this item is added with extra flags, and it is the one the summary below
    // lists as archived.
    addItem({number(4), true, false, true});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    // Archived items are made visible so that the search lists all four, as the count check that
    // follows requires.
    window->setArchivedItemsVisible(true);
    searchAll();
    ASSERT_EQ(list().recordCount(), 4);
    EXPECT_TRUE(command()->isEnabled());
    EXPECT_EQ(command()->shortcut(), QKeySequence(Qt::Key_F9));
    // held is kept until the test ends, so item 2 stays in edit for the whole command.
    auto held = holdElsewhere(number(2));
    std::vector<int> steps;
    // The observer records each done count and checks that the grid is suspended while the move
    // runs. Returning true lets the move continue.
    window->setProgressObserver([&](int done, int) {
        steps.push_back(done);
        EXPECT_TRUE(window->grid()->suspended());
        return true;
    });
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Update storage location of the 4 selected property items to ANNEX/B2?"));
    prompts.expectInformation("2 storage location(s) updated." + crlf + crlf
                              + "1 item(s) were not moved because they are being edited elsewhere.  Property Number(s): " + crlf
                              + crlf + number(2) + crlf + crlf + crlf
                              + "1 item(s) were not moved because they are archived.  Property Number(s): " + crlf + crlf + number(4)
                              + crlf);
    whenModalOpens<StorageLocationDialog>("location dialog", [](StorageLocationDialog& d) {
        EXPECT_EQ(d.locNo(), -1) << "several items: no default";
        pick(d, QStringLiteral("ANNEX/B2"));
        d.okButton()->click();
    });
    command()->trigger();
    EXPECT_TRUE(prompts.scriptDone());
    Locations locations(*data);
    for (int i : {1, 3})
        EXPECT_EQ(locations.of(number(i)), QString::number(locker)) << i;
    // Items 2 and 4 had no location before the command, so after it their stored location is still
    // empty.
    EXPECT_EQ(locations.of(number(2)), QString());
    EXPECT_EQ(locations.of(number(4)), QString());
    // Four steps for four listed items, which counts the two unmoved items as well.
    EXPECT_EQ(steps.size(), 4u);
    EXPECT_FALSE(window->grid()->suspended());
    // The list was refreshed: it shows the new location.
    ASSERT_TRUE(moveTo(number(1)));
    EXPECT_EQ(list().text(QStringLiteral("LOCNO")).trimmed(), QString::number(locker));
}

// A single listed item makes the dialog default to that item's location, and pressing OK on that
// same location only warns.
TEST_P(MainWindowLocationTest, OneListedItemIsOfferedWhereItIs)
{
    addLocations();
    addItem({number(1)});
    Locations(*data).put(number(1), shelf);
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    searchAll();
    prompts.expectWarning(QStringLiteral("Storage location is already set to MAIN/A1."));
    whenModalOpens<StorageLocationDialog>("location dialog", [this](StorageLocationDialog& d) {
        EXPECT_EQ(d.locNo(), shelf);
        d.okButton()->click();
        // The warning leaves the dialog open, as the dialog tests show, so reject is needed to end
        // the modal run.
        d.reject();
    });
    window->updateLocationOfAllSearchResults();
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(Locations(*data).of(number(1)), QString::number(shelf));
}

// The chosen location is deleted after it is picked but before OK. The confirmation still comes,
// then an error naming the number, nothing moves and the grid is not left suspended.
TEST_P(MainWindowLocationTest, ALocationRemovedWhileTheDialogWasOpenIsRefusedAndNothingMoves)
{
    addLocations();
    addItem({number(1)});
    addItem({number(2)});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    searchAll();
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Update storage location of the 2 selected property items to ANNEX/B2?"));
    prompts.expectError(QStringLiteral("Storage location %1 does not exist.").arg(locker));
    whenModalOpens<StorageLocationDialog>("location dialog", [this](StorageLocationDialog& d) {
        pick(d, QStringLiteral("ANNEX/B2"));
        // Deletes the location row straight from EVP_LOC on the test's own connection, behind the
        // dialog.
        data->evidence().exec(QStringLiteral("DELETE FROM EVP_LOC WHERE LOCNO = :L"), {{"L", locker}});
        d.okButton()->click();
    });
    window->updateLocationOfAllSearchResults();
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(Locations(*data).of(number(1)), QString());
    EXPECT_EQ(Locations(*data).of(number(2)), QString());
    EXPECT_FALSE(window->grid()->suspended());
}

// With an empty result the command is disabled. Calling its method anyway gives an information
// message, not an error.
TEST_P(MainWindowLocationTest, AnEmptyListIsTold)
{
    addLocations();
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    searchAll();
    EXPECT_FALSE(command()->isEnabled());
    prompts.expectInformation(QStringLiteral("There are no records to update storage location."));
    window->updateLocationOfAllSearchResults();
    EXPECT_TRUE(prompts.scriptDone());
}

// runOnlyUser opens the window without full access. The method then gives an error, and the item
// keeps its empty location.
TEST_P(MainWindowLocationTest, IsRefusedWithoutFullAccess)
{
    addLocations();
    addItem({number(1)});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow(runOnlyUser));
    searchAll();
    EXPECT_FALSE(command()->isEnabled());
    prompts.expectError(QStringLiteral("You do not have sufficient rights to change evidence records."));
    window->updateLocationOfAllSearchResults();
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(Locations(*data).of(number(1)), QString());
}

// "Batch Scanning" is open to every user; the items it moves show where they are once it closes.
TEST_P(MainWindowLocationTest, BatchScanningMovesScannedItemsAndTheListShowsThem)
{
    addLocations();
    addItem({number(1)});
    addItem({number(2)});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    searchAll();
    QAction* batchScanning = window->action(QStringLiteral("miBatchScanning"));
    ASSERT_TRUE(batchScanning->isEnabled());
    // The batch question has no item count in its wording, and the summary reports a single
    // updated location.
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Update storage location of the selected property item(s) to ANNEX/B2?"))
        .expectInformation(QStringLiteral("1 storage location(s) updated."));
    whenModalOpens<BatchScanWindow>("batch scan", [this](BatchScanWindow& w) {
        EXPECT_TRUE(w.moveButton()->isVisible());
        // The item is scanned first and the location barcode second. The window is then rejected,
        // and the list must still show the move afterwards.
        w.handleScan(number(2));
        w.handleScan(barcode::locNoToBarcode(locker));
        w.reject();
    });
    batchScanning->trigger();
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(Locations(*data).of(number(2)), QString::number(locker));
    ASSERT_TRUE(moveTo(number(2)));
    EXPECT_EQ(list().text(QStringLiteral("LOCNO")).trimmed(), QString::number(locker));
}

// Every main-window test runs once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, MainWindowLocationTest, ::testing::ValuesIn(allEngines()), engineParamName);
