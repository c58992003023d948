// The program's entry point: the window layer's prompter, the command line, start-up, message loop.
#include "app/ItemListWindow.h"
#include "app/StartupSequence.h"
#include "app/WidgetPrompter.h"
#include "db/Error.h"
#include "db/WardlineIni.h"

#include <QApplication>

namespace {

int run(QApplication& app)
{
    ek::StartupOptions options;
    try {
        options = ek::parseStartupOptions(QApplication::arguments());
    } catch (const ek::Error& e) {
        ek::prompter().error(e.message());
        return ek::StartupSequence::failureExitCode;
    }

    // Configuration components that data modules create on their own take the same file.
    ek::WardlineIni::setExplicitIniFile(options.iniFile);

    ek::StartupSequence sequence(options);
    sequence.setMainWindowFactory([](ek::StartupSequence& s) {
        return std::make_unique<ek::ItemListWindow>(s.configuration());
    });
    if (const int exitCode = sequence.start())
        return exitCode;
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Names the per-user configuration folder; the title the user sees is set during start-up.
    QApplication::setApplicationName(QStringLiteral("exhibit-keeper"));

    ek::WidgetPrompter prompter;
    ek::setPrompter(&prompter);
    const int exitCode = run(app);
    ek::setPrompter(nullptr);
    return exitCode;
}
