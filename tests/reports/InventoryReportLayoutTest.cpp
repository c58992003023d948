/*
 * Renders the inventory report layout from in-memory rows into PDFs, then reads the PDFs back with
 * the poppler tools to check where each header caption, total and item cell lands. itemRows turns
 * Items into rows in the column order of the inventoryitem names. The fixture's render writes into
 * its temporary folder and keeps the RenderResult for page-count checks. Positions are compared in
 * PDF points against millimetre offsets from the 12.7 mm margin, and inkAround rasterises the
 * first page to tell a crossed box from an empty one. A parameterised suite checks the
 * partial-inventory label and its box.
 */
#include "reports/InventoryReportLayout.h"
#include "reports/ReportRenderer.h"
#include "reports/ReportRows.h"
#include "tests/reports/PdfTools.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>

using namespace ek::reports;
using ek::reports::test::PdfTools;

namespace {

constexpr double PointsPerMm = 72.0 / 25.4;
// Left page margin in millimetres, from which the column and caption offsets below are measured.
constexpr double LeftMargin = 12.7;
constexpr double TopMargin = 12.7;
// Pixels per millimetre at the 300 dpi inkAround renders at: about 11.81.
constexpr double PixelsPerMm = 300 / 25.4;

// Where the item grid's columns begin, from the left margin.
constexpr double ColumnLefts[] = {0, 33.3, 101.6, 165.1, 219.6};

// The evidence number comes first, so Item{QStringLiteral(...)} sets only the number and leaves
// every other column at its default.
struct Item
{
    QString evpNo;
    QString status = QStringLiteral("Match");
    QString scanDate = QStringLiteral("03/04/2024");
    QString expected = QStringLiteral("PROPERTY ROOM A SHELF 1");
    QString found = QStringLiteral("PROPERTY ROOM A SHELF 1");
    bool archive = false;
    QString article = QStringLiteral("BICYCLE");
    QString descript = QStringLiteral("RED MOUNTAIN BIKE");
    QString serNo = QStringLiteral("SN-1");
    QString oan = QStringLiteral("OAN-1");
    QString modelNo = QStringLiteral("MX-1");
    QString brand = QStringLiteral("ACME");
    QString scannedBy = QStringLiteral("SMITH, JOHN");
};

// The values are appended in the same order as the column names given to VectorRows. The two lists
// must stay in step, or values land under the wrong column.
VectorRows itemRows(const QVector<Item>& items)
{
    namespace c = inventoryitem;
    QVector<QVariantList> rows;
    for (const Item& i : items)
        rows.append({i.status, i.scanDate, i.evpNo, i.expected, i.found, i.archive, i.article, i.descript,
                     i.serNo, i.oan, i.modelNo, i.brand, i.scannedBy});
    return VectorRows({c::status, c::scanDate, c::evpNo, c::expected, c::found, c::archive, c::article,
                       c::descript, c::serNo, c::oan, c::modelNo, c::brand, c::scannedBy},
                      rows);
}

// A complete header for a non-partial inventory. Tests change the title or partial fields on their
// own copy.
InventoryReportHeader scannedHeader()
{
    InventoryReportHeader h;
    h.title = QStringLiteral("Evidence Inventory - Scanned Items");
    h.description = QStringLiteral("Annual audit 2024");
    h.partial = false;
    // partialLabelText(false, 0, 40) gives "Partial", as the Full case of the partial suite
    // checks.
    h.partialLabel = partialLabelText(false, 0, 40);
    h.dateStarted = QStringLiteral("01/02/2024 08:15 AM");
    h.dateFinished = QStringLiteral("01/05/2024 04:40 PM");
    h.approvedBy = QStringLiteral("JONES, MARY");
    h.dateApproved = QStringLiteral("01/06/2024 09:00 AM");
    // Distinct figures, so that a total printed beside the wrong caption shows.
    h.totals = {1234, 987, 901, 41, 247, 23, 22};
    h.printedBy = QStringLiteral("Printed by: Sgt. Ann Example");
    return h;
}

// Pages count from 1, as PdfTools::words numbers them.
QVector<PdfTools::Word> wordsOnPage(const QVector<PdfTools::Word>& words, int page)
{
    QVector<PdfTools::Word> result;
    for (const PdfTools::Word& w : words) {
        if (w.page == page)
            result << w;
    }
    return result;
}

// The first word of that text; with a column, the first that begins there (millimetres from the left
// margin), since captions of the title band share words with statuses and column titles.
std::optional<PdfTools::Word> findWord(const QVector<PdfTools::Word>& words, const QString& text,
                                       std::optional<double> leftMm = {})
{
    for (const PdfTools::Word& w : words) {
        // The 1.5 pt tolerance is about 0.53 mm. A column at 33.3 mm is expected at (12.7 + 33.3)
        // × 2.835 ≈ 130.4 pt.
        if (w.text == text &&
            (!leftMm || std::abs(w.boxPt.left() - (LeftMargin + *leftMm) * PointsPerMm) < 1.5))
            return w;
    }
    return std::nullopt;
}

class InventoryReportLayoutTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Every test writes its PDFs into m_dir, so an unusable folder stops the test here.
        ASSERT_TRUE(m_dir.isValid());
        // To look at the PDFs a test wrote: EK_KEEP_REPORTS=1 keeps its folder and prints where it is.
        if (qEnvironmentVariableIsSet("EK_KEEP_REPORTS")) {
            m_dir.setAutoRemove(false);
            std::cout << "PDFs in " << m_dir.path().toStdString() << std::endl;
        }
        // Skipping in SetUp keeps the test bodies from running at all when a tool is missing.
        const QString missing = PdfTools::missingTools();
        if (!missing.isEmpty())
            GTEST_SKIP() << "not installed: " << missing.toStdString();
    }

    QString render(const InventoryReportHeader& header, const QVector<Item>& items, const QString& name)
    {
        VectorRows rows = itemRows(items);
        const QString pdf = m_dir.filePath(name);
        // The result is kept so that tests can compare the renderer's own page count with the
        // PDF's.
        m_result = renderToPdf(inventoryReportLayout(header), rows, pdf);
        return pdf;
    }

    // How much of a small square around a point of the first page (millimetres from the page's top
    // left) is inked, at 300 dpi: 0 on blank paper.
    double inkAround(const QString& pdf, const QPointF& centreMm)
    {
        // With -singlefile, pdftoppm writes exactly prefix.png, so the image path is known without
        // listing the folder. Each call overwrites the previous image.
        const QString prefix = m_dir.filePath(QStringLiteral("page"));
        QProcess pdftoppm;
        pdftoppm.start(QStringLiteral("pdftoppm"),
                       {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                        QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                        prefix});
        // Records a failure and returns -1, which fails both the greater-than and the equals-zero
        // checks of the callers.
        if (!pdftoppm.waitForFinished(60000) || pdftoppm.exitCode() != 0) {
            ADD_FAILURE() << "pdftoppm failed";
            return -1;
        }
        const QImage image(prefix + QStringLiteral(".png"));
        // Probes a 0.8 mm square. Around a centre at y = 10 mm it spans rows int(9.6 × 11.81) =
        // 113 to int(10.4 × 11.81) = 122, which is ten pixels each way.
        const double halfMm = 0.4;
        int dark = 0;
        int all = 0;
        for (int y = int((centreMm.y() - halfMm) * PixelsPerMm);
             y <= int((centreMm.y() + halfMm) * PixelsPerMm); ++y) {
            for (int x = int((centreMm.x() - halfMm) * PixelsPerMm);
                 x <= int((centreMm.x() + halfMm) * PixelsPerMm); ++x) {
                ++all;
                // Pixels darker than mid-grey count as ink.
                if (qGray(image.pixel(x, y)) < 128)
                    ++dark;
            }
        }
        return double(dark) / all;
    }

    QTemporaryDir m_dir;
    // Holds the RenderResult of the latest render call only.
    RenderResult m_result;
};

TEST_F(InventoryReportLayoutTest, TitleBandPrintsTheInventoryAndItsTotalsInOrder)
{
    InventoryReportHeader header = scannedHeader();
    // A title other than scannedHeader's, so finding it shows that the header's own title is
    // printed.
    header.title = QStringLiteral("Evidence Inventory - Exception Items");
    const QString pdf = render(header, {{QStringLiteral("SO24EVP000001")}}, QStringLiteral("title.pdf"));
    EXPECT_EQ(PdfTools::pageCount(pdf), 1);
    EXPECT_EQ(m_result.pageCount, 1);

    const QString text = PdfTools::text(pdf);
    // pdftotext -layout separates caption and value with runs of spaces, hence the " +" in each
    // pattern.
    for (const char* expected : {"Evidence Inventory - Exception Items", "Annual audit 2024",
                                 "Date Started: +01/02/2024 08:15 AM", "Date Finished: +01/05/2024 04:40 PM",
                                 "Approved By: +JONES, MARY", "Date Approved: +01/06/2024 09:00 AM"}) {
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(expected)).match(text).hasMatch()) << expected;
    }

    // In the order of the title band, each caption on the line of its own figure.
    const struct
    {
        const char* caption;
        int number;
    } totals[] = {{"Total Inventory Items:", 1234}, {"Scanned Items:", 987}, {"Matching Items:", 901},
                  {"Items in wrong location:", 41}, {"Missing Items:", 247}, {"Archived Items:", 23},
                  {"Items not in Custody:", 22}};
    // Each total must begin later in the text than the one before, so totals printed out of order
    // fail.
    qsizetype previous = -1;
    for (const auto& t : totals) {
        // The figure must end its line. For example, "Missing Items: +247\n" would fail if another
        // total followed 247 on the same line.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("%1 +%2\\n")
                                   .arg(QRegularExpression::escape(QString::fromLatin1(t.caption)))
                                   .arg(t.number))
                .match(text);
        ASSERT_TRUE(m.hasMatch()) << t.caption << " " << t.number << "\n" << text.toStdString();
        EXPECT_GT(m.capturedStart(), previous) << t.caption;
        previous = m.capturedStart();
    }

    // The captions end before a column of figures; the title and description stand where the band puts them.
    const QVector<PdfTools::Word> words = PdfTools::words(pdf);
    for (const char* figure : {"1234", "987", "901", "41", "247", "23", "22"}) {
        // Takes the first word that reads the figure. The totals are all distinct, so a total
        // printed under the wrong caption still finds its own word.
        const auto w = findWord(words, QString::fromLatin1(figure));
        ASSERT_TRUE(w) << figure;
        // Every figure starts 236.2 mm from the margin: (12.7 + 236.2) × 2.835 ≈ 705.6 pt.
        EXPECT_NEAR(w->boxPt.left(), (LeftMargin + 236.2) * PointsPerMm, 1.5) << figure;
    }
    for (const char* lastWord : {"Items:", "location:", "Custody:"}) {
        // The first word reading "Items:" closes "Total Inventory Items:"; its right edge must end
        // near 228 mm, with a looser 2.5 pt allowance.
        const auto w = findWord(words, QString::fromLatin1(lastWord));
        ASSERT_TRUE(w) << lastWord;
        EXPECT_NEAR(w->boxPt.right(), (LeftMargin + 228) * PointsPerMm, 2.5) << lastWord;
    }
    const auto title = findWord(words, QStringLiteral("Evidence"));
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->boxPt.left(), (LeftMargin + 105.6) * PointsPerMm, 1.5);
    const auto description = findWord(words, QStringLiteral("Annual"));
    ASSERT_TRUE(description);
    EXPECT_NEAR(description->boxPt.left(), (LeftMargin + 116.2) * PointsPerMm, 1.5);
    // The description's top must lie 6.1 mm, about 17.3 pt, below the title's top.
    EXPECT_NEAR(description->boxPt.top() - title->boxPt.top(), 6.1 * PointsPerMm, 2.0);
}

TEST_F(InventoryReportLayoutTest, AScannedItemPrintsThreeLinesInTheGridOfItsCaptions)
{
    // Every cell holds one distinct word, so findWord can locate each cell alone.
    Item item{QStringLiteral("SO24EVP000042")};
    item.status = QStringLiteral("Archived");
    item.scanDate = QStringLiteral("03/04/2024");
    item.expected = QStringLiteral("EXPECTEDLOC");
    item.found = QStringLiteral("FOUNDLOC");
    item.archive = true;
    item.article = QStringLiteral("HANDGUN");
    item.descript = QStringLiteral("BLACKGRIP");
    item.serNo = QStringLiteral("SER123");
    item.oan = QStringLiteral("OAN77");
    item.modelNo = QStringLiteral("M1911");
    item.brand = QStringLiteral("COLTISH");
    item.scannedBy = QStringLiteral("OFFICERX");
    Item other{QStringLiteral("SO24EVP000043")};
    const QString pdf = render(scannedHeader(), {item, other}, QStringLiteral("item.pdf"));

    const QVector<PdfTools::Word> words = PdfTools::words(pdf);
    // The status word marks the item's first line, and every other cell is measured from its top.
    const auto first = findWord(words, item.status, ColumnLefts[0]);
    ASSERT_TRUE(first);
    const struct
    {
        QString text;
        int column;
        int line;
    } cells[] = {{item.status, 0, 0},   {item.expected, 1, 0}, {item.article, 2, 0},  {item.brand, 3, 0},
                 {item.scanDate, 0, 1}, {item.found, 1, 1},    {item.descript, 2, 1}, {item.modelNo, 3, 1},
                 {item.evpNo, 0, 2},    {item.serNo, 2, 2},    {item.oan, 3, 2},      {item.scannedBy, 4, 2}};
    for (const auto& c : cells) {
        const auto w = findWord(words, c.text, ColumnLefts[c.column]);
        ASSERT_TRUE(w) << c.text.toStdString();
        // Each cell must sit c.line × 3.4 mm below the first line. The third line, for example, is
        // 6.8 mm lower, about 19.3 pt.
        EXPECT_NEAR(w->boxPt.top() - first->boxPt.top(), c.line * 3.4 * PointsPerMm, 1.5)
            << c.text.toStdString();
    }
    // The captions head the same grid.
    for (const auto& [caption, column] :
         {std::pair{"Expected", 1}, {"Found", 1}, {"Archived:", 4}, {"Scanned", 4}}) {
        const auto w = findWord(words, QString::fromLatin1(caption), ColumnLefts[column]);
        ASSERT_TRUE(w) << caption;
        EXPECT_LT(w->boxPt.bottom(), first->boxPt.top()) << caption;
    }

    // The archive box is crossed for the archived item only; the next item stands one block lower.
    const auto next = findWord(words, other.evpNo);
    ASSERT_TRUE(next);
    // Both evidence numbers sit on their item's third line, so the distance between them in mm is
    // one item block.
    const double blockMm = (next->boxPt.top() - findWord(words, item.evpNo)->boxPt.top()) / PointsPerMm;
    // A block is taller than its three 3.4 mm lines, so it must exceed 10.2 mm.
    EXPECT_GT(blockMm, 3 * 3.4);
    // The archive box is probed 1.6 mm into column 4 and 1.4 mm below the first line's top. The x
    // value includes LeftMargin because inkAround measures from the paper's edge.
    const double boxCentreX = LeftMargin + ColumnLefts[4] + 1.6;
    const double boxCentreY = first->boxPt.top() / PointsPerMm + 1.4;
    EXPECT_GT(inkAround(pdf, {boxCentreX, boxCentreY}), 0.05);
    // One block lower is the second item's box, whose archive is false by default, so no pixel
    // there may be inked.
    EXPECT_EQ(inkAround(pdf, {boxCentreX, boxCentreY + blockMm}), 0.0);
}

TEST_F(InventoryReportLayoutTest, AMissingRowHasNoScanDateAndNoFoundLocation)
{
    Item missing{QStringLiteral("SO24EVP000007")};
    missing.status = QStringLiteral("Missing");
    // Clearing these fields makes the row look as a missing item's would.
    missing.scanDate.clear();
    missing.found.clear();
    missing.expected = QStringLiteral("SHELFB");
    missing.scannedBy.clear();
    InventoryReportHeader header = scannedHeader();
    header.title = QStringLiteral("Evidence Inventory - Exception Items");
    const QString pdf = render(header, {missing}, QStringLiteral("missing.pdf"));

    const QVector<PdfTools::Word> words = PdfTools::words(pdf);
    const auto status = findWord(words, QStringLiteral("Missing"), ColumnLefts[0]);
    ASSERT_TRUE(status);
    const auto evpNo = findWord(words, missing.evpNo);
    ASSERT_TRUE(evpNo);
    // The evidence number still sits two lines below the status, so the blank second line keeps
    // its height.
    EXPECT_NEAR(evpNo->boxPt.top() - status->boxPt.top(), 2 * 3.4 * PointsPerMm, 1.5);
    ASSERT_TRUE(findWord(words, QStringLiteral("SHELFB")));
    // Nothing on the item's second line left of the description column.
    const double secondLine = status->boxPt.top() + 3.4 * PointsPerMm;
    for (const PdfTools::Word& w : words) {
        const bool onSecondLine = std::abs(w.boxPt.top() - secondLine) < 1.0 * PointsPerMm;
        // Left of column 2, which starts 101.6 mm from the margin, nothing may print on that line:
        // neither a scan date in column 0 nor a found location in column 1.
        EXPECT_FALSE(onSecondLine && w.boxPt.left() < (LeftMargin + ColumnLefts[2]) * PointsPerMm)
            << w.text.toStdString();
    }
}

TEST_F(InventoryReportLayoutTest, EveryPageOfALongReportCountsTheListedRows)
{
    // The exceptions of a big inventory: the footer counts the rows printed, not the inventory's totals.
    QVector<Item> items;
    for (int i = 1; i <= 40; ++i)
        items.append({QStringLiteral("SO24EVP%1").arg(i, 6, 10, QLatin1Char('0'))});
    const QString pdf = render(scannedHeader(), items, QStringLiteral("long.pdf"));
    const int pages = PdfTools::pageCount(pdf);
    EXPECT_EQ(pages, m_result.pageCount);
    // At least three pages, so that the checks cover the first page, a middle page and the last
    // page.
    ASSERT_GE(pages, 3);

    // pdftotext ends each page with a form feed. Splitting on it gives one text per page, and the
    // size check confirms none were merged or lost.
    const QStringList pageTexts = PdfTools::text(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pageTexts.size(), pages);
    // The footer must show the 40 listed rows, not the header's total of 1234.
    static const QRegularExpression countLine(
        QStringLiteral("Printed by: Sgt\\. Ann Example +Number of listed Items: +40\\n"));
    for (int page = 0; page < pages; ++page) {
        const QString& text = pageTexts.at(page);
        EXPECT_TRUE(countLine.match(text).hasMatch()) << "page " << page + 1 << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Evidence Number:"))) << "page " << page + 1;
        // The title band with its totals may appear on the first page only, while the column
        // captions must appear on every page.
        EXPECT_EQ(text.contains(QStringLiteral("Total Inventory Items:")), page == 0) << "page " << page + 1;
    }

    // Each item printed once, whole, above the footer of its page.
    const QVector<PdfTools::Word> words = PdfTools::words(pdf);
    // Each evidence number must appear exactly once, so no row is dropped or repeated across a
    // page break.
    for (const Item& item : items) {
        int printed = 0;
        for (const PdfTools::Word& w : words)
            printed += w.text == item.evpNo ? 1 : 0;
        EXPECT_EQ(printed, 1) << item.evpNo.toStdString();
    }
    for (int page = 1; page <= pages; ++page) {
        const QVector<PdfTools::Word> onPage = wordsOnPage(words, page);
        // The caption word "Number:" carries a colon, so the first word reading exactly "Number"
        // belongs to the footer line.
        const auto footer = findWord(onPage, QStringLiteral("Number"));
        ASSERT_TRUE(footer) << "page " << page;
        for (const PdfTools::Word& w : onPage) {
            if (w.text.startsWith(QStringLiteral("SO24EVP"))) {
                // Every evidence number on the page must end above the top of the footer.
                EXPECT_LT(w.boxPt.bottom(), footer->boxPt.top()) << w.text.toStdString();
            }
        }
    }
}

// One partial-inventory case: the arguments to partialLabelText and the label they must produce.
struct PartialCase
{
    const char* name;
    bool partial;
    int locations;
    int allLocations;
    const char* label;
};

// Lets gtest print the case by its name instead of a dump of its bytes.
void PrintTo(const PartialCase& c, std::ostream* os)
{
    *os << c.name;
}

// Reuses the layout fixture's folder, tool check, render helper and inkAround for each
// PartialCase.
class InventoryReportPartialTest : public InventoryReportLayoutTest,
                                   public testing::WithParamInterface<PartialCase>
{
};

TEST_P(InventoryReportPartialTest, PrintsTheLabelBesideItsBox)
{
    const PartialCase& c = GetParam();
    // The label text itself is checked before it goes into the header.
    EXPECT_EQ(partialLabelText(c.partial, c.locations, c.allLocations), QString::fromLatin1(c.label));

    InventoryReportHeader header = scannedHeader();
    header.partial = c.partial;
    header.partialLabel = partialLabelText(c.partial, c.locations, c.allLocations);
    const QString pdf = render(header, {{QStringLiteral("SO24EVP000001")}}, QStringLiteral("partial.pdf"));

    // The label alone at the left of the first total's line.
    const QRegularExpression line(QStringLiteral("^ *%1 +Total Inventory Items:")
                                      .arg(QRegularExpression::escape(QString::fromLatin1(c.label))),
                                  QRegularExpression::MultilineOption);
    const QString text = PdfTools::text(pdf);
    EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();

    // Both labels begin with the word "Partial", so the same lookup works for either case.
    const auto label = findWord(PdfTools::words(pdf), QStringLiteral("Partial"));
    ASSERT_TRUE(label);
    // The label must begin more than 3.2 mm right of the margin, leaving room for its box on the
    // left.
    EXPECT_GT(label->boxPt.left(), (LeftMargin + 3.2) * PointsPerMm);
    // Probes the box centre, 1.6 mm in from the margin and 1.6 mm below the label's top. Ink there
    // means a crossed box, and none means an empty one.
    const double ink = inkAround(pdf, {LeftMargin + 1.6, label->boxPt.top() / PointsPerMm + 1.6});
    if (c.partial) {
        EXPECT_GT(ink, 0.05);
    } else {
        EXPECT_EQ(ink, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inventories, InventoryReportPartialTest,
    testing::Values(PartialCase{"ThreeOfFortyLocations", true, 3, 40, "Partial (3 locations out of 40)"},
                    PartialCase{"Full", false, 0, 40, "Partial"}),
    [](const testing::TestParamInfo<PartialCase>& info) { return std::string(info.param.name); });

} // namespace
