#include "db/schema/Columns.h"
#include "db/schema/Tables.h"

namespace ek::schema {

using namespace col;

namespace {

const QString evidence = QStringLiteral("Evidence");

// The agency an item belongs to: the one to four characters of its property number before its first
// digit (the year's), upper-cased as the agencies' abbreviations are; none for a number of another
// shape. Written once for both engines, without patterns that only one of them has.
QString agencyOfPropertyNumber()
{
    const auto digitAt = [](int position) { return QStringLiteral("SUBSTR(EVPNO, %1, 1) BETWEEN '0' AND '9'").arg(position); };
    QString sql = QStringLiteral("CASE WHEN ") + digitAt(1) + QStringLiteral(" THEN NULL");
    for (int letters = 1; letters <= 4; ++letters)
        sql += QStringLiteral(" WHEN %1 THEN UPPER(SUBSTR(EVPNO, 1, %2))").arg(digitAt(letters + 1)).arg(letters);
    return sql + QStringLiteral(" END");
}

// The main list's order after its first column: the offense number, the exhibit number and the key.
QStringList listOrderAfter(const QStringList& leading)
{
    return leading + QStringList{QStringLiteral("OFFENSENO"), QLatin1Char('(') + paddedExhibitNumber() + QLatin1Char(')'),
                                 QStringLiteral("UNIQUEKEY")};
}

// The indexes of a title clicked in the list: its column before the list's order, for a user who sees
// every agency and, led by the agency, for one who sees one agency's items. They serve the searches on
// the column too.
QVector<IndexDef> titleOrders(const QString& column)
{
    const QString name = column.toLower();
    return {caselessIndex(QStringLiteral("ix_evp_prp_%1_order").arg(name), listOrderAfter({column})),
            caselessIndex(QStringLiteral("ix_evp_prp_agency_%1_order").arg(name),
                          listOrderAfter({QStringLiteral("AGENCY"), column}))};
}

TableDef items()
{
    TableDef table{
        .database = evidence,
        .name = QStringLiteral("EVP_PRP"),
        .columns = {uniqueKey(QStringLiteral("UNIQUEKEY")),
                    notNull(text(QStringLiteral("EVPNO"), 15)),
                    text(QStringLiteral("OFFENSENO"), 15),
                    text(QStringLiteral("OFFENSE"), 105),
                    text(QStringLiteral("EXHIBITNO"), 15),
                    text(QStringLiteral("CODE"), 1),
                    key(QStringLiteral("FK_PropertyType")),
                    text(QStringLiteral("DESCRIPT"), 50),
                    text(QStringLiteral("SERNO"), 20),
                    text(QStringLiteral("OAN"), 20),
                    text(QStringLiteral("MODELNO"), 20),
                    text(QStringLiteral("BRAND"), 40),
                    real(QStringLiteral("VALUE")),
                    currency(QStringLiteral("VALRECOVER")),
                    dateTime(QStringLiteral("RECOVERED")),
                    flag(QStringLiteral("EVIDENCE")),
                    flag(QStringLiteral("CUSTODY")),
                    flag(QStringLiteral("ARCHIVE")),
                    flag(QStringLiteral("PreventArchive")),
                    text(QStringLiteral("OFFREPNAME"), 40),
                    text(QStringLiteral("OFFREPNO"), 5),
                    text(QStringLiteral("COURTNO"), 15),
                    text(QStringLiteral("STATENO"), 15),
                    text(QStringLiteral("FEDERALNO"), 15),
                    // Compared with the converted EVP_LOC.LOCNO, whose expression index is BINARY.
                    exactText(QStringLiteral("LOCNO"), 10),
                    text(QStringLiteral("YEAR"), 4),
                    dateTime(QStringLiteral("REP_DATE")),
                    text(QStringLiteral("REP_TIME"), 5),
                    memo(QStringLiteral("NOTE")),
                    text(QStringLiteral("ENTERBY"), 15),
                    dateTime(QStringLiteral("ENTERD")),
                    text(QStringLiteral("DrugType"), 75),
                    text(QStringLiteral("DrugMeasurement"), 75),
                    real(QStringLiteral("DrugQuantity")),
                    key(QStringLiteral("PersonOwnerFKey")),
                    key(QStringLiteral("PersonSeizedFromFKey")),
                    key(QStringLiteral("PersonReleasedToFKey")),
                    dateTime(QStringLiteral("PersonReleasedToDateTime")),
                    key(QStringLiteral("ANALYSISID")),
                    dateTime(QStringLiteral("PurgeDate")),
                    ColumnDef{.name = QStringLiteral("AGENCY"),
                              .type = ColumnType::Text,
                              .width = 4,
                              .caseInsensitive = false,
                              .generatedAs = agencyOfPropertyNumber()},
                    // The seal of the newest custody entry with the custody and archive flags
                    // (db/CustodySeals.h): hex text, which travels in the text lists of the
                    // set-based custody writes on either engine.
                    exactText(QStringLiteral("CHAINHEAD"), 128)},
        .primaryKey = {QStringLiteral("UNIQUEKEY")},
        // The main list is always ordered and row-limited: these serve its searches and its order.
        // Every order the list offers on an indexed column is read along an index in full, so that a
        // first page costs a page whatever the room's size: the initial one (by offense number), by
        // officer and by the titles below, each for every agency and led by the agency for a user who
        // sees one. They serve the searches on their first column too. Property numbers are also
        // looked up, without regard to letter case; a property number is unique that way too. No
        // index on the custody or archive flags: no plan profits from one and every custody update
        // would pay for it.
        .indexes = {uniqueIndex(QStringLiteral("ux_evp_prp_evpno"), {QStringLiteral("EVPNO")}),
                    caselessUniqueCompanion(QStringLiteral("ux_evp_prp_evpno_upper"), {QStringLiteral("EVPNO")}),
                    caselessIndex(QStringLiteral("ix_evp_prp_list_order"), listOrderAfter({})),
                    caselessIndex(QStringLiteral("ix_evp_prp_agency_list_order"), listOrderAfter({QStringLiteral("AGENCY")})),
                    caselessIndex(QStringLiteral("ix_evp_prp_officer_order"), listOrderAfter({QStringLiteral("OFFREPNAME")})),
                    caselessIndex(QStringLiteral("ix_evp_prp_agency_officer_order"),
                                  listOrderAfter({QStringLiteral("AGENCY"), QStringLiteral("OFFREPNAME")})),
                    // The officer search trims the call number. Where text columns ignore letter case
                    // (SQLite), LIKE uses indexes on plain columns only, so there this one would only cost.
                    IndexDef{.name = QStringLiteral("ix_evp_prp_offrepno"),
                             .expression = [](const SqlDialect&) { return QStringLiteral("LTRIM(RTRIM(OFFREPNO))"); },
                             .caseless = true,
                             .whereTextIsExact = true},
                    index(QStringLiteral("ix_evp_prp_recovered"), {QStringLiteral("RECOVERED")}),
                    index(QStringLiteral("ix_evp_prp_purgedate"), {QStringLiteral("PurgeDate")}),
                    // The article list asks, property type by property type, whether an item has it.
                    index(QStringLiteral("ix_evp_prp_propertytype"), {QStringLiteral("FK_PropertyType")})}};
    // Custody entries and archiving change the flags of thousands of items at a time. An updated item
    // that stays on its page (the engine keeps the new version there when it fits, PostgreSQL) changes
    // none of the many indexes above; one that must move changes every one of them.
    table.updateRoom = 30;
    // The property number is unique, so its own index serves every agency's order by it; one agency's
    // numbers all begin with its abbreviation, so that order needs the agency before it.
    table.indexes << caselessIndex(QStringLiteral("ix_evp_prp_agency_evpno_order"),
                                   listOrderAfter({QStringLiteral("AGENCY"), QStringLiteral("EVPNO")}));
    for (const char* column : {"COURTNO", "STATENO", "FEDERALNO", "LOCNO", "ENTERD"})
        table.indexes << titleOrders(QLatin1String(column));
    // Two workstations adding exhibits to one offense must never both store one number: the engine
    // refuses the second, and the program takes the next number.
    IndexDef exhibits = caselessUniqueIndex(QStringLiteral("ux_evp_prp_offense_exhibit"),
                                            {QStringLiteral("OFFENSENO"), QStringLiteral("EXHIBITNO")});
    exhibits.rowsWhere = QStringLiteral("OFFENSENO <> '' AND EXHIBITNO <> ''");
    table.indexes << exhibits;
    return table;
}

TableDef locations()
{
    return TableDef{
        .database = evidence,
        .name = QStringLiteral("EVP_LOC"),
        .columns = {uniqueKey(QStringLiteral("UNIQUEKEY")),
                    identity(QStringLiteral("LOCNO")),
                    text(QStringLiteral("BUILDING"), 15),
                    text(QStringLiteral("ROOM"), 15),
                    text(QStringLiteral("SUBLOC1"), 15),
                    text(QStringLiteral("SUBLOC2"), 15),
                    text(QStringLiteral("SUBLOC3"), 15),
                    flag(QStringLiteral("DropOffPoint"))},
        .primaryKey = {QStringLiteral("UNIQUEKEY")},
        // Items name their location as text: one probe per item instead of converting every LOCNO.
        .indexes = {IndexDef{.name = QStringLiteral("ix_evp_loc_locno_text"),
                             .expression = [](const SqlDialect& dialect) { return locationNumberAsText(dialect); }},
                    caselessIndex(QStringLiteral("ix_evp_loc_place"),
                          {QStringLiteral("BUILDING"), QStringLiteral("ROOM"), QStringLiteral("SUBLOC1"),
                           QStringLiteral("SUBLOC2"), QStringLiteral("SUBLOC3")})}};
}

TableDef events()
{
    return TableDef{.database = evidence,
                    .name = QStringLiteral("EVP_EVT"),
                    .columns = {text(QStringLiteral("EVENT"), 25), uniqueKey(QStringLiteral("UNIQUEKEY")),
                                flag(QStringLiteral("CUSTODY")), flag(QStringLiteral("ARCHIVE"))},
                    .primaryKey = {QStringLiteral("UNIQUEKEY")},
                    .indexes = {caselessIndex(QStringLiteral("ix_evp_evt_event"), {QStringLiteral("EVENT")})}};
}

TableDef custody()
{
    return TableDef{.database = evidence,
                    .name = QStringLiteral("EVP_COC"),
                    .columns = {uniqueKey(QStringLiteral("UNIQUEKEY")),
                                notNull(text(QStringLiteral("EVPNO"), 15)),
                                dateTime(QStringLiteral("DATE")),
                                dateTime(QStringLiteral("TIME")),
                                text(QStringLiteral("PERSON"), 15),
                                text(QStringLiteral("EVENT"), 25),
                                text(QStringLiteral("LOCATION"), 25),
                                flag(QStringLiteral("SEALED")),
                                flag(QStringLiteral("SEALBROKE")),
                                flag(QStringLiteral("RESEALED")),
                                // Chains the entry to the item's previous one (db/CustodySeals.h).
                                exactText(QStringLiteral("CHAINLINK"), 80)},
                    .primaryKey = {QStringLiteral("UNIQUEKEY")},
                    // The newest entry of an item is its custody state. The entries are joined to their
                    // item exactly and looked up by a property number without regard to letter case.
                    .indexes = {index(QStringLiteral("ix_evp_coc_evpno_date_time"),
                                      {QStringLiteral("EVPNO"), QStringLiteral("DATE"), QStringLiteral("TIME")}),
                                caselessCompanion(QStringLiteral("ix_evp_coc_evpno_date_time_upper"),
                                                      {QStringLiteral("EVPNO"), QStringLiteral("DATE"), QStringLiteral("TIME")})}};
}

TableDef persons()
{
    return TableDef{.database = evidence,
                    .name = QStringLiteral("EVP_PER"),
                    .columns = {uniqueKey(QStringLiteral("UNIQUEKEY")),
                                notNull(text(QStringLiteral("EVPNO"), 15)),
                                text(QStringLiteral("PERSONTYPE"), 2),
                                text(QStringLiteral("MNINO"), 15),
                                text(QStringLiteral("NAME"), 50)},
                    .primaryKey = {QStringLiteral("UNIQUEKEY")},
                    .indexes = {caselessIndex(QStringLiteral("ix_evp_per_evpno"), {QStringLiteral("EVPNO")}),
                                caselessIndex(QStringLiteral("ix_evp_per_name"), {QStringLiteral("NAME")})}};
}

TableDef images()
{
    return TableDef{.database = evidence,
                    .name = QStringLiteral("Evp_Img"),
                    .columns = {uniqueKey(QStringLiteral("UNIQUEKEY")), notNull(text(QStringLiteral("EVPNO"), 15)),
                                image(QStringLiteral("IMAGE")), text(QStringLiteral("DESCRIPT"), 50)},
                    .primaryKey = {QStringLiteral("UNIQUEKEY")},
                    .indexes = {caselessIndex(QStringLiteral("ix_evp_img_evpno"), {QStringLiteral("EVPNO")})}};
}

TableDef analysisTasks()
{
    return TableDef{.database = evidence,
                    .name = QStringLiteral("EvidenceAnalysis"),
                    .columns = {uniqueKey(),
                                notNull(text(QStringLiteral("EvpNo"), 15)),
                                key(QStringLiteral("TypeID")),
                                text(QStringLiteral("Description"), 150),
                                key(QStringLiteral("StatusID")),
                                dateTime(QStringLiteral("Created")),
                                exactText(QStringLiteral("CreatedBy"), 15),
                                dateTime(QStringLiteral("Modified")),
                                exactText(QStringLiteral("ModifiedBy"), 15),
                                dateTime(QStringLiteral("Effective")),
                                exactText(QStringLiteral("Performer"), 15),
                                text(QStringLiteral("PerformerName"), 40),
                                text(QStringLiteral("PerformerUnit"), 40),
                                memo(QStringLiteral("Notes"))},
                    .primaryKey = {QStringLiteral("UniqueKey")},
                    .indexes = {caselessIndex(QStringLiteral("ix_evidenceanalysis_evpno"), {QStringLiteral("EvpNo")})}};
}

TableDef analysisChoices(const QString& name, bool withDefault)
{
    TableDef t{.database = evidence,
               .name = name,
               .columns = {uniqueKey(), text(QStringLiteral("Description"), 50), flag(QStringLiteral("Include"), true)},
               .primaryKey = {QStringLiteral("UniqueKey")}};
    if (withDefault)
        t.columns << flag(QStringLiteral("Default"));
    return t;
}

TableDef inventories()
{
    return TableDef{.database = evidence,
                    .name = QStringLiteral("EvidenceInv"),
                    .columns = {uniqueKey(),
                                text(QStringLiteral("Description"), 100),
                                exactText(QStringLiteral("UserID"), 15),
                                dateTime(QStringLiteral("DateStart")),
                                dateTime(QStringLiteral("DateEnd")),
                                flag(QStringLiteral("IsPartial")),
                                exactText(QStringLiteral("ApprovedBy"), 15),
                                dateTime(QStringLiteral("DateApproved")),
                                // The totals as they stood when the inventory was finished: an audit's
                                // figures must not drift as items are added or archived later. Empty
                                // while it is not finished.
                                integer(QStringLiteral("TotalItems")),
                                integer(QStringLiteral("ScannedItems")),
                                integer(QStringLiteral("MatchingItems")),
                                integer(QStringLiteral("WrongLocationItems")),
                                integer(QStringLiteral("ArchivedItems")),
                                integer(QStringLiteral("NotInCustodyItems")),
                                integer(QStringLiteral("MissingItems"))},
                    .primaryKey = {QStringLiteral("UniqueKey")},
                    .indexes = {index(QStringLiteral("ix_evidenceinv_datestart"), {QStringLiteral("DateStart")})}};
}

TableDef inventoryLocations()
{
    return TableDef{.database = evidence,
                    .name = QStringLiteral("EvidenceInvLocations"),
                    .columns = {uniqueKey(), notNull(key(QStringLiteral("EvidenceInvKey"))), bigInt(QStringLiteral("Locno"))},
                    .primaryKey = {QStringLiteral("UniqueKey")},
                    .indexes = {index(QStringLiteral("ix_evidenceinvlocations_inv"),
                                      {QStringLiteral("EvidenceInvKey"), QStringLiteral("Locno")})}};
}

TableDef inventoryItems()
{
    return TableDef{.database = evidence,
                    .name = QStringLiteral("EvidenceInvItems"),
                    .columns = {uniqueKey(),
                                notNull(key(QStringLiteral("EvidenceInvKey"))),
                                text(QStringLiteral("Evpno"), 15),
                                dateTime(QStringLiteral("ScanDate")),
                                bigInt(QStringLiteral("ExpectedLocno")),
                                bigInt(QStringLiteral("FoundLocno")),
                                // A missing row leaves custody unwritten; it must stay distinguishable.
                                nullableFlag(QStringLiteral("Archive")),
                                nullableFlag(QStringLiteral("Custody")),
                                exactText(QStringLiteral("UserID"), 15)},
                    .primaryKey = {QStringLiteral("UniqueKey")},
                    .indexes = {index(QStringLiteral("ix_evidenceinvitems_inv_scan"),
                                      {QStringLiteral("EvidenceInvKey"), QStringLiteral("ScanDate")}),
                                index(QStringLiteral("ix_evidenceinvitems_evpno"), {QStringLiteral("Evpno")}),
                                // One row per item and inventory, however many workstations scan it at
                                // once: a scan is written as an insert that updates the row there is.
                                caselessUniqueIndex(QStringLiteral("ux_evidenceinvitems_inv_evpno"),
                                                    {QStringLiteral("EvidenceInvKey"), QStringLiteral("Evpno")})}};
}

TableDef inventoryLocks()
{
    return TableDef{.database = evidence,
                    .name = QStringLiteral("EvidenceInvLocks"),
                    .columns = {notNull(key(QStringLiteral("EvidenceInvKey"))),
                                exactText(QStringLiteral("LockedBy"), 15),
                                text(QStringLiteral("ComputerName"), 64),
                                dateTime(QStringLiteral("StartDateTime")),
                                // The scanning lock's own key: its holder keeps the record lock of this
                                // row for as long as it scans, and the lock dies with the holder.
                                key(QStringLiteral("UniqueKey"))},
                    .indexes = {index(QStringLiteral("ix_evidenceinvlocks_inv"), {QStringLiteral("EvidenceInvKey")})}};
}

} // namespace

QVector<TableDef> evidenceTables()
{
    return {items(),
            locations(),
            events(),
            custody(),
            persons(),
            images(),
            analysisTasks(),
            analysisChoices(QStringLiteral("CFG_AnalysisStatus"), true),
            analysisChoices(QStringLiteral("CFG_AnalysisType"), false),
            inventories(),
            inventoryLocations(),
            inventoryItems(),
            inventoryLocks()};
}

} // namespace ek::schema
