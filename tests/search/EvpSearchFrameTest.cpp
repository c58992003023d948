/*
 * Drives the evidence search frame over an EvpSearchWorld on each available engine: its tabs,
 * fields, saved search strings, direct searches and lookup lists. Each TEST_P of
 * EvpSearchFrameTest gets a fresh world and frame from SetUp. Results are read back as sorted
 * property numbers from the module's item table, and by TearDown the fixture's ScriptedPrompter
 * must have shown every expected warning or error. Two more parameterised suites build their own
 * world for each case. EvpSearchHostileText checks that text special to SQL or LIKE matches only
 * itself, and EvpSearchTypedDate checks how a typed Recovered date is read or refused under a
 * workstation locale.
 */
#include "search/EvpSearchFrame.h"
#include "db/Barcodes.h"
#include "search/EvpSearchDefinition.h"
#include "search/FilterControls.h"
#include "search/LookupComboBox.h"
#include "search/OptionalDateEdit.h"
#include "search/StateString.h"
#include "search/StringFilter.h"
#include "search/SubQueryFilter.h"
#include "tests/search/DateLocaleScope.h"
#include "tests/search/EvpSearchFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDate>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// Matches the warning shown when resultsLimit is 5.
const QString kLimitWarning =
    QStringLiteral("Requested search was limited to the first 5 matches.\r\n\t     Please be more specific.");

// Sends the focus event straight to the widget, so its on-enter handling runs without a shown
// window, then lets posted events run.
void enter(QWidget* w)
{
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w, &in);
    QCoreApplication::processEvents();
}

// The matching focus-out, which runs the field's on-leave handling.
void leave(QWidget* w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w, &out);
    QCoreApplication::processEvents();
}

class EvpSearchFrameTest : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        world = std::make_unique<EvpSearchWorld>(GetParam());
        // Built after the world, from the sources the world exposes.
        frame = std::make_unique<EvpSearchFrame>(world->sources);
    }
    void TearDown() override
    {
        if (prompts) {
            EXPECT_TRUE(prompts->scriptDone());
        }
    }

    // A failed cast records a failure naming the field and returns null; callers that need the
    // control ASSERT on it.
    QLineEdit* edit(const char* fieldName) const
    {
        auto* e = qobject_cast<QLineEdit*>(frame->fieldControl(QString::fromLatin1(fieldName)));
        EXPECT_NE(e, nullptr) << fieldName;
        return e;
    }
    LookupComboBox* list(const char* fieldName) const
    {
        auto* b = qobject_cast<LookupComboBox*>(frame->fieldControl(QString::fromLatin1(fieldName)));
        EXPECT_NE(b, nullptr) << fieldName;
        return b;
    }
    QCheckBox* box(const char* fieldName) const
    {
        auto* b = qobject_cast<QCheckBox*>(frame->fieldControl(QString::fromLatin1(fieldName)));
        EXPECT_NE(b, nullptr) << fieldName;
        return b;
    }
    // Runs the search and returns the resulting property numbers, sorted.
    QStringList search()
    {
        frame->searchAction()->trigger();
        return world->listedNumbers();
    }

    // Created with the fixture, before SetUp builds the world, so it is in place for any prompt
    // the frame raises.
    std::unique_ptr<ScriptedPrompter> prompts = std::make_unique<ScriptedPrompter>();
    std::unique_ptr<EvpSearchWorld> world;
    std::unique_ptr<EvpSearchFrame> frame;
};

} // namespace

// The list is given the condition of no rows but not read: its window reads it once it has a user.
TEST_P(EvpSearchFrameTest, StartsOnTheFirstTabWithItsListShowingNothing)
{
    QTabWidget* pages = frame->pages();
    const QStringList captions{"Offense/Exhibit (&1)", "Article (&2)", "Officer (&3)", "Person (&4)",
                               "Analysis (&5)",        "Misc (&6)",    "Advanced (&9)"};
    ASSERT_EQ(pages->count(), captions.size());
    for (int i = 0; i < pages->count(); ++i)
        EXPECT_EQ(pages->tabText(i), captions[i]);
    // Index 6, the Advanced tab, stays hidden until advanced search is switched on.
    EXPECT_FALSE(pages->isTabVisible(6));
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_FALSE(world->module->tblEvpPrp().isActive());
    EXPECT_EQ(frame->countLabel()->text(), "0");
    EXPECT_FALSE(frame->advancedSearchEnabled());
    // Running the list proves that the condition it holds matches no rows.
    world->module->mainList().run();
    EXPECT_EQ(world->module->tblEvpPrp().recordCount(), 0);
}

// The articles in use are read from the whole item table: only a user in the article field reads them,
// not the frame being built or its fields being switched on and off with their pages.
TEST_P(EvpSearchFrameTest, NothingReadsTheArticlesInUseUntilTheUserIsInTheArticleField)
{
    EXPECT_FALSE(world->module->qryPropertyInUse().isActive());
    frame->selectPage(EvpSearchFrame::ArticlePage);
    frame->selectPage(EvpSearchFrame::OffensePage);
    frame->clearAll();
    EXPECT_FALSE(world->module->qryPropertyInUse().isActive());
    frame->selectPage(EvpSearchFrame::ArticlePage);
    enter(list("UPPER(T.DESCRIPTION)"));
    EXPECT_TRUE(world->module->qryPropertyInUse().isActive());
}

TEST_P(EvpSearchFrameTest, TheFiltersInListOrder)
{
    struct Expected
    {
        const char* field;
        const char* title;
        int group;
    };
    const Expected expected[] = {
        {"OFFENSENO", "Offense Number", 0},
        {"F.OFFENSE", "Offense Description", 0},
        {"F.EVPNO", "Property Number", 0},
        {"SUBSTR('               ' || EXHIBITNO, LENGTH(EXHIBITNO) + 1, 15)", "Exhibit Number", 0},
        {"AnalysisID", "Analysis Status", 0},
        {"/*In Custody*/Custody", "In Custody", 0},
        {"/*Not In Custody*/Custody", "Not In Custody", 0},
        {"UPPER(T.DESCRIPTION)", "ARTICLE", 1},
        {"DESCRIPT", "Description", 1},
        {"BRAND", "Brand", 1},
        {"MODELNO", "Model", 1},
        {"SERNO", "Serial Number", 1},
        {"OAN", "OAN", 1},
        {"/*LAST*/OFFREPNAME", "Reporting Officer Last Name", 2},
        {"/*FIRST*/OFFREPNAME", "Reporting Officer First Name", 2},
        {"/*MIDDLE*/OFFREPNAME", "Reporting Officer Middle Name", 2},
        {"LTRIM(RTRIM(OFFREPNO))", "Reporting Officer Call Number", 2},
        {"/*EVP_PER*/F.EVPNO ", "/*EVP_PER*/F.EVPNO ", 3},
        {"COURTNO", "Court Case Number", 5},
        {"STATENO", "State Case Number", 5},
        {"FEDERALNO", "Other Number", 5},
        {"F.LOCNO", "Storage Location", 5},
        {"RECOVERED", "Recovered Date", 5},
        {"PurgeDate", "Purge Date", 5},
        {"/*Analysis*/F.EVPNO ", "/*Analysis*/F.EVPNO ", 4},
    };
    FilterList& list = frame->filterList();
    ASSERT_EQ(list.count(), int(std::size(expected)));
    for (int i = 0; i < list.count(); ++i) {
        SCOPED_TRACE(expected[i].field);
        EXPECT_EQ(list.item(i)->fieldName(), QString::fromLatin1(expected[i].field));
        EXPECT_EQ(list.item(i)->fieldTitle(), QString::fromLatin1(expected[i].title));
        EXPECT_EQ(list.item(i)->groupIndex(), expected[i].group);
    }
    // Index 17 is the person filter and 24 the analysis filter; each holds its own filter list and
    // a sub-select ending in WHERE &Where.
    auto* persons = dynamic_cast<SubQueryFilter*>(list.item(17));
    ASSERT_NE(persons, nullptr);
    EXPECT_EQ(persons->subQueryFilterList().sql, QStringList{"SELECT EVPNO FROM EVP_PER WHERE &Where"});
    auto* tasks = dynamic_cast<SubQueryFilter*>(list.item(24));
    ASSERT_NE(tasks, nullptr);
    // The analysis sub-select names its table with the Evidence database in front.
    EXPECT_EQ(tasks->subQueryFilterList().sql,
              QStringList{"SELECT EVPNO FROM Evidence..EvidenceAnalysis WHERE &Where"});
    QStringList taskFields;
    for (int i = 0; i < tasks->subQueryFilterList().count(); ++i)
        taskFields << tasks->subQueryFilterList().item(i)->fieldTitle();
    // The Assigned To title keeps its trailing space.
    EXPECT_EQ(taskFields,
              (QStringList{"Analysis Task Type", "Analysis Task Status", "Analysis Task Description",
                           "Analysis Task Assigned To ", "Analysis Task Effective Date"}));
}

// The frame searches with the filters of the evidence search's definition and adds nothing of its
// own: a value typed into one of its fields makes the same condition as the same value given to the
// filters built from the definition without a frame (as the search benchmark builds them).
TEST_P(EvpSearchFrameTest, SearchesWithTheFiltersOfTheDefinition)
{
    struct Case
    {
        const char* field;
        evpsearch::Page page;
        const char* typed;
    };
    const Case cases[] = {
        {"OFFENSENO", evpsearch::OffensePage, "XY24OFF000011"},
        {evpsearch::propertyNumberField, evpsearch::OffensePage, "XY24EVP000002"},
        {evpsearch::exhibitNumberField, evpsearch::OffensePage, "             12"},
        {"BRAND", evpsearch::ArticlePage, "O'HARA"},
        {"/*FIRST*/OFFREPNAME", evpsearch::OfficerPage, "SAM"},
        {evpsearch::officerCallNumberField, evpsearch::OfficerPage, "124"},
        {"/*LAST*/NAME", evpsearch::PersonPage, "SMITH"},
        {"FEDERALNO", evpsearch::MiscPage, "FD0001"},
        {"Description", evpsearch::AnalysisPage, "SWAB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // clearAll resets the frame so that only the one typed value counts; updateAllFromControls
        // copies the edits into the filters before filterStr is read.
        frame->clearAll();
        frame->selectPage(c.page);
        edit(c.field)->setText(QString::fromUtf8(c.typed));
        frame->filterList().updateAllFromControls();
        const QString shown = frame->filterList().filterStr();

        // A frame-free filter list from the same definition, all switched off; only the matching
        // filter is then switched on with the same text.
        FilterList bare;
        evpsearch::createFilters(bare);
        bare.setEnabled(false);
        Filter* f = bare.findByFieldName(QString::fromLatin1(c.field));
        // Person and analysis fields live inside a sub-query filter, so they are looked for there
        // when the top level has no such field.
        if (!f)
            for (int i = 0; i < bare.count() && !f; ++i)
                if (auto* sub = dynamic_cast<SubQueryFilter*>(bare.item(i)))
                    f = sub->subQueryFilterList().findByFieldName(QString::fromLatin1(c.field));
        ASSERT_NE(f, nullptr);
        // A filter's group index is the page it sits on.
        EXPECT_EQ(f->groupIndex(), int(c.page));
        f->setEnabled(true);
        static_cast<StringFilter*>(f)->setFieldString(QString::fromUtf8(c.typed));
        EXPECT_EQ(bare.filterStr(), shown);
        // The typed value appears trimmed and with quotes doubled: O'HARA becomes O''HARA, and the
        // padded exhibit number 12 becomes 12.
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.typed).trimmed().replace(QLatin1Char('\''), QStringLiteral("''"))))
            << shown.toStdString();
    }
}

TEST_P(EvpSearchFrameTest, EditsCarryTheirLengthAndCase)
{
    struct Case
    {
        const char* field;
        int length;
        bool upper;
    };
    for (const Case& c : {Case{"OFFENSENO", 15, true}, Case{"F.EVPNO", 15, true}, Case{"DESCRIPT", 50, false},
                          Case{"BRAND", 40, false}, Case{"/*FIRST*/OFFREPNAME", 15, false},
                          Case{"LTRIM(RTRIM(OFFREPNO))", 20, false}, Case{"/*LAST*/NAME", 20, false},
                          Case{"FEDERALNO", 15, false}, Case{"Description", 50, false}}) {
        SCOPED_TRACE(c.field);
        QLineEdit* e = edit(c.field);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->maxLength(), c.length);
        // The test takes a validator as the sign of an upper-case field; only OFFENSENO and
        // F.EVPNO expect one.
        EXPECT_EQ(e->validator() != nullptr, c.upper);
    }
}

TEST_P(EvpSearchFrameTest, EmptySearchReturnsAllItemsOfTheAgency)
{
    // All eight XY items; the item of agency ZZ is not listed.
    EXPECT_EQ(search(), EvpSearchWorld::numbers({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(frame->countLabel()->text(), "8");
    // Below the limit the count keeps its normal colour.
    EXPECT_NE(frame->countLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_P(EvpSearchFrameTest, SearchUpToTheLimitTurnsTheCountRedAndWarns)
{
    // Eight items against a limit of five: five are listed and the warning is shown once.
    frame->filterList().resultsLimit = 5;
    prompts->expectWarning(kLimitWarning);
    EXPECT_EQ(search().size(), 5);
    EXPECT_EQ(frame->countLabel()->text(), "5");
    EXPECT_EQ(frame->countLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));

    // Emptying the list shows the count again without a warning.
    frame->clearSearchResults();
    EXPECT_EQ(frame->countLabel()->text(), "0");
    EXPECT_NE(frame->countLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_P(EvpSearchFrameTest, PersonSearchSavesAsOneNestedEntry)
{
    frame->selectPage(EvpSearchFrame::PersonPage);
    edit("/*LAST*/NAME")->setText("SMITH");
    QString savedState, savedSummary;
    frame->onSaveSearch = [&](const QString& state, const QString& summary) {
        savedState = state;
        savedSummary = summary;
    };
    frame->saveSearchAction()->trigger();

    // Each saved filter is STX, its field name and US-separated Key=Value pairs, then ETX. The
    // child list of the person filter is nested whole as the value of SubQueryFilterList.
    const QChar stx(statestring::kStx), etx(statestring::kEtx), us(statestring::kUs);
    const QString child = stx + QStringLiteral("/*LAST*/NAME") + us + "Enabled=1" + us + "FieldString=SMITH" +
                          us + "UseSoundex=0" + etx;
    // The prefix 30 is page 3, Person, without advanced search.
    EXPECT_EQ(savedState, QStringLiteral("30") + stx + "/*EVP_PER*/F.EVPNO " + us + "Enabled=1" + us +
                              "SubQueryFilterList=" + child + etx);
    const QStringList lines = savedSummary.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "PERSON SEARCH");
    // The underline is as long as the filter line, which begins with the filter's title and ends
    // with the value.
    EXPECT_EQ(lines[1], QString(lines[2].size(), u'='));
    EXPECT_TRUE(lines[2].startsWith("Person Last Name")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(": SMITH")) << lines[2].toStdString();
    EXPECT_EQ(frame->searchSummary(), savedSummary);

    // Opened on a fresh frame: the Person tab, the name in its edit, and the search run.
    EvpSearchFrame other(world->sources);
    other.setSearchString(savedState);
    EXPECT_EQ(other.pages()->currentIndex(), int(EvpSearchFrame::PersonPage));
    EXPECT_EQ(qobject_cast<QLineEdit*>(other.fieldControl("/*LAST*/NAME"))->text(), "SMITH");
    // Items 2 and 5 have persons with last name SMITH; JONES, SMITH of item 3 is not matched.
    EXPECT_EQ(world->listedNumbers(), EvpSearchWorld::numbers({2, 5}));
    EXPECT_EQ(other.countLabel()->text(), "2");
}

TEST_P(EvpSearchFrameTest, SavedSearchWithUnknownFieldsRunsTheRestAndSaysSo)
{
    const QChar stx(statestring::kStx), etx(statestring::kEtx), us(statestring::kUs);
    // The first entry names no filter of the frame; the second is a valid property number search
    // for item 3.
    const QString state = QStringLiteral("00") + stx + "NOSUCHFIELD" + us + "Enabled=1" + etx + stx +
                          "F.EVPNO" + us + "Enabled=1" + us + "FieldString=" + EvpSearchWorld::evpNo(3) + us +
                          "UseSoundex=0" + etx;
    // One warning, whose text must name the unknown field; the known entry still runs.
    prompts->expectWarning();
    frame->setSearchString(state);
    EXPECT_EQ(world->listedNumbers(), EvpSearchWorld::numbers({3}));
    EXPECT_TRUE(prompts->prompts().front().text.contains("NOSUCHFIELD"));
}

TEST_P(EvpSearchFrameTest, TextThatIsNoSearchStringIsRefused)
{
    // Refused: an empty or one-character string, a page that is not a digit, an advanced flag
    // other than 0 or 1 (62), and the Advanced page without the advanced flag (60).
    for (const QString& bad :
         {QString(), QStringLiteral("9"), QStringLiteral("x0"), QStringLiteral("62"), QStringLiteral("60")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(frame->setSearchString(bad), FilterInputError);
    }
    // No refused string runs a search, so the item table stays empty.
    EXPECT_EQ(world->module->tblEvpPrp().recordCount(), 0);
}

TEST_P(EvpSearchFrameTest, LocationBarcodeTypedIntoTheStorageListChoosesTheLocation)
{
    frame->selectPage(EvpSearchFrame::MiscPage);
    LookupComboBox* locations = list("F.LOCNO");
    ASSERT_TRUE(locations->isEditable());
    // Emitting editingFinished runs the list's lookup. The barcode of location 2 chooses it and
    // shows its building and room, MAIN/B.
    locations->setEditText(barcode::locNoToBarcode(world->location2));
    Q_EMIT locations->lineEdit()->editingFinished();
    EXPECT_EQ(locations->lookupValue(), QString::number(world->location2));
    EXPECT_EQ(locations->currentText(), "MAIN/B");

    // A description typed in part finds its first location.
    locations->setEditText("ann");
    Q_EMIT locations->lineEdit()->editingFinished();
    EXPECT_EQ(locations->lookupValue(), QString::number(world->location3));

    // Text that finds nothing leaves the choice as it was.
    locations->setEditText("LOCNO9999999999");
    Q_EMIT locations->lineEdit()->editingFinished();
    EXPECT_EQ(locations->lookupValue(), QString::number(world->location3));

    locations->setEditText(barcode::locNoToBarcode(world->location1));
    Q_EMIT locations->lineEdit()->editingFinished();
    // Location 1 holds items 1 and 3.
    EXPECT_EQ(search(), EvpSearchWorld::numbers({1, 3}));
}

TEST_P(EvpSearchFrameTest, ReportNumberFieldsPrefillAndNormalise)
{
    // The prefill is the agency XY, the current two-digit year and the kind, as XY plus yy plus
    // EVP.
    const QString year = QDate::currentDate().toString("yy");
    struct Case
    {
        const char* field;
        const char* kind;
    };
    for (const Case& c : {Case{"F.EVPNO", "EVP"}, Case{"OFFENSENO", "OFF"}}) {
        SCOPED_TRACE(c.field);
        QLineEdit* e = edit(c.field);
        // Entering an empty field prefills the prefix with the cursor after it; leaving with only
        // the prefix empties the field again.
        enter(e);
        EXPECT_EQ(e->text(), "XY" + year + c.kind);
        EXPECT_EQ(e->cursorPosition(), e->text().size());
        leave(e);
        EXPECT_EQ(e->text(), "");

        // Leaving upper-cases the text and pads the sequence to six digits, so xy15EVP12 becomes
        // XY15EVP000012; entering again selects the six digits.
        e->setText("xy15" + QString::fromLatin1(c.kind) + "12");
        leave(e);
        EXPECT_EQ(e->text(), "XY15" + QString::fromLatin1(c.kind) + "000012");
        enter(e);
        EXPECT_EQ(e->selectedText(), "000012");

        // A sequence of 0 empties the field.
        e->setText("XY15" + QString::fromLatin1(c.kind) + "0");
        leave(e);
        EXPECT_EQ(e->text(), "");
        // A part of a prefix is the user's own starts-with search.
        e->setText("XY1");
        leave(e);
        EXPECT_EQ(e->text(), "XY1");
        e->clear();
    }
}

TEST_P(EvpSearchFrameTest, PropertyNumberFieldEnteredAndLeftSearchesEverything)
{
    QLineEdit* e = edit("F.EVPNO");
    enter(e);
    // Entering and leaving removes the prefill, so the search is not narrowed and finds all eight
    // items.
    leave(e);
    EXPECT_EQ(search().size(), 8);
}

TEST_P(EvpSearchFrameTest, ExhibitNumberIsRightAlignedAndMatchesWholeNumbers)
{
    QLineEdit* e = edit("SUBSTR('               ' || EXHIBITNO, LENGTH(EXHIBITNO) + 1, 15)");
    // Leaving strips leading zeros and right-aligns to 15 characters, so 007 becomes 14 blanks and
    // 7; entering shows and selects the bare number.
    e->setText("007");
    leave(e);
    EXPECT_EQ(e->text(), QString(14, u' ') + "7");
    enter(e);
    EXPECT_EQ(e->text(), "7");
    EXPECT_EQ(e->selectedText(), "7");
    leave(e);
    // The padded comparison matches whole numbers: 7 finds the exhibit 7 of item 1, and 1 finds
    // the exhibit 1 of item 3 but not the 17 of item 2.
    EXPECT_EQ(search(), EvpSearchWorld::numbers({1}));

    e->setText("1");
    leave(e);
    EXPECT_EQ(search(), EvpSearchWorld::numbers({3}));
}

TEST_P(EvpSearchFrameTest, SwitchingTabsWithoutAdvancedSearchEmptiesTheTabLeft)
{
    // Without advanced search each tab is emptied when it is left, so the final search has no
    // conditions and lists all eight items.
    edit("OFFENSENO")->setText("XY24OFF000011");
    frame->selectPage(EvpSearchFrame::ArticlePage);
    EXPECT_EQ(edit("OFFENSENO")->text(), "");
    edit("DESCRIPT")->setText("RED");
    frame->selectPage(EvpSearchFrame::OffensePage);
    EXPECT_EQ(edit("DESCRIPT")->text(), "");
    EXPECT_EQ(search().size(), 8);
}

TEST_P(EvpSearchFrameTest, AdvancedSearchCombinesTheTabsAndShowsTheSummary)
{
    // click toggles the box as a user would, which turns advanced search on and shows the Advanced
    // tab.
    frame->advancedSearchCheckBox()->click();
    EXPECT_TRUE(frame->advancedSearchEnabled());
    EXPECT_TRUE(frame->pages()->isTabVisible(frame->advancedPageIndex()));
    edit("OFFENSENO")->setText("XY24OFF000010");
    frame->selectPage(EvpSearchFrame::ArticlePage);
    // With advanced search the Offense tab keeps its value across the switch, so both conditions
    // apply: offense ...10 is items 1 and 2, and BLUE leaves item 2.
    EXPECT_EQ(edit("OFFENSENO")->text(), "XY24OFF000010");
    edit("DESCRIPT")->setText("BLUE");
    EXPECT_EQ(search(), EvpSearchWorld::numbers({2}));
    // The memo lists one summary line per condition, without a heading.
    const QStringList summary = frame->summaryMemo()->toPlainText().split('\n');
    ASSERT_EQ(summary.size(), 2);
    EXPECT_TRUE(summary[0].startsWith("Offense Number"));
    EXPECT_TRUE(summary[1].endsWith(": BLUE"));

    // Switching it off empties every field.
    frame->advancedSearchCheckBox()->click();
    EXPECT_FALSE(frame->pages()->isTabVisible(frame->advancedPageIndex()));
    EXPECT_EQ(edit("DESCRIPT")->text(), "");
}

TEST_P(EvpSearchFrameTest, SavedAdvancedSearchReopensOnTheAdvancedTab)
{
    frame->advancedSearchCheckBox()->click();
    edit("OFFENSENO")->setText("XY24OFF000010");
    // Selecting the Advanced tab itself makes the string start with 61: page 6 with the advanced
    // flag.
    frame->selectPage(frame->advancedPageIndex());
    QString saved, summary;
    frame->onSaveSearch = [&](const QString& s, const QString& m) {
        saved = s;
        summary = m;
    };
    frame->saveSearchAction()->trigger();
    EXPECT_TRUE(saved.startsWith("61"));
    EXPECT_TRUE(summary.startsWith("ADVANCED SEARCH\r\n"));

    EvpSearchFrame other(world->sources);
    other.setSearchString(saved);
    EXPECT_TRUE(other.advancedSearchEnabled());
    EXPECT_EQ(other.pages()->currentIndex(), other.advancedPageIndex());
    // Reopening restores advanced search and the tab, and runs the offense search for items 1 and
    // 2.
    EXPECT_EQ(world->listedNumbers(), EvpSearchWorld::numbers({1, 2}));
}

TEST_P(EvpSearchFrameTest, DirectSearchByPropertyNumber)
{
    frame->selectPage(EvpSearchFrame::ArticlePage);
    edit("DESCRIPT")->setText("RED");
    // The direct search moves to the first tab, empties the other fields and puts the number in
    // its edit, so RED on the Article tab does not exclude item 2.
    EXPECT_TRUE(frame->searchForEvpNumber(EvpSearchWorld::evpNo(2)));
    EXPECT_EQ(world->listedNumbers(), EvpSearchWorld::numbers({2}));
    EXPECT_EQ(frame->pages()->currentIndex(), 0);
    EXPECT_EQ(edit("F.EVPNO")->text(), EvpSearchWorld::evpNo(2));
    EXPECT_EQ(edit("DESCRIPT")->text(), "");

    // False for the item of another agency and for a number that does not exist.
    EXPECT_FALSE(frame->searchForEvpNumber("ZZ24EVP000001"));
    EXPECT_FALSE(frame->searchForEvpNumber("XY24EVP999999"));
}

TEST_P(EvpSearchFrameTest, DirectSearchByLocationKeepsTheCustodyBoxes)
{
    box("/*In Custody*/Custody")->setChecked(true);
    // The In Custody box is kept. Location 1 gives items 1 and 3. Location 2 holds only item 2,
    // which is out of custody, and location 3 holds nothing, so both return false.
    EXPECT_TRUE(frame->searchForLocationNumber(world->location1));
    EXPECT_EQ(world->listedNumbers(), EvpSearchWorld::numbers({1, 3}));
    EXPECT_EQ(frame->pages()->currentIndex(), int(EvpSearchFrame::MiscPage));
    EXPECT_EQ(list("F.LOCNO")->currentText(), "MAIN/A");

    EXPECT_FALSE(frame->searchForLocationNumber(world->location2));
    EXPECT_FALSE(frame->searchForLocationNumber(world->location3));
    box("/*In Custody*/Custody")->setChecked(false);
    // With the box cleared, location 2 finds item 2.
    EXPECT_TRUE(frame->searchForLocationNumber(world->location2));
    EXPECT_EQ(world->listedNumbers(), EvpSearchWorld::numbers({2}));
}

TEST_P(EvpSearchFrameTest, CustodyBoxesExcludeEachOther)
{
    QCheckBox* in = box("/*In Custody*/Custody");
    QCheckBox* out = box("/*Not In Custody*/Custody");
    in->setChecked(true);
    EXPECT_EQ(search(), EvpSearchWorld::numbers({1, 3}));
    // Checking Not In Custody clears In Custody; items 2 and 4 to 8 have CUSTODY 0.
    out->setChecked(true);
    EXPECT_FALSE(in->isChecked());
    EXPECT_EQ(search(), EvpSearchWorld::numbers({2, 4, 5, 6, 7, 8}));
    out->setChecked(false);
    EXPECT_EQ(search().size(), 8);
}

TEST_P(EvpSearchFrameTest, OffenseDescriptionChoiceMatchesByCodeAndDescription)
{
    LookupComboBox* offenses = list("F.OFFENSE");
    ASSERT_EQ(offenses->count(), 2);
    // Index 1 is 23H THEFT, the OFFENSE text of item 3 only.
    offenses->setCurrentIndex(1);
    EXPECT_EQ(offenses->currentText(), "23H THEFT");
    EXPECT_EQ(search(), EvpSearchWorld::numbers({3}));
}

// The list shows its code and description columns; dropped down, it shows its rows, not only its header.
TEST_P(EvpSearchFrameTest, OffenseDescriptionListDropsDownWithItsRowsInView)
{
    frame->show();
    LookupComboBox* offenses = list("F.OFFENSE");
    offenses->showPopup();
    auto* table = qobject_cast<QTableView*>(offenses->view());
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isVisible());
    const int rowHeight = table->verticalHeader()->defaultSectionSize();
    // The dropped-down view is at least tall enough for every row, not only its header.
    EXPECT_GE(table->viewport()->height(), offenses->count() * rowHeight);
    offenses->hidePopup();
}

TEST_P(EvpSearchFrameTest, ArticleTypedOrChosenMatchesTheArticle)
{
    frame->selectPage(EvpSearchFrame::ArticlePage);
    LookupComboBox* articles = list("UPPER(T.DESCRIPTION)");
    // Typed text need not be chosen from the list: the partial, lower-case bicy matches both
    // bicycles.
    articles->setEditText("bicy");
    EXPECT_EQ(search(), EvpSearchWorld::numbers({1, 2}));
    articles->setEditText("BICYCLE");
    // Leaving without entering does not read the articles in use.
    leave(articles);
    EXPECT_FALSE(world->module->qryPropertyInUse().isActive());
    EXPECT_EQ(search(), EvpSearchWorld::numbers({1, 2}));
}

TEST_P(EvpSearchFrameTest, AnalysisListsOfferIncludedEntriesOnlyWhileDroppedDown)
{
    frame->show();
    frame->selectPage(EvpSearchFrame::AnalysisPage);
    LookupComboBox* types = list("TypeID");
    // Closed, the list holds both types; dropped down, it holds only DNA, the type with Include 1.
    EXPECT_EQ(types->count(), 2);
    types->showPopup();
    EXPECT_EQ(types->count(), 1);
    EXPECT_EQ(types->itemText(0), "DNA");
    types->setCurrentIndex(0);
    types->hidePopup();
    QCoreApplication::processEvents();
    // Closing fills the list again with both types and keeps DNA chosen; only item 1 has a DNA
    // task.
    EXPECT_EQ(types->count(), 2);
    EXPECT_EQ(types->lookupValue(), world->typeDna);
    EXPECT_EQ(search(), EvpSearchWorld::numbers({1}));

    // A saved choice that is no longer offered still shows and searches.
    types->setLookupValue(world->typePrints);
    EXPECT_EQ(types->currentText(), "PRINTS");
    // Item 3 has the PRINTS task.
    EXPECT_EQ(search(), EvpSearchWorld::numbers({3}));
}

// A row clicked in the dropped-down list is the choice, though the list is filled again on closing.
TEST_P(EvpSearchFrameTest, ARowClickedInTheDroppedDownListIsChosen)
{
    frame->show();
    frame->selectPage(EvpSearchFrame::AnalysisPage);
    LookupComboBox* types = list("TypeID");
    types->showPopup();
    ASSERT_EQ(types->count(), 1);
    QAbstractItemView* view = types->view();
    // The pointer moves to the centre of row 0 in the view's viewport and clicks there.
    const QRect row = view->visualRect(view->model()->index(0, types->modelColumn()));
    QTest::mouseMove(view->viewport(), row.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(types->count(), 2) << "every entry again once closed up";
    EXPECT_EQ(types->lookupValue(), world->typeDna);
    EXPECT_EQ(types->currentText(), "DNA");
}

TEST_P(EvpSearchFrameTest, AssignedToListsPeopleByName)
{
    frame->selectPage(EvpSearchFrame::AnalysisPage);
    LookupComboBox* people = list("Performer");
    enter(people);
    // Entering the list sorts the employee query by Name instead of CALLNO.
    EXPECT_EQ(world->employees->orderBy().trimmed(), "Name");
    // ENGINE 5 is apparatus and is not listed.
    ASSERT_EQ(people->count(), 1);
    EXPECT_EQ(people->itemText(0), "DOE, JANE");
    people->setCurrentIndex(0);
    // The lookup value is the PERNO; P1 performs the tasks of items 1 and 3.
    EXPECT_EQ(people->lookupValue(), "P1");
    EXPECT_EQ(search(), EvpSearchWorld::numbers({1, 3}));
}

TEST_P(EvpSearchFrameTest, EnterInAFieldRunsTheSearch)
{
    QLineEdit* e = edit("F.EVPNO");
    e->setText(EvpSearchWorld::evpNo(4));
    // Return sent straight to the edit runs the search; the number is that of item 4.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(e, &press);
    EXPECT_EQ(world->listedNumbers(), EvpSearchWorld::numbers({4}));
}

TEST_P(EvpSearchFrameTest, ClearEmptiesTheFieldsButNotTheList)
{
    edit("OFFENSENO")->setText("XY24OFF000011");
    box("/*In Custody*/Custody")->setChecked(true);
    // Item 3 is the only in-custody item of offense ...11.
    EXPECT_EQ(search(), EvpSearchWorld::numbers({3}));
    frame->clearAction()->trigger();
    EXPECT_EQ(edit("OFFENSENO")->text(), "");
    EXPECT_FALSE(box("/*In Custody*/Custody")->isChecked());
    // Clearing does not run the search, so the list still shows item 3.
    EXPECT_EQ(world->listedNumbers(), EvpSearchWorld::numbers({3}));
    EXPECT_EQ(search().size(), 8);
}

TEST_P(EvpSearchFrameTest, OfficerNamesMatchTheirPartOfTheName)
{
    frame->selectPage(EvpSearchFrame::OfficerPage);
    edit("/*FIRST*/OFFREPNAME")->setText("MARY");
    // The first-name part matches MARY of JONES, MARY K in item 1; last name SMITH matches SMITH,
    // JOHN in item 2.
    EXPECT_EQ(search(), EvpSearchWorld::numbers({1}));
    edit("/*FIRST*/OFFREPNAME")->clear();
    edit("/*LAST*/OFFREPNAME")->setText("SMITH");
    EXPECT_EQ(search(), EvpSearchWorld::numbers({2}));
}

// What users type that is special to SQL or to LIKE matches itself, on the engines.
struct HostileCase
{
    const char* name;
    const char* field;
    int page;
    const char* typed;
    std::initializer_list<int> found;
};
// Names each case in gtest's output by its name.
void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class EvpSearchHostileText : public ::testing::TestWithParam<std::tuple<Engine, HostileCase>>
{
};

TEST_P(EvpSearchHostileText, MatchesLiterally)
{
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(GetParam()));
    const HostileCase& c = std::get<1>(GetParam());
    // Each case builds its own world, so text that did reach the database changes no other case.
    ScriptedPrompter prompts;
    EvpSearchWorld world(std::get<0>(GetParam()));
    EvpSearchFrame frame(world.sources);
    frame.selectPage(c.page);
    auto* e = qobject_cast<QLineEdit*>(frame.fieldControl(QString::fromLatin1(c.field)));
    ASSERT_NE(e, nullptr);
    e->setText(QString::fromUtf8(c.typed));
    frame.searchAction()->trigger();
    // found lists the items whose text holds the typed characters literally.
    EXPECT_EQ(world.listedNumbers(), EvpSearchWorld::numbers(c.found));
    // The statement is still whole: the next search finds everything.
    frame.clearAll();
    frame.searchAction()->trigger();
    EXPECT_EQ(world.listedNumbers().size(), 8);
}

// Near misses show the wildcards are literal: 100% finds item 4 but not 100X COTTON, and A_B finds
// item 5 but not AXB. Every other case must find nothing, or only the item that holds that very
// text.
const HostileCase hostileCases[] = {
    {"Quote", "DESCRIPT", EvpSearchFrame::ArticlePage, "O'BRIEN", {3}},
    {"Percent", "DESCRIPT", EvpSearchFrame::ArticlePage, "100%", {4}},
    {"Underscore", "DESCRIPT", EvpSearchFrame::ArticlePage, "A_B", {5}},
    {"StatementEnd", "DESCRIPT", EvpSearchFrame::ArticlePage, "'; DROP TABLE EVP_PRP; --", {7}},
    {"AlwaysTrue", "DESCRIPT", EvpSearchFrame::ArticlePage, "x' OR '1'='1", {}},
    {"Comment", "BRAND", EvpSearchFrame::ArticlePage, "/* open", {}},
    {"Dashes", "SERNO", EvpSearchFrame::ArticlePage, "--", {}},
    {"Marker", "/*LAST*/NAME", EvpSearchFrame::PersonPage, "&Where", {}},
    {"QuoteInASubSelect", "/*LAST*/NAME", EvpSearchFrame::PersonPage, "JONES, SMITH') OR ('1'='1", {}},
    {"PercentInAMask", "/*FIRST*/OFFREPNAME", EvpSearchFrame::OfficerPage, "%", {}},
    {"UnderscoreInAMask", "/*LAST*/OFFREPNAME", EvpSearchFrame::OfficerPage, "J_NES", {}},
    {"Semicolon", "/*LAST*/NAME", EvpSearchFrame::PersonPage, "SMITH;", {}},
};

// Test names join the engine name and the case name.
std::string hostileCaseName(const ::testing::TestParamInfo<std::tuple<Engine, HostileCase>>& info)
{
    return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Engines, EvpSearchHostileText,
                         ::testing::Combine(::testing::ValuesIn(allEngines()),
                                            ::testing::ValuesIn(hostileCases)),
                         hostileCaseName);

TEST_P(EvpSearchFrameTest, TextASearchCannotUseIsRefusedNamingTheField)
{
    EXPECT_EQ(search().size(), 8);
    frame->selectPage(EvpSearchFrame::ArticlePage);
    LookupComboBox* articles = list("UPPER(T.DESCRIPTION)");
    // 1200 characters is over the 1000-character limit. The error names the filter's title, and no
    // search runs, so the eight listed items stay.
    articles->setEditText(QString(1200, u'A'));
    prompts->expectError("The value of ARTICLE is longer than 1000 characters.");
    frame->searchAction()->trigger();
    EXPECT_EQ(world->listedNumbers().size(), 8);

    articles->setEditText(QString());
    // QChar(2) is a control character and is refused the same way.
    edit("DESCRIPT")->setText(QStringLiteral("RED") + QChar(2));
    prompts->expectError("The value of Description contains a control character.");
    frame->searchAction()->trigger();
    EXPECT_EQ(world->listedNumbers().size(), 8);
}

TEST_P(EvpSearchFrameTest, DateRangesSearchWholeDays)
{
    // Item 6 is recovered late in the day, to show that a From date covers the whole day.
    world->dbs.evidence().exec(
        "UPDATE EVP_PRP SET RECOVERED = :D WHERE EVPNO = :N",
        {{"D", QDateTime(QDate(2024, 3, 5), QTime(23, 30))}, {"N", EvpSearchWorld::evpNo(6)}});
    frame->selectPage(EvpSearchFrame::MiscPage);
    auto* from = qobject_cast<OptionalDateEdit*>(frame->fieldControl("RECOVERED"));
    ASSERT_NE(from, nullptr);
    EXPECT_TRUE(from->isEmpty());
    auto* to =
        qobject_cast<OptionalDateEdit*>(from->parentWidget()->findChildren<OptionalDateEdit*>().last());
    ASSERT_NE(to, from);
    // A From date alone is that one day, late hours included; the To picker shows it.
    from->setDate(QDate(2024, 3, 5));
    EXPECT_EQ(search(), EvpSearchWorld::numbers({6}));
    EXPECT_EQ(to->date(), QDate(2024, 3, 5));
    from->setDate(QDate(2024, 3, 6));
    to->setDate(QDate(2024, 12, 31));
    // From the 6th onward nothing matches, as item 6 is the only recovered item here.
    EXPECT_EQ(search(), EvpSearchWorld::numbers({}));
    from->clear();
    to->clear();
    // With both fields empty there is no date condition, so items without a date are listed too.
    EXPECT_EQ(search().size(), 8);
}

namespace {

// Item 6 was recovered on 5 March, item 7 on 3 May: a date read with day and month swapped finds
// the other one.
void recordRecoveredDates(EvpSearchWorld& world)
{
    for (const auto& [n, moment] : {std::pair{6, QDateTime(QDate(2024, 3, 5), QTime(23, 30))},
                                    std::pair{7, QDateTime(QDate(2024, 5, 3), QTime(8, 0))}})
        world.dbs.evidence().exec("UPDATE EVP_PRP SET RECOVERED = :D WHERE EVPNO = :N",
                                  {{"D", moment}, {"N", EvpSearchWorld::evpNo(n)}});
}

// The two fields of the Recovered Date range.
std::pair<OptionalDateEdit*, OptionalDateEdit*> recoveredFields(EvpSearchFrame& frame)
{
    auto* from = qobject_cast<OptionalDateEdit*>(frame.fieldControl("RECOVERED"));
    // An empty pair when the From field is missing, so callers can assert on it.
    if (!from)
        return {};
    return {from, from->parentWidget()->findChildren<OptionalDateEdit*>().last()};
}

} // namespace

TEST_P(EvpSearchFrameTest, SavedDateOpensOnAWorkstationWithTheOtherDateOrder)
{
    recordRecoveredDates(*world);
    QString saved;
    {
        // The writer and its day-first locale end with this block, before the reader is built.
        DateLocaleScope dayFirst{QLocale(QStringLiteral("en_GB"))};
        EvpSearchFrame writer(world->sources);
        writer.selectPage(EvpSearchFrame::MiscPage);
        // Read day-first, 5/3/2024 is 5 March.
        recoveredFields(writer).first->setText("5/3/2024");
        writer.onSaveSearch = [&](const QString& state, const QString&) { saved = state; };
        writer.saveSearchAction()->trigger();
    }
    DateLocaleScope monthFirst{QLocale(QStringLiteral("en_US"))};
    EvpSearchFrame reader(world->sources);
    reader.setSearchString(saved);
    const auto [from, to] = recoveredFields(reader);
    ASSERT_NE(from, nullptr);
    // The saved date is read back as the same day and shown month-first, and item 6 is found.
    EXPECT_EQ(from->text(), "3/5/2024");
    EXPECT_EQ(to->text(), "3/5/2024");
    EXPECT_EQ(world->listedNumbers(), EvpSearchWorld::numbers({6}));
}

TEST_P(EvpSearchFrameTest, SearchWhileInARefusedDateFieldSaysSoOnce)
{
    DateLocaleScope dayFirst{QLocale(QStringLiteral("en_GB"))};
    frame->show();
    QApplication::setActiveWindow(frame.get());
    frame->selectPage(EvpSearchFrame::MiscPage);
    OptionalDateEdit* from = recoveredFields(*frame).first;
    ASSERT_NE(from, nullptr);
    // Focus is in the field when the search runs, so the refusal comes from the search reading the
    // field, and it is shown once.
    from->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), from);
    from->setText("31/2/2024");
    // The field is left for the Search button, which reads it.
    prompts->expectError("The start date of Recovered Date is not a date: \"31/2/2024\". Type a date as "
                         "24/03/2018 or 2018-03-24.");
    frame->searchAction()->trigger();
    EXPECT_EQ(from->text(), "31/2/2024");
    // Nothing was searched, so the list is still empty.
    EXPECT_EQ(world->listedNumbers(), QStringList());
}

TEST(OptionalDateEdit, CalendarOpensOnTheTypedDayAndFillsTheField)
{
    DateLocaleScope dayFirst{QLocale(QStringLiteral("en_GB"))};
    OptionalDateEdit field;
    field.show();
    field.setText("5/3/2024");
    // Alt+Down opens the calendar on the typed day, read day-first as 5 March.
    QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
    QCoreApplication::sendEvent(&field, &altDown);
    QCalendarWidget* calendar = field.calendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 3, 5));
    // A clicked day closes the calendar and fills the field in the locale's full form.
    Q_EMIT calendar->clicked(QDate(2024, 5, 3));
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(field.text(), "03/05/2024");
    EXPECT_EQ(field.date(), QDate(2024, 5, 3));

    // Without a date it opens on today.
    field.clear();
    // F4 opens the calendar too.
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QCoreApplication::sendEvent(&field, &f4);
    EXPECT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
    calendar->hide();
}

// A date typed into a field of the Recovered Date range and the field left.
struct TypedDateCase
{
    const char* name;
    const char* locale; // the workstation's
    bool intoTo;        // typed into the To field instead of the From field
    const char* typed;
    const char* shown;   // the field's text after it was left
    const char* refusal; // the error, or nullptr when the text is accepted
    std::initializer_list<int> found;
};
void PrintTo(const TypedDateCase& c, std::ostream* os)
{
    *os << c.name;
}

class EvpSearchTypedDate : public ::testing::TestWithParam<std::tuple<Engine, TypedDateCase>>
{
};

TEST_P(EvpSearchTypedDate, IsReadOrRefusedNamingTheField)
{
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(GetParam()));
    const TypedDateCase& c = std::get<1>(GetParam());
    DateLocaleScope workstation{QLocale(QString::fromLatin1(c.locale))};
    ScriptedPrompter prompts;
    EvpSearchWorld world(std::get<0>(GetParam()));
    recordRecoveredDates(world);
    EvpSearchFrame frame(world.sources);
    frame.selectPage(EvpSearchFrame::MiscPage);
    const auto [from, to] = recoveredFields(frame);
    ASSERT_NE(from, nullptr);
    // The text goes into one field of the range, and the other field is checked afterwards.
    OptionalDateEdit* typedInto = c.intoTo ? to : from;
    OptionalDateEdit* other = c.intoTo ? from : to;

    typedInto->setText(QString::fromUtf8(c.typed));
    // The error is scripted before leaving, so the refusal on leaving is consumed there, and
    // scriptDone checks that it was shown.
    if (c.refusal)
        prompts.expectError(QString::fromUtf8(c.refusal));
    leave(typedInto);
    EXPECT_EQ(typedInto->text(), QString::fromUtf8(c.shown));
    EXPECT_TRUE(prompts.scriptDone());

    if (c.refusal)
        prompts.expectError(QString::fromUtf8(c.refusal));
    frame.searchAction()->trigger();
    EXPECT_TRUE(prompts.scriptDone());
    // A refused text is kept and nothing is searched: the list stays as it was opened, empty.
    EXPECT_EQ(typedInto->text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(world.listedNumbers(), EvpSearchWorld::numbers(c.found));
    if (c.refusal)
        return;
    const QDate date = typedInto->date();
    // An accepted text gives a valid date unless it was empty or blank.
    EXPECT_EQ(date.isValid(), !QString::fromUtf8(c.typed).trimmed().isEmpty());
    // A From date alone is one day, which the To field then shows; a To date alone stays alone.
    EXPECT_EQ(other->date(), c.intoTo ? QDate() : date);
}

// Under en_GB, the ISO 2024-05-03 means 3 May and finds item 7. A To date of 1 April alone finds
// item 6, recovered before it, but not item 7. The dotted text accepted under de_DE is refused
// under en_GB, and numbers are refused under C, whose form uses month names. Each refusal's
// example follows the workstation's form and quotes the text trimmed.
const TypedDateCase typedDateCases[] = {
    {"DayFirstShortForm", "en_GB", false, "5/3/2024", "05/03/2024", nullptr, {6}},
    {"DayFirstAsShown", "en_GB", false, "05/03/2024", "05/03/2024", nullptr, {6}},
    {"DayFirstTwoDigitYear", "en_GB", false, "5/3/24", "05/03/2024", nullptr, {6}},
    {"DayFirstIso", "en_GB", false, "2024-05-03", "03/05/2024", nullptr, {7}},
    {"DayFirstBlanksAround", "en_GB", false, "  5/3/2024 ", "05/03/2024", nullptr, {6}},
    {"MonthFirstShortForm", "en_US", false, "3/5/24", "3/5/2024", nullptr, {6}},
    {"MonthFirstFullYear", "en_US", false, "03/05/2024", "3/5/2024", nullptr, {6}},
    {"MonthFirstIso", "en_US", false, "2024-03-05", "3/5/2024", nullptr, {6}},
    {"DottedShortForm", "de_DE", false, "5.3.2024", "05.03.2024", nullptr, {6}},
    {"MonthNameAsShown", "C", false, "5 Mar 2024", "5 Mar 2024", nullptr, {6}},
    {"MonthNameInCapitals", "C", false, "3 MAY 2024", "3 May 2024", nullptr, {7}},
    {"ToDateAlone", "en_GB", true, "1/4/2024", "01/04/2024", nullptr, {6}},
    {"Empty", "en_GB", false, "", "", nullptr, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"OnlyBlanks", "en_GB", false, "   ", "", nullptr, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"MonthFirstOnDayFirst",
     "en_GB",
     false,
     "3/24/2024",
     "3/24/2024",
     "The start date of Recovered Date is not a date: \"3/24/2024\". Type a date as 24/03/2018 or "
     "2018-03-24.",
     {}},
    {"NoSuchDay",
     "en_GB",
     false,
     "31/2/2024",
     "31/2/2024",
     "The start date of Recovered Date is not a date: \"31/2/2024\". Type a date as 24/03/2018 or "
     "2018-03-24.",
     {}},
    {"NoYear",
     "en_GB",
     false,
     "5/3",
     "5/3",
     "The start date of Recovered Date is not a date: \"5/3\". Type a date as 24/03/2018 or 2018-03-24.",
     {}},
    {"OtherSeparator",
     "en_GB",
     false,
     "5.3.2024",
     "5.3.2024",
     "The start date of Recovered Date is not a date: \"5.3.2024\". Type a date as 24/03/2018 or 2018-03-24.",
     {}},
    {"TextAfterTheDate",
     "en_GB",
     false,
     "5/3/2024 noon",
     "5/3/2024 noon",
     "The start date of Recovered Date is not a date: \"5/3/2024 noon\". Type a date as 24/03/2018 or "
     "2018-03-24.",
     {}},
    {"Words",
     "en_GB",
     false,
     " last week ",
     " last week ",
     "The start date of Recovered Date is not a date: \"last week\". Type a date as 24/03/2018 or "
     "2018-03-24.",
     {}},
    {"IsoMonth13",
     "en_GB",
     false,
     "2024-13-05",
     "2024-13-05",
     "The start date of Recovered Date is not a date: \"2024-13-05\". Type a date as 24/03/2018 or "
     "2018-03-24.",
     {}},
    {"TheDayThatMeansNoDate",
     "en_GB",
     false,
     "30/12/1899",
     "30/12/1899",
     "The start date of Recovered Date is not a date: \"30/12/1899\". Type a date as 24/03/2018 or "
     "2018-03-24.",
     {}},
    {"NumbersWhereMonthsHaveNames",
     "C",
     false,
     "5/3/2024",
     "5/3/2024",
     "The start date of Recovered Date is not a date: \"5/3/2024\". Type a date as 24 Mar 2018 or "
     "2018-03-24.",
     {}},
    {"ToDateRefused",
     "en_US",
     true,
     "13/1/2024",
     "13/1/2024",
     "The end date of Recovered Date is not a date: \"13/1/2024\". Type a date as 3/24/2018 or 2018-03-24.",
     {}},
};

// Joins the engine and the case name, so every combination gets its own test name.
std::string typedDateCaseName(const ::testing::TestParamInfo<std::tuple<Engine, TypedDateCase>>& info)
{
    return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Engines, EvpSearchTypedDate,
                         ::testing::Combine(::testing::ValuesIn(allEngines()),
                                            ::testing::ValuesIn(typedDateCases)),
                         typedDateCaseName);

// The main fixture's tests run once for each engine.
INSTANTIATE_TEST_SUITE_P(Engines, EvpSearchFrameTest, ::testing::ValuesIn(allEngines()), engineParamName);
