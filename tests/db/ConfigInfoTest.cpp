/*
 * Tests the configuration component's lookups in a ConnectLib table, once for each available
 * engine. Before each test the fixture creates Cfg and Evidence databases and adds a ConnectLib
 * table to Cfg with five rows. Each row holds a program's connection string, help file, log folder
 * and a UseInitial flag. It then builds a component whose base string points at Cfg, and the tests
 * call getConnectString, getHelpPath, getLogPath, getProgramList and the exposed getProgramValue
 * on it. The tests check how ids are matched, the overlay, the UseInitial fallback, which column
 * names are accepted, and whether changes are seen at the next lookup. They also check how many
 * lookup connections are kept, and that errors do not reveal the password.
 */
#include "db/ConnectionString.h"
#include "db/WardlineIni.h"
#include "db/WdSqlDatabase.h"
#include "tests/support/TestDatabases.h"

#include <QSqlDatabase>
#include <gtest/gtest.h>

using namespace ek;
using ek::test::TestDatabases;

namespace {

// Opens the protected lookup to the test, to show what it refuses.
class ExposedConfigInfo : public WdConfigInfo
{
  public:
    using WdConfigInfo::getProgramValue;
    using WdConfigInfo::WdConfigInfo;
};

// A component whose base string, help and log folders a host sets, as a program without a file would.
std::unique_ptr<ExposedConfigInfo> configInfo(const QString& connectionString)
{
    auto info = std::make_unique<ExposedConfigInfo>(nullptr, false);
    // Both overrides are set before loaded() and the values after it.
    // UseInitialRowGivesTheFileValues expects /suite/help and /suite/logs back for the Cfg row, so
    // these setters are what such rows report.
    info->setOverrideIniFileName(true);
    info->setOverrideSettings(true);
    info->loaded();
    info->setConnectionString(connectionString);
    info->setHelpFilePath(QStringLiteral("/suite/help"));
    info->setLogFilePath(QStringLiteral("/suite/logs"));
    return info;
}

// Counts the Qt connections the lookups register, found by the "connectlib" part of their names,
// so a test can see whether lookups open new connections or reuse one.
QStringList lookupConnections()
{
    return QSqlDatabase::connectionNames().filter(QStringLiteral("connectlib"));
}

} // namespace

// Runs each test against one engine: it builds the two databases, fills ConnectLib through its own
// connection cfg, and creates the component only after the rows exist.
class ConfigInfo : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        dbs = std::make_unique<TestDatabases>(GetParam(),
                                              QStringList{QStringLiteral("Cfg"), QStringLiteral("Evidence")});
        cfg = dbs->connect(QStringLiteral("Cfg"));
        cfg->executeNonQuery(
            QStringLiteral("CREATE TABLE ConnectLib (ProgramID VARCHAR(30), ConnString VARCHAR(500), "
                           "HelpFile VARCHAR(255), LogFile VARCHAR(255), UseInitial INTEGER)"));
        // The real Evidence string is kept so that the EVIDENCE row's lookup can be compared with
        // it, and so that a database opened through ConnectLib reaches a real database.
        evidence = dbs->connectionString(QStringLiteral("Evidence"));
        // OFFENSE has no connection string but does have a help file, so an empty string and a
        // present help path can be checked on the same row.
        addRow(QStringLiteral("OFFENSE"), {}, QStringLiteral("/h/offense.chm"), QStringLiteral("/l/offense"),
               0);
        addRow(QStringLiteral("EVIDENCE"), evidence, QStringLiteral("/h/evidence.chm"),
               QStringLiteral("/l/evidence"), 0);
        // Provider=Nowhere is never expected back: because UseInitial is 1, the tests expect the
        // component's own base string and folders for Cfg instead of this row's values.
        addRow(QStringLiteral("Cfg"), QStringLiteral("Provider=Nowhere"), QStringLiteral("/h/cfg.chm"),
               QStringLiteral("/l/cfg"), 1);
        // The apostrophe in O'Brien checks that quotes in stored ids are matched as plain
        // characters; CAD is the row that ChangesTakeEffectAtTheNextLookup rewrites.
        addRow(QStringLiteral("O'Brien"), QStringLiteral("quoted=1"), {}, {}, 0);
        addRow(QStringLiteral("CAD"), QStringLiteral("cad=1"), {}, {}, 0);
        info = configInfo(dbs->connectionString(QStringLiteral("Cfg")));
    }
    void addRow(const QString& program, const QString& connString, const QString& help, const QString& log,
                int useInitial)
    {
        // Values are bound as named parameters, so ids with quotes need no escaping here.
        cfg->executeNonQuery(
            QStringLiteral("INSERT INTO ConnectLib (ProgramID, ConnString, HelpFile, LogFile, UseInitial) "
                           "VALUES (:p, :c, :h, :l, :u)"),
            {{QStringLiteral("p"), program},
             {QStringLiteral("c"), connString},
             {QStringLiteral("h"), help},
             {QStringLiteral("l"), log},
             {QStringLiteral("u"), useInitial}});
    }
    std::unique_ptr<TestDatabases> dbs;
    std::unique_ptr<WdSqlDatabase> cfg;
    std::unique_ptr<ExposedConfigInfo> info;
    QString evidence;
};

TEST_P(ConfigInfo, OwnRowWithTheOverlay)
{
    // Values come back as stored. After an overlay is set, the overlay is appended with a
    // semicolon, e.g. evidence + ";Workstation ID=WS1".
    EXPECT_EQ(info->getConnectString(QStringLiteral("EVIDENCE")), evidence);
    EXPECT_EQ(info->getHelpPath(QStringLiteral("EVIDENCE")), QStringLiteral("/h/evidence.chm"));
    EXPECT_EQ(info->getLogPath(QStringLiteral("EVIDENCE")), QStringLiteral("/l/evidence"));
    info->setConnectionStringOverlay(QStringLiteral("Workstation ID=WS1"));
    EXPECT_EQ(info->getConnectString(QStringLiteral("EVIDENCE")),
              evidence + QStringLiteral(";Workstation ID=WS1"));
}

TEST_P(ConfigInfo, UseInitialRowGivesTheFileValues)
{
    // The overlay also reaches the component's base string. For the UseInitial row, that base
    // string and the folders set in configInfo are returned in place of the row's own values.
    info->setConnectionStringOverlay(QStringLiteral("Workstation ID=WS1"));
    const QString base = info->connectionString();
    EXPECT_TRUE(base.endsWith(QLatin1String(";Workstation ID=WS1")));
    EXPECT_EQ(info->getConnectString(QStringLiteral("Cfg")), base);
    EXPECT_EQ(info->getHelpPath(QStringLiteral("Cfg")), QStringLiteral("/suite/help"));
    EXPECT_EQ(info->getLogPath(QStringLiteral("Cfg")), QStringLiteral("/suite/logs"));
}

TEST_P(ConfigInfo, ProgramIdMatchesInAnyCase)
{
    // ProgramID is matched without regard to case: "evidence", "CFG" and "o'brien" each find their
    // row.
    EXPECT_EQ(info->getConnectString(QStringLiteral("evidence")), evidence);
    EXPECT_EQ(info->getConnectString(QStringLiteral("CFG")), info->connectionString());
    EXPECT_EQ(info->getConnectString(QStringLiteral("o'brien")), QStringLiteral("quoted=1"));
}

TEST_P(ConfigInfo, MissingOrEmptyRowGivesEmpty)
{
    // An unknown id gives null strings. OFFENSE shows that an empty ConnString gives an empty
    // result without hiding the row's other columns.
    EXPECT_EQ(info->getConnectString(QStringLiteral("MNI")), QString());
    EXPECT_EQ(info->getHelpPath(QStringLiteral("MNI")), QString());
    EXPECT_EQ(info->getConnectString(QStringLiteral("OFFENSE")), QString());
    EXPECT_EQ(info->getHelpPath(QStringLiteral("OFFENSE")), QStringLiteral("/h/offense.chm"));
}

TEST_P(ConfigInfo, EmptyProgramOrBaseAsksNothing)
{
    // An empty id gives empty results. A component with no base string also answers empty, even
    // for a real row and with an overlay set, so the overlay alone never forms a string.
    EXPECT_EQ(info->getConnectString({}), QString());
    EXPECT_EQ(info->getHelpPath({}), QString());
    EXPECT_EQ(info->getLogPath({}), QString());
    const auto noBase = configInfo({});
    noBase->setConnectionStringOverlay(QStringLiteral("User ID=clerk"));
    EXPECT_EQ(noBase->getConnectString(QStringLiteral("EVIDENCE")), QString());
    EXPECT_EQ(noBase->getHelpPath(QStringLiteral("EVIDENCE")), QString());
    EXPECT_EQ(noBase->getLogPath(QStringLiteral("EVIDENCE")), QString());
}

TEST_P(ConfigInfo, QuotesInTheProgramIdAreHarmless)
{
    // Ids shaped like SQL fragments match no row, and the table still lists five programs
    // afterwards.
    EXPECT_EQ(info->getConnectString(QStringLiteral("x' OR '1'='1")), QString());
    EXPECT_EQ(info->getConnectString(QStringLiteral("EVIDENCE' --")), QString());
    EXPECT_EQ(info->getProgramList().size(), 5);
}

TEST_P(ConfigInfo, OnlyConnectLibColumnsAreLookedUp)
{
    // getProgramValue takes a column name. Text that is not a ConnectLib column throws Error, as
    // does the key column ProgramID; a value column written in lower case is accepted.
    EXPECT_THROW(
        info->getProgramValue(QStringLiteral("EVIDENCE"),
                              QStringLiteral("ConnString FROM ConnectLib; DROP TABLE ConnectLib; --"), {}),
        Error);
    EXPECT_THROW(info->getProgramValue(QStringLiteral("EVIDENCE"), QStringLiteral("ProgramID"), {}), Error);
    EXPECT_EQ(info->getProgramValue(QStringLiteral("EVIDENCE"), QStringLiteral("helpfile"), {}),
              QStringLiteral("/h/evidence.chm"));
    // Confirms that the refused column text changed nothing in the table.
    EXPECT_EQ(info->getProgramList().size(), 5);
}

TEST_P(ConfigInfo, ProgramListIsSorted)
{
    // Ordinal and case-blind sorting give the same order for these five ids, so either would pass.
    EXPECT_EQ(info->getProgramList(),
              (QStringList{QStringLiteral("CAD"), QStringLiteral("Cfg"), QStringLiteral("EVIDENCE"),
                           QStringLiteral("O'Brien"), QStringLiteral("OFFENSE")}));
}

TEST_P(ConfigInfo, ChangesTakeEffectAtTheNextLookup)
{
    // The row is changed through another connection, and the next lookup already sees cad=2, so
    // results are not cached between calls.
    cfg->executeNonQuery(QStringLiteral("UPDATE ConnectLib SET ConnString = :c WHERE ProgramID = 'CAD'"),
                         {{QStringLiteral("c"), QStringLiteral("cad=2")}});
    EXPECT_EQ(info->getConnectString(QStringLiteral("CAD")), QStringLiteral("cad=2"));
}

TEST_P(ConfigInfo, LookupsShareOneKeptConnectionAndReplaceItAfterAFailure)
{
    // Three lookups may add at most one connectlib connection. After the table is dropped, the
    // failing lookup must not leave a second one registered.
    const qsizetype before = lookupConnections().size();
    info->getConnectString(QStringLiteral("EVIDENCE"));
    info->getProgramList();
    info->getConnectString(QStringLiteral("CAD"));
    EXPECT_LE(lookupConnections().size(), before + 1);
    cfg->executeNonQuery(QStringLiteral("DROP TABLE ConnectLib"));
    EXPECT_THROW(info->getConnectString(QStringLiteral("EVIDENCE")), DbError);
    EXPECT_LE(lookupConnections().size(), before + 1);
}

TEST_P(ConfigInfo, MissingTableIsADbErrorWithoutThePassword)
{
    cfg->executeNonQuery(QStringLiteral("DROP TABLE ConnectLib"));
    // For SQLite the overlay adds a password. For other engines the overlay is cleared, and the
    // password must already be in the test string; the assert below makes sure there is one to
    // look for.
    info->setConnectionStringOverlay(GetParam() == Engine::SQLite ? QStringLiteral("Password=s3cret-pw")
                                                                  : QString());
    const QString password = connstr::value(info->connectionString(), QStringLiteral("Password"));
    ASSERT_FALSE(password.isEmpty());
    for (const auto& lookup :
         {std::function<void()>([&] { info->getConnectString(QStringLiteral("EVIDENCE")); }),
          std::function<void()>([&] { info->getProgramList(); })}) {
        try {
            lookup();
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            // Both lookups must report DbError naming ConnectLib in the message, while the details
            // leave out the password read from the base string.
            EXPECT_TRUE(e.message().contains(QLatin1String("ConnectLib"))) << e.message().toStdString();
            EXPECT_FALSE(e.details().contains(password)) << e.details().toStdString();
        }
    }
}

TEST_P(ConfigInfo, UnreachableDatabaseIsADbErrorWithoutThePassword)
{
    // For SQLite the file lies under a missing folder. Other engines keep the real server but
    // point Initial Catalog at a database that does not exist, with a password added by the
    // overlay.
    const QString unreachable =
        GetParam() == Engine::SQLite
            ? QStringLiteral("Provider=SQLite;Data Source=/nonexistent/Cfg.db;Password=s3cret-pw")
            : connstr::applyOverlay(dbs->connectionString(QStringLiteral("Cfg")),
                                    QStringLiteral("Initial Catalog=ek_no_such_db;Password=s3cret-pw"));
    const auto broken = configInfo(unreachable);
    try {
        broken->getConnectString(QStringLiteral("EVIDENCE"));
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.details().contains(QLatin1String("s3cret-pw"))) << e.details().toStdString();
    }
}

TEST_P(ConfigInfo, ConnectionsFindTheirStringThroughConnectLib)
{
    // A WdSqlDatabase given the component and a program name takes its string from ConnectLib.
    // EVIDENCE opens the Evidence database, while OFFENSE, whose row has no string, fails to open.
    WdSqlDatabase db;
    db.setWdConfigInfo(info.get());
    db.setProgramName(QStringLiteral("EVIDENCE"));
    db.open();
    EXPECT_EQ(db.databaseName().toLower(), QStringLiteral("evidence"));
    db.close();

    WdSqlDatabase offense;
    offense.setWdConfigInfo(info.get());
    offense.setProgramName(QStringLiteral("OFFENSE"));
    try {
        offense.open();
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("No connection string")))
            << e.message().toStdString();
    }
}

// Each test runs once per engine from allEngines, and engineParamName supplies the engine's name
// for the test names.
INSTANTIATE_TEST_SUITE_P(Engines, ConfigInfo, ::testing::ValuesIn(ek::test::allEngines()),
                         ek::test::engineParamName);
