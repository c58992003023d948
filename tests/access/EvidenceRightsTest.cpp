// The evidence rights of the run: one login, the levels that follow from it, and the decision
// whether the main window may show.
#include "access/EvidenceRights.h"
#include "access/AccessModule.h"
#include "db/PasswordHash.h"
#include "db/WardlineIni.h"
#include "tests/access/AccessSuite.h"
#include "tests/access/ScriptedAccessDialogs.h"
#include "tests/support/ScriptedPrompter.h"
#include "tools/SuiteCreation.h"

#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// The error a login without the run right must see.
const QString noRights = QStringLiteral("You do not have sufficient rights to access this module");

// One row per suite login, with everything the rights should report for it. "XX" is the run level
// of a login that has none.
struct RightsCase
{
    const char* login;
    const char* perNo;
    const char* officerName;
    const char* runLevel;
    bool run;
    bool full;
    bool inventory;
    bool inventoryFull;
    bool approve;
};
// Lets gtest name a failing case by its login rather than by the struct's bytes.
void PrintTo(const RightsCase& c, std::ostream* os)
{
    *os << c.login;
}

class EvidenceRightsTest : public ::testing::TestWithParam<std::tuple<Engine, RightsCase>>
{
};

// Every accessor below is read from a single scripted login. The final check shows that the rights
// are fetched once and then reused.
TEST_P(EvidenceRightsTest, TheLoginOfTheRunDecidesEveryRight)
{
    const auto& [engine, c] = GetParam();
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    // The suite is built before the dialogs and the module, so the login finds the user directory
    // in place.
    AccessSuite suite(engine);
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QLatin1String(c.login), suitePassword());
    AccessModule access;
    EvidenceRights rights(access);

    EXPECT_EQ(rights.hasEvidenceRunAccess(), c.run);
    EXPECT_EQ(rights.hasEvidenceFullAccess(), c.full);
    EXPECT_EQ(rights.hasInventoryAccess(), c.inventory);
    EXPECT_EQ(rights.hasInventoryFullAccess(), c.inventoryFull);
    EXPECT_EQ(rights.hasApproveInventoryFullAccess(), c.approve);
    EXPECT_EQ(rights.evidenceRunLevel(), QLatin1String(c.runLevel));
    EXPECT_EQ(rights.evidenceLoginName(), QLatin1String(c.login));
    EXPECT_EQ(rights.evidencePerNo(), QLatin1String(c.perNo));
    EXPECT_EQ(rights.evidenceOfficerName(), QLatin1String(c.officerName));
    EXPECT_EQ(dialogs.shown().size(), 1u) << "one login per run";
}

// Every engine crossed with six logins. NOEMP has no employee row, so its officer name is empty.
// VISITOR has no run right, so its level is "XX" and every flag is false.
INSTANTIATE_TEST_SUITE_P(
    Engines, EvidenceRightsTest,
    ::testing::Combine(
        ::testing::ValuesIn(allEngines()),
        ::testing::Values(
            RightsCase{"ADMIN", "1001", "OSBORNE, MARGARET A", "FA", true, true, true, true, true},
            RightsCase{"CLERK", "1002", "CHANDLER, THOMAS", "FA", true, true, true, true, false},
            RightsCase{"EVIDTECH", "1003", "JANSEN, FRANK N", "FA", true, true, false, false, false},
            RightsCase{"OFFICER", "2001", "KEATING, VICTOR L", "LA", true, false, true, false, false},
            RightsCase{"VISITOR", "1005", "BARRETT, GRACE", "XX", false, false, false, false, false},
            RightsCase{"NOEMP", "7777", "", "LA", true, false, false, false, false})),
    [](const auto& info) {
        // Names each case like "engine_LOGIN".
        return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).login;
    });

class EvidenceStartupTest : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        // The skip comes before the suite is made, so an unavailable engine never gets a directory
        // built.
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        suite = std::make_unique<AccessSuite>(GetParam());
    }

    std::unique_ptr<AccessSuite> suite;
};

TEST_P(EvidenceStartupTest, ACancelledLoginEndsTheProgramWithoutAWord)
{
    ScriptedPrompter prompter;
    ScriptedAccessDialogs dialogs;
    dialogs.expectLoginCancelled();
    AccessModule access;
    EvidenceRights rights(access);

    // A cancelled login is refused silently, and every level falls back to "XX".
    EXPECT_FALSE(admitToEvidenceModule(rights));
    EXPECT_TRUE(prompter.prompts().empty());
    EXPECT_TRUE(rights.evidenceLoginName().isEmpty());
    EXPECT_TRUE(rights.evidencePerNo().isEmpty());
    EXPECT_EQ(rights.evidenceRunLevel(), QStringLiteral("XX"));
    EXPECT_EQ(rights.inventoryLevel(), QStringLiteral("XX"));
    EXPECT_EQ(rights.approvalLevel(), QStringLiteral("XX"));
    EXPECT_FALSE(rights.hasInventoryAccess());
}

TEST_P(EvidenceStartupTest, AUserWithoutTheRunRightIsToldAndTheProgramEnds)
{
    ScriptedPrompter prompter;
    prompter.expectError(noRights);
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QStringLiteral("VISITOR"), suitePassword());
    AccessModule access;
    EvidenceRights rights(access);

    EXPECT_FALSE(admitToEvidenceModule(rights));
    // scriptDone() confirms that the expected error was really shown, not merely allowed.
    EXPECT_TRUE(prompter.scriptDone());
}

TEST(EvidenceStartupWithoutModuleTest, NobodyCanLogInWithoutAnAccessModule)
{
    ASSERT_EQ(AccessModule::programInstance(), nullptr);
    ScriptedPrompter prompter;
    // With no program module there is nobody to log in. The rights still count as fetched, and
    // nothing is shown.
    EvidenceRights rights;
    EXPECT_FALSE(admitToEvidenceModule(rights));
    EXPECT_TRUE(rights.fetched());
    EXPECT_TRUE(prompter.prompts().empty());
}

TEST(DemoSuiteLoginsTest, TheDemoHasALoginAtEveryLevelAndOneThatIsRefused)
{
    // The cheapest hashing keeps the demo build fast. The interactive limits are put back at the
    // end.
    setPasswordHashLimits(PasswordHashLimits::minimum());
    QTemporaryDir dir;
    tools::DemoOptions options;
    options.items = 20;
    options.password = QStringLiteral("demo2024pw");
    const tools::DemoSuiteResult demo =
        tools::createDemoSuite(dir.filePath(QStringLiteral("suite")), false, options);
    const QString previousIni = WardlineIni::explicitIniFile();
    // The access modules below find the demo's configuration through this file. The previous file
    // is restored afterwards.
    WardlineIni::setExplicitIniFile(demo.iniPath);

    struct Expected
    {
        const char* login;
        bool run, full, inventory, inventoryFull, approve;
    };
    const std::vector<Expected> expected{{"ADMIN", true, true, true, true, true},
                                         {"CLERK", true, true, true, true, false},
                                         {"EVIDTECH", true, true, false, false, false},
                                         {"OFFICER", true, false, true, false, false},
                                         {"VISITOR", false, false, false, false, false}};
    // The demo's logins must come in the same order as the expected table.
    ASSERT_EQ(demo.demo.logins.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        ASSERT_EQ(demo.demo.logins[qsizetype(i)].userName, QLatin1String(e.login));
        // Printed as it is stored: as the login dialog turns what the user types.
        ASSERT_EQ(demo.demo.logins[qsizetype(i)].password, QStringLiteral("DEMO2024PW"));
        // Each login gets fresh dialogs and a fresh module, so each one is a separate run with its
        // own single login.
        ScriptedAccessDialogs dialogs;
        dialogs.expectLogin(QLatin1String(e.login), QStringLiteral("DEMO2024PW"));
        AccessModule access;
        EvidenceRights rights(access);
        EXPECT_EQ(rights.evidenceLoginName(), QLatin1String(e.login));
        EXPECT_EQ(rights.hasEvidenceRunAccess(), e.run) << e.login;
        EXPECT_EQ(rights.hasEvidenceFullAccess(), e.full) << e.login;
        EXPECT_EQ(rights.hasInventoryAccess(), e.inventory) << e.login;
        EXPECT_EQ(rights.hasInventoryFullAccess(), e.inventoryFull) << e.login;
        EXPECT_EQ(rights.hasApproveInventoryFullAccess(), e.approve) << e.login;
    }
    WardlineIni::setExplicitIniFile(previousIni);
    setPasswordHashLimits(PasswordHashLimits::interactive());
}

INSTANTIATE_TEST_SUITE_P(Engines, EvidenceStartupTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
