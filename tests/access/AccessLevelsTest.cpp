// Access levels per suite, module, section and agency, their cache, the offense access test and the
// writes to the catalogue and the persons' levels.
#include "access/AccessModule.h"
#include "access/UserAccessCachingHelper.h"
#include "tests/access/AccessSuite.h"

#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// Suite name as the tests pass it. Later cases pass suite, section and module in lower case and
// expect the same answers.
const QString dossier = QStringLiteral("Dossier");
const QString evidence = QStringLiteral("EVIDENCE");

class AccessLevelsTest : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        suite = std::make_unique<AccessSuite>(GetParam());
    }

    // Reads the stored level for a person and section straight from ACCESSv4, bypassing
    // AccessModule, with bound parameters.
    QString storedLevel(const QString& perNo, const QString& section)
    {
        return suite->db()
            .scalar(QStringLiteral(
                        "SELECT Level FROM UserAccess..ACCESSv4 WHERE PerNo = :PerNo AND Section = :Section"),
                    {{QStringLiteral("PerNo"), perNo}, {QStringLiteral("Section"), section}})
            .toString();
    }

    std::unique_ptr<AccessSuite> suite;
};

// One level question: login, section, module and the expected two-letter level.
struct LevelCase
{
    const char* login;
    const char* section;
    const char* module;
    const char* level;
};

// XX is expected for every case without a grant: an unknown user, an empty login, a login carrying
// a quote, and ADMIN's RUN in ALL_APPS. ADMIN's VIEWJUV right in ALL_APPS does not extend to RUN
// there.
TEST_P(AccessLevelsTest, EachUserHasTheLevelsStoredForThem)
{
    AccessModule access;
    const std::vector<LevelCase> cases{
        {"ADMIN", "RUN", "EVIDENCE", "FA"},           {"ADMIN", "APPROVE_INV", "EVIDENCE", "FA"},
        {"admin", "run", "evidence", "FA"},           {"CLERK", "APPROVE_INV", "EVIDENCE", "XX"},
        {"OFFICER", "RUN", "EVIDENCE", "LA"},         {"OFFICER", "ACCESS_INV", "EVIDENCE", "LA"},
        {"VISITOR", "RUN", "EVIDENCE", "XX"},         {"NOEMP", "RUN", "EVIDENCE", "LA"},
        {"NOBODY", "RUN", "EVIDENCE", "XX"},          {"", "RUN", "EVIDENCE", "XX"},
        {"ADMIN", "VIEWJUV", "ALL_APPS", "FA"},       {"ADMIN", "RUN", "ALL_APPS", "XX"},
        {"ADMIN' OR '1'='1", "RUN", "EVIDENCE", "XX"}};
    for (const LevelCase& c : cases)
        EXPECT_EQ(access.getAccessLevel(QLatin1String(c.login), dossier, QLatin1String(c.section),
                                        QLatin1String(c.module)),
                  QLatin1String(c.level))
            << c.login << ' ' << c.module << '/' << c.section;
    // The personnel number is expected to be trimmed, and suite, section and module are compared
    // without regard to case.
    EXPECT_EQ(access.getAccessLevelByPerNo(QStringLiteral(" 2001 "), QStringLiteral("dossier"),
                                           QStringLiteral("run"), QStringLiteral("evidence")),
              QStringLiteral("LA"));
    // An empty personnel number gets no access.
    EXPECT_EQ(access.getAccessLevelByPerNo(QString(), dossier, QStringLiteral("RUN"), evidence),
              QStringLiteral("XX"));
}

// The stored level is trimmed as well as upper-cased, so 'la ' answers LA.
TEST_P(AccessLevelsTest, AStoredLevelInLowerCaseIsAnsweredInUpperCase)
{
    suite->grant(QStringLiteral("1005"), evidence, QStringLiteral("RUN"), QStringLiteral("la "));
    AccessModule access;
    EXPECT_EQ(access.getAccessLevel(QStringLiteral("VISITOR"), dossier, QStringLiteral("RUN"), evidence),
              QStringLiteral("LA"));
}

// The first module caches every answer, XX included. Apart from the login, the database changes
// below stay hidden from it.
TEST_P(AccessLevelsTest, WithCachingASecondQuestionDoesNotReachTheDatabaseEvenForXX)
{
    AccessModule cached;
    ASSERT_TRUE(cached.permissionCaching());
    EXPECT_EQ(cached.getAccessLevel(QStringLiteral("VISITOR"), dossier, QStringLiteral("RUN"), evidence),
              QStringLiteral("XX"));
    EXPECT_EQ(cached.getAccessLevel(QStringLiteral("CLERK"), dossier, QStringLiteral("RUN"), evidence),
              QStringLiteral("FA"));
    // LATECOMER does not exist yet, so this lookup finds no personnel number.
    EXPECT_EQ(cached.getLoginPerNo(QStringLiteral("LATECOMER")), QString());

    // Behind the cache, VISITOR (1005) gains FA, CLERK (1002) drops to LA and LATECOMER is added.
    suite->grant(QStringLiteral("1005"), evidence, QStringLiteral("RUN"), QStringLiteral("FA"));
    suite->db().exec(QStringLiteral("UPDATE UserAccess..ACCESSv4 SET Level = 'LA' WHERE PerNo = '1002'"));
    suite->addUser(QStringLiteral("LATECOMER"), QStringLiteral("1003"));

    EXPECT_EQ(cached.getAccessLevel(QStringLiteral("VISITOR"), dossier, QStringLiteral("RUN"), evidence),
              QStringLiteral("XX"));
    EXPECT_EQ(cached.getAccessLevel(QStringLiteral("CLERK"), dossier, QStringLiteral("RUN"), evidence),
              QStringLiteral("FA"));
    // The earlier empty answer was not kept, so this lookup reaches the database and sees the new
    // user.
    EXPECT_EQ(cached.getLoginPerNo(QStringLiteral("LATECOMER")), QStringLiteral("1003"))
        << "a login without personnel number is asked again";

    // With caching off, a new module sees both level changes.
    suite->setOptions({.permissionCaching = false});
    AccessModule plain;
    ASSERT_FALSE(plain.permissionCaching());
    EXPECT_EQ(plain.getAccessLevel(QStringLiteral("VISITOR"), dossier, QStringLiteral("RUN"), evidence),
              QStringLiteral("FA"));
    EXPECT_EQ(plain.getAccessLevel(QStringLiteral("CLERK"), dossier, QStringLiteral("RUN"), evidence),
              QStringLiteral("LA"));
}

// The 0x1C separator keeps keys apart. Under plain concatenation, parts "S","M" and "SM","" would
// give the same key.
TEST(UserAccessCachingHelperTest, TheLevelKeyJoinsItsPartsWithTheFileSeparator)
{
    EXPECT_EQ(UserAccessCachingHelper::levelKey(QStringLiteral("1"), QStringLiteral("S"), QStringLiteral("M"),
                                                QStringLiteral("X")),
              QStringLiteral("1\x1cS\x1cM\x1cX"));
    EXPECT_NE(UserAccessCachingHelper::levelKey(QStringLiteral("1"), QStringLiteral("SM"), QStringLiteral(""),
                                                QStringLiteral("X")),
              UserAccessCachingHelper::levelKey(QStringLiteral("1"), QStringLiteral("S"), QStringLiteral("M"),
                                                QStringLiteral("X")));
}

// One report-number question: login, report number, whether all-agency access is on, and the
// expected level.
struct AgencyCase
{
    const char* login;
    const char* reportNumber;
    bool allowAllAgencies;
    const char* level;
};
// Prints login and report number in gtest output, marking cases with all-agency access.
void PrintTo(const AgencyCase& c, std::ostream* os)
{
    *os << c.login << " on '" << c.reportNumber << "'" << (c.allowAllAgencies ? " (all agencies)" : "");
}

class AgencyReductionTest : public ::testing::TestWithParam<std::tuple<Engine, AgencyCase>>
{
};

// CLERK's FA holds on HCSO records but drops to LA on an HPD record unless all-agency access is
// on. A report number in lower case, a blank one and one without an agency prefix all keep FA. A
// user who already has LA or XX keeps it.
TEST_P(AgencyReductionTest, FullRightsOnAnotherAgencysRecordBecomeLimited)
{
    const auto& [engine, c] = GetParam();
    // The engine arrives with each case, so the skip is checked inside the test.
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    AccessSuite suite(engine, {.allowAllAgencyAccess = c.allowAllAgencies});
    AccessModule access;
    EXPECT_EQ(access.getAccessLevelByReportNumber(QLatin1String(c.login), dossier,
                                                  QLatin1String(c.reportNumber), QStringLiteral("RUN"),
                                                  evidence),
              QLatin1String(c.level));
}

INSTANTIATE_TEST_SUITE_P(
    Engines, AgencyReductionTest,
    ::testing::Combine(::testing::ValuesIn(allEngines()),
                       ::testing::Values(AgencyCase{"CLERK", "HPD24EVP000001", false, "LA"},
                                         AgencyCase{"CLERK", "hcso24EVP000001", false, "FA"},
                                         AgencyCase{"CLERK", "HCSO24EVP000001", false, "FA"},
                                         AgencyCase{"CLERK", "", false, "FA"},
                                         AgencyCase{"CLERK", "24EVP000001", false, "FA"},
                                         AgencyCase{"OFFICER", "HCSO24EVP000001", false, "LA"},
                                         AgencyCase{"VISITOR", "HPD24EVP000001", false, "XX"},
                                         AgencyCase{"CLERK", "HPD24EVP000001", true, "FA"})),
    [](const auto& info) {
        // Builds the engine's name, then for example _CLERK_blank, or _all when all-agency access
        // is on. Every character that is not a letter or digit becomes an underscore so that gtest
        // accepts the name.
        const AgencyCase& c = std::get<1>(info.param);
        std::string name = engineName(std::get<0>(info.param)) + "_" + c.login + "_" +
                           (*c.reportNumber ? c.reportNumber : "blank") + (c.allowAllAgencies ? "_all" : "");
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_P(AccessLevelsTest, TheAgencyLevelComparesAgenciesWithoutRegardToCase)
{
    // All-agency access is turned off so that the agency comparison decides the level.
    suite->setOptions({.allowAllAgencyAccess = false});
    AccessModule access;
    const auto level = [&](const char* agency) {
        return access.getAccessLevelByAgency(QStringLiteral("CLERK"), dossier, QLatin1String(agency),
                                             QStringLiteral("RUN"), evidence);
    };
    // A blank agency and a lower-case HCSO both count as CLERK's own agency, so FA is kept. HPD
    // lowers it to LA.
    EXPECT_EQ(level("hcso"), QStringLiteral("FA"));
    EXPECT_EQ(level(" "), QStringLiteral("FA"));
    EXPECT_EQ(level("HPD"), QStringLiteral("LA"));
    EXPECT_EQ(access.getAccessLevelByAgency(QStringLiteral("NOAGENCY"), dossier, QStringLiteral("HCSO"),
                                            QStringLiteral("RUN"), evidence),
              QStringLiteral("LA"))
        << "an employee without agency has full rights on no agency's records";
}

TEST_P(AccessLevelsTest, OffenseAccessFollowsTheOffensesList)
{
    // Offense 7 gets an access list holding 1001 and 1002. Offense 8 gets no list.
    for (const char* perNo : {"1001", "1002"})
        suite->db().exec(QStringLiteral("INSERT INTO Offense..OffenseAccess (UniqueKey, OffenseNo, PerNo) "
                                        "VALUES (:Key, 'HCSO24OFF000007', :PerNo)"),
                         {{QStringLiteral("Key"), QStringLiteral("K") + QLatin1String(perNo)},
                          {QStringLiteral("PerNo"), QLatin1String(perNo)}});
    AccessModule access;
    EXPECT_TRUE(access.hasOffenseAccess(QStringLiteral("HCSO24OFF000007"), QStringLiteral("1002")));
    // A person not on the list is refused, and so is a number carrying a quote.
    EXPECT_FALSE(access.hasOffenseAccess(QStringLiteral("HCSO24OFF000007"), QStringLiteral("2001")));
    EXPECT_FALSE(
        access.hasOffenseAccess(QStringLiteral("HCSO24OFF000007"), QStringLiteral("1002' OR '1'='1")));
    // An offense without any list entries is expected to be open.
    EXPECT_TRUE(access.hasOffenseAccess(QStringLiteral("HCSO24OFF000008"), QStringLiteral("2001")));
}

// Adding sets the level asked for even when it is lower than the stored one. It upper-cases the
// level and updates an existing row instead of adding a second one.
TEST_P(AccessLevelsTest, AddUserAccessSetsTheLevelAskedFor)
{
    AccessModule access;
    access.addUserAccess(dossier, evidence, QStringLiteral("1002"), QStringLiteral("LA"),
                         QStringLiteral("RUN"));
    EXPECT_EQ(storedLevel(QStringLiteral("1002"), QStringLiteral("RUN")), QStringLiteral("LA"))
        << "an existing full right is lowered, not raised";
    access.addUserAccess(dossier, evidence, QStringLiteral("1005"), QStringLiteral("la"),
                         QStringLiteral("RUN"));
    EXPECT_EQ(storedLevel(QStringLiteral("1005"), QStringLiteral("RUN")), QStringLiteral("LA"));
    access.addUserAccess(dossier, evidence, QStringLiteral("1005"), QStringLiteral("FA"),
                         QStringLiteral("RUN"));
    EXPECT_EQ(suite->count(QStringLiteral("SELECT COUNT(*) FROM UserAccess..ACCESSv4 WHERE PerNo = '1005'")),
              1);
    EXPECT_EQ(storedLevel(QStringLiteral("1005"), QStringLiteral("RUN")), QStringLiteral("FA"));

    // Quotes in suite and section are stored as text: one row with suite D'OSSIER appears and the
    // table is expected to hold 13 rows, so nothing else was removed.
    access.addUserAccess(QStringLiteral("D'OSSIER"), evidence, QStringLiteral("1005"), QStringLiteral("FA"),
                         QStringLiteral("X'); DELETE FROM ACCESSv4; --"));
    EXPECT_EQ(
        suite->count(QStringLiteral("SELECT COUNT(*) FROM UserAccess..ACCESSv4 WHERE Suite = 'D''OSSIER'")),
        1);
    EXPECT_EQ(suite->count(QStringLiteral("SELECT COUNT(*) FROM UserAccess..ACCESSv4")), 13);
}

// Adding the same level twice keeps one catalogue row. The suite is stored upper-cased as DOSSIER.
TEST_P(AccessLevelsTest, TheCatalogueGainsALevelOnceAndLosesItWithEveryGrantOfIt)
{
    AccessModule access;
    for (int i = 0; i < 2; ++i)
        access.addAccessLevel(dossier, evidence, QStringLiteral("Full access"),
                              QStringLiteral("Run the module"), QStringLiteral("Evidence"),
                              QStringLiteral("FA"), QStringLiteral("RUN"));
    access.addAccessLevel(dossier, evidence, QStringLiteral("Limited access"),
                          QStringLiteral("Run the module"), QStringLiteral("Evidence"), QStringLiteral("LA"),
                          QStringLiteral("RUN"));
    EXPECT_EQ(suite->count(QStringLiteral("SELECT COUNT(*) FROM UserAccess..UAMODULES")), 2);
    EXPECT_EQ(
        suite->count(QStringLiteral("SELECT COUNT(*) FROM UserAccess..UAMODULES WHERE AVAILABLE = 1 AND "
                                    "LEVELDESC = 'Full access' AND SUITE = 'DOSSIER'")),
        1);

    // Deleting FA removes its catalogue row and every FA grant of RUN. The two LA grants stay.
    access.deleteAccessLevel(dossier, evidence, QStringLiteral("FA"), QStringLiteral("RUN"));
    EXPECT_EQ(suite->count(QStringLiteral("SELECT COUNT(*) FROM UserAccess..UAMODULES")), 1);
    EXPECT_EQ(
        suite->count(QStringLiteral("SELECT COUNT(*) FROM UserAccess..ACCESSv4 WHERE Section = 'RUN' AND "
                                    "Level = 'FA'")),
        0);
    EXPECT_EQ(
        suite->count(QStringLiteral("SELECT COUNT(*) FROM UserAccess..ACCESSv4 WHERE Section = 'RUN' AND "
                                    "Level = 'LA'")),
        2);
}

TEST_P(AccessLevelsTest, DeletingALevelIsAllOrNothing)
{
    AccessModule access;
    access.addAccessLevel(dossier, evidence, QStringLiteral("Full access"), QStringLiteral("Run the module"),
                          QStringLiteral("Evidence"), QStringLiteral("FA"), QStringLiteral("RUN"));
    // With ACCESSv4 gone, removing the grants fails. The catalogue row is expected to survive, so
    // the catalogue delete does not stand on its own.
    suite->db().exec(QStringLiteral("DROP TABLE UserAccess..ACCESSv4"));
    EXPECT_THROW(access.deleteAccessLevel(dossier, evidence, QStringLiteral("FA"), QStringLiteral("RUN")),
                 DbError);
    EXPECT_EQ(suite->count(QStringLiteral("SELECT COUNT(*) FROM UserAccess..UAMODULES")), 1);
}

// canViewJuvenileInfo follows the user set last: ADMIN holds FA on VIEWJUV, while CLERK is
// refused.
TEST_P(AccessLevelsTest, TheJuvenileRightIsTheUsersViewJuvLevel)
{
    AccessModule access;
    access.setUserName(QStringLiteral("ADMIN"), true);
    EXPECT_TRUE(access.canViewJuvenileInfo());
    access.setUserName(QStringLiteral("CLERK"), true);
    EXPECT_FALSE(access.canViewJuvenileInfo());
}

// Every engine from allEngines() gets its own instance of the level tests.
INSTANTIATE_TEST_SUITE_P(Engines, AccessLevelsTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
