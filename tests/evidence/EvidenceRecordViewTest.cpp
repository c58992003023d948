// The record view driven as a user drives it, headless, with scripted answers, on both engines.
#include "db/AuditIdentity.h"
#include "db/Error.h"
#include "evidence/CocEntryForm.h"
#include "evidence/EvidenceRecordView.h"
#include "reports/ReportOutput.h"
#include "search/LookupComboBox.h"
#include "tests/evidence/CustodyFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "ui/HelpWindow.h"
#include "ui/ProgramAbout.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTableView>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// The only item SetUp adds; every stored() read and every view in this file targets it.
const QString evp1 = QStringLiteral("SO26EVP000001");

// Each test runs once per engine. The scripted answers below let the view run headless without
// real dialogs.
class RecordViewTest : public CustodyEngineTest
{
protected:
    void SetUp() override
    {
        CustodyEngineTest::SetUp();
        if (IsSkipped())
            return;
        // The item is added before createModule, so the module starts with it present.
        data->addItem(evp1);
        createModule();
    }
    void TearDown() override
    {
        // The view is destroyed first because it was built over the module, which the base
        // teardown releases.
        view.reset();
        CustodyEngineTest::TearDown();
    }

    EvidenceRecordView& openView(bool fullAccess = true, bool inventoryAccess = false)
    {
        WdMSQuery& item = module->qryViewEvp();
        item.close();
        item.paramByName(QStringLiteral("EvpNo")).value = evp1;
        item.open();
        RecordViewSetup setup;
        setup.fullAccess = fullAccess;
        setup.inventoryAccess = inventoryAccess;
        // Scripted custody dialog: it writes cocEvent into the new entry and reports acceptance
        // unless cocEvent is empty, so an empty event acts as a cancel.
        setup.cocEntryDialog = [this](DataSet& entry) {
            entry.setValue(QStringLiteral("event"), cocEvent);
            return !cocEvent.isEmpty();
        };
        // Every analysis task the view starts is cancelled.
        setup.analysisTaskDialog = [](DataSet& task) { task.cancel(); };
        setup.personTypeDialog = [this] { return personType; };
        // Logs the offense number it is given and rewrites COURTNO on every row directly, so a
        // test can see whether the view reread the item afterwards.
        setup.offenseImport = [this](const QString& offenseNo, QWidget*) {
            importedFrom << offenseNo;
            data->evidence().exec("UPDATE EVP_PRP SET COURTNO = 'IMPORTED'");
        };
        // Logs the name-index number the view passes and returns chosenPerson; empty, the default,
        // means nobody was chosen.
        setup.nameIndexLink = [this](const QString& mniNo) {
            linkedWith << mniNo;
            return chosenPerson;
        };
        // Replaces any earlier view; a reference from an earlier openView must not be used after
        // this.
        view = std::make_unique<EvidenceRecordView>(*module, setup);
        return *view;
    }

    // qobject_cast yields null when the field is not a line edit, so this is for text columns
    // only.
    QLineEdit* lineEdit(const char* column) const { return qobject_cast<QLineEdit*>(view->field(QLatin1String(column))); }
    void type(const char* column, const QString& text)
    {
        QLineEdit* edit = lineEdit(column);
        edit->setText(text);
        // setText alone does not emit editingFinished; emitting it makes the view take the value
        // as if the user had left the field.
        Q_EMIT edit->editingFinished();
    }
    QString stored(const char* column)
    {
        return data->evidence()
            .scalar(QStringLiteral("SELECT %1 FROM EVP_PRP WHERE EVPNO = :N").arg(QLatin1String(column)), {{"N", evp1}})
            .toString()
            .trimmed();
    }
    void trigger(const char* action) { view->action(QLatin1String(action))->trigger(); }

    // Default event for custody entries made through the scripted dialog; tests change it before
    // triggering actAddCoc.
    QString cocEvent = QStringLiteral("RECEIVED");
    QString personType = QStringLiteral("SU");
    // Empty means the name-index lookup returns nobody.
    QString chosenPerson;
    QStringList linkedWith;
    QStringList importedFrom;
    std::unique_ptr<EvidenceRecordView> view;
};

} // namespace

TEST_P(RecordViewTest, ShowsTheItemWithItsStateAndRefusesChangesToLimitedAccess)
{
    // Custody and archive set with EVIDENCE 0, so the labels should read in custody, found
    // property and archived.
    data->evidence().exec("UPDATE EVP_PRP SET CUSTODY = 1, ARCHIVE = 1, EVIDENCE = 0, ENTERBY = 'JDOE'");
    // false gives limited access: editing, custody, task, add-another and delete-person commands
    // are expected disabled.
    EvidenceRecordView& v = openView(false);
    EXPECT_EQ(v.windowTitle(), QStringLiteral("Evidence Number: ") + evp1);
    EXPECT_EQ(v.custodyLabel()->text(), QStringLiteral("IN CUSTODY"));
    EXPECT_EQ(v.kindLabel()->text(), QStringLiteral("FOUND PROPERTY"));
    EXPECT_FALSE(v.archivedLabel()->isHidden());
    EXPECT_TRUE(v.statusBar()->currentMessage().startsWith(QStringLiteral("Entered By: JDOE")));
    EXPECT_EQ(v.pages()->currentIndex(), 0);
    EXPECT_EQ(v.pages()->count(), 5) << "no inventory history without inventory access";
    EXPECT_EQ(v.pages()->tabText(4), QStringLiteral("History"));
    EXPECT_FALSE(v.informationPanel()->isEnabled());
    for (const char* name : {"actEditInformation", "actAddCoc", "actDeleteCoc", "actAddTask", "actAddAnother", "actDeletePerson"})
        EXPECT_FALSE(v.action(QLatin1String(name))->isEnabled()) << name;
    // Save and exit stays available to limited access, so the window can still be closed the usual
    // way.
    EXPECT_TRUE(v.action(QStringLiteral("actSaveExit"))->isEnabled());
    // The custody buttons are on the tool bar while their page is shown.
    EXPECT_FALSE(v.toolBarButton(QStringLiteral("actAddCoc"))->isVisible());
    v.pages()->setCurrentIndex(2);
    // Called after switching pages so the tool bar reflects the custody page. The button shows
    // there but stays disabled for limited access.
    v.updateCommands();
    EXPECT_TRUE(v.toolBarButton(QStringLiteral("actAddCoc"))->isVisible());
    EXPECT_FALSE(v.toolBarButton(QStringLiteral("actAddCoc"))->isEnabled());
}

TEST_P(RecordViewTest, UsersWhoWorkOnInventoriesSeeTheItemsInventoryHistory)
{
    // An inventory with one scan of the item, recorded with a found location and custody flag set.
    data->evidence().exec("INSERT INTO EvidenceInv (UniqueKey, Description, DateStart, IsPartial) VALUES ('I1', 'SPRING AUDIT', :S, 1)",
                          {{"S", QDateTime(QDate(2026, 4, 1), QTime(8, 0))}});
    data->evidence().exec("INSERT INTO EvidenceInvItems (UniqueKey, EvidenceInvKey, Evpno, ScanDate, FoundLocno, Archive, Custody) "
                          "VALUES ('S1', 'I1', :N, :S, 5, 0, 1)",
                          {{"N", evp1}, {"S", QDateTime(QDate(2026, 4, 1), QTime(9, 0))}});
    // Inventory access adds a sixth page ahead of History, moving History to index 5.
    EvidenceRecordView& v = openView(false, true);
    ASSERT_EQ(v.pages()->count(), 6);
    EXPECT_EQ(v.pages()->tabText(4), QStringLiteral("Inventory History"));
    EXPECT_EQ(v.pages()->tabText(5), QStringLiteral("History"));
    QAbstractItemModel* model = v.inventoryGrid()->model();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Item Status"));
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("SPRING AUDIT"));
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("Wrong Location")) << "scanned, but expected nowhere";
    EXPECT_EQ(model->index(0, 9).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

// The History page reads the item's audit trail when it is shown, and again each time, so that it
// holds what was changed meanwhile.
TEST_P(RecordViewTest, HistoryPageShowsTheItemsChangesWhenShown)
{
    // The audit identity is user, id and workstation; the grid shows the first two as "JDOE
    // (1234)" and the third on its own.
    setAuditIdentity({"JDOE", "1234", "WS-7"});
    data->evidence().exec("UPDATE EVP_PRP SET DESCRIPT = 'Bag' WHERE EVPNO = :N", {{"N", evp1}});
    EvidenceRecordView& v = openView();
    auto* page = v.findChild<QTableView*>(QStringLiteral("AuditHistory"));
    ASSERT_NE(page, nullptr);
    QAbstractItemModel* model = page->model();
    EXPECT_EQ(model->rowCount(), 0) << "read only when shown";
    v.pages()->setCurrentWidget(page);
    // Row 0 is the item's addition in SetUp, and row 1 is the description update above.
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Changes"));
    EXPECT_EQ(model->index(0, 4).data().toString(), QStringLiteral("Added"));
    EXPECT_EQ(model->index(1, 1).data().toString(), QStringLiteral("JDOE (1234)"));
    EXPECT_EQ(model->index(1, 2).data().toString(), QStringLiteral("WS-7"));
    EXPECT_EQ(model->index(1, 3).data().toString(), QStringLiteral("EVP_PRP"));
    EXPECT_EQ(model->index(1, 4).data().toString(), QStringLiteral("Changed"));
    EXPECT_EQ(model->index(1, 5).data().toString(), QStringLiteral("DESCRIPT: (empty) → Bag"));

    // Added directly after the page was read, to show the page picks up rows written since.
    data->evidence().exec("INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, PERSON, EVENT, SEALED, SEALBROKE, RESEALED, CHAINLINK) "
                          "VALUES ('C9', :N, 'SMITH', 'RECEIVED', 0, 0, 0, '0123abcd')",
                          {{"N", evp1}});
    // Leaving the page and coming back rereads the trail; showing it again is what triggers the
    // read.
    v.pages()->setCurrentIndex(0);
    v.pages()->setCurrentWidget(page);
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(2, 3).data().toString(), QStringLiteral("EVP_COC"));
    EXPECT_TRUE(model->index(2, 5).data().toString().contains(QStringLiteral("EVENT: RECEIVED")));
    EXPECT_FALSE(model->index(2, 5).data().toString().contains(QStringLiteral("CHAINLINK"))) << "seals are not for reading";
    // Reset so the identity does not carry into later tests.
    clearAuditIdentity();
}

TEST_P(RecordViewTest, EditedFieldsAreSavedWhenTheWindowCloses)
{
    // The item needs an offense, or focusing the exhibit field would leave it empty.
    data->evidence().exec("UPDATE EVP_PRP SET OFFENSENO = 'SO26OFF000007'");
    EvidenceRecordView& v = openView();
    ScriptedPrompter prompts;
    trigger("actEditInformation");
    ASSERT_TRUE(v.isEditing());
    EXPECT_TRUE(v.informationPanel()->isEnabled());
    type("DESCRIPT", QStringLiteral("blue bicycle"));
    // Leaving the field upper-cases the typed text.
    EXPECT_EQ(lineEdit("DESCRIPT")->text(), QStringLiteral("BLUE BICYCLE"));
    // Unticking evidence flips the label to found property.
    static_cast<QCheckBox*>(v.field(QStringLiteral("EVIDENCE")))->click();
    EXPECT_EQ(v.kindLabel()->text(), QStringLiteral("FOUND PROPERTY"));
    // Entering the exhibit number fills in the offense's next one.
    QFocusEvent focusIn(QEvent::FocusIn);
    QApplication::sendEvent(lineEdit("EXHIBITNO"), &focusIn);
    // No other item of this offense has a number, so the fill gives 1.
    EXPECT_EQ(lineEdit("EXHIBITNO")->text(), QStringLiteral("1"));
    EXPECT_TRUE(stored("DESCRIPT").isEmpty()) << "nothing is written before the window closes";
    // Escape ends editing but keeps the typed values, which save-exit then writes.
    v.escape();
    EXPECT_FALSE(v.isEditing());
    trigger("actSaveExit");
    EXPECT_EQ(v.result(), QDialog::Accepted);
    EXPECT_EQ(stored("DESCRIPT"), QStringLiteral("BLUE BICYCLE"));
    EXPECT_EQ(stored("EXHIBITNO"), QStringLiteral("1"));
    EXPECT_EQ(stored("EVIDENCE"), QStringLiteral("0")) << "the item was evidence and was unticked";
}

TEST_P(RecordViewTest, AValueTheColumnCannotHoldKeepsTheWindowOpenAndWritesNothing)
{
    EvidenceRecordView& v = openView();
    ScriptedPrompter prompts;
    trigger("actEditInformation");
    // A valid value typed first, to show the later refusal writes nothing at all.
    type("BRAND", QStringLiteral("ACME"));
    prompts.expectError(QStringLiteral("Description is too long: at most 50 characters are allowed."));
    // The refused value raises its error as soon as the field is left; the second expectError is
    // for the save attempt.
    type("DESCRIPT", QString(51, QLatin1Char('X')));
    prompts.expectError(QStringLiteral("Description is too long: at most 50 characters are allowed."));
    trigger("actSaveExit");
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_NE(v.result(), QDialog::Accepted);
    // The window stays open with the refused text, and BRAND, though valid, is not written either.
    EXPECT_EQ(lineEdit("DESCRIPT")->text().size(), 51) << "the typed value stays on screen";
    EXPECT_TRUE(stored("BRAND").isEmpty());
    type("DESCRIPT", QStringLiteral("RADIO"));
    trigger("actSaveExit");
    // Once the description fits, the same save-exit writes everything and closes the window.
    EXPECT_EQ(v.result(), QDialog::Accepted);
    EXPECT_EQ(stored("BRAND"), QStringLiteral("ACME"));
}

TEST_P(RecordViewTest, EditingAnItemAnotherWorkstationHoldsIsRefusedAndTheViewStaysReadOnly)
{
    const QString key = data->evidence().scalar("SELECT UNIQUEKEY FROM EVP_PRP").toString();
    QProcess holder;
    // The holder process takes a lock on the item's row through its own connection and prints
    // LOCKED once it holds it.
    holder.start(QStringLiteral(EK_LOCK_HOLDER_WORKER), {data->dbs.connectionString(QStringLiteral("Evidence")), "EVP_PRP", key});
    ASSERT_TRUE(holder.waitForStarted());
    while (!holder.canReadLine() && holder.state() == QProcess::Running)
        holder.waitForReadyRead(30000);
    ASSERT_EQ(holder.readLine().trimmed(), "LOCKED");
    EvidenceRecordView& v = openView();
    {
        ScriptedPrompter prompts;
        prompts.expectError();
        trigger("actEditInformation");
        EXPECT_FALSE(v.isEditing());
        EXPECT_FALSE(v.informationPanel()->isEnabled());
        ASSERT_EQ(prompts.prompts().size(), 1u);
        EXPECT_TRUE(prompts.prompts()[0].text.contains(QStringLiteral("lock"), Qt::CaseInsensitive))
            << prompts.prompts()[0].text.toStdString();
    }
    // Killing the holder releases the lock so the database can be torn down.
    holder.kill();
    holder.waitForFinished();
}

TEST_P(RecordViewTest, CustodyEntriesAddedAndDeletedThroughTheViewKeepTheFlags)
{
    EvidenceRecordView& v = openView();
    ScriptedPrompter prompts;
    trigger("actAddCoc");
    // The scripted dialog adds one RECEIVED entry, which sets the in-custody flag.
    EXPECT_EQ(data->entriesOf(evp1), 1);
    EXPECT_EQ(data->flagsOf(evp1), (Flags{true, false}));
    EXPECT_EQ(v.custodyLabel()->text(), QStringLiteral("IN CUSTODY"));
    // After an entry is added, the view shows the custody page.
    EXPECT_EQ(v.pages()->currentWidget(), static_cast<QWidget*>(v.cocGrid()));

    cocEvent = QStringLiteral("DISPOSED");
    // A DISPOSED entry ends custody, and the view offers to archive the item; answering No leaves
    // the archive flag clear.
    prompts.expectConfirm(PromptAnswer::No, QStringLiteral("Archive SO26EVP000001?"));
    trigger("actAddCoc");
    EXPECT_EQ(data->flagsOf(evp1), (Flags{false, false}));
    EXPECT_EQ(v.custodyLabel()->text(), QStringLiteral("NOT IN CUSTODY"));

    // The newest entry goes; the flags follow the one left.
    module->qryEvpCoc().last();
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Are you sure you want to delete the selected COC event?"));
    trigger("actDeleteCoc");
    EXPECT_EQ(data->entriesOf(evp1), 1);
    // Only the RECEIVED entry is left, so the flags return to in custody and not archived.
    EXPECT_EQ(data->flagsOf(evp1), (Flags{true, false}));
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_P(RecordViewTest, PrintingSavesWhatWasTypedAndPreviewsTheReportOrTheChosenEntrysReceipt)
{
    EvidenceRecordView& v = openView();
    ScriptedPrompter prompts;
    QStringList previews;
    // Instead of showing a preview, the runner logs its title together with the stored description
    // at that moment, which proves the typed text was saved before printing.
    reports::setReportPreviewRunner([&](QPrintPreviewDialog& preview, reports::ReportOutput&) {
        previews << preview.windowTitle() + QLatin1Char('|') + stored("DESCRIPT");
    });
    // Without an entry there is nothing to give a receipt for.
    prompts.expectWarning(QStringLiteral("Select the custody entry on the COC page to print its receipt."));
    // With no custody entry yet, this only warns, and nothing is logged.
    trigger("actPrintReceipt");

    trigger("actEditInformation");
    type("DESCRIPT", QStringLiteral("green bicycle"));
    trigger("actPrintDetail");
    trigger("actAddCoc");
    trigger("actAddCoc");
    // With two entries, the first is chosen, and its receipt is printed.
    module->qryEvpCoc().first();
    const QString firstKey = module->qryEvpCoc().text(QStringLiteral("UNIQUEKEY"));
    trigger("actPrintReceipt");
    // An empty runner restores normal previews for later tests.
    reports::setReportPreviewRunner({});
    EXPECT_EQ(previews, (QStringList{QStringLiteral("Evidence Detail Report|GREEN BICYCLE"), QStringLiteral("Evidence Receipt|GREEN BICYCLE")}));
    // Printing the receipt leaves the chosen entry current.
    EXPECT_EQ(module->currentCocKey(), firstKey);
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_TRUE(v.action(QStringLiteral("actPrintDetail"))->isEnabled());
}

TEST_P(RecordViewTest, TheCocEventDialogFillsTheEntryRowAndAsksBeforeDroppingChanges)
{
    openView();
    WdMSQuery& entries = module->qryEvpCoc();
    // The form fills this appended row, and the test cancels it at the end so nothing is stored.
    entries.append();
    CocEntryForm form(*module);
    form.setEntryRow(&entries);
    int rejected = 0;
    QObject::connect(&form, &QDialog::rejected, [&rejected] { ++rejected; });
    ScriptedPrompter prompts;
    // With nothing typed, rejecting closes at once without a prompt.
    form.reject();
    EXPECT_EQ(rejected, 1) << "nothing typed: nothing to ask";
    form.locationEdit()->setText(QStringLiteral("shelf 9"));
    prompts.expectConfirm(PromptAnswer::No, QStringLiteral("Discard the changes to this COC event?"));
    // Once something is typed, rejecting asks first; answering No keeps the form open, so the
    // count stays at 1.
    form.reject();
    EXPECT_EQ(rejected, 1);
    form.eventBox()->setCurrentIndex(form.eventBox()->findText(QStringLiteral("TO LAB")));
    form.sealedBox()->setChecked(true);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(entries.text(QStringLiteral("event")), QStringLiteral("TO LAB"));
    // The typed location is stored upper-cased.
    EXPECT_EQ(entries.text(QStringLiteral("location")), QStringLiteral("SHELF 9"));
    EXPECT_TRUE(entries.boolean(QStringLiteral("sealed")));
    entries.cancel();
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_P(RecordViewTest, DeletingAPersonAsksAndClearsTheRolesItHeld)
{
    const QString owner = newUniqueKey();
    data->evidence().exec("INSERT INTO EVP_PER (UNIQUEKEY, EVPNO, PERSONTYPE, NAME, MNINO) VALUES (:K, :E, 'OW', 'DOE, JOHN', 'M1')",
                          {{"K", owner}, {"E", evp1}});
    // One person holds two roles, so deleting it must clear both columns.
    data->evidence().exec("UPDATE EVP_PRP SET PersonOwnerFKey = :K, PersonReleasedToFKey = :K", {{"K", owner}});
    EvidenceRecordView& v = openView();
    EXPECT_EQ(v.ownerBox()->currentText(), QStringLiteral("DOE, JOHN"));
    ScriptedPrompter prompts;
    EXPECT_FALSE(v.action(QStringLiteral("actDeletePerson"))->isEnabled()) << "persons are deleted while editing";
    trigger("actEditInformation");
    ASSERT_TRUE(v.isEditing());
    ASSERT_TRUE(v.record().hasPersons());
    ASSERT_TRUE(v.permissions().deletePerson);
    ASSERT_TRUE(v.action(QStringLiteral("actDeletePerson"))->isEnabled());
    prompts.expectConfirm(PromptAnswer::No, QStringLiteral("Are you sure you want to delete DOE, JOHN?"));
    // Answering No keeps the person and its references.
    trigger("actDeletePerson");
    EXPECT_EQ(stored("PersonOwnerFKey"), owner);
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Are you sure you want to delete DOE, JOHN?"));
    trigger("actDeletePerson");
    EXPECT_TRUE(stored("PersonOwnerFKey").isEmpty());
    EXPECT_TRUE(stored("PersonReleasedToFKey").isEmpty());
    // The role box is cleared along with the stored column.
    EXPECT_TRUE(v.ownerBox()->lookupValue().isEmpty());
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EVP_PER").toInt(), 0);
    trigger("actSaveExit");
    EXPECT_EQ(v.result(), QDialog::Accepted);
}

// A person found in the name index joins the item under the chosen type and can then hold each role.
TEST_P(RecordViewTest, PersonsAddedFromTheNameIndexTakeTheirRolesAndLoseThemWhenDeleted)
{
    // The person goes into the name index's MNI table, reached through the MNI database name.
    data->evidence().exec("INSERT INTO MNI..MNI (UNIQUEKEY, ECSOID, LNAME, FNAME, MNAME, TITLE, DOB, RACE, SEX) "
                          "VALUES ('P1', 'M100', 'DOE', 'JOHN', 'Q', 'JR', :B, 'W', 'M')",
                          {{"B", QDateTime(QDate(1980, 2, 3), QTime(0, 0))}});
    EvidenceRecordView& v = openView();
    ScriptedPrompter prompts;
    trigger("actEditInformation");
    // Nobody chosen in the index: nothing is added.
    trigger("actAddPerson");
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EVP_PER").toInt(), 0);
    // A number the index does not hold is reported, not stored.
    chosenPerson = QStringLiteral("M999");
    prompts.expectInformation(QStringLiteral("The person M999 was not found in the MNI."));
    trigger("actAddPerson");
    chosenPerson = QStringLiteral("M100");
    trigger("actAddPerson");
    // All three lookups for a new person were made without a number.
    EXPECT_EQ(linkedWith, (QStringList{QString(), QString(), QString()})) << "a new person is looked for with no number";
    QSqlQuery added = data->evidence().exec("SELECT NAME, PERSONTYPE, MNINO, UNIQUEKEY FROM EVP_PER");
    ASSERT_TRUE(added.next());
    // Built from the index row as last name and title, first and middle name, race/sex and birth
    // date: DOE, JR, JOHN, Q, W, M and 1980-02-03 give this string.
    EXPECT_EQ(added.value(0).toString(), QStringLiteral("DOE JR, JOHN Q W/M 02/03/1980"));
    // The type comes from the scripted type dialog, personType SU.
    EXPECT_EQ(added.value(1).toString(), QStringLiteral("SU"));
    EXPECT_EQ(added.value(2).toString(), QStringLiteral("M100"));
    const QString key = added.value(3).toString();
    added.finish();
    // Adding a person moves the view to the persons page, index 1.
    EXPECT_EQ(v.pages()->currentWidget(), v.pages()->widget(1));

    for (LookupComboBox* role : {v.ownerBox(), v.seizedFromBox(), v.releasedToBox()})
        ASSERT_TRUE(role->selectRowByValue(key));
    trigger("actSaveExit");
    for (const char* column : {"PersonOwnerFKey", "PersonSeizedFromFKey", "PersonReleasedToFKey"})
        EXPECT_EQ(stored(column), key) << column;

    // The linked person opens in the index by its number.
    trigger("actEditInformation");
    linkedWith.clear();
    // Editing the index entry passes the linked person's MNINO.
    trigger("actEditMni");
    EXPECT_EQ(linkedWith, QStringList{QStringLiteral("M100")});

    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Are you sure you want to delete DOE JR, JOHN Q W/M 02/03/1980?"));
    trigger("actDeletePerson");
    // Deleting the person clears every role it held.
    for (const char* column : {"PersonOwnerFKey", "PersonSeizedFromFKey", "PersonReleasedToFKey"})
        EXPECT_TRUE(stored(column).isEmpty()) << column;
    EXPECT_TRUE(prompts.scriptDone());
}

// The main window's scan-and-add command opens the view straight into a new custody entry.
TEST_P(RecordViewTest, OpenedForACustodyEntryTheViewStartsOneByItself)
{
    EvidenceRecordView& v = openView();
    ScriptedPrompter prompts;
    // The user closes the window once the entry had time to start.
    QTimer::singleShot(600, &v, [&v] { v.accept(); });
    // true opens the view for a custody entry; the scripted dialog supplies RECEIVED, so one entry
    // is made.
    v.showModal(true);
    EXPECT_EQ(data->entriesOf(evp1), 1);
    EXPECT_EQ(v.result(), QDialog::Accepted);
}

// The import writes the item itself: what was typed is saved first, and the view shows the result.
TEST_P(RecordViewTest, ImportOffenseSavesWhatWasTypedAndShowsWhatWasImported)
{
    data->evidence().exec("UPDATE EVP_PRP SET OFFENSENO = 'SO26OFF000007'");
    openView();
    ScriptedPrompter prompts;
    trigger("actEditInformation");
    // Typed in lower case but not yet saved; the import must write it first.
    type("BRAND", QStringLiteral("acme"));
    trigger("actImportOffense");
    EXPECT_EQ(importedFrom, QStringList{QStringLiteral("SO26OFF000007")});
    // By the time the import ran, the typed brand had been stored upper-cased.
    EXPECT_EQ(stored("BRAND"), QStringLiteral("ACME"));
    // The view reread the item after the import, so the court number written by the import
    // callback is shown.
    EXPECT_EQ(lineEdit("COURTNO")->text(), QStringLiteral("IMPORTED"));
    trigger("actSaveExit");
    EXPECT_EQ(stored("COURTNO"), QStringLiteral("IMPORTED")) << "closing does not write the old value back";
}

TEST_P(RecordViewTest, AddAnotherAsksAndSwitchesToTheNewItem)
{
    data->evidence().exec("UPDATE EVP_PRP SET OFFENSENO = 'SO26OFF000007', EXHIBITNO = '1', COURTNO = 'C-9'");
    EvidenceRecordView& v = openView();
    ScriptedPrompter prompts;
    // Cancel makes no new item.
    prompts.expectConfirm(PromptAnswer::Cancel, QStringLiteral("Use the same case information as current record?"));
    trigger("actAddAnother");
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EVP_PRP").toInt(), 1);

    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Use the same case information as current record?"));
    trigger("actAddAnother");
    const QString copy = v.record().evpNo();
    EXPECT_NE(copy, evp1);
    EXPECT_EQ(v.windowTitle(), QStringLiteral("Evidence Number: ") + copy);
    EXPECT_EQ(lineEdit("COURTNO")->text(), QStringLiteral("C-9"));
    // The original holds exhibit 1 in the offense, so the new item shows 2, along with the copied
    // court number.
    EXPECT_EQ(lineEdit("EXHIBITNO")->text(), QStringLiteral("2"));
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_P(RecordViewTest, TheHelpMenuOpensTheItemsHelpAndTheProgramsAboutBox)
{
    // Help pages are read from the test folder, and the about box is replaced by a hook that logs
    // its parent window.
    HelpWindow::setHelpFolderForTests(QStringLiteral(EK_HELP_PAGES));
    QList<QWidget*> aboutsOver;
    setProgramAboutBox([&aboutsOver](QWidget* parent) { aboutsOver << parent; });
    EvidenceRecordView& v = openView();
    v.findChild<QAction*>(QStringLiteral("actHelp"))->trigger();
    ASSERT_NE(HelpWindow::instance(), nullptr);
    EXPECT_EQ(HelpWindow::instance()->currentTopic(), QStringLiteral("item-record.html"));
    // Help does not take F1, which stays bound to Edit Information.
    EXPECT_TRUE(v.action(QStringLiteral("actEditInformation"))->shortcut() == QKeySequence(Qt::Key_F1))
        << "F1 stays Edit Information's";
    v.findChild<QAction*>(QStringLiteral("miAbout"))->trigger();
    EXPECT_EQ(aboutsOver, QList<QWidget*>{&v});
    // Cleanup removes the help window and both overrides, so later tests start without them.
    delete HelpWindow::instance();
    HelpWindow::setHelpFolderForTests({});
    setProgramAboutBox({});
}

// An item whose custody chain was changed outside the program is marked when it is shown; entries the
// view itself adds and deletes keep it unmarked.
TEST_P(RecordViewTest, AnItemWhoseCustodyWasAlteredOutsideTheProgramIsMarked)
{
    {
        EvidenceRecordView& v = openView();
        EXPECT_TRUE(v.chainAlteredLabel()->isHidden());
        ScriptedPrompter prompts;
        trigger("actAddCoc");
        trigger("actAddCoc");
        // The first entry is deleted, so the view has both added and removed entries of its own.
        module->qryEvpCoc().first();
        prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Are you sure you want to delete the selected COC event?"));
        trigger("actDeleteCoc");
        EXPECT_TRUE(prompts.scriptDone());
        // The view is reset inside the block, so v is not used afterwards.
        view.reset();
    }
    EXPECT_TRUE(openView().chainAlteredLabel()->isHidden()) << "the view's own entries leave the chain intact";
    view.reset();

    // Changes the stored entries directly, outside the view, which the next open reports.
    data->evidence().exec("UPDATE EVP_COC SET LOCATION = 'ELSEWHERE'");
    EvidenceRecordView& v = openView();
    EXPECT_FALSE(v.chainAlteredLabel()->isHidden());
    EXPECT_EQ(v.chainAlteredLabel()->text(), QStringLiteral("Custody record altered outside the program \u2014 see the audit trail"));
    EXPECT_TRUE(v.chainAlteredLabel()->toolTip().contains(QStringLiteral("(entry edited)"))) << v.chainAlteredLabel()->toolTip().toStdString();
    // Only when EK_KEEP_SCREENS names a folder: the marked view is saved as an image, one per
    // engine.
    if (const QString folder = qEnvironmentVariable("EK_KEEP_SCREENS"); !folder.isEmpty()) {
        v.resize(1100, 700);
        v.show();
        QApplication::processEvents();
        v.grab().save(folder + QStringLiteral("/record-view-chain-altered-") + QString::fromStdString(engineName(GetParam())) + ".png");
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordViewTest, ::testing::ValuesIn(allEngines()), engineParamName);
