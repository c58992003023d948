#pragma once

#include "search/BaseFilterList.h"

#include <QStringList>

namespace ek {

// The filters of a sub-select: their joined condition goes where the select text says "&Where".
class SubQueryFilterList : public BaseFilterList
{
public:
    QStringList sql;

    // The select with the condition in place, or empty when no child adds a condition.
    QString finalSql() const;
};

} // namespace ek
