/*
 * Tests of the ekadmin command-line tool, run as a separate program through ekadmin(), with the
 * results checked in the files it writes and in the databases it fills, reached through
 * SuiteConnection. The demo tests build an embedded suite in a temporary folder. The bad-argument
 * cases are one parameterized test. The engine tests run on every engine in allEngines(), and the
 * server tests run on PostgreSQL only. EngineSuite makes a small demo suite for a test and drops a
 * PostgreSQL database, with its roles, when it goes out of scope. The helpers before the tests
 * compare items with custody chains, number counters and the name index, so one seeding run is
 * checked as a whole.
 */
#include "db/ConnectionString.h"
#include "db/Connector.h"
#include "db/Schema.h"
#include "db/SchemaUpgrade.h"
#include "db/ServerRoutines.h"
#include "db/SuiteDatabases.h"
#include "db/WdSqlDatabase.h"
#include "tests/support/TestDatabases.h"
#include "tests/tools/EkadminRun.h"
#include "tests/support/Version1Suite.h"
#include "tools/SuiteConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// Every file of a folder with its size and modification time, to see that nothing changed.
QHash<QString, QString> snapshot(const QString& folder)
{
    // Keyed by file path, valued "size mtime-in-ms"; two snapshots compare equal only if no file
    // was added, removed, resized or given a new modification time, hidden files and subfolders
    // included.
    QHash<QString, QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.insert(it.filePath(), QStringLiteral("%1 %2").arg(it.fileInfo().size()).arg(it.fileInfo().lastModified().toMSecsSinceEpoch()));
    }
    return files;
}

qint64 count(WdSqlDatabase& db, const QString& sql)
{
    // A null result, such as MAX over no rows, converts to 0.
    return db.scalar(sql).toLongLong();
}

QStringList siblingsOf(const QString& folder)
{
    // absolutePath() of the folder's QFileInfo is its parent, so this lists the folders beside it;
    // a test's temporary directory should hold only "suite", and any other name is a work folder
    // the tool left behind.
    return QDir(QFileInfo(folder).absolutePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// A suite's items against their custody chains: 1 to 6 entries each, the custody flag of the newest
// entry's event on the item, archived items only after an archiving event, and the suite's number
// counters past every property number in use.
void expectConsistentItems(WdSqlDatabase& db, qint64 items)
{
    // An ASSERT failing here ends only this helper; the calling test goes on with its next lines.
    ASSERT_EQ(count(db, "SELECT COUNT(*) FROM EVP_PRP"), items);
    QHash<QString, std::pair<bool, bool>> newest; // EVPNO -> custody, archive of the newest entry's event
    QHash<QString, int> entries;
    // Rows come oldest first within each item, so the assignment below leaves each item's newest
    // entry in newest; entries sharing date and time have no fixed order among themselves.
    QSqlQuery chain = db.exec("SELECT C.EVPNO, E.CUSTODY, E.ARCHIVE FROM EVP_COC C JOIN EVP_EVT E ON E.EVENT = C.EVENT "
                              "ORDER BY C.EVPNO, C.DATE, C.TIME");
    while (chain.next()) {
        const QString evpNo = chain.value(0).toString();
        newest[evpNo] = {chain.value(1).toInt() == 1, chain.value(2).toInt() == 1};
        ++entries[evpNo];
    }
    // For each agency and four-digit year, the highest sequence number found among the items.
    QHash<QString, qint64> highest; // "EVP|agency|year" -> highest sequence
    QSqlQuery item = db.exec("SELECT EVPNO, CUSTODY, ARCHIVE FROM EVP_PRP");
    int checked = 0;
    while (item.next()) {
        const QString evpNo = item.value(0).toString();
        // An item without a single custody entry stops the check here, since the lookups below
        // would read default values.
        ASSERT_TRUE(entries.contains(evpNo)) << evpNo.toStdString();
        EXPECT_GE(entries[evpNo], 1);
        EXPECT_LE(entries[evpNo], 6);
        // The item's own CUSTODY flag must equal the flag of the event of its newest custody
        // entry.
        EXPECT_EQ(item.value(1).toInt() == 1, newest[evpNo].first) << evpNo.toStdString();
        if (item.value(2).toInt() == 1) {
            // Only archived items are checked; an item that is not archived may still have an
            // archiving event last.
            EXPECT_TRUE(newest[evpNo].second) << evpNo.toStdString();
        }
        // An EVPNO is the agency, a two-digit year, "EVP" and a sequence: "SO26EVP000001" gives
        // typeAt 4, agency "SO", year 2000 + 26 = 2026, sequence 1, key "EVP|SO|2026".
        const qsizetype typeAt = evpNo.indexOf(QLatin1String("EVP"));
        const QString key = QStringLiteral("EVP|%1|%2").arg(evpNo.left(typeAt - 2)).arg(2000 + evpNo.mid(typeAt - 2, 2).toInt());
        highest[key] = std::max(highest.value(key), evpNo.mid(typeAt + 3).toLongLong());
        ++checked;
    }
    // Confirms that the row loop saw as many items as COUNT(*) reported.
    EXPECT_EQ(checked, items);
    QSqlQuery counters = db.exec("SELECT NumberType, Agency, NumberYear, LastNumber FROM Cfg..NextNumbers WHERE NumberType = 'EVP'");
    QHash<QString, qint64> raised;
    while (counters.next())
        raised.insert(QStringLiteral("EVP|%1|%2").arg(counters.value(1).toString()).arg(counters.value(2).toInt()), counters.value(3).toLongLong());
    for (auto it = highest.cbegin(); it != highest.cend(); ++it)
        EXPECT_GE(raised.value(it.key()), it.value()) << it.key().toStdString();
}

// The persons of the offense reports and of the items against the name index: each one in it, save
// the items' persons deliberately left without a link.
void expectPersonsInTheNameIndex(WdSqlDatabase& db)
{
    // Makes sure there are persons at all, so the NOT EXISTS count of zero below cannot pass on
    // empty tables.
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM Offense..off_per"), 0);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM Offense..off_per P WHERE NOT EXISTS (SELECT 1 FROM MNI..MNI M WHERE M.ECSOID = P.ECSOID)"), 0);
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM EVP_PER"), 0);
    // 'NOLINK' marks an item person who is not meant to be in the name index, so those rows are
    // left out of the check.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM EVP_PER P WHERE P.MNINO <> 'NOLINK' AND "
                        "NOT EXISTS (SELECT 1 FROM MNI..MNI M WHERE M.ECSOID = P.MNINO)"),
              0);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM MNI..MNI M WHERE NOT EXISTS (SELECT 1 FROM MNI..MNIADDRESS A WHERE A.ECSOID = M.ECSOID)"), 0)
        << "every person has an address";
}

// The name index's numbers, in order.
QStringList nameIndexNumbers(WdSqlDatabase& db)
{
    QStringList numbers;
    QSqlQuery q = db.exec("SELECT ECSOID FROM MNI..MNI");
    while (q.next())
        numbers << q.value(0).toString();
    // Sorted as strings; with numbers all of eight digits, as in the ranges the tests use, this is
    // also numeric order.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QStringList numberRange(int from, int to)
{
    QStringList numbers;
    // Inclusive at both ends: numberRange(10000001, 10000003) gives M10000001, M10000002 and
    // M10000003; from greater than to gives an empty list.
    for (int n = from; n <= to; ++n)
        numbers << QStringLiteral("M%1").arg(n);
    return numbers;
}

class EkadminDemoTest : public ::testing::Test
{
protected:
    // Removed with all its contents when the test ends.
    QTemporaryDir temp;
    // A folder that does not exist yet, so a test can see whether the tool created it, and
    // siblingsOf() can expect "suite" alone.
    QString suite() const { return temp.filePath("suite"); }
};

} // namespace

TEST_F(EkadminDemoTest, InitDemoCreatesConfigurationDatabasesConnectLibAndSampleData)
{
    // A fixed seed, so each run of this test makes the same sample data.
    const RunResult run = ekadmin({"init-demo", suite(), "--items", "400", "--seed", "7", "--password", "Demo2024pw"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Stored and printed in upper case: the login dialog types nothing else.
    EXPECT_TRUE(run.out.contains("demo login: ADMIN/DEMO2024PW")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("demo login: CLERK/DEMO2024PW"));

    const QString root = QDir(suite()).absolutePath();
    const QString ini = root + "/WardLINE.Cfg/WardLINE.ini";
    QFile iniFile(ini);
    ASSERT_TRUE(iniFile.open(QIODevice::ReadOnly));
    const QString iniText = QString::fromUtf8(iniFile.readAll());
    // The ini file must name the configuration database by its absolute path inside the suite
    // folder.
    EXPECT_TRUE(iniText.contains("[DataProvider]\nConnStr=Provider=SQLite;Data Source=" + root + "/data/Cfg.db")) << iniText.toStdString();
    EXPECT_TRUE(iniText.contains("[UserAccess]"));
    for (const QString& name : suiteDatabaseNames())
        EXPECT_TRUE(QFileInfo::exists(root + "/data/" + name + ".db")) << name.toStdString();
    EXPECT_EQ(siblingsOf(root), QStringList{"suite"}) << "no work folder is left behind";

    // Every program identifier reaches its own database through the ini file and ConnectLib.
    for (const tools::ProgramConnection& program : tools::suitePrograms()) {
        // Each program id is resolved through the ini file and the ConnectLib table to a database
        // name.
        tools::SuiteConnection connection(ini, program.programId);
        EXPECT_EQ(connection.db().databaseName(), program.database) << program.programId.toStdString();
    }

    tools::SuiteConnection evidence(ini, "EVIDENCE");
    WdSqlDatabase& db = evidence.db();
    expectConsistentItems(db, 400);
    // Four agencies, exactly one of them marked as the primary one.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM Cfg..CFGAGNCY"), 4);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM Cfg..CFGAGNCY WHERE [PRIMARY] = 1"), 1);
    // One ConnectLib row per program.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM Cfg..ConnectLib"), tools::suitePrograms().size());
    // The first three characters of EVPNO start with the agency, so three distinct prefixes mean
    // at least three agencies.
    EXPECT_GE(count(db, "SELECT COUNT(DISTINCT SUBSTR(EVPNO, 1, 3)) FROM EVP_PRP"), 3) << "items of several agencies";
    EXPECT_GE(count(db, "SELECT COUNT(DISTINCT YEAR) FROM EVP_PRP"), 5) << "items of many years";
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM EVP_PRP WHERE CUSTODY = 1"), 0);
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM EVP_PRP WHERE ARCHIVE = 1"), 0);
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM EVP_PRP WHERE EVIDENCE = 0"), 0) << "found property too";
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM EVP_EVT WHERE ARCHIVE = 1"), 0);
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM EVP_LOC WHERE DropOffPoint = 1"), 0);
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM EVP_PER"), 0);
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM Offense..OFFENSE"), 0);
    // The 400 demo items come with exactly 400 name-index persons, numbered M10000001 to M10000400
    // with no gaps.
    EXPECT_EQ(nameIndexNumbers(db), numberRange(10000001, 10000400));
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM MNI..MNI WHERE TITLE = 'JR'"), 0);
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM MNI..MNI WHERE MNAME IS NOT NULL"), 0);
    expectPersonsInTheNameIndex(db);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM Offense..OFF_PRP P WHERE P.EVPNO IS NOT NULL AND NOT EXISTS "
                        "(SELECT 1 FROM EVP_PRP F WHERE F.EVPNO = P.EVPNO)"),
              0)
        << "imported offense property names existing items";
    // Two audits: the finished one and the open one checked just below.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM EvidenceInv"), 2);
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM EvidenceInvItems"), 0);
    // The finished audit keeps the figures it was finished with; the open one has none yet.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM EvidenceInv WHERE DateEnd IS NOT NULL AND ScannedItems = "
                        "(SELECT COUNT(*) FROM EvidenceInvItems I WHERE I.EvidenceInvKey = EvidenceInv.UniqueKey AND I.ScanDate IS NOT NULL)"),
              1);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM EvidenceInv WHERE DateEnd IS NULL AND TotalItems IS NULL"), 1);
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM UserAccess..ACCESSv4 WHERE Suite = 'DOSSIER' AND Module = 'EVIDENCE' AND Section = 'RUN'"), 0);
    // The stored password checks out in upper case, the form the login dialog sends.
    EXPECT_TRUE(routines::checkPassword(db, "ADMIN", "DEMO2024PW"));
    EXPECT_FALSE(routines::checkPassword(db, "ADMIN", "wrong-password1"));
    // The demo password as typed, mixed case, must not appear anywhere in the stored value.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM EmpMast..USERS WHERE EncryptedPassword LIKE '%Demo2024pw%'"), 0);
}

TEST_F(EkadminDemoTest, SecondRunWithoutForceFailsAndChangesNothing)
{
    // A first run must succeed, or the refusal checked below would prove nothing.
    ASSERT_EQ(ekadmin({"init-demo", suite(), "--items", "50", "--password", "Demo2024pw"}).exitCode, 0);
    const QHash<QString, QString> before = snapshot(suite());
    // The same folder without --force, and a different item count, so any write would show up in
    // the snapshot.
    const RunResult again = ekadmin({"init-demo", suite(), "--items", "60", "--password", "Demo2024pw"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("--force")) << again.err.toStdString();
    // Not one file of the existing suite was added, removed or touched by the refused run.
    EXPECT_EQ(snapshot(suite()), before);
    EXPECT_EQ(siblingsOf(suite()), QStringList{"suite"});

    // With --force the suite is replaced, not added to: 60 items, not 50 + 60.
    const RunResult forced = ekadmin({"init-demo", suite(), "--items", "60", "--password", "Demo2024pw", "--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    tools::SuiteConnection evidence(QDir(suite()).absolutePath() + "/WardLINE.Cfg/WardLINE.ini", "EVIDENCE");
    EXPECT_EQ(count(evidence.db(), "SELECT COUNT(*) FROM EVP_PRP"), 60);
}

TEST_F(EkadminDemoTest, ForceNeverRemovesAFolderThatHoldsNoSuite)
{
    // A folder that exists and holds a file of its own, but nothing of a suite.
    QDir().mkpath(suite());
    QFile precious(suite() + "/thesis.txt");
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("years of work");
    precious.close();
    const RunResult run = ekadmin({"init-demo", suite(), "--force", "--items", "10", "--password", "Demo2024pw"});
    // --force is refused here, because the folder's content is not a suite's.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("holds no suite")) << run.err.toStdString();
    // The foreign file survives, and nothing else is written beside it.
    EXPECT_EQ(QDir(suite()).entryList(QDir::Files), QStringList{"thesis.txt"});
    EXPECT_EQ(siblingsOf(suite()), QStringList{"suite"});
}

TEST_F(EkadminDemoTest, AWeakDemoPasswordIsRefusedBeforeAnythingIsWritten)
{
    // A five-character password, which the tool must refuse.
    const RunResult run = ekadmin({"init-demo", suite(), "--items", "10", "--password", "short"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("The demo password is refused")) << run.err.toStdString();
    // The check runs before the target folder is even created.
    EXPECT_FALSE(QFileInfo::exists(suite()));
    // No work folder was made beside the target either.
    EXPECT_TRUE(siblingsOf(suite()).isEmpty()) << siblingsOf(suite()).join(", ").toStdString();
}

// Arguments that are refused with the usage text and exit code 2, before anything is done.
namespace {

struct BadArguments
{
    // Used as the test's name by the generator given to INSTANTIATE_TEST_SUITE_P.
    const char* name;
    QStringList args;
};

// gtest finds this PrintTo through argument-dependent lookup and shows the case's name in failure
// messages, not the raw bytes of the struct.
void PrintTo(const BadArguments& c, std::ostream* os)
{
    *os << c.name;
}

class EkadminBadArgumentsTest : public ::testing::TestWithParam<BadArguments>
{
};

} // namespace

TEST_P(EkadminBadArgumentsTest, ExitWithUsage)
{
    // The paths in these cases are never created, and a refusal comes before any of them is used.
    const RunResult run = ekadmin(GetParam().args);
    // Exit code 2 is for usage errors; other failures in this file exit with 1 and broken chains
    // with 3.
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Usage:")) << run.err.toStdString();
    // The usage text goes to standard error only.
    EXPECT_TRUE(run.out.isEmpty());
}

// "--items=-5" tests the form with "=", and "SeedOptionWithoutValue" ends with an option that has
// no value after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, EkadminBadArgumentsTest,
    ::testing::Values(BadArguments{"NoCommand", {}}, BadArguments{"UnknownCommand", {"frobnicate"}},
                      BadArguments{"InitDemoWithoutFolder", {"init-demo"}},
                      BadArguments{"InitDemoTwoFolders", {"init-demo", "/tmp/ek-a", "/tmp/ek-b"}},
                      BadArguments{"InitDemoItemsNotANumber", {"init-demo", "/tmp/ek-never", "--items", "many"}},
                      BadArguments{"InitDemoNegativeItems", {"init-demo", "/tmp/ek-never", "--items=-5"}},
                      BadArguments{"InitDemoUnknownOption", {"init-demo", "/tmp/ek-never", "--colour", "red"}},
                      BadArguments{"SeedWithoutIni", {"seed", "--items", "10"}},
                      BadArguments{"SeedWithoutItems", {"seed", "--ini", "/tmp/ek-never.ini"}},
                      BadArguments{"SeedZeroItems", {"seed", "--ini", "/tmp/ek-never.ini", "--items", "0"}},
                      BadArguments{"SeedOptionWithoutValue", {"seed", "--items", "10", "--ini"}},
                      BadArguments{"SeedBatchZero", {"seed", "--ini", "/tmp/ek-never.ini", "--items", "10", "--batch", "0"}},
                      BadArguments{"InitOtherEngine", {"init", "--engine", "sqlite", "--conn", "x", "--ini", "/tmp/ek-never.ini"}},
                      BadArguments{"InitWithoutConnection", {"init", "--engine", "postgresql", "--ini", "/tmp/ek-never.ini"}},
                      BadArguments{"InitDemoOptionWithoutDemo",
                                   {"init", "--engine", "postgresql", "--conn", "x", "--ini", "/tmp/ek-never.ini", "--items", "5"}},
                      BadArguments{"UpgradeWithoutIni", {"upgrade"}},
                      BadArguments{"UpgradeWithAFolder", {"upgrade", "/tmp/ek-never", "--ini", "/tmp/ek-never.ini"}}),
    [](const ::testing::TestParamInfo<BadArguments>& info) { return std::string(info.param.name); });

TEST(EkadminHelpTest, HelpPrintsUsageAndSucceeds)
{
    // Asked for, help is not an error: exit code 0, and the usage goes to standard output.
    const RunResult run = ekadmin({"help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("ekadmin init-demo DIR"));
    EXPECT_TRUE(run.out.contains("ekadmin seed --ini FILE --items N"));
    EXPECT_TRUE(run.out.contains("ekadmin upgrade --ini FILE"));
}

// Seeding and server suites on both engines.
namespace {

// A suite for one engine with a small demo: an embedded one in a temporary folder, or a new
// PostgreSQL database made by "init --create-database --demo". Removed at the end.
class EngineSuite
{
public:
    explicit EngineSuite(Engine engine) : m_engine(engine)
    {
        // The embedded engine needs no server: init-demo writes the whole suite under the
        // temporary directory, and m_database stays empty.
        if (engine == Engine::SQLite) {
            m_ini = m_dir.filePath("suite/WardLINE.Cfg/WardLINE.ini");
            m_run = ekadmin({"init-demo", m_dir.filePath("suite"), "--items", "100", "--password", "Demo2024pw"});
            return;
        }
        static int counter = 0;
        // The process id keeps parallel test processes apart, and the static counter keeps suites
        // of one process apart: pid 4242's second suite is "ek_t_admin_4242_2".
        m_database = QStringLiteral("ek_t_admin_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        m_ini = m_dir.filePath("server/WardLINE.ini");
        // The connection string names the new database, and --create-database creates it on the
        // server before the demo fills it.
        m_run = ekadmin({"init", "--engine", "postgresql", "--conn", connectionString(), "--ini", m_ini, "--create-database", "--demo",
                         "--items", "100", "--password", "Demo2024pw"});
        // The child got PGPASSWORD through toolEnvironment(); this puts it into this process's own
        // environment too, for the test's connections through the ini file, which holds no
        // password.
        if (!postgresPassword().isEmpty())
            qputenv("PGPASSWORD", postgresPassword().toUtf8());
    }
    ~EngineSuite()
    {
        // Only a server suite has a database to drop; the embedded suite's files go with m_dir.
        if (!m_database.isEmpty())
            dropServerSuite(m_database);
    }

    // Drops the database and the roles init made for it, which belong to the whole server.
    static void dropServerSuite(const QString& database)
    {
        // WITH (FORCE) makes PostgreSQL end any connections still open to the database, so the
        // drop does not fail on them.
        onServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
        // Roles are server-wide and outlive the database, so they are dropped by the names init
        // gives them, the database name with "_workstation" and "_owner".
        onServer(QStringLiteral("DROP ROLE IF EXISTS %1_workstation, %1_owner").arg(database));
    }

    QString connectionString() const
    {
        // The admin connection with the catalog set to this suite's database and Schema cleared.
        return connstr::applyOverlay(postgresAdminConnectionString(), "Initial Catalog=" + m_database + ";Schema=");
    }
    // The result of the init or init-demo run; tests assert on its exit code before they use the
    // suite.
    const RunResult& creation() const { return m_run; }
    QString ini() const { return m_ini; }
    QString database() const { return m_database; }


private:
    Engine m_engine;
    // Holds the ini file and, for the embedded engine, the whole suite; removed when the
    // EngineSuite is destroyed.
    QTemporaryDir m_dir;
    QString m_ini;
    QString m_database;
    RunResult m_run;
};

class EkadminEngineTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override { EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam()); }
};

// Commands for a shared server: PostgreSQL only.
class EkadminServerTest : public EkadminEngineTest
{
};

} // namespace

TEST_P(EkadminEngineTest, SeedAddsItemsWithCustodyChains)
{
    EngineSuite suite(GetParam());
    ASSERT_EQ(suite.creation().exitCode, 0) << suite.creation().err.toStdString();
    tools::SuiteConnection evidence(suite.ini(), "EVIDENCE");
    const qint64 offensesBefore = count(evidence.db(), "SELECT COUNT(*) FROM Offense..OFFENSE");
    const qint64 tasksBefore = count(evidence.db(), "SELECT COUNT(*) FROM EvidenceAnalysis");
    // 1500 items in batches of 400 means four batches, the last one short.
    const RunResult seeded = ekadmin({"seed", "--ini", suite.ini(), "--items", "1500", "--batch", "400", "--seed", "11"});
    ASSERT_EQ(seeded.exitCode, 0) << seeded.err.toStdString();
    EXPECT_TRUE(seeded.out.contains("Added 1500 items")) << seeded.out.toStdString();
    // Progress goes to standard error, so standard output keeps only the summary.
    EXPECT_TRUE(seeded.err.contains("1500 / 1500")) << "progress is shown";

    // The demo's 100 items plus the 1500 seeded ones.
    expectConsistentItems(evidence.db(), 1600);
    // At least one custody entry for each of the 1600 items.
    EXPECT_GE(count(evidence.db(), "SELECT COUNT(*) FROM EVP_COC"), 1600);

    // The name index grows by one person for two items, numbered after the demo's 400, and the
    // new offense reports and item persons name persons of it.
    EXPECT_EQ(nameIndexNumbers(evidence.db()), numberRange(10000001, 10001150));
    const qint64 offenses = count(evidence.db(), "SELECT COUNT(*) FROM Offense..OFFENSE") - offensesBefore;
    EXPECT_GT(offenses, 0);
    // 1500 items give 750 persons, M10000401 to M10001150; the string comparison with 'M10000400'
    // works because every number has the same length.
    EXPECT_TRUE(seeded.out.contains(QStringLiteral("Added 750 name-index persons with ")
                                    + QString::number(count(evidence.db(), "SELECT COUNT(*) FROM MNI..MNIADDRESS WHERE ECSOID > 'M10000400'"))
                                    + QStringLiteral(" addresses, %1 offense reports with ").arg(offenses)))
        << seeded.out.toStdString();
    // The seeded offense reports name persons of the new range.
    EXPECT_GT(count(evidence.db(), "SELECT COUNT(*) FROM Offense..off_per WHERE ECSOID > 'M10000400'"), 0);
    EXPECT_GT(count(evidence.db(), "SELECT COUNT(*) FROM EVP_PER WHERE MNINO > 'M10000400'"), 0);
    EXPECT_GT(count(evidence.db(), "SELECT COUNT(*) FROM EvidenceAnalysis"), tasksBefore);
    expectPersonsInTheNameIndex(evidence.db());
    // Audits of some locations: three finished with their totals kept (two approved), one open; each
    // finished one has a row for every item in custody in its locations, found or missing.
    EXPECT_TRUE(seeded.out.contains("Added 4 inventories with ")) << seeded.out.toStdString();
    // Three finished partial audits, with their totals set.
    EXPECT_EQ(count(evidence.db(), "SELECT COUNT(*) FROM EvidenceInv WHERE IsPartial = 1 AND DateEnd IS NOT NULL AND TotalItems IS NOT NULL"), 3);
    // Counts approvals across the whole table, so audits from the demo count as well as the seeded
    // ones.
    EXPECT_EQ(count(evidence.db(), "SELECT COUNT(*) FROM EvidenceInv WHERE COALESCE(ApprovedBy, '') <> ''"), 2 + 1);
    // Open partial audits across the whole table.
    EXPECT_EQ(count(evidence.db(), "SELECT COUNT(*) FROM EvidenceInv WHERE IsPartial = 1 AND DateEnd IS NULL"), 2);
    // For each finished partial audit, the total equals its missing rows plus its scanned rows, so
    // no counted item lacks a row.
    EXPECT_EQ(count(evidence.db(), "SELECT COUNT(*) FROM EvidenceInv V WHERE V.DateEnd IS NOT NULL AND V.IsPartial = 1 AND "
                                   "V.TotalItems <> (SELECT COUNT(*) FROM EvidenceInvItems I WHERE I.EvidenceInvKey = V.UniqueKey AND "
                                   "I.ScanDate IS NULL) + (SELECT COUNT(*) FROM EvidenceInvItems I WHERE I.EvidenceInvKey = V.UniqueKey "
                                   "AND I.ScanDate IS NOT NULL)"),
              0);

    // A second run goes on after the first one's persons; an odd number of items still adds one.
    const RunResult again = ekadmin({"seed", "--ini", suite.ini(), "--items", "3", "--seed", "11"});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains("Added 2 name-index persons")) << again.out.toStdString();
    EXPECT_EQ(nameIndexNumbers(evidence.db()), numberRange(10000001, 10001152));
    // 1600 items plus the three just added.
    expectConsistentItems(evidence.db(), 1603);
    expectPersonsInTheNameIndex(evidence.db());

    // The suite's own numbering goes on after the seeded numbers.
    const routines::NewEvidenceRecordResult next = routines::addNewEvidenceRecord(evidence.db(), "CLERK", "HCSO", {});
    ASSERT_EQ(next.returnValue, 0);
    // Exactly one item has the new number: the counter was raised past every seeded number, so the
    // new number does not collide.
    EXPECT_EQ(count(evidence.db(), "SELECT COUNT(*) FROM EVP_PRP WHERE EVPNO = '" + next.newEvpNo + "'"), 1);
}

TEST_P(EkadminServerTest, SeedRefusesASuiteWithoutReferenceData)
{
    QTemporaryDir dir;
    // One database per process, since this test runs once on the PostgreSQL engine.
    const QString database = QStringLiteral("ek_t_bare_%1").arg(QCoreApplication::applicationPid());
    const QString ini = dir.filePath("bare.ini");
    const QString conn = connstr::applyOverlay(postgresAdminConnectionString(), "Initial Catalog=" + database + ";Schema=");
    // No --demo, so the schema and configuration are made but no reference data.
    const RunResult created = ekadmin({"init", "--engine", "postgresql", "--conn", conn, "--ini", ini, "--create-database"});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    const RunResult seeded = ekadmin({"seed", "--ini", ini, "--items", "10"});
    // Dropped before the expectations, so the database does not stay on the server whatever they
    // find.
    EngineSuite::dropServerSuite(database);
    EXPECT_EQ(seeded.exitCode, 1);
    // Seeding needs agencies and refuses a suite without any.
    EXPECT_TRUE(seeded.err.contains("has no agencies")) << seeded.err.toStdString();
}

TEST_P(EkadminServerTest, InitOnPostgreSQLCreatesSchemasTablesAndConfiguration)
{
    EngineSuite suite(GetParam());
    ASSERT_EQ(suite.creation().exitCode, 0) << suite.creation().err.toStdString();

    QFile iniFile(suite.ini());
    ASSERT_TRUE(iniFile.open(QIODevice::ReadOnly));
    const QString iniText = QString::fromUtf8(iniFile.readAll());
    // The ini file points at the new database, with the cfg schema for the configuration.
    EXPECT_TRUE(iniText.contains("Initial Catalog=" + suite.database())) << iniText.toStdString();
    EXPECT_TRUE(iniText.contains("Schema=cfg"));
    EXPECT_FALSE(iniText.contains("Password", Qt::CaseInsensitive)) << "no password is written";
    // The new database is created with the "C" collation.
    EXPECT_EQ(onServer("SELECT datcollate FROM pg_database WHERE datname = '" + suite.database() + "'").toString(), "C");

    tools::SuiteConnection evidence(suite.ini(), "EVIDENCE");
    WdSqlDatabase& db = evidence.db();
    // jit must read "off" for the suite's connection.
    EXPECT_EQ(db.scalar("SELECT current_setting('jit')").toString(), "off");
    for (const QString& name : suiteDatabaseNames()) {
        // On PostgreSQL each suite database is a schema named in lower case in the one server
        // database.
        const qint64 tables = db.scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = :s", {{"s", name.toLower()}}).toLongLong();
        // The holders of its record locks, and in EmpMast the secret and the policy of the login functions
        // (db/SuitePrivileges.h).
        const qint64 besides = name == QLatin1String("EmpMast") ? 3 : 1;
        // Each schema holds the tables of its definition plus the extra tables described just
        // above.
        EXPECT_EQ(tables, schema::tablesOf(name).size() + besides) << name.toStdString();
    }
    // ConnectLib stores no password in any of its connection strings.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Cfg..ConnectLib WHERE ConnString LIKE '%Password%'").toInt(), 0);
    for (const tools::ProgramConnection& program : tools::suitePrograms()) {
        tools::SuiteConnection connection(suite.ini(), program.programId);
        // On PostgreSQL the database name the program reaches is the lower-case schema.
        EXPECT_EQ(connection.db().databaseName(), program.database.toLower()) << program.programId.toStdString();
    }

    // A second init on the same database fails as a whole and leaves the configuration file alone.
    const QString before = iniText;
    // --force does not let init write over existing tables on a server.
    const RunResult again = ekadmin({"init", "--engine", "postgresql", "--conn", suite.connectionString(), "--ini", suite.ini(), "--force"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("already exists")) << again.err.toStdString();
    QFile reread(suite.ini());
    ASSERT_TRUE(reread.open(QIODevice::ReadOnly));
    // The configuration file is byte for byte what the first init wrote.
    EXPECT_EQ(QString::fromUtf8(reread.readAll()), before);
    // ConnectLib keeps one row per program; the failed run added none.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Cfg..ConnectLib").toInt(), tools::suitePrograms().size());
}

// A suite made by init or init-demo is at the program's schema version and needs no upgrade.
TEST_P(EkadminEngineTest, NewSuiteNeedsNoUpgrade)
{
    EngineSuite suite(GetParam());
    ASSERT_EQ(suite.creation().exitCode, 0) << suite.creation().err.toStdString();
    // Upgrade on a new suite succeeds and reports that it did nothing.
    const RunResult upgrade = ekadmin({"upgrade", "--ini", suite.ini()});
    EXPECT_EQ(upgrade.exitCode, 0) << upgrade.err.toStdString();
    EXPECT_TRUE(upgrade.out.startsWith("Nothing to do: the suite is at schema version " + QString::number(schema::currentVersion())))
        << upgrade.out.toStdString();
}

namespace {

// A suite at schema version 1 as the first programs left it: its databases, ConnectLib and
// configuration file, without the catalogue of grantable sections.
class Version1SuiteOnDisk
{
public:
    // databases is declared before folder, so it is built first; both exist before the body runs,
    // where ini() uses folder.
    explicit Version1SuiteOnDisk(Engine engine) : databases(engine)
    {
        // Creates the databases at schema version 1, without the catalogue of grantable sections.
        createVersion1Suite(databases);
        tools::SuiteIniSettings settings;
        settings.connectionString = databases.connectionString("Cfg");
        auto cfg = databases.connect("Cfg");
        // Each program's ConnectLib row gets its database's connection string from the test
        // databases.
        tools::writeConnectLib(*cfg, [this](const QString& name) { return databases.connectionString(name); }, settings);
        // The ini file is written last, in the temporary folder, pointing at the Cfg database.
        tools::writeSuiteIni(ini(), settings);
    }
    QString ini() const { return folder.filePath("WardLINE.Cfg/WardLINE.ini"); }

    TestDatabases databases;

private:
    QTemporaryDir folder;
};

} // namespace

TEST_P(EkadminEngineTest, UpgradeBringsAVersion1SuiteForwardOnceAndSaysWhatItDid)
{
    Version1SuiteOnDisk suite(GetParam());
    // The first upgrade runs every step, in order.
    const RunResult first = ekadmin({"upgrade", "--ini", suite.ini()});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const QString all = suiteDatabaseNames().join(", ");
    QStringList expected;
    for (const schema::UpgradeStep& step : schema::upgradeSteps())
        expected << QStringLiteral("Schema version %1: %2. Made in %3.").arg(step.version).arg(step.description, all);
    // The catalogue is filled with six sections, then the final line gives the current version.
    expected << "Catalogue of grantable sections: 6 entries added."
             << "The suite is at schema version " + QString::number(schema::currentVersion()) + ".";
    EXPECT_EQ(first.out.trimmed().split('\n'), expected);

    auto cfg = suite.databases.connect("Cfg");
    // The six catalogue entries are in UserAccess, and every database records the current version.
    EXPECT_EQ(cfg->scalar("SELECT COUNT(*) FROM UserAccess..UAMODULES").toInt(), 6);
    for (const QString& name : suiteDatabaseNames())
        EXPECT_EQ(cfg->scalar("SELECT MAX(Version) FROM " + name + "..SchemaVersion").toInt(), schema::currentVersion()) << name.toStdString();

    const RunResult second = ekadmin({"upgrade", "--ini", suite.ini()});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    // A second upgrade changes nothing and says so in a single line.
    EXPECT_EQ(second.out, "Nothing to do: the suite is at schema version " + QString::number(schema::currentVersion())
                              + ", this program's, and its catalogue of grantable sections is complete.\n");
    // The catalogue was not filled twice.
    EXPECT_EQ(cfg->scalar("SELECT COUNT(*) FROM UserAccess..UAMODULES").toInt(), 6);
}

TEST_P(EkadminEngineTest, UpgradeRefusesWhatItCannotMakeAndChangesNothing)
{
    Version1SuiteOnDisk suite(GetParam());
    auto cfg = suite.databases.connect("Cfg");
    // A version one past the newest this program knows.
    const int newer = schema::currentVersion() + 1;
    // Cfg gets a SchemaVersion table written by hand; only the timestamp type differs between the
    // engines.
    cfg->executeNonQuery(QStringLiteral("CREATE TABLE SchemaVersion (Version INTEGER NOT NULL PRIMARY KEY, Applied %1, "
                                        "Description VARCHAR(255))")
                             .arg(GetParam() == Engine::SQLite ? "DATETIME" : "TIMESTAMP"));
    // Only Version is set; the other columns stay null.
    cfg->exec("INSERT INTO SchemaVersion (Version) VALUES (:V)", {{"V", newer}});

    const RunResult refused = ekadmin({"upgrade", "--ini", suite.ini()});
    // Refused with exit code 1 and a message naming the database and its version.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("The suite's schema is newer than this program knows: Cfg at version %1").arg(newer)))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("Nothing was changed.")) << refused.err.toStdString();
    // Nothing goes to standard output on a refusal.
    EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    // The catalogue was not filled, so no step ran on Cfg, and the items in Evidence are still
    // none.
    EXPECT_EQ(cfg->scalar("SELECT COUNT(*) FROM UserAccess..UAMODULES").toInt(), 0);
    EXPECT_EQ(suite.databases.connect("Evidence")->scalar("SELECT COUNT(*) FROM EVP_PRP").toInt(), 0);
}

// Custody chains changed behind the program's back, by plain SQL, are listed with their first broken
// link; the exit code tells a script whether any were found.
TEST_P(EkadminEngineTest, VerifyListsItemsWhoseCustodyWasChangedOutsideTheProgram)
{
    EngineSuite suite(GetParam());
    ASSERT_EQ(suite.creation().exitCode, 0) << suite.creation().err.toStdString();
    const RunResult intact = ekadmin({"verify", "--ini", suite.ini()});
    EXPECT_EQ(intact.exitCode, 0) << intact.err.toStdString();
    // Summary on standard output and progress on standard error; exit code 0 means every chain is
    // intact.
    EXPECT_TRUE(intact.out.startsWith("100 items and ")) << intact.out.toStdString();
    EXPECT_TRUE(intact.out.trimmed().endsWith("every chain is intact.")) << intact.out.toStdString();
    EXPECT_TRUE(intact.err.contains("Verifying custody chains: 100 items")) << intact.err.toStdString();

    tools::SuiteConnection evidence(suite.ini(), "EVIDENCE");
    WdSqlDatabase& db = evidence.db();
    // The EVPNO at the given 0-based place among items with at least two custody entries, in EVPNO
    // order; places 0 and 1 give two different items.
    const auto itemWithEntries = [&](int place) {
        QSqlQuery q = db.exec(QStringLiteral("SELECT EVPNO FROM EVP_PRP P WHERE (SELECT COUNT(*) FROM EVP_COC C WHERE C.EVPNO = P.EVPNO) >= 2 "
                                             "ORDER BY EVPNO"));
        for (int i = 0; i <= place; ++i)
            q.next();
        return q.value(0).toString();
    };
    const QString edited = itemWithEntries(0);
    const QString emptied = itemWithEntries(1);
    // The item's first custody entry, by date, time and then key for entries that share a time.
    QSqlQuery q = db.exec(QStringLiteral("SELECT UNIQUEKEY, DATE, TIME FROM EVP_COC WHERE EVPNO = :N ORDER BY DATE, TIME, UNIQUEKEY"),
                          {{"N", edited}});
    ASSERT_TRUE(q.next());
    const QString firstEntry = q.value(0).toString();
    // Releases the read before the same connection writes to the table.
    q.finish();
    // Changes one field of a custody entry by plain SQL, as an edit outside the program would.
    db.exec(QStringLiteral("UPDATE EVP_COC SET PERSON = 'SOMEONE' WHERE UNIQUEKEY = :K"), {{"K", firstEntry}});
    // Removes every custody entry of the second item.
    db.exec(QStringLiteral("DELETE FROM EVP_COC WHERE EVPNO = :N"), {{"N", emptied}});

    const RunResult broken = ekadmin({"verify", "--ini", suite.ini()});
    // Exit code 3 tells a script that broken chains were found.
    EXPECT_EQ(broken.exitCode, 3) << broken.err.toStdString();
    const QStringList lines = broken.out.trimmed().split('\n');
    // One line per broken item, then a summary line.
    ASSERT_EQ(lines.size(), 3) << broken.out.toStdString();
    QStringList expected{edited + ": entry edited at entry " + firstEntry + " of ", emptied + ": entry missing before at item head"};
    // Sorted by EVPNO, the order the two item lines are expected in; the edited item's line goes
    // on after " of ".
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(lines[0].startsWith(expected[0])) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(expected[1])) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith("2 items have a broken chain.")) << lines[2].toStdString();
}

// The upgrade seals the custody entries that a suite made before the chains holds, in their order.
TEST_P(EkadminEngineTest, UpgradeSealsTheCustodyEntriesThatExist)
{
    Version1SuiteOnDisk suite(GetParam());
    {
        // The Evidence connection is closed at the end of this block, before ekadmin opens the
        // suite.
        auto db = suite.databases.connect("Evidence");
        for (int item = 1; item <= 3; ++item) {
            // EVPNOs SO26EVP000001 to SO26EVP000003.
            const QString evpNo = QStringLiteral("SO26EVP00000%1").arg(item);
            db->exec(QStringLiteral("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive) "
                                    "VALUES (:K, :N, 1, 1, 0, 0)"),
                     {{"K", QStringLiteral("ITEM%1").arg(item)}, {"N", evpNo}});
            // Item k gets entries for days 3 down to k: three, two and one entries, six in all,
            // inserted newest first so that sealing has to follow date order, not insertion order.
            for (int day = 3; day >= item; --day)
                db->exec(QStringLiteral("INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, DATE, TIME, PERSON, EVENT, SEALED, SEALBROKE, RESEALED) "
                                        "VALUES (:K, :N, :D, '1899-12-30T10:15:00.000', 'JDOE', 'RECEIVED', 0, 0, 0)"),
                         {{"K", QStringLiteral("E%1%2").arg(item).arg(day)}, {"N", evpNo}, {"D", QStringLiteral("2026-03-0%1T00:00:00.000").arg(day)}});
        }
    }
    const RunResult upgraded = ekadmin({"upgrade", "--ini", suite.ini()});
    ASSERT_EQ(upgraded.exitCode, 0) << upgraded.err.toStdString();
    const RunResult verified = ekadmin({"verify", "--ini", suite.ini()});
    // After the upgrade, verify finds every chain intact.
    EXPECT_EQ(verified.exitCode, 0) << verified.out.toStdString() << verified.err.toStdString();
    // All three items and all six entries were sealed.
    EXPECT_TRUE(verified.out.startsWith("3 items and 6 custody entries verified")) << verified.out.toStdString();
}

// The engine tests run on every engine; each test's SetUp applies the availability check before
// the body.
INSTANTIATE_TEST_SUITE_P(Engines, EkadminEngineTest, ::testing::ValuesIn(allEngines()), engineParamName);
// The server tests run on PostgreSQL alone.
INSTANTIATE_TEST_SUITE_P(Engines, EkadminServerTest, ::testing::Values(Engine::PostgreSQL), engineParamName);
