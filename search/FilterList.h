#pragma once

#include "search/BaseFilterList.h"

#include <QStringList>

namespace ek {

class WdMSQuery;

// The filters of a search form and the query they search: writes the joined condition into the
// line after the statement's "WHERE" line, limits the rows on its first SELECT line and opens it.
class FilterList : public BaseFilterList
{
public:
    FilterList() = default;

    WdMSQuery* dataSet = nullptr;
    QString entireDataSetCondition = QStringLiteral("1 = 1");
    QString emptyDataSetCondition = QStringLiteral("1 = 2");
    int resultsLimit = 1000;

    // The list condition, or the entire-dataset condition when no filter adds one.
    QString filterStr() const override;

    // Raises FilterInputError for a value that cannot be searched for (the query is left as it
    // was), Error when the statement has no condition line, and the database's errors from opening.
    void applyFilter();
    // Opens the query with no rows, its fields available.
    void openEmptyDataSet();

    // The statement edits, on their own: the line after the first line reading "WHERE" replaced
    // (false when there is none), and the first SELECT line given or relieved of its TOP clause.
    static bool replaceConditionLine(QStringList& lines, const QString& condition);
    static QString applyResultsLimit(const QString& firstLine, int resultsLimit);

private:
    void open(const QString& condition, bool limitRows);
};

} // namespace ek
