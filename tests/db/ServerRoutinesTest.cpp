// The server routines against both engines: login, sessions and history, passwords, next numbers,
// new evidence records, exhibit numbers, the offense import and offense access.
#include "db/Error.h"
#include "db/Params.h"
#include "db/RoutineSupport.h"
#include "db/SuitePrivileges.h"
#include "db/UniqueKey.h"
#include "db/WdMSStoredProc.h"
#include "tests/db/RoutineDatabases.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// The plain password that fixture users are hashed from with routines::encryptPassword. loginCases
// repeats the same text as a literal, so the two must stay equal.
const QString password = QStringLiteral("Secret123");
// The exact refusal text shared by wrong passwords, unknown names and most other failures; tests
// compare whole strings against it, so any change of wording breaks them.
const QString invalidLogin = QStringLiteral("Invalid user name or password.");

// On a server the login check reads its clock and its limits there, not the program's: a test on
// PostgreSQL whose users' locks are written from the program's clock starts that clock at the
// server's local time, and sets the limits in the suite's policy row.
bool isServer(WdSqlDatabase& db)
{
    // Only PostgreSQL counts as a server here; any other engine from allEngines() takes the
    // embedded path, with the program's own clock and settings.
    return db.engine() == Engine::PostgreSQL;
}

QDateTime serverNow(WdSqlDatabase& empMast)
{
    // Reads the server's current time converted to the time zone kept on the login policy row,
    // truncated to whole seconds so it compares cleanly with second-precision timestamps.
    return empMast
        .scalar("SELECT date_trunc('second', clock_timestamp() AT TIME ZONE time_zone) FROM EmpMast..ek_login_policy")
        .toDateTime();
}

// Must run before any row holding a time relative to r.now is written, as LoginCases::SetUp does;
// on embedded engines r.now keeps the value RoutineDatabases gave it.
void startClock(RoutineDatabases& r)
{
    if (isServer(r.empMast()))
        r.now = serverNow(r.empMast());
}

// Sets the failed-login limit and the lock length wherever a login may read them from:
// RoutineSettings, which embedded engines use, and on a server also the stored login policy.
void setLockRules(RoutineDatabases& r, int limit, int minutes)
{
    r.changeSettings([&](routines::RoutineSettings& s) {
        s.failedLoginLimit = limit;
        s.lockMinutes = minutes;
    });
    if (isServer(r.empMast())) {
        // Reading the policy first and changing only the two fields keeps its other values, such
        // as the time zone serverNow relies on.
        privileges::LoginPolicy policy = privileges::loginPolicy(r.empMast());
        policy.failedLoginLimit = limit;
        policy.lockMinutes = minutes;
        privileges::setLoginPolicy(r.empMast(), policy);
    }
}

// Time passes for the locks: the program's clock moves, and on a server, whose clock a test cannot
// move, the locks there are moved back as far.
void passTime(RoutineDatabases& r, int seconds)
{
    // addSecs returns a new value, so assigning it back is what moves the program's clock.
    r.now = r.now.addSecs(seconds);
    // Moving the locks back keeps the remaining lock time as if the seconds had passed: a lock
    // ending 900 seconds ahead, after passTime(r, 870), ends 30 seconds ahead. The WHERE clause
    // leaves unlocked rows NULL.
    if (isServer(r.empMast()))
        r.empMast().executeNonQuery(
            QStringLiteral("UPDATE USERS SET LockedUntil = LockedUntil - make_interval(secs => %1) WHERE LockedUntil IS NOT NULL").arg(seconds));
}

// Row for addUser, filled in order by brace initialisation, so a spec with only name, perNo, hash
// and change date gives an active user with no forced change and no lock.
struct UserSpec
{
    const char* name;
    const char* perNo;
    QVariant hash;           // null: none stored
    QVariant pwdLastChanged; // null: never changed
    // Nonzero forces a password change; LoginCases expects such a user to be accepted with
    // passwordExpired set.
    int pwdChangeNow = 0;
    // Zero disables the account; CheckPasswordVerifiesTheStoredHash passes it as the sixth brace
    // value.
    int active = 1;
    // Null means no lock; a time ahead of the login clock makes login refuse with the locked text.
    QVariant lockedUntil;
};

// Each test runs once per engine from allEngines(), each with its own RoutineDatabases made in
// SetUp.
class ServerRoutinesTest : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        // The availability check comes first, so an engine that cannot be reached skips the test
        // rather than failing while RoutineDatabases is built.
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        r = std::make_unique<RoutineDatabases>(GetParam());
    }

    void addUser(const UserSpec& u)
    {
        // Every column is bound by name, so a null QVariant in the spec is stored as SQL NULL
        // rather than as text; name and perNo are read as Latin-1.
        r->empMast().exec(
            QStringLiteral(
                "INSERT INTO USERS (UserName, PerNo, EncryptedPassword, PwdLastChanged, PwdChangeNow, "
                "Active, LockedUntil) VALUES (:n, :p, :h, :c, :cn, :a, :l)"),
            {{"n", QString::fromLatin1(u.name)},
             {"p", QString::fromLatin1(u.perNo)},
             {"h", u.hash},
             {"c", u.pwdLastChanged},
             {"cn", u.pwdChangeNow},
             {"a", u.active},
             {"l", u.lockedUntil}});
    }
    // Produces the same stored form that login and checkPassword compare a given password against.
    QVariant hashOf(const QString& p) { return routines::encryptPassword(p); }
    QVariant daysAgo(int days) { return r->now.addDays(-days); }
    // A null QVariant that still carries the QDateTime type, so the bound value is a typed NULL;
    // nullText does the same for text. Compare the emptyhash users, which store an empty but
    // non-null string.
    QVariant nullDate() { return QVariant(QMetaType(QMetaType::QDateTime)); }
    QVariant nullText() { return QVariant(QMetaType(QMetaType::QString)); }

    // Defaults to a primary login, which opens a session; the module name and version end up in
    // LoginSessions, as the first test checks.
    routines::LoginResult login(const QString& name, const QString& pw, bool primary = true)
    {
        return routines::login(r->empMast(), name, pw, primary, QStringLiteral("ExhibitKeeper"),
                               QStringLiteral("1.2.3"));
    }
    // Returns the first value of the query as an int; used with COUNT(*) and once to read a stored
    // counter.
    int count(WdSqlDatabase& db, const QString& sql, const QVariantMap& values = {})
    {
        return db.scalar(sql, values).toInt();
    }
    // Every text a table holds, for the "never the password" checks.
    QStringList allTexts(WdSqlDatabase& db, const QString& table)
    {
        // Every column of every row is read as text, so a substring search covers all columns
        // without naming them.
        QStringList texts;
        QSqlQuery q = db.exec(QStringLiteral("SELECT * FROM ") + table);
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                texts << q.value(i).toString();
        return texts;
    }

    // Made anew in SetUp for each test; tests reach the EmpMast, configuration, evidence and
    // offense connections and the program clock r->now through it.
    std::unique_ptr<RoutineDatabases> r;
};

} // namespace

TEST_P(ServerRoutinesTest, AcceptedPrimaryLoginOpensASessionAndWritesHistory)
{
    addUser({"jsmith", "100", hashOf(password), daysAgo(10)});
    const routines::LoginResult result = login(QStringLiteral("jsmith"), password);
    EXPECT_TRUE(result.accepted);
    EXPECT_FALSE(result.passwordExpired);
    EXPECT_TRUE(result.errorMessage.isEmpty());
    // ASSERT stops the test if the length is wrong, since the next check reads at(0) and would
    // otherwise index an empty key.
    ASSERT_EQ(result.loginSessionKey.size(), 22);
    EXPECT_TRUE(result.loginSessionKey.at(0) >= QLatin1Char('0') &&
                result.loginSessionKey.at(0) <= QLatin1Char('3'));

    QSqlQuery session =
        r->empMast().exec(QStringLiteral("SELECT UserName, ModuleName, ModuleVersion, LogoutTime "
                                         "FROM LoginSessions WHERE LoginSessionKey = :k"),
                          {{"k", result.loginSessionKey}});
    ASSERT_TRUE(session.next());
    EXPECT_EQ(session.value(0).toString(), QStringLiteral("jsmith"));
    EXPECT_EQ(session.value(1).toString(), QStringLiteral("ExhibitKeeper"));
    EXPECT_EQ(session.value(2).toString(), QStringLiteral("1.2.3"));
    // A fresh session has no logout time until routines::logout runs.
    EXPECT_TRUE(session.value(3).isNull());

    QSqlQuery history = r->empMast().exec(
        QStringLiteral("SELECT UserName, Success, PrimaryLogin, LoginSessionKey FROM LoginHistory"));
    ASSERT_TRUE(history.next());
    EXPECT_EQ(history.value(0).toString(), QStringLiteral("jsmith"));
    EXPECT_EQ(history.value(1).toInt(), 1);
    EXPECT_EQ(history.value(2).toInt(), 1);
    EXPECT_EQ(history.value(3).toString(), result.loginSessionKey);
    // Exactly one history row: the accepted login writes one, carrying the same key as its
    // session.
    EXPECT_FALSE(history.next());
}

TEST_P(ServerRoutinesTest, SecondaryLoginHasNoSession)
{
    addUser({"jsmith", "100", hashOf(password), daysAgo(10)});
    const routines::LoginResult result = login(QStringLiteral("jsmith"), password, false);
    EXPECT_TRUE(result.accepted);
    // A secondary login is accepted but returns no key and opens no LoginSessions row, while
    // history still records it with PrimaryLogin 0.
    EXPECT_TRUE(result.loginSessionKey.isEmpty());
    EXPECT_EQ(count(r->empMast(), QStringLiteral("SELECT COUNT(*) FROM LoginSessions")), 0);
    EXPECT_EQ(
        count(r->empMast(),
              QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE Success = 1 AND PrimaryLogin = 0")),
        1);
}

// One row of the login table: the name and password sent, the expected accepted and
// passwordExpired flags, and the start of the expected error text, where an empty messageStart
// means no error at all.
struct LoginCase
{
    const char* label;
    const char* userName;
    const char* password;
    bool accepted;
    bool expired;
    const char* messageStart;
};

void PrintTo(const LoginCase& c, std::ostream* os)
{
    *os << c.label;
}

// Combines each engine with each LoginCase, so every case runs on every engine against the same
// ten users made in SetUp.
class LoginCases : public ::testing::TestWithParam<std::tuple<Engine, LoginCase>>
{
  protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(GetParam()));
        r = std::make_unique<RoutineDatabases>(std::get<0>(GetParam()));
        // The clock is set before the users are built, because their change dates and locks are
        // computed from r->now.
        startClock(*r);
        const QVariant hash = routines::encryptPassword(password);
        const QVariant recently = r->now.addDays(-10);
        const QVariant noDate(QMetaType(QMetaType::QDateTime));
        // Each inner list is name, hash, PwdLastChanged, PwdChangeNow, Active and LockedUntil, in
        // the order of the placeholders below. The ages of 91 and 89 days straddle the maximum age
        // the cases expect, and the two locks end 600 seconds ahead and one second behind.
        // nopassword stores a typed NULL, while emptyhash stores an empty string.
        const QVariantList users{
            QVariantList{"jsmith", hash, recently, 0, 1, noDate},
            QVariantList{"expired", hash, r->now.addDays(-91), 0, 1, noDate},
            QVariantList{"justinside", hash, r->now.addDays(-89), 0, 1, noDate},
            QVariantList{"mustchange", hash, recently, 1, 1, noDate},
            QVariantList{"neverchanged", hash, noDate, 0, 1, noDate},
            QVariantList{"disabled", hash, recently, 0, 0, noDate},
            QVariantList{"nopassword", QVariant(QMetaType(QMetaType::QString)), recently, 0, 1, noDate},
            QVariantList{"emptyhash", QString(), recently, 0, 1, noDate},
            QVariantList{"locked", hash, recently, 0, 1, r->now.addSecs(600)},
            QVariantList{"lockexpired", hash, recently, 0, 1, r->now.addSecs(-1)}};
        for (const QVariant& u : users) {
            // PerNo is the same literal for every user because these cases never look at it.
            const QVariantList v = u.toList();
            r->empMast().exec(
                QStringLiteral("INSERT INTO USERS (UserName, PerNo, EncryptedPassword, PwdLastChanged, "
                               "PwdChangeNow, Active, LockedUntil) VALUES (:n, '1', :h, :c, :cn, :a, :l)"),
                {{"n", v[0]}, {"h", v[1]}, {"c", v[2]}, {"cn", v[3]}, {"a", v[4]}, {"l", v[5]}});
        }
    }
    std::unique_ptr<RoutineDatabases> r;
};

TEST_P(LoginCases, AcceptsOrRefuses)
{
    const LoginCase& c = std::get<1>(GetParam());
    const routines::LoginResult result =
        routines::login(r->empMast(), QString::fromUtf8(c.userName), QString::fromUtf8(c.password), true,
                        "ExhibitKeeper", "1.0");
    EXPECT_EQ(result.accepted, c.accepted);
    EXPECT_EQ(result.passwordExpired, c.expired);
    // An empty messageStart means the whole error text must be empty; otherwise only its start is
    // compared, which lets the locked message carry its trailing wait time.
    if (*c.messageStart == '\0')
        EXPECT_TRUE(result.errorMessage.isEmpty()) << result.errorMessage.toStdString();
    else
        EXPECT_TRUE(result.errorMessage.startsWith(QString::fromUtf8(c.messageStart)))
            << result.errorMessage.toStdString();
    // Every case logs in as primary, so an accepted login must return a 22-character key and a
    // refused one none.
    EXPECT_EQ(result.loginSessionKey.size(), c.accepted ? 22 : 0);
    // Login never adds or removes users, whatever text is sent as the name, including the
    // statement-like names in loginCases.
    EXPECT_EQ(r->empMast().scalar("SELECT COUNT(*) FROM USERS").toInt(), 10);
    // Exactly one history row with the matching Success flag: each attempt is recorded once,
    // accepted or not, even for unknown names.
    EXPECT_EQ(r->empMast()
                  .scalar("SELECT COUNT(*) FROM LoginHistory WHERE Success = :s", {{"s", c.accepted ? 1 : 0}})
                  .toInt(),
              1);
}

namespace {

// Only the start of the locked text is fixed, because the full message goes on to say how long the
// lock still lasts.
const char* const locked = "This account is temporarily locked after too many failed login attempts.";
const char* const disabled = "This account is disabled. Please contact your administrator.";

// Names are matched ignoring case and surrounding blanks, passwords exactly. Quote, comment,
// wildcard and stacked-statement names must all be refused like any unknown name. Together with
// the unchanged user count, this shows names are matched literally, not as SQL or LIKE patterns.
// The 150-character name must be refused, not raise.
const LoginCase loginCases[] = {
    {"Accepted", "jsmith", "Secret123", true, false, ""},
    {"NameIgnoresCaseAndBlanks", "  JSmith ", "Secret123", true, false, ""},
    {"WrongPassword", "jsmith", "secret123", false, false, "Invalid user name or password."},
    {"PasswordWithBlank", "jsmith", "Secret123 ", false, false, "Invalid user name or password."},
    {"EmptyPassword", "jsmith", "", false, false, "Invalid user name or password."},
    {"UnknownName", "nobody", "Secret123", false, false, "Invalid user name or password."},
    {"EmptyName", "", "", false, false, "Invalid user name or password."},
    {"OlderThanMaximumAge", "expired", "Secret123", true, true, ""},
    {"YoungerThanMaximumAge", "justinside", "Secret123", true, false, ""},
    {"ChangeNowFlag", "mustchange", "Secret123", true, true, ""},
    {"NeverChanged", "neverchanged", "Secret123", true, true, ""},
    {"Disabled", "disabled", "Secret123", false, false, disabled},
    {"DisabledWrongPassword", "disabled", "nope", false, false, "Invalid user name or password."},
    {"NoPasswordStored", "nopassword", "", false, false, "Invalid user name or password."},
    {"EmptyHashStored", "emptyhash", "", false, false, "Invalid user name or password."},
    {"Locked", "locked", "Secret123", false, false, locked},
    {"LockRanOut", "lockexpired", "Secret123", true, false, ""},
    {"QuoteOrTrue", "' OR '1'='1", "Secret123", false, false, "Invalid user name or password."},
    {"QuoteComment", "jsmith' --", "Secret123", false, false, "Invalid user name or password."},
    {"PercentWildcard", "%", "Secret123", false, false, "Invalid user name or password."},
    {"PrefixWildcard", "js%", "Secret123", false, false, "Invalid user name or password."},
    {"UnderscoreWildcard", "_smith", "Secret123", false, false, "Invalid user name or password."},
    {"StackedStatement", "jsmith'; DROP TABLE USERS; --", "Secret123", false, false,
     "Invalid user name or password."},
    {"QuoteOrTruePassword", "jsmith", "' OR ''='", false, false, "Invalid user name or password."},
    {"VeryLongName",
     "jsmithjsmithjsmithjsmithjsmithjsmithjsmithjsmithjsmithjsmithjsmithjsmithjsmithjsmithjsmithjsmith"
     "jsmithjsmithjsmithjsmithjsmithjsmithjsmithjsmithjsmith",
     "Secret123", false, false, "Invalid user name or password."},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, LoginCases,
                         ::testing::Combine(::testing::ValuesIn(allEngines()),
                                            ::testing::ValuesIn(loginCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, LoginCase>>& info) {
                             // Instance names join the engine name and the case label, so labels
                             // must be unique and use only characters gtest allows in names.
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

TEST_P(ServerRoutinesTest, MaximumPasswordAgeIsASetting)
{
    addUser({"old", "1", hashOf(password), daysAgo(400)});
    addUser({"never", "2", hashOf(password), nullDate()});
    // A maximum age of zero switches expiry off: neither a 400-day-old password nor one never
    // changed is reported expired, although LoginCases expects a never-changed password to expire
    // under the default setting.
    r->changeSettings([](routines::RoutineSettings& s) { s.maximumPasswordAgeDays = 0; });
    EXPECT_FALSE(login("old", password).passwordExpired);
    EXPECT_FALSE(login("never", password).passwordExpired);
    // With 500 days the 400-day-old password is still current, and with 365 it has expired, so the
    // setting is compared with the days since PwdLastChanged.
    r->changeSettings([](routines::RoutineSettings& s) { s.maximumPasswordAgeDays = 500; });
    EXPECT_FALSE(login("old", password).passwordExpired);
    r->changeSettings([](routines::RoutineSettings& s) { s.maximumPasswordAgeDays = 365; });
    EXPECT_TRUE(login("old", password).passwordExpired);
}

TEST_P(ServerRoutinesTest, RepeatedFailuresLockTheNameForAWhile)
{
    addUser({"jsmith", "100", hashOf(password), daysAgo(10)});
    // Three failures lock the user for 15 minutes.
    setLockRules(*r, 3, 15);
    EXPECT_EQ(login("jsmith", "wrong1").errorMessage, invalidLogin);
    // The upper-case name counts against the same user, so failures are counted per user, not per
    // spelling.
    EXPECT_EQ(login("JSMITH", "wrong2").errorMessage, invalidLogin);
    // The third failure reaches the limit and is itself answered with the locked text, giving the
    // full 15 minutes.
    const routines::LoginResult third = login("jsmith", "wrong3");
    EXPECT_EQ(third.errorMessage, "This account is temporarily locked after too many failed login attempts. "
                                  "Please try again in 15 minutes.");

    // While locked, even the right password is refused and the lock is not extended.
    passTime(*r, 14 * 60 + 30);
    // 14 * 60 + 30 = 870 seconds into a 900-second lock leaves 30 seconds, which the message
    // rounds up to "1 minute", singular.
    const routines::LoginResult whileLocked = login("jsmith", password);
    EXPECT_FALSE(whileLocked.accepted);
    EXPECT_EQ(whileLocked.errorMessage, "This account is temporarily locked after too many failed login "
                                        "attempts. Please try again in 1 minute.");
    // Other names are not affected.
    addUser({"other", "101", hashOf(password), daysAgo(10)});
    EXPECT_TRUE(login("other", password).accepted);

    // When the lock has run out, one more failure does not lock again at once, and a good login clears it.
    passTime(*r, 60);
    // After the further 60 seconds the clock stands at 930 seconds, 30 past the lock's end, and
    // this failure gets only the plain refusal.
    EXPECT_EQ(login("jsmith", "wrong4").errorMessage, invalidLogin);
    EXPECT_TRUE(login("jsmith", password).accepted);
    // A success leaves FailedLogins at zero and LockedUntil NULL.
    QSqlQuery q = r->empMast().exec("SELECT FailedLogins, LockedUntil FROM USERS WHERE UserName = 'jsmith'");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    EXPECT_TRUE(q.value(1).isNull());
}

TEST_P(ServerRoutinesTest, SuccessResetsTheFailureCount)
{
    addUser({"jsmith", "100", hashOf(password), daysAgo(10)});
    setLockRules(*r, 3, 15);
    login("jsmith", "wrong");
    login("jsmith", "wrong");
    // Two failures stay under the limit of three. Without a reset here, the next two would make
    // four and lock the user, and the last login would be refused.
    EXPECT_TRUE(login("jsmith", password).accepted);
    login("jsmith", "wrong");
    login("jsmith", "wrong");
    EXPECT_TRUE(login("jsmith", password).accepted);
}

TEST_P(ServerRoutinesTest, ThrottleCanBeSwitchedOff)
{
    addUser({"jsmith", "100", hashOf(password), daysAgo(10)});
    // A limit of zero disables locking: twelve wrong passwords in a row still get the plain
    // refusal, and the right one is then accepted.
    setLockRules(*r, 0, 15);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(login("jsmith", "wrong").errorMessage, invalidLogin);
    EXPECT_TRUE(login("jsmith", password).accepted);
}

// On a server neither the program's clock nor its limits reach the lock: a workstation could
// otherwise guess without end or lift a lock by its own clock.
TEST_P(ServerRoutinesTest, OnAServerTheLockKeepsTheServersClockAndPolicy)
{
    if (!isServer(r->empMast()))
        GTEST_SKIP() << "an embedded suite locks by the program's own clock and settings";
    addUser({"jsmith", "100", hashOf(password), daysAgo(10)});
    addUser({"other", "101", hashOf(password), daysAgo(10)});
    // The server policy allows two failures. The program settings set next ask for one and a lock
    // of zero minutes, and the test expects the server's values to win.
    setLockRules(*r, 2, 15);
    r->changeSettings([](routines::RoutineSettings& s) {
        s.failedLoginLimit = 1;
        s.lockMinutes = 0;
    });
    EXPECT_EQ(login("other", "wrong").errorMessage, invalidLogin) << "the program's limit of one is not the server's";
    EXPECT_TRUE(login("other", password).accepted);

    EXPECT_EQ(login("jsmith", "wrong1").errorMessage, invalidLogin);
    // The second failure reaches the server's limit of two.
    EXPECT_TRUE(login("jsmith", "wrong2").errorMessage.startsWith(locked));
    // Switching the program's limit off and moving its clock a day ahead changes nothing on the
    // server: the lock still reports its full 15 minutes, since the server's clock has not moved.
    r->changeSettings([](routines::RoutineSettings& s) { s.failedLoginLimit = 0; });
    r->now = r->now.addDays(1);
    const routines::LoginResult aDayLater = login("jsmith", password);
    EXPECT_FALSE(aDayLater.accepted);
    EXPECT_EQ(aDayLater.errorMessage, "This account is temporarily locked after too many failed login attempts. "
                                      "Please try again in 15 minutes.");
    // checkPassword also refuses the right password while the name is locked.
    EXPECT_FALSE(routines::checkPassword(r->empMast(), "jsmith", password));
}

// A password changed on a server is dated by the server's clock: a workstation whose clock runs
// years ahead cannot keep it from ageing.
TEST_P(ServerRoutinesTest, OnAServerAPasswordChangeIsDatedByTheServer)
{
    if (!isServer(r->empMast()))
        GTEST_SKIP() << "an embedded suite dates changes by the program's own clock";
    addUser({"jsmith", "100", hashOf(password), daysAgo(10)});
    // Server time is read before the change so the stored date can be compared with it; the
    // program clock is then set far ahead to show it plays no part.
    const QDateTime serverTime = serverNow(r->empMast());
    r->now = QDateTime(QDate(2099, 1, 1), QTime(0, 0));
    ASSERT_TRUE(routines::checkPassword(r->empMast(), "jsmith", password));
    ASSERT_TRUE(routines::changePassword(r->empMast(), "jsmith", routines::encryptPassword("Changed456")));
    const QDateTime changed =
        routines::detail::dateTimeValue(r->empMast().scalar("SELECT PwdLastChanged FROM USERS WHERE UserName = 'jsmith'"));
    // Sixty seconds leaves room for the time the test itself takes; a date taken from r->now would
    // be far outside it.
    EXPECT_LE(qAbs(serverTime.secsTo(changed)), 60) << changed.toString(Qt::ISODate).toStdString();
}

TEST_P(ServerRoutinesTest, LogoutEndsTheSessionOnce)
{
    addUser({"jsmith", "100", hashOf(password), daysAgo(10)});
    const QString key = login("jsmith", password).loginSessionKey;
    const QString otherKey = login("jsmith", password).loginSessionKey;
    // Two logins by the same user must get distinct keys.
    ASSERT_NE(key, otherKey);
    // An hour passes so that a second logout that rewrote the time would store a different value.
    r->now = r->now.addSecs(3600);
    routines::logout(r->empMast(), key);
    const QString sql = QStringLiteral("SELECT LogoutTime FROM LoginSessions WHERE LoginSessionKey = :k");
    const QVariant ended = r->empMast().scalar(sql, {{"k", key}});
    EXPECT_FALSE(ended.isNull());
    // Ending one session leaves the other session by the same user open.
    EXPECT_TRUE(r->empMast().scalar(sql, {{"k", otherKey}}).isNull());
    r->now = r->now.addSecs(3600);
    routines::logout(r->empMast(), key);
    // The repeated logout leaves the first logout time in place.
    EXPECT_EQ(r->empMast().scalar(sql, {{"k", key}}), ended);
    // Unknown and empty keys must not throw; nothing else is expected of these calls.
    routines::logout(r->empMast(), QStringLiteral("no such key"));
    routines::logout(r->empMast(), QString());
}

TEST_P(ServerRoutinesTest, WriteLoginHistoryOpensASessionOnlyForAPrimarySuccess)
{
    const QString key =
        routines::writeLoginHistory(r->empMast(), "winuser", true, true, "ExhibitKeeper", "1.0");
    // Only the call with both flags true returns a 22-character key. The other two get an empty
    // key but still write history: three rows in all and one session.
    EXPECT_EQ(key.size(), 22);
    EXPECT_TRUE(
        routines::writeLoginHistory(r->empMast(), "winuser", true, false, "ExhibitKeeper", "1.0").isEmpty());
    EXPECT_TRUE(
        routines::writeLoginHistory(r->empMast(), "winuser", false, true, "ExhibitKeeper", "1.0").isEmpty());
    EXPECT_EQ(count(r->empMast(), "SELECT COUNT(*) FROM LoginHistory WHERE UserName = 'winuser'"), 3);
    EXPECT_EQ(count(r->empMast(), "SELECT COUNT(*) FROM LoginSessions"), 1);
    EXPECT_EQ(
        count(r->empMast(), "SELECT COUNT(*) FROM LoginHistory WHERE LoginSessionKey = :k", {{"k", key}}), 1);
}

TEST_P(ServerRoutinesTest, NoPasswordIsEverStoredInClear)
{
    const QString secret = QStringLiteral("Xylophone42");
    addUser({"jsmith", "100", hashOf(secret), daysAgo(10)});
    login("jsmith", secret);
    // A wrong password and an unknown name go through the failure recording paths.
    login("jsmith", secret + QStringLiteral("typo"));
    login("nobody", secret);
    // A limit of one makes the next failure lock the user, so whatever the lock path writes is
    // searched too.
    setLockRules(*r, 1, 15);
    login("jsmith", secret + QStringLiteral("again"));
    routines::writeLoginHistory(r->empMast(), "jsmith", true, true, "ExhibitKeeper", "1.0");
    // Four logins plus one direct history write give five rows, confirming every attempt was
    // recorded before the search.
    ASSERT_EQ(count(r->empMast(), "SELECT COUNT(*) FROM LoginHistory"), 5);
    const QStringList texts = allTexts(r->empMast(), "LoginHistory") +
                              allTexts(r->empMast(), "LoginSessions") + allTexts(r->empMast(), "USERS");
    // The search is for the stem of the secret, so it also catches the wrong passwords built by
    // extending it.
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(QStringLiteral("Xylophone"))) << text.toStdString();
    const QString stored =
        r->empMast().scalar("SELECT EncryptedPassword FROM USERS WHERE UserName = 'jsmith'").toString();
    // The stored value must still pass isArgon2idHash after all these calls.
    EXPECT_TRUE(isArgon2idHash(stored));
}

TEST_P(ServerRoutinesTest, CheckPasswordVerifiesTheStoredHash)
{
    addUser({"jsmith", "100", hashOf(password), daysAgo(10)});
    // The fifth and sixth brace values are pwdChangeNow and active, so this user is disabled.
    addUser({"disabled", "101", hashOf(password), daysAgo(10), 0, 0});
    addUser({"nohash", "102", nullText(), daysAgo(10)});
    // Empty but non-null, unlike the typed NULL stored for nohash; both must refuse an empty
    // password.
    addUser({"emptyhash", "103", QString(), daysAgo(10)});
    EXPECT_TRUE(routines::checkPassword(r->empMast(), "jsmith", password));
    EXPECT_TRUE(routines::checkPassword(r->empMast(), "JSMITH", password));
    EXPECT_FALSE(routines::checkPassword(r->empMast(), "jsmith", "secret123"));
    EXPECT_FALSE(routines::checkPassword(r->empMast(), "nobody", password));
    EXPECT_FALSE(routines::checkPassword(r->empMast(), "disabled", password));
    EXPECT_FALSE(routines::checkPassword(r->empMast(), "nohash", QString()));
    EXPECT_FALSE(routines::checkPassword(r->empMast(), "emptyhash", QString()));
    EXPECT_FALSE(routines::checkPassword(r->empMast(), "' OR '1'='1", password));
}

TEST_P(ServerRoutinesTest, NextNumbersCountPerTypeAgencyAndYear)
{
    auto next = [&](const QString& type, const QString& agency) {
        return routines::getNextNumber(r->cfg(), type, agency, QStringLiteral("SERVERKEY"));
    };
    // A number is agency, two-digit year, type and a six-digit counter; this is the first for this
    // agency and type.
    EXPECT_EQ(next("OFF", "SO").nextNumber, QStringLiteral("SO26OFF000001"));
    EXPECT_EQ(next("OFF", "SO").nextNumber, QStringLiteral("SO26OFF000002"));
    // Type and agency are trimmed and upper-cased, so this call continues the same counter as the
    // first two.
    EXPECT_EQ(next("off", " so ").nextNumber, QStringLiteral("SO26OFF000003"));
    // Another agency or another type starts its own counter at 1.
    EXPECT_EQ(next("OFF", "PD").nextNumber, QStringLiteral("PD26OFF000001"));
    EXPECT_EQ(next("CAD", "SO").nextNumber, QStringLiteral("SO26CAD000001"));
    const routines::NextNumberResult ok = next("OFF", "ABCD");
    EXPECT_EQ(ok.returnValue, 0);
    EXPECT_EQ(ok.nextNumber, QStringLiteral("ABCD26OFF000001"));
    // A four-letter agency gives the longest number: 4 + 2 + 3 + 6 = 15 characters.
    EXPECT_EQ(ok.nextNumber.size(), 15);

    // A new year on the program clock starts the counter again at 1 for the same agency and type.
    r->now = QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1));
    EXPECT_EQ(next("OFF", "SO").nextNumber, QStringLiteral("SO27OFF000001"));
}

// One refused request: the inputs, the expected returnValue code, and the text that comes back in
// nextNumber in place of a number.
struct NumberErrorCase
{
    const char* type;
    const char* agency;
    int returnValue;
    const char* message;
};

TEST_P(ServerRoutinesTest, InvalidNextNumberRequestsReturnAnErrorText)
{
    // The type must be exactly three letters and the agency one to four letters. Digits, a
    // wildcard and a quote are all refused, and the input is echoed unchanged inside the message's
    // quotes.
    const NumberErrorCase cases[] = {
        {"OF", "SO", routines::InvalidNumberType, "Invalid number type 'OF': three letters expected."},
        {"OFFX", "SO", routines::InvalidNumberType, "Invalid number type 'OFFX': three letters expected."},
        {"O1F", "SO", routines::InvalidNumberType, "Invalid number type 'O1F': three letters expected."},
        {"OFF", "", routines::InvalidAgency, "Invalid agency '': one to four letters expected."},
        {"OFF", "ABCDE", routines::InvalidAgency, "Invalid agency 'ABCDE': one to four letters expected."},
        {"OFF", "S0", routines::InvalidAgency, "Invalid agency 'S0': one to four letters expected."},
        {"OFF", "S%", routines::InvalidAgency, "Invalid agency 'S%': one to four letters expected."},
        {"OFF", "S'", routines::InvalidAgency, "Invalid agency 'S'': one to four letters expected."},
    };
    for (const NumberErrorCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.agency);
        const routines::NextNumberResult result = routines::getNextNumber(r->cfg(), c.type, c.agency, {});
        EXPECT_EQ(result.returnValue, c.returnValue);
        EXPECT_EQ(result.nextNumber, QString::fromUtf8(c.message));
    }
    // None of the refused requests may create a counter row.
    EXPECT_EQ(count(r->cfg(), "SELECT COUNT(*) FROM NextNumbers"), 0);
}

TEST_P(ServerRoutinesTest, ExhaustedSequenceIsAnErrorAndLeavesTheCounter)
{
    routines::getNextNumber(r->cfg(), "OFF", "SO", {});
    // Setting the only counter to the six-digit maximum leaves the next request no number to hand
    // out.
    r->cfg().exec("UPDATE NextNumbers SET LastNumber = 999999");
    const routines::NextNumberResult result = routines::getNextNumber(r->cfg(), "OFF", "SO", {});
    EXPECT_EQ(result.returnValue, routines::SequenceExhausted);
    EXPECT_EQ(result.nextNumber, QStringLiteral("No OFF numbers are left for agency SO in 2026."));
    // The failed request must neither move nor wrap the counter.
    EXPECT_EQ(count(r->cfg(), "SELECT LastNumber FROM NextNumbers"), 999999);
}

TEST_P(ServerRoutinesTest, NewEvidenceRecordGetsNumberKeyAndCreator)
{
    const routines::NewEvidenceRecordResult result =
        routines::addNewEvidenceRecord(r->evidence(), "jsmith", "so", "KEY");
    ASSERT_EQ(result.returnValue, 0);
    EXPECT_EQ(result.newEvpNo, QStringLiteral("SO26EVP000001"));
    QSqlQuery q = r->evidence().exec(
        "SELECT UNIQUEKEY, ENTERBY, ENTERD, EVIDENCE, CUSTODY, ARCHIVE FROM EVP_PRP WHERE EVPNO = :n",
        {{"n", result.newEvpNo}});
    ASSERT_TRUE(q.next());
    // The new record holds a 22-character unique key, the user name, a creation time equal to
    // r->now, EVIDENCE 1, and CUSTODY and ARCHIVE 0.
    EXPECT_EQ(q.value(0).toString().size(), 22);
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("jsmith"));
    EXPECT_EQ(routines::detail::dateTimeValue(q.value(2)), r->now);
    EXPECT_EQ(q.value(3).toInt(), 1);
    EXPECT_EQ(q.value(4).toInt(), 0);
    EXPECT_EQ(q.value(5).toInt(), 0);

    const routines::NewEvidenceRecordResult second =
        routines::addNewEvidenceRecord(r->evidence(), "jsmith", "SO", "KEY");
    EXPECT_EQ(second.newEvpNo, QStringLiteral("SO26EVP000002"));
    // Each record gets its own unique key.
    EXPECT_NE(
        r->evidence().scalar("SELECT UNIQUEKEY FROM EVP_PRP WHERE EVPNO = :n", {{"n", second.newEvpNo}}),
        q.value(0));
}

TEST_P(ServerRoutinesTest, NewEvidenceRecordSkipsNumbersAlreadyInUse)
{
    // Only the first value has the exact form of a current evidence number for this agency. The
    // others differ by a letter in the counter, an extra digit, the year or the agency, and must
    // not raise the next number.
    for (const char* evpNo :
         {"SO26EVP000041", "SO26EVP00004X", "SO26EVP0000412", "SO25EVP000900", "SOX26EVP000950"})
        r->evidence().exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO) VALUES (:k, :n)",
                           {{"k", newUniqueKey()}, {"n", QString::fromLatin1(evpNo)}});
    // The next number is one above the existing 41, giving 42.
    EXPECT_EQ(routines::addNewEvidenceRecord(r->evidence(), "jsmith", "SO", {}).newEvpNo,
              QStringLiteral("SO26EVP000042"));
    // The same counter serves the numbering routine, so the two never hand out one number twice.
    EXPECT_EQ(routines::getNextNumber(r->cfg(), "EVP", "SO", {}).nextNumber, QStringLiteral("SO26EVP000043"));
    // After the numbering routine took 43, the next record gets 44.
    EXPECT_EQ(routines::addNewEvidenceRecord(r->evidence(), "jsmith", "SO", {}).newEvpNo,
              QStringLiteral("SO26EVP000044"));
}

TEST_P(ServerRoutinesTest, NewEvidenceRecordRefusesBadInput)
{
    // A digit in the agency is refused as InvalidAgency.
    EXPECT_EQ(routines::addNewEvidenceRecord(r->evidence(), "jsmith", "S0", {}).returnValue,
              routines::InvalidAgency);
    // A name of only blanks counts as no name.
    EXPECT_EQ(routines::addNewEvidenceRecord(r->evidence(), "  ", "SO", {}).returnValue,
              routines::NoUserName);
    // Neither refused call inserted a row.
    EXPECT_EQ(count(r->evidence(), "SELECT COUNT(*) FROM EVP_PRP"), 0);
    const routines::NewEvidenceRecordResult longName =
        routines::addNewEvidenceRecord(r->evidence(), "averyveryverylongusername", "SO", {});
    EXPECT_EQ(longName.returnValue, 0);
    // A long name is not refused; ENTERBY keeps only its first 15 characters.
    EXPECT_EQ(r->evidence().scalar("SELECT ENTERBY FROM EVP_PRP").toString(),
              QStringLiteral("averyveryverylo"));
}

TEST_P(ServerRoutinesTest, ExhibitNumbersCountPerOffenseAboveExistingOnes)
{
    // A null or blank offense number gives -1 instead of a number.
    EXPECT_EQ(routines::getNextExhibitNo(r->evidence(), QString()), -1);
    EXPECT_EQ(routines::getNextExhibitNo(r->evidence(), "   "), -1);
    EXPECT_EQ(routines::getNextExhibitNo(r->evidence(), "SO26OFF000001"), 1);
    // The same offense number in lower case with blanks continues the count at 2, so each call
    // reserves the number it returns.
    EXPECT_EQ(routines::getNextExhibitNo(r->evidence(), " so26off000001 "), 2);
    EXPECT_EQ(routines::getNextExhibitNo(r->evidence(), "SO26OFF000002"), 1);
    // Existing exhibits are 7, A12, a padded 5 and an empty value. A12 must not count as 12, or
    // the next number would be 13; the highest that counts is 7. The result is 8 although the
    // counter had only reached 2.
    for (const char* exhibit : {"7", "A12", " 5 ", ""})
        r->evidence().exec(
            "INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, OFFENSENO, EXHIBITNO) VALUES (:k, :n, 'SO26OFF000001', "
            ":x)",
            {{"k", newUniqueKey()}, {"n", newUniqueKey().left(15)}, {"x", QString::fromLatin1(exhibit)}});
    EXPECT_EQ(routines::getNextExhibitNo(r->evidence(), "SO26OFF000001"), 8);
    EXPECT_EQ(routines::getNextExhibitNo(r->evidence(), "SO26OFF000001"), 9);
}

TEST_P(ServerRoutinesTest, ImportOffensePropertyCopiesTheEntryAndLinksIt)
{
    // Item K1 holds an older description and EVIDENCE 1, both replaced by the import; K2 is an
    // unrelated second item.
    r->evidence().exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, DESCRIPT, EVIDENCE) VALUES ('K1', "
                       "'SO26EVP000001', 'OLD', 1)");
    r->evidence().exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO) VALUES ('K2', 'SO26EVP000002')");
    // P1 carries every field that is copied and is not yet linked; Recovered is bound as a
    // parameter so each engine stores a real timestamp.
    r->offense().exec(
        "INSERT INTO OFF_PRP (UniqueKey, OffenseNo, Code, FK_PropertyType, Descript, SerNo, OAN, ModelNo, "
        "Brand, "
        "Value, ValRecover, Recovered, PersonSeizedFromFKey, PersonOwnerFKey, PersonReleasedToFKey, EVPNO) "
        "VALUES ('P1', 'SO26OFF000001', 'F', 'TYPE1', 'RED BICYCLE', 'SN1', 'OAN1', 'M1', 'ACME', 120.5, 60, "
        ":Recovered, 'PERSEIZED', 'PEROWNER', NULL, NULL)",
        {{"Recovered", QDateTime(QDate(2026, 3, 1), QTime(9, 30))}});
    // P0 is already linked to the same item, and importing P1 must clear that link.
    r->offense().exec("INSERT INTO OFF_PRP (UniqueKey, OffenseNo, Code, EVPNO) VALUES ('P0', "
                      "'SO26OFF000001', 'E', 'SO26EVP000001')");

    // The import is called on the evidence connection with the item number and the entry's key,
    // yet it also updates OFF_PRP in the offense database.
    ASSERT_EQ(routines::importOffenseProperty(r->evidence(), "SO26EVP000001", "P1"), 0);
    QSqlQuery item = r->evidence().exec(
        "SELECT FK_PropertyType, DESCRIPT, SERNO, OAN, MODELNO, BRAND, VALUE, VALRECOVER, RECOVERED, "
        "EVIDENCE, PersonOwnerFKey, PersonSeizedFromFKey, PersonReleasedToFKey "
        "FROM EVP_PRP WHERE EVPNO = 'SO26EVP000001'");
    ASSERT_TRUE(item.next());
    EXPECT_EQ(item.value(0).toString(), QStringLiteral("TYPE1"));
    EXPECT_EQ(item.value(1).toString(), QStringLiteral("RED BICYCLE"));
    EXPECT_EQ(item.value(2).toString(), QStringLiteral("SN1"));
    EXPECT_EQ(item.value(3).toString(), QStringLiteral("OAN1"));
    EXPECT_EQ(item.value(4).toString(), QStringLiteral("M1"));
    EXPECT_EQ(item.value(5).toString(), QStringLiteral("ACME"));
    EXPECT_DOUBLE_EQ(item.value(6).toDouble(), 120.5);
    EXPECT_DOUBLE_EQ(item.value(7).toDouble(), 60.0);
    EXPECT_EQ(routines::detail::dateTimeValue(item.value(8)), QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
    EXPECT_EQ(item.value(9).toInt(), 0); // found property
    EXPECT_EQ(item.value(10).toString(), QStringLiteral("PEROWNER"));
    EXPECT_EQ(item.value(11).toString(), QStringLiteral("PERSEIZED"));
    // A NULL released-to key is copied as NULL, not as empty text.
    EXPECT_TRUE(item.value(12).isNull());

    EXPECT_EQ(r->offense().scalar("SELECT EVPNO FROM OFF_PRP WHERE UniqueKey = 'P1'").toString(),
              QStringLiteral("SO26EVP000001"));
    EXPECT_EQ(r->offense().scalar("SELECT EVPNO FROM OFF_PRP WHERE UniqueKey = 'P0'").toString(), QString());
    // Importing the same entry into the same item again is harmless.
    EXPECT_EQ(routines::importOffenseProperty(r->evidence(), "SO26EVP000001", "P1"), 0);
}

TEST_P(ServerRoutinesTest, ImportOffensePropertyRefusals)
{
    r->evidence().exec(
        "INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, DESCRIPT) VALUES ('K1', 'SO26EVP000001', 'KEEP')");
    r->evidence().exec(
        "INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, DESCRIPT) VALUES ('K2', 'SO26EVP000002', 'KEEP')");
    r->offense().exec("INSERT INTO OFF_PRP (UniqueKey, OffenseNo, Code, Descript) VALUES ('P1', "
                      "'SO26OFF000001', 'E', 'NEW')");
    // Unknown and empty entry keys are both refused as OffensePropertyNotFound.
    EXPECT_EQ(routines::importOffenseProperty(r->evidence(), "SO26EVP000001", "NOPE"),
              routines::OffensePropertyNotFound);
    EXPECT_EQ(routines::importOffenseProperty(r->evidence(), "SO26EVP000001", ""),
              routines::OffensePropertyNotFound);
    // An unknown item is refused, and the entry stays unlinked.
    EXPECT_EQ(routines::importOffenseProperty(r->evidence(), "SO26EVP000099", "P1"), routines::ItemNotFound);
    EXPECT_TRUE(r->offense().scalar("SELECT EVPNO FROM OFF_PRP WHERE UniqueKey = 'P1'").isNull());
    ASSERT_EQ(routines::importOffenseProperty(r->evidence(), "SO26EVP000001", "P1"), 0);
    // An entry already imported into one item cannot go into another: the second item keeps its
    // description, and the link stays on the first.
    EXPECT_EQ(routines::importOffenseProperty(r->evidence(), "SO26EVP000002", "P1"),
              routines::ImportedIntoAnotherItem);
    EXPECT_EQ(r->evidence().scalar("SELECT DESCRIPT FROM EVP_PRP WHERE EVPNO = 'SO26EVP000002'").toString(),
              QStringLiteral("KEEP"));
    EXPECT_EQ(r->offense().scalar("SELECT EVPNO FROM OFF_PRP WHERE UniqueKey = 'P1'").toString(),
              QStringLiteral("SO26EVP000001"));
}

TEST_P(ServerRoutinesTest, OffenseAccessIsOpenUnlessRestricted)
{
    r->offense().exec(
        "INSERT INTO OffenseAccess (UniqueKey, OffenseNo, PerNo) VALUES ('A1', 'SO26OFF000002', '100')");
    r->offense().exec(
        "INSERT INTO OffenseAccess (UniqueKey, OffenseNo, PerNo) VALUES ('A2', 'SO26OFF000002', '200')");
    // Asked on another database's connection, as the access module does.
    WdSqlDatabase& db = r->empMast();
    // An offense without OffenseAccess rows is open to anyone, even to an empty person number.
    EXPECT_TRUE(routines::personHasOffenseAccess(db, "SO26OFF000001", "100"));
    EXPECT_TRUE(routines::personHasOffenseAccess(db, "SO26OFF000001", ""));
    EXPECT_TRUE(routines::personHasOffenseAccess(db, "SO26OFF000002", "100"));
    // Both the offense number and the person number are trimmed before matching.
    EXPECT_TRUE(routines::personHasOffenseAccess(db, " SO26OFF000002 ", " 200 "));
    // Once an offense has rows, only the listed person numbers get access; an unlisted, empty or
    // statement-like number does not.
    EXPECT_FALSE(routines::personHasOffenseAccess(db, "SO26OFF000002", "300"));
    EXPECT_FALSE(routines::personHasOffenseAccess(db, "SO26OFF000002", ""));
    EXPECT_FALSE(routines::personHasOffenseAccess(db, "SO26OFF000002", "' OR '1'='1"));
}

TEST_P(ServerRoutinesTest, JuvenileAgeOfARuleComesFromTheSharedSettings)
{
    // A JuvenileAges row for rule S sets the age for that rule alone.
    r->cfg().exec("INSERT INTO SHAREDINI (VariableGroup, VariableId, VariableValue, UniqueKey) VALUES "
                  "('JuvenileAges', 'S', '17', 'J1')");
    const QVariant birth = QDateTime(QDate(2008, 12, 1), QTime(0, 0)); // 17 on 2026-03-15
    const QVariant today = r->now;
    WdSqlDatabase& mni = r->offense();
    // The General rule and an empty rule both use the general age of majority, which the test
    // expects to be above 17.
    EXPECT_TRUE(routines::isJuvenile2(mni, birth, today, today, "General"));
    EXPECT_TRUE(routines::isJuvenile2(mni, birth, today, today, ""));
    // Under rule S the age from SHAREDINI is 17, so a 17-year-old is no longer juvenile.
    EXPECT_FALSE(routines::isJuvenile2(mni, birth, today, today, "S"));
    // A rule without a row falls back to the general age.
    EXPECT_TRUE(routines::isJuvenile2(mni, birth, today, today, "V"));
    // With no birth date the person is never juvenile.
    EXPECT_FALSE(routines::isJuvenile2(mni, QVariant(), today, today, "General"));
    r->changeSettings([](routines::RoutineSettings& s) { s.ageOfMajority = 16; });
    // Lowering the age of majority to 16 makes the 17-year-old an adult under the General rule.
    EXPECT_FALSE(routines::isJuvenile2(mni, birth, today, today, "General"));
}

TEST_P(ServerRoutinesTest, StoredProcedureCallsReachTheRoutines)
{
    // Registers the routines these procedure calls are routed to; it must run before the first
    // execProc.
    routines::registerSuiteServerRoutines();
    addUser({"jsmith", "100", hashOf(password), daysAgo(10)});

    WdMSStoredProc loginCall(&r->empMast(), QStringLiteral("wdsp_Login"));
    Params& p = loginCall.params();
    p.add("RETURN_VALUE", QMetaType::Int, ParamDirection::Result);
    p.add("UserName", QMetaType::QString, ParamDirection::Input, 15).value = "jsmith";
    p.add("Password", QMetaType::QString, ParamDirection::Input, 15).value = password;
    p.add("PasswordExpired", QMetaType::Bool, ParamDirection::InputOutput).value = false;
    p.add("ErrorMessage", QMetaType::QString, ParamDirection::InputOutput, 300).value = QString();
    p.add("PrimaryLogin", QMetaType::Bool).value = true;
    p.add("ModuleName", QMetaType::QString, ParamDirection::Input, 128).value = "ExhibitKeeper";
    p.add("ModuleVersion", QMetaType::QString, ParamDirection::Input, 128).value = "1.0";
    p.add("LoginSessionKey", QMetaType::QString, ParamDirection::InputOutput, 22).value = QString();
    loginCall.execProc();
    // A nonzero RETURN_VALUE means the login was accepted and zero means refused, as the second
    // call shows.
    EXPECT_NE(p.value("RETURN_VALUE").toInt(), 0);
    EXPECT_FALSE(p.value("PasswordExpired").toBool());
    const QString key = p.value("LoginSessionKey").toString();
    EXPECT_EQ(key.size(), 22);
    // The same call object is run again with only the password changed; the other parameters keep
    // their values.
    p.setValue("Password", "wrong");
    loginCall.execProc();
    EXPECT_EQ(p.value("RETURN_VALUE").toInt(), 0);
    EXPECT_EQ(p.value("ErrorMessage").toString(), invalidLogin);

    WdMSStoredProc logoutCall(&r->empMast(), QStringLiteral("wdsp_Logout"));
    logoutCall.params().add("RETURN_VALUE", QMetaType::Int, ParamDirection::Result);
    logoutCall.params().add("LoginSessionKey", QMetaType::QString).value = key;
    logoutCall.execProc();
    EXPECT_FALSE(r->empMast()
                     .scalar("SELECT LogoutTime FROM LoginSessions WHERE LoginSessionKey = :k", {{"k", key}})
                     .isNull());

    WdMSStoredProc strength(&r->empMast(), QStringLiteral("WDSP_CHECKPASSWORDSTRENGTH"));
    strength.params().add("RETURN_VALUE", QMetaType::Bool, ParamDirection::Result);
    strength.params().add("UserName", QMetaType::QString).value = "jsmith";
    strength.params().add("Password", QMetaType::QString).value = "short1";
    strength.params().add("ErrorMessage", QMetaType::QString, ParamDirection::InputOutput);
    strength.execProc();
    // A six-character password is refused, and the reason comes back in the InputOutput
    // ErrorMessage parameter.
    EXPECT_FALSE(strength.params().value("RETURN_VALUE").toBool());
    EXPECT_EQ(strength.params().value("ErrorMessage").toString(),
              "The password must be at least 8 characters long.");

    // Numbers are fetched on the configuration connection and new evidence records on the evidence
    // connection, as in the direct calls above.
    WdMSStoredProc number(&r->cfg(), QStringLiteral("wdsp_GetNextNumber"));
    number.params().add("RETURN_VALUE", QMetaType::Int, ParamDirection::Result);
    number.params().add("NumberType", QMetaType::QString, ParamDirection::Input, 3).value = "OFF";
    number.params().add("Agency", QMetaType::QString, ParamDirection::Input, 4).value = "SO";
    number.params().add("ServerKey", QMetaType::QString, ParamDirection::Input, 22).value = "KEY";
    number.params().add("NextNumber", QMetaType::QString, ParamDirection::InputOutput, 15).value = QString();
    number.execProc();
    EXPECT_EQ(number.params().value("RETURN_VALUE").toInt(), 0);
    EXPECT_EQ(number.params().value("NextNumber").toString(), "SO26OFF000001");

    WdMSStoredProc newItem(&r->evidence(), QStringLiteral("spwd_AddNewEvidenceRecord"));
    newItem.params().add("RETURN_VALUE", QMetaType::Int, ParamDirection::Result);
    newItem.params().add("inUserName", QMetaType::QString).value = "jsmith";
    newItem.params().add("inAgency", QMetaType::QString).value = "SO";
    newItem.params().add("inServerKey", QMetaType::QString).value = "KEY";
    newItem.params().add("outNewEvpNo", QMetaType::QString, ParamDirection::Output);
    newItem.execProc();
    EXPECT_EQ(newItem.params().value("RETURN_VALUE").toInt(), 0);
    EXPECT_EQ(newItem.params().value("outNewEvpNo").toString(), "SO26EVP000001");

    // Functions take their arguments in order.
    WdMSStoredProc fullName(&r->offense(), QStringLiteral("fnwd_MakeFullName"));
    fullName.params().add("RETURN_VALUE", QMetaType::QString, ParamDirection::Result);
    fullName.params().add("First").value = "JOHN";
    fullName.params().add("Middle").value = "Q";
    fullName.params().add("Last").value = "DOE";
    fullName.params().add("Title").value = "JR";
    fullName.execProc();
    // The last name and title come first, then the first and middle names after a comma.
    EXPECT_EQ(fullName.params().value("RETURN_VALUE").toString(), "DOE JR, JOHN Q");

    WdMSStoredProc exhibit(&r->evidence(), QStringLiteral("fnwd_GetNextExhibitNo"));
    // This call adds no RETURN_VALUE, and the function's result is read from the Output parameter
    // instead.
    exhibit.params().add("NextExhibitNo", QMetaType::Int, ParamDirection::Output);
    exhibit.params().add("OffenseNo", QMetaType::QString).value = "SO26OFF000001";
    exhibit.execProc();
    EXPECT_EQ(exhibit.params().value("NextExhibitNo").toInt(), 1);

    WdMSStoredProc check(&r->empMast(), QStringLiteral("fnwd_CheckPassword"));
    check.params().add("UserName").value = "jsmith";
    check.params().add("Password").value = password;
    check.execProc();
    // No RETURN_VALUE parameter was added, yet the test expects the result to be readable under
    // that name.
    EXPECT_TRUE(check.params().value("RETURN_VALUE").toBool());
}

// Instantiates the per-engine suite; engineParamName names each instance after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, ServerRoutinesTest, ::testing::ValuesIn(allEngines()), engineParamName);
