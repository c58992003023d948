// A bare Qt main window, started and painted: what any Qt program costs before it does anything of
// its own. Prints "main-window-painted <nanoseconds on the monotonic clock>" and ends.
#include "bench/PaintProbe.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.installEventFilter(new ek::bench::PaintProbe(
        [](QWidget*) {
            std::printf("main-window-painted %lld\n", static_cast<long long>(ek::bench::monotonicNanoseconds()));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        },
        &app));
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    return app.exec();
}
