// Start-up as a user sees it: from starting the program's process to its main window painted, on
// seeded rooms of each size named, with the login the program finds by itself (the computer's
// account allowed to log in as ADMIN) and with the login dialog, against a bare Qt main window
// started and painted the same way. The program runs as bench_startup_probe: the program itself with
// a probe that reports when its windows are first painted (StartupProbe.cpp). SQLite always;
// PostgreSQL when EK_TEST_PG holds a suite connection string of a role that may create databases.
//
//   EK_BENCH_ITEMS=5000,1000000 xvfb-run -a bench_startup --benchmark_repetitions=5
//
// EK_BENCH_ITEMS  room sizes, comma-separated (default 5000); the rooms are those of bench_search
//                 (bench/BenchRooms.h), kept in EK_BENCH_CACHE.
//
// Startup/*/SilentLogin         process start to main window painted, no dialog; times_bare_window:
//                               the ratio to a bare Qt window started right before, round by round
// Startup/*/LoginDialogShown    process start to login dialog painted; times_bare_window as above
// Startup/*/LoginToMainWindow   the Log In button pressed, a second after the dialog showed (the user
//                               typing), to main window painted; beyond_password_check_ms: less
//                               ADMIN's password check made right before
// Startup/*/LoginAtOnceToMainWindow  the same with Log In pressed as soon as the dialog is painted
// PasswordCheck/*               the check of ADMIN's stored password alone, in this process
// BareQtWindow                  process start to a bare QMainWindow painted
#include "access/AccessModule.h"
#include "bench/BenchRooms.h"
#include "bench/PaintProbe.h"
#include "db/PasswordHash.h"
#include "db/WdSqlDatabase.h"
#include "tests/support/TestDatabases.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <stdexcept>

using namespace ek;

namespace {

const QString user = QStringLiteral("ADMIN");

// What a user types: the login dialog takes capitals only.
QString password()
{
    return bench::roomPassword().toUpper();
}

struct Room
{
    bench::SeededRoom seeded;
    std::unique_ptr<WdSqlDatabase> db;
    QString passwordHash;
    QString silentIniPath; // the room's configuration with the login by the computer's account allowed
};

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QString iniAllowingSilentLogin(const QString& iniPath, const QString& name)
{
    QFile in(iniPath);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + iniPath.toStdString());
    QString text = QString::fromUtf8(in.readAll());
    if (!text.contains(QStringLiteral("UseWindowsAuthentication=0")))
        throw std::runtime_error(iniPath.toStdString() + " does not say whether the computer's account may log in");
    text.replace(QStringLiteral("UseWindowsAuthentication=0"), QStringLiteral("UseWindowsAuthentication=1"));
    const QString path = scratch().filePath(name + QStringLiteral(".ini"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

std::map<std::pair<Engine, qint64>, Room> rooms;

// The room's ADMIN logs in with a hash of the strength a real suite has (the rooms of the search
// benchmark are made with the cheapest one).
Room* room(benchmark::State& state, Engine engine, qint64 items)
{
    if (engine == Engine::PostgreSQL && !test::postgresConfigured()) {
        state.SkipWithError("EK_TEST_PG is not set");
        return nullptr;
    }
    auto found = rooms.find({engine, items});
    if (found == rooms.end()) {
        Room r;
        r.seeded = bench::seededRoom(engine, items);
        r.db = std::make_unique<WdSqlDatabase>();
        r.db->setConnectionString(r.seeded.connections.evidence);
        r.db->open();
        setPasswordHashLimits(PasswordHashLimits::interactive());
        r.passwordHash = hashPassword(password());
        r.db->exec(QStringLiteral("UPDATE EmpMast..USERS SET EncryptedPassword = :H, FailedLogins = 0, LockedUntil = NULL WHERE UserName = :U"),
                   {{QStringLiteral("H"), r.passwordHash}, {QStringLiteral("U"), user}});
        r.silentIniPath = iniAllowingSilentLogin(r.seeded.iniPath, QStringLiteral("%1-%2").arg(test::engineName(engine).c_str()).arg(items));
        found = rooms.emplace(std::pair{engine, items}, std::move(r)).first;
    }
    return &found->second;
}

// The computer's account logs in as ADMIN without a dialog, or no user has it.
void setSilentLogin(Room& r, bool silent)
{
    const QString account = AccessModule::getWindowsUserName();
    r.db->exec(QStringLiteral("UPDATE EmpMast..USERS SET WindowsUserName = NULL, UseWindowsAuthentication = 0 WHERE WindowsUserName = :W"),
               {{QStringLiteral("W"), account}});
    if (silent)
        r.db->exec(QStringLiteral("UPDATE EmpMast..USERS SET WindowsUserName = :W, UseWindowsAuthentication = 1 WHERE UserName = :U"),
                   {{QStringLiteral("W"), account}, {QStringLiteral("U"), user}});
}

struct Run
{
    qint64 started = 0;
    QHash<QString, qint64> moments; // name -> monotonic nanoseconds
};

// Starts a program, waits for its end and reads the moments it printed.
Run runProgram(const QString& name, const QStringList& arguments, const QHash<QString, QString>& environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program's per-user settings, apart from the user's own.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch().filePath(QStringLiteral("settings")));
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProgram(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
    process.setArguments(arguments);
    Run run;
    run.started = bench::monotonicNanoseconds();
    process.start();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        throw std::runtime_error((name + QStringLiteral(" failed: ") + process.errorString() + QLatin1Char('\n')
                                  + QString::fromLocal8Bit(process.readAllStandardError()))
                                     .toStdString());
    }
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2)
            run.moments.insert(QString::fromLatin1(parts[0]), parts[1].toLongLong());
    }
    return run;
}

qint64 momentOf(const Run& run, const char* name)
{
    const auto found = run.moments.constFind(QLatin1String(name));
    if (found == run.moments.cend())
        throw std::runtime_error(std::string("the program never reached ") + name);
    return *found;
}

enum class Interval { SilentLogin, LoginDialogShown, LoginToMainWindow, LoginAtOnceToMainWindow };

// A name and a password typed by a fast typist.
constexpr int typingMs = 1000;

void startup(benchmark::State& state, Engine engine, qint64 items, Interval interval)
{
    Room* r = room(state, engine, items);
    if (!r)
        return;
    const bool silent = interval == Interval::SilentLogin;
    setSilentLogin(*r, silent);
    QHash<QString, QString> environment;
    if (!r->seeded.serverPassword.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), r->seeded.serverPassword);
    if (!silent)
        environment.insert(QStringLiteral("EK_PROBE_LOGIN"), user + QLatin1Char(':') + password());
    const bool fromLogin = interval == Interval::LoginToMainWindow || interval == Interval::LoginAtOnceToMainWindow;
    if (interval == Interval::LoginToMainWindow)
        environment.insert(QStringLiteral("EK_PROBE_TYPING_MS"), QString::number(typingMs));
    // Paired in each round with what the goal compares it with, so that the machine's drift cancels
    // out: a bare Qt window started right before, or the password check made right before.
    double pairedSum = 0;
    try {
        for (auto _ : state) {
            double paired = 0;
            if (fromLogin) {
                const qint64 start = bench::monotonicNanoseconds();
                if (!verifyPassword(r->passwordHash, password()))
                    throw std::runtime_error("the room's password does not match its hash");
                paired = double(bench::monotonicNanoseconds() - start);
            } else {
                const Run bare = runProgram(QStringLiteral("bench_bare_window"), {}, {});
                paired = double(momentOf(bare, "main-window-painted") - bare.started);
            }
            const Run run = runProgram(QStringLiteral("bench_startup_probe"),
                                       {QStringLiteral("--ini"), silent ? r->silentIniPath : r->seeded.iniPath}, environment);
            const qint64 painted = momentOf(run, "main-window-painted");
            qint64 from = run.started;
            qint64 to = painted;
            if (interval == Interval::LoginDialogShown)
                to = momentOf(run, "login-dialog-painted");
            else if (fromLogin)
                from = momentOf(run, "login-pressed");
            else if (run.moments.contains(QStringLiteral("login-dialog-painted")))
                throw std::runtime_error("the login dialog came up: the silent login was refused");
            state.SetIterationTime(double(to - from) / 1e9);
            pairedSum += fromLogin ? double(to - from) - paired : double(to - from) / paired;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    if (state.iterations() > 0) {
        const double mean = pairedSum / double(state.iterations());
        if (fromLogin)
            state.counters["beyond_password_check_ms"] = mean / 1e6;
        else
            state.counters["times_bare_window"] = mean;
    }
    setSilentLogin(*r, false);
}

void passwordCheck(benchmark::State& state, Engine engine, qint64 items)
{
    Room* r = room(state, engine, items);
    if (!r)
        return;
    for (auto _ : state)
        if (!verifyPassword(r->passwordHash, password()))
            state.SkipWithError("the room's password does not match its hash");
}

void bareQtWindow(benchmark::State& state)
{
    try {
        for (auto _ : state) {
            const Run run = runProgram(QStringLiteral("bench_bare_window"), {}, {});
            state.SetIterationTime(double(momentOf(run, "main-window-painted") - run.started) / 1e9);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("BareQtWindow", bareQtWindow)->Unit(benchmark::kMillisecond)->UseManualTime();
    for (Engine engine : {Engine::SQLite, Engine::PostgreSQL})
        for (qint64 items : bench::roomSizes(5000)) {
            const std::string prefix = test::engineName(engine) + "/" + std::to_string(items);
            for (const auto& [name, interval] : {std::pair{"SilentLogin", Interval::SilentLogin},
                                                 std::pair{"LoginDialogShown", Interval::LoginDialogShown},
                                                 std::pair{"LoginToMainWindow", Interval::LoginToMainWindow},
                                                 std::pair{"LoginAtOnceToMainWindow", Interval::LoginAtOnceToMainWindow}})
                benchmark::RegisterBenchmark(("Startup/" + prefix + "/" + name).c_str(), startup, engine, items, interval)
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime();
            benchmark::RegisterBenchmark(("PasswordCheck/" + prefix).c_str(), passwordCheck, engine, items)->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rooms.clear();
    return 0;
}
