/*
 * Runs StartupSequence end to end with fake modules and a fake main window that log their creation
 * and destruction, and interleaves that log with the step and configuration signals. Each test
 * either writes a WardLINE.ini into a temporary folder or lets the search find one, then registers
 * factories and calls start(). It then checks the exit code, which modules and windows exist,
 * which errors the ScriptedPrompter was told to expect, and that no splash widget is left.
 * Parameterised suites cover configuration failures in the first step and the schema-version check
 * of the suite databases, which runs before any module is created.
 */
#include "app/SplashForm.h"
#include "app/StartupSequence.h"
#include "db/DriveTableSearchPlatform.h"
#include "db/Schema.h"
#include "db/SchemaVersion.h"
#include "db/SuiteDatabases.h"
#include "db/WardlineIni.h"
#include "tests/support/Printers.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/Version1Suite.h"
#include "tests/ui/UiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ek {
namespace {

// The data source need not exist because the fake factories never connect, so only a non-empty
// ConnStr matters; only the suite-check tests point it at real databases.
const QString validIni = QStringLiteral("[DataProvider]\nConnStr=Provider=SQLite;Data Source=/nonexistent/Cfg.db\n");

// Listed in the order the sequence creates them, which is the order the expected logs assume.
constexpr StartupModule allModules[] = {StartupModule::Access, StartupModule::MastCfg, StartupModule::Mni,
                                        StartupModule::Evidence, StartupModule::Inventory};

class StartupSequenceTest : public ::testing::Test
{
protected:
    // The search program path and platform of WardlineIni are process-wide, so each test resets
    // them to keep one test's search setup from reaching the next.
    void TearDown() override
    {
        WardlineIni::setProgramPathForSearch({});
        WardlineIni::setSearchPlatform(nullptr);
    }

    // ConfigurationIsSearchedWithoutIniOption relies on this WardLINE.Cfg folder being found from
    // a program path inside the same temporary folder.
    QString iniPath() const { return m_dir.filePath(QStringLiteral("WardLINE.Cfg/WardLINE.ini")); }

    // The returned options name the file explicitly, so the sequence reads it instead of
    // searching.
    StartupOptions withIni(const QString& text)
    {
        test::writeTextFile(iniPath(), text);
        return StartupOptions{iniPath()};
    }

    // A stand-in data module that writes its creation and destruction into the log.
    ModuleFactory fakeModule(StartupModule module)
    {
        // Freeing is logged from the destroyed signal, so the log records when the sequence frees
        // each module. Capturing this requires the sequence to die before the fixture, which holds
        // because every sequence is a local of a test body.
        return [this, module](StartupSequence&) {
            const QString name = startupModuleName(module);
            m_log << QStringLiteral("create ") + name;
            auto object = std::make_unique<QObject>();
            QObject::connect(object.get(), &QObject::destroyed, [this, name] { m_log << QStringLiteral("free ") + name; });
            return object;
        };
    }

    void registerFakes(StartupSequence& sequence)
    {
        for (StartupModule module : allModules)
            sequence.setModuleFactory(module, fakeModule(module));
        // The window's destruction is logged the same way, so a test can check that it is freed
        // before any module.
        sequence.setMainWindowFactory([this](StartupSequence&) {
            m_log << QStringLiteral("create main window");
            auto window = std::make_unique<QWidget>();
            QObject::connect(window.get(), &QObject::destroyed, [this] { m_log << QStringLiteral("free main window"); });
            return window;
        });
    }

    void logSteps(StartupSequence& sequence)
    {
        // Reads the splash at the moment each step is signalled, so each entry shows the bar value
        // and whether the caption label was visible for that step.
        QObject::connect(&sequence, &StartupSequence::stepTaken, [this, &sequence](int step, int of, const QString& caption) {
            const SplashForm* splash = sequence.splash();
            m_log << QStringLiteral("step %1/%2 [%3] bar %4%5")
                         .arg(step)
                         .arg(of)
                         .arg(caption)
                         .arg(splash->primaryBar()->value())
                         .arg(splash->primaryCaptionLabel()->isVisible() ? QString() : QStringLiteral(" hidden"));
        });
        QObject::connect(&sequence, &StartupSequence::configurationLoaded, [this] { m_log << QStringLiteral("configuration"); });
    }

    // topLevelWidgets includes hidden widgets, so this returns false only once the splash has been
    // deleted, not merely hidden.
    static bool anySplashLeft()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<SplashForm*>(w))
                return true;
        return false;
    }

    QTemporaryDir m_dir;
    QStringList m_log;
};

TEST_F(StartupSequenceTest, CreatesModulesAndMainWindowInOrderWhileTheSplashCounts)
{
    test::ScriptedPrompter script;
    {
        StartupSequence sequence(withIni(validIni));
        registerFakes(sequence);
        logSteps(sequence);

        EXPECT_EQ(sequence.start(), 0);

        EXPECT_EQ(sequence.splash(), nullptr);
        EXPECT_FALSE(anySplashLeft());
        ASSERT_NE(sequence.mainWindow(), nullptr);
        EXPECT_TRUE(sequence.mainWindow()->isVisible());
        for (StartupModule module : allModules)
            EXPECT_NE(sequence.module(module), nullptr) << startupModuleName(module).toStdString();
        ASSERT_NE(sequence.configuration(), nullptr);
        // The configuration keeps the path from the options, and overrideIniFileName is true here,
        // while the searched case below expects false.
        EXPECT_EQ(sequence.configuration()->wardlineIni(), iniPath());
        EXPECT_TRUE(sequence.configuration()->overrideIniFileName());
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Exhibit Keeper"));
    }
    // The bar values are step*100/7 rounded down: step 1 gives 14, step 2 gives 28 rather than 29,
    // and step 6 gives 85. Step 1 comes before the configuration and dtmAccess, step 4 covers both
    // dtmEvidence and dtmInventory, and steps 5 to 7 have an empty caption with the caption label
    // hidden.
    const QStringList expected{
        QStringLiteral("step 1/7 [Server Access] bar 14"),
        QStringLiteral("configuration"),
        QStringLiteral("create dtmAccess"),
        QStringLiteral("step 2/7 [Evidence Database] bar 28"),
        QStringLiteral("create dtmMastCfg"),
        QStringLiteral("step 3/7 [MNI Database] bar 42"),
        QStringLiteral("create dtmMNI"),
        QStringLiteral("step 4/7 [User Interface] bar 57"),
        QStringLiteral("create dtmEvidence"),
        QStringLiteral("create dtmInventory"),
        QStringLiteral("step 5/7 [] bar 71 hidden"),
        QStringLiteral("create main window"),
        QStringLiteral("step 6/7 [] bar 85 hidden"),
        QStringLiteral("step 7/7 [] bar 100 hidden"),
        // The sequence frees the main window first, then the modules newest first.
        QStringLiteral("free main window"),
        QStringLiteral("free dtmInventory"),
        QStringLiteral("free dtmEvidence"),
        QStringLiteral("free dtmMNI"),
        QStringLiteral("free dtmMastCfg"),
        QStringLiteral("free dtmAccess"),
    };
    EXPECT_EQ(m_log, expected);
    // No error was scripted and none was recorded, so a clean start shows no message.
    EXPECT_TRUE(script.prompts().empty());
}

TEST_F(StartupSequenceTest, ModulesWithoutFactoriesAreSkippedButEveryStepRuns)
{
    test::ScriptedPrompter script;
    StartupSequence sequence(withIni(validIni));
    logSteps(sequence);
    EXPECT_EQ(sequence.start(), 0);
    // With no factories registered nothing is created, yet all seven steps and the configuration
    // signal still arrive.
    EXPECT_EQ(m_log.size(), 8); // seven steps and the configuration
    EXPECT_EQ(m_log.last(), QStringLiteral("step 7/7 [] bar 100 hidden"));
    for (StartupModule module : allModules)
        EXPECT_EQ(sequence.module(module), nullptr);
}

TEST_F(StartupSequenceTest, ConfigurationIsSearchedWithoutIniOption)
{
    test::ScriptedPrompter script;
    test::writeTextFile(iniPath(), validIni);
    // The program is placed at WARDLINE.APP/EK inside the temporary folder, and the search is
    // expected to find WardLINE.Cfg/WardLINE.ini in that same folder.
    WardlineIni::setProgramPathForSearch(m_dir.filePath(QStringLiteral("WARDLINE.APP/EK/exhibit-keeper")));
    // Default options leave the ini path empty, which makes the sequence search.
    StartupSequence sequence;
    EXPECT_EQ(sequence.start(), 0);
    ASSERT_NE(sequence.configuration(), nullptr);
    EXPECT_EQ(sequence.configuration()->wardlineIni(), iniPath());
    EXPECT_FALSE(sequence.configuration()->overrideIniFileName());
}

TEST_F(StartupSequenceTest, FailingModuleIsReportedAndStartupGoesOn)
{
    test::ScriptedPrompter script;
    // The module's DbError text is expected to reach the prompter as an error, and the later
    // modules are still created.
    script.expectError(QStringLiteral("The server CFGSRV cannot be reached."));
    StartupSequence sequence(withIni(validIni));
    registerFakes(sequence);
    sequence.setModuleFactory(StartupModule::MastCfg, [this](StartupSequence&) -> std::unique_ptr<QObject> {
        m_log << QStringLiteral("create dtmMastCfg");
        throw DbError(QStringLiteral("The server CFGSRV cannot be reached."));
    });

    // A module failing with a DbError does not change the exit code: start still returns 0 and the
    // main window is built.
    EXPECT_EQ(sequence.start(), 0);

    EXPECT_EQ(sequence.module(StartupModule::MastCfg), nullptr);
    EXPECT_NE(sequence.module(StartupModule::Mni), nullptr);
    EXPECT_NE(sequence.module(StartupModule::Inventory), nullptr);
    ASSERT_NE(sequence.mainWindow(), nullptr);
    EXPECT_TRUE(m_log.contains(QStringLiteral("create dtmInventory")));
}

TEST_F(StartupSequenceTest, ModulesFailingAlikeShowTheMessageOnce)
{
    // Every module that connects to an unreachable server fails with the same text.
    const QString unreachable = QStringLiteral("Cannot open the SQLite database '/suite/Cfg.db': the file does not exist.");
    test::ScriptedPrompter script;
    // Three modules throw the same text but only one error is expected, so identical messages are
    // shown once.
    script.expectError(unreachable);
    script.expectError(QStringLiteral("dtmInventory could not be created."));
    StartupSequence sequence(withIni(validIni));
    registerFakes(sequence);
    for (StartupModule module : {StartupModule::Access, StartupModule::MastCfg, StartupModule::Evidence})
        sequence.setModuleFactory(module, [&](StartupSequence&) -> std::unique_ptr<QObject> { throw DbError(unreachable); });
    // A thrown value that is not an Error carries no text, and the expected message names the
    // module instead.
    sequence.setModuleFactory(StartupModule::Inventory, [](StartupSequence&) -> std::unique_ptr<QObject> { throw 1; });

    EXPECT_EQ(sequence.start(), 0);
    EXPECT_EQ(sequence.module(StartupModule::Evidence), nullptr);
}

TEST_F(StartupSequenceTest, ModuleThatFindsNoConfigurationEndsStartup)
{
    test::ScriptedPrompter script;
    script.expectError(QStringLiteral("WardLINE.ini not found."));
    StartupSequence sequence(withIni(validIni));
    registerFakes(sequence);
    sequence.setModuleFactory(StartupModule::Evidence, [](StartupSequence&) -> std::unique_ptr<QObject> {
        throw IniFileException(QStringLiteral("WardLINE.ini not found."));
    });
    // Unlike a DbError, an IniFileException from a module ends start-up at once: dtmInventory,
    // which comes later, is never created and no main window appears.
    EXPECT_EQ(sequence.start(), StartupSequence::failureExitCode);
    EXPECT_EQ(sequence.mainWindow(), nullptr);
    EXPECT_FALSE(m_log.contains(QStringLiteral("create dtmInventory")));
    EXPECT_FALSE(anySplashLeft());
}

TEST_F(StartupSequenceTest, MainWindowThatFailsEndsStartup)
{
    test::ScriptedPrompter script;
    script.expectError(QStringLiteral("No display."));
    StartupSequence sequence(withIni(validIni));
    // No module factories are registered here, so only the window factory can fail.
    sequence.setMainWindowFactory([](StartupSequence&) -> std::unique_ptr<QWidget> { throw Error(QStringLiteral("No display.")); });
    EXPECT_EQ(sequence.start(), StartupSequence::failureExitCode);
    EXPECT_FALSE(anySplashLeft());
}

// The configuration failures that end the program during the first step.
struct ConfigFailure
{
    const char* name;
    // Selects which of the three configuration problems the test body sets up before starting.
    enum class Setup { NothingToFind, IniWithoutConnStr, IniOptionNamesMissingFile } setup;
};

void PrintTo(const ConfigFailure& c, std::ostream* os)
{
    *os << c.name;
}

class StartupConfigurationFailure : public StartupSequenceTest, public ::testing::WithParamInterface<ConfigFailure>
{
};

TEST_P(StartupConfigurationFailure, ShowsTheMessageAndEndsTheProgram)
{
    // No configuration file anywhere on a machine with one fixed drive.
    const DriveTableSearchPlatform emptyMachine({{QLatin1Char('C'), VolumeKind::Fixed, {}}}, {});
    StartupOptions options;
    QString message;
    switch (GetParam().setup) {
    case ConfigFailure::Setup::NothingToFind:
        WardlineIni::setSearchPlatform(&emptyMachine);
        WardlineIni::setProgramPathForSearch(QStringLiteral("C:\\WardLINE.APP\\EK\\exhibit-keeper.exe"));
        message = QStringLiteral("WardLINE.ini not found.");
        break;
    case ConfigFailure::Setup::IniWithoutConnStr:
        // The [DataProvider] section exists but ConnStr is empty, which counts as missing; the
        // message names both the file and the key.
        options = withIni(QStringLiteral("[Paths]\nHelpPath=/srv/help\n[DataProvider]\nConnStr=\n"));
        message = QStringLiteral("Database connection information not found in %1 (DataProvider.ConnStr)").arg(iniPath());
        break;
    case ConfigFailure::Setup::IniOptionNamesMissingFile:
        // The file is named but never written, so the option itself points at nothing.
        options.iniFile = m_dir.filePath(QStringLiteral("missing/WardLINE.ini"));
        message = QStringLiteral("File not found: '%1'").arg(options.iniFile);
        break;
    }

    test::ScriptedPrompter script;
    script.expectError(message);
    StartupSequence sequence(options);
    registerFakes(sequence);
    logSteps(sequence);

    EXPECT_NE(sequence.start(), 0);

    // Only step 1 is logged: no configuration signal, no module and no later step, so the failure
    // stops start-up before any factory runs.
    EXPECT_EQ(m_log, QStringList{QStringLiteral("step 1/7 [Server Access] bar 14")});
    EXPECT_EQ(sequence.configuration(), nullptr);
    EXPECT_EQ(sequence.mainWindow(), nullptr);
    EXPECT_FALSE(anySplashLeft());
}

INSTANTIATE_TEST_SUITE_P(Configuration, StartupConfigurationFailure,
                         ::testing::Values(ConfigFailure{"NothingToFind", ConfigFailure::Setup::NothingToFind},
                                           ConfigFailure{"IniWithoutConnStr", ConfigFailure::Setup::IniWithoutConnStr},
                                           ConfigFailure{"IniOptionNamesMissingFile",
                                                         ConfigFailure::Setup::IniOptionNamesMissingFile}),
                         [](const auto& info) { return std::string(info.param.name); });

// The suite check runs on the suite that the configuration names, before any module: a suite whose
// schema the program does not work with is refused once, and start-up ends.
enum class SuiteState { Current, Older, Newer };

struct SuiteCase
{
    const char* name;
    SuiteState state;
};

void PrintTo(const SuiteCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartupSuiteCheck : public StartupSequenceTest, public ::testing::WithParamInterface<std::tuple<Engine, SuiteCase>>
{
};

TEST_P(StartupSuiteCheck, RefusesASuiteOfAnotherVersionBeforeAnyModule)
{
    const auto& [engine, suiteCase] = GetParam();
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    test::TestDatabases suite(engine);
    // An Older suite is built at schema version 1; the other states start from the current tables.
    if (suiteCase.state == SuiteState::Older) {
        test::createVersion1Suite(suite);
    } else {
        for (const QString& name : suiteDatabaseNames())
            schema::createTables(*suite.connect(name));
    }
    // The Older message lists every suite database, since all of them were built at version 1.
    const QString all = suiteDatabaseNames().join(QStringLiteral(", "));
    const int current = schema::currentVersion();
    test::ScriptedPrompter script;
    switch (suiteCase.state) {
    case SuiteState::Current:
        break;
    case SuiteState::Older:
        script.expectError(QStringLiteral("The suite's schema is older than this program needs: %1 at version 1 (this program "
                                          "works with version %2). Run \"ekadmin upgrade --ini %3\" to upgrade it.")
                               .arg(all)
                               .arg(current)
                               .arg(iniPath()));
        break;
    case SuiteState::Newer:
        // Only Evidence is raised to current + 1, so the Newer message names just that database.
        // With current 5, for example, it reads "Evidence at version 6 (this program works with
        // version 5)".
        suite.connect(QStringLiteral("Evidence"))
            ->exec(QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (:V)"), {{QStringLiteral("V"), current + 1}});
        script.expectError(QStringLiteral("The suite's schema is newer than this program knows: Evidence at version %1 (this "
                                          "program works with version %2). Use the newer program that upgraded it.")
                               .arg(current + 1)
                               .arg(current));
        break;
    }
    // ConnStr points at the test suite's Cfg database, so the check reads real schema versions.
    StartupSequence sequence(withIni(QStringLiteral("[DataProvider]\nConnStr=") + suite.connectionString(QStringLiteral("Cfg")) + '\n'));
    registerFakes(sequence);
    // The check is installed explicitly; the test expects it to refuse a suite before dtmAccess is
    // created.
    sequence.setSuiteCheck(schema::requireCurrentVersion);

    const bool accepted = suiteCase.state == SuiteState::Current;
    EXPECT_EQ(sequence.start(), accepted ? 0 : StartupSequence::failureExitCode);
    // Whether dtmAccess was created shows whether start-up reached the modules at all.
    EXPECT_EQ(m_log.contains(QStringLiteral("create dtmAccess")), accepted);
    EXPECT_EQ(sequence.mainWindow() != nullptr, accepted);
    EXPECT_FALSE(anySplashLeft());
}

INSTANTIATE_TEST_SUITE_P(Suites, StartupSuiteCheck,
                         ::testing::Combine(::testing::ValuesIn(test::allEngines()),
                                            ::testing::Values(SuiteCase{"Current", SuiteState::Current},
                                                              SuiteCase{"Older", SuiteState::Older},
                                                              SuiteCase{"Newer", SuiteState::Newer})),
                         [](const auto& info) {
                             // Names each case by engine and suite state joined with an
                             // underscore.
                             return test::engineName(std::get<0>(info.param)) + '_' + std::get<1>(info.param).name;
                         });

} // namespace
} // namespace ek
