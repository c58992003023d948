// Connections: how the connection string follows ProgramName and the configuration component, the
// failures of a bad string, and transactions.
#include "db/Error.h"
#include "db/RowReader.h"
#include "db/WardlineIni.h"
#include "db/WdSqlDatabase.h"
#include "tests/support/TestDatabases.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <gmock/gmock.h>

using namespace ek;
using namespace ek::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Answers per-program values from a map instead of ConnectLib, and counts the lookups.
class MapConfigInfo : public WdCustomConfigInfo
{
  public:
    // The two base constructor arguments are passed as the ConnectLib component in configInfo
    // takes them.
    MapConfigInfo() : WdCustomConfigInfo(nullptr, false) {}

    // The id is upper-cased before the map lookup, so keys must be stored in upper case: "Cfg"
    // finds "CFG". The method is const, which is why lookups is mutable.
    QString getConnectString(const QString& programId) const override
    {
        ++lookups;
        return strings.value(programId.toUpper());
    }
    // The paths are built from the id exactly as given, e.g. "EVIDENCE" gives "/help/EVIDENCE".
    QString getHelpPath(const QString& programId) const override { return "/help/" + programId; }
    QString getLogPath(const QString& programId) const override { return "/log/" + programId; }
    // Returns the keys in QHash order, which is not sorted.
    QStringList getProgramList() const override { return strings.keys(); }

    QHash<QString, QString> strings;
    mutable int lookups = 0;

  protected:
    // Ignores the id and column and returns the default, so nothing here reads a ConnectLib table.
    QString getProgramValue(const QString&, const QString&, const QString& defaultValue) const override
    {
        return defaultValue;
    }
};

// Names a server the tests never reach. It is set before a program name is given, to see whether
// later steps keep or replace it.
const QString designString = QStringLiteral("Provider=SQLite;Data Source=/design-server/Evidence.db");

} // namespace

TEST(ConnectionProgramName, EmptyNameClearsOnlyAStringThatCameFromAName)
{
    MapConfigInfo config;
    config.strings["CFG"] = "Provider=SQLite;Data Source=/suite/Cfg.db";

    WdSqlDatabase unnamed;
    unnamed.setConnectionString(designString);
    unnamed.setProgramName("");
    // Without a configuration, setting an empty name leaves the string untouched.
    EXPECT_EQ(unnamed.connectionString(), designString);

    WdSqlDatabase named;
    named.setConnectionString(designString);
    named.setLoginPrompt(true);
    named.setWdConfigInfo(&config);
    EXPECT_EQ(named.connectionString(), designString); // no name yet: nothing to look up
    named.setProgramName("Cfg");
    // The looked-up string replaces the design string and turns off the login prompt set earlier.
    EXPECT_EQ(named.connectionString(), "Provider=SQLite;Data Source=/suite/Cfg.db");
    EXPECT_FALSE(named.loginPrompt());
    named.setProgramName("");
    // Because this string came from a name, clearing the name clears the string.
    EXPECT_EQ(named.connectionString(), "");
}

TEST(ConnectionProgramName, LinkAndUnlinkOfTheConfiguration)
{
    MapConfigInfo config;
    config.strings["EVIDENCE"] = "Provider=SQLite;Data Source=/suite/Evidence.db";
    WdSqlDatabase db;
    db.setConnectionString(designString);
    // A name set before any configuration keeps the string, and the help and log paths stay empty.
    db.setProgramName("EVIDENCE"); // no configuration yet: the string stays
    EXPECT_EQ(db.connectionString(), designString);
    EXPECT_EQ(db.helpFilePath(), "");
    EXPECT_EQ(db.logFilePath(), "");
    // Linking the configuration afterwards runs the lookup for the name already set.
    db.setWdConfigInfo(&config);
    EXPECT_EQ(db.connectionString(), "Provider=SQLite;Data Source=/suite/Evidence.db");
    EXPECT_EQ(db.helpFilePath(), "/help/EVIDENCE");
    EXPECT_EQ(db.logFilePath(), "/log/EVIDENCE");
    db.setWdConfigInfo(nullptr);
    // Unlinking clears the looked-up string; the test then checks the version and lock timeout the
    // database reports.
    EXPECT_EQ(db.connectionString(), "");
    EXPECT_EQ(db.wdVersion(), "2.1");
    EXPECT_EQ(db.defaultLockTimeout(), -1);
}

TEST(ConnectionProgramName, FreedConfigurationIsForgotten)
{
    WdSqlDatabase db;
    {
        MapConfigInfo config;
        db.setWdConfigInfo(&config);
    }
    // Destroying the configuration while it is linked resets the database's pointer to null.
    EXPECT_EQ(db.wdConfigInfo(), nullptr);
}

class ConnectionEngine : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        dbs = std::make_unique<TestDatabases>(GetParam(), QStringList{"Evidence", "Cfg"});
    }
    std::unique_ptr<TestDatabases> dbs;
};

TEST_P(ConnectionEngine, StringIsFetchedAgainAtEveryOpen)
{
    MapConfigInfo config;
    WdSqlDatabase db;
    // The design string is replaced by the lookup at open.
    db.setConnectionString(designString); // a stored form's own server is never used
    db.setWdConfigInfo(&config);
    db.setProgramName("EVIDENCE");
    // The entry is filled only after the name is set, so the open must look it up again.
    config.strings["EVIDENCE"] = dbs->connectionString("Evidence"); // ConnectLib changes after loading
    const int before = config.lookups;
    db.open();
    // Each open makes exactly one lookup, and the second open reaches Cfg after the map changed.
    EXPECT_EQ(config.lookups, before + 1);
    EXPECT_EQ(db.databaseName().toLower(), "evidence");
    db.close();
    config.strings["EVIDENCE"] = dbs->connectionString("Cfg");
    db.open();
    EXPECT_EQ(db.databaseName().toLower(), "cfg");
    EXPECT_EQ(config.lookups, before + 2);

    // With the entry gone the lookup gives an empty string; open throws DbError and leaves the
    // database closed.
    config.strings.remove("EVIDENCE"); // no ConnectLib row: an empty string, and the open fails
    db.close();
    EXPECT_THROW(db.open(), DbError);
    EXPECT_FALSE(db.isOpen());
}

TEST_P(ConnectionEngine, NestedTransactionsCommitTogether)
{
    auto db = dbs->connect("Evidence");
    db->executeNonQuery("CREATE TABLE T (N INTEGER)");
    {
        Transaction outer(*db);
        db->executeNonQuery("INSERT INTO T VALUES (1)");
        {
            Transaction inner(*db);
            db->executeNonQuery("INSERT INTO T VALUES (2)");
            // Committing the inner transaction does not end the transaction; only the outer commit
            // does, and both rows are kept.
            inner.commit();
        }
        EXPECT_TRUE(db->inTransaction());
        outer.commit();
    }
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM T").toInt(), 2);
}

// A statement kept prepared answers for each run's own values, past the runs after which the server
// plans it once for all, and outlives a rolled-back transaction and one that failed.
TEST_P(ConnectionEngine, APreparedStatementAnswersEveryRunAndOutlivesFailedTransactions)
{
    auto db = dbs->connect("Evidence");
    db->executeNonQuery("CREATE TABLE T (N INTEGER PRIMARY KEY, NAME VARCHAR(10))");
    db->executeNonQuery("INSERT INTO T (N, NAME) VALUES (1, 'ONE'), (2, 'TWO'), (3, 'THREE')");
    const QString sql = QStringLiteral("SELECT NAME FROM T WHERE N = ?");
    const auto nameOf = [&db, &sql](int n) {
        QList<QVariant> row;
        return db->openPreparedRows(sql, {n})->appendRow(row) ? row.first().toString() : QStringLiteral("-");
    };
    // run % 4 walks 0,1,2,3 twice. Id 0 has no row, so it also checks that an empty result does
    // not return the previous run's row.
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(nameOf(run % 4), (QStringList{"-", "ONE", "TWO", "THREE"}[run % 4]));
    }
    {
        // Left without commit, this transaction rolls back at scope exit; the prepared statement
        // must still answer afterwards.
        Transaction rolledBack(*db);
        EXPECT_EQ(nameOf(2), "TWO");
    }
    EXPECT_EQ(nameOf(3), "THREE");
    {
        Transaction failed(*db);
        // N is the primary key and 1 already exists, so the insert fails inside the open
        // transaction.
        EXPECT_THROW(db->executeNonQuery("INSERT INTO T (N, NAME) VALUES (1, 'AGAIN')"), DbError);
        // A new statement cannot be prepared now on the server; it is reported, not kept half made.
        if (GetParam() == Engine::PostgreSQL) {
            EXPECT_THROW(db->openPreparedRows(QStringLiteral("SELECT N FROM T WHERE NAME = ?"), {"ONE"}), DbError);
        }
    }
    // After the failed transaction ends, the statement prepared earlier still answers. A statement
    // first prepared now is made fresh and finds its row.
    EXPECT_EQ(nameOf(1), "ONE");
    QList<QVariant> row;
    ASSERT_TRUE(db->openPreparedRows(QStringLiteral("SELECT N FROM T WHERE NAME = ?"), {"TWO"})->appendRow(row));
    EXPECT_EQ(row.first().toInt(), 2);
}

TEST_P(ConnectionEngine, InnerRollbackMakesTheOuterCommitFail)
{
    auto db = dbs->connect("Evidence");
    db->executeNonQuery("CREATE TABLE T (N INTEGER)");
    {
        Transaction outer(*db);
        db->executeNonQuery("INSERT INTO T VALUES (1)");
        {
            Transaction inner(*db);
            db->executeNonQuery("INSERT INTO T VALUES (2)");
        } // left without commit
        // An inner transaction left without commit dooms the outer one: its commit throws, and
        // neither row is kept.
        EXPECT_THROW(outer.commit(), DbError);
    }
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM T").toInt(), 0);

    {
        // A transaction left without commit rolls its insert back at scope exit.
        Transaction left(*db);
        db->executeNonQuery("INSERT INTO T VALUES (3)");
    }
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM T").toInt(), 0);
    // A commit with no transaction open throws.
    EXPECT_THROW(db->commit(), DbError);
}

TEST(ConnectionSqlite, TransactionReservesTheDatabaseAtOnce)
{
    TestDatabases dbs(Engine::SQLite, {"Evidence"});
    auto db = dbs.connect("Evidence");
    db->executeNonQuery("CREATE TABLE T (N INTEGER)");
    // Opening the Transaction must reserve the file at once, since nothing is written before the
    // second connection tries.
    Transaction tx(*db);

    // Another writer is refused before the first one has written anything.
    const QString name = "ek-test-second-writer";
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", name);
        other.setDatabaseName(dbs.folder() + "/Evidence.db");
        // A zero busy timeout makes the second connection fail at once instead of waiting for the
        // lock.
        other.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0");
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        EXPECT_FALSE(q.exec("BEGIN IMMEDIATE"));
        EXPECT_THAT(q.lastError().text().toStdString(), HasSubstr("locked"));
        other.close();
    }
    // The connection is removed only after other has left scope, since Qt warns about removing a
    // connection that is still in use.
    QSqlDatabase::removeDatabase(name);
    tx.commit();
}

TEST(ConnectionSqlite, AttachesOnlyTheSuitesOwnFiles)
{
    TestDatabases dbs(Engine::SQLite, {"Evidence", "Cfg"});
    // Backups and copies beside the suite, more of them than the engine may attach at once.
    for (int i = 0; i < 12; ++i)
        QFile::copy(dbs.folder() + "/Cfg.db", dbs.folder() + QStringLiteral("/Cfg-backup-%1.db").arg(i));
    // The copy with a space in its name checks that only the suite's exact file names are
    // attached.
    QFile::copy(dbs.folder() + "/Evidence.db", dbs.folder() + "/Evidence copy.db");

    auto db = dbs.connect("Evidence");
    QStringList attached;
    // Column 1 of database_list is the schema name, so the expected list is the main database plus
    // the suite's Cfg.
    QSqlQuery q = db->exec("PRAGMA database_list");
    while (q.next())
        attached << q.value(1).toString();
    EXPECT_EQ(attached, (QStringList{"main", "Cfg"}));
}

namespace {

// How many of this process's open files are the database file or its companions.
int openFilesOf(const QString& databasePath)
{
    // Reads the Linux /proc/self/fd links. Matching by prefix of the canonical path also counts
    // companion files such as journals that share the database's name.
    int count = 0;
    const QString canonical = QFileInfo(databasePath).canonicalFilePath();
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        count += fd.symLinkTarget().startsWith(canonical) ? 1 : 0;
    return count;
}

// A negative atMost reads every row. The row is cleared after each read because appendRow adds to
// it, so first() holds the current row's value.
QList<qlonglong> readNumbers(RowReader& rows, int atMost = -1)
{
    QList<qlonglong> numbers;
    QList<QVariant> row;
    while ((atMost < 0 || numbers.size() < atMost) && rows.appendRow(row)) {
        numbers << row.first().toLongLong();
        row.clear();
    }
    return numbers;
}

} // namespace

// A statement run again is kept prepared: it must read what others wrote since, give no two readers
// one statement, and let the connection close.
TEST(ConnectionSqlite, RepeatedStatementsStayFreshAndLetTheConnectionClose)
{
    TestDatabases dbs(Engine::SQLite, {"Evidence"});
    const QString path = dbs.folder() + "/Evidence.db";
    auto db = dbs.connect("Evidence");
    db->executeNonQuery("CREATE TABLE T (N INTEGER PRIMARY KEY)");
    db->executeNonQuery("INSERT INTO T (N) VALUES (1), (2), (3)");
    const QString sql = QStringLiteral("SELECT N FROM T WHERE N >= ? ORDER BY N");

    // Left after one row of three: the statement must not keep reading the database as it was.
    EXPECT_EQ(readNumbers(*db->openRows(sql, {1}), 1), (QList<qlonglong>{1}));
    auto writer = dbs.connect("Evidence");
    writer->executeNonQuery("INSERT INTO T (N) VALUES (4)");
    EXPECT_EQ(readNumbers(*db->openRows(sql, {2})), (QList<qlonglong>{2, 3, 4}));

    // Two readers of the same text at once, each with its own values.
    {
        // Both readers are open at once. The outer one resumes at 4 after the inner one has read
        // everything, so each has its own statement and position.
        const auto outer = db->openRows(sql, {3});
        const auto inner = db->openRows(sql, {1});
        EXPECT_EQ(readNumbers(*outer, 1), (QList<qlonglong>{3}));
        EXPECT_EQ(readNumbers(*inner), (QList<qlonglong>{1, 2, 3, 4}));
        EXPECT_EQ(readNumbers(*outer), (QList<qlonglong>{4}));
    }

    // A statement that failed runs again.
    const QString insert = QStringLiteral("INSERT INTO T (N) VALUES (?)");
    // 4 already exists, so this run fails; the same text must then run with 5, giving five rows.
    EXPECT_THROW(db->openRows(insert, {4})->readToEnd(), DbError);
    db->openRows(insert, {5})->readToEnd();
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM T").toInt(), 5);

    // Files are open while the connections live, and none remain after both close, so kept
    // statements do not hold the file open.
    ASSERT_GT(openFilesOf(path), 0);
    writer->close();
    db->close();
    EXPECT_EQ(openFilesOf(path), 0);
}

// One bad string: the case name, the connection string and a part the error message must contain.
struct BadConnection
{
    const char* name;
    const char* connectionString;
    const char* messagePart;
};

// Makes gtest print only the case name for a parameter.
void PrintTo(const BadConnection& c, std::ostream* os)
{
    *os << c.name;
}

class ConnectionFailure : public ::testing::TestWithParam<BadConnection>
{
};

TEST_P(ConnectionFailure, IsAClearDbError)
{
    WdSqlDatabase db;
    // No configuration is linked, so open uses this string exactly as given.
    db.setConnectionString(QString::fromUtf8(GetParam().connectionString));
    try {
        db.open();
        FAIL() << "expected an error";
    } catch (const DbError& e) {
        EXPECT_THAT(e.message().toStdString(), HasSubstr(GetParam().messagePart));
        // None of these strings contains SecretPw, so this check only asserts that no such text
        // appears in the details.
        EXPECT_THAT(e.details().toStdString(), Not(HasSubstr("SecretPw")));
    }
    EXPECT_FALSE(db.isOpen());
}

// Each case's name field becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionFailure,
    ::testing::Values(
        BadConnection{"Empty", "", "No connection string"},
        BadConnection{"Blank", "  ", "No connection string"},
        BadConnection{"UnknownProvider", "Provider=SQLOLEDB.1;Data Source=SERVER",
                      "Unknown Provider 'SQLOLEDB.1'"},
        BadConnection{"NoProvider", "Data Source=x.db", "names no Provider"},
        BadConnection{"NoDataSource", "Provider=SQLite", "names no Data Source"},
        BadConnection{"BadPort", "Provider=PostgreSQL;Data Source=h;Port=http;Initial Catalog=c;Schema=s",
                      "Invalid Port 'http'"},
        BadConnection{"NoCatalog", "Provider=PostgreSQL;Data Source=h;Schema=s", "names no Initial Catalog"},
        BadConnection{"BadSchema", "Provider=PostgreSQL;Data Source=h;Initial Catalog=c;Schema=a b",
                      "Invalid Schema 'a b'"}),
    [](const ::testing::TestParamInfo<BadConnection>& info) { return std::string(info.param.name); });

TEST(ConnectionOpen, MissingSqliteFileIsNotCreated)
{
    QTemporaryDir dir;
    // The file is named inside a fresh temporary folder, so it does not exist before the open.
    const QString file = dir.filePath("Evidence.db");
    WdSqlDatabase db;
    db.setConnectionString("Provider=SQLite;Data Source=" + file);
    try {
        db.open();
        FAIL() << "expected an error";
    } catch (const DbError& e) {
        EXPECT_THAT(e.message().toStdString(), HasSubstr("does not exist"));
        EXPECT_THAT(e.message().toStdString(), HasSubstr(file.toStdString()));
    }
    // A failed open must not leave a new empty database file behind.
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(ConnectionOpen, UnreachablePostgresFailsFastWithoutThePassword)
{
    WdSqlDatabase db;
    // Port 1 on the loopback address is expected to refuse the connection.
    db.setConnectionString(
        "Provider=PostgreSQL;Data Source=127.0.0.1;Port=1;Initial Catalog=ek;Schema=evidence;"
        "User ID=someone;Password=SecretPw123");
    QElapsedTimer timer;
    timer.start();
    try {
        db.open();
        FAIL() << "expected an error";
    } catch (const DbError& e) {
        EXPECT_THAT(e.message().toStdString(), HasSubstr("127.0.0.1:1"));
        EXPECT_THAT(e.details().toStdString(), Not(HasSubstr("SecretPw123")));
    }
    // The open must fail within six seconds, and the message names host and port while the details
    // leave out the password.
    EXPECT_LT(timer.elapsed(), 6000);
    EXPECT_FALSE(db.isOpen());
}

// Each ConnectionEngine test runs once per engine, and engineParamName names it.
INSTANTIATE_TEST_SUITE_P(Engines, ConnectionEngine, ::testing::ValuesIn(allEngines()), engineParamName);
