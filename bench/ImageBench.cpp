// Showing a stored 10-megapixel photograph in the picture window: from the stored bytes until the
// picture view holds the image it paints, fitted to the view, against decoding the same bytes alone
// with QImageReader at full size. The view is measured at the size it has in the picture window as
// it opens and at the size of a maximised window on a 1920x1200 screen; a third figure decodes at full
// size and then shrinks, the way a view without scaled decoding would.
//
//   bench_images --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "evidence/PictureFile.h"
#include "evidence/PictureView.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <stdexcept>

using namespace ek;

namespace {

// A camera's 10-megapixel frame: smooth gradients under sensor-like grain, which keeps the JPEG at a
// realistic size (a flat picture would compress to almost nothing and decode unrealistically fast).
const QByteArray& storedPhotograph()
{
    static const QByteArray bytes = [] {
        QImage frame(3872, 2592, QImage::Format_RGB32);
        QRandomGenerator random(2026);
        for (int y = 0; y < frame.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
            for (int x = 0; x < frame.width(); ++x) {
                const quint32 grain = random.generate();
                line[x] = qRgb(int((x * 200 / frame.width()) + (grain & 0x1F)), int((y * 200 / frame.height()) + ((grain >> 8) & 0x1F)),
                               int(((x + y) * 120 / (frame.width() + frame.height())) + ((grain >> 16) & 0x3F)));
            }
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        if (!writer.write(frame))
            throw std::runtime_error("the photograph could not be encoded");
        return out;
    }();
    return bytes;
}

void decodeAlone(benchmark::State& state)
{
    const QByteArray& bytes = storedPhotograph();
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        QImage image = reader.read();
        if (image.isNull())
            state.SkipWithError("the photograph did not decode");
        benchmark::DoNotOptimize(image);
    }
    state.counters["MB"] = double(bytes.size()) / (1024 * 1024);
}

void pictureWindowDisplay(benchmark::State& state)
{
    const QByteArray& bytes = storedPhotograph();
    PictureView view;
    view.resize(int(state.range(0)), int(state.range(1)));
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        view.setPicture(bytes);
        if (view.shownImage().isNull())
            state.SkipWithError("the photograph was not shown");
        state.PauseTiming();
        view.setPicture({});
        state.ResumeTiming();
    }
    state.counters["shownWidth"] = view.size().width();
}

void decodeThenShrink(benchmark::State& state)
{
    const QByteArray& bytes = storedPhotograph();
    const QSize bounds(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImage image = QImageReader(&buffer).read().scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(image);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("PhotographDecodeAlone", decodeAlone)->Unit(benchmark::kMillisecond);
    // The picture window's view as it opens, and maximised on a 1920x1200 screen.
    for (auto [width, height] : {std::pair{690, 590}, std::pair{1740, 1110}}) {
        benchmark::RegisterBenchmark("PhotographPictureWindowDisplay", pictureWindowDisplay)->Args({width, height})->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("PhotographDecodeThenShrink", decodeThenShrink)->Args({width, height})->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
