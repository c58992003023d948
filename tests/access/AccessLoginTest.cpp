// Logging in and out through the access module: the dialog path with the server's login routine,
// wrong passwords, expired passwords, cancelled logins, the password-less path, the session on the
// server and what follows a login.
#include "access/AccessModule.h"
#include "access/CustomErrorInfo.h"
#include "db/AuditIdentity.h"
#include "db/UnexpectedError.h"
#include "db/WdSqlDatabase.h"
#include "tests/access/AccessSuite.h"
#include "tests/access/ScriptedAccessDialogs.h"
#include "tests/support/ScriptedPrompter.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// The title passed to every login call; the tests check that the dialog shows it unchanged.
const QString caption = QStringLiteral("Exhibit Keeper");
// The text each failed login attempt is expected to show in a timed message before the dialog
// comes back.
const QString invalidLogin = QStringLiteral("Invalid user name or password.");

// Every test runs once per database engine and gets a freshly built AccessSuite. The helpers count
// rows in the server's session and history tables, so each test can check what a login left
// behind.
class AccessLoginTest : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        // The engine check runs before the suite is built, so an engine that is not available
        // never gets databases created for it.
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        suite = std::make_unique<AccessSuite>(GetParam());
    }

    // A session still counts as open while its LogoutTime is NULL. A logout therefore drops this
    // count to 0, while sessions() keeps counting the closed row.
    qint64 openSessions(const QString& userName)
    {
        return suite->count(
            QStringLiteral("SELECT COUNT(*) FROM EmpMast..LoginSessions WHERE UserName = :UserName "
                           "AND LogoutTime IS NULL"),
            {{QStringLiteral("UserName"), userName}});
    }
    qint64 sessions(const QString& userName)
    {
        return suite->count(
            QStringLiteral("SELECT COUNT(*) FROM EmpMast..LoginSessions WHERE UserName = :UserName"),
            {{QStringLiteral("UserName"), userName}});
    }
    // Success and PrimaryLogin are compared as 1/0, so a successful primary login of ADMIN is
    // history("ADMIN", true, true).
    qint64 history(const QString& userName, bool success, bool primary)
    {
        return suite->count(
            QStringLiteral("SELECT COUNT(*) FROM EmpMast..LoginHistory WHERE UserName = :UserName "
                           "AND Success = :Success AND PrimaryLogin = :Primary"),
            {{QStringLiteral("UserName"), userName},
             {QStringLiteral("Success"), success ? 1 : 0},
             {QStringLiteral("Primary"), primary ? 1 : 0}});
    }
    // Setting PwdChangeNow makes the next login of that user go through the change-password dialog
    // before it counts.
    void expirePassword(const QString& userName)
    {
        suite->db().exec(QStringLiteral("UPDATE USERS SET PwdChangeNow = 1 WHERE UserName = :UserName"),
                         {{QStringLiteral("UserName"), userName}});
    }

    // Created in SetUp and released with the fixture, so each test starts from the data written by
    // AccessSuite::fill.
    std::unique_ptr<AccessSuite> suite;
};

// Checks the full dialog path: the returned name, the module's state, one callback, one open
// session and one successful primary history row. After logout, the session row stays but is
// closed.
TEST_P(AccessLoginTest, ADialogLoginHoldsTheUserAndASessionUntilLogout)
{
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QStringLiteral("ADMIN"), suitePassword());
    AccessModule access;
    int notified = 0;
    // A null receiver is allowed. The callback gets the module itself and already sees the new
    // user name.
    access.addAfterLoginEvent(nullptr, [&](AccessModule& sender) {
        EXPECT_EQ(&sender, &access);
        EXPECT_EQ(sender.userName(), QStringLiteral("ADMIN"));
        ++notified;
    });

    EXPECT_EQ(access.login(caption, true), QStringLiteral("ADMIN"));

    // Exactly one dialog is shown because the first password typed is the right one. The second
    // login argument appears in that dialog as allowChangePassword.
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].title, caption);
    EXPECT_TRUE(dialogs.shown()[0].allowChangePassword);
    EXPECT_EQ(access.userName(), QStringLiteral("ADMIN"));
    EXPECT_EQ(access.password(), suitePassword());
    EXPECT_EQ(access.agencyAbbrev(), QStringLiteral("HCSO"));
    EXPECT_TRUE(access.canViewJuvenileInfo());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(openSessions(QStringLiteral("ADMIN")), 1);
    EXPECT_EQ(history(QStringLiteral("ADMIN"), true, true), 1);

    // After a login, the error-report fields come from the user's employee and agency rows. PerNo
    // 1001 is ADMIN's, and the full name spells out the whole middle name, unlike the NAME column
    // that fill stores with only the initial.
    const CustomErrorInfo& fields = customErrorInfo();
    EXPECT_EQ(fields.names(), CustomErrorInfo::fieldNames());
    EXPECT_EQ(fields.perNo(), QStringLiteral("1001"));
    EXPECT_EQ(fields.userName(), QStringLiteral("ADMIN"));
    EXPECT_EQ(fields.fullName(), QStringLiteral("MARGARET ANN OSBORNE"));
    EXPECT_EQ(fields.agencyName(), QStringLiteral("HARLOW COUNTY SHERIFF'S OFFICE"));
    EXPECT_EQ(fields.agencyAbbrev(), QStringLiteral("HCSO"));
    EXPECT_EQ(fields.state(), QStringLiteral("NY"));

    // Logout empties the name, password and juvenile right, and closes the session without
    // deleting its row, so sessions() is still 1.
    access.logout();
    EXPECT_TRUE(access.userName().isEmpty());
    EXPECT_TRUE(access.password().isEmpty());
    EXPECT_FALSE(access.canViewJuvenileInfo());
    EXPECT_EQ(openSessions(QStringLiteral("ADMIN")), 0);
    EXPECT_EQ(sessions(QStringLiteral("ADMIN")), 1);
}

// Every change after a login is recorded in the audit trail under the user, until the logout.
TEST_P(AccessLoginTest, ChangesAreAuditedUnderTheLoggedInUserUntilLogout)
{
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QStringLiteral("ADMIN"), suitePassword());
    AccessModule access;
    ASSERT_EQ(access.login(caption, true), QStringLiteral("ADMIN"));
    // The login sets the audit identity to the user name and that user's PerNo.
    EXPECT_EQ(currentAuditIdentity().loginName, QStringLiteral("ADMIN"));
    EXPECT_EQ(currentAuditIdentity().personnelNo, QStringLiteral("1001"));
    // This update runs while ADMIN is logged in, so its audit row carries ADMIN and 1001.
    expirePassword(QStringLiteral("ADMIN"));
    access.logout();
    EXPECT_TRUE(currentAuditIdentity().loginName.isEmpty());
    // This update runs after logout, so its audit row has no login name. It also puts the flag
    // back for ADMIN.
    suite->db().exec(QStringLiteral("UPDATE USERS SET PwdChangeNow = 0 WHERE UserName = 'ADMIN'"));

    // Ordered by AuditId, the two PwdChangeNow updates give exactly two rows: the logged-in one
    // first, the logged-out one second.
    QSqlQuery q = suite->db().exec(QStringLiteral("SELECT LoginName, PersonnelNo, Changes FROM AuditTrail "
                                                  "WHERE TableName = 'USERS' AND Action = 'U' AND Changes LIKE '%PWDCHANGENOW%' ORDER BY AuditId"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("ADMIN"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("1001"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QString());
    EXPECT_FALSE(q.next());
}

// A wrong password and an unknown name each show the timed message and reopen the dialog; the
// third attempt succeeds.
TEST_P(AccessLoginTest, AWrongPasswordIsShownForFiveSecondsAndTheDialogAsksAgain)
{
    ScriptedPrompter prompter;
    // One timed message is scripted for each failed attempt; a missing or extra message would
    // break the script.
    prompter.expectTimedMessage(invalidLogin).expectTimedMessage(invalidLogin);
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QStringLiteral("CLERK"), QStringLiteral("WRONG1234"))
        .expectLogin(QStringLiteral("NOBODY"), suitePassword())
        .expectLogin(QStringLiteral("CLERK"), suitePassword());
    AccessModule access;

    EXPECT_EQ(access.login(caption, true), QStringLiteral("CLERK"));
    EXPECT_EQ(dialogs.shown().size(), 3u);
    ASSERT_EQ(prompter.prompts().size(), 2u);
    EXPECT_EQ(prompter.prompts()[0].caption, QStringLiteral("Invalid Login Attempt"));
    // Only the wrong-password attempt is a failed primary login for CLERK. The NOBODY attempt is
    // recorded under another name, if at all.
    EXPECT_EQ(history(QStringLiteral("CLERK"), false, true), 1);
    EXPECT_EQ(openSessions(QStringLiteral("CLERK")), 1);
}

// Quotes, percent signs and SQL fragments must reach the server as plain values. Each pair fails
// like any wrong login, and nothing in the tables changes.
TEST_P(AccessLoginTest, QuotesPercentSignsAndSqlInNameOrPasswordAreJustAWrongLogin)
{
    const QList<std::pair<QString, QString>> attempts{
        {QStringLiteral("' OR '1'='1"), QStringLiteral("' OR '1'='1")},
        {QStringLiteral("ADMIN'--"), suitePassword()},
        {QStringLiteral("%"), QStringLiteral("%")},
        {QStringLiteral("ADMI%"), suitePassword()},
        {QStringLiteral("ADMIN"), QStringLiteral("' OR 1=1 --")},
        {QStringLiteral("X'; DELETE FROM USERS; --"), QStringLiteral("A'); DROP TABLE USERS; --")}};
    ScriptedPrompter prompter;
    ScriptedAccessDialogs dialogs;
    // Each attempt needs its own scripted timed message, since every one of them is a failed
    // login.
    for (const auto& [name, password] : attempts) {
        dialogs.expectLogin(name, password);
        prompter.expectTimedMessage();
    }
    // The cancel after the last failure ends the login with an empty result.
    dialogs.expectLoginCancelled();
    AccessModule access;

    EXPECT_TRUE(access.login(caption, true).isEmpty());
    // Seven users are added by fill; an injected DELETE or DROP would change this count or fail
    // the query.
    EXPECT_EQ(suite->count(QStringLiteral("SELECT COUNT(*) FROM USERS")), 7) << "the user table is untouched";
    // No attempt matched a user, so no session row was ever written.
    EXPECT_EQ(suite->count(QStringLiteral("SELECT COUNT(*) FROM EmpMast..LoginSessions")), 0);
}

// The name typed has 20 characters; the login answers with its first 15, the user added just
// above.
TEST_P(AccessLoginTest, ANameLongerThanTheColumnIsCutBeforeItIsSent)
{
    suite->addUser(QStringLiteral("PROPERTYCLERK01"), QStringLiteral("1002"));
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QStringLiteral("PROPERTYCLERK01EXTRA"), suitePassword());
    AccessModule access;

    EXPECT_EQ(access.login(caption, true), QStringLiteral("PROPERTYCLERK01"));
}

// A cancel returns an empty name, calls no callback and writes no history.
TEST_P(AccessLoginTest, ACancelledLoginAnswersEmptyAndTellsNobody)
{
    ScriptedAccessDialogs dialogs;
    dialogs.expectLoginCancelled();
    AccessModule access;
    bool notified = false;
    access.addAfterLoginEvent(nullptr, [&](AccessModule&) { notified = true; });

    EXPECT_TRUE(access.login(caption, true).isEmpty());
    EXPECT_TRUE(access.userName().isEmpty());
    EXPECT_FALSE(notified);
    EXPECT_EQ(suite->count(QStringLiteral("SELECT COUNT(*) FROM EmpMast..LoginHistory")), 0);
}

// The connections that the login and the work after it use open while the dialog waits for the user
// to type; one that cannot open then is left for its first use, and one gone meanwhile is passed by.
TEST_P(AccessLoginTest, ConnectionsOpenWhileTheDialogWaits)
{
    // Only a cancel is scripted: the connections must open while the dialog is up, whether or not
    // anyone logs in.
    ScriptedAccessDialogs dialogs;
    dialogs.expectLoginCancelled();
    AccessModule access;
    WdSqlDatabase forLater;
    forLater.setConnectionString(suite->db().connectionString());
    WdSqlDatabase unreachable;
    unreachable.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=/nonexistent/folder/Cfg.db"));
    auto gone = std::make_unique<WdSqlDatabase>();
    // Three connections are registered: one that can open, one with an unreachable SQLite file,
    // and one destroyed before the login.
    for (WdSqlDatabase* connection : {&forLater, &unreachable, gone.get()})
        access.addConnectionForAfterLogin(connection);
    // The destroyed connection was registered and must be passed over during the login, not used.
    gone.reset();
    const std::vector<WdSqlDatabase*> own{access.dbEmpMast(), access.dbUserAccess(), access.dbCfg()};
    for (WdSqlDatabase* connection : own)
        EXPECT_FALSE(connection->isOpen()) << connection->objectName().toStdString();

    // Even a cancelled login leaves the module's three own connections and the reachable extra one
    // open.
    EXPECT_TRUE(access.login(caption, true).isEmpty());
    for (WdSqlDatabase* connection : own)
        EXPECT_TRUE(connection->isOpen()) << connection->objectName().toStdString();
    EXPECT_TRUE(forLater.isOpen());
    EXPECT_FALSE(unreachable.isOpen());
}

// The change dialog is scripted three times: a password that is too short, a confirmation that
// does not match, then a valid one. Each failure adds a warning.
TEST_P(AccessLoginTest, AnExpiredPasswordMustBeChangedBeforeTheLoginCounts)
{
    expirePassword(QStringLiteral("CLERK"));
    ScriptedPrompter prompter;
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QStringLiteral("CLERK"), suitePassword())
        .expectNewPassword(QStringLiteral("SHORT1"))
        .expectNewPassword(QStringLiteral("NEWPASS99"), QStringLiteral("NEWPASS98"))
        .expectNewPassword(QStringLiteral("NEWPASS99"));
    AccessModule access;

    EXPECT_EQ(access.login(caption, true), QStringLiteral("CLERK"));

    // The retries stay inside one change-password dialog, so only the login and the change dialog
    // are recorded as shown.
    ASSERT_EQ(dialogs.shown().size(), 2u);
    const ShownDialog& change = dialogs.shown()[1];
    EXPECT_EQ(change.kind, ShownDialog::Kind::ChangePassword);
    EXPECT_EQ(change.userName, QStringLiteral("CLERK"));
    // No old password is asked for, since the login has just checked it.
    EXPECT_FALSE(change.requireOldPassword);
    EXPECT_EQ(change.message, QStringLiteral("Your password has expired and must be changed."));
    EXPECT_EQ(change.warnings,
              (QStringList{QStringLiteral("The password must be at least 8 characters long."),
                           QStringLiteral("The passwords you typed do not match. Type the same "
                                          "\r\npassword in both text boxes.")}));
    EXPECT_TRUE(access.checkUserPassword(QStringLiteral("CLERK"), QStringLiteral("NEWPASS99")));
    EXPECT_FALSE(access.checkUserPassword(QStringLiteral("CLERK"), suitePassword()));
    // count() reads back the single flag value; 0 means the expiry was cleared by the change.
    EXPECT_EQ(suite->count(QStringLiteral("SELECT PwdChangeNow FROM USERS WHERE UserName = 'CLERK'")), 0);
    EXPECT_EQ(openSessions(QStringLiteral("CLERK")), 1);
}

// Cancelling the forced change undoes a login that had already opened a session. The session row
// exists, it is closed, and no callback ran.
TEST_P(AccessLoginTest, AnAbandonedPasswordChangeFailsTheLoginAndClosesItsSession)
{
    expirePassword(QStringLiteral("CLERK"));
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QStringLiteral("CLERK"), suitePassword()).expectChangePasswordCancelled();
    AccessModule access;
    bool notified = false;
    access.addAfterLoginEvent(nullptr, [&](AccessModule&) { notified = true; });

    EXPECT_TRUE(access.login(caption, true).isEmpty());
    EXPECT_EQ(dialogs.shown().size(), 2u) << "no second login dialog";
    EXPECT_TRUE(access.userName().isEmpty());
    EXPECT_FALSE(notified);
    EXPECT_EQ(sessions(QStringLiteral("CLERK")), 1);
    EXPECT_EQ(openSessions(QStringLiteral("CLERK")), 0);
}

// The third expectLogin argument ticks change-password in the dialog; the change dialog then opens
// with no expiry message.
TEST_P(AccessLoginTest, TickingChangePasswordOpensTheDialogWithoutAMessage)
{
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QStringLiteral("EVIDTECH"), suitePassword(), true)
        .expectNewPassword(QStringLiteral("CHANGED42"));
    AccessModule access;

    EXPECT_EQ(access.login(caption, true), QStringLiteral("EVIDTECH"));
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_TRUE(dialogs.shown()[1].message.isEmpty());
    EXPECT_FALSE(dialogs.shown()[1].requireOldPassword);
    EXPECT_TRUE(access.checkUserPassword(QStringLiteral("EVIDTECH"), QStringLiteral("CHANGED42")));
}

// A second primary login in the same module closes the first session and takes the new user's
// rights. Only PerNo 1001 is granted VIEWJUV.
TEST_P(AccessLoginTest, APrimaryLoginEndsThePreviousOne)
{
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QStringLiteral("ADMIN"), suitePassword())
        .expectLogin(QStringLiteral("CLERK"), suitePassword());
    AccessModule access;
    ASSERT_EQ(access.login(caption, true), QStringLiteral("ADMIN"));
    ASSERT_EQ(access.login(caption, true), QStringLiteral("CLERK"));

    EXPECT_EQ(openSessions(QStringLiteral("ADMIN")), 0);
    EXPECT_EQ(openSessions(QStringLiteral("CLERK")), 1);
    EXPECT_FALSE(access.canViewJuvenileInfo()) << "the juvenile right is the new user's";
}

// Destroying the module must close the session it holds.
TEST_P(AccessLoginTest, TheModuleLogsOutWhenItGoes)
{
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QStringLiteral("ADMIN"), suitePassword());
    {
        AccessModule access;
        ASSERT_EQ(access.login(caption, true), QStringLiteral("ADMIN"));
        ASSERT_EQ(openSessions(QStringLiteral("ADMIN")), 1);
    }
    EXPECT_EQ(openSessions(QStringLiteral("ADMIN")), 0);
}

// The ini switch and a mapped row for the current OS account log EVIDTECH in with no dialog and no
// password. The login is recorded as successful, not primary, and no session is opened.
TEST_P(AccessLoginTest, AMappedOperatingSystemAccountLogsInWithoutPassword)
{
    suite->setOptions({.useWindowsAuthentication = true});
    suite->mapOsAccount(QStringLiteral("EVIDTECH"), true);
    ScriptedAccessDialogs dialogs;
    AccessModule access;
    int notified = 0;
    access.addAfterLoginEvent(nullptr, [&](AccessModule&) { ++notified; });

    EXPECT_EQ(access.login(caption, true), QStringLiteral("EVIDTECH"));
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(access.userName(), QStringLiteral("EVIDTECH"));
    EXPECT_TRUE(access.password().isEmpty());
    EXPECT_EQ(notified, 2) << "once when the name is set, once after the login";
    EXPECT_EQ(history(QStringLiteral("EVIDTECH"), true, false), 1) << "recorded as no primary login";
    EXPECT_EQ(sessions(QStringLiteral("EVIDTECH")), 0);
}

// Both the ini switch and the row flag must allow password-less login. Each case turns exactly one
// of them off.
struct PasswordlessCase
{
    const char* name;
    bool iniAllows;
    bool rowAllows;
};
// Gives gtest the case name to print in place of the struct's bytes.
void PrintTo(const PasswordlessCase& c, std::ostream* os)
{
    *os << c.name;
}

class PasswordlessRefusedTest : public ::testing::TestWithParam<std::tuple<Engine, PasswordlessCase>>
{
};

TEST_P(PasswordlessRefusedTest, GoesThroughTheDialog)
{
    // The suite is built in the body rather than in a fixture, because its ini options depend on
    // the case.
    const auto& [engine, c] = GetParam();
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    AccessSuite suite(engine, {.useWindowsAuthentication = c.iniAllows});
    suite.mapOsAccount(QStringLiteral("EVIDTECH"), c.rowAllows);
    ScriptedAccessDialogs dialogs;
    // When password-less login is refused, the dialog must appear; the cancel ends the test there.
    dialogs.expectLoginCancelled();
    AccessModule access;

    EXPECT_TRUE(access.login(caption, true).isEmpty());
    EXPECT_EQ(dialogs.shown().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, PasswordlessRefusedTest,
    ::testing::Combine(::testing::ValuesIn(allEngines()),
                       ::testing::Values(PasswordlessCase{"RowWithoutTheFlag", true, false},
                                         PasswordlessCase{"SwitchedOffInTheIni", false, true})),
    [](const auto& info) {
        // Test names join the engine name and the case name, for example an engine name followed
        // by _RowWithoutTheFlag.
        return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

// Neither the correct password nor the mistyped one may appear in any column of the history,
// session or user tables.
TEST_P(AccessLoginTest, APasswordIsKeptNowhereInTheDatabase)
{
    ScriptedPrompter prompter;
    prompter.expectTimedMessage();
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QStringLiteral("CLERK"), QStringLiteral("TYPO1234X"))
        .expectLogin(QStringLiteral("CLERK"), suitePassword());
    AccessModule access;
    ASSERT_EQ(access.login(caption, true), QStringLiteral("CLERK"));

    // USERS holds the stored hash, so this also checks that the hash does not contain either
    // password as plain text.
    for (const char* table : {"EmpMast..LoginHistory", "EmpMast..LoginSessions", "EmpMast..USERS"}) {
        QSqlQuery rows = suite->db().exec(QStringLiteral("SELECT * FROM ") + QLatin1String(table));
        while (rows.next())
            for (int i = 0; i < rows.record().count(); ++i) {
                const QString value = rows.value(i).toString();
                EXPECT_FALSE(value.contains(suitePassword()) || value.contains(QStringLiteral("TYPO1234X")))
                    << table << ": " << value.toStdString();
            }
    }
}

TEST_P(AccessLoginTest, ADatabaseErrorDuringLoginGoesToTheCrashReporterAndNoOneIsLoggedIn)
{
    std::vector<std::string> reported;
    setUnexpectedErrorHandler([&](const std::exception& e) { reported.emplace_back(e.what()); });
    // Dropping LoginHistory makes recording the login fail on the server.
    suite->db().exec(QStringLiteral("DROP TABLE LoginHistory"));
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QStringLiteral("ADMIN"), suitePassword());
    AccessModule access;
    bool notified = false;
    access.addAfterLoginEvent(nullptr, [&](AccessModule&) { notified = true; });

    EXPECT_TRUE(access.login(caption, true).isEmpty());
    // The handler is reset before the checks, so no later code calls a lambda that refers to the
    // local vector.
    setUnexpectedErrorHandler({});
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_TRUE(access.userName().isEmpty());
    EXPECT_FALSE(notified);
}

// setUserName logs in with no dialog and runs the callbacks of live receivers only.
TEST_P(AccessLoginTest, SetUserNameLogsInWithoutPasswordAndWritesTheHistory)
{
    AccessModule access;
    QStringList seen;
    QObject receiver;
    access.addAfterLoginEvent(&receiver, [&](AccessModule& sender) { seen << sender.userName(); });
    {
        // This receiver is destroyed before the login, so its callback must never add to seen.
        QObject gone;
        access.addAfterLoginEvent(
            &gone, [&](AccessModule&) { seen << QStringLiteral("from a destroyed receiver"); });
    }
    // An empty callback for the same receiver leaves the earlier one in place: seen still gets the
    // name exactly once.
    access.addAfterLoginEvent(&receiver, {});

    access.setUserName(QStringLiteral("OFFICER"), true);
    EXPECT_EQ(access.userName(), QStringLiteral("OFFICER"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("OFFICER")});
    EXPECT_EQ(history(QStringLiteral("OFFICER"), true, true), 1);
    EXPECT_EQ(openSessions(QStringLiteral("OFFICER")), 1);

    // An empty name logs out and closes the session opened above.
    access.setUserName(QString(), true);
    EXPECT_TRUE(access.userName().isEmpty());
    EXPECT_EQ(openSessions(QStringLiteral("OFFICER")), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, AccessLoginTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
