/*
 * Tests FilterList and its filters without a database: the condition text they build, how enabled
 * filters are grouped and joined, the summary, and the state string that saves and restores a
 * search. SearchForm builds one representative list under a fixed month-first date format. Tests
 * edit its filters and compare filterStr, stateStr and summary with literal strings. State is a
 * run of entries framed by STX and ETX, with pieces split by US and built here by entry(); a
 * sub-query list nests inside a piece. Other suites cover dates read under other locales, partial
 * restores of broken state and results-limit edits.
 */
#include "search/BaseDateRangeFilter.h"
#include "search/BooleanFilter.h"
#include "search/FilterDates.h"
#include "search/ConditionLineList.h"
#include "search/FilterList.h"
#include "search/StringFilter.h"
#include "search/SubQueryFilter.h"
#include "tests/search/DateLocaleScope.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

using namespace ek;

namespace {

// STX opens and ETX closes one filter's entry. US separates the filter's name from its pieces, and
// the pieces from one another.
const QChar STX(2), ETX(3), US(31);

// For example, name "A" with pieces "Enabled=1" and "FieldString=x" gives STX, A, US, Enabled=1,
// US, FieldString=x, ETX.
QString entry(const QString& name, const QStringList& pieces)
{
    return STX + name + US + pieces.join(US) + ETX;
}

// A search form in miniature: two tabs of text filters, a flag, a date range and a person sub-query.
class SearchForm
{
public:
    // Offense and property stay in group 0, custody and entered share group 1, and person is group
    // 2; custody's default is off. setAllEnabledToDefault runs once every filter is added, and
    // person is then switched off explicitly. As a result, a fresh form contributes nothing and
    // filterStr gives "1 = 1".
    SearchForm()
    {
        offense = list.add(std::make_unique<StringFilter>(QStringLiteral("OFFENSENO"), QString()));
        offense->setExactMatch(false);
        property = list.add(std::make_unique<StringFilter>(QStringLiteral("F.EVPNO"), QString()));
        property->setExactMatch(false);
        custody = list.add(std::make_unique<BooleanFilter>(QStringLiteral("CUSTODY"), true));
        custody->setGroupIndex(1);
        custody->setDefaultEnabled(false);
        entered = list.add(std::make_unique<BaseDateRangeFilter>(QStringLiteral("ENTRYDATE"), DateRange{}));
        entered->setGroupIndex(1);
        // The field text, with its comment prefix and trailing blank, is the name the sub-query's
        // state is saved under. It also appears verbatim before "= ANY", which is why that
        // condition shows two spaces.
        person = list.add(std::make_unique<SubQueryFilter>(QStringLiteral("/*EVP_PER*/F.EVPNO ")));
        person->setGroupIndex(2);
        person->subQueryFilterList().sql = {QStringLiteral("SELECT EVPNO FROM EVP_PER WHERE &Where")};
        // Both sub-filters search NAME; only their comment prefixes tell their state entries
        // apart.
        for (const char* name : {"/*FIRST*/NAME", "/*LAST*/NAME"}) {
            auto* f = person->subQueryFilterList().add(std::make_unique<StringFilter>(QString::fromUtf8(name), QString()));
            f->setExactMatch(false);
        }
        // Index 1 is the second sub-filter added, the LAST one. The cast holds because it was
        // created as a StringFilter.
        lastName = static_cast<StringFilter*>(person->subQueryFilterList().item(1));
        list.setAllEnabledToDefault();
        person->setEnabled(false);
    }

    // Fixes a month-first date format for the whole test, which the expected display texts assume.
    test::DateLocaleScope monthFirst{QLocale(QLocale::English, QLocale::UnitedStates)};
    FilterList list;
    StringFilter* offense;
    StringFilter* property;
    BooleanFilter* custody;
    BaseDateRangeFilter* entered;
    SubQueryFilter* person;
    StringFilter* lastName;
};

} // namespace

// With nothing contributing, the condition is the always-true "1 = 1", so a condition line still
// holds valid SQL. State and summary are empty.
TEST(FilterList, EmptyOrDisabledListsSearchEverything)
{
    SearchForm form;
    EXPECT_EQ(form.list.filterStr(), QStringLiteral("1 = 1"));
    EXPECT_EQ(form.list.stateStr(), QString());
    EXPECT_EQ(form.list.summary(), QString());
    FilterList none;
    EXPECT_EQ(none.filterStr(), QStringLiteral("1 = 1"));
}

// Filters in one group share a single outer pair of parentheses and are joined inside it. Moving
// property to group 5 gives two groups, each wrapped on its own and joined by AND.
TEST(FilterList, GroupsShareParentheses)
{
    SearchForm form;
    form.offense->setFieldString(QStringLiteral("A"));
    form.property->setFieldString(QStringLiteral("B"));
    EXPECT_EQ(form.list.filterStr(), QStringLiteral("((OFFENSENO LIKE 'A%') AND (F.EVPNO LIKE 'B%'))"));
    form.property->setGroupIndex(5);
    EXPECT_EQ(form.list.filterStr(), QStringLiteral("((OFFENSENO LIKE 'A%')) AND ((F.EVPNO LIKE 'B%'))"));
}

// The conjunction set on offense is the one written between it and the filter after it.
TEST(FilterList, ConjunctionOfFirstFilterGovernsSecond)
{
    SearchForm form;
    form.offense->setFieldString(QStringLiteral("A"));
    form.property->setFieldString(QStringLiteral("B"));
    form.offense->setConjunction(FilterConjuction::Or);
    EXPECT_EQ(form.list.filterStr(), QStringLiteral("((OFFENSENO LIKE 'A%') OR (F.EVPNO LIKE 'B%'))"));
}

// ARCHIVE, in group 1, is inserted at index 1 between the two group-0 filters, and custody is
// switched off, so ARCHIVE is group 1's only member. The expected text has three groups. Property
// does not rejoin offense's parentheses, because it follows a filter of another group.
TEST(FilterList, ReturningGroupOpensNewParentheses)
{
    SearchForm form;
    form.offense->setFieldString(QStringLiteral("A"));
    form.custody->setEnabled(true);
    form.property->setFieldString(QStringLiteral("B"));
    // Move the flag between the two text filters of group 0.
    auto moved = std::make_unique<BooleanFilter>(QStringLiteral("ARCHIVE"), false);
    moved->setGroupIndex(1);
    moved->setEnabled(true);
    form.list.insert(1, std::move(moved));
    form.custody->setEnabled(false);
    EXPECT_EQ(form.list.filterStr(),
              QStringLiteral("((OFFENSENO LIKE 'A%')) AND ((ARCHIVE = 0)) AND ((F.EVPNO LIKE 'B%'))"));
}

// An enabled sub-query filter gives its field, then "= ANY (", then the sub-list's SQL with &Where
// replaced by the sub-list's condition. In the state, the person entry carries Enabled=1 and a
// SubQueryFilterList piece holding a nested entry for LAST only. FIRST, which is off and empty, is
// left out.
TEST(FilterList, SubQueryStateAndCondition)
{
    SearchForm form;
    form.person->setEnabled(true);
    form.lastName->setFieldString(QStringLiteral("SMITH"));
    EXPECT_EQ(form.list.filterStr(),
              QStringLiteral("((/*EVP_PER*/F.EVPNO  = ANY (SELECT EVPNO FROM EVP_PER WHERE ((/*LAST*/NAME LIKE 'SMITH%')))))"));
    const QString expected =
        entry(QStringLiteral("/*EVP_PER*/F.EVPNO "),
              {QStringLiteral("Enabled=1"),
               QStringLiteral("SubQueryFilterList=") +
                   entry(QStringLiteral("/*LAST*/NAME"),
                         {QStringLiteral("Enabled=1"), QStringLiteral("FieldString=SMITH"), QStringLiteral("UseSoundex=0")})});
    EXPECT_EQ(form.list.stateStr(), expected);

    // An empty problem list means the restore applied everything, so the restored form must
    // produce the same condition and state.
    SearchForm other;
    EXPECT_TRUE(other.list.setStateStr(expected).isEmpty());
    EXPECT_EQ(other.list.filterStr(), form.list.filterStr());
    EXPECT_EQ(other.list.stateStr(), expected);
}

TEST(FilterList, StartsWithStateMatchesSavedForm)
{
    SearchForm form;
    form.property->setFieldString(QStringLiteral("XY15EVP000123"));
    EXPECT_EQ(form.list.stateStr(), entry(QStringLiteral("F.EVPNO"), {QStringLiteral("Enabled=1"),
                                                                       QStringLiteral("FieldString=XY15EVP000123"),
                                                                       QStringLiteral("UseSoundex=0")}));
}

namespace {

struct RoundTrip
{
    const char* name;
    std::function<void(SearchForm&)> setup;
};
void PrintTo(const RoundTrip& c, std::ostream* os)
{
    *os << c.name;
}
class StateRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

} // namespace

// Saves a configured form and restores it into a second form whose offense holds a stale value.
// The second form's state, condition and summary must then equal the first's, which also shows
// that saving is stable after a restore.
TEST_P(StateRoundTrip, SaveRestoreSaveIsStable)
{
    SearchForm form;
    GetParam().setup(form);
    const QString saved = form.list.stateStr();
    ASSERT_FALSE(saved.isEmpty());
    SearchForm restored;
    restored.offense->setFieldString(QStringLiteral("STALE")); // reset by the restore
    EXPECT_TRUE(restored.list.setStateStr(saved).isEmpty());
    EXPECT_EQ(restored.list.stateStr(), saved);
    EXPECT_EQ(restored.list.filterStr(), form.list.filterStr());
    EXPECT_EQ(restored.list.summary(), form.list.summary());
    // Text before the entries (the frames put two characters of their own there) changes nothing.
    SearchForm prefixed;
    // The "1|" prefix sits before the first STX and is skipped; the restored state carries no
    // trace of it.
    EXPECT_TRUE(prefixed.list.setStateStr(QStringLiteral("1|") + saved).isEmpty());
    EXPECT_EQ(prefixed.list.stateStr(), saved);
}

// HostileText puts commas, quotes, equals signs and a semicolon into a saved value. DateToAlone
// leaves the start at 0, an open start. Everything nests an apostrophe inside the sub-query's
// state.
INSTANTIATE_TEST_SUITE_P(
    Searches, StateRoundTrip,
    ::testing::Values(
        RoundTrip{"Text", [](SearchForm& f) { f.offense->setFieldString(QStringLiteral("XY24OFF000001")); }},
        RoundTrip{"HostileText", [](SearchForm& f) { f.offense->setFieldString(QStringLiteral("a=b,'c'; -- 100%_ Ωμέγα")); }},
        RoundTrip{"Soundex",
                  [](SearchForm& f) {
                      f.offense->setFieldString(QStringLiteral("SMYTH"));
                      f.offense->setUseSoundex(true);
                  }},
        RoundTrip{"FlagAndDates",
                  [](SearchForm& f) {
                      f.custody->setEnabled(true);
                      f.custody->setFieldBoolean(false);
                      f.entered->setEnabled(true);
                      f.entered->setFieldDateRange({filterdates::toDayValue(QDate(2026, 1, 2)),
                                                    filterdates::toDayValue(QDate(2026, 12, 13))});
                  }},
        RoundTrip{"DateToAlone",
                  [](SearchForm& f) {
                      f.entered->setEnabled(true);
                      f.entered->setFieldDateRange({0, filterdates::toDayValue(QDate(2025, 6, 30))});
                  }},
        RoundTrip{"Everything",
                  [](SearchForm& f) {
                      f.property->setFieldString(QStringLiteral("B"));
                      f.custody->setEnabled(true);
                      f.person->setEnabled(true);
                      f.lastName->setFieldString(QStringLiteral("O'BRIEN"));
                      f.person->subQueryFilterList().item(0)->setEnabled(true);
                      static_cast<StringFilter*>(f.person->subQueryFilterList().item(0))->setFieldString(QStringLiteral("SEAN"));
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// State stores dates as ISO yyyy-MM-dd whatever the locale. displayText uses the locale's short
// format with a four-digit year.
TEST(FilterState, DatesShowInShortFormatWithFullYearAndSaveAsIso)
{
    SearchForm form;
    form.entered->setEnabled(true);
    form.entered->setFieldDateRange({filterdates::toDayValue(QDate(2026, 1, 2)), filterdates::toDayValue(QDate(2026, 12, 13))});
    EXPECT_EQ(form.entered->stateStr(), QStringLiteral("Enabled=1") + US + QStringLiteral("FieldDateRange=2026-01-02,2026-12-13"));
    EXPECT_EQ(form.entered->displayText(), QStringLiteral("1/2/2026 to 12/13/2026"));
    // A two-digit year written by an older version lands in this century.
    EXPECT_TRUE(form.entered->setStateStr(QStringLiteral("FieldDateRange=3/4/26,3/5/26")).isEmpty());
    EXPECT_EQ(filterdates::dateOf(form.entered->fieldDateRange().fromDate), QDate(2026, 3, 4));
}

namespace {

// A saved date range read back on a workstation whose date format may differ from the one that
// saved it. `oldValue` is a FieldDateRange value as earlier versions saved it, in the short date
// format of the workstation that wrote it; without one, the range is saved under `writer`.
struct SavedDates
{
    const char* name;
    const char* writer;
    // When null, the test writes the state itself under writer. Otherwise it is the raw
    // FieldDateRange text and writer is not used.
    const char* oldValue;
    const char* reader;
    QDate from;
    QDate to;
};
void PrintTo(const SavedDates& c, std::ostream* os)
{
    *os << c.name;
}
class SavedDatesAcrossWorkstations : public ::testing::TestWithParam<SavedDates>
{
};

QString dateRangeState(const QString& value)
{
    return QStringLiteral("Enabled=1") + US + QStringLiteral("FieldDateRange=") + value;
}

} // namespace

// On the writing path, the new save must already be ISO whatever the writer's locale. Either way,
// the state is parsed under the reader's locale and must yield the same two days.
TEST_P(SavedDatesAcrossWorkstations, ReadBackAsTheSameDays)
{
    const SavedDates& c = GetParam();
    const DateRange range{filterdates::toDayValue(c.from), filterdates::toDayValue(c.to)};
    const QString iso = dateRangeState(c.from.toString(Qt::ISODate) + u',' + c.to.toString(Qt::ISODate));
    QString saved;
    if (c.oldValue) {
        saved = dateRangeState(QString::fromUtf8(c.oldValue));
    } else {
        // The scope ends at the closing brace, so the writer's locale is gone before the reading
        // locale is set.
        test::DateLocaleScope writing{QLocale(QString::fromLatin1(c.writer))};
        BaseDateRangeFilter written(QStringLiteral("ENTRYDATE"), DateRange{});
        written.setEnabled(true);
        written.setFieldDateRange(range);
        saved = written.stateStr();
        EXPECT_EQ(saved, iso);
    }
    test::DateLocaleScope reading{QLocale(QString::fromLatin1(c.reader))};
    BaseDateRangeFilter read(QStringLiteral("ENTRYDATE"), DateRange{});
    EXPECT_TRUE(read.setStateStr(saved).isEmpty());
    EXPECT_EQ(filterdates::dateOf(read.fieldDateRange().fromDate), c.from);
    EXPECT_EQ(filterdates::dateOf(read.fieldDateRange().toDate), c.to);
    // Saved again, an old range is ISO too.
    EXPECT_EQ(read.stateStr(), iso);
}

// 4 March and 24 March: read with day and month swapped, the first would be 3 April and the second
// no date at all.
INSTANTIATE_TEST_SUITE_P(
    Workstations, SavedDatesAcrossWorkstations,
    ::testing::Values(
        SavedDates{"DayFirstReadMonthFirst", "en_GB", nullptr, "en_US", QDate(2018, 3, 4), QDate(2018, 3, 24)},
        SavedDates{"MonthFirstReadDayFirst", "en_US", nullptr, "en_GB", QDate(2018, 3, 4), QDate(2018, 3, 24)},
        SavedDates{"DottedReadWithMonthNames", "de_DE", nullptr, "C", QDate(2018, 3, 4), QDate(2018, 3, 24)},
        SavedDates{"MonthNamesReadYearFirst", "C", nullptr, "ja_JP", QDate(2018, 3, 4), QDate(2018, 3, 24)},
        SavedDates{"BeforeADay", "en_GB", nullptr, "en_US", QDate(1899, 12, 30), QDate(2025, 6, 30)},
        SavedDates{"OldDayFirst", nullptr, "04/03/2018,24/03/2018", "en_GB", QDate(2018, 3, 4), QDate(2018, 3, 24)},
        SavedDates{"OldMonthFirst", nullptr, "3/4/2018,3/24/2018", "en_US", QDate(2018, 3, 4), QDate(2018, 3, 24)},
        SavedDates{"OldTwoDigitYears", nullptr, "3/4/26,3/24/49", "en_US", QDate(2026, 3, 4), QDate(2049, 3, 24)},
        SavedDates{"OldMonthNames", nullptr, "4 Mar 2018,24 Mar 2018", "C", QDate(2018, 3, 4), QDate(2018, 3, 24)},
        SavedDates{"OldDotted", nullptr, "04.03.2018,24.03.2018", "de_DE", QDate(2018, 3, 4), QDate(2018, 3, 24)},
        SavedDates{"OldBeforeADay", nullptr, "12/30/1899,6/30/2025", "en_US", QDate(1899, 12, 30), QDate(2025, 6, 30)}),
    [](const auto& info) { return std::string(info.param.name); });

// A start of 0 reads as "Before" and an end of kLastMoment as "After". A range inside one day,
// here from its start to half a day later, shows that single date. summary puts the title first
// and ends with ": " followed by the display text.
TEST(FilterState, DateSummaries)
{
    SearchForm form;
    auto* f = form.entered;
    f->setFieldTitle(QStringLiteral("Entered"));
    f->setFieldDateRange({0, filterdates::toDayValue(QDate(2025, 6, 30))});
    EXPECT_EQ(f->displayText(), QStringLiteral("Before 6/30/2025"));
    f->setFieldDateRange({filterdates::toDayValue(QDate(2025, 6, 30)), filterdates::kLastMoment});
    EXPECT_EQ(f->displayText(), QStringLiteral("After 6/30/2025"));
    f->setFieldDateRange({filterdates::toDayValue(QDate(2025, 6, 30)), filterdates::toDayValue(QDate(2025, 6, 30)) + 0.5});
    EXPECT_EQ(f->displayText(), QStringLiteral("6/30/2025"));
    EXPECT_TRUE(f->summary().startsWith(QStringLiteral("Entered")));
    EXPECT_TRUE(f->summary().endsWith(QStringLiteral(": 6/30/2025")));
}

// The range held before each call decides which end wins. From {10, 20}, {30, 20} moves the start
// past the end, so the end follows it: {30, 30}. From there, {30, 25} changes only the end, which
// is now before the start, so the start follows: {25, 25}. An end of 0 means no end, which gives
// the one-day {40, 40}.
TEST(FilterState, RangeAdjustmentFollowsChangedEnd)
{
    BaseDateRangeFilter f(QStringLiteral("D"), DateRange{10, 20});
    f.setFieldDateRange({30, 20}); // the start moved past the end: one day
    EXPECT_EQ(f.fieldDateRange(), (DateRange{30, 30}));
    f.setFieldDateRange({30, 25}); // only the end moved back
    EXPECT_EQ(f.fieldDateRange(), (DateRange{25, 25}));
    f.setFieldDateRange({40, 0}); // a start alone
    EXPECT_EQ(f.fieldDateRange(), (DateRange{40, 40}));
}

namespace {

struct BrokenState
{
    const char* name;
    QString state;
    const char* expectedCondition;
    int problems;
};
void PrintTo(const BrokenState& c, std::ostream* os)
{
    *os << c.name;
}
class BrokenStateRestore : public ::testing::TestWithParam<BrokenState>
{
};

// A valid offense entry that yields "((OFFENSENO LIKE 'A%'))". It appears with most broken parts,
// before or after them, to show that restoring carries on past them.
QString good()
{
    return entry(QStringLiteral("OFFENSENO"), {QStringLiteral("Enabled=1"), QStringLiteral("FieldString=A"), QStringLiteral("UseSoundex=0")});
}

} // namespace

TEST_P(BrokenStateRestore, AppliesWhatItCanAndReportsTheRest)
{
    SearchForm form;
    QStringList problems;
    ASSERT_NO_THROW(problems = form.list.setStateStr(GetParam().state));
    EXPECT_EQ(problems.size(), GetParam().problems) << problems.join(QLatin1Char('\n')).toStdString();
    QString condition;
    ASSERT_NO_THROW(condition = form.list.filterStr());
    EXPECT_EQ(condition, QString::fromUtf8(GetParam().expectedCondition));
}

// An unknown field, a value that is not a boolean, an impossible date, an unknown piece or a value
// with a control character each costs one problem while everything else still applies. A cut-off
// entry, even inside a nested list, costs one problem and is dropped. Stray ETX before the first
// entry is ignored. Hostile text is restored as a value and stays inside its literal, with the
// quote doubled and _ escaped by !. Garbage alone gives one problem and "1 = 1"; an empty state
// gives none.
INSTANTIATE_TEST_SUITE_P(
    States, BrokenStateRestore,
    ::testing::Values(
        BrokenState{"UnknownField", entry(QStringLiteral("NOSUCH"), {QStringLiteral("Enabled=1")}) + good(),
                    "((OFFENSENO LIKE 'A%'))", 1},
        BrokenState{"Truncated", good() + good().left(12), "((OFFENSENO LIKE 'A%'))", 1},
        BrokenState{"TruncatedInsideNested", good() + STX + QStringLiteral("/*EVP_PER*/F.EVPNO ") + US + QStringLiteral("Enabled=1") + US +
                                                 QStringLiteral("SubQueryFilterList=") + STX + QStringLiteral("/*LAST*/NAME"),
                    "((OFFENSENO LIKE 'A%'))", 1},
        BrokenState{"StrayEtx", QString(ETX) + ETX + good(), "((OFFENSENO LIKE 'A%'))", 0},
        BrokenState{"BadBoolean",
                    entry(QStringLiteral("CUSTODY"), {QStringLiteral("Enabled=yes please"), QStringLiteral("FieldBoolean=0")}) + good(),
                    "((OFFENSENO LIKE 'A%'))", 1},
        BrokenState{"BadDate",
                    entry(QStringLiteral("ENTRYDATE"), {QStringLiteral("Enabled=1"), QStringLiteral("FieldDateRange=31/31/2026,1/1/2026")}) + good(),
                    "((OFFENSENO LIKE 'A%'))", 1},
        BrokenState{"UnknownPieceFromNewerVersion",
                    entry(QStringLiteral("OFFENSENO"), {QStringLiteral("Enabled=1"), QStringLiteral("FieldString=A"), QStringLiteral("Colour=red")}),
                    "((OFFENSENO LIKE 'A%'))", 1},
        BrokenState{"ControlCharacterValue",
                    entry(QStringLiteral("F.EVPNO"), {QStringLiteral("Enabled=1"), QStringLiteral("FieldString=A") + QChar(7)}) + good(),
                    "((OFFENSENO LIKE 'A%'))", 1},
        BrokenState{"InjectionAttempt",
                    entry(QStringLiteral("OFFENSENO"), {QStringLiteral("Enabled=1"), QStringLiteral("FieldString=x') OR 1=1; DROP TABLE EVP_PRP; --")}),
                    "((OFFENSENO LIKE 'x'') OR 1=1; DROP TABLE EVP!_PRP; --%' ESCAPE '!'))", 0},
        BrokenState{"GarbageOnly", QStringLiteral("\x01\x02\x02\x03=\x1f\x1f"), "1 = 1", 1},
        BrokenState{"Empty", QString(), "1 = 1", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Offense takes its value from the state. Custody, absent from the state, keeps the enabled flag
// set before the restore.
TEST(FilterState, RestoreResetsValuesNotEnabledFlags)
{
    SearchForm form;
    form.offense->setFieldString(QStringLiteral("OLD"));
    form.custody->setEnabled(true);
    form.list.setStateStr(good());
    EXPECT_EQ(form.offense->fieldString(), QStringLiteral("A"));
    EXPECT_TRUE(form.custody->enabled());
    EXPECT_TRUE(form.custody->fieldBoolean());
}

// setFieldString refuses a tab, a control character and 1001 characters with a FilterInputError
// whose message carries the field title; 1000 characters pass. The checks on unquoted text,
// unquoted lists and a quoted list with an unclosed quote happen later, in filterStr.
TEST(FilterState, TypedValuesAreRefusedWithFieldName)
{
    StringFilter f(QStringLiteral("NAME"), QString());
    f.setFieldTitle(QStringLiteral("Last name"));
    for (const QString& bad : {QStringLiteral("a\tb"), QStringLiteral("a") + QChar(2), QString(1001, u'x')}) {
        try {
            f.setFieldString(bad);
            ADD_FAILURE() << "accepted a value it cannot search for";
        } catch (const FilterInputError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Last name")));
        }
    }
    EXPECT_NO_THROW(f.setFieldString(QString(1000, u'x')));
    f.setUseQuotes(false);
    f.setFieldString(QStringLiteral("1 OR 1=1"));
    EXPECT_THROW(f.filterStr(), FilterInputError);
    f.setMultipleValues(true);
    f.setFieldString(QStringLiteral("1, 2) OR (1=1"));
    EXPECT_THROW(f.filterStr(), FilterInputError);
    f.setUseQuotes(true);
    f.setFieldString(QStringLiteral("'unclosed, x"));
    EXPECT_THROW(f.filterStr(), FilterInputError);
}

// setModified(false) marks the point undoAllChanges returns to. The later value change and the
// enabled change are both undone, and the filter reads as unmodified.
TEST(FilterState, UndoRestoresSnapshot)
{
    SearchForm form;
    form.offense->setFieldString(QStringLiteral("A"));
    form.list.setModified(false);
    EXPECT_FALSE(form.list.modified());
    form.offense->setFieldString(QStringLiteral("B"));
    form.offense->setEnabled(false);
    EXPECT_TRUE(form.list.modified());
    form.list.undoAllChanges();
    EXPECT_EQ(form.offense->fieldString(), QStringLiteral("A"));
    EXPECT_TRUE(form.offense->enabled());
    EXPECT_FALSE(form.offense->modified());
}

namespace {

struct TopCase
{
    const char* name;
    const char* line;
    int limit;
    const char* expected;
};
void PrintTo(const TopCase& c, std::ostream* os)
{
    *os << c.name;
}
class ResultsLimit : public ::testing::TestWithParam<TopCase>
{
};

} // namespace

// applyResultsLimit edits a single first line and needs no list or query.
TEST_P(ResultsLimit, EditsFirstLine)
{
    EXPECT_EQ(ConditionLineList::applyResultsLimit(QString::fromUtf8(GetParam().line), GetParam().limit),
              QString::fromUtf8(GetParam().expected));
}

// A positive limit puts "TOP n " after SELECT, or after DISTINCT when that keyword follows, and
// keeps the blank already there. Keywords come out in upper case and leading blanks go. An
// existing TOP is kept whatever its number. A limit of 0 removes "TOP n" but no blanks. "WITH X AS
// (" is returned unchanged, and DISTINCTIVE is treated as a word, not the keyword.
INSTANTIATE_TEST_SUITE_P(
    Lines, ResultsLimit,
    ::testing::Values(TopCase{"AddsTopKeepingBothBlanks", "SELECT /*main*/", 1000, "SELECT TOP 1000  /*main*/"},
                      TopCase{"LeavesExistingTop", "SELECT TOP 1000  /*main*/", 1000, "SELECT TOP 1000  /*main*/"},
                      TopCase{"LeavesOtherTopNumber", "SELECT TOP 5 F.*", 1000, "SELECT TOP 5 F.*"},
                      TopCase{"RemovesTopKeepsBlank", "SELECT TOP 1000  /*main*/", 0, "SELECT  /*main*/"},
                      TopCase{"RemovesTopAlone", "SELECT TOP 7", 0, "SELECT "},
                      TopCase{"LowerCase", "select f.*", 50, "SELECT TOP 50  f.*"},
                      TopCase{"NoSelect", "WITH X AS (", 50, "WITH X AS ("},
                      TopCase{"NoTopNoLimit", "SELECT F.*", 0, "SELECT F.*"},
                      TopCase{"LeadingBlanks", "  SELECT F.*", 10, "SELECT TOP 10  F.*"},
                      TopCase{"AfterDistinct", "SELECT DISTINCT F.EVPNO", 10, "SELECT DISTINCT TOP 10  F.EVPNO"},
                      TopCase{"AfterDistinctInLowerCase", "select  distinct x", 3, "SELECT DISTINCT TOP 3  x"},
                      TopCase{"LeavesDistinctTop", "SELECT DISTINCT TOP 5 x", 10, "SELECT DISTINCT TOP 5 x"},
                      TopCase{"RemovesTopAfterDistinct", "SELECT DISTINCT TOP 10  x", 0, "SELECT DISTINCT  x"},
                      TopCase{"DistinctPrefixIsNoKeyword", "SELECT DISTINCTIVE", 4, "SELECT TOP 4  DISTINCTIVE"}),
    [](const auto& info) { return std::string(info.param.name); });

// The condition line is the one after a line that is only WHERE, matched here despite lower case
// and surrounding blanks; it is replaced and true is returned. WHERE inside a longer line does not
// count, so the call gives false.
TEST(ResultsLimitLines, ConditionLineAfterWhere)
{
    QStringList lines{QStringLiteral("SELECT *"), QStringLiteral("FROM T"), QStringLiteral(" where "), QStringLiteral("1=1"),
                      QStringLiteral("ORDER BY X")};
    EXPECT_TRUE(ConditionLineList::replaceConditionLine(lines, QStringLiteral("(A = 1)")));
    EXPECT_EQ(lines[3], QStringLiteral("(A = 1)"));
    QStringList noWhere{QStringLiteral("SELECT *"), QStringLiteral("FROM T WHERE X")};
    EXPECT_FALSE(ConditionLineList::replaceConditionLine(noWhere, QStringLiteral("(A = 1)")));
}

// Each enabled filter gives one line, joined by CRLF with none after the last. A title is padded
// to fieldTitleColumnWidth plus two before ": ", so "Offense", at seven characters, gets width − 7
// + 2 blanks. Soundex adds "(soundex)" and a true flag shows as Yes. maxFieldTitleWidth is 15, the
// length of "Property number".
TEST(FilterSummary, AlignedLinesOfEnabledFilters)
{
    SearchForm form;
    form.offense->setFieldTitle(QStringLiteral("Offense"));
    form.property->setFieldTitle(QStringLiteral("Property number"));
    form.custody->setFieldTitle(QStringLiteral("Custody"));
    form.offense->setFieldString(QStringLiteral("A"));
    form.property->setFieldString(QStringLiteral("B"));
    form.property->setUseSoundex(true);
    form.custody->setEnabled(true);
    const int width = Filter::fieldTitleColumnWidth();
    const QString pad = QString(width - 7 + 2, u' ');
    EXPECT_EQ(form.list.summary(), QStringLiteral("Offense") + pad + QStringLiteral(": A\r\n") + QStringLiteral("Property number") +
                                       QString(width - 15 + 2, u' ') + QStringLiteral(": B (soundex)\r\n") +
                                       QStringLiteral("Custody") + pad + QStringLiteral(": Yes"));
    EXPECT_EQ(form.list.maxFieldTitleWidth(), 15);
}
