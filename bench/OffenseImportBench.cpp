// The offense import in a seeded property room (EK_BENCH_ITEMS items, 100000 unless it says): an
// offense with 20 property entries and 20 persons, imported into one item through the program's
// path, against the same statements run raw on the engine. SQLite always; PostgreSQL when EK_TEST_PG
// names a server.
//
//   Load/*       from the call to load with the offense number until it returns: the access test and
//                the offense, its property list and its person list read (what Get Details costs)
//   LoadRaw/*    the same four statements through a bare QSqlQuery on plain connections (the access
//                test on the evidence database, the lists on the offense database), every value read
//   Import/*     what the user's Finish costs: from the call to finish (the offense loaded, the first
//                property entry chosen, which ticks its three persons, and every other person
//                ticked) until it returns Imported: the access test, the link count, the item's
//                record lock taken and given back, and in one transaction the offense information,
//                the property entry, the item's person references read, 20 item persons and the
//                moves of the references to them; the import is undone between iterations, outside
//                the timing
//   ImportRaw/*  the same statements through a bare QSqlQuery on a plain connection, in the same
//                order with the same bound values, the record lock's statements included
//                (PostgreSQL; on SQLite the lock is a file lock); a statement that runs once per
//                person is prepared once per iteration, as a hand-written client would
//
//   bench_offense_import --benchmark_repetitions=3
#include "bench/BenchRooms.h"
#include "bench/BenchSupport.h"
#include "db/LockBackend.h"
#include "db/RecordLocks.h"
#include "db/RowReader.h"
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceModule.h"
#include "evidence/EvidenceRows.h"
#include "evidence/OffenseImport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace ek;

namespace {

constexpr int entriesPerOffense = 20;
constexpr int personsPerOffense = 20;
const QString benchOffense = QStringLiteral("BENCHIMP000001");
// The imported item persons are known by their name index numbers, so that undoing an import leaves
// the item's own persons alone.
const QString mniPrefix = QStringLiteral("BIMP");
// The item columns an import writes, put back after each import.
const QStringList itemColumns{QStringLiteral("OFFENSENO"),       QStringLiteral("OFFENSE"),
                              QStringLiteral("OFFREPNO"),        QStringLiteral("OFFREPNAME"),
                              QStringLiteral("FK_PropertyType"), QStringLiteral("DESCRIPT"),
                              QStringLiteral("SERNO"),           QStringLiteral("OAN"),
                              QStringLiteral("MODELNO"),         QStringLiteral("BRAND"),
                              QStringLiteral("VALUE"),           QStringLiteral("VALRECOVER"),
                              QStringLiteral("RECOVERED"),       QStringLiteral("EVIDENCE"),
                              QStringLiteral("PersonOwnerFKey"), QStringLiteral("PersonSeizedFromFKey"),
                              QStringLiteral("PersonReleasedToFKey"), QStringLiteral("PersonReleasedToDateTime")};

struct Room
{
    std::unique_ptr<EvidenceModule> module;
    std::unique_ptr<OffenseImport> importer;
    std::unique_ptr<WdSqlDatabase> raw;        // the evidence database, which reaches the offense tables too
    std::unique_ptr<WdSqlDatabase> rawOffense; // the offense database, where the lists are read
    QString evpNo;
    QString entryKey; // the property entry the import chooses
    QVariantMap item; // the item's columns before an import
};

QString personKey(int i)
{
    return QStringLiteral("BIMPPER%1").arg(i, 2, 10, QLatin1Char('0'));
}

QString entryKey(int i)
{
    return QStringLiteral("BIMPPRP%1").arg(i, 2, 10, QLatin1Char('0'));
}

// The offense, its entries and persons, made once (again when they are not what they should be).
void giveOffense(WdSqlDatabase& db)
{
    const QVariantMap offense{{QStringLiteral("O"), benchOffense}};
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Offense..Offense WHERE OffenseNo = :O"), offense).toInt() == 1
        && db.scalar(QStringLiteral("SELECT COUNT(*) FROM Offense..OFF_PRP WHERE OffenseNo = :O"), offense).toInt() == entriesPerOffense
        && db.scalar(QStringLiteral("SELECT COUNT(*) FROM Offense..off_per WHERE OffenseNo = :O"), offense).toInt() == personsPerOffense)
        return;
    QStringList personTypes;
    QSqlQuery types = db.exec(QStringLiteral("SELECT Code FROM Cfg..CfgOffenseReportPersonType ORDER BY Code"));
    while (types.next())
        personTypes << types.value(0).toString();
    QStringList propertyTypes;
    QSqlQuery kinds = db.exec(QStringLiteral("SELECT UniqueKey FROM Cfg..CfgPropertyType ORDER BY Description"));
    while (kinds.next())
        propertyTypes << kinds.value(0).toString();
    if (personTypes.isEmpty() || propertyTypes.isEmpty())
        throw std::runtime_error("the room has no person or property types");

    Transaction tx(db);
    for (const char* table : {"Offense..Offense", "Offense..OFF_PRP", "Offense..off_per"})
        db.exec(QStringLiteral("DELETE FROM %1 WHERE OffenseNo = :O").arg(QLatin1String(table)), offense);
    db.exec(QStringLiteral("INSERT INTO Offense..Offense (UniqueKey, OffenseNo, OffDesc, OCCUR_DATE, OffRepNo, OffRepName, INVASSNAME, INVASSNO) "
                           "VALUES (:K, :O, 'BURGLARY OF A BENCH', :D, '417', 'SGT BENCH', 'DET BENCH', '221')"),
            {{QStringLiteral("K"), newUniqueKey()}, {QStringLiteral("O"), benchOffense}, {QStringLiteral("D"), QDateTime(QDate(2026, 2, 3), QTime(0, 0))}});
    for (int i = 0; i < personsPerOffense; ++i)
        db.exec(QStringLiteral("INSERT INTO Offense..off_per (UniqueKey, OffenseNo, CODE, ECSOID, LNAME, TITLE, FNAME, MNAME, DOB, RACE, SEX) "
                               "VALUES (:K, :O, :C, :M, :L, :T, :F, 'Q', :D, 'W', 'M')"),
                {{QStringLiteral("K"), personKey(i)},
                 {QStringLiteral("O"), benchOffense},
                 {QStringLiteral("C"), personTypes[i % personTypes.size()]},
                 {QStringLiteral("M"), mniPrefix + QString::number(i)},
                 {QStringLiteral("L"), QStringLiteral("BENCHPERSON%1").arg(i)},
                 {QStringLiteral("T"), i % 5 == 0 ? QStringLiteral("JR") : QString()},
                 {QStringLiteral("F"), QStringLiteral("FIRST%1").arg(i)},
                 {QStringLiteral("D"), QDateTime(QDate(1970, 1, 1).addDays(i * 400), QTime(0, 0))}});
    // Every entry names an owner, a person it was seized from and one it was released to.
    for (int i = 0; i < entriesPerOffense; ++i)
        db.exec(QStringLiteral("INSERT INTO Offense..OFF_PRP (UniqueKey, OffenseNo, Code, Article, FK_PropertyType, Descript, SerNo, OAN, ModelNo, "
                               "Brand, Value, ValRecover, Recovered, PersonOwnerFKey, PersonSeizedFromFKey, PersonReleasedToFKey, "
                               "PersonReleasedToDateTime) VALUES (:K, :O, :C, :A, :T, :D, :S, :N, :MO, 'BENCHMAKE', 250.5, 100, :R, :OW, :SF, :RT, :RW)"),
                {{QStringLiteral("K"), entryKey(i)},
                 {QStringLiteral("O"), benchOffense},
                 {QStringLiteral("C"), QString(QLatin1String("EFZ")[i % 3])},
                 {QStringLiteral("A"), QStringLiteral("article %1").arg(i)},
                 {QStringLiteral("T"), propertyTypes[i % propertyTypes.size()]},
                 {QStringLiteral("D"), QStringLiteral("BENCH PROPERTY %1").arg(i)},
                 {QStringLiteral("S"), QStringLiteral("SN-%1").arg(i)},
                 {QStringLiteral("N"), QStringLiteral("OAN-%1").arg(i)},
                 {QStringLiteral("MO"), QStringLiteral("MODEL-%1").arg(i)},
                 {QStringLiteral("R"), QDateTime(QDate(2026, 2, 4), QTime(10, 0))},
                 {QStringLiteral("OW"), personKey(i % personsPerOffense)},
                 {QStringLiteral("SF"), personKey((i + 1) % personsPerOffense)},
                 {QStringLiteral("RT"), personKey((i + 2) % personsPerOffense)},
                 {QStringLiteral("RW"), QDateTime(QDate(2026, 2, 5), QTime(11, 0))}});
    tx.commit();
}

// Puts the room back as it was before an import: the entries free, the imported persons gone, the
// item's columns as they were. Through the connection that imported, so that what it has cached of
// the database stays valid, as it does between two imports of a user.
void undoImport(Room& r, WdSqlDatabase& db)
{
    Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM EVP_PER WHERE EVPNO = :N AND MNINO LIKE :M"),
            {{QStringLiteral("N"), r.evpNo}, {QStringLiteral("M"), mniPrefix + QLatin1Char('%')}});
    db.exec(QStringLiteral("UPDATE Offense..OFF_PRP SET EVPNO = NULL WHERE OffenseNo = :O"), {{QStringLiteral("O"), benchOffense}});
    if (!r.item.isEmpty()) {
        QStringList assignments;
        for (const QString& column : itemColumns)
            assignments << column + QStringLiteral(" = :") + column;
        QVariantMap values = r.item;
        values.insert(QStringLiteral("EvpNoOfItem"), r.evpNo);
        db.exec(QStringLiteral("UPDATE EVP_PRP SET ") + assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE EVPNO = :EvpNoOfItem"),
                values);
    }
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
        const bench::SeededRoom seeded = bench::seededRoom(engine, bench::roomSizes(100000).first());
        r = std::make_unique<Room>();
        r->module = bench::roomModule(seeded);
        r->module->setUserDetails(QStringLiteral("1002"), QStringLiteral("BENCH USER"), QStringLiteral("PATROL"));
        // No access test of our own: Finish asks the server function, as the program does.
        r->importer = std::make_unique<OffenseImport>(*r->module);
        r->raw = bench::rawConnection(seeded);
        r->rawOffense = std::make_unique<WdSqlDatabase>();
        r->rawOffense->setConnectionString(seeded.connections.offense);
        r->rawOffense->open();
        // The first item: the record view benchmark works on the last one.
        r->evpNo = r->raw->scalar(QStringLiteral("SELECT MIN(EVPNO) FROM EVP_PRP")).toString();
        r->entryKey = entryKey(0);
        giveOffense(*r->raw);
        undoImport(*r, *r->raw);
        const QVariantMap item{{QStringLiteral("N"), r->evpNo}};
        r->raw->exec(QStringLiteral("UPDATE EVP_PRP SET OFFENSENO = :O, PersonOwnerFKey = NULL, PersonSeizedFromFKey = NULL, "
                                    "PersonReleasedToFKey = NULL WHERE EVPNO = :N"),
                     {{QStringLiteral("O"), benchOffense}, {QStringLiteral("N"), r->evpNo}});
        QSqlQuery row = r->raw->exec(QStringLiteral("SELECT ") + itemColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM EVP_PRP WHERE EVPNO = :N"),
                                     item);
        if (!row.next())
            throw std::runtime_error("the room has no items");
        for (int i = 0; i < itemColumns.size(); ++i)
            r->item.insert(itemColumns[i], row.value(i));
    }
    return r.get();
}

// The offense loaded, the first entry chosen (which ticks and locks its three persons) and every
// other person ticked, as the user does before Finish.
bool choose(Room& r)
{
    if (!r.importer->load(benchOffense).loaded)
        return false;
    EvidenceModule& m = *r.module;
    if (!m.qryOffPrp().locate(QStringLiteral("UniqueKey"), r.entryKey))
        return false;
    m.toggleCurrentProperty();
    WdMSQuery& persons = m.qryOffPer();
    for (int row = 0; row < persons.recordCount(); ++row) {
        persons.moveTo(row);
        if (!m.selectedPersons().contains(persons.text(QStringLiteral("UniqueKey"))))
            m.toggleCurrentPerson();
    }
    return m.selectedPersons().size() == personsPerOffense;
}

void load(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    for (auto _ : state) {
        if (!r->importer->load(benchOffense).loaded) {
            state.SkipWithError("the offense did not load");
            break;
        }
    }
    state.counters["entries"] = r->module->qryOffPrp().recordCount();
    state.counters["persons"] = r->module->qryOffPer().recordCount();
}

void loadRaw(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    if (!r->importer->load(benchOffense).loaded) {
        state.SkipWithError("the offense did not load");
        return;
    }
    struct Statement
    {
        QString sql;
        Params params;
    };
    std::vector<Statement> statements;
    for (WdMSQuery* q : {&r->module->qryOffense(), &r->module->qryOffPrp(), &r->module->qryOffPer()})
        statements.push_back({q->finalSql(), q->params()});
    const QString access = r->raw->dialect().translate(
        QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN PerNo = ? THEN 1 ELSE 0 END) FROM Offense..OffenseAccess WHERE OffenseNo = ?"));
    qint64 rows = 0;
    for (auto _ : state) {
        QSqlQuery q(r->raw->handle());
        q.setForwardOnly(true);
        q.prepare(access);
        q.addBindValue(r->module->perNo().trimmed());
        q.addBindValue(benchOffense);
        if (!q.exec() || !q.next()) {
            state.SkipWithError("the raw access test failed");
            break;
        }
        benchmark::DoNotOptimize(q.value(0));
        q.finish();
        rows = 0;
        for (const Statement& s : statements)
            rows += bench::runRaw(*r->rawOffense, s.sql, s.params);
    }
    state.counters["rows"] = double(rows);
}

void import(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    if (!choose(*r)) {
        state.SkipWithError("the offense could not be chosen");
        return;
    }
    bool asked = false;
    const auto replace = [&asked](const TaskDialogSpec&) {
        asked = true;
        return false;
    };
    qsizetype lines = 0;
    for (auto _ : state) {
        const OffenseImport::FinishResult result = r->importer->finish(r->evpNo, replace);
        state.PauseTiming();
        if (result.outcome != OffenseImport::FinishResult::Outcome::Imported || asked) {
            state.ResumeTiming();
            state.SkipWithError(asked ? "the item was linked already" : "the import was not done");
            break;
        }
        lines = result.lines.size();
        undoImport(*r, r->module->dbEvidence());
        state.ResumeTiming();
    }
    state.counters["lines"] = double(lines);
    state.counters["locks"] = recordlocks::heldCount();
}

// One prepared statement of the raw import: bound positionally, every value of every row read.
class RawStatement
{
public:
    RawStatement(WdSqlDatabase& db, const QString& suiteSql, bool translate = true) : m_query(db.handle())
    {
        m_query.setForwardOnly(true);
        if (!m_query.prepare(translate ? db.dialect().translate(suiteSql) : suiteSql))
            throw std::runtime_error(m_query.lastError().text().toStdString());
    }
    // The rows, each a list of its values.
    QVector<QVariantList> run(const QVariantList& values)
    {
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, toStoredForm(values[i]));
        if (!m_query.exec())
            throw std::runtime_error(m_query.lastError().text().toStdString());
        QVector<QVariantList> rows;
        const int columns = m_query.record().count();
        while (m_query.next()) {
            QVariantList row;
            for (int c = 0; c < columns; ++c)
                row << m_query.value(c);
            rows << row;
        }
        m_query.finish();
        return rows;
    }

private:
    QSqlQuery m_query;
};

// A statement without values, run directly as the program runs it.
void runDirect(WdSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db.handle());
    if (!q.exec(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
}

// The program's transaction start: on SQLite a short busy wait around BEGIN IMMEDIATE, so that two
// writers never wait for each other half-way.
void beginRaw(WdSqlDatabase& db, Engine engine)
{
    if (engine == Engine::PostgreSQL) {
        runDirect(db, QStringLiteral("BEGIN"));
        return;
    }
    runDirect(db, QStringLiteral("PRAGMA busy_timeout = 20"));
    runDirect(db, QStringLiteral("BEGIN IMMEDIATE"));
    runDirect(db, QStringLiteral("PRAGMA busy_timeout = 2147483647"));
}

// The record lock of an item row on PostgreSQL: the advisory lock with its holder row, taken and
// given back by one statement each (on SQLite the lock is a file lock, no statement). The lock's
// name and key are the ones the program's lock service makes.
QString itemLockName(WdSqlDatabase& db, const QString& key)
{
    return upperName(RecordLockService::lockName(db.databaseName(), QStringLiteral("EVP_PRP"), key));
}

qint64 lockKey(const QString& lockName)
{
    const QByteArray d = lockDigest(lockName);
    qint64 key = 0;
    for (int i = 0; i < 8; ++i)
        key = (key << 8) | quint8(d[i]);
    return key;
}

void takeLock(WdSqlDatabase& db, const QString& key)
{
    const QString name = itemLockName(db, key);
    const LockHolder holder = LockHolder::current(db.databaseName(), QStringLiteral("EVP_PRP"), key);
    RawStatement take(db,
                      QStringLiteral("WITH l AS (SELECT pg_try_advisory_lock(?) AS ok, CAST(? AS varchar) AS name, CAST(? AS varchar) AS uk), "
                                     "w AS (INSERT INTO RecordLocks (LockName, DatabaseName, TableName, UniqueKey, ComputerName, UserName, "
                                     "ProgramName, TimeLocked) SELECT name, ?, ?, uk, ?, ?, ?, ? FROM l WHERE l.ok ON CONFLICT (LockName) DO "
                                     "UPDATE SET DatabaseName = EXCLUDED.DatabaseName, TableName = EXCLUDED.TableName, "
                                     "UniqueKey = EXCLUDED.UniqueKey, ComputerName = EXCLUDED.ComputerName, UserName = EXCLUDED.UserName, "
                                     "ProgramName = EXCLUDED.ProgramName, TimeLocked = EXCLUDED.TimeLocked RETURNING 1) SELECT ok FROM l"),
                      false);
    if (!take.run({lockKey(name), name, key, holder.databaseName, holder.tableName, holder.computerName, holder.userName,
                   holder.programName, holder.timeLocked})
             .value(0)
             .value(0)
             .toBool())
        throw std::runtime_error("the raw record lock was refused");
}

void giveBackLock(WdSqlDatabase& db, const QString& key)
{
    const QString name = itemLockName(db, key);
    RawStatement giveBack(db,
                          QStringLiteral("WITH d AS (DELETE FROM RecordLocks WHERE LockName = ? RETURNING 1) "
                                         "SELECT pg_advisory_unlock(?) FROM (SELECT COUNT(*) FROM d) AS deleted"),
                          false);
    giveBack.run({name, lockKey(name)});
}

// What the program takes from the person list it has read: the new rows' values and the offense
// persons' keys.
struct RawPerson
{
    QString key, mniNo, code, text;
};

// One import through bare statements; false when the item was linked already. Every statement is
// given back before it returns.
bool importRawOnce(Room& r, Engine engine, const QVector<RawPerson>& persons)
{
    WdSqlDatabase& db = *r.raw;
    const QString& evpNo = r.evpNo;
    RawStatement access(db, QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN PerNo = ? THEN 1 ELSE 0 END) "
                                           "FROM Offense..OffenseAccess WHERE OffenseNo = ?"));
    access.run({r.module->perNo().trimmed(), benchOffense});
    RawStatement linked(db, QStringLiteral("SELECT COUNT(OFFENSENO) FROM Offense..OFF_PRP WHERE EVPNO = ?"));
    if (linked.run({evpNo}).value(0).value(0).toLongLong() != 0)
        return false;
    RawStatement itemKeys(db, QStringLiteral("SELECT UniqueKey FROM EVP_PRP WHERE EvpNo = ?"));
    QStringList keys;
    for (const QVariantList& row : itemKeys.run({evpNo}))
        keys << row.value(0).toString();
    RawStatement lockRow(db, QStringLiteral("SELECT UniqueKey FROM EVP_PRP WHERE UniqueKey = ?"));
    for (const QString& key : std::as_const(keys)) {
        lockRow.run({key});
        if (engine == Engine::PostgreSQL)
            takeLock(db, key);
    }

    beginRaw(db, engine);
    RawStatement offense(db, QStringLiteral("SELECT OffenseNo, OffDesc, OffRepNo, OffRepName FROM Offense..Offense WHERE OffenseNo = ?"));
    const QVariantList information = offense.run({benchOffense}).value(0);
    RawStatement item(db, QStringLiteral("UPDATE Evp_Prp SET OffenseNo = ?, Offense = ?, OffRepNo = ?, OffRepName = ? WHERE EvpNo = ?"));
    item.run(information + QVariantList{evpNo});
    RawStatement unlink(db, QStringLiteral("UPDATE Offense..OFF_PRP SET EVPNO = '' WHERE EVPNO = ?"));
    unlink.run({evpNo});

    RawStatement entry(db, QStringLiteral("SELECT Code, FK_PropertyType, Descript, SerNo, OAN, ModelNo, Brand, Value, "
                                          "ValRecover, Recovered, PersonOwnerFKey, PersonSeizedFromFKey, "
                                          "PersonReleasedToFKey, PersonReleasedToDateTime FROM Offense..OFF_PRP WHERE UniqueKey = ?"));
    QVariantList copied = entry.run({r.entryKey}).value(0);
    RawStatement exists(db, QStringLiteral("SELECT COUNT(*) FROM Evidence..EVP_PRP WHERE EVPNO = ?"));
    exists.run({evpNo});
    RawStatement link(db, QStringLiteral("UPDATE Offense..OFF_PRP SET EVPNO = ? WHERE UniqueKey = ? AND (EVPNO IS NULL OR EVPNO = '' OR EVPNO = ?)"));
    link.run({evpNo, r.entryKey, evpNo});
    RawStatement others(db, QStringLiteral("UPDATE Offense..OFF_PRP SET EVPNO = '' WHERE EVPNO = ? AND UniqueKey <> ?"));
    others.run({evpNo, r.entryKey});
    const QString code = copied.value(0).toString().trimmed();
    const QVariant evidence = code == QLatin1String("F") ? QVariant(0)
                              : code == QLatin1String("E") || code == QLatin1String("Z") ? QVariant(1)
                                                                                            : QVariant(QMetaType(QMetaType::Int));
    RawStatement property(db, QStringLiteral("UPDATE Evidence..EVP_PRP SET FK_PropertyType = ?, DESCRIPT = ?, SERNO = ?, OAN = ?, "
                                             "MODELNO = ?, BRAND = ?, VALUE = ?, VALRECOVER = ?, RECOVERED = ?, "
                                             "EVIDENCE = COALESCE(?, EVIDENCE), PersonOwnerFKey = ?, PersonSeizedFromFKey = ?, "
                                             "PersonReleasedToFKey = ?, PersonReleasedToDateTime = ? WHERE EVPNO = ?"));
    copied.removeFirst();
    copied.insert(9, evidence);
    property.run(copied + QVariantList{evpNo});

    RawStatement references(db, QStringLiteral("SELECT PersonOwnerFKey, PersonSeizedFromFKey, PersonReleasedToFKey FROM Evp_Prp WHERE EvpNo = ?"));
    QSet<QString> referenced;
    for (const QVariantList& row : references.run({evpNo}))
        for (const QVariant& key : row)
            if (!key.isNull())
                referenced.insert(key.toString());

    RawStatement insert(db, QStringLiteral("INSERT INTO EVP_PER (UNIQUEKEY, EVPNO, MNINO, NAME, PERSONTYPE) VALUES (?, ?, ?, ?, ?)"));
    std::vector<std::unique_ptr<RawStatement>> moves;
    for (const char* column : {"PersonOwnerFKey", "PersonSeizedFromFKey", "PersonReleasedToFKey"})
        moves.push_back(std::make_unique<RawStatement>(
            db, QStringLiteral("UPDATE Evp_Prp SET %1 = ? WHERE EvpNo = ? AND %1 = ?").arg(QLatin1String(column))));
    for (const RawPerson& person : std::as_const(persons)) {
        const QString newKey = newUniqueKey();
        insert.run({newKey, evpNo, person.mniNo, person.text, person.code});
        if (referenced.contains(person.key))
            for (const auto& move : moves)
                move->run({newKey, evpNo, person.key});
    }
    runDirect(db, QStringLiteral("COMMIT"));
    for (const QVariantList& row : itemKeys.run({evpNo}))
        if (engine == Engine::PostgreSQL)
            giveBackLock(db, row.value(0).toString());
    return true;
}

void importRaw(benchmark::State& state, Engine engine)
{
    Room* r = room(state, engine);
    if (!r)
        return;
    if (!choose(*r)) {
        state.SkipWithError("the offense could not be chosen");
        return;
    }
    QVector<RawPerson> persons;
    WdMSQuery& list = r->module->qryOffPer();
    for (int row = 0; row < list.recordCount(); ++row) {
        list.moveTo(row);
        const auto at = [&](const char* name) { return list.text(QLatin1String(name)).trimmed(); };
        const QString name = OffenseImport::personName(at("LNAME"), at("TITLE"), at("FNAME"), at("MNAME"));
        const QDateTime dob = list.value(QStringLiteral("DOB")).toDateTime();
        persons.append({at("UniqueKey"), at("ECSOID"), at("CODE"),
                        evidencerows::itemPersonName(name + QLatin1Char(' ') + at("RACE") + QLatin1Char('/') + at("SEX")
                                                     + QLatin1Char(' ') + dob.date().toString(QStringLiteral("MM/dd/yyyy")))});
    }

    for (auto _ : state) {
        if (!importRawOnce(*r, engine, persons)) {
            state.SkipWithError("the item was linked already");
            break;
        }
        state.PauseTiming();
        undoImport(*r, *r->raw);
        state.ResumeTiming();
    }
    state.counters["persons"] = double(persons.size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    using Run = void (*)(benchmark::State&, Engine);
    const std::pair<const char*, Run> runs[] = {{"Load", load}, {"LoadRaw", loadRaw}, {"Import", import}, {"ImportRaw", importRaw}};
    for (const auto& [engine, engineName] : {std::pair{Engine::SQLite, "SQLite"}, std::pair{Engine::PostgreSQL, "PostgreSQL"}})
        for (const auto& [name, run] : runs)
            benchmark::RegisterBenchmark((std::string(name) + '/' + engineName).c_str(), run, engine)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rooms.clear();
    return 0;
}
