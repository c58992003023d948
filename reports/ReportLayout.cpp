/*
 * Builds report elements, bands and layouts, and checks that a layout can be printed. Each element
 * factory fills one ReportElement with its kind, its box in millimetres, its font and its column
 * binding. A layout keeps its bands by kind and its detail bands by name. validate checks the
 * page, the band heights and any label stock.
 */
#include "reports/ReportLayout.h"

#include "db/Error.h"

namespace ek::reports {

ReportElement ReportElement::label(const QRectF& rectMm, const QString& text, const ReportFont& font,
                                   Qt::Alignment alignment)
{
    ReportElement e;
    e.rectMm = rectMm;
    e.text = text;
    e.font = font;
    e.alignment = alignment;
    return e;
}

ReportElement ReportElement::field(const QRectF& rectMm, const QString& column, const ReportFont& font,
                                   Qt::Alignment alignment)
{
    // A field is a label with no fixed text, whose value comes from the named column.
    ReportElement e = label(rectMm, {}, font, alignment);
    e.binding = Binding::Column;
    e.column = column;
    return e;
}

ReportElement ReportElement::computed(const QRectF& rectMm, Binding binding, const QString& format,
                                      const ReportFont& font, const QString& column, Qt::Alignment alignment)
{
    // The format is kept as the element's text, for example "%1" for the listing's row count.
    ReportElement e = label(rectMm, format, font, alignment);
    e.binding = binding;
    e.column = column;
    return e;
}

ReportElement ReportElement::barcode(const QRectF& rectMm, const QString& column, double barModuleMm)
{
    ReportElement e;
    e.kind = Kind::Barcode;
    e.rectMm = rectMm;
    e.binding = Binding::Column;
    e.column = column;
    e.barModuleMm = barModuleMm;
    return e;
}

ReportElement ReportElement::line(const QRectF& rectMm, double widthPt)
{
    ReportElement e;
    e.kind = Kind::Line;
    e.rectMm = rectMm;
    e.lineWidthPt = widthPt;
    return e;
}

ReportElement ReportElement::box(const QRectF& rectMm, double widthPt)
{
    // Box and checkBox start from line, so they share its box and stroke width and change only the
    // kind.
    ReportElement e = line(rectMm, widthPt);
    e.kind = Kind::Box;
    return e;
}

ReportElement ReportElement::checkBox(const QRectF& rectMm, const QString& column, double widthPt)
{
    ReportElement e = line(rectMm, widthPt);
    e.kind = Kind::CheckBox;
    e.binding = Binding::Column;
    e.column = column;
    return e;
}

ReportBand& ReportLayout::band(BandKind kind, double heightMm)
{
    // Creates the band on first use; a later call for the same kind only resets its height and
    // keeps its elements.
    ReportBand& b = bands[kind];
    b.heightMm = heightMm;
    return b;
}

ReportBand& ReportLayout::detailBand(const QString& kind, double heightMm)
{
    ReportBand& b = detailBands[kind];
    b.heightMm = heightMm;
    return b;
}

const ReportBand* ReportLayout::findBand(BandKind kind) const
{
    const auto it = bands.find(kind);
    return it == bands.end() ? nullptr : &it->second;
}

double ReportLayout::bandHeight(BandKind kind) const
{
    const ReportBand* b = findBand(kind);
    // A missing band counts as 0 mm, which lets validate add up bands a layout does not have.
    return b ? b->heightMm : 0;
}

QRectF ReportLayout::contentMm() const
{
    // For example, 279.4 x 215.9 mm with margins of 12.7, 12.7, 15.24 and 12.7 leaves 251.46 x
    // 190.5 mm.
    return QRectF(QPointF(0, 0), pageSizeMm).marginsRemoved(marginsMm);
}

void ReportLayout::validate() const
{
    const QRectF content = contentMm();
    // Also catches margins that add up to more than the page.
    if (pageSizeMm.width() <= 0 || pageSizeMm.height() <= 0 || content.width() <= 0 || content.height() <= 0)
        throw Error(QStringLiteral("The page leaves no room to print within its margins."));
    for (const auto& [kind, band] : bands) {
        if (band.heightMm < 0)
            throw Error(QStringLiteral("A band of the report has a negative height."));
    }
    for (const auto& [kind, band] : detailBands) {
        if (band.heightMm < 0)
            throw Error(QStringLiteral("A band of the report has a negative height."));
    }
    if (labels) {
        const LabelStock& s = *labels;
        if (s.columns < 1 || s.rows < 1 || s.labelWidthMm <= 0 || s.labelHeightMm <= 0)
            throw Error(QStringLiteral("The label stock needs at least one label of a positive size."));
        if (s.firstLabel < 1 || s.firstLabel > s.labelsPerSheet())
            throw Error(QStringLiteral("The first label must be between 1 and %1.").arg(s.labelsPerSheet()));
        // Labels plus the gaps between them. One 91.44 mm label on the 4 x 3 inch stock fills its
        // 91.44 mm content width exactly, and the 0.01 mm tolerance keeps such exact fits from
        // failing on rounding.
        const double width = s.columns * s.labelWidthMm + (s.columns - 1) * s.columnGapMm;
        const double height = s.rows * s.labelHeightMm + (s.rows - 1) * s.rowGapMm;
        if (width > content.width() + 0.01 || height > content.height() + 0.01)
            throw Error(QStringLiteral("The labels do not fit on the sheet."));
        // Label stock prints only the detail band, so any other band kind is refused.
        for (const auto& [kind, band] : bands) {
            if (kind != BandKind::Detail)
                throw Error(QStringLiteral("A label layout prints its detail band only."));
        }
        // Label layouts end here; the page checks below apply to flowing reports only.
        return;
    }
    // Page header and footer print on every page, so each other band must fit together with both.
    // The listing's 9.2 mm header, 7 mm footer and 16.4 mm detail take 32.6 of 190.5 mm, and its
    // title fits up to 33 criteria lines.
    const double fixed = bandHeight(BandKind::PageHeader) + bandHeight(BandKind::PageFooter);
    for (BandKind kind : {BandKind::Title, BandKind::GroupHeader, BandKind::Detail, BandKind::GroupFooter,
                          BandKind::Summary}) {
        if (fixed + bandHeight(kind) > content.height() + 0.01)
            throw Error(QStringLiteral("A band of the report is taller than the room on a page."));
    }
    for (const auto& [kind, band] : detailBands) {
        // A named detail band must also fit together with the room it keeps for what follows it
        // (keepWithNextMm).
        if (fixed + band.heightMm + band.keepWithNextMm > content.height() + 0.01)
            throw Error(QStringLiteral("A band of the report is taller than the room on a page."));
    }
    // A layout needs some detail height, either from the Detail band or from at least one named
    // detail band.
    if (bandHeight(BandKind::Detail) <= 0 && detailBands.empty())
        throw Error(QStringLiteral("The detail band of the report has no height."));
}

} // namespace ek::reports
