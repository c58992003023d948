// The main list's statement through its one owner: each setter changes what the next run shows, an
// unchanged value leaves an open list as it is, and a run runs the statement once.
#include "db/WdMSQuery.h"
#include "evidence/MainList.h"
#include "tests/evidence/EvidenceFixture.h"
#include "tests/evidence/StatementRuns.h"

#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

class MainListTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        data = std::make_unique<EvidenceDatabases>(GetParam());
        data->addItem(QStringLiteral("SO26EVP000001"));
        data->addItem(QStringLiteral("SO26EVP000002"), true);
        data->addItem(QStringLiteral("SO26EVP000003"));
        data->addItem(QStringLiteral("PD26EVP000004"));
        module = std::make_unique<EvidenceModule>(data->connectionStrings());
        module->openReferenceData();
        module->applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
    }
    void TearDown() override
    {
        module.reset();
        data.reset();
    }

    MainList& list() { return module->mainList(); }

    // The property numbers the list shows, in its order.
    QStringList shown()
    {
        QStringList numbers;
        WdMSQuery& rows = list().dataSet();
        for (int row = 0; row < rows.recordCount(); ++row)
            numbers << rows.valueAt(row, rows.fieldIndex(QStringLiteral("EVPNO"))).toString();
        return numbers;
    }

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<EvidenceModule> module;
};

} // namespace

TEST_P(MainListTest, EachSetterShapesTheNextRun)
{
    MainList& l = list();
    StatementRuns runs(l.dataSet());
    l.setOrder(QStringLiteral("F.EVPNO DESC"));
    l.run();
    EXPECT_EQ(runs.take(), 1);
    EXPECT_EQ(shown(), (QStringList{"SO26EVP000003", "SO26EVP000002", "SO26EVP000001"}));

    struct Step
    {
        const char* label;
        std::function<void(MainList&)> set;
        QStringList expected;
    };
    const Step steps[] = {
        {"ArchivedHidden", [](MainList& m) { m.setArchivedShown(false); }, {"SO26EVP000003", "SO26EVP000001"}},
        {"Condition", [](MainList& m) { m.setCondition(QStringLiteral("F.EVPNO <> 'SO26EVP000003'")); }, {"SO26EVP000001"}},
        {"ArchivedShown", [](MainList& m) { m.setArchivedShown(true); }, {"SO26EVP000002", "SO26EVP000001"}},
        {"Order", [](MainList& m) { m.setOrder(QStringLiteral("F.EVPNO")); }, {"SO26EVP000001", "SO26EVP000002"}},
        {"RowLimit", [](MainList& m) { m.setRowLimit(1); }, {"SO26EVP000001"}},
        {"EveryAgency", [](MainList& m) { m.setAgency(true, QStringLiteral("SO")); }, {"PD26EVP000004"}},
        {"OtherAgency",
         [](MainList& m) {
             m.setRowLimit(0);
             m.setCondition(QStringLiteral("1 = 1"));
             m.setAgency(false, QStringLiteral("PD"));
         },
         {"PD26EVP000004"}},
        {"NoAgency", [](MainList& m) { m.setAgency(false, QString()); }, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.set(l);
        EXPECT_FALSE(l.dataSet().isActive()) << "a changed statement leaves the list closed";
        EXPECT_EQ(runs.take(), 0);
        l.run();
        EXPECT_EQ(runs.take(), 1);
        EXPECT_EQ(shown(), step.expected);
    }
}

TEST_P(MainListTest, AnUnchangedValueLeavesTheOpenListAsItIs)
{
    MainList& l = list();
    l.setArchivedShown(false);
    l.setOrder(QStringLiteral("F.EVPNO"));
    l.setRowLimit(10);
    l.setCondition(QStringLiteral("1 = 1"));
    l.run();
    StatementRuns runs(l.dataSet());
    l.setArchivedShown(false);
    l.setOrder(QStringLiteral("f.evpno "));
    l.setRowLimit(10);
    l.setCondition(QStringLiteral("1 = 1"));
    EXPECT_TRUE(l.dataSet().isActive());
    EXPECT_FALSE(l.archivedShown());
    // A run shows the rows as they are now, also when nothing changed.
    data->addItem(QStringLiteral("SO26EVP000005"));
    l.run();
    EXPECT_EQ(runs.take(), 1);
    EXPECT_EQ(shown(), (QStringList{"SO26EVP000001", "SO26EVP000003", "SO26EVP000005"}));
}

// An item belongs to the agency whose abbreviation its property number begins with, in any letter
// case, right before the year's first digit: never to another agency whose abbreviation begins with
// the same letters, nor to any when the number has another shape. The engine keeps it from the
// number, also when the number changes.
TEST_P(MainListTest, AnAgencySeesTheItemsNumberedWithItsAbbreviationBeforeTheYear)
{
    const struct
    {
        const char* evpNo;
        const char* agency; // null: none
    } cases[] = {{"SO26EVP000001", "SO"}, {"so26evp000010", "SO"}, {"SOX26EVP000011", "SOX"}, {"S26EVP000012", "S"},
                 {"ABCD26EVP000013", "ABCD"}, {"ABCDE26EVP00014", nullptr}, {"26EVP000015", nullptr}, {"SO-26EVP00016", "SO-"},
                 {"SOEVP", nullptr}, {"", nullptr}};
    for (const auto& c : cases) {
        if (QLatin1String(c.evpNo) != QLatin1String("SO26EVP000001"))
            data->addItem(QString::fromLatin1(c.evpNo));
        SCOPED_TRACE(c.evpNo);
        const QVariant agency =
            data->evidence().scalar(QStringLiteral("SELECT AGENCY FROM EVP_PRP WHERE EVPNO = :N"), {{"N", QString::fromLatin1(c.evpNo)}});
        if (c.agency)
            EXPECT_EQ(agency.toString(), QLatin1String(c.agency));
        else
            EXPECT_TRUE(agency.isNull()) << agency.toString().toStdString();
    }

    MainList& l = list();
    l.setOrder(QStringLiteral("F.EVPNO"));
    l.setAgency(false, QStringLiteral("so"));
    l.run();
    EXPECT_EQ(shown(), (QStringList{"SO26EVP000001", "SO26EVP000002", "SO26EVP000003", "so26evp000010"}));

    data->evidence().exec(QStringLiteral("UPDATE EVP_PRP SET EVPNO = 'PD26EVP000003' WHERE EVPNO = 'SO26EVP000003'"));
    l.run();
    EXPECT_EQ(shown(), (QStringList{"SO26EVP000001", "SO26EVP000002", "so26evp000010"}));
    l.setAgency(false, QStringLiteral("PD"));
    l.run();
    EXPECT_EQ(shown(), (QStringList{"PD26EVP000003", "PD26EVP000004"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, MainListTest, ::testing::ValuesIn(allEngines()), engineParamName);
