// The user directory as ekadmin keeps it: logins, passwords and levels, on both engines, and the
// "user" commands of the real program.
#include "tools/UserAdmin.h"
#include "db/PasswordHash.h"
#include "db/Schema.h"
#include "db/ServerRoutines.h"
#include "db/UniqueKey.h"
#include "tests/support/TestDatabases.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;
using namespace ek::tools;

namespace {

// Runs every test once per engine from allEngines(). Each test gets fresh Cfg, EmpMast and
// UserAccess databases with their tables, the access catalogue and a single agency, HCSO.
class UserAdminTest : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        // Skips before any process-wide setting is changed when the engine is not available here.
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        // Minimum hash limits keep hashing fast in tests. TearDown puts the interactive limits
        // back, because the setting outlives the fixture.
        setPasswordHashLimits(PasswordHashLimits::minimum());
        dbs = std::make_unique<TestDatabases>(GetParam(), QStringList{"Cfg", "EmpMast", "UserAccess"});
        db = dbs->connect("EmpMast");
        // The tables, the catalogue and the agency row are written inside one transaction and
        // committed together at the end.
        Transaction transaction(*db);
        for (const char* name : {"Cfg", "EmpMast", "UserAccess"})
            schema::createTablesOf(*db, QString::fromLatin1(name));
        writeAccessCatalogue(*db);
        db->exec("INSERT INTO Cfg..CFGAGNCY (UNIQUEKEY, [PRIMARY], ORG_ABBREV, ORG) VALUES (:Key, 1, 'HCSO', "
                 "'SHERIFF')",
                 {{"Key", newUniqueKey()}});
        transaction.commit();
    }
    void TearDown() override { setPasswordHashLimits(PasswordHashLimits::interactive()); }

    // A valid baseline user that each refusal case starts from. The padded, lower-case name and
    // names are expected to come out as CLERK and "CHANDLER, THOMAS", and the agency "hcso" to
    // match the stored HCSO.
    NewUser clerk()
    {
        NewUser user;
        user.userName = " clerk ";
        user.perNo = "1002";
        user.password = "Secret123";
        user.firstName = "thomas";
        user.lastName = "chandler";
        user.agency = "hcso";
        return user;
    }
    // Takes the first column of the first row as a 64-bit number, so COUNT(*) queries read
    // directly.
    qint64 count(const QString& sql) { return db->scalar(sql).toLongLong(); }

    std::unique_ptr<TestDatabases> dbs;
    // Connected to EmpMast; the other databases are reached as Database..Table, e.g.
    // Cfg..CFGAGNCY.
    std::unique_ptr<WdSqlDatabase> db;
};

TEST_P(UserAdminTest, AddingALoginAddsItsEmployeeAndStoresThePasswordAsTheDialogTypesIt)
{
    // addUser returns the password as stored, upper-cased: "Secret123" becomes "SECRET123", and
    // the mixed-case original no longer matches.
    EXPECT_EQ(addUser(*db, clerk()), QStringLiteral("SECRET123"));
    EXPECT_TRUE(routines::checkPassword(*db, "CLERK", "SECRET123"));
    EXPECT_FALSE(routines::checkPassword(*db, "CLERK", "Secret123"));
    EXPECT_EQ(db->scalar("SELECT NAME FROM EMPMAST WHERE PERNO = '1002'").toString(),
              QStringLiteral("CHANDLER, THOMAS"));
    EXPECT_EQ(db->scalar("SELECT PrimaryAgency FROM EMPMAST WHERE PERNO = '1002'").toString(),
              QStringLiteral("HCSO"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS WHERE UserName = 'CLERK' AND PerNo = '1002' AND Active = 1 "
                    "AND PwdChangeNow = 0 AND UseWindowsAuthentication = 0"),
              1);

    // A second login for the same PerNo 1002 reuses the employee row. Giving an OS account turns
    // on Windows authentication, and changePasswordAtLogin sets PwdChangeNow.
    NewUser second = clerk();
    second.userName = "clerk2";
    second.osAccount = "tchandler";
    second.changePasswordAtLogin = true;
    addUser(*db, second);
    EXPECT_EQ(count("SELECT COUNT(*) FROM EMPMAST"), 1) << "the employee exists already";
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS WHERE UserName = 'CLERK2' AND WindowsUserName = 'tchandler' "
                    "AND UseWindowsAuthentication = 1 AND PwdChangeNow = 1"),
              1);
}

// One refused input: a label for failure output, the change made to clerk(), and the exact message
// expected.
struct RefusalCase
{
    const char* what;
    std::function<void(NewUser&)> change;
    const char* message;
};

TEST_P(UserAdminTest, AddingALoginRefusesWhatWouldNotWork)
{
    // CLERK exists first so "Clerk" collides with it; names are compared after upper-casing.
    addUser(*db, clerk());
    const std::vector<RefusalCase> cases{
        {"taken name", [](NewUser& u) { u.userName = "Clerk"; }, "The login 'CLERK' exists already."},
        {"no name", [](NewUser& u) { u.userName = " "; }, "The login name is missing."},
        {"long name", [](NewUser& u) { u.userName = "ABCDEFGHIJKLMNOP"; },
         "The login name 'ABCDEFGHIJKLMNOP' is longer than 15 characters."},
        {"unknown agency",
         [](NewUser& u) {
             // The later cases each use a fresh name so that their refusal comes from the changed
             // field, not from the taken name CLERK.
             u.userName = "X1";
             u.perNo = "3";
             u.agency = "NOPE";
         },
         "There is no agency 'NOPE'."},
        {"no employee",
         [](NewUser& u) {
             u.userName = "X2";
             u.perNo = "4";
             // An unknown PerNo with no last name leaves no employee to link and too little to add
             // one.
             u.lastName.clear();
         },
         "No employee has the personnel number '4'; give --first and --last to add one."},
        {"weak password",
         [](NewUser& u) {
             u.userName = "X3";
             // Six characters, under the minimum of 8 the message names.
             u.password = "short1";
         },
         "The password is refused: The password must be at least 8 characters long."},
        {"long password",
         [](NewUser& u) {
             u.userName = "X4";
             // Sixteen characters, one over the 15 allowed.
             u.password = "ABCDEFGH12345678";
         },
         "The password is refused: The password must not be longer than 15 characters."},
    };
    for (const RefusalCase& c : cases) {
        NewUser user = clerk();
        c.change(user);
        try {
            addUser(*db, user);
            // Reached only when addUser returns normally, which counts as a failure here.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message)) << c.what;
        }
    }
    // After all seven refusals only CLERK and its employee remain, so no refusal leaves a row
    // behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM EMPMAST"), 1);
}

TEST_P(UserAdminTest, ANewPasswordUnlocksTheLogin)
{
    addUser(*db, clerk());
    // Simulates a lockout: five failures and a lock lasting until a day from now.
    db->exec("UPDATE USERS SET FailedLogins = 5, LockedUntil = :Later WHERE UserName = 'CLERK'",
             {{"Later", QDateTime::currentDateTime().addDays(1)}});
    // The flag true is expected to show as PwdChangeNow = 1; setting a password also clears
    // FailedLogins and LockedUntil.
    EXPECT_EQ(setUserPassword(*db, "clerk", "Another12", true), QStringLiteral("ANOTHER12"));
    EXPECT_TRUE(routines::checkPassword(*db, "CLERK", "ANOTHER12"));
    EXPECT_EQ(
        count(
            "SELECT COUNT(*) FROM USERS WHERE FailedLogins = 0 AND LockedUntil IS NULL AND PwdChangeNow = 1"),
        1);
    // An unknown login throws rather than changing nothing silently.
    EXPECT_THROW(setUserPassword(*db, "NOBODY", "Another12", false), Error);
}

TEST_P(UserAdminTest, GrantingALevelReplacesThePersonsLevelInThatSection)
{
    addUser(*db, clerk());
    // Input in any case is stored upper-cased. The second grant on RUN therefore replaces FA with
    // LA instead of adding a row: three grants give two rows.
    grantLevel(*db, "clerk", "dossier", "evidence", "run", "fa");
    grantLevel(*db, "CLERK", "DOSSIER", "EVIDENCE", "RUN", "LA");
    grantLevel(*db, "CLERK", "DOSSIER", "EVIDENCE", "ACCESS_INV", "FA");
    EXPECT_EQ(count("SELECT COUNT(*) FROM UserAccess..ACCESSv4"), 2);
    EXPECT_EQ(db->scalar("SELECT Level FROM UserAccess..ACCESSv4 WHERE Section = 'RUN'").toString(),
              QStringLiteral("LA"));
    EXPECT_THROW(grantLevel(*db, "NOBODY", "DOSSIER", "EVIDENCE", "RUN", "FA"), Error);

    const QVector<UserListing> users = listUsers(*db);
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0].userName, QStringLiteral("CLERK"));
    EXPECT_EQ(users[0].employeeName, QStringLiteral("CHANDLER, THOMAS"));
    EXPECT_TRUE(users[0].hasPassword);
    // Levels read SUITE/MODULE/SECTION=LEVEL. ACCESS_INV comes before RUN even though it was
    // granted later.
    EXPECT_EQ(users[0].levels, (QStringList{"DOSSIER/EVIDENCE/ACCESS_INV=FA", "DOSSIER/EVIDENCE/RUN=LA"}));
}

TEST_P(UserAdminTest, OnlyKnownSectionsAndLevelsAreGranted)
{
    addUser(*db, clerk());
    // Writing the catalogue again leaves it at six UAMODULES rows.
    writeAccessCatalogue(*db); // a second time adds nothing
    EXPECT_EQ(count("SELECT COUNT(*) FROM UserAccess..UAMODULES"), 6);

    struct Refused
    {
        const char* suite;
        const char* module;
        const char* section;
        const char* level;
        const char* messagePart;
    };
    // Each case differs from a valid grant in one part: a level that is unknown or only a prefix
    // of FA, a misspelled module, a section the module lacks, or a suite without that section.
    for (const Refused& r : {Refused{"DOSSIER", "EVIDENCE", "RUN", "ZZ", "The level 'ZZ' is none of FA"},
                             Refused{"DOSSIER", "EVIDENCE", "RUN", "F", "The level 'F' is none of FA"},
                             Refused{"DOSSIER", "EVIDENSE", "RUN", "FA", "has no section RUN in module EVIDENSE"},
                             Refused{"DOSSIER", "EVIDENCE", "DELETE", "LA", "has no section DELETE in module EVIDENCE"},
                             Refused{"CAD", "EVIDENCE", "RUN", "FA", "The suite CAD has no section RUN"}}) {
        SCOPED_TRACE(r.messagePart);
        try {
            grantLevel(*db, "CLERK", r.suite, r.module, r.section, r.level);
            ADD_FAILURE() << "granted";
        } catch (const Error& e) {
            // Only part of the message is compared; the rest lists the allowed values.
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(r.messagePart))) << e.message().toStdString();
        }
    }
    // None of the refused grants wrote an ACCESSv4 row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM UserAccess..ACCESSv4"), 0);
    // XX is accepted as a level, and mixed-case input for a known module and section is stored
    // upper-cased.
    grantLevel(*db, "CLERK", "Dossier", "all_apps", "viewjuv", "xx");
    EXPECT_EQ(count("SELECT COUNT(*) FROM UserAccess..ACCESSv4 WHERE Level = 'XX' AND Module = 'ALL_APPS'"), 1);
}

// engineParamName gives each engine's instance its readable name.
INSTANTIATE_TEST_SUITE_P(Engines, UserAdminTest, ::testing::ValuesIn(allEngines()), engineParamName);

// exitCode stays -1 when the process did not exit normally.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built ekadmin binary named by EK_EKADMIN. The input is written and stdin closed, so a
// command reading it, as --password-stdin does, sees end of input instead of waiting.
ToolRun ekadmin(const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral(EK_EKADMIN), args);
    process.write(input);
    process.closeWriteChannel();
    // Waits at most 300000 ms, five minutes, before the output is read.
    process.waitForFinished(300000);
    // An abnormal exit reports -1, so a crash can never pass as exit code 0.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// A plain TEST, not run per engine: it drives the real ekadmin against a demo suite that init-demo
// makes in a temporary directory.
TEST(EkadminUserTest, AnAdministratorAddsALoginGrantsItAndListsItWithoutWritingSql)
{
    QTemporaryDir dir;
    const QString suite = dir.filePath("suite");
    // Ten items keep the demo quick to create.
    ASSERT_EQ(ekadmin({"init-demo", suite, "--items", "10"}).exitCode, 0);
    // Every later command finds the suite through this ini file.
    const QString ini = suite + "/WardLINE.Cfg/WardLINE.ini";

    const ToolRun added = ekadmin({"user", "add", "jdoe", "--ini", ini, "--perno", "9001", "--first", "John",
                                   "--last", "Doe", "--agency", "HCSO", "--password-stdin"},
                                  "Typed2024\n");
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_TRUE(added.out.contains("Login JDOE added.")) << added.out.toStdString();
    // A password given on stdin is not printed, not even in its upper-cased stored form.
    EXPECT_FALSE(added.out.contains("TYPED2024")) << "a password from the input is not shown";

    // With no password given, one is generated and printed.
    const ToolRun random = ekadmin({"user", "passwd", "JDOE", "--ini", ini});
    ASSERT_EQ(random.exitCode, 0) << random.err.toStdString();
    EXPECT_TRUE(random.out.contains("password of JDOE: ")) << "a generated password is shown once";

    const ToolRun granted = ekadmin(
        {"user", "grant", "jdoe", "--ini", ini, "--module", "evidence", "--section", "run", "--level", "la"});
    ASSERT_EQ(granted.exitCode, 0) << granted.err.toStdString();
    const ToolRun listed = ekadmin({"user", "list", "--ini", ini});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // value(0) gives an empty string when no line starts with "JDOE ", so the checks below fail
    // instead of crashing.
    const QString line = listed.out.split('\n').filter(QRegularExpression("^JDOE ")).value(0);
    EXPECT_TRUE(line.contains("DOE, JOHN")) << line.toStdString();
    EXPECT_TRUE(line.contains("DOSSIER/EVIDENCE/RUN=LA")) << line.toStdString();
    // The demo's own logins appear in the same listing.
    EXPECT_TRUE(listed.out.contains("VISITOR")) << "the demo's logins are there";

    // The tests expect exit 2 when the command line itself rejects a value: "full" and ZZ are not
    // level codes.
    EXPECT_EQ(ekadmin({"user", "grant", "jdoe", "--ini", ini, "--module", "evidence", "--section", "run",
                       "--level", "full"})
                  .exitCode,
              2);
    const ToolRun badLevel = ekadmin(
        {"user", "grant", "jdoe", "--ini", ini, "--module", "evidence", "--section", "run", "--level", "ZZ"});
    EXPECT_EQ(badLevel.exitCode, 2);
    EXPECT_TRUE(badLevel.err.contains("FA (full), LA (limited) or XX (none)")) << badLevel.err.toStdString();
    const ToolRun badSection = ekadmin(
        {"user", "grant", "jdoe", "--ini", ini, "--module", "evidence", "--section", "runn", "--level", "FA"});
    // A section name of the right form that the catalogue lacks is refused with exit 1 and the
    // catalogue's message.
    EXPECT_EQ(badSection.exitCode, 1);
    EXPECT_TRUE(badSection.err.contains("has no section RUNN in module EVIDENCE")) << badSection.err.toStdString();
    // An unknown user subcommand exits 2.
    EXPECT_EQ(ekadmin({"user", "frobnicate"}).exitCode, 2);
    // Adding JDOE again is refused with exit 1 and the same message addUser gives.
    const ToolRun refused = ekadmin({"user", "add", "jdoe", "--ini", ini, "--perno", "9001"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("The login 'JDOE' exists already.")) << refused.err.toStdString();
}

} // namespace
