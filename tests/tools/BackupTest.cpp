// Backup and restore of whole suites through the real ekadmin, on both engines.
#include "db/ConnectionString.h"
#include "db/Connector.h"
#include "db/Error.h"
#include "db/SchemaVersion.h"
#include "db/SuiteDatabases.h"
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
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace ek;
using namespace ek::test;

namespace {

QString serverConnection(const QString& database)
{
    return connstr::applyOverlay(postgresAdminConnectionString(), "Initial Catalog=" + database + ";Schema=;Password=");
}

// Every file under a folder, to see that a refusal left nothing behind.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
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
    for (const char* table : {"EVP_PRP", "EVP_COC", "EVP_PER", "MNI..MNI", "EmpMast..USERS", "Offense..OFFENSE"})
        counts.insert(QLatin1String(table), evidence.db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong());
    return counts;
}

// A demo suite on one engine, and the targets restored from it; all removed at the end.
class Suites
{
public:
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
            onServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
            onServer(QStringLiteral("DROP ROLE IF EXISTS %1_workstation, %1_owner").arg(database));
        }
    }

    const RunResult& creation() const { return m_creation; }
    QString ini() const { return m_ini; }
    QString database() const { return m_database; }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Restores into a new target: a folder, or a new database with a configuration file of its own.
    // The configuration file of the restored suite goes to *ini.
    RunResult restore(const QString& archive, QString* ini)
    {
        static int counter = 0;
        const QString name = QStringLiteral("restored%1").arg(++counter);
        if (m_engine == Engine::SQLite) {
            *ini = path(name + "/WardLINE.Cfg/WardLINE.ini");
            return ekadmin({"restore", "--from", archive, "--to", path(name)});
        }
        const QString database = newDatabaseName();
        *ini = path(name + ".ini");
        return ekadmin({"restore", "--from", archive, "--conn", serverConnection(database), "--ini", *ini, "--create-database"});
    }

private:
    QString newDatabaseName()
    {
        static int counter = 0;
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

class BackupTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        suites = std::make_unique<Suites>(GetParam());
        ASSERT_EQ(suites->creation().exitCode, 0) << suites->creation().err.toStdString();
    }

    std::unique_ptr<Suites> suites;
};

} // namespace

TEST_P(BackupTest, RoundTripKeepsEveryCountAndOpensAtItsSchemaVersion)
{
    const QString archive = suites->path("suite.ekb");
    const RunResult backup = ekadmin({"backup", "--ini", suites->ini(), "--to", archive});
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_TRUE(backup.out.startsWith("Backup written to " + archive)) << backup.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(archive + ".partial"));
    EXPECT_EQ(QFileInfo(archive).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0) << "it holds the users' password hashes";

    QString restoredIni;
    const RunResult restore = suites->restore(archive, &restoredIni);
    ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString();
    const QMap<QString, qint64> before = suiteCounts(suites->ini());
    EXPECT_GT(before.value("EVP_COC"), before.value("EVP_PRP"));
    EXPECT_GT(before.value("EmpMast..USERS"), 0);
    EXPECT_EQ(suiteCounts(restoredIni), before);

    // Every program reaches the restored suite, not the one it was copied from, at the program's version.
    for (const tools::ProgramConnection& program : tools::suitePrograms()) {
        tools::SuiteConnection connection(restoredIni, program.programId);
        EXPECT_EQ(connection.db().databaseName().toLower(), program.database.toLower()) << program.programId.toStdString();
    }
    tools::SuiteConnection cfg(restoredIni, "Cfg");
    QSqlQuery rows = cfg.db().exec("SELECT ConnString FROM ConnectLib");
    while (rows.next()) {
        const QString connectionString = rows.value(0).toString();
        if (GetParam() == Engine::SQLite)
            EXPECT_FALSE(connectionString.contains(QFileInfo(suites->ini()).absolutePath().section('/', 0, -3) + "/suite/"))
                << connectionString.toStdString();
        else
            EXPECT_FALSE(connectionString.contains(suites->database())) << connectionString.toStdString();
        EXPECT_TRUE(connstr::value(connectionString, "Password").isEmpty());
    }
    for (const QString& name : suiteDatabaseNames())
        EXPECT_EQ(cfg.db().scalar(QStringLiteral("SELECT MAX(Version) FROM %1..SchemaVersion").arg(name)).toInt(), schema::currentVersion())
            << name.toStdString();
}

// A second workstation adds items, each with two custody entries in one transaction, all through the
// backup: the restored suite shows a moment between two of its transactions.
TEST_P(BackupTest, BackupWhileAnotherWorkstationAddsCustodyEntriesIsOneConsistentMoment)
{
    const QMap<QString, qint64> base = suiteCounts(suites->ini());
    QProcess writer;
    writer.setProcessEnvironment(toolEnvironment());
    writer.start(QStringLiteral(EK_CUSTODY_WRITER_WORKER), {suites->ini()});
    ASSERT_TRUE(writer.waitForStarted());
    int committed = 0;
    const auto readCommitted = [&] {
        while (writer.canReadLine()) {
            const QString line = QString::fromUtf8(writer.readLine()).trimmed();
            ASSERT_FALSE(line.startsWith("ERROR")) << line.toStdString();
            committed = line.toInt();
        }
    };
    while (committed < 20 && writer.state() == QProcess::Running) {
        writer.waitForReadyRead(1000);
        readCommitted();
    }
    const int beforeBackup = committed;
    ASSERT_GE(beforeBackup, 20) << writer.readAllStandardError().toStdString();

    const QString archive = suites->path("busy.ekb");
    const RunResult backup = ekadmin({"backup", "--ini", suites->ini(), "--to", archive});
    // Let the writer commit a few more after the backup, then stop it.
    writer.waitForReadyRead(1000);
    readCommitted();
    writer.kill();
    writer.waitForFinished();
    readCommitted();
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_GT(committed, beforeBackup) << "the writer went on during the backup";

    QString restoredIni;
    const RunResult restore = suites->restore(archive, &restoredIni);
    ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString();
    const QMap<QString, qint64> restored = suiteCounts(restoredIni);
    const qint64 added = restored.value("EVP_PRP") - base.value("EVP_PRP");
    EXPECT_GE(added, beforeBackup);
    EXPECT_LE(added, committed);
    EXPECT_EQ(restored.value("EVP_COC"), base.value("EVP_COC") + 2 * added) << "each item with both its entries";
    tools::SuiteConnection evidence(restoredIni, "EVIDENCE");
    EXPECT_EQ(evidence.db().scalar("SELECT COUNT(*) FROM EVP_COC C WHERE NOT EXISTS (SELECT 1 FROM EVP_PRP P WHERE P.EVPNO = C.EVPNO)").toInt(), 0);
    EXPECT_EQ(evidence.db().scalar("SELECT COUNT(*) FROM EVP_PRP WHERE EVPNO LIKE 'BKW%'").toLongLong(), added);
    EXPECT_EQ(evidence.db().scalar("SELECT MAX(EVPNO) FROM EVP_PRP WHERE EVPNO LIKE 'BKW%'").toString(),
              QStringLiteral("BKW26EVP%1").arg(added, 6, 10, QLatin1Char('0')))
        << "the writer's first items, without a gap";
}

TEST_P(BackupTest, RestoreRefusesATargetThatHoldsASuiteAndChangesNothing)
{
    const QString archive = suites->path("suite.ekb");
    ASSERT_EQ(ekadmin({"backup", "--ini", suites->ini(), "--to", archive}).exitCode, 0);
    const QMap<QString, qint64> before = suiteCounts(suites->ini());
    RunResult refused;
    if (GetParam() == Engine::SQLite) {
        const QString target = suites->path("occupied");
        QDir().mkpath(target);
        QFile note(target + "/notes.txt");
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("keep me");
        note.close();
        refused = ekadmin({"restore", "--from", archive, "--to", target});
        EXPECT_TRUE(refused.err.contains("is not empty: a backup is restored only into a new or empty folder")) << refused.err.toStdString();
        EXPECT_EQ(filesUnder(target), QStringList{target + "/notes.txt"});
    } else {
        const QString ini = suites->path("second.ini");
        refused = ekadmin({"restore", "--from", archive, "--conn", serverConnection(suites->database()), "--ini", ini});
        EXPECT_TRUE(refused.err.contains("holds the suite schemas arrest, cad, cfg")) << refused.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(ini));
    }
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(suiteCounts(suites->ini()), before);
}

TEST_P(BackupTest, AnExistingArchiveIsReplacedOnlyWithForce)
{
    const QString archive = suites->path("suite.ekb");
    QFile other(archive);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("last week's backup");
    other.close();

    const RunResult refused = ekadmin({"backup", "--ini", suites->ini(), "--to", archive});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("exists already; use --force to replace it.")) << refused.err.toStdString();
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "last week's backup");
    other.close();

    const RunResult forced = ekadmin({"backup", "--ini", suites->ini(), "--to", archive, "--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    EXPECT_EQ(tools::readArchive(archive, {}).engine, GetParam());
    EXPECT_FALSE(QFileInfo::exists(archive + ".partial"));
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupTest, ::testing::ValuesIn(allEngines()), engineParamName);

// Archives that are not whole are refused before anything is written. The format is the same on
// both engines, so one embedded suite serves.
namespace {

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

    static Suites* suites;
    static QByteArray* good;
};

Suites* DamagedArchiveTest::suites = nullptr;
QByteArray* DamagedArchiveTest::good = nullptr;

} // namespace

TEST_P(DamagedArchiveTest, IsRefusedAndNothingIsLeftBehind)
{
    QTemporaryDir folder;
    QByteArray bytes = *good;
    GetParam().damage(bytes);
    const QString archive = folder.filePath("damaged.ekb");
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const RunResult refused = ekadmin({"restore", "--from", archive, "--to", folder.filePath("target")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QString::fromUtf8(GetParam().message))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("Nothing was restored.")) << refused.err.toStdString();
    EXPECT_EQ(filesUnder(folder.path()), QStringList{archive});
}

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
    if (::geteuid() != 0) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    const RunResult refused = ekadmin({"backup", "--ini", suites.ini(), "--to", folder + "/suite.ekb"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("Cannot write the backup '" + folder + "/suite.ekb'")) << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + "/suite.ekb.partial"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/suite.ekb"));
}

TEST_F(BackupTargetTest, AFullDiskIsReportedByTheSystemsReason)
{
    const int fd = ::open("/dev/full", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    try {
        tools::writeBackup(suites.ini(), fd, "/backups/suite.ekb", {});
        ADD_FAILURE() << "a full disk went unnoticed";
    } catch (const Error& e) {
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
    const RunResult refused = ekadmin({"restore", "--from", archive, "--conn", "Provider=PostgreSQL;Data Source=localhost;Initial Catalog=x",
                                       "--ini", suites.path("x.ini")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("holds an embedded SQLite suite: restore it into a folder with --to DIR.")) << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(suites.path("x.ini")));
}

// The writer hashes a member from its bytes as they are written; whatever the order of the writes,
// the checksum must be the one a reader computes from the file.
namespace {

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
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
        tools::ArchiveWriter writer(fd, path);
        // Two members, so that the second starts where the first ends, mid-block.
        for (const qint64 length : {3 * tools::checksumBlock + 5 * pageBytes, 2 * tools::checksumBlock + 123})
            writer.addMember(
                QStringLiteral("Member%1").arg(length),
                [&](qint64 offset) {
                    qint64 written = 0;
                    int writes = 0;
                    // Each write writes other bytes, so that a rewrite the checksum missed shows.
                    GetParam().fill(length, [&](qint64 at, qint64 size) {
                        QByteArray bytes(int(size), Qt::Uninitialized);
                        ++writes;
                        for (qint64 i = 0; i < size; ++i)
                            bytes[int(i)] = char((at + i) * 7 + writes);
                        writer.writeAt(offset + at, bytes.constData(), size);
                        written = std::max(written, at + size);
                    });
                    return written;
                },
                {});
        tools::ArchiveHeader header;
        header.suiteIni = "[DataProvider]\nConnStr=x\n";
        writer.finish(header);
    }
    ::close(fd);
    EXPECT_NO_THROW(tools::readArchive(path, {}));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ArchiveWriteOrderTest,
    ::testing::Values(
        WriteOrder{"InOrder",
                   [](qint64 length, const std::function<void(qint64, qint64)>& write) {
                       for (qint64 at = 0; at < length; at += pageBytes)
                           write(at, std::min(pageBytes, length - at));
                   }},
        WriteOrder{"FirstPageAgainAtTheEnd",
                   [](qint64 length, const std::function<void(qint64, qint64)>& write) {
                       for (qint64 at = 0; at < length; at += pageBytes)
                           write(at, std::min(pageBytes, length - at));
                       write(0, 100);
                   }},
        WriteOrder{"Backwards",
                   [](qint64 length, const std::function<void(qint64, qint64)>& write) {
                       for (qint64 at = (length - 1) / pageBytes * pageBytes; at >= 0; at -= pageBytes)
                           write(at, std::min(pageBytes, length - at));
                   }},
        WriteOrder{"ABlockRewrittenInTheMiddle",
                   [](qint64 length, const std::function<void(qint64, qint64)>& write) {
                       for (qint64 at = 0; at < length; at += pageBytes)
                           write(at, std::min(pageBytes, length - at));
                       write(tools::checksumBlock + 10 * pageBytes, pageBytes);
                   }},
        WriteOrder{"OneLargeWriteAcrossBlocks",
                   [](qint64 length, const std::function<void(qint64, qint64)>& write) { write(0, length); }}),
    [](const ::testing::TestParamInfo<WriteOrder>& info) { return std::string(info.param.name); });
