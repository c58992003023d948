#pragma once

#include "search/BaseFilterList.h"

namespace ek {

class SearchableList;
class WdMSQuery;

// The filters of a search form and the list they search: gives the list the joined condition and
// the row limit, and runs it.
class FilterList : public BaseFilterList
{
public:
    FilterList() = default;

    SearchableList* target = nullptr;
    QString entireDataSetCondition = QStringLiteral("1 = 1");
    QString emptyDataSetCondition = QStringLiteral("1 = 2");
    int resultsLimit = 1000;

    // The rows of the target, null without one.
    WdMSQuery* dataSet() const;

    // The list condition, or the entire-dataset condition when no filter adds one.
    QString filterStr() const override;

    // Runs the list's statement once. Raises FilterInputError for a value that cannot be searched for
    // (the list is left as it was), Error when the list cannot take a condition, and the database's
    // errors from running it.
    void applyFilter();
    // Runs the list with no rows, its fields available.
    void openEmptyDataSet();
    // Gives the list the condition of no rows, for its next run; runs nothing.
    void setEmptyCondition();

private:
    SearchableList& requireTarget() const;
};

} // namespace ek
