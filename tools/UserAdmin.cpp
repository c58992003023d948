/*
 * Manages a suite's logins. It adds users (and their employee record when none exists), sets
 * passwords, writes the access catalogue, grants access levels and lists users with their levels.
 * Codes are trimmed and upper-cased before use. Passwords are upper-cased and checked by
 * typeablePassword, and only that stored form is encrypted and returned. Every write runs inside
 * one Transaction together with the existence checks it depends on, so a refused or failing step
 * commits nothing.
 */
#include "tools/UserAdmin.h"

#include "db/Error.h"
#include "db/ServerRoutines.h"
#include "db/UniqueKey.h"
#include "db/WdSqlDatabase.h"

#include <QHash>
#include <QSqlQuery>

namespace ek::tools {

namespace {

// Column limits, checked in code so that over-long input is refused with a message instead of
// reaching the database.
constexpr int userNameLength = 15;
constexpr int perNoLength = 15;
constexpr int osAccountLength = 30;
constexpr int codeLength = 30;

QString normalized(const QString& value)
{
    return value.trimmed().toUpper();
}

// For example, " pd01 " gives "PD01". An empty value, or one longer than maxLength after trimming,
// is refused.
QString requiredCode(const QString& value, const QString& what, int maxLength)
{
    const QString code = normalized(value);
    if (code.isEmpty())
        throw Error(QStringLiteral("The %1 is missing.").arg(what));
    if (code.size() > maxLength)
        throw Error(
            QStringLiteral("The %1 '%2' is longer than %3 characters.").arg(what, code).arg(maxLength));
    return code;
}

// Returns the upper-cased form to encrypt; an empty result from typeablePassword means refusal.
QString checkedPassword(const QString& userName, const QString& password)
{
    QString refusal;
    const QString stored = typeablePassword(userName, password, &refusal);
    if (stored.isEmpty())
        throw Error(QStringLiteral("The password is refused: %1").arg(refusal));
    return stored;
}

// Access rows are keyed by personnel number, so a login without one cannot be granted anything.
QString perNoOfUser(WdSqlDatabase& db, const QString& userName)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT PerNo FROM EmpMast..USERS WHERE UserName = :UserName"),
                          {{QStringLiteral("UserName"), userName}});
    if (!q.next())
        throw Error(QStringLiteral("There is no login '%1'.").arg(userName));
    const QString perNo = q.value(0).toString().trimmed();
    if (perNo.isEmpty())
        throw Error(QStringLiteral("The login '%1' has no personnel number.").arg(userName));
    return perNo;
}

// True when the query yields at least one row.
bool exists(WdSqlDatabase& db, const QString& sql, const QVariantMap& values)
{
    return db.exec(sql, values).next();
}

// Called only when no employee has perNo. NAME becomes "LAST, FIRST", e.g. "smith"/"ann" gives
// "SMITH, ANN", or just "SMITH" without a first name. The agency fills both agency columns.
void addEmployee(WdSqlDatabase& db, const NewUser& user, const QString& perNo, const QString& agency)
{
    const QString first = normalized(user.firstName);
    const QString last = normalized(user.lastName);
    if (last.isEmpty())
        throw Error(
            QStringLiteral("No employee has the personnel number '%1'; give --first and --last to add one.")
                .arg(perNo));
    db.exec(QStringLiteral("INSERT INTO EmpMast..EMPMAST (UNIQUEKEY, PERNO, FNAME, LNAME, NAME, "
                           "PrimaryAgency, AGENCY, HIDE) "
                           "VALUES (:UniqueKey, :PerNo, :First, :Last, :Name, :Agency, :Agency, 0)"),
            {{QStringLiteral("UniqueKey"), newUniqueKey()},
             {QStringLiteral("PerNo"), perNo},
             {QStringLiteral("First"), first},
             {QStringLiteral("Last"), last},
             {QStringLiteral("Name"), first.isEmpty() ? last : last + QStringLiteral(", ") + first},
             {QStringLiteral("Agency"), agency}});
}

} // namespace

// Length is checked first, and strength only when the length fits. refusal always receives the
// reason, which is empty on acceptance. The return value is the upper-cased password, or empty
// when refused.
QString typeablePassword(const QString& userName, const QString& password, QString* refusal)
{
    const QString stored = password.toUpper();
    QString reason;
    if (stored.size() > loginPasswordLength)
        reason =
            QStringLiteral("The password must not be longer than %1 characters.").arg(loginPasswordLength);
    else
        routines::checkPasswordStrength(userName, stored, &reason);
    if (refusal)
        *refusal = reason;
    return reason.isEmpty() ? stored : QString();
}

QString addUser(WdSqlDatabase& db, const NewUser& user)
{
    // All input is validated before the transaction opens; the password is checked against the
    // normalized login name.
    const QString userName = requiredCode(user.userName, QStringLiteral("login name"), userNameLength);
    const QString perNo = requiredCode(user.perNo, QStringLiteral("personnel number"), perNoLength);
    const QString osAccount = user.osAccount.trimmed();
    if (osAccount.size() > osAccountLength)
        throw Error(QStringLiteral("The account name '%1' is longer than %2 characters.")
                        .arg(osAccount)
                        .arg(osAccountLength));
    const QString agency = normalized(user.agency);
    const QString password = checkedPassword(userName, user.password);

    Transaction transaction(db);
    if (exists(db, QStringLiteral("SELECT 1 FROM EmpMast..USERS WHERE UserName = :UserName"),
               {{QStringLiteral("UserName"), userName}}))
        throw Error(QStringLiteral("The login '%1' exists already.").arg(userName));
    // An empty agency is allowed and not looked up.
    if (!agency.isEmpty() &&
        !exists(db, QStringLiteral("SELECT 1 FROM Cfg..CFGAGNCY WHERE ORG_ABBREV = :Agency"),
                {{QStringLiteral("Agency"), agency}}))
        throw Error(QStringLiteral("There is no agency '%1'.").arg(agency));
    // An existing employee is reused as is; the names in `user` are then not used.
    if (!exists(db, QStringLiteral("SELECT 1 FROM EmpMast..EMPMAST WHERE PERNO = :PerNo"),
                {{QStringLiteral("PerNo"), perNo}}))
        addEmployee(db, user, perNo, agency);
    // Without an OS account the column is NULL and OS authentication is off. A new login starts
    // active with no failed logins.
    db.exec(QStringLiteral(
                "INSERT INTO EmpMast..USERS (UserName, PerNo, WindowsUserName, UseWindowsAuthentication, "
                "EncryptedPassword, PwdLastChanged, PwdChangeNow, FailedLogins, Active) "
                "VALUES (:UserName, :PerNo, :OsAccount, :UseOsAccount, :EncryptedPassword, :Now, "
                ":ChangeNow, 0, 1)"),
            {{QStringLiteral("UserName"), userName},
             {QStringLiteral("PerNo"), perNo},
             {QStringLiteral("OsAccount"),
              osAccount.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : osAccount},
             {QStringLiteral("UseOsAccount"), osAccount.isEmpty() ? 0 : 1},
             {QStringLiteral("EncryptedPassword"), routines::encryptPassword(password)},
             {QStringLiteral("Now"), routines::routineSettings().clock()},
             {QStringLiteral("ChangeNow"), user.changePasswordAtLogin ? 1 : 0}});
    transaction.commit();
    // The caller gets the upper-cased form, which is what must be typed at login.
    return password;
}

QString setUserPassword(WdSqlDatabase& db, const QString& userName, const QString& password,
                        bool changePasswordAtLogin)
{
    // The login name is normalized first, so the lookup matches names stored by addUser.
    const QString name = normalized(userName);
    const QString stored = checkedPassword(name, password);
    Transaction transaction(db);
    // Besides the password, failed logins are reset to 0 and any lock is lifted.
    const int changed = db.executeNonQuery(
        QStringLiteral(
            "UPDATE EmpMast..USERS SET EncryptedPassword = :EncryptedPassword, PwdLastChanged = :Now, "
            "PwdChangeNow = :ChangeNow, FailedLogins = 0, LockedUntil = NULL WHERE UserName = :UserName"),
        {{QStringLiteral("EncryptedPassword"), routines::encryptPassword(stored)},
         {QStringLiteral("Now"), routines::routineSettings().clock()},
         {QStringLiteral("ChangeNow"), changePasswordAtLogin ? 1 : 0},
         {QStringLiteral("UserName"), name}});
    // Zero updated rows means no such login; the exception leaves the transaction uncommitted.
    if (changed == 0)
        throw Error(QStringLiteral("There is no login '%1'.").arg(name));
    transaction.commit();
    return stored;
}

const QStringList& grantableLevels()
{
    static const QStringList levels{QStringLiteral("FA"), QStringLiteral("LA"), QStringLiteral("XX")};
    return levels;
}

// Adds only the catalogue rows that do not exist yet and returns how many it added. A first run on
// an empty table adds 6 (RUN and ACCESS_INV at FA and LA, APPROVE_INV and VIEWJUV at FA); a repeat
// run adds 0.
int writeAccessCatalogue(WdSqlDatabase& db)
{
    struct Section
    {
        const char* module;
        const char* moduleDescription;
        const char* section;
        const char* description;
        bool limited;
    };
    static constexpr Section sections[] = {
        {"EVIDENCE", "Evidence and property", "RUN", "Run the evidence module", true},
        {"EVIDENCE", "Evidence and property", "ACCESS_INV", "Work with inventories", true},
        {"EVIDENCE", "Evidence and property", "APPROVE_INV", "Approve inventories", false},
        {"ALL_APPS", "All applications", "VIEWJUV", "View juvenile information", false},
    };
    int added = 0;
    for (const Section& s : sections) {
        for (const QString& level : {QStringLiteral("FA"), QStringLiteral("LA")}) {
            // LA rows exist only for sections marked limited.
            if (level == QLatin1String("LA") && !s.limited)
                continue;
            const QVariantMap key{{QStringLiteral("Suite"), defaultSuite},
                                  {QStringLiteral("Module"), QString::fromLatin1(s.module)},
                                  {QStringLiteral("Section"), QString::fromLatin1(s.section)},
                                  {QStringLiteral("Level"), level}};
            if (exists(db, QStringLiteral("SELECT 1 FROM UserAccess..UAMODULES WHERE SUITE = :Suite AND MODULE = :Module "
                                          "AND SECTION = :Section AND LEVEL = :Level"),
                       key))
                continue;
            QVariantMap row = key;
            row.insert(QStringLiteral("ModuleDesc"), QString::fromLatin1(s.moduleDescription));
            row.insert(QStringLiteral("SectionDesc"), QString::fromLatin1(s.description));
            row.insert(QStringLiteral("LevelDesc"),
                       level == QLatin1String("FA") ? QStringLiteral("Full access") : QStringLiteral("Limited access"));
            row.insert(QStringLiteral("UniqueKey"), newUniqueKey());
            db.exec(QStringLiteral("INSERT INTO UserAccess..UAMODULES (SUITE, MODULE, SECTION, LEVEL, MODULEDESC, SECTIONDESC, "
                                   "LEVELDESC, AVAILABLE, UNIQUEKEY) VALUES (:Suite, :Module, :Section, :Level, :ModuleDesc, "
                                   ":SectionDesc, :LevelDesc, 1, :UniqueKey)"),
                    row);
            ++added;
        }
    }
    return added;
}

void grantLevel(WdSqlDatabase& db, const QString& userName, const QString& suite, const QString& module,
                const QString& section, const QString& level)
{
    // The suite code may have up to 20 characters and the level up to 2, e.g. " fa " becomes "FA".
    const QVariantMap values{
        {QStringLiteral("Suite"), requiredCode(suite, QStringLiteral("suite"), 20)},
        {QStringLiteral("Module"), requiredCode(module, QStringLiteral("module"), codeLength)},
        {QStringLiteral("Section"), requiredCode(section, QStringLiteral("section"), codeLength)},
        {QStringLiteral("Level"), requiredCode(level, QStringLiteral("level"), 2)}};
    // Any other level reads as no access, and a section the suite does not know is never asked
    // for: either would leave the user without the right the administrator meant to give.
    if (!grantableLevels().contains(values.value(QStringLiteral("Level")).toString()))
        throw Error(QStringLiteral("The level '%1' is none of FA (full), LA (limited) or XX (none).")
                        .arg(values.value(QStringLiteral("Level")).toString()));
    Transaction transaction(db);
    QVariantMap row = values;
    // The section check ignores the level, since the catalogue need not list XX.
    row.remove(QStringLiteral("Level"));
    if (!exists(db, QStringLiteral("SELECT 1 FROM UserAccess..UAMODULES WHERE SUITE = :Suite AND MODULE = :Module "
                                   "AND SECTION = :Section"),
                row))
        throw Error(QStringLiteral("The suite %1 has no section %2 in module %3 (see UserAccess..UAMODULES).")
                        .arg(row.value(QStringLiteral("Suite")).toString(), row.value(QStringLiteral("Section")).toString(),
                             row.value(QStringLiteral("Module")).toString()));
    row = values;
    // Raises an error when the login does not exist or has no personnel number.
    row.insert(QStringLiteral("PerNo"), perNoOfUser(db, normalized(userName)));
    // An existing grant is updated; when none matched, one is inserted. Both run in the same
    // transaction.
    const int changed = db.executeNonQuery(
        QStringLiteral(
            "UPDATE UserAccess..ACCESSv4 SET Level = :Level WHERE PerNo = :PerNo AND Suite = :Suite "
            "AND Module = :Module AND Section = :Section"),
        row);
    if (changed == 0) {
        row.insert(QStringLiteral("UniqueKey"), newUniqueKey());
        db.exec(QStringLiteral(
                    "INSERT INTO UserAccess..ACCESSv4 (PerNo, Suite, Module, Section, Level, UNIQUEKEY) "
                    "VALUES (:PerNo, :Suite, :Module, :Section, :Level, :UniqueKey)"),
                row);
    }
    transaction.commit();
}

QVector<UserListing> listUsers(WdSqlDatabase& db)
{
    // All grants are read first and keyed by trimmed personnel number, as
    // "SUITE/MODULE/SECTION=LEVEL" strings.
    QHash<QString, QStringList> levelsOf;
    QSqlQuery levels =
        db.exec(QStringLiteral("SELECT PerNo, Suite, Module, Section, Level FROM UserAccess..ACCESSv4 "
                               "ORDER BY Suite, Module, Section"));
    while (levels.next())
        levelsOf[levels.value(0).toString().trimmed()]
            << QStringLiteral("%1/%2/%3=%4")
                   .arg(levels.value(1).toString().trimmed(), levels.value(2).toString().trimmed(),
                        levels.value(3).toString().trimmed(), levels.value(4).toString().trimmed());

    QVector<UserListing> users;
    // The LEFT JOIN keeps logins without an employee record; their name is then empty.
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT U.UserName, U.PerNo, E.NAME, U.WindowsUserName, U.UseWindowsAuthentication, "
        "CASE WHEN U.EncryptedPassword IS NULL THEN 0 ELSE 1 END, U.Active, U.PwdChangeNow "
        "FROM EmpMast..USERS U LEFT JOIN EmpMast..EMPMAST E ON E.PERNO = U.PerNo ORDER BY U.UserName"));
    while (q.next()) {
        UserListing user;
        user.userName = q.value(0).toString().trimmed();
        user.perNo = q.value(1).toString().trimmed();
        user.employeeName = q.value(2).toString().trimmed();
        // The OS account is listed only when OS authentication is on for that login.
        if (q.value(4).toInt() != 0)
            user.osAccount = q.value(3).toString().trimmed();
        // Only whether a password hash exists is read, never the hash itself.
        user.hasPassword = q.value(5).toInt() != 0;
        user.active = q.value(6).toInt() != 0;
        user.changePasswordAtLogin = q.value(7).toInt() != 0;
        // A login without grants gets an empty list.
        user.levels = levelsOf.value(user.perNo);
        users << user;
    }
    return users;
}

} // namespace ek::tools
