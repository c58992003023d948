/*
 * Describes the tables of the "Cfg" database as TableDef values for the schema code to build on
 * either engine. Each builder in the anonymous namespace returns one table, and configTables()
 * gathers them. The col builders decide comparison: plain text columns ignore letter case, while
 * key, uniqueKey and exactText columns compare exactly. Flags are never null and default to 0
 * unless given true.
 */
#include "db/schema/Columns.h"
#include "db/schema/Tables.h"

namespace ek::schema {

using namespace col;

namespace {

// Every table here names this database, so renaming it moves all nine together.
const QString cfg = QStringLiteral("Cfg");

// ProgramID is both not null and the primary key, so each spelling of an identifier gets exactly
// one row.
TableDef connectLib()
{
    // Program identifiers are matched exactly, so both engines answer the same rows; the suite uses
    // several spellings ("Cfg", "CFG") and has a row for each.
    return TableDef{.database = cfg,
                    .name = QStringLiteral("ConnectLib"),
                    .columns = {notNull(exactText(QStringLiteral("ProgramID"), 50)),
                                text(QStringLiteral("ConnString"), 1000),
                                text(QStringLiteral("HelpFile"), 255),
                                text(QStringLiteral("LogFile"), 255),
                                flag(QStringLiteral("UseInitial"))},
                    .primaryKey = {QStringLiteral("ProgramID")}};
}

TableDef agencies()
{
    // ORG_ABBREV is at most 4 characters, the same width as EVP_PRP.AGENCY. That column takes the
    // one to four upper-cased letters before a property number's first digit, so those letters
    // become an agency's abbreviation.
    return TableDef{.database = cfg,
                    .name = QStringLiteral("CFGAGNCY"),
                    .columns = {uniqueKey(QStringLiteral("UNIQUEKEY")),
                                flag(QStringLiteral("PRIMARY")),
                                notNull(text(QStringLiteral("ORG_ABBREV"), 4)),
                                text(QStringLiteral("ORG"), 60),
                                text(QStringLiteral("ORG_COUNTY"), 30),
                                text(QStringLiteral("ORG_STATE"), 30),
                                text(QStringLiteral("ORG_STATEA"), 2),
                                text(QStringLiteral("ORG_HEAD"), 40),
                                text(QStringLiteral("ORG_TITLE"), 30),
                                text(QStringLiteral("ORG_ADD"), 50),
                                text(QStringLiteral("ORG_CITY"), 30),
                                text(QStringLiteral("ORG_ZIP"), 10),
                                text(QStringLiteral("ORG_MADD"), 50),
                                text(QStringLiteral("ORG_MCITY"), 30),
                                text(QStringLiteral("ORG_MSTATE"), 2),
                                text(QStringLiteral("ORG_MZIP"), 10),
                                text(QStringLiteral("ORG_PHONE"), 20),
                                text(QStringLiteral("ORI"), 9),
                                integer(QStringLiteral("Pop_Served")),
                                exactText(QStringLiteral("ServerKey"), 22)},
                    .primaryKey = {QStringLiteral("UNIQUEKEY")},
                    // An abbreviation names one agency whatever its letter case.
                    .indexes = {caselessUniqueIndex(QStringLiteral("ux_cfgagncy_org_abbrev"), {QStringLiteral("ORG_ABBREV")})}};
}

// Holds each agency's logo image, referenced from the agency by its key.
TableDef logos()
{
    // AGENCY is an exact 22-character key, so the exact index below can serve a join to
    // CFGAGNCY.UNIQUEKEY on SQLite too.
    return TableDef{.database = cfg,
                    .name = QStringLiteral("CFGLOGO"),
                    .columns = {uniqueKey(QStringLiteral("UNIQUEKEY")), key(QStringLiteral("AGENCY")),
                                image(QStringLiteral("AgencyLogo"))},
                    .primaryKey = {QStringLiteral("UNIQUEKEY")},
                    .indexes = {index(QStringLiteral("ix_cfglogo_agency"), {QStringLiteral("AGENCY")})}};
}

TableDef sharedSettings()
{
    // The group and id ignore letter case, and so does their index. That index is not unique, so
    // it does not stop two rows from holding the same group and id.
    return TableDef{.database = cfg,
                    .name = QStringLiteral("SHAREDINI"),
                    .columns = {text(QStringLiteral("VariableGroup"), 50), text(QStringLiteral("VariableId"), 50),
                                text(QStringLiteral("VariableValue"), 255), uniqueKey()},
                    .primaryKey = {QStringLiteral("UniqueKey")},
                    .indexes = {caselessIndex(QStringLiteral("ix_sharedini_group_id"),
                                      {QStringLiteral("VariableGroup"), QStringLiteral("VariableId")})}};
}

TableDef propertyTypes()
{
    // Include starts at 1 and the other flags start at 0, so a row added without them is included
    // but marked as no vehicle, firearm or pawn purge.
    return TableDef{.database = cfg,
                    .name = QStringLiteral("CfgPropertyType"),
                    .columns = {uniqueKey(), text(QStringLiteral("Description"), 50), flag(QStringLiteral("Include"), true),
                                flag(QStringLiteral("Vehicle")), flag(QStringLiteral("IncludePawnPurge")),
                                flag(QStringLiteral("Firearm")), dateTime(QStringLiteral("LastModified")),
                                exactText(QStringLiteral("ModifiedBy"), 15)},
                    .primaryKey = {QStringLiteral("UniqueKey")}};
}

TableDef personTypes()
{
    // Code has the same width as EVP_PER.PERSONTYPE, and its index serves lookups of a type by
    // that code.
    return TableDef{.database = cfg,
                    .name = QStringLiteral("CfgOffenseReportPersonType"),
                    .columns = {uniqueKey(), text(QStringLiteral("Code"), 2), text(QStringLiteral("Description"), 25),
                                flag(QStringLiteral("Enabled"), true)},
                    .primaryKey = {QStringLiteral("UniqueKey")},
                    .indexes = {index(QStringLiteral("ix_cfgoffensereportpersontype_code"), {QStringLiteral("Code")})}};
}

TableDef choices()
{
    // Choices are read by group, which the GroupID index serves. Include defaults to 1, so a new
    // choice is offered at once.
    return TableDef{.database = cfg,
                    .name = QStringLiteral("CfgChoices"),
                    .columns = {uniqueKey(), integer(QStringLiteral("ChoiceID")), integer(QStringLiteral("GroupID")),
                                text(QStringLiteral("LongDescr"), 75), flag(QStringLiteral("Include"), true),
                                integer(QStringLiteral("Priority"))},
                    .primaryKey = {QStringLiteral("UniqueKey")},
                    .indexes = {index(QStringLiteral("ix_cfgchoices_group"), {QStringLiteral("GroupID")})}};
}

TableDef courtTypes()
{
    // Has no index but its key, so any search by code or description reads the whole table.
    return TableDef{.database = cfg,
                    .name = QStringLiteral("CfgCourtTypes"),
                    .columns = {uniqueKey(), text(QStringLiteral("CourtDesc"), 50), text(QStringLiteral("CourtCode"), 10),
                                flag(QStringLiteral("Include"), true)},
                    .primaryKey = {QStringLiteral("UniqueKey")}};
}

TableDef divisions()
{
    // Holds only a key and a division name.
    return TableDef{.database = cfg,
                    .name = QStringLiteral("CFGDivisions"),
                    .columns = {uniqueKey(QStringLiteral("UNIQUEKEY")), text(QStringLiteral("DIVISION"), 40)},
                    .primaryKey = {QStringLiteral("UNIQUEKEY")}};
}

} // namespace

// The tables come back in the order listed here.
QVector<TableDef> configTables()
{
    return {connectLib(), agencies(), logos(), sharedSettings(), propertyTypes(), personTypes(), choices(), courtTypes(), divisions()};
}

} // namespace ek::schema
