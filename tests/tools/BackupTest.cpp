// Backup and restore of whole suites through the real ekadmin, on both engines.
#include "db/ConnectionString.h"
#include "db/Connector.h"
#include "db/Error.h"
#include "db/PasswordHash.h"
#include "db/SchemaVersion.h"
#include "db/ServerRoutines.h"
#include "db/SuiteDatabases.h"
#include "db/UniqueKey.h"
#include "db/WdSqlDatabase.h"
#include "evidence/CustodyChain.h"
#include "tests/support/TestDatabases.h"
#include "tests/tools/EkadminRun.h"
#include "tools/BackupArchive.h"
#include "tools/SuiteBackup.h"
#include "tools/SuiteConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace ek;
using namespace ek::test;

namespace {

QString serverConnection(const QString& database)
{
    // The result is the admin string pointed at one database, with an empty schema and an empty
    // password, so no password appears among ekadmin's arguments.
    return connstr::applyOverlay(postgresAdminConnectionString(), "Initial Catalog=" + database + ";Schema=;Password=");
}

// Every file under a folder, to see that a refusal left nothing behind.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    // Directories and hidden files are listed too, so an empty folder or a dot file left behind
    // shows up. The list is sorted so that it can be compared as a whole.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// What a user counts in a suite: items, custody entries, persons, users and offense reports.
QMap<QString, qint64> suiteCounts(const QString& ini)
{
    tools::SuiteConnection evidence(ini, "EVIDENCE");
    QMap<QString, qint64> counts;
    // Every count goes through the one EVIDENCE connection; "DB..TABLE" names such as
    // EmpMast..USERS reach the suite's other databases.
    for (const char* table : {"EVP_PRP", "EVP_COC", "EVP_PER", "MNI..MNI", "EmpMast..USERS", "Offense..OFFENSE"})
        counts.insert(QLatin1String(table), evidence.db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong());
    return counts;
}

// Runs a statement on the server's maintenance database as the test role; false when it failed.
bool ranOnServer(const QString& sql)
{
    // Each call opens its own connection to the maintenance database "postgres" and closes it
    // afterwards, so a DROP DATABASE never runs from inside the database it drops.
    const ConnectionSettings s =
        ConnectionSettings::parse(connstr::applyOverlay(postgresAdminConnectionString(), "Initial Catalog=postgres;Schema=public"));
    const QString name = newQtConnectionName("tools-test");
    bool done = false;
    {
        QSqlDatabase db = openPhysicalConnection(s, name);
        done = QSqlQuery(db).exec(sql);
    }
    closePhysicalConnection(name);
    return done;
}

// A demo suite on one engine, and the targets restored from it; all removed at the end.
class Suites
{
public:
    // This is a demo suite with 60 items. On PostgreSQL, the database name is recorded in
    // m_databases before ekadmin runs, so it is dropped even when creation fails.
    explicit Suites(Engine engine) : m_engine(engine)
    {
        if (engine == Engine::SQLite) {
            m_ini = m_dir.filePath("suite/WardLINE.Cfg/WardLINE.ini");
            m_creation = ekadmin({"init-demo", m_dir.filePath("suite"), "--items", "60", "--password", "Demo2024pw"});
        } else {
            const QString database = newDatabaseName();
            m_ini = m_dir.filePath("server/WardLINE.ini");
            m_creation = ekadmin({"init", "--engine", "postgresql", "--conn", serverConnection(database), "--ini", m_ini,
                                  "--create-database", "--demo", "--items", "60", "--password", "Demo2024pw"});
            // m_database names only the source suite; restored targets are held in m_databases
            // alone.
            m_database = database;
        }
        // For the connections of the test itself.
        if (engine == Engine::PostgreSQL && !postgresPassword().isEmpty())
            qputenv("PGPASSWORD", postgresPassword().toUtf8());
    }
    ~Suites()
    {
        // The suite's roles live on the server beside its database: they go with it.
        for (const QString& database : m_databases) {
            // Every database this object named is dropped, source and restored ones alike; IF
            // EXISTS covers a name whose creation never happened.
            const QString drop = QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database);
            // The test role may not end the server's own vacuum of a new database; it ends by itself.
            for (int i = 0; i < 100 && !ranOnServer(drop); ++i)
                QThread::msleep(100);
            // After up to 100 failed tries 100 ms apart, about 10 s in all, the drop is run once
            // more through onServer.
            onServer(drop);
            // The roles go after their database, whose objects they own.
            onServer(QStringLiteral("DROP ROLE IF EXISTS %1_workstation, %1_owner").arg(database));
        }
    }

    const RunResult& creation() const { return m_creation; }
    QString ini() const { return m_ini; }
    QString database() const { return m_database; }
    // The database of the latest restore into a server.
    QString restoredDatabase() const { return m_databases.last(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Restores into a new target: a folder, or a new database with a configuration file of its own.
    // The configuration file of the restored suite goes to *ini.
    RunResult restore(const QString& archive, QString* ini)
    {
        // The counter is shared by every Suites object in the process and names targets restored1,
        // restored2, and so on.
        static int counter = 0;
        const QString name = QStringLiteral("restored%1").arg(++counter);
        // On SQLite, the target is a new folder under m_dir, and the restored ini is expected at
        // WardLINE.Cfg/WardLINE.ini inside it.
        if (m_engine == Engine::SQLite) {
            *ini = path(name + "/WardLINE.Cfg/WardLINE.ini");
            return ekadmin({"restore", "--from", archive, "--to", path(name)});
        }
        // On PostgreSQL, the new name is recorded for removal before the restore runs, and
        // --create-database has ekadmin make that database.
        const QString database = newDatabaseName();
        *ini = path(name + ".ini");
        return ekadmin({"restore", "--from", archive, "--conn", serverConnection(database), "--ini", *ini, "--create-database"});
    }

private:
    // The name is appended before it is returned, so ~Suites drops the database even when the
    // ekadmin run meant to create it fails.
    QString newDatabaseName()
    {
        static int counter = 0;
        // For example, process 4242 gives ek_t_backup_4242_1 for the source, then
        // ek_t_backup_4242_2 for the first restore.
        m_databases << QStringLiteral("ek_t_backup_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        return m_databases.last();
    }

    Engine m_engine;
    QTemporaryDir m_dir;
    QString m_ini;
    QString m_database;
    QStringList m_databases;
    RunResult m_creation;
};

// Each test gets a fresh 60-item suite on its engine, and SetUp stops the test when ekadmin could
// not create it.
class BackupTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        // The suite is built only after the skip check, so no suite is made for a skipped
        // PostgreSQL case.
        suites = std::make_unique<Suites>(GetParam());
        ASSERT_EQ(suites->creation().exitCode, 0) << suites->creation().err.toStdString();
    }

    std::unique_ptr<Suites> suites;
};

} // namespace

// The test backs up, restores into a new target, and then compares counts, chain verification, the
// restored connection strings and the schema versions.
TEST_P(BackupTest, RoundTripKeepsEveryCountAndOpensAtItsSchemaVersion)
{
    const QString archive = suites->path("suite.ekb");
    const RunResult backup = ekadmin({"backup", "--ini", suites->ini(), "--to", archive});
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_TRUE(backup.out.startsWith("Backup written to " + archive)) << backup.out.toStdString();
    // A finished backup leaves no .partial file beside the archive.
    EXPECT_FALSE(QFileInfo::exists(archive + ".partial"));
    EXPECT_EQ(QFileInfo(archive).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0) << "it holds the users' password hashes";

    QString restoredIni;
    const RunResult restore = suites->restore(archive, &restoredIni);
    ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString();
    const QMap<QString, qint64> before = suiteCounts(suites->ini());
    // The demo has more custody entries than items and at least one user, so the equal counts
    // below are not an empty match.
    EXPECT_GT(before.value("EVP_COC"), before.value("EVP_PRP"));
    EXPECT_GT(before.value("EmpMast..USERS"), 0);
    EXPECT_EQ(suiteCounts(restoredIni), before);
    // The restored suite's chains were checked, every item and entry of it.
    const QStringList lines = restore.out.split('\n', Qt::SkipEmptyParts);
    // This matches the restore's last stdout line. With 60 items and 150 entries it matches "60
    // items and 150 custody entries verified in 1.4 s: every chain is intact.", where the time is
    // digits, a dot and one digit.
    const QRegularExpression verified(QStringLiteral("^%1 items and %2 custody entries verified in [0-9]+\\.[0-9] s: every chain is intact\\.$")
                                          .arg(before.value("EVP_PRP"))
                                          .arg(before.value("EVP_COC")));
    // lines.value() gives an empty string when stdout is empty, so the match fails instead of
    // reading out of range.
    EXPECT_TRUE(verified.match(lines.value(lines.size() - 1)).hasMatch()) << restore.out.toStdString();
    // Progress goes to stderr and names the number of items being verified.
    EXPECT_TRUE(restore.err.contains("Verifying custody chains: " + QString::number(before.value("EVP_PRP")) + " items"))
        << restore.err.toStdString();

    // Every program reaches the restored suite, not the one it was copied from, at the program's version.
    for (const tools::ProgramConnection& program : tools::suitePrograms()) {
        // Each program's connection through the restored ini must open that program's own
        // database, compared without case.
        tools::SuiteConnection connection(restoredIni, program.programId);
        EXPECT_EQ(connection.db().databaseName().toLower(), program.database.toLower()) << program.programId.toStdString();
    }
    // ConnectLib in Cfg holds the programs' connection strings; none may point back at the source
    // suite or carry a password.
    tools::SuiteConnection cfg(restoredIni, "Cfg");
    QSqlQuery rows = cfg.db().exec("SELECT ConnString FROM ConnectLib");
    while (rows.next()) {
        const QString connectionString = rows.value(0).toString();
        // The source ini is at <tmp>/suite/WardLINE.Cfg/WardLINE.ini. section('/', 0, -3) of its
        // folder gives <tmp>, so the check looks for "<tmp>/suite/".
        if (GetParam() == Engine::SQLite)
            EXPECT_FALSE(connectionString.contains(QFileInfo(suites->ini()).absolutePath().section('/', 0, -3) + "/suite/"))
                << connectionString.toStdString();
        else
            EXPECT_FALSE(connectionString.contains(suites->database())) << connectionString.toStdString();
        EXPECT_TRUE(connstr::value(connectionString, "Password").isEmpty());
    }
    // Each suite database's highest recorded version must equal the current schema version.
    for (const QString& name : suiteDatabaseNames())
        EXPECT_EQ(cfg.db().scalar(QStringLiteral("SELECT MAX(Version) FROM %1..SchemaVersion").arg(name)).toInt(), schema::currentVersion())
            << name.toStdString();
}

// A second workstation adds items, each with two custody entries in one transaction, all through the
// backup: the restored suite shows a moment between two of its transactions.
TEST_P(BackupTest, BackupWhileAnotherWorkstationAddsCustodyEntriesIsOneConsistentMoment)
{
    // These counts, taken before the writer starts, are the base that the restored counts are
    // measured from.
    const QMap<QString, qint64> base = suiteCounts(suites->ini());
    QProcess writer;
    writer.setProcessEnvironment(toolEnvironment());
    // The writer program, whose path is fixed at build time, works through the suite's ini. Each
    // line it prints is a number, read as its total of commits so far, or starts with ERROR.
    writer.start(QStringLiteral(EK_CUSTODY_WRITER_WORKER), {suites->ini()});
    ASSERT_TRUE(writer.waitForStarted());
    int committed = 0;
    // The lambda drains every full line available, and the last number read wins. An ASSERT inside
    // the lambda returns only from the lambda but still marks the test failed.
    const auto readCommitted = [&] {
        while (writer.canReadLine()) {
            const QString line = QString::fromUtf8(writer.readLine()).trimmed();
            ASSERT_FALSE(line.startsWith("ERROR")) << line.toStdString();
            committed = line.toInt();
        }
    };
    // The loop waits for 20 commits or for the writer to exit; waitForReadyRead gives up after one
    // second, so the state is checked again.
    while (committed < 20 && writer.state() == QProcess::Running) {
        writer.waitForReadyRead(1000);
        readCommitted();
    }
    // The commits known before the backup starts; the restored suite must hold at least these.
    const int beforeBackup = committed;
    ASSERT_GE(beforeBackup, 20) << writer.readAllStandardError().toStdString();

    const QString archive = suites->path("busy.ekb");
    // The writer keeps committing while the backup runs, since it is stopped only after the
    // backup.
    const RunResult backup = ekadmin({"backup", "--ini", suites->ini(), "--to", archive});
    // Let the writer commit a few more after the backup, then stop it.
    writer.waitForReadyRead(1000);
    readCommitted();
    // The writer is killed mid-run; lines it printed before that are still read once it has
    // finished.
    writer.kill();
    writer.waitForFinished();
    readCommitted();
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    // Unless the writer went on during the backup, the test would not show a backup made during
    // writes.
    EXPECT_GT(committed, beforeBackup) << "the writer went on during the backup";

    QString restoredIni;
    const RunResult restore = suites->restore(archive, &restoredIni);
    ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString();
    const QMap<QString, qint64> restored = suiteCounts(restoredIni);
    // The writer's items that made it into the backup.
    const qint64 added = restored.value("EVP_PRP") - base.value("EVP_PRP");
    // The backup's moment lies between the commits seen before it started and the last commit
    // seen: 20 before and 27 at the end allow 20 to 27 items.
    EXPECT_GE(added, beforeBackup);
    EXPECT_LE(added, committed);
    // Each item comes with both its entries, never one: 23 added items mean 46 more custody
    // entries.
    EXPECT_EQ(restored.value("EVP_COC"), base.value("EVP_COC") + 2 * added) << "each item with both its entries";
    tools::SuiteConnection evidence(restoredIni, "EVIDENCE");
    // No custody entry is left without its item.
    EXPECT_EQ(evidence.db().scalar("SELECT COUNT(*) FROM EVP_COC C WHERE NOT EXISTS (SELECT 1 FROM EVP_PRP P WHERE P.EVPNO = C.EVPNO)").toInt(), 0);
    EXPECT_EQ(evidence.db().scalar("SELECT COUNT(*) FROM EVP_PRP WHERE EVPNO LIKE 'BKW%'").toLongLong(), added);
    // The writer's numbers run from BKW26EVP000001 with no gap, so 23 items end at BKW26EVP000023:
    // the backup holds the writer's first commits.
    EXPECT_EQ(evidence.db().scalar("SELECT MAX(EVPNO) FROM EVP_PRP WHERE EVPNO LIKE 'BKW%'").toString(),
              QStringLiteral("BKW26EVP%1").arg(added, 6, 10, QLatin1Char('0')))
        << "the writer's first items, without a gap";
}

// What verify says with its time left out, one line each.
QStringList withoutTime(const QString& out)
{
    // The pattern turns " verified in 0.8 s: " into " verified: ", so two runs' outputs compare
    // equal.
    static const QRegularExpression seconds(QStringLiteral(" verified in [0-9]+\\.[0-9] s: "));
    QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    for (QString& line : lines)
        line.replace(seconds, QStringLiteral(" verified: "));
    return lines;
}

// A custody entry changed with plain SQL before the backup: the backup is a faithful copy, so the
// restored suite keeps the change, and the restore lists it as verify does and exits as verify does.
TEST_P(BackupTest, AChainBrokenBeforeTheBackupIsRestoredAndListedAsVerifyListsIt)
{
    QString evpNo;
    {
        tools::SuiteConnection evidence(suites->ini(), "EVIDENCE");
        // This takes the first entry in EVPNO, UNIQUEKEY order; its item is the one verify is
        // expected to name first.
        QSqlQuery first = evidence.db().exec("SELECT EVPNO, UNIQUEKEY FROM EVP_COC ORDER BY EVPNO, UNIQUEKEY");
        ASSERT_TRUE(first.next());
        evpNo = first.value(0).toString();
        // Exactly one row changes, by its unique key, and the chain is not resealed afterwards.
        EXPECT_EQ(evidence.db().executeNonQuery("UPDATE EVP_COC SET PERSON = 'SOMEONE ELSE' WHERE UNIQUEKEY = :Key",
                                                {{"Key", first.value(1).toString()}}),
                  1);
    }
    const RunResult verify = ekadmin({"verify", "--ini", suites->ini()});
    // verify exits with 3 for broken chains, and its output starts with the item number.
    ASSERT_EQ(verify.exitCode, 3) << verify.out.toStdString() << verify.err.toStdString();
    ASSERT_TRUE(verify.out.startsWith(evpNo + ": entry edited at entry ")) << verify.out.toStdString();

    const QString archive = suites->path("tampered.ekb");
    ASSERT_EQ(ekadmin({"backup", "--ini", suites->ini(), "--to", archive}).exitCode, 0);
    QString restoredIni;
    const RunResult restore = suites->restore(archive, &restoredIni);
    // The restore exits with 3, as verify does, even though the suite was restored.
    EXPECT_EQ(restore.exitCode, 3) << restore.err.toStdString();
    const QStringList lines = withoutTime(restore.out);
    const QStringList verifyLines = withoutTime(verify.out);
    // The restore's output must hold at least verify's lines plus one closing line.
    ASSERT_GE(lines.size(), verifyLines.size() + 1) << restore.out.toStdString();
    EXPECT_EQ(lines.mid(lines.size() - 1 - verifyLines.size(), verifyLines.size()), verifyLines) << restore.out.toStdString();
    EXPECT_EQ(lines.last(), "The suite was restored as it was backed up, with the broken custody chains listed: they were broken before "
                            "the backup was made. Exit code 3.");

    // The suite is there, the change with it.
    EXPECT_EQ(suiteCounts(restoredIni), suiteCounts(suites->ini()));
    const RunResult verifyRestored = ekadmin({"verify", "--ini", restoredIni});
    EXPECT_EQ(verifyRestored.exitCode, 3);
    EXPECT_EQ(withoutTime(verifyRestored.out), verifyLines);
}

TEST_P(BackupTest, RestoreRefusesATargetThatHoldsASuiteAndChangesNothing)
{
    const QString archive = suites->path("suite.ekb");
    ASSERT_EQ(ekadmin({"backup", "--ini", suites->ini(), "--to", archive}).exitCode, 0);
    const QMap<QString, qint64> before = suiteCounts(suites->ini());
    RunResult refused;
    // On SQLite, the target is a folder holding one unrelated file; on PostgreSQL, it is the
    // source suite's own database.
    if (GetParam() == Engine::SQLite) {
        const QString target = suites->path("occupied");
        QDir().mkpath(target);
        QFile note(target + "/notes.txt");
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("keep me");
        note.close();
        refused = ekadmin({"restore", "--from", archive, "--to", target});
        EXPECT_TRUE(refused.err.contains("is not empty: a backup is restored only into a new or empty folder")) << refused.err.toStdString();
        // The refused restore left the folder holding only the note.
        EXPECT_EQ(filesUnder(target), QStringList{target + "/notes.txt"});
    } else {
        const QString ini = suites->path("second.ini");
        // Without --create-database, the restore targets the existing source database, whose
        // schemas already hold a suite.
        refused = ekadmin({"restore", "--from", archive, "--conn", serverConnection(suites->database()), "--ini", ini});
        EXPECT_TRUE(refused.err.contains("holds the suite schemas arrest, cad, cfg")) << refused.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(ini));
    }
    // A refused restore exits with 1, and the source's counts stay as they were.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(suiteCounts(suites->ini()), before);
}

TEST_P(BackupTest, AnExistingArchiveIsReplacedOnlyWithForce)
{
    const QString archive = suites->path("suite.ekb");
    // A file with known bytes sits at the archive path, so a refused backup can be seen to leave
    // it as it was.
    QFile other(archive);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("last week's backup");
    other.close();

    // Without --force, an existing file is refused with exit code 1.
    const RunResult refused = ekadmin({"backup", "--ini", suites->ini(), "--to", archive});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("exists already; use --force to replace it.")) << refused.err.toStdString();
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "last week's backup");
    other.close();

    const RunResult forced = ekadmin({"backup", "--ini", suites->ini(), "--to", archive, "--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    // After --force, readArchive reads the replacement as an archive of the test's engine.
    EXPECT_EQ(tools::readArchive(archive, {}).engine, GetParam());
    EXPECT_FALSE(QFileInfo::exists(archive + ".partial"));
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupTest, ::testing::ValuesIn(allEngines()), engineParamName);

// A suite restored on a server gets a new database, and with it roles of its own: it must not lean
// on the roles of the suite it was copied from, and a workstation's login given its workstation role
// works with it as with a suite ekadmin made.
namespace {

// The statement's error, or empty when the server ran it; run as written, without the dialect.
QString refusalOf(WdSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db.handle());
    // The driver's error text is returned for matching against "permission denied".
    return q.exec(sql) ? QString() : q.lastError().text();
}

// Once per test, a backup of a server suite is restored into a new database. login names a
// workstation login that one test makes and TearDown drops.
class RestoredServerSuiteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!postgresConfigured())
            GTEST_SKIP() << "EK_TEST_PG is not set";
        // Making the restored suite's roles needs CREATEROLE or superuser on the test role;
        // without either, the test is skipped.
        if (!onServer("SELECT rolcreaterole OR rolsuper FROM pg_roles WHERE rolname = current_user").toBool())
            GTEST_SKIP() << "the PostgreSQL test role may not create roles: give it CREATEROLE (scripts/pg-test-server.sh does)";
        suites = std::make_unique<Suites>(Engine::PostgreSQL);
        ASSERT_EQ(suites->creation().exitCode, 0) << suites->creation().err.toStdString();
        const QString archive = suites->path("suite.ekb");
        const RunResult backup = ekadmin({"backup", "--ini", suites->ini(), "--to", archive});
        ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
        restore = suites->restore(archive, &restoredIni);
        ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString();
        // database is the target of the latest restore, not the source.
        database = suites->restoredDatabase();
        // For example, ek_t_backup_4242_2_pc1.
        login = database + "_pc1";
    }

    void TearDown() override
    {
        // The fixture's own connections close first, so nothing of theirs holds the databases that
        // are dropped below.
        connections.clear();
        // When SetUp stopped early, login is empty, and the fixture's destruction of suites does
        // the cleanup.
        if (!suites || login.isEmpty())
            return;
        // The test role may not end the workstation login's sessions: their server processes go
        // away by themselves, shortly after the connections close.
        for (int i = 0; i < 100 && onServer(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE usename = '%1'").arg(login)).toInt() > 0; ++i)
            QThread::msleep(50);
        // ~Suites drops the databases and the suite roles; the workstation login, a server role of
        // its own, is dropped after them.
        suites.reset();
        onServer(QStringLiteral("DROP ROLE IF EXISTS %1").arg(login));
    }

    // This opens a connection as the admin, or as another user through overlay. The fixture owns
    // it, so the returned reference stays valid until TearDown clears connections.
    WdSqlDatabase& connect(const QString& schemaName, const QString& overlay = {})
    {
        auto db = std::make_unique<WdSqlDatabase>();
        db->setConnectionString(connstr::applyOverlay(postgresAdminConnectionString(),
                                                      "Initial Catalog=" + database + ";Schema=" + schemaName + ";" + overlay));
        db->open();
        connections.push_back(std::move(db));
        return *connections.back();
    }
    // This connects as the workstation login, with the password it was given at CREATE ROLE.
    WdSqlDatabase& workstation(const QString& schemaName) { return connect(schemaName, "User ID=" + login + ";Password=pc1-secret"); }

    std::unique_ptr<Suites> suites;
    RunResult restore;
    QString restoredIni;
    QString database;
    QString login;
    std::vector<std::unique_ptr<WdSqlDatabase>> connections;
};

// The nine suite schemas as an SQL list; on a server, each suite database is a schema of one
// database.
const QString suiteSchemaList = QStringLiteral("('evidence', 'cfg', 'empmast', 'useraccess', 'offense', 'cad', 'mni', 'arrest', 'mbi')");

} // namespace

TEST_F(RestoredServerSuiteTest, EverythingBelongsToTheNewOwnerRoleAndNothingToTheOldRoles)
{
    const QString owner = database + "_owner";
    const QString workstationRole = database + "_workstation";
    // The restore's output names both new roles and the grant-workstation command, with the
    // restored ini.
    EXPECT_TRUE(restore.out.contains(QStringLiteral("Owner role %1 (your login is a member), workstation role %2: give it to each "
                                                    "workstation's login with ekadmin grant-workstation LOGIN --ini %3\n")
                                         .arg(owner, workstationRole, restoredIni)))
        << restore.out.toStdString();
    WdSqlDatabase& db = connect("empmast");
    // Three catalog checks, each of which must count 0 objects owned by anyone but the new owner
    // role: schemas; tables, views and sequences; and functions in the suite schemas.
    for (const char* what : {"SELECT COUNT(*) FROM pg_namespace n WHERE n.nspname IN %1 AND pg_get_userbyid(n.nspowner) <> :O",
                             "SELECT COUNT(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname IN %1 "
                             "AND c.relkind IN ('r', 'v', 'S') AND pg_get_userbyid(c.relowner) <> :O",
                             "SELECT COUNT(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname IN %1 "
                             "AND pg_get_userbyid(p.proowner) <> :O"})
        EXPECT_EQ(db.scalar(QString::fromLatin1(what).arg(suiteSchemaList), {{"O", owner}}).toInt(), 0) << what;
    // All nine schemas exist, so the zero counts above do not come from missing schemas.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM pg_namespace WHERE nspname IN " + suiteSchemaList).toInt(), 9);

    // The roles of the suite that was backed up may do nothing here.
    for (const QString& old : {suites->database() + "_owner", suites->database() + "_workstation"}) {
        // No table may grant SELECT to either old role, and neither old role may have USAGE on
        // evidence.
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname IN "
                            + suiteSchemaList + " AND c.relkind = 'r' AND has_table_privilege(:R, c.oid, 'SELECT')",
                            {{"R", old}})
                      .toInt(),
                  0)
            << old.toStdString();
        EXPECT_FALSE(db.scalar("SELECT has_schema_privilege(:R, 'evidence', 'USAGE')", {{"R", old}}).toBool()) << old.toStdString();
    }

    // The login functions run as the new owner, on the restored schema, for the new workstation role
    // alone: no role of the server reaches them through PUBLIC.
    QSqlQuery q = db.exec("SELECT p.proname, array_to_string(p.proconfig, ';'), "
                          "(SELECT string_agg(CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE pg_get_userbyid(a.grantee) END, ',' ORDER BY 1) "
                          "FROM aclexplode(COALESCE(p.proacl, acldefault('f', p.proowner))) a "
                          "WHERE a.privilege_type = 'EXECUTE' AND a.grantee <> p.proowner) "
                          "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                          "WHERE n.nspname = 'empmast' AND p.prosecdef OR n.nspname = 'empmast' AND p.proname = 'ek_login_ticket' "
                          "ORDER BY p.proname");
    // Each row is a SECURITY DEFINER function of empmast, or ek_login_ticket. It comes with its
    // settings and every grantee of EXECUTE other than its owner, where grantee 0 is PUBLIC.
    int functions = 0;
    while (q.next()) {
        ++functions;
        const std::string name = q.value(0).toString().toStdString();
        // A fixed search_path keeps these definer functions from resolving names through a
        // caller's schemas.
        EXPECT_EQ(q.value(1).toString(), "search_path=pg_catalog, empmast") << name;
        // ek_login_ticket grants EXECUTE to no one beyond its owner; each other function grants it
        // only to the new workstation role.
        EXPECT_EQ(q.value(2).toString(), name == "ek_login_ticket" ? QString() : workstationRole) << name;
    }
    // At least four functions must match, so the loop checked something.
    EXPECT_GE(functions, 4);
}

TEST_F(RestoredServerSuiteTest, AWorkstationLoginGivenTheNewRoleWorksWithTheRestoredSuite)
{
    // "demo login: NAME/PASSWORD  (what it may do)"
    const QString demoLogin = suites->creation().out.section("demo login: ", 1, 1).section(' ', 0, 0);
    // The first word after "demo login: " splits at '/' into user and password.
    const QString user = demoLogin.section('/', 0, 0);
    const QString password = demoLogin.section('/', 1, 1);
    ASSERT_FALSE(user.isEmpty() || password.isEmpty()) << suites->creation().out.toStdString();

    // This makes a server login for the workstation; grant-workstation then gives it the restored
    // suite's workstation role.
    onServer(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pc1-secret'").arg(login));
    const RunResult granted = ekadmin({"grant-workstation", login, "--ini", restoredIni});
    ASSERT_EQ(granted.exitCode, 0) << granted.err.toStdString();
    EXPECT_EQ(granted.out, QStringLiteral("The login %1 now has the workstation role %2_workstation of the suite.\n").arg(login, database));

    // A login through the functions of the restored suite.
    WdSqlDatabase& empMast = workstation("empmast");
    // The login goes through the restored suite's empmast functions, and a wrong password must be
    // refused.
    const routines::LoginResult accepted = routines::login(empMast, user, password, true, "ExhibitKeeper", "1.0");
    EXPECT_TRUE(accepted.accepted) << accepted.errorMessage.toStdString();
    EXPECT_FALSE(routines::login(empMast, user, "WRONG123", true, "ExhibitKeeper", "1.0").accepted);

    // Items are read, and a custody entry is added and sealed as the program adds one.
    WdSqlDatabase& evidence = workstation("evidence");
    // The workstation login sees as many items as the admin does on the same schema.
    EXPECT_EQ(evidence.scalar("SELECT COUNT(*) FROM EVP_PRP").toLongLong(), connect("evidence").scalar("SELECT COUNT(*) FROM EVP_PRP").toLongLong());
    QSqlQuery item = evidence.exec("SELECT UNIQUEKEY, EVPNO FROM EVP_PRP ORDER BY EVPNO");
    ASSERT_TRUE(item.next());
    const QString itemKey = item.value(0).toString();
    const QString evpNo = item.value(1).toString();
    {
        Transaction transaction(evidence);
        // HeadsBefore is taken before the insert, inside the transaction, and handed to resealItem
        // with the new entry's key.
        const custodychain::HeadsBefore before(evidence, {itemKey});
        custodychain::ItemChange change;
        change.newEntryKeys << newUniqueKey();
        evidence.exec("INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, DATE, TIME, EVENT) VALUES (:Key, :Item, :Date, :Time, 'CHECKED')",
                      {{"Key", change.newEntryKeys.first()},
                       {"Item", evpNo},
                       {"Date", QDateTime(QDate(2099, 1, 2), QTime(0, 0))},
                       {"Time", QDateTime(QDate(2099, 1, 2), QTime(9, 30))}});
        custodychain::resealItem(evidence, itemKey, before, change);
        transaction.commit();
    }
    // verifyItem must return no value, meaning the chain checks out after the reseal.
    EXPECT_FALSE(custodychain::verifyItem(evidence, itemKey).has_value());
    // The trail records the insert with the workstation login as ServerUser.
    EXPECT_GE(evidence.scalar("SELECT COUNT(*) FROM AuditTrail WHERE TableName = 'EVP_COC' AND ServerUser = :L", {{"L", login}}).toInt(), 1);

    // The audit trail is appended to, never changed.
    static const QRegularExpression denied(QStringLiteral("permission denied"));
    // Both an update and a delete on the trail must fail with "permission denied" for the
    // workstation login.
    EXPECT_TRUE(denied.match(refusalOf(evidence, "UPDATE evidence.audittrail SET Action = 'X'")).hasMatch());
    EXPECT_TRUE(denied.match(refusalOf(evidence, "DELETE FROM evidence.audittrail")).hasMatch());
}

// Archives that are not whole are refused before anything is written. The format is the same on
// both engines, so one embedded suite serves.
namespace {

// A way to damage a good archive, together with the text the refusal must contain.
struct DamagedArchive
{
    const char* name;
    std::function<void(QByteArray&)> damage;
    const char* message;
};

void PrintTo(const DamagedArchive& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedArchiveTest : public ::testing::TestWithParam<DamagedArchive>
{
protected:
    // One SQLite suite and one good backup serve all cases; each case damages its own copy of the
    // bytes.
    static void SetUpTestSuite()
    {
        suites = new Suites(Engine::SQLite);
        ASSERT_EQ(suites->creation().exitCode, 0) << suites->creation().err.toStdString();
        ASSERT_EQ(ekadmin({"backup", "--ini", suites->ini(), "--to", suites->path("good.ekb")}).exitCode, 0);
        QFile file(suites->path("good.ekb"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        good = new QByteArray(file.readAll());
    }
    static void TearDownTestSuite()
    {
        delete suites;
        delete good;
    }

    // These are static because SetUpTestSuite is static; they are created there and deleted in
    // TearDownTestSuite.
    static Suites* suites;
    static QByteArray* good;
};

Suites* DamagedArchiveTest::suites = nullptr;
QByteArray* DamagedArchiveTest::good = nullptr;

} // namespace

TEST_P(DamagedArchiveTest, IsRefusedAndNothingIsLeftBehind)
{
    QTemporaryDir folder;
    // A copy, so each case starts from the good bytes.
    QByteArray bytes = *good;
    GetParam().damage(bytes);
    const QString archive = folder.filePath("damaged.ekb");
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    // The target lies inside the same temporary folder, so anything the restore made would show in
    // filesUnder.
    const RunResult refused = ekadmin({"restore", "--from", archive, "--to", folder.filePath("target")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QString::fromUtf8(GetParam().message))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("Nothing was restored.")) << refused.err.toStdString();
    // Only the damaged archive may remain: no target folder and no partial files.
    EXPECT_EQ(filesUnder(folder.path()), QStringList{archive});
}

// Truncated drops the last 5000 bytes, and CutInTheHeader keeps 40. The flip cases change one bit
// of a member 5000 bytes past the header area, or of the description at byte 70. NewerFormat
// stores archiveFormatVersion + 1 at byte 19.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedArchiveTest,
    ::testing::Values(
        DamagedArchive{"Truncated", [](QByteArray& b) { b.chop(5000); }, "is truncated:"},
        DamagedArchive{"CutInTheHeader", [](QByteArray& b) { b.truncate(40); }, "is not a suite backup made by ekadmin"},
        DamagedArchive{"ByteFlippedInAMember", [](QByteArray& b) { b[int(tools::archiveHeaderArea) + 5000] ^= 0x20; },
                       "do not match their checksum"},
        DamagedArchive{"ByteFlippedInTheDescription", [](QByteArray& b) { b[70] ^= 0x01; }, "its description does not match its checksum"},
        DamagedArchive{"BytesAppended", [](QByteArray& b) { b.append("more"); }, "is damaged:"},
        DamagedArchive{"NewerFormat", [](QByteArray& b) { b[19] = char(tools::archiveFormatVersion + 1); }, "which this program does not read"},
        DamagedArchive{"ForeignFile", [](QByteArray& b) { b = "SQLite format 3\0 and then some other file"; }, "is not a suite backup made by ekadmin"},
        DamagedArchive{"Empty", [](QByteArray& b) { b.clear(); }, "is not a suite backup made by ekadmin"}),
    [](const ::testing::TestParamInfo<DamagedArchive>& info) { return std::string(info.param.name); });

namespace {

// A SQLite suite per test, for failures of the backup or restore target.
class BackupTargetTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(suites.creation().exitCode, 0) << suites.creation().err.toStdString(); }
    Suites suites{Engine::SQLite};
};

} // namespace

TEST_F(BackupTargetTest, AFolderThatCannotBeWrittenIsReportedAndNothingIsLeft)
{
    // The root user writes into read-only folders; the kernel's own file systems refuse even that.
    const QString folder = ::geteuid() == 0 ? QStringLiteral("/sys") : suites.path("readonly");
    // For a user other than root, the folder is made read-only for its owner: it can be read and
    // entered but not written.
    if (::geteuid() != 0) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    const RunResult refused = ekadmin({"backup", "--ini", suites.ini(), "--to", folder + "/suite.ekb"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("Cannot write the backup '" + folder + "/suite.ekb'")) << refused.err.toStdString();
    // Neither the partial file nor the archive exists after the failure.
    EXPECT_FALSE(QFileInfo::exists(folder + "/suite.ekb.partial"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/suite.ekb"));
}

TEST_F(BackupTargetTest, AFullDiskIsReportedByTheSystemsReason)
{
    // Every write to /dev/full fails with ENOSPC, so the backup meets a full disk without one
    // being filled.
    const int fd = ::open("/dev/full", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    try {
        // writeBackup writes to the open descriptor; the path appears only in the error message.
        tools::writeBackup(suites.ini(), fd, "/backups/suite.ekb", {});
        ADD_FAILURE() << "a full disk went unnoticed";
    } catch (const Error& e) {
        // The message must start with the fixed prefix and carry the system's text for ENOSPC.
        EXPECT_EQ(e.message().left(QStringLiteral("Cannot write the backup '/backups/suite.ekb': ").size()),
                  QStringLiteral("Cannot write the backup '/backups/suite.ekb': "));
        EXPECT_TRUE(e.message().contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << e.message().toStdString();
    }
    ::close(fd);
}

TEST_F(BackupTargetTest, ASuiteRestoredIntoTheWrongKindOfTargetIsRefusedWithTheRightForm)
{
    const QString archive = suites.path("suite.ekb");
    ASSERT_EQ(ekadmin({"backup", "--ini", suites.ini(), "--to", archive}).exitCode, 0);
    // An embedded SQLite archive restored with --conn, the server form, is refused with a pointer
    // to --to DIR, and no ini is written.
    const RunResult refused = ekadmin({"restore", "--from", archive, "--conn", "Provider=PostgreSQL;Data Source=localhost;Initial Catalog=x",
                                       "--ini", suites.path("x.ini")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("holds an embedded SQLite suite: restore it into a folder with --to DIR.")) << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(suites.path("x.ini")));
}

// The writer hashes a member from its bytes as they are written; whatever the order of the writes,
// the checksum must be the one a reader computes from the file.
namespace {

// One order of writes for a member; name labels the case.
struct WriteOrder
{
    const char* name;
    // Writes a member of `length` bytes through `write(offset within the member, size)`.
    std::function<void(qint64 length, const std::function<void(qint64, qint64)>& write)> fill;
};

void PrintTo(const WriteOrder& c, std::ostream* os)
{
    *os << c.name;
}

class ArchiveWriteOrderTest : public ::testing::TestWithParam<WriteOrder>
{
};

constexpr qint64 pageBytes = 4096;

} // namespace

TEST_P(ArchiveWriteOrderTest, ChecksumMatchesWhatIsRead)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("order.ekb");
    // A raw descriptor, created or truncated, that can be read and written, with mode 0600.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
        tools::ArchiveWriter writer(fd, path);
        // Two members, so that the second starts where the first ends, mid-block.
        for (const qint64 length : {3 * tools::checksumBlock + 5 * pageBytes, 2 * tools::checksumBlock + 123})
            writer.addMember(
                QStringLiteral("Member%1").arg(length),
                [&](qint64 offset) {
                    // The callback gets the member's start offset in the file and returns how long
                    // the member is: the furthest end written.
                    qint64 written = 0;
                    int writes = 0;
                    // Each write writes other bytes, so that a rewrite the checksum missed shows.
                    GetParam().fill(length, [&](qint64 at, qint64 size) {
                        QByteArray bytes(int(size), Qt::Uninitialized);
                        ++writes;
                        for (qint64 i = 0; i < size; ++i)
                            bytes[int(i)] = char((at + i) * 7 + writes);
                        // writeAt takes file offsets: the member's start plus the position within
                        // it.
                        writer.writeAt(offset + at, bytes.constData(), size);
                        // Orders such as Backwards end their earliest range last, so the maximum
                        // end, not the last one, is the member's length.
                        written = std::max(written, at + size);
                    });
                    return written;
                },
                {});
        tools::ArchiveHeader header;
        header.suiteIni = "[DataProvider]\nConnStr=x\n";
        // Finishing writes the header; suiteIni holds a minimal ini text.
        writer.finish(header);
    }
    ::close(fd);
    // The archive must read back without an error, so each member's recorded checksum has to match
    // the bytes now in the file.
    EXPECT_NO_THROW(tools::readArchive(path, {}));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ArchiveWriteOrderTest,
    ::testing::Values(
        WriteOrder{"InOrder",
                   [](qint64 length, const std::function<void(qint64, qint64)>& write) {
                       // Pages are written in order; the last write is shorter when the length is
                       // not a multiple of 4096.
                       for (qint64 at = 0; at < length; at += pageBytes)
                           write(at, std::min(pageBytes, length - at));
                   }},
        WriteOrder{"FirstPageAgainAtTheEnd",
                   [](qint64 length, const std::function<void(qint64, qint64)>& write) {
                       for (qint64 at = 0; at < length; at += pageBytes)
                           write(at, std::min(pageBytes, length - at));
                       // After the whole member, its first 100 bytes are written again with new
                       // values.
                       write(0, 100);
                   }},
        WriteOrder{"Backwards",
                   [](qint64 length, const std::function<void(qint64, qint64)>& write) {
                       // Writing starts at the last page. For length 10000 the starts are 8192,
                       // 4096 and 0, and the first write is 1808 bytes.
                       for (qint64 at = (length - 1) / pageBytes * pageBytes; at >= 0; at -= pageBytes)
                           write(at, std::min(pageBytes, length - at));
                   }},
        WriteOrder{"ABlockRewrittenInTheMiddle",
                   [](qint64 length, const std::function<void(qint64, qint64)>& write) {
                       for (qint64 at = 0; at < length; at += pageBytes)
                           write(at, std::min(pageBytes, length - at));
                       // After all pages, one page at checksumBlock plus ten pages is written
                       // again with new values.
                       write(tools::checksumBlock + 10 * pageBytes, pageBytes);
                   }},
        WriteOrder{"OneLargeWriteAcrossBlocks",
                   [](qint64 length, const std::function<void(qint64, qint64)>& write) { write(0, length); }}),
    [](const ::testing::TestParamInfo<WriteOrder>& info) { return std::string(info.param.name); });
