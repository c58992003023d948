/*
 * Tests the SQL helper routines in two groups. The first group covers pure string functions that
 * toggle, strip and merge ORDER BY terms, cut the WHERE clause out of a statement, and inline
 * parameter values as literals. The second group runs against each available engine and covers
 * routines that change a query's WHERE line or ORDER BY and reopen it, reopen with named
 * parameters, and look up a single value. The database cases share a fixture that builds a
 * four-row NAMES table. They count reopens through the query's afterOpen hook to see when a
 * routine reopens and when it leaves the query alone.
 */
#include "db/Error.h"
#include "db/SqlRoutines.h"
#include "db/WdMSQuery.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>

using namespace ek;
using namespace ek::sqlroutines;
using namespace ek::test;

namespace {

// One toggle case: an ORDER BY text and the text toggleOrderBy must return for it.
struct OrderCase
{
    const char* input;
    const char* toggled;
};
// Lets gtest name a case by its input text in test output.
void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.input;
}
class ToggleOrder : public ::testing::TestWithParam<OrderCase>
{
};

} // namespace

TEST_P(ToggleOrder, FlipsEveryTerm)
{
    EXPECT_EQ(toggleOrderBy(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().toggled));
}

// The cases show the rules: a term with no direction gets DESC, DESC becomes ASC and ASC becomes
// DESC. Terms come back upper-cased and joined by a bare comma with blanks dropped, so "name, date
// desc" gives "NAME DESC,DATE ASC".
INSTANTIATE_TEST_SUITE_P(Cases, ToggleOrder,
                         ::testing::Values(OrderCase{"NAME", "NAME DESC"}, OrderCase{"NAME DESC", "NAME ASC"},
                                           OrderCase{"NAME ASC", "NAME DESC"}, OrderCase{"name, date desc", "NAME DESC,DATE ASC"},
                                           OrderCase{"F.EVPNO ASC , F.DESCRIPT", "F.EVPNO DESC,F.DESCRIPT DESC"}));

TEST(OrderBy, StripAndMerge)
{
    EXPECT_EQ(stripSortDirection("NAME DESC"), "NAME");
    EXPECT_EQ(stripSortDirection("NAME ASC"), "NAME");
    // The second list's terms are added only when their column is absent, ignoring case and
    // direction. Here "a" is dropped because "A DESC" already holds A.
    EXPECT_EQ(mergeOrderBy("A DESC", "a, B"), "A DESC,B");
    // With an empty first list the result is just the second list, upper-cased.
    EXPECT_EQ(mergeOrderBy("", "x"), "X");
    // Three toggles run NAME to NAME DESC, then to NAME ASC, then back to NAME DESC.
    EXPECT_EQ(toggleOrderByTerm(toggleOrderByTerm(toggleOrderByTerm("NAME"))), "NAME DESC");
}

TEST(WhereClause, EndsAtTheNextTopLevelClause)
{
    // The clause ends at the first top-level ORDER BY. The subquery's own WHERE and ORDER BY
    // inside parentheses do not end it, and the line breaks and blanks after WHERE are dropped.
    EXPECT_EQ(whereClauseOf("SELECT * FROM T\nWHERE\n  A = 1 AND B IN (SELECT X FROM Y WHERE Z = 2 ORDER BY X)\nORDER BY A"),
              "A = 1 AND B IN (SELECT X FROM Y WHERE Z = 2 ORDER BY X)");
    // A keyword inside a quoted literal does not end the clause, while the later GROUP BY does.
    EXPECT_EQ(whereClauseOf("SELECT * FROM T WHERE A = 'ORDER BY' GROUP BY A"), "A = 'ORDER BY'");
    EXPECT_EQ(whereClauseOf("SELECT * FROM T"), "");
}

TEST(InlineParams, LiteralsAreSafeAndWholeTokensOnly)
{
    WdMSQuery q;
    // Names match as whole tokens, so :Agency does not replace the start of :AgencyAbbrev, and
    // ':Agency' inside quotes stays as written.
    q.setSql({"SELECT * FROM T", "WHERE", "A = :Agency AND B = :AgencyAbbrev AND C = ':Agency' AND D = :Amount AND E = :When AND F = :Flag AND G = :Nothing"});
    q.paramByName("Agency").value = "O'Hara";
    q.paramByName("AgencyAbbrev").value = "x' OR '1'='1";
    q.paramByName("Amount").value = 12.5;
    q.paramByName("When").value = QDateTime(QDate(2026, 2, 13), QTime(14, 5, 6));
    q.paramByName("Flag").value = true;
    q.paramByName("Nothing").value = QVariant();
    // Each value type has its own form: strings are quoted with inner quotes doubled, so a value
    // holding quotes stays one literal. Numbers are written bare, date-times are quoted as
    // year-month-day hour:minute:second, true becomes 1, and a null QVariant becomes NULL.
    EXPECT_EQ(getInlinedWhereClause(q),
              "A = 'O''Hara' AND B = 'x'' OR ''1''=''1' AND C = ':Agency' AND D = 12.5 AND E = '2026-02-13 14:05:06' AND F = 1 AND G = NULL");
}

namespace {

class SqlRoutinesDb : public ::testing::TestWithParam<Engine>
{
protected:
    // Skips the test when the engine is unavailable. Otherwise it creates a fresh Evidence
    // database holding rows K0 to K3 with ages 20 to 23; baker is the one lower-case name.
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        dbs = std::make_unique<TestDatabases>(GetParam(), QStringList{"Evidence"});
        db = dbs->connect("Evidence");
        db->executeNonQuery("CREATE TABLE NAMES (UniqueKey VARCHAR(22) PRIMARY KEY, NAME VARCHAR(20), AGE INTEGER)");
        const QStringList names{"ADAMS", "baker", "CLARK", "DAVIS"};
        for (int i = 0; i < names.size(); ++i)
            db->exec("INSERT INTO NAMES VALUES (:k, :n, :a)", {{"k", QString("K%1").arg(i)}, {"n", names[i]}, {"a", 20 + i}});
    }
    // Owns the test databases for the engine.
    std::unique_ptr<TestDatabases> dbs;
    // Declared after dbs, so this connection is destroyed before the databases it points into.
    std::unique_ptr<WdSqlDatabase> db;
};

} // namespace

TEST_P(SqlRoutinesDb, ReplaceWhereLineKeepsPositionAndSkipsSameCondition)
{
    WdMSQuery q(db.get(), {"SELECT * FROM NAMES", "WHERE", "1=1", "ORDER BY NAME"});
    q.open();
    ASSERT_TRUE(q.locate("UniqueKey", "K2"));
    int opens = 0;
    q.afterOpen = [&](DataSet&) { ++opens; };
    // The new condition reopens the query once, and the query returns to the record it was on, K2,
    // rather than the first row.
    replaceWhereLine(q, "AGE >= 21");
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(q.text("UniqueKey"), "K2");
    EXPECT_EQ(getWhereLine(q), "AGE >= 21");
    // The same condition with other case and outer blanks counts as unchanged, so there is no
    // second reopen.
    replaceWhereLine(q, "  age >= 21 ");
    EXPECT_EQ(opens, 1);
}

TEST_P(SqlRoutinesDb, SetOrderByIfChangedReopensOnlyOnChange)
{
    WdMSQuery q(db.get(), {"SELECT * FROM NAMES", "ORDER BY NAME,AGE"});
    q.open();
    int opens = 0;
    q.afterOpen = [&](DataSet&) { ++opens; };
    // The same terms in different case and spacing count as unchanged, so the query stays open and
    // is not reopened.
    setOrderByIfChangedSingle(q, "Name , Age");
    EXPECT_EQ(opens, 0);
    EXPECT_TRUE(q.isActive());
    // AGE DESC puts the oldest row first: DAVIS, at 23.
    setOrderByIfChangedSingle(q, "AGE DESC");
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(q.text("NAME"), "DAVIS");
}

TEST_P(SqlRoutinesDb, ReopenWithParamsNamesTheFailingDataSet)
{
    WdMSQuery q(db.get(), {"SELECT * FROM NAMES WHERE AGE > :MinAge AND NAME <> :Skip"});
    q.setObjectName("qryNames");
    // The semicolon-separated names pair with the list values in order. MinAge=20 keeps ages 21 to
    // 23, and Skip=CLARK removes one of them, leaving 2.
    reopenWithParam(q, "MinAge;Skip", QVariantList{20, "CLARK"});
    EXPECT_EQ(q.recordCount(), 2);
    try {
        // An unknown parameter raises Error, and its message ends with the data set's object name
        // on its own line.
        reopenWithParam(q, "NoSuchParam", 1);
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().endsWith("\nDataSet: qryNames")) << e.message().toStdString();
    }
}

TEST_P(SqlRoutinesDb, LookupValueBindsByPosition)
{
    // :Age binds the first list value by position; age 22 is CLARK.
    EXPECT_EQ(lookupValue(*db, "SELECT NAME FROM NAMES WHERE AGE = :Age", {22}).toString(), "CLARK");
    // No matching row gives a valid but null QVariant, which differs from an invalid one.
    const QVariant none = lookupValue(*db, "SELECT NAME FROM NAMES WHERE AGE = :Age", {99});
    EXPECT_TRUE(none.isValid());
    EXPECT_TRUE(none.isNull());
}

// One instance per engine from allEngines, each named by engineParamName.
INSTANTIATE_TEST_SUITE_P(Engines, SqlRoutinesDb, ::testing::ValuesIn(allEngines()), engineParamName);
