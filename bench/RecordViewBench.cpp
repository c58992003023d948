// One item of the record view in a seeded property room: an item with 50 custody entries, 10 persons
// and 5 analysis tasks, opened and saved through the program's path, against the same statements
// run raw on the engine. SQLite always; PostgreSQL when EK_TEST_PG names a server.
//
//   Open/*        from pointing the item statement at the item until the item, its custody entries,
//                 persons, analysis tasks and inventory history are read (what the view reads when
//                 it shows an item)
//   OpenRaw/*     the same five final statements through a bare QSqlQuery, every value read
//   OpenWindow/*  the whole window built on the item, offscreen (for reference)
//   Save/*        an edited description saved, from the call to save until it returns: the exhibit
//                 check and the write in one transaction, the item's lock given back
//   SaveRaw/*     the same statements through a bare QSqlQuery: BEGIN, the exhibit check, the UPDATE
//                 of the changed column by key, COMMIT
//   EditAndSave/* for reference: the edit begun (the item's lock taken, its row read again under
//                 it), the value set and saved
//
//   EK_BENCH_ITEMS=1000000 bench_recordview --benchmark_repetitions=3
#include "bench/BenchRooms.h"
#include "bench/BenchSupport.h"
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "evidence/CocEntry.h"
#include "evidence/EvidenceModule.h"
#include "evidence/EvidenceRecord.h"
#include "evidence/EvidenceRecordView.h"
#include "inventory/InventoryHistory.h"

#include <QApplication>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace ek;

namespace {

constexpr int entriesPerItem = 50;
constexpr int personsPerItem = 10;
constexpr int tasksPerItem = 5;

struct Room
{
    std::unique_ptr<EvidenceModule> module;
    std::unique_ptr<WdSqlDatabase> raw;
    std::unique_ptr<inventory::InventoryHistory> history;
    QString evpNo;
    QString key;
};

// The item's custody entries, persons and tasks, made once (again when a run was cut short).
void giveDetails(WdSqlDatabase& db, const QString& evpNo)
{
    const QVariantMap item{{QStringLiteral("N"), evpNo}};
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_COC WHERE EVPNO = :N"), item).toInt() == entriesPerItem
        && db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_PER WHERE EVPNO = :N"), item).toInt() == personsPerItem
        && db.scalar(QStringLiteral("SELECT COUNT(*) FROM EvidenceAnalysis WHERE EvpNo = :N"), item).toInt() == tasksPerItem)
        return;
    Transaction tx(db);
    for (const char* table : {"EVP_COC", "EVP_PER", "EvidenceAnalysis"})
        db.exec(QStringLiteral("DELETE FROM %1 WHERE EVPNO = :N").arg(QLatin1String(table)), item);
    for (int i = 0; i < entriesPerItem; ++i)
        db.exec(QStringLiteral("INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, DATE, TIME, PERSON, EVENT, LOCATION, SEALED, SEALBROKE, RESEALED) "
                               "VALUES (:K, :N, :D, :T, 'BENCH', 'RECEIVED', 'SHELF', 0, 0, 0)"),
                {{QStringLiteral("K"), newUniqueKey()},
                 {QStringLiteral("N"), evpNo},
                 {QStringLiteral("D"), cocStoredDate(QDate(2025, 1, 1).addDays(i))},
                 {QStringLiteral("T"), cocStoredTime(QTime(9, 0))}});
    for (int i = 0; i < personsPerItem; ++i)
        db.exec(QStringLiteral("INSERT INTO EVP_PER (UNIQUEKEY, EVPNO, PERSONTYPE, NAME, MNINO) VALUES (:K, :N, 'WI', :P, :M)"),
                {{QStringLiteral("K"), newUniqueKey()},
                 {QStringLiteral("N"), evpNo},
                 {QStringLiteral("P"), QStringLiteral("WITNESS %1, BENCH").arg(i)},
                 {QStringLiteral("M"), QStringLiteral("BM%1").arg(i)}});
    for (int i = 0; i < tasksPerItem; ++i)
        db.exec(QStringLiteral("INSERT INTO EvidenceAnalysis (UniqueKey, EvpNo, Description, Created, Effective) VALUES (:K, :N, :D, :C, :C)"),
                {{QStringLiteral("K"), newUniqueKey()},
                 {QStringLiteral("N"), evpNo},
                 {QStringLiteral("D"), QStringLiteral("TASK %1").arg(i)},
                 {QStringLiteral("C"), QDateTime(QDate(2025, 2, 1), QTime(8, 0))}});
    tx.commit();
}

// The rooms live until the end of main: their modules go before the application does.
std::map<Engine, std::unique_ptr<Room>> rooms;

Room* room(benchmark::State& state, Engine engine)
{
    if (bench::skipWithoutServer(state, engine))
        return nullptr;
    std::unique_ptr<Room>& r = rooms[engine];
    if (!r) {
        const bench::SeededRoom seeded = bench::seededRoom(engine, bench::roomSizes(1000000).first());
        r = std::make_unique<Room>();
        r->module = bench::roomModule(seeded);
        r->raw = bench::rawConnection(seeded);
        r->evpNo = r->raw->scalar(QStringLiteral("SELECT MAX(EVPNO) FROM EVP_PRP")).toString();
        r->key = r->raw->scalar(QStringLiteral("SELECT UNIQUEKEY FROM EVP_PRP WHERE EVPNO = :N"), {{QStringLiteral("N"), r->evpNo}}).toString();
        giveDetails(*r->raw, r->evpNo);
        r->history = std::make_unique<inventory::InventoryHistory>(r->module->dbEvidence());
    }
    return r.get();
}

void openItem(Room& r)
{
    WdMSQuery& item = r.module->qryViewEvp();
    item.close();
    item.paramByName(QStringLiteral("EvpNo")).value = r.evpNo;
    item.open();
    EvidenceRecord(*r.module).openDetails();
    r.history->open(r.evpNo);
}

void open(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    for (auto _ : state)
        openItem(*r);
    state.counters["entries"] = r->module->qryEvpCoc().recordCount();
    state.counters["persons"] = r->module->qryEvpPer().recordCount();
    state.counters["tasks"] = r->module->qryAnalysis().recordCount();
}

void openRaw(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    openItem(*r);
    struct Statement
    {
        QString sql;
        Params params;
    };
    std::vector<Statement> statements;
    for (WdMSQuery* q : {&r->module->qryViewEvp(), &r->module->qryEvpCoc(), &r->module->qryEvpPer(), &r->module->qryAnalysis(),
                         &r->history->rows()})
        statements.push_back({q->finalSql(), q->params()});
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const Statement& s : statements)
            rows += bench::runRaw(*r->raw, s.sql, s.params);
    }
    state.counters["rows"] = double(rows);
}

void openWindow(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    openItem(*r);
    RecordViewSetup setup;
    setup.fullAccess = true;
    setup.inventoryAccess = true;
    for (auto _ : state) {
        WdMSQuery& item = r->module->qryViewEvp();
        item.close();
        item.paramByName(QStringLiteral("EvpNo")).value = r->evpNo;
        item.open();
        EvidenceRecordView view(*r->module, setup);
        benchmark::DoNotOptimize(view.windowTitle());
    }
}

void save(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    openItem(*r);
    EvidenceRecord record(*r->module);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        record.beginEdit();
        record.setFieldText(QStringLiteral("DESCRIPT"), QStringLiteral("BENCH DESCRIPTION %1").arg(++n % 2));
        state.ResumeTiming();
        record.save();
    }
}

void editAndSave(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    openItem(*r);
    EvidenceRecord record(*r->module);
    int n = 0;
    for (auto _ : state) {
        record.beginEdit();
        record.setFieldText(QStringLiteral("DESCRIPT"), QStringLiteral("BENCH DESCRIPTION %1").arg(++n % 2));
        record.save();
    }
}

void saveRaw(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    openItem(*r);
    const WdMSQuery& item = r->module->qryViewEvp();
    const QString offenseNo = item.text(QStringLiteral("OFFENSENO"));
    const QString exhibitNo = item.text(QStringLiteral("EXHIBITNO"));
    const SqlDialect& dialect = r->raw->dialect();
    const QString check =
        dialect.translate(QStringLiteral("SELECT EVPNO FROM EVP_PRP WHERE OFFENSENO = ? AND EXHIBITNO = ? AND EVPNO <> ?"));
    const QString update = dialect.translate(QStringLiteral("UPDATE EVP_PRP SET DESCRIPT = ? WHERE UNIQUEKEY = ?"));
    int n = 0;
    for (auto _ : state) {
        r->raw->beginTransaction();
        QSqlQuery q(r->raw->handle());
        q.prepare(check);
        q.addBindValue(offenseNo);
        q.addBindValue(exhibitNo);
        q.addBindValue(r->evpNo);
        if (!q.exec())
            state.SkipWithError("the raw exhibit check failed");
        benchmark::DoNotOptimize(q.next());
        q.finish();
        q.prepare(update);
        q.addBindValue(QStringLiteral("BENCH DESCRIPTION %1").arg(++n % 2));
        q.addBindValue(r->key);
        if (!q.exec())
            state.SkipWithError("the raw update failed");
        r->raw->commit();
    }
    state.counters["exhibit"] = offenseNo.isEmpty() || exhibitNo.isEmpty() ? 0 : 1;
}

} // namespace

BENCHMARK_CAPTURE(open, SQLite, Engine::SQLite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(openRaw, SQLite, Engine::SQLite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(openWindow, SQLite, Engine::SQLite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(save, SQLite, Engine::SQLite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(saveRaw, SQLite, Engine::SQLite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(editAndSave, SQLite, Engine::SQLite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(open, PostgreSQL, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(openRaw, PostgreSQL, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(openWindow, PostgreSQL, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(save, PostgreSQL, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(saveRaw, PostgreSQL, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(editAndSave, PostgreSQL, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rooms.clear();
    return 0;
}
