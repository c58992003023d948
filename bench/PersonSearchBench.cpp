// The person search of the name index, over an index of 1,000,000 persons (EK_BENCH_PERSONS) kept in
// the name-index database of a small seeded room. SQLite always; PostgreSQL when EK_TEST_PG names a
// server.
//
//   Search/<case>/<engine>     from the criteria handed to the module's search until its first page
//                              (up to 200 persons) is read into the search statement
//   SearchRaw/<case>/<engine>  the same final statement through a bare QSqlQuery, every value read
//
// The cases: a last-name prefix, a last name with a first-name prefix, a first name alone, a date of
// birth, an MNI-number prefix, and a last name nobody has.
//
//   EK_BENCH_PERSONS=1000000 bench_person_search --benchmark_repetitions=3
#include "bench/BenchRooms.h"
#include "bench/BenchSupport.h"
#include "db/Schema.h"
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "offense/NameIndexModule.h"
#include "tools/BulkInserter.h"
#include "tools/SampleRandom.h"
#include "tools/SampleWords.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <iostream>
#include <map>
#include <memory>

using namespace ek;

namespace {

qint64 personCount()
{
    const qint64 n = qEnvironmentVariableIntValue("EK_BENCH_PERSONS");
    return n > 0 ? n : 1000000;
}

// Changes when the name-index tables or their indexes change, so that the index is built again.
QString indexFingerprint(Engine engine, qint64 persons)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const auto dialect = SqlDialect::create(engine, QStringLiteral("MNI"));
    for (const TableDef& t : schema::tablesOf(QStringLiteral("MNI")))
        for (const QString& sql : schema::createStatements(t, *dialect))
            hash.addData(sql.toUtf8());
    hash.addData(QByteArray::number(persons));
    return QString::fromLatin1(hash.result().toHex());
}

// The index table made afresh and filled: names from the sample lists, numbers in order, dates of
// birth over seventy years, a few without one.
void fillIndex(WdSqlDatabase& db, qint64 persons)
{
    std::cerr << "Filling a name index of " << persons << " persons" << std::endl;
    const auto dialect = SqlDialect::create(db.engine(), QStringLiteral("MNI"));
    for (const TableDef& t : schema::tablesOf(QStringLiteral("MNI"))) {
        if (t.name != QLatin1String("MNI"))
            continue;
        db.exec(QStringLiteral("DROP TABLE IF EXISTS MNI"));
        for (const QString& sql : schema::createStatements(t, *dialect))
            db.exec(sql);
    }
    tools::SampleRandom random(7);
    constexpr qint64 batch = 100000;
    for (qint64 done = 0; done < persons;) {
        Transaction tx(db);
        tools::BulkInserter rows(db, QStringLiteral("MNI"), {"UNIQUEKEY", "ECSOID", "LNAME", "FNAME", "MNAME", "TITLE", "DOB", "RACE", "SEX"});
        for (const qint64 end = std::min(persons, done + batch); done < end; ++done) {
            const bool female = random.chance(0.45);
            const QStringList& firstNames = female ? tools::words::femaleFirstNames() : tools::words::maleFirstNames();
            const QDate born = QDate(1940, 1, 1).addDays(random.between(0, 70 * 365));
            rows.add({newUniqueKey(), QStringLiteral("M%1").arg(20000001 + done), random.pick(tools::words::lastNames()),
                      random.pick(firstNames), random.chance(0.6) ? QVariant(random.pick(firstNames)) : QVariant(), QVariant(),
                      random.chance(0.97) ? QVariant(born.toString(Qt::ISODate) + QStringLiteral("T00:00:00.000")) : QVariant(),
                      QStringLiteral("W"), female ? QStringLiteral("F") : QStringLiteral("M")});
        }
        rows.flush();
        tx.commit();
        std::cerr << "  " << done << " persons" << std::endl;
    }
    db.exec(QStringLiteral("ANALYZE MNI"));
}

struct Index
{
    std::unique_ptr<NameIndexModule> module;
    std::unique_ptr<WdSqlDatabase> raw;
};

std::map<Engine, std::unique_ptr<Index>> indexes;

Index* index(benchmark::State& state, Engine engine)
{
    if (bench::skipWithoutServer(state, engine))
        return nullptr;
    std::unique_ptr<Index>& slot = indexes[engine];
    if (!slot) {
        const bench::SeededRoom room = bench::seededRoom(engine, 1000);
        const qint64 persons = personCount();
        const QString marker = QFileInfo(room.iniPath).absolutePath() + QStringLiteral("/persons.ready");
        const QString fingerprint = indexFingerprint(engine, persons);
        slot = std::make_unique<Index>();
        slot->raw = std::make_unique<WdSqlDatabase>();
        slot->raw->setConnectionString(room.nameIndex);
        slot->raw->open();
        QFile f(marker);
        if (!f.open(QIODevice::ReadOnly) || QString::fromLatin1(f.readAll()).trimmed() != fingerprint) {
            f.close();
            fillIndex(*slot->raw, persons);
            QFile out(marker);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(fingerprint.toLatin1()) < 0)
                throw std::runtime_error("cannot write " + marker.toStdString());
        }
        slot->module = std::make_unique<NameIndexModule>(room.nameIndex);
    }
    return slot.get();
}

struct SearchCase
{
    const char* name;
    NameIndexSearch criteria;
};

const SearchCase cases[] = {
    {"LastNamePrefix", {QStringLiteral("MAL"), {}, {}, {}}},
    {"LastAndFirstName", {QStringLiteral("MALONE"), QStringLiteral("J"), {}, {}}},
    {"FirstNameOnly", {{}, QStringLiteral("JOHN"), {}, {}}},
    {"BirthDate", {{}, {}, {}, QDate(1975, 6, 15)}},
    {"MniNumberPrefix", {{}, {}, QStringLiteral("M2050"), {}}},
    {"NobodysLastName", {QStringLiteral("QQ"), {}, {}, {}}},
};

void search(benchmark::State& state, Engine engine, const SearchCase& c)
{
    Index* i = index(state, engine);
    if (!i)
        return;
    for (auto _ : state)
        i->module->search(c.criteria);
    state.counters["rows"] = i->module->qryMNISearch().recordCount();
}

void searchRaw(benchmark::State& state, Engine engine, const SearchCase& c)
{
    Index* i = index(state, engine);
    if (!i)
        return;
    i->module->search(c.criteria);
    WdMSQuery& q = i->module->qryMNISearch();
    const QString sql = q.finalSql();
    const Params params = q.params();
    qint64 rows = 0;
    for (auto _ : state)
        rows = bench::runRaw(*i->raw, sql, params);
    state.counters["rows"] = double(rows);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (Engine engine : {Engine::SQLite, Engine::PostgreSQL}) {
        const std::string suffix = "/" + std::string(engine == Engine::SQLite ? "SQLite" : "PostgreSQL");
        for (const SearchCase& c : cases) {
            benchmark::RegisterBenchmark(("Search/" + std::string(c.name) + suffix).c_str(), search, engine, c)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("SearchRaw/" + std::string(c.name) + suffix).c_str(), searchRaw, engine, c)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    indexes.clear();
    benchmark::Shutdown();
    return 0;
}
