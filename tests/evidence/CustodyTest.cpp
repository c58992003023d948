/*
 * Tests of custody entries: the bulk summary's wording, bulk entries over archived,
 * prevent-archive, locked, deleted and refused items, cancellation through the progress callback,
 * which entry decides an item's flags, large batches and the audit trail the bulk entry leaves.
 * Each parameterised test runs once per engine, with a fresh evidence suite and a module logged in
 * as JDOE of SO from CustodyFixture. Items are added through addItem, whose flags, as the tests
 * read them, are archive, prevent archive and custody. Flags compares as {custody, archive}. After
 * a failure, the tests also expect no open transaction and no held record locks.
 */
#include "db/AuditIdentity.h"
#include "db/Error.h"
#include "db/RecordLocks.h"
#include "tests/evidence/CustodyFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

using namespace ek;
using namespace ek::test;

namespace {

// Every summary line ends in CR LF, and blank lines are a second CR LF, so each expected text is
// built from this constant.
const QString crlf = QStringLiteral("\r\n");

// Adds nothing to CustodyEngineTest; it only gives the suite its own name when it is instantiated
// per engine.
class CustodyTest : public CustodyEngineTest
{
};

} // namespace

// A pure text check with no database: each case gives a result and whether the entry archives, and
// expects the exact summary.
TEST(BulkCocSummary, TextsOfEachOutcome)
{
    // Read from the cases, a BulkCocResult here holds the count added, the count kept from
    // archiving by Prevent Archive, the count already archived, and the prevented property
    // numbers, each followed by CR LF.
    struct Case
    {
        BulkCocResult result;
        bool archiveEntry;
        QString text;
    };
    // In the second case, the numbers 2, 1 and 1 give the added line, the prevented line with its
    // one number, and the already-archived line, in that order.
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

// Item 1 is already archived, item 2 has Prevent Archive and is in custody, and item 3 is plain
// and in custody.
TEST_P(CustodyTest, BulkOverArchivedMarkedAndPlainItems)
{
    data->addItem(QStringLiteral("SO26EVP000001"), true, false);
    data->addItem(QStringLiteral("SO26EVP000002"), false, true, true);
    data->addItem(QStringLiteral("SO26EVP000003"), false, false, true);
    EvidenceModule& m = createModule();
    ScriptedPrompter prompts; // the rules tell, the window shows
    auto list = itemList(data->evidence());
    list->open();
    // The list is left on its last row, so the test can check that the bulk entry puts it back
    // there after refreshing.
    list->last();
    // An archiving entry that takes the items out of custody.
    const BulkCocResult r = m.custody().bulkAddCoc(*list, entry("DISPOSED", 1, true, false));
    EXPECT_EQ(bulkCocSummary(r, true),
              "2 COC record(s) added.  " + crlf + crlf +
                  "1 item(s) could not be archived due to the Prevent Archive option.  A COC entry was added.  Property Number(s): " +
                  crlf + crlf + "SO26EVP000002" + crlf +
                  "1 item(s) were already archived.  COC entries cannot be added to Archived items." + crlf + crlf);
    // Items 2 and 3 get entries; the archived item 1 gets none.
    EXPECT_EQ(r.added, 2);
    // Item 2 leaves custody but stays unarchived because of Prevent Archive; item 3 is both out of
    // custody and archived.
    EXPECT_EQ(data->flagsOf("SO26EVP000002"), (Flags{false, false}));
    EXPECT_EQ(data->flagsOf("SO26EVP000003"), (Flags{false, true}));
    EXPECT_EQ(data->entriesOf("SO26EVP000001"), 0);
    // The list was refreshed: it shows the new archive flag, and is back on its row.
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_TRUE(list->boolean(QStringLiteral("ARCHIVE")));
}

// The progress callback returns done < 2, that is true after item 1 and false after item 2, so the
// entry stops with 2 of 4 items done.
TEST_P(CustodyTest, BulkEntryCancelledKeepsWhatWasDoneAndSaysHowFar)
{
    for (int n = 1; n <= 4; ++n)
        data->addItem(QStringLiteral("SO26EVP%1").arg(n, 6, 10, QLatin1Char('0')));
    EvidenceModule& m = createModule();
    ScriptedPrompter prompts;
    auto list = itemList(data->evidence());
    list->open();
    std::vector<int> told;
    // This goes through the module's own bulkAddCoc rather than custody(), with the callback as
    // the third argument in braces.
    const BulkCocResult r = m.bulkAddCoc(*list, entry("RECEIVED", 1, false, true), {[&](int done, int total) {
                                             EXPECT_EQ(total, 4);
                                             told.push_back(done);
                                             return done < 2;
                                         }});
    EXPECT_EQ(bulkCocSummary(r, false), "2 COC record(s) added.  " + crlf + crlf +
                                            "Cancelled after 2 of 4 item(s); the remaining items got no COC entry." + crlf);
    EXPECT_EQ(told, (std::vector<int>{1, 2}));
    EXPECT_EQ(data->entriesOf("SO26EVP000001"), 1);
    // Item 2, the last one done, has its entry and is in custody; items 3 and 4 got nothing.
    EXPECT_EQ(data->flagsOf("SO26EVP000002"), (Flags{true, false}));
    EXPECT_EQ(data->entriesOf("SO26EVP000003"), 0);
    EXPECT_EQ(data->flagsOf("SO26EVP000004"), (Flags{false, false}));
    // Cancelling must leave no record lock behind.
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

// Items 2 and 4 are held in edit on a second connection, and the bulk entry must skip and list
// them while the others get their entries.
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
    // r.locked counts the skipped items that the summary lists.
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
    // The bulk entry releases its own locks even though the other connection still holds its rows.
    EXPECT_EQ(recordlocks::heldCount(), 0);
    // Destroying the held queries ends the other workstation's edits.
    held.clear();
    // The other workstation is done: the same entry now goes through.
    EXPECT_EQ(addEntryTo(m, "SO26EVP000002", entry("RECEIVED", 1, false, true)).added, 1);
}

// Item 1 starts in custody. Entries with no event or an unknown event are written but leave the
// flags alone. Only an entry at or after the newest one's date and time sets them.
TEST_P(CustodyTest, EntriesWithoutAKnownEventOrOlderThanTheNewestLeaveTheFlags)
{
    data->addItem(QStringLiteral("SO26EVP000001"), false, false, true);
    EvidenceModule& m = createModule();
    EXPECT_EQ(addEntryTo(m, "SO26EVP000001", entry("", 2, false, false)).added, 1);
    EXPECT_EQ(addEntryTo(m, "SO26EVP000001", entry("NO SUCH EVENT", 3, false, false)).added, 1);
    EXPECT_EQ(data->flagsOf("SO26EVP000001"), (Flags{true, false}));
    // TO LAB on the 5th becomes the newest entry and takes the item out of custody.
    addEntryTo(m, "SO26EVP000001", entry("TO LAB", 5, false, false));
    EXPECT_EQ(data->flagsOf("SO26EVP000001"), (Flags{false, false}));
    // Back-dated: the entry of the 5th stays the newest and keeps deciding.
    addEntryTo(m, "SO26EVP000001", entry("RECEIVED", 4, false, true));
    EXPECT_EQ(data->flagsOf("SO26EVP000001"), (Flags{false, false}));
    // The same day, earlier than the newest entry's time: it does not decide either; later, it does.
    CocEntry earlier = entry("RECEIVED", 5, false, true);
    // entry() gives every entry 10:15, so 9:00 on the 5th falls before the TO LAB entry, which
    // stays newest.
    earlier.time = QTime(9, 0);
    addEntryTo(m, "SO26EVP000001", earlier);
    EXPECT_EQ(data->flagsOf("SO26EVP000001"), (Flags{false, false}));
    CocEntry later = earlier;
    // 11:00 is after 10:15, so this RECEIVED entry becomes the newest and puts the item back in
    // custody.
    later.time = QTime(11, 0);
    addEntryTo(m, "SO26EVP000001", later);
    EXPECT_EQ(data->flagsOf("SO26EVP000001"), (Flags{true, false}));
    // Six entries in all: the blank-event one, the unknown-event one, TO LAB, the back-dated one,
    // and the 9:00 and 11:00 ones.
    EXPECT_EQ(data->entriesOf("SO26EVP000001"), 6);
}

TEST_P(CustodyTest, OverlongTextIsRefusedNamingTheField)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    EvidenceModule& m = createModule();
    CocEntry coc = entry("RECEIVED", 1, false, true);
    // A 26-character location, which the test expects the LOCATION column to refuse.
    coc.location = QString(26, QLatin1Char('X'));
    auto list = itemList(data->evidence());
    list->open();
    // The error must come before any row is written, and its message must start with the column's
    // name.
    try {
        m.bulkAddCoc(*list, coc);
        FAIL() << "an over-long location was written";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("LOCATION is too long"))) << e.what();
    }
    EXPECT_EQ(data->entriesOf("SO26EVP000001"), 0);
}

// The list still shows an item that was deleted after it was read. The bulk entry must refuse it
// by property number, write nothing and leave no transaction or lock open.
TEST_P(CustodyTest, AnItemDeletedAfterTheListWasReadIsNamed)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    EvidenceModule& m = createModule();
    auto list = itemList(data->evidence());
    list->open();
    // The row is deleted straight through the suite's connection, behind the open list's back.
    data->evidence().exec("DELETE FROM EVP_PRP WHERE EVPNO = 'SO26EVP000001'");
    try {
        m.bulkAddCoc(*list, entry("RECEIVED"));
        FAIL() << "an entry was added to an item that no longer exists";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Property number SO26EVP000001 does not exist."));
    }
    EXPECT_EQ(data->entriesOf("SO26EVP000001"), 0);
    EXPECT_FALSE(m.dbEvidence().inTransaction());
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

// --- an entry and its item's flags are written together or not at all

TEST_P(CustodyTest, AnItemWhoseFlagsCannotBeWrittenGetsNoEntry)
{
    // Item 1 is the control that must still take an entry after item 2 fails.
    data->addItem(QStringLiteral("SO26EVP000001"));
    data->addItem(QStringLiteral("SO26EVP000002"));
    // The database refuses the flags of the second item, after its entry was inserted.
    data->failOn(QStringLiteral("refuse_flags"), QStringLiteral("UPDATE"), QStringLiteral("EVP_PRP"),
                 QStringLiteral("NEW.EVPNO = 'SO26EVP000002'"));
    EvidenceModule& m = createModule();
    // The update of the flags is refused after the entry is inserted, so the entry must be rolled
    // back with it and the exception must reach the caller.
    EXPECT_THROW(addEntryTo(m, "SO26EVP000002", entry("RECEIVED", 1, false, true)), DbError);
    EXPECT_EQ(data->entriesOf("SO26EVP000002"), 0);
    EXPECT_EQ(data->flagsOf("SO26EVP000002"), (Flags{false, false}));
    EXPECT_FALSE(m.dbEvidence().inTransaction());
    EXPECT_EQ(recordlocks::heldCount(), 0);
    // The same module still works after the failure, and item 1 gets both its entry and its flags.
    EXPECT_EQ(addEntryTo(m, "SO26EVP000001", entry("RECEIVED", 1, false, true)).added, 1);
    EXPECT_EQ(data->entriesOf("SO26EVP000001"), 1);
    EXPECT_EQ(data->flagsOf("SO26EVP000001"), (Flags{true, false}));
}

// The batch's entries and flags are written for all its items at once; whichever write of the second
// item the database refuses, the first keeps its entry and flags and the others get neither.
TEST_P(CustodyTest, TheBulkEntryStopsAtAnItemWhoseEntryOrFlagsCannotBeWrittenAndKeepsTheOnesBefore)
{
    // One round refuses the flags update and the other refuses the entry insert, both for item 2
    // only.
    const struct
    {
        const char* operation;
        const char* table;
    } refusals[] = {{"UPDATE", "EVP_PRP"}, {"INSERT", "EVP_COC"}};
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.table);
        // Each round starts on a fresh suite. finish() drops the module before the databases, and
        // start() rebuilds them for the same engine.
        finish();
        start(GetParam());
        for (const char* n : {"SO26EVP000001", "SO26EVP000002", "SO26EVP000003"})
            data->addItem(QString::fromLatin1(n));
        // The refusal is installed before the module connects, with a name distinct from the other
        // test's.
        data->failOn(QStringLiteral("refuse_write"), QLatin1String(refusal.operation), QLatin1String(refusal.table),
                     QStringLiteral("NEW.EVPNO = 'SO26EVP000002'"));
        EvidenceModule& m = createModule();
        ScriptedPrompter prompts; // no summary after a failure
        auto list = itemList(data->evidence());
        list->open();
        // Item 1, which comes before item 2 in EVPNO order, keeps its entry and flags. Items 2 and
        // 3 get neither.
        EXPECT_THROW(m.custody().bulkAddCoc(*list, entry("RECEIVED", 1, false, true)), DbError);
        EXPECT_EQ(data->entriesOf("SO26EVP000001"), 1);
        EXPECT_EQ(data->flagsOf("SO26EVP000001"), (Flags{true, false}));
        EXPECT_EQ(data->entriesOf("SO26EVP000002"), 0);
        EXPECT_EQ(data->flagsOf("SO26EVP000002"), (Flags{false, false}));
        EXPECT_EQ(data->entriesOf("SO26EVP000003"), 0);
        EXPECT_EQ(data->flagsOf("SO26EVP000003"), (Flags{false, false}));
        EXPECT_FALSE(m.dbEvidence().inTransaction());
        EXPECT_EQ(recordlocks::heldCount(), 0);
    }
}

// More items than one statement writes: every item gets one entry, and the flags its event gives.
TEST_P(CustodyTest, ABatchLargerThanOneStatementGivesEveryItemItsEntry)
{
    const int count = 2345;
    {
        // The 2345 items are added inside one transaction and committed together before the module
        // opens.
        Transaction transaction(data->evidence());
        for (int i = 1; i <= count; ++i)
            data->addItem(QStringLiteral("SO26EVP%1").arg(i, 6, 10, QLatin1Char('0')));
        transaction.commit();
    }
    EvidenceModule& m = createModule();
    auto list = itemList(data->evidence());
    list->open();
    const BulkCocResult r = m.custody().bulkAddCoc(*list, entry("RECEIVED", 1, false, true));
    EXPECT_EQ(r.added, count);
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EVP_COC").toInt(), count);
    // Distinct EVPNO and distinct UNIQUEKEY counts, each equal to 2345, show that every item got
    // exactly one entry and every entry has its own key.
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(DISTINCT EVPNO) FROM EVP_COC").toInt(), count);
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(DISTINCT UNIQUEKEY) FROM EVP_COC").toInt(), count);
    // Every item ends in custody and unarchived, as a RECEIVED entry with custody set implies.
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EVP_PRP WHERE CUSTODY = 1 AND ARCHIVE = 0").toInt(), count);
}

// The bulk entry writes its rows' audit trail in its own way on some engines: each entry and each
// item's flags still get exactly one row, with who made them, the entry's before its item's, and
// the fields the engine stored; plain changes afterwards are recorded again.
TEST_P(CustodyTest, BulkEntryRecordsEachEntryAndEachItemOnceInTheAuditTrail)
{
    for (int n = 1; n <= 3; ++n)
        data->addItem(QStringLiteral("SO26EVP%1").arg(n, 6, 10, QLatin1Char('0')));
    EvidenceModule& m = createModule();
    // The audit identity is set only around the bulk call, so the trail rows it writes carry JDOE.
    setAuditIdentity({QStringLiteral("JDOE"), QStringLiteral("1234"), QStringLiteral("WS-7")});
    auto list = itemList(data->evidence());
    list->open();
    const BulkCocResult r = m.custody().bulkAddCoc(*list, entry("RECEIVED", 1, false, true));
    clearAuditIdentity();
    ASSERT_EQ(r.added, 3);

    WdSqlDatabase& db = data->evidence();
    // Item inserts on EVP_PRP come from addItem, not from the bulk entry, so they are left out.
    // Ordering by AuditId keeps the order in which rows were written.
    QSqlQuery q = db.exec(QStringLiteral("SELECT TableName, RowKey, ItemNo, Action, LoginName, Changes FROM AuditTrail "
                                         "WHERE TableName IN ('EVP_COC', 'EVP_PRP') AND NOT (TableName = 'EVP_PRP' AND Action = 'I') "
                                         "ORDER BY AuditId"));
    QStringList seen;
    QHash<QString, QJsonObject> changesOf;
    while (q.next()) {
        EXPECT_EQ(q.value(4).toString(), "JDOE");
        // Each row is summarised as table, action and item, for example "EVP_COC I SO26EVP000001".
        const QString what = q.value(0).toString() + ' ' + q.value(3).toString() + ' ' + q.value(2).toString();
        seen << what;
        // The parsed Changes JSON is kept by table and row key, so later checks can find an
        // entry's or an item's changes by UNIQUEKEY.
        changesOf.insert(q.value(0).toString() + ' ' + q.value(1).toString(),
                         QJsonDocument::fromJson(q.value(5).toString().toUtf8()).object());
    }
    // Each item: its entry, then its flags; nothing twice.
    QStringList expected;
    for (int n = 1; n <= 3; ++n) {
        const QString item = QStringLiteral("SO26EVP%1").arg(n, 6, 10, QLatin1Char('0'));
        expected << "EVP_COC I " + item << "EVP_PRP U " + item;
    }
    // Comparing sorted copies checks that each expected row appears exactly once, whatever the
    // interleaving across items. The loop after it checks the order within each item.
    QStringList sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    QStringList expectedSorted = expected;
    std::sort(expectedSorted.begin(), expectedSorted.end());
    EXPECT_EQ(sorted, expectedSorted);
    for (int n = 1; n <= 3; ++n) {
        const QString item = QStringLiteral("SO26EVP%1").arg(n, 6, 10, QLatin1Char('0'));
        EXPECT_LT(seen.indexOf("EVP_COC I " + item), seen.indexOf("EVP_PRP U " + item)) << item.toStdString();
    }

    // Each entry's trail holds every field the entry stores, as stored, the seal without its digits.
    {
        // For every stored, non-null column, the expected change is [null, stored value], except
        // CHAINLINK, which is only marked "changed". Null columns are expected to be absent from
        // the trail.
        QSqlQuery stored = db.exec(QStringLiteral("SELECT * FROM EVP_COC"));
        int rows = 0;
        while (stored.next()) {
            ++rows;
            QJsonObject expected;
            const QSqlRecord record = stored.record();
            for (int i = 0; i < record.count(); ++i) {
                const QString column = record.fieldName(i).toUpper();
                if (stored.value(i).isNull())
                    continue;
                expected.insert(column, column == "CHAINLINK" ? QJsonValue("changed")
                                                              : QJsonValue(QJsonArray{QJsonValue::Null, QJsonValue::fromVariant(stored.value(i))}));
            }
            const QJsonObject written = changesOf.value("EVP_COC " + stored.value(record.indexOf("UNIQUEKEY")).toString());
            // The field names must match on every engine; the full values are compared on SQLite
            // only.
            EXPECT_EQ(written.keys(), expected.keys());
            // The server's triggers write its own text of a date-time; on SQLite the values are the
            // stored ones, as written by the bulk entry itself.
            if (GetParam() == Engine::SQLite) {
                EXPECT_EQ(QJsonDocument(written).toJson(QJsonDocument::Compact).toStdString(),
                          QJsonDocument(expected).toJson(QJsonDocument::Compact).toStdString());
            }
        }
        EXPECT_EQ(rows, 3);
    }
    // The entries' fields as stored, the flags as changed, the seals without their digits.
    QSqlQuery entries = db.exec(QStringLiteral("SELECT C.UNIQUEKEY, C.EVPNO, C.EVENT, C.PERSON, C.LOCATION, P.UNIQUEKEY "
                                               "FROM EVP_COC C JOIN EVP_PRP P ON P.EVPNO = C.EVPNO"));
    int count = 0;
    while (entries.next()) {
        ++count;
        const QJsonObject entryChanges = changesOf.value("EVP_COC " + entries.value(0).toString());
        // text renders a JSON array compactly. added builds the array of a newly written value,
        // for example [null,"RECEIVED"].
        const auto text = [](const QJsonValue& v) { return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).toStdString(); };
        const auto added = [&](const QString& value) { return text(QJsonArray{QJsonValue::Null, value}); };
        EXPECT_EQ(text(entryChanges.value("EVPNO")), added(entries.value(1).toString()));
        EXPECT_EQ(text(entryChanges.value("EVENT")), added("RECEIVED"));
        EXPECT_EQ(text(entryChanges.value("PERSON")), added("JDOE"));
        EXPECT_EQ(text(entryChanges.value("LOCATION")), added("SHELF"));
        EXPECT_EQ(entryChanges.value("CHAINLINK"), QJsonValue("changed"));
        EXPECT_TRUE(entryChanges.contains("DATE") && entryChanges.contains("TIME") && entryChanges.contains("SEALED"));
        // The item's trail row is looked up by the item's own UNIQUEKEY, taken from the join.
        const QJsonObject itemChanges = changesOf.value("EVP_PRP " + entries.value(5).toString());
        EXPECT_EQ(itemChanges.keys(), (QStringList{"CHAINHEAD", "CUSTODY"}));
        // CUSTODY went from 0 to 1, so its change reads "[0,1]".
        EXPECT_EQ(text(itemChanges.value("CUSTODY")), "[0,1]");
        EXPECT_EQ(itemChanges.value("CHAINHEAD"), QJsonValue("changed"));
    }
    EXPECT_EQ(count, 3);

    // The triggers record the next change again.
    db.exec(QStringLiteral("UPDATE EVP_PRP SET CUSTODY = 0 WHERE EVPNO = 'SO26EVP000001'"));
    // The three updates from the bulk entry plus this plain update make 4.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE TableName = 'EVP_PRP' AND Action = 'U'")).toInt(), 4);
}

// One instance of the suite per engine from allEngines(), named by engineParamName.
INSTANTIATE_TEST_SUITE_P(Engines, CustodyTest, ::testing::ValuesIn(allEngines()), engineParamName);
