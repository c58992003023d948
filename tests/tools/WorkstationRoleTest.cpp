// A suite on a shared server as ekadmin makes it, used through a login that has only the suite's
// workstation role: what the program does works, and what a workstation must not do is refused by
// the server itself.
#include "db/ConnectionString.h"
#include "db/Connector.h"
#include "db/Error.h"
#include "db/PasswordHash.h"
#include "db/RecordLocks.h"
#include "db/Schema.h"
#include "db/SchemaVersion.h"
#include "db/ServerRoutines.h"
#include "db/SuiteDatabases.h"
#include "db/UniqueKey.h"
#include "db/WdSqlDatabase.h"
#include "tests/support/TestDatabases.h"
#include "tests/tools/EkadminRun.h"
#include "tools/Ekadmin.h"
#include "tools/SuiteCreation.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

bool testRoleMayCreateRoles()
{
    return onServer("SELECT rolcreaterole OR rolsuper FROM pg_roles WHERE rolname = current_user").toBool();
}


// The statement's error, or empty when the server ran it; run as written, without the dialect.
QString refusalOf(WdSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db.handle());
    return q.exec(sql) ? QString() : q.lastError().text();
}

class WorkstationRoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!postgresConfigured())
            GTEST_SKIP() << "EK_TEST_PG is not set";
        if (!testRoleMayCreateRoles())
            GTEST_SKIP() << "the PostgreSQL test role may not create roles: give it CREATEROLE (scripts/pg-test-server.sh does)";
        static int counter = 0;
        m_database = QStringLiteral("ek_t_roles_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        m_login = m_database + QStringLiteral("_pc1");
        // ekadmin reads the password of the suite's connections from the environment, as a workstation does.
        qputenv("PGPASSWORD", connstr::value(postgresAdminConnectionString(), "Password").toUtf8());

        tools::PostgresSuiteOptions options;
        options.connectionString = ownerConnectionString({});
        options.iniPath = m_dir.filePath("WardLINE.ini");
        options.createDatabase = true;
        tools::DemoOptions demo;
        demo.items = 20;
        demo.password = QStringLiteral("Demo2024pw");
        options.demo = demo;
        m_suite = tools::createPostgresSuite(options);
        ASSERT_TRUE(m_suite.demo && !m_suite.demo->logins.isEmpty());
        m_user = m_suite.demo->logins.first().userName;
        m_password = m_suite.demo->logins.first().password;
        EXPECT_EQ(m_suite.roles.owner, m_database + QStringLiteral("_owner"));
        EXPECT_EQ(m_suite.roles.workstation, m_database + QStringLiteral("_workstation"));

        onServer(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pc1-secret'").arg(m_login));
        const RunResult granted = ekadminInProcess({"grant-workstation", m_login, "--ini", options.iniPath});
        ASSERT_EQ(granted.exitCode, 0) << granted.err.toStdString();
        EXPECT_EQ(granted.out, QStringLiteral("The login %1 now has the workstation role %2 of the suite.\n").arg(m_login, m_suite.roles.workstation));
        routines::RoutineSettings settings;
        settings.clock = [this] { return m_now; };
        routines::setRoutineSettings(settings);
        setPasswordHashLimits(PasswordHashLimits::minimum());
    }

    void TearDown() override
    {
        routines::setRoutineSettings({});
        setPasswordHashLimits(PasswordHashLimits::interactive());
        recordlocks::releaseAll();
        m_connections.clear();
        if (m_database.isEmpty())
            return;
        // The test role may not end the workstation login's sessions: their server processes go
        // away by themselves, shortly after the connections close.
        for (int i = 0; i < 100 && onServer(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE usename = '%1'").arg(m_login)).toInt() > 0; ++i)
            QThread::msleep(50);
        // A process leaves pg_stat_activity a moment before it leaves the database; as a member of
        // the login it made, the test role may end one that is still on its way out.
        if (onServer(QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = '%1'").arg(m_login)).toInt() > 0)
            onServer(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(m_login));
        onServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
        // Roles belong to the whole server: they would outlive the test's database.
        for (const QString& role : {m_login, m_database + QStringLiteral("_workstation"), m_database + QStringLiteral("_owner")})
            onServer(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    }

    QString ownerConnectionString(const QString& schemaName) const
    {
        return connstr::applyOverlay(postgresAdminConnectionString(), "Initial Catalog=" + m_database + ";Schema=" + schemaName);
    }

    // A connection of the suite as a workstation makes it: the workstation's own login.
    WdSqlDatabase& workstation(const QString& suiteDatabase)
    {
        return connect(connstr::applyOverlay(ownerConnectionString(suiteDatabase.toLower()),
                                             "User ID=" + m_login + ";Password=pc1-secret"));
    }
    WdSqlDatabase& owner(const QString& suiteDatabase) { return connect(ownerConnectionString(suiteDatabase.toLower())); }

    WdSqlDatabase& connect(const QString& connectionString)
    {
        auto db = std::make_unique<WdSqlDatabase>();
        db->setConnectionString(connectionString);
        db->open();
        m_connections.push_back(std::move(db));
        return *m_connections.back();
    }

    routines::LoginResult login(WdSqlDatabase& db, const QString& name, const QString& password)
    {
        return routines::login(db, name, password, true, QStringLiteral("ExhibitKeeper"), QStringLiteral("1.0"));
    }

    QString prefixOf(WdSqlDatabase& db, const QString& name)
    {
        return db.scalar("SELECT EmpMast..ek_login_parameters(:Name)", {{"Name", name}}).toString();
    }

    // ekadmin login-policy on the suite, as its administrator runs it.
    RunResult loginPolicy(const QStringList& options = {})
    {
        return ekadminInProcess(QStringList{"login-policy", "--ini", m_dir.filePath("WardLINE.ini")} + options);
    }

    // The user's failure count and lock, as the owner sees them.
    std::pair<int, QDateTime> failuresOf(const QString& name)
    {
        QSqlQuery q = owner("EmpMast").exec("SELECT FailedLogins, LockedUntil FROM USERS WHERE UPPER(UserName) = UPPER(:U)", {{"U", name}});
        EXPECT_TRUE(q.next());
        return {q.value(0).toInt(), q.value(1).toDateTime()};
    }

    // The server's clock as the suite's local time, in the zone of its login policy.
    QDateTime serverLocalTime()
    {
        return owner("EmpMast").scalar("SELECT clock_timestamp() AT TIME ZONE time_zone FROM ek_login_policy").toDateTime();
    }

    QTemporaryDir m_dir;
    QString m_database;
    QString m_login;
    QString m_user;
    QString m_password;
    tools::PostgresSuiteResult m_suite;
    QDateTime m_now{QDate(2026, 3, 15), QTime(10, 0)};
    std::vector<std::unique_ptr<WdSqlDatabase>> m_connections;
};

const QString invalidLogin = QStringLiteral("Invalid user name or password.");

} // namespace

TEST_F(WorkstationRoleTest, TheProgramWorksUnderTheWorkstationRole)
{
    WdSqlDatabase& empMast = workstation("EmpMast");
    const routines::LoginResult accepted = login(empMast, m_user, m_password);
    ASSERT_TRUE(accepted.accepted) << accepted.errorMessage.toStdString();
    EXPECT_EQ(accepted.loginSessionKey.size(), 22);
    EXPECT_EQ(login(empMast, m_user, "WRONG123").errorMessage, invalidLogin);
    EXPECT_EQ(login(empMast, "NOBODY", m_password).errorMessage, invalidLogin);
    EXPECT_EQ(empMast.scalar("SELECT COUNT(*) FROM LoginHistory WHERE UPPER(UserName) = UPPER(:U)", {{"U", m_user}}).toInt(), 2);

    // The password change of the change-password dialog: the old one checked, the new one stored.
    EXPECT_FALSE(routines::checkPassword(empMast, m_user, "WRONG123"));
    EXPECT_TRUE(routines::checkPassword(empMast, m_user, m_password));
    ASSERT_TRUE(routines::changePassword(empMast, m_user, hashPassword("NEWPASS77")));
    EXPECT_TRUE(login(empMast, m_user, "NEWPASS77").accepted);
    EXPECT_EQ(login(empMast, m_user, m_password).errorMessage, invalidLogin);
    EXPECT_FALSE(owner("EmpMast").scalar("SELECT PwdChangeNow FROM USERS WHERE UPPER(UserName) = UPPER(:U)", {{"U", m_user}}).toBool());
    routines::logout(empMast, accepted.loginSessionKey);

    // Every table but the users' is read whole; the users' without the hash.
    WdSqlDatabase& evidence = workstation("Evidence");
    for (const TableDef& table : schema::allTables()) {
        if (table.name.compare("USERS", Qt::CaseInsensitive) == 0)
            continue;
        EXPECT_EQ(refusalOf(evidence, QStringLiteral("SELECT * FROM %1.%2 LIMIT 1").arg(table.database.toLower(), table.name.toLower())),
                  QString())
            << table.name.toStdString();
    }
    EXPECT_EQ(refusalOf(evidence, "SELECT UserName, PerNo, Active, PwdLastChanged, FailedLogins, LockedUntil FROM empmast.users"), QString());

    // A new item, numbered by the suite's numbering, locked and edited, its trail written under the login.
    const routines::NewEvidenceRecordResult item = routines::addNewEvidenceRecord(evidence, "CLERK", "HCSO", m_suite.demo->serverKey);
    ASSERT_EQ(item.returnValue, 0);
    const QString key = evidence.scalar("SELECT UniqueKey FROM EVP_PRP WHERE EVPNO = :N", {{"N", item.newEvpNo}}).toString();
    ASSERT_TRUE(recordlocks::lockRecordByKey(evidence, "EVP_PRP", key));
    EXPECT_EQ(evidence.executeNonQuery("UPDATE EVP_PRP SET BRAND = 'ACME' WHERE UniqueKey = :K", {{"K", key}}), 1);
    EXPECT_TRUE(recordlocks::unlockRecordByKey(evidence, "EVP_PRP", key));
    EXPECT_EQ(evidence.scalar("SELECT COUNT(*) FROM AuditTrail WHERE TableName = 'EVP_PRP' AND ItemNo = UPPER(:N) AND ServerUser = :L",
                              {{"N", item.newEvpNo}, {"L", m_login}})
                  .toInt(),
              2);
}

// What a workstation must not do, each refused by the server's rights rather than by the program.
TEST_F(WorkstationRoleTest, TheServerRefusesWhatAWorkstationMustNotDo)
{
    const QString usersSql = "SELECT string_agg(UserName || ':' || COALESCE(EncryptedPassword, '-') || ':' || FailedLogins || ':' || "
                             "COALESCE(PwdChangeNow, 0), ',' ORDER BY UserName) FROM empmast.users";
    const QString usersBefore = owner("Evidence").scalar(usersSql).toString();
    WdSqlDatabase& db = workstation("Evidence");
    // The connection itself works: reading and appending are allowed.
    ASSERT_EQ(refusalOf(db, "SELECT UserName FROM empmast.users"), QString());
    ASSERT_EQ(refusalOf(db, "INSERT INTO evidence.audittrail (ChangedAt, TableName, Action) VALUES ('2026-03-15T10:00:00.000Z', 'X', 'I')"),
              QString());

    const char* refused[] = {
        // The password hashes, the counts and the locks of failed logins, the users themselves.
        "SELECT EncryptedPassword FROM empmast.users",
        "SELECT * FROM empmast.users",
        "UPDATE empmast.users SET FailedLogins = 0",
        "UPDATE empmast.users SET LockedUntil = NULL",
        "UPDATE empmast.users SET EncryptedPassword = NULL",
        "UPDATE empmast.users SET PwdChangeNow = 0",
        "INSERT INTO empmast.users (UserName) VALUES ('INTRUDER')",
        "DELETE FROM empmast.users",
        "SELECT * FROM empmast.ek_login_secret",
        "SELECT empmast.ek_login_ticket('ADMIN', NULL, 0)",
        // The login policy, which the login check reads: the limits and the zone of its clock.
        "SELECT * FROM empmast.ek_login_policy",
        "UPDATE empmast.ek_login_policy SET failed_login_limit = 0",
        "UPDATE empmast.ek_login_policy SET time_zone = 'Etc/GMT-14'",
        "DELETE FROM empmast.ek_login_policy",
        "INSERT INTO empmast.ek_login_policy (failed_login_limit, lock_minutes, time_zone) VALUES (0, 0, 'UTC')",
        "TRUNCATE empmast.ek_login_policy",
        "DROP TABLE empmast.ek_login_policy",
        // Nothing is made, changed or dropped.
        "CREATE TABLE evidence.made_by_a_workstation (a INTEGER)",
        "CREATE TABLE public.made_by_a_workstation (a INTEGER)",
        "CREATE TEMPORARY TABLE made_by_a_workstation (a INTEGER)",
        "CREATE SCHEMA made_by_a_workstation",
        "CREATE FUNCTION evidence.made_by_a_workstation() RETURNS integer LANGUAGE sql AS 'SELECT 1'",
        "CREATE INDEX ix_made_by_a_workstation ON evidence.evp_prp (brand)",
        "ALTER TABLE evidence.evp_prp ADD COLUMN made_by_a_workstation INTEGER",
        "DROP TABLE evidence.evp_loc",
        "TRUNCATE evidence.evp_loc",
        "DROP TRIGGER ek_audit_evp_prp_update ON evidence.evp_prp",
        // The audit trail is append-only, the schema's version read-only.
        "UPDATE evidence.audittrail SET Action = 'X'",
        "DELETE FROM evidence.audittrail",
        "TRUNCATE evidence.audittrail",
        "INSERT INTO evidence.schemaversion (Version) VALUES (99)",
        "UPDATE cfg.schemaversion SET Version = 99",
        "DELETE FROM empmast.schemaversion",
    };
    static const QRegularExpression denied(QStringLiteral("permission denied|must be owner"));
    for (const char* sql : refused)
        EXPECT_TRUE(denied.match(refusalOf(db, QString::fromLatin1(sql))).hasMatch())
            << sql << ": " << refusalOf(db, QString::fromLatin1(sql)).toStdString();
    EXPECT_EQ(owner("Evidence").scalar(usersSql).toString(), usersBefore);
    EXPECT_EQ(owner("EmpMast").scalar("SELECT failed_login_limit || ' ' || lock_minutes FROM ek_login_policy").toString(), "5 15");

    // The functions that took the clock and the limits from their caller are gone.
    for (const char* sql : {"SELECT * FROM empmast.ek_login_check('ADMIN', 'X', LOCALTIMESTAMP::timestamp, 0, 15)",
                            "SELECT empmast.ek_set_password('ADMIN', '1:00', 'X', '2099-01-01'::timestamp)"})
        EXPECT_TRUE(refusalOf(db, QString::fromLatin1(sql)).contains("does not exist")) << sql << ": " << refusalOf(db, QString::fromLatin1(sql)).toStdString();
}

// Called directly, the login function still counts every wrong hash and locks the name by the
// suite's policy and the server's clock; the right one is then refused too, until the lock runs out.
TEST_F(WorkstationRoleTest, GuessingThroughTheFunctionLocksTheName)
{
    ASSERT_EQ(loginPolicy({"--failed-logins", "3"}).exitCode, 0);
    WdSqlDatabase& db = workstation("EmpMast");
    const QString prefix = prefixOf(db, m_user);
    struct Answer
    {
        QString outcome;
        QDateTime lockedUntil;
        QVariant secondsLocked;
    };
    const auto check = [&](const QString& candidate) {
        QSqlQuery q = db.exec("SELECT outcome, locked_until, seconds_locked FROM EmpMast..ek_login_check(:N, :C)",
                              {{"N", m_user}, {"C", candidate}});
        EXPECT_TRUE(q.next());
        return Answer{q.value(0).toString(), q.value(1).toDateTime(), q.value(2)};
    };
    EXPECT_EQ(check(passwordCandidate(prefix, "GUESS1")).outcome, "refused");
    EXPECT_EQ(check(QString()).outcome, "refused");
    const QDateTime lockedAbout = owner("EmpMast").scalar("SELECT clock_timestamp() + interval '15 minutes'").toDateTime();
    const Answer third = check(passwordCandidate(prefix, "GUESS3"));
    EXPECT_EQ(third.outcome, "refused");
    EXPECT_LE(qAbs(third.lockedUntil.secsTo(lockedAbout)), 30) << third.lockedUntil.toString(Qt::ISODate).toStdString();
    EXPECT_GT(third.secondsLocked.toInt(), 14 * 60);
    EXPECT_LE(third.secondsLocked.toInt(), 15 * 60);
    EXPECT_EQ(check(passwordCandidate(prefix, m_password)).outcome, "locked");
    EXPECT_EQ(login(db, m_user, m_password).errorMessage,
              "This account is temporarily locked after too many failed login attempts. Please try again in 15 minutes.");
    EXPECT_EQ(failuresOf(m_user).first, 3);

    // With the program's own numbers, five failures lock, once the lock has run out.
    ASSERT_EQ(loginPolicy({"--failed-logins", "5"}).exitCode, 0);
    owner("EmpMast").exec("UPDATE USERS SET LockedUntil = LockedUntil - interval '16 minutes' WHERE UPPER(UserName) = UPPER(:U)",
                          {{"U", m_user}});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(login(db, m_user, "WRONG999").errorMessage, invalidLogin);
    EXPECT_TRUE(login(db, m_user, "WRONG999").errorMessage.contains("temporarily locked"));
}

// Nothing the workstation's session does moves the server's clock as the lock reads it: not its time
// zone before the failures or after them, nor the program's clock.
TEST_F(WorkstationRoleTest, TheLockHoldsWhateverTheWorkstationDoes)
{
    struct SessionCase
    {
        const char* label;
        const char* beforeFailures;
        const char* afterLock;
        const char* policyZone; // empty: the one the suite was made with
    };
    const SessionCase cases[] = {
        {"nothing", "", "", ""},
        {"zone fourteen hours ahead after the lock", "", "SET TimeZone = 'Etc/GMT-14'", ""},
        {"zone far behind, then far ahead", "SET TimeZone = 'Etc/GMT+12'", "SET TimeZone = 'Etc/GMT-14'", ""},
        {"zone reset to the server's default", "", "RESET TimeZone", ""},
        {"suite in another zone than the workstations", "SET TimeZone = 'Etc/GMT+12'", "SET TimeZone = 'Pacific/Kiritimati'",
         "Pacific/Kiritimati"},
    };
    const QString suiteZone = owner("EmpMast").scalar("SELECT time_zone FROM ek_login_policy").toString();
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.label);
        const QString zone = *c.policyZone ? QString::fromLatin1(c.policyZone) : suiteZone;
        ASSERT_EQ(loginPolicy({"--failed-logins", "3", "--lock-minutes", "15", "--time-zone", zone}).exitCode, 0);
        owner("EmpMast").exec("UPDATE USERS SET FailedLogins = 0, LockedUntil = NULL");
        m_now = QDateTime(QDate(2026, 3, 15), QTime(10, 0));

        WdSqlDatabase& db = workstation("EmpMast");
        if (*c.beforeFailures) {
            ASSERT_EQ(refusalOf(db, QString::fromLatin1(c.beforeFailures)), QString());
        }
        for (int i = 0; i < 3; ++i)
            login(db, m_user, "WRONG999");
        const QDateTime expected = serverLocalTime().addSecs(15 * 60);
        const auto [failures, lockedUntil] = failuresOf(m_user);
        EXPECT_EQ(failures, 3);
        EXPECT_LE(qAbs(lockedUntil.secsTo(expected)), 30) << lockedUntil.toString(Qt::ISODate).toStdString();

        if (*c.afterLock) {
            ASSERT_EQ(refusalOf(db, QString::fromLatin1(c.afterLock)), QString());
        }
        m_now = m_now.addDays(1);
        EXPECT_EQ(login(db, m_user, m_password).errorMessage,
                  "This account is temporarily locked after too many failed login attempts. Please try again in 15 minutes.");
        EXPECT_FALSE(routines::checkPassword(db, m_user, m_password));
        EXPECT_EQ(failuresOf(m_user), std::make_pair(3, lockedUntil)) << "the lock is neither lifted nor moved";
    }
}

// The administrator shows and sets the policy with ekadmin; what does not fit is refused and
// changes nothing.
TEST_F(WorkstationRoleTest, LoginPolicyCommandShowsAndSetsThePolicy)
{
    const QString zone = owner("EmpMast").scalar("SELECT time_zone FROM ek_login_policy").toString();
    const RunResult shown = loginPolicy();
    ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out, QStringLiteral("failed logins before a lock: 5\nlock minutes: 15\ntime zone: %1\n").arg(zone));

    const RunResult set = loginPolicy({"--failed-logins", "0", "--lock-minutes=40", "--time-zone", "America/Chicago"});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    const QString expected = QStringLiteral("failed logins before a lock: 0 (names are never locked)\nlock minutes: 40\n"
                                            "time zone: America/Chicago\n");
    EXPECT_EQ(set.out, "The login policy of the suite is set.\n" + expected);
    EXPECT_EQ(loginPolicy().out, expected);
    const RunResult one = loginPolicy({"--lock-minutes", "25"});
    EXPECT_EQ(one.out, QStringLiteral("The login policy of the suite is set.\nfailed logins before a lock: 0 (names are never locked)\n"
                                      "lock minutes: 25\ntime zone: America/Chicago\n"))
        << "what is not given stays";

    struct BadInput
    {
        QStringList options;
        int exitCode;
        const char* message;
    };
    const BadInput bad[] = {
        {{"--failed-logins", "-1"}, 2, "--failed-logins needs a whole number from 0 (never locked) to 1000, not '-1'."},
        {{"--failed-logins", "five"}, 2, "--failed-logins needs a whole number from 0 (never locked) to 1000, not 'five'."},
        {{"--failed-logins", "1001"}, 2, "--failed-logins needs a whole number from 0 (never locked) to 1000, not '1001'."},
        {{"--failed-logins", "99999999999"}, 2, "--failed-logins needs a whole number from 0 (never locked) to 1000"},
        {{"--lock-minutes", "2.5"}, 2, "--lock-minutes needs a whole number from 0 (no lock) to 525600, not '2.5'."},
        {{"--lock-minutes", "525601"}, 2, "--lock-minutes needs a whole number from 0 (no lock) to 525600"},
        {{"--lock-minutes", ""}, 2, "--lock-minutes needs a whole number"},
        {{"--time-zone", "Mars/Olympus_Mons"}, 1, "The server knows no time zone named 'Mars/Olympus_Mons'"},
        {{"--time-zone", "'; DROP TABLE users; --"}, 1, "The server knows no time zone named"},
        {{"--failed-logins", "3", "--failed-logins", "4"}, 2, "--failed-logins is given twice."},
        {{"--failed-logins"}, 2, "--failed-logins needs a value."},
    };
    for (const BadInput& b : bad) {
        SCOPED_TRACE(b.options.join(' ').toStdString());
        const RunResult run = loginPolicy(b.options);
        EXPECT_EQ(run.exitCode, b.exitCode);
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(b.message))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    EXPECT_EQ(loginPolicy().out, QStringLiteral("failed logins before a lock: 0 (names are never locked)\nlock minutes: 25\n"
                                                "time zone: America/Chicago\n"));
}

// A suite at version 12, whose functions took the clock and the limits from the workstation, is
// upgraded: the old functions are gone, the workstation logs in through the new ones.
TEST_F(WorkstationRoleTest, UpgradeFromVersion12KeepsTheWorkstationsLogins)
{
    WdSqlDatabase& ownerDb = owner("EmpMast");
    const QString w = m_suite.roles.workstation;
    // What version 12 left: its functions (stand-ins that accept anyone, with their names and
    // arguments), granted to the workstation role, and no policy.
    for (const QString& sql : {
             QStringLiteral("DROP TABLE empmast.ek_login_policy"), QStringLiteral("DROP FUNCTION empmast.ek_login_check(text, text)"),
             QStringLiteral("DROP FUNCTION empmast.ek_set_password(text, text, text)"),
             QStringLiteral("CREATE FUNCTION empmast.ek_login_check(p_name text, p_candidate text, p_now timestamp, p_limit integer, "
                            "p_lock_minutes integer) RETURNS TABLE (outcome text, user_name text, locked_until timestamp, ticket text) "
                            "LANGUAGE sql SECURITY DEFINER AS $$ SELECT 'accepted'::text, p_name, NULL::timestamp, NULL::text $$"),
             QStringLiteral("CREATE FUNCTION empmast.ek_set_password(p_name text, p_ticket text, p_new_stored text, p_now timestamp) "
                            "RETURNS boolean LANGUAGE sql SECURITY DEFINER AS $$ SELECT true $$"),
             QStringLiteral("ALTER FUNCTION empmast.ek_login_check(text, text, timestamp, integer, integer) OWNER TO %1").arg(m_suite.roles.owner),
             QStringLiteral("ALTER FUNCTION empmast.ek_set_password(text, text, text, timestamp) OWNER TO %1").arg(m_suite.roles.owner),
             QStringLiteral("REVOKE ALL ON FUNCTION empmast.ek_login_check(text, text, timestamp, integer, integer) FROM PUBLIC"),
             QStringLiteral("REVOKE ALL ON FUNCTION empmast.ek_set_password(text, text, text, timestamp) FROM PUBLIC"),
             QStringLiteral("GRANT EXECUTE ON FUNCTION empmast.ek_login_check(text, text, timestamp, integer, integer) TO %1").arg(w),
             QStringLiteral("GRANT EXECUTE ON FUNCTION empmast.ek_set_password(text, text, text, timestamp) TO %1").arg(w)})
        ownerDb.executeNonQuery(sql);
    for (const QString& database : suiteDatabaseNames()) {
        ownerDb.executeNonQuery(QStringLiteral("DELETE FROM %1..SchemaVersion WHERE Version >= 12").arg(database));
        schema::recordVersion(ownerDb, database, 12, QStringLiteral("Created"));
    }
    ASSERT_EQ(refusalOf(workstation("EmpMast"), "SELECT * FROM empmast.ek_login_check('X', 'Y', LOCALTIMESTAMP::timestamp, 0, 15)"),
              QString());

    const RunResult upgraded = ekadminInProcess({"upgrade", "--ini", m_dir.filePath("WardLINE.ini")});
    ASSERT_EQ(upgraded.exitCode, 0) << upgraded.err.toStdString();
    EXPECT_TRUE(upgraded.out.startsWith("Schema version 13: ")) << upgraded.out.toStdString();
    EXPECT_TRUE(upgraded.out.endsWith(QStringLiteral("The suite is at schema version %1.\n").arg(schema::currentVersion())))
        << upgraded.out.toStdString();

    WdSqlDatabase& db = workstation("EmpMast");
    EXPECT_TRUE(refusalOf(db, "SELECT * FROM empmast.ek_login_check('X', 'Y', LOCALTIMESTAMP::timestamp, 0, 15)").contains("does not exist"));
    EXPECT_TRUE(login(db, m_user, m_password).accepted);
    EXPECT_EQ(login(db, m_user, "WRONG999").errorMessage, invalidLogin);
    ASSERT_TRUE(routines::checkPassword(db, m_user, m_password));
    EXPECT_TRUE(routines::changePassword(db, m_user, hashPassword("NEWPASS77")));
    EXPECT_TRUE(login(db, m_user, "NEWPASS77").accepted);
    EXPECT_EQ(loginPolicy().out.section('\n', 0, 1), "failed logins before a lock: 5\nlock minutes: 15");
    // The new functions are the owner's, run by the workstation role alone.
    EXPECT_EQ(ownerDb.scalar("SELECT string_agg(pg_get_userbyid(p.proowner) || ' ' || array_to_string(p.proacl, ' '), '; ' "
                             "ORDER BY p.proname) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                             "WHERE n.nspname = 'empmast' AND p.proname IN ('ek_login_check', 'ek_set_password')")
                  .toString(),
              QStringLiteral("%1 %1=X/%1 %2=X/%1; %1 %1=X/%1 %2=X/%1").arg(m_suite.roles.owner, w));
}

TEST_F(WorkstationRoleTest, UnknownNamesGetAStableDecoyThatLooksLikeAUsersPrefix)
{
    WdSqlDatabase& db = workstation("EmpMast");
    const QString real = prefixOf(db, m_user);
    const QString stored = owner("EmpMast").scalar("SELECT EncryptedPassword FROM USERS WHERE UPPER(UserName) = UPPER(:U)", {{"U", m_user}}).toString();
    EXPECT_EQ(real, passwordHashPrefix(stored));

    const QString decoy = prefixOf(db, "NOBODY");
    EXPECT_EQ(prefixOf(db, "NOBODY"), decoy);
    EXPECT_EQ(prefixOf(db, " nobody "), decoy);
    EXPECT_NE(prefixOf(db, "NOBODY2"), decoy);
    static const QRegularExpression format(QStringLiteral("^\\$argon2id\\$v=19\\$m=[0-9]+,t=[0-9]+,p=1\\$[A-Za-z0-9+/]{22}$"));
    EXPECT_TRUE(format.match(decoy).hasMatch()) << decoy.toStdString();
    EXPECT_EQ(decoy.section('$', 3, 3), real.section('$', 3, 3)) << "the limits of a real user's hash";
    EXPECT_FALSE(passwordCandidate(decoy, m_password).isEmpty());

    // A user without a password looks like a name that is not there.
    owner("EmpMast").exec("UPDATE USERS SET EncryptedPassword = NULL WHERE UPPER(UserName) = UPPER(:U)", {{"U", m_user}});
    EXPECT_TRUE(format.match(prefixOf(db, m_user)).hasMatch());
    EXPECT_EQ(login(db, m_user, m_password).errorMessage, invalidLogin);
}

// A workstation stores a new password only with the server's ticket for that user, which a check of
// the user's password gives, and only once.
TEST_F(WorkstationRoleTest, APasswordChangeNeedsTheServersTicketForThatUser)
{
    const QString other = m_suite.demo->logins.value(1).userName;
    ASSERT_FALSE(other.isEmpty());
    WdSqlDatabase& db = workstation("EmpMast");
    const auto setPassword = [&](const QString& name, const QString& ticket) {
        return db.scalar("SELECT EmpMast..ek_set_password(:N, :T, :S)", {{"N", name}, {"T", ticket}, {"S", hashPassword("TAKEOVER1")}})
            .toBool();
    };
    const auto ticketOf = [&](const QString& name, const QString& password) {
        QSqlQuery q = db.exec("SELECT ticket FROM EmpMast..ek_login_check(:N, :C)",
                              {{"N", name}, {"C", passwordCandidate(prefixOf(db, name), password)}});
        return q.next() ? q.value(0).toString() : QString();
    };
    const QString ticket = ticketOf(m_user, m_password);
    const QString issued = ticket.section(':', 0, 0);
    ASSERT_FALSE(issued.isEmpty());
    EXPECT_TRUE(ticketOf(m_user, "WRONG123").isEmpty());

    EXPECT_FALSE(setPassword(other, ticket)) << "one user's ticket is not another's";
    EXPECT_FALSE(setPassword(m_user, QString()));
    EXPECT_FALSE(setPassword(m_user, issued + ':' + QString(64, '0')));
    EXPECT_FALSE(setPassword(m_user, QString::number(issued.toLongLong() - 7200) + ':' + ticket.section(':', 1)));
    EXPECT_TRUE(setPassword(m_user, ticket));
    EXPECT_FALSE(setPassword(m_user, ticket)) << "a ticket is good until the password changes";
    EXPECT_TRUE(login(db, m_user, "TAKEOVER1").accepted);

    // Only a hash in the library's form is stored.
    const QString plain = refusalOf(db, QStringLiteral("SELECT empmast.ek_set_password('%1', '%2', 'TAKEOVER2')")
                                            .arg(m_user, ticketOf(m_user, "TAKEOVER1")));
    EXPECT_TRUE(plain.contains("only as an argon2id hash")) << plain.toStdString();

    // The program's own routines keep the ticket between the check and the change, on any connection.
    WdSqlDatabase& second = workstation("EmpMast");
    EXPECT_FALSE(routines::changePassword(second, other, hashPassword("CHANGED11")));
    ASSERT_TRUE(login(db, other, m_password).accepted);
    EXPECT_TRUE(routines::changePassword(second, other, hashPassword("CHANGED11")));
    EXPECT_FALSE(routines::changePassword(second, other, hashPassword("CHANGED22")));
    EXPECT_TRUE(login(second, other, "CHANGED11").accepted);
}

// The functions run as the owner with a search path of their own, the workstation role and the owner
// alone may run them, and the hashes are compared by their digests.
TEST_F(WorkstationRoleTest, TheLoginFunctionsAreTheOwnersAndClosedToOthers)
{
    WdSqlDatabase& db = owner("EmpMast");
    QSqlQuery q = db.exec(
        "SELECT p.proname, p.prosecdef, array_to_string(p.proconfig, ';'), pg_get_userbyid(p.proowner), "
        "(SELECT string_agg(CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE pg_get_userbyid(a.grantee) END, ',' ORDER BY 1) "
        "FROM aclexplode(p.proacl) a WHERE a.privilege_type = 'EXECUTE' AND a.grantee <> p.proowner), p.prosrc "
        "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'empmast' AND p.proname LIKE 'ek\\_login%' "
        "OR n.nspname = 'empmast' AND p.proname = 'ek_set_password' ORDER BY p.proname");
    QStringList seen;
    while (q.next()) {
        const QString name = q.value(0).toString();
        seen << name;
        EXPECT_EQ(q.value(2).toString(), "search_path=pg_catalog, empmast") << name.toStdString();
        EXPECT_EQ(q.value(3).toString(), m_suite.roles.owner) << name.toStdString();
        if (name == "ek_login_ticket") {
            EXPECT_FALSE(q.value(1).toBool());
            EXPECT_TRUE(q.value(4).isNull()) << "nobody but the owner";
        } else {
            EXPECT_TRUE(q.value(1).toBool()) << name.toStdString();
            EXPECT_EQ(q.value(4).toString(), m_suite.roles.workstation) << name.toStdString();
        }
        if (name == "ek_login_check") {
            EXPECT_TRUE(q.value(5).toString().contains("sha256(convert_to(split_part(u.encryptedpassword, '$', 6), 'UTF8')) <> "
                                                       "sha256(convert_to(p_candidate, 'UTF8'))"));
        }
    }
    EXPECT_EQ(seen, (QStringList{"ek_login_check", "ek_login_parameters", "ek_login_ticket", "ek_set_password"}));
    // Everything of the suite is the owner role's, which the administrator's login acts through.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                        "WHERE n.nspname IN ('evidence', 'cfg', 'empmast', 'useraccess', 'offense', 'cad', 'mni', 'arrest', 'mbi') "
                        "AND c.relkind IN ('r', 'v', 'S') AND pg_get_userbyid(c.relowner) <> :O",
                        {{"O", m_suite.roles.owner}})
                  .toInt(),
              0);
}

// Upgrading gives the owner role what the steps made and the workstation role its rights on it;
// grant-workstation refuses what is not a login.
TEST_F(WorkstationRoleTest, UpgradeKeepsTheRightsAndGrantWorkstationWantsALogin)
{
    WdSqlDatabase& db = owner("Evidence");
    db.executeNonQuery("CREATE TABLE evidence.made_by_an_upgrade (a INTEGER)");
    const QString ini = m_dir.filePath("WardLINE.ini");
    const RunResult upgraded = ekadminInProcess({"upgrade", "--ini", ini});
    ASSERT_EQ(upgraded.exitCode, 0) << upgraded.err.toStdString();
    EXPECT_EQ(db.scalar("SELECT pg_get_userbyid(relowner) FROM pg_class WHERE relname = 'made_by_an_upgrade'").toString(), m_suite.roles.owner);
    EXPECT_EQ(refusalOf(workstation("Evidence"), "INSERT INTO evidence.made_by_an_upgrade (a) VALUES (1)"), QString());

    const RunResult unknown = ekadminInProcess({"grant-workstation", "no_such_login_anywhere", "--ini", ini});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.contains("The server has no role named 'no_such_login_anywhere'")) << unknown.err.toStdString();
    const RunResult group = ekadminInProcess({"grant-workstation", m_suite.roles.owner, "--ini", ini});
    EXPECT_EQ(group.exitCode, 1);
    EXPECT_TRUE(group.err.contains("cannot log in")) << group.err.toStdString();
}
