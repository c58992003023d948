/*
 * Builds the evidence module's SQL statements as lists of lines, so that other code can find,
 * replace or add single lines before running them. Most bind an item's or offense's number as
 * :EvpNo or :OffenseNo. Others carry lines beginning with & (&Agency, &Archived, &WHERE,
 * &ExhibitNoPadded), which stay in the text as placeholders for the caller. itemListHead is shared
 * by the main list and the export, and exportList edits its result by position, so the order of
 * its lines is part of its contract. Only the location join differs by engine, through
 * schema::locationNumberAsText.
 */
#include "evidence/EvidenceStatements.h"

#include "db/Schema.h"

namespace ek::evidencesql {

namespace {

// The main list's columns: the item without its person keys, analysis status and purge date. The
// columns that joined tables have too carry their name as an alias, so that a sort by the bare name
// (the grid sorter's) means the item's column on every engine.
const char* const itemColumns =
    "F.UNIQUEKEY, F.EVPNO AS EVPNO, F.OFFENSENO, F.OFFENSE, F.EXHIBITNO, F.CODE, F.FK_PropertyType, F.DESCRIPT, F.SERNO, "
    "F.OAN, F.MODELNO, F.BRAND, F.VALUE, F.VALRECOVER, F.RECOVERED, F.EVIDENCE, F.CUSTODY, F.ARCHIVE, "
    "F.PreventArchive, F.OFFREPNAME, F.OFFREPNO, F.COURTNO, F.STATENO, F.FEDERALNO, F.LOCNO AS LOCNO, F.YEAR, "
    "F.REP_DATE, F.REP_TIME, F.NOTE, F.ENTERBY, F.ENTERD, F.DrugType, F.DrugMeasurement, F.DrugQuantity, "
    "F.PersonReleasedToDateTime,";

// Returns the item list's SELECT through its joins, with no WHERE. The lines by index are: 0, the
// item's columns, whose text ends in a comma so ARTICLE can follow; 1, ARTICLE; 2, the
// evidence-or-property label; 3, the padded exhibit number; 4, LOCDESC, the last column and so
// without a comma; then FROM and the two joins. exportList relies on indexes 4 and 5.
QStringList itemListHead(Engine engine)
{
    // EVIDENCE = 1 reads 'Evidence', and any other value or NULL reads 'Found Property'. Both
    // joins are LEFT, so an item without a property type or location still appears, with a NULL
    // ARTICLE or LOCDESC. The location join compares the location's number, turned into text by
    // the engine's own expression, with the item's LOCNO.
    return {QStringLiteral("SELECT ") + QLatin1String(itemColumns),
            QStringLiteral("  UPPER(T.Description) AS ARTICLE,"),
            QStringLiteral("  CASE WHEN F.EVIDENCE = 1 THEN 'Evidence' ELSE 'Found Property' END AS EVIDENCEORPROPERTY,"),
            QStringLiteral("  &ExhibitNoPadded AS ExhibitNoPadded,"),
            schema::locationDescription(QStringLiteral("G")) + QStringLiteral(" AS LOCDESC"),
            QStringLiteral("FROM EVP_PRP F (READUNCOMMITTED)"),
            QStringLiteral("LEFT JOIN Cfg..CfgPropertyType T (READUNCOMMITTED) ON T.UniqueKey = F.FK_PropertyType"),
            QStringLiteral("LEFT JOIN EVP_LOC G (READUNCOMMITTED) ON ") + schema::locationNumberAsText(engine, QStringLiteral("G"))
                + QStringLiteral(" = F.LOCNO")};
}

} // namespace

QString exhibitNoPadded()
{
    return schema::paddedExhibitNumber();
}

// 1=1 keeps the WHERE line valid whatever text replaces the two placeholder lines, including none.
QStringList mainList(Engine engine)
{
    // &Agency: whose items the list shows (MainList::setAgency); &Archived: whether archived ones.
    return itemListHead(engine)
           + QStringList{QStringLiteral("WHERE"), QStringLiteral("1=1"), QStringLiteral("&Agency"), QStringLiteral("&Archived")};
}

QStringList viewItem()
{
    return {QStringLiteral("SELECT *"), QStringLiteral("FROM EVP_PRP"), QStringLiteral("WHERE EvpNo = :EvpNo")};
}

// Entries are ordered by date, then time of day, so the chain reads oldest entry first.
QStringList custodyEntries()
{
    return {QStringLiteral("SELECT *"), QStringLiteral("FROM Evp_Coc"), QStringLiteral("WHERE EvpNo = :EvpNo"),
            QStringLiteral("ORDER BY Date, Time")};
}

// Each of the item's persons comes with its person type's description, matched on PersonType
// against the type's Code.
QStringList persons()
{
    return {QStringLiteral("SELECT P.*, T.Description"), QStringLiteral("FROM EVP_PER P"),
            QStringLiteral("LEFT JOIN Cfg..CfgOffenseReportPersonType T (READUNCOMMITTED) ON P.PersonType = T.Code"),
            QStringLiteral("WHERE P.EvpNo = :EvpNo")};
}

// Pictures come in the order of their descriptions.
QStringList images()
{
    return {QStringLiteral("SELECT *"), QStringLiteral("FROM Evp_Img"), QStringLiteral("WHERE EvpNo = :EvpNo"),
            QStringLiteral("ORDER BY Descript")};
}

// The creator and the modifier are each joined twice by personnel number: to the employee master
// for the name and to the user table for the login name. The aliases keep the four results apart.
// Rows sort by analysis type, then by creation time.
QStringList analysisTasks()
{
    return {QStringLiteral("SELECT A.*, T.Description AS TypeDescription, S.Description AS StatusDescription,"),
            QStringLiteral("  CE.NAME AS CreatedByName, CU.UserName AS CreatedByUserName,"),
            QStringLiteral("  ME.NAME AS ModifiedByName, MU.UserName AS ModifiedByUserName"),
            QStringLiteral("FROM EvidenceAnalysis A"),
            QStringLiteral("LEFT JOIN CFG_AnalysisType T ON T.UniqueKey = A.TypeID"),
            QStringLiteral("LEFT JOIN CFG_AnalysisStatus S ON S.UniqueKey = A.StatusID"),
            QStringLiteral("LEFT JOIN EmpMast..EmpMast CE (READUNCOMMITTED) ON CE.PerNo = A.CreatedBy"),
            QStringLiteral("LEFT JOIN EmpMast..Users CU (READUNCOMMITTED) ON CU.PerNo = A.CreatedBy"),
            QStringLiteral("LEFT JOIN EmpMast..EmpMast ME (READUNCOMMITTED) ON ME.PerNo = A.ModifiedBy"),
            QStringLiteral("LEFT JOIN EmpMast..Users MU (READUNCOMMITTED) ON MU.PerNo = A.ModifiedBy"),
            QStringLiteral("WHERE A.EvpNo = :EvpNo"),
            QStringLiteral("ORDER BY T.Description, A.Created")};
}

// Only locations with a non-blank building are listed, ordered by building, room, then the three
// sublocations. Each row gives the built description with LOCNO and UNIQUEKEY.
QStringList locationLookup()
{
    return {QStringLiteral("SELECT") + schema::locationDescription(QStringLiteral("L")) + QStringLiteral(" AS Description, L.LOCNO, L.UNIQUEKEY"),
            QStringLiteral("FROM EVP_LOC L"),
            QStringLiteral("WHERE"),
            QStringLiteral("COALESCE(L.BUILDING, '') <> ''"),
            QStringLiteral("ORDER BY L.BUILDING, L.ROOM, L.SUBLOC1, L.SUBLOC2, L.SUBLOC3")};
}

// The table's name goes into the text itself, since a name cannot be bound. Every column is
// returned, sorted by Description.
QStringList analysisChoices(const QString& table)
{
    return {QStringLiteral("SELECT *"), QStringLiteral("FROM ") + table, QStringLiteral("ORDER BY Description")};
}

QStringList propertyTypes()
{
    return {QStringLiteral("SELECT UniqueKey, UPPER(Description) AS Description, Include"),
            QStringLiteral("FROM Cfg..CfgPropertyType (READUNCOMMITTED)"), QStringLiteral("ORDER BY Description")};
}

// Worked case: with two types of one item each, the NOT EXISTS holds because no type has a second
// item, but the count is 2, so no placeholder row appears. With one type holding one item both
// conditions hold, and the list is that type plus the placeholder. UNION drops duplicate rows.
QStringList propertyInUse()
{
    // Every part goes from the few property types to the items through the index on the items' type,
    // so that the cost follows the types, not the room: each type is asked on its own, by subqueries
    // that no planner turns into a join over every item. The placeholder stands when at most one
    // item has a described type: no type has a second item, and at most one type has an item.
    return {QStringLiteral("SELECT T.UniqueKey, UPPER(T.Description) AS Description"),
            QStringLiteral("FROM Cfg..CfgPropertyType T (READUNCOMMITTED)"),
            QStringLiteral("WHERE (SELECT 1 FROM EVP_PRP F (READUNCOMMITTED) WHERE F.FK_PropertyType = T.UniqueKey LIMIT 1) IS NOT NULL"),
            QStringLiteral("UNION"),
            QStringLiteral("SELECT '', '<No records with article value set>'"),
            QStringLiteral("WHERE NOT EXISTS (SELECT 1 FROM Cfg..CfgPropertyType T2 (READUNCOMMITTED)"),
            QStringLiteral("  WHERE COALESCE(T2.Description, '') <> ''"),
            QStringLiteral("  AND EXISTS (SELECT 1 FROM EVP_PRP F2 (READUNCOMMITTED) WHERE F2.FK_PropertyType = T2.UniqueKey LIMIT 1 OFFSET 1))"),
            QStringLiteral("AND (SELECT COUNT(*) FROM Cfg..CfgPropertyType T3 (READUNCOMMITTED)"),
            QStringLiteral("  WHERE COALESCE(T3.Description, '') <> ''"),
            QStringLiteral("  AND (SELECT 1 FROM EVP_PRP F3 (READUNCOMMITTED) WHERE F3.FK_PropertyType = T3.UniqueKey LIMIT 1) IS NOT NULL) <= 1"),
            QStringLiteral("ORDER BY Description")};
}

// Returns one item for a scan: its number, article, description, location and archive flags. The
// selection is left to the &WHERE line, which the caller replaces.
QStringList scannedItem(Engine engine)
{
    return {QStringLiteral("SELECT F.EVPNO, UPPER(T.Description) AS ARTICLE, F.DESCRIPT,"),
            schema::locationDescription(QStringLiteral("G")) + QStringLiteral(" AS Location,"),
            QStringLiteral("  F.UNIQUEKEY, F.ARCHIVE, F.PreventArchive"),
            QStringLiteral("FROM EVP_PRP F"),
            QStringLiteral("LEFT JOIN Cfg..CfgPropertyType T (READUNCOMMITTED) ON T.UniqueKey = F.FK_PropertyType"),
            QStringLiteral("LEFT JOIN EVP_LOC G ON ") + schema::locationNumberAsText(engine, QStringLiteral("G")) + QStringLiteral(" = F.LOCNO"),
            QStringLiteral("&WHERE")};
}

QStringList exportList(Engine engine)
{
    // The owner's person row and, through its name-index number, the index's name parts (the owner's
    // name is built from them, see OWNERNAME) and the one address the index marks current, else its newest.
    QStringList lines = itemListHead(engine);
    // Index 4 is LOCDESC, the head's last column, so it takes a comma before the owner's columns
    // are inserted after it at 5 and 6, ahead of FROM.
    lines[4] += QLatin1Char(',');
    lines.insert(5, QStringLiteral("  O.NAME AS OWNERPERSONNAME, M.LNAME AS OWNERLNAME, M.FNAME AS OWNERFNAME, M.MNAME AS OWNERMNAME, "
                                   "M.TITLE AS OWNERTITLE,"));
    lines.insert(6, QStringLiteral("  A.HOUSENU, A.QUAD, A.STREET, A.HOUSESU, A.CITY, A.STATE, A.ZIP"));
    // These joins follow the head's own joins, and then WHERE 1=1 leaves room for conditions after
    // it. The address subquery picks one row per owner: by CURRENTADD descending, then the newest
    // ADDRDATE. An item with no owner, or an owner with no index row or address, still appears
    // with those columns NULL.
    lines << QStringLiteral("LEFT JOIN EVP_PER O (READUNCOMMITTED) ON O.UNIQUEKEY = F.PersonOwnerFKey")
          << QStringLiteral("LEFT JOIN MNI..MNI M (READUNCOMMITTED) ON M.ECSOID = O.MNINO")
          << QStringLiteral("LEFT JOIN MNI..MNIADDRESS A (READUNCOMMITTED) ON A.UNIQUEKEY = (SELECT A2.UNIQUEKEY FROM MNI..MNIADDRESS A2")
          << QStringLiteral("  WHERE A2.ECSOID = M.ECSOID ORDER BY A2.CURRENTADD DESC, A2.ADDRDATE DESC LIMIT 1)")
          << QStringLiteral("WHERE") << QStringLiteral("1=1");
    return lines;
}

// Event is the event of the newest custody entry by date, then time, and is NULL for an item
// without entries. Rows are grouped by location number, then by property number.
QStringList listingReport(Engine engine)
{
    // The tables carry the main list's aliases, so that the list's condition fits for "all search results".
    return {QStringLiteral("SELECT UPPER(T.Description) AS Article, F.BRAND, F.MODELNO, F.SERNO, F.CUSTODY, F.EVPNO, F.ARCHIVE, "
                           "F.OffenseNo, F.Offense,"),
            schema::locationDescription(QStringLiteral("G")) + QStringLiteral(" AS LOCDESC,"),
            QStringLiteral("  (SELECT C.EVENT FROM EVP_COC C (READUNCOMMITTED) WHERE C.EVPNO = F.EVPNO ORDER BY C.DATE DESC, C.TIME DESC "
                           "LIMIT 1) AS Event"),
            QStringLiteral("FROM EVP_PRP F (READUNCOMMITTED)"),
            QStringLiteral("LEFT JOIN Cfg..CfgPropertyType T (READUNCOMMITTED) ON T.UniqueKey = F.FK_PropertyType"),
            QStringLiteral("LEFT JOIN EVP_LOC G (READUNCOMMITTED) ON ") + schema::locationNumberAsText(engine, QStringLiteral("G"))
                + QStringLiteral(" = F.LOCNO"),
            QStringLiteral("WHERE"),
            QStringLiteral("F.EvpNo <> ''"),
            QStringLiteral("ORDER BY F.LocNo, F.EvpNo")};
}

// groupId is written into the text as a number. Included choices come first, then by priority,
// then by description.
QStringList choices(int groupId)
{
    return {QStringLiteral("SELECT ChoiceID, LongDescr, Include"), QStringLiteral("FROM CfgChoices WITH (NOLOCK)"),
            QStringLiteral("WHERE GroupID = %1").arg(groupId), QStringLiteral("ORDER BY Include Desc, Priority, LongDescr")};
}

QStringList offenseReportPersonTypes()
{
    return {QStringLiteral("SELECT UniqueKey, Code, Description"),
            QStringLiteral("FROM CfgOffenseReportPersonType (READUNCOMMITTED)"), QStringLiteral("WHERE Enabled = 1"),
            QStringLiteral("ORDER BY Enabled DESC, Description")};
}

QStringList offenseNumbers()
{
    return {QStringLiteral("SELECT OFFENSENO from OFFENSE")};
}

// Returns the offense's property with its three person keys and the release time. Article is NULL
// when the property has no type.
QStringList offenseProperty()
{
    return {QStringLiteral("SELECT P.UniqueKey, P.Code, P.Descript, P.SerNo, P.OAN, P.ModelNo, P.Brand, P.Value, P.ValRecover,"),
            QStringLiteral("  P.Recovered, P.PersonSeizedFromFKey, P.PersonOwnerFKey, P.PersonReleasedToFKey, P.PersonReleasedToDateTime,"),
            QStringLiteral("  UPPER(T.Description) AS Article"),
            QStringLiteral("FROM off_prp P (READUNCOMMITTED)"),
            QStringLiteral("LEFT JOIN Cfg..CfgPropertyType T (READUNCOMMITTED) ON T.UniqueKey = P.FK_PropertyType"),
            QStringLiteral("WHERE"),
            QStringLiteral("P.OffenseNo = :OffenseNo")};
}

// Returns every column of the offense's persons, with the person type's description matched on
// CODE.
QStringList offensePersons()
{
    return {QStringLiteral("SELECT o.*, c.Description"), QStringLiteral("FROM off_per o (READUNCOMMITTED)"),
            QStringLiteral("LEFT JOIN Cfg..CfgOffenseReportPersonType c (READUNCOMMITTED) ON o.CODE = c.CODE"),
            QStringLiteral("WHERE"), QStringLiteral("o.OffenseNo = :OffenseNo")};
}

} // namespace ek::evidencesql
