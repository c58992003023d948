// A suite's backup against the engine's own tool alone, each run as the administrator runs it: a
// process from its start until it has ended with its copy on the disk.
//   ours:     ekadmin backup --ini ROOM --to FILE (every suite database into one archive)
//   baseline: SQLite: sqlite3 FILE ".backup COPY" for each of the suite's database files, one after
//             the other; PostgreSQL: pg_dump -Fc of the suite's schemas into a file.
// Both write their copies to the same folder and wait for the disk (sqlite3 commits the copy, pg_dump
// syncs its file, ekadmin syncs the archive).
//
// The room: a demo suite seeded by "ekadmin seed" with EK_BENCH_ITEMS items (default 100,000), kept
// in EK_BACKUP_BENCH_CACHE (default /tmp/ek-backup-bench; on PostgreSQL the database
// ek_bench_backup_<items> of the server EK_TEST_PG names) and made once.
#include "bench/BenchSupport.h"
#include "db/ConnectionString.h"
#include "db/Connector.h"
#include "db/SuiteDatabases.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <iostream>
#include <stdexcept>

using namespace ek;

namespace {

// The room cache lies in EK_BACKUP_BENCH_CACHE; an unset or empty variable gives
// /tmp/ek-backup-bench.
QString cacheFolder()
{
    const QString v = qEnvironmentVariable("EK_BACKUP_BENCH_CACHE");
    return v.isEmpty() ? QStringLiteral("/tmp/ek-backup-bench") : v;
}

// Any value that toLongLong cannot read, or that is zero or below, falls back to 100,000; for
// example "abc" reads as 0 and gives 100000.
qint64 roomItems()
{
    const qint64 items = qEnvironmentVariable("EK_BENCH_ITEMS").toLongLong();
    return items > 0 ? items : 100000;
}

QString adminConnection()
{
    return qEnvironmentVariable("EK_TEST_PG");
}

// Starts from this process's own environment and adds PGPASSWORD from the Password key of
// EK_TEST_PG's connection string, so pg_dump and ekadmin can log in without asking; with no
// password there, the inherited environment is passed on unchanged.
QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString password = connstr::value(adminConnection(), QStringLiteral("Password"));
    if (!password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), password);
    return env;
}

// Waits for the child with no timeout (-1), discards its standard output and forwards its errors
// to this process's stderr. It throws when the child cannot start, crashes or exits non-zero, so a
// failed backup ends the benchmark instead of being timed. The default env is built anew on each
// call.
void run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = environment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error((program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(" failed")).toStdString());
}

// Where a seeded room lives. Only SQLite sets sqliteData, and only PostgreSQL sets database.
struct Room
{
    QString ini;
    QString sqliteData;  // SQLite: the folder of the suite's database files
    QString database;    // PostgreSQL
};

Room room(Engine engine)
{
    const qint64 items = roomItems();
    // With the default size, SQLite gives "sqlite-100000": the folder
    // /tmp/ek-backup-bench/sqlite-100000 and the marker sqlite-100000.ready beside it.
    const QString name = QStringLiteral("%1-%2").arg(engine == Engine::SQLite ? "sqlite" : "postgres").arg(items);
    const QString folder = cacheFolder() + QLatin1Char('/') + name;
    const QString marker = folder + QStringLiteral(".ready");
    Room room;
    if (engine == Engine::SQLite) {
        room.ini = folder + QStringLiteral("/WardLINE.Cfg/WardLINE.ini");
        room.sqliteData = folder + QStringLiteral("/data");
    } else {
        room.ini = folder + QStringLiteral("/WardLINE.ini");
        room.database = QStringLiteral("ek_bench_backup_%1").arg(items);
    }
    // The marker is written only after seeding has succeeded, so a build that was interrupted is
    // made again on the next run. Only the marker's existence is checked, not its contents.
    if (QFileInfo::exists(marker))
        return room;
    std::cerr << "Making a " << name.toStdString() << " room for the backup benchmark" << std::endl;
    QDir().mkpath(cacheFolder());
    if (engine == Engine::SQLite) {
        // The demo suite starts with no items; the seed step below adds them, as it does on
        // PostgreSQL.
        run(QStringLiteral(EK_EKADMIN), {"init-demo", folder, "--force", "--items", "0", "--password", "Bench2024pw"});
    } else {
        // The old folder and database go first. The drop runs from the server's postgres database
        // because a database cannot be dropped while this connection is using it, and WITH (FORCE)
        // ends any other sessions on it.
        QDir(folder).removeRecursively();
        const QString server = connstr::applyOverlay(adminConnection(), QStringLiteral("Initial Catalog=postgres;Schema=public"));
        const QString qtName = newQtConnectionName(QStringLiteral("backup-bench"));
        {
            QSqlDatabase db = openPhysicalConnection(ConnectionSettings::parse(server), qtName);
            QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(room.database));
        }
        // The inner block has already destroyed the QSqlDatabase handle, so the named connection
        // is no longer in use when it is closed.
        closePhysicalConnection(qtName);
        // ekadmin gets the room's database with Schema and Password emptied; the password reaches
        // the child through PGPASSWORD from environment().
        const QString conn = connstr::applyOverlay(adminConnection(), QStringLiteral("Initial Catalog=%1;Schema=;Password=").arg(room.database));
        run(QStringLiteral(EK_EKADMIN), {"init", "--engine", "postgresql", "--conn", conn, "--ini", room.ini, "--create-database", "--demo",
                                         "--items", "0", "--password", "Bench2024pw"});
    }
    run(QStringLiteral(EK_EKADMIN), {"seed", "--ini", room.ini, "--items", QString::number(items)});
    QFile ready(marker);
    if (!ready.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + marker.toStdString());
    return room;
}

// Adds up the sizes of the files directly in the folder, not its subfolders, and reports them in
// MiB. Because each iteration first clears the previous copies, the figure describes one backup.
void reportSize(benchmark::State& state, const QString& folder)
{
    qint64 bytes = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
        bytes += f.size();
    state.counters["MB_written"] = double(bytes) / (1024.0 * 1024.0);
}

void ekadminBackup(benchmark::State& state, Engine engine)
{
    // On PostgreSQL without EK_TEST_PG, the benchmark is skipped before any room is made.
    if (bench::skipWithoutServer(state, engine))
        return;
    const Room suite = room(engine);
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("suite.ekb"));
    for (auto _ : state) {
        // The old copies go outside the timing, as the baseline's do.
        state.PauseTiming();
        QFile::remove(archive);
        state.ResumeTiming();
        run(QStringLiteral(EK_EKADMIN), {"backup", "--ini", suite.ini, "--to", archive});
    }
    reportSize(state, out.path());
}

void engineToolAlone(benchmark::State& state, Engine engine)
{
    if (bench::skipWithoutServer(state, engine))
        return;
    // The baseline tool must be on PATH; otherwise the benchmark is skipped with the package that
    // provides it.
    const QString tool = engine == Engine::SQLite ? QStringLiteral("sqlite3") : QStringLiteral("pg_dump");
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
        state.SkipWithError((tool + QStringLiteral(" is not installed (Debian package ")
                             + (engine == Engine::SQLite ? QStringLiteral("sqlite3)") : QStringLiteral("postgresql-client)")))
                                .toStdString()
                                .c_str());
        return;
    }
    const Room suite = room(engine);
    QTemporaryDir out;
    QStringList schemas;
    // There is one --schema option per suite database, lower-cased to match the schema names the
    // PostgreSQL rooms use.
    for (const QString& name : suiteDatabaseNames())
        schemas << QStringLiteral("--schema=") + name.toLower();
    QProcessEnvironment env = environment();
    // The libpq variables point pg_dump at the same server, user and room database that the admin
    // connection names; the password already comes from environment().
    if (engine == Engine::PostgreSQL) {
        const ConnectionSettings s = ConnectionSettings::parse(connstr::applyOverlay(adminConnection(), QStringLiteral("Schema=public")));
        env.insert(QStringLiteral("PGHOST"), s.dataSource);
        env.insert(QStringLiteral("PGPORT"), QString::number(s.port));
        env.insert(QStringLiteral("PGUSER"), s.userId);
        env.insert(QStringLiteral("PGDATABASE"), suite.database);
    }
    for (auto _ : state) {
        // The previous iteration's copies are removed untimed, as ekadminBackup does with its
        // archive.
        state.PauseTiming();
        for (const QFileInfo& f : QDir(out.path()).entryInfoList(QDir::Files))
            QFile::remove(f.absoluteFilePath());
        state.ResumeTiming();
        if (engine == Engine::SQLite) {
            // This runs one sqlite3 process per database file, one after the other, each writing a
            // copy of the same name into the output folder; the timing therefore includes every
            // process start.
            for (const QString& name : suiteDatabaseNames())
                run(QStringLiteral("sqlite3"),
                    {suite.sqliteData + QLatin1Char('/') + name + QStringLiteral(".db"), QStringLiteral(".backup ") + out.filePath(name + QStringLiteral(".db"))},
                    env);
        } else {
            // A single pg_dump in custom format writes all the suite's schemas into one file.
            run(QStringLiteral("pg_dump"), QStringList{QStringLiteral("--format=custom"), QStringLiteral("--file=") + out.filePath(QStringLiteral("suite.dump"))} + schemas,
                env);
        }
    }
    reportSize(state, out.path());
}

void ekadminSqlite(benchmark::State& state)
{
    ekadminBackup(state, Engine::SQLite);
}
void sqlite3Alone(benchmark::State& state)
{
    engineToolAlone(state, Engine::SQLite);
}
void ekadminPostgres(benchmark::State& state)
{
    ekadminBackup(state, Engine::PostgreSQL);
}
void pgDumpAlone(benchmark::State& state)
{
    engineToolAlone(state, Engine::PostgreSQL);
}

// Each iteration is a whole backup, so the counts stay small. Real time is used because the work
// happens in child processes, whose CPU time this process would not count.
BENCHMARK(sqlite3Alone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ekadminSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(pgDumpAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ekadminPostgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
