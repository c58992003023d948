// Two workstations adding custody entries to the same items at once: no entry is lost, and each
// item's flags are those its newest entry implies, whichever workstation wrote last.
#include "tests/evidence/EvidenceFixture.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

constexpr int itemCount = 200;

class CustodyConcurrency : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        data = std::make_unique<EvidenceDatabases>(GetParam());
    }

    std::unique_ptr<QProcess> start(int worker, const char* event)
    {
        const EvidenceConnectionStrings s = data->connectionStrings();
        auto p = std::make_unique<QProcess>();
        p->setProgram(QStringLiteral(EK_CUSTODY_WORKER));
        p->setArguments({s.evidence, s.offense, s.cad, s.cfg, QString::number(itemCount), QString::number(worker),
                         QString::fromLatin1(event)});
        p->start();
        if (!p->waitForStarted(10000))
            ADD_FAILURE() << "worker did not start";
        return p;
    }

    static void awaitLine(QProcess& p, const QByteArray& expected)
    {
        while (!p.canReadLine() && p.state() == QProcess::Running)
            p.waitForReadyRead(10000);
        EXPECT_EQ(p.readLine().trimmed(), expected) << p.readAllStandardError().toStdString();
    }

    static void finish(QProcess& p)
    {
        if (!p.waitForFinished(240000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "worker did not finish within four minutes";
        }
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        awaitLine(p, "DONE");
    }

    std::unique_ptr<EvidenceDatabases> data;
};

} // namespace

TEST_P(CustodyConcurrency, LosesNoEntryAndFlagsFollowTheNewestEntry)
{
    for (int i = 1; i <= itemCount; ++i)
        data->addItem(QStringLiteral("SO26EVP%1").arg(i, 6, 10, QLatin1Char('0')));
    auto first = start(0, "RECEIVED");
    auto second = start(1, "TO LAB");
    awaitLine(*first, "READY");
    awaitLine(*second, "READY");
    first->write("go\n");
    second->write("go\n");
    first->closeWriteChannel();
    second->closeWriteChannel();
    finish(*first);
    finish(*second);

    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EVP_COC").toInt(), 2 * itemCount);
    int wrong = 0;
    QSqlQuery q = data->evidence().exec(
        "SELECT P.EVPNO, P.CUSTODY, P.ARCHIVE, (SELECT COUNT(*) FROM EVP_COC C WHERE C.EVPNO = P.EVPNO) FROM EVP_PRP P ORDER BY P.EVPNO");
    int i = 0;
    while (q.next()) {
        // Worker (i % 2) wrote item i's newest entry: worker 0 takes items into custody, worker 1 out.
        const bool expectedCustody = i % 2 == 0;
        if ((q.value(1).toInt() != 0) != expectedCustody || q.value(2).toInt() != 0 || q.value(3).toInt() != 2)
            ++wrong;
        ++i;
    }
    EXPECT_EQ(i, itemCount);
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, CustodyConcurrency, ::testing::ValuesIn(allEngines()), engineParamName);
