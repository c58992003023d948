// The user directory through the access module: who a user is, the agencies, the telephone and the
// password operations, including users without an employee row and suites without a primary agency.
#include "access/AccessModule.h"
#include "access/AccessSettings.h"
#include "db/WardlineIni.h"
#include "tests/access/AccessSuite.h"
#include "tests/access/ScriptedAccessDialogs.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// Runs each test once per engine from allEngines(), and each run gets a fresh suite.
class AccessDirectoryTest : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        // The skip comes before the suite is built, so an engine that is not available here never
        // gets set up.
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        suite = std::make_unique<AccessSuite>(GetParam());
    }

    std::unique_ptr<AccessSuite> suite;
};

// One lookup: a label for the failure message, the call to make and the expected answer. An empty
// expectation means the lookup found nothing.
struct LookupCase
{
    const char* what;
    std::function<QString(AccessModule&)> ask;
    const char* expected;
};

TEST_P(AccessDirectoryTest, LookupsAnswerFromUsersEmployeesAndAgencies)
{
    AccessModule access;
    // Inputs are Latin-1 literals. The first case, " admin ", expects surrounding spaces and lower
    // case to be ignored.
    const auto text = [](const char* s) { return QString::fromLatin1(s); };
    // NOEMP is a user without an employee row and NOAGENCY an employee without an agency. A badge
    // is expected to join its two parts with a slash even when both are empty, which gives "/".
    // Inputs carrying a quote, such as H'PD, are expected to answer empty.
    const std::vector<LookupCase> cases{
        {"personnel number", [&](AccessModule& a) { return a.getLoginPerNo(text(" admin ")); }, "1001"},
        {"personnel number of nobody", [&](AccessModule& a) { return a.getLoginPerNo(text("NOBODY")); }, ""},
        {"login name", [&](AccessModule& a) { return a.getLoginName(text("2001")); }, "OFFICER"},
        {"officer name", [&](AccessModule& a) { return a.getLoginOffName(text("ADMIN")); },
         "OSBORNE, MARGARET A"},
        {"rank", [&](AccessModule& a) { return a.getLoginOffRank(text("ADMIN")); }, "LIEUTENANT"},
        {"rank, second name", [&](AccessModule& a) { return a.getLoginRank(text("ADMIN")); }, "LIEUTENANT"},
        {"badge", [&](AccessModule& a) { return a.getLoginOffBadge(text("ADMIN")); }, "E1001/4411"},
        {"badge without numbers", [&](AccessModule& a) { return a.getLoginOffBadge(text("CLERK")); }, "/"},
        {"badge without employee", [&](AccessModule& a) { return a.getLoginOffBadge(text("NOEMP")); }, ""},
        {"ssn", [&](AccessModule& a) { return a.getLoginSsn(text("ADMIN")); }, "900-11-1001"},
        {"unit", [&](AccessModule& a) { return a.getUserUnit(text("ADMIN")); }, "PROPERTY AND EVIDENCE"},
        {"long name", [&](AccessModule& a) { return a.getUserLongName(text("ADMIN"), false); },
         "MARGARET ANN OSBORNE"},
        {"long name, last first", [&](AccessModule& a) { return a.getUserLongName(text("ADMIN"), true); },
         "OSBORNE, MARGARET ANN"},
        {"long name without middle name",
         [&](AccessModule& a) { return a.getUserLongName(text("CLERK"), false); }, "THOMAS CHANDLER"},
        {"long name without middle name, last first",
         [&](AccessModule& a) { return a.getUserLongName(text("CLERK"), true); }, "CHANDLER, THOMAS"},
        {"long name without employee",
         [&](AccessModule& a) { return a.getUserLongName(text("NOEMP"), false); }, ""},
        {"employee name", [&](AccessModule& a) { return a.getEmployeeNameByPerNo(text("2001")); },
         "KEATING, VICTOR L"},
        {"employee name of nobody", [&](AccessModule& a) { return a.getEmployeeNameByPerNo(text("0")); }, ""},
        {"primary agency of a user", [&](AccessModule& a) { return a.getUserPrimaryAgency(text("OFFICER")); },
         "HPD"},
        {"primary agency without employee",
         [&](AccessModule& a) { return a.getUserPrimaryAgency(text("NOEMP")); }, ""},
        {"primary agency of an employee without one",
         [&](AccessModule& a) { return a.getUserPrimaryAgency(text("NOAGENCY")); }, ""},
        {"primary agency of a blank name",
         [&](AccessModule& a) { return a.getUserPrimaryAgency(text("  ")); }, ""},
        {"the suite's primary agency", [&](AccessModule& a) { return a.getPrimaryAgency(); }, "HCSO"},
        {"agency name", [&](AccessModule& a) { return a.getAgencyNameFromAbrev(text("HPD")); },
         "HARLOW POLICE DEPARTMENT"},
        {"agency name with a quote", [&](AccessModule& a) { return a.getAgencyNameFromAbrev(text("H'PD")); },
         ""},
        {"agency state", [&](AccessModule& a) { return a.getPrimaryAgencyState(text("HPD")); }, "PA"},
        {"agency state of a blank", [&](AccessModule& a) { return a.getPrimaryAgencyState(text(" ")); }, ""},
        {"quoted login", [&](AccessModule& a) { return a.getLoginOffName(text("ADMIN' OR '1'='1")); }, ""},
    };
    // All cases share one test and one module, so each failure names its case through the label.
    for (const LookupCase& c : cases)
        EXPECT_EQ(c.ask(access), QString::fromLatin1(c.expected)) << c.what;
}

// Each expected login is consumed by one login call, in order. Both users fall back to the suite's
// primary agency, HCSO.
TEST_P(AccessDirectoryTest, AUserWithoutEmployeeGetsThePrimaryAgencyOfTheSuite)
{
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QStringLiteral("NOEMP"), suitePassword())
        .expectLogin(QStringLiteral("NOAGENCY"), suitePassword());
    AccessModule access;
    ASSERT_EQ(access.login(QStringLiteral("Exhibit Keeper"), true), QStringLiteral("NOEMP"));
    EXPECT_EQ(access.agencyAbbrev(), QStringLiteral("HCSO"));
    ASSERT_EQ(access.login(QStringLiteral("Exhibit Keeper"), true), QStringLiteral("NOAGENCY"));
    EXPECT_EQ(access.agencyAbbrev(), QStringLiteral("HCSO"));
}

TEST_P(AccessDirectoryTest, WithoutAnyPrimaryAgencyTheAgencyStaysEmpty)
{
    // Clearing every PRIMARY flag removes the fallback, so nothing can fill the agency.
    suite->db().exec(QStringLiteral("UPDATE Cfg..CFGAGNCY SET [PRIMARY] = 0"));
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QStringLiteral("NOAGENCY"), suitePassword());
    AccessModule access;
    ASSERT_EQ(access.login(QStringLiteral("Exhibit Keeper"), true), QStringLiteral("NOAGENCY"));
    EXPECT_TRUE(access.agencyAbbrev().isEmpty());
    EXPECT_TRUE(access.getPrimaryAgency().isEmpty());
}

// With the table dropped, each agency query fails, and the lookups are expected to answer empty
// rather than throw.
TEST_P(AccessDirectoryTest, AgencyLookupsAnswerEmptyWhenTheirTableIsGone)
{
    suite->db().exec(QStringLiteral("DROP TABLE Cfg..CFGAGNCY"));
    AccessModule access;
    EXPECT_TRUE(access.getPrimaryAgency().isEmpty());
    EXPECT_TRUE(access.getAgencyNameFromAbrev(QStringLiteral("HCSO")).isEmpty());
    EXPECT_TRUE(access.getPrimaryAgencyState(QStringLiteral("HCSO")).isEmpty());
}

TEST_P(AccessDirectoryTest, TheTelephoneIsReadOncePerLogin)
{
    // At first only 2001's number is changed, so ADMIN (1001) reads its seeded number.
    suite->db().exec(QStringLiteral("UPDATE EMPMAST SET Office_No = '(555) 010-2001' WHERE PERNO = '2001'"));
    AccessModule access;
    access.setUserName(QStringLiteral("ADMIN"), true);
    EXPECT_EQ(access.telephone(), QStringLiteral("(555) 010-1001"));
    // This change to ADMIN's own number is not seen while the same login lasts.
    suite->db().exec(QStringLiteral("UPDATE EMPMAST SET Office_No = '(555) 999-9999' WHERE PERNO = '1001'"));
    EXPECT_EQ(access.telephone(), QStringLiteral("(555) 010-1001")) << "kept for the login";

    // logout drops the kept number, so the next login reads OFFICER's changed number from the
    // database.
    access.logout();
    access.setUserName(QStringLiteral("OFFICER"), true);
    EXPECT_EQ(access.telephone(), QStringLiteral("(555) 010-2001"));
    access.logout();
    access.setUserName(QStringLiteral("NOEMP"), true);
    // A user without an employee row has no telephone.
    EXPECT_TRUE(access.telephone().isEmpty());
}

TEST_P(AccessDirectoryTest, PasswordsAreCheckedAndChangedThroughTheServerRoutines)
{
    AccessModule access;
    EXPECT_TRUE(access.checkUserExists(QStringLiteral("CLERK")));
    // A name or password carrying a quote is expected to fail the check rather than match.
    EXPECT_FALSE(access.checkUserExists(QStringLiteral("CLERK'--")));
    EXPECT_TRUE(access.checkUserPassword(QStringLiteral("CLERK"), suitePassword()));
    EXPECT_FALSE(access.checkUserPassword(QStringLiteral("CLERK"), QStringLiteral("' OR '1'='1")));

    QString message;
    // ABCDEFGHIJ is long enough but has no digit. SHORT1 has a letter and a digit but only six
    // characters, so the length rule is reported.
    EXPECT_FALSE(
        access.checkPasswordStrength(QStringLiteral("CLERK"), QStringLiteral("ABCDEFGHIJ"), &message));
    EXPECT_EQ(message, QStringLiteral("The password must contain at least one letter and one digit."));
    EXPECT_FALSE(access.updateUserPassword(QStringLiteral("CLERK"), QStringLiteral("SHORT1"), &message));
    EXPECT_EQ(message, QStringLiteral("The password must be at least 8 characters long."));
    EXPECT_TRUE(access.checkUserPassword(QStringLiteral("CLERK"), suitePassword()))
        << "a refused password changes nothing";

    // PwdChangeNow is set first so the test can see a successful change clear it.
    suite->db().exec(QStringLiteral("UPDATE USERS SET PwdChangeNow = 1 WHERE UserName = 'CLERK'"));
    // The new password contains a quote and must be stored and checked as literal text.
    EXPECT_TRUE(access.updateUserPassword(QStringLiteral("CLERK"), QStringLiteral("QUOTE'S12"), &message));
    EXPECT_TRUE(access.checkUserPassword(QStringLiteral("CLERK"), QStringLiteral("QUOTE'S12")));
    EXPECT_EQ(suite->count(QStringLiteral("SELECT PwdChangeNow FROM USERS WHERE UserName = 'CLERK'")), 0);

    // For a user that does not exist, the generic failure message is reported.
    EXPECT_FALSE(access.updateUserPassword(QStringLiteral("NOBODY"), QStringLiteral("GOODPASS1"), &message));
    EXPECT_EQ(message, QStringLiteral("Unable to update password."));
}

// engineParamName names each instance after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, AccessDirectoryTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace

namespace {

// One host file: its case name, its contents and the connection overlay expected from it.
struct SqlLoginCase
{
    const char* name;
    const char* file; // null: no file at all
    const char* overlay;
};
// Prints the case name in gtest output in place of the struct's raw bytes.
void PrintTo(const SqlLoginCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostSqlLoginTest : public ::testing::TestWithParam<SqlLoginCase>
{
};

TEST_P(HostSqlLoginTest, EveryConnectionLogsInWithTheFilesLoginOrTheConfiguredDefault)
{
    const SqlLoginCase& c = GetParam();
    AccessSuite suite(Engine::SQLite);
    AccessSettings settings;
    settings.defaultSqlUserName = QStringLiteral("hostapp");
    settings.defaultSqlPassword = QStringLiteral("hostpw");
    // The default login is installed only around withSqlLoginFrom and restored right after. The
    // module therefore has to take the defaults while it is being built.
    const AccessSettings previous = accessSettings();
    setAccessSettings(settings);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("host.ini"));
    // Without file contents nothing is written, so the path inside the temporary directory names
    // no file.
    if (c.file) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.file);
    }

    const std::unique_ptr<AccessModule> access = AccessModule::withSqlLoginFrom(file);
    setAccessSettings(previous);
    EXPECT_EQ(access->configuration()->connectionStringOverlay(), QLatin1String(c.overlay));
    EXPECT_EQ(access->getPrimaryAgency(), QStringLiteral("HCSO")) << "the embedded engine ignores the login";
}

// A username without a password is not used. That case falls back to the configured default login,
// just as a missing file does.
INSTANTIATE_TEST_SUITE_P(
    Files, HostSqlLoginTest,
    ::testing::Values(SqlLoginCase{"FromTheFile", "[SQL]\nUsername=reader\nPassword=s3cret\n",
                                   "Integrated Security=;User ID=reader;Password=s3cret"},
                      SqlLoginCase{"PasswordMissing", "[SQL]\nUsername=reader\n",
                                   "Integrated Security=;User ID=hostapp;Password=hostpw"},
                      SqlLoginCase{"NoFile", nullptr,
                                   "Integrated Security=;User ID=hostapp;Password=hostpw"}),
    [](const auto& info) { return std::string(info.param.name); });

// The overlay given to withOverlay is expected back unchanged, and lookups still work through it.
TEST(HostOverlayTest, AnOverlayIsLaidOverEveryConnection)
{
    AccessSuite suite(Engine::SQLite);
    const std::unique_ptr<AccessModule> access =
        AccessModule::withOverlay(QStringLiteral("Application Name=host"), true);
    EXPECT_EQ(access->configuration()->connectionStringOverlay(), QStringLiteral("Application Name=host"));
    EXPECT_EQ(access->getLoginPerNo(QStringLiteral("ADMIN")), QStringLiteral("1001"));
}

} // namespace
