// The program's entry point: the window layer's prompter and dialogs, the command line, start-up, the
// login, message loop.
#include "access/EvidenceRights.h"
#include "access/AccessStartup.h"
#include "access/WidgetAccessDialogs.h"
#include "app/ItemListWindow.h"
#include "app/StartupSequence.h"
#include "app/WidgetPrompter.h"
#include "config/MastCfgModule.h"
#include "db/BusyCursor.h"
#include "db/Error.h"
#include "db/WardlineIni.h"
#include "evidence/EvidenceStartup.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>

namespace {

// Who is working, and with which rights, in the main window's status bar.
void showUserInStatusBar(QMainWindow& window, ek::EvidenceRights& rights)
{
    window.statusBar()->addPermanentWidget(new QLabel(QStringLiteral("Username: ") + rights.evidenceLoginName()));
    window.statusBar()->addPermanentWidget(new QLabel(QStringLiteral("Access: ") + rights.evidenceRunLevel()));
}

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
    ek::registerAccessModule(sequence);
    sequence.setModuleFactory(ek::StartupModule::MastCfg, [](ek::StartupSequence& s) -> std::unique_ptr<QObject> {
        return std::make_unique<ek::MastCfgModule>(s.createConfiguration());
    });
    ek::registerEvidenceModule(sequence);
    if (const int exitCode = sequence.start())
        return exitCode;

    // The user logs in once the splash has gone and before the main window shows; a cancelled login
    // or a user without the right to run the module ends the program.
    ek::EvidenceRights& rights = ek::evidenceRights();
    if (!ek::admitToEvidenceModule(rights))
        return 0;
    // Declared after the sequence, so that it goes before the modules it uses.
    ek::ItemListWindow mainWindow(sequence.configuration());
    showUserInStatusBar(mainWindow, rights);
    mainWindow.show();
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
    ek::WidgetAccessDialogs accessDialogs;
    ek::setAccessDialogs(&accessDialogs);
    ek::BusyCursor::install([] { QApplication::setOverrideCursor(Qt::WaitCursor); },
                            [] { QApplication::restoreOverrideCursor(); });
    const int exitCode = run(app);
    ek::BusyCursor::install({}, {});
    ek::setAccessDialogs(nullptr);
    ek::setPrompter(nullptr);
    return exitCode;
}
