// ekadmin login-policy on an embedded suite: its workstations lock names by the program's own
// settings, which the command says instead of pretending to store a policy. The server side is in
// WorkstationRoleTest.cpp, where the suite has its roles.
#include "db/RoutineSettings.h"
#include "tests/tools/EkadminRun.h"
#include "tools/SuiteCreation.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

class LoginPolicyOnSqliteTest : public ::testing::Test
{
  protected:
    // Builds a demo suite with no items in a fresh temporary folder for each test; the tests only
    // need the ini file it reports.
    void SetUp() override
    {
        tools::DemoOptions demo;
        demo.items = 0;
        demo.password = QStringLiteral("Demo2024pw");
        m_ini = tools::createDemoSuite(m_dir.filePath("suite"), false, demo).iniPath;
    }
    // Routine settings are global, so the defaults are restored after each test to keep one test's
    // limits from reaching the next.
    void TearDown() override { routines::setRoutineSettings({}); }

    QTemporaryDir m_dir;
    QString m_ini;
};

} // namespace

TEST_F(LoginPolicyOnSqliteTest, SaysTheProgramsSettingsApply)
{
    // The values set here are the ones the command must report: 4 and 20 appear word for word in
    // the expected output below.
    routines::RoutineSettings settings;
    settings.failedLoginLimit = 4;
    settings.lockMinutes = 20;
    routines::setRoutineSettings(settings);
    const RunResult shown = ekadminInProcess({"login-policy", "--ini", m_ini});
    EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    EXPECT_EQ(
        shown.out,
        "The suite is kept in files on this machine: its workstations lock a name after 4 failed logins for "
        "20 minutes, by the program's own settings and the workstation's clock. A login policy is kept only "
        "by a suite on a PostgreSQL server.\n");
}

TEST_F(LoginPolicyOnSqliteTest, RefusesToSetWhatItCannotKeep)
{
    // Each option is tried alone with a valid value; every one must fail with exit code 1, print
    // nothing on standard output and explain on standard error why the policy cannot be set.
    for (const QStringList& options :
         {QStringList{"--failed-logins", "3"}, QStringList{"--lock-minutes", "30"},
          QStringList{"--time-zone", "UTC"}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const RunResult run = ekadminInProcess(QStringList{"login-policy", "--ini", m_ini} + options);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(
            run.err.contains("its workstations lock names after failed logins by the program's own settings"))
            << run.err.toStdString();
    }
    // A non-numeric count gives exit code 2 rather than 1, so the value is checked before the kind
    // of suite is.
    EXPECT_EQ(ekadminInProcess({"login-policy", "--ini", m_ini, "--failed-logins", "x"}).exitCode, 2)
        << "bad input is refused first";
}

TEST(LoginPolicyHelpTest, HelpNamesTheCommand)
{
    // The help text gives the server limits, 1000 failed logins and 525600 lock minutes, that the
    // file suite refuses to store.
    const RunResult help = ekadminInProcess({"help"});
    EXPECT_TRUE(help.out.contains(
        "  ekadmin login-policy --ini FILE [--failed-logins N] [--lock-minutes M] [--time-zone ZONE]\n"
        "      Shows how the server suite of FILE locks a name after failed logins, or sets it: after N "
        "failed\n"
        "      logins in a row (0: never; at most 1000) the name is locked for M minutes (at most "
        "525600),\n"))
        << help.out.toStdString();
}
