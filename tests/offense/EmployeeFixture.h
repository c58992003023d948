#pragma once

#include "db/Schema.h"
#include "db/UniqueKey.h"
#include "db/WdSqlDatabase.h"
#include "offense/Employee.h"
#include "tests/support/TestDatabases.h"

#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace ek {

inline void PrintTo(const Employee& e, std::ostream* os)
{
    *os << '{' << e.perNo.toStdString() << ", " << e.name.toStdString() << ", " << e.callNo.toStdString() << ", "
        << e.unit.toStdString() << ", " << e.agency.toStdString() << '}';
}

namespace test {

// An employee master with the kinds of rows the lookup tells apart: plain employees, one whose call
// number is stored with blanks around it, a name with a quote, one hidden employee and two
// apparatus entries (one of them hidden too).
class EmployeeDatabase
{
public:
    explicit EmployeeDatabase(Engine engine) : dbs(engine, {QStringLiteral("EmpMast")}), db(dbs.connect(QStringLiteral("EmpMast")))
    {
        schema::createTables(*db);
        add(QStringLiteral("P100"), QStringLiteral("ADAMS, AMY"), QStringLiteral(" 12  "), QStringLiteral("PATROL"));
        add(QStringLiteral("P200"), QStringLiteral("BAKER, BOB"), QStringLiteral("7"), QStringLiteral("DETECTIVES"));
        add(QStringLiteral("P300"), QStringLiteral("SMITH, JOHN"), QStringLiteral("31"), QStringLiteral("PATROL"));
        add(QStringLiteral("P301"), QStringLiteral("SMITH, JANE"), QStringLiteral("32"), QStringLiteral("LAB"), QStringLiteral("PD"));
        add(QStringLiteral("P400"), QStringLiteral("SANDERS, SAM"), QStringLiteral("40"), QStringLiteral("LAB"));
        add(QStringLiteral("P500"), QStringLiteral("O'BRIEN, PAT"), QStringLiteral("50"), QStringLiteral("PATROL"));
        add(QStringLiteral("P900"), QStringLiteral("HIDDEN, HAL"), QStringLiteral("90"), QStringLiteral("PATROL"), QStringLiteral("SO"), true);
        add(QStringLiteral("P901"), QStringLiteral("ENGINE 5"), QStringLiteral("E5"), QStringLiteral("FIRE"), QStringLiteral("SO"), false, 1);
        add(QStringLiteral("P902"), QStringLiteral("ENGINE 6"), QStringLiteral("E6"), QStringLiteral("FIRE"), QStringLiteral("SO"), true, 1);
    }

    // Listed: every employee but the hidden one and the apparatus.
    static constexpr int listed = 6;

    void add(const QString& perNo, const QString& name, const QString& callNo, const QString& unit,
             const QString& agency = QStringLiteral("SO"), bool hide = false, QVariant isApparatus = {})
    {
        db->exec(QStringLiteral("INSERT INTO EMPMAST (UNIQUEKEY, PERNO, NAME, CALLNO, UNIT, AGENCY, HIDE, ISAPPARATUS) "
                                "VALUES (:K, :P, :N, :C, :U, :A, :H, :I)"),
                 {{"K", newUniqueKey()}, {"P", perNo}, {"N", name}, {"C", callNo}, {"U", unit}, {"A", agency},
                  {"H", hide ? 1 : 0}, {"I", isApparatus.isValid() ? isApparatus : QVariant(QMetaType(QMetaType::Int))}});
    }

    int employeeCount() { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM EMPMAST")).toInt(); }

    test::TestDatabases dbs;
    std::unique_ptr<WdSqlDatabase> db;
};

// A test of one engine over the employee master.
class EmployeeEngineTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        data = std::make_unique<EmployeeDatabase>(GetParam());
    }

    std::unique_ptr<EmployeeDatabase> data;
};

} // namespace test
} // namespace ek
