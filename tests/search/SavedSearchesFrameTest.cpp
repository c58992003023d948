// The saved-searches panel over a real SavedSearches table: names given on saving, renames in place,
// deletes, opening, whose searches a list shows, and what happens to rows changed elsewhere.
#include "search/SavedSearchesFrame.h"
#include "access/AccessModule.h"
#include "db/Schema.h"
#include "db/UniqueKey.h"
#include "db/WardlineIni.h"
#include "db/WdMSQuery.h"
#include "tests/access/AccessSuite.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestDatabases.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// The program name stored with each saved search; rows of other programs stay out of this frame's
// list.
const QString program = QStringLiteral("EVIDENCE");
// The personnel number of the user whose searches the fixture's frame shows.
const QString clerk = QStringLiteral("1002");
// The exact error text for a name that is already taken, which the scripted prompter matches.
const QString duplicateName = QStringLiteral("A search with the name you specified already exists.\n"
                                             "Specify a different search name.");

// Captions in the order the list shows them, which is its sorted order.
QStringList captions(const SavedSearchesFrame& frame)
{
    QStringList out;
    for (int i = 0; i < frame.list()->count(); ++i)
        out << frame.list()->item(i)->text();
    return out;
}

// Returns the one entry with exactly this caption. If there are none or several, it records a
// failure and returns null, since QList::value returns a default value past the end.
QListWidgetItem* entry(const SavedSearchesFrame& frame, const QString& caption)
{
    const QList<QListWidgetItem*> found = frame.list()->findItems(caption, Qt::MatchExactly);
    if (found.size() != 1)
        ADD_FAILURE() << "no single entry " << caption.toStdString();
    return found.value(0);
}

// ClearAndSelect makes this entry the only selection, so the next renameSelected, deleteSelected
// or openSelected acts on it alone.
void select(SavedSearchesFrame& frame, const QString& caption)
{
    frame.list()->setCurrentItem(entry(frame, caption), QItemSelectionModel::ClearAndSelect);
}

// The in-place editor while one is open (closed editors are hidden until they are deleted).
QLineEdit* openEditor(const SavedSearchesFrame& frame)
{
    // Searches the viewport's children, where the list's delegate places its line edit while
    // editing.
    for (QLineEdit* editor : frame.list()->viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

// processEvents delivers pending work such as a finished edit. DeferredDelete events are then sent
// explicitly, so that editors closed through deleteLater are deleted rather than left hidden.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Types a new caption into the in-place editor (opened here unless it is open already) and presses Enter.
void typeCaption(SavedSearchesFrame& frame, const QString& caption, const QString& text)
{
    // After saveSearch the frame has already opened an editor on the new entry, so the typing goes
    // there. Otherwise the entry is selected and renameSelected opens one.
    if (!openEditor(frame)) {
        select(frame, caption);
        frame.renameSelected();
    }
    QLineEdit* editor = openEditor(frame);
    ASSERT_NE(editor, nullptr);
    // Selecting all first makes the typed text replace the caption instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    // Enter commits the edit, and settle() then lets the rename and any list reload finish.
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
}

void closeEditor(SavedSearchesFrame& frame)
{
    // Escape leaves the edit without storing anything. settle() runs even when no editor was open.
    if (QLineEdit* editor = openEditor(frame))
        QTest::keyClick(editor, Qt::Key_Escape);
    settle();
}

class SavedSearchesTest : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        // Each test gets its own EmpMast database, and schema::createTables builds SavedSearches
        // in it.
        dbs = std::make_unique<TestDatabases>(GetParam(), QStringList{QStringLiteral("EmpMast")});
        db = dbs->connect(QStringLiteral("EmpMast"));
        schema::createTables(*db);
        frame = makeFrame(program, clerk);
    }

    void TearDown() override
    {
        frame.reset();
        db.reset();
        dbs.reset();
    }

    // Shown so that in-place editors, clicks and visibility checks behave as on screen. The resize
    // gives the list a known height.
    std::unique_ptr<SavedSearchesFrame> makeFrame(const QString& programName, const QString& perNo)
    {
        auto f = std::make_unique<SavedSearchesFrame>();
        f->setConnection(db.get());
        f->setProgramName(programName);
        f->setPerNo(perNo);
        f->resize(240, 400);
        f->show();
        return f;
    }

    // The rows of one user and program as stored, by name.
    QStringList storedNames(const QString& programName = program, const QString& perNo = clerk)
    {
        QSqlQuery q =
            db->exec(QStringLiteral("SELECT SearchName FROM SavedSearches WHERE ProgramName = :Program "
                                    "AND PerNo = :PerNo ORDER BY SearchName"),
                     {{QStringLiteral("Program"), programName}, {QStringLiteral("PerNo"), perNo}});
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        return names;
    }

    void deleteElsewhere(const QString& name)
    {
        // Deletes by name alone, whatever the program or user, as another workstation would.
        db->exec(QStringLiteral("DELETE FROM SavedSearches WHERE SearchName = :Name"),
                 {{QStringLiteral("Name"), name}});
    }

    // Saves and leaves the offered in-place edit without typing.
    void save(const QString& state, const QString& summary = QStringLiteral("SUMMARY"))
    {
        // The frame's offered rename is escaped at once, so each entry keeps its generated "Search
        // n" name.
        frame->saveSearch(state, summary);
        closeEditor(*frame);
    }

    std::unique_ptr<TestDatabases> dbs;
    std::unique_ptr<WdSqlDatabase> db;
    std::unique_ptr<SavedSearchesFrame> frame;
};

} // namespace

TEST_P(SavedSearchesTest, SavesUnderTheNextFreeNumberAndReusesAFreedOne)
{
    save(QStringLiteral("0|0|A"));
    save(QStringLiteral("0|0|B"));
    // Saved without save(), so the editor the frame offers stays open for the checks below.
    frame->saveSearch(QStringLiteral("0|0|C"), QStringLiteral("SUMMARY C"));

    // The new entry is offered for renaming straight away.
    QLineEdit* editor = openEditor(*frame);
    ASSERT_NE(editor, nullptr);
    // New entries are named "Search n": after Search 1 and Search 2 comes Search 3.
    EXPECT_EQ(editor->text(), "Search 3");
    closeEditor(*frame);

    EXPECT_EQ(captions(*frame), (QStringList{"Search 1", "Search 2", "Search 3"}));
    EXPECT_EQ(storedNames(), (QStringList{"Search 1", "Search 2", "Search 3"}));
    QSqlQuery row =
        db->exec(QStringLiteral("SELECT UniqueKey, ProgramName, PerNo, SearchState, SearchSummary "
                                "FROM SavedSearches WHERE SearchName = 'Search 3'"));
    ASSERT_TRUE(row.next());
    // A generated key of 22 characters is stored with the row.
    EXPECT_EQ(row.value(0).toString().size(), 22);
    EXPECT_EQ(row.value(1).toString(), program);
    EXPECT_EQ(row.value(2).toString(), clerk);
    EXPECT_EQ(row.value(3).toString(), "0|0|C");
    EXPECT_EQ(row.value(4).toString(), "SUMMARY C");

    // Renaming Search 1 frees that name, so the next save takes "Search 1" again instead of
    // "Search 4".
    typeCaption(*frame, QStringLiteral("Search 1"), QStringLiteral("Burglaries"));
    save(QStringLiteral("0|0|D"));
    EXPECT_EQ(captions(*frame), (QStringList{"Burglaries", "Search 1", "Search 2", "Search 3"}));
    EXPECT_EQ(storedNames(), (QStringList{"Burglaries", "Search 1", "Search 2", "Search 3"}));
}

TEST_P(SavedSearchesTest, TheNameTypedAfterSavingIsStored)
{
    frame->saveSearch(QStringLiteral("0|0|A"), QStringLiteral("SUMMARY"));
    typeCaption(*frame, QStringLiteral("Search 1"), QStringLiteral("Open bicycles"));
    // The name typed in the editor offered on saving replaces "Search 1" both in the list and in
    // the table.
    EXPECT_EQ(captions(*frame), QStringList{"Open bicycles"});
    EXPECT_EQ(storedNames(), QStringList{"Open bicycles"});
}

TEST_P(SavedSearchesTest, RenameToAnotherEntrysNameInOtherCaseIsRefused)
{
    save(QStringLiteral("0|0|A"));
    save(QStringLiteral("0|0|B"));
    ScriptedPrompter prompter;
    prompter.expectError(duplicateName);
    // "sEARCH 1" differs from "Search 1" only in case and is still refused with the duplicate-name
    // error. Nothing changes in the list or the table.
    typeCaption(*frame, QStringLiteral("Search 2"), QStringLiteral("sEARCH 1"));
    EXPECT_TRUE(prompter.scriptDone());
    EXPECT_EQ(captions(*frame), (QStringList{"Search 1", "Search 2"}));
    EXPECT_EQ(storedNames(), (QStringList{"Search 1", "Search 2"}));
}

TEST_P(SavedSearchesTest, TheListSortsNamesWithoutRegardToCase)
{
    // Rows another program of the suite wrote, its name in other letters than this program's.
    for (const char* name : {"burglaries", "CASH", "Auto thefts", "bicycles"})
        db->exec(QStringLiteral("INSERT INTO SavedSearches (UniqueKey, ProgramName, PerNo, SearchName, SearchState, SearchSummary) "
                                "VALUES (:Key, :Program, :PerNo, :Name, 'S', 'S')"),
                 {{QStringLiteral("Key"), newUniqueKey()},
                  {QStringLiteral("Program"), program.toLower()},
                  {QStringLiteral("PerNo"), clerk},
                  {QStringLiteral("Name"), QString::fromLatin1(name)}});
    frame->loadSearchList();
    // Captions are ordered without regard to case, so "bicycles" sits between "Auto thefts" and
    // "CASH".
    EXPECT_EQ(captions(*frame), (QStringList{"Auto thefts", "bicycles", "burglaries", "CASH"}));
    EXPECT_EQ(storedNames(), (QStringList{"Auto thefts", "bicycles", "burglaries", "CASH"}));
    // After the rename the list resorts, putting "arson" ahead of "Auto thefts".
    typeCaption(*frame, QStringLiteral("CASH"), QStringLiteral("arson"));
    EXPECT_EQ(captions(*frame), (QStringList{"arson", "Auto thefts", "bicycles", "burglaries"}));
}

TEST_P(SavedSearchesTest, RenameToItsOwnNameIsAccepted)
{
    save(QStringLiteral("0|0|A"));
    save(QStringLiteral("0|0|B"));
    ScriptedPrompter prompter; // any box would fail the test
    // A rename to the unchanged name shows no duplicate error and leaves the table as it was.
    typeCaption(*frame, QStringLiteral("Search 1"), QStringLiteral("Search 1"));
    EXPECT_EQ(storedNames(), (QStringList{"Search 1", "Search 2"}));
    // Only the case changes here. The entry is not counted as its own duplicate, and the new
    // spelling is stored.
    typeCaption(*frame, QStringLiteral("Search 1"), QStringLiteral("SEARCH 1"));
    EXPECT_EQ(captions(*frame), (QStringList{"SEARCH 1", "Search 2"}));
    EXPECT_EQ(storedNames(), (QStringList{"SEARCH 1", "Search 2"}));
}

TEST_P(SavedSearchesTest, RenameOfARowDeletedElsewhereShowsTheErrorAndKeepsTheCaption)
{
    save(QStringLiteral("0|0|A"));
    // The row vanishes from the table while its caption is still shown.
    deleteElsewhere(QStringLiteral("Search 1"));
    ScriptedPrompter prompter;
    // The error box is expected with whatever text the failed rename produces.
    prompter.expectError();
    typeCaption(*frame, QStringLiteral("Search 1"), QStringLiteral("Gone"));
    EXPECT_TRUE(prompter.scriptDone());
    // The caption keeps its old text, since no row took the new one.
    EXPECT_EQ(captions(*frame), QStringList{"Search 1"});
    EXPECT_TRUE(storedNames().isEmpty());
}

TEST_P(SavedSearchesTest, EachUserAndProgramSeesOnlyItsOwn)
{
    save(QStringLiteral("0|0|CLERK"));
    // Another user of the same program, and the same user in another program, each start their own
    // numbering at Search 1.
    auto otherUser = makeFrame(program, QStringLiteral("1003"));
    otherUser->saveSearch(QStringLiteral("0|0|TECH"), QStringLiteral("S"));
    closeEditor(*otherUser);
    otherUser->saveSearch(QStringLiteral("0|0|TECH2"), QStringLiteral("S"));
    closeEditor(*otherUser);
    auto otherProgram = makeFrame(QStringLiteral("INVENTORY"), clerk);
    otherProgram->saveSearch(QStringLiteral("0|0|INV"), QStringLiteral("S"));
    closeEditor(*otherProgram);

    // Reloads the first frame after the other frames wrote their rows; only its own row appears.
    frame->refreshSavedList();
    EXPECT_EQ(captions(*frame), QStringList{"Search 1"});
    EXPECT_EQ(captions(*otherUser), (QStringList{"Search 1", "Search 2"}));
    EXPECT_EQ(captions(*otherProgram), QStringList{"Search 1"});
    // Four rows in all: one for this clerk, two for user 1003 and one under INVENTORY.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM SavedSearches")).toInt(), 4);

    // Changing the personnel number (a new login) shows that user's list.
    frame->setPerNo(QStringLiteral("1003"));
    EXPECT_EQ(captions(*frame), (QStringList{"Search 1", "Search 2"}));
    std::vector<QString> opened;
    // onOpenSearch receives the stored state string of the entry that was opened.
    frame->onOpenSearch = [&](const QString& s) { opened.push_back(s); };
    select(*frame, QStringLiteral("Search 2"));
    frame->openSelected();
    EXPECT_EQ(opened, std::vector<QString>{"0|0|TECH2"});
}

TEST_P(SavedSearchesTest, DeleteRemovesTheRowAtOnceWithoutAQuestion)
{
    save(QStringLiteral("0|0|A"));
    save(QStringLiteral("0|0|B"));
    save(QStringLiteral("0|0|C"));
    ScriptedPrompter prompter; // no question expected
    select(*frame, QStringLiteral("Search 2"));
    // Deletes at once, with no confirmation, from both the list and the table.
    frame->deleteSelected();
    EXPECT_EQ(captions(*frame), (QStringList{"Search 1", "Search 3"}));
    EXPECT_EQ(storedNames(), (QStringList{"Search 1", "Search 3"}));
}

TEST_P(SavedSearchesTest, DeletingAnEntryDeletedElsewhereDeletesNothingElse)
{
    save(QStringLiteral("0|0|A"));
    save(QStringLiteral("0|0|B"));
    save(QStringLiteral("0|0|C"));
    select(*frame, QStringLiteral("Search 2"));
    // The row behind the selection is removed first. The frame's delete then finds nothing to
    // remove, must not take Search 1 or Search 3 with it, and still drops the stale entry.
    deleteElsewhere(QStringLiteral("Search 2"));
    frame->deleteSelected();
    EXPECT_EQ(captions(*frame), (QStringList{"Search 1", "Search 3"}));
    EXPECT_EQ(storedNames(), (QStringList{"Search 1", "Search 3"}));
}

namespace {

// What the frame does after a row has vanished from under it.
enum class ListAction
{
    Refresh,
    Save,
    Delete
};

struct VanishCase
{
    ListAction action;
    const char* name;
    // The captions expected after the action.
    QStringList expected;
};
void PrintTo(const VanishCase& c, std::ostream* os)
{
    *os << c.name;
}

// Refresh just drops Search 2. Save names the new search "Search 2" again, since that name is free
// in the table. Deleting Search 1 reloads the list, so the vanished Search 2 goes too and only
// Search 3 remains.
const VanishCase vanishCases[] = {
    {ListAction::Refresh, "Refresh", {"Search 1", "Search 3"}},
    {ListAction::Save, "Save", {"Search 1", "Search 2", "Search 3"}},
    {ListAction::Delete, "Delete", {"Search 3"}},
};

// Empty fixture: each case builds its database in the test body from the engine in its tuple
// parameter.
class SavedSearchesVanishTest : public ::testing::TestWithParam<std::tuple<Engine, VanishCase>>
{
};

std::string vanishCaseName(const ::testing::TestParamInfo<std::tuple<Engine, VanishCase>>& info)
{
    return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

} // namespace

TEST_P(SavedSearchesVanishTest, ARowDeletedElsewhereLeavesTheList)
{
    const Engine engine = std::get<0>(GetParam());
    const VanishCase& c = std::get<1>(GetParam());
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    TestDatabases dbs(engine, {QStringLiteral("EmpMast")});
    auto db = dbs.connect(QStringLiteral("EmpMast"));
    schema::createTables(*db);
    // No program name is set, so the frame uses its default, the executable's name in upper case.
    SavedSearchesFrame frame;
    frame.setConnection(db.get());
    frame.setPerNo(clerk);
    frame.show();
    for (const char* state : {"A", "B", "C"}) {
        frame.saveSearch(QString::fromLatin1(state), QStringLiteral("S"));
        closeEditor(frame);
    }
    // Another workstation of the same user deletes one.
    db->exec(QStringLiteral("DELETE FROM SavedSearches WHERE SearchName = 'Search 2'"));
    // Until an action reloads it, the list still shows the deleted Search 2.
    ASSERT_EQ(captions(frame), (QStringList{"Search 1", "Search 2", "Search 3"}));

    switch (c.action) {
    case ListAction::Refresh:
        frame.refreshSavedList();
        break;
    case ListAction::Save:
        frame.saveSearch(QStringLiteral("D"), QStringLiteral("S"));
        closeEditor(frame);
        break;
    case ListAction::Delete:
        select(frame, QStringLiteral("Search 1"));
        frame.deleteSelected();
        break;
    }
    EXPECT_EQ(captions(frame), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Actions, SavedSearchesVanishTest,
                         ::testing::Combine(::testing::ValuesIn(allEngines()),
                                            ::testing::ValuesIn(vanishCases)),
                         vanishCaseName);

TEST_P(SavedSearchesTest, OpenGivesBackTheStoredStringByDoubleClickEnterAndMenu)
{
    // Quotes, separators and trailing blanks come back exactly as written.
    const QString state = QStringLiteral("1|1|OFFENSENO=SO26OFF'1; DROP TABLE SavedSearches;--|  ");
    save(state);
    save(QStringLiteral("0|0|OTHER"));
    // Reloads, so what opens is what the table returns.
    frame->loadSearchList();

    std::vector<QString> opened;
    frame->onOpenSearch = [&](const QString& s) { opened.push_back(s); };

    frame->list()->clearSelection();
    // With nothing selected, openSelected calls nothing.
    frame->openSelected();
    EXPECT_TRUE(opened.empty());

    QListWidgetItem* item = entry(*frame, QStringLiteral("Search 1"));
    const QPoint at = frame->list()->visualItemRect(item).center();
    // A single click selects the entry before the double click opens it.
    QTest::mouseClick(frame->list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(frame->list()->viewport(), Qt::LeftButton, {}, at);
    // Closes any in-place editor the clicks may have started, so that Enter goes to the list.
    closeEditor(*frame);
    QTest::keyClick(frame->list(), Qt::Key_Return);
    frame->openAction()->trigger();

    // Double click, Enter and the menu's Open action each open once, giving three copies of the
    // state. No rename was stored along the way.
    EXPECT_EQ(opened, (std::vector<QString>{state, state, state}));
    EXPECT_EQ(storedNames(), (QStringList{"Search 1", "Search 2"}));
}

TEST_P(SavedSearchesTest, TipShowsTheSummaryInAFixedPitchFont)
{
    // The summary holds <, > and &, which must be escaped for the tooltip's HTML.
    const QString summary =
        QStringLiteral("Search for <items>\n====\nOffense #   : SO26OFF1\nArticle     : GUN & KNIFE");
    save(QStringLiteral("0|0|A"), summary);
    frame->loadSearchList();
    const QString tip = entry(*frame, QStringLiteral("Search 1"))->toolTip();
    // The tooltip wraps the summary in a pre element with a font-family style, so the aligned
    // colons stay in columns.
    EXPECT_TRUE(tip.startsWith(QStringLiteral("<pre style=\"font-family:"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(summary.toHtmlEscaped())) << tip.toStdString();
}

TEST_P(SavedSearchesTest, MenuItemTogglesTheFrameAndTheSplitterBesideIt)
{
    QAction item(QStringLiteral("x"));
    QSplitter beside;
    frame->setShowHideSavedSearchesMenuItem(&item);
    frame->setSavedSearchesSplitter(&beside);
    beside.show();
    // While the frame is shown, the item offers to hide it; the ampersand marks the accelerator
    // letter.
    EXPECT_EQ(item.text(), "Hide Saved Sea&rches");

    // Triggering hides the frame and the splitter given to it, and the text flips to "Show".
    item.trigger();
    EXPECT_FALSE(frame->frameVisible());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(beside.isVisible());
    EXPECT_EQ(item.text(), "Show Saved Sea&rches");

    item.trigger();
    EXPECT_TRUE(frame->frameVisible());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(beside.isVisible());
    EXPECT_EQ(item.text(), "Hide Saved Sea&rches");

    // Saving shows a hidden frame, so that the new name can be typed.
    frame->setFrameVisible(false);
    // Saving shows the frame again and sets the menu text back to "Hide".
    save(QStringLiteral("0|0|A"));
    EXPECT_TRUE(frame->frameVisible());
    EXPECT_EQ(item.text(), "Hide Saved Sea&rches");
}

TEST(SavedSearchesFrameTest, HolderSplitterIsLeftToHideItsHandle)
{
    // A splitter that holds the frame itself. The grid and the frame become its children and are
    // deleted with it.
    QSplitter holder;
    auto* grid = new QWidget;
    auto* frame = new SavedSearchesFrame;
    holder.addWidget(grid);
    holder.addWidget(frame);
    frame->setSavedSearchesSplitter(&holder);
    holder.show();
    // Hiding the frame leaves the holding splitter and the grid shown, so only the frame's own
    // area goes.
    frame->setFrameVisible(false);
    EXPECT_TRUE(holder.isVisible());
    EXPECT_TRUE(grid->isVisible());
    EXPECT_FALSE(frame->isVisible());
}

TEST(SavedSearchesFrameTest, LooksAndMenu)
{
    auto frame = std::make_unique<SavedSearchesFrame>();
    // The default look is white text on black.
    const QPalette dark = frame->list()->palette();
    EXPECT_EQ(dark.color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(dark.color(QPalette::Text), QColor(Qt::white));
    // Switching to system fonts and colours drops the black base.
    frame->setUseWindowsFontsAndColors(true);
    EXPECT_NE(frame->list()->palette().color(QPalette::Base), QColor(Qt::black));

    QStringList texts;
    for (const QAction* a : frame->popupMenu()->actions())
        texts << a->text();
    // The popup menu's items in order, with Open as its default action.
    EXPECT_EQ(texts, (QStringList{"Open", "Delete", "Rename...", "Refresh"}));
    EXPECT_EQ(frame->popupMenu()->defaultAction(), frame->openAction());
    EXPECT_TRUE(frame->list()->isSortingEnabled());
    // The query is filtered by program name and personnel number and ordered by search name.
    EXPECT_EQ(frame->query()->objectName(), "qrySavedSearches");
    EXPECT_EQ(
        frame->query()->sql(),
        (QStringList{"SELECT", "  UniqueKey,", "  ProgramName,", "  PerNo,", "  SearchName,",
                     "  SearchState,", "  SearchSummary", "FROM", "  SavedSearches", "WHERE",
                     "  ProgramName = :ProgramName AND", "  PerNo = :PerNo", "ORDER BY", "  SearchName"}));
}

TEST(SavedSearchesFrameTest, ProgramNameIsTheExecutablesNameInUpperCaseAndNoConnectionMeansNoEntries)
{
    SavedSearchesFrame fresh;
    // Without setProgramName, the program name is the executable's base name in upper case.
    EXPECT_EQ(fresh.programName(),
              QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toUpper());
    EXPECT_FALSE(fresh.programName().isEmpty());
    fresh.setPerNo(clerk);
    // With no connection, refresh loads nothing and the list stays empty.
    fresh.refreshSavedList();
    EXPECT_EQ(fresh.list()->count(), 0);
}

TEST_P(SavedSearchesTest, RenamedEntryIsScrolledIntoViewAfterTheListResorts)
{
    // Forty names from M 01 to M 40. arg pads i to two digits with zeros, so 1 gives "M 01" and
    // the names sort in number order.
    for (int i = 1; i <= 40; ++i)
        db->exec(QStringLiteral(
                     "INSERT INTO SavedSearches (UniqueKey, ProgramName, PerNo, SearchName, SearchState, "
                     "SearchSummary) VALUES (:Key, :Program, :PerNo, :Name, 'S', 'S')"),
                 {{QStringLiteral("Key"), newUniqueKey()},
                  {QStringLiteral("Program"), program},
                  {QStringLiteral("PerNo"), clerk},
                  {QStringLiteral("Name"), QStringLiteral("M %1").arg(i, 2, 10, QLatin1Char('0'))}});
    // A low height, so most of the forty entries lie off-screen.
    frame->resize(240, 200);
    frame->loadSearchList();
    typeCaption(*frame, QStringLiteral("M 01"), QStringLiteral("ZZ LAST"));
    QListWidgetItem* renamed = entry(*frame, QStringLiteral("ZZ LAST"));
    // "ZZ LAST" sorts after every "M" name, landing on row 39 of 0..39, and stays the current
    // item.
    EXPECT_EQ(frame->list()->row(renamed), 39);
    EXPECT_EQ(frame->list()->currentItem(), renamed);
    // Waits so a scroll queued after the resort can run before the item's rectangle is checked.
    QTest::qWait(250);
    EXPECT_TRUE(frame->list()->viewport()->rect().contains(frame->list()->visualItemRect(renamed)));
}

TEST_P(SavedSearchesTest, SaveThatCannotBeStoredLeavesNoEntry)
{
    // A list that can be read but not written.
    db->exec(QStringLiteral("ALTER TABLE SavedSearches RENAME TO SavedSearchesBase"));
    db->exec(QStringLiteral(
        "CREATE VIEW SavedSearches AS SELECT DISTINCT UniqueKey, ProgramName, PerNo, SearchName, "
        "SearchState, SearchSummary FROM SavedSearchesBase"));
    // DISTINCT makes the view not updatable, so the frame's insert fails while reads still work.
    db->exec(QStringLiteral(
                 "INSERT INTO SavedSearchesBase (UniqueKey, ProgramName, PerNo, SearchName, SearchState, "
                 "SearchSummary) VALUES ('KEY1', :Program, :PerNo, 'Search 1', 'S', 'S')"),
             {{QStringLiteral("Program"), program}, {QStringLiteral("PerNo"), clerk}});
    frame->loadSearchList();
    // The failure reaches the caller as Error. The list keeps only Search 1, and no editor is left
    // open.
    EXPECT_THROW(frame->saveSearch(QStringLiteral("0|0|A"), QStringLiteral("S")), Error);
    EXPECT_EQ(captions(*frame), QStringList{"Search 1"});
    EXPECT_EQ(openEditor(*frame), nullptr);
}

TEST_P(SavedSearchesTest, RefreshKeepsTheSelectedPlaceOrFallsBackToTheLast)
{
    save(QStringLiteral("0|0|A"));
    save(QStringLiteral("0|0|B"));
    save(QStringLiteral("0|0|C"));
    select(*frame, QStringLiteral("Search 2"));
    // Refresh keeps the selected entry current.
    frame->refreshSavedList();
    EXPECT_EQ(frame->list()->currentItem()->text(), "Search 2");
    // Search 3 vanishes while it is selected, so after the refresh the current entry falls back to
    // the last one, Search 2.
    deleteElsewhere(QStringLiteral("Search 3"));
    select(*frame, QStringLiteral("Search 3"));
    frame->refreshSavedList();
    EXPECT_EQ(frame->list()->currentItem()->text(), "Search 2");
}

INSTANTIATE_TEST_SUITE_P(Engines, SavedSearchesTest, ::testing::ValuesIn(allEngines()), engineParamName);

namespace {

class SavedSearchesLoginTest : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        // AccessSuite provides the databases the access module logs into. One saved search is
        // added for each of the personnel numbers 1002 and 1003.
        suite = std::make_unique<AccessSuite>(GetParam());
        for (const auto& [perNo, name] : {std::pair{"1002", "CLERK SEARCH"}, {"1003", "TECH SEARCH"}})
            suite->db().exec(
                QStringLiteral(
                    "INSERT INTO SavedSearches (UniqueKey, ProgramName, PerNo, SearchName, "
                    "SearchState, SearchSummary) VALUES (:Key, :Program, :PerNo, :Name, 'S', 'S')"),
                {{QStringLiteral("Key"), newUniqueKey()},
                 {QStringLiteral("Program"), program},
                 {QStringLiteral("PerNo"), QString::fromLatin1(perNo)},
                 {QStringLiteral("Name"), QString::fromLatin1(name)}});
    }

    std::unique_ptr<AccessSuite> suite;
};

} // namespace

TEST_P(SavedSearchesLoginTest, FollowsTheLoggedInUser)
{
    AccessModule access;
    SavedSearchesFrame frame;
    frame.setProgramName(program);
    // Attaching takes the module's EmpMast connection; before any login the list stays empty.
    frame.attachToAccessModule(access);
    EXPECT_EQ(frame.connection(), access.dbEmpMast());
    EXPECT_TRUE(captions(frame).isEmpty());

    // Logging in as CLERK sets personnel number 1002 and loads that user's list. Logging in as
    // EVIDTECH below gives 1003.
    access.setUserName(QStringLiteral("CLERK"), true);
    EXPECT_EQ(frame.perNo(), "1002");
    EXPECT_EQ(captions(frame), QStringList{"CLERK SEARCH"});

    access.setUserName(QStringLiteral("EVIDTECH"), true);
    EXPECT_EQ(frame.perNo(), "1003");
    EXPECT_EQ(captions(frame), QStringList{"TECH SEARCH"});

    // A frame attached after the login loads at once.
    SavedSearchesFrame late;
    late.setProgramName(program);
    late.attachToAccessModule(access);
    EXPECT_EQ(captions(late), QStringList{"TECH SEARCH"});
}

TEST_P(SavedSearchesLoginTest, MobileTerminalKeepsAnEmptyList)
{
    AccessModule access;
    // The settings are overridden to mark this as a mobile terminal.
    access.configuration()->setOverrideSettings(true);
    access.configuration()->setIsMobile(true);
    SavedSearchesFrame frame;
    frame.setProgramName(program);
    frame.attachToAccessModule(access);
    access.setUserName(QStringLiteral("CLERK"), true);
    // On a mobile terminal the frame gets no connection and no personnel number, even after a
    // login.
    EXPECT_EQ(frame.connection(), nullptr);
    EXPECT_TRUE(frame.perNo().isEmpty());
    EXPECT_TRUE(captions(frame).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, SavedSearchesLoginTest, ::testing::ValuesIn(allEngines()), engineParamName);
