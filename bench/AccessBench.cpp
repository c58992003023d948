// Access levels as the program asks for them all the time: 1,000 answers for the demo's logins
// across the evidence module's sections, from the run's cache (PermissionCaching on, the default)
// and, for comparison, from the database each time (PermissionCaching off). Embedded demo suite.
#include "access/AccessModule.h"
#include "db/PasswordHash.h"
#include "db/WardlineIni.h"
#include "tools/SuiteCreation.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace ek;

namespace {

constexpr int answersPerIteration = 1000;

const QStringList logins{QStringLiteral("ADMIN"), QStringLiteral("CLERK"), QStringLiteral("EVIDTECH"),
                         QStringLiteral("OFFICER"), QStringLiteral("VISITOR")};
const QList<std::pair<QString, QString>> sections{{QStringLiteral("EVIDENCE"), QStringLiteral("RUN")},
                                                  {QStringLiteral("EVIDENCE"), QStringLiteral("ACCESS_INV")},
                                                  {QStringLiteral("EVIDENCE"), QStringLiteral("APPROVE_INV")},
                                                  {QStringLiteral("ALL_APPS"), QStringLiteral("VIEWJUV")}};

// One demo suite for every benchmark, with a second configuration file that switches the cache off.
struct BenchSuite
{
    QTemporaryDir dir;
    QString cachedIni;
    QString uncachedIni;

    BenchSuite()
    {
        setPasswordHashLimits(PasswordHashLimits::minimum());
        tools::DemoOptions demo;
        demo.items = 0;
        demo.password = QStringLiteral("BENCH2024PW");
        cachedIni = tools::createDemoSuite(dir.filePath(QStringLiteral("suite")), false, demo).iniPath;
        QFile in(cachedIni);
        in.open(QIODevice::ReadOnly);
        const QByteArray text = in.readAll().replace("PermissionCaching=1", "PermissionCaching=0");
        uncachedIni = cachedIni + QStringLiteral(".uncached.ini");
        QFile out(uncachedIni);
        out.open(QIODevice::WriteOnly);
        out.write(text);
    }
};

BenchSuite& benchSuite()
{
    static BenchSuite suite;
    return suite;
}

int askMany(AccessModule& access)
{
    int full = 0;
    for (int i = 0; i < answersPerIteration; ++i) {
        const auto& [module, section] = sections[i % sections.size()];
        full += access.getAccessLevel(logins[(i / sections.size()) % logins.size()],
                                      QStringLiteral("Dossier"), section, module) == QLatin1String("FA");
    }
    return full;
}

void accessLevels(benchmark::State& state, bool cached)
{
    WardlineIni::setExplicitIniFile(cached ? benchSuite().cachedIni : benchSuite().uncachedIni);
    AccessModule access;
    if (access.permissionCaching() != cached) {
        state.SkipWithError("the configuration file did not set PermissionCaching as expected");
        return;
    }
    askMany(access); // opens the connections and, with the cache, fills it
    for (auto _ : state)
        benchmark::DoNotOptimize(askMany(access));
    state.counters["answers/s"] = benchmark::Counter(double(answersPerIteration) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void cachedAccessLevels(benchmark::State& state)
{
    accessLevels(state, true);
}

void uncachedAccessLevels(benchmark::State& state)
{
    accessLevels(state, false);
}

BENCHMARK(cachedAccessLevels)->Unit(benchmark::kMicrosecond);
BENCHMARK(uncachedAccessLevels)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
