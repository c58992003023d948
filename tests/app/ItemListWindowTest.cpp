/*
 * Tests ItemListWindow against each available database engine. SetUp creates scratch Evidence and
 * Cfg databases with their tables, and writes an ini whose DataProvider connection string points
 * at Cfg, which the WdConfigInfo then loads. The window reaches the evidence database only through
 * a ConnectLib row in Cfg, so a test calls registerEvidenceConnection before reload to get rows.
 * Without that row, reload reports an error through the scripted prompter. addItem writes EVP_PRP
 * rows straight into the evidence database.
 */
#include "app/ItemListWindow.h"
#include "db/Schema.h"
#include "db/WardlineIni.h"
#include "db/WdMSQuery.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/Printers.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestDatabases.h"

#include <QAbstractItemModelTester>
#include <QMenuBar>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ek {
namespace {

using test::TestDatabases;

class ItemListWindowTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        // Ends the test before any database is made when the engine cannot be reached, so a
        // missing server skips the test instead of failing it.
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        m_dbs = std::make_unique<TestDatabases>(GetParam(), QStringList{QStringLiteral("Evidence"), QStringLiteral("Cfg")});
        m_cfg = m_dbs->connect(QStringLiteral("Cfg"));
        schema::createTables(*m_cfg);
        m_evidence = m_dbs->connect(QStringLiteral("Evidence"));
        schema::createTables(*m_evidence);

        const QString iniPath = m_dir.filePath(QStringLiteral("WardLINE.ini"));
        test::writeTextFile(iniPath, QStringLiteral("[DataProvider]\nConnStr=%1\n").arg(m_dbs->connectionString(QStringLiteral("Cfg"))));
        m_config = std::make_unique<WdConfigInfo>(nullptr, false);
        // The override is set and the path given before loaded() is called, so the configuration
        // is read from the ini written just above.
        m_config->setOverrideIniFileName(true);
        m_config->setWardlineIni(iniPath);
        m_config->loaded();
    }

    void registerEvidenceConnection()
    {
        // ProgramID EVIDENCE is the row the window's connection looks up. With no such row, the
        // second test shows reload failing.
        m_cfg->executeNonQuery(QStringLiteral("INSERT INTO ConnectLib (ProgramID, ConnString, UseInitial) VALUES (:Id, :Conn, 0)"),
                               {{QStringLiteral("Id"), QStringLiteral("EVIDENCE")},
                                {QStringLiteral("Conn"), m_dbs->connectionString(QStringLiteral("Evidence"))}});
    }

    void addItem(const QString& key, const QString& evpNo, const QString& description)
    {
        // Every item shares one offence number; only the key, property number and description vary
        // between calls.
        m_evidence->executeNonQuery(
            QStringLiteral("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, OFFENSENO, DESCRIPT) VALUES (:Key, :EvpNo, :OffNo, :Descript)"),
            {{QStringLiteral("Key"), key},
             {QStringLiteral("EvpNo"), evpNo},
             {QStringLiteral("OffNo"), QStringLiteral("PD24OFF000001")},
             {QStringLiteral("Descript"), description}});
    }

    // Members are destroyed in reverse order: the config goes first, the two connections close
    // before the TestDatabases that made them, and the directory holding the ini goes last.
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabases> m_dbs;
    std::unique_ptr<WdSqlDatabase> m_cfg;
    std::unique_ptr<WdSqlDatabase> m_evidence;
    std::unique_ptr<WdConfigInfo> m_config;
};

TEST_P(ItemListWindowTest, ListsItemsByPropertyNumberWithTheirCount)
{
    registerEvidenceConnection();
    // Items are inserted out of property-number order (2, 3, 1), so the row checks below show the
    // list is sorted by that number, not by insertion or key.
    addItem(QStringLiteral("k2"), QStringLiteral("PD24EVP000002"), QStringLiteral("BICYCLE"));
    addItem(QStringLiteral("k3"), QStringLiteral("PD24EVP000003"), QStringLiteral("KNIFE"));
    addItem(QStringLiteral("k1"), QStringLiteral("PD24EVP000001"), QStringLiteral("WALLET"));

    test::ScriptedPrompter script;
    ItemListWindow window(m_config.get());
    // Attached before reload so it checks the model's signals while the rows arrive. Warning mode
    // logs problems instead of aborting the test.
    QAbstractItemModelTester tester(window.view()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    window.reload();

    QAbstractItemModel* model = window.view()->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Property Number"));
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("PD24EVP000001"));
    EXPECT_EQ(model->index(2, 0).data().toString(), QStringLiteral("PD24EVP000003"));
    // Row 0 is PD24EVP000001, so column 3 of that row holds its description.
    EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("WALLET"));
    EXPECT_EQ(window.statusText(), QStringLiteral("3 items"));
}

TEST_P(ItemListWindowTest, DatabaseErrorIsShownAndLeavesAnEmptyUsableWindow)
{
    // No ConnectLib row for EVIDENCE: the connection has no string to open with.
    test::ScriptedPrompter script;
    // The prompter is told one error prompt is coming.
    script.expectError();
    ItemListWindow window(m_config.get());
    window.reload();
    EXPECT_EQ(window.view()->model()->rowCount(), 0);
    EXPECT_EQ(window.statusText(), QStringLiteral("No items loaded"));
    // Exactly one prompt, with non-empty text, is expected for the failed load.
    ASSERT_EQ(script.prompts().size(), 1u);
    EXPECT_FALSE(script.prompts()[0].text.isEmpty());

    // Once the connection is registered, opening again works in the same window.
    registerEvidenceConnection();
    addItem(QStringLiteral("k1"), QStringLiteral("PD24EVP000001"), QStringLiteral("WALLET"));
    window.reload();
    // The singular form ("1 item") is used for one row, the plural ("3 items") for three.
    EXPECT_EQ(window.statusText(), QStringLiteral("1 item"));
}

TEST_P(ItemListWindowTest, FileMenuHasExit)
{
    test::ScriptedPrompter script;
    ItemListWindow window(m_config.get());
    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("&File"));
    ASSERT_EQ(menus[0]->menu()->actions().size(), 1);
    QAction* exit = menus[0]->menu()->actions()[0];
    EXPECT_EQ(exit->text(), QStringLiteral("E&xit"));
    // Shown first, so the hidden state after Exit proves the action closed the window.
    window.show();
    exit->trigger();
    EXPECT_FALSE(window.isVisible());
}

// Runs the fixture once per engine, named by engineParamName. Unavailable engines skip inside
// SetUp.
INSTANTIATE_TEST_SUITE_P(Engines, ItemListWindowTest, ::testing::ValuesIn(test::allEngines()), test::engineParamName);

} // namespace
} // namespace ek
