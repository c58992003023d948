/*
 * Builds filled evidence databases for the evidence search frame tests: items, persons, storage
 * locations, analysis tasks, pick lists and employees. It then opens an EvidenceModule logged in
 * for agency XY. Every row goes in through addRow, which gives it a fresh UniqueKey, before the
 * module opens its reference data, so the module's queries see the rows. The finished world
 * exposes the sources an EvpSearchFrame is built from. It also offers listedNumbers and numbers,
 * which both sort, so results compare without regard to order.
 */
#pragma once

#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceModule.h"
#include "evidence/MainList.h"
#include "search/DossierSearchFrame.h"
#include "tests/evidence/EvidenceFixture.h"

#include <QDateTime>
#include <QSqlQuery>
#include <memory>

namespace ek::test {

// The evidence databases with a small room of items, persons, locations, analysis tasks and the pick
// lists, an evidence module over them logged in for the agency XY, and the sources an evidence
// search frame reads.
class EvpSearchWorld
{
  public:
    explicit EvpSearchWorld(Engine engine) : dbs(engine)
    {
        // Locations 1 and 2 share the MAIN building. Location 3, ANNEX without a room, is never
        // given an item.
        location1 = addLocation(QStringLiteral("MAIN"), QStringLiteral("A"));
        location2 = addLocation(QStringLiteral("MAIN"), QStringLiteral("B"));
        location3 = addLocation(QStringLiteral("ANNEX"), QString());
        bicycle =
            addRow(cfg(), QStringLiteral("CfgPropertyType"), {{"Description", "Bicycle"}, {"Include", 1}});
        addRow(cad(), QStringLiteral("DISPCOD1"), {{"CODE", "13A"}, {"DESCRIPT", "AGGRAVATED ASSAULT"}});
        addRow(cad(), QStringLiteral("DISPCOD1"), {{"CODE", "23H"}, {"DESCRIPT", "THEFT"}});
        // CLOSED and PRINTS have Include 0 while OPEN and DNA have 1, so each pick list has one
        // included and one excluded entry.
        statusOpen = addRow(dbs.evidence(), QStringLiteral("CFG_AnalysisStatus"),
                            {{"Description", "OPEN"}, {"Include", 1}});
        statusClosed = addRow(dbs.evidence(), QStringLiteral("CFG_AnalysisStatus"),
                              {{"Description", "CLOSED"}, {"Include", 0}});
        typeDna = addRow(dbs.evidence(), QStringLiteral("CFG_AnalysisType"),
                         {{"Description", "DNA"}, {"Include", 1}});
        typePrints = addRow(dbs.evidence(), QStringLiteral("CFG_AnalysisType"),
                            {{"Description", "PRINTS"}, {"Include", 0}});
        // P9 is marked as apparatus, so only P1 is a person; P1 performs both analysis tasks.
        addRow(empMast(), QStringLiteral("EMPMAST"),
               {{"PERNO", "P1"}, {"NAME", "DOE, JANE"}, {"CALLNO", "101"}, {"ISAPPARATUS", 0}});
        addRow(empMast(), QStringLiteral("EMPMAST"),
               {{"PERNO", "P9"}, {"NAME", "ENGINE 5"}, {"CALLNO", "E5"}, {"ISAPPARATUS", 1}});

        // Items 1 and 3 are in custody at location 1, and item 2 is out of custody at location 2.
        // Items 1 and 2 share an offense and the bicycle property type.
        addItem(1, {{"OFFENSENO", "XY24OFF000010"},
                    {"OFFENSE", "13A AGGRAVATED ASSAULT"},
                    {"EXHIBITNO", "7"},
                    {"DESCRIPT", "RED BICYCLE"},
                    {"CUSTODY", 1},
                    {"LOCNO", QString::number(location1)},
                    {"OFFREPNAME", "JONES, MARY K"},
                    {"FK_PropertyType", bicycle},
                    {"ANALYSISID", statusOpen}});
        addItem(2, {{"OFFENSENO", "XY24OFF000010"},
                    {"OFFENSE", "13A AGGRAVATED ASSAULT"},
                    {"EXHIBITNO", "17"},
                    {"DESCRIPT", "BLUE BICYCLE"},
                    {"LOCNO", QString::number(location2)},
                    {"OFFREPNAME", "SMITH, JOHN"},
                    {"FK_PropertyType", bicycle}});
        addItem(3, {{"OFFENSENO", "XY24OFF000011"},
                    {"OFFENSE", "23H THEFT"},
                    {"EXHIBITNO", "1"},
                    {"DESCRIPT", "O'BRIEN'S WATCH"},
                    {"CUSTODY", 1},
                    {"LOCNO", QString::number(location1)}});
        // Items 4 to 8 pair text holding LIKE wildcards with near misses: 100% against 100X and
        // A_B against AXB. A wildcard read as a pattern would match both items of a pair.
        addItem(4, {{"DESCRIPT", "100% COTTON SHIRT"}});
        addItem(5, {{"DESCRIPT", "A_B TOOL"}});
        addItem(6, {{"DESCRIPT", "AXB TOOL"}});
        addItem(7, {{"DESCRIPT", "'; DROP TABLE EVP_PRP; --"}});
        addItem(8, {{"DESCRIPT", "100X COTTON"}});
        // Another agency's item, which the XY login never sees.
        addRow(dbs.evidence(), QStringLiteral("EVP_PRP"),
               {{"EVPNO", "ZZ24EVP000001"},
                {"DESCRIPT", "RED BICYCLE"},
                {"EVIDENCE", 1},
                {"CUSTODY", 0},
                {"ARCHIVE", 0},
                {"PreventArchive", 0}});

        // Last name SMITH matches the persons of items 2 and 5, while the person of item 3 has
        // SMITH only after the comma.
        addRow(dbs.evidence(), QStringLiteral("EVP_PER"), {{"EVPNO", evpNo(2)}, {"NAME", "SMITH, JOHN A"}});
        addRow(dbs.evidence(), QStringLiteral("EVP_PER"), {{"EVPNO", evpNo(5)}, {"NAME", "SMITHERS, ANN"}});
        addRow(dbs.evidence(), QStringLiteral("EVP_PER"), {{"EVPNO", evpNo(3)}, {"NAME", "JONES, SMITH"}});
        // Item 1 has an open DNA task and item 3 a closed PRINTS task, both performed by P1.
        addRow(dbs.evidence(), QStringLiteral("EvidenceAnalysis"),
               {{"EvpNo", evpNo(1)},
                {"TypeID", typeDna},
                {"StatusID", statusOpen},
                {"Description", "SWAB"},
                {"Performer", "P1"},
                {"Effective", QDateTime::currentDateTime()}});
        addRow(dbs.evidence(), QStringLiteral("EvidenceAnalysis"),
               {{"EvpNo", evpNo(3)},
                {"TypeID", typePrints},
                {"StatusID", statusClosed},
                {"Description", "LATENT"},
                {"Performer", "P1"},
                {"Effective", QDateTime::currentDateTime()}});

        // The module is created and logged in only after every row is in place.
        module = std::make_unique<EvidenceModule>(dbs.connectionStrings());
        module->openReferenceData();
        module->applyLogin(QStringLiteral("TESTER"), QStringLiteral("XY"));
        employeeDb = dbs.dbs.connect(QStringLiteral("EmpMast"));
        // Ordered by CALLNO here; the Performer field is checked to change this to Name once it is
        // entered.
        employees = std::make_unique<WdMSQuery>(
            employeeDb.get(),
            QStringList{QStringLiteral("SELECT UNIQUEKEY, NAME, CALLNO, PERNO, ISAPPARATUS"),
                        QStringLiteral("FROM EMPMAST"), QStringLiteral("ORDER BY CALLNO")});

        sources.items = &module->mainList();
        sources.offenseCodes = &module->tblDISPCOD1();
        sources.articlesInUse = &module->qryPropertyInUse();
        sources.analysisStatuses = &module->qryEvpAnalysisStatus();
        sources.analysisTypes = &module->qryEvpAnalysisType();
        sources.storageLocations = &module->qryEvpLocLookup();
        sources.employees = employees.get();
        // The agency abbreviation is fixed to XY, the same as the login.
        sources.agencyAbbrev = [] { return QStringLiteral("XY"); };
    }

    // Example: evpNo(3) pads 3 to six digits and gives XY24EVP000003.
    static QString evpNo(int n) { return QStringLiteral("XY24EVP%1").arg(n, 6, 10, QLatin1Char('0')); }

    // The property numbers the main list holds now, in its order.
    QStringList listedNumbers() const
    {
        QStringList numbers;
        // Reads the item table behind the main list and sorts the result, so tests compare sets
        // rather than the list's order.
        DataSet& items = module->tblEvpPrp();
        const int field = items.fieldIndex(QStringLiteral("EVPNO"));
        for (int row = 0; row < items.recordCount(); ++row)
            numbers << items.valueAt(row, field).toString();
        numbers.sort();
        return numbers;
    }
    // Sorted the same way as listedNumbers, so the two compare directly.
    static QStringList numbers(std::initializer_list<int> items)
    {
        QStringList result;
        for (int n : items)
            result << evpNo(n);
        result.sort();
        return result;
    }

    WdSqlDatabase& cfg() { return *dbs.connections[1]; }
    WdSqlDatabase& cad() { return *dbs.connections[3]; }
    WdSqlDatabase& empMast() { return *dbs.connections[4]; }

    // A row with a fresh UniqueKey (named as the table names it); returns the key.
    static QString addRow(WdSqlDatabase& db, const QString& table, QVariantMap values)
    {
        // The key is put into values so that it is bound like any other column.
        const QString key = newUniqueKey();
        values.insert(QStringLiteral("UNIQUEKEY"), key);
        QStringList names, params;
        // QVariantMap iterates keys in sorted order, and the column names and :name placeholders
        // are built in the same pass, so they stay aligned.
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            names << it.key();
            params << QLatin1Char(':') + it.key();
        }
        db.exec(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), params.join(u',')),
            values);
        return key;
    }

    void addItem(int n, QVariantMap values)
    {
        // The EVPNO always comes from n. Each flag the caller did not give defaults to 0, so only
        // items given CUSTODY 1 are in custody.
        values.insert(QStringLiteral("EVPNO"), evpNo(n));
        for (const char* flag : {"EVIDENCE", "CUSTODY", "ARCHIVE", "PreventArchive"})
            if (!values.contains(QLatin1String(flag)))
                values.insert(QLatin1String(flag), 0);
        addRow(dbs.evidence(), QStringLiteral("EVP_PRP"), values);
    }

    qint64 addLocation(const QString& building, const QString& room)
    {
        const QString key =
            addRow(dbs.evidence(), QStringLiteral("EVP_LOC"), {{"BUILDING", building}, {"ROOM", room}});
        // LOCNO is not supplied on insert; it is read back through the row's fresh unique key.
        return dbs.evidence()
            .scalar(QStringLiteral("SELECT LOCNO FROM EVP_LOC WHERE UNIQUEKEY = :K"), {{"K", key}})
            .toLongLong();
    }

    // Declared first, so it is built before, and destroyed after, the module and queries that use
    // its connections.
    EvidenceDatabases dbs;
    std::unique_ptr<EvidenceModule> module;
    std::unique_ptr<WdSqlDatabase> employeeDb;
    std::unique_ptr<WdMSQuery> employees;
    // Its pointers refer into module and employees, so it must not outlive this world.
    EvpSearchSources sources;
    qint64 location1 = 0, location2 = 0, location3 = 0;
    QString bicycle, statusOpen, statusClosed, typeDna, typePrints;
};

} // namespace ek::test
