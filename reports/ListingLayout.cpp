/*
 * Builds the evidence listing for landscape letter paper. A title band holds the centered title
 * and one line per criteria string. A page header holds two caption rows over a rule. Each item
 * gets a 16.4 mm detail band with its location, barcode, offense, article and identifying columns.
 * A page footer shows the printer's name and the row count. All positions are millimetres within
 * the content area.
 */
#include "reports/ListingLayout.h"

namespace ek::reports {

namespace {

constexpr double PageWidth = 279.4;
constexpr double PageHeight = 215.9;
// The 12.7 mm left and 15.24 mm right margins leave 279.4 - 27.94 = 251.46 mm, the width that
// every full-width label and rule spans.
constexpr double ContentWidth = PageWidth - 12.7 - 15.24;
constexpr double TitleHeight = 6.5;
constexpr double CriteriaLineHeight = 5.0;
constexpr double CaptionHeight = 3.6;
constexpr double DetailHeight = 16.4;
constexpr double LineHeight = 3.4; // one line of 8-point text

const ReportFont titleFont{QStringLiteral("Arial"), 12, true};
const ReportFont criteriaFont{QStringLiteral("Arial"), 10, true};
const ReportFont captionFont{QStringLiteral("Arial"), 8, true};
const ReportFont detailFont{QStringLiteral("Arial"), 8, false};
const ReportFont barcodeTextFont{QStringLiteral("Courier New"), 8, false};
const ReportFont footerFont{QStringLiteral("Arial"), 10, true};

// One caption of a header row. Its box runs from x to right, so the captions of a row sit edge to
// edge and none overlaps the next.
struct Caption
{
    double x;
    double right; // where the next caption of the row begins
    const char* text;
};

// Places every caption of the row at the same top y, each CaptionHeight tall, in the bold caption
// font.
void addCaptionRow(ReportBand& band, double y, std::initializer_list<Caption> captions)
{
    for (const Caption& c : captions)
        band.elements << ReportElement::label({c.x, y, c.right - c.x, CaptionHeight}, QString::fromLatin1(c.text), captionFont);
}

// A detail column bound to the named row column in the 8-point detail font; wrap lets the text
// flow onto further lines of its box instead of staying on one.
ReportElement column(double x, double y, double width, double height, const QString& name, bool wrap = false)
{
    ReportElement e = ReportElement::field({x, y, width, height}, name, detailFont);
    e.wordWrap = wrap;
    return e;
}

} // namespace

ReportLayout evidenceListingLayout(const QStringList& criteriaLines, const QString& printedBy)
{
    ReportLayout layout;
    layout.title = QStringLiteral("Evidence Listing");
    layout.pageSizeMm = {PageWidth, PageHeight};
    layout.marginsMm = {12.7, 12.7, 15.24, 12.7};

    // The band grows with the criteria: two lines give 6.5 + 2 * 5.0 + 2.0 = 18.5 mm, so the lines
    // never run into the page header, and an empty list leaves 8.5 mm.
    ReportBand& title = layout.band(BandKind::Title, TitleHeight + criteriaLines.size() * CriteriaLineHeight + 2.0);
    title.elements << ReportElement::label({0, 0, ContentWidth, TitleHeight}, QStringLiteral("Evidence Listing"), titleFont,
                                           Qt::AlignHCenter | Qt::AlignTop);
    for (qsizetype i = 0; i < criteriaLines.size(); ++i)
        title.elements << ReportElement::label({0, TitleHeight + i * CriteriaLineHeight, ContentWidth, CriteriaLineHeight},
                                               criteriaLines[i], criteriaFont, Qt::AlignHCenter | Qt::AlignTop);

    // Two caption rows of 3.6 mm plus 2 mm for the rule make 9.2 mm, with the rule drawn at 7.2 +
    // 0.8 = 8.0 mm.
    ReportBand& header = layout.band(BandKind::PageHeader, 2 * CaptionHeight + 2.0);
    // The first row starts at 35.5 mm because the location column has its caption only on the
    // second row.
    addCaptionRow(header, 0,
                  {{35.5, 91.0, "Evidence Number:"}, {136.0, 161.1, "Brand:"}, {161.1, 202.4, "Serial Number:"},
                   {202.4, ContentWidth, "Reason Not In Custody:"}});
    addCaptionRow(header, CaptionHeight,
                  {{0, 35.5, "Location Description:"}, {35.5, 91.0, "Offense Number / Description:"}, {91.0, 136.0, "Article Type:"},
                   {136.0, 184.7, "Model Number:"}, {184.7, 237.3, "In Custody:"}, {237.3, ContentWidth, "Archived:"}});
    header.elements << ReportElement::line({0, 2 * CaptionHeight + 0.8, ContentWidth, 0}, 0.75);

    ReportBand& detail = layout.band(BandKind::Detail, DetailHeight);
    const double top = 0.8;
    const double barcodeTop = 0.3;
    const double barcodeHeight = 10.3;
    // The property number's text under its bars, and the offense on the item's last line.
    const double barcodeTextTop = barcodeTop + barcodeHeight + 0.2;
    // With these values the barcode text starts at 10.8 mm and the offense line at 10.8 + 3.4 -
    // 0.7 = 13.5 mm.
    const double offenseTop = barcodeTextTop + LineHeight - 0.7;
    // The location description wraps over the band's whole height less 0.8 mm above and below:
    // 16.4 - 1.6 = 14.8 mm.
    detail.elements << column(0, top, 34.1, DetailHeight - 2 * top, QStringLiteral("LOCDESC"), true);
    // Bars of 0.254 mm, as thin as label printers print reliably: a property number needs about 50 mm of
    // them, which the room up to the article column gives; a narrower box would squeeze the bars. The
    // text starts under the first bar, after the quiet zone of ten modules.
    const double barcodeWidth = 91.0 - 35.5 - 0.5;
    // Ten modules of 0.254 mm make 2.54 mm, so the text box starts at 38.04 mm and is 55.0 - 2.54
    // = 52.46 mm wide.
    const double quietZone = 10 * 0.254;
    detail.elements << ReportElement::barcode({35.5, barcodeTop, barcodeWidth, barcodeHeight}, QStringLiteral("EVPNO"), 0.254);
    detail.elements << ReportElement::field({35.5 + quietZone, barcodeTextTop, barcodeWidth - quietZone, LineHeight},
                                            QStringLiteral("EVPNO"), barcodeTextFont);
    detail.elements << column(35.5, offenseTop, 67.7 - 35.5, LineHeight, QStringLiteral("OffenseNo"));
    // The offense description may run on under the article, whose lines end above it.
    detail.elements << column(67.7, offenseTop, 136.0 - 67.7, LineHeight, QStringLiteral("OFFENSE"));
    // Its height of 13.5 - 0.8 = 12.7 mm ends the wrapped article lines where the offense line
    // begins.
    detail.elements << column(91.0, top, 41.3, offenseTop - top, QStringLiteral("Article"), true);
    detail.elements << column(136.0, top, 161.4 - 136.0, LineHeight, QStringLiteral("BRAND"));
    // The model number sits one line under the brand, in the same column.
    detail.elements << column(136.0, top + LineHeight, 161.4 - 136.0, LineHeight, QStringLiteral("MODELNO"));
    detail.elements << column(161.4, top, 184.7 - 161.4, LineHeight, QStringLiteral("SERNO"));
    // The custody and archive flags print as check boxes bound to their columns, not as text.
    detail.elements << ReportElement::checkBox({191.0, top, 3.2, 3.2}, QStringLiteral("CUSTODY"));
    // The last event may wrap over two lines, 6.8 mm in all.
    detail.elements << column(202.9, top, 237.3 - 202.9, 2 * LineHeight, QStringLiteral("LastEvent"), true);
    detail.elements << ReportElement::checkBox({241.8, top, 3.2, 3.2}, QStringLiteral("ARCHIVE"));
    // A 0.25 point rule at the bottom of every item separates it from the next.
    detail.elements << ReportElement::line({0, DetailHeight - 0.1, ContentWidth, 0}, 0.25);

    ReportBand& footer = layout.band(BandKind::PageFooter, 7.0);
    footer.elements << ReportElement::label({0, 2.0, 165.0, 5.0}, printedBy, footerFont);
    footer.elements << ReportElement::label({169.9, 2.0, 32.0, 5.0}, QStringLiteral("Number of Items:"), footerFont);
    // The count comes from the RowCount binding, so it is the number of rows printed, with "%1" as
    // its format.
    footer.elements << ReportElement::computed({202.0, 2.0, 40.0, 5.0}, Binding::RowCount, QStringLiteral("%1"), footerFont);
    return layout;
}

} // namespace ek::reports
