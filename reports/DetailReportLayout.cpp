/*
 * Builds the letter-page detail report layout: a centred heading and status line, one detail band
 * per row kind named in detailkinds, and a footer with the printed-by line, plus a signature line
 * on receipts. Positions are millimetres from the content's left edge; the item band places its
 * fields on lines lineMm apart. The anonymous helpers each append labels, fields, lines or check
 * boxes to a band the layout returns, so the bands are filled in the order they are added here.
 */
#include "reports/DetailReportLayout.h"

namespace ek::reports {

namespace {

const QString arial = QStringLiteral("Arial");
const ReportFont caption{arial, 10, true};
const ReportFont value{arial, 10};
const ReportFont small{arial, 8};
const ReportFont smallBold{arial, 8, true};

constexpr double lineMm = 4.6;
constexpr double valueLeft = 34.9;
constexpr double rightCaptionRight = 143.0;
constexpr double rightValueLeft = 145.8;
// 215.9 - 25.4 = 190.5 mm, the letter width less 12.7 mm on each side.
constexpr double pageWidth = 215.9 - 2 * 12.7;

QString s(const char* text)
{
    return QString::fromLatin1(text);
}

void captionAt(ReportBand& band, int line, const QString& text)
{
    // The caption ends 1 mm before valueLeft, so a long caption never runs into its value.
    band.elements << ReportElement::label({0, line * lineMm, valueLeft - 1, lineMm}, text, caption);
}

void valueAt(ReportBand& band, int line, double left, double width, const char* column, const ReportFont& font = value)
{
    band.elements << ReportElement::field({left, line * lineMm, width, lineMm}, s(column), font);
}

// A caption right-aligned before a value of the right-hand column.
void rightPair(ReportBand& band, int line, const QString& text, const char* column)
{
    // The caption box spans 103 to 143 mm, right-aligned; its value runs from 145.8 mm to the page
    // edge, 44.7 mm wide.
    band.elements << ReportElement::label({rightCaptionRight - 40, line * lineMm, 40, lineMm}, text, caption,
                                          Qt::AlignRight | Qt::AlignTop);
    valueAt(band, line, rightValueLeft, pageWidth - rightValueLeft, column);
}

void itemBand(ReportLayout& layout)
{
    const ReportFont bold{arial, 10, true};
    const double leftWidth = 112 - valueLeft;
    ReportBand& band = layout.detailBand(s(detailkinds::item), 18 * lineMm + lineMm + 2);
    const struct
    {
        const char* caption;
        const char* column;
    } lines[] = {{"EVP#:", "EVPNO"},         {"Offense:", "OFFENSENO"}, {"Article:", "ARTICLE"},
                 {"Description:", "DESCRIPT"}, {"Exhibit #:", "EXHIBITNO"}, {"Location:", "LOCDESC"},
                 {"Year:", "YEAR"},          {"Brand:", "BRAND"},       {"Model:", "MODELNO"},
                 {"Serial #:", "SERNO"},     {"OAN:", "OAN"},           {"Value:", "VALUE"},
                 {"Rec Value :", "VALRECOVER"}, {"Recovered:", "RECOVERED"}, {"Drug Type:", "DRUGTYPE"},
                 {"Drug Quantity:", "DRUGQUANTITY"}, {"Drug Measurement:", "DRUGMEASUREMENT"}};
    int line = 0;
    for (const auto& l : lines) {
        captionAt(band, line, s(l.caption));
        if (line == 0)
            valueAt(band, line, valueLeft, pageWidth - valueLeft, l.column, bold);
        else if (line == 1)
            valueAt(band, line, valueLeft, 78.8 - valueLeft - 1, l.column, bold);
        else if (line == 2 || line == 3)
            valueAt(band, line, valueLeft, pageWidth - valueLeft, l.column);
        else if (line == 13)
            valueAt(band, line, valueLeft, 70 - valueLeft, l.column);
        else
            valueAt(band, line, valueLeft, leftWidth, l.column);
        ++line;
    }
    valueAt(band, 1, 78.8, pageWidth - 78.8, "OFFENSE", bold);
    rightPair(band, 4, QStringLiteral("Court Case #:"), "COURTNO");
    rightPair(band, 5, QStringLiteral("State Case #:"), "STATENO");
    rightPair(band, 6, QStringLiteral("Federal Case #:"), "FEDERALNO");
    band.elements << ReportElement::label({70, 13 * lineMm, 40, lineMm}, QStringLiteral("Officer Reporting:"), caption,
                                          Qt::AlignRight | Qt::AlignTop);
    valueAt(band, 13, 111.1, 125.4 - 111.1 - 1, "OFFREPNO");
    valueAt(band, 13, 125.4, pageWidth - 125.4, "OFFREPNAME");
    // After the loop line equals the table's seventeen entries, so Notes sits directly below Drug
    // Measurement.
    captionAt(band, line, QStringLiteral("Notes:"));
    ReportElement notes = ReportElement::field({valueLeft, line * lineMm, 155, lineMm}, QStringLiteral("NOTE"), value);
    // Only the note is marked to grow; every other element keeps its fixed height.
    notes.grows = true;
    band.elements << notes;
}

void personBands(ReportLayout& layout)
{
    ReportBand& title = layout.detailBand(s(detailkinds::personsTitle), 7.5);
    // 4 mm equals the height of one person band.
    title.keepWithNextMm = 4;
    title.elements << ReportElement::line({0, 1, pageWidth, 0}, 2.25)
                   << ReportElement::label({0, 2.2, 60, 5}, QStringLiteral("Persons"), caption);
    ReportBand& person = layout.detailBand(s(detailkinds::person), 4);
    person.elements << ReportElement::field({0, 0, 17.2, 4}, QStringLiteral("PERSONTYPE"), small)
                    << ReportElement::field({20.6, 0, pageWidth - 20.6, 4}, QStringLiteral("NAME"), small);
    // The closing rule matches the title's rule, 2.25 wide at 1 mm.
    layout.detailBand(s(detailkinds::personsEnd), 3).elements << ReportElement::line({0, 1, pageWidth, 0}, 2.25);
}

void custodyBands(ReportLayout& layout)
{
    ReportBand& title = layout.detailBand(s(detailkinds::custodyTitle), 11);
    // 5.3 mm equals the height of one custody band.
    title.keepWithNextMm = 5.3;
    title.elements << ReportElement::label({0, 0.5, 60, 5}, QStringLiteral("Chain of Custody"), caption);
    const struct
    {
        double left;
        const char* text;
    } captions[] = {{0, "Date"},      {16.7, "Time"},   {34.7, "Person"},       {49.5, "Event"},
                    {97.1, "Location"}, {144.7, "Sealed"}, {156.6, "Seal Broken"}, {176.2, "Resealed"}};
    // Each caption's left edge matches the left of the entry field or check-box column below it.
    for (const auto& c : captions)
        title.elements << ReportElement::label({c.left, 5.5, 20, 4}, s(c.text), smallBold);
    title.elements << ReportElement::line({0, 10, pageWidth, 0}, 0.75);

    ReportBand& entry = layout.detailBand(s(detailkinds::custody), 5.3);
    // Only LOCATION prints in this font; the other entry fields use small.
    const ReportFont screen{QStringLiteral("MS Sans Serif"), 8};
    entry.elements << ReportElement::field({0, 0.6, 16.2, 4.2}, QStringLiteral("DATE"), small)
                   << ReportElement::field({16.7, 0.6, 17.5, 4.2}, QStringLiteral("TIME"), small)
                   << ReportElement::field({34.7, 0.6, 14.3, 4.2}, QStringLiteral("PERSON"), small)
                   << ReportElement::field({49.5, 0.6, 45.8, 4.2}, QStringLiteral("EVENT"), small)
                   << ReportElement::field({97.1, 0.6, 47.6, 4.2}, QStringLiteral("LOCATION"), screen);
    // The check boxes sit 3, 6 and 4 mm right of their captions' left edges, each 3.2 mm square.
    for (const auto& [left, column] : {std::pair{144.7 + 3, "SEALED"}, {156.6 + 6, "SEALBROKE"}, {176.2 + 4, "RESEALED"}})
        entry.elements << ReportElement::checkBox({left, 0.9, 3.2, 3.2}, s(column), 0.5);
}

} // namespace

ReportLayout detailReportLayout(const DetailReportTexts& texts)
{
    ReportLayout layout;
    layout.title = texts.heading;
    layout.pageSizeMm = {215.9, 279.4};
    // pageWidth above subtracts 12.7 mm on both sides, so changing these side margins means
    // changing pageWidth too.
    layout.marginsMm = {12.7, 6.35, 12.7, 6.35};
    // Each row picks its band by the value of this column, one of the detailkinds names.
    layout.detailKindColumn = s(detailkinds::column);
    layout.previewFitsWidth = true;

    ReportBand& header = layout.band(BandKind::PageHeader, 16);
    header.elements << ReportElement::label({0, 1, pageWidth, 7.5}, texts.heading, {arial, 16, true}, Qt::AlignHCenter | Qt::AlignTop)
                    << ReportElement::label({0, 9, pageWidth, 5}, texts.statusLine, caption, Qt::AlignHCenter | Qt::AlignTop);

    itemBand(layout);
    personBands(layout);
    custodyBands(layout);

    // A receipt gets a 24 mm footer with a 131.5 mm signature rule above its caption; otherwise
    // only the 7 mm printed-by line.
    if (texts.receipt) {
        ReportBand& footer = layout.band(BandKind::PageFooter, 24);
        footer.elements << ReportElement::line({0, 12, 131.5, 0}, 0.75)
                        << ReportElement::label({0, 13, 40, 4.5}, QStringLiteral("Signature"), value)
                        << ReportElement::label({0, 18.5, pageWidth, 4.5}, texts.printedBy, value);
    } else {
        layout.band(BandKind::PageFooter, 7).elements
            << ReportElement::label({0, 2, pageWidth, 4.5}, texts.printedBy, value);
    }
    return layout;
}

} // namespace ek::reports
