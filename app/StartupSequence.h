#pragma once

#include "app/StartupOptions.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace ek {

class SplashForm;
class WdConfigInfo;

// The program-wide data modules, in the order start-up creates them.
enum class StartupModule { Access, MastCfg, Mni, Evidence, Inventory };
constexpr int startupModuleCount = 5;
// The module's instance name ("dtmAccess", ...), for messages and tests.
QString startupModuleName(StartupModule module);

class StartupSequence;
using ModuleFactory = std::function<std::unique_ptr<QObject>(StartupSequence&)>;
using MainWindowFactory = std::function<std::unique_ptr<QWidget>(StartupSequence&)>;
// Looks at the suite that the configuration names before any module connects; raises Error when the
// program cannot work with it.
using SuiteCheck = std::function<void(const WdConfigInfo&)>;

// Brings the program up in its fixed order while the splash shows the progress: the suite
// configuration and the access module, the shared configuration, the name index, the evidence and
// inventory modules, then the main window. Subsystems register the factories of their modules; a
// module without a factory is skipped, its step and caption still shown.
//
// A module whose creation fails is reported in an error box and start-up goes on without it. Any other
// failure (no configuration file, no connection string in it, a suite that the suite check refuses, no
// main window) is shown in an error box and ends start-up; the program then exits with failureExitCode.
//
// The sequence owns what it created and frees it in reverse order: the main window first.
class StartupSequence : public QObject
{
    Q_OBJECT
public:
    static constexpr int stepCount = 7;
    static constexpr int failureExitCode = 1;

    explicit StartupSequence(StartupOptions options = {}, QObject* parent = nullptr);
    ~StartupSequence() override;

    void setModuleFactory(StartupModule module, ModuleFactory factory);
    void setMainWindowFactory(MainWindowFactory factory);
    // Run once the configuration is loaded, before the first module.
    void setSuiteCheck(SuiteCheck check);

    // Runs start-up and shows the main window. Returns 0 when the program may enter its message loop,
    // otherwise the exit code of a start-up that failed (the user has been told why).
    int start();

    const StartupOptions& options() const { return m_options; }
    // The suite configuration loaded at the first step; the access module's. Null before.
    WdConfigInfo* configuration() const { return m_configuration.get(); }
    // A configuration component of its own for a data module, loaded the way this run was told (the
    // host's file or the search). Raises IniFileException.
    std::unique_ptr<WdConfigInfo> createConfiguration() const;

    QObject* module(StartupModule module) const;
    QWidget* mainWindow() const { return m_mainWindow.get(); }
    // The splash, while start() runs.
    SplashForm* splash() const { return m_splash; }

Q_SIGNALS:
    void stepTaken(int step, int of, const QString& caption);
    void configurationLoaded();
    // After the module's factory ran, whether it succeeded or not.
    void moduleCreated(ek::StartupModule module);
    void mainWindowCreated();

private:
    void step(int number, const QString& caption);
    void createModule(StartupModule module);
    void createMainWindow();
    // Shows a start-up failure, unless the same message was shown already.
    void reportFailure(const QString& message);

    StartupOptions m_options;
    std::array<ModuleFactory, startupModuleCount> m_factories;
    MainWindowFactory m_mainWindowFactory;
    SuiteCheck m_suiteCheck;
    std::unique_ptr<WdConfigInfo> m_configuration;
    std::vector<std::pair<StartupModule, std::unique_ptr<QObject>>> m_modules; // in creation order
    std::unique_ptr<QWidget> m_mainWindow;
    SplashForm* m_splash = nullptr;
    QSet<QString> m_reportedFailures;
};

} // namespace ek
