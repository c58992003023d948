// The searches of the evidence search frame, run on the main list the way the frame runs them (its
// filters, the agency condition, the initial order, the row limit), use their own index: neither
// engine walks every item. A room of some tens of thousands of items with statistics, so that the
// planners choose as they do on a full one.
#include "db/SqlText.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceStatements.h"
#include "evidence/MainList.h"
#include "db/SqlRoutines.h"
#include "search/BaseDateRangeFilter.h"
#include "search/EvpSearchDefinition.h"
#include "search/FilterDates.h"
#include "search/FilterList.h"
#include "search/StringFilter.h"
#include "search/SubQueryFilter.h"
#include "tests/evidence/EvidenceFixture.h"
#include "tests/support/QueryPlans.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <iostream>
#include <map>

using namespace ek;
using namespace ek::test;

namespace {

constexpr int itemCount = 30000;
constexpr int rowsPerStatement = 500;

const char* const officers[] = {"SMITH, JOHN A", "JONES, MARY", "BROWN, PETER", "MILLER, ANN", "DAVIS, RON", "GARCIA, LUZ",
                                "WILSON, TOM",   "MOORE, KIM",  "TAYLOR, SAM",  "CLARK, LEE",  "LEWIS, MAX", "WALKER, JO"};

QString padded(int n, int width)
{
    return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}

QString literal(const QString& text)
{
    return text.isNull() ? QStringLiteral("NULL") : sqltext::quoted(text);
}

// The agencies of the room: the user's (SO) has about two items in three, a small one (ZZ), whose
// numbers sort after every other's, one in ten.
QString agencyOf(int i)
{
    return i % 10 == 7 ? QStringLiteral("ZZ") : i % 4 == 3 ? QStringLiteral("XY") : QStringLiteral("SO");
}

// Numbers, officers, dates and locations spread the way a property room's do; an officer works for
// one agency; court numbers on some items, purge dates on few, no offense number on one in twenty;
// items entered a few days after they were recovered.
QString itemRow(int i)
{
    const int year = 14 + i % 12;
    const QString agency = agencyOf(i);
    const int officer = agency == QLatin1String("ZZ") ? 11 : agency == QLatin1String("XY") ? 10 : i % 10;
    const QDate recovered = QDate(2014, 1, 1).addDays(i % 4300);
    const QString date = recovered.toString(Qt::ISODate) + QStringLiteral("T00:00:00.000");
    const QStringList values{
        literal(QStringLiteral("K") + padded(i, 21)),
        literal(agency + QString::number(year) + QStringLiteral("EVP") + padded(i, 6)),
        literal(i % 20 == 1 ? QString() : agency + QString::number(year) + QStringLiteral("OFF") + padded(i / 3, 6)),
        literal(QString::number(i % 3 + 1)),
        literal(QString::fromLatin1(officers[officer])),
        literal(QString::number(100 + i % 400)),
        literal(i % 5 == 0 ? QStringLiteral("CR") + padded(i, 8) : QString()),
        literal(i % 7 == 0 ? QStringLiteral("ST") + padded(i, 8) : QString()),
        literal(i % 9 == 0 ? QStringLiteral("FD") + padded(i, 8) : QString()),
        literal(QString::number(1 + i % 500)),
        literal(date),
        literal(i % 50 == 0 ? recovered.addYears(3).toString(Qt::ISODate) + QStringLiteral("T00:00:00.000") : QString()),
        literal(recovered.addDays(i % 3).toString(Qt::ISODate) + QLatin1Char('T') + QTime(0, 0).addSecs(i % 86400).toString(QStringLiteral("HH:mm:ss.zzz"))),
        QString::number(i % 2), QString::number(i % 3 == 0 ? 1 : 0)};
    return QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void insertRoom(WdSqlDatabase& db)
{
    Transaction t(db);
    for (int first = 0; first < itemCount; first += rowsPerStatement) {
        QStringList items;
        QStringList persons;
        QStringList locations;
        for (int i = first; i < first + rowsPerStatement; ++i) {
            items << itemRow(i);
            if (i % 2 == 0)
                persons << QStringLiteral("(%1, %2, 'OW', %3)")
                               .arg(literal(QStringLiteral("P") + padded(i, 21)),
                                    literal(QStringLiteral("SO") + QString::number(14 + i % 12) + QStringLiteral("EVP") + padded(i, 6)),
                                    literal(QString::fromLatin1(officers[(i / 2) % 12]) + QString::number(i)));
            if (i < 500)
                locations << QStringLiteral("(%1, 'MAIN', %2)").arg(literal(QStringLiteral("L") + padded(i, 21)), literal(QString::number(i / 10)));
        }
        db.exec(QStringLiteral("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, OFFENSENO, EXHIBITNO, OFFREPNAME, OFFREPNO, COURTNO, STATENO, "
                               "FEDERALNO, LOCNO, RECOVERED, PurgeDate, ENTERD, CUSTODY, ARCHIVE) VALUES ")
                + items.join(QStringLiteral(",\n")));
        db.exec(QStringLiteral("INSERT INTO EVP_PER (UNIQUEKEY, EVPNO, PERSONTYPE, NAME) VALUES ") + persons.join(QStringLiteral(",\n")));
        if (!locations.isEmpty())
            db.exec(QStringLiteral("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM) VALUES ") + locations.join(QStringLiteral(",\n")));
    }
    t.commit();
    for (const char* table : {"EVP_PRP", "EVP_PER", "EVP_LOC"})
        db.exec(QStringLiteral("ANALYZE ") + QLatin1String(table));
}

StringFilter* startsWith(FilterList& list, const char* field, const char* value, const char* mask = nullptr)
{
    auto* f = list.add(std::make_unique<StringFilter>(QString::fromLatin1(field), QString()));
    f->setExactMatch(false);
    if (mask)
        f->setFormatMask(QString::fromLatin1(mask));
    f->setFieldString(QString::fromLatin1(value));
    f->setEnabled(true);
    return f;
}

struct PlanCase
{
    const char* name;
    void (*addFilters)(FilterList&);
    const char* sqliteIndex;   // what the plan must use; null where no index can serve
    const char* postgresIndex;
};

void PrintTo(const PlanCase& c, std::ostream* os)
{
    *os << c.name;
}

void dateRange(FilterList& list, const char* field, QDate from, QDate to)
{
    auto* f = list.add(std::make_unique<BaseDateRangeFilter>(QString::fromLatin1(field), DateRange{}));
    f->setFieldDateRange(DateRange{filterdates::toDayValue(from), filterdates::toDayValue(to)});
    f->setEnabled(true);
}

// An index name, or the part of one that the indexes which may serve share: a column leads the index
// of its order and follows the agency in the one for an agency's user.
const PlanCase planCases[] = {
    // No field filled: the first rows of the user's agency in the list's order, read along the order's index.
    {"NothingFilledIn", [](FilterList&) {}, "SEARCH F USING INDEX ix_evp_prp_agency_list_order (AGENCY=?)",
     "ix_evp_prp_agency_list_order"},
    {"PropertyNumber", [](FilterList& l) { startsWith(l, "F.EVPNO", "SO24EVP001234"); }, "evpno", "ux_evp_prp_evpno_upper"},
    {"PropertyNumberInLowerCase", [](FilterList& l) { startsWith(l, "F.EVPNO", "so20evp00123"); }, "evpno", "ux_evp_prp_evpno_upper"},
    {"OffenseNumber", [](FilterList& l) { startsWith(l, "OFFENSENO", "SO23OFF000411"); }, "list_order", "list_order"},
    // "=" and IN ignore letter case as the prefix search does, through the same indexes.
    {"OffenseNumberExactlyInLowerCase", [](FilterList& l) { startsWith(l, "OFFENSENO", "so23off000411")->setExactMatch(true); },
     "list_order", "list_order"},
    {"OffenseNumbersInAList",
     [](FilterList& l) {
         auto* f = startsWith(l, "OFFENSENO", "'so23off000411', 'SO23OFF000412'");
         f->setExactMatch(true);
         f->setMultipleValues(true);
     },
     "list_order", "list_order"},
    {"OfficerLastName", [](FilterList& l) { startsWith(l, "/*LAST*/OFFREPNAME", "tayl", "[VALUE]%"); }, "officer_order",
     "officer_order"},
    // SQLite's LIKE uses plain columns only: the trimmed call number has no index there.
    {"OfficerCallNumber", [](FilterList& l) { startsWith(l, "LTRIM(RTRIM(OFFREPNO))", "124"); }, nullptr, "ix_evp_prp_offrepno"},
    {"CourtCaseNumber", [](FilterList& l) { startsWith(l, "COURTNO", "CR000012"); }, "courtno_order", "courtno_order"},
    {"StateCaseNumber", [](FilterList& l) { startsWith(l, "STATENO", "ST000012"); }, "stateno_order", "stateno_order"},
    {"OtherNumber", [](FilterList& l) { startsWith(l, "FEDERALNO", "FD000012"); }, "federalno_order", "federalno_order"},
    {"RecoveredDate", [](FilterList& l) { dateRange(l, "RECOVERED", QDate(2020, 3, 1), QDate(2020, 3, 14)); }, "ix_evp_prp_recovered",
     "ix_evp_prp_recovered"},
    {"PurgeDate", [](FilterList& l) { dateRange(l, "PurgeDate", QDate(2020, 1, 1), QDate(2020, 12, 31)); }, "ix_evp_prp_purgedate",
     "ix_evp_prp_purgedate"},
    // The main list joins the locations, so the item's location number is named with its table.
    {"StorageLocation",
     [](FilterList& l) {
         auto* f = startsWith(l, "F.LOCNO", "17");
         f->setExactMatch(true);
     },
     "locno_order", "locno_order"},
    {"PersonLastName",
     [](FilterList& l) {
         auto* sub = l.add(std::make_unique<SubQueryFilter>(QStringLiteral("/*EVP_PER*/F.EVPNO ")));
         sub->subQueryFilterList().sql = {QStringLiteral("SELECT EVPNO FROM EVP_PER WHERE &Where")};
         auto* name = sub->subQueryFilterList().add(std::make_unique<StringFilter>(QStringLiteral("/*LAST*/NAME"), QString()));
         name->setExactMatch(false);
         name->setFormatMask(QStringLiteral("[VALUE]%"));
         name->setFieldString(QStringLiteral("davis, ron1232"));
         name->setEnabled(true);
     },
     "ix_evp_per_name", "ix_evp_per_name"},
};

// The room of one engine, shared by the cases of a suite.
struct Room
{
    explicit Room(Engine engine) : databases(engine)
    {
        insertRoom(databases.evidence());
        module = std::make_unique<EvidenceModule>(databases.connectionStrings());
        module->applyLogin(QStringLiteral("PLANNER"), QStringLiteral("SO"));
    }
    EvidenceDatabases databases;
    std::unique_ptr<EvidenceModule> module;
};

std::unique_ptr<Room> rooms[2];

template <typename Case>
class PlanTest : public ::testing::TestWithParam<std::tuple<Engine, Case>>
{
protected:
    static void TearDownTestSuite() { rooms[0].reset(), rooms[1].reset(); }

    Room& room()
    {
        const Engine engine = std::get<0>(this->GetParam());
        auto& slot = rooms[int(engine)];
        if (!slot)
            slot = std::make_unique<Room>(engine);
        return *slot;
    }
};

class QueryPlan : public PlanTest<PlanCase>
{
};

std::string planCaseName(const ::testing::TestParamInfo<std::tuple<Engine, PlanCase>>& info)
{
    return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

} // namespace

TEST_P(QueryPlan, SearchUsesItsOwnIndex)
{
    const auto& [engine, c] = GetParam();
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    Room& r = room();
    WdMSQuery& list = r.module->tblEvpPrp();
    FilterList filters;
    filters.target = &r.module->mainList();
    c.addFilters(filters);
    r.module->mainList().setOrder(QStringLiteral("OFFENSENO, EXHIBITNOPADDED, F.UNIQUEKEY"));
    filters.applyFilter();
    EXPECT_GT(list.recordCount(), 0) << "the search finds the room's items";
    list.close();

    const QString statement = finalStatement(list);
    const QString text = queryPlan(*list.connection(), statement);
    const QString trace = statement + QStringLiteral("\n---\n") + text;
    const char* index = engine == Engine::SQLite ? c.sqliteIndex : c.postgresIndex;
    // EK_PRINT_PLANS=1 shows every statement with its plan, for looking at a change of the schema.
    if (qEnvironmentVariableIsSet("EK_PRINT_PLANS"))
        std::cout << trace.toStdString() << std::endl;
    if (!index)
        return;
    EXPECT_TRUE(text.contains(QLatin1String(index))) << trace.toStdString();
    // "SCAN F" walks the table or, "USING INDEX", a whole index in its order.
    if (engine == Engine::SQLite) {
        EXPECT_FALSE(text.contains(QLatin1String("SCAN F"))) << trace.toStdString();
    }
    if (engine == Engine::PostgreSQL) {
        EXPECT_FALSE(text.contains(QLatin1String("Seq Scan on evp_prp"))) << trace.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Searches, QueryPlan, ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(planCases)),
                         planCaseName);

// A first page costs a page: for the initial order and every title with an index of its own, both
// ways, with nothing filled in or only the custody flag, the rows come along an index in the list's
// order, without a sort of what the search finds: for a user who sees every agency, and for the
// smallest agency's user, whose property numbers come after every other agency's.
namespace {

const char* const listOrder = "OFFENSENO, EXHIBITNOPADDED, F.UNIQUEKEY";

struct FirstPageCase
{
    const char* name;
    const char* title; // the column clicked, before the list's order; none for the initial order
    bool descending;
    bool inCustody;
};

void PrintTo(const FirstPageCase& c, std::ostream* os)
{
    *os << c.name;
}

const FirstPageCase firstPageCases[] = {
    {"Initial", nullptr, false, false},
    {"InitialDescending", nullptr, true, false},
    {"InitialInCustody", nullptr, false, true},
    {"Officer", "OFFREPNAME", false, false},
    {"OfficerDescending", "OFFREPNAME", true, false},
    {"OfficerInCustody", "OFFREPNAME", false, true},
    {"PropertyNumber", "EVPNO", false, false},
    {"PropertyNumberDescending", "EVPNO", true, false},
    {"CourtCase", "COURTNO", false, false},
    {"CourtCaseDescending", "COURTNO", true, false},
    {"CourtCaseInCustody", "COURTNO", false, true},
    {"StateCase", "STATENO", false, false},
    {"OtherNumber", "FEDERALNO", true, false},
    {"Location", "LOCNO", false, false},
    {"LocationInCustody", "LOCNO", true, true},
    {"Entered", "ENTERD", false, false},
    {"EnteredDescending", "ENTERD", true, false},
};

// The index a first page is read along. The property number is unique: its own index gives every
// agency's order by it in full.
QString orderIndex(const FirstPageCase& c, bool everyAgency)
{
    const QString title = QString::fromLatin1(c.title);
    if (everyAgency && title == QLatin1String("EVPNO"))
        return QStringLiteral("ux_evp_prp_evpno");
    const QString stem = title.isEmpty()                         ? QStringLiteral("list")
                         : title == QLatin1String("OFFREPNAME") ? QStringLiteral("officer")
                                                                : title.toLower();
    return QStringLiteral("ix_evp_prp_%1%2_order").arg(everyAgency ? QString() : QStringLiteral("agency_"), stem);
}

class FirstPagePlan : public PlanTest<FirstPageCase>
{
};

} // namespace

TEST_P(FirstPagePlan, ReadsAPageAlongTheOrdersIndex)
{
    const auto& [engine, c] = GetParam();
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    Room& r = room();
    MainList& main = r.module->mainList();
    WdMSQuery& list = r.module->tblEvpPrp();
    const QString ascending = c.title ? QLatin1String(c.title) + QStringLiteral(", ") + QLatin1String(listOrder) : QLatin1String(listOrder);
    const QString order = c.descending ? sqlroutines::toggleOrderBy(ascending) : ascending;
    // A sort of rows that already come in the order of their first keys sorts a handful at a time.
    static const QRegularExpression fullSort(QStringLiteral("(?<!Incremental )Sort  \\(cost"));
    for (const bool everyAgency : {true, false}) {
        SCOPED_TRACE(everyAgency ? "every agency" : "the smallest agency");
        main.setAgency(everyAgency, QStringLiteral("ZZ"));
        FilterList filters;
        filters.target = &main;
        // A page that is small beside the smaller agency's items, as a page is beside a room's.
        filters.resultsLimit = 100;
        evpsearch::createFilters(filters);
        filters.setEnabled(false);
        if (c.inCustody)
            filters.findByFieldName(QStringLiteral("/*In Custody*/Custody"))->setEnabled(true);
        main.setOrder(order);
        filters.applyFilter();
        EXPECT_GT(list.recordCount(), 0);
        if (!everyAgency) {
            EXPECT_EQ(list.valueAt(0, list.fieldIndex(QStringLiteral("EVPNO"))).toString().left(2), QStringLiteral("ZZ"));
        }
        list.close();

        const QString statement = finalStatement(list);
        const QString text = queryPlan(*list.connection(), statement);
        const std::string trace = (statement + QStringLiteral("\n---\n") + text).toStdString();
        if (qEnvironmentVariableIsSet("EK_PRINT_PLANS"))
            std::cout << trace << std::endl;
        EXPECT_TRUE(text.contains(orderIndex(c, everyAgency))) << trace;
        if (engine == Engine::SQLite) {
            EXPECT_FALSE(text.contains(QLatin1String("TEMP B-TREE"))) << trace;
        } else {
            EXPECT_FALSE(text.contains(fullSort)) << trace;
        }
    }
    main.setAgency(false, QStringLiteral("SO"));
}

INSTANTIATE_TEST_SUITE_P(Orders, FirstPagePlan, ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(firstPageCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, FirstPageCase>>& info) {
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// The look-ups by a name, a code or a number that ignore letter case use an index on both engines:
// on PostgreSQL the one on the upper-cased column that its comparison needs. The statements as the
// program writes them, on empty tables: SQLite's planner assumes large ones, and PostgreSQL is told
// to avoid whole-table reads wherever an index can serve.
namespace {

struct LookupPlanCase
{
    const char* name;
    const char* database;
    QString (*statement)();
    const char* sqliteIndexes; // every one of them is used
    const char* postgresIndexes;
};

void PrintTo(const LookupPlanCase& c, std::ostream* os)
{
    *os << c.name;
}

QString lines(const QStringList& statement)
{
    return statement.join(QLatin1Char('\n'));
}

const LookupPlanCase lookupPlanCases[] = {
    {"LoginName", "EmpMast",
     [] {
         return QStringLiteral("SELECT UserName, EncryptedPassword, PwdLastChanged, PwdChangeNow, LockedUntil, Active "
                               "FROM EmpMast..USERS WHERE UserName = :Name");
     },
     "sqlite_autoindex_USERS_1", "ux_users_username_upper"},
    {"EmployeeOfALogin", "EmpMast",
     [] {
         return QStringLiteral("SELECT\n  Users.UserName,\n  EmpMast.*\nFROM\n  Users\n  LEFT JOIN EmpMast ON (Users.PerNo = EmpMast.PerNo)\n"
                               "WHERE\n  UserName = :UserName");
     },
     "sqlite_autoindex_USERS_1,ux_empmast_perno", "ux_users_username_upper,ux_empmast_perno"},
    {"PersonnelNumberOfALogin", "EmpMast", [] { return QStringLiteral("SELECT TOP 1 PerNo FROM Users WHERE UserName = :UserName"); },
     "sqlite_autoindex_USERS_1", "ux_users_username_upper"},
    {"OperatingSystemAccount", "EmpMast", [] { return QStringLiteral("SELECT\n  *\nFROM\n  Users\nWHERE\n  WindowsUserName = :WindowsUserName"); },
     "ix_users_windowsusername", "ix_users_windowsusername"},
    {"SavedSearchesOfAUser", "EmpMast",
     [] {
         return QStringLiteral("SELECT UniqueKey, ProgramName, PerNo, SearchName, SearchState, SearchSummary FROM SavedSearches "
                               "WHERE ProgramName = :ProgramName AND PerNo = :PerNo ORDER BY SearchName");
     },
     "ix_savedsearches_program_perno", "ix_savedsearches_program_perno"},
    {"AgencyByAbbreviation", "Cfg", [] { return QStringLiteral("SELECT ORG_STATEA\nFROM CFGAGNCY\nWHERE ORG_ABBREV = :AGCY_ABBREVIATION"); },
     "ux_cfgagncy_org_abbrev", "ux_cfgagncy_org_abbrev"},
    {"ServerKeyOfAnAgency", "Cfg", [] { return QStringLiteral("SELECT TOP 1 ServerKey FROM CfgAgncy WHERE Org_Abbrev = :AgencyAbbrev"); },
     "ux_cfgagncy_org_abbrev", "ux_cfgagncy_org_abbrev"},
    {"SharedSetting", "Cfg",
     [] { return QStringLiteral("SELECT\n  VariableValue\nFROM\n  SHAREDINI\nWHERE\n  VariableGroup = :VariableGroup AND\n  VariableId = :VariableId"); },
     "ix_sharedini_group_id", "ix_sharedini_group_id"},
    {"SharedSettingRewritten", "Cfg",
     [] {
         return QStringLiteral("UPDATE SharedIni SET VariableGroup = :VariableGroup, VariableId = :VariableId, VariableValue = :VariableValue\n"
                               "WHERE\n VariableGroup = :VariableGroup \nAND VariableId = :VariableId");
     },
     "ix_sharedini_group_id", "ix_sharedini_group_id"},
    {"AccessLevel", "UserAccess",
     [] {
         return QStringLiteral("SELECT TOP 1 [Level] FROM AccessV4 WHERE PerNo = :PerNo AND Suite = :Suite AND Module = :Module AND "
                               "Section = :Section");
     },
     "ix_accessv4_lookup", "ix_accessv4_lookup"},
    {"GrantableSection", "UserAccess",
     [] {
         return QStringLiteral("SELECT SUITE, MODULE, SECTION, LEVEL, MODULEDESC, SECTIONDESC, LEVELDESC, AVAILABLE, UNIQUEKEY\n"
                               "FROM UAMODULES\nWHERE SUITE = :Suite AND MODULE = :Module AND SECTION = :Section AND LEVEL = :Level");
     },
     "ix_uamodules_lookup", "ix_uamodules_lookup"},
    {"ItemByPropertyNumber", "Evidence", [] { return lines(evidencesql::viewItem()); }, "ux_evp_prp_evpno", "ux_evp_prp_evpno_upper"},
    {"CustodyOfAnItem", "Evidence", [] { return lines(evidencesql::custodyEntries()); }, "ix_evp_coc_evpno_date_time",
     "ix_evp_coc_evpno_date_time_upper"},
    {"PersonsOfAnItem", "Evidence", [] { return lines(evidencesql::persons()); }, "ix_evp_per_evpno", "ix_evp_per_evpno"},
    {"ImagesOfAnItem", "Evidence", [] { return lines(evidencesql::images()); }, "ix_evp_img_evpno", "ix_evp_img_evpno"},
    {"AnalysisTasksOfAnItem", "Evidence", [] { return lines(evidencesql::analysisTasks()); }, "ix_evidenceanalysis_evpno",
     "ix_evidenceanalysis_evpno"},
    {"WhatHangsOnAnItem", "Evidence",
     [] {
         return QStringLiteral("SELECT (SELECT COUNT(*) FROM EVP_COC WHERE EVPNO = :N), (SELECT COUNT(*) FROM EVP_PER WHERE EVPNO = :N), "
                               "(SELECT COUNT(*) FROM Evp_Img WHERE EVPNO = :N)");
     },
     "ix_evp_coc_evpno_date_time,ix_evp_per_evpno,ix_evp_img_evpno", "ix_evp_coc_evpno_date_time_upper,ix_evp_per_evpno,ix_evp_img_evpno"},
    {"PropertyOfAnOffense", "Offense", [] { return lines(evidencesql::offenseProperty()); }, "ix_off_prp_offenseno", "ix_off_prp_offenseno"},
    {"PersonsOfAnOffense", "Offense", [] { return lines(evidencesql::offensePersons()); }, "ix_off_per_offenseno", "ix_off_per_offenseno"},
    {"RestrictedOffense", "Offense",
     [] {
         return QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN PerNo = :PerNo THEN 1 ELSE 0 END) FROM Offense..OffenseAccess "
                               "WHERE OffenseNo = :OffenseNo");
     },
     "ux_offenseaccess_offense_perno", "ux_offenseaccess_offense_perno"},
    {"EarlierImportOfAnItem", "Offense",
     [] { return QStringLiteral("UPDATE Offense..OFF_PRP SET EVPNO = '' WHERE EVPNO = :EvpNo AND UniqueKey <> :UniqueKey"); },
     "ix_off_prp_evpno", "ix_off_prp_evpno"},
};

class LookupPlan : public ::testing::TestWithParam<std::tuple<Engine, LookupPlanCase>>
{
protected:
    static void TearDownTestSuite() { suites[0].reset(), suites[1].reset(); }

    // Every suite database the look-ups read, with every table and no rows.
    struct Suite
    {
        explicit Suite(Engine engine) : dbs(engine, databases())
        {
            for (const QString& name : databases()) {
                auto db = dbs.connect(name);
                schema::createTables(*db);
                if (engine == Engine::PostgreSQL)
                    db->exec(QStringLiteral("SET enable_seqscan = off"));
                connections.emplace(name, std::move(db));
            }
        }
        static QStringList databases()
        {
            return {QStringLiteral("Evidence"), QStringLiteral("Cfg"), QStringLiteral("EmpMast"), QStringLiteral("UserAccess"),
                    QStringLiteral("Offense")};
        }
        TestDatabases dbs;
        std::map<QString, std::unique_ptr<WdSqlDatabase>> connections;
    };

    WdSqlDatabase& connection(const char* database)
    {
        auto& slot = suites[int(std::get<0>(GetParam()))];
        if (!slot)
            slot = std::make_unique<Suite>(std::get<0>(GetParam()));
        return *slot->connections.at(QString::fromLatin1(database));
    }

    static std::unique_ptr<Suite> suites[2];
};

std::unique_ptr<LookupPlan::Suite> LookupPlan::suites[2];

std::string lookupPlanName(const ::testing::TestParamInfo<std::tuple<Engine, LookupPlanCase>>& info)
{
    return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

} // namespace

TEST_P(LookupPlan, LooksUpThroughAnIndex)
{
    const auto& [engine, c] = GetParam();
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    WdSqlDatabase& db = connection(c.database);
    // Values with letters, as a user types them: the comparison is the case-ignoring one.
    const QString written = sqltext::replaceParameters(c.statement(), [](const QString&) { return sqltext::quoted(QStringLiteral("Ab1")); });
    const QString statement = db.dialect().translate(written);
    const QString text = queryPlan(db, statement);
    const QString trace = statement + QStringLiteral("\n---\n") + text;
    if (qEnvironmentVariableIsSet("EK_PRINT_PLANS"))
        std::cout << trace.toStdString() << std::endl;
    const char* indexes = engine == Engine::SQLite ? c.sqliteIndexes : c.postgresIndexes;
    for (const QString& index : QString::fromLatin1(indexes).split(QLatin1Char(',')))
        EXPECT_TRUE(text.contains(QStringLiteral(" ") + index + QStringLiteral(" ")) || text.endsWith(QStringLiteral(" ") + index + QStringLiteral("\n")))
            << index.toStdString() << "\n" << trace.toStdString();
    // SQLite reads a whole table with "SCAN table" (a select without one scans a constant row).
    for (const QString& line : text.split(QLatin1Char('\n')))
        EXPECT_FALSE((line.trimmed().startsWith(QLatin1String("SCAN ")) && !line.contains(QLatin1String("CONSTANT ROW")))
                     || line.contains(QLatin1String("Seq Scan")))
            << trace.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Statements, LookupPlan,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(lookupPlanCases)), lookupPlanName);

// The articles in use go from the few property types to the items through the index on the items'
// type: neither part reads every item, on empty tables where only the index can say so.
class ArticlePlan : public ::testing::TestWithParam<Engine>
{
};

TEST_P(ArticlePlan, ReadsTheItemsOfEachTypeThroughTheTypeIndex)
{
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
    TestDatabases dbs(GetParam(), {QStringLiteral("Evidence"), QStringLiteral("Cfg")});
    for (const char* name : {"Cfg", "Evidence"})
        schema::createTables(*dbs.connect(QString::fromLatin1(name)));
    auto evidence = dbs.connect(QStringLiteral("Evidence"));
    if (GetParam() == Engine::PostgreSQL)
        evidence->exec(QStringLiteral("SET enable_seqscan = off"));
    const QString statement = evidence->dialect().translate(evidencesql::propertyInUse().join(QLatin1Char('\n')));
    const QString text = queryPlan(*evidence, statement);
    const std::string trace = (statement + QStringLiteral("\n---\n") + text).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ix_evp_prp_propertytype"))) << trace;
    // The items are F, F2 and F3: SQLite reads none of them whole, and every read of PostgreSQL's is
    // an index probe with a condition.
    static const QRegularExpression wholeItemTable(QStringLiteral(R"(^SCAN F\d?\b)"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_FALSE(wholeItemTable.match(lines[i].trimmed()).hasMatch()) << trace;
        if (lines[i].contains(QLatin1String(" on evp_prp"))) {
            EXPECT_TRUE(i + 1 < lines.size() && lines[i + 1].contains(QLatin1String("Index Cond: (fk_propertytype ="))) << trace;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ArticlePlan, ::testing::ValuesIn(allEngines()), engineParamName);
