#pragma once

#include <QString>
#include <optional>

namespace ek {

class WdSqlDatabase;

// Least privilege on a shared PostgreSQL server. A suite there has two group roles that cannot log
// in: the owner role, which owns every schema, table and function of the suite (the administrator's
// login is a member and acts through it), and the workstation role, which the logins of the
// workstations are given (ekadmin grant-workstation). The workstation role reads and writes the
// rows of the data tables and nothing more: it creates nothing, changes no schema version, only
// appends to the audit trail, and cannot read the users' password hashes or change the users' rows
// at all. Logins and password changes go through functions of the owner role (SECURITY DEFINER,
// with a fixed search path) in the EmpMast schema:
//   ek_login_parameters(name) -> text: the stored hash up to its salt ("$argon2id$v=19$m=..,t=..,p=..$salt"),
//     or for an unknown name (or one without a password) one that looks alike and stays the same,
//     so that names cannot be probed;
//   ek_login_check(name, candidate) -> (outcome, user_name, locked_until, seconds_locked, ticket):
//     compares the candidate (db/PasswordHash.h) with the stored hash by their digests, counts and
//     locks as the login routine always has, by the server's clock and the suite's login policy
//     (below), and clears the count on success, when it also gives a ticket that lets the
//     workstation store that user's next password within the hour;
//   ek_set_password(name, ticket, new stored hash) -> boolean: stores it, dated by the server's
//     clock, when the ticket is the server's, for that user and the password now stored, and not
//     older than an hour.
// Nothing a workstation passes sets the clock or the limits: they are the server's and the owner's.
// SQLite suites are files on the workstation: they have no roles, and none of this applies there.
namespace privileges {

struct SuiteRoles
{
    QString owner;
    QString workstation;
};

// "<database>_owner" and "<database>_workstation", in lower case. Raises Error when a name would be
// longer than the server keeps.
SuiteRoles defaultSuiteRoles(const QString& database);
// Raises Error unless `name` is a role name the server keeps as written: lower-case letters, digits
// and underscores, not starting with a digit, at most 63 characters.
void checkRoleName(const QString& name);

// The login functions, the secret that their answers for unknown names are derived from and the
// login policy (kept as it is where there is one), in the EmpMast schema; nothing for another suite
// database or on SQLite. The functions of earlier versions that took the clock and the limits from
// their caller are dropped, and the roles that could run them may run the new ones. May run again
// on what it made; joins the caller's transaction.
void makeLoginFunctions(WdSqlDatabase& db, const QString& suiteDatabase);

// How a server suite locks a name after failed logins, kept in a row of the EmpMast schema that the
// owner role alone reads and writes and that the login check reads for itself. A new suite starts
// with the program's defaults (db/RoutineSettings.h) and the administrator's time zone.
struct LoginPolicy
{
    int failedLoginLimit = 0; // failures in a row that lock the name; 0: never locked
    int lockMinutes = 0;
    // The zone of the suite's local time, which the users' date-times are written in: the server's
    // clock is read in it.
    QString timeZone;
};

constexpr int mostFailedLogins = 1000;
constexpr int longestLockMinutes = 525600; // a year

// The suite's login policy. Raises Error on SQLite (its workstations lock by the program's own
// settings) and for a suite whose functions are older than the policy.
LoginPolicy loginPolicy(WdSqlDatabase& db);
// Stores the policy. Raises Error for a limit outside 0..mostFailedLogins, minutes outside
// 0..longestLockMinutes or a time zone the server does not know, and where loginPolicy() does.
// Joins the caller's transaction.
void setLoginPolicy(WdSqlDatabase& db, const LoginPolicy& policy);

// Creates the two roles where they are missing and makes the connecting login a member of the owner
// role. Raises Error when a role of either name exists but can log in, or when the login may not
// create roles. Joins the caller's transaction.
void createSuiteRoles(WdSqlDatabase& db, const SuiteRoles& roles);

// The roles of the suite that the connection's database holds: the owner of its EmpMast schema and
// the role that may run its login functions. None for a suite that has no such roles yet.
std::optional<SuiteRoles> findSuiteRoles(WdSqlDatabase& db);

// Hands every schema, table, sequence and function of the suite's schemas to the owner role and
// gives the workstation role exactly its rights, taking back any other it has there; for the tables
// that exist, so that it runs after every upgrade. May run again; joins the caller's transaction.
void applyWorkstationGrants(WdSqlDatabase& db, const SuiteRoles& roles);

// Gives an existing login of the server the workstation role. Raises Error when there is no such
// role or it cannot log in.
void grantWorkstation(WdSqlDatabase& db, const SuiteRoles& roles, const QString& login);

} // namespace privileges
} // namespace ek
