// Schema versions: a suite at version 1 (as the first programs made it) upgraded on both engines, the
// refusals of a suite that is newer or older than the program, and of rows that keep a step from
// being made.
#include "db/Error.h"
#include "db/Schema.h"
#include "db/SchemaUpgrade.h"
#include "db/SchemaVersion.h"
#include "db/SuiteDatabases.h"
#include "db/WardlineIni.h"
#include "db/WdSqlDatabase.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/Version1Suite.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// Rows of a catalogue statement, one text each, in a fixed order.
QStringList catalogueRows(WdSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db.handle());
    EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
    for (const QVariant& value : values)
        q.addBindValue(value);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Every table, column, index and key of one suite database as the engine keeps them.
QStringList structureOf(WdSqlDatabase& db, const QString& suiteDatabase)
{
    if (db.engine() == Engine::SQLite) {
        // The engine's own tables (the planner's statistics) are not the suite's. A column added to
        // a table is written into its CREATE statement on the same line as the one before.
        QStringList rows = catalogueRows(db, "SELECT type || ' ' || name || ': ' || sql FROM sqlite_master WHERE sql IS NOT NULL "
                                             "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'", {});
        // A column added last lands between the last column and the closing parenthesis: only the
        // blanks around them differ.
        for (QString& row : rows)
            row = row.simplified().replace(QStringLiteral(" ,"), QStringLiteral(",")).replace(QStringLiteral(" )"), QStringLiteral(")"));
        return rows;
    }
    const QString schemaName = suiteDatabase.toLower();
    return catalogueRows(db,
                         "SELECT 'table ' || c.relname || ' ' || CAST(c.relpersistence AS TEXT) || ' ' || "
                         "COALESCE(array_to_string(c.reloptions, ','), '-') FROM pg_class c JOIN pg_namespace n "
                         "ON n.oid = c.relnamespace WHERE n.nspname = ? AND c.relkind = 'r'",
                         {schemaName})
           + catalogueRows(db,
                           "SELECT 'column ' || table_name || '.' || column_name || ' ' || data_type || ' ' || "
                           "COALESCE(CAST(character_maximum_length AS TEXT), '-') || ' ' || is_nullable || ' ' || "
                           "COALESCE(column_default, '-') || ' ' || is_identity || ' ' || is_generated || ' ' || "
                           "COALESCE(generation_expression, '-') FROM information_schema.columns "
                           "WHERE table_schema = ?",
                           {schemaName})
           + catalogueRows(db, "SELECT 'index ' || indexdef FROM pg_indexes WHERE schemaname = ?", {schemaName});
}

QStringList onlyIn(const QStringList& lines, const QStringList& other)
{
    QStringList out;
    for (const QString& line : lines)
        if (!other.contains(line))
            out << line;
    return out;
}

int versionOf(WdSqlDatabase& db, const QString& suiteDatabase)
{
    QSqlDatabase handle = db.handle();
    return schema::databaseVersion(handle, db.dialect(), suiteDatabase, schema::VersionProbe::LookFirst)->version;
}

class SchemaUpgradeTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        suite = std::make_unique<TestDatabases>(GetParam());
        createVersion1Suite(*suite);
        cfg = suite->connect("Cfg");
    }

    std::map<QString, int> versions()
    {
        std::map<QString, int> out;
        for (const QString& name : suiteDatabaseNames())
            out[name] = versionOf(*cfg, name);
        return out;
    }

    static std::map<QString, int> allAt(int version)
    {
        std::map<QString, int> out;
        for (const QString& name : suiteDatabaseNames())
            out[name] = version;
        return out;
    }

    // A configuration file whose base string opens this suite's configuration database.
    QString writeIni()
    {
        const QString path = folder.filePath("WardLINE.ini");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[DataProvider]\nConnStr=" + suite->connectionString("Cfg") + "\n").toUtf8());
        return path;
    }

    // The program's check at start-up, as it reads the suite of that file; empty when it passes.
    QString startupRefusal(const QString& iniPath)
    {
        WdConfigInfo configuration(nullptr, false);
        configuration.setOverrideIniFileName(true);
        configuration.setWardlineIni(iniPath);
        configuration.loaded();
        try {
            schema::requireCurrentVersion(configuration);
        } catch (const Error& e) {
            return e.message();
        }
        return {};
    }

    std::unique_ptr<TestDatabases> suite;
    std::unique_ptr<WdSqlDatabase> cfg;
    QTemporaryDir folder;
};

} // namespace

TEST_P(SchemaUpgradeTest, Version1SuiteBecomesWhatANewSuiteIs)
{
    EXPECT_EQ(versions(), allAt(1));
    QStringList reported;
    const schema::UpgradeReport report =
        schema::upgradeSuite(*cfg, [&](const schema::UpgradeStep& step, const QStringList& databases) {
            reported << QString::number(step.version) + ": " + databases.join(',');
        });
    EXPECT_EQ(report.applied, (QVector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(report.found.size(), suiteDatabaseNames().size());
    const QString all = suiteDatabaseNames().join(',');
    EXPECT_EQ(reported, (QStringList{"2: " + all, "3: " + all, "4: " + all, "5: " + all, "6: " + all, "7: " + all, "8: " + all, "9: " + all, "10: " + all, "11: " + all, "12: " + all, "13: " + all, "14: " + all}));
    EXPECT_EQ(versions(), allAt(schema::currentVersion()));

    TestDatabases fresh(GetParam());
    for (const QString& name : suiteDatabaseNames()) {
        SCOPED_TRACE(name.toStdString());
        auto made = fresh.connect(name);
        schema::createTables(*made);
        auto upgraded = suite->connect(name);
        const QStringList expected = structureOf(*made, name);
        const QStringList actual = structureOf(*upgraded, name);
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(onlyIn(actual, expected), QStringList()) << "made by the upgrade only";
        EXPECT_EQ(onlyIn(expected, actual), QStringList()) << "missing after the upgrade";
    }
}

// The indexes an upgrade builds serve the searches from the first one on: the planner knows the tables.
TEST_P(SchemaUpgradeTest, UpgradeLeavesThePlannerStatistics)
{
    auto evidence = suite->connect("Evidence");
    for (const char* number : {"SO14EVP000001", "SO14EVP000002", "SO14EVP000003"})
        evidence->exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO) VALUES (:K, :V)", {{"K", QString::fromLatin1(number).toLower()}, {"V", number}});
    EXPECT_EQ(plannerRowCount(*evidence, "EVP_PRP"), -1);
    schema::upgradeSuite(*cfg);
    EXPECT_EQ(plannerRowCount(*evidence, "EVP_PRP"), 3);
}

// The items there are get their agency from their property numbers, as new ones do.
TEST_P(SchemaUpgradeTest, ItemsThereAreKnowTheirAgencyAfterTheUpgrade)
{
    auto evidence = suite->connect("Evidence");
    for (const char* number : {"SO14EVP000001", "pd15EVP000002", "15EVP000003"})
        evidence->exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO) VALUES (:K, :V)", {{"K", QString::fromLatin1(number).toLower()}, {"V", number}});
    schema::upgradeSuite(*cfg);
    QSqlQuery q = evidence->exec("SELECT EVPNO, COALESCE(AGENCY, '-') FROM EVP_PRP ORDER BY EVPNO");
    QStringList agencies;
    while (q.next())
        agencies << q.value(0).toString() + ' ' + q.value(1).toString();
    EXPECT_EQ(agencies, (QStringList{"15EVP000003 -", "pd15EVP000002 PD", "SO14EVP000001 SO"}));
}

TEST_P(SchemaUpgradeTest, SecondUpgradeFindsNothingToDo)
{
    schema::upgradeSuite(*cfg);
    auto evidence = suite->connect("Evidence");
    const QStringList before = structureOf(*evidence, "Evidence");
    const int rows = evidence->scalar("SELECT COUNT(*) FROM SchemaVersion").toInt();

    bool told = false;
    const schema::UpgradeReport again = schema::upgradeSuite(*cfg, [&](const schema::UpgradeStep&, const QStringList&) { told = true; });
    EXPECT_TRUE(again.applied.isEmpty());
    EXPECT_FALSE(told);
    EXPECT_EQ(structureOf(*evidence, "Evidence"), before);
    EXPECT_EQ(evidence->scalar("SELECT COUNT(*) FROM SchemaVersion").toInt(), rows);
}

// Each database goes its own way: one that a step reached already is left out of it.
TEST_P(SchemaUpgradeTest, StepsRunOnlyWhereADatabaseNeedsThem)
{
    schema::upgradeSuite(*cfg);
    auto evidence = suite->connect("Evidence");
    evidence->executeNonQuery("DELETE FROM SchemaVersion WHERE Version >= 3");
    if (evidence->dialect().keepsLockHoldersInTables())
        evidence->executeNonQuery("DROP TABLE RecordLocks");
    evidence->executeNonQuery("DROP INDEX ix_evp_prp_propertytype");

    QStringList reported;
    const schema::UpgradeReport report = schema::upgradeSuite(*cfg, [&](const schema::UpgradeStep& step, const QStringList& databases) {
        reported << QString::number(step.version) + ": " + databases.join(',');
    });
    EXPECT_EQ(report.applied, (QVector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(reported, (QStringList{"3: Evidence", "4: Evidence", "5: Evidence", "6: Evidence", "7: Evidence", "8: Evidence", "9: Evidence",
                                     "10: Evidence", "11: Evidence", "12: Evidence", "13: Evidence", "14: Evidence"}));
    EXPECT_EQ(versions(), allAt(schema::currentVersion()));
    if (evidence->dialect().keepsLockHoldersInTables()) {
        EXPECT_EQ(evidence->scalar("SELECT COUNT(*) FROM RecordLocks").toInt(), 0);
    }
}

// The first programs made the table of lock holders on PostgreSQL when they first locked a row; such a
// table, with the holder of a lock held while the upgrade runs, is kept as it is. SQLite keeps lock
// holders in files and gets no such table.
TEST_P(SchemaUpgradeTest, LockHoldersMadeByTheFirstProgramsAreKept)
{
    auto evidence = suite->connect("Evidence");
    const bool inTables = evidence->dialect().keepsLockHoldersInTables();
    if (inTables) {
        evidence->executeNonQuery("CREATE UNLOGGED TABLE RecordLocks (LockName VARCHAR(200) PRIMARY KEY, DatabaseName "
                                  "VARCHAR(30), TableName VARCHAR(100), UniqueKey VARCHAR(22), ComputerName VARCHAR(30), "
                                  "UserName VARCHAR(30), ProgramName VARCHAR(30), TimeLocked TIMESTAMP)");
        evidence->executeNonQuery("INSERT INTO RecordLocks (LockName, UserName) VALUES ('##LOCK-EVIDENCE.EVP_PRP.K1', 'CLERK')");
    }

    schema::upgradeSuite(*cfg);
    EXPECT_EQ(versions(), allAt(schema::currentVersion()));
    if (inTables) {
        EXPECT_EQ(evidence->scalar("SELECT UserName FROM RecordLocks").toString(), "CLERK");
        EXPECT_EQ(cfg->scalar("SELECT COUNT(*) FROM offense.RecordLocks").toInt(), 0) << "made where it was missing";
    } else {
        for (const QString& name : suiteDatabaseNames())
            EXPECT_FALSE(structureOf(*suite->connect(name), name).join('\n').contains("RecordLocks")) << name.toStdString();
    }
}

TEST_P(SchemaUpgradeTest, ProgramRefusesAnOlderSuiteAndNamesTheUpgrade)
{
    const QString ini = writeIni();
    const QString refusal = startupRefusal(ini);
    EXPECT_TRUE(refusal.contains("older than this program needs")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("at version 1")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("Run \"ekadmin upgrade --ini " + ini + "\"")) << refusal.toStdString();

    schema::upgradeSuite(*cfg);
    EXPECT_EQ(startupRefusal(ini), QString());
}

TEST_P(SchemaUpgradeTest, NewerSuiteIsRefusedByTheProgramAndByTheUpgrade)
{
    schema::upgradeSuite(*cfg);
    auto mni = suite->connect("MNI");
    const int newer = schema::currentVersion() + 1;
    mni->exec("INSERT INTO SchemaVersion (Version, Description) VALUES (:V, 'by a later program')", {{"V", newer}});

    const QString refusal = startupRefusal(writeIni());
    EXPECT_TRUE(refusal.contains("newer than this program knows: MNI at version " + QString::number(newer)))
        << refusal.toStdString();
    EXPECT_FALSE(refusal.contains("ekadmin upgrade")) << "an upgrade cannot help";

    // A database that is behind is not brought forward either.
    auto evidence = suite->connect("Evidence");
    evidence->executeNonQuery("DELETE FROM SchemaVersion WHERE Version >= 3");
    try {
        schema::upgradeSuite(*cfg);
        FAIL() << "a newer suite must be refused";
    } catch (const Error& e) {
        EXPECT_TRUE(QString(e.message()).contains("Nothing was changed.")) << e.what();
    }
    EXPECT_EQ(versionOf(*cfg, "Evidence"), 2);
}

// Rows that differ only in letter case: the first programs' SQLite columns refused them already; on
// PostgreSQL the upgrade finds them all before it changes anything, and lists them.
TEST_P(SchemaUpgradeTest, RowsThatDifferOnlyInCaseAreListedAndNothingChanges)
{
    struct Pair
    {
        const char* database;
        const char* insert; // :K a key, :V the value
        const char* remove;
        const char* first;
        const char* second;
        const char* listed;
    };
    const Pair pairs[] = {
        {"EmpMast", "INSERT INTO USERS (UserName, PerNo) VALUES (:V, :K)", "DELETE FROM USERS WHERE PerNo = :K", "jsmith",
         "JSMITH",
         "EmpMast..USERS: UserName must be unique without regard to letter case, and these rows share a value: "
         "'JSMITH', 'jsmith'"},
        {"Cfg", "INSERT INTO CFGAGNCY (UNIQUEKEY, ORG_ABBREV) VALUES (:K, :V)", "DELETE FROM CFGAGNCY WHERE UNIQUEKEY = :K",
         "hcso", "HCSO",
         "Cfg..CFGAGNCY: ORG_ABBREV must be unique without regard to letter case, and these rows share a value: "
         "'HCSO', 'hcso'"},
        {"Evidence", "INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO) VALUES (:K, :V)", "DELETE FROM EVP_PRP WHERE UNIQUEKEY = :K",
         "so14evp000001", "SO14EVP000001",
         "Evidence..EVP_PRP: EVPNO must be unique without regard to letter case, and these rows share a value: "
         "'SO14EVP000001', 'so14evp000001'"},
        {"Offense", "INSERT INTO OffenseAccess (UniqueKey, OffenseNo, PerNo) VALUES (:K, :V, '1001')",
         "DELETE FROM OffenseAccess WHERE UniqueKey = :K", "o14-7", "O14-7",
         "Offense..OffenseAccess: OffenseNo, PerNo must be unique without regard to letter case, and these rows share "
         "a value: 'O14-7' / '1001', 'o14-7' / '1001'"},
    };
    const bool sqlite = GetParam() == Engine::SQLite;
    for (const Pair& pair : pairs) {
        auto db = suite->connect(pair.database);
        db->exec(pair.insert, {{"K", "K1"}, {"V", pair.first}});
        if (sqlite)
            EXPECT_THROW(db->exec(pair.insert, {{"K", "K2"}, {"V", pair.second}}), DbError) << pair.database;
        else
            db->exec(pair.insert, {{"K", "K2"}, {"V", pair.second}});
    }
    if (sqlite) {
        schema::upgradeSuite(*cfg);
        EXPECT_EQ(versions(), allAt(schema::currentVersion()));
        return;
    }

    auto evidence = suite->connect("Evidence");
    const QStringList before = structureOf(*evidence, "Evidence");
    try {
        schema::upgradeSuite(*cfg);
        FAIL() << "the upgrade must refuse";
    } catch (const schema::UpgradeRefused& e) {
        const QString message = e.message();
        EXPECT_TRUE(message.startsWith("Schema version 2 cannot be made")) << e.what();
        for (const Pair& pair : pairs)
            EXPECT_TRUE(message.contains(pair.listed)) << pair.listed << '\n' << e.what();
        EXPECT_TRUE(message.endsWith("Nothing of version 2 was changed.")) << e.what();
    }
    EXPECT_EQ(versions(), allAt(1));
    EXPECT_EQ(structureOf(*evidence, "Evidence"), before);

    for (const Pair& pair : pairs)
        suite->connect(pair.database)->exec(pair.remove, {{"K", "K2"}});
    schema::upgradeSuite(*cfg);
    EXPECT_EQ(versions(), allAt(schema::currentVersion()));
}

// Items of one offense that share an exhibit number keep a suite from taking the unique exhibit
// numbers: the upgrade lists them and changes nothing until the property room has settled them.
// Items without an offense or an exhibit number never clash.
TEST_P(SchemaUpgradeTest, SharedExhibitNumbersAreListedBeforeTheyAreMadeUnique)
{
    schema::upgradeSuite(*cfg);
    auto evidence = suite->connect("Evidence");
    evidence->executeNonQuery("DROP INDEX ux_evp_prp_offense_exhibit");
    evidence->executeNonQuery("DELETE FROM SchemaVersion WHERE Version >= 7");
    const auto addItem = [&](const char* key, const char* evpNo, const char* offenseNo, const char* exhibitNo) {
        evidence->exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, OFFENSENO, EXHIBITNO) VALUES (:K, :E, :O, :X)",
                       {{"K", key}, {"E", evpNo}, {"O", offenseNo}, {"X", exhibitNo}});
    };
    addItem("K1", "SO26EVP000001", "SO26OFF000001", "3");
    addItem("K2", "SO26EVP000002", "SO26OFF000001", "3");
    addItem("K3", "SO26EVP000003", "SO26OFF000001", "");
    addItem("K4", "SO26EVP000004", "SO26OFF000001", "");
    addItem("K5", "SO26EVP000005", "", "3");
    addItem("K6", "SO26EVP000006", "", "3");
    try {
        schema::upgradeSuite(*cfg);
        FAIL() << "the upgrade must refuse";
    } catch (const schema::UpgradeRefused& e) {
        const QString message = e.message();
        EXPECT_TRUE(message.startsWith("Schema version 7 cannot be made")) << e.what();
        EXPECT_TRUE(message.contains("Evidence..EVP_PRP: OFFENSENO, EXHIBITNO must be unique without regard to letter case, and "
                                     "these rows share a value: 'SO26OFF000001' / '3', 'SO26OFF000001' / '3'"))
            << e.what();
        EXPECT_EQ(message.count("share a value"), 1) << e.what();
    }
    EXPECT_EQ(versionOf(*cfg, "Evidence"), 6);

    evidence->executeNonQuery("UPDATE EVP_PRP SET EXHIBITNO = '4' WHERE UNIQUEKEY = 'K2'");
    schema::upgradeSuite(*cfg);
    EXPECT_EQ(versions(), allAt(schema::currentVersion()));
    EXPECT_THROW(evidence->executeNonQuery("UPDATE EVP_PRP SET EXHIBITNO = '3' WHERE UNIQUEKEY = 'K2'"), DbError);
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaUpgradeTest, ::testing::ValuesIn(allEngines()), engineParamName);

// The rows a unique index would refuse, found by the values it compares: NULLs never clash.
TEST(SchemaUpgradeConflicts, StatementComparesWhatTheIndexComparesAndLeavesNullsOut)
{
    const TableDef* agencies = schema::findTable("Cfg", "CFGAGNCY");
    ASSERT_NE(agencies, nullptr);
    const IndexDef& abbreviation = agencies->indexes.first();
    const auto postgres = SqlDialect::create(Engine::PostgreSQL, "Evidence");
    const auto sqlite = SqlDialect::create(Engine::SQLite, "Evidence");
    EXPECT_EQ(schema::uniqueIndexConflicts(*agencies, abbreviation, *postgres),
              "SELECT UPPER(ORG_ABBREV), ORG_ABBREV FROM cfg.CFGAGNCY WHERE (UPPER(ORG_ABBREV)) IN (SELECT UPPER(ORG_ABBREV) "
              "FROM cfg.CFGAGNCY WHERE ORG_ABBREV IS NOT NULL GROUP BY UPPER(ORG_ABBREV) HAVING COUNT(*) > 1) ORDER BY "
              "UPPER(ORG_ABBREV), ORG_ABBREV");
    // The NOCASE column groups without regard to letter case by itself.
    EXPECT_EQ(schema::uniqueIndexConflicts(*agencies, abbreviation, *sqlite),
              "SELECT ORG_ABBREV, ORG_ABBREV FROM Cfg.CFGAGNCY WHERE (ORG_ABBREV) IN (SELECT ORG_ABBREV FROM Cfg.CFGAGNCY "
              "WHERE ORG_ABBREV IS NOT NULL GROUP BY ORG_ABBREV HAVING COUNT(*) > 1) ORDER BY ORG_ABBREV, ORG_ABBREV");
    const TableDef* items = schema::findTable("Evidence", "EVP_PRP");
    const auto companion = std::find_if(items->indexes.cbegin(), items->indexes.cend(),
                                        [](const IndexDef& ix) { return ix.name == "ux_evp_prp_evpno_upper"; });
    ASSERT_NE(companion, items->indexes.cend());
    EXPECT_EQ(schema::uniqueIndexConflicts(*items, *companion, *sqlite), QString()) << "SQLite has no such index";
    EXPECT_EQ(schema::uniqueIndexConflicts(*items, items->indexes.at(2), *postgres), QString()) << "not unique";
}

// The fixture of version 1 holds every table the description had then: all of today's but the
// version's own table and the audit trail.
TEST(Version1Fixture, HoldsEveryTableOfTheFirstSchemaOnBothEngines)
{
    for (Engine engine : allEngines()) {
        for (const QString& name : suiteDatabaseNames()) {
            QStringList created;
            for (const QString& sql : version1Statements(engine, name))
                if (sql.startsWith("CREATE TABLE "))
                    created << sql.section(' ', 2, 2);
            QStringList described;
            for (const TableDef& table : schema::tablesOf(name))
                if (table.name != "SchemaVersion" && table.name != "AuditTrail")
                    described << table.name;
            EXPECT_EQ(created, described) << engineName(engine) << ' ' << name.toStdString();
        }
    }
}
