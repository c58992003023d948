// The program from the command line to the end of its message loop: the window layer's prompter and
// dialogs, the command line, start-up, the login, the main window.
#include "app/Program.h"

#include "access/AccessModule.h"
#include "access/EvidenceRights.h"
#include "access/VersionInfo.h"
#include "access/WidgetAccessDialogs.h"
#include "app/AboutBox.h"
#include "app/AccessStartup.h"
#include "app/ConfigStartup.h"
#include "app/CrashReporter.h"
#include "app/EarlierCrashReports.h"
#include "app/EvidenceStartup.h"
#include "app/InventoryStartup.h"
#include "app/NameIndexStartup.h"
#include "app/ReportingApplication.h"
#include "app/StartupSequence.h"
#include "app/TerminationSignals.h"
#include "config/MastCfgModule.h"
#include "db/BusyCursor.h"
#include "db/Error.h"
#include "db/RecordLocks.h"
#include "db/SchemaVersion.h"
#include "db/WardlineIni.h"
#include "evidence/EvidenceMainWindow.h"
#include "evidence/EvidenceRecordView.h"
#include "evidence/EvidenceModule.h"
#include "ui/ContextHelp.h"
#include "ui/ProgramAbout.h"
#include "ui/WidgetPrompter.h"

#include <QApplication>
#include <memory>

namespace {

int run(QApplication& app, const ek::TerminationSignals& termination)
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
    // Told now that the suite's configuration is known, so that a report can also be sent.
    ek::EarlierCrashReports(ek::CrashReporter::defaultFolder()).tellUser(ek::ErrorReportingSettings::loadForSuite);

    ek::StartupSequence sequence(options);
    sequence.setSuiteCheck(ek::schema::requireCurrentVersion);
    ek::registerAccessModule(sequence);
    ek::registerMastCfgModule(sequence);
    ek::registerNameIndexModule(sequence);
    ek::registerEvidenceModule(sequence);
    ek::registerInventoryModule(sequence);
    if (const int exitCode = sequence.start())
        return exitCode;
    if (termination.requested())
        return 0;

    ek::EvidenceModule* evidence = ek::EvidenceModule::programInstance();
    if (!evidence)
        return ek::StartupSequence::failureExitCode; // its failure has been shown
    ek::EvidenceMainWindowContext context;
    context.evidence = evidence;
    context.rights = &ek::evidenceRights();
    context.mastCfg = ek::dtmMastCfg();
    context.access = ek::AccessModule::programInstance();
    if (context.access && ek::CrashReporter::programInstance())
        context.access->addAfterLoginEvent(ek::CrashReporter::programInstance(),
                                           [](ek::AccessModule&) { ek::CrashReporter::programInstance()->refresh(); });
    context.inventory = ek::dtmInventory();
    context.version = ek::VersionInfo(QApplication::applicationFilePath()).fileVersion();
    ek::setProgramAboutBox([evidence](QWidget* parent) {
        ek::showAboutBox(ek::programAboutDetails(evidence->dbEvidence()), parent);
    });
    // Declared after the sequence, so that it goes before the modules it uses. Built while the login
    // dialog waits for the user to type, so that the dialog shows as soon as the modules exist.
    std::unique_ptr<ek::EvidenceMainWindow> mainWindow;
    const auto buildMainWindow = [&] {
        if (mainWindow)
            return;
        mainWindow = std::make_unique<ek::EvidenceMainWindow>(context);
        mainWindow->setRecordView([&context, window = mainWindow.get()](ek::EvidenceModule& module, const QString&, bool addCoc) {
            ek::showEvidenceRecordView(module, ek::recordViewSetup(context), addCoc, window);
        });
    };
    if (context.access)
        context.access->addWorkWhileWaiting(&app, buildMainWindow);
    // The user logs in here; a cancelled login or a user without the right to run the module ends
    // the program.
    if (!ek::admitToEvidenceModule(*context.rights) || termination.requested())
        return 0;
    buildMainWindow();
    if (!mainWindow->start() || termination.requested())
        return 0;
    mainWindow->show();
    return app.exec();
}

} // namespace

namespace ek {

int runProgram(int argc, char** argv, const std::function<void(QApplication&)>& started)
{
    ek::ReportingApplication app(argc, argv);
    // Names the per-user configuration folder; the title the user sees is set during start-up.
    QApplication::setApplicationName(QStringLiteral("exhibit-keeper"));
    if (started)
        started(app);

    ek::WidgetPrompter prompter;
    ek::setPrompter(&prompter);
    ek::WidgetAccessDialogs accessDialogs;
    ek::setAccessDialogs(&accessDialogs);
    ek::CrashReporter::Setup crashSetup;
    crashSetup.version = ek::VersionInfo(QApplication::applicationFilePath()).fileVersion();
    ek::CrashReporter crashReporter(crashSetup);
    crashReporter.addOrdinaryErrorClass<ek::WdDbLockError>();
    if (QString problem; !crashReporter.install(&problem))
        ek::prompter().warning(problem);
    ek::BusyCursor::install([] { QApplication::setOverrideCursor(Qt::WaitCursor); },
                            [] { QApplication::restoreOverrideCursor(); });
    // F1 in any window opens the help at that window's topic.
    const ek::ContextHelp contextHelp;
    const ek::TerminationSignals termination;
    const int exitCode = run(app, termination);
    ek::BusyCursor::install({}, {});
    ek::setAccessDialogs(nullptr);
    ek::setPrompter(nullptr);
    return exitCode;
}

} // namespace ek
