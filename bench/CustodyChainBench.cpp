// `ekadmin verify` over a seeded room (bench/BenchRooms.h; EK_BENCH_ITEMS, default 100,000 items with
// their custody entries): every item's chain checked in one ordered pass, against reading the same
// rows raw — the same statement through the engine's own client (sqlite3 / libpq) on the same
// connection, every value of every row read once. The goal: verify costs at most twice the raw read.
//
//   bench_custody_chain --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include "bench/BenchRooms.h"
#include "bench/BenchSupport.h"
#include "db/CustodySeals.h"
#include "db/WdSqlDatabase.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

using namespace ek;

namespace {

struct Room
{
    std::unique_ptr<WdSqlDatabase> db;
    qint64 items = 0;
};

std::unique_ptr<Room> rooms[2];

Room* room(benchmark::State& state, Engine engine)
{
    if (bench::skipWithoutServer(state, engine))
        return nullptr;
    auto& slot = rooms[int(engine)];
    if (!slot) {
        slot = std::make_unique<Room>();
        slot->items = bench::roomSizes(100000).first();
        slot->db = bench::rawConnection(bench::seededRoom(engine, slot->items));
    }
    return slot.get();
}

void verifyRoom(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    qint64 entries = 0;
    for (auto _ : state) {
        const custodyseals::RoomCheck check = custodyseals::checkRoom(*r->db);
        if (!check.broken.isEmpty())
            throw std::runtime_error("the bench room has broken chains");
        entries = check.entries;
    }
    state.counters["entries"] = double(entries);
    state.SetItemsProcessed(state.iterations() * r->items);
}

// Every value touched, as a reader that hands them on would: its length read and its bytes summed.
qint64 touch(const unsigned char* bytes, int length)
{
    qint64 sum = length;
    for (int i = 0; i < length; ++i)
        sum += bytes[i];
    return sum;
}

void rawRead(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    const QByteArray sql = r->db->dialect().translate(custodyseals::roomStatement()).toUtf8();
    const QVariant handle = r->db->handle().driver()->handle();
    qint64 rows = 0;
    qint64 sum = 0;
    for (auto _ : state) {
        rows = 0;
        if (engine == Engine::SQLite) {
            sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db));
            const int columns = sqlite3_column_count(stmt);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                ++rows;
                for (int c = 0; c < columns; ++c) {
                    if (sqlite3_column_type(stmt, c) == SQLITE_INTEGER)
                        sum += sqlite3_column_int64(stmt, c);
                    else
                        sum += touch(sqlite3_column_text(stmt, c), sqlite3_column_bytes(stmt, c));
                }
            }
            sqlite3_finalize(stmt);
        } else {
            PGconn* db = *static_cast<PGconn* const*>(handle.constData());
            PGresult* result = PQexec(db, sql.constData());
            if (PQresultStatus(result) != PGRES_TUPLES_OK)
                throw std::runtime_error(PQresultErrorMessage(result));
            const int columns = PQnfields(result);
            rows = PQntuples(result);
            for (int row = 0; row < rows; ++row)
                for (int c = 0; c < columns; ++c)
                    sum += touch(reinterpret_cast<const unsigned char*>(PQgetvalue(result, row, c)), PQgetlength(result, row, c));
            PQclear(result);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = double(rows);
    state.SetItemsProcessed(state.iterations() * r->items);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const auto& [engine, name] : {std::pair{Engine::SQLite, "SQLite"}, std::pair{Engine::PostgreSQL, "PostgreSQL"}})
        for (const auto& [kind, run] : {std::pair{"RawRead", &rawRead}, std::pair{"Verify", &verifyRoom}})
            benchmark::RegisterBenchmark((std::string(kind) + "/" + name).c_str(), run, engine)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The connections close before the application goes.
    for (auto& r : rooms)
        r.reset();
    return 0;
}
