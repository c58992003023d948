// Moving 10,000 listed items of a seeded property room to another storage location through the
// program's path, against one raw set-based UPDATE of the same rows. SQLite always; PostgreSQL when
// EK_TEST_PG names a server. Each run moves the items to the other of two locations, and the items
// go back where they were when the benchmark ends.
//
//   Update/*     updateStorageLocation over a dataset holding the 10,000 items: their record locks
//                taken and given back in batches, their rows read under the locks, the UPDATE of each
//                batch in a transaction, and the list read again afterwards
//   UpdateRaw/*  BEGIN, one UPDATE of LOCNO for the 10,000 keys bound as one list, COMMIT, through a
//                bare QSqlQuery; like the program's, it leaves archived items where they are
//
//   EK_BENCH_ITEMS=100000 bench_location --benchmark_repetitions=3
#include "bench/BenchRooms.h"
#include "bench/BenchSupport.h"
#include "db/RowReader.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceModule.h"
#include "evidence/StorageLocations.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace ek;

namespace {

constexpr int listedItems = 10000;

struct Room
{
    std::unique_ptr<EvidenceModule> module;
    std::unique_ptr<WdSqlDatabase> raw;
    std::unique_ptr<WdMSQuery> list;
    QStringList keys;
    QHash<QString, QStringList> keysByOriginalLocation;
    qint64 locations[2] = {-1, -1};
    int runs = 0;

    qint64 nextLocation() { return locations[runs++ % 2]; }
};

// The rooms live until the end of main: their modules go before the application does.
std::map<Engine, std::unique_ptr<Room>> rooms;

Room* room(benchmark::State& state, Engine engine)
{
    if (bench::skipWithoutServer(state, engine))
        return nullptr;
    std::unique_ptr<Room>& r = rooms[engine];
    if (!r) {
        const bench::SeededRoom seeded = bench::seededRoom(engine, bench::roomSizes(100000).first());
        r = std::make_unique<Room>();
        r->module = bench::roomModule(seeded);
        r->raw = bench::rawConnection(seeded);
        QSqlQuery places = r->raw->exec(QStringLiteral("SELECT TOP 2 LOCNO FROM EVP_LOC ORDER BY LOCNO"));
        for (qint64& locNo : r->locations)
            if (places.next())
                locNo = places.value(0).toLongLong();
        if (r->locations[1] < 0) {
            state.SkipWithError("the room has fewer than two storage locations");
            return nullptr;
        }
        // The list as the main window holds it: the items' numbers and keys, the first 10,000 by number.
        r->list = std::make_unique<WdMSQuery>(
            &r->module->dbEvidence(),
            QStringList{QStringLiteral("SELECT TOP %1 UNIQUEKEY, EVPNO, LOCNO").arg(listedItems), QStringLiteral("FROM EVP_PRP"),
                        QStringLiteral("ORDER BY EVPNO")});
        r->list->open();
        const int keyField = r->list->fieldIndexOrThrow(QStringLiteral("UNIQUEKEY"));
        const int locField = r->list->fieldIndexOrThrow(QStringLiteral("LOCNO"));
        for (int row = 0; row < r->list->recordCount(); ++row) {
            const QString key = r->list->valueAt(row, keyField).toString();
            r->keys << key;
            r->keysByOriginalLocation[r->list->valueAt(row, locField).toString()] << key;
        }
    }
    return r.get();
}

void update(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    LocationUpdateResult result;
    for (auto _ : state)
        result = updateStorageLocation(*r->module, *r->list, r->nextLocation());
    state.counters["changed"] = result.changed;
    state.counters["listed"] = result.total;
}

void updateRaw(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    const SqlDialect& dialect = r->raw->dialect();
    const QString sql =
        dialect.translate(QStringLiteral("UPDATE EVP_PRP SET LOCNO = ? WHERE ARCHIVE = 0 AND ") + dialect.inTextList(QStringLiteral("UNIQUEKEY")));
    const QVariant keys = dialect.textList(r->keys);
    int changed = 0;
    for (auto _ : state) {
        r->raw->beginTransaction();
        QSqlQuery q(r->raw->handle());
        q.prepare(sql);
        q.addBindValue(QString::number(r->nextLocation()));
        q.addBindValue(keys);
        if (!q.exec()) {
            state.SkipWithError(qPrintable(q.lastError().text()));
            r->raw->rollback();
            break;
        }
        changed = q.numRowsAffected();
        r->raw->commit();
    }
    state.counters["changed"] = changed;
}

// The listed items back where they were, so that the room stays as seeded.
void restoreLocations(Room& r)
{
    Transaction transaction(*r.raw);
    const SqlDialect& dialect = r.raw->dialect();
    for (auto it = r.keysByOriginalLocation.cbegin(); it != r.keysByOriginalLocation.cend(); ++it)
        r.raw->execPositional(QStringLiteral("UPDATE EVP_PRP SET LOCNO = ? WHERE ") + dialect.inTextList(QStringLiteral("UNIQUEKEY")),
                              {it.key().isEmpty() ? QVariant() : QVariant(it.key()), dialect.textList(it.value())});
    transaction.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const auto& [engine, name] : {std::pair{Engine::SQLite, "SQLite"}, std::pair{Engine::PostgreSQL, "PostgreSQL"}}) {
        for (const auto& [kind, run] : {std::pair{"Update", &update}, std::pair{"UpdateRaw", &updateRaw}})
            benchmark::RegisterBenchmark((std::string(kind) + "/" + name).c_str(), run, engine)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& [engine, r] : rooms)
        restoreLocations(*r);
    rooms.clear();
    return 0;
}
