#include "db/CustodySeals.h"
#include "db/RowReader.h"
#include "db/WdMSQuery.h"
#include "evidence/CustodyChain.h"
#include "evidence/CustodyRecordView.h"
#include "evidence/ItemOperations.h"
#include "tests/evidence/CustodyFixture.h"

using namespace ek;
using namespace ek::test;
using custodyseals::Problem;

namespace {

const QString first = QStringLiteral("SO26EVP000001");
const QString second = QStringLiteral("SO26EVP000002");

class CustodyChainTest : public CustodyEngineTest
{
protected:
    WdSqlDatabase& db() { return data->evidence(); }

    QString keyOf(const QString& evpNo)
    {
        return db().scalar(QStringLiteral("SELECT UNIQUEKEY FROM EVP_PRP WHERE EVPNO = :N"), {{"N", evpNo}}).toString();
    }
    // The key of an item's entry by its place in chain order.
    QString entryKey(const QString& evpNo, int place)
    {
        QSqlQuery q = db().exec(QStringLiteral("SELECT UNIQUEKEY FROM EVP_COC WHERE EVPNO = :N ORDER BY DATE, TIME, UNIQUEKEY"),
                                {{"N", evpNo}});
        for (int i = 0; i <= place; ++i)
            if (!q.next())
                return {};
        return q.value(0).toString();
    }
    std::optional<custodyseals::BrokenLink> brokenOf(const QString& evpNo)
    {
        return custodychain::verifyItem(db(), keyOf(evpNo));
    }
    // Two items, each with three entries made by the bulk command on three days.
    void twoChainedItems()
    {
        data->addItem(first);
        data->addItem(second);
        EvidenceModule& m = createModule();
        for (int day : {1, 2, 3}) {
            auto list = itemList(db());
            list->open();
            m.custody().bulkAddCoc(*list, entry(day == 2 ? "TO LAB" : "RECEIVED", day, false, day != 2));
        }
    }
};

TEST(CanonicalDateTime, EveryFormTheEnginesGive)
{
    const std::pair<QVariant, QString> cases[] = {
        {QVariant(QStringLiteral("2026-03-01T10:15:00.000")), "2026-03-01T10:15:00.000"},
        {QVariant(QStringLiteral("2026-03-01 10:15:00")), "2026-03-01T10:15:00.000"},
        {QVariant(QStringLiteral("2026-03-01 10:15:00.5")), "2026-03-01T10:15:00.500"},
        {QVariant(QStringLiteral("2026-03-01 10:15")), "2026-03-01T10:15:00.000"},
        {QVariant(QStringLiteral("2026-03-01")), "2026-03-01T00:00:00.000"},
        {QVariant(QDateTime(QDate(1899, 12, 30), QTime(7, 5, 9))), "1899-12-30T07:05:09.000"},
        {QVariant(QDate(2026, 3, 1)), "2026-03-01T00:00:00.000"},
        {QVariant(QStringLiteral("not a date")), "not a date"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(custodyseals::canonicalDateTime(value), expected) << value.toString().toStdString();
}

// The encoding of an entry as stored is what the program computed from the values it wrote, on
// either engine: the writers and verify agree whichever engine the room is on.
TEST_P(CustodyChainTest, EncodingOfAStoredEntryIsTheSameOnBothEngines)
{
    data->addItem(first);
    data->addEntry(first, QStringLiteral("RECEIVED"), QDateTime(QDate(2026, 3, 1), QTime(10, 15, 7)));
    QString fields;
    for (const QString& f : custodyseals::entryFields())
        fields += (fields.isEmpty() ? QString() : QStringLiteral(", ")) + f;
    db().exec(QStringLiteral("UPDATE EVP_COC SET UNIQUEKEY = 'K1', LOCATION = NULL"));
    const auto rows = db().openRows(QStringLiteral("SELECT ") + fields + QStringLiteral(" FROM EVP_COC"), {});
    QList<QVariant> row;
    ASSERT_TRUE(rows->appendRow(row));
    const QByteArray expected = QByteArray("E", 1) + QByteArray::fromHex("0000000d") + "SO26EVP000001" + QByteArray::fromHex("00000002")
                                + "K1" + QByteArray::fromHex("00000017") + "2026-03-01T00:00:00.000" + QByteArray::fromHex("00000017")
                                + "1899-12-30T10:15:07.000" + QByteArray::fromHex("00000004") + "JDOE" + QByteArray::fromHex("00000008")
                                + "RECEIVED" + QByteArray::fromHex("00000000") + QByteArray::fromHex("00000001") + "0"
                                + QByteArray::fromHex("00000001") + "0" + QByteArray::fromHex("00000001") + "0";
    EXPECT_EQ(custodyseals::entryEncoding(row.constData()).toHex(), expected.toHex());
}

// Every way the program writes entries and flags leaves chains that verify.
TEST_P(CustodyChainTest, ChainsTheProgramWritesVerify)
{
    twoChainedItems();
    EvidenceModule& m = *module;
    // An entry dated before the newest one, and one at the newest one's time: the chain is sealed anew.
    addEntryTo(m, first, entry("TO LAB", 2));
    addEntryTo(m, second, entry("TO LAB", 3));
    // The record view's entry, then its delete of an entry in the middle and of the newest.
    CustodyRecordView view(m);
    for (const QString& evpNo : {first, second}) {
        WdMSQuery& item = m.qryViewEvp();
        item.close();
        item.paramByName(QStringLiteral("EvpNo")).value = evpNo;
        item.open();
        m.qryEvpCoc().close();
        ASSERT_EQ(view.startEntry(), CustodyRecordView::Start::Started);
        view.entry().setValue(QStringLiteral("event"), QStringLiteral("TO LAB"));
        view.entry().setValue(QStringLiteral("location"), QStringLiteral("BENCH 4"));
        EXPECT_EQ(view.acceptEntry(), CustodyRecordView::ArchiveQuestion::None);
        view.writeEntry(false);
    }
    WdMSQuery& entries = m.qryEvpCoc();
    entries.first();
    entries.next();
    view.deleteSelectedEntry();
    entries.last();
    view.deleteSelectedEntry();
    // Archive and unarchive, one item and a list.
    {
        items::ItemLock lock(m, keyOf(first));
        items::setArchived(m, lock, true);
        items::setArchived(m, lock, false);
    }
    auto list = itemList(db());
    list->open();
    m.custody().bulkAddCoc(*list, entry("DISPOSED", 20, false, false));
    list->open();
    items::archiveAll(m, *list);
    EXPECT_EQ(data->flagsOf(second), (Flags{false, true}));

    const custodyseals::RoomCheck room = custodychain::verifyRoom(db());
    EXPECT_EQ(room.items, 2);
    EXPECT_EQ(room.entries, data->entriesOf(first) + data->entriesOf(second));
    EXPECT_TRUE(room.broken.isEmpty()) << custodyseals::problemText(room.broken.value(0).problem).toStdString() << " "
                                       << room.broken.value(0).evpNo.toStdString();
}

struct Tampering
{
    const char* label;
    // Plain SQL on the second item's chain (entries 0..2 in chain order, keys bound as :K0..:K2).
    const char* sql;
    int brokenEntry; // place of the first broken link in chain order after the change; -1: the head
    Problem problem;
};

void PrintTo(const Tampering& t, std::ostream* os)
{
    *os << t.label;
}

const Tampering tamperings[] = {
    {"EntryEdited", "UPDATE EVP_COC SET LOCATION = 'ELSEWHERE' WHERE UNIQUEKEY = :K1", 1, Problem::EntryEdited},
    {"EntryRedated", "UPDATE EVP_COC SET TIME = '1899-12-30T10:15:01.000' WHERE UNIQUEKEY = :K0", 0, Problem::EntryEdited},
    {"MiddleEntryDeleted", "DELETE FROM EVP_COC WHERE UNIQUEKEY = :K1", 1, Problem::EntryMissingBefore},
    {"NewestEntryDeleted", "DELETE FROM EVP_COC WHERE UNIQUEKEY = :K2", -1, Problem::EntryMissingBefore},
    {"EntryInserted",
     "INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, DATE, TIME, PERSON, EVENT) VALUES ('INSERTED', 'SO26EVP000002', "
     "'2026-03-01T00:00:00.000', '1899-12-30T23:00:00.000', 'X', 'TO LAB')",
     1, Problem::EntryInserted},
    {"SealCopiedIntoInsertedEntry",
     "INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, DATE, TIME, PERSON, EVENT, CHAINLINK) SELECT 'INSERTED', EVPNO, DATE, "
     "'1899-12-30T23:00:00.000', PERSON, EVENT, CHAINLINK FROM EVP_COC WHERE UNIQUEKEY = :K0",
     1, Problem::EntryMissingBefore},
    {"FlagsChanged", "UPDATE EVP_PRP SET CUSTODY = 0 WHERE EVPNO = 'SO26EVP000002'", -1, Problem::ItemFlagsChanged},
    {"HeadRemoved", "UPDATE EVP_PRP SET CHAINHEAD = NULL WHERE EVPNO = 'SO26EVP000002'", -1, Problem::ItemFlagsChanged},
};

class CustodyChainTampering : public ::testing::TestWithParam<std::tuple<Engine, Tampering>>, protected CustodyFixture
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(GetParam()));
        start(std::get<0>(GetParam()));
    }
    void TearDown() override { finish(); }
};

// Plain SQL behind the program's back: verify finds exactly that item with the right first link,
// and a later write of the program does not seal the change in.
TEST_P(CustodyChainTampering, VerifyFindsTheItemAndItsFirstBrokenLink)
{
    const Tampering& t = std::get<1>(GetParam());
    WdSqlDatabase& db = data->evidence();
    data->addItem(first);
    data->addItem(second);
    EvidenceModule& m = createModule();
    for (int day : {1, 2, 3}) {
        auto list = itemList(db);
        list->open();
        m.custody().bulkAddCoc(*list, entry("RECEIVED", day, false, true));
    }
    QVariantMap keys;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT UNIQUEKEY FROM EVP_COC WHERE EVPNO = :N ORDER BY DATE, TIME, UNIQUEKEY"),
                              {{"N", second}});
        for (int i = 0; q.next(); ++i)
            keys.insert(QStringLiteral("K%1").arg(i), q.value(0));
    }
    QVariantMap used;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        if (QString::fromLatin1(t.sql).contains(QLatin1Char(':') + it.key()))
            used.insert(it.key(), it.value());
    db.exec(QString::fromLatin1(t.sql), used);

    QString expectedEntry;
    if (t.brokenEntry >= 0) {
        QSqlQuery q = db.exec(QStringLiteral("SELECT UNIQUEKEY FROM EVP_COC WHERE EVPNO = :N ORDER BY DATE, TIME, UNIQUEKEY"),
                              {{"N", second}});
        for (int i = 0; i <= t.brokenEntry; ++i)
            ASSERT_TRUE(q.next());
        expectedEntry = q.value(0).toString();
    }
    const auto check = [&](const char* when) {
        const custodyseals::RoomCheck room = custodychain::verifyRoom(db);
        ASSERT_EQ(room.broken.size(), 1) << when;
        EXPECT_EQ(room.broken[0].evpNo, second) << when;
        if (std::string(when) == "after the change") {
            EXPECT_EQ(room.broken[0].entryKey, expectedEntry) << when;
            EXPECT_EQ(room.broken[0].problem, t.problem) << when;
        }
        const QString key = db.scalar(QStringLiteral("SELECT UNIQUEKEY FROM EVP_PRP WHERE EVPNO = :N"), {{"N", second}}).toString();
        const auto one = custodychain::verifyItem(db, key);
        ASSERT_TRUE(one.has_value()) << when;
        EXPECT_EQ(one->entryKey, room.broken[0].entryKey) << when;
        // Read from a server a few rows at a time, an item's rows split between reads: the same.
        for (int rows : {1, 2, 3, 5}) {
            const custodyseals::RoomCheck inParts = custodyseals::checkRoom(db, {}, rows);
            EXPECT_EQ(inParts.items, room.items) << when << ", " << rows << " rows a read";
            EXPECT_EQ(inParts.entries, room.entries) << when << ", " << rows << " rows a read";
            ASSERT_EQ(inParts.broken.size(), 1) << when << ", " << rows << " rows a read";
            EXPECT_EQ(inParts.broken[0].entryKey, room.broken[0].entryKey) << when << ", " << rows << " rows a read";
        }
    };
    check("after the change");
    // The program goes on writing to both items: the change stays visible.
    auto list = itemList(db);
    list->open();
    m.custody().bulkAddCoc(*list, entry("TO LAB", 10));
    addEntryTo(m, second, entry("TO LAB", 2));
    check("after later entries");
}

INSTANTIATE_TEST_SUITE_P(Engines, CustodyChainTampering,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(tamperings)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, Tampering>>& info) {
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

TEST_P(CustodyChainTest, AnEntryMovedToAnotherItemBreaksBoth)
{
    twoChainedItems();
    db().exec(QStringLiteral("UPDATE EVP_COC SET EVPNO = :To WHERE UNIQUEKEY = :K"), {{"To", second}, {"K", entryKey(first, 1)}});
    const custodyseals::RoomCheck room = custodychain::verifyRoom(db());
    ASSERT_EQ(room.broken.size(), 2);
    EXPECT_EQ(room.broken[0].evpNo, first);
    EXPECT_EQ(room.broken[0].problem, Problem::EntryMissingBefore);
    // Where it lands among the other item's entries of that day depends on its key; it is foreign there either way.
    EXPECT_EQ(room.broken[1].evpNo, second);
    EXPECT_NE(room.broken[1].problem, Problem::ItemFlagsChanged);
}

// The entries of a suite made before the chains are sealed in their order by the upgrade; items
// sealed already are left alone.
TEST_P(CustodyChainTest, SealingTheEntriesThatExist)
{
    data->addItem(first, false, false, true);
    data->addItem(second);
    data->addItem(QStringLiteral("SO26EVP000003"));
    for (int day : {3, 1, 2})
        data->addEntry(first, QStringLiteral("RECEIVED"), QDateTime(QDate(2026, 3, day), QTime(10, 15)));
    ASSERT_EQ(custodychain::verifyRoom(db()).broken.size(), 1);
    db().exec(QStringLiteral("UPDATE EVP_PRP SET CHAINHEAD = 'kept' WHERE EVPNO = :N"), {{"N", second}});
    qint64 told = 0;
    EXPECT_EQ(custodyseals::sealUnsealedItems(db(), [&](qint64 done) { told = done; }), 2);
    EXPECT_EQ(told, 2);
    const custodyseals::RoomCheck room = custodychain::verifyRoom(db());
    EXPECT_EQ(room.entries, 3);
    ASSERT_EQ(room.broken.size(), 1);
    EXPECT_EQ(room.broken[0].evpNo, second);
    EXPECT_EQ(custodyseals::sealUnsealedItems(db()), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, CustodyChainTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
