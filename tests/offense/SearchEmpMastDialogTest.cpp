// The employee lookup, driven headless with real key presses and clicks.
#include "db/WdMSQuery.h"
#include "offense/EmployeeList.h"
#include "offense/SearchEmpMastDialog.h"
#include "search/GridSorter.h"
#include "tests/offense/EmployeeFixture.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/ui/UiTestSupport.h"

#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace ek;
using namespace ek::test;

namespace {

// The role makes up the window title ("Assigned Officer Lookup"), the removal button's tooltip,
// the removal prompt and the "<Remove Assigned Officer>" row.
const QString role = QStringLiteral("Assigned Officer");

// Same pattern as the search helper: register before calling lookUpEmployee, and end act by
// closing the lookup.
void whenLookupOpens(std::function<void(SearchEmpMastDialog&)> act)
{
    whenModalOpens<SearchEmpMastDialog>("employee lookup", std::move(act));
}

// Moves the lookup's list to the row of a name.
void choose(SearchEmpMastDialog& dialog, const QString& name)
{
    // ASSERT_TRUE returns only from this helper, so a missing name fails the test while the
    // calling act still goes on.
    ASSERT_TRUE(dialog.list().dataSet().locate(QStringLiteral("Name"), name));
}

class LookupTest : public EmployeeEngineTest
{
protected:
    // A lookup as a window opens it, shown and active.
    std::unique_ptr<SearchEmpMastDialog> open(const QString& perNo, QChar key = {}, SearchField field = SearchField::Name)
    {
        auto dialog = std::make_unique<SearchEmpMastDialog>(*data->db);
        // "SO" is the agency prefix that the personnel number search starts with.
        dialog->setAgencyAbbrev([] { return QStringLiteral("SO"); });
        // key is the first key the user typed before the lookup opened, and field is the column
        // that key searches; an empty key starts the list on perNo instead.
        dialog->setUp(perNo, role, key, field, {});
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }

    TemporaryGeometryStore geometry;
};

} // namespace

TEST_P(LookupTest, TheFirstTypedKeySearchesItsColumnAndSelectsTheFirstMatch)
{
    const auto byName = open({}, QLatin1Char('s'), SearchField::Name);
    EXPECT_EQ(byName->windowTitle(), QStringLiteral("Assigned Officer Lookup"));
    // A name search sorts by Name, then Unit, then CallNo.
    EXPECT_EQ(byName->sorter().sortExpression(), QStringLiteral("Name,Unit,CallNo"));
    EXPECT_EQ(byName->list().current().perNo, QStringLiteral("P400"));
    QLineEdit* name = byName->searchEdit(SearchField::Name);
    EXPECT_TRUE(name->hasFocus());
    // The first match fills the field. The part after the typed key is left selected, so the next
    // typed key replaces it.
    EXPECT_EQ(name->text(), QStringLiteral("SANDERS, SAM")) << "the match shows after the typed key";
    EXPECT_EQ(name->selectedText(), QStringLiteral("ANDERS, SAM"));
    // The grid's current row follows the data set's current row.
    EXPECT_EQ(byName->grid()->currentIndex().row(), byName->list().dataSet().currentRow());

    // Typing on replaces the rest of the match and searches again.
    QTest::keyClicks(name, QStringLiteral("mith, jo"));
    // "s" plus "mith, jo" replaces the selected completion and moves on to SMITH, JOHN.
    EXPECT_EQ(byName->list().current().perNo, QStringLiteral("P300"));
    EXPECT_EQ(name->text(), QStringLiteral("SMITH, JOHN"));

    const auto byUnit = open({}, QLatin1Char('l'), SearchField::Unit);
    EXPECT_EQ(byUnit->sorter().sortExpression(), QStringLiteral("Unit,Name"));
    // Sorted by Unit and then Name, LAB comes first with SANDERS, SAM (P400).
    EXPECT_EQ(byUnit->list().current().perNo, QStringLiteral("P400")) << "LAB, names in order";
    EXPECT_TRUE(byUnit->searchEdit(SearchField::Unit)->hasFocus());
    // Searching one column leaves the other searches empty.
    EXPECT_EQ(byUnit->searchEdit(SearchField::Name)->text(), QString());
}

TEST_P(LookupTest, WithoutAKeyTheListStartsOnTheAssignedEmployee)
{
    const auto dialog = open(QStringLiteral("P500"));
    EXPECT_EQ(dialog->list().current().perNo, QStringLiteral("P500"));
    EXPECT_EQ(dialog->sorter().sortFieldName(), QStringLiteral("Name"));
}

TEST_P(LookupTest, TypingSortsByTheFieldsColumnAndEmptiesTheOtherSearches)
{
    const auto dialog = open({}, QLatin1Char('b'));
    QLineEdit* unit = dialog->searchEdit(SearchField::Unit);
    // Typing in Unit re-sorts by Unit and empties the Name search that the 'b' key had filled.
    QTest::keyClicks(unit, QStringLiteral("pat"));
    EXPECT_EQ(dialog->sorter().sortFieldName(), QStringLiteral("Unit"));
    EXPECT_EQ(dialog->searchEdit(SearchField::Name)->text(), QString());
    EXPECT_EQ(dialog->list().current().perNo, QStringLiteral("P100"));
    EXPECT_EQ(unit->text(), QStringLiteral("PATROL"));

    // Erasing shows no completion, and the search follows what is left.
    QTest::keyClick(unit, Qt::Key_Backspace);
    // Backspace removes only the selected completion "ROL" and offers no new one.
    EXPECT_EQ(unit->text(), QStringLiteral("PAT"));

    // Hostile text is only searched for: no row matches, the table is as it was.
    QTest::keyClick(unit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(unit, QStringLiteral("x'; DELETE FROM EMPMAST; --"));
    EXPECT_EQ(unit->text(), QStringLiteral("X'; DELETE FROM EMPMAST; --"));
    // Text that matches nothing leaves the current row where it was.
    EXPECT_EQ(dialog->list().current().perNo, QStringLiteral("P100"));
    EXPECT_EQ(data->employeeCount(), 9);

    // A quote in a name is found like any other letter.
    QTest::keyClicks(dialog->searchEdit(SearchField::Name), QStringLiteral("o'b"));
    // The quote in "o'b" is matched like a letter. Searching Name switches the sort back to Name
    // and empties Unit.
    EXPECT_EQ(dialog->list().current().perNo, QStringLiteral("P500"));
    EXPECT_EQ(dialog->sorter().sortFieldName(), QStringLiteral("Name"));
    EXPECT_EQ(unit->text(), QString());
}

TEST_P(LookupTest, UpAndDownMoveTheListFromAnywhereAndKeysInTheGridGoToTheSortedColumnsSearch)
{
    const auto dialog = open({}, QLatin1Char('b'));
    EXPECT_EQ(dialog->list().current().perNo, QStringLiteral("P200"));
    // Up and Down in a search field move the list by one row without changing the search text.
    QTest::keyClick(dialog->searchEdit(SearchField::Name), Qt::Key_Down);
    EXPECT_EQ(dialog->list().current().perNo, QStringLiteral("P500"));
    EXPECT_EQ(dialog->searchEdit(SearchField::Name)->text(), QStringLiteral("BAKER, BOB")) << "the search stays";
    QTest::keyClick(dialog->searchEdit(SearchField::Unit), Qt::Key_Up);
    EXPECT_EQ(dialog->list().current().perNo, QStringLiteral("P200"));

    dialog->grid()->setFocus();
    // Moving in the grid empties every search; the list is in name order, with BAKER, BOB (P200)
    // just before P500.
    QTest::keyClick(dialog->grid(), Qt::Key_Down);
    EXPECT_EQ(dialog->list().current().perNo, QStringLiteral("P500"));
    EXPECT_EQ(dialog->grid()->currentIndex().row(), 2);
    EXPECT_EQ(dialog->searchEdit(SearchField::Name)->text(), QString()) << "moving in the grid empties the searches";

    // A letter typed in the grid goes to the search of the sorted column (Name here), so the "m"
    // that follows completes to SMITH, JANE, which sorts before SMITH, JOHN.
    QTest::keyClick(dialog->grid(), Qt::Key_S);
    QTest::keyClicks(dialog->searchEdit(SearchField::Name), QStringLiteral("m"));
    EXPECT_TRUE(dialog->searchEdit(SearchField::Name)->hasFocus());
    EXPECT_EQ(dialog->list().current().perNo, QStringLiteral("P301"));
    EXPECT_EQ(dialog->searchEdit(SearchField::Name)->text(), QStringLiteral("SMITH, JANE"));
}

TEST_P(LookupTest, AClickOnATitleSortsAndFocusesThatColumnsSearch)
{
    const auto dialog = open({});
    QHeaderView* header = dialog->grid()->horizontalHeader();
    // Section 3 is the Unit column: clicking its title sorts by Unit, then Name, and focuses the
    // Unit search.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(3) + 5, 5));
    EXPECT_EQ(dialog->sorter().sortExpression(), QStringLiteral("Unit,Name"));
    EXPECT_TRUE(dialog->searchEdit(SearchField::Unit)->hasFocus());

    // The personnel number search starts with the agency's prefix and drops it when nothing followed.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(2) + 5, 5));
    QLineEdit* perNo = dialog->searchEdit(SearchField::PerNo);
    EXPECT_TRUE(perNo->hasFocus());
    // The prefix is the agency abbreviation, the two-digit current year, then "PER".
    const QString prefix = QStringLiteral("SO") + QDate::currentDate().toString(QStringLiteral("yy")) + QStringLiteral("PER");
    EXPECT_EQ(perNo->text(), prefix);
    dialog->searchEdit(SearchField::CallNo)->setFocus();
    // Leaving the field with nothing after the prefix empties it.
    EXPECT_EQ(perNo->text(), QString());
    perNo->setFocus();
    QTest::keyClicks(perNo, QStringLiteral("12"));
    dialog->grid()->setFocus();
    // On leaving, the typed "12" is padded with zeros to six digits after the prefix.
    EXPECT_EQ(perNo->text(), prefix + QStringLiteral("000012"));
}

TEST_P(LookupTest, OkReturnsTheEmployeeWithItsCallNumberTrimmed)
{
    whenLookupOpens([](SearchEmpMastDialog& dialog) {
        // Without an assigned employee there is neither a remove button nor a removal row.
        EXPECT_FALSE(dialog.removeButton()->isVisible());
        EXPECT_FALSE(dialog.list().hasRemovalRow());
        choose(dialog, QStringLiteral("ADAMS, AMY"));
        QTest::keyClick(dialog.searchEdit(SearchField::Name), Qt::Key_Return);
    });
    Employee employee;
    EXPECT_TRUE(SearchEmpMastDialog::lookUpEmployee(employee, role, data->db.get()));
    // The Employee fields are personnel number, name, call number, unit and agency; the call
    // number comes back trimmed as "12".
    EXPECT_EQ(employee, (Employee{"P100", "ADAMS, AMY", "12", "PATROL", "SO"}));

    employee = {};
    whenLookupOpens([](SearchEmpMastDialog& dialog) {
        const QTableView* grid = dialog.grid();
        // Row 4 of the grid is SMITH, JANE. The click selects it and the double click returns that
        // employee.
        const QRect cell = grid->visualRect(grid->model()->index(4, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    });
    EXPECT_TRUE(SearchEmpMastDialog::lookUpEmployee(employee, role, data->db.get()));
    EXPECT_EQ(employee, (Employee{"P301", "SMITH, JANE", "32", "LAB", "PD"}));
}

TEST_P(LookupTest, CancelAndEscapeLeaveTheCallersValues)
{
    const Employee assigned{"P300", "SMITH, JOHN", "31", "PATROL", "SO"};
    Employee employee = assigned;
    whenLookupOpens([](SearchEmpMastDialog& dialog) {
        choose(dialog, QStringLiteral("BAKER, BOB"));
        dialog.cancelButton()->click();
    });
    // Cancel and Escape return false and leave the caller's Employee exactly as it was.
    EXPECT_FALSE(SearchEmpMastDialog::lookUpEmployee(employee, role, data->db.get(), QLatin1Char('B')));
    EXPECT_EQ(employee, assigned);

    whenLookupOpens([](SearchEmpMastDialog& dialog) {
        choose(dialog, QStringLiteral("BAKER, BOB"));
        QTest::keyClick(dialog.searchEdit(SearchField::Name), Qt::Key_Escape);
    });
    EXPECT_FALSE(SearchEmpMastDialog::lookUpEmployee(employee, role, data->db.get()));
    EXPECT_EQ(employee, assigned);
}

struct RemovalCase
{
    const char* label;
    // When prevention is non-empty, the lookup shows that text as a warning instead of asking for
    // confirmation, and nothing is removed.
    bool byButton; // else by the removal row
    const char* prevention;
    PromptAnswer answer;
};

void PrintTo(const RemovalCase& c, std::ostream* os)
{
    *os << c.label;
}

const RemovalCase removalCases[] = {
    {"RowConfirmed", false, "", PromptAnswer::Yes},
    {"ButtonConfirmed", true, "", PromptAnswer::Yes},
    {"RowDeclined", false, "", PromptAnswer::No},
    {"ButtonPrevented", true, "The officer signed the result and stays assigned.", PromptAnswer::No},
    {"RowPrevented", false, "The officer signed the result and stays assigned.", PromptAnswer::No},
};

// A separate fixture so that each removal case runs once per engine, with a fresh employee
// database that is skipped when the engine is unavailable.
class LookupRemoval : public ::testing::TestWithParam<std::tuple<Engine, RemovalCase>>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(GetParam()));
        data = std::make_unique<EmployeeDatabase>(std::get<0>(GetParam()));
    }
    std::unique_ptr<EmployeeDatabase> data;
    TemporaryGeometryStore geometry;
};

TEST_P(LookupRemoval, RemovingTheAssignedEmployeeIsAskedOrRefused)
{
    const RemovalCase& c = std::get<1>(GetParam());
    const QString prevention = QString::fromUtf8(c.prevention);
    // Removal happens only when nothing prevents it and the user answers Yes.
    const bool removes = prevention.isEmpty() && c.answer == PromptAnswer::Yes;
    const Employee assigned{"P300", "SMITH, JOHN", "31", "PATROL", "SO"};
    Employee employee = assigned;
    // The scripted prompter expects exactly the one prompt set up below.
    ScriptedPrompter prompts;
    if (!prevention.isEmpty())
        prompts.expectWarning(prevention);
    else
        prompts.expectConfirm(c.answer, QStringLiteral("Remove Assigned Officer?"));
    whenLookupOpens([&](SearchEmpMastDialog& dialog) {
        EXPECT_TRUE(dialog.removeButton()->isVisible());
        EXPECT_EQ(dialog.removeButton()->toolTip(), QStringLiteral("Remove Assigned Officer"));
        EXPECT_EQ(dialog.list().current().perNo, QStringLiteral("P300")) << "the list starts on the assigned employee";
        if (c.byButton) {
            dialog.removeButton()->click();
        } else {
            // The removal row is row 0, and OK on it asks to remove, just as the button does.
            choose(dialog, QStringLiteral("<Remove Assigned Officer>"));
            EXPECT_EQ(dialog.grid()->currentIndex().row(), 0);
            dialog.okButton()->click();
        }
        // The lookup closes only when the removal goes through; a declined or prevented removal
        // leaves it open.
        EXPECT_EQ(dialog.isVisible(), !removes);
        if (dialog.isVisible()) {
            // The refused removal is forgotten: OK on an employee now chooses that employee.
            choose(dialog, QStringLiteral("BAKER, BOB"));
            dialog.okButton()->click();
        }
    });
    // Both paths return true: a removal clears the Employee, and the other cases return BAKER, BOB
    // as chosen after the refusal.
    EXPECT_TRUE(SearchEmpMastDialog::lookUpEmployee(employee, role, data->db.get(), {}, SearchField::Name, prevention));
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(employee, (removes ? Employee{} : Employee{"P200", "BAKER, BOB", "7", "DETECTIVES", "SO"}));
}

TEST(Lookup, WithoutAConnectionTheUserIsToldAndNothingChanges)
{
    ScriptedPrompter prompts;
    prompts.expectError(QStringLiteral("The employee list cannot be shown: there is no connection to the employee database."));
    Employee employee{"P1", "A", "1", "U", "SO"};
    // Without a connection the user gets the error prompt, the lookup returns false, and the
    // Employee is not touched.
    EXPECT_FALSE(SearchEmpMastDialog::lookUpEmployee(employee, role, nullptr));
    EXPECT_EQ(employee, (Employee{"P1", "A", "1", "U", "SO"}));
}

std::string removalCaseName(const ::testing::TestParamInfo<std::tuple<Engine, RemovalCase>>& info)
{
    return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
}

INSTANTIATE_TEST_SUITE_P(Engines, LookupTest, ::testing::ValuesIn(allEngines()), engineParamName);
// Each removal case runs on every engine, named engine_label.
INSTANTIATE_TEST_SUITE_P(Engines, LookupRemoval,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(removalCases)), removalCaseName);
