#pragma once

#include <functional>
#include <vector>

namespace ek {

class BaseFilterList;
class Filter;

// The evidence search: every filter over the main list (its field, kind, tab and options), defined
// once, as a table. The search frame binds its fields to the filters built from it; the search
// benchmark builds the same filters without a frame.
namespace evpsearch {

// The tabs of the evidence search; each is the group of the filters on it.
enum Page
{
    OffensePage = 0,
    ArticlePage,
    OfficerPage,
    PersonPage,
    AnalysisPage,
    MiscPage
};

enum class FilterKind
{
    Text,      // typed text: the rows whose field starts with it (or equals it, exactMatch)
    Choice,    // a value picked from a list, compared as Text is
    Flag,      // switched on and off: the rows whose flag has flagValue
    DateRange, // from and to dates
    SubQuery,  // the items that have rows in another table, found by the filters whose parent it is
};

struct FilterDefinition
{
    const char* field;
    const char* title; // null: none but the field itself
    Page page;
    FilterKind kind;
    int maxLength = 0;            // Text: the longest value typed
    bool upperCase = false;       // Text: typed in capitals
    const char* mask = nullptr;   // Text: where the value goes in the pattern ("[VALUE]%")
    bool exactMatch = false;      // Text, Choice
    bool useLookupValue = false;  // Choice: the chosen row's key value, else the text shown
    bool flagValue = false;       // Flag
    bool startsEmpty = true;      // DateRange: else on the current year until reset
    const char* subQuery = nullptr; // SubQuery: the select, "&Where" standing for its filters' condition
    const char* parent = nullptr; // the field of the SubQuery filter this one belongs to
};

// In the order the filters stand in the list; a sub-query's own filters follow it.
const std::vector<FilterDefinition>& filterDefinitions();

// Fields that windows name: those of the direct searches, and those that are expressions over the
// list's columns (the exhibit number right-aligned, as the list sorts it; the article in capitals, as
// its pick list shows them).
inline constexpr const char* propertyNumberField = "F.EVPNO";
inline constexpr const char* storageLocationField = "F.LOCNO";
inline constexpr const char* exhibitNumberField = "SUBSTR('               ' || EXHIBITNO, LENGTH(EXHIBITNO) + 1, 15)";
inline constexpr const char* articleField = "UPPER(T.DESCRIPTION)";
inline constexpr const char* officerCallNumberField = "LTRIM(RTRIM(OFFREPNO))";

// Adds the filters of the table to `list`, each into its sub-query's list where it has a parent;
// `created` is told of every filter with its definition (a frame binds its controls there).
using FilterCreated = std::function<void(Filter& filter, const FilterDefinition& definition)>;
void createFilters(BaseFilterList& list, const FilterCreated& created = {});

} // namespace evpsearch
} // namespace ek
