/*
 * Checks the schema layer on each database engine. createTables must build every described table
 * as one all-or-nothing step. Server-assigned numbers, case rules and indexes must behave as the
 * suite expects, and each column type must round-trip through a dataset. createStatements must
 * write the exact SQLite and PostgreSQL text for a table description. Tests take the Engine as a
 * parameter and skip where the engine cannot be reached, though the statement-text comparison runs
 * before that skip.
 */
#include "db/Error.h"
#include "db/Schema.h"
#include "db/SuiteDatabases.h"
#include "db/WdMSQuery.h"
#include "tests/support/TestDatabases.h"

#include <QSqlQuery>
#include <algorithm>
#include <gtest/gtest.h>
#include <tuple>

using namespace ek;
using namespace ek::test;

namespace {

// Engines report column names in different letter cases, since PostgreSQL folds unquoted names to
// lower case, so names are compared upper-cased.
QStringList upper(const QStringList& names)
{
    QStringList out;
    for (const QString& n : names)
        out << n.toUpper();
    return out;
}

class SchemaTest : public ::testing::TestWithParam<Engine>
{
protected:
    // The test skips before touching any database when the engine is unavailable. Only Evidence is
    // connected here, tests that need Cfg connect it themselves, and no table exists until a test
    // calls createTables.
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        dbs = std::make_unique<TestDatabases>(GetParam(), QStringList{"Evidence", "Cfg"});
        evidence = dbs->connect("Evidence");
    }

    std::unique_ptr<TestDatabases> dbs;
    std::unique_ptr<WdSqlDatabase> evidence;
};

} // namespace

TEST_P(SchemaTest, CreatesEveryTableOfEverySuiteDatabaseWithAllColumns)
{
    // Every suite database is created and compared table by table, with columns in their declared
    // order. SCOPED_TRACE names the database and the table in any failure.
    TestDatabases all(GetParam());
    for (const QString& name : suiteDatabaseNames()) {
        SCOPED_TRACE(name.toStdString());
        auto db = all.connect(name);
        schema::createTables(*db);
        for (const TableDef& table : schema::tablesOf(name)) {
            SCOPED_TRACE(table.name.toStdString());
            QStringList expected;
            for (const ColumnDef& c : table.columns)
                expected << c.name;
            EXPECT_EQ(upper(db->tableColumns(table.name)), upper(expected));
        }
    }
    // Table lookup ignores the letter case of both database and table names, but finds a table
    // only under the database it belongs to.
    EXPECT_FALSE(schema::tablesOf("Evidence").isEmpty());
    EXPECT_NE(schema::findTable("evidence", "evp_prp"), nullptr);
    EXPECT_EQ(schema::findTable("Cfg", "EVP_PRP"), nullptr);
}

TEST_P(SchemaTest, CreatingTwiceFailsAndAFailureLeavesNothingBehind)
{
    // A table that comes late in the list exists already: the whole creation is rolled back.
    evidence->executeNonQuery("CREATE TABLE EvidenceInvLocks (X INTEGER)");
    // EVP_PRP is created before EvidenceInvLocks, so its absence afterwards shows that the failed
    // creation undid the tables it had already made. Once the blocking table is dropped, creation
    // succeeds, and a second run throws because the tables exist and leaves them in place.
    EXPECT_THROW(schema::createTables(*evidence), DbError);
    EXPECT_THROW(evidence->tableColumns("EVP_PRP"), DbError);

    evidence->executeNonQuery("DROP TABLE EvidenceInvLocks");
    schema::createTables(*evidence);
    EXPECT_THROW(schema::createTables(*evidence), DbError);
    EXPECT_FALSE(evidence->tableColumns("EVP_PRP").isEmpty());
}

TEST_P(SchemaTest, UnknownSuiteDatabaseIsRefused)
{
    // An unknown database name throws instead of quietly creating nothing.
    EXPECT_THROW(schema::createTablesOf(*evidence, "NoSuchDb"), DbError);
}

TEST_P(SchemaTest, LocationNumberIsAssignedByTheServerOnInsert)
{
    schema::createTables(*evidence);
    // LOCNO is left unset. After post the dataset must hold the value the server assigned, and
    // each new row must get a larger number than the last. The final count checks that the number
    // read back belongs to exactly one stored row.
    WdMSQuery q(evidence.get(), {"SELECT * FROM EVP_LOC"});
    q.open();
    qlonglong previous = 0;
    for (const char* key : {"LOC0000000000000000001", "LOC0000000000000000002"}) {
        q.append();
        q.setValue("UNIQUEKEY", QString::fromLatin1(key));
        q.setValue("BUILDING", "MAIN");
        q.post();
        const QVariant locNo = q.value("LOCNO");
        ASSERT_FALSE(locNo.isNull());
        EXPECT_GT(locNo.toLongLong(), previous);
        previous = locNo.toLongLong();
    }
    EXPECT_EQ(evidence->scalar("SELECT COUNT(*) FROM EVP_LOC WHERE LOCNO = :n", {{"n", previous}}).toInt(), 1);
}

TEST_P(SchemaTest, LocationNumberTextIndexExistsAndServesTheItemJoin)
{
    schema::createTables(*evidence);
    const bool pg = GetParam() == Engine::PostgreSQL;
    // Items store LOCNO as text while locations hold a number, so joins compare the number cast to
    // text. This index on that cast lets each item probe the location table. PostgreSQL reports
    // the cast as varchar(10), SQLite as CAST AS TEXT.
    const QString definition =
        pg ? evidence->scalar("SELECT indexdef FROM pg_indexes WHERE schemaname = 'evidence' AND indexname = 'ix_evp_loc_locno_text'").toString()
           : evidence->scalar("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = 'ix_evp_loc_locno_text'").toString();
    EXPECT_TRUE(definition.contains(pg ? "(locno)::character varying(10)" : "CAST(LOCNO AS TEXT)", Qt::CaseInsensitive))
        << definition.toStdString();

    // The join of the item list, as the location description is built: one probe per item.
    if (pg)
        evidence->executeNonQuery("SET enable_seqscan = off");
    // The join uses schema::locationNumberAsText so that its expression matches the indexed one.
    // On PostgreSQL sequential scans are turned off because the planner could otherwise prefer
    // scanning the empty tables.
    const QString join = QStringLiteral("SELECT F.EVPNO, G.BUILDING FROM EVP_PRP F LEFT JOIN EVP_LOC G ON ")
                         + schema::locationNumberAsText(GetParam(), "G") + QStringLiteral(" = F.LOCNO WHERE F.EVPNO = 'X'");
    QSqlQuery plan = evidence->exec((pg ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + join);
    QString planText;
    while (plan.next())
        planText += plan.value(pg ? 0 : 3).toString() + '\n';
    EXPECT_TRUE(planText.contains("ix_evp_loc_locno_text")) << planText.toStdString();
}

TEST_P(SchemaTest, EqualityAndPatternsIgnoreCaseKeysStayExact)
{
    schema::createTables(*evidence);
    evidence->executeNonQuery("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, DESCRIPT) VALUES ('aKey000000000000000001', 'SO14EVP000001', 'GUN')");
    // Text columns compare without regard to case for =, for IN with a bound value, for <> and for
    // LIKE. The key column compares exactly, so the upper-cased key finds nothing.
    EXPECT_EQ(evidence->scalar("SELECT COUNT(*) FROM EVP_PRP WHERE DESCRIPT = 'gun'").toInt(), 1);
    EXPECT_EQ(evidence->scalar("SELECT COUNT(*) FROM EVP_PRP WHERE EVPNO IN ('x', :Number)", {{"Number", "so14evp000001"}}).toInt(), 1);
    EXPECT_EQ(evidence->scalar("SELECT COUNT(*) FROM EVP_PRP WHERE DESCRIPT <> 'Gun'").toInt(), 0);
    // Keys stay exact on both engines, so joins on them can use their indexes.
    EXPECT_EQ(evidence->scalar("SELECT COUNT(*) FROM EVP_PRP WHERE UNIQUEKEY = 'AKEY000000000000000001'").toInt(), 0);
    // Searches are patterns: they ignore letter case on both engines.
    EXPECT_EQ(evidence->scalar("SELECT COUNT(*) FROM EVP_PRP WHERE EVPNO LIKE 'so14%'").toInt(), 1);
    EXPECT_EQ(evidence->scalar("SELECT COUNT(*) FROM EVP_PRP WHERE DESCRIPT LIKE :Pattern", {{"Pattern", "gU%"}}).toInt(), 1);
}

namespace {

QStringList indexDefinitions(WdSqlDatabase& db, Engine engine, const QString& table)
{
    // PostgreSQL keeps table names folded to lower case, and these tables sit in the evidence
    // schema. SQLite's automatic indexes have no SQL text, so they are left out. Ordering by name
    // keeps the list stable.
    QSqlQuery q = engine == Engine::PostgreSQL
                      ? db.exec("SELECT indexdef FROM pg_indexes WHERE schemaname = 'evidence' AND tablename = :T ORDER BY indexname",
                                {{"T", table.toLower()}})
                      : db.exec("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = :T AND sql IS NOT NULL ORDER BY name",
                                {{"T", table}});
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

bool anyContains(const QStringList& definitions, const QString& text)
{
    return std::any_of(definitions.cbegin(), definitions.cend(),
                       [&](const QString& d) { return d.contains(text, Qt::CaseInsensitive); });
}

} // namespace

// Every search field of the evidence search has its index; PostgreSQL's are built the way the
// dialect compares and sorts (upper case, NULLs first).
TEST_P(SchemaTest, SearchIndexesFollowTheEnginesComparison)
{
    schema::createTables(*evidence);
    const bool pg = GetParam() == Engine::PostgreSQL;
    // Each search field's index must exist by name, the custody flag must stay unindexed, and the
    // related tables need their own lookup indexes.
    const QStringList items = indexDefinitions(*evidence, GetParam(), "EVP_PRP");
    for (const char* name : {"ux_evp_prp_evpno", "ix_evp_prp_list_order", "ix_evp_prp_officer_order", "ix_evp_prp_courtno_order",
                             "ix_evp_prp_stateno_order", "ix_evp_prp_federalno_order", "ix_evp_prp_recovered", "ix_evp_prp_purgedate",
                             "ix_evp_prp_locno_order", "ix_evp_prp_enterd_order"})
        EXPECT_TRUE(anyContains(items, name)) << name;
    EXPECT_FALSE(anyContains(items, "custody")) << "the flags stay unindexed";
    EXPECT_TRUE(anyContains(indexDefinitions(*evidence, GetParam(), "EVP_PER"), "ix_evp_per_name"));
    EXPECT_TRUE(anyContains(indexDefinitions(*evidence, GetParam(), "EvidenceAnalysis"), "ix_evidenceanalysis_evpno"));
    EXPECT_TRUE(anyContains(indexDefinitions(*evidence, GetParam(), "EVP_COC"), "ix_evp_coc_evpno_date_time"));
    if (pg) {
        // On PostgreSQL the order index works on upper-cased text with NULLs first, which is how
        // SQLite orders NULLs. The exhibit number is right-aligned to 15 characters: fifteen
        // spaces go in front and the last 15 characters are kept. For "12", the 17 padded
        // characters from position 3 give thirteen spaces and "12", so shorter numbers sort first.
        EXPECT_TRUE(anyContains(items, "(upper((offrepname)::text) NULLS FIRST, upper((offenseno)::text) NULLS FIRST, "
                                       "upper(substr(('               '::text || (exhibitno)::text), (length((exhibitno)::text) + 1), 15)) "
                                       "NULLS FIRST, uniquekey NULLS FIRST)"))
            << items.join('\n').toStdString();
        // The report number index also trims spaces on both sides of the value before upper-casing
        // it.
        EXPECT_TRUE(anyContains(items, "(upper(ltrim(rtrim((offrepno)::text))) NULLS FIRST)")) << items.join('\n').toStdString();
        EXPECT_TRUE(anyContains(items, "CREATE UNIQUE INDEX ux_evp_prp_evpno_upper"));
        EXPECT_TRUE(anyContains(items, "(recovered NULLS FIRST)"));
    } else {
        // SQLite's LIKE uses plain NOCASE columns only: no upper-case or expression copies there.
        EXPECT_FALSE(anyContains(items, "UPPER("));
        EXPECT_FALSE(anyContains(items, "ix_evp_prp_offrepno"));
    }
}

TEST(SchemaNames, CaselessColumnNamesAreTextInEveryTable)
{
    // Names match regardless of letter case, and a name counts only if it is caseless text in
    // every table that has it.
    EXPECT_TRUE(schema::isCaselessColumnName("offrepname"));
    EXPECT_TRUE(schema::isCaselessColumnName("EVPNO"));
    EXPECT_FALSE(schema::isCaselessColumnName("UNIQUEKEY"));   // a key: exact
    EXPECT_FALSE(schema::isCaselessColumnName("LOCNO"));       // text in items, a number in locations
    EXPECT_FALSE(schema::isCaselessColumnName("RECOVERED"));   // a date
    EXPECT_FALSE(schema::isCaselessColumnName("NoSuchColumn"));
}

// The flags of items change thousands at a time; on PostgreSQL the item table's pages keep room for
// the new versions, so that an update stays on its page and writes none of the item indexes.
TEST_P(SchemaTest, ItemPagesKeepRoomForUpdatedItemsWhereUpdatesWriteNewVersions)
{
    schema::createTables(*evidence);
    // Other engines get no fillfactor option. On PostgreSQL the table has fillfactor 70, leaving
    // 30 percent of each page free. A one-flag update inside a transaction must then count as one
    // heap-only update in that transaction's statistics.
    if (GetParam() != Engine::PostgreSQL) {
        EXPECT_FALSE(anyContains(schema::createStatements(*schema::findTable("Evidence", "EVP_PRP"), evidence->dialect()), "fillfactor"));
        return;
    }
    EXPECT_EQ(evidence->scalar("SELECT array_to_string(reloptions, ',') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                               "WHERE n.nspname = 'evidence' AND c.relname = 'evp_prp'")
                  .toString(),
              "fillfactor=70");
    // Counted within one transaction, where the engine's statistics of it are exact.
    Transaction t(*evidence);
    evidence->exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, CUSTODY) VALUES ('K1', 'SO26EVP000001', 0)");
    evidence->exec("UPDATE EVP_PRP SET CUSTODY = 1 WHERE UNIQUEKEY = 'K1'");
    EXPECT_EQ(evidence->scalar("SELECT n_tup_hot_upd FROM pg_stat_xact_user_tables WHERE schemaname = 'evidence' AND relname = 'evp_prp'")
                  .toInt(),
              1)
        << "the new version stayed on its page";
}

TEST_P(SchemaTest, FlagsDefaultToZeroAndReservedNamesWorkBracketed)
{
    schema::createTables(*evidence);
    auto cfg = dbs->connect("Cfg");
    schema::createTables(*cfg);
    evidence->executeNonQuery("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO) VALUES ('K000000000000000000001', 'SO14EVP000001')");
    // Inserting without the flag columns must leave each of them at 0. The Cfg statements use a
    // square-bracketed reserved name and a two-dot name of another database, and must run on both
    // engines. The final query reads Cfg's table through the Evidence connection.
    EXPECT_EQ(evidence->scalar("SELECT COUNT(*) FROM EVP_PRP WHERE CUSTODY = 0 AND ARCHIVE = 0 AND EVIDENCE = 0").toInt(), 1);
    cfg->executeNonQuery("INSERT INTO CFGAGNCY (UNIQUEKEY, ORG_ABBREV, [PRIMARY]) VALUES ('K000000000000000000001', 'SO', 1)");
    EXPECT_EQ(evidence->scalar("SELECT ORG_ABBREV FROM Cfg..CFGAGNCY WHERE [Primary] = 1").toString(), "SO");
}

// Each SchemaTest case runs once per engine and is named by engineParamName.
INSTANTIATE_TEST_SUITE_P(Engines, SchemaTest, ::testing::ValuesIn(allEngines()), engineParamName);

// One column of each type written through a dataset and read back by a fresh one.
namespace {

struct TypeCase
{
    const char* name;
    ColumnDef column;
    QVariant value;
};

void PrintTo(const TypeCase& c, std::ostream* os)
{
    *os << c.name;
}

const QByteArray& sampleImage()
{
    // Built once: 1024 bytes counting through 0 to 255 four times, so zero bytes and every other
    // byte value pass through the column.
    static const QByteArray bytes = [] {
        QByteArray b;
        for (int i = 0; i < 1024; ++i)
            b.append(char(i % 256));
        return b;
    }();
    return bytes;
}

const std::vector<TypeCase>& typeCases()
{
    // Each value probes a limit. Text holds non-ASCII letters and a quote, and the memo holds 5003
    // characters. The integer is -2147483647, one above the 32-bit minimum, and the big integer is
    // 2^53 + 1, which a double cannot hold exactly. The float is 1234 + 9/16, exact in binary, and
    // the time has milliseconds.
    static const std::vector<TypeCase> cases{
        {"Text", ColumnDef{.name = "V", .type = ColumnType::Text, .width = 50}, QString::fromUtf8("SCHLÜSSEL Ø 'quoted'")},
        {"Memo", ColumnDef{.name = "V", .type = ColumnType::Memo}, QString(5000, QChar(u'ä')) + "END"},
        {"Integer", ColumnDef{.name = "V", .type = ColumnType::Integer}, -2147483647},
        {"BigInt", ColumnDef{.name = "V", .type = ColumnType::BigInt}, Q_INT64_C(9007199254740993)},
        {"Flag", ColumnDef{.name = "V", .type = ColumnType::Flag, .notNull = true, .defaultValue = "0"}, 1},
        {"Float", ColumnDef{.name = "V", .type = ColumnType::Float}, 1234.5625},
        {"Currency", ColumnDef{.name = "V", .type = ColumnType::Currency}, 19.99},
        {"DateTime", ColumnDef{.name = "V", .type = ColumnType::DateTime}, QDateTime(QDate(2014, 5, 3), QTime(14, 35, 12, 250))},
        {"Image", ColumnDef{.name = "V", .type = ColumnType::Image}, sampleImage()},
    };
    return cases;
}

using TypeParam = std::tuple<Engine, TypeCase>;

std::string typeParamName(const ::testing::TestParamInfo<TypeParam>& info)
{
    // Names are the engine name, an underscore and the type case name, for example ending in
    // "_Memo".
    return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

class ColumnTypeRoundTripTest : public ::testing::TestWithParam<TypeParam>
{
};

} // namespace

TEST_P(ColumnTypeRoundTripTest, ValueComesBackUnchanged)
{
    const auto& [engine, typeCase] = GetParam();
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    TestDatabases dbs(engine, {"Evidence"});
    auto db = dbs.connect("Evidence");
    // The table is a key column plus the one column under test, created with createStatements for
    // the connection's dialect.
    const TableDef table{.database = "Evidence",
                         .name = "RoundTrip",
                         .columns = {ColumnDef{.name = "UniqueKey", .type = ColumnType::Text, .width = 22, .notNull = true,
                                               .caseInsensitive = false},
                                     typeCase.column},
                         .primaryKey = {"UniqueKey"}};
    for (const QString& sql : schema::createStatements(table, db->dialect()))
        db->executeNonQuery(sql);

    {
        // The writer lives in its own block, so it is gone before a fresh dataset reads the row
        // back from the database.
        WdMSQuery writer(db.get(), {"SELECT * FROM RoundTrip"});
        writer.open();
        writer.append();
        writer.setValue("UniqueKey", "K1");
        writer.setValue("V", typeCase.value);
        writer.post();
    }
    WdMSQuery reader(db.get(), {"SELECT * FROM RoundTrip"});
    reader.open();
    ASSERT_EQ(reader.recordCount(), 1);
    const QVariant back = reader.value("V");
    // Floats compare within EXPECT_DOUBLE_EQ's rounding allowance and integers as 64-bit values.
    // The flag is checked through both the boolean reader and its integer, dates through the
    // dataset's dateTime reader, and text by its string.
    switch (typeCase.column.type) {
    case ColumnType::Float:
    case ColumnType::Currency:
        EXPECT_DOUBLE_EQ(back.toDouble(), typeCase.value.toDouble());
        break;
    case ColumnType::Integer:
    case ColumnType::BigInt:
        EXPECT_EQ(back.toLongLong(), typeCase.value.toLongLong());
        break;
    case ColumnType::Flag:
        EXPECT_TRUE(reader.boolean("V"));
        EXPECT_EQ(back.toInt(), 1);
        break;
    case ColumnType::DateTime:
        EXPECT_EQ(reader.dateTime("V"), typeCase.value.toDateTime());
        break;
    case ColumnType::Image:
        EXPECT_EQ(back.toByteArray(), typeCase.value.toByteArray());
        break;
    default:
        EXPECT_EQ(back.toString(), typeCase.value.toString());
    }
}

// Every engine runs every type case.
INSTANTIATE_TEST_SUITE_P(Types, ColumnTypeRoundTripTest,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(typeCases())), typeParamName);

// What each engine is given for the parts of a description that they write differently, and that it
// runs it.
namespace {

// A table description, its creation mode and the exact statements expected from each engine.
struct CreationCase
{
    const char* name;
    TableDef table;
    Creation creation;
    QStringList sqlite;
    QStringList postgres;
};

void PrintTo(const CreationCase& c, std::ostream* os)
{
    *os << c.name;
}

TableDef sampleTable(QVector<ColumnDef> columns, QStringList key, QVector<IndexDef> indexes = {})
{
    return TableDef{.database = "Evidence", .name = "Sample", .columns = std::move(columns), .primaryKey = std::move(key),
                    .indexes = std::move(indexes)};
}

// The key column turns off caseInsensitive, so SQLite gives it no NOCASE collation; the name
// column keeps the default and gets one.
const ColumnDef keyColumn{.name = "UniqueKey", .type = ColumnType::Text, .width = 22, .notNull = true, .caseInsensitive = false};
const ColumnDef nameColumn{.name = "Name", .type = ColumnType::Text, .width = 20};

const std::vector<CreationCase>& creationCases()
{
    // The reserved name Primary is quoted, and lower-cased on PostgreSQL. Flags are INTEGER or
    // SMALLINT, and dates DATETIME or TIMESTAMP. Caseless text gets COLLATE NOCASE on SQLite only.
    // An identity column becomes SQLite's row key, so the declared key moves to a unique index.
    // PostgreSQL adds NULLS FIRST to ascending and NULLS LAST to descending index columns,
    // SQLite's order. The whereTextIsExact index is written only for PostgreSQL.
    static const std::vector<CreationCase> cases{
        {"TypesCollationAndReservedNames",
         sampleTable({keyColumn, nameColumn, ColumnDef{.name = "Primary", .type = ColumnType::Flag, .notNull = true, .defaultValue = "0"},
                      ColumnDef{.name = "Note", .type = ColumnType::Memo}, ColumnDef{.name = "Taken", .type = ColumnType::DateTime}},
                     {"UniqueKey"}),
         Creation::New,
         {"CREATE TABLE main.Sample (\n  UniqueKey VARCHAR(22) NOT NULL,\n  Name VARCHAR(20) COLLATE NOCASE,\n"
          "  \"Primary\" INTEGER NOT NULL DEFAULT 0,\n  Note TEXT COLLATE NOCASE,\n  Taken DATETIME,\n  PRIMARY KEY (UniqueKey)\n)"},
         {"CREATE TABLE evidence.Sample (\n  UniqueKey VARCHAR(22) NOT NULL,\n  Name VARCHAR(20),\n"
          "  \"primary\" SMALLINT NOT NULL DEFAULT 0,\n  Note TEXT,\n  Taken TIMESTAMP,\n  PRIMARY KEY (UniqueKey)\n)"}},
        {"IdentityIsTheRowKeyOnSQLiteOnly",
         sampleTable({keyColumn, ColumnDef{.name = "Number", .type = ColumnType::Identity, .notNull = true}}, {"UniqueKey"}),
         Creation::New,
         {"CREATE TABLE main.Sample (\n  UniqueKey VARCHAR(22) NOT NULL,\n  Number INTEGER PRIMARY KEY AUTOINCREMENT\n)",
          "CREATE UNIQUE INDEX main.pk_sample ON Sample (UniqueKey)"},
         {"CREATE TABLE evidence.Sample (\n  UniqueKey VARCHAR(22) NOT NULL,\n  Number BIGINT GENERATED BY DEFAULT AS IDENTITY NOT NULL,\n"
          "  PRIMARY KEY (UniqueKey)\n)",
          "CREATE UNIQUE INDEX ux_sample_number ON evidence.Sample (Number)"}},
        {"CaselessIndexesAndTheirCompanions",
         sampleTable({keyColumn, nameColumn},
                     {"UniqueKey"},
                     {IndexDef{.name = "ix_sample_name", .columns = {"Name", "UniqueKey DESC"}, .caseless = true},
                      IndexDef{.name = "ux_sample_name_upper", .columns = {"Name"}, .unique = true, .caseless = true,
                               .whereTextIsExact = true}}),
         Creation::New,
         {"CREATE TABLE main.Sample (\n  UniqueKey VARCHAR(22) NOT NULL,\n  Name VARCHAR(20) COLLATE NOCASE,\n  PRIMARY KEY (UniqueKey)\n)",
          "CREATE INDEX main.ix_sample_name ON Sample (Name, UniqueKey DESC)"},
         {"CREATE TABLE evidence.Sample (\n  UniqueKey VARCHAR(22) NOT NULL,\n  Name VARCHAR(20),\n  PRIMARY KEY (UniqueKey)\n)",
          "CREATE INDEX ix_sample_name ON evidence.Sample (UPPER(Name) NULLS FIRST, UniqueKey DESC NULLS LAST)",
          "CREATE UNIQUE INDEX ux_sample_name_upper ON evidence.Sample (UPPER(Name) NULLS FIRST)"}},
        {"ExpressionIndexWrittenForTheEngine",
         sampleTable({keyColumn, ColumnDef{.name = "Number", .type = ColumnType::Integer}},
                     {"UniqueKey"},
                     {IndexDef{.name = "ix_sample_number_text",
                               .expression = [](const SqlDialect& d) { return d.integerAsText("Number", 8); }}}),
         Creation::New,
         {"CREATE TABLE main.Sample (\n  UniqueKey VARCHAR(22) NOT NULL,\n  Number INTEGER,\n  PRIMARY KEY (UniqueKey)\n)",
          "CREATE INDEX main.ix_sample_number_text ON Sample ((CAST(Number AS TEXT)))"},
         {"CREATE TABLE evidence.Sample (\n  UniqueKey VARCHAR(22) NOT NULL,\n  Number INTEGER,\n  PRIMARY KEY (UniqueKey)\n)",
          "CREATE INDEX ix_sample_number_text ON evidence.Sample ((CAST(Number AS VARCHAR(8))) NULLS FIRST)"}},
        {"TransientTableWhereMissing",
         [] {
             // transient is set after construction. With WhereMissing each statement gets IF NOT
             // EXISTS, and PostgreSQL also makes the table UNLOGGED. SQLite puts the schema on the
             // index name, PostgreSQL on the table.
             TableDef t = sampleTable({keyColumn}, {"UniqueKey"}, {IndexDef{.name = "ix_sample_key", .columns = {"UniqueKey"}}});
             t.transient = true;
             return t;
         }(),
         Creation::WhereMissing,
         {"CREATE TABLE IF NOT EXISTS main.Sample (\n  UniqueKey VARCHAR(22) NOT NULL,\n  PRIMARY KEY (UniqueKey)\n)",
          "CREATE INDEX IF NOT EXISTS main.ix_sample_key ON Sample (UniqueKey)"},
         {"CREATE UNLOGGED TABLE IF NOT EXISTS evidence.Sample (\n  UniqueKey VARCHAR(22) NOT NULL,\n  PRIMARY KEY (UniqueKey)\n)",
          "CREATE INDEX IF NOT EXISTS ix_sample_key ON evidence.Sample (UniqueKey NULLS FIRST)"}},
    };
    return cases;
}

using CreationParam = std::tuple<Engine, CreationCase>;

class CreationStatementsTest : public ::testing::TestWithParam<CreationParam>
{
};

} // namespace

TEST_P(CreationStatementsTest, EngineIsGivenItsFormAndRunsIt)
{
    const auto& [engine, creationCase] = GetParam();
    const auto dialect = SqlDialect::create(engine, "Evidence");
    // The statement text is compared before the skip below, so it is checked even where the engine
    // cannot be reached.
    const QStringList statements = schema::createStatements(creationCase.table, *dialect, creationCase.creation);
    EXPECT_EQ(statements, engine == Engine::SQLite ? creationCase.sqlite : creationCase.postgres);

    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    TestDatabases dbs(engine, {"Evidence"});
    auto db = dbs.connect("Evidence");
    // Where missing, the statements may run again and leave the table as it is.
    for (int run = 0; run < (creationCase.creation == Creation::WhereMissing ? 2 : 1); ++run)
        for (const QString& sql : statements)
            EXPECT_NO_THROW(db->executeNonQuery(sql)) << sql.toStdString();
    // The created table must have as many columns as the description, so a column left out of the
    // statements shows up here.
    EXPECT_EQ(db->tableColumns("Sample").size(), creationCase.table.columns.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, CreationStatementsTest,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(creationCases())),
                         [](const ::testing::TestParamInfo<CreationParam>& info) {
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });
