#pragma once

#include "db/RoutineSettings.h"
#include "db/Schema.h"
#include "db/UniqueKey.h"
#include "db/WdSqlDatabase.h"
#include "offense/NameIndexModule.h"
#include "tests/support/TestDatabases.h"

#include <QDate>
#include <QDateTime>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

namespace ek::test {

// The day the name-index tests run on, so that ages and the juvenile test do not drift.
inline const QDate nameIndexToday(2026, 6, 15);

// A master name index with persons whose names share prefixes, one without a title or a birth
// date, one stored in lower case, a name with a quote, and numbers holding "%" and "_" next to the
// numbers those characters would match as wildcards. The shared settings database is there for the
// juvenile test.
class NameIndexDatabase
{
public:
    explicit NameIndexDatabase(Engine engine) : dbs(engine, {QStringLiteral("MNI"), QStringLiteral("Cfg")})
    {
        db = dbs.connect(QStringLiteral("MNI"));
        schema::createTables(*db);
        auto cfg = dbs.connect(QStringLiteral("Cfg"));
        schema::createTables(*cfg);
        add(QStringLiteral("M100"), QStringLiteral("SMITH"), QStringLiteral("JOHN"), QStringLiteral("ALLEN"), {},
            QDate(1980, 5, 1), QStringLiteral("W"), QStringLiteral("M"));
        add(QStringLiteral("M101"), QStringLiteral("SMITH"), QStringLiteral("JANE"), {}, QStringLiteral("JR"),
            QDate(2012, 6, 16), QStringLiteral("B"), QStringLiteral("F"));
        add(QStringLiteral("M102"), QStringLiteral("SMYTHE"), QStringLiteral("ALAN"), {}, {}, QDate(1980, 5, 1));
        add(QStringLiteral("M200"), QStringLiteral("O'BRIEN"), QStringLiteral("PAT"), {}, {}, {});
        add(QStringLiteral("M300"), QStringLiteral("doe"), QStringLiteral("jane"), {}, {}, QDate(1990, 1, 2));
        add(QStringLiteral("A_1"), QStringLiteral("UNDERSCORE"), QStringLiteral("UNA"), {}, {}, {});
        add(QStringLiteral("AB1"), QStringLiteral("BRAVO"), QStringLiteral("BOB"), {}, {}, {});
        add(QStringLiteral("A%1"), QStringLiteral("PERCENT"), QStringLiteral("PER"), {}, {}, {});
        add(QStringLiteral("AXY1"), QStringLiteral("XRAY"), QStringLiteral("XAVIER"), {}, {}, {});
    }

    static constexpr int persons = 9;

    void add(const QString& mniNo, const QString& last, const QString& first, const QString& middle,
             const QString& title, const QDate& born, const QString& race = {}, const QString& sex = {})
    {
        db->exec(QStringLiteral("INSERT INTO MNI (UNIQUEKEY, ECSOID, LNAME, FNAME, MNAME, TITLE, DOB, RACE, SEX) "
                                "VALUES (:K, :N, :L, :F, :M, :T, :D, :R, :S)"),
                 {{"K", newUniqueKey()}, {"N", mniNo}, {"L", last}, {"F", first}, {"M", middle}, {"T", title},
                  {"D", born.isValid() ? QVariant(QDateTime(born, QTime(0, 0))) : QVariant(QMetaType(QMetaType::QDateTime))},
                  {"R", race}, {"S", sex}});
    }

    int personCount() { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM MNI")).toInt(); }

    test::TestDatabases dbs;
    std::unique_ptr<WdSqlDatabase> db;
};

// A test of one engine over the name index, with its data module and a fixed today.
class NameIndexEngineTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        data = std::make_unique<NameIndexDatabase>(GetParam());
        module = std::make_unique<NameIndexModule>(data->dbs.connectionString(QStringLiteral("MNI")));
        saved = routines::routineSettings();
        routines::RoutineSettings fixed = saved;
        fixed.clock = [] { return QDateTime(nameIndexToday, QTime(12, 0)); };
        routines::setRoutineSettings(fixed);
    }

    void TearDown() override
    {
        module.reset();
        routines::setRoutineSettings(saved);
    }

    std::unique_ptr<NameIndexDatabase> data;
    std::unique_ptr<NameIndexModule> module;
    routines::RoutineSettings saved;
};

} // namespace ek::test
