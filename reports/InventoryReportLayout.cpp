/*
 * Builds the landscape letter inventory report: a title band with title, description, a partial
 * check box, four dated lines and seven totals; a page header of captions; a detail band of
 * fields; and a footer with the printed-by line and the number of rows listed. Header captions and
 * detail fields both take their rectangles from cell, a grid of five columns by three lines, so
 * each caption sits exactly above the place of its value on every row. inventoryReportLayout adds
 * the bands in order: title, page header, detail, footer. partialLabelText builds the wording for
 * a partial inventory.
 */
#include "reports/InventoryReportLayout.h"

#include <iterator>

namespace ek::reports {

namespace {

constexpr double PageWidth = 279.4;
constexpr double PageHeight = 215.9;
// 279.4 - 12.7 - 15.24 = 251.46 mm, the side margins set in inventoryReportLayout.
constexpr double ContentWidth = PageWidth - 12.7 - 15.24;

// Title band: 10-point lines, the totals' captions ending before their numbers.
constexpr double TitleLineHeight = 5.0;
constexpr double TitleHeight = 50.0;
constexpr double LeftValueLeft = 32.8;
constexpr double LeftValueRight = 150.0;
constexpr double TotalCaptionRight = 228.0;
constexpr double TotalCaptionWidth = 60.0;
constexpr double TotalNumberLeft = 236.2;
constexpr double CheckBoxSize = 3.2;

// The item grid: five columns of three 8-point lines, captions and values alike.
constexpr double ColumnLefts[] = {0, 33.3, 101.6, 165.1, 219.6};
constexpr double ColumnGap = 0.8;
constexpr double LineHeight = 3.4;
constexpr double HeaderHeight = 13.0;
constexpr double DetailHeight = 11.5;
constexpr double FooterHeight = 7.0;

const ReportFont titleFont{QStringLiteral("Arial"), 12, true};
const ReportFont boldFont{QStringLiteral("Arial"), 10, true};
const ReportFont captionFont{QStringLiteral("Arial"), 8, true};
const ReportFont detailFont{QStringLiteral("Arial"), 8, false};

double columnWidth(int column)
{
    // The last column runs to ContentWidth; for example column 4 is 251.46 - 219.6 - 0.8 = 31.06
    // mm wide and column 0 is 32.5 mm.
    const double right = column + 1 < int(std::size(ColumnLefts)) ? ColumnLefts[column + 1] : ContentWidth;
    return right - ColumnLefts[column] - ColumnGap;
}

QRectF cell(int column, int line, double top)
{
    // Example: cell(2, 1, 1.2) is x 101.6, y 1.2 + 3.4 = 4.6, width 62.7, height 3.4.
    return {ColumnLefts[column], top + line * LineHeight, columnWidth(column), LineHeight};
}

// The title band prints no row, so its box is drawn crossed here rather than bound to a column; the
// cross is the one the renderer draws into a ticked check box.
void addPartialBox(ReportBand& band, double top, bool ticked)
{
    const QRectF box(0, top, CheckBoxSize, CheckBoxSize);
    band.elements << ReportElement::box(box);
    if (!ticked)
        return;
    // An inset of 0.64 mm leaves a cross 1.92 mm square; the second line starts at the bottom-left
    // and uses a negative height to rise to the top-right.
    const double inset = CheckBoxSize * 0.2;
    const QRectF cross = box.adjusted(inset, inset, -inset, -inset);
    band.elements << ReportElement::line(cross)
                  << ReportElement::line(QRectF(cross.bottomLeft(), QSizeF(cross.width(), -cross.height())));
}

void addTitleBand(ReportLayout& layout, const InventoryReportHeader& header)
{
    ReportBand& band = layout.band(BandKind::Title, TitleHeight);
    band.elements << ReportElement::label({105.6, 0, ContentWidth - 105.6, 6.1}, header.title, titleFont)
                  << ReportElement::label({116.2, 6.1, ContentWidth - 116.2, TitleLineHeight},
                                          header.description, boldFont);

    // The box sits 0.6 mm below the label's top, lining it up with the label's text on the same
    // line.
    addPartialBox(band, 12.7 + 0.6, header.partial);
    band.elements << ReportElement::label(
        {CheckBoxSize + 1.6, 12.7, LeftValueRight - CheckBoxSize - 1.6, TitleLineHeight}, header.partialLabel,
        boldFont);

    const struct
    {
        double top;
        const char* caption;
        // A reference into header, which outlives this local table.
        const QString& value;
    } dates[] = {{17.8, "Date Started:", header.dateStarted},
                 {22.9, "Date Finished:", header.dateFinished},
                 {27.9, "Approved By:", header.approvedBy},
                 {33.0, "Date Approved:", header.dateApproved}};
    for (const auto& d : dates) {
        band.elements << ReportElement::label({0, d.top, LeftValueLeft - 0.5, TitleLineHeight},
                                              QString::fromLatin1(d.caption), boldFont)
                      << ReportElement::label(
                             {LeftValueLeft, d.top, LeftValueRight - LeftValueLeft, TitleLineHeight}, d.value,
                             boldFont);
    }

    const InventoryReportTotals& t = header.totals;
    const struct
    {
        double top;
        const char* caption;
        int number;
    } totals[] = {{12.7, "Total Inventory Items:", t.totalItems},
                  {17.8, "Scanned Items:", t.scannedItems},
                  {22.9, "Matching Items:", t.matchingItems},
                  {27.9, "Items in wrong location:", t.wrongLocationItems},
                  {33.0, "Missing Items:", t.missingItems},
                  {38.1, "Archived Items:", t.archivedItems},
                  {43.2, "Items not in Custody:", t.notInCustodyItems}};
    for (const auto& total : totals) {
        // Captions fill 168 to 228 mm, right-aligned, and numbers start at 236.2 mm, leaving a gap
        // between them.
        band.elements << ReportElement::label({TotalCaptionRight - TotalCaptionWidth, total.top,
                                               TotalCaptionWidth, TitleLineHeight},
                                              QString::fromLatin1(total.caption), boldFont,
                                              Qt::AlignRight | Qt::AlignTop)
                      << ReportElement::label(
                             {TotalNumberLeft, total.top, ContentWidth - TotalNumberLeft, TitleLineHeight},
                             QString::number(total.number), boldFont);
    }
}

void addHeaderBand(ReportLayout& layout)
{
    ReportBand& band = layout.band(BandKind::PageHeader, HeaderHeight);
    constexpr double top = 1.2;
    const struct
    {
        int column;
        int line;
        const char* text;
    } captions[] = {{0, 0, "Status:"},
                    {1, 0, "Expected Location:"},
                    {2, 0, "Article:"},
                    {3, 0, "Brand:"},
                    {4, 0, "Archived:"},
                    {0, 1, "Scan Date:"},
                    {1, 1, "Found at Location:"},
                    {2, 1, "Description:"},
                    {3, 1, "Model Number:"},
                    {0, 2, "Evidence Number:"},
                    {2, 2, "Serial Number:"},
                    {3, 2, "OAN:"},
                    {4, 2, "Scanned By:"}};
    band.elements << ReportElement::line({0, 0.5, ContentWidth, 0});
    for (const auto& c : captions)
        band.elements << ReportElement::label(cell(c.column, c.line, top), QString::fromLatin1(c.text),
                                              captionFont);
    // The lower rule lies at 1.2 + 10.2 + 1 = 12.4 mm, inside the 13 mm band.
    band.elements << ReportElement::line({0, top + 3 * LineHeight + 1.0, ContentWidth, 0});
}

void addDetailBand(ReportLayout& layout)
{
    ReportBand& band = layout.band(BandKind::Detail, DetailHeight);
    constexpr double top = 0.6;
    const struct
    {
        int column;
        int line;
        const QString& name;
    } fields[] = {
        {0, 0, inventoryitem::status},   {1, 0, inventoryitem::expected}, {2, 0, inventoryitem::article},
        {3, 0, inventoryitem::brand},    {0, 1, inventoryitem::scanDate}, {1, 1, inventoryitem::found},
        {2, 1, inventoryitem::descript}, {3, 1, inventoryitem::modelNo},  {0, 2, inventoryitem::evpNo},
        {2, 2, inventoryitem::serNo},    {3, 2, inventoryitem::oan},      {4, 2, inventoryitem::scannedBy}};
    for (const auto& f : fields)
        band.elements << ReportElement::field(cell(f.column, f.line, top), f.name, detailFont);
    // The archive check box takes column 4 of the top line under "Archived:", and the rule sits
    // 0.2 mm above the band's bottom to separate rows.
    band.elements << ReportElement::checkBox({ColumnLefts[4], top + 0.1, CheckBoxSize, CheckBoxSize},
                                             inventoryitem::archive, 0.5)
                  << ReportElement::line({0, DetailHeight - 0.2, ContentWidth, 0}, 0.25);
}

void addFooterBand(ReportLayout& layout, const QString& printedBy)
{
    ReportBand& band = layout.band(BandKind::PageFooter, FooterHeight);
    constexpr double top = 2.0;
    // The printed-by text ends 2 mm before the caption box at 168 mm; the computed element writes
    // the row count into "%1".
    band.elements << ReportElement::label({0, top, TotalCaptionRight - TotalCaptionWidth - 2, 5}, printedBy,
                                          boldFont)
                  << ReportElement::label({TotalCaptionRight - TotalCaptionWidth, top, TotalCaptionWidth, 5},
                                          QStringLiteral("Number of listed Items:"), boldFont,
                                          Qt::AlignRight | Qt::AlignTop)
                  << ReportElement::computed({TotalNumberLeft, top, ContentWidth - TotalNumberLeft, 5},
                                             Binding::RowCount, QStringLiteral("%1"), boldFont);
}

} // namespace

// Example: false gives "Partial"; true with 3 and 10 gives "Partial (3 locations out of 10)".
QString partialLabelText(bool partial, int locations, int allLocations)
{
    if (!partial)
        return QStringLiteral("Partial");
    return QStringLiteral("Partial (%1 locations out of %2)").arg(locations).arg(allLocations);
}

ReportLayout inventoryReportLayout(const InventoryReportHeader& header)
{
    ReportLayout layout;
    layout.title = header.title;
    layout.pageSizeMm = {PageWidth, PageHeight};
    // ContentWidth subtracts the 12.7 and 15.24 mm entries, so these and it must change together.
    layout.marginsMm = {12.7, 12.7, 15.24, 12.7};
    layout.previewFitsWidth = false;
    addTitleBand(layout, header);
    addHeaderBand(layout);
    addDetailBand(layout);
    addFooterBand(layout, header.printedBy);
    return layout;
}

} // namespace ek::reports
