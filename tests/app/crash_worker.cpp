// A program that crashes on command, for the crash-report tests. Arguments: how, then options.
//   segv       writes through a null pointer
//   abort      calls abort()
//   throw      an exception escapes an event handler; the crash dialog is answered "End the program"
//   terminate  an exception reaches std::terminate
// Options: --login (the identifying fields of a logged-in user, with a 60-character full name),
// --settings FILE (the ErrorReporting.ini to read when the dialog asks about sending).
// At the crash a main window is active with a password field holding workerPassword focused.
// Reports go to the per-user folder (XDG_DATA_HOME/exhibit-keeper/crash-reports). Every prompt is
// printed to standard output; with EK_CRASH_WORKER_SHOW set the program's own dialogs ask instead.
#include "access/CustomErrorInfo.h"
#include "app/CrashReporter.h"
#include "app/ReportingApplication.h"
#include "db/Prompter.h"
#include "ui/WidgetPrompter.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

constexpr char workerPassword[] = "Hunter2-Secret!";

// Answers every question with the choice that ends the program, and says what it was asked.
class EndingPrompter : public ek::Prompter
{
  public:
    void information(const QString& text, const QString&) override { say("INFORMATION", text); }
    void warning(const QString& text, const QString&) override { say("WARNING", text); }
    void error(const QString& text, const QString&) override { say("ERROR", text); }
    ek::PromptAnswer confirm(const QString& text, ek::PromptButtons, ek::PromptIcon, const QString&) override
    {
        say("CONFIRM", text);
        return ek::PromptAnswer::No;
    }
    int task(const ek::TaskDialogSpec& request) override
    {
        say("TASK", request.instruction + QLatin1Char('\n') + request.content);
        return static_cast<int>(request.commandLinks.indexOf(QStringLiteral("End the program")));
    }
    void timedMessage(const QString&, const QString& message, int) override { say("TIMED", message); }

  private:
    static void say(const char* kind, const QString& text)
    {
        std::fprintf(stdout, "%s: %s\n", kind, text.toUtf8().constData());
        std::fflush(stdout);
    }
};

class FailingReceiver : public QObject
{
  public:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("The worker's event handler failed.");
        return QObject::event(event);
    }
};

void crash(const char* how, FailingReceiver* receiver)
{
    if (std::strcmp(how, "segv") == 0) {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 42;
    } else if (std::strcmp(how, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(how, "throw") == 0) {
        QCoreApplication::postEvent(receiver, new QEvent(QEvent::User));
    } else if (std::strcmp(how, "terminate") == 0) {
        try {
            throw std::logic_error("Nobody caught this.");
        } catch (...) {
            std::terminate();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: crash_worker segv|abort|throw|terminate [--login] [--settings FILE]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ek::ReportingApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("exhibit-keeper"));
    EndingPrompter endingPrompter;
    ek::WidgetPrompter widgetPrompter;
    if (qEnvironmentVariableIsSet("EK_CRASH_WORKER_SHOW"))
        ek::setPrompter(&widgetPrompter);
    else
        ek::setPrompter(&endingPrompter);

    ek::CrashReporter::Setup setup;
    setup.version = QStringLiteral("9.8.7");
    QString settingsFile;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--login") == 0) {
            ek::CustomErrorInfo& fields = ek::customErrorInfo();
            fields.clear();
            fields.setPerNo(QStringLiteral("9300"));
            fields.setUserName(QStringLiteral("CRASHTEST"));
            fields.setFullName(QString(40, QLatin1Char('F')) + QString(20, QLatin1Char('X')));
            fields.setAgencyName(QStringLiteral("Demo County Sheriff"));
            fields.setAgencyAbbrev(QStringLiteral("DCSO"));
            fields.setState(QStringLiteral("WA"));
        } else if (std::strcmp(argv[i], "--settings") == 0 && i + 1 < argc) {
            settingsFile = QString::fromLocal8Bit(argv[++i]);
        }
    }
    setup.sendingSettings = [settingsFile] { return ek::ErrorReportingSettings::load(settingsFile); };
    ek::CrashReporter reporter(setup);
    if (QString problem; !reporter.install(&problem)) {
        std::fprintf(stdout, "NOFOLDER: %s\n", problem.toUtf8().constData());
        return 3;
    }

    QMainWindow window;
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    auto* password = new QLineEdit(central);
    password->setEchoMode(QLineEdit::Password);
    password->setText(QString::fromLatin1(workerPassword));
    layout->addWidget(password);
    window.setCentralWidget(central);
    window.show();
    window.activateWindow();
    password->setFocus();

    FailingReceiver receiver;
    const char* how = argv[1];
    QTimer::singleShot(300, [how, &receiver] { crash(how, &receiver); });
    if (!qEnvironmentVariableIsSet("EK_CRASH_WORKER_SHOW"))
        QTimer::singleShot(5000, [] { QCoreApplication::exit(4); });
    return app.exec();
}
