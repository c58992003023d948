// ekadmin audit: the audit trail of one item or one user as CSV, within dates, on both engines; and
// the command lines it refuses.
#include "db/AuditIdentity.h"
#include "db/ConnectionString.h"
#include "db/Connector.h"
#include "db/WdSqlDatabase.h"
#include "tests/support/TestDatabases.h"
#include "tests/tools/EkadminRun.h"
#include "tools/AuditCommand.h"
#include "tools/SuiteConfig.h"

#include <QCoreApplication>
#include <QDate>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// A small demo suite made by ekadmin on the engine.
class AuditSuite
{
  public:
    // On SQLite, init-demo builds the suite in a folder, and the ini sits in its WardLINE.Cfg. On
    // PostgreSQL, init makes a new database, and the ini is written into the temporary folder.
    // Either run's result is kept unchecked, so the test can assert on it.
    explicit AuditSuite(Engine engine)
    {
        if (engine == Engine::SQLite) {
            m_ini = m_dir.filePath("suite/WardLINE.Cfg/WardLINE.ini");
            m_run = ekadmin({"init-demo", m_dir.filePath("suite"), "--items", "20", "--password", "Demo2024pw"});
            return;
        }
        // The process id and a counter keep names apart between test processes and within one:
        // process 4242 gives ek_t_audit_4242_1, then ek_t_audit_4242_2.
        static int counter = 0;
        m_database = QStringLiteral("ek_t_audit_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        m_ini = m_dir.filePath("server/WardLINE.ini");
        // The overlay points the admin connection string at the new database and gives it an empty
        // schema.
        const QString conn = connstr::applyOverlay(postgresAdminConnectionString(), "Initial Catalog=" + m_database + ";Schema=");
        m_run = ekadmin({"init", "--engine", "postgresql", "--conn", conn, "--ini", m_ini, "--create-database", "--demo", "--items", "20",
                         "--password", "Demo2024pw"});
        // This is set after the run, for the test's own connections made through the suite's ini.
        if (!postgresPassword().isEmpty())
            qputenv("PGPASSWORD", postgresPassword().toUtf8());
    }
    ~AuditSuite()
    {
        // A SQLite suite lives inside m_dir, which QTemporaryDir removes; only a server suite
        // needs dropping here.
        if (m_database.isEmpty())
            return;
        const ConnectionSettings s =
            ConnectionSettings::parse(connstr::applyOverlay(postgresAdminConnectionString(), "Initial Catalog=postgres;Schema=public"));
        const QString name = newQtConnectionName("audit-test");
        {
            QSqlDatabase db = openPhysicalConnection(s, name);
            // WITH (FORCE) ends sessions still open on the database, so leftover connections do
            // not block the drop.
            QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
            // The suite's roles live on the server beside its database: they go with it.
            QSqlQuery(db).exec(QStringLiteral("DROP ROLE IF EXISTS %1_workstation, %1_owner").arg(m_database));
        }
        // The block has already released the QSqlDatabase handle before the named connection is
        // closed.
        closePhysicalConnection(name);
    }
    const RunResult& creation() const { return m_run; }
    QString ini() const { return m_ini; }

  private:
    QTemporaryDir m_dir;
    QString m_ini;
    QString m_database;
    RunResult m_run;
};

class AuditCommandTest : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override { EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam()); }
    // This clears the identity even when an assertion left the test before its own
    // clearAuditIdentity call.
    void TearDown() override { clearAuditIdentity(); }
};

QStringList lines(const QString& text)
{
    // Splitting skips empty parts, so a trailing newline adds no row.
    return text.split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST_P(AuditCommandTest, ItemAndUserTrailsAsCsvWithinDates)
{
    AuditSuite suite(GetParam());
    ASSERT_EQ(suite.creation().exitCode, 0) << suite.creation().err.toStdString();
    QString evpNo;
    {
        tools::SuiteConnection evidence(suite.ini(), "EVIDENCE");
        evpNo = evidence.db().scalar("SELECT MIN(EVPNO) FROM EVP_PRP").toString();
        // The two updates below run under this identity, so the trail must name AUDITOR, 4711 and
        // DESK-3 for both.
        setAuditIdentity({"AUDITOR", "4711", "DESK-3"});
        // A description with a comma and quotes, so that the CSV must quote it.
        evidence.db().exec("UPDATE EVP_PRP SET DESCRIPT = :D WHERE EVPNO = :N", {{"D", "Bag, \"blue\""}, {"N", evpNo}});
        // This flips PwdChangeNow of one user: a change in a second database, EmpMast, made
        // through the evidence connection, for the user trail to find.
        evidence.db().exec("UPDATE EmpMast..USERS SET PwdChangeNow = 1 - PwdChangeNow WHERE UserName = (SELECT MIN(UserName) FROM EmpMast..USERS)");
        clearAuditIdentity();
    }
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString header = "ChangedAtUtc,LoginName,PersonnelNo,Workstation,ServerUser,Database,Table,RowKey,ItemNo,Action,Changes";

    // The item number is given in lower case while the trail row holds it upper case, so the
    // lookup must not depend on case.
    const RunResult item = ekadmin({"audit", "--ini", suite.ini(), "--item", evpNo.toLower()});
    ASSERT_EQ(item.exitCode, 0) << item.err.toStdString();
    QStringList rows = lines(item.out);
    // The header and the change: the demo's sample rows are nobody's change and left out of the trail.
    ASSERT_EQ(rows.size(), 2) << item.out.toStdString();
    EXPECT_EQ(rows.first(), header);
    const QString change = rows.last();
    EXPECT_TRUE(change.contains(",AUDITOR,4711,DESK-3,")) << change.toStdString();
    EXPECT_TRUE(change.contains("," + evpNo.toUpper() + ",U,")) << change.toStdString();
    // The JSON's quotes doubled inside a quoted field.
    EXPECT_TRUE(change.contains(R"(,U,"{""DESCRIPT"":)")) << change.toStdString();
    // Each JSON quote, escaped or not, is doubled by the CSV, so \"blue\" appears as \""blue\"".
    // The field then closes with a single quote after ]}.
    EXPECT_TRUE(change.endsWith(R"(""Bag, \""blue\""""]}")")) << change.toStdString();

    // Both changes fall on today, and "auditor" in lower case must still match. The result is the
    // header plus two rows, in the order the changes were made: Evidence, then EmpMast.
    const RunResult user = ekadmin({"audit", "--ini", suite.ini(), "--user", "auditor", "--from", today, "--to", today});
    ASSERT_EQ(user.exitCode, 0) << user.err.toStdString();
    rows = lines(user.out);
    ASSERT_EQ(rows.size(), 3) << user.out.toStdString();
    EXPECT_TRUE(rows[1].contains(",Evidence,EVP_PRP,")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].contains(",EmpMast,USERS,")) << rows[2].toStdString();

    // A range starting tomorrow, or one ending yesterday, leaves out today's changes and yields
    // the header alone, showing that each bound is applied.
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    const RunResult later = ekadmin({"audit", "--ini", suite.ini(), "--user", "AUDITOR", "--from", tomorrow});
    ASSERT_EQ(later.exitCode, 0) << later.err.toStdString();
    EXPECT_EQ(lines(later.out), QStringList{header});
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    const RunResult earlier = ekadmin({"audit", "--ini", suite.ini(), "--user", "AUDITOR", "--to", yesterday});
    ASSERT_EQ(earlier.exitCode, 0) << earlier.err.toStdString();
    EXPECT_EQ(lines(earlier.out), QStringList{header});
}

INSTANTIATE_TEST_SUITE_P(Engines, AuditCommandTest, ::testing::ValuesIn(allEngines()), engineParamName);

// One refused command line: name becomes the case's test name, and args follow "audit".
struct BadAudit
{
    const char* name;
    QStringList args;
};

// Printing only the name keeps gtest from dumping the struct's bytes in its messages.
void PrintTo(const BadAudit& c, std::ostream* os)
{
    *os << c.name;
}

class AuditCommandUsageTest : public ::testing::TestWithParam<BadAudit>
{
};

TEST_P(AuditCommandUsageTest, ExitsWithUsageAndWritesNoCsv)
{
    const RunResult run = ekadmin(QStringList{"audit"} + GetParam().args);
    // A usage error gives exit code 2, with the usage text on stderr and nothing on stdout.
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Usage:")) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}

// NoSuchDay is ISO in form but names no real day. DateWithTime adds a time to a date. FromAfterTo
// gives a range whose start, 2026-03-02, is after its end, 2026-03-01.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuditCommandUsageTest,
    ::testing::Values(BadAudit{"NoIni", {"--item", "SO26EVP000001"}}, BadAudit{"NeitherItemNorUser", {"--ini", "/tmp/ek-never.ini"}},
                      BadAudit{"BothItemAndUser", {"--ini", "/tmp/ek-never.ini", "--item", "X", "--user", "Y"}},
                      BadAudit{"DateNotIso", {"--ini", "/tmp/ek-never.ini", "--item", "X", "--from", "12/14/2026"}},
                      BadAudit{"NoSuchDay", {"--ini", "/tmp/ek-never.ini", "--item", "X", "--to", "2026-02-30"}},
                      BadAudit{"DateWithTime", {"--ini", "/tmp/ek-never.ini", "--item", "X", "--from", "2026-02-03T10:00"}},
                      BadAudit{"FromAfterTo", {"--ini", "/tmp/ek-never.ini", "--user", "X", "--from", "2026-03-02", "--to", "2026-03-01"}}),
    [](const ::testing::TestParamInfo<BadAudit>& info) { return std::string(info.param.name); });

// The quoting on its own: only the fields that need it are quoted.
TEST(AuditCsvTest, FieldsWithCommasQuotesOrLineBreaksAreQuoted)
{
    // PersonnelNo, ServerUser and Database stay empty, so the expected row shows empty fields as
    // nothing between commas.
    AuditRecord r;
    r.changedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7, 12), Qt::UTC);
    r.loginName = "JDOE";
    r.workstation = "DESK \"A\"";
    r.table = "EVP_PRP";
    r.rowKey = "K1";
    r.itemNo = "SO26EVP000001";
    r.action = "U";
    r.changes = "line1\nline2, more";
    QString text;
    QTextStream out(&text);
    tools::writeAuditCsv({r}, out);
    out.flush();
    // section('\n', 1) drops the header line. The time is written in UTC with milliseconds and a
    // Z. DESK "A" becomes "DESK ""A""", and the changes field keeps its line break inside quotes.
    EXPECT_EQ(text.section('\n', 1),
              QString("2026-03-01T09:05:07.012Z,JDOE,,\"DESK \"\"A\"\"\",,,EVP_PRP,K1,SO26EVP000001,U,\"line1\nline2, more\"\n"));
}
