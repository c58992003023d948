#pragma once

#include "db/PasswordHash.h"
#include "db/Schema.h"
#include "db/ServerRoutines.h"
#include "tests/support/TestDatabases.h"

#include <QDateTime>
#include <memory>

namespace ek::test {

// The four suite databases the server routines touch, with every table created, one connection to
// each, the cheapest password hashing and a fixed clock that a test may move.
class RoutineDatabases
{
  public:
    explicit RoutineDatabases(Engine engine)
        : dbs(engine, {QStringLiteral("Evidence"), QStringLiteral("Cfg"), QStringLiteral("EmpMast"),
                       QStringLiteral("Offense")})
    {
        for (const char* name : {"Evidence", "Cfg", "EmpMast", "Offense"}) {
            auto db = dbs.connect(QString::fromLatin1(name));
            schema::createTables(*db);
            connections.push_back(std::move(db));
        }
        setPasswordHashLimits(PasswordHashLimits::minimum());
        routines::RoutineSettings s;
        s.clock = [this] { return now; };
        routines::setRoutineSettings(s);
    }
    ~RoutineDatabases()
    {
        routines::setRoutineSettings({});
        setPasswordHashLimits(PasswordHashLimits::interactive());
    }

    WdSqlDatabase& evidence() { return *connections[0]; }
    WdSqlDatabase& cfg() { return *connections[1]; }
    WdSqlDatabase& empMast() { return *connections[2]; }
    WdSqlDatabase& offense() { return *connections[3]; }

    // Changes one rule and keeps the test clock.
    template <typename F> void changeSettings(F change)
    {
        routines::RoutineSettings s = routines::routineSettings();
        change(s);
        routines::setRoutineSettings(s);
    }

    TestDatabases dbs;
    std::vector<std::unique_ptr<WdSqlDatabase>> connections;
    QDateTime now{QDate(2026, 3, 15), QTime(10, 0)};
};

} // namespace ek::test
