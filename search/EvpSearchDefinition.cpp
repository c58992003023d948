/*
 * Builds the evidence search's filters from one static table of definitions. The small helpers
 * fill a FilterDefinition for each kind, leaving every option they do not take at the struct's
 * default, and filterOf turns one row into a filter object of the matching class. createFilters
 * walks the table in order, adds each filter either to the given list or to the list of the
 * sub-query named as its parent, and passes every new filter with its row to the caller's
 * callback. A sub-query row has to stand above the rows that name it as parent, or createFilters
 * raises an Error.
 */
#include "search/EvpSearchDefinition.h"

#include "db/Error.h"
#include "search/BaseDateRangeFilter.h"
#include "search/BooleanFilter.h"
#include "search/StringFilter.h"
#include "search/SubQueryFilter.h"

#include <QHash>

namespace ek::evpsearch {

namespace {

using K = FilterKind;

// Names are matched by their text ("[VALUE]" the typed value): last name first, then the first and
// middle names after the comma.
constexpr const char* lastNameMask = "[VALUE]%";
// With the typed value JO this reads "%, JO%": any last name, the comma and space, then a first
// name starting JO; the middle-name mask adds one more word before the value.
constexpr const char* firstNameMask = "%, [VALUE]%";
constexpr const char* middleNameMask = "%, % [VALUE]%";
// Both sub-query fields rest on F.EVPNO; the leading SQL comment makes their texts differ, and
// createFilters finds a parent by its whole text, so the two must stay distinct.
constexpr const char* personsField = "/*EVP_PER*/F.EVPNO ";
constexpr const char* tasksField = "/*Analysis*/F.EVPNO ";

// Designated initializers must follow the member order of FilterDefinition; members left out keep
// their defaults, so exactMatch stays false for every row built here.
FilterDefinition text(const char* field, const char* title, Page page, int maxLength, bool upperCase = false,
                      const char* mask = nullptr, const char* parent = nullptr)
{
    return {.field = field, .title = title, .page = page, .kind = K::Text, .maxLength = maxLength, .upperCase = upperCase,
            .mask = mask, .parent = parent};
}

// useLookupValue is only carried in the row; filterOf builds the same StringFilter as for Text,
// and the frame reads the flag when it binds the pick list.
FilterDefinition choice(const char* field, const char* title, Page page, bool useLookupValue, const char* parent = nullptr)
{
    return {.field = field, .title = title, .page = page, .kind = K::Choice, .useLookupValue = useLookupValue, .parent = parent};
}

// Both custody flags stand on the Offense tab, so this helper takes no page.
FilterDefinition flag(const char* field, const char* title, bool value)
{
    return {.field = field, .title = title, .page = OffensePage, .kind = K::Flag, .flagValue = value};
}

FilterDefinition dates(const char* field, const char* title, Page page, bool startsEmpty, const char* parent = nullptr)
{
    return {.field = field, .title = title, .page = page, .kind = K::DateRange, .startsEmpty = startsEmpty, .parent = parent};
}

// No title: createFilters then leaves the filter's title unset. The select is kept as the filter's
// SQL, with "&Where" standing for its child filters' condition.
FilterDefinition subQuery(const char* field, Page page, const char* select)
{
    return {.field = field, .title = nullptr, .page = page, .kind = K::SubQuery, .subQuery = select};
}

std::unique_ptr<Filter> filterOf(const FilterDefinition& d)
{
    // Held as QLatin1String, so field texts must stay Latin-1.
    const QString field = QLatin1String(d.field);
    switch (d.kind) {
    case K::Text:
    case K::Choice: {
        auto f = std::make_unique<StringFilter>(field, QString());
        f->setExactMatch(d.exactMatch);
        if (d.mask)
            f->setFormatMask(QLatin1String(d.mask));
        return f;
    }
    case K::Flag: {
        auto f = std::make_unique<BooleanFilter>(field, d.flagValue);
        // A flag starts switched off, so an unchecked box adds no condition.
        f->setDefaultEnabled(false);
        return f;
    }
    case K::DateRange: {
        auto f = std::make_unique<BaseDateRangeFilter>(field);
        // With an empty default range every later reset empties the dates. Rows with startsEmpty
        // are emptied now as well; the other row keeps the range the filter is built with until
        // its first reset.
        f->setDefaultDateRange({});
        if (d.startsEmpty)
            f->resetValue();
        return f;
    }
    case K::SubQuery: {
        auto f = std::make_unique<SubQueryFilter>(field);
        f->subQueryFilterList().sql = {QLatin1String(d.subQuery)};
        return f;
    }
    }
    return {};
}

} // namespace

// The table is built once, on the first call; its order is the order of the filter list, and
// createFilters relies on each sub-query row coming before its children.
const std::vector<FilterDefinition>& filterDefinitions()
{
    // The list's own columns where a joined table has one too (F. for the item).
    static const std::vector<FilterDefinition> definitions{
        text("OFFENSENO", "Offense Number", OffensePage, 15, true),
        choice("F.OFFENSE", "Offense Description", OffensePage, false),
        text(propertyNumberField, "Property Number", OffensePage, 15, true),
        text(exhibitNumberField, "Exhibit Number", OffensePage, 15, true),
        choice("AnalysisID", "Analysis Status", OffensePage, true),
        flag("/*In Custody*/Custody", "In Custody", true),
        flag("/*Not In Custody*/Custody", "Not In Custody", false),

        choice(articleField, "ARTICLE", ArticlePage, false),
        text("DESCRIPT", "Description", ArticlePage, 50),
        text("BRAND", "Brand", ArticlePage, 40),
        text("MODELNO", "Model", ArticlePage, 20),
        text("SERNO", "Serial Number", ArticlePage, 20),
        text("OAN", "OAN", ArticlePage, 20),

        text("/*LAST*/OFFREPNAME", "Reporting Officer Last Name", OfficerPage, 20, false, lastNameMask),
        text("/*FIRST*/OFFREPNAME", "Reporting Officer First Name", OfficerPage, 15, false, firstNameMask),
        text("/*MIDDLE*/OFFREPNAME", "Reporting Officer Middle Name", OfficerPage, 15, false, middleNameMask),
        text(officerCallNumberField, "Reporting Officer Call Number", OfficerPage, 20),

        subQuery(personsField, PersonPage, "SELECT EVPNO FROM EVP_PER WHERE &Where"),
        text("/*LAST*/NAME", "Person Last Name", PersonPage, 20, false, lastNameMask, personsField),
        text("/*FIRST*/NAME", "Person First Name", PersonPage, 15, false, firstNameMask, personsField),
        text("/*MIDDLE*/NAME", "Person Middle Name", PersonPage, 15, false, middleNameMask, personsField),

        text("COURTNO", "Court Case Number", MiscPage, 15),
        text("STATENO", "State Case Number", MiscPage, 15),
        text("FEDERALNO", "Other Number", MiscPage, 15),
        // The item's own LOCNO: the list also joins the location, which has one too.
        {.field = storageLocationField, .title = "Storage Location", .page = MiscPage, .kind = K::Choice, .exactMatch = true,
         .useLookupValue = true},
        dates("RECOVERED", "Recovered Date", MiscPage, true),
        dates("PurgeDate", "Purge Date", MiscPage, true),

        subQuery(tasksField, AnalysisPage, "SELECT EVPNO FROM Evidence..EvidenceAnalysis WHERE &Where"),
        choice("TypeID", "Analysis Task Type", AnalysisPage, true, tasksField),
        choice("StatusID", "Analysis Task Status", AnalysisPage, true, tasksField),
        text("Description", "Analysis Task Description", AnalysisPage, 50, false, nullptr, tasksField),
        choice("Performer", "Analysis Task Assigned To ", AnalysisPage, true, tasksField),
        // Unlike the other dates this one starts on the current year; a reset (Clear, leaving the tab)
        // empties it, so that a cleared advanced search is not quietly limited to this year's tasks.
        dates("Effective", "Analysis Task Effective Date", AnalysisPage, false, tasksField),
    };
    return definitions;
}

void createFilters(BaseFilterList& list, const FilterCreated& created)
{
    // Sub-query filters already added, keyed by their field text. It only fills as the walk
    // reaches sub-query rows, so a child can find only a parent that stands above it.
    QHash<QString, SubQueryFilter*> subQueries;
    for (const FilterDefinition& d : filterDefinitions()) {
        std::unique_ptr<Filter> made = filterOf(d);
        if (d.title)
            made->setFieldTitle(QLatin1String(d.title));
        made->setGroupIndex(d.page);
        BaseFilterList* into = &list;
        // A child goes into its sub-query's own list, not the top list, so the top list sees the
        // sub-query as one filter.
        if (d.parent) {
            SubQueryFilter* parent = subQueries.value(QLatin1String(d.parent));
            if (!parent)
                throw Error(QStringLiteral("The search filter %1 comes before its sub-query %2.")
                                .arg(QLatin1String(d.field), QLatin1String(d.parent)));
            into = &parent->subQueryFilterList();
        }
        // The list takes ownership of the filter; the pointer it returns is the one kept for
        // parents and handed to the callback.
        Filter* filter = into->add(std::move(made));
        if (d.kind == K::SubQuery)
            subQueries.insert(QLatin1String(d.field), static_cast<SubQueryFilter*>(filter));
        // The callback is optional (the default is empty), so a caller without controls gets the
        // same filters unbound.
        if (created)
            created(*filter, d);
    }
}

} // namespace ek::evpsearch
