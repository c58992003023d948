// An inventory that scanned 100,000 items of a seeded property room (100,000 items by default;
// EK_BENCH_ITEMS names others, 1000000 for the room the scan figure is meant for): most at their
// place, some elsewhere, the archived and out-of-custody ones as they are. SQLite always; PostgreSQL
// when EK_TEST_PG names a server.
//
//   Totals/*          the inventory's seven totals through the module (countTotals)
//   TotalsRaw/*       the module's counting statement, bare, through a plain QSqlQuery
//   Classify/*        the scanned items read with their status, as the record window lists them
//                     (qryEvidenceInvItems opened and walked)
//   ClassifyRaw/*     the same statement (the server computes the status) through a plain QSqlQuery,
//                     every value of every row read
//   Scan/*            one item scan through the scanning session: the item looked up, classified and
//                     its row written (an update of the row the inventory has), its message made; the
//                     items are found away from their own location, whose message names both places
//   ScanRaw/*         the bare upsert of that row, one round trip through the engine's own client
//
//   EK_BENCH_ITEMS=100000 bench_inventory --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include "bench/BenchRooms.h"
#include "bench/BenchSupport.h"
#include "db/RowReader.h"
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "inventory/InventoryModule.h"
#include "inventory/InventoryScan.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace ek;
using namespace ek::inventory;

namespace {

struct Room
{
    std::unique_ptr<EvidenceModule> evidence;
    std::unique_ptr<WdSqlDatabase> raw;
    std::unique_ptr<InventoryModule> module;
    std::unique_ptr<InventoryScanSession> session;
    QString key;
    QStringList sample; // property numbers to scan, in turn
    qint64 locNo = 0;
    int next = 0;
};

std::map<Engine, std::unique_ptr<Room>> rooms;

// An inventory of this many items however big the room: a big room is audited a part at a time.
constexpr int inventoryItems = 100000;


QSqlQuery rawQuery(WdSqlDatabase& db, const QString& suiteSql, const QVariantList& values)
{
    QSqlQuery q(db.handle());
    q.setForwardOnly(true);
    if (!q.prepare(db.dialect().translate(suiteSql)))
        throw std::runtime_error(q.lastError().text().toStdString());
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    return q;
}

// The record window's statement of the scanned items, bare.
QString classifyingStatement(const WdMSQuery& items)
{
    QString sql = items.finalSql();
    sql.replace(QStringLiteral(":UniqueKey"), QStringLiteral("?"));
    return sql;
}

Room* room(benchmark::State& state, Engine engine)
{
    if (bench::skipWithoutServer(state, engine))
        return nullptr;
    std::unique_ptr<Room>& r = rooms[engine];
    if (!r) {
        const bench::SeededRoom seeded = bench::seededRoom(engine, bench::roomSizes(100000).first());
        r = std::make_unique<Room>();
        r->evidence = bench::roomModule(seeded);
        r->raw = bench::rawConnection(seeded);
        WdSqlDatabase& db = r->evidence->dbEvidence();
        r->module = std::make_unique<InventoryModule>(db);
        // One inventory of the whole room, made anew for each run of the program.
        db.exec(QStringLiteral("DELETE FROM EvidenceInvItems WHERE EvidenceInvKey IN "
                               "(SELECT UniqueKey FROM EvidenceInv WHERE Description = 'BENCH INVENTORY')"));
        db.exec(QStringLiteral("DELETE FROM EvidenceInv WHERE Description = 'BENCH INVENTORY'"));
        r->key = r->module->createInventory(QDateTime::currentDateTime());
        db.exec(QStringLiteral("UPDATE EvidenceInv SET Description = 'BENCH INVENTORY' WHERE UniqueKey = :K"), {{QStringLiteral("K"), r->key}});
        r->locNo = db.scalar(QStringLiteral("SELECT TOP 1 LOCNO FROM EVP_LOC ORDER BY LOCNO")).toLongLong();
        QSqlQuery items = db.exec(QStringLiteral("SELECT TOP %1 EVPNO, LOCNO, ARCHIVE, CUSTODY FROM EVP_PRP ORDER BY EVPNO").arg(inventoryItems));
        QVector<QVariantList> rows;
        while (items.next()) {
            const qint64 expected = items.value(1).toString().toLongLong();
            // One in twenty found somewhere else.
            const qint64 found = rows.size() % 20 == 0 ? r->locNo : expected;
            rows.append({newUniqueKey(), r->key, items.value(0), QDateTime::currentDateTime(), expected, found, items.value(2),
                         items.value(3), QStringLiteral("BENCH")});
            if (rows.size() % 997 == 0)
                r->sample << items.value(0).toString();
        }
        items.finish();
        Transaction transaction(db);
        for (const QVariantList& row : rows)
            db.execPositional(QStringLiteral("INSERT INTO EvidenceInvItems (UniqueKey, EvidenceInvKey, Evpno, ScanDate, ExpectedLocno, "
                                             "FoundLocno, Archive, Custody, UserID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              row);
        transaction.commit();
        r->session = std::make_unique<InventoryScanSession>(*r->module, r->key, QStringLiteral("BENCH"), true, QString());
        r->session->process(QStringLiteral("LOCNO%1").arg(r->locNo, 10, 10, QLatin1Char('0')), QDateTime::currentDateTime());
        r->module->qryEvidenceInv().open();
    }
    return r.get();
}

void totals(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    int scanned = 0;
    for (auto _ : state)
        scanned = r->module->countTotals(r->key).scannedItems;
    state.counters["scanned"] = scanned;
}

void totalsRaw(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    int scanned = 0;
    for (auto _ : state) {
        QSqlQuery q = rawQuery(*r->raw, InventoryModule::totalsStatement(engine), {r->key, r->key, r->key});
        q.next();
        scanned = q.value(0).toInt();
    }
    state.counters["scanned"] = scanned;
}

void classify(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    WdMSQuery& items = r->module->qryEvidenceInvItems();
    items.paramByName(QStringLiteral("UniqueKey")).value = r->key;
    int matching = 0;
    for (auto _ : state) {
        items.close();
        items.open();
        matching = 0;
        const int status = items.fieldIndexOrThrow(QStringLiteral("Status"));
        for (int row = 0; row < items.recordCount(); ++row)
            matching += items.valueAt(row, status).toString() == u"Match" ? 1 : 0;
    }
    state.counters["rows"] = items.recordCount();
    state.counters["matching"] = matching;
}

void classifyRaw(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    int rows = 0;
    int matching = 0;
    for (auto _ : state) {
        QSqlQuery q = rawQuery(*r->raw, classifyingStatement(r->module->qryEvidenceInvItems()), {r->key});
        rows = 0;
        matching = 0;
        const int status = q.record().indexOf(QStringLiteral("Status"));
        const int columns = q.record().count();
        // Every value read, as a window showing the rows reads them.
        QVariantList values;
        while (q.next()) {
            ++rows;
            values.clear();
            for (int c = 0; c < columns; ++c)
                values << q.value(c);
            matching += values[status].toString() == u"Match" ? 1 : 0;
        }
    }
    state.counters["rows"] = rows;
    state.counters["matching"] = matching;
}

void scan(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    for (auto _ : state) {
        const QString evpNo = r->sample[r->next++ % r->sample.size()];
        benchmark::DoNotOptimize(r->session->process(evpNo, QDateTime::currentDateTime()).recorded);
    }
}

void scanRaw(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    const QString upsert = InventoryModule::scanInsert() + QStringLiteral("VALUES (?, ?, ?, ?, ?, ?, 0, 1, 'BENCH')")
                           + InventoryModule::scanConflict(engine);
    for (auto _ : state) {
        const QString evpNo = r->sample[r->next++ % r->sample.size()];
        // Through the engine's own client, as cheaply as the engine allows: one round trip on the
        // server (the Qt driver's prepare would cost three), the statement kept prepared on SQLite.
        r->raw->openRows(upsert, {newUniqueKey(), r->key, evpNo, QDateTime::currentDateTime().toString(Qt::ISODateWithMs), r->locNo, r->locNo})
            ->readToEnd();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (Engine engine : {Engine::SQLite, Engine::PostgreSQL}) {
        const std::string name = engine == Engine::SQLite ? "SQLite" : "PostgreSQL";
        benchmark::RegisterBenchmark(("Totals/" + name).c_str(), totals, engine)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("TotalsRaw/" + name).c_str(), totalsRaw, engine)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("Classify/" + name).c_str(), classify, engine)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("ClassifyRaw/" + name).c_str(), classifyRaw, engine)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("Scan/" + name).c_str(), scan, engine)->Unit(benchmark::kMicrosecond)->UseRealTime();
        benchmark::RegisterBenchmark(("ScanRaw/" + name).c_str(), scanRaw, engine)->Unit(benchmark::kMicrosecond)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rooms.clear();
    return 0;
}
