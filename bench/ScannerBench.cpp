// The barcode scanner input on a stream of 10,000 key events: 200 times a 15-character location
// barcode with its Enter at scanner speed (keys 5 ms apart, a Shift before each capital) followed by
// four keys typed 120 ms apart; every key pressed and released. Figures are per key event ("key").
//
//   Filter/PlainWidget  from QApplication::sendEvent of each event to a control of the watched window
//                       until it returns: the scanner's application filter deciding, the burst's keys
//                       held, the scans signalled, the typed keys delivered to a widget that does
//                       nothing with them (Qt offers them to the window as well, through the filter)
//   Filter/LineEdit     the same into a line edit, which inserts the typed characters
//   NoScanner           for reference: the events of Filter/PlainWidget with no scanner at all; the
//                       difference is what the scanner adds to every key
//   Detector            the burst rules alone: press() or release() of a ScanBurst for each event, no
//                       Qt events and no widgets
//
//   bench_scanner --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "ui/BarcodeScanner.h"
#include "ui/ScanBurst.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

using namespace ek;

namespace {

struct SyntheticKey
{
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    qint64 time;
};

constexpr int cycles = 200;
constexpr int eventsPerStream = 10000;

// One stream of keys, its times starting at 0; the last key comes before `streamSpan`.
const std::vector<SyntheticKey>& keyStream()
{
    static const std::vector<SyntheticKey> stream = [] {
        std::vector<SyntheticKey> keys;
        keys.reserve(eventsPerStream);
        qint64 time = 0;
        auto strike = [&keys, &time](QChar c, int gapMs) {
            const int key = c == u'\r' ? int(Qt::Key_Return) : int(c.toUpper().unicode());
            Qt::KeyboardModifiers modifiers = Qt::NoModifier;
            if (c.isUpper()) {
                time += gapMs;
                keys.push_back({QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, {}, time});
                modifiers = Qt::ShiftModifier;
            }
            time += gapMs;
            keys.push_back({QEvent::KeyPress, key, modifiers, QString(c), time});
            keys.push_back({QEvent::KeyRelease, key, modifiers, QString(c), time + 1});
            if (c.isUpper())
                keys.push_back({QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, {}, time + 2});
        };
        for (int cycle = 0; cycle < cycles; ++cycle) {
            for (const QChar c : QStringLiteral("LOCNO0000000042\r"))
                strike(c, 5);
            for (const QChar c : QStringLiteral("test"))
                strike(c, 120);
        }
        if (keys.size() != eventsPerStream)
            throw std::logic_error("the key stream does not hold 10,000 events");
        return keys;
    }();
    return stream;
}

constexpr qint64 streamSpan = 200000;

void reportPerKey(benchmark::State& state)
{
    state.counters["key"] = benchmark::Counter(
        double(eventsPerStream), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Sends the stream to `target`, its times moved on by `offset`, with `clock` following them.
void sendStream(QWidget* target, qint64 offset, qint64& clock)
{
    for (const SyntheticKey& k : keyStream()) {
        clock = offset + k.time;
        QKeyEvent event(k.type, k.key, k.modifiers, k.text);
        event.setTimestamp(quint64(clock));
        QApplication::sendEvent(target, &event);
    }
}

template <typename Target> void throughWindow(benchmark::State& state, bool withScanner)
{
    QWidget window;
    auto* target = new Target(&window);
    qint64 clock = 1000;
    std::unique_ptr<BarcodeScanner> scanner;
    int scans = 0;
    if (withScanner) {
        scanner = std::make_unique<BarcodeScanner>(&window);
        scanner->setClock([&clock] { return clock; });
        QObject::connect(scanner.get(), &BarcodeScanner::scanned, [&scans] { ++scans; });
    }
    qint64 offset = 1000;
    for (auto _ : state) {
        if constexpr (std::is_same_v<Target, QLineEdit>) {
            state.PauseTiming();
            target->clear();
            state.ResumeTiming();
        }
        sendStream(target, offset, clock);
        offset += streamSpan + 1000;
    }
    if (withScanner && scans != int(state.iterations()) * cycles)
        state.SkipWithError("not every burst became a scan");
    reportPerKey(state);
}

void detector(benchmark::State& state)
{
    ScanBurst burst;
    qint64 offset = 1000;
    int scans = 0;
    for (auto _ : state) {
        for (const SyntheticKey& k : keyStream()) {
            const qint64 time = offset + k.time;
            const ScanBurst::Verdict verdict =
                k.type == QEvent::KeyPress ? burst.press(k.key, k.text, time, time) : burst.release(k.key);
            if (verdict == ScanBurst::Verdict::Complete)
                ++scans;
            benchmark::DoNotOptimize(verdict);
        }
        offset += streamSpan + 1000;
    }
    if (scans != int(state.iterations()) * cycles)
        state.SkipWithError("not every burst became a scan");
    reportPerKey(state);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (keyStream().back().time >= streamSpan)
        throw std::logic_error("the key stream is longer than its span");
    benchmark::RegisterBenchmark("Filter/PlainWidget", [](benchmark::State& s) {
        throughWindow<QWidget>(s, true);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Filter/LineEdit", [](benchmark::State& s) {
        throughWindow<QLineEdit>(s, true);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("NoScanner", [](benchmark::State& s) {
        throughWindow<QWidget>(s, false);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Detector", detector)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
