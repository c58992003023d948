/*
 * Checks, on each available database engine, which rows text and date filters really select.
 * Hostile values are stored in a fixture table with bound parameters and then searched for with
 * each filter kind. The engine's rows are compared with IDs that matches() computes in memory, so
 * a quote, wildcard or comment that escapes its literal shows up as wrong rows, a thrown error or
 * a shrunken table. The same values also pass through FilterList, ConditionLineList and WdMSQuery,
 * which rewrite the statement's condition line and reopen the query. Date tests cover end-of-day
 * inclusion, results limits, the empty data set and refused statements.
 */
#include "db/SqlText.h"
#include "db/WdMSQuery.h"
#include "search/BaseDateRangeFilter.h"
#include "search/FilterDates.h"
#include "search/ConditionLineList.h"
#include "search/FilterList.h"
#include "search/StringFilter.h"
#include "tests/support/TestDatabases.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// Text a user might type that is special to SQL, to LIKE, to the statement editing or to the engines.
QStringList hostileValues()
{
    // These become rows 0 to 18 in fixtureNames. The 990-character run and its 991-character near
    // miss both fit the NAME column's VARCHAR(2000).
    return {QStringLiteral("O'BRIEN"),
            QStringLiteral("100%"),
            QStringLiteral("A_B"),
            QStringLiteral("'; DROP TABLE FILTERFIX; --"),
            QStringLiteral("x' OR '1'='1"),
            QStringLiteral("/* open comment"),
            QStringLiteral("-- dash"),
            QStringLiteral("SELECT NAME FROM FILTERFIX"),
            QStringLiteral("semi;colon"),
            QStringLiteral("!bang!"),
            QStringLiteral("back\\slash"),
            QStringLiteral("[bracket]"),
            QStringLiteral("\"double\""),
            QStringLiteral(":Param ?"),
            QStringLiteral("&Where"),
            QStringLiteral("a,b"),
            QStringLiteral("Ωμέγα"),
            QStringLiteral("日本語テキスト"),
            QString(990, u'L')};
}

// The hostile values and near misses that a wildcard or a broken quote would also find.
QStringList fixtureNames()
{
    // The near misses come after the hostile values, so they get IDs 19 to 31 and the table holds
    // 32 rows. Each is something a broken filter would wrongly match. For example, StartsWith on
    // "100%" must return rows 1 and 21 ("100%Z") but not row 20 ("100X"), which a live % wildcard
    // would add. "AXB" is what an unescaped _ would find for "A_B".
    QStringList names = hostileValues();
    names << QStringLiteral("O'BRIENS") << QStringLiteral("100X") << QStringLiteral("100%Z") << QStringLiteral("AXB")
          << QStringLiteral("A_BC") << QStringLiteral("x") << QStringLiteral("'") << QStringLiteral("Ωμέγα2")
          << QString(990, u'L') + QStringLiteral("Z") << QStringLiteral("bang") << QStringLiteral("backslash")
          << QStringLiteral("zz&Where") << QStringLiteral("1");
    return names;
}

enum class Kind { Exact, StartsWith, Mask, InList };

struct KindCase
{
    Kind kind;
    const char* name;
};
// gtest finds this overload by argument-dependent lookup, so parameter dumps and failure messages
// show the short name.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds an enabled filter on NAME. Only StartsWith turns exact matching off. Mask keeps it on and
// relies on the %[VALUE]% mask to put wildcards around the value, which gives a contains search.
// InList switches multiple values on, and because its text is read as a list of quoted items, the
// single value is quoted first.
std::unique_ptr<StringFilter> makeFilter(Kind kind, const QString& value)
{
    auto f = std::make_unique<StringFilter>(QStringLiteral("NAME"), QString());
    f->setExactMatch(kind != Kind::StartsWith);
    if (kind == Kind::Mask)
        f->setFormatMask(QStringLiteral("%[VALUE]%"));
    f->setMultipleValues(kind == Kind::InList);
    f->setFieldString(kind == Kind::InList ? sqltext::quoted(value) : value);
    f->setEnabled(true);
    return f;
}

// This is the rule the database must agree with. InList gets exactly one quoted item, so it must
// behave as plain equality.
bool matches(Kind kind, const QString& name, const QString& value)
{
    switch (kind) {
    case Kind::Exact:
    case Kind::InList:
        return name == value;
    case Kind::StartsWith:
        return name.startsWith(value);
    case Kind::Mask:
        return name.contains(value);
    }
    return false;
}

class FilterOnEngine : public ::testing::TestWithParam<std::tuple<Engine, KindCase>>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(GetParam()));
        dbs = std::make_unique<TestDatabases>(std::get<0>(GetParam()), QStringList{QStringLiteral("Evidence")});
        db = dbs->connect(QStringLiteral("Evidence"));
        db->executeNonQuery(QStringLiteral("CREATE TABLE FILTERFIX (ID INTEGER NOT NULL, NAME VARCHAR(2000))"));
        const QStringList names = fixtureNames();
        // IDs equal list positions, which lets the tests turn indexes into expected IDs. Values
        // are bound rather than pasted, so the stored text is the raw value however the filters
        // quote it.
        for (int i = 0; i < names.size(); ++i)
            db->executeNonQuery(QStringLiteral("INSERT INTO FILTERFIX (ID, NAME) VALUES (:Id, :Name)"),
                                {{QStringLiteral("Id"), i}, {QStringLiteral("Name"), names[i]}});
    }

    // Pastes the condition verbatim after WHERE, so only filterStr is under test here. ORDER BY ID
    // keeps the result ascending, in the same order the expected IDs are collected.
    QList<int> idsWhere(const QString& condition)
    {
        QSqlQuery q = db->exec(QStringLiteral("SELECT ID FROM FILTERFIX WHERE ") + condition + QStringLiteral(" ORDER BY ID"));
        QList<int> ids;
        while (q.next())
            ids << q.value(0).toInt();
        return ids;
    }

    std::unique_ptr<TestDatabases> dbs;
    std::unique_ptr<WdSqlDatabase> db;
};

} // namespace

TEST_P(FilterOnEngine, HostileTextMatchesLiterally)
{
    const Kind kind = std::get<1>(GetParam()).kind;
    const QStringList names = fixtureNames();
    for (const QString& value : hostileValues()) {
        SCOPED_TRACE(value.left(40).toStdString());
        const QString condition = makeFilter(kind, value)->filterStr();
        QList<int> expected;
        for (int i = 0; i < names.size(); ++i)
            if (matches(kind, names[i], value))
                expected << i;
        QList<int> found;
        ASSERT_NO_THROW(found = idsWhere(condition)) << condition.toStdString();
        EXPECT_EQ(found, expected) << condition.left(200).toStdString();
    }
    // All 32 rows must remain. If any value had run as a statement of its own, such as the DROP
    // TABLE text, this count would differ or the query would fail.
    EXPECT_EQ(idsWhere(QStringLiteral("1 = 1")).size(), names.size()); // the table is still whole
}

// The same values now go through the search machinery. Applying the list replaces the line after
// "WHERE" (here "1=1") with the list's condition and reopens the query. One filter object is
// reused with only its value changed, so each apply must replace the previous condition rather
// than add to it.
TEST_P(FilterOnEngine, HostileTextThroughAppliedSearch)
{
    const Kind kind = std::get<1>(GetParam()).kind;
    const QStringList names = fixtureNames();
    WdMSQuery query(db.get(), {QStringLiteral("SELECT ID, NAME"), QStringLiteral("FROM FILTERFIX"), QStringLiteral("WHERE"),
                               QStringLiteral("1=1"), QStringLiteral("ORDER BY ID")});
    ConditionLineList target(query);
    FilterList list;
    list.target = &target;
    auto* f = list.add(makeFilter(kind, QString()));
    for (const QString& value : hostileValues()) {
        SCOPED_TRACE(value.left(40).toStdString());
        f->setFieldString(kind == Kind::InList ? sqltext::quoted(value) : value);
        ASSERT_NO_THROW(list.applyFilter()) << list.filterStr().left(200).toStdString();
        int expected = 0;
        for (const QString& n : names)
            expected += matches(kind, n, value) ? 1 : 0;
        EXPECT_EQ(query.recordCount(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, FilterOnEngine,
                         ::testing::Combine(::testing::ValuesIn(allEngines()),
                                            ::testing::Values(KindCase{Kind::Exact, "Exact"},
                                                              KindCase{Kind::StartsWith, "StartsWith"},
                                                              KindCase{Kind::Mask, "Mask"},
                                                              KindCase{Kind::InList, "InList"})),
                         [](const auto& info) {
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

namespace {

class DateRangeOnEngine : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        dbs = std::make_unique<TestDatabases>(GetParam(), QStringList{QStringLiteral("Evidence")});
        db = dbs->connect(QStringLiteral("Evidence"));
        // PostgreSQL has no DATETIME type, so it gets TIMESTAMP.
        const QString type = GetParam() == Engine::PostgreSQL ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME");
        db->executeNonQuery(QStringLiteral("CREATE TABLE SEENFIX (ID INTEGER NOT NULL, SEEN %1)").arg(type));
        // Rows 0 to 7 straddle day boundaries. They are: the last second before the first day of
        // the range, that day's midnight, a minute before midnight on an inner day, four moments
        // on the last day from midnight to its final second, and the midnight after that day.
        const QList<QDateTime> moments{
            QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59)),  QDateTime(QDate(2026, 3, 10), QTime(0, 0)),
            QDateTime(QDate(2026, 3, 14), QTime(23, 59)),     QDateTime(QDate(2026, 3, 15), QTime(0, 0)),
            QDateTime(QDate(2026, 3, 15), QTime(12, 0)),      QDateTime(QDate(2026, 3, 15), QTime(23, 30)),
            QDateTime(QDate(2026, 3, 15), QTime(23, 59, 59)), QDateTime(QDate(2026, 3, 16), QTime(0, 0))};
        for (int i = 0; i < moments.size(); ++i)
            db->executeNonQuery(QStringLiteral("INSERT INTO SEENFIX (ID, SEEN) VALUES (:Id, :Seen)"),
                                {{QStringLiteral("Id"), i}, {QStringLiteral("Seen"), moments[i]}});
    }

    std::unique_ptr<TestDatabases> dbs;
    std::unique_ptr<WdSqlDatabase> db;
};

} // namespace

TEST_P(DateRangeOnEngine, ToDayIncludesItsEvening)
{
    WdMSQuery query(db.get(), {QStringLiteral("SELECT ID"), QStringLiteral("FROM SEENFIX"), QStringLiteral("WHERE"),
                               QStringLiteral("1=1"), QStringLiteral("ORDER BY ID")});
    ConditionLineList target(query);
    FilterList list;
    list.target = &target;
    auto* seen = list.add(std::make_unique<BaseDateRangeFilter>(QStringLiteral("SEEN"), DateRange{}));
    seen->setEnabled(true);
    // This range must return rows 1 to 6. Row 0, one second early, and row 7, the next midnight,
    // stay out. Row 6 at 23:59:59 proves that the end day counts up to its last second rather than
    // stopping at its midnight.
    seen->setFieldDateRange({filterdates::toDayValue(QDate(2026, 3, 10)), filterdates::toDayValue(QDate(2026, 3, 15))});
    list.applyFilter();
    QList<int> ids;
    for (int row = 0; row < query.recordCount(); ++row)
        ids << query.valueAt(row, 0).toInt();
    EXPECT_EQ(ids, (QList<int>{1, 2, 3, 4, 5, 6}));

    seen->setFieldDateRange({filterdates::toDayValue(QDate(2026, 3, 15)), filterdates::toDayValue(QDate(2026, 3, 15))});
    list.applyFilter();
    EXPECT_EQ(query.recordCount(), 4); // midnight, noon, 23:30 and the last second
}

TEST_P(DateRangeOnEngine, ResultsLimitAndEmptyDataSet)
{
    WdMSQuery query(db.get(), {QStringLiteral("SELECT /*ids*/ ID"), QStringLiteral("FROM SEENFIX"), QStringLiteral("WHERE"),
                               QStringLiteral("1=1"), QStringLiteral("ORDER BY ID")});
    ConditionLineList target(query);
    FilterList list;
    list.target = &target;
    // A limit of 3 puts "TOP 3 " after SELECT and keeps the statement's own blank, hence the two
    // spaces. With no filters the condition line becomes "1 = 1".
    list.resultsLimit = 3;
    list.applyFilter();
    EXPECT_EQ(query.sql().first(), QStringLiteral("SELECT TOP 3  /*ids*/ ID"));
    EXPECT_EQ(query.sql()[3], QStringLiteral("1 = 1"));
    EXPECT_EQ(query.recordCount(), 3);
    // A second apply must see the existing TOP and leave it, not add another.
    list.applyFilter();
    EXPECT_EQ(query.sql().first(), QStringLiteral("SELECT TOP 3  /*ids*/ ID"));
    // A limit of 0 removes "TOP 3" but not the blanks around it, and all eight rows come back.
    list.resultsLimit = 0;
    list.applyFilter();
    EXPECT_EQ(query.sql().first(), QStringLiteral("SELECT  /*ids*/ ID"));
    EXPECT_EQ(query.recordCount(), 8);
    // The always-false "1 = 2" goes into the condition line and the query is opened, so the result
    // keeps its column but has no rows.
    list.openEmptyDataSet();
    EXPECT_EQ(query.sql()[3], QStringLiteral("1 = 2"));
    EXPECT_TRUE(query.isActive());
    EXPECT_EQ(query.recordCount(), 0);
    EXPECT_EQ(query.fieldCount(), 1);
}

// Here WHERE sits inside the only line. The condition line must be a line of its own after a line
// that is just WHERE, so applyFilter throws and the query is never opened.
TEST_P(DateRangeOnEngine, StatementWithoutConditionLineIsRefused)
{
    WdMSQuery query(db.get(), {QStringLiteral("SELECT ID FROM SEENFIX WHERE 1=1")});
    ConditionLineList target(query);
    FilterList list;
    list.target = &target;
    EXPECT_THROW(list.applyFilter(), Error);
    EXPECT_FALSE(query.isActive());
}

INSTANTIATE_TEST_SUITE_P(Engines, DateRangeOnEngine, ::testing::ValuesIn(allEngines()), engineParamName);

namespace {

// The condition with every literal's content blanked out: what the engine parses as code.
QString shapeOf(const QString& condition)
{
    // Rebuilds the condition from sqltext::split's segments, putting '?' in place of every string
    // literal. Two conditions get the same shape exactly when they differ only inside literals, so
    // a value that leaked out as code changes the shape.
    QString shape;
    for (const sqltext::Segment& s : sqltext::split(condition))
        shape += s.kind == sqltext::Segment::Kind::StringLiteral ? QStringLiteral("'?'") : s.text;
    return shape;
}

} // namespace

// Needs no database. For each of the five configurations, the shape produced for the harmless
// value "X" is the reference that every hostile value must reproduce.
TEST(HostileText, NeverChangesTheShapeOfAnyTextCondition)
{
    const std::vector<std::function<void(StringFilter&)>> kinds{
        [](StringFilter& f) { f.setExactMatch(true); },
        [](StringFilter& f) { f.setExactMatch(false); },
        [](StringFilter& f) { f.setUseSoundex(true); },
        [](StringFilter& f) { f.setFormatMask(QStringLiteral("%, [VALUE]%")); },
        [](StringFilter& f) { f.setMultipleValues(true); }};
    for (const auto& setup : kinds) {
        StringFilter benign(QStringLiteral("NAME"), QString());
        setup(benign);
        benign.setFieldString(QStringLiteral("X"));
        const QString expected = shapeOf(benign.filterStr());
        for (const QString& value : hostileValues()) {
            SCOPED_TRACE(value.left(40).toStdString());
            StringFilter f(QStringLiteral("NAME"), QString());
            setup(f);
            f.setFieldString(f.multipleValues() ? sqltext::quoted(value) : value);
            QString shape = shapeOf(f.filterStr());
            // The only difference tolerated is an ESCAPE clause, which a value containing LIKE
            // wildcard characters such as _ or % can add.
            shape.remove(QStringLiteral(" ESCAPE '?'"));
            EXPECT_EQ(shape, expected);
        }
    }
}
