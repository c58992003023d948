// The dialects' fixed list of translations, per engine, each translated statement also run on its
// engine against a connection to Evidence with Cfg beside it.
#include "db/RowReader.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "db/WdSqlDatabase.h"
#include "tests/support/TestDatabases.h"

#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// One entry of the fixed table: the statement as the suite writes it, and the exact text the
// SQLite and PostgreSQL dialects must make of it. The name also ends the test's name.
struct Translation
{
    const char* name;
    const char* suite;
    const char* sqlite;
    const char* postgres;
    // The default of -1 turns the count check off, as for the closing UPDATE. The fixture has 12
    // rows, so TopWithOrderBy expects 12 although it asks for 1000.
    int rows = -1; // rows the statement returns on the fixture, when that says something
};

// gtest calls this to show a parameter in failure messages. Printing the name alone keeps those
// messages short and readable.
void PrintTo(const Translation& t, std::ostream* os)
{
    *os << t.name;
}

// Counts follow the fixture built in EngineAcceptsTheTranslation: rows E1 to E12 with QTY equal to
// i, and NOTE 'GUN' on odd i and NULL on even i. So QTY > 3 gives 9 rows, QTY > 10 gives 2, and
// NOTE IS NULL gives 6. LIKE 'gu%' gives the 6 odd rows on both engines, and NOTE = 'gun' gives 0
// because equality on ITEMS stays exact. DISTINCT NOTE gives 2, 'GUN' and NULL, and the subquery
// QTY > 11 leaves only row 12.
const Translation translations[] = {
    {"TopBecomesLimit", "SELECT TOP 5 EVPNO FROM ITEMS", "SELECT EVPNO FROM ITEMS LIMIT 5",
     "SELECT EVPNO FROM ITEMS LIMIT 5", 5},
    {"TopAfterCommentTag", "/* 000042-000000 */ SELECT TOP 10 * FROM ITEMS",
     "/* 000042-000000 */ SELECT * FROM ITEMS LIMIT 10", "/* 000042-000000 */ SELECT * FROM ITEMS LIMIT 10",
     10},
    {"TopAfterTagAndComment", "/* 000042-000000 */\n/* newest first */\nSELECT TOP 3 EVPNO\nFROM ITEMS",
     "/* 000042-000000 */\n/* newest first */\nSELECT EVPNO\nFROM ITEMS LIMIT 3",
     "/* 000042-000000 */\n/* newest first */\nSELECT EVPNO\nFROM ITEMS LIMIT 3", 3},
    {"TopAfterLineComment", "-- list\nselect top 2 EVPNO from ITEMS",
     "-- list\nselect EVPNO from ITEMS LIMIT 2", "-- list\nselect EVPNO from ITEMS LIMIT 2", 2},
    {"TopWithDistinct", "SELECT DISTINCT TOP 2 QTY FROM ITEMS", "SELECT DISTINCT QTY FROM ITEMS LIMIT 2",
     "SELECT DISTINCT QTY FROM ITEMS LIMIT 2", 2},
    {"TopInParentheses", "SELECT TOP (7) EVPNO FROM ITEMS", "SELECT EVPNO FROM ITEMS LIMIT 7",
     "SELECT EVPNO FROM ITEMS LIMIT 7", 7},
    {"TopWithOrderBy", "SELECT TOP 1000 EVPNO\nFROM ITEMS\nORDER BY EVPNO DESC",
     "SELECT EVPNO\nFROM ITEMS\nORDER BY EVPNO DESC LIMIT 1000",
     "SELECT EVPNO\nFROM ITEMS\nORDER BY EVPNO DESC NULLS LAST LIMIT 1000", 12},
    {"TopBeforeSemicolon", "SELECT TOP 4 EVPNO FROM ITEMS;", "SELECT EVPNO FROM ITEMS LIMIT 4;",
     "SELECT EVPNO FROM ITEMS LIMIT 4;", 4},
    {"TopBeforeCommentAndSemicolon", "SELECT TOP 4 EVPNO FROM ITEMS /* newest */ ;",
     "SELECT EVPNO FROM ITEMS LIMIT 4 /* newest */ ;", "SELECT EVPNO FROM ITEMS LIMIT 4 /* newest */ ;", 4},
    {"TopBeforeTrailingComment", "SELECT TOP 4 EVPNO FROM ITEMS -- newest",
     "SELECT EVPNO FROM ITEMS LIMIT 4 -- newest", "SELECT EVPNO FROM ITEMS LIMIT 4 -- newest", 4},
    {"TopAfterLiteral", "SELECT TOP 1 EVPNO FROM ITEMS WHERE NOTE <> 'x'",
     "SELECT EVPNO FROM ITEMS WHERE NOTE <> 'x' LIMIT 1", "SELECT EVPNO FROM ITEMS WHERE NOTE <> 'x' LIMIT 1",
     1},
    {"HintInParentheses", "SELECT CODE FROM Cfg..CFGTYPE (READUNCOMMITTED) WHERE CODE = 'GUN'",
     "SELECT CODE FROM Cfg.CFGTYPE WHERE CODE = 'GUN'", "SELECT CODE FROM cfg.CFGTYPE WHERE CODE = 'GUN'", 1},
    {"HintInLowerCase", "SELECT EVPNO FROM ITEMS (readuncommitted)\nWHERE QTY > 3",
     "SELECT EVPNO FROM ITEMS\nWHERE QTY > 3", "SELECT EVPNO FROM ITEMS\nWHERE QTY > 3", 9},
    {"HintWithNolock", "SELECT I.EVPNO FROM ITEMS I WITH (NOLOCK) WHERE I.QTY > 10",
     "SELECT I.EVPNO FROM ITEMS I WHERE I.QTY > 10", "SELECT I.EVPNO FROM ITEMS I WHERE I.QTY > 10", 2},
    {"HintsOnAJoin",
     "SELECT I.EVPNO, C.DESCRIPT FROM ITEMS I (NOLOCK)\nLEFT JOIN Cfg..CFGTYPE C WITH (NOLOCK, "
     "READUNCOMMITTED) ON C.CODE = I.NOTE",
     "SELECT I.EVPNO, C.DESCRIPT FROM ITEMS I\nLEFT JOIN Cfg.CFGTYPE C ON C.CODE = I.NOTE",
     "SELECT I.EVPNO, C.DESCRIPT FROM ITEMS I\nLEFT JOIN cfg.CFGTYPE C ON C.CODE = I.NOTE", 12},
    {"IsNull", "SELECT ISNULL(NOTE, 'none') AS N FROM ITEMS", "SELECT COALESCE(NOTE, 'none') AS N FROM ITEMS",
     "SELECT COALESCE(NOTE, 'none') AS N FROM ITEMS", 12},
    {"IsNullLowerCaseWithBlank", "SELECT isnull (QTY, 0) AS Q FROM ITEMS WHERE NOTE IS NULL",
     "SELECT COALESCE(QTY, 0) AS Q FROM ITEMS WHERE NOTE IS NULL",
     "SELECT COALESCE(QTY, 0) AS Q FROM ITEMS WHERE NOTE IS NULL", 6},
    {"GetDate", "SELECT EVPNO FROM ITEMS WHERE ENTERED < GETDATE()",
     "SELECT EVPNO FROM ITEMS WHERE ENTERED < strftime('%Y-%m-%dT%H:%M:%f','now','localtime')",
     "SELECT EVPNO FROM ITEMS WHERE ENTERED < LOCALTIMESTAMP", 12},
    {"BracketNames", "SELECT [EVPNO], [Qty] FROM [ITEMS] WHERE [Note] IS NULL",
     "SELECT \"EVPNO\", \"Qty\" FROM \"ITEMS\" WHERE \"Note\" IS NULL",
     "SELECT \"evpno\", \"qty\" FROM \"items\" WHERE \"note\" IS NULL", 6},
    {"OwnDatabaseName", "SELECT EVPNO FROM Evidence..ITEMS", "SELECT EVPNO FROM main.ITEMS",
     "SELECT EVPNO FROM evidence.ITEMS", 12},
    {"OwnDatabaseWithDbo", "SELECT EVPNO FROM Evidence.dbo.ITEMS", "SELECT EVPNO FROM main.ITEMS",
     "SELECT EVPNO FROM evidence.ITEMS", 12},
    {"OtherDatabaseWithDbo", "SELECT CODE FROM CFG.DBO.CFGTYPE", "SELECT CODE FROM CFG.CFGTYPE",
     "SELECT CODE FROM cfg.CFGTYPE", 2},
    {"OtherDatabaseInBrackets", "SELECT CODE FROM [Cfg]..[CFGTYPE]", "SELECT CODE FROM Cfg.\"CFGTYPE\"",
     "SELECT CODE FROM cfg.\"cfgtype\"", 2},
    {"LiteralsAndCommentsUntouched",
     "SELECT 'TOP 5 ISNULL(x) GETDATE() [a] Cfg..T (NOLOCK)' AS T -- ISNULL( Cfg..T [b] (NOLOCK)\nFROM ITEMS "
     "/* WITH (NOLOCK) GETDATE() */",
     "SELECT 'TOP 5 ISNULL(x) GETDATE() [a] Cfg..T (NOLOCK)' AS T -- ISNULL( Cfg..T [b] (NOLOCK)\nFROM ITEMS "
     "/* WITH (NOLOCK) GETDATE() */",
     "SELECT 'TOP 5 ISNULL(x) GETDATE() [a] Cfg..T (NOLOCK)' AS T -- ISNULL( Cfg..T [b] (NOLOCK)\nFROM ITEMS "
     "/* WITH (NOLOCK) GETDATE() */",
     12},
    {"QuotedNamesUntouched", "SELECT EVPNO AS \"Cfg..x\" FROM ITEMS", "SELECT EVPNO AS \"Cfg..x\" FROM ITEMS",
     "SELECT EVPNO AS \"Cfg..x\" FROM ITEMS", 12},
    {"TopOnlyWhenLeading", "SELECT EVPNO FROM ITEMS WHERE QTY IN (SELECT QTY FROM ITEMS WHERE QTY > 11)",
     "SELECT EVPNO FROM ITEMS WHERE QTY IN (SELECT QTY FROM ITEMS WHERE QTY > 11)",
     "SELECT EVPNO FROM ITEMS WHERE QTY IN (SELECT QTY FROM ITEMS WHERE QTY > 11)", 1},
    {"AnySubquery", "SELECT EVPNO FROM ITEMS WHERE QTY = ANY (SELECT QTY FROM ITEMS WHERE QTY > 11)",
     "SELECT EVPNO FROM ITEMS WHERE QTY IN (SELECT QTY FROM ITEMS WHERE QTY > 11)",
     "SELECT EVPNO FROM ITEMS WHERE QTY = ANY (SELECT QTY FROM ITEMS WHERE QTY > 11)", 1},
    {"AnySubqueryAfterComment", "SELECT EVPNO FROM ITEMS WHERE /*Q*/QTY  =ANY( select QTY FROM ITEMS WHERE QTY > 11)",
     "SELECT EVPNO FROM ITEMS WHERE /*Q*/QTY IN ( select QTY FROM ITEMS WHERE QTY > 11)",
     "SELECT EVPNO FROM ITEMS WHERE /*Q*/QTY  =ANY( select QTY FROM ITEMS WHERE QTY > 11)", 1},
    // Text compared and sorted as the suite's server did: letter case ignored, NULLs first.
    {"LikeIgnoresCase", "SELECT EVPNO FROM ITEMS WHERE NOTE LIKE 'gu%'", "SELECT EVPNO FROM ITEMS WHERE NOTE LIKE 'gu%'",
     "SELECT EVPNO FROM ITEMS WHERE UPPER(NOTE) LIKE UPPER('gu%')", 6},
    {"NotLikeWithEscape", "SELECT EVPNO FROM ITEMS WHERE NOTE NOT LIKE 'g!%%' ESCAPE '!'",
     "SELECT EVPNO FROM ITEMS WHERE NOTE NOT LIKE 'g!%%' ESCAPE '!'",
     "SELECT EVPNO FROM ITEMS WHERE UPPER(NOTE) NOT LIKE UPPER('g!%%') ESCAPE '!'", 6},
    {"LikeOnAFunction", "SELECT EVPNO FROM ITEMS WHERE LTRIM(RTRIM(NOTE)) LIKE 'gun%'",
     "SELECT EVPNO FROM ITEMS WHERE LTRIM(RTRIM(NOTE)) LIKE 'gun%'",
     "SELECT EVPNO FROM ITEMS WHERE UPPER(LTRIM(RTRIM(NOTE))) LIKE UPPER('gun%')", 6},
    {"LikeBehindAComment", "SELECT I.EVPNO FROM ITEMS I WHERE (1=1) AND (/*LAST*/I.NOTE LIKE 'gun%')",
     "SELECT I.EVPNO FROM ITEMS I WHERE (1=1) AND (/*LAST*/I.NOTE LIKE 'gun%')",
     "SELECT I.EVPNO FROM ITEMS I WHERE (1=1) AND (/*LAST*/UPPER(I.NOTE) LIKE UPPER('gun%'))", 6},
    {"LikeInsideAnExpressionUntouched", "SELECT EVPNO FROM ITEMS WHERE 'X' || NOTE LIKE 'XG%'",
     "SELECT EVPNO FROM ITEMS WHERE 'X' || NOTE LIKE 'XG%'", "SELECT EVPNO FROM ITEMS WHERE 'X' || NOTE LIKE 'XG%'", 6},
    {"LikeOfAnExpressionUntouched", "SELECT EVPNO FROM ITEMS WHERE NOTE LIKE 'G' || '%'",
     "SELECT EVPNO FROM ITEMS WHERE NOTE LIKE 'G' || '%'", "SELECT EVPNO FROM ITEMS WHERE NOTE LIKE 'G' || '%'", 6},
    {"OrderPutsNullsFirst", "SELECT EVPNO FROM ITEMS ORDER BY QTY, ENTERED DESC",
     "SELECT EVPNO FROM ITEMS ORDER BY QTY, ENTERED DESC",
     "SELECT EVPNO FROM ITEMS ORDER BY QTY NULLS FIRST, ENTERED DESC NULLS LAST", 12},
    {"OrderKeepsStatedNulls", "SELECT EVPNO FROM ITEMS ORDER BY QTY ASC NULLS LAST",
     "SELECT EVPNO FROM ITEMS ORDER BY QTY ASC NULLS LAST", "SELECT EVPNO FROM ITEMS ORDER BY QTY ASC NULLS LAST", 12},
    // Qualified names of case-insensitive columns sort without case, and so does an output column
    // that is one; unqualified ones only where the statement's tables are known (below, on the real
    // tables).
    {"OrderFoldsCaselessColumns", "SELECT I.EVPNO FROM ITEMS I ORDER BY I.NOTE DESC, EVPNO",
     "SELECT I.EVPNO FROM ITEMS I ORDER BY I.NOTE DESC, EVPNO",
     "SELECT I.EVPNO FROM ITEMS I ORDER BY UPPER(I.NOTE) DESC NULLS LAST, UPPER(I.EVPNO) NULLS FIRST", 12},
    {"OrderOfDistinctRowsNotFolded", "SELECT DISTINCT NOTE FROM ITEMS ORDER BY NOTE",
     "SELECT DISTINCT NOTE FROM ITEMS ORDER BY NOTE", "SELECT DISTINCT NOTE FROM ITEMS ORDER BY NOTE NULLS FIRST", 2},
    {"OrderByOutputNameNotFolded", "SELECT QTY AS NOTE FROM ITEMS ORDER BY NOTE",
     "SELECT QTY AS NOTE FROM ITEMS ORDER BY NOTE", "SELECT QTY AS NOTE FROM ITEMS ORDER BY NOTE NULLS FIRST", 12},
    {"OrderInsideASubquery",
     "SELECT EVPNO FROM ITEMS WHERE QTY IN (SELECT QTY FROM ITEMS ORDER BY QTY DESC LIMIT 3) ORDER BY QTY",
     "SELECT EVPNO FROM ITEMS WHERE QTY IN (SELECT QTY FROM ITEMS ORDER BY QTY DESC LIMIT 3) ORDER BY QTY",
     "SELECT EVPNO FROM ITEMS WHERE QTY IN (SELECT QTY FROM ITEMS ORDER BY QTY DESC NULLS LAST LIMIT 3) ORDER BY QTY NULLS FIRST",
     3},
    {"OrderByAnExpression", "SELECT EVPNO FROM ITEMS ORDER BY CASE WHEN NOTE IS NULL THEN 1 ELSE 0 END, QTY DESC",
     "SELECT EVPNO FROM ITEMS ORDER BY CASE WHEN NOTE IS NULL THEN 1 ELSE 0 END, QTY DESC",
     "SELECT EVPNO FROM ITEMS ORDER BY CASE WHEN NOTE IS NULL THEN 1 ELSE 0 END NULLS FIRST, QTY DESC NULLS LAST", 12},
    {"OrderInsideAWindow", "SELECT EVPNO, ROW_NUMBER() OVER (PARTITION BY NOTE ORDER BY QTY DESC) AS N FROM ITEMS",
     "SELECT EVPNO, ROW_NUMBER() OVER (PARTITION BY NOTE ORDER BY QTY DESC) AS N FROM ITEMS",
     "SELECT EVPNO, ROW_NUMBER() OVER (PARTITION BY NOTE ORDER BY QTY DESC NULLS LAST) AS N FROM ITEMS", 12},
    // A table the schema does not describe keeps the engine's own comparison.
    {"EqualityOnATableNotDescribed", "SELECT EVPNO FROM ITEMS WHERE NOTE = 'gun'", "SELECT EVPNO FROM ITEMS WHERE NOTE = 'gun'",
     "SELECT EVPNO FROM ITEMS WHERE NOTE = 'gun'", 0},
    {"PlainStatementUnchanged", "UPDATE ITEMS SET NOTE = 'seen' WHERE QTY = 1",
     "UPDATE ITEMS SET NOTE = 'seen' WHERE QTY = 1", "UPDATE ITEMS SET NOTE = 'seen' WHERE QTY = 1"},
};

// Each parameter pairs one engine with one table entry.
class Dialects : public ::testing::TestWithParam<std::tuple<Engine, Translation>>
{
  protected:
    Engine engine() const { return std::get<0>(GetParam()); }
    const Translation& translation() const { return std::get<1>(GetParam()); }
    QString expected() const
    {
        // SQLite takes the sqlite column; any other engine takes the postgres column.
        return QString::fromUtf8(engine() == Engine::SQLite ? translation().sqlite : translation().postgres);
    }
};

// Builds names such as the engine's name, an underscore and the entry's name. gtest requires
// parameter names to be unique and made only of letters, digits and underscores, so entry names
// must keep to that.
std::string dialectCaseName(const ::testing::TestParamInfo<std::tuple<Engine, Translation>>& info)
{
    return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

} // namespace

TEST_P(Dialects, TranslatesAsListed)
{
    // The own database name is given in each engine's spelling, "Evidence" for SQLite and
    // "evidence" for PostgreSQL. The OwnDatabaseName entries show the result: main.ITEMS on SQLite
    // and evidence.ITEMS on PostgreSQL. translate works on text alone, so this test needs no
    // connection and no available engine.
    const auto dialect = SqlDialect::create(engine(), engine() == Engine::SQLite ? "Evidence" : "evidence");
    EXPECT_EQ(dialect->translate(QString::fromUtf8(translation().suite)), expected());
}

TEST_P(Dialects, EngineAcceptsTheTranslation)
{
    // The skip comes before any database is made, so an unavailable engine costs nothing here.
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine());
    // Cfg is created beside Evidence so that names such as Cfg..CFGTYPE in the listed statements
    // have a table to reach.
    TestDatabases dbs(engine(), {"Evidence", "Cfg"});
    {
        // The braces end the Cfg connection once its table is filled. The statements reach CFGTYPE
        // only by qualified name through the Evidence connection.
        auto cfg = dbs.connect("Cfg");
        cfg->executeNonQuery("CREATE TABLE CFGTYPE (CODE VARCHAR(10), DESCRIPT VARCHAR(40))");
        // There are two codes, so plain reads of CFGTYPE give 2 rows and WHERE CODE = 'GUN' gives
        // 1. The LEFT JOIN on I.NOTE keeps all 12 item rows.
        cfg->executeNonQuery("INSERT INTO CFGTYPE VALUES ('GUN', 'Firearm'), ('DRG', 'Drugs')");
    }
    auto db = dbs.connect("Evidence");
    // ITEMS is created by hand, not by the schema, so the dialect has no description of it.
    // EqualityOnATableNotDescribed depends on this to keep the engine's own exact comparison.
    db->executeNonQuery(
        "CREATE TABLE ITEMS (EVPNO VARCHAR(15), QTY INTEGER, NOTE VARCHAR(10), ENTERED TIMESTAMP)");
    // For i = 4, the row is E4 with QTY 4 and a NULL NOTE, because 4 % 2 is 0.
    for (int i = 1; i <= 12; ++i)
        db->exec("INSERT INTO ITEMS VALUES (:n, :q, :note, :d)",
                 {{"n", QString("E%1").arg(i)},
                  {"q", i},
                  {"note", i % 2 ? QVariant("GUN") : QVariant(QMetaType(QMetaType::QString))},
                  {"d", QDateTime(QDate(2020, 1, i), QTime(9, 0))}});

    // A QSqlQuery on the handle runs the expected text exactly as listed, rather than passing the
    // suite text through the connection's exec.
    QSqlQuery q(db->handle());
    // ASSERT ends the test when the engine rejects the text, since counting the rows of a failed
    // query would prove nothing. The driver's error text is printed with it.
    ASSERT_TRUE(q.exec(expected())) << q.lastError().text().toStdString();
    // Only entries with a count of zero or more are counted, so 0 still checks that nothing
    // matched.
    if (translation().rows >= 0) {
        int rows = 0;
        // The rows are counted by stepping through them, since QSqlQuery::size() gives -1 on
        // drivers that cannot report a size, SQLite among them.
        while (q.next())
            ++rows;
        EXPECT_EQ(rows, translation().rows);
    }
}

// Combine makes the full cross product, so every entry of the table runs once under each engine
// from allEngines().
INSTANTIATE_TEST_SUITE_P(Cases, Dialects,
                         ::testing::Combine(::testing::ValuesIn(allEngines()),
                                            ::testing::ValuesIn(translations)),
                         dialectCaseName);

// Text compared and sorted on the schema's own tables, where the dialects know which columns hold
// case-insensitive text: what each engine is given, and that it runs it.
namespace {

// Like Translation but with no row count. These statements run against the schema's real tables,
// and the test only checks that the engine accepts them.
struct CaselessCase
{
    const char* name;
    const char* suite;
    const char* sqlite;
    const char* postgres;
};

// Prints only the case name in gtest messages, as for Translation.
void PrintTo(const CaselessCase& c, std::ostream* os)
{
    *os << c.name;
}

// Parameters appear as :V or as ?, and EngineRunsTheTranslation binds "x" to both forms. The
// SQLite text differs from the input only where TOP becomes LIMIT or a sort on computed text gains
// COLLATE NOCASE. On PostgreSQL, UPPER wraps both sides of a caseless comparison: BRAND IN
// ('acme', :V) becomes UPPER(BRAND) IN (UPPER('acme'), UPPER(:V)).
const CaselessCase caselessCases[] = {
    // Comparisons with a value: the column's index on UPPER() serves them on PostgreSQL.
    {"EqualsOnTextColumn", "SELECT EVPNO FROM EVP_PRP WHERE DESCRIPT = 'gun'", "SELECT EVPNO FROM EVP_PRP WHERE DESCRIPT = 'gun'",
     "SELECT EVPNO FROM EVP_PRP WHERE UPPER(DESCRIPT) = UPPER('gun')"},
    {"EqualsParameterOnQualifiedColumn", "SELECT F.EVPNO FROM EVP_PRP F WHERE F.OFFENSENO = :V AND F.CUSTODY = 1",
     "SELECT F.EVPNO FROM EVP_PRP F WHERE F.OFFENSENO = :V AND F.CUSTODY = 1",
     "SELECT F.EVPNO FROM EVP_PRP F WHERE UPPER(F.OFFENSENO) = UPPER(:V) AND F.CUSTODY = 1"},
    {"ValueWrittenFirst", "SELECT EVPNO FROM EVP_PRP WHERE 'gun' = DESCRIPT", "SELECT EVPNO FROM EVP_PRP WHERE 'gun' = DESCRIPT",
     "SELECT EVPNO FROM EVP_PRP WHERE UPPER('gun') = UPPER(DESCRIPT)"},
    {"NotEqual", "SELECT EVPNO FROM EVP_PRP WHERE DESCRIPT <> 'gun' OR BRAND != :V",
     "SELECT EVPNO FROM EVP_PRP WHERE DESCRIPT <> 'gun' OR BRAND != :V",
     "SELECT EVPNO FROM EVP_PRP WHERE UPPER(DESCRIPT) <> UPPER('gun') OR UPPER(BRAND) != UPPER(:V)"},
    {"InList", "SELECT EVPNO FROM EVP_PRP WHERE (BRAND IN ('acme', :V))", "SELECT EVPNO FROM EVP_PRP WHERE (BRAND IN ('acme', :V))",
     "SELECT EVPNO FROM EVP_PRP WHERE (UPPER(BRAND) IN (UPPER('acme'), UPPER(:V)))"},
    {"NotInList", "SELECT EVPNO FROM EVP_PRP WHERE BRAND NOT IN ('acme')", "SELECT EVPNO FROM EVP_PRP WHERE BRAND NOT IN ('acme')",
     "SELECT EVPNO FROM EVP_PRP WHERE UPPER(BRAND) NOT IN (UPPER('acme'))"},
    {"InSubqueryUntouched", "SELECT EVPNO FROM EVP_PRP WHERE EVPNO IN (SELECT EVPNO FROM EVP_PER WHERE NAME = :V)",
     "SELECT EVPNO FROM EVP_PRP WHERE EVPNO IN (SELECT EVPNO FROM EVP_PER WHERE NAME = :V)",
     "SELECT EVPNO FROM EVP_PRP WHERE EVPNO IN (SELECT EVPNO FROM EVP_PER WHERE UPPER(NAME) = UPPER(:V))"},
    // Each subquery's name means its own table's column.
    {"OneNameInSeveralSubqueries", "SELECT (SELECT COUNT(*) FROM EVP_COC WHERE EVPNO = ?), (SELECT COUNT(*) FROM Evp_Img WHERE EVPNO = ?)",
     "SELECT (SELECT COUNT(*) FROM EVP_COC WHERE EVPNO = ?), (SELECT COUNT(*) FROM Evp_Img WHERE EVPNO = ?)",
     "SELECT (SELECT COUNT(*) FROM EVP_COC WHERE UPPER(EVPNO) = UPPER(?)), (SELECT COUNT(*) FROM Evp_Img WHERE UPPER(EVPNO) = UPPER(?))"},
    // Keys, codes matched against keys and values without letters compare exactly, so that their
    // plain indexes serve.
    {"KeyStaysExact", "SELECT EVPNO FROM EVP_PRP WHERE UNIQUEKEY = :V OR FK_PropertyType IN ('k1')",
     "SELECT EVPNO FROM EVP_PRP WHERE UNIQUEKEY = :V OR FK_PropertyType IN ('k1')",
     "SELECT EVPNO FROM EVP_PRP WHERE UNIQUEKEY = :V OR FK_PropertyType IN ('k1')"},
    {"ValueWithoutLettersStaysExact", "SELECT EVPNO FROM EVP_PRP F WHERE F.OFFREPNO = '0123' OR DESCRIPT = ''",
     "SELECT EVPNO FROM EVP_PRP F WHERE F.OFFREPNO = '0123' OR DESCRIPT = ''",
     "SELECT EVPNO FROM EVP_PRP F WHERE F.OFFREPNO = '0123' OR DESCRIPT = ''"},
    {"ColumnsComparedWithEachOtherUntouched",
     "SELECT F.EVPNO FROM EVP_PRP F JOIN EVP_COC C ON C.EVPNO = F.EVPNO WHERE C.EVENT = F.DESCRIPT",
     "SELECT F.EVPNO FROM EVP_PRP F JOIN EVP_COC C ON C.EVPNO = F.EVPNO WHERE C.EVENT = F.DESCRIPT",
     "SELECT F.EVPNO FROM EVP_PRP F JOIN EVP_COC C ON C.EVPNO = F.EVPNO WHERE C.EVENT = F.DESCRIPT"},
    {"AssignmentsUntouched", "UPDATE EVP_PRP SET DESCRIPT = :V, BRAND = 'acme' WHERE EVPNO = :V",
     "UPDATE EVP_PRP SET DESCRIPT = :V, BRAND = 'acme' WHERE EVPNO = :V",
     "UPDATE EVP_PRP SET DESCRIPT = :V, BRAND = 'acme' WHERE UPPER(EVPNO) = UPPER(:V)"},
    {"PartOfALargerExpressionUntouched", "SELECT EVPNO FROM EVP_PRP WHERE BRAND || 'x' = 'ACMEX' OR 'A' || BRAND = :V",
     "SELECT EVPNO FROM EVP_PRP WHERE BRAND || 'x' = 'ACMEX' OR 'A' || BRAND = :V",
     "SELECT EVPNO FROM EVP_PRP WHERE BRAND || 'x' = 'ACMEX' OR 'A' || BRAND = :V"},
    {"ComparisonOperatorsOtherThanEqualityUntouched", "SELECT EVPNO FROM EVP_PRP WHERE EVPNO >= :V AND EVPNO <= 'SO'",
     "SELECT EVPNO FROM EVP_PRP WHERE EVPNO >= :V AND EVPNO <= 'SO'", "SELECT EVPNO FROM EVP_PRP WHERE EVPNO >= :V AND EVPNO <= 'SO'"},
    // Sorts: an output column sorts by its expression, a text expression by its upper case; SQLite
    // needs a collation for computed text only.
    {"OutputColumnSortsByItsColumn", "SELECT F.EVPNO AS NUMBER FROM EVP_PRP F ORDER BY NUMBER DESC",
     "SELECT F.EVPNO AS NUMBER FROM EVP_PRP F ORDER BY NUMBER DESC",
     "SELECT F.EVPNO AS NUMBER FROM EVP_PRP F ORDER BY UPPER(F.EVPNO) DESC NULLS LAST"},
    {"OutputColumnByPosition", "SELECT EVPNO, OFFREPNAME FROM EVP_PRP ORDER BY 2, 1", "SELECT EVPNO, OFFREPNAME FROM EVP_PRP ORDER BY 2, 1",
     "SELECT EVPNO, OFFREPNAME FROM EVP_PRP ORDER BY UPPER(OFFREPNAME) NULLS FIRST, UPPER(EVPNO) NULLS FIRST"},
    {"TextExpression", "SELECT EVPNO FROM EVP_PRP ORDER BY COALESCE(OFFREPNAME, '') || BRAND DESC",
     "SELECT EVPNO FROM EVP_PRP ORDER BY (COALESCE(OFFREPNAME, '') || BRAND) COLLATE NOCASE DESC",
     "SELECT EVPNO FROM EVP_PRP ORDER BY UPPER(COALESCE(OFFREPNAME, '') || BRAND) DESC NULLS LAST"},
    {"OutputColumnComputed",
     "SELECT EVPNO, CASE WHEN CODE = 'E' THEN DESCRIPT ELSE LTRIM(BRAND) END AS WHAT FROM EVP_PRP ORDER BY WHAT",
     "SELECT EVPNO, CASE WHEN CODE = 'E' THEN DESCRIPT ELSE LTRIM(BRAND) END AS WHAT FROM EVP_PRP ORDER BY WHAT COLLATE NOCASE",
     "SELECT EVPNO, CASE WHEN UPPER(CODE) = UPPER('E') THEN DESCRIPT ELSE LTRIM(BRAND) END AS WHAT FROM EVP_PRP ORDER BY "
     "UPPER(CASE WHEN UPPER(CODE) = UPPER('E') THEN DESCRIPT ELSE LTRIM(BRAND) END) NULLS FIRST"},
    {"AlreadyUpperCased", "SELECT UPPER(DESCRIPT) AS DESCRIPT FROM EVP_PRP ORDER BY DESCRIPT",
     "SELECT UPPER(DESCRIPT) AS DESCRIPT FROM EVP_PRP ORDER BY DESCRIPT",
     "SELECT UPPER(DESCRIPT) AS DESCRIPT FROM EVP_PRP ORDER BY DESCRIPT NULLS FIRST"},
    {"NumbersUntouched", "SELECT EVPNO, VALUE AS V FROM EVP_PRP ORDER BY V, CASE WHEN NOTE IS NULL THEN 1 ELSE 0 END, LENGTH(BRAND)",
     "SELECT EVPNO, VALUE AS V FROM EVP_PRP ORDER BY V, CASE WHEN NOTE IS NULL THEN 1 ELSE 0 END, LENGTH(BRAND)",
     "SELECT EVPNO, VALUE AS V FROM EVP_PRP ORDER BY V NULLS FIRST, CASE WHEN NOTE IS NULL THEN 1 ELSE 0 END NULLS FIRST, "
     "LENGTH(BRAND) NULLS FIRST"},
    // A parameter would need a second value where the expression is repeated.
    {"OutputColumnWithAParameterUntouched", "SELECT COALESCE(BRAND, :V) AS B FROM EVP_PRP ORDER BY B",
     "SELECT COALESCE(BRAND, :V) AS B FROM EVP_PRP ORDER BY B", "SELECT COALESCE(BRAND, :V) AS B FROM EVP_PRP ORDER BY B NULLS FIRST"},
    // Where ORDER BY may name output columns only, PostgreSQL sorts the rows outside the query.
    {"DistinctRows", "SELECT DISTINCT TOP 3 F.OFFREPNAME FROM EVP_PRP F ORDER BY F.OFFREPNAME DESC",
     "SELECT DISTINCT F.OFFREPNAME FROM EVP_PRP F ORDER BY F.OFFREPNAME DESC LIMIT 3",
     "SELECT * FROM (SELECT DISTINCT F.OFFREPNAME FROM EVP_PRP F ) AS ek_sorted ORDER BY UPPER(OFFREPNAME) DESC NULLS LAST LIMIT 3"},
    {"UnionRows", "SELECT OFFREPNAME AS WHO, EVPNO FROM EVP_PRP UNION SELECT NAME, EVPNO FROM EVP_PER ORDER BY WHO, 2",
     "SELECT OFFREPNAME AS WHO, EVPNO FROM EVP_PRP UNION SELECT NAME, EVPNO FROM EVP_PER ORDER BY WHO, 2",
     "SELECT * FROM (SELECT OFFREPNAME AS WHO, EVPNO FROM EVP_PRP UNION SELECT NAME, EVPNO FROM EVP_PER ) AS ek_sorted ORDER BY "
     "UPPER(WHO) NULLS FIRST, UPPER(EVPNO) NULLS FIRST"},
    {"DistinctComputedRows", "SELECT DISTINCT COALESCE(OFFREPNAME, BRAND) AS WHO FROM EVP_PRP ORDER BY WHO",
     "SELECT DISTINCT COALESCE(OFFREPNAME, BRAND) AS WHO FROM EVP_PRP ORDER BY WHO COLLATE NOCASE",
     "SELECT * FROM (SELECT DISTINCT COALESCE(OFFREPNAME, BRAND) AS WHO FROM EVP_PRP ) AS ek_sorted ORDER BY UPPER(WHO) NULLS FIRST"},
    {"DistinctRowsByAColumnWithoutName", "SELECT DISTINCT UPPER(OFFREPNAME), EVPNO FROM EVP_PRP ORDER BY 1, 2",
     "SELECT DISTINCT UPPER(OFFREPNAME), EVPNO FROM EVP_PRP ORDER BY 1, 2",
     "SELECT * FROM (SELECT DISTINCT UPPER(OFFREPNAME), EVPNO FROM EVP_PRP ) AS ek_sorted ORDER BY 1 NULLS FIRST, UPPER(EVPNO) NULLS FIRST"},
    {"DistinctRowsOfKeysUntouched", "SELECT DISTINCT UNIQUEKEY FROM EVP_PRP ORDER BY UNIQUEKEY",
     "SELECT DISTINCT UNIQUEKEY FROM EVP_PRP ORDER BY UNIQUEKEY", "SELECT DISTINCT UNIQUEKEY FROM EVP_PRP ORDER BY UNIQUEKEY NULLS FIRST"},
};

// Each parameter pairs one engine with one caseless case. The databases are kept in a static slot
// per engine rather than rebuilt for each case.
class CaselessDialects : public ::testing::TestWithParam<std::tuple<Engine, CaselessCase>>
{
  protected:
    Engine engine() const { return std::get<0>(GetParam()); }
    const CaselessCase& c() const { return std::get<1>(GetParam()); }

    // An Evidence database with every table, one per engine for the whole suite.
    WdSqlDatabase& evidence()
    {
        // The slot is chosen by the engine's integer value, so the two-slot array covers only
        // engine values 0 and 1.
        auto& slot = databases[int(engine())];
        // The first case run for an engine builds its Evidence database and every schema table.
        // Later cases reuse them, so the tables are created once per engine, not once per case.
        if (!slot.dbs) {
            slot.dbs = std::make_unique<TestDatabases>(engine(), QStringList{"Evidence"});
            slot.evidence = slot.dbs->connect("Evidence");
            schema::createTables(*slot.evidence);
        }
        return *slot.evidence;
    }
    // gtest calls this once, after the suite's last test. The connection is released before the
    // databases it was opened on, the reverse of the order they were made in.
    static void TearDownTestSuite()
    {
        for (auto& slot : databases) {
            slot.evidence.reset();
            slot.dbs.reset();
        }
    }

    struct Slot
    {
        // Owns the engine's test databases for the whole suite.
        std::unique_ptr<TestDatabases> dbs;
        // The connection to Evidence that every case of this engine shares.
        std::unique_ptr<WdSqlDatabase> evidence;
    };
    // Static, so all parameterized instances share the same two slots.
    static Slot databases[2];
};

CaselessDialects::Slot CaselessDialects::databases[2];

std::string caselessCaseName(const ::testing::TestParamInfo<std::tuple<Engine, CaselessCase>>& info)
{
    return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

} // namespace

TEST_P(CaselessDialects, TranslatesAsListed)
{
    // None of these statements names a database, so the own name is passed in one spelling for
    // both engines.
    const auto dialect = SqlDialect::create(engine(), "Evidence");
    EXPECT_EQ(dialect->translate(QString::fromUtf8(c().suite)),
              QString::fromUtf8(engine() == Engine::SQLite ? c().sqlite : c().postgres));
}

TEST_P(CaselessDialects, EngineRunsTheTranslation)
{
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine());
    // Each positional ? becomes :V, so one named value, "x", serves every parameter. In
    // OneNameInSeveralSubqueries, both placeholders turn into :V.
    const QString sql = QString::fromUtf8(c().suite).replace(QLatin1Char('?'), QStringLiteral(":V"));
    // The shared database outlives the case, so the statement runs inside a Transaction held for
    // the length of the test body.
    Transaction transaction(evidence());
    // The suite text goes through the connection's exec, which applies the dialect itself. The
    // check is that nothing is thrown, not which rows come back.
    EXPECT_NO_THROW(evidence().exec(sql, {{"V", "x"}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CaselessDialects,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(caselessCases)),
                         caselessCaseName);

// Mixed-case and NULL rows searched and sorted through the program's connection: both engines give
// the matches and the order of the suite's server (letter case ignored, NULLs first ascending).
namespace {

// One search or sort on EVP_PRP, run through the connection and checked against the order the
// suite's server gave.
struct TextOrderCase
{
    const char* name;
    const char* sql;
    const char* pattern; // bound to :Pattern when set
    QStringList expected; // property numbers' last digit, in order
};

void PrintTo(const TextOrderCase& c, std::ostream* os)
{
    *os << c.name;
}

// Expected lists hold the last character of the first column. For EVPNO that is the row number;
// for text it is the last letter. With the fixture rows below, SortAscendingNullsFirst gives 3
// (NULL), then 4 Adams, 5 baker, 2 SMITH, ANN and 1 smith, john. SortUnitedRows gives "SMITH, ANN"
// (N) before "smith, john" (n), then the three SO26OFF numbers, since M sorts before O.
const TextOrderCase textOrderCases[] = {
    {"SortAscendingNullsFirst", "SELECT EVPNO FROM EVP_PRP ORDER BY OFFREPNAME, EVPNO", nullptr, {"3", "4", "5", "2", "1"}},
    {"SortDescendingNullsLast", "SELECT F.EVPNO FROM EVP_PRP F ORDER BY F.OFFREPNAME DESC, F.EVPNO", nullptr, {"1", "2", "5", "4", "3"}},
    {"SortRowLimitedWithTies", "SELECT TOP 3 EVPNO FROM EVP_PRP ORDER BY OFFENSENO, EVPNO", nullptr, {"2", "5", "3"}},
    {"PrefixInOtherCase", "SELECT EVPNO FROM EVP_PRP WHERE OFFREPNAME LIKE 'smith%' ORDER BY EVPNO", nullptr, {"1", "2"}},
    {"PrefixAsParameter", "SELECT EVPNO FROM EVP_PRP WHERE OFFREPNAME LIKE :Pattern ORDER BY EVPNO", "Smith, J%", {"1"}},
    {"PrefixSortedByTheSearchedColumn",
     "SELECT EVPNO FROM EVP_PRP WHERE OFFENSENO LIKE 'so26off%' ORDER BY OFFENSENO DESC", nullptr, {"4", "1", "3"}},
    {"SortByAColumnOfOneJoinedTable",
     "SELECT F.EVPNO FROM EVP_PRP F LEFT JOIN EVP_LOC G ON G.UNIQUEKEY = F.UNIQUEKEY ORDER BY OFFREPNAME DESC, F.EVPNO", nullptr,
     {"1", "2", "5", "4", "3"}},
    {"OutputNameOfTwoTablesColumn",
     "SELECT F.EVPNO AS EVPNO FROM EVP_PRP F LEFT JOIN EVP_COC C ON C.EVPNO = F.EVPNO ORDER BY EVPNO DESC", nullptr,
     {"5", "4", "3", "2", "1"}},
    {"FirstNameInsideTheName", "SELECT EVPNO FROM EVP_PRP WHERE OFFREPNAME LIKE '%, BO%' ORDER BY EVPNO", nullptr, {"4"}},
    {"EqualsInOtherCase", "SELECT EVPNO FROM EVP_PRP WHERE OFFREPNAME = 'SMITH, JOHN' ORDER BY EVPNO", nullptr, {"1"}},
    {"EqualsParameterInOtherCase", "SELECT EVPNO FROM EVP_PRP WHERE OFFENSENO = :Pattern", "SO26OFF000001", {"3"}},
    {"InListInOtherCase", "SELECT EVPNO FROM EVP_PRP WHERE OFFREPNAME IN ('ADAMS, BOB', :Pattern) ORDER BY EVPNO", "Baker, Carl",
     {"4", "5"}},
    {"NotEqualInOtherCase", "SELECT EVPNO FROM EVP_PRP WHERE OFFREPNAME <> 'smith, ann' ORDER BY EVPNO", nullptr, {"1", "4", "5"}},
    {"SortByOutputColumn", "SELECT EVPNO, OFFREPNAME AS OFFICER FROM EVP_PRP ORDER BY OFFICER DESC", nullptr, {"1", "2", "5", "4", "3"}},
    {"SortByATextExpression", "SELECT EVPNO FROM EVP_PRP ORDER BY COALESCE(OFFREPNAME, OFFENSENO)", nullptr, {"4", "5", "2", "1", "3"}},
    {"SortDistinctRows", "SELECT DISTINCT OFFENSENO FROM EVP_PRP WHERE OFFENSENO IS NOT NULL ORDER BY OFFENSENO DESC", nullptr,
     {"3", "2", "1"}},
    {"SortUnitedRows",
     "SELECT OFFREPNAME FROM EVP_PRP WHERE OFFREPNAME LIKE 's%' UNION SELECT OFFENSENO FROM EVP_PRP WHERE OFFENSENO LIKE 'S%' ORDER BY 1",
     nullptr, {"N", "n", "1", "2", "3"}},
    {"SortDistinctComputedRows", "SELECT DISTINCT COALESCE(OFFREPNAME, OFFENSENO) AS WHO FROM EVP_PRP ORDER BY WHO DESC", nullptr,
     {"1", "n", "N", "l", "b"}},
};

// Carries no state. Every case builds its own databases inside the test body.
class SuiteTextOrder : public ::testing::TestWithParam<std::tuple<Engine, TextOrderCase>>
{
};

std::string textOrderName(const ::testing::TestParamInfo<std::tuple<Engine, TextOrderCase>>& info)
{
    return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

} // namespace

TEST_P(SuiteTextOrder, MatchesAndSortsAsTheSuite)
{
    // The engine and the case are unpacked from the tuple parameter.
    const auto& [engine, c] = GetParam();
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    TestDatabases dbs(engine, {"Evidence", "Cfg"});
    auto db = dbs.connect("Evidence");
    // The tables come from the schema, so the dialect knows which EVP_PRP columns hold caseless
    // text. That knowledge is what the UPPER and COLLATE rewrites depend on.
    schema::createTables(*db);
    // Five rows mixing upper, lower and proper case, with NULLs in both text columns. Rows 2 and 5
    // have no offense, so SortRowLimitedWithTies puts them first, ordered 2 then 5 by EVPNO, then
    // row 3 with the lowest offense number.
    const struct
    {
        const char* number;
        QVariant officer;
        QVariant offense;
    } rows[] = {{"1", "smith, john", "SO26OFF000002"},
                {"2", "SMITH, ANN", QVariant()},
                {"3", QVariant(), "so26off000001"},
                {"4", "Adams, Bob", "SO26OFF000003"},
                {"5", "baker, carl", QVariant()}};
    // The EVPNO of row n ends in the digit n, which is what the expected lists compare against.
    for (const auto& r : rows)
        db->exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, OFFREPNAME, OFFENSENO) VALUES (:K, :N, :O, :F)",
                 {{"K", QStringLiteral("K%1").arg(r.number)},
                  {"N", QStringLiteral("SO26EVP00000%1").arg(r.number)},
                  {"O", r.officer.isNull() ? QVariant(QMetaType(QMetaType::QString)) : r.officer},
                  {"F", r.offense.isNull() ? QVariant(QMetaType(QMetaType::QString)) : r.offense}});

    QVariantMap params;
    // Only cases with a pattern bind :Pattern. For example, "Smith, J%" must match row 1's "smith,
    // john" without regard to case, and not row 2.
    if (c.pattern)
        params.insert("Pattern", QString::fromUtf8(c.pattern));
    // exec translates the suite text for the connection's engine before running it.
    QSqlQuery q = db->exec(QString::fromUtf8(c.sql), params);
    QStringList found;
    while (q.next())
        found << q.value(0).toString().right(1);
    // QStringList equality compares order as well, so both the matches and their sort order are
    // checked.
    EXPECT_EQ(found, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SuiteTextOrder,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(textOrderCases)),
                         textOrderName);

// Lists of thousands of keys go to the engine as one value: texts with the list's own separators
// and quotes in them must come back as they went, and nothing else may match.
class TextLists : public ::testing::TestWithParam<Engine>
{
};

// Nine awkward keys are inserted and then looked up through list parameters. This checks both
// membership and the round trip of each text.
TEST_P(TextLists, EveryTextMatchesItselfAndComesBackWhole)
{
    const Engine engine = GetParam();
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    {
        TestDatabases dbs(engine, {"Evidence", "Cfg"});
        auto db = dbs.connect("Evidence");
        // EVP_PRP comes from the schema, as in SuiteTextOrder.
        schema::createTables(*db);
        // Each key holds a character or word that a list encoding could read as syntax: a comma, a
        // double quote, a backslash, braces, the word NULL, outer blanks, a non-ASCII letter, a
        // single quote and bracketed quotes. None contains '|', so the joined rows below stay
        // unambiguous.
        const QStringList keys{QStringLiteral("K,1"), QStringLiteral("K\"2"), QStringLiteral("K\\3"), QStringLiteral("{K4}"),
                               QStringLiteral("NULL"), QStringLiteral(" K6 "), QStringLiteral("K\u00fc7"), QStringLiteral("K'8"),
                               QStringLiteral("[\"K9\"]")};
        // Key i is stored with EVPNO N i, so N0 to N8 stand for the nine keys.
        for (int i = 0; i < keys.size(); ++i)
            db->exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO) VALUES (:K, :N)", {{"K", keys[i]}, {"N", QStringLiteral("N%1").arg(i)}});
        // K1 looks like the first key without its comma. Its row, OTHER, must appear in no result.
        db->exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO) VALUES ('K1', 'OTHER')");
        const SqlDialect& dialect = db->dialect();
        // Translates the statement with the connection's dialect and reads it through RowReader
        // with positional values. Each row's columns are joined with '|', and the rows are sorted
        // so that results compare without an ORDER BY.
        const auto rowsOf = [&](const QString& sql, const QVariantList& values) {
            const auto reader = RowReader::open(db->handle(), dialect.translate(sql), values, sql);
            QStringList rows;
            // appendRow adds to the list it is given, so the list is cleared before each next row.
            // A false result ends the loop.
            for (QList<QVariant> row; reader->appendRow(row); row.clear()) {
                QStringList texts;
                for (const QVariant& v : row)
                    texts << v.toString();
                rows << texts.join(QLatin1Char('|'));
            }
            rows.sort();
            return rows;
        };

        QStringList many = keys;
        // The nine keys plus 3000 absent ones make 3009 texts, all sent as the single value
        // textList builds.
        for (int i = 0; i < 3000; ++i)
            many << QStringLiteral("ABSENT%1").arg(i);
        // Every key must find its own row, giving exactly N0 to N8, and OTHER must not appear.
        QStringList expected;
        for (int i = 0; i < keys.size(); ++i)
            expected << QStringLiteral("N%1").arg(i);
        expected.sort();
        // inTextList forms the condition on UNIQUEKEY that takes the whole list as one bound
        // value.
        EXPECT_EQ(rowsOf(QStringLiteral("SELECT EVPNO FROM EVP_PRP WHERE ") + dialect.inTextList(QStringLiteral("UNIQUEKEY")),
                         {dialect.textList(many)}),
                  expected);
        // An empty list must match nothing, and must not fail.
        EXPECT_EQ(rowsOf(QStringLiteral("SELECT EVPNO FROM EVP_PRP WHERE ") + dialect.inTextList(QStringLiteral("UNIQUEKEY")),
                         {dialect.textList({})}),
                  QStringList());

        // Builds "key|number" strings, in the form rowsOf gives for two columns, such as "K,1|0"
        // for the first key.
        QStringList pairs;
        QStringList numbers;
        for (int i = 0; i < keys.size(); ++i) {
            numbers << QString::number(i);
            pairs << keys[i] + QLatin1Char('|') + numbers[i];
        }
        pairs.sort();
        // textListRows presents two lists as the columns A and B of a row source named L. Each key
        // must come back beside the number at the same position, giving nine pairs.
        EXPECT_EQ(rowsOf(QStringLiteral("SELECT L.A, L.B FROM ") + dialect.textListRows(QStringLiteral("L"), {"A", "B"}),
                         {dialect.textList(keys), dialect.textList(numbers)}),
                  pairs);
    }
}

// One instance per engine, named by engineParamName.
INSTANTIATE_TEST_SUITE_P(Engines, TextLists, ::testing::ValuesIn(allEngines()), engineParamName);
