#include "db/Error.h"
#include "db/RecordLocks.h"
#include "db/WdMSQuery.h"
#include "evidence/CocEntryForm.h"
#include "evidence/Custody.h"
#include "evidence/RecordViewCocCommands.h"
#include "tests/evidence/EvidenceFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

using Flags = EvidenceDatabases::Flags;

const QString crlf = QStringLiteral("\r\n");

enum class ItemKind { Archived, PreventArchive, Plain };
enum class EventKind { Archiving, Custody, Neither, Both };

const char* eventName(EventKind e)
{
    switch (e) {
    case EventKind::Archiving: return "DISPOSED";
    case EventKind::Custody: return "RECEIVED";
    case EventKind::Neither: return "TO LAB";
    case EventKind::Both: return "BOTH FLAGS";
    }
    return "";
}

struct BulkCase
{
    ItemKind item;
    EventKind event;
    bool answerYes;
};

std::string bulkCaseName(const ::testing::TestParamInfo<std::tuple<Engine, BulkCase>>& info)
{
    const BulkCase& c = std::get<1>(info.param);
    static const char* items[] = {"Archived", "PreventArchive", "Plain"};
    static const char* events[] = {"ArchivingEvent", "CustodyEvent", "NeitherFlag", "BothFlags"};
    return engineName(std::get<0>(info.param)) + "_" + items[int(c.item)] + "_" + events[int(c.event)] +
           (c.answerYes ? "_Yes" : "_No");
}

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

Expected expectedOf(const BulkCase& c)
{
    if (c.item == ItemKind::Archived)
        return {{false, true}, false};
    const bool custody = c.event == EventKind::Custody || c.event == EventKind::Both;
    const bool archive = c.item == ItemKind::Plain && c.event == EventKind::Archiving && c.answerYes;
    return {{custody, archive}, true};
}

// A result list over the items, as the bulk commands get it.
std::unique_ptr<WdMSQuery> itemList(WdSqlDatabase& db)
{
    return std::make_unique<WdMSQuery>(
        &db, QStringList{"SELECT UNIQUEKEY, EVPNO, ARCHIVE, PreventArchive", "FROM EVP_PRP", "ORDER BY EVPNO"});
}

class CustodyFixture
{
protected:
    void start(Engine engine)
    {
        data = std::make_unique<EvidenceDatabases>(engine);
    }
    EvidenceModule& createModule()
    {
        module = std::make_unique<EvidenceModule>(data->connectionStrings());
        module->applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
        return *module;
    }
    void finish()
    {
        module.reset();
        data.reset();
    }
    CocEntry entry(const char* event, int day = 1, bool archive = false, bool custody = false) const
    {
        CocEntry coc{QDate(2026, 3, day), QTime(10, 15), QStringLiteral("JDOE"), QString::fromLatin1(event), QStringLiteral("SHELF")};
        coc.archive = archive;
        coc.custody = custody;
        return coc;
    }
    // The bulk commands' entry dialog, filled in and accepted: the entry it leaves (the item sealed).
    CocEntry enterInDialog(const QDate& date, const QTime& time, const QString& event, const QString& location)
    {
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

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<EvidenceModule> module;
};

class BulkCustodyRules : public ::testing::TestWithParam<std::tuple<Engine, BulkCase>>, protected CustodyFixture
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(GetParam()));
        start(std::get<0>(GetParam()));
    }
    void TearDown() override { finish(); }
};

class CustodyTest : public ::testing::TestWithParam<Engine>, protected CustodyFixture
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
    data->addItem(evpNo, c.item == ItemKind::Archived, c.item == ItemKind::PreventArchive, c.item != ItemKind::Archived);
    EvidenceModule& m = createModule();

    ScriptedPrompter prompts;
    // The rules themselves ask nothing: they tell whether the event offers archiving.
    const Custody::BulkEntry made = m.custody().makeBulkEntry(QDate(2026, 3, 2), QTime(11, 45, 10),
                                                              QString::fromLatin1(eventName(c.event)), QStringLiteral("SHELF 4"),
                                                              true, false, false);
    EXPECT_EQ(made.coc.person, QStringLiteral("JDOE"));
    EXPECT_EQ(made.coc.time, QTime(11, 45, 10));
    EXPECT_EQ(made.archiveOffered, c.event == EventKind::Archiving);
    EXPECT_FALSE(made.coc.archive);
    // The entry dialog asks, and only for an event that archives without keeping custody.
    if (c.event == EventKind::Archiving)
        prompts.expectConfirm(c.answerYes ? PromptAnswer::Yes : PromptAnswer::No,
                              QStringLiteral("Do you want to archive the item(s)?"));
    const CocEntry coc = enterInDialog(QDate(2026, 3, 2), QTime(11, 45), QString::fromLatin1(eventName(c.event)),
                                       QStringLiteral("SHELF 4"));
    EXPECT_TRUE(prompts.scriptDone());
    auto list = itemList(data->evidence());
    list->open();
    const BulkCocResult result = m.bulkAddCoc(*list, coc);
    EXPECT_EQ(result.added, c.item == ItemKind::Archived ? 0 : 1);

    const Expected expected = expectedOf(c);
    EXPECT_EQ(data->flagsOf(evpNo), expected.flags);
    EXPECT_EQ(data->entriesOf(evpNo), expected.entryAdded ? 1 : 0);
    if (expected.entryAdded) {
        QSqlQuery q = data->evidence().exec("SELECT EVENT, LOCATION, PERSON, SEALED FROM EVP_COC");
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString().trimmed(), QString::fromLatin1(eventName(c.event)));
        EXPECT_EQ(q.value(1).toString().trimmed(), QStringLiteral("SHELF 4"));
        EXPECT_EQ(q.value(2).toString().trimmed(), QStringLiteral("JDOE"));
        EXPECT_EQ(q.value(3).toInt(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, BulkCustodyRules,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(allBulkCases())),
                         bulkCaseName);

TEST(BulkCocSummary, TextsOfEachOutcome)
{
    struct Case
    {
        BulkCocResult result;
        bool archiveEntry;
        QString text;
    };
    const Case cases[] = {
        {{3, 0, 0, {}}, false, "3 COC record(s) added.  " + crlf + crlf},
        {{2, 1, 1, "SO26EVP000002" + crlf}, true,
         "2 COC record(s) added.  " + crlf + crlf +
             "1 item(s) could not be archived due to the Prevent Archive option.  A COC entry was added.  Property Number(s): " +
             crlf + crlf + "SO26EVP000002" + crlf + "1 item(s) were already archived.  COC entries cannot be added to Archived items." +
             crlf + crlf},
        // The prevented line belongs to archiving entries only.
        {{2, 2, 0, "A" + crlf + "B" + crlf}, false, "2 COC record(s) added.  " + crlf + crlf},
        {{0, 0, 2, {}}, true,
         "0 COC record(s) added.  " + crlf + crlf +
             "2 item(s) were already archived.  COC entries cannot be added to Archived items." + crlf + crlf},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bulkCocSummary(c.result, c.archiveEntry), c.text);
}

TEST_P(CustodyTest, BulkOverArchivedMarkedAndPlainItems)
{
    data->addItem(QStringLiteral("SO26EVP000001"), true, false);
    data->addItem(QStringLiteral("SO26EVP000002"), false, true, true);
    data->addItem(QStringLiteral("SO26EVP000003"), false, false, true);
    EvidenceModule& m = createModule();
    ScriptedPrompter prompts; // the rules tell, the window shows
    auto list = itemList(data->evidence());
    list->open();
    list->last();
    const BulkCocResult r = m.custody().bulkAddCoc(*list, entry("DISPOSED", 1, true, false));
    EXPECT_EQ(bulkCocSummary(r, true),
              "2 COC record(s) added.  " + crlf + crlf +
                  "1 item(s) could not be archived due to the Prevent Archive option.  A COC entry was added.  Property Number(s): " +
                  crlf + crlf + "SO26EVP000002" + crlf +
                  "1 item(s) were already archived.  COC entries cannot be added to Archived items." + crlf + crlf);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(data->flagsOf("SO26EVP000002"), (Flags{false, false}));
    EXPECT_EQ(data->flagsOf("SO26EVP000003"), (Flags{false, true}));
    EXPECT_EQ(data->entriesOf("SO26EVP000001"), 0);
    // The list was refreshed: it shows the new archive flag, and is back on its row.
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_TRUE(list->boolean(QStringLiteral("ARCHIVE")));
}

TEST_P(CustodyTest, BulkEntryCancelledKeepsWhatWasDoneAndSaysHowFar)
{
    for (int n = 1; n <= 4; ++n)
        data->addItem(QStringLiteral("SO26EVP%1").arg(n, 6, 10, QLatin1Char('0')));
    EvidenceModule& m = createModule();
    ScriptedPrompter prompts;
    auto list = itemList(data->evidence());
    list->open();
    std::vector<int> told;
    const BulkCocResult r = m.bulkAddCoc(*list, entry("RECEIVED", 1, false, true), {[&](int done, int total) {
                                             EXPECT_EQ(total, 4);
                                             told.push_back(done);
                                             return done < 2;
                                         }});
    EXPECT_EQ(bulkCocSummary(r, false), "2 COC record(s) added.  " + crlf + crlf +
                                            "Cancelled after 2 of 4 item(s); the remaining items got no COC entry." + crlf);
    EXPECT_EQ(told, (std::vector<int>{1, 2}));
    EXPECT_EQ(data->entriesOf("SO26EVP000001"), 1);
    EXPECT_EQ(data->flagsOf("SO26EVP000002"), (Flags{true, false}));
    EXPECT_EQ(data->entriesOf("SO26EVP000003"), 0);
    EXPECT_EQ(data->flagsOf("SO26EVP000004"), (Flags{false, false}));
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

TEST_P(CustodyTest, BulkEntryTellsProgressAfterEveryItem)
{
    for (int n = 1; n <= 3; ++n)
        data->addItem(QStringLiteral("SO26EVP%1").arg(n, 6, 10, QLatin1Char('0')));
    EvidenceModule& m = createModule();
    ScriptedPrompter prompts;
    auto list = itemList(data->evidence());
    list->open();
    std::vector<int> told;
    const BulkCocResult r = m.custody().bulkAddCoc(*list, entry("RECEIVED", 1, false, true), {[&](int done, int) {
                                                       told.push_back(done);
                                                       return true;
                                                   }});
    EXPECT_EQ(bulkCocSummary(r, false), "3 COC record(s) added.  " + crlf + crlf);
    EXPECT_EQ(told, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.added, 3);
}

TEST_P(CustodyTest, LockedItemsAreLeftOutAndListedAndTheOthersGetTheirEntries)
{
    for (const char* n : {"SO26EVP000001", "SO26EVP000002", "SO26EVP000003", "SO26EVP000004"})
        data->addItem(QString::fromLatin1(n));
    EvidenceModule& m = createModule();
    // Another workstation edits the second and the fourth item.
    auto other = data->dbs.connect(QStringLiteral("Evidence"));
    std::vector<std::unique_ptr<WdMSQuery>> held;
    for (const char* n : {"SO26EVP000002", "SO26EVP000004"}) {
        held.push_back(std::make_unique<WdMSQuery>(other.get(), QStringList{"SELECT * FROM EVP_PRP WHERE EVPNO = :N"}));
        held.back()->paramByName("N").value = QString::fromLatin1(n);
        held.back()->open();
        held.back()->edit();
    }

    ScriptedPrompter prompts;
    auto list = itemList(data->evidence());
    list->open();
    const BulkCocResult r = m.custody().bulkAddCoc(*list, entry("RECEIVED", 1, false, true));
    EXPECT_EQ(bulkCocSummary(r, false), "2 COC record(s) added.  " + crlf + crlf +
                                            "2 item(s) got no COC entry because they are being edited elsewhere.  Property Number(s): " +
                                            crlf + crlf + "SO26EVP000002" + crlf + "SO26EVP000004" + crlf);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.locked, 2);
    for (const char* n : {"SO26EVP000001", "SO26EVP000003"}) {
        EXPECT_EQ(data->entriesOf(QString::fromLatin1(n)), 1) << n;
        EXPECT_EQ(data->flagsOf(QString::fromLatin1(n)), (Flags{true, false})) << n;
    }
    for (const char* n : {"SO26EVP000002", "SO26EVP000004"}) {
        EXPECT_EQ(data->entriesOf(QString::fromLatin1(n)), 0) << n;
        EXPECT_EQ(data->flagsOf(QString::fromLatin1(n)), (Flags{false, false})) << n;
    }
    EXPECT_EQ(recordlocks::heldCount(), 0);
    held.clear();
    // The other workstation is done: the same entry now goes through.
    EXPECT_EQ(m.custody().addEntryToItem("SO26EVP000002", entry("RECEIVED", 1, false, true)), Custody::Outcome::Added);
}

TEST_P(CustodyTest, EntriesWithoutAKnownEventOrOlderThanTheNewestLeaveTheFlags)
{
    data->addItem(QStringLiteral("SO26EVP000001"), false, false, true);
    EvidenceModule& m = createModule();
    Custody& c = m.custody();
    EXPECT_EQ(c.addEntryToItem("SO26EVP000001", entry("", 2, false, false)), Custody::Outcome::Added);
    EXPECT_EQ(c.addEntryToItem("SO26EVP000001", entry("NO SUCH EVENT", 3, false, false)), Custody::Outcome::Added);
    EXPECT_EQ(data->flagsOf("SO26EVP000001"), (Flags{true, false}));
    c.addEntryToItem("SO26EVP000001", entry("TO LAB", 5, false, false));
    EXPECT_EQ(data->flagsOf("SO26EVP000001"), (Flags{false, false}));
    // Back-dated: the entry of the 5th stays the newest and keeps deciding.
    c.addEntryToItem("SO26EVP000001", entry("RECEIVED", 4, false, true));
    EXPECT_EQ(data->flagsOf("SO26EVP000001"), (Flags{false, false}));
    EXPECT_EQ(data->entriesOf("SO26EVP000001"), 4);
}

TEST_P(CustodyTest, OverlongTextIsRefusedNamingTheField)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    EvidenceModule& m = createModule();
    CocEntry coc = entry("RECEIVED", 1, false, true);
    coc.location = QString(26, QLatin1Char('X'));
    try {
        m.custody().addEntryToItem("SO26EVP000001", coc);
        FAIL() << "an over-long location was written";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("LOCATION is too long"))) << e.what();
    }
    auto list = itemList(data->evidence());
    list->open();
    EXPECT_THROW(m.bulkAddCoc(*list, coc), Error);
    EXPECT_EQ(data->entriesOf("SO26EVP000001"), 0);
    EXPECT_THROW(m.custody().addEntryToItem("SO26EVP999999", entry("RECEIVED")), Error);
}

// --- an entry and its item's flags are written together or not at all

TEST_P(CustodyTest, AnItemWhoseFlagsCannotBeWrittenGetsNoEntry)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    data->addItem(QStringLiteral("SO26EVP000002"));
    // The database refuses the flags of the second item, after its entry was inserted.
    data->failOn(QStringLiteral("refuse_flags"), QStringLiteral("UPDATE"), QStringLiteral("EVP_PRP"),
                 QStringLiteral("NEW.EVPNO = 'SO26EVP000002'"));
    EvidenceModule& m = createModule();
    EXPECT_THROW(m.custody().addEntryToItem("SO26EVP000002", entry("RECEIVED", 1, false, true)), DbError);
    EXPECT_EQ(data->entriesOf("SO26EVP000002"), 0);
    EXPECT_EQ(data->flagsOf("SO26EVP000002"), (Flags{false, false}));
    EXPECT_FALSE(m.dbEvidence().inTransaction());
    EXPECT_EQ(recordlocks::heldCount(), 0);
    // The same through the record view's entry dialog.
    view(QStringLiteral("SO26EVP000002"));
    EXPECT_THROW(recordview::addCoc(m, [](DataSet& e) {
        e.setValue(QStringLiteral("EVENT"), QStringLiteral("RECEIVED"));
        return true;
    }),
                 DbError);
    EXPECT_EQ(data->entriesOf("SO26EVP000002"), 0);
    EXPECT_EQ(data->flagsOf("SO26EVP000002"), (Flags{false, false}));
    EXPECT_EQ(m.qryEvpCoc().recordCount(), 0);
    EXPECT_FALSE(m.qryViewEvp().isEditing());
    EXPECT_FALSE(m.dbEvidence().inTransaction());
    EXPECT_EQ(m.custody().addEntryToItem("SO26EVP000001", entry("RECEIVED", 1, false, true)), Custody::Outcome::Added);
    EXPECT_EQ(data->entriesOf("SO26EVP000001"), 1);
    EXPECT_EQ(data->flagsOf("SO26EVP000001"), (Flags{true, false}));
}

TEST_P(CustodyTest, TheBulkEntryStopsAtAnItemWhoseFlagsCannotBeWrittenAndKeepsTheOnesBefore)
{
    for (const char* n : {"SO26EVP000001", "SO26EVP000002", "SO26EVP000003"})
        data->addItem(QString::fromLatin1(n));
    data->failOn(QStringLiteral("refuse_flags"), QStringLiteral("UPDATE"), QStringLiteral("EVP_PRP"),
                 QStringLiteral("NEW.EVPNO = 'SO26EVP000002'"));
    EvidenceModule& m = createModule();
    ScriptedPrompter prompts; // no summary after a failure
    auto list = itemList(data->evidence());
    list->open();
    EXPECT_THROW(m.custody().bulkAddCoc(*list, entry("RECEIVED", 1, false, true)), DbError);
    EXPECT_EQ(data->entriesOf("SO26EVP000001"), 1);
    EXPECT_EQ(data->flagsOf("SO26EVP000001"), (Flags{true, false}));
    EXPECT_EQ(data->entriesOf("SO26EVP000002"), 0);
    EXPECT_EQ(data->flagsOf("SO26EVP000002"), (Flags{false, false}));
    EXPECT_EQ(data->entriesOf("SO26EVP000003"), 0);
    EXPECT_FALSE(m.dbEvidence().inTransaction());
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

// --- the record view's commands

struct AddCase
{
    const char* label;
    bool archived;
    bool preventArchive;
    const char* event; // null: the dialog is cancelled
    PromptKind prompt;
    const char* promptText;
    PromptAnswer answer;
    recordview::AddCocResult result;
    Flags flags;
    int entries;
};

void PrintTo(const AddCase& c, std::ostream* os)
{
    *os << c.label;
}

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

class RecordViewAddCoc : public ::testing::TestWithParam<std::tuple<Engine, AddCase>>, protected CustodyFixture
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
    if (c.promptText) {
        const QString text = QString::fromLatin1(c.promptText);
        switch (c.prompt) {
        case PromptKind::Warning: prompts.expectWarning(text); break;
        case PromptKind::Error: prompts.expectError(text); break;
        case PromptKind::Confirmation: prompts.expectConfirm(c.answer, text); break;
        default: break;
        }
    }
    if (c.result == recordview::AddCocResult::Archived)
        prompts.expectInformation(QStringLiteral("Item Archive Successful."));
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

TEST_P(CustodyTest, AddCocPostsNothingForAnItemLockedElsewhere)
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
    EXPECT_THROW(recordview::addCoc(m, [&](DataSet&) { return dialogShown = true; }), WdDbLockError);
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(data->entriesOf(evpNo), 0);
}

struct DeleteCase
{
    const char* label;
    QStringList events;     // entries, oldest first; the newest is deleted
    bool dropRemainingEvent; // the newest remaining entry's event no longer exists
    Flags before;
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

class RecordViewDeleteCoc : public ::testing::TestWithParam<std::tuple<Engine, DeleteCase>>, protected CustodyFixture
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
    if (c.dropRemainingEvent)
        data->evidence().exec("DELETE FROM EVP_EVT WHERE EVENT = :E", {{"E", c.events[c.events.size() - 2]}});
    view(evpNo);

    ScriptedPrompter prompts;
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Are you sure you want to delete the selected COC event?"));
    EXPECT_TRUE(recordview::deleteCoc(m));
    EXPECT_EQ(data->entriesOf(evpNo), c.events.size() - 1);
    EXPECT_EQ(data->flagsOf(evpNo), c.after);
    EXPECT_EQ(m.qryEvpCoc().recordCount(), c.events.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordViewDeleteCoc,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(deleteCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, DeleteCase>>& info) {
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

TEST_P(CustodyTest, DeleteCocAsksAndNeedsAnEntry)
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

INSTANTIATE_TEST_SUITE_P(Engines, CustodyTest, ::testing::ValuesIn(allEngines()), engineParamName);
