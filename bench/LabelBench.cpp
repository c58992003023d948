// Printing evidence labels through the report renderer against painting the same labels by hand:
// 1,000 items, each a 4 x 3 inch label of its own (the property number as a Code 128 barcode and in
// plain text, the offense number, the item's fields and captions), written to a PDF at 300 dpi. The
// hand-made loop paints exactly the label's texts, rule and barcode at the label's places, taken from
// the layout once before the loop, so the difference is the renderer's own cost (two passes, row
// reading, bindings). A third figure prints the 100,000-item listing and reports the process's peak
// resident memory, which must stay flat because pages stream to the file; run it alone
// (--benchmark_filter=ListingPeakMemory), as the peak is the whole process's.
//
//   bench_labels --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "reports/Barcode.h"
#include "reports/LabelLayouts.h"
#include "reports/ReportFonts.h"
#include "reports/ReportRenderer.h"
#include "reports/ReportRows.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace ek::reports;

namespace {

constexpr int LabelCount = 1000;

QString propertyNumber(qint64 i)
{
    return QStringLiteral("SO26EVP%1").arg(i, 6, 10, QLatin1Char('0'));
}

// One evidence label's values, as the label rows give them.
QVariant labelValue(const QString& column, qint64 index)
{
    static const QHash<QString, QString> fixed{
        {evidencelabel::kind, QStringLiteral("EVIDENCE")},
        {evidencelabel::entered, QStringLiteral("3/5/2026")},
        {evidencelabel::recovered, QStringLiteral("3/4/2026")},
        {evidencelabel::offenseNo, QStringLiteral("SO26OFF004711")},
        {evidencelabel::exhibitNo, QStringLiteral("12")},
        {evidencelabel::article, QStringLiteral("BICYCLE")},
        {evidencelabel::brand, QStringLiteral("ACME CYCLES")},
        {evidencelabel::serNo, QStringLiteral("WTU123456789")},
        {evidencelabel::modelNo, QStringLiteral("ROADSTER 3")},
        {evidencelabel::oan, QStringLiteral("OAN-55")},
        {evidencelabel::descript, QStringLiteral("RED MENS BICYCLE WITH BLACK SEAT AND A BASKET ON THE FRONT")},
        {evidencelabel::drugText, QString()},
        {evidencelabel::offRepNo, QStringLiteral("S100")},
        {evidencelabel::offRepName, QStringLiteral("BARRETT, CALVIN X")}};
    const auto it = fixed.find(column);
    return it != fixed.end() ? QVariant(*it) : QVariant(propertyNumber(index + 1));
}

// Rows made on the fly, so that the memory figure is the renderer's and not the test data's.
class GeneratedRows : public ReportRows
{
public:
    explicit GeneratedRows(qint64 count) : m_count(count) {}
    void rewind() override { m_index = -1; }
    bool next() override { return ++m_index < m_count; }
    QVariant value(const QString& column) const override
    {
        if (column == u"LOC")
            return QStringLiteral("BUILDING A/ROOM %1").arg(m_index / 500 + 1);
        if (column == u"CUSTODY")
            return m_index % 3 != 0;
        return labelValue(column, m_index);
    }

private:
    qint64 m_count;
    qint64 m_index = -1;
};

void labelsThroughRenderer(benchmark::State& state)
{
    QTemporaryDir dir;
    const ReportLayout layout = evidenceLabelLayout();
    for (auto _ : state) {
        GeneratedRows rows(LabelCount);
        const RenderResult result = renderToPdf(layout, rows, dir.filePath(QStringLiteral("labels.pdf")));
        benchmark::DoNotOptimize(result.pageCount);
    }
    state.SetItemsProcessed(state.iterations() * LabelCount);
}

void labelsByHand(benchmark::State& state)
{
    QTemporaryDir dir;
    const ReportLayout layout = evidenceLabelLayout();
    const double dots = 300 / 25.4;
    const QPointF origin = layout.contentMm().topLeft();
    auto device = [dots, origin](const QRectF& mm) {
        const QRectF r = mm.translated(origin);
        return QRectF(r.x() * dots, r.y() * dots, r.width() * dots, r.height() * dots);
    };
    // The label's elements with their fonts, read once.
    struct Piece
    {
        ReportElement element;
        QFont font;
        QRectF rect;
    };
    QVector<Piece> pieces;
    for (const ReportElement& e : layout.findBand(BandKind::Detail)->elements)
        pieces.append({e, ReportFonts::font(e.font.name, e.font.pointSize, e.font.bold, e.font.italic), device(e.rectMm)});
    const QSizeF page = layout.pageSizeMm;
    for (auto _ : state) {
        QPdfWriter writer(dir.filePath(QStringLiteral("labels.pdf")));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(page, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        QPen rule(Qt::black, 0.75 * dots * 25.4 / 72.0);
        rule.setCapStyle(Qt::FlatCap);
        for (int i = 0; i < LabelCount; ++i) {
            if (i > 0)
                writer.newPage();
            for (const Piece& p : pieces) {
                const ReportElement& e = p.element;
                switch (e.kind) {
                case ReportElement::Kind::Barcode:
                    Barcode::code128(propertyNumber(i + 1)).paint(painter, p.rect, e.barModuleMm * dots);
                    break;
                case ReportElement::Kind::Line:
                    painter.setPen(rule);
                    painter.drawLine(p.rect.topLeft(), p.rect.bottomRight());
                    break;
                case ReportElement::Kind::Text: {
                    const QString text = e.binding == Binding::Column ? labelValue(e.column, i).toString() : e.text;
                    if (text.isEmpty())
                        break;
                    painter.setFont(p.font);
                    painter.setPen(Qt::black);
                    painter.drawText(p.rect, int(e.alignment) | (e.wordWrap || e.grows ? Qt::TextWordWrap : 0), text);
                    break;
                }
                default:
                    break;
                }
            }
        }
        painter.end();
    }
    state.SetItemsProcessed(state.iterations() * LabelCount);
}

// The shelf list of a big property room: a landscape listing with a barcode per item, grouped by
// location, with page totals on every page.
void listingMemory(benchmark::State& state)
{
    QTemporaryDir dir;
    ReportLayout layout;
    layout.pageSizeMm = {279.4, 215.9};
    layout.marginsMm = {12.7, 12.7, 15.24, 12.7};
    layout.groupColumn = QStringLiteral("LOC");
    layout.band(BandKind::PageHeader, 8).elements
        << ReportElement::label({35.5, 0, 40, 4}, QStringLiteral("Evidence Number:"), {QStringLiteral("Arial"), 8, true});
    layout.band(BandKind::GroupHeader, 6).elements << ReportElement::field({0, 0, 100, 5}, QStringLiteral("LOC"));
    layout.band(BandKind::Detail, 16.4).elements
        << ReportElement::field({0, 0, 34.1, 10}, QStringLiteral("LOC"))
        << ReportElement::barcode({35.5, 0, 31.2, 10.3}, QStringLiteral("EVPNO"), 0.254)
        << ReportElement::field({35.5, 10.5, 31.2, 4}, QStringLiteral("EVPNO"), {QStringLiteral("Courier New"), 8})
        << ReportElement::checkBox({191, 1, 3, 3}, QStringLiteral("CUSTODY"));
    layout.band(BandKind::PageFooter, 8).elements
        << ReportElement::computed({0, 2, 80, 5}, Binding::PageOfPages, QStringLiteral("Page %1 of %2"))
        << ReportElement::computed({169.9, 2, 80, 5}, Binding::RowCount, QStringLiteral("Number of Items: %1"));
    const qint64 items = state.range(0);
    int pages = 0;
    for (auto _ : state) {
        GeneratedRows rows(items);
        pages = renderToPdf(layout, rows, dir.filePath(QStringLiteral("listing.pdf"))).pageCount;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["pages"] = pages;
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.SetItemsProcessed(state.iterations() * items);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::RegisterBenchmark("LabelsThroughRenderer", labelsThroughRenderer)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LabelsByHand", labelsByHand)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ListingPeakMemory", listingMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
