/*
 * Checks the SQL condition text that each filter kind renders, using a table of parameterized
 * cases. Each ConditionCase pairs a factory that builds and configures one filter with the exact
 * string filterStr must return. The single RendersSql test calls the factory for its case and
 * compares the result. The text, flag and range helpers build string, boolean and date-range
 * filters on field F, taking per-case options as arguments or through a setup callback. caseName
 * turns each case's name into the gtest instance name, so names must be unique and made only of
 * letters, digits and underscores.
 */
#include "search/BaseDateRangeFilter.h"
#include "search/BooleanFilter.h"
#include "search/FilterDates.h"
#include "search/StringFilter.h"
#include "search/SubQueryFilter.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace ek;

namespace {

struct ConditionCase
{
    // Used both as the gtest instance suffix and by PrintTo, so it must be a valid, unique gtest
    // parameter name.
    const char* name;
    // Called by the test body, so every run gets a freshly built filter with no state shared with
    // other cases.
    std::function<std::unique_ptr<Filter>()> make;
    // Exact filterStr output; an empty string means the filter adds no condition at all, as in
    // ExactEmptyExcluded.
    const char* expected;
};
// Lets gtest show a failing case by its name instead of dumping the struct, which holds a
// std::function.
void PrintTo(const ConditionCase& c, std::ostream* os)
{
    *os << c.name;
}
std::string caseName(const ::testing::TestParamInfo<ConditionCase>& info)
{
    return info.param.name;
}

// setup runs on the new filter before the value is assigned and the filter is enabled, so each
// case's options are already in place. An empty std::function skips it.
std::unique_ptr<StringFilter> text(const char* value, const std::function<void(StringFilter&)>& setup = {})
{
    // Every helper uses field F so the expected strings can be written literally.
    auto f = std::make_unique<StringFilter>(QStringLiteral("F"), QString());
    if (setup)
        setup(*f);
    f->setFieldString(QString::fromUtf8(value));
    f->setEnabled(true);
    return f;
}
// Shared setup for prefix cases: with exact match off, a value renders as a LIKE prefix, e.g. A
// becomes (F LIKE 'A%'); %, _ and ! in the value are escaped with ! and an ESCAPE '!' clause is
// added.
auto startsWith = [](StringFilter& f) { f.setExactMatch(false); };

std::unique_ptr<BooleanFilter> flag(bool value, FilterNullOption option = FilterNullOption::IgnoreNulls)
{
    // The constructor gets the opposite of value, so the expectations (F = 1) and (F = 0) show
    // that setFieldBoolean, not the constructor argument, decides the rendered value.
    auto f = std::make_unique<BooleanFilter>(QStringLiteral("F"), !value);
    f->setFieldBoolean(value);
    f->setNullOption(option);
    return f;
}

std::unique_ptr<BaseDateRangeFilter> range(QDate from, QDate to, FilterNullOption option = FilterNullOption::IgnoreNulls)
{
    auto f = std::make_unique<BaseDateRangeFilter>(QStringLiteral("F"), DateRange{});
    f->setNullOption(option);
    // An invalid QDate becomes day value 0. DateToAlone shows a zero start rendering as
    // 1899-12-30, and DateFromAloneIsOneDay shows a zero end giving a one-day range. A real end
    // renders as the exclusive next day, so 2024-03-31 yields < '2024-04-01', while 9999-12-31
    // drops the upper bound.
    f->setFieldDateRange({from.isValid() ? filterdates::toDayValue(from) : 0, to.isValid() ? filterdates::toDayValue(to) : 0});
    return f;
}

class FilterCondition : public ::testing::TestWithParam<ConditionCase>
{
};

} // namespace

TEST_P(FilterCondition, RendersSql)
{
    // The filter built by make() is a temporary and is destroyed at the end of this statement.
    EXPECT_EQ(GetParam().make()->filterStr(), QString::fromUtf8(GetParam().expected));
}

// Each case becomes one instance named by caseName, e.g.
// Kinds/FilterCondition.RendersSql/BooleanTrue.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FilterCondition,
    ::testing::Values(
        ConditionCase{"BooleanTrue", [] { return flag(true); }, "(F = 1)"},
        ConditionCase{"BooleanFalse", [] { return flag(false); }, "(F = 0)"},
        ConditionCase{"BooleanPrefixSuffix",
                      [] {
                          auto f = flag(true);
                          // Prefix and suffix wrap the bare comparison inside the outer
                          // parentheses: F = 1 becomes (ISNULL(F = 1, 0) = 1 AND 1).
                          f->setFilterStrPrefix(QStringLiteral("ISNULL("));
                          f->setFilterStrSuffix(QStringLiteral(", 0) = 1 AND 1"));
                          return f;
                      },
                      "(ISNULL(F = 1, 0) = 1 AND 1)"},
        ConditionCase{"BooleanIsNullOnly", [] { return flag(true, FilterNullOption::IsNullOnly); }, "(F IS NULL)"},
        ConditionCase{"BooleanIsNotNullOnly", [] { return flag(true, FilterNullOption::IsNotNullOnly); }, "(F IS NOT NULL)"},
        ConditionCase{"BooleanIsNullOr", [] { return flag(true, FilterNullOption::IsNullOr); }, "((F = 1) OR (F IS NULL))"},
        ConditionCase{"BooleanIsNotNullOr", [] { return flag(false, FilterNullOption::IsNotNullOr); },
                      "((F = 0) OR (F IS NOT NULL))"},
        ConditionCase{"ExactMatch", [] { return text("ABC"); }, "(F = 'ABC')"},
        ConditionCase{"ExactQuote", [] { return text("O'BRIEN"); }, "(F = 'O''BRIEN')"},
        ConditionCase{"ExactEmptyExcluded", [] { return text(""); }, ""},
        ConditionCase{"ExactEmptyIncluded",
                      [] { return text("", [](StringFilter& f) { f.setExcludeIfEmpty(false); }); },
                      "((F = '') or (F IS NULL))"},
        ConditionCase{"ExactEmptyNoQuotes",
                      [] {
                          // With quotes off, an empty value that is not excluded yields only the
                          // IS NULL test, without the = '' branch seen in ExactEmptyIncluded.
                          return text("", [](StringFilter& f) {
                              f.setExcludeIfEmpty(false);
                              f.setUseQuotes(false);
                          });
                      },
                      "(F IS NULL)"},
        ConditionCase{"ExactNumberNoQuotes", [] { return text("42", [](StringFilter& f) { f.setUseQuotes(false); }); },
                      "(F = 42)"},
        ConditionCase{"StartsWith", [] { return text("A", startsWith); }, "(F LIKE 'A%')"},
        ConditionCase{"StartsWithQuote", [] { return text("O'BRIEN", startsWith); }, "(F LIKE 'O''BRIEN%')"},
        ConditionCase{"StartsWithPercent", [] { return text("100%", startsWith); }, "(F LIKE '100!%%' ESCAPE '!')"},
        ConditionCase{"StartsWithUnderscoreAndBang", [] { return text("A_B!", startsWith); },
                      "(F LIKE 'A!_B!!%' ESCAPE '!')"},
        ConditionCase{"StartsWithBackslash", [] { return text("A\\B", startsWith); }, "(F LIKE 'A\\B%' ESCAPE '!')"},
        ConditionCase{"StartsWithEmpty", [] { return text("", startsWith); }, ""},
        ConditionCase{"StartsWithEmptyNotExcluded",
                      [] {
                          // Unlike exact matching, an empty prefix yields no condition even with
                          // exclusion turned off.
                          return text("", [](StringFilter& f) {
                              f.setExactMatch(false);
                              f.setExcludeIfEmpty(false);
                          });
                      },
                      ""},
        ConditionCase{"StartsWithNumberNoQuotes",
                      [] {
                          // The LIKE pattern stays quoted even with useQuotes off: 12 renders as
                          // '12%'.
                          return text("12", [](StringFilter& f) {
                              f.setExactMatch(false);
                              f.setUseQuotes(false);
                          });
                      },
                      "(F LIKE '12%')"},
        ConditionCase{"StartsWithNullOr",
                      [] {
                          // With IsNullOr, the null test is nested inside the LIKE comparison's
                          // parentheses, which gives the doubled parentheses in the expected text.
                          return text("A", [](StringFilter& f) {
                              f.setExactMatch(false);
                              f.setNullOption(FilterNullOption::IsNullOr);
                          });
                      },
                      "((F LIKE 'A%' OR (F IS NULL)))"},
        ConditionCase{"Soundex", [] { return text("SMITH", [](StringFilter& f) { f.setUseSoundex(true); }); },
                      "(SOUNDEX(F) = SOUNDEX('SMITH'))"},
        ConditionCase{"SoundexEmpty",
                      [] {
                          // An empty Soundex value falls back to LIKE '%', which matches every
                          // non-null value, ORed with the null test.
                          return text("", [](StringFilter& f) {
                              f.setUseSoundex(true);
                              f.setExcludeIfEmpty(false);
                          });
                      },
                      "((F LIKE '%') OR (F IS NULL))"},
        ConditionCase{"Mask", [] { return text("JOHN", [](StringFilter& f) { f.setFormatMask(QStringLiteral("%, [VALUE]%")); }); },
                      "(F LIKE '%, JOHN%')"},
        ConditionCase{"MaskEmptyNotExcluded",
                      [] {
                          // An empty value put in place of [VALUE] leaves only the mask's own
                          // wildcards, giving '%, %%'. Only the typed value is escaped: in
                          // MaskWildcardTyped, J_N' becomes J!_N'' while the mask's % stays a
                          // wildcard.
                          return text("", [](StringFilter& f) {
                              f.setFormatMask(QStringLiteral("%, [VALUE]%"));
                              f.setExcludeIfEmpty(false);
                          });
                      },
                      "(F LIKE '%, %%')"},
        ConditionCase{"MaskWildcardTyped",
                      [] { return text("J_N'", [](StringFilter& f) { f.setFormatMask(QStringLiteral("%, [VALUE]%")); }); },
                      "(F LIKE '%, J!_N''%' ESCAPE '!')"},
        ConditionCase{"MaskNoNullOption",
                      [] {
                          // IsNullOnly is set, yet the masked output has no null test, so in this
                          // case the null option has no effect when a mask is used.
                          return text("J", [](StringFilter& f) {
                              f.setFormatMask(QStringLiteral("[VALUE]%"));
                              f.setNullOption(FilterNullOption::IsNullOnly);
                          });
                      },
                      "(F LIKE 'J%')"},
        ConditionCase{"InListBare", [] { return text("A, B", [](StringFilter& f) { f.setMultipleValues(true); }); },
                      "(F IN ('A', 'B'))"},
        ConditionCase{"InListQuoted",
                      [] { return text("'O''BRIEN', 'X,Y' ,Z", [](StringFilter& f) { f.setMultipleValues(true); }); },
                      "(F IN ('O''BRIEN', 'X,Y', 'Z'))"},
        ConditionCase{"InListNumbers",
                      [] {
                          // Items are split on commas, trimmed and, without quotes, listed as
                          // typed with signs and decimals kept: 1, -2,3.5 becomes 1, -2, 3.5.
                          // InListQuoted shows that an already quoted item keeps its inner comma.
                          return text("1, -2,3.5", [](StringFilter& f) {
                              f.setMultipleValues(true);
                              f.setUseQuotes(false);
                          });
                      },
                      "(F IN (1, -2, 3.5))"},
        ConditionCase{"DateRange", [] { return range(QDate(2024, 3, 1), QDate(2024, 3, 31)); },
                      "(F >= '2024-03-01' AND F < '2024-04-01')"},
        ConditionCase{"DateFromAloneIsOneDay", [] { return range(QDate(2024, 2, 29), {}); },
                      "(F >= '2024-02-29' AND F < '2024-03-01')"},
        ConditionCase{"DateToAlone", [] { return range({}, QDate(2024, 12, 31)); },
                      "(F >= '1899-12-30' AND F < '2025-01-01')"},
        ConditionCase{"DateToEndOfTime", [] { return range(QDate(2024, 1, 1), QDate(9999, 12, 31)); },
                      "(F >= '2024-01-01')"},
        ConditionCase{"DateNoRange", [] { return range({}, {}); }, ""},
        ConditionCase{"DateNoRangeIsNullOnly", [] { return range({}, {}, FilterNullOption::IsNullOnly); }, "(F IS NULL)"},
        ConditionCase{"DateNoRangeIsNullOr", [] { return range({}, {}, FilterNullOption::IsNullOr); }, ""},
        ConditionCase{"DateRangeIsNotNullOr",
                      [] { return range(QDate(2024, 1, 1), QDate(2024, 1, 1), FilterNullOption::IsNotNullOr); },
                      "((F >= '2024-01-01' AND F < '2024-01-02') OR (F IS NOT NULL))"},
        ConditionCase{"SubQuery",
                      [] {
                          // The column expression is used verbatim, trailing space included, which
                          // is why the expected text has two spaces before = ANY.
                          auto f = std::make_unique<SubQueryFilter>(QStringLiteral("/*EVP_PER*/F.EVPNO "));
                          // The &where marker is where the inner filters' combined condition is
                          // inserted inside the ANY (...) subquery.
                          f->subQueryFilterList().sql = {QStringLiteral("SELECT EVPNO FROM EVP_PER WHERE &where")};
                          // The list receives the unique_ptr and returns a pointer, so the inner
                          // filter can still be configured afterwards.
                          auto* last = f->subQueryFilterList().add(
                              std::make_unique<StringFilter>(QStringLiteral("/*LAST*/NAME"), QString()));
                          last->setExactMatch(false);
                          f->setEnabled(true);
                          // The inner value is set after the outer filter is enabled, and it still
                          // appears in the output.
                          last->setFieldString(QStringLiteral("SMITH"));
                          return f;
                      },
                      "(/*EVP_PER*/F.EVPNO  = ANY (SELECT EVPNO FROM EVP_PER WHERE ((/*LAST*/NAME LIKE 'SMITH%'))))"},
        ConditionCase{"SubQueryMarkerInValue",
                      [] {
                          auto f = std::make_unique<SubQueryFilter>(QStringLiteral("F"));
                          // The SQL lines are joined with a single space. The marker here is
                          // written &Where, while the first SubQuery case uses &where, and both
                          // are replaced.
                          f->subQueryFilterList().sql = {QStringLiteral("SELECT X"), QStringLiteral("FROM T WHERE &Where")};
                          auto* n = f->subQueryFilterList().add(std::make_unique<StringFilter>(QStringLiteral("N"), QString()));
                          f->setEnabled(true);
                          // A value equal to the marker is quoted into the condition and not
                          // replaced again, so substitution happens only once.
                          n->setFieldString(QStringLiteral("&Where"));
                          return f;
                      },
                      "(F = ANY (SELECT X FROM T WHERE ((N = '&Where'))))"},
        ConditionCase{"SubQueryEmpty",
                      [] {
                          auto f = std::make_unique<SubQueryFilter>(QStringLiteral("F"));
                          f->subQueryFilterList().sql = {QStringLiteral("SELECT X FROM T WHERE &Where")};
                          // The inner filter has no value and renders nothing. The whole subquery
                          // condition is then empty, not an ANY with an empty WHERE.
                          f->subQueryFilterList().add(std::make_unique<StringFilter>(QStringLiteral("N"), QString()));
                          f->setEnabled(true);
                          return f;
                      },
                      ""}),
    caseName);
