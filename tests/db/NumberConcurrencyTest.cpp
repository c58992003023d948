// Workstations drawing numbers at the same time: two processes never get one number twice and no
// number is skipped; on SQLite, transactions of connections opened on different files never wait for
// each other for ever.
#include "tests/db/RoutineDatabases.h"

#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

constexpr int drawsPerWorker = 200;

struct Worker
{
    const char* database; // the connection the worker draws on
    const char* kind;
};

struct ConcurrencyCase
{
    const char* label;
    Worker first;
    Worker second;
    const char* stem; // the numbers are stem + sequence, or plain integers when empty
};

void PrintTo(const ConcurrencyCase& c, std::ostream* os)
{
    *os << c.label;
}

const ConcurrencyCase concurrencyCases[] = {
    {"NextNumbers", {"Cfg", "number"}, {"Cfg", "number"}, "SO%1OFF"},
    {"NewEvidenceRecords", {"Evidence", "evidence"}, {"Evidence", "evidence"}, "SO%1EVP"},
    {"ExhibitNumbers", {"Evidence", "exhibit"}, {"Evidence", "exhibit"}, ""},
    // Different databases' connections take their write locks in different orders on SQLite.
    {"PropertyNumbersFromBothRoutines", {"Cfg", "evpnumber"}, {"Evidence", "evidence"}, "SO%1EVP"},
};

class NumberConcurrency : public ::testing::TestWithParam<std::tuple<Engine, ConcurrencyCase>>
{
  protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(GetParam()));
        r = std::make_unique<RoutineDatabases>(std::get<0>(GetParam()));
    }

    std::unique_ptr<QProcess> start(const Worker& w)
    {
        auto p = std::make_unique<QProcess>();
        p->setProgram(QStringLiteral(EK_NEXT_NUMBER_WORKER));
        p->setArguments({r->dbs.connectionString(QString::fromLatin1(w.database)),
                         QString::fromLatin1(w.kind), QString::number(drawsPerWorker)});
        p->start();
        if (!p->waitForStarted(10000))
            ADD_FAILURE() << "worker did not start";
        return p;
    }

    static void awaitReady(QProcess& p)
    {
        while (!p.canReadLine() && p.state() == QProcess::Running)
            p.waitForReadyRead(10000);
        EXPECT_EQ(p.readLine().trimmed(), QByteArray("READY")) << p.readAllStandardError().toStdString();
    }

    static QStringList finish(QProcess& p)
    {
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "worker did not finish within two minutes (deadlock?)";
        }
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    std::unique_ptr<RoutineDatabases> r;
};

} // namespace

TEST_P(NumberConcurrency, NeverRepeatsNorSkips)
{
    const ConcurrencyCase& c = std::get<1>(GetParam());
    auto first = start(c.first);
    auto second = start(c.second);
    awaitReady(*first);
    awaitReady(*second);
    first->write("go\n");
    second->write("go\n");
    first->closeWriteChannel();
    second->closeWriteChannel();
    const QStringList numbers = finish(*first) + finish(*second);

    ASSERT_EQ(numbers.size(), 2 * drawsPerWorker);
    const QString yearDigits =
        QStringLiteral("%1").arg(QDate::currentDate().year() % 100, 2, 10, QLatin1Char('0'));
    const QString stem = QString::fromLatin1(c.stem).replace(QStringLiteral("%1"), yearDigits);
    QSet<QString> distinct;
    QSet<int> sequences;
    for (const QString& n : numbers) {
        distinct.insert(n);
        if (!stem.isEmpty()) {
            ASSERT_TRUE(n.startsWith(stem)) << n.toStdString();
        }
        sequences.insert(n.mid(stem.size()).toInt());
    }
    EXPECT_EQ(distinct.size(), 2 * drawsPerWorker);
    for (int i = 1; i <= 2 * drawsPerWorker; ++i)
        EXPECT_TRUE(sequences.contains(i)) << "missing " << i;
    const int newItems = (QLatin1String(c.first.kind) == QLatin1String("evidence") ? drawsPerWorker : 0) +
                         (QLatin1String(c.second.kind) == QLatin1String("evidence") ? drawsPerWorker : 0);
    EXPECT_EQ(r->evidence().scalar("SELECT COUNT(DISTINCT EVPNO) FROM EVP_PRP").toInt(), newItems);
}

INSTANTIATE_TEST_SUITE_P(Engines, NumberConcurrency,
                         ::testing::Combine(::testing::ValuesIn(allEngines()),
                                            ::testing::ValuesIn(concurrencyCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, ConcurrencyCase>>& info) {
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

// On SQLite a transaction takes the write locks of its own file and then of every attached one, so
// connections opened on different files take them in different orders. Here an item is being added
// on an Evidence connection (holding Evidence, waiting for Cfg) while a number is drawn on a Cfg
// connection, and a third writer holds Cfg until both wait: neither may then wait for the other.
// Which of the two finds Cfg free first depends on timing, so the moments are varied. The waiters
// give up after a few seconds instead of never, so that a deadlock fails the test instead of hanging it.
TEST(NumberConcurrencySqlite, CrossDatabaseTransactionsDoNotDeadlock)
{
    RoutineDatabases r(Engine::SQLite);
    for (auto& connection : r.connections)
        connection->close(); // only the three writers have the files open
    const QString holderName = QStringLiteral("cfg-writer");
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        std::atomic<int> failures = 0;
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holderName);
            holder.setDatabaseName(r.dbs.folder() + QStringLiteral("/Cfg.db"));
            ASSERT_TRUE(holder.open());
            QSqlQuery hold(holder);
            ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
            auto draw = [&](const QString& database, bool addItem) {
                WdSqlDatabase db;
                db.setDefaultLockTimeout(4000);
                db.setConnectionString(r.dbs.connectionString(database));
                try {
                    db.open();
                    if (addItem)
                        routines::addNewEvidenceRecord(db, QStringLiteral("worker"), QStringLiteral("SO"),
                                                       {});
                    else
                        routines::getNextNumber(db, QStringLiteral("EVP"), QStringLiteral("SO"), {});
                } catch (const Error& e) {
                    ADD_FAILURE() << database.toStdString() << ": " << e.what();
                    ++failures;
                }
            };
            std::unique_ptr<QThread> addingItem(QThread::create(draw, QStringLiteral("Evidence"), true));
            addingItem->start();
            QThread::msleep(300 + 9 * trial);
            std::unique_ptr<QThread> drawingNumber(QThread::create(draw, QStringLiteral("Cfg"), false));
            drawingNumber->start();
            QThread::msleep(350 + 17 * trial);
            EXPECT_TRUE(hold.exec(QStringLiteral("COMMIT")));
            addingItem->wait();
            drawingNumber->wait();
        }
        QSqlDatabase::removeDatabase(holderName);
        EXPECT_EQ(failures, 0);
    }
    EXPECT_EQ(r.evidence().scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_PRP")).toInt(), 6);
}
