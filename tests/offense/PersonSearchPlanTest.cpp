// The person search reads its first page along an index whatever the user typed, on both engines:
// neither walks the whole name index nor sorts it. An index of some tens of thousands of persons
// with statistics, so that the planners choose as they do on a full one.
#include "db/WdMSQuery.h"
#include "offense/NameIndexModule.h"
#include "tests/offense/NameIndexFixture.h"
#include "tests/support/QueryPlans.h"

#include <QRegularExpression>
#include <iostream>

using namespace ek;
using namespace ek::test;

namespace {

constexpr int personCount = 30000;

const char* const lastNames[] = {"ALVAREZ", "BALDWIN", "CARVER", "DALTON", "MALONE", "MALDONADO", "MERCER", "PALMER", "SMITH", "YATES"};
const char* const firstNames[] = {"AARON", "BEATRICE", "DANIEL", "GRACE", "JOHN", "JULIA", "MARIA", "OSCAR", "SAMUEL", "XAVIER"};

// Persons in multi-row statements, a few thousand last names as an index of a county has them; most
// with a middle name and a date of birth.
void fill(WdSqlDatabase& db)
{
    Transaction tx(db);
    for (int first = 0; first < personCount; first += 500) {
        QStringList rows;
        for (int i = first; i < first + 500; ++i) {
            const QDate born = QDate(1940, 1, 1).addDays((i * 7919) % (70 * 365));
            rows << QStringLiteral("('K%1', 'M%2', '%3', '%4', %5, %6)")
                        .arg(i, 21, 10, QLatin1Char('0'))
                        .arg(20000001 + i)
                        .arg(QLatin1String(lastNames[(i * 31) % 10]) + QChar(u'A' + i % 26) + QChar(u'A' + i / 26 % 26),
                             QLatin1String(firstNames[(i * 17 / 10) % 10]),
                             i % 3 ? QStringLiteral("'%1'").arg(QLatin1String(firstNames[i % 10])) : QStringLiteral("NULL"),
                             i % 40 ? QStringLiteral("'%1T00:00:00.000'").arg(born.toString(Qt::ISODate)) : QStringLiteral("NULL"));
        }
        db.exec(QStringLiteral("INSERT INTO MNI (UNIQUEKEY, ECSOID, LNAME, FNAME, MNAME, DOB) VALUES ") + rows.join(QStringLiteral(",\n")));
    }
    tx.commit();
    db.exec(QStringLiteral("ANALYZE MNI"));
}

struct PlanCase
{
    const char* name;
    NameIndexSearch criteria;
    const char* sqliteIndex; // what the plan must use
    const char* postgresIndex;
    bool maySort; // whether a sort of the rows found is fine: they are few
};

void PrintTo(const PlanCase& c, std::ostream* os)
{
    *os << c.name;
}

const PlanCase planCases[] = {
    {"LastNamePrefix", {.lastName = "MAL"}, "ix_mni_name_order", "ix_mni_name_order", false},
    {"LastNameInLowerCase", {.lastName = "malone"}, "ix_mni_name_order", "ix_mni_name_order", false},
    {"LastAndFirstName", {.lastName = "MALONE", .firstName = "j"}, "ix_mni_name_order", "ix_mni_name_order", false},
    // PostgreSQL knows how common the name is and walks the name order when it comes soon enough;
    // SQLite sorts the persons of that first name, which bounds the cost of a rare one.
    {"FirstNameOnly", {.firstName = "JOHN"}, "ix_mni_fname", "ix_mni_name_order", true},
    {"BirthDate", {.birthDate = QDate(1975, 6, 15)}, "ix_mni_dob", "ix_mni_dob", true},
    {"MniNumberPrefix", {.mniNo = "m200123"}, "ux_mni_ecsoid", "ix_mni_ecsoid_upper", true},
    {"NothingFilledIn", {}, "ix_mni_name_order", "ix_mni_name_order", false},
};

class PersonSearchPlan : public ::testing::TestWithParam<std::tuple<Engine, PlanCase>>
{
protected:
    static void TearDownTestSuite() { indexes[0].reset(), indexes[1].reset(); }

    NameIndexDatabase& index(Engine engine)
    {
        auto& slot = indexes[int(engine)];
        if (!slot) {
            slot = std::make_unique<NameIndexDatabase>(engine);
            fill(*slot->db);
        }
        return *slot;
    }

    static std::unique_ptr<NameIndexDatabase> indexes[2];
};

std::unique_ptr<NameIndexDatabase> PersonSearchPlan::indexes[2];

std::string planCaseName(const ::testing::TestParamInfo<std::tuple<Engine, PlanCase>>& info)
{
    return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

} // namespace

TEST_P(PersonSearchPlan, FirstPageComesAlongAnIndex)
{
    const auto& [engine, c] = GetParam();
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    NameIndexDatabase& data = index(engine);
    NameIndexModule module(data.dbs.connectionString(QStringLiteral("MNI")));
    module.search(c.criteria);
    EXPECT_GT(module.qryMNISearch().recordCount(), 0) << "the search finds persons";

    const QString statement = finalStatement(module.qryMNISearch());
    const QString text = queryPlan(*data.db, statement);
    const std::string trace = (statement + QStringLiteral("\n---\n") + text).toStdString();
    if (qEnvironmentVariableIsSet("EK_PRINT_PLANS"))
        std::cout << trace << std::endl;
    EXPECT_TRUE(text.contains(QLatin1String(engine == Engine::SQLite ? c.sqliteIndex : c.postgresIndex))) << trace;
    if (engine == Engine::SQLite) {
        // "SCAN MNI" alone reads the table; with "USING" an index it walks in the order asked for.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("SCAN MNI(?! USING)")))) << trace;
        if (!c.maySort) {
            EXPECT_FALSE(text.contains(QLatin1String("TEMP B-TREE"))) << trace;
        }
    } else {
        EXPECT_FALSE(text.contains(QLatin1String("Seq Scan"))) << trace;
        if (!c.maySort) {
            EXPECT_FALSE(text.contains(QLatin1String("Sort"))) << trace;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Searches, PersonSearchPlan, ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(planCases)),
                         planCaseName);
