/*
 * Lays a ReportLayout out on pages and paints it through a PageSink, in two passes over the same
 * rows. Walker holds all pagination: a pass without a sink only counts pages and report totals,
 * and a pass with a sink paints the same breaks. The painting pass already knows the page count
 * for PageOfPages, and the report totals for bands printed before their rows. Listings stack bands
 * downwards with group and page breaks, while label stock puts one detail band per row into a grid
 * cell. render brackets painting with begin and finish on the sink, and aborts the sink on any
 * exception.
 */
#include "reports/ReportRenderer.h"

#include "db/Error.h"
#include "reports/Barcode.h"
#include "reports/PageSink.h"
#include "reports/ReportFonts.h"
#include "reports/ReportRows.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPaintDevice>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace ek::reports {

namespace {

using Row = QHash<QString, QVariant>;

// Row count and per-column sums for one scope, a group or the whole report; a value QVariant
// cannot turn into a number adds 0.
struct Totals
{
    qint64 rows = 0;
    QHash<QString, double> sums;

    void add(const Row& row, const QStringList& sumColumns)
    {
        ++rows;
        for (const QString& column : sumColumns)
            sums[column] += row.value(column).toDouble();
    }
};

QString numberText(double value)
{
    // Up to 15 significant digits in 'g' form, so 2.5 prints as "2.5" and 3.0 as "3", with no
    // trailing zeros.
    return QString::number(value, 'g', 15);
}

QString valueText(const QVariant& value)
{
    // Only floating values go through numberText; integers, strings and dates keep QVariant's own
    // text.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return numberText(value.toDouble());
    return value.toString();
}

// The pagination shared by both passes; paints only when it has a sink.
class Walker
{
public:
    // Gathers every column read by an element of any band, the grouping column and the kind
    // column, plus the columns of Sum elements in `bands`; only gathered columns are copied from
    // each row.
    Walker(const ReportLayout& layout, PageSink* sink, int totalPages, const Totals* reportTotals)
        : m_layout(layout), m_sink(sink), m_totalPages(totalPages), m_knownTotals(reportTotals),
          m_content(layout.contentMm())
    {
        for (const auto& [kind, band] : layout.bands) {
            for (const ReportElement& e : band.elements) {
                if (!e.column.isEmpty() && !m_columns.contains(e.column))
                    m_columns << e.column;
                if (e.binding == Binding::Sum && !m_sumColumns.contains(e.column))
                    m_sumColumns << e.column;
            }
        }
        for (const auto& [kind, band] : layout.detailBands) {
            for (const ReportElement& e : band.elements) {
                if (!e.column.isEmpty() && !m_columns.contains(e.column))
                    m_columns << e.column;
            }
        }
        for (const QString& column : {layout.groupColumn, layout.detailKindColumn}) {
            if (!column.isEmpty() && !m_columns.contains(column))
                m_columns << column;
        }
    }

    void run(ReportRows& rows)
    {
        // Each pass starts from the first row, so the counting and painting passes see the same
        // sequence.
        rows.rewind();
        if (m_layout.labels)
            runLabels(rows);
        else
            runBands(rows);
    }

    int pages() const { return m_pages; }
    const Totals& totals() const { return m_report; }
    const QStringList& problems() const { return m_problems; }

private:
    // A snapshot of the current row limited to m_columns; a GroupFooter placed after the next row
    // has been read still sees the previous row's values.
    Row read(const ReportRows& rows) const
    {
        Row row;
        for (const QString& column : m_columns)
            row.insert(column, rows.value(column));
        return row;
    }

    void runLabels(ReportRows& rows)
    {
        const LabelStock& stock = *m_layout.labels;
        const ReportBand* detail = m_layout.findBand(BandKind::Detail);
        // A 0-based cell index, so firstLabel 1 is the top left label.
        int cell = stock.firstLabel - 1;
        while (rows.next()) {
            const Row row = read(rows);
            // A sheet starts at the first row and whenever every cell has been used; only later
            // sheets restart at cell 0. Example: a 3 x 8 sheet with firstLabel 20 holds 5 labels
            // (cells 19 to 23), and the sixth row opens sheet two at cell 0.
            if (m_pages == 0 || cell == stock.labelsPerSheet()) {
                if (m_pages > 0)
                    cell = 0;
                startPage();
            }
            m_report.add(row, m_sumColumns);
            // The counting pass has no painter, so only pages and totals advance.
            if (detail && m_painter) {
                const int column = cell % stock.columns;
                const int line = cell / stock.columns;
                const QPointF origin(m_content.left() + column * (stock.labelWidthMm + stock.columnGapMm),
                                     m_content.top() + line * (stock.labelHeightMm + stock.rowGapMm));
                paintBand(*detail, origin, row, m_report, {});
            }
            ++cell;
        }
    }

    void runBands(ReportRows& rows)
    {
        // A listing always opens a page, even with no rows, so its title, headers, summary and
        // footer still print.
        const bool grouped = !m_layout.groupColumn.isEmpty();
        startPage();
        Row previous;
        Totals group;
        bool inGroup = false;
        QVariant groupKey;
        while (rows.next()) {
            const Row row = read(rows);
            // A group starts at the first row and at each change of the group column from the row
            // before; equal values that are not adjacent form separate groups.
            if (grouped && (!inGroup || row.value(m_layout.groupColumn) != groupKey)) {
                // The footer closing a group gets that group's last row, not the row that opened
                // the next group.
                if (inGroup)
                    place(BandKind::GroupFooter, previous, group);
                group = {};
                inGroup = true;
                groupKey = row.value(m_layout.groupColumn);
                // A group header never ends a page alone: it moves on with its first row.
                place(BandKind::GroupHeader, row, group, m_layout.bandHeight(BandKind::Detail));
            }
            // Counted before its detail band is placed, so a RowCount or Sum in a detail band
            // shows a running total that includes this row.
            group.add(row, m_sumColumns);
            m_report.add(row, m_sumColumns);
            placeBand(detailBandFor(row), false, row, group);
            previous = row;
        }
        if (inGroup)
            place(BandKind::GroupFooter, previous, group);
        // The summary and the last page footer get the last row, or an empty Row when there were
        // none.
        place(BandKind::Summary, previous, reportTotals());
        finishPage(previous);
    }

    // In the painting pass the counter's totals stand in, so bands printed before the rows are
    // read already show the whole report's count and sums.
    const Totals& reportTotals() const { return m_knownTotals ? *m_knownTotals : m_report; }

    // The page footer sits at the bottom of the content area, and body bands must end above it.
    double bodyBottom() const { return m_content.bottom() - m_layout.bandHeight(BandKind::PageFooter); }

    void startPage()
    {
        ++m_pages;
        if (m_sink) {
            // m_dotsPerMm converts millimetres to device units and is read from each page the sink
            // hands out.
            m_painter = &m_sink->newPage();
            m_dotsPerMm = m_painter->device()->logicalDpiX() / 25.4;
        }
        m_y = m_content.top();
        if (m_layout.labels)
            return;
        // The title prints only on the first page and the page header on every page; both are page
        // bands and never cause a break.
        if (m_pages == 1)
            place(BandKind::Title, {}, reportTotals());
        place(BandKind::PageHeader, {}, reportTotals());
        // Where body bands begin on this page; growthOf measures a page's room from here.
        m_pageBodyTop = m_y;
        m_bodyUsed = false;
    }

    void finishPage(const Row& row)
    {
        // Painted at bodyBottom rather than at m_y, so the footer sits in the same place on every
        // page however full the body is.
        if (const ReportBand* footer = m_layout.findBand(BandKind::PageFooter); footer && m_painter)
            paintBand(*footer, QPointF(m_content.left(), bodyBottom()), row, reportTotals(), {});
    }

    const ReportBand* detailBandFor(const Row& row) const
    {
        if (!m_layout.detailKindColumn.isEmpty()) {
            // A row whose kind has no band of its own, including an empty kind, prints through the
            // plain Detail band.
            const auto it = m_layout.detailBands.find(row.value(m_layout.detailKindColumn).toString());
            if (it != m_layout.detailBands.end())
                return &it->second;
        }
        return m_layout.findBand(BandKind::Detail);
    }

    void place(BandKind kind, const Row& row, const Totals& totals, double keepWith = 0)
    {
        const bool pageBand = kind == BandKind::Title || kind == BandKind::PageHeader;
        // Only a group footer gets the group's totals; every other band placed here gets the
        // report's.
        placeBand(m_layout.findBand(kind), pageBand, row, kind == BandKind::GroupFooter ? totals : reportTotals(), keepWith);
    }

    void placeBand(const ReportBand* band, bool pageBand, const Row& row, const Totals& totals, double keepWith = 0)
    {
        if (!band)
            return;
        const Growth growth = growthOf(*band, row, totals);
        const double height = band->heightMm + growth.mm;
        // Breaks when the band, its keep-with-next room and the caller's keepWith would pass the
        // body bottom, with 1e-6 absorbing rounding; the first body band on a page is placed even
        // if it does not fit. Example: m_y 250, height 10, keepWith 8, bottom 265 gives 268, so a
        // new page.
        if (!pageBand && m_y + height + band->keepWithNextMm + keepWith > bodyBottom() + 1e-6 && !pageIsEmpty()) {
            finishPage(row);
            startPage();
        }
        if (m_painter)
            paintBand(*band, QPointF(m_content.left(), m_y), row, totals, growth);
        // m_y advances in both passes, so the counting pass breaks where the painting pass will.
        m_y += height;
        m_bodyUsed = true;
    }

    // A band taller than the room left is better on a page of its own than ending the report
    // with endless empty pages; what does not fit there is cut at the page's footer.
    bool pageIsEmpty() const { return !m_bodyUsed; }

    // The growing element of a band and the millimetres it adds; a null element means the band
    // keeps its height.
    struct Growth
    {
        const ReportElement* element = nullptr;
        double mm = 0;
    };

    // Both passes measure growing text the same way, whatever device paints it, so that they
    // paginate alike; a band never grows beyond a page.
    Growth growthOf(const ReportBand& band, const Row& row, const Totals& totals) const
    {
        // Only the first growing Text element of a band counts.
        for (const ReportElement& e : band.elements) {
            if (!e.grows || e.kind != ReportElement::Kind::Text)
                continue;
            const double needed = measuredHeightMm(e, text(e, row, totals));
            // The room is what a page body holds beyond the band's fixed height, so a grown band
            // still fits on a fresh page. Example: text needing 40 mm in a 6 mm element grows the
            // band by 34 mm, unless the room is less.
            const double room = bodyBottom() - m_pageBodyTop - band.heightMm;
            return {&e, std::clamp(needed - e.rectMm.height(), 0.0, std::max(room, 0.0))};
        }
        return {};
    }

    static double measuredHeightMm(const ReportElement& e, const QString& value)
    {
        // Empty text needs no height, so the clamp leaves the element at its own rectangle height.
        if (value.isEmpty())
            return 0;
        // A 1200 dpi monochrome image used only for measuring and built once; 1200 / 0.0254 gives
        // 47244 dots per metre.
        static const QImage device = [] {
            QImage image(1, 1, QImage::Format_Mono);
            image.setDotsPerMeterX(int(measuringDpi / 0.0254));
            image.setDotsPerMeterY(int(measuringDpi / 0.0254));
            return image;
        }();
        const QFontMetricsF metrics(ReportFonts::font(e.font.name, e.font.pointSize, e.font.bold, e.font.italic), &device);
        const double dotsPerMm = measuringDpi / 25.4;
        // The height is effectively unbounded (1e7 dots), so only the width limits the wrapping.
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, e.rectMm.width() * dotsPerMm, 1e7),
                                                   int(e.alignment) | Qt::TextWordWrap, value);
        return bounds.height() / dotsPerMm;
    }
    static constexpr double measuringDpi = 1200;

    QRectF toDevice(const QRectF& mm) const
    {
        return QRectF(mm.x() * m_dotsPerMm, mm.y() * m_dotsPerMm, mm.width() * m_dotsPerMm, mm.height() * m_dotsPerMm);
    }

    QString text(const ReportElement& e, const Row& row, const Totals& totals) const
    {
        switch (e.binding) {
        case Binding::Literal: return e.text;
        case Binding::Column: return valueText(row.value(e.column));
        // PageNumber uses the pass's current page; PageOfPages also uses m_totalPages, which is 0
        // in the counting pass and the counted total in the painting pass.
        case Binding::PageNumber: return e.text.arg(m_pages);
        case Binding::PageOfPages: return e.text.arg(m_pages).arg(m_totalPages);
        case Binding::RowCount: return e.text.arg(totals.rows);
        case Binding::Sum: return e.text.arg(numberText(totals.sums.value(e.column)));
        }
        return {};
    }

    // Wrapped text that does not fit its box ends with its last whole line, not with the tops of the
    // next line's letters.
    static QRectF wholeLines(const QRectF& box, const QPainter& p)
    {
        // Line spacing is measured on the paint device, so the cut matches the font at its printed
        // resolution.
        const double line = QFontMetricsF(p.font(), p.device()).lineSpacing();
        if (line <= 0)
            return box;
        // Keeps at least one line, and the 0.01 stops rounding from losing a line in a box that is
        // exactly whole lines tall. Example: a 50-dot box with 14-dot lines keeps 3 lines, so 42
        // dots.
        const double lines = std::max(1.0, std::floor(box.height() / line + 0.01));
        return QRectF(box.topLeft(), QSizeF(box.width(), std::min(box.height(), lines * line)));
    }

    QPen pen(const ReportElement& e) const
    {
        // Points to device units: at 1200 dpi, 0.75 pt gives 0.75 x 1200 / 72 = 12.5 dots. Flat
        // caps stop lines at their end points.
        QPen pen(Qt::black, e.lineWidthPt * m_dotsPerMm * 25.4 / 72.0);
        pen.setCapStyle(Qt::FlatCap);
        return pen;
    }

    void paintBand(const ReportBand& band, const QPointF& originMm, const Row& row, const Totals& totals, const Growth& growth)
    {
        QPainter& p = *m_painter;
        // Elements whose top is at or below the growing element's bottom move down by the growth;
        // the 1e-6 also moves one that starts exactly at that bottom.
        const double growFrom = growth.element ? growth.element->rectMm.bottom() - 1e-6 : 0;
        for (const ReportElement& e : band.elements) {
            QRectF mm = e.rectMm.translated(originMm);
            if (&e == growth.element)
                mm.setHeight(mm.height() + growth.mm);
            else if (growth.element && e.rectMm.top() >= growFrom)
                mm.translate(0, growth.mm);
            const QRectF r = toDevice(mm);
            switch (e.kind) {
            case ReportElement::Kind::Text: {
                const QString value = text(e, row, totals);
                if (value.isEmpty())
                    break;
                p.setFont(ReportFonts::font(e.font.name, e.font.pointSize, e.font.bold, e.font.italic));
                p.setPen(Qt::black);
                // Growing text wraps even without wordWrap; only wordWrap text is cut to whole
                // lines.
                p.drawText(e.wordWrap ? wholeLines(r, p) : r, int(e.alignment) | (e.wordWrap || e.grows ? Qt::TextWordWrap : 0), value);
                break;
            }
            case ReportElement::Kind::Barcode: {
                const QString value = valueText(row.value(e.column));
                if (value.isEmpty())
                    break;
                try {
                    // The narrowest bar is converted from millimetres to device units; 0 stays 0.
                    Barcode::code128(value).paint(p, r, e.barModuleMm * m_dotsPerMm);
                } catch (const BarcodeError& error) {
                    // Each distinct encoding message is kept once, however many labels hit it;
                    // that barcode is skipped and painting goes on.
                    if (!m_problems.contains(error.message()))
                        m_problems << error.message();
                }
                break;
            }
            case ReportElement::Kind::Line:
                p.setPen(pen(e));
                p.drawLine(r.topLeft(), r.bottomRight());
                break;
            case ReportElement::Kind::Box:
                p.setPen(pen(e));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
                break;
            case ReportElement::Kind::CheckBox:
                p.setPen(pen(e));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
                // The cross sits inside a 20% inset on each side, so a 10 mm box gets a 6 mm
                // cross.
                if (row.value(e.column).toBool()) {
                    const QRectF inner = r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2);
                    p.drawLine(inner.topLeft(), inner.bottomRight());
                    p.drawLine(inner.bottomLeft(), inner.topRight());
                }
                break;
            }
        }
    }

    const ReportLayout& m_layout;
    PageSink* m_sink;
    int m_totalPages;
    const Totals* m_knownTotals;
    QRectF m_content;
    QStringList m_columns;
    QStringList m_sumColumns;
    QPainter* m_painter = nullptr;
    double m_dotsPerMm = 1;
    int m_pages = 0;
    double m_y = 0;
    double m_pageBodyTop = 0;
    bool m_bodyUsed = false;
    Totals m_report;
    QStringList m_problems;
};

} // namespace

ReportRenderer::ReportRenderer(ReportLayout layout) : m_layout(std::move(layout))
{
}

QPageLayout ReportRenderer::pageLayout() const
{
    const QSizeF size = m_layout.pageSizeMm;
    // Wider than high counts as landscape: a 279.4 x 215.9 mm page becomes a 215.9 x 279.4 mm page
    // size turned Landscape. The margins are zero because Walker places everything inside
    // contentMm itself.
    const bool landscape = size.width() > size.height();
    const QPageSize pageSize(landscape ? size.transposed() : size, QPageSize::Millimeter, QString(),
                             QPageSize::ExactMatch);
    return QPageLayout(pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

int ReportRenderer::countPages(ReportRows& rows) const
{
    m_layout.validate();
    Walker counter(m_layout, nullptr, 0, nullptr);
    counter.run(rows);
    return counter.pages();
}

RenderResult ReportRenderer::render(ReportRows& rows, PageSink& sink) const
{
    m_layout.validate();
    Walker counter(m_layout, nullptr, 0, nullptr);
    counter.run(rows);
    // A listing always has at least one page, so zero pages means label stock with no rows.
    if (counter.pages() == 0)
        throw Error(QStringLiteral("There are no labels to print."));

    RenderResult result;
    try {
        sink.begin(pageLayout(), m_layout.title);
        // The painting pass receives the counted page total and the counted report totals.
        Walker painter(m_layout, &sink, counter.pages(), &counter.totals());
        painter.run(rows);
        // Rows that changed between the passes would print wrong page and item totals.
        if (painter.pages() != counter.pages() || painter.totals().rows != counter.totals().rows)
            throw Error(QStringLiteral("The rows of the report changed while it was printed; print it again."));
        sink.finish();
        result.pageCount = painter.pages();
        result.problems = painter.problems();
    } catch (...) {
        // Any failure, including the row-change check, aborts the sink instead of finishing it.
        sink.abort();
        throw;
    }
    return result;
}

RenderResult renderToPdf(const ReportLayout& layout, ReportRows& rows, const QString& path)
{
    PdfPageSink sink(path);
    return ReportRenderer(layout).render(rows, sink);
}

} // namespace ek::reports
