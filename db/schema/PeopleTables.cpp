/*
 * Describes the tables of the EmpMast and UserAccess databases: login users, employees, saved
 * searches, per-person access levels and the catalogue of modules and levels. Each function
 * returns one TableDef with its columns, key and indexes, and peopleTables gathers the five in a
 * fixed order. PerNo, 15 wide, recurs in users, employees, saved searches and access levels, and
 * is the value those rows share. It is an exact-case column everywhere except ACCESSv4, whose rows
 * are looked up with upper-cased values.
 */
#include "db/schema/Columns.h"
#include "db/schema/Tables.h"

namespace ek::schema {

using namespace col;

namespace {

// The database name of the users, employees and saved searches tables.
const QString empMast = QStringLiteral("EmpMast");
// The database name of the access levels and the module catalogue.
const QString userAccess = QStringLiteral("UserAccess");

// The login users. They have no UniqueKey column; the login name itself is the key.
TableDef users()
{
    // FailedLogins is not null with a default of 0, so a new row starts its failure count at zero
    // rather than empty. PerNo is an exact-case column. Its plain index is not unique, so nothing
    // here stops two logins from sharing one PerNo. The Windows user name index ignores case, so a
    // Windows name matches in either case.
    return TableDef{.database = empMast,
                    .name = QStringLiteral("USERS"),
                    .columns = {notNull(text(QStringLiteral("UserName"), 15)),
                                exactText(QStringLiteral("PerNo"), 15),
                                text(QStringLiteral("WindowsUserName"), 30),
                                flag(QStringLiteral("UseWindowsAuthentication")),
                                // An argon2id hash string, never the password itself.
                                exactText(QStringLiteral("EncryptedPassword"), 255),
                                dateTime(QStringLiteral("PwdLastChanged")),
                                flag(QStringLiteral("PwdChangeNow")),
                                withDefault(notNull(integer(QStringLiteral("FailedLogins"))), QStringLiteral("0")),
                                dateTime(QStringLiteral("LockedUntil")),
                                flag(QStringLiteral("Active"), true)},
                    // A login name is one user whatever its letter case (on SQLite the key's NOCASE
                    // column says so).
                    .primaryKey = {QStringLiteral("UserName")},
                    .indexes = {caselessUniqueCompanion(QStringLiteral("ux_users_username_upper"), {QStringLiteral("UserName")}),
                                index(QStringLiteral("ix_users_perno"), {QStringLiteral("PerNo")}),
                                caselessIndex(QStringLiteral("ix_users_windowsusername"), {QStringLiteral("WindowsUserName")})}};
}

// The employees, one row per PERNO.
TableDef employees()
{
    // PERNO is required, exact-case and unique through its own index. Name and call number have
    // plain indexes for look-ups. ISAPPARATUS is a nullable flag, so it can be left unset, unlike
    // HIDE.
    return TableDef{.database = empMast,
                    .name = QStringLiteral("EMPMAST"),
                    .columns = {uniqueKey(QStringLiteral("UNIQUEKEY")),
                                notNull(exactText(QStringLiteral("PERNO"), 15)),
                                text(QStringLiteral("SSN"), 11),
                                text(QStringLiteral("FNAME"), 20),
                                text(QStringLiteral("MNAME"), 20),
                                text(QStringLiteral("LNAME"), 20),
                                text(QStringLiteral("UNIT"), 40),
                                text(QStringLiteral("RANK"), 20),
                                text(QStringLiteral("NAME"), 72),
                                text(QStringLiteral("EMPID"), 15),
                                text(QStringLiteral("BADGE_NUMBER"), 15),
                                text(QStringLiteral("Office_No"), 20),
                                text(QStringLiteral("PrimaryAgency"), 4),
                                text(QStringLiteral("CALLNO"), 5),
                                flag(QStringLiteral("HIDE")),
                                text(QStringLiteral("AGENCY"), 4),
                                text(QStringLiteral("TITLE"), 8),
                                nullableFlag(QStringLiteral("ISAPPARATUS")),
                                key(QStringLiteral("DIVISION"))},
                    .primaryKey = {QStringLiteral("UNIQUEKEY")},
                    .indexes = {uniqueIndex(QStringLiteral("ux_empmast_perno"), {QStringLiteral("PERNO")}),
                                index(QStringLiteral("ix_empmast_name"), {QStringLiteral("NAME")}),
                                index(QStringLiteral("ix_empmast_callno"), {QStringLiteral("CALLNO")})}};
}

// The searches a user saved in a program, many rows per program and person.
TableDef savedSearches()
{
    // SearchState is built directly as a ColumnDef so that it is compared with letter case, unlike
    // SearchSummary from memo(). The caseless index on program name then PerNo finds a user's
    // searches for one program, whatever the case of the program name.
    return TableDef{.database = empMast,
                    .name = QStringLiteral("SavedSearches"),
                    .columns = {uniqueKey(),
                                text(QStringLiteral("ProgramName"), 64),
                                exactText(QStringLiteral("PerNo"), 15),
                                text(QStringLiteral("SearchName"), 100),
                                ColumnDef{.name = QStringLiteral("SearchState"), .type = ColumnType::Memo, .caseInsensitive = false},
                                memo(QStringLiteral("SearchSummary"))},
                    .primaryKey = {QStringLiteral("UniqueKey")},
                    .indexes = {caselessIndex(QStringLiteral("ix_savedsearches_program_perno"),
                                      {QStringLiteral("ProgramName"), QStringLiteral("PerNo")})}};
}

// The access level each person holds per suite, module and section.
TableDef accessLevels()
{
    // Looked up with upper-cased values.
    return TableDef{.database = userAccess,
                    .name = QStringLiteral("ACCESSv4"),
                    .columns = {text(QStringLiteral("PerNo"), 15),
                                text(QStringLiteral("Suite"), 20),
                                text(QStringLiteral("Module"), 30),
                                text(QStringLiteral("Section"), 30),
                                text(QStringLiteral("Level"), 2),
                                uniqueKey(QStringLiteral("UNIQUEKEY"))},
                    .primaryKey = {QStringLiteral("UNIQUEKEY")},
                    .indexes = {caselessIndex(QStringLiteral("ix_accessv4_lookup"),
                                      {QStringLiteral("PerNo"), QStringLiteral("Suite"), QStringLiteral("Module"),
                                       QStringLiteral("Section")})}};
}

// The catalogue of suites, modules, sections and the levels each offers, with their descriptions.
TableDef accessCatalogue()
{
    // Like ACCESSv4, the index leaves out LEVEL and is not unique. One look-up of suite, module
    // and section therefore returns every level row of that section.
    return TableDef{.database = userAccess,
                    .name = QStringLiteral("UAMODULES"),
                    .columns = {text(QStringLiteral("SUITE"), 20),
                                text(QStringLiteral("MODULE"), 30),
                                text(QStringLiteral("SECTION"), 30),
                                text(QStringLiteral("LEVEL"), 2),
                                text(QStringLiteral("MODULEDESC"), 100),
                                text(QStringLiteral("SECTIONDESC"), 100),
                                text(QStringLiteral("LEVELDESC"), 50),
                                flag(QStringLiteral("AVAILABLE"), true),
                                uniqueKey(QStringLiteral("UNIQUEKEY"))},
                    .primaryKey = {QStringLiteral("UNIQUEKEY")},
                    .indexes = {caselessIndex(QStringLiteral("ix_uamodules_lookup"),
                                      {QStringLiteral("SUITE"), QStringLiteral("MODULE"), QStringLiteral("SECTION")})}};
}

} // namespace

// The order of the list is the order in which the five tables are handed to db/Schema.cpp.
QVector<TableDef> peopleTables()
{
    return {users(), employees(), savedSearches(), accessLevels(), accessCatalogue()};
}

} // namespace ek::schema
