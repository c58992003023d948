// What the dialects' translation costs each statement the program runs, on both engines: the main
// list's search as the search frame leaves it (its longest statement) and a look-up by name, run
// again and again as the program runs them, and the main list's search as a statement not seen
// before (another search value each time).
#include "db/SqlDialect.h"
#include "evidence/EvidenceStatements.h"

#include <benchmark/benchmark.h>

using namespace ek;

namespace {

QString mainListSearch(Engine engine)
{
    QStringList lines = evidencesql::mainList(engine);
    lines[0].replace(QStringLiteral("SELECT "), QStringLiteral("SELECT TOP 1000 "));
    QString sql = lines.join(QLatin1Char('\n'));
    sql.replace(QStringLiteral("&ExhibitNoPadded"), evidencesql::exhibitNoPadded());
    sql.replace(QStringLiteral("&Archived"), QStringLiteral("AND ARCHIVE = 0"));
    sql.replace(QStringLiteral("\n1=1\n"), QStringLiteral("\n((OFFENSENO LIKE 'SO23OFF000411%'))\n"));
    return sql + QStringLiteral("\nORDER BY OFFENSENO, EXHIBITNOPADDED, F.UNIQUEKEY");
}

void translate(benchmark::State& state, Engine engine, const QString& sql)
{
    const auto dialect = SqlDialect::create(engine, QStringLiteral("Evidence"));
    qsizetype length = 0;
    for (auto _ : state)
        length += dialect->translate(sql).size();
    benchmark::DoNotOptimize(length);
}

void translateNew(benchmark::State& state, Engine engine, const QString& sql)
{
    const auto dialect = SqlDialect::create(engine, QStringLiteral("Evidence"));
    qsizetype length = 0;
    qint64 search = 0;
    for (auto _ : state)
        length += dialect->translate(QString(sql).replace(QStringLiteral("SO23OFF000411"), QString::number(++search))).size();
    benchmark::DoNotOptimize(length);
}

} // namespace

int main(int argc, char** argv)
{
    for (Engine engine : {Engine::SQLite, Engine::PostgreSQL}) {
        const std::string name = engine == Engine::SQLite ? "SQLite" : "PostgreSQL";
        benchmark::RegisterBenchmark(("Translate/" + name + "/MainListSearch").c_str(), translate, engine, mainListSearch(engine))
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Translate/" + name + "/MainListSearchNotSeenBefore").c_str(), translateNew, engine,
                                     mainListSearch(engine))
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Translate/" + name + "/LoginName").c_str(), translate, engine,
                                     QStringLiteral("SELECT TOP 1 PerNo FROM Users WHERE UserName = :UserName"))
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
