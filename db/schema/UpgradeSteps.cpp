#include "db/SchemaUpgrade.h"

#include "db/AuditTrail.h"
#include "db/SuitePrivileges.h"

// The numbered steps from the schema of the first suites (version 1, recorded nowhere) to the
// program's. A step is added at the end, never changed once a suite may have been upgraded by it.
namespace ek::schema {

namespace {

// Login names, agency abbreviations and property numbers name one row whatever their letter case,
// and the columns that the program looks up that way have indexes that serve it. SQLite's NOCASE
// columns made all of that so from the start; on PostgreSQL the indexes are built on UPPER().
UpgradeStep caselessLookups()
{
    const QString evidence = QStringLiteral("Evidence");
    const QString offense = QStringLiteral("Offense");
    return UpgradeStep{
        2,
        QStringLiteral("login names, agency abbreviations and property numbers unique without regard to letter case; "
                       "indexes for the look-ups that ignore it"),
        {indexAdded(QStringLiteral("EmpMast"), QStringLiteral("USERS"), QStringLiteral("ux_users_username_upper")),
         indexMadeCaseless(QStringLiteral("EmpMast"), QStringLiteral("USERS"), QStringLiteral("ix_users_windowsusername")),
         indexMadeCaseless(QStringLiteral("EmpMast"), QStringLiteral("SavedSearches"),
                           QStringLiteral("ix_savedsearches_program_perno")),
         indexMadeCaseless(QStringLiteral("Cfg"), QStringLiteral("CFGAGNCY"), QStringLiteral("ux_cfgagncy_org_abbrev")),
         indexMadeCaseless(QStringLiteral("Cfg"), QStringLiteral("SHAREDINI"), QStringLiteral("ix_sharedini_group_id")),
         indexMadeCaseless(QStringLiteral("UserAccess"), QStringLiteral("ACCESSv4"), QStringLiteral("ix_accessv4_lookup")),
         indexMadeCaseless(QStringLiteral("UserAccess"), QStringLiteral("UAMODULES"), QStringLiteral("ix_uamodules_lookup")),
         indexDropped(evidence, QStringLiteral("ix_evp_prp_evpno_upper")),
         indexAdded(evidence, QStringLiteral("EVP_PRP"), QStringLiteral("ux_evp_prp_evpno_upper")),
         indexAdded(evidence, QStringLiteral("EVP_COC"), QStringLiteral("ix_evp_coc_evpno_date_time_upper")),
         indexMadeCaseless(evidence, QStringLiteral("EVP_PER"), QStringLiteral("ix_evp_per_evpno")),
         indexMadeCaseless(evidence, QStringLiteral("Evp_Img"), QStringLiteral("ix_evp_img_evpno")),
         indexMadeCaseless(evidence, QStringLiteral("EvidenceAnalysis"), QStringLiteral("ix_evidenceanalysis_evpno")),
         indexMadeCaseless(offense, QStringLiteral("OFF_PRP"), QStringLiteral("ix_off_prp_offenseno")),
         indexMadeCaseless(offense, QStringLiteral("OFF_PRP"), QStringLiteral("ix_off_prp_evpno")),
         indexMadeCaseless(offense, QStringLiteral("off_per"), QStringLiteral("ix_off_per_offenseno")),
         indexMadeCaseless(offense, QStringLiteral("OffenseAccess"), QStringLiteral("ux_offenseaccess_offense_perno"))}};
}

// The holders of record locks are part of the schema instead of being made by the program on first use.
UpgradeStep lockHolders()
{
    return UpgradeStep{3, QStringLiteral("the holders of record locks kept in a table of each database"),
                       {lockHolderTableAdded()}};
}

// The article list reads the property types that items have through an index instead of every item.
UpgradeStep propertyTypeIndex()
{
    return UpgradeStep{4, QStringLiteral("an index of the items by property type, for the list of articles in use"),
                       {indexAdded(QStringLiteral("Evidence"), QStringLiteral("EVP_PRP"), QStringLiteral("ix_evp_prp_propertytype"))}};
}

// A first page of the main list reads a page along an index that serves its order in full, for a user
// who sees every agency and for one who sees one agency's items: the item's agency kept in a column
// of its own, from its property number. The indexes of the offense number and of the officer alone
// become the first columns of those orders.
UpgradeStep listOrders()
{
    const QString evidence = QStringLiteral("Evidence");
    const QString items = QStringLiteral("EVP_PRP");
    return UpgradeStep{5,
                       QStringLiteral("the item's agency, and indexes that serve the main list's orders for every agency and for one"),
                       {columnAdded(evidence, items, QStringLiteral("AGENCY")),
                        indexAdded(evidence, items, QStringLiteral("ix_evp_prp_list_order")),
                        indexAdded(evidence, items, QStringLiteral("ix_evp_prp_agency_list_order")),
                        indexAdded(evidence, items, QStringLiteral("ix_evp_prp_officer_order")),
                        indexAdded(evidence, items, QStringLiteral("ix_evp_prp_agency_officer_order")),
                        indexDropped(evidence, QStringLiteral("ix_evp_prp_offenseno")),
                        indexDropped(evidence, QStringLiteral("ix_evp_prp_offenseno_upper")),
                        indexDropped(evidence, QStringLiteral("ix_evp_prp_offrepname"))}};
}

// The other titles the list can be ordered by read a first page along an index too: the column, then
// the list's order, for every agency and led by the agency. They take the place of the column's own
// index. So many indexes would make every flag update that leaves its page write an entry into each:
// the item table keeps room on its pages for them.
UpgradeStep titleOrders()
{
    const QString evidence = QStringLiteral("Evidence");
    const QString items = QStringLiteral("EVP_PRP");
    QVector<SchemaChange> changes{updateRoomSet(evidence, items),
                                  indexAdded(evidence, items, QStringLiteral("ix_evp_prp_agency_evpno_order"))};
    for (const char* column : {"courtno", "stateno", "federalno", "locno", "enterd"}) {
        changes << indexAdded(evidence, items, QStringLiteral("ix_evp_prp_%1_order").arg(QLatin1String(column)))
                << indexAdded(evidence, items, QStringLiteral("ix_evp_prp_agency_%1_order").arg(QLatin1String(column)))
                << indexDropped(evidence, QStringLiteral("ix_evp_prp_") + QLatin1String(column));
    }
    return UpgradeStep{6,
                       QStringLiteral("indexes that serve the main list's order by property number, court, state and "
                                      "other numbers, location and entry date, for every agency and for one; room on "
                                      "the item table's pages for updated items"),
                       changes};
}

// An exhibit number names one exhibit of its offense; the items that already share one are listed
// for the property room to settle before the step is made.
UpgradeStep exhibitNumbers()
{
    return UpgradeStep{7, QStringLiteral("exhibit numbers unique within their offense"),
                       {indexAdded(QStringLiteral("Evidence"), QStringLiteral("EVP_PRP"), QStringLiteral("ux_evp_prp_offense_exhibit"))}};
}

// The person search of the name index reads a first page along an index whatever was typed, in
// either letter case.
UpgradeStep personSearch()
{
    const QString mni = QStringLiteral("MNI");
    const QString persons = QStringLiteral("MNI");
    return UpgradeStep{8, QStringLiteral("indexes for the person search of the name index"),
                       {indexAdded(mni, persons, QStringLiteral("ix_mni_ecsoid_upper")),
                        indexAdded(mni, persons, QStringLiteral("ix_mni_name_order")),
                        indexAdded(mni, persons, QStringLiteral("ix_mni_fname")),
                        indexAdded(mni, persons, QStringLiteral("ix_mni_dob")),
                        indexDropped(mni, QStringLiteral("ix_mni_name"))}};
}

// Inventories keep the totals they were finished with, count an item once however many workstations
// scan it, and hold scanning locks that other workstations see and that die with their holder.
UpgradeStep inventoryRecords()
{
    const QString evidence = QStringLiteral("Evidence");
    QVector<SchemaChange> changes;
    for (const char* column : {"TotalItems", "ScannedItems", "MatchingItems", "WrongLocationItems", "ArchivedItems",
                               "NotInCustodyItems", "MissingItems"})
        changes << columnAdded(evidence, QStringLiteral("EvidenceInv"), QLatin1String(column));
    changes << indexAdded(evidence, QStringLiteral("EvidenceInvItems"), QStringLiteral("ux_evidenceinvitems_inv_evpno"))
            << columnAdded(evidence, QStringLiteral("EvidenceInvLocks"), QStringLiteral("UniqueKey"));
    return UpgradeStep{9, QStringLiteral("inventory totals kept when finished, one row per item and inventory, scanning locks "
                          "held by their workstation"),
                       changes};
}

// Every change of items, persons, custody, analysis, pictures, configuration rows, users and rights
// is recorded, with who made it, in an append-only trail of its database.
UpgradeStep auditTrail()
{
    return UpgradeStep{10, QStringLiteral("an append-only audit trail of every change to items, persons, custody, analysis, "
                                          "pictures, configuration rows, users and rights"),
                       {auditTrailAdded()}};
}

// Every custody entry is chained to its item's previous one and every item carries the seal of its
// newest entry and its flags, so that a row changed outside the program shows. The entries already
// there get their seals in their order, the items with them; the audit triggers then cover the seals.
UpgradeStep custodySeals()
{
    const QString evidence = QStringLiteral("Evidence");
    return UpgradeStep{11, QStringLiteral("custody entries and the items' custody and archive flags sealed in a hash chain per item"),
                       {columnAdded(evidence, QStringLiteral("EVP_COC"), QStringLiteral("CHAINLINK")),
                        columnAdded(evidence, QStringLiteral("EVP_PRP"), QStringLiteral("CHAINHEAD")),
                        unsealedCustodySealed(),
                        auditTriggersMade(evidence, QStringLiteral("EVP_COC")),
                        auditTriggersMade(evidence, QStringLiteral("EVP_PRP"))}};
}

// Workstations of a shared server never read a password hash nor write a failure count: logins and
// password changes go through functions of the suite's owner (db/SuitePrivileges.h).
UpgradeStep loginFunctions()
{
    return UpgradeStep{12, QStringLiteral("logins and password changes checked by the server's own functions"),
                       {SchemaChange{QStringLiteral("EmpMast"), {}, [](UpgradeTarget& target) {
                                         privileges::makeLoginFunctions(target.db, target.database);
                                     }}}};
}

// The login check and the password change take the clock and the limits from the server and from a
// policy row of the owner's, no longer from the workstation that calls them; the roles that could
// run the first functions may run these. Nothing to do on SQLite, which has no roles.
UpgradeStep serverLoginPolicy()
{
    return UpgradeStep{13, QStringLiteral("the login check locks names by the server's clock and a login policy that only the "
                                          "suite's owner sets"),
                       {SchemaChange{QStringLiteral("EmpMast"), {}, [](UpgradeTarget& target) {
                                         privileges::makeLoginFunctions(target.db, target.database);
                                     }}}};
}

// The audit triggers made anew: on PostgreSQL they join the changed fields as text instead of
// building an object of every column, on SQLite they stay quiet while the bulk custody entry writes
// its rows' trail itself, and on both the custody seals are recorded as changed, without their
// digits. Together these took most of what the trail added to a bulk custody entry.
UpgradeStep auditTriggersRenewed()
{
    QVector<SchemaChange> changes;
    for (const AuditedTable& t : auditedTables())
        changes << auditTriggersMade(t.database, t.table);
    return UpgradeStep{14, QStringLiteral("audit triggers that record a bulk custody entry at less cost"), changes};
}

} // namespace

const QVector<UpgradeStep>& upgradeSteps()
{
    static const QVector<UpgradeStep> steps{caselessLookups(), lockHolders(), propertyTypeIndex(), listOrders(), titleOrders(),
                                            exhibitNumbers(), personSearch(), inventoryRecords(), auditTrail(),
                                            custodySeals(), loginFunctions(), serverLoginPolicy(), auditTriggersRenewed()};
    return steps;
}

} // namespace ek::schema
