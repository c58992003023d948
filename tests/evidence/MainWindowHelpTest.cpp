/*
 * Tests of the main window's Help menu, for both logins of the access suite: which help commands
 * each login may use, the colour legend built once from the grid's colours, F1 as the window's own
 * Help command, the program's about box shown over the window, and F1 in the batch scan window
 * opening that window's topic. Each test points the help window at the built help pages first.
 * Afterwards it deletes the help window and clears the about box, so no test sees another test's
 * help window or about box.
 */
#include "config/ColorLegend.h"
#include "evidence/BatchScanWindow.h"
#include "evidence/EvidenceGrid.h"
#include "tests/evidence/MainWindowFixture.h"
#include "ui/ContextHelp.h"
#include "ui/HelpWindow.h"
#include "ui/ProgramAbout.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

namespace ek::test {

class MainWindowHelp : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Topics open from the build's help pages, so a topic name such as index.html can be
        // checked after a command; the folder is cleared again in TearDown.
        HelpWindow::setHelpFolderForTests(QStringLiteral(EK_HELP_PAGES));
    }
    void TearDown() override
    {
        // The help window is deleted here so that none carries over into the next test's checks on
        // HelpWindow::instance().
        delete HelpWindow::instance();
        HelpWindow::setHelpFolderForTests({});
        setProgramAboutBox({});
        MainWindowFixture::TearDown();
    }

    // The window again over the same login, once the program has its about box.
    void reopenWithAboutBox(std::function<void(QWidget*)> showAboutBox)
    {
        // The about box is set before the window is built. The first test shows that a window
        // built while no box is set keeps miAbout disabled, and one built after the box is set has
        // it enabled.
        setProgramAboutBox(std::move(showAboutBox));
        // Unlike openWindow's context, this one has no version and no inventory; the module,
        // rights and login are reused, so no new login is scripted.
        EvidenceMainWindowContext context;
        context.evidence = module.get();
        context.rights = rights.get();
        // The old window goes before the new one is built over the same module and rights.
        window.reset();
        window = std::make_unique<EvidenceMainWindow>(context);
        ASSERT_TRUE(window->start());
    }

    QAction* act(const char* name) { return window->action(QLatin1String(name)); }
};

TEST_P(MainWindowHelp, HelpAndLegendAreForEveryUserAboutWhenTheProgramHasIt)
{
    // Each login gets its own openWindow, which rebuilds the suite, the modules and the window.
    for (const QString& login : {fullAccessUser, runOnlyUser}) {
        // Cleared on each pass, because the previous pass left a no-op about box set.
        setProgramAboutBox({});
        ASSERT_TRUE(openWindow(login)) << login.toStdString();
        EXPECT_TRUE(act("miHelp")->isEnabled()) << login.toStdString();
        EXPECT_TRUE(act("miLegend")->isEnabled()) << login.toStdString();
        // The window alone has no about box to show.
        EXPECT_FALSE(act("miAbout")->isEnabled()) << login.toStdString();
        reopenWithAboutBox([](QWidget*) {});
        EXPECT_TRUE(act("miAbout")->isEnabled()) << login.toStdString();
    }
}

TEST_P(MainWindowHelp, LegendIsMadeOnceWithTheGridsColours)
{
    ASSERT_TRUE(openWindow());
    EXPECT_EQ(window->legend(), nullptr);
    // The legend is built on the first trigger only.
    act("miLegend")->trigger();
    ColorLegend* legend = window->legend();
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(legend->isVisible());
    EXPECT_FALSE(legend->isModal());
    const QList<LegendPanel*> rows = legend->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->itemDescription(), QStringLiteral("Archived"));
    EXPECT_EQ(rows[0]->itemColor(), EvidenceGrid::archivedColour());
    EXPECT_EQ(rows[1]->itemDescription(), QStringLiteral("Evidence"));
    EXPECT_EQ(rows[1]->itemColor(), EvidenceGrid::evidenceColour());
    EXPECT_EQ(rows[2]->itemDescription(), QStringLiteral("Found Property"));
    EXPECT_EQ(rows[2]->itemColor(), EvidenceGrid::foundPropertyColour());
    for (const LegendPanel* row : rows)
        EXPECT_EQ(row->itemFontStyle(), LegendFontStyles());

    // Closed and asked for again: the same window, not a second one, with its three rows.
    legend->okButton()->click();
    EXPECT_FALSE(legend->isVisible());
    act("miLegend")->trigger();
    EXPECT_EQ(window->legend(), legend);
    EXPECT_TRUE(legend->isVisible());
    EXPECT_EQ(legend->itemCount(), 3);
    // Only one legend is a child of the window, so the second trigger reused the first legend.
    EXPECT_EQ(window->findChildren<ColorLegend*>().size(), 1);
}

TEST_P(MainWindowHelp, HelpCommandOpensTheContentsAndOwnsF1)
{
    ASSERT_TRUE(openWindow());
    EXPECT_EQ(act("miHelp")->shortcut(), QKeySequence(Qt::Key_F1));
    // F1 in the main window is its Help command, not the context help's.
    EXPECT_FALSE(ContextHelp::handlesHelpKey(window.get()));
    act("miHelp")->trigger();
    ASSERT_NE(HelpWindow::instance(), nullptr);
    // The Help command opens the contents page.
    EXPECT_EQ(HelpWindow::instance()->currentTopic(), QStringLiteral("index.html"));
}

TEST_P(MainWindowHelp, AboutShowsTheProgramsAboutBoxOverTheWindow)
{
    ASSERT_TRUE(openWindow());
    std::vector<QWidget*> shownOver;
    // The box only records the parent it is given, so the test can check what it was shown over.
    reopenWithAboutBox([&shownOver](QWidget* parent) { shownOver.push_back(parent); });
    act("miAbout")->trigger();
    ASSERT_EQ(shownOver.size(), 1u);
    EXPECT_EQ(shownOver[0], window.get());
}

TEST_P(MainWindowHelp, F1InTheBatchScanWindowOpensItsTopic)
{
    ASSERT_TRUE(openWindow());
    // A ContextHelp object is kept for the whole test; with it in place, F1 pressed in the batch
    // window opens the batch window's own topic.
    const ContextHelp contextHelp;
    BatchScanWindow batch(*module, true, window.get());
    batch.show();
    QTest::keyClick(&batch, Qt::Key_F1);
    ASSERT_NE(HelpWindow::instance(), nullptr);
    EXPECT_EQ(HelpWindow::instance()->currentTopic(), QStringLiteral("batch-scanning.html"));
}

INSTANTIATE_TEST_SUITE_P(Engines, MainWindowHelp, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace ek::test
