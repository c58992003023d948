// The evidence module's bulk work: a custody entry added to 10,000 items through the custody rules
// (record locks, flags read under them, entries and flags written in batches) against one raw
// transaction doing the same inserts and updates, a statement per item, set-based with the values
// sent, or made by the engine from the items (INSERT ... SELECT); archiving all 10,000 items; and 1,000 new items
// through the module. What the audit trail and the custody seals cost the bulk custody entry shows
// against this benchmark built from a commit before them. SQLite always; PostgreSQL when EK_TEST_PG
// holds a suite connection string of a role that may create databases.
//
//   bench_evidence --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include "db/RecordLocks.h"
#include "db/RowReader.h"
#include "db/Schema.h"
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "evidence/Custody.h"
#include "evidence/EvidenceModule.h"
#include "evidence/ItemOperations.h"
#include "tests/support/TestDatabases.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <memory>
#include <stdexcept>

using namespace ek;

namespace {

constexpr int itemCount = 10000;
constexpr int newItemCount = 1000;
const QStringList suiteNames{"Evidence", "Cfg", "Offense", "CAD", "EmpMast", "MNI"};

struct Suite
{
    explicit Suite(Engine engine) : dbs(engine, suiteNames)
    {
        for (const QString& name : suiteNames)
            schema::createTables(*dbs.connect(name));
        evidence = dbs.connect(QStringLiteral("Evidence"));
        evidence->exec(QStringLiteral("INSERT INTO EVP_EVT (EVENT, UNIQUEKEY, CUSTODY, ARCHIVE) VALUES ('RECEIVED', 'E1', 1, 0)"));
        evidence->exec(QStringLiteral("INSERT INTO EVP_EVT (EVENT, UNIQUEKEY, CUSTODY, ARCHIVE) VALUES ('RELEASED', 'E2', 0, 0)"));
        Transaction t(*evidence);
        for (int i = 1; i <= itemCount; ++i)
            evidence->exec(QStringLiteral("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive) "
                                          "VALUES (:K, :N, 1, 0, 0, 0)"),
                           {{"K", newUniqueKey()}, {"N", QStringLiteral("SO26EVP%1").arg(i, 6, 10, QLatin1Char('0'))}});
        t.commit();
        // A suite the engine keeps statistics of, as it does of every suite in use.
        evidence->exec(QStringLiteral("ANALYZE EVP_PRP"));
        module = std::make_unique<EvidenceModule>(EvidenceConnectionStrings{
            dbs.connectionString("Evidence"), dbs.connectionString("Offense"), dbs.connectionString("CAD"), dbs.connectionString("Cfg")});
        module->applyLogin(QStringLiteral("BENCH"), QStringLiteral("SO"));
    }

    test::TestDatabases dbs;
    std::unique_ptr<WdSqlDatabase> evidence;
    std::unique_ptr<EvidenceModule> module;
};

std::unique_ptr<Suite> suites[2];

Suite* suite(benchmark::State& state, Engine engine)
{
    if (engine == Engine::PostgreSQL && !test::postgresConfigured()) {
        state.SkipWithError("EK_TEST_PG is not set");
        return nullptr;
    }
    auto& slot = suites[int(engine)];
    if (!slot)
        slot = std::make_unique<Suite>(engine);
    return slot.get();
}

// Each round's entry is dated a day after every entry made before it, whichever benchmark made
// that one: an entry older than an item's newest leaves the item's flags alone, which would spare
// a later benchmark half its work. The rounds take the items in and give them out in turn, so that
// every round changes every item's flags.
CocEntry nextEntry()
{
    static int round = 0;
    CocEntry coc;
    coc.date = QDate(2026, 3, 1).addDays(++round);
    coc.time = QTime(10, 0);
    coc.person = QStringLiteral("BENCH");
    coc.custody = round % 2 == 1;
    coc.event = coc.custody ? QStringLiteral("RECEIVED") : QStringLiteral("RELEASED");
    coc.location = QStringLiteral("SHELF");
    return coc;
}

// Each benchmark that writes entries starts from a suite without any: the entries' index grows with
// every round, and a benchmark run after another would otherwise pay for the other's entries. The
// server's dead row versions are cleared as its upkeep clears them between a user's bulk entries.
Suite* suiteWithoutEntries(benchmark::State& state, Engine engine)
{
    Suite* s = suite(state, engine);
    if (s) {
        s->evidence->exec(QStringLiteral("DELETE FROM EVP_COC"));
        // The items start over as new ones, without a custody chain: entries deleted outside the
        // program would leave every item's chain broken, and a broken chain is sealed item by item.
        s->evidence->exec(QStringLiteral("UPDATE EVP_PRP SET CUSTODY = 0, ARCHIVE = 0, CHAINHEAD = NULL"));
        if (engine == Engine::PostgreSQL)
            QSqlQuery(s->evidence->handle()).exec(QStringLiteral("VACUUM EVP_PRP, EVP_COC"));
    }
    return s;
}

void bulkAddCoc(benchmark::State& state, Engine engine)
{
    Suite* s = suiteWithoutEntries(state, engine);
    if (!s)
        return;
    WdMSQuery list(&s->module->dbEvidence(), {"SELECT UNIQUEKEY, EVPNO, ARCHIVE, PreventArchive", "FROM EVP_PRP"});
    list.open();
    for (auto _ : state)
        s->module->custody().bulkAddCoc(list, nextEntry());
    state.SetItemsProcessed(state.iterations() * itemCount);
}


void prepare(QSqlQuery& q, WdSqlDatabase& db, const QString& sql)
{
    if (!q.prepare(db.dialect().translate(sql)))
        throw std::runtime_error(q.lastError().text().toStdString());
}

void execOrThrow(QSqlQuery& q)
{
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
}

// `one` written `count` times, separated by commas: the value lists of a set-based statement.
QString repeated(int count, const QString& one)
{
    QStringList all;
    for (int i = 0; i < count; ++i)
        all << one;
    return all.join(QStringLiteral(", "));
}

// Runs a prepared statement of `perStatement` placeholders once for each run of that many keys.
void runForKeys(QSqlQuery& q, const QStringList& keys, int perStatement)
{
    for (qsizetype first = 0; first < keys.size(); first += perStatement) {
        for (int i = 0; i < perStatement; ++i)
            q.bindValue(i, keys[first + i]);
        execOrThrow(q);
    }
}

// The property numbers and the keys of every item of the bench suite, in the same order.
std::pair<QStringList, QStringList> itemNumbersAndKeys(WdSqlDatabase& db)
{
    std::pair<QStringList, QStringList> items;
    QSqlQuery read = db.exec(QStringLiteral("SELECT EVPNO, UNIQUEKEY FROM EVP_PRP"));
    while (read.next()) {
        items.first << read.value(0).toString();
        items.second << read.value(1).toString();
    }
    return items;
}

// The same writes without rules or locks: one transaction, two prepared statements.
void rawTransaction(benchmark::State& state, Engine engine)
{
    Suite* s = suiteWithoutEntries(state, engine);
    if (!s)
        return;
    WdSqlDatabase& db = *s->evidence;
    const auto [numbers, keys] = itemNumbersAndKeys(db);
    for (auto _ : state) {
        const CocEntry coc = nextEntry();
        const QVariant date = toStoredForm(cocStoredDate(coc.date));
        const QVariant time = toStoredForm(cocStoredTime(coc.time));
        Transaction t(db);
        QSqlQuery insert(db.handle());
        QSqlQuery update(db.handle());
        prepare(insert, db, QStringLiteral("INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, DATE, TIME, PERSON, EVENT, LOCATION, SEALED, "
                                           "SEALBROKE, RESEALED) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, 0)"));
        prepare(update, db, QStringLiteral("UPDATE EVP_PRP SET CUSTODY = ?, ARCHIVE = ? WHERE UNIQUEKEY = ?"));
        for (int i = 0; i < numbers.size(); ++i) {
            const QVariantList values{newUniqueKey(), numbers[i], date, time, coc.person, coc.event, coc.location};
            for (int v = 0; v < values.size(); ++v)
                insert.bindValue(v, values[v]);
            execOrThrow(insert);
            update.bindValue(0, coc.custody ? 1 : 0);
            update.bindValue(1, 0);
            update.bindValue(2, keys[i]);
            execOrThrow(update);
        }
        t.commit();
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}

// The keys of every item of the bench suite.
QStringList itemKeys(WdSqlDatabase& db)
{
    QStringList keys;
    QSqlQuery read = db.exec(QStringLiteral("SELECT UNIQUEKEY FROM EVP_PRP"));
    while (read.next())
        keys << read.value(0).toString();
    return keys;
}

void execEngineSql(WdSqlDatabase& db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(db.handle());
    if (values.isEmpty()) {
        // The server refuses to prepare some statements (DDL).
        if (!q.exec(sql))
            throw std::runtime_error(q.lastError().text().toStdString());
        return;
    }
    if (!q.prepare(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    execOrThrow(q);
}

// The same writes as the engine makes them from the items themselves, without rules or locks, in one
// transaction: the list's keys into a temporary table (a prepared insert per key on SQLite, a
// thousand to a statement on a server), then one INSERT ... SELECT for the entries and one UPDATE
// for the flags. The entries' keys are made by the engine.
void rawInsertSelect(benchmark::State& state, Engine engine)
{
    Suite* s = suiteWithoutEntries(state, engine);
    if (!s)
        return;
    WdSqlDatabase& db = *s->evidence;
    const QStringList keys = itemKeys(db);
    const bool sqlite = engine == Engine::SQLite;
    execEngineSql(db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS bench_keys (K VARCHAR(22) PRIMARY KEY)"));
    const QString newKey = sqlite ? QStringLiteral("lower(hex(randomblob(11)))") : QStringLiteral("substr(md5(CAST(random() AS TEXT)), 1, 22)");
    const int keysPerInsert = sqlite ? 1 : 1000;
    for (auto _ : state) {
        const CocEntry coc = nextEntry();
        Transaction t(db);
        execEngineSql(db, QStringLiteral("DELETE FROM bench_keys"));
        QSqlQuery insertKeys(db.handle());
        prepare(insertKeys, db, QStringLiteral("INSERT INTO bench_keys (K) VALUES ") + repeated(keysPerInsert, QStringLiteral("(?)")));
        runForKeys(insertKeys, keys, keysPerInsert);
        execEngineSql(db,
                      QStringLiteral("INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, DATE, TIME, PERSON, EVENT, LOCATION, SEALED, SEALBROKE, "
                                     "RESEALED) SELECT %1, F.EVPNO, ?, ?, ?, ?, ?, 0, 0, 0 FROM EVP_PRP F JOIN bench_keys B ON B.K = F.UNIQUEKEY")
                          .arg(newKey),
                      {toStoredForm(cocStoredDate(coc.date)), toStoredForm(cocStoredTime(coc.time)), coc.person, coc.event, coc.location});
        execEngineSql(db, QStringLiteral("UPDATE EVP_PRP SET CUSTODY = ?, ARCHIVE = 0 WHERE UNIQUEKEY IN (SELECT K FROM bench_keys)"),
                      {coc.custody ? 1 : 0});
        t.commit();
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}

// The same writes as set-based statements without rules or locks, in one transaction: the entries a
// thousand rows to an INSERT, the flags in one UPDATE per 2,000 items; the values bound straight
// through the engine's own client, as the program binds long statements.
void rawSetBased(benchmark::State& state, Engine engine)
{
    Suite* s = suiteWithoutEntries(state, engine);
    if (!s)
        return;
    WdSqlDatabase& db = *s->evidence;
    const auto [numbers, keys] = itemNumbersAndKeys(db);
    constexpr int rowsPerInsert = 1000;
    constexpr int keysPerUpdate = 2000;
    const auto run = [&](const QString& sql, const QVariantList& values) { db.openRows(sql, values)->readToEnd(); };
    const QString insert = QStringLiteral("INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, DATE, TIME, PERSON, EVENT, LOCATION, SEALED, "
                                          "SEALBROKE, RESEALED) VALUES ")
                           + repeated(rowsPerInsert, QStringLiteral("(?, ?, ?, ?, ?, ?, ?, 0, 0, 0)"));
    for (auto _ : state) {
        const CocEntry coc = nextEntry();
        const QVariant date = toStoredForm(cocStoredDate(coc.date));
        const QVariant time = toStoredForm(cocStoredTime(coc.time));
        Transaction t(db);
        for (int first = 0; first < numbers.size(); first += rowsPerInsert) {
            QVariantList values;
            for (int i = first; i < first + rowsPerInsert; ++i)
                values << newUniqueKey() << numbers[i] << date << time << coc.person << coc.event << coc.location;
            run(insert, values);
        }
        const QString update = QStringLiteral("UPDATE EVP_PRP SET CUSTODY = %1, ARCHIVE = 0 WHERE UNIQUEKEY IN (").arg(coc.custody ? 1 : 0)
                               + repeated(keysPerUpdate, QStringLiteral("?")) + QLatin1Char(')');
        for (qsizetype first = 0; first < keys.size(); first += keysPerUpdate) {
            QVariantList values;
            for (qsizetype i = first; i < first + keysPerUpdate; ++i)
                values << keys[i];
            run(update, values);
        }
        t.commit();
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}

// What the record locks alone cost: taking and giving back each item's lock, as every custody write does.
void recordLocksOnly(benchmark::State& state, Engine engine)
{
    Suite* s = suite(state, engine);
    if (!s)
        return;
    WdSqlDatabase& db = s->module->dbEvidence();
    const QStringList keys = itemKeys(db);
    for (auto _ : state) {
        for (const QString& key : keys) {
            recordlocks::lockRecordByKey(db, QStringLiteral("EVP_PRP"), key);
            recordlocks::unlockRecordByKey(db, QStringLiteral("EVP_PRP"), key);
        }
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}

// The same locks taken and given back in batches of 500, as the bulk custody entry takes them.
void recordLocksByBatch(benchmark::State& state, Engine engine)
{
    Suite* s = suite(state, engine);
    if (!s)
        return;
    WdSqlDatabase& db = s->module->dbEvidence();
    const QStringList keys = itemKeys(db);
    for (auto _ : state) {
        for (qsizetype start = 0; start < keys.size(); start += 500) {
            const QStringList batch = keys.mid(start, 500);
            recordlocks::lockRecordsByKeys(db, QStringLiteral("EVP_PRP"), batch);
            recordlocks::unlockRecordsByKeys(db, QStringLiteral("EVP_PRP"), batch);
        }
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}

// "Archive All Search Results" over every item: each one locked, re-read and archived. The items
// are made archivable before each round and left so afterwards.
void archiveAll(benchmark::State& state, Engine engine)
{
    Suite* s = suite(state, engine);
    if (!s)
        return;
    const auto makeArchivable = [&] { s->evidence->exec(QStringLiteral("UPDATE EVP_PRP SET ARCHIVE = 0, CUSTODY = 0")); };
    WdMSQuery list(&s->module->dbEvidence(), {"SELECT UNIQUEKEY, EVPNO FROM EVP_PRP"});
    list.open();
    for (auto _ : state) {
        state.PauseTiming();
        makeArchivable();
        state.ResumeTiming();
        benchmark::DoNotOptimize(items::archiveAll(*s->module, list));
    }
    makeArchivable();
    state.SetItemsProcessed(state.iterations() * itemCount);
}

void newItems(benchmark::State& state, Engine engine)
{
    Suite* s = suite(state, engine);
    if (!s)
        return;
    QStringList added;
    for (auto _ : state)
        for (int i = 0; i < newItemCount; ++i)
            added << s->module->addNewEvidenceRecord();
    state.SetItemsProcessed(state.iterations() * newItemCount);
    // The other benchmarks work on the suite's 10,000 items, whichever ran before them.
    WdSqlDatabase& db = *s->evidence;
    db.execPositional(QStringLiteral("DELETE FROM EVP_PRP WHERE ") + db.dialect().inTextList(QStringLiteral("EVPNO")),
                      {db.dialect().textList(added)});
}

} // namespace

BENCHMARK_CAPTURE(rawTransaction, SQLite, Engine::SQLite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(rawSetBased, SQLite, Engine::SQLite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(rawInsertSelect, SQLite, Engine::SQLite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(bulkAddCoc, SQLite, Engine::SQLite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(recordLocksOnly, SQLite, Engine::SQLite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(recordLocksByBatch, SQLite, Engine::SQLite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(archiveAll, SQLite, Engine::SQLite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(newItems, SQLite, Engine::SQLite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(rawTransaction, PostgreSQL, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(rawSetBased, PostgreSQL, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(rawInsertSelect, PostgreSQL, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(bulkAddCoc, PostgreSQL, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(recordLocksOnly, PostgreSQL, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(recordLocksByBatch, PostgreSQL, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(archiveAll, PostgreSQL, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(newItems, PostgreSQL, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& s : suites)
        s.reset();
    return 0;
}
