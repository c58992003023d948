// Printing labels through the report renderer against painting the same labels by hand: 1,000
// records, each a property number as text and as a Code 128 barcode, on sheets of 3 x 10 labels
// written to a PDF at 300 dpi. The hand-made loop encodes and paints exactly what the renderer does,
// so the difference is the renderer's own cost (two passes, bindings, layout). A third figure prints
// the 100,000-item listing and reports the process's peak resident memory, which must stay flat
// because pages stream to the file; run it alone (--benchmark_filter=ListingPeakMemory), as the peak
// is the whole process's.
//
//   bench_labels --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "reports/Barcode.h"
#include "reports/ReportFonts.h"
#include "reports/ReportRenderer.h"
#include "reports/ReportRows.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace ek::reports;

namespace {

constexpr int LabelCount = 1000;
constexpr double Left = 4.8, Top = 12.7, LabelWidth = 66.7, LabelHeight = 25.4, ColumnGap = 3.0;
const QRectF BarcodeMm(3, 2, 45, 10);
const QRectF TextMm(3, 13, 60, 5);

QString propertyNumber(qint64 i)
{
    return QStringLiteral("SO26EVP%1").arg(i, 6, 10, QLatin1Char('0'));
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
        return propertyNumber(m_index + 1);
    }

private:
    qint64 m_count;
    qint64 m_index = -1;
};

ReportLayout labelSheet()
{
    ReportLayout layout;
    layout.pageSizeMm = {215.9, 279.4};
    layout.marginsMm = {Left, Top, Left, Top};
    layout.labels = LabelStock{LabelWidth, LabelHeight, 3, 10, ColumnGap, 0, 1};
    layout.band(BandKind::Detail, LabelHeight).elements
        << ReportElement::barcode(BarcodeMm, QStringLiteral("EVPNO"), 0.254)
        << ReportElement::field(TextMm, QStringLiteral("EVPNO"), {QStringLiteral("Arial"), 10});
    return layout;
}

void labelsThroughRenderer(benchmark::State& state)
{
    QTemporaryDir dir;
    const ReportLayout layout = labelSheet();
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
    const QFont font = ReportFonts::font(QStringLiteral("Arial"), 10);
    for (auto _ : state) {
        QPdfWriter writer(dir.filePath(QStringLiteral("labels.pdf")));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        const double dots = 300 / 25.4;
        auto device = [dots](const QRectF& mm) {
            return QRectF(mm.x() * dots, mm.y() * dots, mm.width() * dots, mm.height() * dots);
        };
        for (int i = 0; i < LabelCount; ++i) {
            const int cell = i % 30;
            if (i > 0 && cell == 0)
                writer.newPage();
            const QPointF origin(Left + (cell % 3) * (LabelWidth + ColumnGap), Top + (cell / 3) * LabelHeight);
            const QString text = propertyNumber(i + 1);
            Barcode::code128(text).paint(painter, device(BarcodeMm.translated(origin)), 0.254 * dots);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(device(TextMm.translated(origin)), Qt::AlignLeft | Qt::AlignTop, text);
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
