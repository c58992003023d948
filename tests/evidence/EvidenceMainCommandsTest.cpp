// The main window's commands on real databases: archive and unarchive, delete, the bulk archive and
// custody entry with their summaries and a cancel, export, and the barcode scans.
#include "db/RecordLocks.h"
#include "db/Schema.h"
#include "evidence/EvidenceGrid.h"
#include "evidence/ItemOperations.h"
#include "tests/evidence/MainWindowFixture.h"
#include "tests/evidence/StatementRuns.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace ek;
using namespace ek::test;

namespace {

using Flags = EvidenceDatabases::Flags;
// The separator the bulk summaries and the export file put between their parts; a summary part
// usually ends with two of them.
const QString crlf = QStringLiteral("\r\n");

// Fixture for the main window's commands; the suite is instantiated at the end to run once for
// each database engine.
class MainCommandsTest : public MainWindowFixture
{
protected:
    // The record view as the program will have it: here it only records what it was asked to show.
    void recordOpenings()
    {
        // Replaces the record view with a stub. It checks that the module's view query already
        // sits on the requested property number, then logs the number and whether a custody entry
        // was to be added.
        window->setRecordView([this](EvidenceModule& m, const QString& evpNo, bool addCoc) {
            EXPECT_EQ(m.qryViewEvp().text("EVPNO").trimmed(), evpNo);
            opened.push_back({evpNo, addCoc});
        });
    }

    // Each opening the stub saw, in order: the property number and the add-custody flag. Tests
    // that loop clear it before each pass.
    std::vector<std::pair<QString, bool>> opened;
};

// --- archive and unarchive one item

struct ArchiveCase
{
    const char* label;
    // The item put in the room before the window opens; its flags decide which prompt the command
    // raises first.
    RoomItem item;
    bool archivedInDatabase; // another workstation archived it after the list was read
    // Whether the first prompt is an error box or a yes/no question; an error box takes no answer,
    // so `answer` is ignored then.
    PromptKind firstPrompt;
    QString firstText;
    // The reply given to a confirmation; Cancel stands for the user backing out.
    PromptAnswer answer;
    QString lastText; // information after the change, empty for none
    // The flags expected in the database afterwards; `archive` is also compared with what the
    // refreshed list shows.
    Flags after;
    // Whether the command ends by opening the item in the record view; when it does, no custody
    // entry is asked for.
    bool opensItem;
};

// The item every archive and delete case acts on. A second number is added beside it in most tests
// so that the list is not empty once this one leaves it.
const QString evp1 = QStringLiteral("SO26EVP000001");

// Each row traces one path. InCustody refuses with an error, leaves the flags at {true, false} and
// opens the item. ArchivedElsewhereSinceTheSearch lists the item as not archived while its row has
// ARCHIVE = 1, so the command must offer Unarchive, which shows that it reads the row again rather
// than trusting the list.
const ArchiveCase archiveCases[] = {
    {"Plain", {evp1}, false, PromptKind::Confirmation, "Archive SO26EVP000001?", PromptAnswer::Yes, "Item Archive Successful.",
     {false, true}, false},
    {"PlainDeclined", {evp1}, false, PromptKind::Confirmation, "Archive SO26EVP000001?", PromptAnswer::Cancel, "", {false, false}, false},
    {"PreventArchive", {evp1, true, false, false, true}, false, PromptKind::Error,
     "Cannot Archive SO26EVP000001.  The Prevent Archive option is selected for the record.", PromptAnswer::Yes, "",
     {false, false}, true},
    {"PreventArchiveBeforeCustody", {evp1, true, true, false, true}, false, PromptKind::Error,
     "Cannot Archive SO26EVP000001.  The Prevent Archive option is selected for the record.", PromptAnswer::Yes, "",
     {true, false}, true},
    {"InCustody", {evp1, true, true}, false, PromptKind::Error,
     "Cannot Archive SO26EVP000001 Until Chain of Custody reflects item is out of custody.  i.e. Released", PromptAnswer::Yes,
     "", {true, false}, true},
    {"Unarchive", {evp1, true, false, true}, false, PromptKind::Confirmation, "Unarchive SO26EVP000001?", PromptAnswer::Yes,
     "A chain of custody event must happen to place item into custody.", {false, false}, true},
    {"UnarchiveDeclined", {evp1, true, false, true}, false, PromptKind::Confirmation, "Unarchive SO26EVP000001?",
     PromptAnswer::Cancel, "", {false, true}, false},
    {"ArchivedElsewhereSinceTheSearch", {evp1}, true, PromptKind::Confirmation, "Unarchive SO26EVP000001?", PromptAnswer::Yes,
     "A chain of custody event must happen to place item into custody.", {false, false}, true},
};

} // namespace

TEST_P(MainCommandsTest, ArchiveDecidesOnTheItemAsItIsNow)
{
    // Each case starts over: EVP_PRP is emptied and the prompter, the log of openings and the
    // window are all new, so no case sees what an earlier one left.
    for (const ArchiveCase& c : archiveCases) {
        SCOPED_TRACE(c.label);
        // Only the items are cleared; the tables are otherwise left as the fixture made them.
        data->evidence().exec(QStringLiteral("DELETE FROM EVP_PRP"));
        addItem(c.item);
        addItem({QStringLiteral("SO26EVP000002")});
        ScriptedPrompter prompts;
        opened.clear();
        ASSERT_TRUE(openWindow());
        recordOpenings();
        window->setArchivedItemsVisible(true);
        searchAll();
        ASSERT_TRUE(moveTo(evp1));
        // The update runs after the search, so the list still holds the old flag while the
        // database holds the new one.
        if (c.archivedInDatabase)
            data->evidence().exec(QStringLiteral("UPDATE EVP_PRP SET ARCHIVE = 1 WHERE EVPNO = :N"), {{"N", evp1}});
        // Prompts are scripted in the order the command must raise them; scriptDone later confirms
        // that the script was used up.
        if (c.firstPrompt == PromptKind::Error)
            prompts.expectError(c.firstText);
        else
            prompts.expectConfirm(c.answer, c.firstText);
        // An empty lastText means the command must end without a further information box.
        if (!c.lastText.isEmpty())
            prompts.expectInformation(c.lastText);
        window->archiveRecord();
        EXPECT_TRUE(prompts.scriptDone());
        EXPECT_EQ(data->flagsOf(evp1), c.after);
        // Only the refusals and the unarchives open the item, and each time as a plain view, with
        // false for the custody entry.
        EXPECT_EQ(opened.size(), c.opensItem ? 1u : 0u);
        if (c.opensItem && !opened.empty()) {
            EXPECT_EQ(opened[0], std::make_pair(evp1, false));
        }
        // The list shows the item as it is now.
        ASSERT_TRUE(moveTo(evp1));
        EXPECT_EQ(list().boolean(QStringLiteral("ARCHIVE")), c.after.archive);
        // The window is destroyed before the next case opens a new one over fresh rows.
        window.reset();
    }
}

// With archived items hidden, archiving the middle of three rows drops it from the refreshed list.
// The current row becomes the one before it, and the grid's current index must agree with the
// list's.
TEST_P(MainCommandsTest, ArchivingWithArchivedHiddenDropsTheItemAndStaysOnTheRowBefore)
{
    // Listed in the order of their offense numbers.
    for (int i = 1; i <= 3; ++i)
        addItem({number(i), true, false, false, false, QStringLiteral("SO26OFF00000%1").arg(i)});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    searchAll();
    ASSERT_TRUE(moveTo(number(2)));
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Archive SO26EVP000002?"));
    prompts.expectInformation(QStringLiteral("Item Archive Successful."));
    window->archiveRecord();
    EXPECT_EQ(listedNumbers(), (QStringList{number(1), number(3)}));
    // The row before the archived one, number(1), is now current.
    EXPECT_EQ(list().text(QStringLiteral("EVPNO")).trimmed(), number(1));
    EXPECT_EQ(window->grid()->currentIndex().row(), list().currentRow());
}

// A record lock taken from elsewhere must make both commands fail with an error box, whether
// archive or delete is tried.
TEST_P(MainCommandsTest, AnItemHeldElsewhereIsNeitherArchivedNorDeleted)
{
    addItem({evp1});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    searchAll();
    ASSERT_TRUE(moveTo(evp1));
    // The item stays held until `held` is cancelled further down.
    auto held = holdElsewhere(evp1);
    // The lock error reaches the user in the error box, through the commands as the menus run them.
    prompts.expectError();
    // The commands are fired through their actions, as a menu or toolbar would fire them, not
    // through the handlers.
    window->action(QStringLiteral("actArchive"))->trigger();
    prompts.expectError();
    window->action(QStringLiteral("actDelete"))->trigger();
    ASSERT_EQ(prompts.prompts().size(), 2u);
    // Only the first error box is checked to carry text.
    EXPECT_FALSE(prompts.prompts()[0].text.isEmpty());
    EXPECT_EQ(data->flagsOf(evp1), (Flags{false, false}));
    // One row left shows that the delete did not happen.
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EVP_PRP").toInt(), 1);
    // Once the hold is given up, the same archive succeeds, so the earlier refusals came from the
    // lock alone.
    held->cancel();
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Archive SO26EVP000001?"));
    prompts.expectInformation(QStringLiteral("Item Archive Successful."));
    window->archiveRecord();
    EXPECT_EQ(data->flagsOf(evp1), (Flags{false, true}));
}

// With an empty list, each command that needs an item, and both bulk commands, only tells the user
// there is nothing to act on.
TEST_P(MainCommandsTest, NoCurrentRowIsToldForEachSingleItemCommand)
{
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    recordOpenings();
    searchAll();
    // No items were added, so the search finds nothing and there is no current row.
    ASSERT_EQ(list().recordCount(), 0);
    prompts.expectInformation(QStringLiteral("There is no record to Archive!"));
    window->archiveRecord();
    prompts.expectInformation(QStringLiteral("There is no record to delete!"));
    window->deleteRecord();
    prompts.expectInformation(QStringLiteral("There is no record to View!"));
    window->viewRecord();
    prompts.expectInformation(QStringLiteral("There are no records to Archive!"));
    window->archiveAllSearchResults();
    prompts.expectInformation(QStringLiteral("There are no records to add a COC entry."));
    window->addCocToAllSearchResults();
    EXPECT_TRUE(prompts.scriptDone());
}

// --- delete

// What keeps an item from being deleted: rows that would be left pointing at nothing.
enum class Related { None, Custody, Person, Image, AnalysisTask };

// One delete scenario: which related row blocks it, the replies to the confirmations, the refusal
// text and whether the item is gone afterwards.
struct DeleteCase
{
    const char* label;
    Related related;
    QList<PromptAnswer> answers; // to the two confirmations
    // The information text shown in place of the confirmations; empty when nothing blocks the
    // delete.
    QString refusal;
    // Whether the item's row, its offense link and its list entry are all expected to be gone.
    bool deleted;
};

// Each blocking kind is refused before any confirmation, so none of these cases scripts an answer.
const DeleteCase refusedDeletes[] = {
    {"Custody", Related::Custody, {}, "RECORD CANNOT BE DELETED IF CHAIN OF CUSTODY EXISTS!", false},
    {"Persons", Related::Person, {}, "RECORD CANNOT BE DELETED IF PERSONS EXIST!", false},
    {"Images", Related::Image, {}, "RECORD CANNOT BE DELETED IF IMAGES EXIST!", false},
    {"AnalysisTasks", Related::AnalysisTask, {}, "RECORD CANNOT BE DELETED IF ANALYSIS TASKS EXIST!", false},
};

// Adds to the command fixture a room with a known offense link and a way to probe the record lock
// from another process.
class DeleteCommandTest : public MainCommandsTest
{
protected:
    // A fresh room: the item evp1 with an offense property entry linked to it and `related`, and a second item.
    void prepare(Related related)
    {
        // Every table a case can fill is emptied, so a related row left by an earlier case cannot
        // block this one.
        for (const char* table : {"EVP_PRP", "EVP_COC", "EVP_PER", "EVP_IMG", "EvidenceAnalysis"})
            data->evidence().exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        // OFF_PRP is reached through the third connection, not through the evidence one; its row
        // is the link that the delete tests read afterwards.
        data->connections[2]->exec(QStringLiteral("DELETE FROM OFF_PRP"));
        addItem({evp1});
        addItem({number(2)});
        // Links evp1 to an offense entry with a fresh key.
        data->connections[2]->exec(QStringLiteral("INSERT INTO OFF_PRP (UniqueKey, OffenseNo, EVPNO) VALUES (:K, 'SO26OFF000001', :N)"),
                                   {{"K", newUniqueKey()}, {"N", evp1}});
        const char* insert = nullptr;
        switch (related) {
        // With nothing related, only the two items and the link exist.
        case Related::None: return;
        case Related::Custody: insert = "INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, EVENT) VALUES (:K, :N, 'RECEIVED')"; break;
        case Related::Person: insert = "INSERT INTO EVP_PER (UNIQUEKEY, EVPNO) VALUES (:K, :N)"; break;
        case Related::Image: insert = "INSERT INTO EVP_IMG (UNIQUEKEY, EVPNO) VALUES (:K, :N)"; break;
        case Related::AnalysisTask: insert = "INSERT INTO EvidenceAnalysis (UniqueKey, EvpNo) VALUES (:K, :N)"; break;
        }
        // One related row for evp1, keyed like the others with a fresh unique key.
        data->evidence().exec(QLatin1String(insert), {{"K", newUniqueKey()}, {"N", evp1}});
    }

    // Whether another process of the suite can take the item's record lock at this moment.
    bool anotherProcessCanLock(const QString& key)
    {
        // Runs the suite's lock-holder program with the Evidence connection string, the EVP_PRP
        // table and the key, then reads its first line of output.
        QProcess worker;
        worker.start(QStringLiteral(EK_LOCK_HOLDER_WORKER), {data->dbs.connectionString(QStringLiteral("Evidence")), "EVP_PRP", key});
        if (!worker.waitForStarted()) {
            ADD_FAILURE() << "the lock holder did not start";
            return false;
        }
        // Waits until a whole line is there or the worker has ended; each wait returns within 30
        // seconds, and the loop stops as soon as the process is no longer running.
        while (!worker.canReadLine() && worker.state() == QProcess::Running)
            worker.waitForReadyRead(30000);
        const QByteArray answer = worker.readLine().trimmed();
        // The worker is killed right away, so a lock it took is not held past this check.
        worker.kill();
        worker.waitForFinished();
        // LOCKED means the worker got the lock. An answer starting with ERROR counts as not locked
        // without failing. Anything else, including an empty line from a worker that ended early,
        // fails the test.
        if (answer != "LOCKED" && !answer.startsWith("ERROR"))
            ADD_FAILURE() << "the lock holder answered \"" << answer.toStdString() << '"';
        return answer == "LOCKED";
    }
};

TEST_P(DeleteCommandTest, RefusesItemsWithRecordsAndAsksTwice)
{
    // The refusals come first, then three unblocked cases trace the two confirmations: No to the
    // first, Yes then No, and Yes twice.
    std::vector<DeleteCase> cases(std::begin(refusedDeletes), std::end(refusedDeletes));
    cases.push_back({"FirstNo", Related::None, {PromptAnswer::No}, "", false});
    cases.push_back({"SecondNo", Related::None, {PromptAnswer::Yes, PromptAnswer::No}, "", false});
    cases.push_back({"Deleted", Related::None, {PromptAnswer::Yes, PromptAnswer::Yes}, "", true});
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.label);
        prepare(c.related);
        ScriptedPrompter prompts;
        ASSERT_TRUE(openWindow());
        searchAll();
        ASSERT_TRUE(moveTo(evp1));
        // A refusal replaces both confirmations, so a case scripts either the refusal or the
        // answers.
        if (!c.refusal.isEmpty())
            prompts.expectInformation(c.refusal);
        if (!c.answers.isEmpty())
            prompts.expectConfirm(c.answers[0], QStringLiteral("ARE YOU SURE YOU WANT TO DELETE RECORD SO26EVP000001?"));
        if (c.answers.size() > 1)
            prompts.expectConfirm(c.answers[1], QStringLiteral("RECORD SO26EVP000001 WILL BE DELETED"));
        window->deleteRecord();
        EXPECT_TRUE(prompts.scriptDone());
        // The item's row, its offense link and its place in the list must all agree with
        // `deleted`.
        const int left = data->evidence().scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_PRP WHERE EVPNO = :N"), {{"N", evp1}}).toInt();
        EXPECT_EQ(left, c.deleted ? 0 : 1);
        // After a delete no EVPNO comes back from OFF_PRP, so the trimmed text is empty; otherwise
        // the link still names evp1.
        const QString link = data->connections[2]->scalar(QStringLiteral("SELECT EVPNO FROM OFF_PRP")).toString().trimmed();
        EXPECT_EQ(link, c.deleted ? QString() : evp1);
        EXPECT_EQ(listedNumbers().contains(evp1), !c.deleted);
        window.reset();
    }
}

// For every refusal, the record lock must already be released while the refusal box is open, and
// no lock may be left once the command returns.
TEST_P(DeleteCommandTest, GivesTheLockBackBeforeTellingWhyItRefuses)
{
    for (const DeleteCase& c : refusedDeletes) {
        SCOPED_TRACE(c.label);
        prepare(c.related);
        ScriptedPrompter prompts;
        ASSERT_TRUE(openWindow());
        searchAll();
        ASSERT_TRUE(moveTo(evp1));
        // The record's UNIQUEKEY is the key the lock-holder process tries to lock.
        const QString key = list().text(QStringLiteral("UNIQUEKEY")).trimmed();
        // While the user reads the refusal, other workstations can edit the item.
        prompts.expectInformation(c.refusal).whileShown([&] { EXPECT_TRUE(anotherProcessCanLock(key)); });
        window->deleteRecord();
        EXPECT_TRUE(prompts.scriptDone());
        // This process holds no record locks once the refused delete has returned.
        EXPECT_EQ(recordlocks::heldCount(), 0);
        window.reset();
    }
    // The item stays locked while the user is asked to confirm the delete it was decided for.
    prepare(Related::None);
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    searchAll();
    ASSERT_TRUE(moveTo(evp1));
    const QString key = list().text(QStringLiteral("UNIQUEKEY")).trimmed();
    // The answer is No, so the command stops after the first confirmation.
    prompts.expectConfirm(PromptAnswer::No).whileShown([&] { EXPECT_FALSE(anotherProcessCanLock(key)); });
    window->deleteRecord();
    EXPECT_TRUE(prompts.scriptDone());
    // After the No, another process can take the lock again.
    EXPECT_TRUE(anotherProcessCanLock(key));
}

// A delete of an item removed by someone else after the search must tell the user and refresh the
// list.
TEST_P(DeleteCommandTest, DeletingAnItemDeletedElsewhereSaysSoAndRefreshes)
{
    addItem({evp1});
    addItem({number(2)});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    searchAll();
    ASSERT_TRUE(moveTo(evp1));
    // The row is deleted behind the window's back, after the search, so the list still shows it.
    data->evidence().exec(QStringLiteral("DELETE FROM EVP_PRP WHERE EVPNO = :N"), {{"N", evp1}});
    prompts.expectInformation(QStringLiteral("The record is no longer available"));
    window->deleteRecord();
    // The refresh leaves only the second item.
    EXPECT_EQ(listedNumbers(), QStringList{number(2)});
}

// --- bulk archive and bulk custody

TEST_P(MainCommandsTest, ArchiveAllCountsEveryKindOfItemInOneBox)
{
    // Six items, one for each outcome: 1 and 2 can be archived, 3 is already archived, 4 has
    // Prevent Archive, 5 is in custody and 6 will be held elsewhere.
    addItem({number(1)});
    addItem({number(2)});
    addItem({number(3), true, false, true});
    addItem({number(4), true, false, false, true});
    addItem({number(5), true, true});
    addItem({number(6)});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    window->setArchivedItemsVisible(true);
    searchAll();
    ASSERT_EQ(list().recordCount(), 6);
    // The sixth item stays held until the test ends.
    auto held = holdElsewhere(number(6));
    std::vector<std::pair<int, int>> steps;
    // Records each progress step. The grid must be suspended while the run goes on, and returning
    // true lets it continue.
    window->setProgressObserver([&](int done, int total) {
        steps.emplace_back(done, total);
        EXPECT_TRUE(window->grid()->suspended());
        return true;
    });
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Are you sure you want to archive the current search results?"));
    prompts.expectInformation();
    window->archiveAllSearchResults();
    ASSERT_TRUE(prompts.scriptDone());
    // The summary is the last prompt shown.
    const QString summary = prompts.prompts().back().text;
    // Each outcome gives a count; refusals add their property numbers on lines of their own. Here
    // that gives 2 archived (1 and 2), 1 already archived (3), 1 blocked by Prevent Archive (4)
    // and 1 by custody (5).
    EXPECT_TRUE(summary.startsWith(QStringLiteral("2 item(s) successfully archived.  ") + crlf + crlf
                                   + QStringLiteral("1 item(s) already archived.  ") + crlf + crlf
                                   + QStringLiteral("1 item(s) could not be archived due to the Prevent Archive option.  Property Number(s): ")
                                   + crlf + crlf + number(4) + crlf
                                   + QStringLiteral("1 item(s) could not be archived due to the Chain of Custody.  Property Number(s): ")
                                   + crlf + crlf + number(5) + crlf))
        << summary.toStdString();
    // The part for the held item is checked only for naming it, not for its wording.
    EXPECT_TRUE(summary.contains(number(6))) << "the item held elsewhere is named";
    EXPECT_EQ(data->flagsOf(number(1)), (Flags{false, true}));
    EXPECT_EQ(data->flagsOf(number(2)), (Flags{false, true}));
    EXPECT_EQ(data->flagsOf(number(4)), (Flags{false, false}));
    EXPECT_EQ(data->flagsOf(number(5)), (Flags{true, false}));
    EXPECT_EQ(data->flagsOf(number(6)), (Flags{false, false}));
    EXPECT_FALSE(steps.empty());
    // The total is the whole list, 6, though only two items were archived.
    EXPECT_EQ(steps.back().second, 6);
    // The grid is running again once the command returns.
    EXPECT_FALSE(window->grid()->suspended());
    // The list was refreshed: it shows the new flags.
    ASSERT_TRUE(moveTo(number(1)));
    // The refreshed list carries the new flag.
    EXPECT_TRUE(list().boolean(QStringLiteral("ARCHIVE")));
}

// When every item is already archived, the summary has only the zero count and the
// already-archived count.
TEST_P(MainCommandsTest, ArchiveAllOverArchivedItemsReportsNoneArchived)
{
    addItem({number(1), true, false, true});
    addItem({number(2), true, false, true});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    window->setArchivedItemsVisible(true);
    searchAll();
    prompts.expectConfirm(PromptAnswer::Yes);
    prompts.expectInformation(QStringLiteral("0 item(s) successfully archived.  ") + crlf + crlf
                              + QStringLiteral("2 item(s) already archived.  ") + crlf + crlf);
    window->archiveAllSearchResults();
}

// A false return from the progress observer stops the run between items.
TEST_P(MainCommandsTest, ACancelStopsTheBulkArchiveBetweenItems)
{
    for (int i = 1; i <= 5; ++i)
        addItem({number(i)});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    searchAll();
    // done < 2 allows step 1 and refuses step 2. Since 2 items end up archived, a step is reported
    // after its item has been handled.
    window->setProgressObserver([](int done, int) { return done < 2; });
    prompts.expectConfirm(PromptAnswer::Yes);
    prompts.expectInformation();
    window->archiveAllSearchResults();
    const QString summary = prompts.prompts().back().text;
    EXPECT_TRUE(summary.startsWith(QStringLiteral("2 item(s) successfully archived.  "))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Cancelled after 2 of 5 item(s)"))) << summary.toStdString();
    const int archived = data->evidence().scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_PRP WHERE ARCHIVE = 1")).toInt();
    EXPECT_EQ(archived, 2);
    // With archived items hidden, 5 - 2 = 3 items stay listed.
    EXPECT_EQ(list().recordCount(), 3) << "refreshed: the archived items left the list";
    EXPECT_FALSE(window->grid()->suspended());
}

// Items: 1 archived, 2 in custody with Prevent Archive, 3 and 4 in custody, 4 also held elsewhere.
// The entry asks for archiving, so the archive rules decide what else happens to each item.
TEST_P(MainCommandsTest, AddCocToAllAddsTheEntryUnderTheArchiveRules)
{
    addItem({number(1), true, false, true});
    addItem({number(2), true, true, false, true});
    addItem({number(3), true, true});
    addItem({number(4), true, true});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    window->setArchivedItemsVisible(true);
    searchAll();
    ASSERT_EQ(list().recordCount(), 4);
    // Another workstation edits the fourth item: it gets nothing, and the summary says so.
    auto held = holdElsewhere(number(4));
    // The stub stands for a user filling the dialog and pressing OK; an empty optional stands for
    // closing it.
    window->setCocEntryDialog([] {
        CocEntry coc;
        coc.date = QDate(2026, 5, 1);
        coc.time = QTime(9, 30);
        coc.person = QStringLiteral("EVIDTECH");
        coc.event = QStringLiteral("DISPOSED");
        coc.archive = true;
        return std::optional<CocEntry>(coc);
    });
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Are you sure you want to add a COC record to the current search results?"));
    // Two entries were added (items 2 and 3); item 2 got its entry but stays unarchived, item 1
    // got nothing because it is archived, and item 4 got nothing because it is held.
    prompts.expectInformation(
        QStringLiteral("2 COC record(s) added.  ") + crlf + crlf
        + QStringLiteral("1 item(s) could not be archived due to the Prevent Archive option.  A COC entry was added.  Property Number(s): ")
        + crlf + crlf + number(2) + crlf
        + QStringLiteral("1 item(s) were already archived.  COC entries cannot be added to Archived items.") + crlf + crlf
        + QStringLiteral("1 item(s) got no COC entry because they are being edited elsewhere.  Property Number(s): ") + crlf + crlf
        + number(4) + crlf);
    window->addCocToAllSearchResults();
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(data->entriesOf(number(1)), 0);
    EXPECT_EQ(data->entriesOf(number(2)), 1);
    EXPECT_EQ(data->entriesOf(number(3)), 1);
    EXPECT_EQ(data->entriesOf(number(4)), 0);
    // Item 2 ends at {false, false} and item 3 at {false, true}; item 4 keeps {true, false},
    // untouched.
    EXPECT_EQ(data->flagsOf(number(2)), (Flags{false, false}));
    EXPECT_EQ(data->flagsOf(number(3)), (Flags{false, true}));
    EXPECT_EQ(data->flagsOf(number(4)), (Flags{true, false}));
    EXPECT_FALSE(window->grid()->suspended());
}

TEST_P(MainCommandsTest, AddCocToAllStopsWhenCancelledOrTheDialogIsClosed)
{
    for (int i = 1; i <= 4; ++i)
        addItem({number(i)});
    ScriptedPrompter prompts;
    // Unscripted information boxes are accepted, since the summaries here are not checked.
    prompts.setAcceptUnscriptedMessages(true);
    ASSERT_TRUE(openWindow());
    searchAll();
    // A closed dialog ends the command after the confirmation, with no entry written.
    window->setCocEntryDialog([] { return std::optional<CocEntry>(); });
    prompts.expectConfirm(PromptAnswer::Yes);
    window->addCocToAllSearchResults();
    EXPECT_EQ(data->evidence().scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_COC")).toInt(), 0);

    window->setCocEntryDialog([] {
        CocEntry coc;
        coc.date = QDate(2026, 5, 1);
        coc.time = QTime(9, 30);
        coc.event = QStringLiteral("RECEIVED");
        coc.custody = true;
        return std::optional<CocEntry>(coc);
    });
    // Stops after the first progress step; the test only bounds the count of entries, at least 1
    // and fewer than all 4.
    window->setProgressObserver([](int done, int) { return done < 1; });
    prompts.expectConfirm(PromptAnswer::Yes);
    window->addCocToAllSearchResults();
    const int entries = data->evidence().scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_COC")).toInt();
    EXPECT_GE(entries, 1);
    EXPECT_LT(entries, 4);
    // A cancelled run must still leave the grid running.
    EXPECT_FALSE(window->grid()->suspended());
}

// Every command that touches the list must run the list's query exactly once, and the list must
// keep all three items throughout.
TEST_P(MainCommandsTest, EachCommandOnTheListRunsItsStatementOnce)
{
    for (int i = 1; i <= 3; ++i)
        addItem({number(i)});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    window->setCocEntryDialog([] {
        CocEntry coc;
        coc.date = QDate(2026, 5, 1);
        coc.time = QTime(9, 30);
        coc.person = QStringLiteral("EVIDTECH");
        coc.event = QStringLiteral("TO LAB");
        return std::optional<CocEntry>(coc);
    });
    // Counts runs of the list's statement; the check after each step expects take() to give the
    // runs since the previous take.
    StatementRuns runs(list());
    struct Step
    {
        const char* label;
        std::function<void()> command;
    };
    const Step steps[] = {
        {"Search", [&] { searchAll(); }},
        {"ArchivedItemsShown", [&] { window->setArchivedItemsVisible(true); }},
        {"SortedByBrand", [&] { window->sortMenu()->actions()[6]->trigger(); }},
        {"CustodyEntryForAll",
         [&] {
             // The prompter's expectations chain, so the confirmation and the summary are scripted
             // together.
             prompts.expectConfirm(PromptAnswer::Yes).expectInformation(QStringLiteral("3 COC record(s) added.  ") + crlf + crlf);
             window->addCocToAllSearchResults();
         }},
        {"ArchiveAll",
         [&] {
             prompts.expectConfirm(PromptAnswer::Yes).expectInformation(QStringLiteral("3 item(s) successfully archived.  ") + crlf + crlf);
             window->archiveAllSearchResults();
         }},
        {"UnarchiveOne",
         [&] {
             // Item 1 is archived by now, so the single archive command offers to unarchive it.
             ASSERT_TRUE(moveTo(number(1)));
             prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Unarchive SO26EVP000001?"))
                 .expectInformation(QStringLiteral("A chain of custody event must happen to place item into custody."));
             window->archiveRecord();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.command();
        EXPECT_TRUE(prompts.scriptDone());
        EXPECT_EQ(runs.take(), 1);
        // Archived items are shown from the second step on, so archiving all keeps the three rows
        // listed.
        EXPECT_EQ(list().recordCount(), 3);
    }
    // What the last commands wrote is what the list shows.
    ASSERT_TRUE(moveTo(number(2)));
    EXPECT_TRUE(list().boolean(QStringLiteral("ARCHIVE")));
    ASSERT_TRUE(moveTo(number(1)));
    EXPECT_FALSE(list().boolean(QStringLiteral("ARCHIVE")));
}

// --- export

TEST_P(MainCommandsTest, ExportWritesTheListInTheSortersOrder)
{
    // Item 2 is evidence, in custody, on offense 000001, with a brand holding quotes; item 1 is
    // found property on offense 000002 with brand ACME. The brand order therefore lists item 1
    // first, against the offense order.
    addItem({number(2), true, true, false, false, QStringLiteral("SO26OFF000001"), QStringLiteral("ZED \"Z\"")});
    addItem({number(1), false, false, false, false, QStringLiteral("SO26OFF000002"), QStringLiteral("ACME")});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    searchAll();
    window->sortMenu()->actions()[6]->trigger(); // "7) Brand", against the offense order
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    EvidenceMainWindow::SaveFileRequest asked;
    // Captures what the window asks the save dialog and answers with a path in the temporary
    // folder.
    window->setSaveFileDialog([&](const EvidenceMainWindow::SaveFileRequest& r) {
        asked = r;
        return path;
    });
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Export displayed Evidence data?\r\nThe file will be comma delimited."));
    // The count and the chosen path go into the closing information box.
    prompts.expectInformation(QStringLiteral("2 record(s) exported to %1.").arg(path));
    window->exportData();
    EXPECT_EQ(asked.title, QStringLiteral("Evidence Data Export Path"));
    EXPECT_EQ(asked.fileName, QStringLiteral("EvidenceData"));
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("csv"));
    EXPECT_EQ(asked.filter, QStringLiteral("Comma Seperated Values (*.csv);;Text Files (*.txt);;All Files (*.*)"));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    // A leading byte order mark is dropped, so the comparison holds whether or not the file has
    // one.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(crlf);
    // A header, two rows, and the empty piece after the final CRLF.
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_EQ(lines[0],
              QStringLiteral("\"Evidence/Found Property\",\"Archived\",\"In Custody\",\"Property Number\",\"Offense Number\","
                             "\"Exhibit Number\",\"Offense Description\",\"Article\",\"Description\",\"Brand\",\"Model\",\"Serial\","
                             "\"OAN\",\"Reporting Officer\",\"Officer\",\"Court Case\",\"State Case\",\"Other Number\","
                             "\"Storage Location\",\"Entered By\",\"Entered\",\"Owner Name\",\"Street No\",\"Direction\",\"Street\","
                             "\"Apt/Lot\",\"City\",\"State\",\"Zip Code\""));
    // Flags are written unquoted as False or True, text fields quoted; found property comes first
    // here because of the brand order.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"Found Property\",False,False,\"SO26EVP000001\",\"SO26OFF000002\","))) << lines[1].toStdString();
    // Quotes inside a field are doubled, as CSV requires.
    EXPECT_TRUE(lines[2].contains(QStringLiteral(",\"ZED \"\"Z\"\"\","))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("\"Evidence\",False,True,\"SO26EVP000002\",\"SO26OFF000001\","))) << lines[2].toStdString();
    EXPECT_EQ(lines[3], QString());

    // By property number, a name the export's joined tables have as well.
    window->sortMenu()->actions()[2]->trigger(); // "3) Evp #"
    prompts.expectConfirm(PromptAnswer::Yes);
    prompts.expectInformation();
    window->exportData();
    ASSERT_TRUE(prompts.scriptDone());
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The second export overwrites the same file; its rows follow the property-number order.
    const QStringList byNumber = QString::fromUtf8(again.readAll()).split(crlf);
    ASSERT_EQ(byNumber.size(), 4);
    EXPECT_TRUE(byNumber[1].contains(QStringLiteral(",\"SO26EVP000001\","))) << byNumber[1].toStdString();
    EXPECT_TRUE(byNumber[2].contains(QStringLiteral(",\"SO26EVP000002\","))) << byNumber[2].toStdString();
}

// Declining asks for no file; accepting opens the dialog once, and an empty path ends the export
// with no further prompt.
TEST_P(MainCommandsTest, ExportStopsWhenTheUserDeclinesOrPicksNoFile)
{
    addItem({number(1)});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    searchAll();
    int dialogs = 0;
    window->setSaveFileDialog([&](const EvidenceMainWindow::SaveFileRequest&) {
        ++dialogs;
        return QString();
    });
    prompts.expectConfirm(PromptAnswer::No);
    window->exportData();
    EXPECT_EQ(dialogs, 0);
    prompts.expectConfirm(PromptAnswer::Yes);
    window->exportData();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(prompts.scriptDone());
}

// --- barcode scans

TEST_P(MainCommandsTest, ScanAndAddCocOpensOnlyTheItemWithExactlyThatNumber)
{
    // Two numbers, a 12-character one and a 13-character one; the test's first scan is a prefix of
    // both.
    addItem({QStringLiteral("SO26EVP00001")});
    addItem({QStringLiteral("SO26EVP000012")});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    recordOpenings();
    searchAll();

    // A part of a number matches longer numbers by search, but is no item.
    inputAnswers.push_back(typed(QStringLiteral("SO26EVP0000")));
    // The prefix alone is reported as not found even though both numbers begin with it.
    prompts.expectInformation(QStringLiteral("Property Number SO26EVP0000 was not found."));
    window->scanPropertyBarcodeAndAddCoc();
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(inputRequests.size(), 1u);
    EXPECT_EQ(inputRequests[0].caption, QStringLiteral("Search for Evidence Property Number and Add COC"));
    EXPECT_EQ(inputRequests[0].message, QStringLiteral("Scan Barcode"));
    // The box allows 15 characters in upper case, with the global search option hidden.
    EXPECT_EQ(inputRequests[0].maxLength, 15);
    EXPECT_EQ(inputRequests[0].letterCase, QStringLiteral("U"));
    EXPECT_FALSE(inputRequests[0].showGlobalSearch);

    // Exactly the number: found in the list, or by a search when the list no longer has it.
    inputAnswers.push_back(typed(QStringLiteral("so26evp00001")));
    window->scanPropertyBarcodeAndAddCoc();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(QStringLiteral("SO26EVP00001"), true));

    // A default result, standing for a cancelled box, opens nothing.
    inputAnswers.push_back(InputBoxResult{});
    window->scanPropertyBarcodeAndAddCoc();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(prompts.scriptDone());
}

// A scan tries a property number, then a location barcode, and warns about anything else.
TEST_P(MainCommandsTest, ScanBarcodeFindsByPropertyNumberOrLocationAndWarnsOtherwise)
{
    addItem({number(1)});
    addItem({number(2)});
    // Only item 2 is put at location 7.
    data->evidence().exec(QStringLiteral("UPDATE EVP_PRP SET LOCNO = '7' WHERE EVPNO = :N"), {{"N", number(2)}});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    searchAll();
    ASSERT_TRUE(moveTo(number(1)));

    inputAnswers.push_back(typed(number(2)));
    // A property number moves the current row to that item.
    window->scanBarcode();
    EXPECT_EQ(list().text(QStringLiteral("EVPNO")).trimmed(), number(2));
    EXPECT_EQ(inputRequests.back().caption, QStringLiteral("Search for Evidence Property or Location Number"));

    // A location barcode narrows the list to the items at that location, here item 2 alone.
    inputAnswers.push_back(typed(QStringLiteral("LOCNO0000000007")));
    window->scanBarcode();
    EXPECT_EQ(listedNumbers(), QStringList{number(2)});

    inputAnswers.push_back(typed(QStringLiteral("12345")));
    // A code that is neither kind gets a warning naming what was scanned.
    prompts.expectWarning(QStringLiteral("Unknown barcode scanned: 12345"));
    window->scanBarcode();
    EXPECT_TRUE(prompts.scriptDone());
}

// Viewing opens the current item without a custody entry and leaves the list on the same row.
TEST_P(MainCommandsTest, ViewRecordOpensTheCurrentItemAndKeepsTheRow)
{
    for (int i = 1; i <= 3; ++i)
        addItem({number(i)});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    recordOpenings();
    searchAll();
    ASSERT_TRUE(moveTo(number(2)));
    window->action(QStringLiteral("actView"))->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(number(2), false));
    EXPECT_EQ(list().text(QStringLiteral("EVPNO")).trimmed(), number(2));
}

TEST_P(MainCommandsTest, EnterOnTheGridOpensTheCurrentItem)
{
    addItem({number(1)});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    recordOpenings();
    searchAll();
    ASSERT_TRUE(moveTo(number(1)));
    // Return on the grid opens the current item in the same way as the view command.
    QTest::keyClick(window->grid(), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(number(1), false));
}

// Answering No creates nothing and opens nothing; Yes adds one row, opens it and makes it the
// current row of the list.
TEST_P(MainCommandsTest, AddRecordCreatesTheItemOpensItAndMovesToIt)
{
    addItem({number(1)});
    ScriptedPrompter prompts;
    ASSERT_TRUE(openWindow());
    recordOpenings();
    searchAll();
    prompts.expectConfirm(PromptAnswer::No, QStringLiteral("Create new Evidence Property record?"));
    window->addRecord();
    EXPECT_EQ(data->evidence().scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_PRP")).toInt(), 1);
    EXPECT_TRUE(opened.empty());

    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Create new Evidence Property record?"));
    window->addRecord();
    EXPECT_EQ(data->evidence().scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_PRP")).toInt(), 2);
    ASSERT_EQ(opened.size(), 1u);
    // The new item gets a new number, not the existing one.
    EXPECT_NE(opened[0].first, number(1));
    EXPECT_FALSE(opened[0].second);
    EXPECT_EQ(list().text(QStringLiteral("EVPNO")).trimmed(), opened[0].first);
}

// Both fixtures run once for each engine allEngines() gives, named by engineParamName.
INSTANTIATE_TEST_SUITE_P(Engines, MainCommandsTest, ::testing::ValuesIn(allEngines()), engineParamName);
INSTANTIATE_TEST_SUITE_P(Engines, DeleteCommandTest, ::testing::ValuesIn(allEngines()), engineParamName);
