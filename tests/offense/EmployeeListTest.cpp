/*
 * Tests the employee list against each available engine over the fixture's employee master: which
 * rows it lists and in what order, the optional removal row named after a role, re-sorting, and
 * moving to a row by typed text in one search field. Each test builds its own EmployeeDatabase,
 * opens an EmployeeList on it and reads rows back through the list's data set. The locate cases
 * run as a second suite that crosses every engine with every case. Some tests count the master's
 * rows afterwards (9, as the fixture inserts them), so that role or typed text run as a statement
 * would show up as lost rows.
 */
#include "db/WdMSQuery.h"
#include "offense/EmployeeList.h"
#include "search/SearchableList.h"
#include "tests/offense/EmployeeFixture.h"

using namespace ek;
using namespace ek::test;

namespace {

using EmployeeListTest = EmployeeEngineTest;

// The names of the list's rows, in its order.
QStringList names(EmployeeList& list)
{
    // Reads each row by index rather than by cursor, so the result follows whatever order the data
    // set holds, including after a re-sort.
    QStringList result;
    WdMSQuery& rows = list.dataSet();
    for (int row = 0; row < rows.recordCount(); ++row)
        result << rows.valueAt(row, rows.fieldIndex(QStringLiteral("Name"))).toString();
    return result;
}

} // namespace

// Six rows remain out of nine: P900 is hidden and P901/P902 are apparatus, which also covers the
// hidden apparatus row P902.
TEST_P(EmployeeListTest, ListsEveryEmployeeButHiddenOnesAndApparatusWithTrimmedCallNumbers)
{
    EmployeeList list(*data->db);
    list.open();
    EXPECT_EQ(names(list), (QStringList{"ADAMS, AMY", "BAKER, BOB", "O'BRIEN, PAT", "SANDERS, SAM", "SMITH, JANE", "SMITH, JOHN"}));
    ASSERT_TRUE(list.locatePerNo(QStringLiteral("P100")));
    // The fixture stores P100's call number as " 12  ", so the expected "12" shows that the list
    // trims it.
    EXPECT_EQ(list.current(), (Employee{"P100", "ADAMS, AMY", "12", "PATROL", "SO"}));
    EXPECT_FALSE(list.isRemovalRowCurrent());
    EXPECT_FALSE(list.locatePerNo(QStringLiteral("P900"))) << "hidden";
    EXPECT_FALSE(list.locatePerNo(QStringLiteral("P901"))) << "apparatus";
    // P100 was current before the two failed searches, so a failed locate must not move to another
    // row.
    EXPECT_EQ(list.current().perNo, QStringLiteral("P100")) << "a failed search leaves the row";
}

TEST_P(EmployeeListTest, TheRemovalRowIsNamedAfterTheRoleAndSortsWithTheRest)
{
    EmployeeList list(*data->db);
    list.setRemovalRow(QStringLiteral("Assigned Officer"));
    list.open();
    // Six listed employees plus the removal row gives seven; the removal row sorts first by name.
    ASSERT_EQ(list.dataSet().recordCount(), EmployeeDatabase::listed + 1);
    EXPECT_EQ(names(list).first(), QStringLiteral("<Remove Assigned Officer>"));
    list.dataSet().first();
    EXPECT_TRUE(list.isRemovalRowCurrent());
    // The removal row takes the role only in its name; its Unit is null, not empty, which is why
    // it leads when sorted by unit below.
    EXPECT_EQ(list.current(), (Employee{"<Remove>", "<Remove Assigned Officer>", "", "", ""}));
    EXPECT_TRUE(list.dataSet().isNull(QStringLiteral("Unit")));

    // Sorted by unit, the removal row (no unit) comes first and each unit lists its names in order.
    list.sortable().setOrder(QStringLiteral("Unit, Name"));
    list.sortable().run();
    // Null unit first, then DETECTIVES (BAKER), LAB (SANDERS, SMITH JANE), PATROL (ADAMS, O'BRIEN,
    // SMITH JOHN); within each unit names stay in order.
    EXPECT_EQ(names(list), (QStringList{"<Remove Assigned Officer>", "BAKER, BOB", "SANDERS, SAM", "SMITH, JANE", "ADAMS, AMY",
                                        "O'BRIEN, PAT", "SMITH, JOHN"}));

    // An empty role turns the removal row off again, and reopening drops back to the six listed
    // rows.
    list.setRemovalRow({});
    list.open();
    EXPECT_EQ(list.dataSet().recordCount(), EmployeeDatabase::listed);
    EXPECT_FALSE(list.hasRemovalRow());
}

TEST_P(EmployeeListTest, TheRoleReachesNoStatementText)
{
    // The role is shaped to close a value list and start a DELETE, so it must reach the query only
    // as a value, never as statement text.
    const QString role = QStringLiteral("X', NULL, NULL, NULL; DELETE FROM EMPMAST; --");
    EmployeeList list(*data->db);
    list.setRemovalRow(role);
    EXPECT_FALSE(list.dataSet().finalSql().contains(QStringLiteral("DELETE")));
    list.open();
    list.dataSet().first();
    EXPECT_EQ(list.current().name, QStringLiteral("<Remove ") + role + QStringLiteral(">"));
    // Nine rows means nothing was deleted: six listed, one hidden, two apparatus.
    EXPECT_EQ(data->employeeCount(), 9);
}

struct LocateCase
{
    const char* label;
    SearchField field;
    const char* typed;
    const char* found; // personnel number; null: not found
};

void PrintTo(const LocateCase& c, std::ostream* os)
{
    *os << c.label;
}

// A fixture of its own because the parameter is an engine paired with a case; the setup otherwise
// matches EmployeeEngineTest.
class EmployeeLocate : public ::testing::TestWithParam<std::tuple<Engine, LocateCase>>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(GetParam()));
        data = std::make_unique<EmployeeDatabase>(std::get<0>(GetParam()));
    }
    std::unique_ptr<EmployeeDatabase> data;
};

// "smith" expects P301 because SMITH, JANE sorts before SMITH, JOHN and locate stops at the first
// match; "12" finds P100 only through its trimmed call number; "p4" shows personnel numbers match
// regardless of case.
const LocateCase locateCases[] = {
    {"NameStartIgnoringCase", SearchField::Name, "smith", "P301"},
    {"NameWithQuote", SearchField::Name, "o'b", "P500"},
    {"CallNumberTrimmed", SearchField::CallNo, "12", "P100"},
    {"PersonnelNumber", SearchField::PerNo, "p4", "P400"},
    {"Unit", SearchField::Unit, "DET", "P200"},
    {"HiddenIsNotFound", SearchField::Name, "HIDDEN", nullptr},
    {"SqlIsJustText", SearchField::Name, "' OR '1'='1", nullptr},
};

TEST_P(EmployeeLocate, FindsTheFirstRowStartingWithTheText)
{
    const LocateCase& c = std::get<1>(GetParam());
    EmployeeList list(*data->db);
    list.open();
    // The last row is SMITH, JOHN (P300), which no found case expects, so a locate that never
    // moves fails the check on the found number.
    list.dataSet().last();
    const QString before = list.current().perNo;
    EXPECT_EQ(list.locate(c.field, QString::fromUtf8(c.typed)), c.found != nullptr);
    EXPECT_EQ(list.current().perNo, c.found ? QString::fromLatin1(c.found) : before);
    EXPECT_EQ(data->employeeCount(), 9);
}

// Test names join engine name and label with "_", so each label has to stay a plain identifier.
std::string locateCaseName(const ::testing::TestParamInfo<std::tuple<Engine, LocateCase>>& info)
{
    return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
}

INSTANTIATE_TEST_SUITE_P(Engines, EmployeeListTest, ::testing::ValuesIn(allEngines()), engineParamName);
INSTANTIATE_TEST_SUITE_P(Engines, EmployeeLocate,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(locateCases)), locateCaseName);
