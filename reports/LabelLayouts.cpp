#include "reports/LabelLayouts.h"

namespace ek::reports {

namespace {

const QString arial = QStringLiteral("Arial");
const ReportFont caption{arial, 8, true};
const ReportFont value{arial, 8};
constexpr Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;

// Bars as thin as the label printers print reliably and the hand scanners read. A longer number keeps
// that bar width and grows to the right instead of being squeezed into the usual box, up to the next
// thing printed beside it.
constexpr double barModuleMm = 0.254;

// A text's box reaching further into the empty room beside it, on the side away from where the text
// is anchored, so that the text stays where it is. Some boxes are as tight as their texts in the font
// the labels were designed with; the stand-in font, and hinted glyphs at the preview's screen
// resolution, come out a little wider and would be cut.
QRectF roomToLeft(const QRectF& box, double leftMm)
{
    return QRectF(QPointF(leftMm, box.top()), box.bottomRight());
}

QRectF roomToRight(const QRectF& box, double rightMm)
{
    return QRectF(box.topLeft(), QPointF(rightMm, box.bottom()));
}

// 4 x 3 inch stock with a 0.2 inch margin, one label to a sheet.
ReportLayout labelStock(const QString& title)
{
    ReportLayout layout;
    layout.title = title;
    layout.pageSizeMm = {101.6, 76.2};
    layout.marginsMm = {5.08, 5.08, 5.08, 5.08};
    const QRectF content = layout.contentMm();
    layout.labels = LabelStock{content.width(), content.height()};
    return layout;
}

} // namespace

ReportLayout evidenceLabelLayout()
{
    namespace col = evidencelabel;
    ReportLayout layout = labelStock(QStringLiteral("Evidence Label"));
    ReportBand& band = layout.band(BandKind::Detail, 64.6);
    band.elements
        << ReportElement::barcode({0, 0, 63.5, 10.8}, col::evpNo, barModuleMm)
        // "FOUND PROPERTY" is wider than the usual box: it grows to the left, into the room beside the bars.
        << ReportElement::field(roomToLeft({67.9, 0.5, 23.9, 3.8}, 50.0), col::kind, {arial, 9, true}, right)
        << ReportElement::label(roomToLeft({63.5, 8.2, 11.6, 3.4}, 55.0), QStringLiteral("Entered:"), caption,
                                right)
        << ReportElement::field({75.4, 8.2, 16.4, 3.4}, col::entered, value, right)
        // The number grows with its text; up to the "Recovered:" caption beside it there is room for
        // the longest property number in 14 points.
        << ReportElement::field({0, 10.8, 59.8, 5.8}, col::evpNo, {arial, 14})
        << ReportElement::label(roomToLeft({59.8, 12.4, 15.3, 3.4}, 50.0), QStringLiteral("Recovered:"),
                                caption, right)
        << ReportElement::field({75.4, 12.4, 16.4, 3.4}, col::recovered, value, right)
        << ReportElement::label({0, 16.7, 14.8, 3.4}, QStringLiteral("Offense #:"), caption)
        << ReportElement::field({0, 20.4, 91.5, 10.6}, col::offenseNo, {arial, 26})
        << ReportElement::label({0, 31.2, 13.0, 3.2}, QStringLiteral("Exhibit #:"), caption)
        << ReportElement::field({13.8, 31.2, 30.2, 3.2}, col::exhibitNo, value)
        << ReportElement::label({0, 34.5, 18.5, 3.4}, QStringLiteral("Article Type:"), caption)
        << ReportElement::field({18.8, 34.5, 72.8, 3.4}, col::article, value)
        << ReportElement::label({0, 38.4, 9.3, 3.4}, QStringLiteral("Brand:"), caption)
        << ReportElement::field({9.5, 38.4, 29.9, 3.4}, col::brand, value)
        << ReportElement::label(roomToLeft({40.0, 38.4, 11.6, 3.4}, 39.4), QStringLiteral("Serial #:"),
                                caption, right)
        << ReportElement::field({51.9, 38.4, 40.0, 3.4}, col::serNo, value)
        << ReportElement::label({0, 42.2, 10.1, 3.4}, QStringLiteral("Model:"), caption)
        << ReportElement::field({9.8, 42.2, 32.0, 3.4}, col::modelNo, value)
        << ReportElement::label(roomToLeft({42.1, 42.2, 9.5, 3.4}, 40.0), QStringLiteral("OAN #:"), caption,
                                right)
        << ReportElement::field({51.9, 42.2, 40.0, 3.4}, col::oan, value)
        << ReportElement::label({0, 45.7, 17.7, 3.4}, QStringLiteral("Description:"), caption);
    ReportElement description = ReportElement::field({18.0, 45.8, 73.6, 6.9}, col::descript, value);
    description.wordWrap = true;
    band.elements << description
                  << ReportElement::label({0, 53.0, 22.0, 3.7}, QStringLiteral("Drug Type/Qty:"), caption)
                  << ReportElement::field({22.2, 52.9, 69.3, 3.7}, col::drugText, value)
                  << ReportElement::label({0, 56.9, 10.1, 3.4}, QStringLiteral("Officer:"), caption)
                  << ReportElement::field({10.3, 56.9, 16.9, 3.4}, col::offRepNo, value)
                  << ReportElement::field({27.5, 56.9, 64.0, 3.4}, col::offRepName, value)
                  << ReportElement::label(roomToRight({48.4, 60.7, 19.8, 3.4}, 69.6),
                                          QStringLiteral("Officer Initials:"), caption)
                  // The line for the officer's initials: the bottom edge of its 3.8 mm box.
                  << ReportElement::line({69.6, 60.7 + 3.8, 21.7, 0}, 0.75);
    return layout;
}

ReportLayout locationLabelLayout()
{
    namespace col = locationlabel;
    ReportLayout layout = labelStock(QStringLiteral("Location Label"));
    ReportBand& band = layout.band(BandKind::Detail, 64.6);
    band.elements << ReportElement::barcode({0, 0, 58.8, 10.8}, col::barcode, barModuleMm)
                  << ReportElement::label(roomToLeft({58.8, 0.5, 33.0, 3.8}, 50.0),
                                          QStringLiteral("STORAGE LOCATION"), {arial, 9, true}, right)
                  // The barcode's text grows with it; nothing else is printed on its line.
                  << ReportElement::field({0, 11.4, layout.labels->labelWidthMm, 3.6}, col::barcode,
                                          {arial, 9});
    const struct
    {
        const char* caption;
        const QString& column;
        double top;
    } lines[] = {
        {"Building:", col::building, 31.2}, {"Room:", col::room, 35.7},
        {"Subloc1:", col::subLoc1, 40.0},   {"Subloc2:", col::subLoc2, 44.2},
        {"Subloc3:", col::subLoc3, 48.7},
    };
    for (const auto& line : lines) {
        band.elements << ReportElement::label({0, line.top, 23.0, 3.4}, QString::fromLatin1(line.caption),
                                              caption)
                      << ReportElement::field({24.1, line.top, 64.0, 3.4}, line.column, value);
    }
    return layout;
}

} // namespace ek::reports
