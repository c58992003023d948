#pragma once

#include "db/SqlDialect.h"
#include "evidence/EvidenceModule.h"

#include <QString>
#include <memory>
#include <QVector>

namespace ek::bench {

// A property room of a given size for benchmarks: a suite made by the demo creation without items,
// then seeded with `items` items (with persons). Rooms are kept between runs in EK_BENCH_CACHE
// (default /tmp/ek-search-bench; on PostgreSQL one database per size, ek_bench_search_<items>, of
// the server that EK_TEST_PG names) and seeded again when their size or the evidence tables'
// definition changed.
struct SeededRoom
{
    EvidenceConnectionStrings connections;
    QString iniPath;
    QString serverPassword; // what the program's connections need from the environment (PostgreSQL)
    QString nameIndex;      // the connection string of the room's name-index database
};

SeededRoom seededRoom(Engine engine, qint64 items);

// The evidence module of a room, with its reference data, logged in as a user who sees every
// agency; and a plain connection to the room's evidence database for the raw statements.
std::unique_ptr<EvidenceModule> roomModule(const SeededRoom& room);
std::unique_ptr<WdSqlDatabase> rawConnection(const SeededRoom& room);

// The room sizes that EK_BENCH_ITEMS names, comma-separated; `fallback` when it names none.
QVector<qint64> roomSizes(qint64 fallback);

// The password of the rooms' demo logins.
QString roomPassword();

} // namespace ek::bench
