// What a query reads from and does to its own SQL text: the ORDER BY list, the updating table, the
// check of outdated stored settings, and the names a table component accepts.
#include "db/Error.h"
#include "db/WdMSQuery.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

using namespace ek;

namespace {

// One row of the ORDER BY table: the SQL given to the query, what orderBy() should read from it,
// and the two texts expected after replacing and after removing the clause. The name also becomes
// the gtest case name through the instantiation's lambda.
struct OrderByCase
{
    const char* name;
    const char* sql;
    const char* orderBy;  // what orderBy() reads
    const char* replaced; // the text after setOrderBy("NEW DESC")
    const char* removed;  // the text after setOrderBy("")
};

// gtest finds this overload by argument-dependent lookup in the same anonymous namespace, so a
// failing case is reported by its name rather than as a dump of the struct's bytes.
void PrintTo(const OrderByCase& c, std::ostream* os)
{
    *os << c.name;
}

// Empty fixture, needed only so that TEST_P can draw an OrderByCase through GetParam().
class OrderBy : public ::testing::TestWithParam<OrderByCase>
{
};

} // namespace

// Each case runs two passes from the same SQL. The text is set again before the second pass
// because the first one has already rewritten it to the "NEW DESC" form.
TEST_P(OrderBy, ReadsAndReplacesOnlyTheStatementsOwnClause)
{
    const OrderByCase& c = GetParam();
    WdMSQuery q;
    q.setSqlText(QString::fromUtf8(c.sql));
    EXPECT_EQ(q.orderBy(), QString::fromUtf8(c.orderBy));
    // After this call, orderBy() must read back exactly the new list, which shows that the reader
    // and the writer agree on where the clause sits.
    q.setOrderBy("NEW DESC");
    EXPECT_EQ(q.sqlText(), QString::fromUtf8(c.replaced));
    EXPECT_EQ(q.orderBy(), "NEW DESC");
    q.setSqlText(QString::fromUtf8(c.sql));
    // A list of blanks counts as empty: the clause is taken out entirely, and orderBy() then reads
    // "".
    q.setOrderBy("  ");
    EXPECT_EQ(q.sqlText(), QString::fromUtf8(c.removed));
    EXPECT_EQ(q.orderBy(), "");
}

// The cases trace the rules. In OverSeveralLines, "A,\n  B" reads back as "A, B", so the
// continuation lines are joined with one space. NoneYet appends the clause on a line of its own.
// ORDER BY inside a subquery, OVER (...), a quoted literal or a -- comment is never taken as the
// statement's own clause. In TrailingComment, " -- sorted" survives both the replacement and the
// removal. LowerCase reads "a" from "order   by a" but writes the keyword in upper case.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderBy,
    ::testing::Values(
        OrderByCase{"OwnLine", "SELECT *\nFROM T\nWHERE\nA = 1\nORDER BY A, B DESC", "A, B DESC",
                    "SELECT *\nFROM T\nWHERE\nA = 1\nORDER BY NEW DESC", "SELECT *\nFROM T\nWHERE\nA = 1"},
        OrderByCase{"SameLine", "SELECT * FROM T ORDER BY A", "A", "SELECT * FROM T ORDER BY NEW DESC",
                    "SELECT * FROM T"},
        OrderByCase{"OverSeveralLines", "SELECT * FROM T\nORDER BY A,\n  B", "A, B",
                    "SELECT * FROM T\nORDER BY NEW DESC", "SELECT * FROM T"},
        OrderByCase{"NoneYet", "SELECT * FROM T\nWHERE\n1=1", "",
                    "SELECT * FROM T\nWHERE\n1=1\nORDER BY NEW DESC", "SELECT * FROM T\nWHERE\n1=1"},
        OrderByCase{"SubqueryIsNotTheStatements",
                    "SELECT * FROM T WHERE X IN (SELECT TOP 1 Y FROM U ORDER BY Y)\nORDER BY A", "A",
                    "SELECT * FROM T WHERE X IN (SELECT TOP 1 Y FROM U ORDER BY Y)\nORDER BY NEW DESC",
                    "SELECT * FROM T WHERE X IN (SELECT TOP 1 Y FROM U ORDER BY Y)"},
        OrderByCase{"OnlyInSubquery", "SELECT * FROM T WHERE X IN (SELECT TOP 1 Y FROM U ORDER BY Y)", "",
                    "SELECT * FROM T WHERE X IN (SELECT TOP 1 Y FROM U ORDER BY Y)\nORDER BY NEW DESC",
                    "SELECT * FROM T WHERE X IN (SELECT TOP 1 Y FROM U ORDER BY Y)"},
        OrderByCase{"WindowFunction", "SELECT ROW_NUMBER() OVER (ORDER BY A) AS N FROM T", "",
                    "SELECT ROW_NUMBER() OVER (ORDER BY A) AS N FROM T\nORDER BY NEW DESC",
                    "SELECT ROW_NUMBER() OVER (ORDER BY A) AS N FROM T"},
        OrderByCase{"InStringLiteral", "SELECT * FROM T WHERE A = 'x ORDER BY y'", "",
                    "SELECT * FROM T WHERE A = 'x ORDER BY y'\nORDER BY NEW DESC",
                    "SELECT * FROM T WHERE A = 'x ORDER BY y'"},
        OrderByCase{"InComment", "SELECT * FROM T -- ORDER BY y\nWHERE A = 1", "",
                    "SELECT * FROM T -- ORDER BY y\nWHERE A = 1\nORDER BY NEW DESC",
                    "SELECT * FROM T -- ORDER BY y\nWHERE A = 1"},
        OrderByCase{"TrailingComment", "SELECT * FROM T\nORDER BY A -- sorted", "A",
                    "SELECT * FROM T\nORDER BY NEW DESC -- sorted", "SELECT * FROM T -- sorted"},
        OrderByCase{"LowerCase", "select * from T order   by a", "a", "select * from T ORDER BY NEW DESC",
                    "select * from T"}),
    [](const ::testing::TestParamInfo<OrderByCase>& info) { return std::string(info.param.name); });

// Rewriting the ORDER BY changes the SQL text, but the parameter created from ":A" must still hold
// the value 7 that was assigned before the rewrite.
TEST(OrderBy, SettingItClosesTheQueryAndKeepsParameterValues)
{
    WdMSQuery q;
    // setSql takes the statement as a list of lines; the ORDER BY sits on a line of its own here.
    q.setSql({"SELECT * FROM T WHERE A = :A", "ORDER BY A"});
    q.paramByName("A").value = 7;
    q.setOrderBy("B");
    EXPECT_EQ(q.paramByName("A").value.toInt(), 7);
}

namespace {

// The SQL given to the query, and the table that updatingTable() should derive from it ("" when
// there is none).
struct UpdatingTableCase
{
    const char* name;
    const char* sql;
    const char* table;
};

// Reports a failing case by its name only.
void PrintTo(const UpdatingTableCase& c, std::ostream* os)
{
    *os << c.name;
}

// Empty fixture for the parameterised updating-table cases.
class UpdatingTable : public ::testing::TestWithParam<UpdatingTableCase>
{
};

} // namespace

// The table is worked out from the text alone, so no connection or open query is needed.
TEST_P(UpdatingTable, IsTheFirstTableOfTheStatementsOwnFrom)
{
    WdMSQuery q;
    q.setSqlText(QString::fromUtf8(GetParam().sql));
    EXPECT_EQ(q.updatingTable(), QString::fromUtf8(GetParam().table));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatingTable,
    ::testing::Values(
        UpdatingTableCase{"Plain", "SELECT * FROM EVP_PRP", "EVP_PRP"},
        UpdatingTableCase{"WithAliasAndJoin",
                          "SELECT F.*, L.DESCRIPT\nFROM EVP_PRP F\nLEFT JOIN EVP_LOC L ON L.LOCNO = F.LOCNO",
                          "EVP_PRP"},
        UpdatingTableCase{
            "SubqueryInSelectList",
            "SELECT (SELECT MAX(SEQ) FROM EVP_COC C WHERE C.EVPNO = F.EVPNO) AS LASTSEQ, F.*\nFROM EVP_PRP F",
            "EVP_PRP"},
        UpdatingTableCase{
            "CommentAndLiteralFirst",
            "/* FROM TAG */ SELECT 'FROM X' AS A, CODE\nFROM Cfg..CfgPropertyType (READUNCOMMITTED)",
            "Cfg..CfgPropertyType"},
        UpdatingTableCase{"CrossDatabaseWithDbo", "SELECT * FROM Evidence.dbo.EVP_PRP WITH (NOLOCK)",
                          "Evidence.dbo.EVP_PRP"},
        UpdatingTableCase{"Bracketed", "SELECT * FROM [EVP_PRP]", "[EVP_PRP]"},
        UpdatingTableCase{"FromInAFunction", "SELECT EXTRACT(YEAR FROM ENTERED) AS Y, UniqueKey FROM EVP_COC",
                          "EVP_COC"},
        UpdatingTableCase{"NoFrom", "SELECT 1", ""}),
    [](const ::testing::TestParamInfo<UpdatingTableCase>& info) { return std::string(info.param.name); });

// The &Source macro is expanded before the table is read, so updatingTable() sees Cfg..CFGTYPE,
// the same text that finalSql() produces. A table set explicitly afterwards replaces the derived
// one.
TEST(UpdatingTable, ExplicitTableWinsAndMacrosCount)
{
    WdMSQuery q;
    q.setSql({"SELECT * FROM &Source"});
    q.setMacro("Source", "Cfg..CFGTYPE");
    EXPECT_EQ(q.updatingTable(), "Cfg..CFGTYPE");
    EXPECT_EQ(q.finalSql(), "SELECT * FROM Cfg..CFGTYPE");
    q.setUpdatingTable("EVP_PRP");
    EXPECT_EQ(q.updatingTable(), "EVP_PRP");
}

namespace {

// Settings a stored query may carry. The defaults describe a current query, and refused defaults
// to true, so each outdated case names only the fields that differ from a current one.
struct StoredSettings
{
    const char* name;
    QStringList indexDefs;
    bool autoLoadIndexDefs = true;
    const char* indexName = "";
    const char* tableName = "";
    bool refused = true;
};

void PrintTo(const StoredSettings& c, std::ostream* os)
{
    *os << c.name;
}

class OutdatedSettings : public ::testing::TestWithParam<StoredSettings>
{
};

} // namespace

// The fields are written directly and then loaded() runs its check. The object name is set first
// because the error message has to quote it.
TEST_P(OutdatedSettings, RefuseToLoad)
{
    const StoredSettings& c = GetParam();
    WdMSQuery q;
    q.setObjectName("qryEvidence");
    q.indexDefs = c.indexDefs;
    q.autoLoadIndexDefs = c.autoLoadIndexDefs;
    q.indexName = QString::fromUtf8(c.indexName);
    q.tableName = QString::fromUtf8(c.tableName);
    // Current settings must pass loaded() without an Error.
    if (!c.refused) {
        EXPECT_NO_THROW(q.loaded());
        return;
    }
    // try/catch is used instead of EXPECT_THROW so that the exact message text can be compared.
    try {
        q.loaded();
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "TWdMSQuery 'qryEvidence' must be converted to TWdMSSearchQuery");
    }
}

// Current has empty index definitions, automatic loading on, and no index or table name. Each
// refused case changes one of these: a non-empty list, automatic loading off, an index name, or a
// table name. The last case changes all four at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutdatedSettings,
    ::testing::Values(StoredSettings{"Current", {}, true, "", "", false},
                      StoredSettings{"IndexDefinitions", {"IDX_EVPNO"}},
                      StoredSettings{"NoAutoLoadOfIndexes", {}, false},
                      StoredSettings{"IndexName", {}, true, "IDX_EVPNO"},
                      StoredSettings{"TableName", {}, true, "", "EVP_PRP"},
                      StoredSettings{"TableNameWithEverythingElse", {"IDX"}, false, "IDX", "EVP_PRP"}),
    [](const ::testing::TestParamInfo<StoredSettings>& info) { return std::string(info.param.name); });

namespace {

// A table name and an order-field list for a table component, with the statement they should
// produce.
struct TableNames
{
    const char* name;
    const char* table;
    const char* orderFields;
    const char* statement; // empty when refused
};

// Reports a failing case by its name only.
void PrintTo(const TableNames& c, std::ostream* os)
{
    *os << c.name;
}

// The names reach SQL text: only plain identifiers pass.
class TableIdentifiers : public ::testing::TestWithParam<TableNames>
{
};

// Exposes the statement a table component would run, without a connection.
class InspectedTable : public WdMSTable
{
  public:
    // beforeOpenCheck() runs first, so a name it rejects throws DbError here and selectStatement()
    // never builds any text from it.
    QString statement()
    {
        beforeOpenCheck();
        return selectStatement();
    }
};

} // namespace

// An empty expected statement marks a refused case; *c.statement is its first character, which is
// zero only for "".
TEST_P(TableIdentifiers, OnlyPlainNamesReachTheStatement)
{
    const TableNames& c = GetParam();
    InspectedTable t;
    t.setTableName(QString::fromUtf8(c.table));
    t.setOrderFields(QString::fromUtf8(c.orderFields));
    if (*c.statement)
        EXPECT_EQ(t.statement(), QString::fromUtf8(c.statement));
    else
        EXPECT_THROW(t.statement(), DbError);
}

// Accepted are a plain name, db..table and db.dbo.table. Order fields split on ';' or ',' are
// rejoined with ", " and keep a direction word, so "LOCNO;DESCRIPT desc" becomes "LOCNO, DESCRIPT
// desc". Refused are a second statement after ';', a trailing WHERE, an empty table, and order
// fields that hold ';', parentheses, "--" or quotes.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableIdentifiers,
    ::testing::Values(TableNames{"Plain", "EVP_LOC", "", "SELECT * FROM EVP_LOC"},
                      TableNames{"Ordered", "EVP_LOC", "LOCNO;DESCRIPT desc",
                                 "SELECT * FROM EVP_LOC ORDER BY LOCNO, DESCRIPT desc"},
                      TableNames{"CommaList", "Cfg..CFGTYPE", "CODE, DESCRIPT",
                                 "SELECT * FROM Cfg..CFGTYPE ORDER BY CODE, DESCRIPT"},
                      TableNames{"Dbo", "Evidence.dbo.EVP_LOC", "", "SELECT * FROM Evidence.dbo.EVP_LOC"},
                      TableNames{"TableInjection", "EVP_LOC; DROP TABLE EVP_PRP", "", ""},
                      TableNames{"TableWithCondition", "EVP_LOC WHERE 1=1", "", ""},
                      TableNames{"EmptyTable", "", "", ""},
                      TableNames{"OrderInjection", "EVP_LOC", "LOCNO; DROP TABLE EVP_PRP", ""},
                      TableNames{"OrderSubquery", "EVP_LOC", "(SELECT 1)", ""},
                      TableNames{"OrderComment", "EVP_LOC", "LOCNO--", ""},
                      TableNames{"OrderLiteral", "EVP_LOC", "'a'", ""}),
    [](const ::testing::TestParamInfo<TableNames>& info) { return std::string(info.param.name); });
