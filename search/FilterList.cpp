#include "search/FilterList.h"

#include "db/Error.h"
#include "search/SearchableList.h"

namespace ek {

QString FilterList::filterStr() const
{
    const QString c = listCondition();
    return c.isEmpty() ? entireDataSetCondition : c;
}

WdMSQuery* FilterList::dataSet() const
{
    return target ? &target->dataSet() : nullptr;
}

SearchableList& FilterList::requireTarget() const
{
    if (!target)
        throw Error(QStringLiteral("The search has no list to show its results in."));
    return *target;
}

void FilterList::applyFilter()
{
    SearchableList& list = requireTarget();
    // Read before the list changes: a value that cannot be searched for leaves it as it was.
    const QString condition = filterStr();
    list.setCondition(condition);
    list.setRowLimit(resultsLimit);
    list.run();
}

void FilterList::openEmptyDataSet()
{
    setEmptyCondition();
    requireTarget().run();
}

void FilterList::setEmptyCondition()
{
    requireTarget().setCondition(emptyDataSetCondition);
}

} // namespace ek
