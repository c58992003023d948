// Sorting a grid by its column titles: the order the engine returns, the header's arrow, the
// alternative definitions and secondary fields, and the columns that cannot be sorted.
#include "search/GridSorter.h"
#include "db/DataSetModel.h"
#include "db/WdMSQuery.h"
#include "search/ConditionLineList.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestDatabases.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// Tie-breakers appended after the chosen sort field. F.UNIQUEKEY comes last because K4 and K5
// match on offense and exhibit, so only the key fixes their order. A secondary field already in
// the sort expression is not repeated: sorting by OFFENSENO gives OFFENSENO, EXHIBITNOPADDED,
// F.UNIQUEKEY.
const QString mainSecondaryFields = QStringLiteral("OFFENSENO, EXHIBITNOPADDED, F.UNIQUEKEY");

// Definitions are written as Name=[Label]expression, and the label is optional. ExhibitNo has no
// label, so its sort keeps the column title "Exhibit #". OffenseNoExhibitNo matches no grid column
// and can only be chosen through setSortOrder.
QStringList mainAltSortDefs()
{
    return {QStringLiteral("OffenseNoExhibitNo=[Offense # and Exhibit #]OFFENSENO, EXHIBITNOPADDED"),
            QStringLiteral("ExhibitNo=ExhibitNoPadded"), QStringLiteral("CustodyInt=[In Custody]Custody"),
            QStringLiteral("RecordState=[Is Evidence]Evidence")};
}

// Two offenses; K4 and K5 share offense and exhibit, so only the key tells them apart.
// Exhibit numbers 2 and 10 sort the wrong way round as text unless padded.
void createItems(WdSqlDatabase& db)
{
    // PostgreSQL has no BLOB type, so the binary PHOTO column is declared BYTEA there.
    const bool pg = db.engine() == Engine::PostgreSQL;
    db.exec(QStringLiteral("CREATE TABLE SORTFIX (UNIQUEKEY VARCHAR(22) PRIMARY KEY, OFFENSENO VARCHAR(15), "
                           "EXHIBITNO VARCHAR(5), DESCRIPT VARCHAR(40), CUSTODY INTEGER, EVIDENCE INTEGER, "
                           "NOTE TEXT, PHOTO %1)")
                .arg(pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB")));
    struct Row
    {
        const char* key;
        const char* offense;
        const char* exhibit;
        const char* description;
        int custody;
        int evidence;
    };
    // Rows go in out of key order, so only the ORDER BY the engine runs decides the grid order. By
    // DESCRIPT, for example, the order is BICYCLE K5, HELMET K4, KNIFE K1, RING K3, WALLET K2.
    const Row rows[] = {{"K3", "SO26OFF000001", "10", "RING", 0, 1},
                        {"K1", "SO26OFF000001", "1", "KNIFE", 1, 1},
                        {"K5", "SO26OFF000002", "1", "BICYCLE", 0, 0},
                        {"K2", "SO26OFF000001", "2", "WALLET", 1, 0},
                        {"K4", "SO26OFF000002", "1", "HELMET", 1, 0}};
    // NOTE gets the same text in every row and PHOTO stays null. Both exist only as columns the
    // sorter must refuse.
    for (const Row& r : rows)
        db.exec(QStringLiteral(
                    "INSERT INTO SORTFIX (UNIQUEKEY, OFFENSENO, EXHIBITNO, DESCRIPT, CUSTODY, EVIDENCE, "
                    "NOTE) VALUES (:Key, :Offense, :Exhibit, :Descript, :Custody, :Evidence, 'A NOTE')"),
                {{QStringLiteral("Key"), QString::fromLatin1(r.key)},
                 {QStringLiteral("Offense"), QString::fromLatin1(r.offense)},
                 {QStringLiteral("Exhibit"), QString::fromLatin1(r.exhibit)},
                 {QStringLiteral("Descript"), QString::fromLatin1(r.description)},
                 {QStringLiteral("Custody"), r.custody},
                 {QStringLiteral("Evidence"), r.evidence}});
}

QStringList itemListSql()
{
    // EXHIBITNOPADDED right-aligns the exhibit number in five characters. Five blanks go in front,
    // then five characters are taken from position LENGTH+1. So '2' becomes four blanks and '2',
    // and '10' becomes three blanks and '10'. A blank sorts before a digit, which puts 2 before
    // 10. The list starts ordered by offense only.
    return {
        QStringLiteral("SELECT F.UNIQUEKEY, F.OFFENSENO, F.EXHIBITNO, F.DESCRIPT, F.CUSTODY, F.EVIDENCE,"),
        QStringLiteral("  F.NOTE, F.PHOTO,"),
        QStringLiteral("  SUBSTR('     ' || F.EXHIBITNO, LENGTH(F.EXHIBITNO) + 1, 5) AS EXHIBITNOPADDED"),
        QStringLiteral("FROM SORTFIX F"),
        QStringLiteral("WHERE"),
        QStringLiteral("1=1"),
        QStringLiteral("ORDER BY"),
        QStringLiteral("  OFFENSENO")};
}

// Blanks and letter case aside, as the statement routines compare ORDER BY lists.
QString normalized(const QString& orderBy)
{
    // Every blank is removed, not only those between terms, so "OFFENSENO DESC" is compared as
    // "OFFENSENODESC". The expected strings below are written in that form.
    return QString(orderBy).remove(QLatin1Char(' ')).toUpper();
}

// A grid like the main window's result list: stored columns, an expression column, calculated
// columns and a notes column, sorted by offense number at the start.
class GridFixture
{
  protected:
    // The steps depend on each other. Calculated fields are declared before open(), and the model
    // and its titles exist before the grid shows them. The sorter comes last, so its closing
    // setSortOrder gives the ascending OFFENSENO start that the first test checks.
    void build(Engine engine)
    {
        dbs = std::make_unique<TestDatabases>(engine, QStringList{QStringLiteral("Evidence")});
        db = dbs->connect(QStringLiteral("Evidence"));
        createItems(*db);
        query = std::make_unique<WdMSQuery>(db.get(), itemListSql());
        // CUSTODYINT copies CUSTODY as an integer, and RecordState shows E or P from EVIDENCE.
        // Remark is never set and has no alternative definition, so the sorter finds nothing to
        // sort it by.
        query->addCalculatedField(QStringLiteral("CUSTODYINT"), QMetaType::Int);
        query->addCalculatedField(QStringLiteral("RecordState"), QMetaType::QString, 2);
        query->addCalculatedField(QStringLiteral("Remark"), QMetaType::QString, 10);
        query->onCalcFields = [](DataSet& d) {
            d.setValue(QStringLiteral("CUSTODYINT"), d.integer(QStringLiteral("CUSTODY")));
            d.setValue(QStringLiteral("RecordState"), d.boolean(QStringLiteral("EVIDENCE")) ? "E" : "P");
        };
        query->open();

        model = std::make_unique<DataSetModel>(query.get());
        // A title becomes the sort's display label when no definition supplies one. DESCRIPT and
        // EXHIBITNOPADDED stay untitled and show their field names.
        model->setTitle(QStringLiteral("OFFENSENO"), QStringLiteral("Offense #"));
        model->setTitle(QStringLiteral("EXHIBITNO"), QStringLiteral("Exhibit #"));
        model->setTitle(QStringLiteral("CUSTODYINT"), QStringLiteral("Custody"));
        grid = std::make_unique<QTableView>();
        grid->setModel(model.get());
        grid->resize(1600, 300);
        // Shown so the header has section geometry that a simulated click can hit.
        grid->show();

        items = std::make_unique<ConditionLineList>(*query);
        sorter = std::make_unique<GridSorter>(grid.get(), items.get());
        sorter->setAltSortDefs(mainAltSortDefs());
        sorter->setSecondarySortFields(mainSecondaryFields);
        // The second argument asks for descending order; false here starts the grid ascending.
        sorter->setSortOrder(QStringLiteral("OFFENSENO"), false);
    }

    // Each object is released before what it uses. The sorter points at the grid and the condition
    // list, the grid at the model, the model and list at the query, the query at the connection,
    // and the connection at the test databases.
    ~GridFixture()
    {
        sorter.reset();
        grid.reset();
        model.reset();
        items.reset();
        query.reset();
        db.reset();
        dbs.reset();
    }

    // Matches the model's field name without regard to case, so "custodyint" finds the CUSTODYINT
    // column. A missing field records a non-fatal failure and returns -1, so the test goes on and
    // reports whatever else differs.
    int section(const QString& fieldName) const
    {
        for (int s = 0; s < model->columnCount(); ++s)
            if (model->headerData(s, Qt::Horizontal, DataSetModel::FieldNameRole)
                    .toString()
                    .compare(fieldName, Qt::CaseInsensitive) == 0)
                return s;
        ADD_FAILURE() << "no column " << fieldName.toStdString();
        return -1;
    }

    // A real mouse click on the column's title.
    void clickTitle(const QString& fieldName)
    {
        QHeaderView* header = grid->horizontalHeader();
        const int s = section(fieldName);
        // Scrolls the column into view first. On a wide grid, a far column's section could
        // otherwise lie outside the header viewport and the click would miss it.
        grid->scrollTo(model->index(0, s));
        // The centre of the section in viewport coordinates, which sectionViewportPosition gives
        // after any horizontal scroll.
        const QPoint at(header->sectionViewportPosition(s) + header->sectionSize(s) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    // Reads keys row by row from the model, so the list follows the order the engine returned when
    // the sorter reopened the query.
    QStringList keysInGridOrder() const
    {
        QStringList keys;
        const int keyColumn = section(QStringLiteral("UNIQUEKEY"));
        for (int row = 0; row < model->rowCount(); ++row)
            keys << model->data(model->index(row, keyColumn)).toString();
        return keys;
    }

    // The header reports section -1 when no arrow is shown; the case table relies on this for a
    // definition that is no column.
    int indicatorSection() const { return grid->horizontalHeader()->sortIndicatorSection(); }
    Qt::SortOrder indicatorOrder() const { return grid->horizontalHeader()->sortIndicatorOrder(); }

    std::unique_ptr<TestDatabases> dbs;
    std::unique_ptr<WdSqlDatabase> db;
    std::unique_ptr<WdMSQuery> query;
    std::unique_ptr<ConditionLineList> items;
    std::unique_ptr<DataSetModel> model;
    std::unique_ptr<QTableView> grid;
    std::unique_ptr<GridSorter> sorter;
};

class GridSorterTest : public ::testing::TestWithParam<Engine>, public GridFixture
{
  protected:
    void SetUp() override
    {
        // Checked before build(), which needs a connection to that engine.
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        build(GetParam());
    }
};

} // namespace

TEST_P(GridSorterTest, ClicksOnTheSortedTitleReverseEveryTermThenGoBack)
{
    EXPECT_EQ(normalized(query->orderBy()), "OFFENSENO,EXHIBITNOPADDED,F.UNIQUEKEY");
    EXPECT_EQ(keysInGridOrder(), (QStringList{"K1", "K2", "K3", "K4", "K5"}));
    EXPECT_EQ(indicatorSection(), section(QStringLiteral("OFFENSENO")));
    EXPECT_EQ(indicatorOrder(), Qt::AscendingOrder);

    // A click on the title already sorted reverses it. DESC goes onto every term, secondary fields
    // included, so K5 comes first and K1 last.
    clickTitle(QStringLiteral("OFFENSENO"));
    EXPECT_TRUE(sorter->sortDescending());
    EXPECT_EQ(normalized(query->orderBy()), "OFFENSENODESC,EXHIBITNOPADDEDDESC,F.UNIQUEKEYDESC");
    EXPECT_EQ(keysInGridOrder(), (QStringList{"K5", "K4", "K3", "K2", "K1"}));
    EXPECT_EQ(indicatorSection(), section(QStringLiteral("OFFENSENO")));
    EXPECT_EQ(indicatorOrder(), Qt::DescendingOrder);

    // A second click restores the ascending order and arrow, and the label stays the column title
    // "Offense #".
    clickTitle(QStringLiteral("OFFENSENO"));
    EXPECT_FALSE(sorter->sortDescending());
    EXPECT_EQ(normalized(query->orderBy()), "OFFENSENO,EXHIBITNOPADDED,F.UNIQUEKEY");
    EXPECT_EQ(keysInGridOrder(), (QStringList{"K1", "K2", "K3", "K4", "K5"}));
    EXPECT_EQ(indicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(sorter->sortFieldDisplayLabel(), "Offense #");
}

TEST_P(GridSorterTest, AnotherTitleSortsAscendingFirst)
{
    clickTitle(QStringLiteral("OFFENSENO"));
    ASSERT_TRUE(sorter->sortDescending());
    // After the descending OFFENSENO sort, a different title starts ascending. DESCRIPT is not
    // among the secondary fields, so all three are appended after it.
    clickTitle(QStringLiteral("DESCRIPT"));
    EXPECT_FALSE(sorter->sortDescending());
    EXPECT_EQ(sorter->sortFieldName().toUpper(), "DESCRIPT");
    // Without a title the column shows its field name, and so does the sort's label.
    EXPECT_EQ(sorter->sortFieldDisplayLabel().toUpper(), "DESCRIPT");
    EXPECT_EQ(normalized(query->orderBy()), "DESCRIPT,OFFENSENO,EXHIBITNOPADDED,F.UNIQUEKEY");
    EXPECT_EQ(keysInGridOrder(), (QStringList{"K5", "K4", "K1", "K3", "K2"}));
    EXPECT_EQ(indicatorSection(), section(QStringLiteral("DESCRIPT")));
    EXPECT_EQ(indicatorOrder(), Qt::AscendingOrder);
}

namespace {

// One sort to check, chosen either by a click on the title or through setSortOrder.
struct SortCase
{
    const char* name;
    const char* field; // clicked title, or the name given to setSortOrder when `click` is false
    bool click;
    // The expected display label, compared in upper case.
    const char* label;
    const char* expression; // blanks and case aside
    const char* orderBy;    // blanks and case aside
    QStringList keys;       // the rows in the order the engine returns them
    bool indicator;         // the sorted field is a grid column
};
// Lets googletest name a failing parameter by its case name instead of printing the struct's
// bytes.
void PrintTo(const SortCase& c, std::ostream* os)
{
    *os << c.name;
}

// CUSTODY 0 gives K3 then K5 by offense; CUSTODY 1 gives K1 and K2 (offense 1, exhibits 1 and 2),
// then K4. EVIDENCE 0 gives K2 (offense 1), then K4 before K5 by key; EVIDENCE 1 gives K1, then
// K3. Padded exhibit 1 gives K1, then K4 and K5 by key, then K2 and K3. When the expression
// already holds EXHIBITNOPADDED, that secondary field is left out.
const SortCase sortCases[] = {
    {"InCustodyThroughItsDefinition",
     "CUSTODYINT",
     true,
     "In Custody",
     "CUSTODY",
     "CUSTODY,OFFENSENO,EXHIBITNOPADDED,F.UNIQUEKEY",
     {"K3", "K5", "K1", "K2", "K4"},
     true},
    {"DefinitionWithoutLabelKeepsTheColumnTitle",
     "EXHIBITNO",
     true,
     "Exhibit #",
     "EXHIBITNOPADDED",
     "EXHIBITNOPADDED,OFFENSENO,F.UNIQUEKEY",
     {"K1", "K4", "K5", "K2", "K3"},
     true},
    {"EvidenceFlagThroughItsDefinition",
     "RecordState",
     true,
     "Is Evidence",
     "EVIDENCE",
     "EVIDENCE,OFFENSENO,EXHIBITNOPADDED,F.UNIQUEKEY",
     {"K2", "K4", "K5", "K1", "K3"},
     true},
    {"DefinitionThatIsNoColumn",
     "OffenseNoExhibitNo",
     false,
     "Offense # and Exhibit #",
     "OFFENSENO,EXHIBITNOPADDED",
     "OFFENSENO,EXHIBITNOPADDED,F.UNIQUEKEY",
     {"K1", "K2", "K3", "K4", "K5"},
     false},
    {"ExpressionColumn",
     "EXHIBITNOPADDED",
     true,
     "EXHIBITNOPADDED",
     "EXHIBITNOPADDED",
     "EXHIBITNOPADDED,OFFENSENO,F.UNIQUEKEY",
     {"K1", "K4", "K5", "K2", "K3"},
     true},
    {"DefinitionNameInOtherLetterCase",
     "custodyint",
     false,
     "In Custody",
     "CUSTODY",
     "CUSTODY,OFFENSENO,EXHIBITNOPADDED,F.UNIQUEKEY",
     {"K3", "K5", "K1", "K2", "K4"},
     true},
};

// Fixture for parameters that pair an engine with a case. this-> is needed because GetParam comes
// from a dependent base class.
template <typename Case>
class GridCaseTest : public ::testing::TestWithParam<std::tuple<Engine, Case>>, public GridFixture
{
  protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(this->GetParam()));
        build(std::get<0>(this->GetParam()));
    }
    const Case& testCase() const { return std::get<1>(this->GetParam()); }
};

// Builds names from the engine's name, an underscore and the case name, so each pairing reports on
// its own.
template <typename Case>
std::string engineAndCaseName(const ::testing::TestParamInfo<std::tuple<Engine, Case>>& info)
{
    return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

using GridSortCaseTest = GridCaseTest<SortCase>;

} // namespace

TEST_P(GridSortCaseTest, SortsByTheColumnOrItsDefinition)
{
    const SortCase& c = testCase();
    const QString field = QString::fromLatin1(c.field);
    // Cases with click false go through setSortOrder, which is the only way to choose a definition
    // that has no column.
    if (c.click)
        clickTitle(field);
    else
        sorter->setSortOrder(field, false);
    EXPECT_FALSE(sorter->sortDescending());
    // Compared in upper case, since the name was given in "custodyint" spelling in one case.
    EXPECT_EQ(sorter->sortFieldName().toUpper(), field.toUpper());
    EXPECT_EQ(sorter->sortFieldDisplayLabel().toUpper(), QString::fromLatin1(c.label).toUpper());
    EXPECT_EQ(normalized(sorter->sortExpression()), QString::fromLatin1(c.expression));
    EXPECT_EQ(normalized(query->orderBy()), QString::fromLatin1(c.orderBy));
    EXPECT_EQ(keysInGridOrder(), c.keys);
    // Only a sort on a grid column moves the arrow; otherwise the header must show none (-1).
    EXPECT_EQ(indicatorSection(), c.indicator ? section(field) : -1);
    EXPECT_EQ(indicatorOrder(), Qt::AscendingOrder);
}

INSTANTIATE_TEST_SUITE_P(Cases, GridSortCaseTest,
                         ::testing::Combine(::testing::ValuesIn(allEngines()),
                                            ::testing::ValuesIn(sortCases)),
                         engineAndCaseName<SortCase>);

namespace {

// A name that setSortOrder must reject, with the exact message of the GridSorterError it throws.
struct RefusalCase
{
    const char* name;
    const char* field;
    const char* message;
};
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

// NOTE and PHOTO are real columns, refused as unsortable. Remark is calculated and has no
// definition. An empty name, a name with a statement after a semicolon, and the text of a
// definition are all refused as unknown rather than placed into ORDER BY.
const RefusalCase refusalCases[] = {
    {"NotesColumn", "NOTE", "Field cannot be sorted."},
    {"BinaryColumn", "PHOTO", "Field cannot be sorted."},
    {"CalculatedColumnWithoutDefinition", "Remark", "Field not found."},
    {"NoSuchField", "NOSUCHFIELD", "Field not found."},
    {"NoName", "", "Field not found."},
    {"SqlInsteadOfAName", "OFFENSENO; DELETE FROM SORTFIX", "Field not found."},
    {"DefinitionTextInsteadOfAName", "[In Custody]Custody", "Field not found."},
};

using GridRefusalCaseTest = GridCaseTest<RefusalCase>;

} // namespace

TEST_P(GridRefusalCaseTest, RefusesAndKeepsTheOrder)
{
    const RefusalCase& c = testCase();
    // Sorts descending first, so a refusal that reset or reversed anything would show in the
    // checks below.
    clickTitle(QStringLiteral("OFFENSENO"));
    const QString orderBefore = query->orderBy();
    try {
        sorter->setSortOrder(QString::fromLatin1(c.field), false);
        // Reached only if setSortOrder returned normally.
        ADD_FAILURE() << "sorted";
    } catch (const GridSorterError& e) {
        EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
    }
    EXPECT_EQ(query->orderBy(), orderBefore);
    EXPECT_EQ(sorter->sortFieldName().toUpper(), "OFFENSENO");
    EXPECT_TRUE(sorter->sortDescending());
    EXPECT_EQ(indicatorSection(), section(QStringLiteral("OFFENSENO")));
    EXPECT_EQ(keysInGridOrder(), (QStringList{"K5", "K4", "K3", "K2", "K1"}));
    // Still five rows, so the statement after the semicolon in one case never ran.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM SORTFIX")).toInt(), 5);
}

INSTANTIATE_TEST_SUITE_P(Cases, GridRefusalCaseTest,
                         ::testing::Combine(::testing::ValuesIn(allEngines()),
                                            ::testing::ValuesIn(refusalCases)),
                         engineAndCaseName<RefusalCase>);

TEST_P(GridSorterTest, ClickOnTheNotesTitleShowsTheBoxAndLeavesOrderAndArrow)
{
    clickTitle(QStringLiteral("OFFENSENO"));
    const QString orderBefore = query->orderBy();
    int before = 0;
    int after = 0;
    // The counters show that a refused click still announces beforeSort but never afterSort.
    sorter->beforeSort = [&](GridSorter&) { ++before; };
    sorter->afterSort = [&](GridSorter&) { ++after; };

    // The scripted prompter expects this information box, and scriptDone() below confirms that it
    // appeared.
    ScriptedPrompter prompter;
    prompter.expectInformation(QStringLiteral("This column cannot be sorted."));
    clickTitle(QStringLiteral("NOTE"));

    EXPECT_TRUE(prompter.scriptDone());
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(query->orderBy(), orderBefore);
    EXPECT_EQ(indicatorSection(), section(QStringLiteral("OFFENSENO")));
    EXPECT_EQ(indicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(keysInGridOrder(), (QStringList{"K5", "K4", "K3", "K2", "K1"}));
}

TEST_P(GridSorterTest, TellsItsOwnerBeforeAndAfterEachSort)
{
    QStringList events;
    // beforeSort runs while the old sort is still in place, so the first click reports OFFENSENO,
    // the field set in build().
    sorter->beforeSort = [&](GridSorter& s) {
        events << QStringLiteral("before ") + s.sortFieldName().toUpper();
    };
    // afterSort sees the new field's label, the direction and the reopened data set with all five
    // rows. The second click on the same title reverses the sort to DESC.
    sorter->afterSort = [&](GridSorter& s) {
        events << QStringLiteral("after ") + s.sortFieldDisplayLabel() +
                      (s.sortDescending() ? " DESC" : " ASC") + QStringLiteral(" rows ") +
                      QString::number(s.dataSet()->recordCount());
    };
    clickTitle(QStringLiteral("CUSTODYINT"));
    clickTitle(QStringLiteral("CUSTODYINT"));
    EXPECT_EQ(events, (QStringList{"before OFFENSENO", "after In Custody ASC rows 5", "before CUSTODYINT",
                                   "after In Custody DESC rows 5"}));
}

TEST_P(GridSorterTest, SecondaryFieldAlreadyInTheExpressionIsNotAddedTwice)
{
    // The secondary fields carry their own directions, and the definition's expression already
    // holds two of them.
    sorter->setSecondarySortFields(QStringLiteral("OFFENSENO DESC, EXHIBITNOPADDED ASC, F.UNIQUEKEY"));
    sorter->setAltSortDefs(
        {QStringLiteral("OffenseNoExhibitNo=[Offense # and Exhibit #]OFFENSENO ASC, EXHIBITNOPADDED")});
    sorter->setSortOrder(QStringLiteral("OffenseNoExhibitNo"), false);
    // Ascending keeps the definition's terms as written and adds only F.UNIQUEKEY. The DESC and
    // ASC given with the secondary fields are not used.
    EXPECT_EQ(normalized(query->orderBy()), "OFFENSENOASC,EXHIBITNOPADDED,F.UNIQUEKEY");
    sorter->setSortOrder(QStringLiteral("OffenseNoExhibitNo"), true);
    // Descending replaces the ASC after OFFENSENO and appends DESC to the other terms, which puts
    // K5 first.
    EXPECT_EQ(normalized(query->orderBy()), "OFFENSENODESC,EXHIBITNOPADDEDDESC,F.UNIQUEKEYDESC");
    EXPECT_EQ(keysInGridOrder(), (QStringList{"K5", "K4", "K3", "K2", "K1"}));
}

TEST_P(GridSorterTest, ArrowStaysWhenTheListIsReopenedElsewhere)
{
    clickTitle(QStringLiteral("DESCRIPT"));
    clickTitle(QStringLiteral("DESCRIPT"));
    // Closing empties the model's columns, as checked next. Reopening rebuilds them, and the arrow
    // must return to DESCRIPT, still descending.
    query->close();
    EXPECT_EQ(model->columnCount(), 0);
    query->open();
    EXPECT_EQ(indicatorSection(), section(QStringLiteral("DESCRIPT")));
    EXPECT_EQ(indicatorOrder(), Qt::DescendingOrder);
    // Descending by description: WALLET K2, RING K3, KNIFE K1, HELMET K4, BICYCLE K5.
    EXPECT_EQ(keysInGridOrder(), (QStringList{"K2", "K3", "K1", "K4", "K5"}));
}

TEST_P(GridSorterTest, InitialOrderOfAListNotYetOpened)
{
    WdMSQuery list(db.get(), itemListSql());
    ConditionLineList listItems(list);
    DataSetModel listModel(&list);
    QTableView view;
    view.setModel(&listModel);
    GridSorter listSorter(&view, &listItems);
    listSorter.setSecondarySortFields(mainSecondaryFields);

    // A name followed by a statement is refused even before the list is opened.
    EXPECT_THROW(listSorter.setSortOrder(QStringLiteral("OFFENSENO DESC; DELETE FROM SORTFIX"), true),
                 GridSorterError);
    // setSortOrder on a closed list only sets its ORDER BY, and the list stays closed.
    listSorter.setSortOrder(QStringLiteral("OFFENSENO"), true);
    EXPECT_FALSE(list.isActive());
    EXPECT_EQ(normalized(list.orderBy()), "OFFENSENODESC,EXHIBITNOPADDEDDESC,F.UNIQUEKEYDESC");

    list.open();
    // OFFENSENO is the second column of the SELECT, section 1, and the arrow appears on it once
    // the list opens.
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QStringList keys;
    // Reads the data set directly, walking it from first() until eof().
    for (list.first(); !list.eof(); list.next())
        keys << list.text(QStringLiteral("UNIQUEKEY"));
    EXPECT_EQ(keys, (QStringList{"K5", "K4", "K3", "K2", "K1"}));
}

TEST_P(GridSorterTest, DatabaseErrorReachesTheCallerAndTheGridPaintsAgain)
{
    // This definition named DESCRIPT points at a column the table lacks, so the engine rejects the
    // reordered query.
    sorter->setAltSortDefs({QStringLiteral("DESCRIPT=[Description]NO_SUCH_COLUMN")});
    int after = 0;
    sorter->afterSort = [&](GridSorter&) { ++after; };
    EXPECT_THROW(sorter->setSortOrder(QStringLiteral("DESCRIPT"), false), DbError);
    // Updates must be enabled again after the error, so the grid goes on painting. afterSort stays
    // at zero because the sort never finished.
    EXPECT_TRUE(grid->updatesEnabled());
    EXPECT_EQ(after, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, GridSorterTest, ::testing::ValuesIn(allEngines()), engineParamName);
