/*
 * Widget tests for the About box. They check that its title, rows and size come from the running
 * test binary's version information and the given details, and that a host program's names
 * override them. They cover the File Versions page, which lists loaded libraries in sortable
 * columns, and the OK button and Esc key that return to the About page. They also check the
 * database type reported for each engine, and that F1 opens the right help topic in the About box
 * and the login dialog.
 */
#include "access/LoginDialog.h"
#include "access/VersionInfo.h"
#include "app/AboutBox.h"
#include "app/ApplicationInfo.h"
#include "tests/support/TestDatabases.h"
#include "ui/ContextHelp.h"
#include "ui/HelpWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace ek::test {
namespace {

// Fixed details; only the program file follows the running binary, so the Version row can be
// checked against that binary's own version information.
AboutBoxDetails sampleDetails()
{
    AboutBoxDetails details;
    details.programFile = QCoreApplication::applicationFilePath();
    details.configurationFile = QStringLiteral("/etc/suite/WardLINE.Cfg/WardLINE.ini");
    details.databaseAccessType = QStringLiteral("PostgreSQL");
    return details;
}

// Texts of one column from top to bottom, in the order the tree currently shows them.
QStringList column(const QTreeWidget* list, int column)
{
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        texts << list->topLevelItem(row)->text(column);
    return texts;
}

// Names in mixed case and versions that sort differently as text than as numbers: as text "1" <
// "10" < "2" < "3", which the Version column check relies on.
std::optional<QList<LoadedModule>> fourModules()
{
    return QList<LoadedModule>{{QStringLiteral("beta"), QStringLiteral("2"), QStringLiteral("/b")},
                               {QStringLiteral("Alpha"), QStringLiteral("10"), QStringLiteral("/A")},
                               {QStringLiteral("gamma"), QStringLiteral("1"), QStringLiteral("/g")},
                               {QStringLiteral("Delta"), QStringLiteral("3"), QStringLiteral("/D")}};
}

// The names that a host program gives, restored afterwards.
class HostNames
{
public:
    // The current names are saved in the initializer list before being overwritten, so the
    // destructor restores them even when an ASSERT ends the test early.
    HostNames(const QString& longName, const QString& groupName)
        : m_longName(applicationInfo().longName), m_groupName(applicationInfo().longGroupName)
    {
        applicationInfo().longName = longName;
        applicationInfo().longGroupName = groupName;
    }
    ~HostNames()
    {
        applicationInfo().longName = m_longName;
        applicationInfo().longGroupName = m_groupName;
    }

private:
    QString m_longName, m_groupName;
};

} // namespace

TEST(AboutBox, RowsFromTheProgramsVersionInformation)
{
    AboutBox box(sampleDetails());
    const VersionInfo version(QCoreApplication::applicationFilePath());
    // ASSERT because every later expectation compares against version fields.
    ASSERT_TRUE(version.hasVersionInfo());
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About ") + version.fileDescription());
    EXPECT_EQ(box.rowValue(QStringLiteral("Program Group")), version.productName());
    EXPECT_EQ(box.rowValue(QStringLiteral("Module")), version.fileDescription());
    EXPECT_EQ(box.rowValue(QStringLiteral("Version")),
              QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral(" ") + version.fileVersion());
    EXPECT_EQ(box.rowValue(QStringLiteral("Configuration File")), QStringLiteral("/etc/suite/WardLINE.Cfg/WardLINE.ini"));
    EXPECT_EQ(box.rowValue(QStringLiteral("Database Access Type")), QStringLiteral("PostgreSQL"));
    EXPECT_EQ(box.size(), QSize(668, 360));
    EXPECT_FALSE(box.fileVersionsShown());
    EXPECT_EQ(box.fileVersionsButton()->text(), QStringLiteral("File &Versions"));
}

TEST(AboutBox, AHostProgramsNamesComeFirst)
{
    // Constructed before the box so the host names are in place when the box is built.
    const HostNames names(QStringLiteral("Property Room"), QStringLiteral("County Records"));
    AboutBox box(sampleDetails());
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Property Room"));
    EXPECT_EQ(box.rowValue(QStringLiteral("Module")), QStringLiteral("Property Room"));
    EXPECT_EQ(box.rowValue(QStringLiteral("Program Group")), QStringLiteral("County Records"));
}

TEST(AboutBox, FileVersionsListTheLoadedLibraries)
{
    AboutBox box(sampleDetails());
    box.fileVersionsButton()->click();
    ASSERT_TRUE(box.fileVersionsShown());
    const QTreeWidget* list = box.fileVersionsList();
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Name"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Version"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("Full Path"));
    // Found by name rather than by position, because which libraries are loaded and where they
    // sort depends on the machine.
    const int qtCore = column(list, AboutBox::NameColumn).indexOf(QStringLiteral("libQt6Core.so"));
    ASSERT_GE(qtCore, 0);
    EXPECT_EQ(list->topLevelItem(qtCore)->text(AboutBox::VersionColumn), QLatin1String(qVersion()));
    EXPECT_TRUE(QFileInfo(list->topLevelItem(qtCore)->text(AboutBox::PathColumn)).isAbsolute());
    // The program itself, with its own version.
    const int program = column(list, AboutBox::PathColumn).indexOf(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    ASSERT_GE(program, 0);
    EXPECT_EQ(list->topLevelItem(program)->text(AboutBox::VersionColumn),
              VersionInfo(QCoreApplication::applicationFilePath()).fileVersion());

    // Sorted by name at first, without regard to letter case.
    QStringList names = column(list, AboutBox::NameColumn);
    QStringList sorted = names;
    // Case-insensitive comparison puts "beta" before "Delta", where a plain comparison would put
    // "Delta" first because upper case sorts lower.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted);

    // OK goes back to the About page; so does Esc.
    box.findChild<QPushButton*>(QStringLiteral("btnVersionsOK"))->click();
    EXPECT_FALSE(box.fileVersionsShown());
    box.showFileVersions();
    ASSERT_TRUE(box.fileVersionsShown());
    // Shown before the key press so Esc reaches a visible widget; the box must still be visible
    // afterwards, so Esc only leaves the page and does not close the dialog.
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(box.fileVersionsShown());
    EXPECT_TRUE(box.isVisible());
}

TEST(AboutBox, HeaderClicksSortAndReverseWithoutRegardToCase)
{
    AboutBox box(sampleDetails());
    // Replaces the real module list with four fixed entries so every order below can be predicted.
    box.setModuleSnapshot(fourModules);
    box.showFileVersions();
    QTreeWidget* list = box.fileVersionsList();
    QHeaderView* header = list->header();
    EXPECT_EQ(column(list, 0), (QStringList{"Alpha", "beta", "Delta", "gamma"}));

    // Clicking the column already sorted (name, ascending at first) reverses it.
    Q_EMIT header->sectionClicked(AboutBox::NameColumn);
    EXPECT_TRUE(box.sortDescending());
    EXPECT_EQ(column(list, 0), (QStringList{"gamma", "Delta", "beta", "Alpha"}));

    // Another column sorts ascending, by text.
    Q_EMIT header->sectionClicked(AboutBox::VersionColumn);
    EXPECT_EQ(box.sortColumn(), int(AboutBox::VersionColumn));
    EXPECT_FALSE(box.sortDescending());
    EXPECT_EQ(column(list, 1), (QStringList{"1", "10", "2", "3"}));
    Q_EMIT header->sectionClicked(AboutBox::PathColumn);
    EXPECT_EQ(column(list, 2), (QStringList{"/A", "/b", "/D", "/g"}));
    // A second click on the same column reverses it.
    Q_EMIT header->sectionClicked(AboutBox::PathColumn);
    EXPECT_EQ(column(list, 2), (QStringList{"/g", "/D", "/b", "/A"}));

    // A new snapshot keeps the order chosen.
    box.showAboutPage();
    box.showFileVersions();
    EXPECT_EQ(column(list, 2), (QStringList{"/g", "/D", "/b", "/A"}));
}

TEST(AboutBox, WithoutASnapshotTheAboutPageStays)
{
    AboutBox box(sampleDetails());
    // A snapshot that yields nothing must leave the box on its About page instead of showing an
    // empty list.
    box.setModuleSnapshot([] { return std::optional<QList<LoadedModule>>(); });
    box.fileVersionsButton()->click();
    EXPECT_FALSE(box.fileVersionsShown());
}

class AboutBoxEngines : public ::testing::TestWithParam<Engine>
{
};

TEST_P(AboutBoxEngines, DatabaseAccessTypeIsTheEvidenceConnectionsEngine)
{
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
    TestDatabases databases(GetParam(), {QStringLiteral("Evidence")});
    const std::unique_ptr<WdSqlDatabase> evidence = databases.connect(QStringLiteral("Evidence"));
    // The access type follows the engine of the connection passed in; the program file still comes
    // from the running binary.
    const AboutBoxDetails details = programAboutDetails(*evidence);
    EXPECT_EQ(details.databaseAccessType,
              GetParam() == Engine::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"));
    EXPECT_EQ(details.programFile, QCoreApplication::applicationFilePath());
}

// One instance per engine from allEngines(), each named by engineParamName.
INSTANTIATE_TEST_SUITE_P(Engines, AboutBoxEngines, ::testing::ValuesIn(allEngines()), engineParamName);

class ContextHelpInStartWindows : public ::testing::Test
{
protected:
    void SetUp() override { HelpWindow::setHelpFolderForTests(QStringLiteral(EK_HELP_PAGES)); }
    void TearDown() override
    {
        // Deletes the help window so the next test starts without one, then clears the folder
        // override.
        delete HelpWindow::instance();
        HelpWindow::setHelpFolderForTests({});
    }
    ContextHelp contextHelp;
};

TEST_F(ContextHelpInStartWindows, F1InTheAboutBoxAndTheLoginDialog)
{
    AboutBox box(sampleDetails());
    box.show();
    // F1 in the About box opens the index page of the help.
    QTest::keyClick(&box, Qt::Key_F1);
    ASSERT_NE(HelpWindow::instance(), nullptr);
    EXPECT_EQ(HelpWindow::instance()->currentTopic(), QStringLiteral("index.html"));
    box.hide();

    LoginDialog login;
    login.show();
    QTest::keyClick(&login, Qt::Key_F1);
    // The login dialog reaches the same help window but opens its own anchor on the index page.
    EXPECT_EQ(HelpWindow::instance()->currentTopic(), QStringLiteral("index.html#login"));
}

} // namespace ek::test
