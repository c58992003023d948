// The main list's searches on a seeded property room, through the program's own path (the search
// frame's filters on the evidence module's list, the agency condition, archived items hidden, the
// initial order, the 1000-row limit, the dataset reading its rows) against the same final statement
// run raw on the engine (QSqlQuery reading every value); and the found rows sorted by a clicked
// column, both ways. SQLite always; PostgreSQL when EK_TEST_PG holds a suite connection string of a
// role that may create databases.
//
// FirstPage/* read the first page through the list for a user of every agency and for the smallest
// agency's user, in the initial order and the officer's, both ways, and by the other titles that
// have an index (property number, court case, state case, other number, location, entered), with nothing filled in or only
// the custody flag, in rooms of each size named: the figures of two sizes side by side show how a
// first page grows with the room.
//
//   EK_BENCH_ITEMS=100000,1000000 bench_search --benchmark_filter=FirstPage --benchmark_repetitions=3
//
// EK_BENCH_ITEMS  items in the room, or a comma-separated list of room sizes (default 100000); the
//                 searches other than FirstPage run in the first
// EK_BENCH_CACHE  folder that keeps the seeded rooms between runs (default /tmp/ek-search-bench); a
//                 room is seeded again when its item count or its tables' definition changed.
#include "bench/BenchRooms.h"
#include "bench/BenchSupport.h"
#include "db/ConnectionString.h"
#include "db/PasswordHash.h"
#include "db/Schema.h"
#include "db/SqlRoutines.h"
#include "db/SqlText.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceModule.h"
#include "evidence/MainList.h"
#include "search/BaseDateRangeFilter.h"
#include "search/EvpSearchDefinition.h"
#include "search/FilterDates.h"
#include "search/FilterList.h"
#include "search/StringFilter.h"
#include "tests/support/TestDatabases.h"
#include "tools/Seeder.h"
#include "tools/SuiteCreation.h"
#include "tools/SuiteReferenceData.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace ek;

namespace {

const QString defaultOrder = QStringLiteral("OFFENSENO, EXHIBITNOPADDED, F.UNIQUEKEY");
const QString officerOrder = QStringLiteral("OFFREPNAME, OFFENSENO, EXHIBITNOPADDED, F.UNIQUEKEY");

struct Sample
{
    QString agency;
    QString evpNo;
    QString offenseNo;
    QString officerLastName;
    QDate recovered;
    QString locNo;
};

struct Room
{
    Engine engine;
    EvidenceConnectionStrings connections;
    Sample sample;
    QString smallestAgency;
    std::unique_ptr<EvidenceModule> module;
    std::unique_ptr<WdSqlDatabase> raw;
};

// One item of the primary agency from the middle of the room: the values the searches look for.
Sample pickSample(WdSqlDatabase& db, qint64 items)
{
    Sample s;
    s.agency = db.scalar(QStringLiteral("SELECT ORG_ABBREV FROM Cfg..CFGAGNCY WHERE [Primary] = 1")).toString().trimmed();
    QSqlQuery q = db.exec(QStringLiteral("SELECT EVPNO, OFFENSENO, OFFREPNAME, RECOVERED, LOCNO FROM EVP_PRP "
                                         "WHERE EVPNO LIKE :Agency AND ARCHIVE = 0 AND OFFREPNAME LIKE '%,%' AND RECOVERED IS NOT NULL "
                                         "AND LOCNO IS NOT NULL ORDER BY EVPNO LIMIT 1 OFFSET :Skip"),
                          {{QStringLiteral("Agency"), s.agency + QStringLiteral("%")}, {QStringLiteral("Skip"), items / 8}});
    if (!q.next())
        throw std::runtime_error("the room has no item to search for");
    s.evpNo = q.value(0).toString();
    s.offenseNo = q.value(1).toString();
    s.officerLastName = q.value(2).toString().section(QLatin1Char(','), 0, 0);
    s.recovered = q.value(3).toDateTime().date();
    s.locNo = q.value(4).toString();
    return s;
}

std::map<std::pair<Engine, qint64>, std::unique_ptr<Room>> rooms;

Room* room(benchmark::State& state, Engine engine, qint64 items = bench::roomSizes(100000).first())
{
    if (engine == Engine::PostgreSQL && !test::postgresConfigured()) {
        state.SkipWithError("EK_TEST_PG is not set");
        return nullptr;
    }
    auto& slot = rooms[{engine, items}];
    if (!slot) {
        auto r = std::make_unique<Room>();
        r->engine = engine;
        r->connections = bench::seededRoom(engine, items).connections;
        r->raw = std::make_unique<WdSqlDatabase>();
        r->raw->setConnectionString(r->connections.evidence);
        r->raw->open();
        r->sample = pickSample(*r->raw, items);
        r->smallestAgency = r->raw->scalar(QStringLiteral("SELECT AGENCY FROM EVP_PRP WHERE AGENCY IS NOT NULL GROUP BY AGENCY "
                                                          "ORDER BY COUNT(*), AGENCY LIMIT 1"))
                                .toString();
        r->module = std::make_unique<EvidenceModule>(r->connections);
        r->module->openReferenceData();
        r->module->applyLogin(QStringLiteral("BENCH"), r->sample.agency);
        r->module->mainList().setArchivedShown(false);
        slot = std::move(r);
    }
    // Each benchmark says whose items it reads; the others read the primary agency's.
    slot->module->mainList().setAgency(false, slot->sample.agency);
    return slot.get();
}

// The evidence search's filters, as the search frame builds them, with the one a kind of search
// fills in enabled and given the sample's value.
enum class Search { Nothing, PropertyNumber, OffenseNumber, Officer, DateRange, StorageLocation, InCustody };

void addFilters(FilterList& list, Search search, const Sample& s)
{
    evpsearch::createFilters(list);
    list.setEnabled(false);
    const auto filter = [&](const char* field) {
        Filter* f = list.findByFieldName(QLatin1String(field));
        if (!f)
            throw std::runtime_error(std::string("the evidence search has no filter ") + field);
        f->setEnabled(true);
        return f;
    };
    const auto text = [&](const char* field, const QString& value) { static_cast<StringFilter*>(filter(field))->setFieldString(value); };
    switch (search) {
    case Search::Nothing:
        break;
    case Search::PropertyNumber:
        text(evpsearch::propertyNumberField, s.evpNo);
        break;
    case Search::OffenseNumber:
        text("OFFENSENO", s.offenseNo);
        break;
    case Search::Officer:
        text("/*LAST*/OFFREPNAME", s.officerLastName);
        break;
    case Search::DateRange:
        static_cast<BaseDateRangeFilter*>(filter("RECOVERED"))
            ->setFieldDateRange(DateRange{filterdates::toDayValue(s.recovered.addDays(-7)), filterdates::toDayValue(s.recovered.addDays(7))});
        break;
    case Search::StorageLocation:
        text(evpsearch::storageLocationField, s.locNo);
        break;
    case Search::InCustody:
        filter("/*In Custody*/Custody");
        break;
    }
}

// The list prepared for a search: its condition, its order and the row limit, as the frame leaves it.
void prepareList(Room& r, FilterList& filters, Search search, const QString& order)
{
    filters.target = &r.module->mainList();
    addFilters(filters, search, r.sample);
    r.module->mainList().setOrder(order);
    filters.applyFilter();
}

// The statement the dataset ran, executed raw: prepared, parameters bound, every value read.
qint64 runRaw(Room& r, const QString& finalSql)
{
    return bench::runRaw(*r.raw, finalSql, r.module->tblEvpPrp().params());
}

void searchThroughList(benchmark::State& state, Engine engine, Search search)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    FilterList filters;
    prepareList(*r, filters, search, defaultOrder);
    for (auto _ : state)
        filters.applyFilter();
    state.counters["rows"] = double(r->module->tblEvpPrp().recordCount());
}

void searchRaw(benchmark::State& state, Engine engine, Search search)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    FilterList filters;
    prepareList(*r, filters, search, defaultOrder);
    const QString sql = r->module->tblEvpPrp().finalSql();
    qint64 rows = 0;
    for (auto _ : state)
        rows = runRaw(*r, sql);
    state.counters["rows"] = double(rows);
}

// A click on the officer column after a search, then a second click: ascending and descending in turn.
void sortThroughList(benchmark::State& state, Engine engine, Search search)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    FilterList filters;
    prepareList(*r, filters, search, defaultOrder);
    MainList& list = r->module->mainList();
    bool descending = false;
    for (auto _ : state) {
        descending = !descending;
        list.setOrder(descending ? sqlroutines::toggleOrderBy(officerOrder) : officerOrder);
        list.run();
    }
    state.counters["rows"] = double(r->module->tblEvpPrp().recordCount());
}

void sortRaw(benchmark::State& state, Engine engine, Search search)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    FilterList filters;
    prepareList(*r, filters, search, officerOrder);
    const QString ascending = r->module->tblEvpPrp().finalSql();
    r->module->mainList().setOrder(sqlroutines::toggleOrderBy(officerOrder));
    const QString descendingSql = r->module->tblEvpPrp().finalSql();
    bool descending = false;
    qint64 rows = 0;
    for (auto _ : state) {
        descending = !descending;
        rows = runRaw(*r, descending ? descendingSql : ascending);
    }
    state.counters["rows"] = double(rows);
}

// A first page as the user sees it after a search and a click on a title: the list's own path.
void firstPage(benchmark::State& state, Engine engine, qint64 items, bool everyAgency, Search search, const QString& order)
{
    Room* r = room(state, engine, items);
    if (!r)
        return;
    MainList& list = r->module->mainList();
    list.setAgency(everyAgency, r->smallestAgency);
    FilterList filters;
    filters.target = &list;
    addFilters(filters, search, r->sample);
    list.setOrder(order);
    for (auto _ : state)
        filters.applyFilter();
    state.counters["rows"] = double(r->module->tblEvpPrp().recordCount());
}

const struct
{
    const char* name;
    Search search;
} searches[] = {{"Nothing", Search::Nothing},
                {"PropertyNumber", Search::PropertyNumber},
                {"OffenseNumber", Search::OffenseNumber},
                {"Officer", Search::Officer},
                {"DateRange", Search::DateRange},
                {"StorageLocation", Search::StorageLocation},
                {"InCustody", Search::InCustody}};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setPasswordHashLimits(PasswordHashLimits::minimum());
    for (Engine engine : {Engine::SQLite, Engine::PostgreSQL}) {
        const std::string e = test::engineName(engine);
        for (const auto& s : searches) {
            for (const auto& [kind, fn] : {std::pair{"List", &searchThroughList}, std::pair{"Raw", &searchRaw}})
                benchmark::RegisterBenchmark(("Search/" + e + "/" + s.name + "/" + kind).c_str(), fn, engine, s.search)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
        }
        for (const auto& s : {searches[0], searches[3]})
            for (const auto& [kind, fn] : {std::pair{"List", &sortThroughList}, std::pair{"Raw", &sortRaw}})
                benchmark::RegisterBenchmark(("SortByOfficer/" + e + "/" + s.name + "/" + kind).c_str(), fn, engine, s.search)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
    }
    // The orders of the titles that have an index of their own, as a click on the title gives them.
    std::vector<std::pair<std::string, QString>> orders{{"Initial", defaultOrder},
                                                        {"InitialDescending", sqlroutines::toggleOrderBy(defaultOrder)},
                                                        {"Officer", officerOrder},
                                                        {"OfficerDescending", sqlroutines::toggleOrderBy(officerOrder)}};
    for (const char* title : {"EVPNO", "COURTNO", "STATENO", "FEDERALNO", "LOCNO", "ENTERD"})
        orders.emplace_back(std::string("By") + title, QLatin1String(title) + QStringLiteral(", ") + defaultOrder);
    for (Engine engine : {Engine::SQLite, Engine::PostgreSQL})
        for (const auto& [user, everyAgency] : {std::pair{"EveryAgency", true}, std::pair{"SmallestAgency", false}})
            for (const auto& s : {searches[0], searches[6]})
                for (const auto& [orderName, order] : orders)
                    for (qint64 items : bench::roomSizes(100000))
                        benchmark::RegisterBenchmark(("FirstPage/" + test::engineName(engine) + "/" + user + "/" + s.name + "/" + orderName + "/"
                                                      + std::to_string(items))
                                                         .c_str(),
                                                     firstPage, engine, items, everyAgency, s.search, order)
                            ->Unit(benchmark::kMillisecond)
                            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rooms.clear();
    return 0;
}
