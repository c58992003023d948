/*
 * Describes the tables of other suites' databases that this program reads: offenses with their
 * property and persons, a code table in CAD, and the MNI persons with their addresses. Each
 * function builds one TableDef holding its database, table name, typed and sized columns, primary
 * key and indexes, and otherSuiteTables gathers them in a fixed order. No foreign keys are
 * declared here. The tables are tied by shared text columns instead, OffenseNo (width 15 in all
 * three offense tables) and ECSOID, and the indexes on those columns serve the look-ups along
 * them.
 */
#include "db/schema/Columns.h"
#include "db/schema/Tables.h"

namespace ek::schema {

using namespace col;

namespace {

// The database name shared by the three offense tables. DISPCOD1 lives in CAD instead and spells
// its database out.
const QString offense = QStringLiteral("Offense");

// One row per offense. OffenseNo must be present and the unique index lets only one row hold a
// given number. That index is a plain one, not one of the caseless kinds used on the property and
// person tables.
TableDef offenses()
{
    return TableDef{.database = offense,
                    .name = QStringLiteral("OFFENSE"),
                    .columns = {uniqueKey(),
                                notNull(text(QStringLiteral("OffenseNo"), 15)),
                                text(QStringLiteral("OffDesc"), 105),
                                dateTime(QStringLiteral("OCCUR_DATE")),
                                text(QStringLiteral("OffRepNo"), 5),
                                text(QStringLiteral("OffRepName"), 40),
                                text(QStringLiteral("INVASSNAME"), 40),
                                text(QStringLiteral("INVASSNO"), 5)},
                    .primaryKey = {QStringLiteral("UniqueKey")},
                    .indexes = {uniqueIndex(QStringLiteral("ux_offense_offenseno"), {QStringLiteral("OffenseNo")})}};
}

// The property items of an offense, many rows per OffenseNo.
TableDef offenseProperty()
{
    // Both indexes ignore letter case, so an offense or property number typed in either case finds
    // its rows. Their names match the ones upgrade step 2 made caseless in suites built before.
    // FK_PropertyType and the three person keys are plain key columns with no declared link to
    // another table.
    return TableDef{.database = offense,
                    .name = QStringLiteral("OFF_PRP"),
                    .columns = {uniqueKey(),
                                notNull(text(QStringLiteral("OffenseNo"), 15)),
                                text(QStringLiteral("Code"), 1),
                                text(QStringLiteral("Article"), 50),
                                key(QStringLiteral("FK_PropertyType")),
                                text(QStringLiteral("Descript"), 50),
                                text(QStringLiteral("SerNo"), 20),
                                text(QStringLiteral("OAN"), 20),
                                text(QStringLiteral("ModelNo"), 20),
                                text(QStringLiteral("Brand"), 40),
                                real(QStringLiteral("Value")),
                                real(QStringLiteral("ValRecover")),
                                dateTime(QStringLiteral("Recovered")),
                                key(QStringLiteral("PersonSeizedFromFKey")),
                                key(QStringLiteral("PersonOwnerFKey")),
                                key(QStringLiteral("PersonReleasedToFKey")),
                                dateTime(QStringLiteral("PersonReleasedToDateTime")),
                                text(QStringLiteral("EVPNO"), 15)},
                    .primaryKey = {QStringLiteral("UniqueKey")},
                    .indexes = {caselessIndex(QStringLiteral("ix_off_prp_offenseno"), {QStringLiteral("OffenseNo")}),
                                caselessIndex(QStringLiteral("ix_off_prp_evpno"), {QStringLiteral("EVPNO")})}};
}

// The persons named on an offense, many rows per OffenseNo.
TableDef offensePersons()
{
    // The table name is lower case, unlike its siblings. The name columns are narrower than the
    // MNI table's: LNAME is 15 here against 20 there.
    return TableDef{.database = offense,
                    .name = QStringLiteral("off_per"),
                    .columns = {uniqueKey(),
                                notNull(text(QStringLiteral("OffenseNo"), 15)),
                                text(QStringLiteral("CODE"), 2),
                                text(QStringLiteral("ECSOID"), 15),
                                text(QStringLiteral("LNAME"), 15),
                                text(QStringLiteral("FNAME"), 15),
                                text(QStringLiteral("MNAME"), 15),
                                text(QStringLiteral("TITLE"), 5),
                                dateTime(QStringLiteral("DOB")),
                                text(QStringLiteral("RACE"), 1),
                                text(QStringLiteral("SEX"), 1),
                                text(QStringLiteral("HOUSENU"), 10),
                                text(QStringLiteral("STREET"), 40),
                                text(QStringLiteral("CITY"), 30),
                                text(QStringLiteral("STATE"), 2),
                                text(QStringLiteral("ZIP"), 10),
                                text(QStringLiteral("PHONE"), 20)},
                    .primaryKey = {QStringLiteral("UniqueKey")},
                    .indexes = {caselessIndex(QStringLiteral("ix_off_per_offenseno"), {QStringLiteral("OffenseNo")})}};
}

// The code table that lives in the CAD database.
TableDef offenseCodes()
{
    // Its index on CODE is neither unique nor caseless, so the same code may appear on several
    // rows, and a look-up finds it only in the letter case it was stored in.
    return TableDef{.database = QStringLiteral("CAD"),
                    .name = QStringLiteral("DISPCOD1"),
                    .columns = {uniqueKey(QStringLiteral("UNIQUEKEY")), text(QStringLiteral("CODE"), 4),
                                text(QStringLiteral("DESCRIPT"), 100)},
                    .primaryKey = {QStringLiteral("UNIQUEKEY")},
                    .indexes = {index(QStringLiteral("ix_dispcod1_code"), {QStringLiteral("CODE")})}};
}

// The MNI persons, one row per ECSOID, which is required and unique.
TableDef namedPersons()
{
    // The unique index enforces ECSOID itself, and the caseless companion serves prefix look-ups
    // in either case. The name-order index ends with ECSOID. Because that column is unique, two
    // persons with the same last, first and middle names still have a fixed order, so a page read
    // along the index never repeats or skips one.
    return TableDef{.database = QStringLiteral("MNI"),
                    .name = QStringLiteral("MNI"),
                    .columns = {uniqueKey(QStringLiteral("UNIQUEKEY")),
                                notNull(text(QStringLiteral("ECSOID"), 15)),
                                text(QStringLiteral("LNAME"), 20),
                                text(QStringLiteral("FNAME"), 15),
                                text(QStringLiteral("MNAME"), 15),
                                text(QStringLiteral("TITLE"), 5),
                                dateTime(QStringLiteral("DOB")),
                                text(QStringLiteral("RACE"), 1),
                                text(QStringLiteral("SEX"), 1)},
                    .primaryKey = {QStringLiteral("UNIQUEKEY")},
                    // The person search reads a page in its order along the name index, finds a first
                    // name, a birth date or a number prefix through their own, and ignores letter case.
                    .indexes = {uniqueIndex(QStringLiteral("ux_mni_ecsoid"), {QStringLiteral("ECSOID")}),
                                caselessCompanion(QStringLiteral("ix_mni_ecsoid_upper"), {QStringLiteral("ECSOID")}),
                                caselessIndex(QStringLiteral("ix_mni_name_order"),
                                              {QStringLiteral("LNAME"), QStringLiteral("FNAME"), QStringLiteral("MNAME"),
                                               QStringLiteral("ECSOID")}),
                                caselessIndex(QStringLiteral("ix_mni_fname"), {QStringLiteral("FNAME")}),
                                index(QStringLiteral("ix_mni_dob"), {QStringLiteral("DOB")})}};
}

// Addresses of name-index persons over time; the one marked current, else the newest, is a person's address.
TableDef namedPersonAddresses()
{
    // ECSOID is not unique here, so a person has any number of rows. The index's column order fits
    // the rule above. For one ECSOID, the rows with CURRENTADD set sit together, and within each
    // group ADDRDATE orders them. The current row, or failing that the newest date, is therefore
    // found at one end of the person's range.
    return TableDef{.database = QStringLiteral("MNI"),
                    .name = QStringLiteral("MNIADDRESS"),
                    .columns = {uniqueKey(QStringLiteral("UNIQUEKEY")),
                                notNull(text(QStringLiteral("ECSOID"), 15)),
                                dateTime(QStringLiteral("ADDRDATE")),
                                text(QStringLiteral("HOUSENU"), 10),
                                text(QStringLiteral("QUAD"), 2),
                                text(QStringLiteral("STREET"), 40),
                                text(QStringLiteral("HOUSESU"), 10),
                                text(QStringLiteral("CITY"), 30),
                                text(QStringLiteral("STATE"), 2),
                                text(QStringLiteral("ZIP"), 10),
                                flag(QStringLiteral("CURRENTADD"))},
                    .primaryKey = {QStringLiteral("UNIQUEKEY")},
                    .indexes = {index(QStringLiteral("ix_mniaddress_ecsoid_current_date"),
                                      {QStringLiteral("ECSOID"), QStringLiteral("CURRENTADD"), QStringLiteral("ADDRDATE")})}};
}

} // namespace

// Each call builds fresh TableDef values, so a caller may change what it gets without affecting
// later calls.
QVector<TableDef> otherSuiteTables()
{
    return {offenses(), offenseProperty(), offensePersons(), offenseCodes(), namedPersons(), namedPersonAddresses()};
}

} // namespace ek::schema
