// The login, session and password routines of the employee database.
#include "db/ServerRoutines.h"

#include "db/Error.h"
#include "db/PasswordHash.h"
#include "db/RoutineSupport.h"
#include "db/UniqueKey.h"
#include "db/WdSqlDatabase.h"

#include <QHash>
#include <QMutex>
#include <QSqlQuery>
#include <QSysInfo>
#include <limits>
#include <optional>

namespace ek::routines {

using detail::dateTimeValue;
using detail::fitted;
using detail::flagValue;

namespace {

// The same text is used for an unknown name and for a wrong password, so a refusal does not reveal
// which names exist.
const QString invalidLoginMessage = QStringLiteral("Invalid user name or password.");
const QString disabledMessage =
    QStringLiteral("This account is disabled. Please contact your administrator.");

// The widths passed to fitted() for the text columns of the history and session rows; the message
// column gets the wider one.
constexpr int historyTextWidth = 128;
constexpr int messageWidth = 300;

QString lockedMessage(qint64 secondsLeft)
{
    // Rounds up to whole minutes, with at least one. 61 s gives (61+59)/60 = 2 minutes; 0 or a
    // negative count gives 1.
    const qint64 minutes = qMax<qint64>(1, (secondsLeft + 59) / 60);
    return QStringLiteral("This account is temporarily locked after too many failed login attempts. "
                          "Please try again in %1 %2.")
        .arg(minutes)
        .arg(minutes == 1 ? QStringLiteral("minute") : QStringLiteral("minutes"));
}

QString lockedMessage(const QDateTime& lockedUntil, const QDateTime& now)
{
    return lockedMessage(now.secsTo(lockedUntil));
}

// found stays false when there is no row. active starts true, as a user does until the row says
// otherwise.
struct UserRow
{
    bool found = false;
    QString userName; // as stored
    QString passwordHash;
    QDateTime pwdLastChanged;
    bool pwdChangeNow = false;
    QDateTime lockedUntil;
    bool active = true;
};

// Names compare without regard to letter case, as the suite's users expect, and are unique that
// way; `name` comes trimmed. The comparison is the login name's index lookup on either engine.
UserRow findUser(WdSqlDatabase& db, const QString& name)
{
    UserRow user;
    // An empty name is never looked up; it comes back as not found.
    if (name.isEmpty())
        return user;
    QSqlQuery q = db.exec(QStringLiteral("SELECT UserName, EncryptedPassword, PwdLastChanged, PwdChangeNow, LockedUntil, Active "
                                         "FROM EmpMast..USERS WHERE UserName = :Name"),
                          {{QStringLiteral("Name"), name}});
    if (!q.next())
        return user;
    user.found = true;
    user.userName = q.value(0).toString();
    user.passwordHash = q.value(1).toString();
    user.pwdLastChanged = dateTimeValue(q.value(2));
    user.pwdChangeNow = flagValue(q.value(3));
    user.lockedUntil = dateTimeValue(q.value(4));
    user.active = flagValue(q.value(5), true);
    return user;
}

// A hash to verify against when the name is unknown, so that an unknown name takes as long to
// refuse as a wrong password.
const QString& decoyHash()
{
    // Made once per process from a fresh unique key. Only the cost of verifying against it
    // matters: login() discards the result.
    static const QString hash = hashPassword(newUniqueKey());
    return hash;
}

bool passwordExpired(const UserRow& user, const QDateTime& now, const RoutineSettings& s)
{
    // The change-now flag expires the password whatever its age. A maximum age of zero or less
    // turns ageing off.
    if (user.pwdChangeNow)
        return true;
    if (s.maximumPasswordAgeDays <= 0)
        return false;
    // An unknown change date counts as expired. With a 90-day maximum, a password changed 91 days
    // before now is expired.
    return !user.pwdLastChanged.isValid() || user.pwdLastChanged.addDays(s.maximumPasswordAgeDays) < now;
}

// Counts a failed login of an existing user; the time the name is locked until, when this failure
// locked it. A lock that has run out starts the count afresh.
QDateTime countFailure(WdSqlDatabase& db, const QString& storedName, const QDateTime& now,
                       const RoutineSettings& s)
{
    // A limit of zero or less means the name is never locked, because the count cannot reach
    // INT_MAX.
    const int limit = s.failedLoginLimit > 0 ? s.failedLoginLimit : std::numeric_limits<int>::max();
    const QDateTime lockUntil = now.addSecs(qint64(s.lockMinutes) * 60);
    // The count and the lock are computed in one UPDATE from the row's current values, not read
    // and then written back, so failures on several workstations each add one. Example with limit
    // 3: FailedLogins 2 and no lock gives 3, which reaches the limit, so LockedUntil becomes now
    // plus lockMinutes. A lock that has run out restarts the count at 1 and is cleared unless the
    // limit is 1.
    QSqlQuery q = db.exec(
        QStringLiteral("UPDATE EmpMast..USERS SET "
                       "FailedLogins = CASE WHEN LockedUntil IS NOT NULL AND LockedUntil <= :Now THEN 1 "
                       "ELSE COALESCE(FailedLogins, 0) + 1 END, "
                       "LockedUntil = CASE "
                       "WHEN (CASE WHEN LockedUntil IS NOT NULL AND LockedUntil <= :Now THEN 1 "
                       "ELSE COALESCE(FailedLogins, 0) + 1 END) >= :Limit THEN :LockUntil "
                       "WHEN LockedUntil IS NOT NULL AND LockedUntil <= :Now THEN NULL "
                       "ELSE LockedUntil END "
                       "WHERE UserName = :UserName "
                       "RETURNING LockedUntil"),
        {{QStringLiteral("Now"), now},
         {QStringLiteral("Limit"), limit},
         {QStringLiteral("LockUntil"), lockUntil},
         {QStringLiteral("UserName"), storedName}});
    // No row means the user vanished after findUser(), so nothing was locked.
    if (!q.next())
        return {};
    const QDateTime lockedUntil = dateTimeValue(q.value(0));
    // Only a lock that still lies ahead is returned. This includes one that another workstation
    // set in the meantime, which the ELSE branch keeps.
    return lockedUntil.isValid() && lockedUntil > now ? lockedUntil : QDateTime();
}

// Clears the failure count of a user who has just logged in; false when the name was locked in the
// meantime by failures on another workstation.
bool clearFailures(WdSqlDatabase& db, const QString& storedName, const QDateTime& now)
{
    // The WHERE clause clears the count only while no lock is in force, so a lock set between the
    // check and this update is not wiped out.
    return db.executeNonQuery(
               QStringLiteral("UPDATE EmpMast..USERS SET FailedLogins = 0, LockedUntil = NULL "
                              "WHERE UserName = :UserName AND (LockedUntil IS NULL OR LockedUntil <= :Now)"),
               {{QStringLiteral("UserName"), storedName}, {QStringLiteral("Now"), now}}) > 0;
}

QDateTime currentLock(WdSqlDatabase& db, const QString& storedName)
{
    // Read after clearFailures() failed, to tell the user how long the new lock lasts. If it has
    // already run out, the caller falls back to the invalid-login text.
    return dateTimeValue(
        db.scalar(QStringLiteral("SELECT LockedUntil FROM EmpMast..USERS WHERE UserName = :UserName"),
                  {{QStringLiteral("UserName"), storedName}}));
}

struct LoginEvent
{
    QString userName;
    bool success = false;
    bool primaryLogin = false;
    QString moduleName;
    QString moduleVersion;
    QString sessionKey;
    QString message;
};

// The history never holds a password: only who, when, where, with which module and the outcome.
void writeHistoryRow(WdSqlDatabase& db, const LoginEvent& e, const QDateTime& now)
{
    // An empty session key is bound as a typed null string, so the column gets NULL instead of an
    // empty string. Every text is passed through fitted() with its column's width.
    db.exec(QStringLiteral(
                "INSERT INTO EmpMast..LoginHistory (UniqueKey, UserName, LoginTime, Success, PrimaryLogin, "
                "ModuleName, ModuleVersion, Workstation, LoginSessionKey, Message) "
                "VALUES (:UniqueKey, :UserName, :LoginTime, :Success, :PrimaryLogin, :ModuleName, "
                ":ModuleVersion, :Workstation, :LoginSessionKey, :Message)"),
            {{QStringLiteral("UniqueKey"), newUniqueKey()},
             {QStringLiteral("UserName"), fitted(e.userName, historyTextWidth)},
             {QStringLiteral("LoginTime"), now},
             {QStringLiteral("Success"), e.success ? 1 : 0},
             {QStringLiteral("PrimaryLogin"), e.primaryLogin ? 1 : 0},
             {QStringLiteral("ModuleName"), fitted(e.moduleName, historyTextWidth)},
             {QStringLiteral("ModuleVersion"), fitted(e.moduleVersion, historyTextWidth)},
             {QStringLiteral("Workstation"), fitted(QSysInfo::machineHostName(), historyTextWidth)},
             {QStringLiteral("LoginSessionKey"),
              e.sessionKey.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : e.sessionKey},
             {QStringLiteral("Message"), fitted(e.message, messageWidth)}});
}

QString openSession(WdSqlDatabase& db, const LoginEvent& e, const QDateTime& now)
{
    // A fresh key for each session; login() returns it as loginSessionKey.
    const QString key = newUniqueKey();
    db.exec(
        QStringLiteral(
            "INSERT INTO EmpMast..LoginSessions (LoginSessionKey, UserName, ModuleName, ModuleVersion, "
            "Workstation, LoginTime) "
            "VALUES (:LoginSessionKey, :UserName, :ModuleName, :ModuleVersion, :Workstation, :LoginTime)"),
        {{QStringLiteral("LoginSessionKey"), key},
         {QStringLiteral("UserName"), fitted(e.userName, historyTextWidth)},
         {QStringLiteral("ModuleName"), fitted(e.moduleName, historyTextWidth)},
         {QStringLiteral("ModuleVersion"), fitted(e.moduleVersion, historyTextWidth)},
         {QStringLiteral("Workstation"), fitted(QSysInfo::machineHostName(), historyTextWidth)},
         {QStringLiteral("LoginTime"), now}});
    return key;
}

// Writes the refusal to the history in the caller's transaction. The result stays not accepted and
// carries the message.
LoginResult refuse(WdSqlDatabase& db, LoginEvent event, const QString& message, const QDateTime& now)
{
    event.message = message;
    writeHistoryRow(db, event, now);
    LoginResult result;
    result.errorMessage = message;
    return result;
}

// On a shared server the workstation never reads a stored hash and never writes the failure count:
// it asks the server for the hash's salt and limits, hashes the typed password with them, and the
// server's own function (db/SuitePrivileges.h) compares, counts and locks, by its own clock and the
// suite's login policy; the program's RoutineSettings limits apply to SQLite suites only.
struct ServerCheck
{
    enum Outcome { Accepted, Refused, Locked, Disabled };
    // Refused is also the outcome when the server returns no row or an outcome text it does not
    // know.
    Outcome outcome = Refused;
    QString userName; // as stored; empty for an unknown name
    // How long the name stays locked, on the server's clock; none when it is not locked.
    std::optional<qint64> secondsLocked;
};

// The tickets the server gave for the users whose passwords this program has checked last, by
// upper-cased name: the password change that follows a login may run on another connection.
QMutex ticketsMutex;
// Holds one ticket per name: each accepted check replaces the last one, and takeTicket() removes
// it, so a ticket serves one change only.
QHash<QString, QString> passwordTickets;

void keepTicket(const QString& userName, const QString& ticket)
{
    QMutexLocker lock(&ticketsMutex);
    // The key is trimmed and upper-cased, so " alice" and "ALICE" share one ticket.
    passwordTickets.insert(userName.trimmed().toUpper(), ticket);
}

QString takeTicket(const QString& userName)
{
    QMutexLocker lock(&ticketsMutex);
    // A name with no ticket yields an empty string, which is still sent to the server.
    return passwordTickets.take(userName.trimmed().toUpper());
}

// The candidate is made before the check's transaction, which so holds the user's row only for the
// comparison.
QString serverCandidate(WdSqlDatabase& db, const QString& name, const QString& password)
{
    // The server's answer for the name is the prefix that passwordCandidate() combines with the
    // typed password.
    const QString prefix =
        db.scalar(QStringLiteral("SELECT EmpMast..ek_login_parameters(:Name)"), {{QStringLiteral("Name"), name}}).toString();
    return passwordCandidate(prefix, password);
}

// Joins the caller's transaction, which commits the count.
ServerCheck checkOnServer(WdSqlDatabase& db, const QString& name, const QString& candidate)
{
    static const QString sql =
        QStringLiteral("SELECT outcome, user_name, seconds_locked, ticket FROM EmpMast..ek_login_check(:Name, :Candidate)");
    ServerCheck check;
    // A DbError is rethrown with only its message and SQL, so the bound candidate hash does not
    // leave this function inside the error.
    try {
        QSqlQuery q = db.exec(sql, {{QStringLiteral("Name"), name}, {QStringLiteral("Candidate"), candidate}});
        if (!q.next())
            return check;
        const QString outcome = q.value(0).toString();
        // Any outcome text other than the three known ones is treated as a refusal.
        check.outcome = outcome == QLatin1String("accepted")   ? ServerCheck::Accepted
                        : outcome == QLatin1String("locked")   ? ServerCheck::Locked
                        : outcome == QLatin1String("disabled") ? ServerCheck::Disabled
                                                               : ServerCheck::Refused;
        check.userName = q.value(1).toString();
        if (!q.value(2).isNull())
            check.secondsLocked = q.value(2).toLongLong();
        // A ticket is kept only for an accepted check: a refused password gives no right to change
        // it.
        if (check.outcome == ServerCheck::Accepted)
            keepTicket(check.userName, q.value(3).toString());
    } catch (const DbError& e) {
        // The error would carry the bound values, and with them the candidate hash.
        throw DbError(e.message(), e.sql());
    }
    return check;
}

LoginResult loginOnServer(WdSqlDatabase& db, LoginEvent event, const QString& password, const QDateTime& now,
                          const RoutineSettings& s)
{
    const QString candidate = serverCandidate(db, event.userName, password);
    Transaction tx(db);
    const ServerCheck check = checkOnServer(db, event.userName, candidate);
    LoginResult result;
    switch (check.outcome) {
    case ServerCheck::Locked:
        // A lock with no time left reported gives lockedMessage(0), which is "1 minute".
        result = refuse(db, event, lockedMessage(check.secondsLocked.value_or(0)), now);
        break;
    case ServerCheck::Refused:
        // A refusal that carries seconds means this very failure locked the name, so the lock
        // message replaces the invalid-login text.
        result = refuse(db, event, check.secondsLocked ? lockedMessage(*check.secondsLocked) : invalidLoginMessage, now);
        break;
    case ServerCheck::Disabled:
        result = refuse(db, event, disabledMessage, now);
        break;
    case ServerCheck::Accepted: {
        // Only the ageing columns are read. With no row, pwdLastChanged stays invalid, which
        // counts as expired whenever a maximum age is set.
        QSqlQuery q = db.exec(QStringLiteral("SELECT PwdLastChanged, PwdChangeNow FROM EmpMast..USERS WHERE UserName = :UserName"),
                              {{QStringLiteral("UserName"), check.userName}});
        UserRow user;
        if (q.next()) {
            user.pwdLastChanged = dateTimeValue(q.value(0));
            user.pwdChangeNow = flagValue(q.value(1));
        }
        // History and session record the name as stored on the server, not as typed.
        event.userName = check.userName.trimmed();
        event.success = true;
        if (event.primaryLogin)
            event.sessionKey = result.loginSessionKey = openSession(db, event, now);
        writeHistoryRow(db, event, now);
        result.accepted = true;
        result.passwordExpired = passwordExpired(user, now, s);
        break;
    }
    }
    // One commit covers the server's count, the session and the history row. An exception before
    // it leaves the Transaction uncommitted.
    tx.commit();
    return result;
}

} // namespace

LoginResult login(WdSqlDatabase& db, const QString& userName, const QString& password, bool primaryLogin,
                  const QString& moduleName, const QString& moduleVersion)
{
    const RoutineSettings s = routineSettings();
    // All times of one login come from this one reading of the settings' clock.
    const QDateTime now = s.clock();
    LoginEvent event{userName.trimmed(), false, primaryLogin, moduleName, moduleVersion, {}, {}};
    // PostgreSQL checks on the server; every other engine checks locally against EmpMast..USERS.
    if (db.engine() == Engine::PostgreSQL)
        return loginOnServer(db, event, password, now, s);
    const UserRow user = findUser(db, event.userName);

    // A name still locked is refused before its password is verified, so no further failure is
    // counted while the lock runs.
    if (user.found && user.lockedUntil.isValid() && user.lockedUntil > now) {
        Transaction tx(db);
        const LoginResult result = refuse(db, event, lockedMessage(user.lockedUntil, now), now);
        tx.commit();
        return result;
    }

    bool passwordMatches = false;
    if (user.found)
        passwordMatches = verifyPassword(user.passwordHash, password);
    else
        verifyPassword(decoyHash(), password);
    if (!passwordMatches) {
        Transaction tx(db);
        // An unknown name counts no failure, because there is no row to count on; it gets the
        // invalid-login text.
        const QDateTime lockedNow = user.found ? countFailure(db, user.userName, now, s) : QDateTime();
        const LoginResult result =
            refuse(db, event, lockedNow.isValid() ? lockedMessage(lockedNow, now) : invalidLoginMessage, now);
        tx.commit();
        return result;
    }

    Transaction tx(db);
    // An inactive account is refused only after a correct password. A wrong one still gets the
    // invalid-login text and counts towards the lock.
    if (!user.active) {
        const LoginResult result = refuse(db, event, disabledMessage, now);
        tx.commit();
        return result;
    }
    // If another workstation locked the name between verifying and now, the login is refused after
    // all.
    if (!clearFailures(db, user.userName, now)) {
        const QDateTime lockedUntil = currentLock(db, user.userName);
        const LoginResult result = refuse(
            db, event, lockedUntil.isValid() ? lockedMessage(lockedUntil, now) : invalidLoginMessage, now);
        tx.commit();
        return result;
    }
    LoginResult result;
    // History and session record the stored spelling of the name.
    event.userName = user.userName.trimmed();
    event.success = true;
    if (primaryLogin)
        event.sessionKey = result.loginSessionKey = openSession(db, event, now);
    writeHistoryRow(db, event, now);
    tx.commit();
    result.accepted = true;
    // Ageing is judged from the row read before the transaction; this transaction does not change
    // those columns.
    result.passwordExpired = passwordExpired(user, now, s);
    return result;
}

void logout(WdSqlDatabase& db, const QString& loginSessionKey)
{
    // A blank key touches nothing.
    if (loginSessionKey.trimmed().isEmpty())
        return;
    // The LogoutTime IS NULL condition keeps the first logout time when a session is logged out
    // twice.
    db.executeNonQuery(QStringLiteral("UPDATE EmpMast..LoginSessions SET LogoutTime = :Now "
                                      "WHERE LoginSessionKey = :LoginSessionKey AND LogoutTime IS NULL"),
                       {{QStringLiteral("Now"), routineSettings().clock()},
                        {QStringLiteral("LoginSessionKey"), loginSessionKey.trimmed()}});
}

QString writeLoginHistory(WdSqlDatabase& db, const QString& userName, bool success, bool primaryLogin,
                          const QString& moduleName, const QString& moduleVersion)
{
    const QDateTime now = routineSettings().clock();
    // The user is not looked up: the row is written for whatever name is given.
    LoginEvent event{userName.trimmed(), success, primaryLogin, moduleName, moduleVersion, {}, {}};
    Transaction tx(db);
    // A session opens only for a successful primary login; otherwise the empty key is returned.
    if (success && primaryLogin)
        event.sessionKey = openSession(db, event, now);
    writeHistoryRow(db, event, now);
    tx.commit();
    return event.sessionKey;
}

bool checkPasswordStrength(const QString& userName, const QString& password, QString* errorMessage)
{
    const RoutineSettings s = routineSettings();
    QString problem;
    bool hasLetter = false;
    bool hasDigit = false;
    for (const QChar c : password) {
        hasLetter = hasLetter || c.isLetter();
        hasDigit = hasDigit || c.isDigit();
    }
    // Rules are checked in order (length, then letter and digit, then the name), and only the
    // first broken one is described. With a minimum of 8, "abc" gets the length message even when
    // a digit is also required.
    if (password.size() < s.minimumPasswordLength)
        problem =
            QStringLiteral("The password must be at least %1 characters long.").arg(s.minimumPasswordLength);
    else if ((s.passwordNeedsLetter && !hasLetter) || (s.passwordNeedsDigit && !hasDigit))
        problem = s.passwordNeedsLetter && s.passwordNeedsDigit
                      ? QStringLiteral("The password must contain at least one letter and one digit.")
                  : s.passwordNeedsLetter ? QStringLiteral("The password must contain at least one letter.")
                                          : QStringLiteral("The password must contain at least one digit.");
    else if (!s.passwordMayEqualUserName && !userName.trimmed().isEmpty() &&
             password.trimmed().compare(userName.trimmed(), Qt::CaseInsensitive) == 0)
        problem = QStringLiteral("The password must not be the same as the user name.");
    // errorMessage may be null when only the verdict is wanted.
    if (errorMessage)
        *errorMessage = problem;
    return problem.isEmpty();
}

bool checkPassword(WdSqlDatabase& db, const QString& userName, const QString& password)
{
    const QString name = userName.trimmed();
    if (db.engine() == Engine::PostgreSQL) {
        // A wrong password counts as a failed login there: the check must not become a way around the lock.
        const QString candidate = serverCandidate(db, name, password);
        Transaction tx(db);
        // The check's own transaction commits the failure count the server may have written.
        const bool accepted = checkOnServer(db, name, candidate).outcome == ServerCheck::Accepted;
        tx.commit();
        return accepted;
    }
    const UserRow user = findUser(db, name);
    // The local check only reads the row: it counts no failure and writes nothing.
    return user.found && user.active && verifyPassword(user.passwordHash, password);
}

bool changePassword(WdSqlDatabase& db, const QString& userName, const QString& storedForm)
{
    const QString& stored = storedForm;
    const QString name = userName.trimmed();
    try {
        // takeTicket() removes the ticket before the call, so a failing call also uses it up.
        if (db.engine() == Engine::PostgreSQL)
            return db.scalar(QStringLiteral("SELECT EmpMast..ek_set_password(:UserName, :Ticket, :EncryptedPassword)"),
                             {{QStringLiteral("UserName"), name},
                              {QStringLiteral("Ticket"), takeTicket(name)},
                              {QStringLiteral("EncryptedPassword"), stored}})
                .toBool();
        const QDateTime now = routineSettings().clock();
        // A name with no row changes nothing, so the result is false.
        return db.executeNonQuery(QStringLiteral("UPDATE EmpMast..USERS SET EncryptedPassword = :EncryptedPassword, "
                                                 "PwdLastChanged = :Now, PwdChangeNow = 0 WHERE UserName = :UserName"),
                                  {{QStringLiteral("EncryptedPassword"), stored},
                                   {QStringLiteral("Now"), now},
                                   {QStringLiteral("UserName"), name}})
               > 0;
    } catch (const DbError& e) {
        // The error would carry the bound values, and with them the password's stored form.
        throw DbError(e.message(), e.sql());
    }
}

QString encryptPassword(const QString& password)
{
    // The stored form is whatever hashPassword() produces for the password.
    return hashPassword(password);
}

} // namespace ek::routines
