/*
 * Checks the help system in four ways. It checks the HTML pages in the source help folder, making
 * sure every contents entry has its page and title, every link resolves, and every window topic
 * names a real page and anchor. It checks how helpTopicForWindow picks a topic by walking up a
 * widget's parents. It checks the single HelpWindow: showing topics, history, missing files and
 * parenting under a modal dialog. It checks how ContextHelp turns an F1 press into a help topic.
 * The fixture points HelpWindow at the source pages and deletes its instance after each test, so
 * every test starts with no help window open.
 */
#include "tests/support/ScriptedPrompter.h"
#include "ui/ContextHelp.h"
#include "ui/HelpTopics.h"
#include "ui/HelpWindow.h"
#include "ui/InputBoxGeneric.h"
#include "ui/ProgressWindow.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace ek {
// Lives in namespace ek so googletest finds it by argument-dependent lookup and prints a failing
// parameter as window -> topic.
void PrintTo(const WindowHelpTopic& topic, std::ostream* os)
{
    *os << topic.window << " -> " << topic.topic;
}
} // namespace ek

namespace ek::test {
namespace {

// Every page check and the fixture read from this one folder, named by the EK_HELP_PAGES macro.
const QString sourcePages = QStringLiteral(EK_HELP_PAGES);

QString readPage(const QString& page)
{
    // A page name is resolved relative to the source folder, so "custody.html" means the copy in
    // sourcePages.
    QFile file(QDir(sourcePages).filePath(page));
    // A file that can't be opened gives an empty string, and callers treat empty as missing, so an
    // existing but empty page also counts as missing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The anchors a page defines (<a name="..."> or id="...").
QSet<QString> anchorsOf(const QString& html)
{
    QSet<QString> anchors;
    // Static, so the pattern is compiled once. It matches name= or id= on any element, not just
    // <a>, so <div id="x"> also yields "x".
    static const QRegularExpression anchor(QStringLiteral("(?:name|id)=\"([^\"]+)\""));
    for (auto it = anchor.globalMatch(html); it.hasNext();)
        anchors.insert(it.next().captured(1));
    return anchors;
}

// A topic names a page that exists and, when it has one, an anchor of that page.
::testing::AssertionResult topicExists(const QString& topic)
{
    // The page is read from sourcePages, so the check is against the source pages and not any
    // installed copy.
    const QString page = helpPageOfTopic(topic);
    const QString html = readPage(page);
    if (html.isEmpty())
        return ::testing::AssertionFailure() << "no page " << page.toStdString();
    // Everything after the first '#' is the anchor: "custody.html#entry" gives "entry", and a
    // topic with no '#' gives an empty string, which skips the anchor check.
    const QString anchor = topic.section(QLatin1Char('#'), 1);
    if (!anchor.isEmpty() && !anchorsOf(html).contains(anchor))
        return ::testing::AssertionFailure() << page.toStdString() << " has no anchor " << anchor.toStdString();
    return ::testing::AssertionSuccess();
}

class HelpFixture : public ::testing::Test
{
protected:
    // showTopic needs real files, so each fixture test starts from the source pages.
    void SetUp() override { HelpWindow::setHelpFolderForTests(sourcePages); }
    void TearDown() override
    {
        // Deleting the single window here keeps one test's window from leaking into the next;
        // several tests expect instance() to be null until they open help.
        delete HelpWindow::instance();
        // An empty folder restores the default location beside the program, as the
        // PagesAreReadOnly test shows.
        HelpWindow::setHelpFolderForTests({});
    }
};

} // namespace

TEST(HelpPages, EveryContentsPageExistsAndHasATitle)
{
    // Without this guard an empty contents list would let the loop below pass having checked
    // nothing.
    ASSERT_FALSE(helpContents().isEmpty());
    EXPECT_EQ(helpIndexTopic(), QStringLiteral("index.html"));
    for (const HelpPage& page : helpContents()) {
        const QString html = readPage(QLatin1String(page.file));
        ASSERT_FALSE(html.isEmpty()) << page.file;
        EXPECT_TRUE(html.contains(QStringLiteral("<title>") + QLatin1String(page.title) + QStringLiteral("</title>")))
            << page.file << " is not titled " << page.title;
    }
}

// Every page in the help folder is reachable from the contents, and every link in a page leads to a
// page and anchor that exist.
TEST(HelpPages, LinksLeadToExistingPagesAndAnchors)
{
    QSet<QString> listed;
    for (const HelpPage& page : helpContents())
        listed.insert(QLatin1String(page.file));
    const QStringList files = QDir(sourcePages).entryList({QStringLiteral("*.html")}, QDir::Files);
    // Comparing as sets fails both on a page file missing from the contents and on a contents
    // entry without a file. Duplicates collapse, so one page listed twice goes unnoticed.
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()), listed);

    static const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
    for (const QString& file : files) {
        const QString html = readPage(file);
        for (auto it = link.globalMatch(html); it.hasNext();) {
            QString target = it.next().captured(1);
            // Stylesheet links are only checked to exist; they have no anchors to resolve.
            if (target.endsWith(QLatin1String(".css"))) {
                EXPECT_TRUE(QFile::exists(QDir(sourcePages).filePath(target))) << file.toStdString();
                continue;
            }
            // A same-page link such as "#top" inside custody.html becomes "custody.html#top", so
            // topicExists checks it against the page it sits in.
            if (target.startsWith(QLatin1Char('#')))
                target.prepend(file);
            EXPECT_TRUE(topicExists(target)) << "link in " << file.toStdString();
        }
    }
}

class WindowTopics : public ::testing::TestWithParam<WindowHelpTopic>
{
};

TEST_P(WindowTopics, NameAnExistingPageAndAnchor)
{
    EXPECT_TRUE(topicExists(QLatin1String(GetParam().topic)));
}

// windowHelpTopics() is copied into a vector for ValuesIn. The name generator labels each case
// with its window name, so a failure says which window's topic is broken.
INSTANTIATE_TEST_SUITE_P(Windows, WindowTopics,
                         ::testing::ValuesIn(std::vector<WindowHelpTopic>(windowHelpTopics().begin(), windowHelpTopics().end())),
                         [](const ::testing::TestParamInfo<WindowHelpTopic>& info) {
                             return std::string(info.param.window);
                         });

// The rules traced below are these. frmEvidenceMain's own topic is the index. BatchScanForm has
// its own topic. The unnamed dialog and the plain child inherit BatchScanForm's topic through
// their parent. An unknown name, and null, fall back to index.html.
TEST(HelpTopicsForWindows, OwnTopicOwnersTopicOrTheIndex)
{
    QWidget main;
    main.setObjectName(QStringLiteral("frmEvidenceMain"));
    QDialog batch(&main);
    batch.setObjectName(QStringLiteral("BatchScanForm"));
    QDialog message(&batch); // a window without a topic of its own
    QWidget childOfBatch(&batch);
    QWidget stranger;
    stranger.setObjectName(QStringLiteral("somethingElse"));

    EXPECT_EQ(helpTopicForWindow(&main), QStringLiteral("index.html"));
    EXPECT_EQ(helpTopicForWindow(&batch), QStringLiteral("batch-scanning.html"));
    EXPECT_EQ(helpTopicForWindow(&message), QStringLiteral("batch-scanning.html"));
    EXPECT_EQ(helpTopicForWindow(&childOfBatch), QStringLiteral("batch-scanning.html"));
    EXPECT_EQ(helpTopicForWindow(&stranger), QStringLiteral("index.html"));
    EXPECT_EQ(helpTopicForWindow(nullptr), QStringLiteral("index.html"));
}

TEST_F(HelpFixture, OpensAtTheTopicWithItsContentsEntrySelected)
{
    // The topic carries an anchor, and the contents selection below is still the entry for
    // custody.html, so selection is matched on the page alone.
    HelpWindow* window = HelpWindow::showTopic(QStringLiteral("custody.html#entry"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->currentTopic(), QStringLiteral("custody.html#entry"));
    // Checking the rendered text proves the page was loaded, not just that the topic string was
    // recorded.
    EXPECT_TRUE(window->browser()->toPlainText().contains(QStringLiteral("Adding a custody entry to one item")));
    ASSERT_NE(window->contents()->currentItem(), nullptr);
    EXPECT_EQ(window->contents()->currentItem()->text(), QStringLiteral("Custody entries and storage locations"));
    // The list holds exactly one item per helpContents() entry.
    EXPECT_EQ(window->contents()->count(), helpContents().size());

    // One window for the program: the next topic opens in it.
    EXPECT_EQ(HelpWindow::showTopic(QStringLiteral("inventories.html#scanning")), window);
    EXPECT_EQ(window->currentTopic(), QStringLiteral("inventories.html#scanning"));
}

TEST_F(HelpFixture, BackAndForwardFollowThePagesSeen)
{
    HelpWindow* window = HelpWindow::showTopic(QStringLiteral("index.html"));
    ASSERT_NE(window, nullptr);
    // This builds the history index → configuration → labels-reports. Two backs return to index,
    // and forward steps to configuration again.
    window->openTopic(QStringLiteral("configuration.html"));
    window->openTopic(QStringLiteral("labels-reports.html"));
    window->back();
    EXPECT_EQ(window->currentTopic(), QStringLiteral("configuration.html"));
    window->back();
    EXPECT_EQ(window->currentTopic(), QStringLiteral("index.html"));
    window->forward();
    EXPECT_EQ(window->currentTopic(), QStringLiteral("configuration.html"));

    // A click in the contents list opens that page.
    QListWidgetItem* inventories = window->contents()->findItems(QStringLiteral("Inventories"), Qt::MatchExactly).value(0);
    ASSERT_NE(inventories, nullptr);
    // Emitting the signal directly drives the click handler without simulating a mouse press.
    Q_EMIT window->contents()->itemClicked(inventories);
    EXPECT_EQ(window->currentTopic(), QStringLiteral("inventories.html"));
}

TEST_F(HelpFixture, AMissingPageIsReportedAndNothingOpens)
{
    QTemporaryDir empty;
    // An empty temporary folder makes custody.html missing, while the error text still names the
    // full path it looked for, without the "#entry" anchor.
    HelpWindow::setHelpFolderForTests(empty.path());
    const QString path = QDir(empty.path()).filePath(QStringLiteral("custody.html"));
    {
        // The inner scope limits the scripted prompter to this one showTopic call. The failed open
        // must raise exactly the expected error and return null.
        ScriptedPrompter prompter;
        prompter.expectError(QStringLiteral("Help file '") + path + QStringLiteral("' not found."));
        EXPECT_EQ(HelpWindow::showTopic(QStringLiteral("custody.html#entry")), nullptr);
    }
    // A failed open leaves no window behind.
    EXPECT_EQ(HelpWindow::instance(), nullptr);
}

TEST_F(HelpFixture, PagesAreReadOnlyFromTheFolderBesideTheProgram)
{
    HelpWindow::setHelpFolderForTests({});
    EXPECT_EQ(HelpWindow::helpFolder(), QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help")));
    // pagePath drops the anchor and joins the page to the help folder.
    EXPECT_EQ(HelpWindow::pagePath(QStringLiteral("custody.html#entry")),
              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/custody.html")));
}

TEST_F(HelpFixture, WhileAModalWindowIsUpTheHelpBelongsToIt)
{
    // Held in a unique_ptr so that reset() can destroy the dialog partway through the test.
    auto modal = std::make_unique<QDialog>();
    modal->setWindowModality(Qt::ApplicationModal);
    modal->show();
    ASSERT_EQ(QApplication::activeModalWidget(), modal.get());
    HelpWindow* window = HelpWindow::showTopic(QStringLiteral("batch-scanning.html"));
    ASSERT_NE(window, nullptr);
    // Parented to the active modal dialog, yet still a top-level window. Its visibility is checked
    // below while the modal dialog is still up.
    EXPECT_EQ(window->parentWidget(), modal.get());
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());

    // The modal window goes, and the help with it; the next help is a window of its own.
    modal.reset();
    // Destroying the parent takes the help window with it, and instance() must then report null
    // rather than keep a stale pointer.
    EXPECT_EQ(HelpWindow::instance(), nullptr);
    window = HelpWindow::showTopic(QStringLiteral("index.html"));
    ASSERT_NE(window, nullptr);
    // With no modal dialog active, the new help window gets no parent.
    EXPECT_EQ(window->parentWidget(), nullptr);
}

// Each test body runs with a ContextHelp object alive, and the F1 presses below expect it to turn
// them into help.
class ContextHelpTest : public HelpFixture
{
protected:
    ContextHelp contextHelp;
};

TEST_F(ContextHelpTest, F1InAWindowOpensItsTopic)
{
    QWidget main;
    main.setObjectName(QStringLiteral("frmEvidenceMain"));
    QDialog batch(&main);
    batch.setObjectName(QStringLiteral("BatchScanForm"));
    batch.show();
    // The key goes to the dialog itself; its own name, BatchScanForm, decides the topic.
    QTest::keyClick(&batch, Qt::Key_F1);
    ASSERT_NE(HelpWindow::instance(), nullptr);
    EXPECT_EQ(HelpWindow::instance()->currentTopic(), QStringLiteral("batch-scanning.html"));
}

// The program's own small windows take the topic of the window they were opened from.
TEST_F(ContextHelpTest, F1InAnInputBoxOrProgressWindowOpensItsOwnersTopic)
{
    QDialog inventory;
    inventory.setObjectName(QStringLiteral("frmInventoryRecord"));
    InputBoxRequest request;
    request.caption = QStringLiteral("Search");
    request.message = QStringLiteral("Scan Barcode");
    request.maxLength = 15;
    // The input box has no topic of its own, so its parent frmInventoryRecord supplies
    // "inventories.html#record", anchor included.
    InputBoxGeneric input(request, &inventory);
    input.show();
    QTest::keyClick(&input, Qt::Key_F1);
    ASSERT_NE(HelpWindow::instance(), nullptr);
    EXPECT_EQ(HelpWindow::instance()->currentTopic(), QStringLiteral("inventories.html#record"));

    QDialog configuration;
    configuration.setObjectName(QStringLiteral("frmConfig"));
    ProgressWindow progress(QStringLiteral("Working"), &configuration);
    progress.show();
    QTest::keyClick(&progress, Qt::Key_F1);
    // No null check here, because the help window opened by the first press stays open and is
    // reused for this second topic.
    EXPECT_EQ(HelpWindow::instance()->currentTopic(), QStringLiteral("configuration.html"));
}

TEST_F(ContextHelpTest, AWindowWithItsOwnF1CommandKeepsIt)
{
    QDialog recordView;
    recordView.setObjectName(QStringLiteral("frmEVRecordView"));
    // An action bound to plain F1 marks the window as owning the key, so handlesHelpKey turns
    // false and the press reaches the action instead of help.
    auto* editInformation = new QAction(QStringLiteral("Edit &Information"), &recordView);
    editInformation->setShortcut(QKeySequence(Qt::Key_F1));
    recordView.addAction(editInformation);
    EXPECT_FALSE(ContextHelp::handlesHelpKey(&recordView));
    recordView.show();
    QTest::keyClick(&recordView, Qt::Key_F1);
    EXPECT_EQ(HelpWindow::instance(), nullptr);

    // Other keys are left alone, and F1 with a modifier too.
    QDialog batch;
    batch.setObjectName(QStringLiteral("BatchScanForm"));
    EXPECT_TRUE(ContextHelp::handlesHelpKey(&batch));
    batch.show();
    QTest::keyClick(&batch, Qt::Key_F2);
    // Shift+F1 is treated like any other key and opens nothing.
    QTest::keyClick(&batch, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(HelpWindow::instance(), nullptr);
}

TEST_F(ContextHelpTest, F1InTheHelpWindowDoesNotReopenIt)
{
    HelpWindow* window = HelpWindow::showTopic(QStringLiteral("custody.html"));
    ASSERT_NE(window, nullptr);
    // The help window never claims F1 itself, so pressing it in the browser leaves the page shown
    // unchanged.
    EXPECT_FALSE(ContextHelp::handlesHelpKey(window));
    QTest::keyClick(window->browser(), Qt::Key_F1);
    EXPECT_EQ(window->currentTopic(), QStringLiteral("custody.html"));
}

} // namespace ek::test
