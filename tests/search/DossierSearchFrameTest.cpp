/*
 * Checks the generic search frame through TwoTabFrame, a two-page subclass over a four-row PEOPLE
 * table, once for each engine that is available. Each test gets fresh databases, a fresh table and
 * a fresh frame from SetUp. ids() reads the frame's results back through the shared WdMSQuery, and
 * TearDown checks that every prompt a test scripted on its ScriptedPrompter was shown. The tests
 * cover the commands and their keys, the hidden Advanced tab, the saved search string and its
 * summary, counting and the results limit, reopening a saved search, the function keys and
 * database errors.
 */
#include "search/DossierSearchFrame.h"
#include "db/WdMSQuery.h"
#include "search/ConditionLineList.h"
#include "search/FilterControls.h"
#include "search/StringFilter.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestDatabases.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// The smallest concrete frame: a name on one tab, a city on the other, over one table.
class TwoTabFrame : public DossierSearchFrame
{
  public:
    // The edits must exist before createFilters binds them, so it is called here after they are
    // made; a virtual call from the base constructor could not reach this override.
    explicit TwoTabFrame(SearchableList* people)
    {
        setList(people);
        nameEdit = new QLineEdit;
        cityEdit = new QLineEdit;
        addSearchPage(nameEdit, QStringLiteral("Names (&1)"));
        addSearchPage(cityEdit, QStringLiteral("Places (&2)"));
        createFilters(filterList());
        // Only group 0, the filter of the Names page, is switched on, matching the first tab being
        // current.
        filterList().setGroupsEnabled({0}, true);
        filterList().updateAllControls();
    }
    QLineEdit* nameEdit;
    QLineEdit* cityEdit;
    int completed = 0;

  protected:
    // Each filter is a non-exact StringFilter tied to one edit, and its group index is the page it
    // sits on: 0 for Names and 1 for Places.
    void createFilters(FilterList& list) override
    {
        auto add = [&](const QString& field, const QString& title, int group, QLineEdit* edit) {
            auto* f = list.add(std::make_unique<StringFilter>(field, QString()));
            f->setExactMatch(false);
            f->setFieldTitle(title);
            f->setGroupIndex(group);
            controls().bindEdit(*f, edit, 20, true);
        };
        add(QStringLiteral("NAME"), QStringLiteral("Name"), 0, nameEdit);
        add(QStringLiteral("CITY"), QStringLiteral("City of Residence"), 1, cityEdit);
    }
    // Counts completions and forwards to the base, so the count label and onSearchComplete still
    // run; SearchCountsAndTellsTheHost checks both.
    void doSearchComplete() override
    {
        ++completed;
        DossierSearchFrame::doSearchComplete();
    }
};

class DossierSearchFrameTest : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        dbs = std::make_unique<TestDatabases>(GetParam(), QStringList{QStringLiteral("Evidence")});
        db = dbs->connect(QStringLiteral("Evidence"));
        db->executeNonQuery(
            QStringLiteral("CREATE TABLE PEOPLE (ID INTEGER NOT NULL, NAME VARCHAR(40), CITY VARCHAR(40))"));
        // IDs are 0 to 3 in row order, so a partial name search for bak matches BAKER and BAKERS
        // and gives IDs 1 and 2.
        const char* rows[][2] = {
            {"ADAMS", "BOSTON"}, {"BAKER", "BOSTON"}, {"BAKERS", "DENVER"}, {"CLARK", "DENVER"}};
        for (int i = 0; i < 4; ++i)
            db->exec(QStringLiteral("INSERT INTO PEOPLE (ID, NAME, CITY) VALUES (:I, :N, :C)"),
                     {{"I", i}, {"N", rows[i][0]}, {"C", rows[i][1]}});
        // The statement is held as separate lines; the 1=1 condition matches every row, and ORDER
        // BY ID keeps ids() in a fixed order.
        query = std::make_unique<WdMSQuery>(
            db.get(),
            QStringList{QStringLiteral("SELECT ID, NAME, CITY"), QStringLiteral("FROM PEOPLE"),
                        QStringLiteral("WHERE"), QStringLiteral("1=1"), QStringLiteral("ORDER BY ID")});
        people = std::make_unique<ConditionLineList>(*query);
        frame = std::make_unique<TwoTabFrame>(people.get());
    }
    // Fails the test if a prompt it scripted was never shown.
    void TearDown() override { EXPECT_TRUE(prompts.scriptDone()); }

    // Column 0 of each result row is ID, so this lists the matched IDs in query order.
    QList<int> ids() const
    {
        QList<int> result;
        for (int row = 0; row < query->recordCount(); ++row)
            result << query->valueAt(row, 0).toInt();
        return result;
    }

    // Declared first, so it is built before, and destroyed after, the databases and the frame.
    ScriptedPrompter prompts;
    std::unique_ptr<TestDatabases> dbs;
    std::unique_ptr<WdSqlDatabase> db;
    std::unique_ptr<WdMSQuery> query;
    std::unique_ptr<ConditionLineList> people;
    std::unique_ptr<TwoTabFrame> frame;
};

} // namespace

TEST_P(DossierSearchFrameTest, CommandsCaptionsAndKeys)
{
    struct Expected
    {
        QAction* action;
        const char* text;
        Qt::Key key;
    };
    for (const Expected& e : {Expected{frame->searchAction(), "&Search", Qt::Key_F8},
                              Expected{frame->saveSearchAction(), "Save Sea&rch", Qt::Key_F9},
                              Expected{frame->clearAction(), "&Clear", Qt::Key_F10}}) {
        EXPECT_EQ(e.action->text(), e.text);
        EXPECT_EQ(e.action->shortcut(), QKeySequence(e.key));
        EXPECT_EQ(e.action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
        EXPECT_TRUE(frame->actions().contains(e.action));
    }
    QStringList buttons;
    for (QPushButton* b : frame->findChildren<QPushButton*>())
        buttons << b->text();
    // The button captions drop the ampersand and add the key, so the command &Search on F8 shows
    // as Search (F8).
    EXPECT_EQ(buttons, (QStringList{"Search (F8)", "Save Search (F9)", "Clear (F10)"}));
    EXPECT_EQ(frame->advancedSearchCheckBox()->text(), "Adv Search");
    EXPECT_EQ(frame->advancedSearchCheckBox()->toolTip(), "Advanced Search");
    EXPECT_EQ(frame->countLabel()->text(), "0");
}

TEST_P(DossierSearchFrameTest, AdvancedTabStaysLastAndHiddenUntilAdvancedSearch)
{
    // Two search pages and the Advanced page after them make three tabs, with Advanced at index 2.
    EXPECT_EQ(frame->pages()->count(), 3);
    EXPECT_EQ(frame->advancedPageIndex(), 2);
    EXPECT_EQ(frame->pages()->tabText(2), "Advanced (&9)");
    EXPECT_FALSE(frame->pages()->isTabVisible(2));
    frame->setAdvancedSearchEnabled(true);
    EXPECT_TRUE(frame->pages()->isTabVisible(2));
    EXPECT_TRUE(frame->advancedSearchCheckBox()->isChecked());
    frame->setAdvancedSearchEnabled(false);
    EXPECT_FALSE(frame->pages()->isTabVisible(2));
    EXPECT_FALSE(frame->advancedSearchCheckBox()->isChecked());
}

TEST_P(DossierSearchFrameTest, SearchStringAndSummaryHeading)
{
    frame->nameEdit->setText("BAKER");
    // The search string is two leading characters, here 00 for the first page without advanced
    // search, followed by the filter list's own state.
    const QString state = frame->searchString();
    EXPECT_TRUE(state.startsWith("00"));
    EXPECT_EQ(frame->filterList().stateStr(), state.mid(2));
    const QString line = frame->filterList().item(0)->formatSummaryLine("BAKER");
    // The heading is the page caption without its accelerator, upper-cased, plus SEARCH; the row
    // of = is as long as the summary line below it, not as long as the heading.
    EXPECT_EQ(frame->searchSummary(), "NAMES SEARCH\r\n" + QString(line.size(), u'=') + "\r\n" + line);

    frame->selectPage(1);
    // On the Places page with an empty city the string is 10: page 1, no advanced search and no
    // filter state. The summary is the heading with an empty underline and no line.
    EXPECT_EQ(frame->searchString(), "10");
    EXPECT_EQ(frame->searchSummary(), "PLACES SEARCH\r\n\r\n");
}

TEST_P(DossierSearchFrameTest, SearchCountsAndTellsTheHost)
{
    int told = 0;
    frame->onSearchComplete = [&] { ++told; };
    // Lower-case partial text still matches because the filter is not exact; BAKER and BAKERS have
    // IDs 1 and 2.
    frame->nameEdit->setText("bak");
    frame->searchAction()->trigger();
    EXPECT_EQ(ids(), (QList<int>{1, 2}));
    EXPECT_EQ(frame->countLabel()->text(), "2");
    EXPECT_EQ(told, 1);
    EXPECT_EQ(frame->completed, 1);
    // A finished search leaves the filter list unmodified.
    EXPECT_FALSE(frame->filterList().modified());
}

TEST_P(DossierSearchFrameTest, ExactlyTheLimitWarnsOnce)
{
    // With four rows and a limit of four, the result fills the limit exactly, and that already
    // counts as limited.
    frame->filterList().resultsLimit = 4;
    prompts.expectWarning(QStringLiteral(
        "Requested search was limited to the first 4 matches.\r\n\t     Please be more specific."));
    frame->searchAction()->trigger();
    EXPECT_EQ(frame->countLabel()->text(), "4");
    EXPECT_EQ(frame->countLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    // Showing the count again does not warn again.
    frame->updateResultCountDisplay(false);
    EXPECT_EQ(frame->countLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_P(DossierSearchFrameTest, OpeningASavedSearchRunsIt)
{
    frame->selectPage(1);
    frame->cityEdit->setText("DENVER");
    const QString saved = frame->searchString();
    // A second frame over the same list. Opening the saved string selects page 1, refills the city
    // and runs the search, so the shared query holds the DENVER IDs 2 and 3.
    TwoTabFrame other(people.get());
    other.setSearchString(saved);
    EXPECT_EQ(other.pages()->currentIndex(), 1);
    EXPECT_EQ(other.cityEdit->text(), "DENVER");
    EXPECT_EQ(ids(), (QList<int>{2, 3}));
    EXPECT_EQ(other.completed, 1);
}

TEST_P(DossierSearchFrameTest, SaveHandsStateAndSummaryToTheHost)
{
    frame->setAdvancedSearchEnabled(true);
    frame->nameEdit->setText("ADAMS");
    frame->selectPage(1);
    frame->cityEdit->setText("BOSTON");
    QString state, summary;
    frame->onSaveSearch = [&](const QString& s, const QString& m) {
        state = s;
        summary = m;
    };
    frame->saveSearchAction()->trigger();
    // Page 1 with advanced search gives 11. Advanced search keeps the name condition across the
    // tab switch, so the summary has a heading, an underline and two lines, and the memo shows
    // those two lines.
    EXPECT_TRUE(state.startsWith("11"));
    EXPECT_EQ(summary.split("\r\n").size(), 4);
    EXPECT_TRUE(frame->pages()->isTabVisible(frame->advancedPageIndex()));
    EXPECT_EQ(frame->summaryMemo()->toPlainText().split('\n').size(), 2);
}

TEST_P(DossierSearchFrameTest, FunctionKeysWorkFromAnyFieldOfTheFrame)
{
    // The shortcuts have WidgetWithChildrenShortcut scope, so the frame must be shown and active
    // for key clicks on its edit to reach them.
    frame->show();
    QApplication::setActiveWindow(frame.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    frame->nameEdit->setFocus();
    frame->nameEdit->setText("bak");
    QTest::keyClick(frame->nameEdit, Qt::Key_F8);
    EXPECT_EQ(ids(), (QList<int>{1, 2}));

    int saved = 0;
    frame->onSaveSearch = [&](const QString&, const QString&) { ++saved; };
    QTest::keyClick(frame->nameEdit, Qt::Key_F9);
    EXPECT_EQ(saved, 1);

    QTest::keyClick(frame->nameEdit, Qt::Key_F10);
    EXPECT_EQ(frame->nameEdit->text(), "");
    // Clear empties the edits but does not search again, so the list still holds IDs 1 and 2.
    EXPECT_EQ(ids(), (QList<int>{1, 2}));
}

TEST_P(DossierSearchFrameTest, DatabaseErrorsPassToTheCaller)
{
    db->executeNonQuery(QStringLiteral("DROP TABLE PEOPLE"));
    // With the table gone, the search's database error leaves applySearch as an exception, and
    // doSearchComplete is never reached.
    EXPECT_ANY_THROW(frame->applySearch());
    EXPECT_EQ(frame->completed, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, DossierSearchFrameTest, ::testing::ValuesIn(allEngines()), engineParamName);
