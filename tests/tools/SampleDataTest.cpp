#include "db/Error.h"
#include "db/PasswordHash.h"
#include "db/ReportNumbers.h"
#include "db/RoutineSettings.h"
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "evidence/Custody.h"
#include "evidence/EvidenceRows.h"
#include "tests/evidence/EvidenceFixture.h"
#include "tests/support/Printers.h"
#include "tools/NameIndexSeeder.h"
#include "tools/SampleRandom.h"
#include "tools/Seeder.h"
#include "tools/SuiteCreation.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>

using namespace ek;
using namespace ek::tools;

namespace {

struct KeyCase
{
    const char* name;
    std::uint64_t high;
    std::uint64_t low;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyFromBitsTest : public ::testing::TestWithParam<KeyCase>
{
};

} // namespace

// Sample rows carry keys of exactly the suite's form: the key routine's text of the same 128 bits.
TEST_P(KeyFromBitsTest, MatchesTheKeyRoutine)
{
    const KeyCase& c = GetParam();
    const QString hex = QStringLiteral("%1%2").arg(c.high, 16, 16, QLatin1Char('0')).arg(c.low, 16, 16, QLatin1Char('0')).toUpper();
    EXPECT_EQ(keyFromBits(c.high, c.low), hexToKey(hex));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyFromBitsTest,
                         ::testing::Values(KeyCase{"Zero", 0, 0}, KeyCase{"AllOnes", ~0ULL, ~0ULL},
                                           KeyCase{"Mixed", 0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL},
                                           KeyCase{"LowOnly", 0, 0xFFFULL}, KeyCase{"HighBit", 1ULL << 63, 1}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(KeySequenceTest, KeysHaveTheSuiteFormAndRise)
{
    KeySequence keys;
    QString previous;
    for (int i = 0; i < 1000; ++i) {
        const QString key = keys.next();
        ASSERT_EQ(key.size(), 22);
        EXPECT_TRUE(key[0] >= QLatin1Char('0') && key[0] <= QLatin1Char('3'));
        for (QChar c : key)
            EXPECT_TRUE(keyAlphabet().contains(c));
        EXPECT_GT(key, previous);
        previous = key;
    }
    KeySequence later;
    EXPECT_NE(later.next(), keys.next());
}

TEST(DemoSuiteTest, AFailureHalfWayLeavesNothingBehind)
{
    setPasswordHashLimits(PasswordHashLimits::minimum());
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("suite"));
    DemoOptions options;
    options.items = 50;
    options.password = QStringLiteral("Demo2024pw");
    // The databases exist and hold data when the failure comes.
    options.progress = [](qint64, qint64) { throw Error(QStringLiteral("disk full")); };
    EXPECT_THROW(createDemoSuite(folder, false, options), Error);
    setPasswordHashLimits(PasswordHashLimits::interactive());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << QDir(dir.path()).entryList().join(QLatin1Char(' ')).toStdString();
}

TEST(DemoSuiteTest, SameSeedGivesTheSameData)
{
    setPasswordHashLimits(PasswordHashLimits::minimum());
    DemoOptions options;
    options.items = 300;
    options.seed = 42;
    options.today = QDate(2024, 6, 30);
    options.password = QStringLiteral("Demo2024pw");
    const auto itemsOf = [&](const QString& folder) {
        const DemoSuiteResult suite = createDemoSuite(folder, false, options);
        WdSqlDatabase db;
        db.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + suite.folder + QStringLiteral("/data/Evidence.db"));
        db.open();
        QStringList rows;
        QSqlQuery q = db.exec(QStringLiteral("SELECT EVPNO, OFFENSENO, DESCRIPT, BRAND, ENTERD, CUSTODY, ARCHIVE, LOCNO FROM EVP_PRP ORDER BY EVPNO"));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < 8; ++i)
                values << q.value(i).toString();
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    };
    QTemporaryDir dir;
    const QStringList first = itemsOf(dir.filePath(QStringLiteral("one")));
    const QStringList second = itemsOf(dir.filePath(QStringLiteral("two")));
    setPasswordHashLimits(PasswordHashLimits::interactive());
    ASSERT_EQ(first.size(), 300);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first.first().startsWith(QLatin1String("EPD")) || first.first().startsWith(QLatin1String("HCSO"))
                || first.first().startsWith(QLatin1String("HPD")) || first.first().startsWith(QLatin1String("MPD")));
    for (const QString& row : first)
        EXPECT_LE(row.section(QLatin1Char('|'), 4).left(10), QStringLiteral("2024-06-30")) << "nothing is entered after today";
}

namespace {

// A small suite's reference data, written by hand: what the seeder picks its values from. Its custody
// events are the ones the evidence databases of the tests hold.
SuiteReferenceData smallReference()
{
    SuiteReferenceData r;
    r.agencies = {{QStringLiteral("SO"), true}, {QStringLiteral("PD"), false}};
    r.officers = {{QStringLiteral("101"), QStringLiteral("TAYLOR, SAM"), QStringLiteral("124"), QStringLiteral("SO"), QStringLiteral("PATROL")},
                  {QStringLiteral("202"), QStringLiteral("NGUYEN, ANN B"), QStringLiteral("77"), QStringLiteral("PD"), QStringLiteral("CID")}};
    r.userNames = {QStringLiteral("JDOE"), QStringLiteral("EVIDTECH")};
    r.locations = {{1, QStringLiteral("MAIN/R2/SHELF 4"), false}, {2, QStringLiteral("DROP LOCKER 1"), true}};
    r.events = {{QStringLiteral("RECEIVED"), true, false},
                {QStringLiteral("DISPOSED"), false, true},
                {QStringLiteral("TO LAB"), false, false},
                {QStringLiteral("BOTH FLAGS"), true, true}};
    r.propertyTypes = {{QStringLiteral("PT1"), QStringLiteral("BICYCLE")}, {QStringLiteral("PT2"), QStringLiteral("JEWELRY")}};
    r.offenseCodes = {{QStringLiteral("BURG"), QStringLiteral("BURGLARY")}, {QStringLiteral("FOUN"), QStringLiteral("FOUND PROPERTY")}};
    r.drugTypes = {QStringLiteral("MARIJUANA")};
    r.drugMeasurements = {QStringLiteral("GRAMS")};
    return r;
}

// Every row of a table, each as its values in text, in the order of `columns` (the key left out).
QStringList rowsOf(WdSqlDatabase& db, const QString& table, QStringList columns, const QString& orderBy)
{
    columns.removeAll(QStringLiteral("UNIQUEKEY"));
    QStringList rows;
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns.join(QStringLiteral(", ")), table, orderBy));
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < columns.size(); ++i)
            values << columns[i] + QLatin1Char('=') + (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

class SeededItemsTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override { EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam()); }
    void TearDown() override { routines::setRoutineSettings({}); }
};

} // namespace

// The seeder writes in bulk what the evidence module writes item by item: an item created as the
// server creates one (its number, who entered it and when), its other values entered in the record
// view, an exhibit number drawn for its offense, and its custody entries added one by one, the user
// agreeing to archive where the seeded item was archived. Row for row and column for column, keys aside.
TEST_P(SeededItemsTest, EqualWhatTheEvidenceModuleWrites)
{
    test::EvidenceDatabases seeded(GetParam());
    SeedOptions options;
    options.items = 80;
    options.seed = 3;
    options.today = QDate(2024, 1, 2);
    options.years = 2;
    options.batchSize = 25;
    const SeedResult result = seedItems(seeded.evidence(), smallReference(), options);
    ASSERT_EQ(result.items, 80);

    test::EvidenceDatabases replayed(GetParam());
    EvidenceModule module(replayed.connectionStrings());
    const QStringList& itemColumns = evidencerows::itemColumns();
    WdMSQuery items(&seeded.evidence(), {QStringLiteral("SELECT * FROM EVP_PRP")});
    items.open();
    // In the order they were seeded: keys of seeded rows rise.
    std::vector<int> order(std::size_t(items.recordCount()));
    std::iota(order.begin(), order.end(), 0);
    const int keyField = items.fieldIndexOrThrow(QStringLiteral("UNIQUEKEY"));
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return items.valueAt(a, keyField).toString() < items.valueAt(b, keyField).toString(); });
    const QStringList derived{"UNIQUEKEY", "EVPNO", "EXHIBITNO", "CUSTODY", "ARCHIVE", "ENTERBY", "ENTERD"};
    WdMSQuery entries(&seeded.evidence(), {QStringLiteral("SELECT * FROM EVP_COC WHERE EVPNO = :EvpNo ORDER BY DATE, TIME")});
    for (int row : order) {
        items.moveTo(row);
        const QString seededNumber = items.text(QStringLiteral("EVPNO"));
        SCOPED_TRACE(seededNumber.toStdString());
        routines::RoutineSettings settings;
        const QDateTime entered = items.dateTime(QStringLiteral("ENTERD"));
        settings.clock = [entered] { return entered; };
        routines::setRoutineSettings(settings);
        module.applyLogin(items.text(QStringLiteral("ENTERBY")), reportnumber::prefix(seededNumber));
        const QString evpNo = module.addNewEvidenceRecord();
        ASSERT_EQ(evpNo, seededNumber);

        WdMSQuery& view = module.qryViewEvp();
        view.close();
        view.paramByName(QStringLiteral("EvpNo")).value = evpNo;
        view.open();
        view.edit();
        for (const QString& column : itemColumns)
            if (!derived.contains(column))
                view.setValue(column, items.value(column));
        const QString offenseNo = items.text(QStringLiteral("OFFENSENO"));
        if (!offenseNo.isEmpty())
            view.setValue(QStringLiteral("EXHIBITNO"), QString::number(module.getNextExhibitNo(offenseNo)));
        view.post();

        entries.close();
        entries.paramByName(QStringLiteral("EvpNo")).value = evpNo;
        entries.open();
        for (entries.first(); !entries.eof(); entries.next()) {
            CocEntry coc{entries.dateTime(QStringLiteral("DATE")).date(), entries.dateTime(QStringLiteral("TIME")).time(),
                         entries.text(QStringLiteral("PERSON")),           entries.text(QStringLiteral("EVENT")),
                         entries.text(QStringLiteral("LOCATION")),         entries.boolean(QStringLiteral("SEALED")),
                         entries.boolean(QStringLiteral("SEALBROKE")),     entries.boolean(QStringLiteral("RESEALED"))};
            const std::optional<CustodyEvent> event = module.custody().findEvent(coc.event);
            ASSERT_TRUE(event.has_value()) << coc.event.toStdString();
            const bool newest = entries.currentRow() == entries.recordCount() - 1;
            takeEventFlags(coc, *event, newest && items.boolean(QStringLiteral("ARCHIVE")));
            test::addEntryTo(module, evpNo, coc);
        }
    }

    const QStringList seededItems = rowsOf(seeded.evidence(), QStringLiteral("EVP_PRP"), itemColumns, QStringLiteral("EVPNO"));
    EXPECT_EQ(rowsOf(replayed.evidence(), QStringLiteral("EVP_PRP"), itemColumns, QStringLiteral("EVPNO")), seededItems);
    const QStringList seededEntries =
        rowsOf(seeded.evidence(), QStringLiteral("EVP_COC"), evidencerows::custodyEntryColumns(), QStringLiteral("EVPNO, DATE, TIME"));
    EXPECT_EQ(seededEntries.size(), result.custodyEntries);
    EXPECT_EQ(rowsOf(replayed.evidence(), QStringLiteral("EVP_COC"), evidencerows::custodyEntryColumns(), QStringLiteral("EVPNO, DATE, TIME")),
              seededEntries);

    // The sample holds what the comparison is about: items in custody, archived ones, items out of
    // custody, and items entered in the year after their offense.
    const auto count = [&](const char* condition) {
        return seeded.evidence().scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_PRP WHERE ") + QLatin1String(condition)).toInt();
    };
    EXPECT_GT(count("CUSTODY = 1"), 0);
    EXPECT_GT(count("ARCHIVE = 1"), 0);
    EXPECT_GT(count("CUSTODY = 0 AND ARCHIVE = 0"), 0);
    EXPECT_GT(count("SUBSTR(EVPNO, 3, 2) <> SUBSTR(YEAR, 3, 2)"), 0);
}

// A room seeded to its size is searched at once: the planner must know how big it is.
TEST_P(SeededItemsTest, LeaveThePlannerStatisticsOfWhatTheyWrote)
{
    test::EvidenceDatabases room(GetParam());
    EXPECT_EQ(test::plannerRowCount(room.evidence(), QStringLiteral("EVP_PRP")), -1);
    SeedOptions options;
    options.items = 30;
    options.today = QDate(2024, 1, 2);
    const SeedResult result = seedItems(room.evidence(), smallReference(), options);
    EXPECT_EQ(test::plannerRowCount(room.evidence(), QStringLiteral("EVP_PRP")), 30);
    EXPECT_EQ(test::plannerRowCount(room.evidence(), QStringLiteral("EVP_COC")), result.custodyEntries);
}

namespace {

qint64 countOf(WdSqlDatabase& db, const QString& sql)
{
    return db.scalar(sql).toLongLong();
}

// Persons already in a suite's name index: numbers of the seeder's form, one of them higher and in
// lower case, and numbers of other forms that must not count (another letter, letters after the M).
const QStringList& existingNumbers()
{
    static const QStringList numbers{"M10000001", "M10000002", "M10000007", "m20000000", "X99999999", "M3000000A", "MNI44"};
    return numbers;
}

// The existing persons entered in the name index, and handed to the seeder as its reference does.
SuiteReferenceData referenceWithNameIndex(WdSqlDatabase& db)
{
    SuiteReferenceData reference = smallReference();
    int i = 0;
    for (const QString& number : existingNumbers()) {
        const SuiteReferenceData::NamedPerson p{number, QStringLiteral("KNOWN%1").arg(i), QStringLiteral("PAT"), QString(), QString(),
                                                 QDate(1970, 1, 1 + i), QStringLiteral("W"), QStringLiteral("M")};
        db.exec(QStringLiteral("INSERT INTO MNI..MNI (UNIQUEKEY, ECSOID, LNAME, FNAME, DOB, RACE, SEX) VALUES (:K, :N, :L, :F, :D, :R, :S)"),
                {{"K", newUniqueKey()}, {"N", p.mniNo}, {"L", p.lastName}, {"F", p.firstName}, {"D", QDateTime(p.birthDate, QTime(0, 0))}, {"R", p.race}, {"S", p.sex}});
        reference.namedPersons << p;
        ++i;
    }
    return reference;
}

// A condition on ECSOID that holds for the persons the seeder added.
QString added(const QString& column = QStringLiteral("ECSOID"))
{
    return column + QStringLiteral(" NOT IN ('") + existingNumbers().join(QStringLiteral("', '")) + QStringLiteral("')");
}

// The numbers of the name index that the seeder made, in order.
QStringList seededNumbers(WdSqlDatabase& db)
{
    QStringList numbers;
    QSqlQuery q = db.exec(QStringLiteral("SELECT ECSOID FROM MNI..MNI WHERE ") + added());
    while (q.next())
        numbers << q.value(0).toString();
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QStringList numberRange(int from, int to)
{
    QStringList numbers;
    for (int n = from; n <= to; ++n)
        numbers << QStringLiteral("M%1").arg(n);
    return numbers;
}

} // namespace

// The name index grows before the items, numbered after the highest number in use, and the offense
// reports and the items' persons name persons of the index: old ones and new ones.
TEST_P(SeededItemsTest, GrowTheNameIndexThatTheirPersonsReferTo)
{
    test::EvidenceDatabases room(GetParam());
    WdSqlDatabase& db = room.evidence();
    const SuiteReferenceData reference = referenceWithNameIndex(db);
    SeedOptions options;
    options.items = 200;
    options.namedPersons = 40;
    options.seed = 5;
    options.today = QDate(2024, 1, 2);
    options.batchSize = 15; // persons over three transactions
    options.withOffenseReports = true;
    options.withPersons = true;
    options.withAnalysis = true;
    const SeedResult result = seedItems(db, reference, options);

    EXPECT_EQ(result.items, 200);
    EXPECT_EQ(result.namedPersons, 40);
    const qint64 existing = existingNumbers().size();
    EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM MNI..MNI"), existing + 40);
    EXPECT_EQ(seededNumbers(db), numberRange(20000001, 20000040));

    // One or two addresses for each new person, and names within their columns.
    EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM MNI..MNIADDRESS"), result.namedPersonAddresses);
    EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM MNI..MNI M WHERE " + added("M.ECSOID")
                              + " AND (SELECT COUNT(*) FROM MNI..MNIADDRESS A WHERE A.ECSOID = M.ECSOID) NOT BETWEEN 1 AND 2"),
              0);
    EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM MNI..MNIADDRESS A WHERE NOT EXISTS (SELECT 1 FROM MNI..MNI M WHERE M.ECSOID = A.ECSOID)"), 0);
    QSqlQuery names = db.exec("SELECT LNAME, FNAME, MNAME, TITLE, DOB, RACE, SEX FROM MNI..MNI WHERE " + added());
    while (names.next()) {
        EXPECT_FALSE(names.value(0).toString().isEmpty());
        EXPECT_LE(names.value(0).toString().size(), 20);
        EXPECT_FALSE(names.value(1).toString().isEmpty());
        EXPECT_LE(names.value(1).toString().size(), 15);
        EXPECT_LE(names.value(2).toString().size(), 15);
        EXPECT_LE(names.value(3).toString().size(), 5);
        EXPECT_TRUE(names.value(4).toDate().isValid());
        EXPECT_EQ(names.value(5).toString().size(), 1);
        EXPECT_TRUE(names.value(6).toString() == "M" || names.value(6).toString() == "F");
    }

    // Every person of the offense reports and of the items is in the index, save the items' persons
    // deliberately left without a link.
    EXPECT_GT(result.offenses, 0);
    EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM Offense..OFFENSE"), result.offenses);
    EXPECT_GT(result.offensePersons, 0);
    EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM Offense..off_per"), result.offensePersons);
    EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM Offense..off_per P WHERE NOT EXISTS (SELECT 1 FROM MNI..MNI M WHERE M.ECSOID = P.ECSOID)"), 0);
    EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM Offense..off_per P WHERE NOT EXISTS "
                          "(SELECT 1 FROM Offense..OFFENSE O WHERE O.OffenseNo = P.OffenseNo)"),
              0);
    EXPECT_GT(result.persons, 0);
    EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM EVP_PER"), result.persons);
    EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM EVP_PER P WHERE P.MNINO <> 'NOLINK' AND "
                          "NOT EXISTS (SELECT 1 FROM MNI..MNI M WHERE M.ECSOID = P.MNINO)"),
              0);
    EXPECT_GT(countOf(db, "SELECT COUNT(*) FROM EVP_PER WHERE MNINO = 'NOLINK'"), 0);
    EXPECT_GT(countOf(db, "SELECT COUNT(*) FROM Offense..off_per WHERE " + added()), 0) << "new persons are named";
    EXPECT_GT(countOf(db, "SELECT COUNT(*) FROM Offense..off_per WHERE NOT " + added()), 0) << "and persons known before";

    // A second run goes on after the first one's numbers.
    options.items = 20;
    options.namedPersons = 7;
    options.seed = 6;
    const SeedResult again = seedItems(db, SuiteReferenceData(reference), options);
    EXPECT_EQ(again.namedPersons, 7);
    EXPECT_EQ(seededNumbers(db), numberRange(20000001, 20000047));
    EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM MNI..MNI"), existing + 47);
}

INSTANTIATE_TEST_SUITE_P(Engines, SeededItemsTest, ::testing::ValuesIn(test::allEngines()), test::engineParamName);
