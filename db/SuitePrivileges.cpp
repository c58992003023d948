/*
 * Sets up a PostgreSQL suite's roles and privileges and, in the EmpMast schema, the login
 * functions and their secret and policy tables. createSuiteRoles makes the NOLOGIN owner and
 * workstation roles and makes the current login a member of the owner. makeLoginFunctions builds
 * the functions and moves grants on older signatures to the new ones. applyWorkstationGrants gives
 * each existing suite schema and its objects to the owner, and grants the workstation role table
 * rights, every column of users but the hash, and EXECUTE on the login functions; grantWorkstation
 * then gives that role to a login. findSuiteRoles reads the two roles back from those EXECUTE
 * grants, so it finds them only after the functions exist and the grants were applied; on any
 * other engine, the calls that check the engine return at once or throw.
 */
#include "db/SuitePrivileges.h"

#include "db/CatalogueRows.h"
#include "db/Error.h"
#include "db/RoutineSettings.h"
#include "db/Schema.h"
#include "db/SqlText.h"
#include "db/SuiteDatabases.h"
#include "db/WdSqlDatabase.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace ek::privileges {

namespace {

// The suite database that holds users and the login functions; its schema name always comes from
// the dialect's databaseQualifier, whatever case the caller used.
const QString loginDatabase = QStringLiteral("EmpMast");

// The server keeps the first 63 bytes of a name.
constexpr int longestRoleName = 63;

// A stored hash as the library writes it; the login functions hand out and accept nothing else.
const QString storedHashPattern =
    QStringLiteral("^\\$argon2id\\$v=19\\$m=[0-9]+,t=[0-9]+,p=[0-9]+\\$[A-Za-z0-9+/]+\\$[A-Za-z0-9+/]+$");

// Case-insensitive, so "empmast" and "EMPMAST" both select the login schema.
bool isLoginDatabase(const QString& suiteDatabase)
{
    return suiteDatabase.compare(loginDatabase, Qt::CaseInsensitive) == 0;
}

// Used for every role, schema and database name spliced into GRANT, REVOKE and CREATE ROLE text in
// this file.
QString identifier(const QString& name)
{
    return sqltext::quotedIdentifier(name);
}

// Looks the name up in pg_class exactly as the catalogue stores it, so the relation names passed
// here are lower case. Any kind of relation counts, and one matching row is enough for true.
bool relationExists(WdSqlDatabase& db, const QString& schemaName, const QString& relation)
{
    return !catalogueRows(db,
                          QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                         "WHERE n.nspname = ? AND c.relname = ?"),
                          {schemaName, relation})
                .isEmpty();
}

// The statements that make the functions. A workstation's connection reaches them only through the
// grants of applyWorkstationGrants(); PUBLIC, which every role is part of, may not run them.
QStringList loginFunctionStatements(const QString& schemaName)
{
    // The schema name goes into each statement as given: as the prefix of the table and function
    // names, and as the second entry of each function's search_path. The functions therefore find
    // users, ek_login_secret and ek_login_policy there, whatever search_path the calling session
    // has set.
    const QString s = schemaName;
    // Only failedLoginLimit and lockMinutes are read, and they seed the policy row only while the
    // table is empty, so a policy changed by setLoginPolicy survives a rerun. ek_login_check
    // applies them: with a limit of 3 and two failures counted, a third wrong candidate sets
    // lockeduntil to now plus lock_minutes and is answered 'refused' with that instant and the
    // seconds left. Calls before then get 'locked' and count nothing, and the count restarts at 1
    // once the lock has run out. A limit of 0 never locks.
    const routines::RoutineSettings defaults;
    // Each statement can run again: tables and rows are made only when missing and functions are
    // replaced, so the secret and the policy persist. In ek_login_parameters, a stored
    // "$argon2id$v=19$m=65536,t=2,p=1$SALT$HASH" splits on '$' into six parts, the first empty,
    // and parts 1 to 5 rejoin to everything but HASH. A name without such a hash gets the newest
    // hash's limits and a salt derived from the secret and the trimmed, upper-cased name, so
    // repeated calls for that name agree.
    QStringList statements{
        // The secret that the answers for unknown names and the permissions to change a password are
        // derived from: only the owner reads it.
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1.ek_login_secret (secret BYTEA NOT NULL)").arg(s),
        QStringLiteral("INSERT INTO %1.ek_login_secret (secret) "
                       "SELECT sha256(convert_to(gen_random_uuid()::text || gen_random_uuid()::text || clock_timestamp()::text, 'UTF8')) "
                       "WHERE NOT EXISTS (SELECT 1 FROM %1.ek_login_secret)")
            .arg(s),
        QStringLiteral("REVOKE ALL ON TABLE %1.ek_login_secret FROM PUBLIC").arg(s),

        // How names are locked after failed logins, read by the login check: one row, which only the
        // owner reads and writes (ekadmin login-policy). The date-times of the users' rows are the
        // suite's local time, as the program writes them; the server's clock is read in the zone
        // kept here, since a session may set any TimeZone it likes and so move LOCALTIMESTAMP by
        // hours. It starts as the zone of the administrator's session that makes it, which the
        // connection sets to the administrator's machine's.
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1.ek_login_policy (\n"
                       "  only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),\n"
                       "  failed_login_limit integer NOT NULL CHECK (failed_login_limit >= 0),\n"
                       "  lock_minutes integer NOT NULL CHECK (lock_minutes >= 0),\n"
                       "  time_zone text NOT NULL)")
            .arg(s),
        QStringLiteral("INSERT INTO %1.ek_login_policy (failed_login_limit, lock_minutes, time_zone) "
                       "SELECT %2, %3, current_setting('TimeZone') WHERE NOT EXISTS (SELECT 1 FROM %1.ek_login_policy)")
            .arg(s)
            .arg(defaults.failedLoginLimit)
            .arg(defaults.lockMinutes),
        QStringLiteral("REVOKE ALL ON TABLE %1.ek_login_policy FROM PUBLIC").arg(s),

        // What lets a workstation change one user's password after it has checked it: the time it was
        // issued (the server's) and a digest of the secret, that time, the user and the hash the
        // password was checked against. A workstation that does not know the secret cannot make
        // one; it is good for an hour and until the password changes.
        QStringLiteral("CREATE OR REPLACE FUNCTION %1.ek_login_ticket(p_user text, p_stored text, p_issued bigint) RETURNS text\n"
                       "LANGUAGE sql STABLE SET search_path = pg_catalog, %1 AS $body$\n"
                       "  SELECT p_issued || ':' || encode(sha256(s.secret || convert_to('ticket|' || p_issued || '|' || upper(p_user) || '|'\n"
                       "                                         || COALESCE(p_stored, ''), 'UTF8') || s.secret), 'hex')\n"
                       "    FROM ek_login_secret s\n"
                       "$body$")
            .arg(s),

        QStringLiteral(
            "CREATE OR REPLACE FUNCTION %1.ek_login_parameters(p_name text) RETURNS text\n"
            "LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, %1 AS $body$\n"
            "DECLARE\n"
            "  v_stored text;\n"
            "  v_limits text;\n"
            "BEGIN\n"
            "  SELECT x.encryptedpassword INTO v_stored FROM users x WHERE upper(x.username) = upper(btrim(p_name));\n"
            "  IF v_stored ~ '%2' THEN\n"
            "    RETURN array_to_string((string_to_array(v_stored, '$'))[1:5], '$');\n"
            "  END IF;\n"
            "  -- Looks like a user's: the limits of the newest password, a salt that is the same at every call.\n"
            "  SELECT split_part(x.encryptedpassword, '$', 4) INTO v_limits FROM users x WHERE x.encryptedpassword ~ '%2'\n"
            "   ORDER BY x.pwdlastchanged DESC NULLS LAST, x.username LIMIT 1;\n"
            "  RETURN '$argon2id$v=19$' || COALESCE(v_limits, 'm=65536,t=2,p=1') || '$'\n"
            "         || (SELECT rtrim(encode(substring(sha256(s.secret || convert_to('salt|' || upper(btrim(COALESCE(p_name, ''))), 'UTF8'))\n"
            "                                           FROM 1 FOR 16), 'base64'), '=')\n"
            "               FROM ek_login_secret s);\n"
            "END\n"
            "$body$")
            .arg(s, storedHashPattern),

        // Counts and locks as the login routine of SQLite suites does (db/ServerRoutinesLogin.cpp),
        // with the same rules, under a lock of the user's row, but with the server's clock and the
        // limits of the policy row: a caller that chose them could guess without end or lift a lock.
        // The digests of the two hashes are compared, which takes as long whatever bytes they share.
        // The lock is answered as an instant and as the seconds left on the server's clock, so that
        // the workstation's own clock and zone play no part in what it says.
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION %1.ek_login_check(p_name text, p_candidate text)\n"
            "RETURNS TABLE (outcome text, user_name text, locked_until timestamptz, seconds_locked integer, ticket text)\n"
            "LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, %1 AS $body$\n"
            "DECLARE\n"
            "  u record;\n"
            "  v_limit integer;\n"
            "  v_lock_minutes integer;\n"
            "  v_zone text;\n"
            "  v_now timestamp;\n"
            "  v_count integer;\n"
            "  v_locked timestamp;\n"
            "BEGIN\n"
            "  SELECT x.failed_login_limit, x.lock_minutes, x.time_zone INTO v_limit, v_lock_minutes, v_zone FROM ek_login_policy x;\n"
            "  IF NOT FOUND THEN\n"
            "    RAISE EXCEPTION 'The suite has no login policy: run ekadmin upgrade.';\n"
            "  END IF;\n"
            "  v_now := clock_timestamp() AT TIME ZONE v_zone;\n"
            "  SELECT x.username, x.encryptedpassword, x.failedlogins, x.lockeduntil, x.active INTO u\n"
            "    FROM users x WHERE upper(x.username) = upper(btrim(p_name)) FOR UPDATE;\n"
            "  IF NOT FOUND THEN\n"
            "    RETURN QUERY SELECT 'refused'::text, NULL::text, NULL::timestamptz, NULL::integer, NULL::text;\n"
            "    RETURN;\n"
            "  END IF;\n"
            "  IF u.lockeduntil > v_now THEN\n"
            "    RETURN QUERY SELECT 'locked'::text, u.username::text, u.lockeduntil AT TIME ZONE v_zone,\n"
            "                        floor(extract(epoch FROM u.lockeduntil - v_now))::integer, NULL::text;\n"
            "    RETURN;\n"
            "  END IF;\n"
            "  IF u.encryptedpassword IS NULL OR u.encryptedpassword !~ '%2' OR COALESCE(p_candidate, '') = ''\n"
            "     OR sha256(convert_to(split_part(u.encryptedpassword, '$', 6), 'UTF8')) <> sha256(convert_to(p_candidate, 'UTF8')) THEN\n"
            "    -- A lock that has run out starts the count afresh.\n"
            "    v_count := CASE WHEN u.lockeduntil <= v_now THEN 1 ELSE COALESCE(u.failedlogins, 0) + 1 END;\n"
            "    UPDATE users x SET failedlogins = v_count,\n"
            "           lockeduntil = CASE WHEN v_limit > 0 AND v_count >= v_limit THEN v_now + make_interval(mins => v_lock_minutes)\n"
            "                              WHEN x.lockeduntil <= v_now THEN NULL ELSE x.lockeduntil END\n"
            "     WHERE x.username = u.username\n"
            "     RETURNING x.lockeduntil INTO v_locked;\n"
            "    IF v_locked > v_now THEN\n"
            "      RETURN QUERY SELECT 'refused'::text, u.username::text, v_locked AT TIME ZONE v_zone,\n"
            "                          floor(extract(epoch FROM v_locked - v_now))::integer, NULL::text;\n"
            "    ELSE\n"
            "      RETURN QUERY SELECT 'refused'::text, u.username::text, NULL::timestamptz, NULL::integer, NULL::text;\n"
            "    END IF;\n"
            "    RETURN;\n"
            "  END IF;\n"
            "  IF u.active = 0 THEN\n"
            "    RETURN QUERY SELECT 'disabled'::text, u.username::text, NULL::timestamptz, NULL::integer, NULL::text;\n"
            "    RETURN;\n"
            "  END IF;\n"
            "  UPDATE users x SET failedlogins = 0, lockeduntil = NULL WHERE x.username = u.username;\n"
            "  RETURN QUERY SELECT 'accepted'::text, u.username::text, NULL::timestamptz, NULL::integer,\n"
            "                      ek_login_ticket(u.username, u.encryptedpassword, extract(epoch FROM clock_timestamp())::bigint);\n"
            "END\n"
            "$body$")
            .arg(s, storedHashPattern),

        // The time of the change is the server's, so that no workstation can date a password into
        // the future and keep it from ageing.
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION %1.ek_set_password(p_name text, p_ticket text, p_new_stored text)\n"
            "RETURNS boolean\n"
            "LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, %1 AS $body$\n"
            "DECLARE\n"
            "  u record;\n"
            "  v_issued bigint;\n"
            "  v_zone text;\n"
            "BEGIN\n"
            "  IF p_new_stored IS NULL OR p_new_stored !~ '%2' THEN\n"
            "    RAISE EXCEPTION 'A new password is stored only as an argon2id hash.';\n"
            "  END IF;\n"
            "  SELECT x.time_zone INTO v_zone FROM ek_login_policy x;\n"
            "  IF NOT FOUND THEN\n"
            "    RAISE EXCEPTION 'The suite has no login policy: run ekadmin upgrade.';\n"
            "  END IF;\n"
            "  SELECT x.username, x.encryptedpassword INTO u FROM users x WHERE upper(x.username) = upper(btrim(p_name)) FOR UPDATE;\n"
            "  IF NOT FOUND OR COALESCE(p_ticket, '') !~ '^[0-9]{1,18}:[0-9a-f]{64}$' THEN\n"
            "    RETURN false;\n"
            "  END IF;\n"
            "  v_issued := split_part(p_ticket, ':', 1)::bigint;\n"
            "  IF extract(epoch FROM clock_timestamp()) - v_issued NOT BETWEEN -60 AND 3600\n"
            "     OR sha256(convert_to(p_ticket, 'UTF8')) <> sha256(convert_to(ek_login_ticket(u.username, u.encryptedpassword, v_issued), 'UTF8')) THEN\n"
            "    RETURN false;\n"
            "  END IF;\n"
            "  UPDATE users x SET encryptedpassword = p_new_stored, pwdlastchanged = clock_timestamp() AT TIME ZONE v_zone, pwdchangenow = 0\n"
            "   WHERE x.username = u.username;\n"
            "  RETURN true;\n"
            "END\n"
            "$body$")
            .arg(s, storedHashPattern)};
    // PostgreSQL lets PUBLIC execute a new function by default; these revokes remove that. Each
    // function is named with its argument types, so that only that one signature is meant.
    for (const char* function : {"ek_login_ticket(text, text, bigint)", "ek_login_parameters(text)", "ek_login_check(text, text)",
                                 "ek_set_password(text, text, text)"})
        statements << QStringLiteral("REVOKE ALL ON FUNCTION %1.%2 FROM PUBLIC").arg(s, QLatin1String(function));
    // The revokes come last, after every function they name has been made.
    return statements;
}

// ek_login_check compares its candidate with the sixth '$' part of the stored hash, so a
// workstation must send the hash part it computed from what ek_login_parameters returned. An
// 'accepted' answer carries a ticket for ek_set_password. That function takes the ticket only if
// it was issued at most an hour before the server's clock, or up to 60 seconds after it, and
// matches a ticket made now from the user's current hash, so the first change spends it.
// ek_login_ticket is left out: the definer functions call it.
const char* const workstationFunctions[] = {"ek_login_parameters(text)", "ek_login_check(text, text)", "ek_set_password(text, text, text)"};

// The first login functions took the clock and the limits from their caller. Whoever could run them
// may run the ones that take their place, and the old ones go.
const char* const replacedFunctions[] = {"ek_login_check(text, text, timestamp, integer, integer)",
                                         "ek_set_password(text, text, text, timestamp)"};

// to_regprocedure gives NULL for a signature that does not exist, so on a schema that never had
// the old functions the query finds no grantees and only the DROP ... IF EXISTS statements remain.
// PUBLIC (grantee 0) and the function's owner are not carried over.
QStringList replacedFunctionStatements(WdSqlDatabase& db, const QString& schemaName)
{
    QStringList statements;
    // quote_ident returns names ready to splice, so the GRANT below uses them without
    // identifier().
    const QStringList grantees = catalogueColumn(
        db,
        QStringLiteral("SELECT DISTINCT quote_ident(pg_get_userbyid(a.grantee)) FROM pg_proc p "
                       "JOIN pg_namespace n ON n.oid = p.pronamespace CROSS JOIN LATERAL aclexplode(p.proacl) a "
                       "WHERE n.nspname = ? AND p.oid IN (to_regprocedure(?::text), to_regprocedure(?::text)) "
                       "AND a.privilege_type = 'EXECUTE' AND a.grantee <> 0 AND a.grantee <> p.proowner ORDER BY 1"),
        {schemaName, schemaName + QLatin1Char('.') + QLatin1String(replacedFunctions[0]),
         schemaName + QLatin1Char('.') + QLatin1String(replacedFunctions[1])});
    // Each role that could execute an old function gets EXECUTE on all three workstation
    // functions, which keeps its logins working once the old signatures are dropped.
    for (const QString& grantee : grantees)
        for (const char* function : workstationFunctions)
            statements << QStringLiteral("GRANT EXECUTE ON FUNCTION %1.%2 TO %3").arg(identifier(schemaName), QLatin1String(function), grantee);
    // The drops come after the grants. The grantee list was read before any statement ran, while
    // the old functions still existed.
    for (const char* function : replacedFunctions)
        statements << QStringLiteral("DROP FUNCTION IF EXISTS %1.%2").arg(identifier(schemaName), QLatin1String(function));
    return statements;
}

// Keeps, in the order of suiteDatabaseNames(), only the schemas that exist on the server, so the
// grants below never name a missing schema.
QStringList existingSuiteSchemas(WdSqlDatabase& db)
{
    QStringList schemas;
    for (const QString& name : suiteDatabaseNames()) {
        const QString schemaName = db.dialect().databaseQualifier(name);
        if (!catalogueRows(db, QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {schemaName}).isEmpty())
            schemas << schemaName;
    }
    return schemas;
}

// The owner role takes over what the administrator's login made in the schema: the schema, its
// tables and views, the sequences that belong to no table (those of identity columns go with it) and
// its functions.
QStringList ownershipStatements(WdSqlDatabase& db, const QString& schemaName, const QString& owner)
{
    QStringList statements = catalogueColumn(
        db,
        QStringLiteral("SELECT format('ALTER SCHEMA %I OWNER TO %I', n.nspname, ?::text) FROM pg_namespace n "
                       "WHERE n.nspname = ? AND n.nspowner <> (SELECT oid FROM pg_roles WHERE rolname = ?)"),
        {owner, schemaName, owner});
    // Sequences tied to a column by an automatic or internal dependency are left out: the server
    // refuses to change their owner on their own, and moving the table moves them too. Any other
    // kind of relation, such as an index, is not listed.
    statements << catalogueColumn(
        db,
        QStringLiteral("SELECT format('ALTER %s %I.%I OWNER TO %I', CASE c.relkind WHEN 'S' THEN 'SEQUENCE' WHEN 'v' THEN 'VIEW' "
                       "WHEN 'm' THEN 'MATERIALIZED VIEW' ELSE 'TABLE' END, n.nspname, c.relname, ?::text) "
                       "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = ? AND c.relkind IN ('r', 'p', 'v', 'm', 'S') "
                       "AND c.relowner <> (SELECT oid FROM pg_roles WHERE rolname = ?) "
                       "AND NOT (c.relkind = 'S' AND EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_class'::regclass "
                       "AND d.objid = c.oid AND d.deptype IN ('a', 'i'))) "
                       "ORDER BY c.relkind, c.relname"),
        {owner, schemaName, owner});
    // Only plain functions (prokind 'f') are moved. The identity arguments name each overload
    // apart, as ALTER FUNCTION needs.
    statements << catalogueColumn(db,
                              QStringLiteral("SELECT format('ALTER FUNCTION %I.%I(%s) OWNER TO %I', n.nspname, p.proname, "
                                             "pg_get_function_identity_arguments(p.oid), ?::text) "
                                             "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                             "WHERE n.nspname = ? AND p.prokind = 'f' "
                                             "AND p.proowner <> (SELECT oid FROM pg_roles WHERE rolname = ?) ORDER BY p.proname"),
                              {owner, schemaName, owner});
    return statements;
}

// The blanket revokes come before the grants, so a rerun leaves the same rights whatever was
// granted earlier. The narrower revokes that follow depend on coming after the blanket grant,
// which would otherwise restore them.
QStringList workstationStatements(WdSqlDatabase& db, const QString& schemaName, const QString& workstation)
{
    const QString s = identifier(schemaName);
    const QString w = identifier(workstation);
    QStringList statements{
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(s, w),
        QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM %2").arg(s, w),
        // What it was given before, taken back, so that each run leaves exactly what follows.
        QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA %1 FROM %2").arg(s, w),
        QStringLiteral("REVOKE ALL ON ALL SEQUENCES IN SCHEMA %1 FROM %2").arg(s, w),
        QStringLiteral("REVOKE ALL ON ALL FUNCTIONS IN SCHEMA %1 FROM %2").arg(s, w),
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %1 TO %2").arg(s, w),
        // Identity columns draw their values from sequences.
        QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA %1 TO %2").arg(s, w)};
    // The audit trail is appended to and read, never changed; the schema's version only read.
    if (relationExists(db, schemaName, QStringLiteral("audittrail")))
        statements << QStringLiteral("REVOKE UPDATE, DELETE ON TABLE %1.audittrail FROM %2").arg(s, w);
    // The schema-specific rules below apply only to the login schema; every other schema ends
    // here.
    if (relationExists(db, schemaName, QStringLiteral("schemaversion")))
        statements << QStringLiteral("REVOKE INSERT, UPDATE, DELETE ON TABLE %1.schemaversion FROM %2").arg(s, w);
    if (schemaName != db.dialect().databaseQualifier(loginDatabase))
        return statements;

    // The blanket grant above reached these tables too, so the workstation loses every right on
    // them again.
    for (const char* ownersOnly : {"ek_login_secret", "ek_login_policy"})
        if (relationExists(db, schemaName, QLatin1String(ownersOnly)))
            statements << QStringLiteral("REVOKE ALL ON TABLE %1.%2 FROM %3").arg(s, QLatin1String(ownersOnly), w);
    // REVOKE ALL on the table also clears any earlier column grants. The column list comes from
    // the catalogue, quoted, with system columns (attnum <= 0), dropped columns and
    // encryptedpassword left out, so a new column of users becomes readable on the next run.
    if (relationExists(db, schemaName, QStringLiteral("users"))) {
        // Every column but the hash may be read; the failure count, the lock and the password are
        // written by the login functions only, and users are kept by the administrator.
        const QStringList readable = catalogueColumn(
            db,
            QStringLiteral("SELECT quote_ident(a.attname) FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                           "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND c.relname = 'users' "
                           "AND a.attnum > 0 AND NOT a.attisdropped AND a.attname <> 'encryptedpassword' ORDER BY a.attnum"),
            {schemaName});
        // SELECT is the only right given on users: failure counts, locks and passwords change only
        // through the SECURITY DEFINER functions.
        statements << QStringLiteral("REVOKE ALL ON TABLE %1.users FROM %2").arg(s, w)
                   << QStringLiteral("GRANT SELECT (%3) ON TABLE %1.users TO %2").arg(s, w, readable.join(QStringLiteral(", ")));
    }
    // Any ek_login_check in the schema counts. Before makeLoginFunctions has run, the workstation
    // gets no EXECUTE, and findSuiteRoles finds no roles.
    const bool functionsMade = !catalogueRows(db,
                                              QStringLiteral("SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                                             "WHERE n.nspname = ? AND p.proname = 'ek_login_check'"),
                                              {schemaName})
                                    .isEmpty();
    // The revoke on all functions above also removed these grants, so they are given again each
    // run.
    if (functionsMade)
        for (const char* function : workstationFunctions)
            statements << QStringLiteral("GRANT EXECUTE ON FUNCTION %1.%2 TO %3").arg(s, QLatin1String(function), w);
    return statements;
}

} // namespace

// Allowed names have only ASCII characters, so the length in characters equals the server's limit
// in bytes. The pattern is checked first: "Owner" fails on its capital letter, while "pg_owner"
// passes the pattern and is refused by the prefix check.
void checkRoleName(const QString& name)
{
    static const QRegularExpression valid(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    if (!valid.match(name).hasMatch())
        throw Error(QStringLiteral("Invalid role name '%1': lower-case letters, digits and underscores expected.").arg(name));
    if (name.size() > longestRoleName)
        throw Error(QStringLiteral("The role name '%1' is longer than the server keeps (%2 characters).").arg(name).arg(longestRoleName));
    if (name.startsWith(QLatin1String("pg_")))
        throw Error(QStringLiteral("Role names starting with pg_ are the server's own: '%1'.").arg(name));
}

// For a database named "EK_Suite" the roles are "ek_suite_owner" and "ek_suite_workstation". A
// name such as "ek-suite", or one long enough to push either role past 63 characters, is refused
// with the hint about the two options appended.
SuiteRoles defaultSuiteRoles(const QString& database)
{
    const QString base = database.toLower();
    SuiteRoles roles{base + QStringLiteral("_owner"), base + QStringLiteral("_workstation")};
    for (const QString& role : {roles.owner, roles.workstation}) {
        try {
            checkRoleName(role);
        } catch (const Error& e) {
            throw Error(e.message() + QStringLiteral(" Name the roles with --owner-role and --workstation-role."));
        }
    }
    return roles;
}

// Runs only for PostgreSQL and the login database; any other suite database or engine returns
// without a statement. The schema is always the login database's, whatever case suiteDatabase had.
void makeLoginFunctions(WdSqlDatabase& db, const QString& suiteDatabase)
{
    db.ensureOpen();
    if (db.engine() != Engine::PostgreSQL || !isLoginDatabase(suiteDatabase))
        return;
    Transaction transaction(db);
    const QString schemaName = db.dialect().databaseQualifier(loginDatabase);
    schema::execute(db, loginFunctionStatements(schemaName));
    // This runs after the new functions exist, because its GRANT statements name them, and its
    // catalogue query reads the old functions' grants before its own DROP statements remove them.
    schema::execute(db, replacedFunctionStatements(db, schemaName));
    transaction.commit();
}

namespace {

// Shared by loginPolicy and setLoginPolicy, so both refuse a SQLite suite and a suite whose policy
// table is missing, each with its own message.
void requireLoginPolicy(WdSqlDatabase& db)
{
    db.ensureOpen();
    if (db.engine() != Engine::PostgreSQL)
        throw Error(QStringLiteral("The suite is kept in files on this machine: its workstations lock names after failed "
                                   "logins by the program's own settings, and it has no login policy of its own."));
    if (!relationExists(db, db.dialect().databaseQualifier(loginDatabase), QStringLiteral("ek_login_policy")))
        throw Error(QStringLiteral("The suite has no login policy yet: run ekadmin upgrade first."));
}

} // namespace

// The table's boolean key, which must be true, allows at most one row, so the first row read is
// the policy.
LoginPolicy loginPolicy(WdSqlDatabase& db)
{
    requireLoginPolicy(db);
    QSqlQuery q = db.exec(QStringLiteral("SELECT failed_login_limit, lock_minutes, time_zone FROM EmpMast..ek_login_policy"));
    if (!q.next())
        throw Error(QStringLiteral("The suite's login policy has no row: run ekadmin upgrade."));
    return LoginPolicy{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()};
}

// The ranges are checked before the database is touched. The time zone must match a name in the
// server's pg_timezone_names exactly, since ek_login_check and ek_set_password read the clock in
// it.
void setLoginPolicy(WdSqlDatabase& db, const LoginPolicy& policy)
{
    if (policy.failedLoginLimit < 0 || policy.failedLoginLimit > mostFailedLogins)
        throw Error(QStringLiteral("The number of failed logins that locks a name must be from 0 (never locked) to %1, not %2.")
                        .arg(mostFailedLogins)
                        .arg(policy.failedLoginLimit));
    if (policy.lockMinutes < 0 || policy.lockMinutes > longestLockMinutes)
        throw Error(QStringLiteral("The minutes a name stays locked must be from 0 to %1, not %2.")
                        .arg(longestLockMinutes)
                        .arg(policy.lockMinutes));
    requireLoginPolicy(db);
    if (catalogueRows(db, QStringLiteral("SELECT 1 FROM pg_timezone_names WHERE name = ?"), {policy.timeZone}).isEmpty())
        throw Error(QStringLiteral("The server knows no time zone named '%1' (e.g. Europe/Berlin, America/Chicago, UTC).")
                        .arg(policy.timeZone));
    Transaction transaction(db);
    // The UPDATE has no WHERE because the table holds at most one row. Any count but 1 means the
    // row is missing, and the error is thrown before commit.
    if (db.executeNonQuery(QStringLiteral("UPDATE EmpMast..ek_login_policy SET failed_login_limit = :Limit, "
                                          "lock_minutes = :Minutes, time_zone = :Zone"),
                           {{QStringLiteral("Limit"), policy.failedLoginLimit},
                            {QStringLiteral("Minutes"), policy.lockMinutes},
                            {QStringLiteral("Zone"), policy.timeZone}})
        != 1)
        throw Error(QStringLiteral("The suite's login policy has no row: run ekadmin upgrade."));
    transaction.commit();
}

// A role that exists but cannot log in is reused as it is; one that can log in is refused, since
// the suite's roles are group roles. CREATE ROLE needs CREATEROLE or superuser, and this is
// checked only when a role is missing. Catalogue booleans are compared with the text "true".
void createSuiteRoles(WdSqlDatabase& db, const SuiteRoles& roles)
{
    db.ensureOpen();
    checkRoleName(roles.owner);
    checkRoleName(roles.workstation);
    if (roles.owner == roles.workstation)
        throw Error(QStringLiteral("The owner role and the workstation role must differ."));
    Transaction transaction(db);
    const QString login = catalogueColumn(db, QStringLiteral("SELECT current_user::text"), {}).value(0);
    for (const QString& role : {roles.owner, roles.workstation}) {
        const QVector<QStringList> found =
            catalogueRows(db, QStringLiteral("SELECT rolcanlogin FROM pg_roles WHERE rolname = ?"), {role});
        if (!found.isEmpty()) {
            if (found.first().value(0) == QLatin1String("true"))
                throw Error(QStringLiteral("A role named %1 exists and can log in: it is no group role of a suite. "
                                           "Name the suite's roles with --owner-role and --workstation-role.")
                                .arg(role));
            continue;
        }
        const QStringList mayCreate =
            catalogueColumn(db, QStringLiteral("SELECT rolcreaterole OR rolsuper FROM pg_roles WHERE rolname = current_user"), {});
        if (mayCreate.value(0) != QLatin1String("true"))
            throw Error(QStringLiteral("The login %1 may not create roles, and the role %2 does not exist. Give the login "
                                       "CREATEROLE, or have the server's administrator run: CREATE ROLE %2 NOLOGIN; "
                                       "GRANT %2 TO %1;")
                            .arg(login, role));
        schema::execute(db, {QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(identifier(role))});
    }
    // The login must be a member of the owner role: the server lets a non-superuser give an object
    // to a new owner only if it is a member of that role, and applyWorkstationGrants does exactly
    // that.
    const bool member = catalogueColumn(db, QStringLiteral("SELECT pg_has_role(current_user, ?, 'MEMBER')"), {roles.owner}).value(0)
                        == QLatin1String("true");
    if (!member)
        schema::execute(db, {QStringLiteral("GRANT %1 TO %2").arg(identifier(roles.owner), identifier(login))});
    transaction.commit();
}

// The owner is the owner of the login schema, and the workstation is a role holding EXECUTE on
// ek_login_check that is not the function's owner. Both must be unable to log in, and PUBLIC,
// which has no pg_roles row, never matches. With several such roles, the one first by name is
// returned. While a login still owns the schema, no row passes and nullopt is returned.
std::optional<SuiteRoles> findSuiteRoles(WdSqlDatabase& db)
{
    db.ensureOpen();
    if (db.engine() != Engine::PostgreSQL)
        return std::nullopt;
    const QVector<QStringList> rows = catalogueRows(
        db,
        QStringLiteral("SELECT o.rolname, w.rolname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                       "JOIN pg_roles o ON o.oid = n.nspowner "
                       "CROSS JOIN LATERAL aclexplode(p.proacl) a JOIN pg_roles w ON w.oid = a.grantee "
                       "WHERE n.nspname = ? AND p.proname = 'ek_login_check' AND a.privilege_type = 'EXECUTE' "
                       "AND a.grantee <> p.proowner AND NOT o.rolcanlogin AND NOT w.rolcanlogin ORDER BY w.rolname"),
        {db.dialect().databaseQualifier(loginDatabase)});
    if (rows.isEmpty())
        return std::nullopt;
    return SuiteRoles{rows.first().value(0), rows.first().value(1)};
}

void applyWorkstationGrants(WdSqlDatabase& db, const SuiteRoles& roles)
{
    db.ensureOpen();
    if (db.engine() != Engine::PostgreSQL)
        return;
    Transaction transaction(db);
    // Grants name the database the connection is in, which holds every suite schema.
    const QString database = catalogueColumn(db, QStringLiteral("SELECT current_database()::text"), {}).value(0);
    // CONNECT is the only database-level right the workstation keeps. Taking TEMPORARY from PUBLIC
    // affects every role that lacks its own grant.
    QStringList statements{
        QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(identifier(database), identifier(roles.workstation)),
        // Temporary tables are made by every role by default; the program makes none.
        QStringLiteral("REVOKE TEMPORARY ON DATABASE %1 FROM PUBLIC").arg(identifier(database)),
        QStringLiteral("REVOKE CREATE, TEMPORARY ON DATABASE %1 FROM %2").arg(identifier(database), identifier(roles.workstation))};
    // Every statement is built, reading the catalogue, before any runs. Each schema lists its
    // ownership changes before its grants, and all of it runs in one transaction.
    for (const QString& schemaName : existingSuiteSchemas(db))
        statements << ownershipStatements(db, schemaName, roles.owner) << workstationStatements(db, schemaName, roles.workstation);
    schema::execute(db, statements);
    transaction.commit();
}

// The login must exist, be able to log in and be neither suite role. It then gets the workstation
// role, and through it the grants of applyWorkstationGrants.
void grantWorkstation(WdSqlDatabase& db, const SuiteRoles& roles, const QString& login)
{
    db.ensureOpen();
    if (db.engine() != Engine::PostgreSQL)
        throw Error(QStringLiteral("Workstation roles exist only on a PostgreSQL server."));
    const QVector<QStringList> found = catalogueRows(db, QStringLiteral("SELECT rolcanlogin FROM pg_roles WHERE rolname = ?"), {login});
    if (found.isEmpty())
        throw Error(QStringLiteral("The server has no role named '%1'; create the login first (CREATE ROLE ... LOGIN).").arg(login));
    if (found.first().value(0) != QLatin1String("true"))
        throw Error(QStringLiteral("The role '%1' cannot log in: give the workstation role to a login.").arg(login));
    if (login == roles.owner || login == roles.workstation)
        throw Error(QStringLiteral("'%1' is one of the suite's own roles.").arg(login));
    Transaction transaction(db);
    schema::execute(db, {QStringLiteral("GRANT %1 TO %2").arg(identifier(roles.workstation), identifier(login))});
    transaction.commit();
}

} // namespace ek::privileges
