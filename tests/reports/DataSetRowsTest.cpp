/*
 * Renders a query through DataSetRows into a PDF, once for each database engine. It checks that
 * only rows passing the query's filter print, and that the query's current row is left where it
 * was. It also checks that a field naming an unknown column throws DbError. The printed text and
 * barcodes are then read back through PdfTools, so those last checks are skipped when the poppler
 * tools or zbarimg are absent.
 */
#include "reports/DataSetRows.h"
#include "db/WdMSQuery.h"
#include "reports/ReportRenderer.h"
#include "tests/db/DataSetFixture.h"
#include "tests/reports/PdfTools.h"

#include <QTemporaryDir>

using namespace ek;
using namespace ek::reports;
using ek::reports::test::PdfTools;

namespace {

using DataSetRowsTest = ek::test::ItemsFixture;

TEST_P(DataSetRowsTest, PrintsTheVisibleRowsWithoutMovingTheCurrentRow)
{
    WdMSQuery q(db.get(), {"SELECT EVPNO, QTY, ARCHIVE", "FROM ITEMS", "ORDER BY EVPNO"});
    q.open();
    // Rows whose ARCHIVE is true are hidden. The test expects items 1 to 4 to pass this filter and
    // item 5 not to.
    q.setFilter([](const DataSet& ds) { return !ds.boolean("ARCHIVE"); });
    // Row 2 is chosen before rendering so that the check after rendering can show the position was
    // left alone.
    q.moveTo(2);

    ReportLayout layout;
    layout.pageSizeMm = {101.6, 76.2};
    layout.marginsMm = {5, 5, 5, 5};
    layout.band(BandKind::Detail, 12).elements
        << ReportElement::barcode({0, 0, 45, 8}, QStringLiteral("EVPNO"), 0.254)
        << ReportElement::field({50, 0, 40, 4}, QStringLiteral("EVPNO"));
    layout.band(BandKind::Summary, 6).elements
        << ReportElement::computed({0, 0, 80, 5}, Binding::Sum, QStringLiteral("Quantity: %1"), {}, QStringLiteral("QTY"));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("items.pdf"));
    DataSetRows rows(q);
    EXPECT_EQ(renderToPdf(layout, rows, pdf).pageCount, 1);
    EXPECT_EQ(q.currentRow(), 2);

    // Adds a field bound to a column the query does not return.
    layout.bands[BandKind::Detail].elements << ReportElement::field({0, 9, 20, 3}, QStringLiteral("NOSUCH"));
    // Reuses the same rows object after a finished render. The unknown NOSUCH column must raise
    // DbError.
    EXPECT_THROW(renderToPdf(layout, rows, dir.filePath(QStringLiteral("bad.pdf"))), DbError);

    if (!PdfTools::missingTools().isEmpty())
        GTEST_SKIP() << "not installed: " << PdfTools::missingTools().toStdString();
    const QString text = PdfTools::text(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Quantity: 100"))) << text.toStdString(); // 10+20+30+40
    EXPECT_FALSE(text.contains(evpNo(5)));
    QStringList expected;
    for (int i = 1; i <= 4; ++i)
        expected << evpNo(i);
    EXPECT_EQ(PdfTools::barcodes(pdf), expected);
}

INSTANTIATE_TEST_SUITE_P(Engines, DataSetRowsTest, testing::ValuesIn(ek::test::allEngines()),
                         ek::test::engineParamName);

} // namespace
