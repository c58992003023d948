/*
 * Tests that the report renderer turns a layout and a set of rows into a PDF. The cases cover
 * label pages with barcodes, label sheets filled from a chosen first label, a grouped listing with
 * totals and page numbers, and rows printed through a band picked by a kind column, along with
 * error cases. Each test renders into the fixture's temporary folder and checks the renderer's own
 * answer first: the page count, the problems and any thrown ek::Error. Only after needTools does
 * it read the file back through PdfTools for text, positioned words, barcodes and fonts. The
 * folder listing is checked too, so that a failed render leaves the previous file and no part file
 * behind.
 */
#include "reports/ReportRenderer.h"
#include "db/Error.h"
#include "reports/ReportRows.h"
#include "tests/reports/PdfTools.h"
#include "tests/support/Printers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

using namespace ek::reports;
using ek::reports::test::PdfTools;

namespace {

// 72 points per inch over 25.4 mm per inch, about 2.835. It turns the layout's millimetre
// positions into the point coordinates that PdfTools::words reports.
constexpr double PointsPerMm = 72.0 / 25.4;

// Fixture shared by every test in this file: each test gets a fresh temporary folder and the list
// of PDF tools that are not installed.
class ReportRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // An invalid temporary folder would make every path below meaningless, so the ASSERT stops
        // the test here.
        ASSERT_TRUE(m_dir.isValid());
        // To look at the PDFs a test wrote: EK_KEEP_REPORTS=1 keeps its folder and prints where it is.
        if (qEnvironmentVariableIsSet("EK_KEEP_REPORTS")) {
            // Turning auto-removal off before the folder is destroyed keeps the written PDFs on
            // disk after the test ends.
            m_dir.setAutoRemove(false);
            std::cout << "PDFs in " << m_dir.path().toStdString() << std::endl;
        }
        // An empty string means every tool is present. needTools and
        // PageCountMatchesThePrintedPages both read this value.
        m_missing = PdfTools::missingTools();
    }

    // Rendering itself never needs the tools; only reading the result back does.
    void needTools()
    {
        // Marks the test skipped and names the missing tools, so the checks that read the PDF back
        // are not reported as failures on machines without them.
        if (!m_missing.isEmpty())
            GTEST_SKIP() << "not installed: " << m_missing.toStdString();
    }

    // Joins a name onto the temporary folder. The file need not exist yet.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Files left in the test's folder, so that a stray ".part" shows up.
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    // A 4 x 3 inch label per page: barcode, the number under it, and a caption.
    static ReportLayout labelPages()
    {
        // The page is 101.6 x 76.2 mm with 5.08 mm margins, leaving a 66.04 mm high body. A 64.6
        // mm detail band fits once per page but not twice (129.2 mm), so each row gets its own
        // page.
        ReportLayout layout;
        layout.pageSizeMm = {101.6, 76.2};
        layout.marginsMm = {5.08, 5.08, 5.08, 5.08};
        // The bold 9 pt Arial label is the only bold element, which is what the
        // LiberationSans-Bold font check in LabelsScanAsTheirTexts relies on.
        ReportBand& detail = layout.band(BandKind::Detail, 64.6);
        detail.elements << ReportElement::barcode({0, 0, 45.2, 10.8}, QStringLiteral("EVPNO"), 0.254)
                        << ReportElement::field({0, 10.8, 60, 5.8}, QStringLiteral("EVPNO"), {QStringLiteral("Arial"), 14})
                        << ReportElement::label({59.8, 0.5, 32, 3.8}, QStringLiteral("EVIDENCE"),
                                                {QStringLiteral("Arial"), 9, true}, Qt::AlignRight | Qt::AlignTop)
                        << ReportElement::line({69.6, 64.5, 21.7, 0});
        return layout;
    }

    // Builds a single EVPNO column with one row per value, in the given order.
    static VectorRows numbers(const QStringList& values)
    {
        QVector<QVariantList> rows;
        for (const QString& v : values)
            rows.append({v});
        // An empty list gives a source with the column but no rows, which
        // LabelsWithoutRowsAreRefused uses.
        return VectorRows({QStringLiteral("EVPNO")}, rows);
    }

    QTemporaryDir m_dir;
    QString m_missing;
};

TEST_F(ReportRendererTest, LabelsScanAsTheirTexts)
{
    VectorRows rows = numbers({QStringLiteral("SO26EVP000001"), QStringLiteral("LOCNO0000000042")});
    const RenderResult result = renderToPdf(labelPages(), rows, path(QStringLiteral("labels.pdf")));
    // One detail band per page, so two rows give two pages.
    EXPECT_EQ(result.pageCount, 2);
    EXPECT_TRUE(result.problems.isEmpty());
    // Only the final name remains, so the renderer did not leave a part file or any other file
    // beside it.
    EXPECT_EQ(files(), QStringList{QStringLiteral("labels.pdf")});

    needTools();
    const QString pdf = path(QStringLiteral("labels.pdf"));
    EXPECT_EQ(PdfTools::pageCount(pdf), 2);
    const QString text = PdfTools::text(pdf);
    // The first number must appear in the text, and the second must come after it, which shows the
    // rows print in their given order.
    const auto first = text.indexOf(QStringLiteral("SO26EVP000001"));
    EXPECT_GE(first, 0) << text.toStdString();
    EXPECT_GT(text.indexOf(QStringLiteral("LOCNO0000000042")), first) << text.toStdString();
    // The expected list puts LOCNO first although it prints second. This check therefore compares
    // against the order PdfTools::barcodes reports, not page order.
    EXPECT_EQ(PdfTools::barcodes(pdf), (QStringList{QStringLiteral("LOCNO0000000042"), QStringLiteral("SO26EVP000001")}));
    // The layout asks for Arial, but the check expects LiberationSans-Bold in the PDF, so it
    // depends on the font the system substitutes.
    EXPECT_TRUE(PdfTools::fonts(pdf).contains(QStringLiteral("LiberationSans-Bold"))) << PdfTools::fonts(pdf).toStdString();
}

TEST_F(ReportRendererTest, UnencodableBarcodeIsNamedAndTheRestPrints)
{
    // The euro sign in the middle of the number is the character the barcode cannot encode.
    const QString bad = QStringLiteral("SO26EVP\u20AC00002");
    VectorRows rows = numbers({QStringLiteral("SO26EVP000001"), bad, QStringLiteral("SO26EVP000003")});
    const RenderResult result = renderToPdf(labelPages(), rows, path(QStringLiteral("labels.pdf")));
    // The bad row still gets its page, so the count stays at three.
    EXPECT_EQ(result.pageCount, 3);
    // Exactly one problem, and it must quote the bad value so the user can tell which label
    // failed.
    ASSERT_EQ(result.problems.size(), 1);
    EXPECT_TRUE(result.problems.first().contains(bad)) << result.problems.first().toStdString();

    needTools();
    const QString pdf = path(QStringLiteral("labels.pdf"));
    // Only the two encodable numbers scan back from the file. The bad one still shows as plain
    // text.
    EXPECT_EQ(PdfTools::barcodes(pdf), (QStringList{QStringLiteral("SO26EVP000001"), QStringLiteral("SO26EVP000003")}));
    EXPECT_TRUE(PdfTools::text(pdf).contains(bad)); // the number itself still prints as text
}

// 3 x 10 labels of 66.7 x 25.4 mm on letter paper.
struct Sheet
{
    // Used as the test name through the name generator in INSTANTIATE_TEST_SUITE_P.
    const char* name;
    int labels;
    // The 1-based cell where the first record goes; cells count across each row and then down.
    int firstLabel;
    // The page count that both countPages and renderToPdf must return.
    int pages;
};

// GoogleTest calls this to print a parameter in failure messages, so it shows the case name
// instead of raw bytes.
void PrintTo(const Sheet& s, std::ostream* os)
{
    *os << s.name;
}

class LabelSheetTest : public ReportRendererTest, public testing::WithParamInterface<Sheet>
{
protected:
    // The page is letter paper, 215.9 x 279.4 mm, with a 3 x 10 grid. Three 66.7 mm labels with
    // 3.0 mm gaps plus 4.8 mm side margins take 215.7 mm. Ten 25.4 mm rows plus 12.7 mm top and
    // bottom margins fill exactly 279.4 mm. The test's expected positions use a column pitch of
    // 69.7 mm, the label width plus the 3.0 gap.
    static ReportLayout sheet(int firstLabel)
    {
        ReportLayout layout;
        layout.pageSizeMm = {215.9, 279.4};
        layout.marginsMm = {4.8, 12.7, 4.8, 12.7};
        layout.labels = LabelStock{66.7, 25.4, 3, 10, 3.0, 0, firstLabel};
        layout.band(BandKind::Detail, 25.4).elements
            << ReportElement::field({3, 3, 60, 5}, QStringLiteral("EVPNO"), {QStringLiteral("Arial"), 10});
        return layout;
    }
};

TEST_P(LabelSheetTest, FillsSheetsFromTheFirstLabel)
{
    const Sheet& s = GetParam();
    QStringList values;
    for (int i = 1; i <= s.labels; ++i)
        values << QStringLiteral("LBL%1").arg(i, 4, 10, QLatin1Char('0'));
    VectorRows rows = numbers(values);
    const ReportLayout layout = sheet(s.firstLabel);
    // The counting pass and the painting pass must agree on the page count.
    EXPECT_EQ(ReportRenderer(layout).countPages(rows), s.pages);
    const QString pdf = path(QStringLiteral("sheet.pdf"));
    EXPECT_EQ(renderToPdf(layout, rows, pdf).pageCount, s.pages);

    needTools();
    EXPECT_EQ(PdfTools::pageCount(pdf), s.pages);
    // The first record sits in the cell of the first label; the next sheet starts at its top left.
    const auto words = PdfTools::words(pdf);
    // If no word matches, this returns a default Word, whose page will fail the EXPECT_EQ below
    // instead of crashing.
    auto find = [&](const QString& text) {
        for (const auto& w : words) {
            if (w.text == text)
                return w;
        }
        return PdfTools::Word{};
    };
    // The 0-based cell of the first record. For firstLabel 5, cell 4 sits in column 1, row 1. That
    // puts the word's left edge at (4.8 + 3 + 69.7) = 77.5 mm, about 219.7 pt, and its top at
    // (12.7 + 3 + 25.4) = 41.1 mm, about 116.5 pt.
    const int cell = s.firstLabel - 1;
    const auto first = find(QStringLiteral("LBL0001"));
    EXPECT_EQ(first.page, 1);
    // The 3 mm is the field's own offset inside its cell. The 2 to 3 pt tolerance absorbs
    // differences in the font's box.
    EXPECT_NEAR(first.boxPt.left(), (4.8 + 3 + (cell % 3) * 69.7) * PointsPerMm, 2.0);
    EXPECT_NEAR(first.boxPt.top(), (12.7 + 3 + (cell / 3) * 25.4) * PointsPerMm, 3.0);
    if (s.pages > 1) {
        // The first sheet holds 30 - cell labels, so the next sheet starts with the record after
        // them. For firstLabel 27, cell 26 leaves 4 labels, so LBL0005 opens sheet 2.
        const int firstOnSheet2 = 30 - cell + 1;
        const auto next = find(QStringLiteral("LBL%1").arg(firstOnSheet2, 4, 10, QLatin1Char('0')));
        EXPECT_EQ(next.page, 2);
        EXPECT_NEAR(next.boxPt.left(), (4.8 + 3) * PointsPerMm, 2.0);
        EXPECT_NEAR(next.boxPt.top(), (12.7 + 3) * PointsPerMm, 3.0);
    }
}

// For example, 35 labels from label 27 take 4 + 30 + 1 records across three sheets. A single label
// on cell 30 lands at the bottom right of one sheet.
INSTANTIATE_TEST_SUITE_P(Sheets, LabelSheetTest,
                         testing::Values(Sheet{"ThirtyFiveFromTheStart", 35, 1, 2},
                                         Sheet{"ThirtyFiveFromLabelFive", 35, 5, 2},
                                         Sheet{"ThirtyFiveFromLabelTwentySeven", 35, 27, 3},
                                         Sheet{"ExactlyOneSheet", 30, 1, 1},
                                         Sheet{"OneOnTheLastLabel", 1, 30, 1}),
                         [](const testing::TestParamInfo<Sheet>& info) { return std::string(info.param.name); });

// A grouped listing: group header and footer with the group's count and sum, a summary, and a page
// footer that needs the page total and the report's item count from the first page on.
class ListingTest : public ReportRendererTest
{
protected:
    static ReportLayout listing()
    {
        ReportLayout layout;
        layout.title = QStringLiteral("Listing");
        // Landscape letter paper. The 251.5 mm title and rule widths equal 279.4 mm minus the 12.7
        // and 15.24 mm margins.
        layout.pageSizeMm = {279.4, 215.9};
        layout.marginsMm = {12.7, 12.7, 15.24, 12.7};
        // A change in the LOC value closes the current group and opens the next. Without grouped
        // input, ROOM values could repeat in separate groups.
        layout.groupColumn = QStringLiteral("LOC");
        const ReportFont bold{QStringLiteral("Arial"), 10, true};
        layout.band(BandKind::Title, 10).elements
            << ReportElement::label({0, 0, 251.5, 6}, QStringLiteral("Evidence Listing"),
                                    {QStringLiteral("Arial"), 12, true}, Qt::AlignHCenter | Qt::AlignTop);
        layout.band(BandKind::PageHeader, 6).elements
            << ReportElement::label({0, 0, 40, 4}, QStringLiteral("Evidence Number:"), bold)
            << ReportElement::line({0, 5, 251.5, 0});
        layout.band(BandKind::GroupHeader, 6).elements
            << ReportElement::field({0, 0, 100, 5}, QStringLiteral("LOC"), bold);
        layout.band(BandKind::Detail, 16.4).elements
            << ReportElement::field({35.5, 1, 50, 4}, QStringLiteral("EVPNO"), {QStringLiteral("Courier New"), 8})
            << ReportElement::field({100, 1, 30, 4}, QStringLiteral("QTY"))
            << ReportElement::checkBox({191, 1, 3, 3}, QStringLiteral("CUSTODY"));
        layout.band(BandKind::GroupFooter, 6).elements
            << ReportElement::computed({0, 0, 60, 5}, Binding::RowCount, QStringLiteral("Items: %1"), bold)
            << ReportElement::computed({100, 0, 60, 5}, Binding::Sum, QStringLiteral("Total: %1"), bold, QStringLiteral("QTY"));
        layout.band(BandKind::Summary, 8).elements
            << ReportElement::computed({0, 0, 100, 5}, Binding::Sum, QStringLiteral("Grand total: %1"), bold,
                                       QStringLiteral("QTY"));
        // The footer needs the total page count and the report-wide item count on page 1, before
        // later pages are painted.
        layout.band(BandKind::PageFooter, 8).elements
            << ReportElement::computed({0, 2, 80, 5}, Binding::PageOfPages, QStringLiteral("Page %1 of %2"), bold)
            << ReportElement::computed({169.9, 2, 80, 5}, Binding::RowCount, QStringLiteral("Number of Items: %1"), bold);
        return layout;
    }

    // `count` items spread over locations of `perLocation` items each.
    static VectorRows items(int count, int perLocation)
    {
        QVector<QVariantList> rows;
        for (int i = 1; i <= count; ++i) {
            // The room number is (i - 1) / perLocation + 1 and QTY is i * 1.5; CUSTODY is true for
            // even i. With 12 items and 5 per location, ROOM 1 sums 1.5 * 15 = 22.5, ROOM 2 sums
            // 60, ROOM 3 sums 34.5, and the grand total is 117.
            rows.append({QStringLiteral("ROOM %1").arg((i - 1) / perLocation + 1),
                         QStringLiteral("SO26EVP%1").arg(i, 6, 10, QLatin1Char('0')), i * 1.5, i % 2 == 0});
        }
        return VectorRows({QStringLiteral("LOC"), QStringLiteral("EVPNO"), QStringLiteral("QTY"), QStringLiteral("CUSTODY")},
                          rows);
    }
};

TEST_F(ListingTest, GroupsTotalsAndPageNumbers)
{
    // Eight items fit the first page beside the title, header, group bands and footer.
    VectorRows rows = items(12, 5);
    const QString pdf = path(QStringLiteral("listing.pdf"));
    const RenderResult result = renderToPdf(listing(), rows, pdf);
    EXPECT_EQ(result.pageCount, 2);

    needTools();
    EXPECT_EQ(PdfTools::pageCount(pdf), 2);
    const QString text = PdfTools::text(pdf);
    // In reading order: title, the rooms with their items and totals, the summary; every page footer
    // knows the page total and the report's item count.
    const QStringList expected{
        QStringLiteral("Evidence Listing"), QStringLiteral("Evidence Number:"), QStringLiteral("ROOM 1"),
        QStringLiteral("SO26EVP000001"),   QStringLiteral("SO26EVP000005"),    QStringLiteral("Items: 5"),
        QStringLiteral("Total: 22.5"),      QStringLiteral("ROOM 2"),           QStringLiteral("Page 1 of 2"),
        QStringLiteral("Number of Items: 12"), QStringLiteral("Evidence Number:"), QStringLiteral("Total: 60"),
        QStringLiteral("ROOM 3"),           QStringLiteral("SO26EVP000012"),    QStringLiteral("Items: 2"),
        QStringLiteral("Total: 34.5"),      QStringLiteral("Grand total: 117"), QStringLiteral("Page 2 of 2"),
        QStringLiteral("Number of Items: 12")};
    // Each search starts after the previous match, so a piece found only earlier in the text fails
    // as out of order.
    qsizetype at = 0;
    for (const QString& piece : expected) {
        const qsizetype found = text.indexOf(piece, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << piece.toStdString() << "\n" << text.toStdString();
        at = found + piece.size();
    }
    // Counting matches shows the Title band does not repeat, while Evidence Number: from the page
    // header appears on both pages.
    EXPECT_EQ(text.count(QStringLiteral("Evidence Listing")), 1); // the title is on the first page only
    // The detail numbers ask for Courier New, which is expected to come out as LiberationMono.
    EXPECT_TRUE(PdfTools::fonts(pdf).contains(QStringLiteral("LiberationMono")));
}

TEST_F(ListingTest, EmptyReportPrintsOnePageWithZeroTotals)
{
    VectorRows rows = items(0, 1);
    const QString pdf = path(QStringLiteral("empty.pdf"));
    // With no rows the report still prints one page, unlike label output, which refuses an empty
    // source.
    EXPECT_EQ(renderToPdf(listing(), rows, pdf).pageCount, 1);

    needTools();
    const QString text = PdfTools::text(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Number of Items: 0")));
    // Number of Items: 0 in the page footer also contains Items: 0, so a single match means no
    // group footer printed.
    EXPECT_EQ(text.count(QStringLiteral("Items: 0")), 1); // no group footer without a group
}

TEST_F(ListingTest, PageCountMatchesThePrintedPages)
{
    // 7 items per location, at sizes around a page boundary and well past it.
    for (int count : {9, 10, 40, 101}) {
        VectorRows rows = items(count, 7);
        // Counts with a renderer of its own, then renders with a new layout, so the two passes
        // share no state.
        const ReportRenderer renderer(listing());
        const int counted = renderer.countPages(rows);
        const QString pdf = path(QStringLiteral("n%1.pdf").arg(count));
        EXPECT_EQ(renderToPdf(listing(), rows, pdf).pageCount, counted) << count;
        // Checks the tools directly instead of calling needTools, so the count comparison still
        // runs when the tools are missing.
        if (m_missing.isEmpty()) {
            EXPECT_EQ(PdfTools::pageCount(pdf), counted) << count;
        }
    }
}

TEST_F(ReportRendererTest, LabelsWithoutRowsAreRefused)
{
    VectorRows rows = numbers({});
    ReportLayout layout = labelPages();
    // A 90 x 60 mm stock with one label per page starting at label 1 turns the layout into label
    // output, and label output refuses an empty source.
    layout.labels = LabelStock{90, 60, 1, 1, 0, 0, 1};
    EXPECT_THROW(renderToPdf(layout, rows, path(QStringLiteral("none.pdf"))), ek::Error);
    // The refusal happens before any file, final or part, is created.
    EXPECT_TRUE(files().isEmpty());
}

// Rows that fail while the pages are painted, after the counting pass went through.
class FailingRows : public VectorRows
{
public:
    using VectorRows::VectorRows;
    // m_pass counts rewind calls, so the throw lands on the second rewound pass. That pass paints
    // pages after the first one counted them.
    void rewind() override
    {
        ++m_pass;
        m_read = 0;
        VectorRows::rewind();
    }
    bool next() override
    {
        // On that pass, the third next() call throws before A3 is read. Two labels are then
        // already painted.
        if (m_pass == 2 && ++m_read == 3)
            throw ek::Error(QStringLiteral("connection lost"));
        return VectorRows::next();
    }

private:
    int m_pass = 0;
    int m_read = 0;
};

TEST_F(ReportRendererTest, FailureMidwayKeepsTheOldFileAndLeavesNoPart)
{
    const QString pdf = path(QStringLiteral("labels.pdf"));
    {
        // The block scope closes the file before rendering, so the old content is flushed and the
        // file is not held open.
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old labels");
    }
    FailingRows rows({QStringLiteral("EVPNO")}, {{QStringLiteral("A1")}, {QStringLiteral("A2")}, {QStringLiteral("A3")}});
    try {
        renderToPdf(labelPages(), rows, pdf);
        FAIL() << "no error";
    } catch (const ek::Error& error) {
        EXPECT_EQ(error.message(), QStringLiteral("connection lost"));
    }
    // The part file is gone and the old file is still there under its name.
    EXPECT_EQ(files(), QStringList{QStringLiteral("labels.pdf")});
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The old content is unchanged, so a failed render does not overwrite or truncate the target.
    EXPECT_EQ(old.readAll(), QByteArray("old labels"));
}

TEST_F(ReportRendererTest, UnwritableTargetsLeaveNothingBehind)
{
    VectorRows rows = numbers({QStringLiteral("SO26EVP000001")});
    // A folder that does not exist: the part file cannot even be opened.
    const QString missing = path(QStringLiteral("no-such-folder/labels.pdf"));
    try {
        renderToPdf(labelPages(), rows, missing);
        FAIL() << "no error";
    } catch (const ek::Error& error) {
        // The message must name the target path so the user can see which location failed.
        EXPECT_TRUE(error.message().contains(missing)) << error.message().toStdString();
    }
    EXPECT_TRUE(files().isEmpty());

    // A folder under the target name: every page is written, the final rename fails.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("taken.pdf")));
    EXPECT_THROW(renderToPdf(labelPages(), rows, path(QStringLiteral("taken.pdf"))), ek::Error);
    // After the failed rename the part file is removed, and the directory is left as it was.
    EXPECT_EQ(files(), QStringList{QStringLiteral("taken.pdf")});
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("taken.pdf"))).isDir());
}

TEST_F(ReportRendererTest, UnknownColumnIsAnError)
{
    VectorRows rows = numbers({QStringLiteral("SO26EVP000001")});
    ReportLayout layout = labelPages();
    // Adds a field bound to a column the rows do not have.
    layout.bands[BandKind::Detail].elements << ReportElement::field({0, 20, 20, 4}, QStringLiteral("NOPE"));
    try {
        renderToPdf(layout, rows, path(QStringLiteral("labels.pdf")));
        FAIL() << "no error";
    } catch (const ek::Error& error) {
        // The exact wording is checked. It fails before anything is written, as the files check
        // below shows.
        EXPECT_EQ(error.message(), QStringLiteral("The report has no column \"NOPE\"."));
    }
    EXPECT_TRUE(files().isEmpty());
}

} // namespace

// An item followed by its own lines: each row prints through the band of its kind; a note grows its
// band and pushes what lies below it down; a title never ends a page without its first line.
class RowKindsTest : public ReportRendererTest
{
protected:
    static ReportLayout itemsWithLines()
    {
        ReportLayout layout;
        layout.title = QStringLiteral("Items");
        // The value in KIND picks the detail band a row prints through: item, title or line.
        layout.detailKindColumn = QStringLiteral("KIND");
        ReportBand& item = layout.detailBand(QStringLiteral("item"), 20);
        ReportElement note = ReportElement::field({0, 5, 80, 5}, QStringLiteral("NOTE"), {QStringLiteral("Arial"), 10});
        // The note can grow past its 5 mm height. The after note label at 12 mm must then move
        // down by the same amount.
        note.grows = true;
        item.elements << ReportElement::field({0, 0, 80, 5}, QStringLiteral("NAME"), {QStringLiteral("Arial"), 10, true})
                      << note << ReportElement::label({0, 12, 80, 5}, QStringLiteral("after note"));
        ReportBand& title = layout.detailBand(QStringLiteral("title"), 8);
        // The title may only start where at least 5 mm more of the following content also fits.
        title.keepWithNextMm = 5;
        title.elements << ReportElement::label({0, 0, 80, 6}, QStringLiteral("Lines"), {QStringLiteral("Arial"), 10, true});
        layout.detailBand(QStringLiteral("line"), 5).elements << ReportElement::field({0, 0, 80, 5}, QStringLiteral("NAME"));
        return layout;
    }

    static VectorRows rows(const QVector<QVariantList>& values)
    {
        return VectorRows({QStringLiteral("KIND"), QStringLiteral("NAME"), QStringLiteral("NOTE")}, values);
    }
};

TEST_F(RowKindsTest, EachRowPrintsThroughTheBandOfItsKind)
{
    needTools();
    VectorRows data = rows({{QStringLiteral("item"), QStringLiteral("ITEM ONE"), QStringLiteral("short note")},
                            {QStringLiteral("title"), QString(), QString()},
                            {QStringLiteral("line"), QStringLiteral("line a"), QString()},
                            {QStringLiteral("line"), QStringLiteral("line b"), QString()},
                            {QStringLiteral("item"), QStringLiteral("ITEM TWO"), QString()}});
    const QString pdf = path(QStringLiteral("kinds.pdf"));
    EXPECT_EQ(renderToPdf(itemsWithLines(), data, pdf).pageCount, 1);
    // simplified collapses line breaks and runs of spaces into single spaces, so the bands read as
    // one line.
    const QString text = PdfTools::text(pdf).simplified();
    // Each item band prints after note even when its note is empty, the title row prints the Lines
    // label, and each line row prints its NAME.
    EXPECT_TRUE(text.contains(QStringLiteral("ITEM ONE short note after note Lines line a line b ITEM TWO after note")))
        << text.toStdString();
}

TEST_F(RowKindsTest, GrowingNotePushesTheRestOfItsBandDown)
{
    needTools();
    QString longNote;
    // Sixty words of word0 to word59 at 10 pt wrap onto several lines of an 80 mm box, far beyond
    // the field's 5 mm.
    for (int i = 0; i < 60; ++i)
        longNote += QStringLiteral("word%1 ").arg(i);
    VectorRows data = rows({{QStringLiteral("item"), QStringLiteral("ITEM ONE"), longNote},
                            {QStringLiteral("line"), QStringLiteral("next line"), QString()}});
    const QString pdf = path(QStringLiteral("grows.pdf"));
    renderToPdf(itemsWithLines(), data, pdf);
    double lastWordBottom = 0;
    double afterTop = 0;
    double nextTop = 0;
    for (const PdfTools::Word& w : PdfTools::words(pdf)) {
        if (w.text == QStringLiteral("word59"))
            lastWordBottom = w.boxPt.bottom();
        else if (w.text == QStringLiteral("after"))
            afterTop = w.boxPt.top();
        else if (w.text == QStringLiteral("next"))
            nextTop = w.boxPt.top();
    }
    // Every word of the note printed, and nothing overlaps it.
    ASSERT_GT(lastWordBottom, 0);
    // Word boxes grow downward here, so a larger top means lower on the page: the label sits under
    // the note's last line, and the next row under the label.
    EXPECT_GT(afterTop, lastWordBottom);
    EXPECT_GT(nextTop, afterTop);
}

TEST_F(RowKindsTest, TitleMovesToTheNextPageWithItsFirstLine)
{
    needTools();
    // Items fill the first page so that the title fits at its bottom but its first line does not.
    QVector<QVariantList> values;
    const double body = 279.4 - 2 * 12.7;
    const int items = int(body / 20);
    for (int i = 0; i < items; ++i)
        values.append({QStringLiteral("item"), QStringLiteral("ITEM %1").arg(i), QString()});
    values.append({QStringLiteral("line"), QStringLiteral("filler"), QString()});
    const double left = body - items * 20 - 5;
    // The title's 8 mm fits in what is left. The title plus 5 mm for its first line, 13 mm, does
    // not, so the title must move.
    ASSERT_GE(left, 8.0);
    ASSERT_LT(left, 13.0);
    values.append({QStringLiteral("title"), QString(), QString()});
    values.append({QStringLiteral("line"), QStringLiteral("first line"), QString()});
    VectorRows data = rows(values);
    const QString pdf = path(QStringLiteral("keep.pdf"));
    EXPECT_EQ(renderToPdf(itemsWithLines(), data, pdf).pageCount, 2);
    for (const PdfTools::Word& w : PdfTools::words(pdf)) {
        if (w.text == QStringLiteral("Lines")) {
            // A title left alone at the bottom of page 1 would show up here as page 1.
            EXPECT_EQ(w.page, 2);
        }
    }
}

TEST_F(RowKindsTest, NoteLongerThanAPageIsCutAtTheFooterInsteadOfPrintingForever)
{
    QString hugeNote;
    // 4000 words make the note taller than a page. Each item is expected to be cut at the page's
    // end rather than spill onto further pages, giving exactly 2 pages for 2 items.
    for (int i = 0; i < 4000; ++i)
        hugeNote += QStringLiteral("word ");
    VectorRows data = rows({{QStringLiteral("item"), QStringLiteral("ITEM"), hugeNote},
                            {QStringLiteral("item"), QStringLiteral("ITEM"), hugeNote}});
    EXPECT_EQ(ReportRenderer(itemsWithLines()).countPages(data), 2);
}
