/*
 * Runs program start-up as seven numbered steps on a splash window. It loads the suite
 * configuration, runs the suite check, then calls the registered module factories in a fixed order
 * and finally the main-window factory. Modules are kept with their kind in creation order and
 * looked up by a linear search. A failure inside one module's factory is shown and skipped, while
 * a configuration, suite-check or main-window failure makes start() return failureExitCode. Each
 * distinct failure message is shown once through the prompter.
 */
#include "app/StartupSequence.h"

#include "app/SplashForm.h"
#include "db/Error.h"
#include "db/Prompter.h"
#include "db/WardlineIni.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <optional>

namespace ek {

QString startupModuleName(StartupModule module)
{
    switch (module) {
    case StartupModule::Access:
        return QStringLiteral("dtmAccess");
    case StartupModule::MastCfg:
        return QStringLiteral("dtmMastCfg");
    case StartupModule::Mni:
        return QStringLiteral("dtmMNI");
    case StartupModule::Evidence:
        return QStringLiteral("dtmEvidence");
    case StartupModule::Inventory:
        return QStringLiteral("dtmInventory");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return {};
}

StartupSequence::StartupSequence(StartupOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
}

StartupSequence::~StartupSequence()
{
    // The main window goes before the modules; popping from the back frees modules newest first,
    // an order that plain vector destruction does not promise, and the suite configuration goes
    // last.
    m_mainWindow.reset();
    while (!m_modules.empty())
        m_modules.pop_back();
    m_configuration.reset();
}

void StartupSequence::setModuleFactory(StartupModule module, ModuleFactory factory)
{
    // Indexed by the enumerator's value, which must stay below startupModuleCount; a later call
    // for the same module replaces the earlier factory.
    m_factories[size_t(module)] = std::move(factory);
}

void StartupSequence::setMainWindowFactory(MainWindowFactory factory)
{
    m_mainWindowFactory = std::move(factory);
}

void StartupSequence::setSuiteCheck(SuiteCheck check)
{
    m_suiteCheck = std::move(check);
}

QObject* StartupSequence::module(StartupModule module) const
{
    // A module whose factory returned null or threw was never stored, so it yields null here.
    for (const auto& [which, object] : m_modules)
        if (which == module)
            return object.get();
    return nullptr;
}

std::unique_ptr<WdConfigInfo> StartupSequence::createConfiguration() const
{
    // A fresh configuration on each call; with --ini it reads that file instead of searching, and
    // loaded() may raise IniFileException.
    auto config = std::make_unique<WdConfigInfo>(nullptr, false);
    if (!m_options.iniFile.isEmpty()) {
        config->setOverrideIniFileName(true);
        config->setWardlineIni(m_options.iniFile);
    }
    config->loaded();
    return config;
}

void StartupSequence::step(int number, const QString& caption)
{
    // The bar advances by the splash's own step count against stepCount, not by number, which only
    // goes out with the signal.
    m_splash->primaryStepIt(stepCount, caption);
    Q_EMIT stepTaken(number, stepCount, caption);
}

void StartupSequence::createModule(StartupModule module)
{
    const ModuleFactory& factory = m_factories[size_t(module)];
    if (!factory)
        return;
    try {
        // A factory that returns null is neither stored nor reported, and moduleCreated is still
        // emitted.
        if (std::unique_ptr<QObject> object = factory(*this))
            m_modules.emplace_back(module, std::move(object));
    } catch (const IniFileException&) {
        // The configuration file is what every connection rests on: nothing works without it.
        throw;
    } catch (const Error& e) {
        // Module failures end here, and start-up goes on with the next module.
        reportFailure(e.message());
    } catch (const std::exception& e) {
        reportFailure(QString::fromUtf8(e.what()));
    } catch (...) {
        reportFailure(QStringLiteral("%1 could not be created.").arg(startupModuleName(module)));
    }
    Q_EMIT moduleCreated(module);
}

void StartupSequence::reportFailure(const QString& message)
{
    // Modules that share a server fail with the same message; the user needs to read it once.
    if (m_reportedFailures.contains(message))
        return;
    m_reportedFailures.insert(message);
    prompter().error(message);
}

void StartupSequence::createMainWindow()
{
    if (!m_mainWindowFactory)
        return;
    m_mainWindow = m_mainWindowFactory(*this);
    // Reached only when a factory was registered; with none there is no main window and start()
    // still returns 0.
    if (!m_mainWindow)
        throw Error(QStringLiteral("The main window could not be created."));
    Q_EMIT mainWindowCreated();
}

int StartupSequence::start()
{
    // Owned here and not by the application, so that it is gone on every way out of start-up.
    std::unique_ptr<SplashForm> splash = std::make_unique<SplashForm>();
    // Published so that step() and splash() reach it while start runs; cleared again before the
    // splash is destroyed.
    m_splash = splash.get();
    splash->primaryBar()->show();
    splash->primaryCaptionLabel()->show();
    splash->show();
    splash->repaint();

    QGuiApplication::setApplicationDisplayName(QStringLiteral("Exhibit Keeper"));

    std::optional<QString> failure;
    try {
        step(1, QStringLiteral("Server Access"));
        m_configuration = createConfiguration();
        Q_EMIT configurationLoaded();
        if (m_suiteCheck)
            m_suiteCheck(*m_configuration);
        createModule(StartupModule::Access);

        step(2, QStringLiteral("Evidence Database"));
        createModule(StartupModule::MastCfg);

        step(3, QStringLiteral("MNI Database"));
        createModule(StartupModule::Mni);

        step(4, QStringLiteral("User Interface"));
        createModule(StartupModule::Evidence);
        createModule(StartupModule::Inventory);

        // Steps 5 to 7 have no caption, so the label is hidden rather than showing "Initializing
        // []...".
        splash->primaryCaptionLabel()->hide();
        step(5, QString());
        createMainWindow();

        // These steps do no work and only carry the bar to 100.
        step(6, QString());
        step(7, QString());
    } catch (const Error& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("Start-up failed for an unknown reason.");
    }

    // The splash is gone before an error box or the main window is shown.
    m_splash = nullptr;
    splash.reset();
    if (failure) {
        reportFailure(*failure);
        return failureExitCode;
    }
    if (m_mainWindow)
        m_mainWindow->show();
    return 0;
}

} // namespace ek
