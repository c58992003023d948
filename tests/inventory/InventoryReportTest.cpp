// The inventory reports of a finished inventory on both engines, read back from the PDF: the title
// band's figures are those the inventory was finished with, and each report lists its own rows.
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "inventory/InventoryModule.h"
#include "inventory/InventoryReport.h"
#include "reports/ReportRenderer.h"
#include "search/FilterDates.h"
#include "tests/evidence/EvidenceFixture.h"
#include "tests/reports/PdfTools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::inventory;
using namespace ek::test;
using ek::reports::test::PdfTools;

namespace {

// Fixed start of the inventory: the scans below fall ten minutes later on the same day, so with
// the US English locale set in SetUp the scan date prints as 5/4/2026.
const QDateTime started(QDate(2026, 5, 4), QTime(9, 30));

class InventoryReportTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        // Rendering is read back from the PDF with external tools, so the test is skipped rather
        // than failed when any of them is missing.
        if (const QString missing = PdfTools::missingTools(); !missing.isEmpty())
            GTEST_SKIP() << "not installed: " << missing.toStdString();
        ASSERT_TRUE(folder.isValid());
        // The date format in the PDF depends on this locale; TearDown puts the system locale back
        // so that other tests are not affected.
        filterdates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        data = std::make_unique<EvidenceDatabases>(GetParam());
        WdSqlDatabase& db = data->evidence();
        db.exec("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM) VALUES ('L1', 'MAIN', 'A1')");
        db.exec("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM) VALUES ('L2', 'ANNEX', 'B2')");
        db.exec("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM) VALUES ('L3', 'ANNEX', 'B3')");
        // LOCNO is assigned by the database, so each number is read back by the unique key that
        // was just inserted.
        shelf = db.scalar("SELECT LOCNO FROM EVP_LOC WHERE UNIQUEKEY = 'L1'").toLongLong();
        annex = db.scalar("SELECT LOCNO FROM EVP_LOC WHERE UNIQUEKEY = 'L2'").toLongLong();
        db.exec("INSERT INTO EmpMast..EMPMAST (UNIQUEKEY, PERNO, NAME) VALUES ('E1', '1001', 'DOE, JANE')");
        // Four items in custody and not archived: item 2 sits in the annex and the other three on
        // the shelf.
        for (int i = 1; i <= 4; ++i)
            db.exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive, LOCNO, DESCRIPT) "
                    "VALUES (:K, :N, 1, 1, 0, 0, :L, 'RED BIKE')",
                    {{"K", newUniqueKey()}, {"N", QStringLiteral("SO26EVP00000%1").arg(i)}, {"L", QString::number(i == 2 ? annex : shelf)}});
        module = std::make_unique<InventoryModule>(db);
        key = module->createInventory(started);
        // The description is written straight into the row so that the title band carries a known
        // text, SPRING AUDIT.
        db.exec("UPDATE EvidenceInv SET Description = 'SPRING AUDIT' WHERE UniqueKey = :K", {{"K", key}});
        // Items 1 to 3 are all found on the shelf. Item 2 is expected in the annex, so it is in
        // the wrong location, and item 4 is never scanned. That gives total 4, scanned 3, matching
        // 2, wrong location 1 and missing 1.
        for (const char* evpNo : {"SO26EVP000001", "SO26EVP000002", "SO26EVP000003"}) {
            ScanRecord r{key, QLatin1String(evpNo), shelf, {}, false, true, QStringLiteral("1001"), started.addSecs(600)};
            r.expectedLocNo = QLatin1String(evpNo) == QLatin1String("SO26EVP000002") ? annex : shelf;
            module->recordScan(r);
        }
        module->finish(key, started.addDays(1));
        // PERNO 1001 is the EMPMAST row DOE, JANE, which is why the report shows that name as the
        // approver.
        module->approve(key, QStringLiteral("1001"), started.addDays(2));
        // The header and the rows are read from the module's queries, so the queries are loaded
        // here before any report renders.
        module->search({});
        module->qryEvidenceInv().open();
        module->refreshInventory();
    }
    void TearDown() override
    {
        // The module was built over the evidence database, so it is destroyed before the
        // databases.
        module.reset();
        data.reset();
        filterdates::setLocale(QLocale::system());
    }

    QString render(InventoryReportKind kind)
    {
        const reports::InventoryReportHeader header = inventoryReportHeader(*module, kind, QStringLiteral("JANE DOE"));
        // The scanned report lists the items query and the exceptions report lists the exceptions
        // query. Each kind gets its own PDF file in the temporary folder.
        InventoryReportRows rows(kind == InventoryReportKind::ScannedItems ? module->qryEvidenceInvItems() : module->qryEvidenceInvExceptions());
        const QString pdf = folder.filePath(kind == InventoryReportKind::ScannedItems ? QStringLiteral("scanned.pdf") : QStringLiteral("exceptions.pdf"));
        reports::renderToPdf(reports::inventoryReportLayout(header), rows, pdf);
        // simplified() collapses runs of whitespace and line breaks to single spaces, so a label
        // split across PDF text runs still matches.
        return PdfTools::text(pdf).simplified();
    }

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<InventoryModule> module;
    QTemporaryDir folder;
    QString key;
    qint64 shelf = 0;
    qint64 annex = 0;
};

TEST_P(InventoryReportTest, ScannedItemsReportPrintsTheKeptTotalsAndEveryScan)
{
    // Added after the finish: the kept totals do not move.
    data->evidence().exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive) VALUES ('X', 'SO26EVP000009', 1, 1, 0, 0)");
    const QString text = render(InventoryReportKind::ScannedItems);
    for (const char* expected : {"Evidence Inventory - Scanned Items", "SPRING AUDIT", "Partial", "Total Inventory Items: 4", "Scanned Items: 3",
                                 "Matching Items: 2", "Approved By: DOE, JANE", "Items in wrong location: 1", "Missing Items: 1",
                                 "Printed by: JANE DOE", "Number of listed Items: 3"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\nin: " << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Wrong Location"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("5/4/2026"))) << "the scan date written out";
    // Item 4 was never scanned, so its number must appear nowhere on the scanned report.
    EXPECT_FALSE(text.contains(QStringLiteral("SO26EVP000004"))) << "the missing item is no scan";
}

TEST_P(InventoryReportTest, ExceptionsReportListsTheMissingItemAndCountsItsOwnRows)
{
    // Item 4 is missing and item 2 is in the wrong location, so only those two are listed. Item 1
    // matched and stays off the list.
    const QString text = render(InventoryReportKind::Exceptions);
    EXPECT_TRUE(text.contains(QStringLiteral("Evidence Inventory - Exception Items")));
    EXPECT_TRUE(text.contains(QStringLiteral("Missing"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("SO26EVP000004")));
    EXPECT_TRUE(text.contains(QStringLiteral("SO26EVP000002")));
    EXPECT_FALSE(text.contains(QStringLiteral("SO26EVP000001")));
    EXPECT_TRUE(text.contains(QStringLiteral("Number of listed Items: 2"))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, InventoryReportTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
