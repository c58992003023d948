/*
 * Checks the evidence module against fixture databases, once for each database engine. It covers
 * which connections and lists open when, how the main item list filters by the login's agency, and
 * how new items, custody entries and analysis tasks get their numbers and keys. It also covers how
 * picking offense property and persons for an import fits together. Each test builds its
 * EvidenceDatabases in SetUp, or skips when the engine is unavailable, then creates the module
 * itself or through createModule. The agency cases are crossed with every engine, and
 * ImportSelectionTest seeds offense rows and opens both offense queries before each of its tests.
 */
#include "db/Error.h"
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "evidence/Custody.h"
#include "evidence/EvidenceStatements.h"
#include "tests/evidence/EvidenceFixture.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// Parameterised by engine; owns the fixture databases and the module under test, both rebuilt for
// every test.
class EvidenceModuleTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        // When the engine is unavailable the test is skipped and data stays null, so nothing after
        // this may assume it exists.
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        data = std::make_unique<EvidenceDatabases>(GetParam());
    }
    void TearDown() override
    {
        // Resets the module before the databases whose connection strings it was built from.
        module.reset();
        data.reset();
    }

    // The module as the windows find it after a login: its pick lists read.
    EvidenceModule& createModule()
    {
        // Replaces any module an earlier call made, then reads the pick lists, so a test sees the
        // rows it inserted before this call.
        module = std::make_unique<EvidenceModule>(data->connectionStrings());
        module->openReferenceData();
        return *module;
    }

    // Returns the set of property numbers the main list shows right now, or an empty set if it
    // shows none; needs a module from createModule.
    QSet<QString> mainListNumbers()
    {
        QSet<QString> numbers;
        WdMSQuery& list = module->tblEvpPrp();
        // Closing first makes open re-run the statement, so rows added or a login applied since
        // the last open are reflected.
        list.close();
        list.open();
        for (list.first(); !list.eof(); list.next())
            numbers.insert(list.text(QStringLiteral("EVPNO")));
        return numbers;
    }

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<EvidenceModule> module;
};

// One row of the agency filter table; expected is compared as a set, so its order does not matter.
struct AgencyCase
{
    const char* label;
    const char* agency;
    bool allAgencies;
    QStringList expected;
};

// Lets gtest print a failing case by its label instead of its raw bytes.
void PrintTo(const AgencyCase& c, std::ostream* os)
{
    *os << c.label;
}

// Five items whose agency prefixes differ only around the two-digit year, e.g. "SO26…" against
// "SOX26…" and "S26…".
const QStringList agencyItems{"SO26EVP000001", "SO25EVP000002", "SOX26EVP000001", "S26EVP000001", "PD26EVP000001"};

// The prefix must match whole: "SO" sees SO26 and SO25 but not SOX26, and "S" sees only S26. Case
// is ignored, an empty abbreviation or the all-agencies flag sees all five items, and "XY" sees
// none.
const AgencyCase agencyCases[] = {
    {"ShortPrefixDoesNotSeeLongerOne", "SO", false, {"SO26EVP000001", "SO25EVP000002"}},
    {"LongerPrefix", "SOX", false, {"SOX26EVP000001"}},
    {"OneLetter", "S", false, {"S26EVP000001"}},
    {"LowerCaseAbbreviation", "pd", false, {"PD26EVP000001"}},
    {"EmptyAbbreviationSeesAll", "", false, agencyItems},
    {"AllAgencies", "SO", true, agencyItems},
    {"UnknownAgencySeesNothing", "XY", false, {}},
};

// No fixture state: each case builds its own databases from the engine in the tuple.
class AgencyFilterTest : public ::testing::TestWithParam<std::tuple<Engine, AgencyCase>>
{
};

} // namespace

// Creating the module costs no round trip to a server: the program shows the login dialog first.
TEST_P(EvidenceModuleTest, OpensNoConnectionUntilItsListsAreReadAndEveryStatementRuns)
{
    // Built directly rather than through createModule, so no pick list has been read yet.
    module = std::make_unique<EvidenceModule>(data->connectionStrings());
    EvidenceModule& m = *module;
    for (WdSqlDatabase* db : {&m.dbEvidence(), &m.dbCad(), &m.dbCfg(), &m.dbOffense()})
        EXPECT_FALSE(db->isOpen()) << db->objectName().toStdString();
    // Reading the pick lists is what opens the connections and activates these datasets.
    m.openReferenceData();
    EXPECT_TRUE(m.tblEvpEvent().isActive());
    // The fixture's event list has four rows, and after opening the current one is "BOTH FLAGS".
    EXPECT_EQ(m.tblEvpEvent().recordCount(), 4);
    EXPECT_EQ(m.tblEvpEvent().text(QStringLiteral("EVENT")), QStringLiteral("BOTH FLAGS"));
    for (DataSet* d : std::initializer_list<DataSet*>{&m.tblEvpLoc(), &m.qryPropertyTypes(), &m.qryEvpAnalysisStatus(),
                                                      &m.qryEvpAnalysisType(), &m.qryEvpLocLookup(), &m.qryDrugType(),
                                                      &m.qryDrugMeasurement(), &m.tblDISPCOD1()})
        EXPECT_TRUE(d->isActive()) << d->displayName().toStdString();
    // The main list is not among the pick lists; it stays closed until opened by a test.
    EXPECT_FALSE(m.tblEvpPrp().isActive());

    // Opening each statement with a real parameter proves its SQL runs on this engine; the item
    // need not exist.
    for (WdMSQuery* q : {&m.qryViewEvp(), &m.qryEvpCoc(), &m.qryEvpPer(), &m.qryEvpImage(), &m.qryAnalysis()}) {
        q->paramByName(QStringLiteral("EvpNo")).value = QStringLiteral("SO26EVP000001");
        EXPECT_NO_THROW(q->open()) << q->displayName().toStdString();
    }
    for (WdMSQuery* q : {&m.qryOffPrp(), &m.qryOffPer()}) {
        q->paramByName(QStringLiteral("OffenseNo")).value = QStringLiteral("SO26OFF000001");
        EXPECT_NO_THROW(q->open()) << q->displayName().toStdString();
    }
    // These statements take no parameter.
    for (WdMSQuery* q : {&m.qryPropertyInUse(), &m.qryScannedItem(), &m.qryExport(), &m.tblOffense(),
                         &m.qryCfgOffenseReportPersonType()})
        EXPECT_NO_THROW(q->open()) << q->displayName().toStdString();
    // No item has an article: the pick list offers the placeholder.
    ASSERT_EQ(m.qryPropertyInUse().recordCount(), 1);
    EXPECT_EQ(m.qryPropertyInUse().text(QStringLiteral("Description")), QStringLiteral("<No records with article value set>"));
}

// The article pick list: each property type that an item has, once, and the placeholder while at
// most one item has a described type.
TEST_P(EvidenceModuleTest, ArticlesInUseListEachTypeOnceAndThePlaceholderWhileAtMostOneItemHasOne)
{
    // PT3 has an empty description, to show a type that is listed but does not count as an
    // article.
    auto cfg = data->dbs.connect(QStringLiteral("Cfg"));
    cfg->exec(QStringLiteral("INSERT INTO CfgPropertyType (UniqueKey, Description) VALUES ('PT1', 'Bicycle'), ('PT2', 'Jewelry'), ('PT3', '')"));
    EvidenceModule& m = createModule();
    // Reopens the article list and joins its descriptions with '|', so an empty description shows
    // as an empty first segment.
    const auto articles = [&] {
        WdMSQuery& list = m.qryPropertyInUse();
        list.close();
        list.open();
        QStringList shown;
        for (list.first(); !list.eof(); list.next())
            shown << list.text(QStringLiteral("Description"));
        return shown.join(QLatin1Char('|'));
    };
    // Adds an item and sets its property type afterwards.
    const auto addItem = [&](const char* evpNo, const char* type) {
        data->addItem(QString::fromLatin1(evpNo));
        data->evidence().exec(QStringLiteral("UPDATE EVP_PRP SET FK_PropertyType = :T WHERE EVPNO = :N"),
                              {{"T", QString::fromLatin1(type)}, {"N", QString::fromLatin1(evpNo)}});
    };
    const QString none = QStringLiteral("<No records with article value set>");
    // No items yet, so the placeholder stands alone.
    EXPECT_EQ(articles(), none);
    addItem("SO26EVP000001", "PT3");
    EXPECT_EQ(articles(), "|" + none) << "a type without a description is listed but does not count";
    // One described item: Bicycle is listed, upper-cased, and the placeholder stays.
    addItem("SO26EVP000002", "PT1");
    EXPECT_EQ(articles(), "|" + none + "|BICYCLE") << "one item with an article";
    // A second Bicycle item makes two described items, so the placeholder goes while Bicycle is
    // still listed once.
    addItem("SO26EVP000003", "PT1");
    EXPECT_EQ(articles(), QStringLiteral("|BICYCLE")) << "two items of one type";
    // Removing the second Bicycle item and adding Jewelry keeps two described items, so there is
    // still no placeholder.
    data->evidence().exec(QStringLiteral("DELETE FROM EVP_PRP WHERE EVPNO = 'SO26EVP000003'"));
    addItem("SO26EVP000004", "PT2");
    EXPECT_EQ(articles(), QStringLiteral("|BICYCLE|JEWELRY")) << "two items of two types";
}

TEST_P(EvidenceModuleTest, MainListShowsNothingBeforeLoginAndDerivesItsColumns)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    auto& db = data->evidence();
    // L1's empty SUBLOC1 adds nothing to its description; L2 has no building.
    db.exec("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM, SUBLOC1, DropOffPoint) VALUES ('L1', 'MAIN', 'R2', '', 0)");
    db.exec("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM, SUBLOC2, DropOffPoint) VALUES ('L2', '', 'R9', 'S2', 0)");
    // LOCNO is not in the insert, so the engine's value is read back.
    const QString locNo = db.scalar("SELECT LOCNO FROM EVP_LOC WHERE UNIQUEKEY = 'L1'").toString();
    db.exec("UPDATE EVP_PRP SET LOCNO = :L, EXHIBITNO = '7'", {{"L", locNo}});

    EvidenceModule& m = createModule();
    // Before a login no agency is set, and the list shows nothing.
    EXPECT_TRUE(mainListNumbers().isEmpty());
    m.applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
    ASSERT_EQ(mainListNumbers().size(), 1);
    WdMSQuery& list = m.tblEvpPrp();
    EXPECT_EQ(list.text(QStringLiteral("LOCDESC")), QStringLiteral("MAIN/R2"));
    // Exhibit "7" is right-aligned in 15 characters: 14 spaces then the digit.
    EXPECT_EQ(list.value(QStringLiteral("ExhibitNoPadded")).toString(), QString(14, QLatin1Char(' ')) + QStringLiteral("7"));
    EXPECT_EQ(list.text(QStringLiteral("EVIDENCEORPROPERTY")), QStringLiteral("Evidence"));
    EXPECT_EQ(list.integer(QStringLiteral("CUSTODYINT")), 0);
    // An empty building contributes nothing; the next part still starts with "/". Locations without a
    // building stay out of the pick list.
    EXPECT_EQ(m.qryEvpLocLookup().recordCount(), 1);
    // locationDescription yields an SQL expression over the given table alias. L2 is checked with
    // it directly because it is not in the pick list: an empty building and rooms R9 and S2 give
    // "/R9/S2".
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT") + schema::locationDescription(QStringLiteral("L")) + QStringLiteral(" FROM EVP_LOC L WHERE UNIQUEKEY = 'L2'")).toString(),
              QStringLiteral("/R9/S2"));
}

TEST_P(EvidenceModuleTest, AnInvalidAgencyAbbreviationIsRefused)
{
    EvidenceModule& m = createModule();
    // Both abbreviations throw Error, and neither leaves a filter behind, as the empty list below
    // shows.
    EXPECT_THROW(m.applyLogin(QStringLiteral("JDOE"), QStringLiteral("S_")), Error);
    EXPECT_THROW(m.applyLogin(QStringLiteral("JDOE"), QStringLiteral("%")), Error);
    EXPECT_TRUE(mainListNumbers().isEmpty());
}

TEST_P(EvidenceModuleTest, ReopensAnOpenMainListAfterLoginAndLeavesAClosedOneClosed)
{
    for (const QString& n : agencyItems)
        data->addItem(n);
    EvidenceModule& m = createModule();
    m.applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
    // A login does not open a closed main list.
    EXPECT_FALSE(m.tblEvpPrp().isActive());
    m.tblEvpPrp().open();
    // Logging in again re-reads the open list under the new agency: of the five items only
    // PD26EVP000001 remains.
    m.applyLogin(QStringLiteral("JDOE"), QStringLiteral("PD"));
    EXPECT_TRUE(m.tblEvpPrp().isActive());
    EXPECT_EQ(m.tblEvpPrp().recordCount(), 1);
}

// A dataset over the whole item row (as the record view has) writes every field but the agency, which
// the engine keeps from the property number: copying a row with it, or changing the number, works.
TEST_P(EvidenceModuleTest, AnItemWrittenThroughADataSetGetsItsAgencyFromItsNumber)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    // A dataset over the whole row, like the record view's, with its select and order parts given
    // separately.
    WdMSQuery items(&data->evidence(), {QStringLiteral("SELECT * FROM EVP_PRP"), QStringLiteral("ORDER BY EVPNO")});
    // The key field lets post find the row again when the edited row is written back.
    items.setKeyFields(QStringLiteral("UNIQUEKEY"));
    items.open();
    ASSERT_EQ(items.text(QStringLiteral("AGENCY")), QStringLiteral("SO"));
    QVariantList copied;
    // Copies every field of the SO item, its AGENCY "SO" included.
    for (int f = 0; f < items.fieldCount(); ++f)
        copied << items.value(items.fieldDef(f).name);
    items.append();
    for (int f = 0; f < items.fieldCount(); ++f)
        items.setValue(items.fieldDef(f).name, copied[f]);
    // The copy needs its own key and number; AGENCY is left at the copied "SO".
    items.setValue(QStringLiteral("UNIQUEKEY"), newUniqueKey());
    items.setValue(QStringLiteral("EVPNO"), QStringLiteral("PD26EVP000002"));
    items.post();
    const auto agencyOf = [&](const char* evpNo) {
        return data->evidence().scalar(QStringLiteral("SELECT AGENCY FROM EVP_PRP WHERE EVPNO = :N"), {{"N", QString::fromLatin1(evpNo)}}).toString();
    };
    // The row gets "PD" from its number even though "SO" was written.
    EXPECT_EQ(agencyOf("PD26EVP000002"), QStringLiteral("PD"));
    items.edit();
    // Changing only the number also moves the agency, here to "XY".
    items.setValue(QStringLiteral("EVPNO"), QStringLiteral("XY26EVP000002"));
    items.post();
    EXPECT_EQ(agencyOf("XY26EVP000002"), QStringLiteral("XY"));
}

TEST_P(EvidenceModuleTest, NewItemsGetServerNumbersOfTheUsersAgency)
{
    EvidenceModule& m = createModule();
    m.applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
    // Each call asks the server for a number with the logged-in agency's prefix; two calls give
    // two numbers.
    const QString first = m.addNewEvidenceRecord();
    const QString second = m.addNewEvidenceRecord();
    EXPECT_TRUE(first.startsWith(QStringLiteral("SO"))) << first.toStdString();
    EXPECT_NE(first, second);
    EXPECT_EQ(data->evidence().scalar("SELECT ENTERBY FROM EVP_PRP WHERE EVPNO = :N", {{"N", first}}).toString(),
              QStringLiteral("JDOE"));

    // With an empty user name the stored procedure fails. The module raises DbError with this
    // exact message, quoting the error code and the empty number.
    m.applyLogin(QString(), QStringLiteral("SO"));
    try {
        m.addNewEvidenceRecord();
        FAIL() << "a user without a name created an item";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error in stored procedure spwd_AddNewEvidenceRecord. Error code = 4. Returned EvpNo = ''."));
    }
}

TEST_P(EvidenceModuleTest, NextExhibitNumberOfABlankOffenseIsMinusOne)
{
    EvidenceModule& m = createModule();
    // A blank offense gives -1. Otherwise each call advances the number, so a second call for the
    // same offense gives the first plus one.
    EXPECT_EQ(m.getNextExhibitNo(QString()), -1);
    const int first = m.getNextExhibitNo(QStringLiteral("SO26OFF000001"));
    EXPECT_EQ(m.getNextExhibitNo(QStringLiteral("SO26OFF000001")), first + 1);
}

TEST_P(EvidenceModuleTest, RepointsOnlyTheColumnsHoldingTheOldKey)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    data->addItem(QStringLiteral("SO26EVP000002"));
    auto& db = data->evidence();
    // Owner and released-to hold OLD and seized-from holds OTHER, on both items.
    db.exec("UPDATE EVP_PRP SET PersonOwnerFKey = 'OLD', PersonSeizedFromFKey = 'OTHER', PersonReleasedToFKey = 'OLD'");
    EvidenceModule& m = createModule();
    // Only the first item's columns equal to OLD become NEW; seized-from and the second item keep
    // their values.
    m.updateEvpPrpPersonFKeys(QStringLiteral("SO26EVP000001"), QStringLiteral("OLD"), QStringLiteral("NEW"));
    QSqlQuery q = db.exec("SELECT PersonOwnerFKey, PersonSeizedFromFKey, PersonReleasedToFKey FROM EVP_PRP ORDER BY EVPNO");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("NEW"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("OTHER"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("NEW"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("OLD"));
}

TEST_P(EvidenceModuleTest, CustodyEntriesFollowTheCurrentItemAndGetTheirKeyOnInsert)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    data->addItem(QStringLiteral("SO26EVP000002"));
    EvidenceModule& m = createModule();
    // An empty agency sees every item, so both items are in the main list.
    m.applyLogin(QStringLiteral("JDOE"), QString());
    CocEntry coc{QDate(2026, 3, 1), QTime(9, 30), QStringLiteral("JDOE"), QStringLiteral("RECEIVED"), QStringLiteral("SHELF")};
    addEntryTo(m, QStringLiteral("SO26EVP000002"), coc);
    // The custody key is assigned on insert and is 22 characters long.
    EXPECT_EQ(data->evidence().scalar("SELECT LENGTH(UNIQUEKEY) FROM EVP_COC").toInt(), 22);

    WdMSQuery& list = m.tblEvpPrp();
    // Ordering by number makes first() SO26EVP000001 and next() SO26EVP000002; F is the main
    // list's alias for the item table.
    list.setOrderBy(QStringLiteral("F.EVPNO"));
    list.open();
    list.first();
    // The custody query follows the main list's current row: none for the first item, one entry
    // for the second.
    EXPECT_EQ(m.qryEvpCoc().recordCount(), 0);
    list.next();
    ASSERT_EQ(m.qryEvpCoc().recordCount(), 1);
    EXPECT_EQ(m.qryEvpCoc().text(QStringLiteral("LOCATION")), QStringLiteral("SHELF"));
}

TEST_P(AgencyFilterTest, SeesExactlyTheItemsOfItsPrefix)
{
    const auto& [engine, c] = GetParam();
    // Skips before any database is built for an unavailable engine.
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    EvidenceDatabases data(engine);
    for (const QString& n : agencyItems)
        data.addItem(n);
    // The module here reads no pick lists; applying the login and opening the main list is enough
    // for the filter.
    EvidenceModule m(data.connectionStrings());
    m.applyLogin(QStringLiteral("JDOE"), QString::fromLatin1(c.agency), c.allAgencies);
    WdMSQuery& list = m.tblEvpPrp();
    list.open();
    QSet<QString> seen;
    for (list.first(); !list.eof(); list.next())
        seen.insert(list.text(QStringLiteral("EVPNO")));
    EXPECT_EQ(seen, QSet<QString>(c.expected.begin(), c.expected.end()));
}

INSTANTIATE_TEST_SUITE_P(Engines, EvidenceModuleTest, ::testing::ValuesIn(allEngines()), engineParamName);
// Crosses every engine with every agency case and names each instance "<engine>_<label>", so
// labels must stay valid test-name characters.
INSTANTIATE_TEST_SUITE_P(Engines, AgencyFilterTest,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(agencyCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, AgencyCase>>& info) {
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

namespace {

// Offense property P1 (RADIO) is seized from A and owned by B, and P2 (BIKE) is owned by C. Person
// D belongs to no property.
class ImportSelectionTest : public EvidenceModuleTest
{
protected:
    void SetUp() override
    {
        EvidenceModuleTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this check keeps the null
        // data from being used.
        if (IsSkipped())
            return;
        auto offense = data->dbs.connect(QStringLiteral("Offense"));
        offense->exec("INSERT INTO OFF_PRP (UniqueKey, OffenseNo, Descript, PersonSeizedFromFKey, PersonOwnerFKey) "
                      "VALUES ('P1', 'SO26OFF000001', 'RADIO', 'A', 'B')");
        offense->exec("INSERT INTO OFF_PRP (UniqueKey, OffenseNo, Descript, PersonOwnerFKey) VALUES ('P2', 'SO26OFF000001', 'BIKE', 'C')");
        for (const char* key : {"A", "B", "C", "D"})
            offense->exec("INSERT INTO off_per (UniqueKey, OffenseNo, LNAME) VALUES (:K, 'SO26OFF000001', 'DOE')", {{"K", key}});
        EvidenceModule& m = createModule();
        // Ordering by key makes first() land on P1 and next() on P2, as the tests assume.
        m.qryOffPrp().setOrderBy(QStringLiteral("P.UniqueKey"));
        m.qryOffPer().setOrderBy(QStringLiteral("o.UniqueKey"));
        for (WdMSQuery* q : {&m.qryOffPrp(), &m.qryOffPer()}) {
            q->paramByName(QStringLiteral("OffenseNo")).value = QStringLiteral("SO26OFF000001");
            q->open();
        }
    }

    // An ASSERT in a void helper ends only the helper; the test itself carries on after a failed
    // locate.
    void goToPerson(const char* key) { ASSERT_TRUE(module->qryOffPer().locate(QStringLiteral("UniqueKey"), QString::fromLatin1(key))); }
};

} // namespace

TEST_P(ImportSelectionTest, TogglingThePropertyTwiceKeepsOnlyThePersonsPickedByHand)
{
    EvidenceModule& m = *module;
    goToPerson("D");
    // D is picked by hand before any property.
    m.toggleCurrentPerson();
    m.qryOffPrp().first();
    // Picking P1 locks its seized-from and owner persons A and B and adds them after D. It also
    // marks the row Checked.
    m.toggleCurrentProperty();
    EXPECT_EQ(m.selectedProperty(), QStringLiteral("P1"));
    EXPECT_EQ(m.lockedPersons(), (QStringList{"A", "B"}));
    EXPECT_EQ(m.selectedPersons(), (QStringList{"D", "A", "B"}));
    EXPECT_TRUE(m.qryOffPrp().boolean(QStringLiteral("Checked")));
    EXPECT_EQ(m.qryOffPrp().text(QStringLiteral("UniqueKey")), QStringLiteral("P1"));

    // A person the property brought cannot be unpicked on its own.
    goToPerson("A");
    // Toggling a locked person does nothing: A stays selected.
    m.toggleCurrentPerson();
    EXPECT_TRUE(m.selectedPersons().contains(QStringLiteral("A")));

    // Unpicking P1 drops its locked persons but keeps D, who was picked by hand. With no property
    // selected, findCurrentProperty finds nothing.
    m.toggleCurrentProperty();
    EXPECT_TRUE(m.selectedProperty().isEmpty());
    EXPECT_TRUE(m.lockedPersons().isEmpty());
    EXPECT_EQ(m.selectedPersons(), QStringList{"D"});
    EXPECT_FALSE(m.findCurrentProperty());
}

TEST_P(ImportSelectionTest, PickingAnotherPropertyReleasesTheFirstOnesPersons)
{
    EvidenceModule& m = *module;
    m.qryOffPrp().first();
    m.toggleCurrentProperty();
    m.qryOffPrp().next();
    // Picking P2 replaces P1: A and B are released and only P2's owner C is selected.
    m.toggleCurrentProperty();
    EXPECT_EQ(m.selectedProperty(), QStringLiteral("P2"));
    EXPECT_EQ(m.selectedPersons(), QStringList{"C"});
    m.qryOffPrp().first();
    // findCurrentProperty moves the property query from P1 to the selected P2 and reports success.
    EXPECT_TRUE(m.findCurrentProperty());
    EXPECT_EQ(m.qryOffPrp().text(QStringLiteral("UniqueKey")), QStringLiteral("P2"));
    goToPerson("C");
    // C's row is marked Checked because P2 brought C.
    EXPECT_TRUE(m.qryOffPer().boolean(QStringLiteral("Checked")));
    // After both calls no property and no person remain selected.
    m.clearCurrentProperty();
    m.clearCurrentPerson();
    EXPECT_TRUE(m.selectedPersons().isEmpty());
    EXPECT_TRUE(m.selectedProperty().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportSelectionTest, ::testing::ValuesIn(allEngines()), engineParamName);

TEST_P(EvidenceModuleTest, NewAnalysisTasksRecordWhoCreatedThemForTheViewedItem)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    EvidenceModule& m = createModule();
    m.applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
    // Sets the user's id, name and unit, which new tasks are stamped with.
    m.setUserDetails(QStringLiteral("1234"), QStringLiteral("JOHN DOE"), QStringLiteral("PROPERTY"));
    // The viewed item and the task list both point at SO26EVP000001 before the task is added.
    m.qryViewEvp().paramByName(QStringLiteral("EvpNo")).value = QStringLiteral("SO26EVP000001");
    m.qryViewEvp().open();
    WdMSQuery& tasks = m.qryAnalysis();
    tasks.paramByName(QStringLiteral("EvpNo")).value = QStringLiteral("SO26EVP000001");
    tasks.open();
    tasks.append();
    tasks.setValue(QStringLiteral("Description"), QStringLiteral("PRINTS"));
    // Only the description is set by the test. The number, the creator, performer and modifier
    // ("1234"), the name and unit and a 22-character key are all filled in when posting.
    tasks.post();
    QSqlQuery q = data->evidence().exec("SELECT EvpNo, CreatedBy, Performer, PerformerName, PerformerUnit, ModifiedBy, LENGTH(UniqueKey) "
                                        "FROM EvidenceAnalysis");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("SO26EVP000001"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("1234"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("1234"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("JOHN DOE"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("PROPERTY"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("1234"));
    EXPECT_EQ(q.value(6).toInt(), 22);
}

