/*
 * Tests the custody commands on every engine that is available: the bulk entry dialog and its
 * archive rules, and the record view's add and delete commands on the item it shows. Each
 * parameterised suite starts the fixture on one engine in SetUp (skipping when that engine is
 * absent) and finishes it in TearDown. Cases come from tables of structs whose labels name the
 * generated tests. A test seeds items and entries through the fixture, builds the module, opens
 * the record view's queries with view(), queues the prompts it expects, runs the command, and then
 * checks the flags and entry counts in the database.
 */
#include "db/Error.h"
#include "db/RecordLocks.h"
#include "evidence/CocEntryForm.h"
#include "evidence/RecordViewCocCommands.h"
#include "tests/evidence/CustodyFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

using namespace ek;
using namespace ek::test;

namespace {

using Flags = EvidenceDatabases::Flags;

// The item's state before the bulk command. The test maps it to addItem's archived,
// prevent-archive and custody arguments, so only a non-archived item starts in custody.
enum class ItemKind { Archived, PreventArchive, Plain };
// Which flags the entry's event carries. The tests expect only Archiving to offer archiving, and
// only Custody and Both to leave the item in custody.
enum class EventKind { Archiving, Custody, Neither, Both };

const char* eventName(EventKind e)
{
    switch (e) {
    case EventKind::Archiving: return "DISPOSED";
    case EventKind::Custody: return "RECEIVED";
    case EventKind::Neither: return "TO LAB";
    case EventKind::Both: return "BOTH FLAGS";
    }
    // Reached only for a value outside the enum.
    return "";
}

struct BulkCase
{
    ItemKind item;
    EventKind event;
    bool answerYes;
};

// The arrays are indexed by enum value, so their order must match the order in which ItemKind and
// EventKind are declared. For example, {Plain, Both, false} on an engine named E gives
// "E_Plain_BothFlags_No".
std::string bulkCaseName(const ::testing::TestParamInfo<std::tuple<Engine, BulkCase>>& info)
{
    const BulkCase& c = std::get<1>(info.param);
    static const char* items[] = {"Archived", "PreventArchive", "Plain"};
    static const char* events[] = {"ArchivingEvent", "CustodyEvent", "NeitherFlag", "BothFlags"};
    return engineName(std::get<0>(info.param)) + "_" + items[int(c.item)] + "_" + events[int(c.event)] +
           (c.answerYes ? "_Yes" : "_No");
}

// Every combination, 3 × 4 × 2 = 24 cases. This includes answers for events that ask nothing,
// where the answer must not change the outcome.
std::vector<BulkCase> allBulkCases()
{
    std::vector<BulkCase> cases;
    for (ItemKind i : {ItemKind::Archived, ItemKind::PreventArchive, ItemKind::Plain})
        for (EventKind e : {EventKind::Archiving, EventKind::Custody, EventKind::Neither, EventKind::Both})
            for (bool yes : {true, false})
                cases.push_back({i, e, yes});
    return cases;
}

// What the item looks like afterwards, and whether it got an entry.
struct Expected
{
    Flags flags;
    bool entryAdded;
};

// Flags are {custody, archive}. An archived item gets no entry and stays archived without custody.
// Otherwise custody follows the event, and archiving needs a plain item, the archiving event and a
// yes. For example, PreventArchive with Archiving and a yes gives {false, false} with an entry
// added.
Expected expectedOf(const BulkCase& c)
{
    if (c.item == ItemKind::Archived)
        return {{false, true}, false};
    const bool custody = c.event == EventKind::Custody || c.event == EventKind::Both;
    const bool archive = c.item == ItemKind::Plain && c.event == EventKind::Archiving && c.answerYes;
    return {{custody, archive}, true};
}

// The custody commands as the windows run them: the bulk entry dialog, and the record view's commands
// over the item the record view shows.
class CustodyCommands : protected CustodyFixture
{
protected:
    // The bulk commands' entry dialog, filled in and accepted: the entry it leaves (the item sealed).
    CocEntry enterInDialog(const QDate& date, const QTime& time, const QString& event, const QString& location)
    {
        // Clicking OK is what may raise the archive question, so a test must queue its prompt
        // expectations before calling this. The sealed box is checked, so the resulting entry is
        // stored sealed.
        CocEntryForm form(*module);
        form.dateEdit()->setDate(date);
        form.timeEdit()->setTime(time);
        form.eventBox()->setCurrentText(event);
        form.locationEdit()->setText(location);
        form.sealedBox()->setChecked(true);
        form.okButton()->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        return form.coc();
    }
    // Opens the record view's statements on the item.
    void view(const QString& evpNo)
    {
        // Each query is closed before its parameter is set so that reopening picks up the new
        // item. last() leaves the newest entry current, which is the one deleteCoc removes.
        WdMSQuery& item = module->qryViewEvp();
        item.close();
        item.paramByName(QStringLiteral("EvpNo")).value = evpNo;
        item.open();
        WdMSQuery& entries = module->qryEvpCoc();
        entries.close();
        entries.paramByName(QStringLiteral("EvpNo")).value = evpNo;
        entries.open();
        entries.last();
    }
};

class BulkCustodyRules : public ::testing::TestWithParam<std::tuple<Engine, BulkCase>>, protected CustodyCommands
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(GetParam()));
        start(std::get<0>(GetParam()));
    }
    void TearDown() override { finish(); }
};

class CustodyCommandsTest : public ::testing::TestWithParam<Engine>, protected CustodyCommands
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        start(GetParam());
    }
    void TearDown() override { finish(); }
};

} // namespace

TEST_P(BulkCustodyRules, EntryAndFlagsFollowTheArchiveRules)
{
    const BulkCase& c = std::get<1>(GetParam());
    const QString evpNo = QStringLiteral("SO26EVP000001");
    // The arguments are item number, archived, prevent archive, custody: an archived item starts
    // out of custody, and the others start in custody.
    data->addItem(evpNo, c.item == ItemKind::Archived, c.item == ItemKind::PreventArchive, c.item != ItemKind::Archived);
    EvidenceModule& m = createModule();

    // Expectations are queued before the command runs, and scriptDone checks that each one was
    // used.
    ScriptedPrompter prompts;
    // The rules themselves ask nothing: they tell whether the event offers archiving.
    const Custody::BulkEntry made = m.custody().makeBulkEntry(QDate(2026, 3, 2), QTime(11, 45, 10),
                                                              QString::fromLatin1(eventName(c.event)), QStringLiteral("SHELF 4"),
                                                              true, false, false);
    // makeBulkEntry fills the person itself and keeps the seconds of the time it was given. The
    // dialog below is given a time without seconds.
    EXPECT_EQ(made.coc.person, QStringLiteral("JDOE"));
    EXPECT_EQ(made.coc.time, QTime(11, 45, 10));
    EXPECT_EQ(made.archiveOffered, c.event == EventKind::Archiving);
    EXPECT_FALSE(made.coc.archive);
    // The entry dialog asks, and only for an event that archives without keeping custody.
    if (c.event == EventKind::Archiving)
        prompts.expectConfirm(c.answerYes ? PromptAnswer::Yes : PromptAnswer::No,
                              QStringLiteral("Do you want to archive the item(s)?"));
    // For the archiving event the question is answered here, inside the dialog, before any row is
    // written.
    const CocEntry coc = enterInDialog(QDate(2026, 3, 2), QTime(11, 45), QString::fromLatin1(eventName(c.event)),
                                       QStringLiteral("SHELF 4"));
    EXPECT_TRUE(prompts.scriptDone());
    auto list = itemList(data->evidence());
    list->open();
    // The list holds the one item. An archived item is skipped, so added is 0 and no entry is
    // written.
    const BulkCocResult result = m.bulkAddCoc(*list, coc);
    EXPECT_EQ(result.added, c.item == ItemKind::Archived ? 0 : 1);

    const Expected expected = expectedOf(c);
    EXPECT_EQ(data->flagsOf(evpNo), expected.flags);
    EXPECT_EQ(data->entriesOf(evpNo), expected.entryAdded ? 1 : 0);
    if (expected.entryAdded) {
        // The query has no filter; that is enough because the room holds one item with at most one
        // entry.
        QSqlQuery q = data->evidence().exec("SELECT EVENT, LOCATION, PERSON, SEALED FROM EVP_COC");
        ASSERT_TRUE(q.next());
        // Values are trimmed so that padding added by an engine does not fail the comparison.
        EXPECT_EQ(q.value(0).toString().trimmed(), QString::fromLatin1(eventName(c.event)));
        EXPECT_EQ(q.value(1).toString().trimmed(), QStringLiteral("SHELF 4"));
        EXPECT_EQ(q.value(2).toString().trimmed(), QStringLiteral("JDOE"));
        // The stored SEALED value is 1 because the dialog's sealed box was checked.
        EXPECT_EQ(q.value(3).toInt(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, BulkCustodyRules,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(allBulkCases())),
                         bulkCaseName);

// The refusal comes after the entry was inserted, so the test checks that the whole add is undone.
// That means no entry, unchanged flags, no row left in edit, and no record locks held.
TEST_P(CustodyCommandsTest, TheRecordViewAddsNoEntryToAnItemWhoseFlagsCannotBeWritten)
{
    data->addItem(QStringLiteral("SO26EVP000002"));
    // The database refuses the flags of the item, after its entry was inserted.
    data->failOn(QStringLiteral("refuse_flags"), QStringLiteral("UPDATE"), QStringLiteral("EVP_PRP"),
                 QStringLiteral("NEW.EVPNO = 'SO26EVP000002'"));
    EvidenceModule& m = createModule();
    view(QStringLiteral("SO26EVP000002"));
    // The callback stands in for the entry dialog: it sets the event and accepts by returning
    // true.
    EXPECT_THROW(recordview::addCoc(m, [](DataSet& e) {
        e.setValue(QStringLiteral("EVENT"), QStringLiteral("RECEIVED"));
        return true;
    }),
                 DbError);
    EXPECT_EQ(data->entriesOf("SO26EVP000002"), 0);
    EXPECT_EQ(data->flagsOf("SO26EVP000002"), (Flags{false, false}));
    EXPECT_EQ(m.qryEvpCoc().recordCount(), 0);
    EXPECT_FALSE(m.qryViewEvp().isEditing());
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

// --- the record view's commands

struct AddCase
{
    const char* label;
    bool archived;
    bool preventArchive;
    const char* event; // null: the dialog is cancelled
    // The kind of prompt expected. It only matters when promptText is set.
    PromptKind prompt;
    // Null means the case expects no prompt before the outcome. A successful archive's notice is
    // queued separately from the result.
    const char* promptText;
    PromptAnswer answer;
    // What addCoc must return.
    recordview::AddCocResult result;
    // The item's {custody, archive} flags after the command.
    Flags flags;
    // How many entries the item holds afterwards.
    int entries;
};

void PrintTo(const AddCase& c, std::ostream* os)
{
    *os << c.label;
}

// The empty event in the last case still adds an entry, but the flags stay as they were.
const AddCase addCases[] = {
    {"ArchivedItemIsRefused", true, false, "RECEIVED", PromptKind::Warning,
     "Item SO26EVP000001 is archived. Cannot add COC to Archived item.", PromptAnswer::Yes, recordview::AddCocResult::Refused,
     {false, true}, 0},
    {"CancelledDialogLeavesNoEntry", false, false, nullptr, PromptKind::Information, nullptr, PromptAnswer::Yes,
     recordview::AddCocResult::Cancelled, {true, false}, 0},
    {"CustodyEvent", false, false, "RECEIVED", PromptKind::Information, nullptr, PromptAnswer::Yes, recordview::AddCocResult::Added,
     {true, false}, 1},
    {"ArchivingConfirmed", false, false, "DISPOSED", PromptKind::Confirmation, "Archive SO26EVP000001?", PromptAnswer::Yes,
     recordview::AddCocResult::Archived, {false, true}, 1},
    {"ArchivingDeclined", false, false, "DISPOSED", PromptKind::Confirmation, "Archive SO26EVP000001?", PromptAnswer::No,
     recordview::AddCocResult::Added, {false, false}, 1},
    {"ArchivingPrevented", false, true, "DISPOSED", PromptKind::Error,
     "Cannot Archive SO26EVP000001.  The Prevent Archive option is selected for this item.", PromptAnswer::Yes,
     recordview::AddCocResult::Added, {false, false}, 1},
    {"BothFlagsNeverArchive", false, false, "BOTH FLAGS", PromptKind::Error,
     "Cannot Archive SO26EVP000001 Until Chain of Custody reflects item is out of custody. Check configuration options for "
     "this event.",
     PromptAnswer::Yes, recordview::AddCocResult::Added, {true, false}, 1},
    {"NoEventLeavesTheFlags", false, false, "", PromptKind::Information, nullptr, PromptAnswer::Yes, recordview::AddCocResult::Added,
     {true, false}, 1},
};

class RecordViewAddCoc : public ::testing::TestWithParam<std::tuple<Engine, AddCase>>, protected CustodyCommands
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(GetParam()));
        start(std::get<0>(GetParam()));
    }
    void TearDown() override { finish(); }
};

TEST_P(RecordViewAddCoc, Outcome)
{
    const AddCase& c = std::get<1>(GetParam());
    const QString evpNo = QStringLiteral("SO26EVP000001");
    data->addItem(evpNo, c.archived, c.preventArchive, !c.archived);
    EvidenceModule& m = createModule();
    view(evpNo);

    ScriptedPrompter prompts;
    // Information cases never queue text here, so only warnings, errors and confirmations are
    // scripted from the table.
    if (c.promptText) {
        const QString text = QString::fromLatin1(c.promptText);
        switch (c.prompt) {
        case PromptKind::Warning: prompts.expectWarning(text); break;
        case PromptKind::Error: prompts.expectError(text); break;
        case PromptKind::Confirmation: prompts.expectConfirm(c.answer, text); break;
        default: break;
        }
    }
    // Only an archived outcome ends with this success notice.
    if (c.result == recordview::AddCocResult::Archived)
        prompts.expectInformation(QStringLiteral("Item Archive Successful."));
    // Returning false models a cancelled dialog, which must leave no entry.
    const auto result = recordview::addCoc(m, [&](DataSet& e) {
        if (!c.event)
            return false;
        e.setValue(QStringLiteral("EVENT"), QString::fromLatin1(c.event));
        e.setValue(QStringLiteral("LOCATION"), QStringLiteral("DESK"));
        return true;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(data->flagsOf(evpNo), c.flags);
    EXPECT_EQ(data->entriesOf(evpNo), c.entries);
    EXPECT_FALSE(m.qryViewEvp().isEditing());
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordViewAddCoc,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(addCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, AddCase>>& info) {
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

// A second connection holds the item's row in edit. addCoc must then throw a lock error before the
// dialog callback runs, and write nothing.
TEST_P(CustodyCommandsTest, AddCocPostsNothingForAnItemLockedElsewhere)
{
    const QString evpNo = QStringLiteral("SO26EVP000001");
    data->addItem(evpNo);
    EvidenceModule& m = createModule();
    view(evpNo);
    auto other = data->dbs.connect(QStringLiteral("Evidence"));
    WdMSQuery held(other.get(), {"SELECT * FROM EVP_PRP WHERE EVPNO = 'SO26EVP000001'"});
    held.open();
    held.edit();
    bool dialogShown = false;
    // The assignment also returns true, so the callback would accept if it were ever reached.
    EXPECT_THROW(recordview::addCoc(m, [&](DataSet&) { return dialogShown = true; }), WdDbLockError);
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(data->entriesOf(evpNo), 0);
}

struct DeleteCase
{
    const char* label;
    QStringList events;     // entries, oldest first; the newest is deleted
    bool dropRemainingEvent; // the newest remaining entry's event no longer exists
    // The item's {custody, archive} flags before the delete.
    Flags before;
    // The flags expected after the newest entry is deleted, following the newest entry that
    // remains. For example, deleting RECEIVED after DISPOSED leaves DISPOSED newest, which gives
    // {false, true}.
    Flags after;
};

void PrintTo(const DeleteCase& c, std::ostream* os)
{
    *os << c.label;
}

const DeleteCase deleteCases[] = {
    {"FollowsTheNewestRemainingCustodyEvent", {"RECEIVED", "TO LAB"}, false, {false, false}, {true, false}},
    {"DeletingTheArchivingEntryUnarchives", {"RECEIVED", "DISPOSED"}, false, {false, true}, {true, false}},
    {"RemainingArchivingEventArchives", {"DISPOSED", "RECEIVED"}, false, {true, false}, {false, true}},
    {"LastEntryLeavesTheFlags", {"RECEIVED"}, false, {true, false}, {true, false}},
    {"VanishedEventLeavesTheFlags", {"DISPOSED", "RECEIVED"}, true, {true, false}, {true, false}},
};

class RecordViewDeleteCoc : public ::testing::TestWithParam<std::tuple<Engine, DeleteCase>>, protected CustodyCommands
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(GetParam()));
        start(std::get<0>(GetParam()));
    }
    void TearDown() override { finish(); }
};

TEST_P(RecordViewDeleteCoc, FlagsAfterDeletingTheNewestEntry)
{
    const DeleteCase& c = std::get<1>(GetParam());
    const QString evpNo = QStringLiteral("SO26EVP000001");
    // Prevent Archive is not consulted when an entry is deleted.
    data->addItem(evpNo, c.before.archive, true, c.before.custody);
    EvidenceModule& m = createModule();
    for (int i = 0; i < c.events.size(); ++i)
        data->addEntry(evpNo, c.events[i], QDateTime(QDate(2026, 3, i + 1), QTime(10, 15)));
    // This removes the event of the entry that will be newest after the delete. The flags then
    // have no event to follow and must stay as they were.
    if (c.dropRemainingEvent)
        data->evidence().exec("DELETE FROM EVP_EVT WHERE EVENT = :E", {{"E", c.events[c.events.size() - 2]}});
    view(evpNo);

    ScriptedPrompter prompts;
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Are you sure you want to delete the selected COC event?"));
    EXPECT_TRUE(recordview::deleteCoc(m));
    EXPECT_EQ(data->entriesOf(evpNo), c.events.size() - 1);
    EXPECT_EQ(data->flagsOf(evpNo), c.after);
    // The record view's query is refreshed too, not only the table.
    EXPECT_EQ(m.qryEvpCoc().recordCount(), c.events.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordViewDeleteCoc,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(deleteCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, DeleteCase>>& info) {
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

// With no entry the command informs and returns false. With an entry, answering No also returns
// false and keeps the entry.
TEST_P(CustodyCommandsTest, DeleteCocAsksAndNeedsAnEntry)
{
    const QString evpNo = QStringLiteral("SO26EVP000001");
    data->addItem(evpNo);
    EvidenceModule& m = createModule();
    view(evpNo);
    {
        ScriptedPrompter prompts;
        prompts.expectInformation(QStringLiteral("There is no Event to delete!"));
        EXPECT_FALSE(recordview::deleteCoc(m));
    }
    data->addEntry(evpNo, QStringLiteral("RECEIVED"), QDateTime(QDate(2026, 3, 1), QTime(10, 15)));
    view(evpNo);
    {
        ScriptedPrompter prompts;
        prompts.expectConfirm(PromptAnswer::No, QStringLiteral("Are you sure you want to delete the selected COC event?"));
        EXPECT_FALSE(recordview::deleteCoc(m));
    }
    EXPECT_EQ(data->entriesOf(evpNo), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, CustodyCommandsTest, ::testing::ValuesIn(allEngines()), engineParamName);
