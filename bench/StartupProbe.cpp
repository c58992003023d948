// The program itself, started as a user starts it, with a probe that prints when the login dialog
// and the main window are first painted and then ends the program. With EK_PROBE_LOGIN=USER:PASSWORD
// it logs in through the dialog EK_PROBE_TYPING_MS milliseconds after the dialog is painted (the time
// a user takes to type; at once without it); without it a login dialog is cancelled (the silent login
// was expected). bench_startup runs it.
//
// Prints one line per moment: "<name> <nanoseconds on the monotonic clock>", names
// login-dialog-painted, login-pressed, main-window-painted.
#include "app/Program.h"
#include "bench/PaintProbe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

void moment(const char* name)
{
    std::printf("%s %lld\n", name, static_cast<long long>(ek::bench::monotonicNanoseconds()));
    std::fflush(stdout);
}

void windowPainted(QWidget* window)
{
    // A message (a refused login, a failed start-up) would wait for a user who is not there.
    if (const auto* box = qobject_cast<QMessageBox*>(window)) {
        std::fprintf(stderr, "the program showed a message: %s\n", qPrintable(box->text()));
        std::fflush(stderr);
        std::_Exit(2);
    }
    const QString name = window->objectName();
    if (name == QLatin1String("frmLoginDialog")) {
        moment("login-dialog-painted");
        const QString login = qEnvironmentVariable("EK_PROBE_LOGIN");
        const qsizetype colon = login.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            window->findChild<QAbstractButton*>(QStringLiteral("btnCancel"))->click();
            return;
        }
        // The time the user takes to type, during which the program may work on.
        const int typingMs = qEnvironmentVariableIntValue("EK_PROBE_TYPING_MS");
        QTimer::singleShot(typingMs, window, [window, login, colon] {
            window->findChild<QLineEdit*>(QStringLiteral("edtUserName"))->setText(login.left(colon));
            window->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(login.mid(colon + 1));
            moment("login-pressed");
            window->findChild<QAbstractButton*>(QStringLiteral("btnLogin"))->click();
        });
    } else if (name == QLatin1String("frmEvidenceMain")) {
        moment("main-window-painted");
        // Not quit(): that asks the windows to close, and the main window asks the user.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    }
}

} // namespace

int main(int argc, char** argv)
{
    return ek::runProgram(argc, argv, [](QApplication& app) { app.installEventFilter(new ek::bench::PaintProbe(windowPainted, &app)); });
}
