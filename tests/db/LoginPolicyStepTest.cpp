// Schema version 13: a suite at version 12 is brought forward on both engines and logs in as
// before; on a server the login check no longer takes the clock or the limits from its caller.
#include "db/Error.h"
#include "db/PasswordHash.h"
#include "db/Schema.h"
#include "db/SchemaUpgrade.h"
#include "db/SchemaVersion.h"
#include "db/ServerRoutines.h"
#include "db/SuitePrivileges.h"
#include "db/WdSqlDatabase.h"
#include "tests/support/TestDatabases.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <tuple>

using namespace ek;
using namespace ek::test;

namespace {

// The password stored as a hash for the only user, jsmith.
const QString password = QStringLiteral("Secret123");

// The login functions of version 12 took the clock and the limits from the caller. These stand-ins
// have their names and arguments, and accept anyone: the step must not leave them to be called.
const char* const version12Functions[] = {
    "CREATE FUNCTION empmast.ek_login_check(p_name text, p_candidate text, p_now timestamp, p_limit integer, "
    "p_lock_minutes integer)\n"
    "RETURNS TABLE (outcome text, user_name text, locked_until timestamp, ticket text) LANGUAGE sql AS\n"
    "$$ SELECT 'accepted'::text, p_name, NULL::timestamp, NULL::text $$",
    "CREATE FUNCTION empmast.ek_set_password(p_name text, p_ticket text, p_new_stored text, p_now timestamp) "
    "RETURNS boolean\n"
    "LANGUAGE sql AS $$ SELECT true $$"};

// Runs each test once per engine from allEngines(). SetUp skips an engine that is not available,
// before any database is made.
class LoginPolicyStepTest : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        dbs = std::make_unique<TestDatabases>(GetParam(), QStringList{QStringLiteral("EmpMast")});
        empMast = dbs->connect(QStringLiteral("EmpMast"));
        schema::createTables(*empMast);
        // Lowers the hash cost for the test run; TearDown puts back the interactive limits so
        // later tests do not inherit the minimum.
        setPasswordHashLimits(PasswordHashLimits::minimum());
        // Resets the routine settings to defaults so settings from another test do not change the
        // login outcome.
        routines::setRoutineSettings({});
        // The password was changed a day ago, no change is forced and the account is active, so
        // the first correct login is expected to succeed.
        empMast->exec(
            "INSERT INTO USERS (UserName, PerNo, EncryptedPassword, PwdLastChanged, PwdChangeNow, Active) "
            "VALUES ('jsmith', '100', :H, :C, 0, 1)",
            {{"H", hashPassword(password)}, {"C", QDateTime::currentDateTime().addDays(-1)}});
        // Must run after createTables, because it rewrites what createTables produced.
        makeVersion12();
    }
    void TearDown() override { setPasswordHashLimits(PasswordHashLimits::interactive()); }

    // What version 12 left: no policy row, the functions of the caller's clock.
    void makeVersion12()
    {
        // Removes version rows from 12 upward, then records 12, so the upgrader starts from
        // exactly version 12.
        empMast->executeNonQuery("DELETE FROM SchemaVersion WHERE Version >= 12");
        schema::recordVersion(*empMast, "EmpMast", 12, "Created");
        // An embedded engine needs only the version row; the policy table and functions exist only
        // on PostgreSQL.
        if (GetParam() != Engine::PostgreSQL)
            return;
        // Drops the current policy table and the two-argument and three-argument functions before
        // the old signatures are created.
        empMast->executeNonQuery("DROP TABLE empmast.ek_login_policy");
        empMast->executeNonQuery("DROP FUNCTION empmast.ek_login_check(text, text)");
        empMast->executeNonQuery("DROP FUNCTION empmast.ek_set_password(text, text, text)");
        for (const char* sql : version12Functions)
            empMast->executeNonQuery(QString::fromLatin1(sql));
    }

    int version()
    {
        QSqlDatabase handle = empMast->handle();
        return schema::databaseVersion(handle, empMast->dialect(), "EmpMast", schema::VersionProbe::LookFirst)
            ->version;
    }

    routines::LoginResult login(const QString& pw)
    {
        return routines::login(*empMast, "jsmith", pw, true, "ExhibitKeeper", "1.0");
    }

    std::unique_ptr<TestDatabases> dbs;
    std::unique_ptr<WdSqlDatabase> empMast;
};

} // namespace

TEST_P(LoginPolicyStepTest, Version12SuiteLogsInAfterTheUpgrade)
{
    ASSERT_EQ(version(), 12);
    const schema::UpgradeReport report = schema::upgradeSuite(*empMast);
    ASSERT_FALSE(report.applied.isEmpty());
    // The first step applied must be 13, which proves the suite was read as version 12.
    EXPECT_EQ(report.applied.first(), 13);
    EXPECT_EQ(version(), schema::currentVersion());

    EXPECT_TRUE(login(password).accepted);
    // The program's defaults hold on either engine: the fifth failure in a row locks the name.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(login("wrong").errorMessage, "Invalid user name or password.");
    EXPECT_EQ(login("wrong").errorMessage,
              "This account is temporarily locked after too many failed login attempts. "
              "Please try again in 15 minutes.");
    // While the name is locked, even the correct password is refused.
    EXPECT_FALSE(login(password).accepted);

    // A second upgrade applies no steps, because the suite is already current.
    EXPECT_TRUE(schema::upgradeSuite(*empMast).applied.isEmpty());
}

TEST_P(LoginPolicyStepTest, OnAServerTheCallersClockAndLimitsAreGone)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "an embedded suite has no login functions";
    schema::upgradeSuite(*empMast);
    // to_regprocedure returns NULL when no function with that exact signature exists, so a
    // non-null result means an old form survived.
    for (const char* old : {"empmast.ek_login_check(text, text, timestamp, integer, integer)",
                            "empmast.ek_set_password(text, text, text, timestamp)"})
        EXPECT_TRUE(
            empMast->scalar(QStringLiteral("SELECT to_regprocedure('%1')").arg(QLatin1String(old))).isNull())
            << old;
    // Counts any ek_ function in schema empmast that still takes a timestamp. The escaped
    // underscore in LIKE matches a literal '_' rather than any character.
    EXPECT_EQ(empMast
                  ->scalar("SELECT COUNT(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                           "WHERE n.nspname = 'empmast' AND p.proname LIKE 'ek\\_%' "
                           "AND pg_get_function_identity_arguments(p.oid) LIKE '%timestamp%'")
                  .toInt(),
              0);

    const privileges::LoginPolicy policy = privileges::loginPolicy(*empMast);
    EXPECT_EQ(policy.failedLoginLimit, 5);
    EXPECT_EQ(policy.lockMinutes, 15);
    // The policy's zone is expected to match the server's TimeZone setting.
    EXPECT_EQ(policy.timeZone, empMast->scalar("SELECT current_setting('TimeZone')").toString());
}

INSTANTIATE_TEST_SUITE_P(Engines, LoginPolicyStepTest, ::testing::ValuesIn(allEngines()), engineParamName);

// The policy holds only numbers and a zone the login check can use; an embedded suite has none.
TEST_P(LoginPolicyStepTest, ThePolicyTakesOnlyWhatFits)
{
    schema::upgradeSuite(*empMast);
    if (GetParam() != Engine::PostgreSQL) {
        // On an embedded engine both reading and writing the policy throw Error.
        EXPECT_THROW(privileges::loginPolicy(*empMast), Error);
        EXPECT_THROW(privileges::setLoginPolicy(*empMast, {3, 15, "UTC"}), Error);
        return;
    }
    const privileges::LoginPolicy before = privileges::loginPolicy(*empMast);
    // Each entry is refused for one reason: a limit below zero or one above its maximum, an
    // unknown zone, or an empty zone.
    const privileges::LoginPolicy refused[] = {
        {-1, 15, before.timeZone},   {privileges::mostFailedLogins + 1, 15, before.timeZone},
        {5, -1, before.timeZone},    {5, privileges::longestLockMinutes + 1, before.timeZone},
        {5, 15, "Nowhere/Atlantis"}, {5, 15, ""}};
    for (const privileges::LoginPolicy& p : refused) {
        SCOPED_TRACE(QStringLiteral("%1 %2 '%3'")
                         .arg(p.failedLoginLimit)
                         .arg(p.lockMinutes)
                         .arg(p.timeZone)
                         .toStdString());
        EXPECT_THROW(privileges::setLoginPolicy(*empMast, p), Error);
    }
    const privileges::LoginPolicy after = privileges::loginPolicy(*empMast);
    // Refused writes leave the stored policy exactly as it was.
    EXPECT_EQ(std::make_tuple(after.failedLoginLimit, after.lockMinutes, after.timeZone),
              std::make_tuple(before.failedLoginLimit, before.lockMinutes, before.timeZone));

    // The maximum limits and a valid zone are accepted and read back unchanged.
    privileges::setLoginPolicy(
        *empMast, {privileges::mostFailedLogins, privileges::longestLockMinutes, "Asia/Kolkata"});
    const privileges::LoginPolicy widest = privileges::loginPolicy(*empMast);
    EXPECT_EQ(std::make_tuple(widest.failedLoginLimit, widest.lockMinutes, widest.timeZone),
              std::make_tuple(privileges::mostFailedLogins, privileges::longestLockMinutes,
                              QStringLiteral("Asia/Kolkata")));
}
